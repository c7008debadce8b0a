// The bending calculations without windows: the settings of the central roll
// with every quantised intermediate, the expected arc-meter reading, and the
// back-calculation from a measured reading, each to the last digit.
#include "core/correction.h"
#include "core/infeed.h"
#include "core/reading.h"
#include "support/numberkit.h"

#include <QMap>
#include <QTest>

using Values = QMap<QString, QString>;
// The alias keeps the comma of QMap<QString, QString> out of the macro, which takes one argument.
// The declaration has to stand outside the unnamed namespace, and it lets whole maps travel as
// test columns.
Q_DECLARE_METATYPE(Values)

namespace {

// Doubles are compared at four decimals, as they are quoted for the operator.
QString four(Real v) { return showFixed4(toFixed4(v)); }

Values infeedValues(const Infeed& v)
{
    // "s+d" is added up here from the two quantised terms, so it is exact to four decimals:
    // 18,2707 + 2,1925 = 20,4632 for R 500.
    return {{"h", showFixed4(v.h)},         {"alpha", showFixed4(v.alpha)}, {"beta", showFixed4(v.beta)},
            {"a", showFixed4(v.a)},         {"b", showFixed4(v.b)},         {"c", showFixed4(v.c)},
            {"k", showFixed4(v.k)},         {"s", showFixed4(v.s)},         {"d", showFixed4(v.d)},
            {"s+d", showFixed4(v.s + v.d)}, {"m", showFixed4(v.m)},         {"hs", showFixed4(v.hs)},
            {"o", showFixed4(v.o)},         {"gamma", showFixed4(v.gamma)}, {"p", showFixed4(v.p)}};
}

Values backValues(const BackCalculation& v)
{
    // The lengths and angles up to S pass through four() and are rounded only for the comparison.
    // S can therefore differ from the sum of the printed terms: for 545, 17,0166 + 1,8734 makes
    // 18,8900, but S is 18,8899.
    return {{"h", four(v.h)},       {"alpha", four(v.alpha)}, {"a", four(v.a)},       {"b", four(v.b)},
            {"c", four(v.c)},       {"k", four(v.k)},         {"s", four(v.s)},       {"d", four(v.d)},
            {"S", four(v.S)},       {"hs", showFixed4(v.hs)}, {"o", showFixed4(v.o)}, {"gamma", showFixed4(v.gamma)},
            {"q", showFixed4(v.q)}, {"z", showFixed4(v.z)}};
}

void compareValues(const Values& actual, const Values& expected)
{
    // Only the keys of the expected map are looked at, so a row may list just the values it is
    // about. A misspelt key fails, because value() gives an empty string for it. A failed check
    // leaves this function only: the calling test runs on, already marked as failed.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QVERIFY2(actual.value(it.key()) == it.value(),
                 qPrintable(QStringLiteral("%1 is %2, expected %3").arg(it.key(), actual.value(it.key()), it.value())));
}

BackTexts backTexts(const Values& texts)
{
    // The order has to follow the members of BackTexts, since they are filled by position. A key
    // left out of a row becomes an empty text, which is how the rows without "txtradius" stand for
    // no target.
    return {texts.value("txtar"), texts.value("txtrolle"), texts.value("txtmas"), texts.value("txtdz"),
            texts.value("txtradius")};
}

}  // namespace

// Qt Test pairs the slots by name: X_data() fills the table, then X() runs once for each of its
// rows. A renamed test needs its _data slot renamed with it.
class CalculationsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other slots. The tables are written with a decimal comma, and the row
    // "500.5" counts as unreadable only under these settings.
    void initTestCase() { testkit::useItalianNumbers(); }
    void infeed_data();
    void infeed();
    void infeedProblem_data();
    void infeedProblem();
    void expectedReading_data();
    void expectedReading();
    void backCalculation_data();
    void backCalculation();
    void correctedSetting_data();
    void correctedSetting();
    void measuredRadius_data();
    void measuredRadius();
};

