// The springback model without windows: the grade table, the section's
// physics, the material fields, and the estimate from pieces measured on
// the tests' own workshop (simulatedshop.h).
#include "core/correction.h"
#include "core/infeed.h"
#include "core/reading.h"
#include "core/springbackmodel.h"
#include "learn/simulatedshop.h"
#include "support/numberkit.h"

#include <QRegularExpression>
#include <QTest>

#include <cmath>

using namespace workshop;

Q_DECLARE_METATYPE(Section)

namespace {

QString number(double v) { return showNumber(Real(v)); }

const Machine kMachine{300, 60, 0.006, 1.5};

Setup setupOf(const QString& grade, Section section, double size, double wall = 0, const Machine& m = kMachine)
{
    Setup s;
    s.machine = m;
    s.section = section;
    s.size = size;
    s.wall = wall;
    s.material = delivered(grade);
    s.chord = 200;
    s.thickness = 2;
    return s;
}

Lot lotOf(const QString& name, double yield, std::optional<double> certificate = std::nullopt)
{
    return {name, yield, certificate};
}

// Pieces of the lot at radii of so many times the size, each bent with the
// setting that hits it (to 0.1 mm), newest first.
std::vector<Record> piecesAt(const Setup& s, const Lot& lot, const std::vector<double>& timesSize)
{
    std::vector<Record> pieces;
    for (double times : timesSize) {
        const double target = std::nearbyint(times * s.size);
        const std::optional<double> ideal = idealSetting(s, lot.yield, target);
        const std::optional<Record> r =
            ideal ? measure(s, lot, lot.yield, target, std::nearbyint(*ideal * 10) / 10) : std::nullopt;
        if (!r)
            qFatal("no piece at %g times the size", times);
        pieces.push_back(*r);
    }
    return pieces;
}

Scenario jobOf(const Setup& s, const Lot& lot, double target, std::vector<Record> own, std::vector<Record> others = {})
{
    Scenario sc;
    sc.setupPieces = std::move(own);
    sc.otherPieces = std::move(others);
    sc.job = {s, lot.name, lot.certificate, target};
    sc.lot = lot;
    sc.pieceYield = lot.yield;
    return sc;
}

}  // namespace

class SpringbackModelTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testkit::useItalianNumbers(); }
    void gradeNames_data();
    void gradeNames();
    void sectionFactor_data();
    void sectionFactor();
    void materialFields_data();
    void materialFields();
    void curveBetweenRadii_data();
    void curveBetweenRadii();
    void outlierAtItsOwnRadius();
    void transferBetweenSetups();
    void lots();
    void otherStations();
    void readingWithBand();
};

void SpringbackModelTest::gradeNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("grade");  // empty: none
    QTest::newRow("name") << "S235"
                          << "S235";
    QTest::newRow("quality suffix, lower case") << "s235jrh"
                                                << "S235";
    QTest::newRow("material number") << "1.0038"
                                     << "S235";
    QTest::newRow("delivery condition") << "S355J2+N"
                                        << "S355";
    QTest::newRow("old name") << "St 37-2"
                              << "S235";
    QTest::newRow("AISI") << "AISI 304"
                          << "AISI 304";
    QTest::newRow("stainless number") << "1.4301"
                                      << "AISI 304";
    QTest::newRow("stainless name") << "x5crni18-10"
                                    << "AISI 304";
    QTest::newRow("316L") << "aisi 316L"
                          << "AISI 316";
    QTest::newRow("1.4401") << "1.4401"
                            << "AISI 316";
    QTest::newRow("aluminium with temper") << "6060 T5"
                                           << "EN AW-6060";
    QTest::newRow("aluminium full name") << "EN AW-6082 T6"
                                         << "EN AW-6082";
    QTest::newRow("aluminium dashes") << "en-aw-6060-t66"
                                      << "EN AW-6060";
    QTest::newRow("blank") << "  "
                           << "";
    QTest::newRow("not in the table") << "S690QL"
                                      << "";
    QTest::newRow("near a number") << "1.4003"
                                   << "";
    QTest::newRow("copper") << "rame"
                            << "";
}

void SpringbackModelTest::gradeNames()
{
    QFETCH(QString, text);
    QFETCH(QString, grade);
    const Grade* g = matchGrade(text);
    QCOMPARE(g ? QString::fromLatin1(g->name) : QString(), grade);
}

