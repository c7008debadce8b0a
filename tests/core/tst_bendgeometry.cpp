// Where the drawing puts things: the bend resting on the lower rolls and its
// contact points (against the worked example of the infeed, whose figures
// were found apart from the program), the central roll on the material's
// upper side, the arc meter on the piece of the radius reached, and the arc
// of the arc calculator with its chord, rise and straight ends.
#include "core/bendgeometry.h"

#include <QTest>
#include <cmath>

namespace {

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

class BendGeometryTest : public QObject {
    Q_OBJECT
private slots:
    void bendRestsOnBothRolls_data();
    void bendRestsOnBothRolls();
    void centralRollTouchesTheMaterialAtTheDepth();
    void onlyWhatIsKnown();
    void gaugeReadsTheSagittaClearOfTheCentralRoll();
    void arcOfTheCalculator();
};

void BendGeometryTest::bendRestsOnBothRolls_data()
{
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("span");
    QTest::addColumn<double>("roll");
    QTest::addColumn<double>("contactInset");  // b: from the roll centre towards the middle
    QTest::addColumn<double>("contactRise");   // a: above the line of the roll centres
    QTest::addColumn<double>("depth");         // s + d
    QTest::newRow("R 500") << 500.0 << 300.0 << 60.0 << 16.0714 << 57.8075 << 20.4632;
    QTest::newRow("R 180") << 180.0 << 300.0 << 60.0 << 37.5 << 46.8375 << 52.65;
    QTest::newRow("R 1000") << 1000.0 << 400.0 << 50.0 << 9.5238 << 49.0846 << 19.2236;
}

void BendGeometryTest::bendRestsOnBothRolls()
{
    QFETCH(double, radius);
    QFETCH(double, span);
    QFETCH(double, roll);
    QFETCH(double, contactInset);
    QFETCH(double, contactRise);
    QFETCH(double, depth);
    const std::optional<RestingBend> b = restingBend(radius, span, roll, 40.0);
    QVERIFY(b);
    QVERIFY(std::abs(b->rightContact.x - (span / 2 - contactInset)) < 2e-3);
    QVERIFY(std::abs(b->rightContact.y - contactRise) < 2e-3);
    QCOMPARE(b->leftContact.x, -b->rightContact.x);
    QVERIFY(std::abs(b->depth - depth) < 2e-3);
    QVERIFY(std::abs(b->lowest.y - (roll - depth)) < 2e-3);
    // The contact points lie on the bend and on the rolls.
    for (const Point& c : {b->leftContact, b->rightContact}) {
        QVERIFY(std::abs(distance(c, b->outer.centre) - radius) < 1e-9);
        QVERIFY(std::abs(distance(c, Point{std::copysign(span / 2, c.x), 0}) - roll) < 1e-9);
    }
    QCOMPARE(*b->innerRadius, radius - 40);
}

void BendGeometryTest::centralRollTouchesTheMaterialAtTheDepth()
{
    BendValues v;
    v.material = 40;
    v.span = 300;
    v.roll = 60;
    v.radius = 500;
    v.depth = 20.5;  // the multiple-pass setting as shown
    const BendFigure f = bendFigure(v);
    QVERIFY(f.centralRoll && f.target);
    QCOMPARE(f.centralRoll->radius, 60.0);
    QCOMPARE(f.centralRoll->centre.x, 0.0);
    // Its lowest point lies the material size above where the bend's lower
    // side reaches, 20,5 below the tops of the lower rolls.
    QVERIFY(std::abs((f.centralRoll->centre.y - 60) - (60 - 20.5 + 40)) < 1e-9);
    QVERIFY(std::abs((f.centralRoll->centre.y - 60) - (f.target->lowest.y + 40)) < 0.05);
}

// A value missing (or not above 0) leaves out what needs it, and only that.
void BendGeometryTest::onlyWhatIsKnown()
{
    BendValues v;
    v.span = 300;
    v.roll = 60;
    BendFigure f = bendFigure(v);
    QVERIFY(f.leftRoll && f.rightRoll);
    QVERIFY(!f.target && !f.centralRoll && !f.reached && !f.gauge);

    v.radius = 500;
    v.depth = 20.5;  // no material: the bend's upper side and the central roll are unknown
    f = bendFigure(v);
    QVERIFY(f.target && !f.target->innerRadius);
    QVERIFY(!f.centralRoll);

    v.radius = 20;  // too small to rest on both rolls
    f = bendFigure(v);
    QVERIFY(!f.target);

    v.roll.reset();
    f = bendFigure(v);
    QVERIFY(!f.leftRoll && !f.target);

    v.roll = -60;
    QVERIFY(!bendFigure(v).leftRoll);
}

// The reading the arc meter shows on a piece of 545 with material 40 and a
// chord of 200 is 10 (gauge radius 505, 495 from the chord).
void BendGeometryTest::gaugeReadsTheSagittaClearOfTheCentralRoll()
{
    BendValues v;
    v.material = 40;
    v.span = 300;
    v.roll = 60;
    v.reached = 545;
    v.chord = 200;
    const BendFigure f = bendFigure(v);
    QVERIFY(f.reached && f.gauge);
    const Gauge& g = *f.gauge;
    const Circle gaugeArc{f.reached->outer.centre, 505};
    for (const Point& q : {g.leftFoot, g.rightFoot, g.tip})
        QVERIFY(std::abs(distance(q, gaugeArc.centre) - 505) < 1e-9);
    QVERIFY(std::abs(distance(g.leftFoot, g.rightFoot) - 200) < 1e-9);
    QVERIFY(std::abs(distance(g.chordMiddle, g.tip) - 10) < 1e-9);
    QVERIFY(g.leftFoot.x >= 60);  // clear of the central roll
    QVERIFY(g.tip.y < g.chordMiddle.y);

    v.chord = 1011;  // longer than the gauge arc's diameter
    QVERIFY(!bendFigure(v).gauge);
}

void BendGeometryTest::arcOfTheCalculator()
{
    const ArcFigure a = arcFigure(480, 40, 90, 150);
    QVERIFY(std::abs(distance(a.leftEnd, a.rightEnd) - 678.8225) < 1e-3);
    QVERIFY(std::abs((a.top.y - a.chordMiddle.y) - 140.5887) < 1e-3);
    QCOMPARE(a.inner, 460.0);
    QCOMPARE(a.outer, 500.0);
    // Each straight end is as long as the allowance and leaves the arc along
    // its tangent, away from the arc.
    QVERIFY(std::abs(distance(a.rightEnd, a.rightStraight) - 150) < 1e-9);
    const double along =
        (a.rightStraight.x - a.rightEnd.x) * a.rightEnd.x + (a.rightStraight.y - a.rightEnd.y) * a.rightEnd.y;
    QVERIFY(std::abs(along) < 1e-9);
    QVERIFY(a.rightStraight.y < a.rightEnd.y);
    QCOMPARE(a.leftStraight.x, -a.rightStraight.x);
}

QTEST_APPLESS_MAIN(BendGeometryTest)
#include "tst_bendgeometry.moc"