void CalculationsTest::infeed_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<QString>("radius");
    QTest::addColumn<QString>("rolls");
    QTest::addColumn<QString>("span");
    QTest::addColumn<Values>("expected");
    // The figures can be followed by hand: hs = 300 / 2, o = 150 + 60, s = 500 - 481,7293, d = 60
    // - 57,8075. 20,4632 is rounded to m = 20,5; 20,5 / 210 is the tangent of gamma, and 150 times
    // that is 14,64, quoted as 14,6. The last digit of c shows the quantised steps: 300 - 2 *
    // 16,0714 = 267,8572, where an unrounded b would give 267,8571.
    QTest::newRow("R 500") << "500" << "60" << "300"
                           << Values{{"h", "539,5368"}, {"alpha", "74,4632"}, {"beta", "15,5368"}, {"a", "57,8075"},
                                     {"b", "16,0714"},  {"c", "267,8572"},    {"k", "481,7293"},    {"s", "18,2707"},
                                     {"d", "2,1925"},   {"s+d", "20,4632"},   {"m", "20,5"},        {"hs", "150"},
                                     {"o", "210"},      {"gamma", "5,5755"},  {"p", "14,6"}};
    QTest::newRow("R 500,0 as typed") << "500,0" << "60" << "300" << Values{{"m", "20,5"}, {"p", "14,6"}};
    // The row where rolls and span differ from the usual 60 and 300: hs is 200 and o is 250, so p
    // = 200 * 19,2 / 250 = 15,36, shown as 15,4.
    QTest::newRow("R 1000 r 50 L 400") << "1000" << "50" << "400"
                                       << Values{{"s+d", "19,2236"}, {"m", "19,2"}, {"gamma", "4,3917"}, {"p", "15,4"}};
    // s + d is exactly 52,65: the multiple-pass setting goes to the even 52,6.
    QTest::newRow("R 180 half to even") << "180" << "60" << "300"
                                        << Values{{"a", "46,8375"}, {"k", "140,5125"}, {"s+d", "52,65"}, {"m", "52,6"},
                                                  {"p", "37,6"}};
    // Here the rounding of the sum decides the tenth: 150 * 61,4 / 210 = 43,86 gives 43,9, while
    // the unrounded 61,3697 of the back-calculation gives 43,84 and so 43,8.
    QTest::newRow("R 154") << "154" << "60" << "300" << Values{{"s+d", "61,3696"}, {"m", "61,4"}, {"p", "43,9"}};
    // clang-format on
}

void CalculationsTest::infeed()
{
    QFETCH(QString, radius);
    QFETCH(QString, rolls);
    QFETCH(QString, span);
    QFETCH(Values, expected);
    const Infeed v = computeInfeed(radius, rolls, span);
    // Stops the row before any digit is compared if the input was refused, so a refusal is not
    // reported as a wrong value.
    QVERIFY(v.complete());
    compareValues(infeedValues(v), expected);
}

void CalculationsTest::infeedProblem_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<QString>("radius");
    QTest::addColumn<QString>("rolls");
    QTest::addColumn<QString>("span");
    QTest::addColumn<QString>("notice");
    const QString noRadius = QStringLiteral("Prego indicare il raggio di curvatura!");
    const QString tooSmall = QStringLiteral("Raggio di curvatura troppo piccolo per questa macchina!");
    // Empty, zero, negative and blank radii share one notice; text that is there but cannot be
    // read has its own, further down.
    QTest::newRow("radius empty") << "" << "60" << "300" << noRadius;
    QTest::newRow("radius zero") << "0" << "60" << "300" << noRadius;
    QTest::newRow("radius negative") << "-500" << "60" << "300" << noRadius;
    QTest::newRow("radius blank") << "  " << "60" << "300" << noRadius;
    const QString unreadable = QStringLiteral("Il raggio di curvatura indicato non si può leggere come numero!");
    QTest::newRow("radius not a number") << "abc" << "60" << "300" << unreadable;
    QTest::newRow("radius with a point under Italian settings") << "500.5" << "60" << "300" << unreadable;
    // With nothing filled in, the radius is the one asked for: only one notice is given, and the
    // radius comes before the other two fields.
    QTest::newRow("radius before machine") << "" << "" << "" << noRadius;
    QTest::newRow("machine empty") << "500" << "60" << "" << "Prego indicare macchina!";
    QTest::newRow("machine zero") << "500" << "60" << "0" << "Prego indicare macchina!";
    QTest::newRow("rolls empty") << "500" << "" << "300" << "Prego indicare rulli!";
    QTest::newRow("rolls negative") << "500" << "-60" << "300" << "Prego indicare rulli!";
    // Square roots of negative numbers and 0 / 0 on the way.
    QTest::newRow("R 20 too small") << "20" << "60" << "300" << tooSmall;
    // 90 + 60 is exactly half the span of 300, the borderline case, and is refused like 20, whose
    // 80 falls short of 150.
    QTest::newRow("R 90 too small") << "90" << "60" << "300" << tooSmall;
    // clang-format on
}