// The quadrature against the closed forms of the fully plastic moment over
// the elastic stiffness, and a piece bent elastically springing back whole.
void SpringbackModelTest::sectionFactor_data()
{
    QTest::addColumn<Section>("section");
    QTest::addColumn<double>("wall");  // over the size
    QTest::addColumn<double>("factor");
    const auto round = [](double d) {  // inner diameter over outer
        return (1 - d * d * d) / 6 / (M_PI * (1 - d * d * d * d) / 64);
    };
    const auto square = [](double d) { return (1 - d * d * d) / 4 / ((1 - d * d * d * d) / 12); };
    QTest::newRow("flat bar") << Section::SolidRect << 0.0 << 3.0;
    QTest::newRow("solid round") << Section::SolidRound << 0.0 << round(0);
    QTest::newRow("thin tube") << Section::RoundTube << 0.02 << round(0.96);
    QTest::newRow("ordinary pipe") << Section::RoundTube << 0.1 << round(0.8);
    QTest::newRow("square tube") << Section::HollowRect << 0.08 << square(0.84);
    QTest::newRow("thick square tube") << Section::HollowRect << 0.15 << square(0.7);
}

void SpringbackModelTest::sectionFactor()
{
    QFETCH(Section, section);
    QFETCH(double, wall);
    QFETCH(double, factor);
    const SectionShape shape(section, wall);
    QVERIFY2(std::abs(shape.plasticFactor() - factor) < 0.005 * factor,
             qPrintable(QStringLiteral("%1 against %2").arg(shape.plasticFactor()).arg(factor)));
    const MaterialLaw law{0.0015, 1, 0};
    QVERIFY(std::abs(shape.springback(0.002, law) - 0.002) < 1e-12);  // elastic: all of it
    // Far into the plastic range, an ideally plastic section gives back k·ey.
    QVERIFY(std::abs(shape.springback(20, law) - factor * 0.0015) < 0.01 * factor * 0.0015);
}

void SpringbackModelTest::materialFields_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("wall");
    QTest::addColumn<QString>("rp02");
    QTest::addColumn<double>("usedWall");  // 0: none
    QTest::addColumn<double>("usedRp02");  // 0: none
    QTest::addColumn<QString>("reason");   // a word of the reason; empty: none
    QTest::newRow("all good") << "tubo tondo"
                              << "3,2"
                              << "310" << 3.2 << 310.0 << "";
    QTest::newRow("nothing typed") << ""
                                   << ""
                                   << "" << 0.0 << 0.0 << "";
    QTest::newRow("wall unreadable") << "tubo tondo"
                                     << "3.2"
                                     << "310" << 0.0 << 310.0 << "non si legge";
    QTest::newRow("wall of half the size") << "tubo quadro/rettangolare"
                                           << "20"
                                           << "" << 0.0 << 0.0 << "metà";
    QTest::newRow("wall zero") << "tubo tondo"
                               << "0"
                               << "" << 0.0 << 0.0 << "metà";
    QTest::newRow("wall of a solid bar") << "tondo pieno"
                                         << "3"
                                         << "" << 0.0 << 0.0 << "tubo";
    QTest::newRow("Rp0,2 unreadable") << "profilo"
                                      << ""
                                      << "trecento" << 0.0 << 0.0 << "Rp0,2";
    QTest::newRow("Rp0,2 ten times the grade's") << ""
                                                 << ""
                                                 << "2800" << 0.0 << 0.0 << "S235";
}

