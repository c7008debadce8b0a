// The DXF import on drawings written by Debian's ezdxf at the start of the
// test (tests/support/dxffixtures.py: each entity kind in the versions that have
// it, several units, curves with ezdxf's own points of them, files that
// cannot be read), read by the real reader program.
//
// Most drawings hold "the arch": a leg of 300, a half circle of radius 480
// turning right, a leg of 300; written here as "S300 A480R180 S300" (see
// shape()).
#include "dxf/dxfgeometry.h"
#include "dxf/dxfimport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

using namespace dxf;

namespace {

const double kPi = 3.14159265358979323846;
const QString kArch = "S300 A480R180 S300";

// Rounds to hundredths and lets 'g' drop trailing zeros, so 299.998 reads "300". Twelve digits
// keep large values such as 12192 out of exponent form.
QString number(double v) { return QString::number(std::round(v * 100) / 100, 'g', 12); }

// The part of a path as "S300 A480R180": a straight and its length, an arc,
// its radius, its turn and its angle; "<12.5" where it meets the one before
// at a corner.
QString shape(const Path& path)
{
    QStringList out;
    // The path goes through partFromPath() first, so the tests that use shape() check that
    // conversion along with the import.
    for (const Segment& s : partFromPath(path).segments) {
        QString t = s.kind == SegmentKind::Straight
                        ? "S" + number(s.length)
                        : "A" + number(s.radius) + (s.turn == Turn::Left ? "L" : "R") + number(s.value);
        // Only a kink of exactly 0 goes unmarked: a tiny corner still shows, as "<0", and makes
        // the comparison fail.
        if (s.kink != 0)
            t += "<" + number(s.kink);
        out << t;
    }
    return out.join(' ');
}

double distanceToPath(const Path& path, Point p)
{
    // A path without elements keeps the infinite distance and so fails any tolerance.
    double d = INFINITY;
    for (const Element& e : path.elements)
        d = std::min(d, distanceTo(e, p));
    return d;
}

std::vector<Point> pointsOf(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    std::vector<Point> out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> xy = line.split(' ');
        if (xy.size() == 2)
            out.push_back({xy[0].toDouble(), xy[1].toDouble()});
    }
    return out;
}

}  // namespace

// Lets an optional unit be a test column; it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<Unit>)

class TestDxfImport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void arch_data();
    void arch();
    void unitAsked();
    void curves_data();
    void curves();
    void fitPoints();
    void ignored();
    void paths();
    void blocks();
    void ring();
    void drawnSide();
    void refused_data();
    void refused();
    void readerFaults_data();
    void readerFaults();

private:
    // By default no unit is answered and curves may lie up to 0.5 mm from the drawing.
    Import read(const QString& name, std::optional<Unit> unit = std::nullopt, double tolerance = 0.5);
    QTemporaryDir dir_;
    QString fixtures_;
};

void TestDxfImport::initTestCase()
{
    // If a check in here fails, Qt Test does not run the other slots, so they need not ask whether
    // the drawings exist.
    QVERIFY(dir_.isValid());
    fixtures_ = dir_.filePath("dxf");
    QProcess python;
    python.start(VELMORA_PYTHON, {VELMORA_DXF_FIXTURES, fixtures_});
    // False too when Python cannot be started. Two minutes are allowed for writing the whole set
    // of drawings.
    QVERIFY(python.waitForFinished(120000));
    // A crash and an error code both count as failure; what the script wrote to its error output
    // becomes the message.
    QVERIFY2(python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0,
             python.readAllStandardError().constData());
}

Import TestDxfImport::read(const QString& name, std::optional<Unit> unit, double tolerance)
{
    // waitMs keeps its default here; readerFaults() fills its own Options because it needs a short
    // wait and another reader.
    Options o;
    o.reader = VELMORA_DXF_READER;
    o.unit = unit;
    o.tolerance = tolerance;
    return importDxf(QDir(fixtures_).filePath(name), o);
}