void CalculationsTest::infeedProblem()
{
    QFETCH(QString, radius);
    QFETCH(QString, rolls);
    QFETCH(QString, span);
    QFETCH(QString, notice);
    const Infeed v = computeInfeed(radius, rolls, span);
    QVERIFY(!v.complete());
    // The whole text is compared, so a changed wording in the calculation has to be changed in the
    // table too.
    QCOMPARE(v.problem(), notice);
}

void CalculationsTest::expectedReading_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<QString>("radius");
    QTest::addColumn<QString>("material");
    QTest::addColumn<QString>("chord");
    QTest::addColumn<QString>("thickness");
    QTest::addColumn<QString>("k");  // four decimals
    QTest::addColumn<QString>("reading");  // empty: none can be computed
    // Worked by hand: 500 - 40 = 460, half the chord is 100, and the root of 460² - 100² is
    // 448,9989. The difference of 11,0011 plus the thickness of 2 is shown as 13. For 545 it comes
    // out even: 505 - 495 + 2 = 12.
    QTest::newRow("R 500") << "500" << "40" << "200" << "2" << "448,9989" << "13";
    QTest::newRow("R 500 no thickness") << "500" << "40" << "200" << "0" << "448,9989" << "11";
    QTest::newRow("R 800") << "800" << "40" << "200" << "2" << "753,3923" << "8,61";
    QTest::newRow("R 545") << "545" << "40" << "200" << "2" << "495" << "12";
    // 140 - 40 = 100 is less than half the chord, 125, so the root would be of a negative number;
    // k stays 0 and there is no reading.
    QTest::newRow("chord longer than the gauge arc") << "140" << "40" << "250" << "2" << "0" << "";
    // An empty thickness is not a thickness of 0: k does not depend on it and is still worked out,
    // but the reading is withheld.
    QTest::newRow("thickness empty") << "500" << "40" << "200" << "" << "448,9989" << "";
    QTest::newRow("radius empty") << "" << "40" << "200" << "2" << "0" << "";
    QTest::newRow("chord not a number") << "500" << "40" << "x" << "2" << "0" << "";
    // clang-format on
}

void CalculationsTest::expectedReading()
{
    QFETCH(QString, radius);
    QFETCH(QString, material);
    QFETCH(QString, chord);
    QFETCH(QString, thickness);
    QFETCH(QString, k);
    QFETCH(QString, reading);
    const ExpectedReading v = computeExpectedReading({radius, material, chord, thickness});
    // k is compared in the incomplete rows as well, where it has to be 0 unless the thickness
    // alone is lacking.
    QCOMPARE(four(v.k), k);
    QCOMPARE(v.complete, !reading.isEmpty());
    if (v.complete)
        QCOMPARE(showNumber(v.e), reading);
}

