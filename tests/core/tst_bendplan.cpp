// The bending plan against parts worked out by hand. The set-up of every
// case, unless a row says otherwise: material 40, centre distance 300, rolls
// of radius 60, an arc meter of chord 200 and thickness 2. On it the
// program's radius 500 has the single-pass setting 14.6 and the reading 13
// (the main window's own worked case), and the straight end is 150.
#include "core/bendplan.h"
#include "core/infeed.h"
#include "core/springbackmodel.h"

#include <QtTest>
#include <cmath>

namespace {

const double kPi = 3.14159265358979323846;

// The values are strings because the plan takes them as typed. The last two, the straight end and
// the trim, are empty: the plan then uses the straight end of 150 and no trim. Each call builds a
// new set, so a test may change a field without touching the others.
PlanInputs setUp() { return {"40", "300", "60", "200", "2", "", ""}; }

// A part written as "S300 A480R180 S300": S a straight of that length; A an
// arc of that radius turning L(eft) or R(ight) by that many degrees, or by
// an arc length after "="; "<30" after a segment: it meets the one before
// at a corner of 30 degrees. `convention`: a face for typed radii, or
// "disegno:" and the line a drawing shows.
Part partOf(const QString& spec, const QString& convention = "asse")
{
    Part part;
    // "disegno:" is 8 characters long, so mid(8) keeps what follows it: "disegno:lato destro" asks
    // for the line "lato destro". The result is dereferenced at once, here and for the face below,
    // so a row may use only names that the lookup knows.
    if (convention.startsWith("disegno:")) {
        part.source = PartSource::Drawing;
        part.line = *lineNamed(convention.mid(8));
    } else {
        part.face = *faceNamed(convention);
    }
    // Groups: 2 the length of a straight; 3 the radius of an arc, 4 its turn, 5 the "=" if
    // present, 6 the angle or arc length; 8 the degrees of the corner. Only the corner may carry a
    // minus sign, so negative lengths and radii cannot be written in a row.
    static const QRegularExpression token(R"(^(S([\d.]+)|A([\d.]+)([LR])(=?)([\d.]+))(<(-?[\d.]+))?$)");
    // Skipping empty parts lets an empty spec give a part with no segments, which the "no
    // segments" row of notices_data relies on.
    for (const QString& t : spec.split(' ', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = token.match(t);
        // A token that does not match is a mistake in the row, not a result of the program, so it
        // stops the run in debug builds instead of failing a check later.
        Q_ASSERT(m.hasMatch());
        // Group 2 is filled only by a straight, so it decides the branch. "A480R180" becomes
        // radius 480, Angle, 180, Right; "A480L=4000" becomes radius 480, Length, 4000, Left.
        Segment s =
            !m.captured(2).isEmpty()
                ? Segment::straight(m.captured(2).toDouble())
                : Segment::arc(m.captured(3).toDouble(), m.captured(5).isEmpty() ? ArcGiven::Angle : ArcGiven::Length,
                               m.captured(6).toDouble(), m.captured(4) == "L" ? Turn::Left : Turn::Right);
        s.kink = m.captured(8).toDouble();
        part.segments.push_back(s);
    }
    return part;
}

// The tolerance is absolute, unlike the relative comparison QCOMPARE makes on doubles. That
// matters for values that should be 0 but come through sines and cosines, such as the end of the
// trace in archWithLegs, where a relative comparison would fail on the last rounding error.
bool near(double a, double b, double tolerance = 1e-9) { return std::abs(a - b) <= tolerance; }

}  // namespace

// QTest::addColumn and QFETCH carry values in a QVariant, which needs the enums of the tables
// declared as metatypes.
Q_DECLARE_METATYPE(NoticeKind)
Q_DECLARE_METATYPE(SegmentField)

class TestBendPlan : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls a slot ending in _data first to fill the table, then runs the slot of the same
    // name without the ending once for each row.
    void faceConventions_data();
    void faceConventions();
    void archWithLegs();
    void cutLength_data();
    void cutLength();
    void basketHandleArch();
    void reverseCurve();
    void inversion();
    void notices_data();
    void notices();
    void learnedSettings();
    void cells_data();
    void cells();
};