void TestDxfImport::arch_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<std::optional<Unit>>("asked");  // what the operator says for a drawing without a unit
    QTest::addColumn<std::optional<Unit>>("unit");   // what it is read in
    QTest::addColumn<int>("paths");
    // none is left empty: the operator was asked nothing, because the drawing gives its unit.
    const std::optional<Unit> none, mm = Unit::Millimetre;
    QTest::newRow("R12 lines and arcs") << "lines_R12_none.dxf" << mm << mm << 1;
    // The unit is wrapped by hand because the value put into a row must have exactly the type of
    // its column; a bare Unit would not match.
    QTest::newRow("R2000 lines and arcs, cm") << "lines_R2000_cm.dxf" << none << std::optional(Unit::Centimetre) << 1;
    QTest::newRow("R2018 lines and arcs, inch") << "lines_R2018_inch.dxf" << none << std::optional(Unit::Inch) << 1;
    QTest::newRow("R2018 lines and arcs, m") << "lines_R2018_m.dxf" << none << std::optional(Unit::Metre) << 1;
    QTest::newRow("R12 polyline") << "polyline_R12.dxf" << mm << mm << 1;
    QTest::newRow("R2000 polyline") << "polyline_R2000.dxf" << none << mm << 1;
    QTest::newRow("R2018 polyline") << "polyline_R2018.dxf" << none << mm << 1;
    QTest::newRow("R2000 lwpolyline") << "lwpolyline_R2000.dxf" << none << mm << 1;
    QTest::newRow("R2018 lwpolyline") << "lwpolyline_R2018.dxf" << none << mm << 1;
    QTest::newRow("R2018 binary") << "binary_R2018.dxf" << none << mm << 1;
    // Mirrored planes: on layer A a polyline leg, an arc and a line chain
    // only where the mirror is right; on layer B one polyline.
    QTest::newRow("extrusion (0, 0, -1)") << "extrusion_R2018.dxf" << none << mm << 2;
}

void TestDxfImport::arch()
{
    QFETCH(QString, file);
    QFETCH(std::optional<Unit>, asked);
    QFETCH(std::optional<Unit>, unit);
    QFETCH(int, paths);
    const Import r = read(file, asked);
    QVERIFY2(r.outcome == Outcome::Imported, qPrintable(r.reason));
    QCOMPARE(r.unit, unit);
    // Lines and arcs are taken over as they are, so nothing has to be told to the operator.
    QCOMPARE(r.notices, QStringList());
    QCOMPARE(int(r.paths.size()), paths);
    for (const Path& p : r.paths) {
        // The same millimetres are expected whatever the unit of the drawing, which is what checks
        // the conversion.
        QCOMPARE(shape(p), kArch);
        QVERIFY(!p.closed);
        QVERIFY(std::abs(p.length - (600 + 480 * kPi)) < 1e-3);
        // Laid where the drawing has it, from its first entity's start.
        QVERIFY(std::hypot(p.elements.front().start.x, p.elements.front().start.y) < 1e-3);
        // From (0, 0) the leg runs to x = 300, the half circle turns right and comes out 2 * 480 =
        // 960 lower, and the second leg runs back to x = 0. A path taken in the opposite direction
        // would fail here and at the start.
        QVERIFY(std::hypot(p.elements.back().end.x, p.elements.back().end.y + 960) < 1e-3);
    }
    if (paths == 2)
        QCOMPARE(QStringList({r.paths[0].layer, r.paths[1].layer}), QStringList({"A", "B"}));
}

void TestDxfImport::unitAsked()
{
    Import r = read("lines_R12_none.dxf");
    QCOMPARE(r.outcome, Outcome::UnitNeeded);
    // -1 stands for a drawing that gives no unit; the one in feet does give a code, but one the
    // program does not use, and leads to the same question with another reason.
    QCOMPARE(r.fileUnits, -1);
    QCOMPARE(r.reason, QString("Il disegno non dice in che unità è disegnato: in che unità leggerlo? (di norma "
                               "millimetri)"));
    QVERIFY(r.paths.empty());

    r = read("lines_R2018_feet.dxf");
    QCOMPARE(r.outcome, Outcome::UnitNeeded);
    QCOMPARE(r.reason, QString("Il disegno è in un'unità che il programma non usa (codice 2 di $INSUNITS): in che "
                               "unità leggerlo? (di norma millimetri)"));

    // Answered: the same numbers read as inches.
    r = read("lines_R12_none.dxf", Unit::Inch);
    QCOMPARE(r.outcome, Outcome::Imported);
    // 300 * 25.4 = 7620 and 480 * 25.4 = 12192; the angle does not scale.
    QCOMPARE(shape(r.paths.at(0)), QString("S7620 A12192R180 S7620"));
    // A unit the drawing gives is not overruled.
    r = read("lines_R2000_cm.dxf", Unit::Inch);
    QCOMPARE(r.unit, std::optional(Unit::Centimetre));
    QCOMPARE(shape(r.paths.at(0)), kArch);
}

