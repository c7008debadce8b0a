// The springback model without windows: the geometric radius of a setting,
// the springback of a piece, how a set-up's pieces are combined, and the
// suggested setting.
#include "core/infeed.h"
#include "core/springback.h"
#include "support/numberkit.h"

#include <QTest>

#include <cmath>

namespace {

// The bend touches both lower rolls, so the circle through the roll centres
// (radius R + r) has the sagitta m over the chord L: R follows from m directly.
double radiusFromSetting(double setting, double roll, double span)
{
    const double m = setting * (span / 2 + roll) / (span / 2);
    return (m * m + (span / 2) * (span / 2)) / (2 * m) - roll;
}

}  // namespace

class SpringbackTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testkit::useItalianNumbers(); }
    void settingFollowsTheInfeed_data();
    void settingFollowsTheInfeed();
    void radiusOfSetting_data();
    void radiusOfSetting();
    void noRadiusOutsideTheMachine_data();
    void noRadiusOutsideTheMachine();
    void combination_data();
    void combination();
    void onlyTheNewestPiecesCount();
    void suggestion();
};

// Unrounded, the chain gives the infeed's setting to within its two roundings
// to one decimal.
void SpringbackTest::settingFollowsTheInfeed_data()
{
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("roll");
    QTest::addColumn<double>("span");
    QTest::addColumn<double>("unrounded");
    QTest::newRow("R 500") << 500.0 << 60.0 << 300.0 << 150 * 20.4632 / 210;
    QTest::newRow("R 1000") << 1000.0 << 50.0 << 400.0 << 200 * 19.2236 / 250;
    QTest::newRow("R 180") << 180.0 << 60.0 << 300.0 << 150 * 52.65 / 210;
}

void SpringbackTest::settingFollowsTheInfeed()
{
    QFETCH(double, radius);
    QFETCH(double, roll);
    QFETCH(double, span);
    QFETCH(double, unrounded);
    const std::optional<double> p = geometricSetting(radius, roll, span);
    QVERIFY(p);
    QVERIFY2(std::abs(*p - unrounded) < 1e-4, qPrintable(QString::number(*p, 'f', 6)));
    const Infeed infeed = computeInfeed(showNumber(Real(radius)), showNumber(Real(roll)), showNumber(Real(span)));
    QVERIFY(std::abs(infeed.p.toDouble() - *p) <= 0.1);
}

void SpringbackTest::radiusOfSetting_data()
{
    QTest::addColumn<double>("setting");
    QTest::addColumn<double>("roll");
    QTest::addColumn<double>("span");
    QTest::newRow("ordinary") << 14.6 << 60.0 << 300.0;
    QTest::newRow("shallow") << 0.3 << 60.0 << 300.0;
    QTest::newRow("deep") << 60.0 << 60.0 << 300.0;
    QTest::newRow("rolls wider than half the span") << 5.0 << 80.0 << 120.0;
    QTest::newRow("large machine") << 23.4 << 80.0 << 600.0;
}

// Bisection against the direct formula, and back through the chain.
void SpringbackTest::radiusOfSetting()
{
    QFETCH(double, setting);
    QFETCH(double, roll);
    QFETCH(double, span);
    const std::optional<double> R = geometricRadius(setting, roll, span);
    QVERIFY(R);
    const double expected = radiusFromSetting(setting, roll, span);
    QVERIFY2(std::abs(*R - expected) < 1e-9 * expected,
             qPrintable(QStringLiteral("%1 against %2").arg(*R).arg(expected)));
    QVERIFY(std::abs(*geometricSetting(*R, roll, span) - setting) < 1e-9);
}

void SpringbackTest::noRadiusOutsideTheMachine_data()
{
    QTest::addColumn<double>("setting");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("negative") << -1.0;
    // The deepest setting: the bend's centre on the line of the roll
    // centres, m = L/2, setting (L/2)^2 / (L/2 + r) = 107.14.
    QTest::newRow("beyond the deepest") << 107.2;
}

void SpringbackTest::noRadiusOutsideTheMachine()
{
    QFETCH(double, setting);
    QVERIFY(!geometricRadius(setting, 60, 300));
    QVERIFY(geometricRadius(107.1, 60, 300));
}