// A typed face stays the inner or outer one whichever way the arc turns, but a drawn side is
// concave or convex depending on the turn. The left side of a left turn is the inner face, so half
// the material is added (460 + 20); on a right turn it is the outer face and half is taken off
// (500 - 20).
void TestBendPlan::faceConventions_data()
{
    QTest::addColumn<QString>("convention");
    QTest::addColumn<QString>("arc");
    // Each arc has the centreline radius 480: inner face 460, outer 500.
    QTest::newRow("interno") << "interno"
                             << "A460L90";
    QTest::newRow("asse") << "asse"
                          << "A480L90";
    QTest::newRow("esterno") << "esterno"
                             << "A500R90";
    QTest::newRow("drawn centreline") << "disegno:asse"
                                      << "A480R90";
    QTest::newRow("left side, turning left: its concave face") << "disegno:lato sinistro"
                                                               << "A460L90";
    QTest::newRow("left side, turning right: its convex face") << "disegno:lato sinistro"
                                                               << "A500R90";
    QTest::newRow("right side, turning right: its concave face") << "disegno:lato destro"
                                                                 << "A460R90";
    QTest::newRow("right side, turning left: its convex face") << "disegno:lato destro"
                                                               << "A500L90";
}

void TestBendPlan::faceConventions()
{
    QFETCH(QString, convention);
    QFETCH(QString, arc);
    const BendPlan plan = computePlan(partOf(arc, convention), setUp());
    const SegmentPlan& a = plan.segments.at(0);
    QVERIFY(a.known);
    QCOMPARE(a.centreline, 480.0);
    QCOMPARE(a.inner, 460.0);
    // The radius the machine is set for is that of the outer face: the centreline plus half the
    // material, 480 + 20.
    QCOMPARE(a.bendingRadius, 500.0);
    QCOMPARE(a.bendingRadiusText, QString("500"));
    QVERIFY(near(a.length, 480 * kPi / 2));  // arc lengths on the centreline, whatever face the radius is on
    // The expected setting is read from its text by readFixed4, so both sides have the same type
    // and the comparison is exact, with no tolerance.
    QCOMPARE(a.setting.setting, readFixed4("14.6"));
    // No provider is passed to computePlan here, so the settings are the geometric ones.
    // learnedSettings passes one of its own.
    QCOMPARE(a.setting.source, SettingSource::Geometric);
}

