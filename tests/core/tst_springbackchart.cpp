// The journal window's chart as data, without windows: each piece's point
// and how it counts, the learnt curve and its band against pieces from the
// tests' own workshop (simulatedshop.h), and the axes.
#include "core/springbackchart.h"
#include "learn/simulatedshop.h"
#include "support/numberkit.h"

#include <QTest>

#include <cmath>

using namespace workshop;

namespace {

const Machine kMachine{300, 60, 0.006, 1.5};

// All pieces here come from this one set-up. Its size of 40 is the unit for the radii: 10 times
// the size is a radius of 400.
Setup tube()
{
    Setup s;
    s.machine = kMachine;
    s.section = Section::RoundTube;
    s.size = 40;
    s.wall = 3;
    s.material = delivered(QStringLiteral("S235"));
    s.chord = 200;
    s.thickness = 2;
    return s;
}

// A piece bent for `times` the size with the setting that hits it (to
// 0.1 mm), as the journal keeps it.
MeasuredPiece pieceAt(const Setup& s, double times, double yieldFactor = 1)
{
    // The target is a whole number, and the yield is scaled before the setting is sought, so the
    // setting and the measured piece rest on the same yield.
    const double target = std::nearbyint(times * s.size);
    const double yield = s.material.yield * yieldFactor;
    const std::optional<double> ideal = idealSetting(s, yield, target);
    // Rounding the setting, for example 14.63 to 14.6, makes the radius reached differ a little
    // from the target, so tests compare with radiusReached and not with times * size. The result
    // is empty if either idealSetting or measure gives nothing.
    const std::optional<Record> r =
        ideal ? measure(s, Lot{QString(), yield, std::nullopt}, yield, target, std::nearbyint(*ideal * 10) / 10)
              : std::nullopt;
    // QVERIFY leaves by a plain return, which does not fit a function that returns a value; qFatal
    // ends the run before the empty record is read.
    if (!r)
        qFatal("no piece at %g times the size", times);
    MeasuredPiece p;
    p.setting = r->setting;
    p.radiusReached = r->radiusReached;
    // The field called material carries the size. estimateOf fills its job the same way, so piece
    // and job describe one set-up; change both together.
    p.material = s.size;
    p.span = s.machine.span;
    p.roll = s.machine.roll;
    p.chord = s.chord;
    p.netReading = r->netReading;
    p.grade = s.material.spelling;
    p.section = s.section;
    p.wall = s.wall;
    return p;
}

SpringbackEstimate estimateOf(const Setup& s, const std::vector<MeasuredPiece>& pieces)
{
    SetupJob job;
    job.material = s.size;
    job.span = s.machine.span;
    job.roll = s.machine.roll;
    job.grade = s.material.spelling;
    job.fields.section = s.section;
    job.fields.wall = s.wall;
    return estimateSpringback(job, pieces, {});
}

// The curve's sample nearest a radius.
const ChartSample& sampleAt(const SpringbackChart& chart, double radius)
{
    // The curve must not be empty, since front() is read at once. Distance is taken between
    // logarithms, so ratios count: 400 and 625 are equally far from 500. The reference points into
    // the chart and lives only as long as it does.
    const ChartSample* nearest = &chart.curve.front();
    for (const ChartSample& s : chart.curve)
        if (std::abs(std::log(s.radius / radius)) < std::abs(std::log(nearest->radius / radius)))
            nearest = &s;
    return *nearest;
}

}  // namespace

class SpringbackChartTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testkit::useItalianNumbers(); }
    void pointsShowHowEachPieceCounts();
    void curvePassesThroughThePiecesWithinItsBand_data();
    void curvePassesThroughThePiecesWithinItsBand();
    void noPointsWithoutASetting();
    void axes_data();
    void axes();
};