void CalculationsTest::backCalculation_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<Values>("texts");
    QTest::addColumn<Values>("expected");
    // The held cases, without a target and with the target whose setting
    // is the one in txtdz: the same digits both ways.
    QTest::addColumn<QString>("target");
    // The correction is the setting of the target less q: 14,6 - 13,5 = 1,1. As txtdz is also
    // 14,6, leaving the target out gives the same z. c is taken from the unrounded b here: 300 - 2
    // * 14,876 would be 270,248, not 270,2479.
    QTest::newRow("545 against 14,6")
        << Values{{"txtar", "545"}, {"txtrolle", "60"}, {"txtmas", "300"}, {"txtdz", "14,6"}}
        << Values{{"h", "586,1101"}, {"alpha", "75,6447"}, {"a", "58,1266"}, {"b", "14,876"},  {"c", "270,2479"},
                  {"k", "527,9834"}, {"s", "17,0166"},     {"d", "1,8734"},  {"S", "18,8899"}, {"hs", "150"},
                  {"o", "210"},      {"gamma", "5,14"},    {"q", "13,5"},    {"z", "1,1"}}
        << "500";
    QTest::newRow("669 against 14,6")
        << Values{{"txtar", "669"}, {"txtrolle", "60"}, {"txtmas", "300"}, {"txtdz", "14,6"}}
        << Values{{"gamma", "4,2482"}, {"q", "11,1"}, {"z", "3,5"}} << "500";
    QTest::newRow("500,05 against 14,6")
        << Values{{"txtar", "500,05"}, {"txtrolle", "60"}, {"txtmas", "300"}, {"txtdz", "14,6"}}
        << Values{{"q", "14,6"}, {"z", "0"}} << "500";
    QTest::newRow("500 unrounded sum")
        << Values{{"txtar", "500"}, {"txtrolle", "60"}, {"txtmas", "300"}, {"txtdz", "14,6"}}
        << Values{{"S", "20,4632"}, {"gamma", "5,5655"}, {"q", "14,6"}, {"z", "0"}} << "500";
    // The same radius as the target, yet one tenth apart: the sum is not rounded here.
    QTest::newRow("154 against 43,9")
        << Values{{"txtar", "154"}, {"txtrolle", "60"}, {"txtmas", "300"}, {"txtdz", "43,9"}}
        << Values{{"S", "61,3697"}, {"gamma", "16,2903"}, {"q", "43,8"}, {"z", "0,1"}} << "154";
    // A setting that allowed for springback (a suggestion of 15,7 for 500):
    // the correction is what is still needed, not the springback again.
    QTest::newRow("suggestion applied, piece on target")
        << Values{{"txtar", "500,05"}, {"txtrolle", "60"}, {"txtmas", "300"}, {"txtdz", "15,7"}, {"txtradius", "500"}}
        << Values{{"q", "14,6"}, {"z", "0"}} << "";
    // The target 500 asks for 14,6, so 14,6 - 13,5 = 1,1 is still needed; counting from the
    // applied 15,7 would give 2,2.
    QTest::newRow("suggestion applied, piece open")
        << Values{{"txtar", "545"}, {"txtrolle", "60"}, {"txtmas", "300"}, {"txtdz", "15,7"}, {"txtradius", "500"}}
        << Values{{"q", "13,5"}, {"z", "1,1"}} << "";
    // The target's own setting is 9,4: the piece bent too tight for it.
    QTest::newRow("another target")
        << Values{{"txtar", "545"}, {"txtrolle", "60"}, {"txtmas", "300"}, {"txtdz", "14,6"}, {"txtradius", "800"}}
        << Values{{"q", "13,5"}, {"z", "-4,1"}} << "";
    // Without a target the infeed can compute, the setting less q.
    QTest::newRow("target unreadable")
        << Values{{"txtar", "545"}, {"txtrolle", "60"}, {"txtmas", "300"}, {"txtdz", "15,7"}, {"txtradius", "cinque"}}
        << Values{{"q", "13,5"}, {"z", "2,2"}} << "";
    // A radius of 20 is refused by the infeed, so no setting can be had from it and z falls back
    // on txtdz: 15,7 - 13,5 = 2,2.
    QTest::newRow("target too small for the machine")
        << Values{{"txtar", "545"}, {"txtrolle", "60"}, {"txtmas", "300"}, {"txtdz", "15,7"}, {"txtradius", "20"}}
        << Values{{"q", "13,5"}, {"z", "2,2"}} << "";
    // clang-format on
}