void TestBendPlan::archWithLegs()
{
    // Two legs of 300 and a half circle of centreline radius 480 between
    // them: development 600 + 480π = 2107.9645; the legs are longer than the
    // straight end of 150, so the bar is cut to the development.
    const Part part = partOf("S300 A480R180 S300");
    const BendPlan plan = computePlan(part, setUp());
    // The message may be built even when the check holds, so the first notice is read only if
    // there is one.
    QVERIFY2(plan.notices.empty(), qPrintable(plan.notices.empty() ? QString() : plan.notices[0].text));
    QVERIFY(plan.cutKnown);
    QVERIFY(near(plan.development, 600 + 480 * kPi));
    QCOMPARE(plan.straightEnd, 150.0);
    QVERIFY(plan.straightEndDefault);
    // An allowance is what a leg lacks to reach the straight end. With legs of 300 against 150
    // nothing is lacking, and the result stays at 0 instead of going negative.
    QCOMPARE(plan.startAllowance, 0.0);
    QCOMPARE(plan.endAllowance, 0.0);
    QVERIFY(near(plan.cut, 2107.9644737231));
    QCOMPARE(showPlanLength(plan.cut), QString("2107.96"));

    // Each segment starts where the one before ended. With no allowance and no trim the first mark
    // is 0, so the marks are plain running lengths on the centreline: 0, 300, 1807.96, 2107.96.
    const double marks[][2] = {{0, 300}, {300, 300 + 480 * kPi}, {300 + 480 * kPi, 600 + 480 * kPi}};
    for (int i = 0; i < 3; ++i) {
        QVERIFY(near(plan.segments[i].startMark, marks[i][0]));
        QVERIFY(near(plan.segments[i].endMark, marks[i][1]));
    }
    const SegmentPlan& arc = plan.segments[1];
    QCOMPARE(arc.angle, 180.0);
    // Chord and rise are those of the centreline: 2 · 480 · sin 90° = 960 and 480 · (1 - cos 90°)
    // = 480.
    QVERIFY(near(arc.chord, 960));
    QVERIFY(near(arc.rise, 480));
    QCOMPARE(arc.setting.setting, readFixed4("14.6"));
    QVERIFY(arc.setting.readingValid);
    QCOMPARE(arc.setting.reading.value(), 13.0);
    QVERIFY(!arc.setting.bandValid);  // the geometric setting knows no band
    // The inner face has radius 460, above half the arc meter's chord (100), and its own chord of
    // 920 is longer than the 200 of the arc meter.
    QVERIFY(arc.gaugeFits);
    QVERIFY(!arc.turnOver);
    QCOMPARE(arc.down, Side::Left);  // turning right, its convex face is on the left

    // Laid out: along +x, down round the half circle, back along -x.
    const std::vector<TracedSegment> trace = tracePart(part, plan);
    QCOMPARE(trace.size(), std::size_t(3));
    // The trace starts at the origin heading along +x. After 300 a right turn puts the centre
    // below the bar, at (300, -480), and the half circle ends at (300, -960).
    QVERIFY(near(trace[1].centre.x, 300) && near(trace[1].centre.y, -480));
    QVERIFY(near(trace[2].end.x, 0, 1e-9) && near(trace[2].end.y, -960, 1e-9));
    // A right turn lowers the heading, and the sum is not folded back into a fixed range: 0 - 180
    // stays -180 and does not become 180.
    QVERIFY(near(trace[2].endHeading, -180));
}

// In each row that bends something, the allowance at an end is the straight end less the leg, not
// below 0, and the cut is the development plus both allowances plus the trim. Legs of 100 against
// 150 lack 50 each: 200 + 480π + 100 = 300 + 480π.
void TestBendPlan::cutLength_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("ends");
    QTest::addColumn<QString>("trim");
    QTest::addColumn<double>("allowance");  // at the start; the parts are symmetric
    QTest::addColumn<double>("cut");
    const double arch = 480 * kPi;
    QTest::newRow("legs longer than the straight end") << "S300 A480R180 S300"
                                                       << ""
                                                       << "" << 0.0 << 600 + arch;
    QTest::newRow("legs shorter: lengthened by the rest") << "S100 A480R180 S100"
                                                          << ""
                                                          << "" << 50.0 << 300 + arch;
    // A typed "0" is not the same as an empty field: empty takes the default of 150, while 0 asks
    // for no straight end, so the short legs get nothing added.
    QTest::newRow("pre-bent ends") << "S100 A480R180 S100"
                                   << "0"
                                   << "" << 0.0 << 200 + arch;
    QTest::newRow("straight end typed") << "S100 A480R180 S100"
                                        << "200"
                                        << "" << 100.0 << 400 + arch;
    QTest::newRow("no legs: the whole straight end") << "A480R180"
                                                     << ""
                                                     << "" << 150.0 << 300 + arch;
    // Adjoining straights are added up before they are compared with the straight end: 100 + 60 =
    // 160 is enough, though 100 alone would have needed 50 more.
    QTest::newRow("two straights make one leg") << "S100 S60 A480R180 S160"
                                                << ""
                                                << "" << 0.0 << 320 + arch;
    QTest::newRow("trim, half at each end") << "S300 A480R180 S300"
                                            << ""
                                            << "10" << 0.0 << 610 + arch;
    QTest::newRow("allowance and trim") << "S100 A480R180 S100"
                                        << ""
                                        << "10" << 50.0 << 310 + arch;
    // The straight is shorter than 150, yet gets no allowance because there is no arc beside it.
    // Only the trim is added: 100 + 4.
    QTest::newRow("nothing bent: no allowance") << "S100"
                                                << ""
                                                << "4" << 0.0 << 104.0;
}