void SpringbackModelTest::materialFields()
{
    QFETCH(QString, section);
    QFETCH(QString, wall);
    QFETCH(QString, rp02);
    QFETCH(double, usedWall);
    QFETCH(double, usedRp02);
    QFETCH(QString, reason);
    const JobMaterial m = readJobMaterial({section, wall, QStringLiteral(" C1234 "), rp02}, 40, matchGrade("S235"));
    QCOMPARE(m.section, sectionFromText(section));
    QCOMPARE(m.lot, QStringLiteral("C1234"));
    QCOMPARE(m.wall.value_or(0), usedWall);
    QCOMPARE(m.rp02.value_or(0), usedRp02);
    QCOMPARE(m.ignored.size(), reason.isEmpty() ? 0 : 1);
    if (!reason.isEmpty()) {
        QVERIFY2(m.ignored.first().contains(reason), qPrintable(m.ignored.first()));
        QVERIFY(m.ignored.first().contains(QStringLiteral("non è usato per la stima")));
    }

    // What is ignored changes nothing in the estimate, and the status says why.
    const Setup s = setupOf(QStringLiteral("S235JR"), Section::RoundTube, 40, 3.2);
    const Lot lot = lotOf(QStringLiteral("C1234"), 300);
    SpringbackEstimate typed, clean;
    const Scenario withTexts = jobOf(s, lot, 900, piecesAt(s, lot, {12, 30}));
    const Scenario withoutTexts = withTexts;
    modelAnswer(withTexts, &typed, MaterialTexts{section, wall, lot.name, rp02});
    modelAnswer(withoutTexts, &clean,
                MaterialTexts{sectionText(m.section), m.wall ? number(*m.wall) : QString(), lot.name,
                              m.rp02 ? number(*m.rp02) : QString()});
    QCOMPARE(typed.at(0.1).value, clean.at(0.1).value);
    QCOMPARE(typed.at(0.1).spread, clean.at(0.1).spread);
    for (const QString& line : m.ignored)
        QVERIFY(typed.describe().contains(line));
}

// Pieces between 10 and 60 times the size; the next pieces at 6 and 120
// times it, a tight and an open radius, on three kinds of hardening. One
// springback for every radius (the model this one replaced) misses where
// the grade hardens from yield; along a yield plateau it nearly holds.
void SpringbackModelTest::curveBetweenRadii_data()
{
    QTest::addColumn<QString>("grade");
    QTest::addColumn<Section>("section");
    QTest::addColumn<double>("size");
    QTest::addColumn<double>("wall");
    QTest::addColumn<bool>("constantMisses");
    QTest::newRow("structural steel tube") << "S235JR" << Section::RoundTube << 40.0 << 3.2 << false;
    QTest::newRow("stainless solid round") << "1.4301" << Section::SolidRound << 30.0 << 0.0 << true;
    QTest::newRow("aluminium square tube") << "6060 T6" << Section::HollowRect << 45.0 << 4.0 << true;
}

void SpringbackModelTest::curveBetweenRadii()
{
    QFETCH(QString, grade);
    QFETCH(Section, section);
    QFETCH(double, size);
    QFETCH(double, wall);
    QFETCH(bool, constantMisses);
    const Setup s = setupOf(grade, section, size, wall);
    const Lot lot = lotOf(QString(), s.material.yield * 1.04);
    const std::vector<Record> pieces = piecesAt(s, lot, {60, 18, 32, 10});
    bool constantMissed = false;
    for (double times : {6.0, 120.0}) {
        const Scenario job = jobOf(s, lot, std::nearbyint(times * size), pieces);
        const Answer a = modelAnswer(job);
        QVERIFY(a.valid);
        const Outcome o = evaluate(job, a);
        QVERIFY2(
            o.hit,
            qPrintable(QStringLiteral("%1 × size: setting %2, expected %3").arg(times).arg(a.setting).arg(a.expected)));
        QVERIFY(o.covered);
        QVERIFY(a.low < a.expected && a.expected < a.high);
        constantMissed |= !evaluate(job, constantAnswer(job)).hit;
    }
    QCOMPARE(constantMissed, constantMisses);
}