void SpringbackChartTest::pointsShowHowEachPieceCounts()
{
    const Setup s = tube();
    std::vector<MeasuredPiece> pieces;
    // The targets run through 10, 12, up to 20 times the size and start again, so the 24 pieces
    // repeat six radii from 400 to 800.
    for (int i = 0; i < 24; ++i)
        pieces.push_back(pieceAt(s, 10 + 2 * (i % 6)));
    // Newest first: a piece read wrong, then one recorded without a setting.
    pieces[1] = pieceAt(s, 14);
    // The setting stays as it was for a target of 560, so a radius 1.4 times too large no longer
    // agrees with it and the piece stands out from the others.
    pieces[1].radiusReached *= 1.4;
    pieces[2].setting.reset();
    const SpringbackEstimate estimate = estimateOf(s, pieces);
    QVERIFY(estimate.valid());
    QVERIFY(estimate.outlier[1]);

    const SpringbackChart chart = springbackChart(estimate, pieces);
    QCOMPARE(chart.unplotted, 1);
    // The excluded piece keeps its point; only the one without a setting is missing, hence 23 of
    // 24.
    QCOMPARE(int(chart.points.size()), 23);
    int used = 0;
    // Two indices run here because the piece without a setting has no point: after the skip,
    // pieces[3] belongs to points[2]. The skip must come before point is advanced.
    for (size_t i = 0, point = 0; i < pieces.size(); ++i) {
        if (i == 2)
            continue;
        const ChartPoint& p = chart.points[point++];
        const MeasuredPiece& m = pieces[i];
        QCOMPARE(p.radius, m.radiusReached);
        // As the journal's column shows it: the share of the setting's
        // curvature that the piece gave back.
        const double geometric =
            1 / (1 / m.radiusReached + *pieceSpringback(*m.setting, m.radiusReached, m.roll, m.span));
        // A setting for radius 450 that leaves the piece at 500 gives 100 * (1 - 450 / 500) = 10
        // percent.
        QVERIFY(std::abs(p.percent - 100 * (1 - geometric / m.radiusReached)) < 1e-9);
        QVERIFY(std::abs(*geometricSetting(geometric, m.roll, m.span) - *m.setting) < 1e-6);
        // Pieces 0, 1 and 3 to 20 make twenty with a setting. The excluded piece takes up one of
        // these places, the one without a setting does not, so 21 to 23 are left unused and 19
        // count.
        const PieceUse expected = i == 1 ? PieceUse::Excluded : i <= 20 ? PieceUse::Used : PieceUse::Unused;
        QCOMPARE(int(p.use), int(expected));
        // The rank follows the place among all pieces, not among the points: 1 and 2 appear, and
        // the 3 of the skipped piece is not passed on to the next.
        QCOMPARE(p.newest, i < 3 ? int(i) + 1 : 0);
        used += p.use == PieceUse::Used;
    }
    QCOMPARE(used, estimate.ownUsed);
}

void SpringbackChartTest::curvePassesThroughThePiecesWithinItsBand_data()
{
    QTest::addColumn<QString>("grade");
    QTest::addColumn<std::vector<double>>("times");  // radii as times the size
    // With a size of 40 the first row spans radii from 240 to 8000. The last row asks for a curve
    // and a band from a single piece.
    QTest::newRow("steel, tight to open") << QStringLiteral("S235") << std::vector<double>{6, 12, 30, 80, 200};
    QTest::newRow("stainless, near radii") << QStringLiteral("AISI 304") << std::vector<double>{20, 22, 25};
    QTest::newRow("aluminium, one piece") << QStringLiteral("6060") << std::vector<double>{15};
}

void SpringbackChartTest::curvePassesThroughThePiecesWithinItsBand()
{
    QFETCH(QString, grade);
    QFETCH(std::vector<double>, times);
    Setup s = tube();
    s.material = delivered(grade);
    std::vector<MeasuredPiece> pieces;
    for (double t : times)
        pieces.push_back(pieceAt(s, t));
    const SpringbackChart chart = springbackChart(estimateOf(s, pieces), pieces);

    // This check also guards the calls to front() and back() below, as a failed QVERIFY leaves the
    // test.
    QVERIFY(chart.curve.size() > 50);
    // Across the whole radius axis, by ascending radius, inside its band.
    QVERIFY(std::abs(chart.radius.position(chart.curve.front().radius)) < 0.03);
    QVERIFY(std::abs(chart.radius.position(chart.curve.back().radius) - 1) < 0.03);
    for (size_t i = 0; i < chart.curve.size(); ++i) {
        const ChartSample& c = chart.curve[i];
        QVERIFY(c.low < c.percent && c.percent < c.high);
        QVERIFY(i == 0 || chart.curve[i - 1].radius < c.radius);
        // The springback axis has to hold the whole band, not just the points; the 1e-9 allows for
        // rounding at the edges.
        QVERIFY(chart.springback.position(c.low) >= -1e-9 && chart.springback.position(c.high) <= 1 + 1e-9);
    }
    // Through the pieces: each lies in the band at its own radius, near the curve.
    for (const ChartPoint& p : chart.points) {
        const ChartSample& c = sampleAt(chart, p.radius);
        QVERIFY2(
            c.low <= p.percent && p.percent <= c.high,
            qPrintable(
                QStringLiteral("R %1: %2 % outside %3 to %4").arg(p.radius).arg(p.percent).arg(c.low).arg(c.high)));
        // The nearest sample is taken without interpolation, so the curve gets some room: a piece
        // at 12 percent may lie up to 1.4 points away.
        QVERIFY2(
            std::abs(c.percent - p.percent) < 0.1 * std::abs(p.percent) + 0.2,
            qPrintable(QStringLiteral("R %1: curve %2 %, piece %3 %").arg(p.radius).arg(c.percent).arg(p.percent)));
    }
}