void TestBendPlan::cutLength()
{
    QFETCH(QString, part);
    QFETCH(QString, ends);
    QFETCH(QString, trim);
    QFETCH(double, allowance);
    QFETCH(double, cut);
    PlanInputs in = setUp();
    in.ends = ends;
    in.trim = trim;
    const BendPlan plan = computePlan(partOf(part), in);
    QVERIFY(plan.cutKnown);
    QVERIFY(near(plan.startAllowance, allowance));
    QVERIFY(near(plan.endAllowance, allowance));
    QVERIFY(near(plan.cut, cut, 1e-9));
    // The part starts after the allowance and half the trim, and ends as far
    // from the end of the bar.
    const double lead = allowance + plan.trim / 2;
    // For the row "allowance and trim" the lead is 50 + 10 / 2 = 55, so the part runs from 55 to
    // 55 + 200 + 480π, which leaves 55 of the cut length after it.
    QVERIFY(near(plan.segments.front().startMark, lead));
    QVERIFY(near(plan.segments.back().endMark, plan.cut - lead, 1e-9));
}

void TestBendPlan::basketHandleArch()
{
    // Three arcs of inner radius 300, 800, 300, each 60°, typed on the inner
    // face: centreline 320, 820, 320, the program's radius 340, 840, 340;
    // development (320 + 820 + 320)·π/3 = 1528.9084. No legs: 150 more at
    // each end.
    int asked = 0;
    const PlanInputs in = setUp();
    // The provider stands in for the default one and counts its calls. It gives the same geometric
    // settings, so the rest of the plan can be checked as usual. It holds `asked` and `in` by
    // reference, and both outlive the call.
    const BendPlan plan = computePlan(partOf("A300L60 A800L60 A300L60", "interno"), in, [&](const QString& radius) {
        ++asked;
        return geometricSetting(radius, in);
    });
    // There are three arcs but two radii, 340 and 840. A third call would mean the answer for 340
    // was not used again for the last arc.
    QCOMPARE(asked, 2);  // once for each radius
    QVERIFY(plan.notices.empty());
    const double centre[] = {320, 820, 320}, bending[] = {340, 840, 340};
    // With no leg before the first arc the whole straight end of 150 comes first, and the trim is
    // 0, so the marks start there.
    double mark = 150;
    for (int i = 0; i < 3; ++i) {
        const SegmentPlan& a = plan.segments[i];
        QCOMPARE(a.centreline, centre[i]);
        QCOMPARE(a.bendingRadius, bending[i]);
        QVERIFY(near(a.length, centre[i] * kPi / 3));
        QVERIFY(near(a.startMark, mark));
        mark += a.length;
        // The three arcs turn the same way, so the same side of the bar stays down throughout.
        QVERIFY(!a.turnOver);
        // The setting the main window gives for the radius the row shows.
        QCOMPARE(a.setting.setting, computeInfeed(a.bendingRadiusText, in.roll, in.span).p);
    }
    // Two radii must not end up with one setting, as could happen if an answer were reused without
    // regard to the radius.
    QVERIFY(plan.segments[0].setting.setting != plan.segments[1].setting.setting);
    QVERIFY(near(plan.development, 1528.9084247470));
    QVERIFY(near(plan.cut, 1528.9084247470 + 300));
}