// A mistyped reading is far from the curve at its own radius; a good piece
// on a tight radius, where the machine's departure nearly cancels the
// springback, is far only from the pieces at other radii.
void SpringbackModelTest::outlierAtItsOwnRadius()
{
    const Machine machine{300, 60, 0.01, 2};
    const Setup s = setupOf(QStringLiteral("S355"), Section::RoundTube, 40, 3, machine);
    const Lot lot = lotOf(QString(), s.material.yield);
    std::vector<Record> pieces = piecesAt(s, lot, {5.5, 20, 10, 40, 80, 20});
    Record& wrong = pieces[1];
    wrong.netReading -= 0.3;
    wrong.radiusReached = measuredRadius(Real(40), Real(200), Real(wrong.netReading)).value();

    SpringbackEstimate e;
    const Scenario job = jobOf(s, lot, 600, pieces);
    modelAnswer(job, &e);
    QCOMPARE(QList<bool>(e.outlier.begin(), e.outlier.end()), (QList<bool>{false, true, false, false, false, false}));
    QCOMPARE(QList<bool>(e.used.begin(), e.used.end()), (QList<bool>{true, false, true, true, true, true}));
    QCOMPARE(e.ownUsed, 5);
    QVERIFY(e.describe().contains(QStringLiteral("1 pezzo lontano dalla curva al suo raggio non è usato.")));
    // The rule of one springback for every radius leaves out the good piece.
    QVERIFY(constantOutliers(job).front());

    // Without the mistyped piece, nothing is left out.
    pieces.erase(pieces.begin() + 1);
    modelAnswer(jobOf(s, lot, 600, pieces), &e);
    QVERIFY(std::none_of(e.outlier.begin(), e.outlier.end(), [](bool b) { return b; }));
}

// A new size on a machine that bent the grade and section in three other
// sizes: pieces of another grade, of another section or of the set-up
// itself elsewhere in the journal are not carried over.
void SpringbackModelTest::transferBetweenSetups()
{
    const QString grade = QStringLiteral("S235JR");
    const Setup job = setupOf(grade, Section::RoundTube, 48.3, 3.2);
    std::vector<Record> others;
    const double sizes[] = {33.7, 60.3, 42.4}, yields[] = {0.96, 1.05, 1.0};
    for (int i = 0; i < 3; ++i) {
        const Setup s = setupOf(i == 1 ? QStringLiteral("1.0038") : grade, Section::RoundTube, sizes[i], 3);
        for (const Record& r : piecesAt(s, lotOf(QString(), s.material.yield * yields[i]), {8 + 3.0 * i, 40.0 - 5 * i}))
            others.push_back(r);
    }
    for (const Setup& s :
         {setupOf(QStringLiteral("1.4301"), Section::RoundTube, 48.3, 3.2), setupOf(grade, Section::SolidRound, 30)})
        for (const Record& r : piecesAt(s, lotOf(QString(), s.material.yield), {12, 30}))
            others.push_back(r);
    const Lot lot = lotOf(QString(), job.material.yield * 1.03);

    for (double times : {6.0, 40.0}) {
        SpringbackEstimate fromOthers, fromTable, fromOwn;
        const Scenario transfer = jobOf(job, lot, std::nearbyint(times * job.size), {}, others);
        const Answer a = modelAnswer(transfer, &fromOthers);
        QCOMPARE(fromOthers.source, EstimateSource::OtherSetups);
        QCOMPARE(fromOthers.othersUsed, 6);
        QCOMPARE(fromOthers.otherSetups, 3);
        QVERIFY(fromOthers.describe().first().contains(QStringLiteral("stima da 6 pezzi di altri attrezzaggi")));
        QVERIFY(evaluate(transfer, a).hit);
        QVERIFY(evaluate(transfer, a).covered);

        const Answer t = modelAnswer(jobOf(job, lot, transfer.job.target, {}), &fromTable);
        QCOMPARE(fromTable.source, EstimateSource::GradeTable);
        QVERIFY(fromTable.describe().first().contains(QStringLiteral("stima teorica dalla qualità S235")));
        QVERIFY(evaluate(transfer, t).covered);

        // The set-up's own pieces take over as they come.
        const Answer o =
            modelAnswer(jobOf(job, lot, transfer.job.target, piecesAt(job, lot, {10, 30, 70}), others), &fromOwn);
        QCOMPARE(fromOwn.source, EstimateSource::OwnPieces);
        QVERIFY(evaluate(transfer, o).hit);
        QVERIFY(o.high - o.low < a.high - a.low);
        QVERIFY(a.high - a.low < t.high - t.low);
    }

    // A grade the table does not know, without pieces: nothing to go on.
    Setup unknown = job;
    unknown.material.spelling = QStringLiteral("Fe 37 speciale");
    SpringbackEstimate none;
    QVERIFY(!modelAnswer(jobOf(unknown, lot, 600, {}, others), &none).valid);
    QCOMPARE(none.source, EstimateSource::None);
    QVERIFY(none.describe().first().contains(QStringLiteral("vale l'impostazione geometrica")));
}