void SpringbackTest::combination_data()
{
    QTest::addColumn<QList<double>>("newestFirst");  // springbacks, resolution 0.01 each
    QTest::addColumn<double>("springback");
    QTest::addColumn<double>("band");
    QTest::addColumn<int>("used");
    QTest::addColumn<QList<bool>>("outliers");
    QTest::newRow("one piece: the gauge alone") << QList<double>{1.0} << 1.0 << 0.01 << 1 << QList<bool>{false};
    // Weights 1 and 2^(-1/3): the newer piece counts more.
    const double w = std::pow(0.5, 1 / 3.0);
    const double mean2 = (2.0 + w * 1.0) / (1 + w);
    const double spread2 =
        std::sqrt((std::pow(2.0 - mean2, 2) + w * std::pow(1.0 - mean2, 2)) / (1 + w - (1 + w * w) / (1 + w)));
    QTest::newRow("two pieces, the newer weighs more")
        << QList<double>{2.0, 1.0} << mean2 << std::sqrt(spread2 * spread2 + 0.0001) << 2 << QList<bool>{false, false};
    QTest::newRow("two pieces cannot show an outlier")
        << QList<double>{1.0, 5.0} << (1.0 + w * 5.0) / (1 + w) << -1.0 << 2 << QList<bool>{false, false};
    QTest::newRow("a mistyped reading is left out")
        << QList<double>{1.02, 3.0, 0.98, 1.0} << -1.0 << -1.0 << 3 << QList<bool>{false, true, false, false};
    QTest::newRow("a negative one too") << QList<double>{1.0, 1.02, 0.98, -0.6, 1.01} << -1.0 << -1.0 << 4
                                        << QList<bool>{false, false, false, true, false};
    QTest::newRow("the ordinary spread of pieces is kept") << QList<double>{1.1, 0.9, 1.08, 0.92, 1.0} << -1.0 << -1.0
                                                           << 5 << QList<bool>{false, false, false, false, false};
}

void SpringbackTest::combination()
{
    QFETCH(QList<double>, newestFirst);
    QFETCH(double, springback);
    QFETCH(double, band);
    QFETCH(int, used);
    QFETCH(QList<bool>, outliers);
    std::vector<SpringbackPiece> pieces;
    for (double v : newestFirst)
        pieces.push_back({v, 0.01});
    const LearnedSpringback learned = combineSpringback(pieces);
    QCOMPARE(learned.used, used);
    QCOMPARE(QList<bool>(learned.outlier.begin(), learned.outlier.end()), outliers);
    if (springback >= 0)
        QVERIFY2(std::abs(learned.springback - springback) < 1e-12, qPrintable(QString::number(learned.springback)));
    else  // the mean of the pieces used lies among them
        QVERIFY(learned.springback > 0.9 && learned.springback < 1.1);
    if (band >= 0)
        QVERIFY2(std::abs(learned.band - band) < 1e-12, qPrintable(QString::number(learned.band)));
}

void SpringbackTest::onlyTheNewestPiecesCount()
{
    std::vector<SpringbackPiece> pieces(springbackRules::kWindow, SpringbackPiece{1.0, 0.01});
    pieces.resize(60, SpringbackPiece{7.0, 0.01});
    const LearnedSpringback learned = combineSpringback(pieces);
    QCOMPARE(learned.used, springbackRules::kWindow);
    QCOMPARE(learned.springback, 1.0);
}

// The suggestion is the infeed's setting for the radius that springs back
// to the target; without springback it is the infeed's own setting.
void SpringbackTest::suggestion()
{
    LearnedSpringback none;
    QVERIFY(!suggestSetting(none, QStringLiteral("500"), QStringLiteral("60"), QStringLiteral("300")).valid);

    LearnedSpringback zero;
    zero.used = 1;
    const SuggestedSetting plain =
        suggestSetting(zero, QStringLiteral("500"), QStringLiteral("60"), QStringLiteral("300"));
    QVERIFY(plain.valid);
    QCOMPARE(showFixed4(plain.setting), QStringLiteral("14,6"));

    LearnedSpringback learned;
    learned.used = 2;
    learned.springback = 0.1 / 500;  // a tenth of the target's curvature
    learned.band = 0.01 / 500;
    const SuggestedSetting s =
        suggestSetting(learned, QStringLiteral("500"), QStringLiteral("60"), QStringLiteral("300"));
    QVERIFY(s.valid);
    const Infeed infeed = computeInfeed(showNumber(Real(500 / 1.1)), QStringLiteral("60"), QStringLiteral("300"));
    QCOMPARE(showFixed4(s.setting), showFixed4(infeed.p));
    QVERIFY(s.setting > Fixed4(14));
    // The rounded setting lands near the target, the band around it.
    QVERIFY2(std::abs(s.expected - 500) < 10, qPrintable(QString::number(s.expected)));
    QVERIFY(s.expectedLow < s.expected && s.expected < s.expectedHigh);
    QVERIFY(!suggestSetting(learned, QString(), QStringLiteral("60"), QStringLiteral("300")).valid);
}

QTEST_GUILESS_MAIN(SpringbackTest)
#include "tst_springback.moc"