void TestBendPlan::reverseCurve()
{
    // An S of two quarter circles of outer radius 500 (centreline 480) and a
    // straight of 200 between them, shorter than the centre distance.
    const Part part = partOf("A500L90 S200 A500R90", "esterno");
    const BendPlan plan = computePlan(part, setUp());
    // Exactly one notice: the straight of 200 is below the centre distance of 300, but since it
    // lies between the arcs the notice for a reverse curve without a straight must not appear too.
    QCOMPARE(plan.notices.size(), std::size_t(1));
    QCOMPARE(plan.notices[0].kind, NoticeKind::ShortStraight);
    const SegmentPlan &first = plan.segments[0], &second = plan.segments[2];
    QVERIFY(!first.turnOver);
    // The first bend settles which side is down. The second turns the other way, so its convex
    // face is on the other side and the bar has to be turned over.
    QVERIFY(second.turnOver);
    QCOMPARE(first.down, Side::Right);
    QCOMPARE(second.down, Side::Left);
    QCOMPARE(second.setting.setting, first.setting.setting);  // the same radius, either way over
    QVERIFY(near(plan.development, 480 * kPi + 200));
    // Two quarter circles of centreline radius 480 make 480π together. The part begins and ends
    // with an arc, so each end gets the full 150.
    QVERIFY(near(plan.cut, 480 * kPi + 200 + 300));

    const std::vector<TracedSegment> trace = tracePart(part, plan);
    // The left turn has its centre at (0, 480) and ends at (480, 480) heading 90°. The straight
    // climbs 200 to (480, 680), the right turn has its centre 480 further along x, and it ends at
    // (960, 1160) with the heading back at 0.
    QVERIFY(near(trace[0].end.x, 480) && near(trace[0].end.y, 480));
    QVERIFY(near(trace[2].centre.x, 960) && near(trace[2].centre.y, 680));
    QVERIFY(near(trace[2].end.x, 960) && near(trace[2].end.y, 1160));
    QVERIFY(near(trace[2].endHeading, 0));
}

void TestBendPlan::inversion()
{
    Part part = partOf("S250 A460L90 S400<-20 A500R45 S100", "disegno:lato sinistro");
    // Read from the other end, the order is reversed, left and right turns change places, and so
    // do the drawn sides. Turn and side must change together: the A500R on the left side becomes
    // A500L on the right side, still the convex face, and its centreline stays 480.
    const Part back = inverted(part);
    QCOMPARE(back.line, DrawnLine::RightSide);
    QCOMPARE(back.segments.size(), part.segments.size());
    QCOMPARE(back.segments[0].length, 100.0);
    QCOMPARE(back.segments[1].turn, Turn::Left);
    QCOMPARE(back.segments[2].kink, 0.0);
    // A corner is stored on the segment that starts at it. Backwards that is the neighbouring
    // segment, so the value moves from the straight to the arc, and its sign changes as the turns
    // do.
    QCOMPARE(back.segments[3].kink, 20.0);  // the corner at the straight's start, now at the arc's after it
    QCOMPARE(back.segments[3].turn, Turn::Right);

    // Inverting twice must give back the turns, corners, lengths and drawn line of the part.
    const Part again = inverted(back);
    for (std::size_t i = 0; i < part.segments.size(); ++i) {
        QCOMPARE(again.segments[i].turn, part.segments[i].turn);
        QCOMPARE(again.segments[i].kink, part.segments[i].kink);
        QCOMPARE(again.segments[i].length, part.segments[i].length);
    }
    QCOMPARE(again.line, part.line);

    // Each arc keeps its centreline; the marks are those of the bar read
    // from its other end.
    PlanInputs in = setUp();
    // The trim is split evenly, 3 at each end. The legs are unequal on purpose for the marks: the
    // one of 250 needs no allowance and the one of 100 needs 50, so the allowance has to change
    // ends with the part.
    in.trim = "6";
    const BendPlan plan = computePlan(part, in), other = computePlan(back, in);
    // A corner between segments does not stop the cut length from being known.
    QVERIFY(plan.cutKnown && other.cutKnown);
    QVERIFY(near(plan.cut, other.cut, 1e-9));
    const std::size_t n = part.segments.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Segment i of the part is segment n - 1 - i of the inverted one. The first straight ends
        // at 3 + 250 = 253, so its counterpart, the last one, must start at the cut length less
        // 253.
        const SegmentPlan &a = plan.segments[i], &b = other.segments[n - 1 - i];
        QCOMPARE(b.centreline, a.centreline);
        QVERIFY(near(b.startMark, plan.cut - a.endMark, 1e-9));
    }
    QCOMPARE(plan.segments[1].centreline, 480.0);
    QCOMPARE(plan.segments[3].centreline, 480.0);
}