void SpringbackModelTest::lots()
{
    const Setup s = setupOf(QStringLiteral("S235"), Section::HollowRect, 40, 3);
    const Lot a = lotOf(QStringLiteral("A-17"), 290, 290), b = lotOf(QStringLiteral("b-18"), 330, 330);
    const std::vector<Record> old = piecesAt(s, a, {8, 25, 70});
    const double x = 1 / 20.0;  // a bend of 20 times the size
    const auto estimateFor = [&](const Lot& lot, const std::vector<Record>& pieces, double target = 900) {
        SpringbackEstimate e;
        const Scenario job = jobOf(s, lot, target, pieces);
        const Answer answer = modelAnswer(job, &e);
        const Outcome o = evaluate(job, answer);
        return std::tuple{e, o.hit, o.covered};
    };

    // A new lot with its certificate: the estimate scales by its yield
    // against the old lot's certificate.
    const auto [ea, hitA, coveredA] = estimateFor(a, old);
    const auto [eb, hitB, coveredB] = estimateFor(b, old);
    QVERIFY(hitA && coveredA && hitB && coveredB);
    const double ratio = eb.at(x).value / ea.at(x).value;
    QVERIFY2(ratio > 1.10 && ratio < 1.16, qPrintable(QString::number(ratio)));  // 330 / 290 = 1.138
    QVERIFY(!eb.newLot || eb.lotRp02);
    QVERIFY(eb.describe().contains(QStringLiteral("Stima riportata all'Rp0,2 del lotto, 330 N/mm².")));

    // Without a certificate of the old lot, against the grade's yield.
    Lot uncertified = a;
    uncertified.certificate.reset();
    const std::vector<Record> oldUncertified = piecesAt(s, uncertified, {8, 25, 70});
    const auto [eu, hitU, coveredU] = estimateFor(uncertified, oldUncertified);
    const auto [ebu, hitBU, coveredBU] = estimateFor(b, oldUncertified);
    QVERIFY(hitBU && coveredBU);
    QVERIFY(ebu.at(x).value > 1.02 * eu.at(x).value);
    QVERIFY(ebu.at(x).value < 330.0 / 280 * eu.at(x).value);

    // A new lot without a certificate: the band widens by the lots' spread.
    const Lot c = lotOf(QStringLiteral("C-19"), 318);
    const auto [ec, hitC, coveredC] = estimateFor(c, old);
    QVERIFY(ec.newLot);
    QVERIFY(ec.describe().contains(
        QStringLiteral("Lotto nuovo senza Rp0,2: banda allargata della differenza tra lotti (± 10 %).")));
    QVERIFY(ec.at(x).spread > 2 * ea.at(x).spread);
    QVERIFY(coveredC);
    // A lot not named after pieces of named lots is as unknown as a new one.
    const auto [en, hitN, coveredN] = estimateFor(lotOf(QString(), 300), old);
    QVERIFY(en.newLot && coveredN);
    QVERIFY(en.describe().contains(
        QStringLiteral("Lotto non indicato: banda allargata della differenza tra lotti (± 10 %).")));

    // Pieces of two lots: those of the lot in use count most.
    std::vector<Record> mixed;
    const std::vector<Record> ofA = piecesAt(s, uncertified, {8, 25, 70});
    Lot bUncertified = b;
    bUncertified.certificate.reset();
    const std::vector<Record> ofB = piecesAt(s, bUncertified, {12, 40, 100});
    for (int i = 0; i < 3; ++i) {
        mixed.push_back(ofB[i]);
        mixed.push_back(ofA[i]);
    }
    const auto [ma, hitMA, coveredMA] = estimateFor(uncertified, mixed, 600);
    const auto [mb, hitMB, coveredMB] = estimateFor(bUncertified, mixed, 600);
    QCOMPARE(ma.ownOfLot, 3);
    QCOMPARE(ma.describe().first(), QStringLiteral("Stima da 6 pezzi di questo attrezzaggio, 3 del lotto in uso."));
    QVERIFY(hitMA && coveredMA && hitMB && coveredMB);
    QVERIFY(mb.at(x).value > 1.08 * ma.at(x).value);
}

