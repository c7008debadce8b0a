// The springback model on the tests' own workshop, against a learner that
// knows the workshop's law and fits only the yield stress to the same pieces:
// how often the next piece hits its target, and how often the radius read
// from it lies in the band. Seeded, so every run gives the same figures.
#include "learn/simulatedshop.h"
#include "support/numberkit.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>

using namespace workshop;

Q_DECLARE_METATYPE(workshop::Kind)

namespace {

// Trials per scenario kind; VELMORA_BENCH_TRIALS asks for more.
int trials()
{
    const int asked = qEnvironmentVariableIntValue("VELMORA_BENCH_TRIALS");
    return asked > 0 ? asked : 300;
}

const quint32 kSeeds[] = {20260401, 7919, 104729};

}  // namespace

class SpringbackBenchTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testkit::useItalianNumbers(); }
    void scenario_data();
    void scenario();
    void timeForAFullJournal();
};

void SpringbackBenchTest::scenario_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<double>("allowedGap");  // percentage points below the perfect learner; < 0: no goal
    QTest::newRow("three radii") << Kind::ThreeRadii << 10.0;
    QTest::newRow("new set-up") << Kind::NewSetup << 20.0;
    QTest::newRow("new lot, certificate") << Kind::NewLotCertificate << 10.0;
    QTest::newRow("new lot, no certificate") << Kind::NewLotNoCertificate << -1.0;
    QTest::newRow("grade table only") << Kind::GradeOnly << -1.0;
}

void SpringbackBenchTest::scenario()
{
    QFETCH(Kind, kind);
    QFETCH(double, allowedGap);
    const int perSeed = trials() / int(std::size(kSeeds));
    int count = 0, answered = 0, hits = 0, perfectHits = 0, constantHits = 0, covered = 0, open = 0;
    int pieces = 0, leftOut = 0;
    double width = 0, readingBand = 0;
    for (quint32 seed : kSeeds) {
        QRandomGenerator random(seed + quint32(kind));
        for (int i = 0; i < perSeed; ++i) {
            const Scenario s = makeScenario(kind, random);
            const Answer program = modelAnswer(s);
            const Outcome o = evaluate(s, program);
            ++count;
            answered += program.valid;
            hits += o.hit;
            covered += o.covered;
            perfectHits += evaluate(s, perfectLearner(s)).hit;
            constantHits += evaluate(s, constantAnswer(s)).hit;
            pieces += int(s.setupPieces.size());
            leftOut += program.leftOut;
            if (program.valid && std::isfinite(program.high)) {
                width += (program.high - program.low) / 2 / s.job.target;
                readingBand += program.readingBand;
            } else if (program.valid) {
                ++open;
            }
        }
    }
    const auto percent = [&](int n) { return 100.0 * n / count; };
    const int finite = answered - open;
    qInfo("%s: %d trials (%d seeds): hits %.1f %% (model-perfect learner %.1f %%, one springback per set-up "
          "%.1f %%), band coverage %.1f %%, mean band ± %.2f %% of the radius, reading ± %.3f mm, %d open bands, "
          "%d without a setting, %d of %d good pieces left out",
          qPrintable(kindName(kind)), count, int(std::size(kSeeds)), percent(hits), percent(perfectHits),
          percent(constantHits), percent(covered), finite ? 100 * width / finite : 0.0,
          finite ? readingBand / finite : 0.0, open, count - answered, leftOut, pieces);
    QVERIFY2(percent(covered) >= 90, "the band holds the next piece's radius in 90 % of cases");
    // Every piece of the workshop is good: none may be left out.
    QVERIFY2(leftOut * 100 <= pieces, "at most 1 % of good pieces left out as outliers");
    if (allowedGap >= 0)
        QVERIFY2(percent(hits) >= percent(perfectHits) - allowedGap, "as near the model-perfect learner as asked");
}

// What a suggestion costs on a full window: 20 pieces of the set-up and six
// pieces of each of six other set-ups, the estimate and the setting from it
// apart, against the model it replaced on the same 20 pieces. Medians of
// many runs, printed only: the machine running the tests may be busy.
void SpringbackBenchTest::timeForAFullJournal()
{
    QRandomGenerator random(31337);
    Scenario s = makeScenario(Kind::ThreeRadii, random);
    while (s.setupPieces.size() < 20)
        s.setupPieces.push_back(s.setupPieces[s.setupPieces.size() % 3]);
    for (double factor : {0.8, 0.85, 0.9, 1.1, 1.15, 1.2}) {
        Setup other = s.job.setup;
        other.size = std::nearbyint(other.size * factor * 10) / 10;
        for (double times : {6.0, 10.0, 20.0, 40.0, 80.0, 150.0}) {
            const double target = std::nearbyint(times * other.size);
            if (const std::optional<double> setting = idealSetting(other, s.lot.yield, target))
                if (const std::optional<Record> r = measure(other, s.lot, s.lot.yield, target, *setting))
                    s.otherPieces.push_back(*r);
        }
    }
    const auto median = [](auto&& run) {
        std::vector<qint64> times;
        for (int i = 0; i < 41; ++i) {
            QElapsedTimer clock;
            clock.start();
            run();
            times.push_back(clock.nsecsElapsed());
        }
        std::nth_element(times.begin(), times.begin() + 20, times.end());
        return times[20] / 1e6;
    };
    SpringbackEstimate estimate;
    const double whole = median([&] { modelAnswer(s, &estimate); });
    const Setup& u = s.job.setup;
    const SuggestionTexts texts{showNumber(Real(s.job.target)),   showNumber(Real(u.machine.roll)),
                                showNumber(Real(u.machine.span)), showNumber(Real(u.size)),
                                showNumber(Real(u.chord)),        showNumber(Real(u.thickness))};
    const double setting = median([&] { suggestNextSetting(estimate, texts); });
    const double constant = median([&] { constantAnswer(s); });
    QCOMPARE(estimate.ownUsed + int(std::count(estimate.outlier.begin(), estimate.outlier.end(), true)), 20);
    qInfo("a suggestion from %d own and %d other pieces: %.2f ms, of which the setting from the estimate "
          "%.2f ms (medians of 41); one springback per set-up from the same own pieces: %.2f ms",
          estimate.ownUsed, estimate.othersUsed, whole, setting, constant);
}

QTEST_GUILESS_MAIN(SpringbackBenchTest)
#include "tst_springbackbench.moc"