void TestDxfImport::curves_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("points");
    QTest::addColumn<QString>("layer");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<QString>("notice");  // a pattern
    // The number of arcs is left open and captured, as curves() checks its range; %1 takes the
    // tolerance of the row.
    const QString spline = R"(1 spline sostituita da (\d+) archi tangenti, entro %1 mm dal disegno\.)";
    const QString ellipses = R"(2 ellissi sostituite da (\d+) archi tangenti, entro %1 mm dal disegno\.)";
    for (double tolerance : {0.5, 0.05}) {
        const QString t = QString::number(tolerance);
        QTest::addRow("R2000 spline, %s", qPrintable(t)) << "spline_R2000.dxf"
                                                         << "spline_R2000.points"
                                                         << "0" << tolerance << spline.arg(t);
        QTest::addRow("R2018 spline, %s", qPrintable(t)) << "spline_R2018.dxf"
                                                         << "spline_R2018.points"
                                                         << "0" << tolerance << spline.arg(t);
        QTest::addRow("rational spline, %s", qPrintable(t)) << "rational_R2018.dxf"
                                                            << "rational_R2018.points"
                                                            << "0" << tolerance << spline.arg(t);
        // The drawing holds two ellipses, one on layer 0 and one on layer B. Both rows read the
        // same file and expect the same notice about two, but look at a different path.
        for (const char* version : {"R2000", "R2018"}) {
            QTest::addRow("%s half ellipse, %s", version, qPrintable(t))
                << QString("ellipse_%1.dxf").arg(version) << QString("ellipse_%1.points").arg(version) << "0"
                << tolerance << ellipses.arg(t);
            QTest::addRow("%s whole ellipse seen from below, %s", version, qPrintable(t))
                << QString("ellipse_%1.dxf").arg(version) << QString("ellipse_below_%1.points").arg(version) << "B"
                << tolerance << ellipses.arg(t);
        }
    }
}

void TestDxfImport::curves()
{
    QFETCH(QString, file);
    QFETCH(QString, points);
    QFETCH(QString, layer);
    QFETCH(double, tolerance);
    QFETCH(QString, notice);
    const Import r = read(file, std::nullopt, tolerance);
    QVERIFY2(r.outcome == Outcome::Imported, qPrintable(r.reason));
    QVERIFY2(r.notices.size() == 1, qPrintable(r.notices.join(" | ")));
    // Anchored at both ends, so that extra words in the notice are not overlooked.
    const QRegularExpressionMatch told = QRegularExpression("^" + notice + "$").match(r.notices[0]);
    QVERIFY2(told.hasMatch(), qPrintable(r.notices[0]));
    const auto path = std::find_if(r.paths.begin(), r.paths.end(), [&](const Path& p) { return p.layer == layer; });
    QVERIFY(path != r.paths.end());
    const std::vector<Point> curve = pointsOf(QDir(fixtures_).filePath(points));
    // Guards the distances below: with few or no points they would hold without showing much. An
    // unreadable point file gives an empty list and stops here.
    QVERIFY(curve.size() > 1000);

    // Single precision leaves some thousandths of a millimetre in the
    // drawing's own numbers.
    const double slack = 2e-3;
    double farthest = 0;
    // First direction: no point of the curve may lie farther from the path than the tolerance. By
    // itself this would let an arc stray where the curve has no points, hence the second check.
    for (const Point& p : curve)
        farthest = std::max(farthest, distanceToPath(*path, p));
    QVERIFY2(farthest <= tolerance + slack, qPrintable(QString::number(farthest)));
    // And the arcs keep near the curve: their middles lie near the polyline
    // of its points.
    for (const Element& e : path->elements) {
        // The middle of an arc is the end of the same arc with half the sweep. arcElement() takes
        // degrees, so the start angle from atan2 is converted. For a straight it is the mean of
        // its ends.
        const Point middle =
            e.arc ? arcElement(e.centre, e.radius,
                               std::atan2(e.start.y - e.centre.y, e.start.x - e.centre.x) * 180 / kPi, e.sweep / 2)
                        .end
                  : Point{(e.start.x + e.end.x) / 2, (e.start.y + e.end.y) / 2};
        double nearest = INFINITY;
        // Distances are taken to the pieces between the points, not to the points, or the spacing
        // of the points would count as an error. i + 1 is compared because size() - 1 would wrap
        // round for an empty list.
        for (std::size_t i = 0; i + 1 < curve.size(); ++i)
            nearest = std::min(nearest, distanceTo(lineElement(curve[i], curve[i + 1]), middle));
        QVERIFY2(nearest <= tolerance + slack, qPrintable(QString::number(nearest)));
    }
    // Tangent arcs: the part has no corner, and the bar runs the curve's way.
    const Part part = partFromPath(*path);
    for (const Segment& s : part.segments)
        QCOMPARE(s.kink, 0.0);
    const Point first = path->elements.front().start, last = path->elements.back().end;
    // The first point has to meet the first and the last the last; a path run backwards would have
    // passed the distance checks.
    QVERIFY(std::hypot(first.x - curve.front().x, first.y - curve.front().y) < slack);
    QVERIFY(std::hypot(last.x - curve.back().x, last.y - curve.back().y) < slack);
    QCOMPARE(path->closed, layer == "B");
    // Few enough arcs to bend one by one, and more for the finer tolerance.
    const int arcs = told.captured(1).toInt();
    // In the ellipse rows the number covers both ellipses of the drawing. The limit is 60 arcs at
    // 0.5 mm and 120 at 0.05 mm.
    QVERIFY2(arcs >= 2 && arcs <= (tolerance < 0.1 ? 120 : 60), qPrintable(QString::number(arcs)));
}