void TestBendPlan::notices_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("convention");
    QTest::addColumn<QString>("field");  // of the set-up, changed to `value`
    QTest::addColumn<QString>("value");
    QTest::addColumn<NoticeKind>("kind");
    // The index counts from 0 and is -1 for a notice about the whole plan, while the text shown
    // counts from 1: index 1 is "Tratto 2".
    QTest::addColumn<int>("segment");
    QTest::addColumn<QString>("text");
    const QString arc = "A480L90";
    QTest::newRow("material") << arc << "asse"
                              << "material"
                              << "" << NoticeKind::MissingData << -1 << "Prego, indicare dati materiale!";
    // Data that cannot be read counts as missing, like the empty material above and the zero for
    // the rolls below; each has its own text.
    QTest::newRow("machine") << arc << "asse"
                             << "span"
                             << "x" << NoticeKind::MissingData << -1 << "Prego indicare macchina!";
    QTest::newRow("rolls") << arc << "asse"
                           << "roll"
                           << "0" << NoticeKind::MissingData << -1 << "Prego indicare rulli!";
    QTest::newRow("arc meter") << arc << "asse"
                               << "chord"
                               << "" << NoticeKind::MissingData << -1 << "Prego indicare archimetro!";
    // An empty field name matches no branch in notices(), so the set-up is left as it is.
    QTest::newRow("no segments") << ""
                                 << "asse"
                                 << ""
                                 << "" << NoticeKind::NoSegments << -1
                                 << "Il pezzo non ha tratti: aggiungere un tratto.";
    QTest::newRow("no arcs") << "S500"
                             << "asse"
                             << ""
                             << "" << NoticeKind::NoArcs << -1 << "Il pezzo non ha archi: non c'è nulla da curvare.";
    QTest::newRow("angle beyond a circle")
        << "A480L400"
        << "asse"
        << ""
        << "" << NoticeKind::InvalidValue << 0 << "Tratto 1: L'angolo è più grande di 360°!";
    // The limit is the full circle on the centreline, 2π · 480 = 3015.93, and the 4000 asked for
    // is beyond it.
    QTest::newRow("arc longer than its circle")
        << "S500 A480L=4000"
        << "asse"
        << ""
        << "" << NoticeKind::InvalidValue << 1 << "Tratto 2: Lo sviluppo è più lungo della circonferenza (3015.93 mm)!";
    QTest::newRow("straight of no length")
        << "A480L90 S0"
        << "asse"
        << ""
        << "" << NoticeKind::InvalidValue << 1 << "Tratto 2: la lunghezza deve essere maggiore di 0!";
    QTest::newRow("arc of no radius") << "A0L90"
                                      << "asse"
                                      << ""
                                      << "" << NoticeKind::InvalidValue << 0
                                      << "Tratto 1: il raggio deve essere maggiore di 0!";
    // An outer radius of 30 less the material of 40 would put the inner face at -10, so the radius
    // is refused although it is itself above 0.
    QTest::newRow("outer radius within the material")
        << "A30L90"
        << "esterno"
        << ""
        << "" << NoticeKind::InvalidValue << 0 << "Tratto 1: Raggio di curvatura troppo piccolo per il materiale!";
    QTest::newRow("straight end unreadable") << arc << "asse"
                                             << "ends"
                                             << "abc" << NoticeKind::InvalidValue << -1
                                             << "Le estremità diritte indicate non si possono leggere come numero!";
    QTest::newRow("straight end negative")
        << arc << "asse"
        << "ends"
        << "-1" << NoticeKind::InvalidValue << -1 << "Le estremità diritte non possono essere negative!";
    QTest::newRow("trim unreadable") << arc << "asse"
                                     << "trim"
                                     << "1,2,3" << NoticeKind::InvalidValue << -1
                                     << "Il rifilo indicato non si può leggere come numero!";
    QTest::newRow("trim negative") << arc << "asse"
                                   << "trim"
                                   << "-1" << NoticeKind::InvalidValue << -1 << "Il rifilo non può essere negativo!";
    // The program's radius 80: R + r below half the centre distance.
    QTest::newRow("the infeed refuses") << "S300 A60L90"
                                        << "asse"
                                        << ""
                                        << "" << NoticeKind::MachineRefuses << 1
                                        << "Tratto 2: Raggio di curvatura troppo piccolo per questa macchina!";
    // The program's radius 200, not above 150 + 60.
    QTest::newRow("tight for the machine")
        << "A180L90"
        << "asse"
        << ""
        << "" << NoticeKind::TightForMachine << 0
        << "Tratto 1: il raggio di curvatura 200 mm non supera metà dell'interasse più il raggio dei rulli "
           "(210 mm): la macchina potrebbe non curvarlo.";
    QTest::newRow("arc meter wider than the arc")
        << arc << "asse"
        << "chord"
        << "1000" << NoticeKind::GaugeTooWide << 0
        << "Tratto 1: l'archimetro non può misurare questo arco: il raggio interno (460 mm) non supera metà della "
           "corda dell'archimetro (500 mm).";
    // The inner face's chord of 20°: 2 · 460 · sin 10° = 159.76.
    QTest::newRow("arc shorter than the arc meter")
        << "A480L20"
        << "asse"
        << ""
        << "" << NoticeKind::ArcShorterThanGauge << 0
        << "Tratto 1: l'arco è più corto dell'archimetro: la sua faccia interna ha una corda di 159.76 mm, meno "
           "della corda dell'archimetro (200 mm).";
    // The two straights count as one of 220, still below 300. The notice is given once, on the
    // first of them, and not for each.
    QTest::newRow("short straight between arcs")
        << "A480L90 S120 S100 A480L90"
        << "asse"
        << ""
        << "" << NoticeKind::ShortStraight << 1
        << "Tratto 2: il tratto diritto tra due archi è più corto dell'interasse (300 mm): non resterà diritto.";
    // The corner is given as -30 but the text shows its size without the sign. The notice belongs
    // to the segment that starts at the corner.
    QTest::newRow("corner") << "A480L90 S500 S500<-30"
                            << "asse"
                            << ""
                            << "" << NoticeKind::Kink << 2
                            << "Tratto 3: incontra il tratto precedente ad angolo (30°): i rulli non possono fare "
                               "uno spigolo.";
    // The notice is stored on the second arc, index 2, while its text names both arcs.
    QTest::newRow("reverse curve without a straight") << "S400 A480L90 A480R90"
                                                      << "asse"
                                                      << ""
                                                      << "" << NoticeKind::ReverseWithoutStraight << 2
                                                      << "Tratti 2 e 3: controcurva senza un tratto diritto in mezzo.";
}