void SpringbackChartTest::noPointsWithoutASetting()
{
    const Setup s = tube();
    QVERIFY(springbackChart(estimateOf(s, {}), {}).empty());
    std::vector<MeasuredPiece> pieces{pieceAt(s, 10), pieceAt(s, 20)};
    for (MeasuredPiece& p : pieces)
        p.setting.reset();
    const SpringbackChart chart = springbackChart(estimateOf(s, pieces), pieces);
    QVERIFY(chart.empty());
    // Pieces without a setting are still counted, although the chart itself is empty.
    QCOMPARE(chart.unplotted, 2);
    QVERIFY(chart.curve.empty());
    // Points but no estimate (a set-up the estimate cannot read): no curve.
    pieces = {pieceAt(s, 10)};
    // Points come from the pieces alone, so a default estimate takes away the curve but not the
    // point.
    const SpringbackChart bare = springbackChart(SpringbackEstimate(), pieces);
    QCOMPARE(int(bare.points.size()), 1);
    QVERIFY(bare.curve.empty());
}

void SpringbackChartTest::axes_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<bool>("mayBeLogarithmic");
    QTest::addColumn<bool>("logarithmic");
    // Equal ends have no width of their own; the axis must widen them, or the checks on both edges
    // could not hold.
    QTest::newRow("one radius") << 500.0 << 500.0 << true << false;
    QTest::newRow("near radii") << 480.0 << 520.0 << true << false;
    QTest::newRow("radii up to twice") << 300.0 << 650.0 << true << false;
    QTest::newRow("radii 5 to 250 times the size") << 200.0 << 10000.0 << true << true;
    // A ratio of 3 must turn logarithmic, while 650 / 300, about 2.2, in the row for twice must
    // stay linear.
    QTest::newRow("radii 3 times apart") << 300.0 << 900.0 << true << true;
    QTest::newRow("springback") << 4.2 << 31.7 << false << false;
    QTest::newRow("springback of either sign") << -2.5 << 8.0 << false << false;
    QTest::newRow("no springback") << 0.0 << 0.0 << false << false;
    QTest::newRow("one springback") << 12.3 << 12.3 << false << false;
}

void SpringbackChartTest::axes()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(bool, mayBeLogarithmic);
    QFETCH(bool, logarithmic);
    const ChartAxis axis = chartAxis(low, high, mayBeLogarithmic);
    QCOMPARE(axis.logarithmic, logarithmic);
    // The values lie inside, off the edges.
    QVERIFY(axis.position(low) > 0.01 || (low == 0 && axis.low == 0));
    QVERIFY(axis.position(high) < 0.99);
    QVERIFY(axis.position(low) <= axis.position(high));
    // Values that are not negative must not pull the axis below zero; the row starting at -2.5 is
    // exempt.
    if (low >= 0)
        QVERIFY(axis.low >= 0);
    // Three to ten labelled values, ascending, inside the range; on a
    // logarithmic axis 1, 2 and 5 times powers of ten where those are enough.
    QVERIFY2(axis.ticks.size() >= 3 && axis.ticks.size() <= 10, qPrintable(QString::number(axis.ticks.size())));
    for (size_t i = 0; i < axis.ticks.size(); ++i) {
        const double v = axis.ticks[i];
        QVERIFY(axis.position(v) >= -1e-9 && axis.position(v) <= 1 + 1e-9);
        QVERIFY(i == 0 || axis.ticks[i - 1] < v);
        // A short label: no digits beyond the step.
        QVERIFY2(showNumber(roundEven(Real(v), 6)).size() <= 6, qPrintable(showNumber(Real(v))));
    }
    // Narrower ranges are exempt: strictly between 300 and 900 only 500 is 1, 2 or 5 times a power
    // of ten.
    if (logarithmic && high / low > 10)
        for (double v : axis.ticks) {
            // For 5000 the floor of the logarithm is 3 and the mantissa 5. The 1e-9 keeps a power
            // of ten whose logarithm falls just short of a whole number from giving 10 instead of
            // 1.
            const double mantissa = v / std::pow(10.0, std::floor(std::log10(v) + 1e-9));
            QVERIFY(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 || std::abs(mantissa - 5) < 1e-9);
        }
}

QTEST_APPLESS_MAIN(SpringbackChartTest)
#include "tst_springbackchart.moc"