void TestDxfImport::fitPoints()
{
    const Import r = read("fitpoints_R2018.dxf");
    QVERIFY2(r.outcome == Outcome::Imported, qPrintable(r.reason));
    // contains() is used because other notices may stand beside this one.
    QVERIFY(r.notices.contains("1 spline data solo dai punti di passaggio: la curva è ricostruita attraverso quei "
                               "punti."));
    // Through each of its points, from the first to the last.
    for (const Point& p : pointsOf(QDir(fixtures_).filePath("fitpoints_R2018.points")))
        QVERIFY(distanceToPath(r.paths.at(0), p) <= 0.5);
    // The last point is (900, -200). The end has to meet it to a thousandth, much closer than the
    // 0.5 mm allowed along the way.
    QVERIFY(std::hypot(r.paths[0].elements.back().end.x - 900, r.paths[0].elements.back().end.y + 200) < 1e-3);
}

void TestDxfImport::ignored()
{
    const Import r = read("ignored_R2018.dxf");
    QVERIFY2(r.outcome == Outcome::Imported, qPrintable(r.reason));
    const std::map<QString, int> expected{{"testi", 3}, {"quote", 1}, {"tratteggi", 1},
                                          {"punti", 1}, {"3D", 3},    {"spazio carta", 1}};
    QCOMPARE(r.ignored, expected);
    // The kinds come in the order of their keys in the map, from "3D" to "tratteggi", and the
    // singular or plural follows the number.
    QCOMPARE(r.notices, QStringList("Ignorati perché il piano non li usa: 3 elementi 3D, 1 punto, 1 quota, 1 elemento "
                                    "dello spazio carta, 3 testi, 1 tratteggio."));
    QCOMPARE(r.paths.size(), std::size_t(1));
    // The entities left out neither break the arch nor add a path.
    QCOMPARE(shape(r.paths[0]), kArch);
}

void TestDxfImport::paths()
{
    const Import r = read("paths_R2018.dxf");
    QVERIFY2(r.outcome == Outcome::Imported, qPrintable(r.reason));
    // Three straights in a row make one, the two halves of the arc one, the
    // element of 0.01 goes, and the line on another layer is a path of its
    // own although it touches the first.
    QCOMPARE(shape(r.paths.at(0)), QString("S400 A200L180"));
    // Three straights into one are two merges, and the two halves of the arc are the third.
    QCOMPARE(r.merged, 3);
    QCOMPARE(r.dropped, 1);
    QCOMPARE(r.junctions, 1);
    QCOMPARE(r.notices, QStringList({"3 elementi uniti a quelli che li precedono (tratti allineati, archi dello "
                                     "stesso cerchio).",
                                     "1 elemento più corto di 0.05 mm tolto.",
                                     "1 punto in cui si incontrano più di due elementi: i percorsi vi sono divisi."}));
    QCOMPARE(r.paths.size(), std::size_t(6));
    // The paths come longest first, which is why at(0) above is the one with the arc: 400 + 200π
    // is about 1028.
    for (std::size_t i = 1; i < r.paths.size(); ++i)
        QVERIFY(r.paths[i - 1].length >= r.paths[i].length);
    QStringList rest;
    for (std::size_t i = 1; i < r.paths.size(); ++i)
        rest << r.paths[i].layer + ":" + shape(r.paths[i]);
    // The 100.01 on the other layer puts that line ahead of the four of 100, so the expected order
    // does not hang on a tie.
    QCOMPARE(rest, QStringList({"ALTRO:S100.01", "0:S100", "0:S100", "0:S100", "0:S100"}));
}

