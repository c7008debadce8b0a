// The springback model through the real windows, on the tests' own
// workshop: each job's earlier pieces are handed over as the operator does
// (base data, arc meter, grade and material typed, the radius confirmed,
// the setting the machine had typed into "impostazione passata unica", the
// reading into "misura rilevata", then the correction), and the next
// setting is read from the panel, against a learner that knows the
// workshop's law and fits only the yield stress to the same pieces. Each
// job runs on a journal of its own. Seeded, so every run gives the same
// figures; VELMORA_BENCH_TRIALS asks for more jobs of each kind.
#include "learnkit.h"
#include "shell/jobfields.h"
#include "simulatedshop.h"

#include <QTest>
#include <cmath>

using namespace testkit;

Q_DECLARE_METATYPE(workshop::Kind)

namespace {

using learnkit::kMain;
using learnkit::number;

int trials()
{
    const int asked = qEnvironmentVariableIntValue("VELMORA_BENCH_TRIALS");
    return asked > 0 ? asked : 60;
}

// The job's set-up and material, typed as the operator types them.
void describe(const workshop::Setup& u, const QString& lot, const std::optional<double>& certificate)
{
    fillBaseData(number(u.size), number(u.machine.span), number(u.machine.roll));
    chooseArcMeter(number(u.chord), number(u.thickness));
    setText(kMain, QStringLiteral("txtqualita"), u.material.spelling);
    choose(kMain, QStringLiteral("cmbsezione"), sectionText(u.section));
    setText(kMain, QStringLiteral("txtparete"), u.wall > 0 ? number(u.wall) : QString());
    setText(kMain, QStringLiteral("txtlotto"), lot);
    setText(kMain, QStringLiteral("txtrp02"), certificate ? number(*certificate) : QString());
}

// A piece of the journal handed over as it was measured.
void handOver(const workshop::Record& r)
{
    describe(r.setup, r.lot.name, r.lot.certificate);
    learnkit::confirmRadius(r.target);
    setText(kMain, jobfield::kSetting, number(r.setting));
    learnkit::measurePiece(number(r.netReading + r.setup.thickness));
}

double shown(const QString& field) { return readNumber(text(kMain, field)).value(); }

// The panel's answer for the job.
workshop::Answer panelAnswer(const workshop::Scenario& s)
{
    describe(s.job.setup, s.job.lot, s.job.certificate);
    learnkit::confirmRadius(s.job.target);
    workshop::Answer a;
    if (text(kMain, QStringLiteral("txtconsiglio")).isEmpty())
        return a;
    a.valid = true;
    a.setting = shown(QStringLiteral("txtconsiglio"));
    a.expected = shown(QStringLiteral("txtatteso"));
    const QString band = text(kMain, QStringLiteral("txtbanda"));
    const double half = band.isEmpty() ? INFINITY : readNumber(band.mid(2)).value();
    a.low = a.expected - half;
    a.high = a.expected + half;
    const QString reading = text(kMain, QStringLiteral("txtlettura"));
    if (reading.contains(QStringLiteral(" ± ")))
        a.readingBand = readNumber(reading.section(QStringLiteral(" ± "), 1)).value();
    return a;
}

}  // namespace

class WindowBenchTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useItalianNumbers(); }
    void scenario_data();
    void scenario();
};

void WindowBenchTest::scenario_data()
{
    QTest::addColumn<workshop::Kind>("kind");
    QTest::addColumn<double>("allowedGap");  // percentage points below the perfect learner
    QTest::newRow("three radii") << workshop::Kind::ThreeRadii << 10.0;
    QTest::newRow("new set-up") << workshop::Kind::NewSetup << 20.0;
    QTest::newRow("new lot, certificate") << workshop::Kind::NewLotCertificate << 10.0;
}

void WindowBenchTest::scenario()
{
    QFETCH(workshop::Kind, kind);
    QFETCH(double, allowedGap);
    QRandomGenerator random(20261216 + quint32(kind));
    int count = 0, hits = 0, perfectHits = 0, covered = 0, finite = 0;
    double width = 0, readingBand = 0;
    for (int i = 0; i < trials(); ++i) {
        const workshop::Scenario s = workshop::makeScenario(kind, random);
        storekit::WorkingFolder folder;
        std::unique_ptr<Shell> app;
        learnkit::start(app);
        for (auto r = s.otherPieces.rbegin(); r != s.otherPieces.rend(); ++r)
            handOver(*r);
        for (auto r = s.setupPieces.rbegin(); r != s.setupPieces.rend(); ++r)
            handOver(*r);
        const workshop::Answer program = panelAnswer(s);
        learnkit::stop(app);
        const workshop::Outcome o = workshop::evaluate(s, program);
        ++count;
        hits += o.hit;
        covered += o.covered;
        perfectHits += workshop::evaluate(s, workshop::perfectLearner(s)).hit;
        if (program.valid && std::isfinite(program.high)) {
            ++finite;
            width += (program.high - program.low) / 2 / s.job.target;
            readingBand += program.readingBand;
        }
    }
    const auto percent = [&](int n) { return 100.0 * n / count; };
    qInfo("%s through the windows: %d jobs: hits %.1f %% (model-perfect learner %.1f %%), band coverage %.1f %%, "
          "mean band ± %.2f %% of the radius, reading ± %.3f mm",
          qPrintable(workshop::kindName(kind)), count, percent(hits), percent(perfectHits), percent(covered),
          finite ? 100 * width / finite : 0.0, finite ? readingBand / finite : 0.0);
    QVERIFY2(percent(covered) >= 90, "the band holds the next piece's radius in 90 % of cases");
    QVERIFY2(percent(hits) >= percent(perfectHits) - allowedGap, "as near the model-perfect learner as asked");
}

QTEST_MAIN(WindowBenchTest)
#include "tst_windowbench.moc"