void TestBendPlan::notices()
{
    QFETCH(QString, part);
    QFETCH(QString, convention);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(NoticeKind, kind);
    QFETCH(int, segment);
    QFETCH(QString, text);
    PlanInputs in = setUp();
    if (field == "material")
        in.material = value;
    else if (field == "span")
        in.span = value;
    else if (field == "roll")
        in.roll = value;
    else if (field == "chord")
        in.chord = value;
    else if (field == "ends")
        in.ends = value;
    else if (field == "trim")
        in.trim = value;
    const BendPlan plan = computePlan(partOf(part, convention), in);
    // The texts of all notices are gathered so that a failed check shows what the plan said
    // instead.
    QStringList told;
    int ofKind = 0;
    bool found = false;
    for (const PlanNotice& n : plan.notices) {
        told << n.text;
        ofKind += n.kind == kind;
        found = found || (n.kind == kind && n.segment == segment && n.text == text);
    }
    QVERIFY2(found, qPrintable(told.join(" | ")));
    // One notice of the expected kind and no more, so a repeated one fails. Notices of other kinds
    // may stand beside it.
    QCOMPARE(ofKind, 1);
}

void TestBendPlan::learnedSettings()
{
    // A grade the table knows gives an estimate before any piece is
    // measured; the plan's rows then show that suggestion, as the main
    // window's panel does for the same radius.
    PlanInputs in = setUp();
    // The same material, centre distance and rolls as setUp(), here as numbers. The two must
    // agree, or the estimate would be for another machine than the plan's.
    SetupJob job{40, 300, 60, "S235JR", {}, {}};
    const SpringbackEstimate estimate = estimateSpringback(job, {}, {});
    QCOMPARE(estimate.source, EstimateSource::GradeTable);
    // The lambda refers to `estimate` and `in` without copying them, so both must live as long as
    // the provider is used.
    const SettingProvider learned = [&](const QString& radius) { return learnedSetting(estimate, radius, in); };
    const BendPlan plan = computePlan(partOf("S300 A480R180 S300"), in, learned);
    const RollSetting& row = plan.segments[1].setting;
    // The order differs from PlanInputs: radius, roll, centre distance, material, then the arc
    // meter. All are strings, so the compiler would not notice a swap. The radius is 500, the
    // outer face of the centreline 480.
    const SuggestedSetting panel = suggestNextSetting(estimate, {"500", "60", "300", "40", "200", "2"});
    QVERIFY(panel.valid && panel.readingValid);
    QCOMPARE(row.source, SettingSource::GradeTable);
    QCOMPARE(sourceName(row.source), QString("stimata dalla qualità"));
    QCOMPARE(row.setting, panel.setting);
    QVERIFY(row.setting > readFixed4("14.6"));  // springback asks for a deeper setting than the geometric one
    // Unlike the geometric setting, an estimate carries a band, which must be the one the panel
    // gives for the reading.
    QVERIFY(row.bandValid);
    QCOMPARE(row.reading.value(), panel.reading.value());
    QCOMPARE(row.band.value(), panel.readingBand.value());

    // Without an estimate the geometric setting holds.
    job.grade = "nessuna";
    const SpringbackEstimate none = estimateSpringback(job, {}, {});
    // A provider is still passed, so this covers the learned path when there is nothing to learn
    // from, and not the default that the other tests use.
    const BendPlan plain = computePlan(partOf("S300 A480R180 S300"), in,
                                       [&](const QString& radius) { return learnedSetting(none, radius, in); });
    QCOMPARE(plain.segments[1].setting.source, SettingSource::Geometric);
    QCOMPARE(plain.segments[1].setting.setting, readFixed4("14.6"));
}

