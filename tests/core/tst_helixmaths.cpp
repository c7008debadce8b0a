// The helix calculations without the window: the step derivations, the
// reconciliation when OK gains the focus, and OK's results with every
// intermediate, each to the last digit of the texts the window shows.
#include "core/helixmaths.h"
#include "support/numberkit.h"

#include <QTest>

// "name=text" pairs.
using Texts = QStringList;

namespace {

using Member = QString HelixTexts::*;

Member memberOf(const QString& name)
{
    for (const HelixField& f : kHelixFields)
        if (name == QLatin1String(f.name))
            return f.text;
    qFatal("no helix text %s", qPrintable(name));
}

// The texts of a freshly opened helix window: KWG 10, the hidden
// intermediates "Text1" (not a number) except Text1, Text2, RL and BR.
HelixTexts opened(const Texts& typed)
{
    HelixTexts t;
    t.KWG = QStringLiteral("10");
    for (Member m : {&HelixTexts::pi, &HelixTexts::s0, &HelixTexts::b, &HelixTexts::coss, &HelixTexts::ss,
                     &HelixTexts::x, &HelixTexts::y, &HelixTexts::RS, &HelixTexts::VS})
        t.*m = QStringLiteral("Text1");
    for (const QString& pair : typed)
        t.*memberOf(pair.section('=', 0, 0)) = pair.section('=', 1);
    return t;
}

void compareTexts(const HelixTexts& actual, const Texts& expected)
{
    for (const QString& pair : expected) {
        const QString name = pair.section('=', 0, 0);
        const QString want = pair.section('=', 1);
        const QString got = actual.*memberOf(name);
        QVERIFY2(got == want, qPrintable(QStringLiteral("%1 is \"%2\", expected \"%3\"").arg(name, got, want)));
    }
}

using Calculation = HelixTexts (*)(HelixTexts);

Calculation calculation(const QString& name)
{
    if (name == QLatin1String("count"))
        return stepsFromCount;
    if (name == QLatin1String("height"))
        return stepsFromHeight;
    if (name == QLatin1String("depth"))
        return stepsFromDepth;
    if (name == QLatin1String("reconcile"))
        return reconcileSteps;
    return computeHelix;
}

const Texts kWorkedExample = {"R=800", "uw=270", "gh=2800", "ast=14"};

}  // namespace

class HelixMathsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testkit::useItalianNumbers(); }
    void derivations_data();
    void derivations();
    void results_data();
    void results();
    void secondOkRewritesSameTexts();
};

// One derivation from the texts given, as leaving a field or giving OK the
// focus runs it.
void HelixMathsTest::derivations_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<QString>("run");
    QTest::addColumn<Texts>("given");
    QTest::addColumn<Texts>("expected");
    QTest::newRow("from the count") << "count" << kWorkedExample
                                    << Texts{"sh=186,67", "stw=19,29", "Text1=9,645", "Text2=5,96861363892784",
                                             "abr=268,07", "ast=14", "uw=270"};
    QTest::newRow("from the depth, snapped to whole steps")
        << "depth" << Texts{"R=800", "uw=270", "gh=2800", "abr=270"}
        << Texts{"stw=19,29", "ast=14", "Text1=9,645", "Text2=5,96861363892784", "abr=268,07", "sh=186,67"};
    QTest::newRow("from the height") << "height" << Texts{"R=800", "uw=270", "gh=2800", "sh=180"}
                                     << Texts{"ast=15", "sh=175", "stw=18", "Text1=9", "abr=250,3"};
    // 1900 / 200 - 1 = 8,5 goes to the even 8.
    QTest::newRow("count half to even") << "height" << Texts{"R=800", "uw=270", "gh=1900", "sh=200"}
                                        << Texts{"ast=8", "sh=211,11", "stw=33,75", "abr=464,46"};
    // No apothem: the angle is 180 at first, then 270 / 180 = 1,5 gives 2 steps.
    QTest::newRow("depth longer than the diameter") << "depth" << Texts{"R=100", "uw=270", "gh=1000", "abr=250"}
                                                    << Texts{"ast=2", "stw=135", "abr=184,78", "sh=333,33"};
    QTest::newRow("depth on a wide helix") << "depth" << Texts{"R=1200", "uw=360", "gh=3000", "abr=300"}
                                           << Texts{"abr=300,8", "ast=25", "stw=14,4", "sh=115,38"};
    // A zero divisor fails its line only; the lines after it go on.
    QTest::newRow("zero steps") << "count" << Texts{"R=800", "uw=270", "gh=2800", "ast=0"}
                                << Texts{"sh=2800", "stw=", "Text1=", "Text2=", "abr="};
    QTest::newRow("zero height") << "height" << Texts{"R=800", "uw=270", "gh=2800", "sh=0", "ast=7"}
                                 << Texts{"ast=7", "sh=350", "stw=38,57"};
    QTest::newRow("empty fields change nothing") << "count" << Texts{"R=800"}
                                                 << Texts{"sh=", "stw=", "Text1=", "Text2=", "abr="};

    QTest::newRow("reconcile: count only")
        << "reconcile" << kWorkedExample << Texts{"sh=186,67", "stw=19,29", "abr=268,07", "ast=14"};
    QTest::newRow("reconcile: depth only") << "reconcile" << Texts{"R=800", "uw=270", "gh=2800", "abr=270"}
                                           << Texts{"stw=19,29", "ast=14", "abr=268,07", "sh=186,67"};
    QTest::newRow("reconcile: height only") << "reconcile" << Texts{"R=800", "uw=270", "gh=2800", "sh=180"}
                                            << Texts{"ast=15", "sh=175", "stw=18", "abr=250,3"};
    QTest::newRow("reconcile: all three given")
        << "reconcile" << Texts{"R=800", "uw=270", "gh=2800", "abr=999", "sh=1", "ast=3"}
        << Texts{"abr=999", "sh=1", "ast=3", "stw=", "Text1=", "Text2="};
    QTest::newRow("reconcile: none given") << "reconcile" << Texts{"R=800", "uw=270", "gh=2800"}
                                           << Texts{"abr=", "sh=", "ast=", "stw=", "Text1=", "Text2="};
    QTest::newRow("reconcile: zero depth is no depth")
        << "reconcile" << Texts{"R=800", "uw=270", "gh=2800", "abr=0", "sh=180"}
        << Texts{"ast=15", "sh=175", "stw=18", "abr=250,3"};
    // clang-format on
}