void TestDxfImport::blocks()
{
    const Import r = read("blocks_R2018.dxf");
    QVERIFY2(r.outcome == Outcome::Imported, qPrintable(r.reason));
    QCOMPARE(r.paths.size(), std::size_t(3));
    // Longest first: turned and twice as large; stretched along x (its half
    // circle a half ellipse of semi-axes 960 and 480); mirrored, turning the
    // other way.
    QCOMPARE(shape(r.paths[0]), QString("S600 A960R180 S600"));
    // A mirrored block only swaps the turn from right to left; lengths and angle stay.
    QCOMPARE(shape(r.paths[2]), QString("S300 A480L180 S300"));
    const Path& stretched = r.paths[1];
    QVERIFY(shape(stretched).startsWith("S600 A"));
    QVERIFY(shape(stretched).endsWith(" S600"));
    for (int i = 0; i <= 400; ++i) {
        // From 90° down to -90°, the way the bar runs: from (15600, 0) over (16560, -480) to
        // (15600, -960). These are points of the true half ellipse, so the check needs no point
        // file.
        const double t = kPi / 2 - kPi * i / 400;
        QVERIFY(distanceToPath(stretched, {15600 + 960 * std::cos(t), -480 + 480 * std::sin(t)}) <= 0.5 + 1e-3);
    }
    // One notice for three blocks: only the stretched arc had to be replaced, the other two remain
    // true arcs.
    QCOMPARE(r.notices.size(), 1);
    QVERIFY2(QRegularExpression(R"(^1 arco di un blocco deformato sostituito da \d+ archi tangenti, entro 0.5 mm dal )"
                                R"(disegno\.$)")
                 .match(r.notices[0])
                 .hasMatch(),
             qPrintable(r.notices[0]));
}

void TestDxfImport::ring()
{
    Import r = read("circle_R2000.dxf");
    QVERIFY2(r.outcome == Outcome::Imported, qPrintable(r.reason));
    QCOMPARE(r.paths.size(), std::size_t(1));
    QVERIFY(r.paths[0].closed);
    // A whole circle is one segment of 360°, turning left.
    QCOMPARE(shape(r.paths[0]), QString("A500L360"));
    // Its two halves are one arc; the repeated vertex is no element.
    r = read("ring_R2018.dxf");
    QCOMPARE(r.paths.size(), std::size_t(1));
    QVERIFY(r.paths[0].closed);
    QCOMPARE(shape(r.paths[0]), QString("A500L360"));
    // The repeated vertex is not counted as an element taken away, so there is no notice about one
    // that was too short.
    QCOMPARE(r.dropped, 0);
    QCOMPARE(r.notices,
             QStringList("1 elemento unito a quello che lo precede (tratti allineati, archi dello stesso cerchio)."));
}

void TestDxfImport::drawnSide()
{
    // The arch drawn as the bar's left side: its half circle turns right, so
    // that side is its convex face, and the centreline lies 20 inside it on
    // a bar of 40.
    Part part = partFromPath(read("lwpolyline_R2018.dxf").paths.at(0));
    QCOMPARE(part.source, PartSource::Drawing);
    part.line = DrawnLine::LeftSide;
    const BendPlan plan = computePlan(part, {"40", "300", "60", "200", "2", "", ""});
    // Segment 1 is the half circle, after the first leg: 480 - 40 / 2 = 460. The bending radius
    // stays 480, that of the convex face.
    QCOMPARE(plan.segments.at(1).centreline, 460.0);
    QCOMPARE(plan.segments.at(1).bendingRadius, 480.0);
    part.line = DrawnLine::RightSide;
    // With the right side drawn, the line is the concave face, so the centreline lies outside it:
    // 480 + 20 = 500.
    QCOMPARE(computePlan(part, {"40", "300", "60", "200", "2", "", ""}).segments.at(1).centreline, 500.0);
}