// The arc meter's reading on a piece of the expected radius as shown, and
// a band that holds the readings of the radius band's ends.
// Another station's pieces of the job's very set-up count like those of a
// neighbouring set-up: they give an estimate, never as the station's own;
// the station's own pieces of the set-up come first.
void SpringbackModelTest::otherStations()
{
    const Setup s = setupOf(QStringLiteral("S235JR"), Section::RoundTube, 48.3, 3.2);
    const Lot lot = lotOf(QString(), s.material.yield);
    SetupJob job;
    job.material = s.size;
    job.span = s.machine.span;
    job.roll = s.machine.roll;
    job.grade = s.material.spelling;
    job.fields =
        readJobMaterial({sectionText(s.section), number(s.wall), QString(), QString()}, s.size, matchGrade(job.grade));
    // The journal's pieces of the set-up, newest first: B's and this station's.
    std::vector<MeasuredPiece> journal;
    const std::vector<Record> made = piecesAt(s, lot, {10, 30, 70, 20, 50});
    for (std::size_t i = 0; i < made.size(); ++i) {
        journal.push_back(measured(made[i]));
        if (i < 3)
            journal.back().station = QStringLiteral("B");
    }

    std::vector<MeasuredPiece> setup(journal.begin(), journal.begin() + 3), others;
    partByStation(setup, others);
    QCOMPARE(setup.size(), std::size_t(0));
    QCOMPARE(others.size(), std::size_t(3));
    const SpringbackEstimate fromB = estimateSpringback(job, setup, others);
    QCOMPARE(fromB.source, EstimateSource::OtherSetups);
    QCOMPARE(fromB.ownUsed, 0);
    QCOMPARE(fromB.othersUsed, 3);
    QCOMPARE(fromB.otherSetups, 1);

    setup = journal;
    others.clear();
    partByStation(setup, others);
    QCOMPARE(setup.size(), std::size_t(2));
    QVERIFY(setup[0].station.isEmpty() && setup[1].station.isEmpty());
    QCOMPARE(others.size(), std::size_t(3));
    const SpringbackEstimate own = estimateSpringback(job, setup, others);
    QCOMPARE(own.source, EstimateSource::OwnPieces);
    QCOMPARE(own.ownUsed, 2);
    QCOMPARE(own.othersUsed, 3);
}

void SpringbackModelTest::readingWithBand()
{
    const Setup s = setupOf(QStringLiteral("S275"), Section::RoundTube, 40, 3);
    const Lot lot = lotOf(QString(), 330);
    const Scenario job = jobOf(s, lot, 500, piecesAt(s, lot, {8, 30}));
    SpringbackEstimate e;
    modelAnswer(job, &e);
    const SuggestionTexts texts{QStringLiteral("500"), QStringLiteral("60"),  QStringLiteral("300"),
                                QStringLiteral("40"),  QStringLiteral("200"), QStringLiteral("2")};
    const SuggestedSetting g = suggestNextSetting(e, texts);
    QVERIFY(g.valid && g.readingValid);
    const QString shown = number(roundEven(Real(g.expected), 1).value());
    QCOMPARE(g.reading, computeExpectedReading({shown, texts.material, texts.chord, texts.thickness}).e);
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+(,\\d\\d?)? ± 0,\\d\\d?$")).match(showReadingBand(g)).hasMatch());
    QCOMPARE(showReadingBand(g), number(g.reading.value()) + QStringLiteral(" ± ") + number(g.readingBand.value()));
    for (double end : {g.expectedLow, g.expectedHigh}) {
        const Real r = computeExpectedReading({number(end), texts.material, texts.chord, texts.thickness}).e;
        QVERIFY2(std::abs((r - g.reading).value()) <= g.readingBand.value() + 0.01,
                 qPrintable(QStringLiteral("%1 outside %2").arg(number(r.value()), showReadingBand(g))));
    }
    // The springback the setting allows for is the contract's: the
    // infeed's setting for the target's curvature plus it.
    QCOMPARE(showFixed4(g.setting), showFixed4(*settingWithSpringback(500, g.springback, texts.roll, texts.span)));
    QVERIFY(g.setting > computeInfeed(texts.target, texts.roll, texts.span).p);
}

QTEST_GUILESS_MAIN(SpringbackModelTest)
#include "tst_springbackmodel.moc"