void HelixMathsTest::derivations()
{
    QFETCH(QString, run);
    QFETCH(Texts, given);
    QFETCH(Texts, expected);
    compareTexts(calculation(run)(opened(given)), expected);
}

// OK: the texts typed, the derivation that leaving the last field runs, the
// reconciliation as OK gains the focus, then the results.
void HelixMathsTest::results_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<Texts>("typed");
    QTest::addColumn<QString>("leaving");
    QTest::addColumn<Texts>("expected");
    QTest::newRow("worked example")
        << kWorkedExample << "count"
        << Texts{"pi=3,14159265358979", "stw=19,3",     "s0=269,478836507924", "sh=186,7",
                 "b=0,692818784656249", "s=34,7",       "coss=0,822144041030738", "ss=327,775697516548",
                 "RL=4916,6",           "x=1,21633187141548", "y=15,8673799918932", "BR=1183,6",
                 "uw=270,2",            "RS=973,065497132379", "VS=10,9932189216624", "KWL=298,2",
                 "abr=268,07",          "ast=14",       "R=800",               "gh=2800", "KWG=10"};
    QTest::newRow("twice the rotation") << Texts{"KWG=20"} + kWorkedExample << "count"
                                        << Texts{"KWL=596,3", "BR=1183,6", "RL=4916,6", "uw=270,2", "s=34,7"};
    QTest::newRow("no rotation for the length") << Texts{"KWG="} + kWorkedExample << "count"
                                                << Texts{"KWL=", "BR=1183,6", "VS=10,9932189216624"};
    // A whole number is shown without decimals.
    QTest::newRow("wide helix from its depth")
        << Texts{"R=1200", "uw=360", "gh=3000", "abr=300"} << "depth"
        << Texts{"abr=300,8", "ast=25", "stw=14,4", "sh=115,4", "s=20,9", "RL=8393,7", "BR=1375", "uw=360",
                 "KWL=627,2"};
    // Nothing derived: every line after π fails on an empty field or on a
    // hidden field that still holds "Text1".
    QTest::newRow("nothing derived") << Texts{"R=800", "uw=270", "gh=2800"} << "none"
                                     << Texts{"pi=3,14159265358979", "uw=270", "stw=", "sh=", "s=", "BR=", "RL=",
                                              "KWL=", "s0=Text1", "b=Text1", "coss=Text1", "ss=Text1", "x=Text1",
                                              "y=Text1", "RS=Text1", "VS=Text1"};
    // No apothem when T is longer than 2R: the step angle is 180.
    QTest::newRow("depth longer than the diameter")
        << Texts{"R=100", "uw=270", "gh=1000", "abr=250", "sh=300", "ast=3"} << "none" << Texts{"stw=180"};
    // clang-format on
}

void HelixMathsTest::results()
{
    QFETCH(Texts, typed);
    QFETCH(QString, leaving);
    QFETCH(Texts, expected);
    HelixTexts t = opened(typed);
    if (leaving != QLatin1String("none"))
        t = calculation(leaving)(t);
    t = computeHelix(reconcileSteps(t));
    compareTexts(t, expected);
}

// Every intermediate is read back as the first OK wrote it, so a second OK
// with unchanged fields gives the same texts.
void HelixMathsTest::secondOkRewritesSameTexts()
{
    const HelixTexts first = computeHelix(reconcileSteps(stepsFromCount(opened(kWorkedExample))));
    HelixTexts cleared = first;
    cleared.BR.clear();
    cleared.RL.clear();
    cleared.KWL.clear();
    const HelixTexts second = computeHelix(reconcileSteps(cleared));
    for (const HelixField& f : kHelixFields)
        QCOMPARE(second.*f.text, first.*f.text);
}

QTEST_GUILESS_MAIN(HelixMathsTest)
#include "tst_helixmaths.moc"