void TestDxfImport::refused_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("cut short") << "cut.dxf"
                               << "il disegno DXF è incompleto: il file finisce prima della sua fine (forse è stato "
                                  "copiato o scaricato solo in parte)";
    QTest::newRow("a line that is no group code")
        << "damaged.dxf"
        << "il disegno DXF è danneggiato: la libreria DXF non riesce a leggerlo";
    QTest::newRow("a table of negative size") << "negative.dxf"
                                              << "il disegno DXF è danneggiato: la libreria DXF non riesce a leggerlo";
    QTest::newRow("text") << "text.dxf"
                          << "il file non è un disegno DXF";
    QTest::newRow("empty") << "empty.dxf"
                           << "il file non è un disegno DXF";
    QTest::newRow("picture") << "picture.dxf"
                             << "il file non è un disegno DXF";
    QTest::newRow("missing") << "nessuno.dxf"
                             << "il file non si trova più";
    // filePath(".") leads to the fixtures folder itself, which exists but is no file and so has a
    // reason of its own.
    QTest::newRow("a folder") << "."
                              << "non è un file";
}

void TestDxfImport::refused()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    // The unit is answered beforehand, so a refusal cannot be hidden by the question for the unit.
    const Import r = read(file, Unit::Millimetre);
    QCOMPARE(r.outcome, Outcome::Refused);
    QCOMPARE(r.reason, reason);
    // A refused drawing hands over nothing, not even what could be read before the fault.
    QVERIFY(r.paths.empty());
    QVERIFY(r.notices.isEmpty());
}

void TestDxfImport::readerFaults_data()
{
    QTest::addColumn<QString>("script");  // the reader's body; "-" for no reader
    QTest::addColumn<QString>("reason");
    // The first line of the answer is in order, then the shell kills itself: the reason has to
    // come from the way the reader ended, not from its text.
    QTest::newRow("crashes") << "echo 'velmora-dxfread 1'; echo 'Segmentation fault' >&2; kill -SEGV $$"
                             << "il disegno DXF è danneggiato: la sua lettura si è interrotta";
    // exec puts sleep in the place of the shell, so stopping the reader stops sleep itself and
    // leaves no child running on. Its 30 seconds are well beyond the wait of one.
    QTest::newRow("does not finish") << "exec sleep 30"
                                     << "la lettura non è finita entro 1 secondi: il disegno DXF è danneggiato";
    QTest::newRow("answers nonsense") << "echo hello"
                                      << "il disegno DXF è danneggiato: contiene valori che non si possono leggere";
    // The entity is readable but the closing "end" line does not come, so the answer is refused as
    // a whole. The doubled backslashes leave \n for the shell's printf to turn into line breaks.
    QTest::newRow("answer cut short") << "printf 'velmora-dxfread 1\\nunits 4\\nlayer 0\\nline 0 0 0 1 0 0\\n'"
                                      << "il disegno DXF è danneggiato: contiene valori che non si possono leggere";
    // Complete up to its "end 1", so the nan alone has to cause the refusal; toolkits often accept
    // it as a double.
    QTest::newRow("a value that is no number")
        << "printf 'velmora-dxfread 1\\nunits 4\\nline 0 0 0 nan 0 0\\nend 1\\n'"
        << "il disegno DXF è danneggiato: contiene valori che non si possono leggere";
    QTest::newRow("missing") << "-"
                             << "manca il programma di lettura \"%1\"";
}

void TestDxfImport::readerFaults()
{
    QFETCH(QString, script);
    QFETCH(QString, reason);
    const QString reader = dir_.filePath("reader.sh");
    // Removes the script of the row before, or the row "missing" would still find a reader.
    QFile::remove(reader);
    if (script != "-") {
        QFile f(reader);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(("#!/bin/sh\n" + script + "\n").toUtf8());
        // The script has to be written out and closed before it is started: Linux does not run a
        // file that is still open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    Options o;
    o.reader = reader;
    // The 1000 ms are the "1 secondi" in the expected reason; the two have to be changed together.
    o.waitMs = 1000;
    // arch() imports this same drawing with the real reader, so a refusal here comes from the
    // script.
    const Import r = importDxf(QDir(fixtures_).filePath("lwpolyline_R2000.dxf"), o);
    QCOMPARE(r.outcome, Outcome::Refused);
    // Only the reason for the missing reader names its path, which is not known until the
    // temporary folder exists.
    QCOMPARE(r.reason, reason.contains("%1") ? reason.arg(reader) : reason);
    QVERIFY(r.paths.empty());
}

// No display is needed; the application object it creates is enough for QProcess.
QTEST_GUILESS_MAIN(TestDxfImport)
#include "tst_dxfimport.moc"