void TestBendPlan::cells_data()
{
    QTest::addColumn<SegmentField>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");  // -1: refused
    QTest::addColumn<QString>("reason");
    QTest::newRow("length") << SegmentField::Length << " 312.5 " << 312.5 << "";
    // The limit itself is allowed: 360 is accepted, while 360.5 in the last row is refused.
    QTest::newRow("angle of a full circle") << SegmentField::Angle << "360" << 360.0 << "";
    QTest::newRow("empty") << SegmentField::Radius << "" << -1.0 << "Prego indicare il raggio!";
    QTest::newRow("not a number") << SegmentField::Chord << "12a" << -1.0
                                  << "La corda indicata non si può leggere come numero!";
    // A comma is refused outright, so "1,200.5" is taken neither as 1200.5 nor as 1.2.
    QTest::newRow("grouped digits") << SegmentField::ArcLength << "1,200.5" << -1.0
                                    << "Lo sviluppo indicato non si può leggere come numero!";
    QTest::newRow("zero") << SegmentField::Rise << "0" << -1.0 << "La freccia deve essere maggiore di 0!";
    QTest::newRow("negative") << SegmentField::Length << "-3" << -1.0 << "La lunghezza deve essere maggiore di 0!";
    QTest::newRow("beyond a circle") << SegmentField::Angle << "360.5" << -1.0 << "L'angolo è più grande di 360°!";
}

void TestBendPlan::cells()
{
    QFETCH(SegmentField, field);
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(QString, reason);
    const CellValue c = readSegmentField(field, text);
    // An accepted text must come with an empty reason, so a value and a complaint never appear
    // together in these rows.
    QCOMPARE(c.reason, reason);
    // -1 can stand for "refused" in the table because zero and negative entries are refused, so no
    // accepted value can be mistaken for it.
    QCOMPARE(c.value.has_value(), value >= 0);
    if (c.value)
        QCOMPARE(*c.value, value);
}

// This main creates a QCoreApplication and no GUI application, so the tests run without a display.
QTEST_GUILESS_MAIN(TestBendPlan)
#include "tst_bendplan.moc"