void CalculationsTest::backCalculation()
{
    QFETCH(Values, texts);
    QFETCH(Values, expected);
    QFETCH(QString, target);
    const BackCalculation v = backCalculate(backTexts(texts));
    QVERIFY(v.complete);
    compareValues(backValues(v), expected);
    if (!target.isEmpty()) {
        // QFETCH made a copy, so the row itself stays as it was when the target is put in for the
        // second run.
        texts.insert("txtradius", target);
        const BackCalculation withTarget = backCalculate(backTexts(texts));
        // fromTarget has to be checked as well: the digits are the same both ways, so they alone
        // would not show that the target was used.
        QVERIFY(withTarget.complete && withTarget.fromTarget);
        compareValues(backValues(withTarget), expected);
    }
}

void CalculationsTest::correctedSetting_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("correction");
    QTest::addColumn<QString>("sum");  // empty: none
    QTest::newRow("added") << "14,6"
                           << "1,1"
                           << "15,7";
    QTest::newRow("taken away") << "14,6"
                                << "-4,1"
                                << "10,5";
    // The sum keeps the hundredths of a typed setting and is not rounded to a tenth.
    QTest::newRow("a typed setting") << "14,65"
                                     << "0,1"
                                     << "14,75";
    // A correction of 0 gives no new setting at all, rather than 14,6 again.
    QTest::newRow("nothing to add") << "14,6"
                                    << "0"
                                    << "";
    QTest::newRow("no correction") << "14,6"
                                   << ""
                                   << "";
    QTest::newRow("no setting") << ""
                                << "1,1"
                                << "";
    QTest::newRow("not above 0") << "3"
                                 << "-3"
                                 << "";
}

void CalculationsTest::correctedSetting()
{
    QFETCH(QString, setting);
    QFETCH(QString, correction);
    QFETCH(QString, sum);
    // The leading :: is needed, because inside the class the plain name means the test slot. No
    // result becomes an empty string, which is how the table writes it.
    const std::optional<Fixed4> corrected = ::correctedSetting(setting, correction);
    QCOMPARE(corrected ? showFixed4(*corrected) : QString(), sum);
}

void CalculationsTest::measuredRadius_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("thickness");
    QTest::addColumn<QString>("net");
    QTest::addColumn<QString>("radius");
    // The way back from the arc-meter table: the net reading is 12 - 2 = 10, and (100² + 10²) / (2
    // * 10) + 40 = 545. With 11 net it is 500,045, shown as 500,05, so a reading rounded to 13
    // does not lead back to exactly 500.
    QTest::newRow("reading 12") << "12" << "2" << "10" << "545";
    QTest::newRow("reading 10") << "10" << "2" << "8" << "669";
    QTest::newRow("reading 13") << "13" << "2" << "11" << "500,05";
    QTest::newRow("reading 59,26") << "59,26" << "0" << "59,26" << "154";
    // clang-format on
}

void CalculationsTest::measuredRadius()
{
    QFETCH(QString, reading);
    QFETCH(QString, thickness);
    QFETCH(QString, net);
    QFETCH(QString, radius);
    const Real n = netReading(readNumber(reading), readNumber(thickness));
    QCOMPARE(showNumber(n), net);
    // 40 and 200 are the material and the chord of the arc-meter rows above. The net reading goes
    // in unrounded; showNumber() serves only the comparison.
    QCOMPARE(showNumber(::measuredRadius(Real(40), Real(200), n)), radius);
}

// Starts a QCoreApplication only, so the test runs without a display.
QTEST_GUILESS_MAIN(CalculationsTest)
#include "tst_calculations.moc"
