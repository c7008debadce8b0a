// The helix window driven as the operator drives it: typing, Tab and mouse
// clicks, so that the derivations run from the toolkit's own focus events.
// The hand-over to the main window and to the bending-radius dialog, and that
// dialog's OK afterwards.
#include "shell/jobfields.h"
#include "support/testkit.h"

#include <QApplication>
#include <QPlainTextEdit>

using namespace testkit;

namespace {
const QString kHelix = QStringLiteral("FRMWENDEL");
const QString kDialog = QStringLiteral("frmradius");

// Hidden fields whose texts the window still carries between steps. The names are control names;
// that several of these controls also show the text "Text1" in the design state is a separate
// matter, checked in designState().
const char* const kHidden[] = {"Text1", "Text2", "pi", "s0", "b", "coss", "ss", "x", "y", "RL", "BR", "RS", "VS"};
const char* const kVisible[] = {"R", "uw", "gh", "abr", "sh", "ast", "s", "stw", "KWG", "KWL"};

// "name=text" pairs, in order.
using Texts = QStringList;

QString nameOf(const QString& pair) { return pair.section(QLatin1Char('='), 0, 0); }
// Takes everything after the first equals sign, so "stw=19,29" gives "19,29" and "KWG=" gives an
// empty text. An empty right-hand side therefore means "clear this field" when typed and "must be
// blank" when expected.
QString textOf(const QString& pair) { return pair.section(QLatin1Char('='), 1); }

void openHelix()
{
    // The third value has to be present: openingNeedsBaseData() leaves it out and the helix window
    // then stays closed. Waiting for activation matters because key presses go to the
    // application's focus widget, which needs an active window.
    fillBaseData(QStringLiteral("40"), QStringLiteral("300"), QStringLiteral("60"));
    click(kMain, QStringLiteral("wendel"));
    if (QWidget* helix = window(kHelix))
        (void)QTest::qWaitForWindowActive(helix);
}

// Types each field in turn; the focus stays in the last one.
void typeFields(const Texts& typed)
{
    for (const QString& pair : typed)
        type(kHelix, nameOf(pair), textOf(pair));
}

// Needs some widget to hold the focus, so the helix window must be active before the first call.
// The real key event makes the toolkit send focus-out and focus-in, and those start the
// derivations.
void pressTab() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }

// Leaves the focused field with Tab and goes on tabbing until OK has the focus.
void tabToOk()
{
    QWidget* ok = button(kHelix, QStringLiteral("Command1"));
    // OK is six Tabs away from R, the first field, so eight are enough from any input field before
    // it. The bound ends the loop if OK cannot be reached; a caller that depends on arriving there
    // checks the focus itself.
    for (int i = 0; i < 8 && QApplication::focusWidget() != ok; ++i)
        pressTab();
}

// Every text of the helix window, hidden fields included, and the main
// window's results.
QStringList snapshot()
{
    QStringList all;
    for (const char* name : kVisible)
        all << QStringLiteral("%1=%2").arg(QLatin1String(name), text(kHelix, QString::fromLatin1(name)));
    for (const char* name : kHidden)
        all << QStringLiteral("%1=%2").arg(QLatin1String(name), text(kHelix, QString::fromLatin1(name)));
    // Both windows have a KWG, so the main window's entries get a prefix to tell them apart in a
    // failure message. The order is fixed, which lets two snapshots be compared as plain lists.
    for (const char* name : {jobfield::kRadius, jobfield::kPipeLength, jobfield::kRotationLength, jobfield::kRotation})
        all << QStringLiteral("main %1=%2").arg(QLatin1String(name), text(kMain, QString::fromLatin1(name)));
    return all;
}

bool visible(const QString& window, const char* name)
{
    // isHidden() asks whether the control itself was hidden, whereas isVisible() would also be
    // false whenever its window is not on screen. A control that does not exist counts as not
    // visible.
    QWidget* w = control<QWidget>(window, QString::fromLatin1(name));
    return w && !w->isHidden();
}

// A macro and not a function, because QVERIFY2 returns from the function it stands in: a failure
// has to end the test itself. Braces do not protect commas in a macro argument, so a list written
// in place needs round brackets around it, as in Texts({...}) or (Texts{...}).
#define COMPARE_TEXTS(window, expected)                                                                                \
    for (const QString& pair : expected)                                                                               \
    QVERIFY2(text(window, nameOf(pair)) == textOf(pair),                                                               \
             qPrintable(QStringLiteral("%1 shows \"%2\", expected \"%3\"")                                             \
                            .arg(nameOf(pair), text(window, nameOf(pair)), textOf(pair))))

// The order counts: typeFields() leaves the focus in the last field, so ast is still waiting to be
// left when a test goes on with Tab, Enter or a click on OK. Rows that need another KWG put it in
// front for that reason.
const Texts kWorkedExample = {"R=800", "uw=270", "gh=2800", "ast=14"};
}  // namespace

class HelixTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void openingNeedsBaseData();
    void designState();
    void tabOrderAndOkWithNothingEntered();
    void selectAllOnFocus();
    void derivationsOnLeaving_data();
    void derivationsOnLeaving();
    void contextMenuDoesNotLeaveTheField();
    void reconcileWhenOkGainsFocus_data();
    void reconcileWhenOkGainsFocus();
    void lifeCycle();
    void resultsAndHandOver_data();
    void resultsAndHandOver();
    void dialogOkGivesInfeedAsTyped();
    void emptiedRotation();
    void firstOkWithNothingDerived();
    void secondClickRewritesSameTexts();
    void enterPressesOkOnlyOnceTheStepsAreKnown();
    void figuresOfAnEarlierRadiusGreyed();

private:
    // Lives from init() to cleanup(), so every test and every data row starts with a new program.
    // Window and control pointers taken in a test must not outlive it.
    std::unique_ptr<Shell> app;
};

void HelixTest::init()
{
    // Both settings come before the program starts, so its start-up already runs under them. The
    // expected texts all use the decimal comma, and a warning that matches one of the patterns
    // fails the test even if its checks pass.
    useItalianNumbers();
    QTest::failOnWarning(QRegularExpression(QStringLiteral("no control|layout:|no window")));
    app = startProgram();
}

void HelixTest::cleanup()
{
    // Qt Test calls cleanup() also after a failed check has ended a test early, so the next test
    // does not inherit open windows or texts.
    app.reset();
    settle();
}

void HelixTest::openingNeedsBaseData()
{
    // The roller value is the missing one here. The refusal is checked from both sides: the helix
    // window must not open, and the notice must name what is lacking. The notice window and its
    // text control share one name.
    fillBaseData(QStringLiteral("40"), QStringLiteral("300"), QString());
    click(kMain, QStringLiteral("wendel"));
    QVERIFY(!isOpen(kHelix));
    auto* notice = control<QPlainTextEdit>(QStringLiteral("hinweis"), QStringLiteral("hinweis"));
    QVERIFY(notice);
    QCOMPARE(notice->toPlainText(), QStringLiteral("Prego indicare rulli!"));
}

void HelixTest::designState()
{
    openHelix();
    QWidget* w = window(kHelix);
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->windowTitle(), QStringLiteral("ELICOIDE"));
    QVERIFY(!(w->windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(QApplication::focusWidget(), field(kHelix, QStringLiteral("R")));
    for (const char* name : kVisible)
        QVERIFY2(visible(kHelix, name), name);
    for (const char* name : kVisible)
        QCOMPARE(text(kHelix, QString::fromLatin1(name)), QString::fromLatin1(qstrcmp(name, "KWG") ? "" : "10"));
    for (const char* name : {"s", "stw", "KWL"})
        QVERIFY2(field(kHelix, QString::fromLatin1(name))->isReadOnly(), name);
    for (const char* name : kHidden) {
        QVERIFY2(!visible(kHelix, name), name);
        // Hidden fields start in two ways: these four are empty, the others still show the
        // placeholder "Text1". firstOkWithNothingDerived() relies on that placeholder to see that
        // a calculation step wrote nothing.
        const bool empty = QByteArray("Text1 Text2 RL BR").split(' ').contains(name);
        QCOMPARE(text(kHelix, QString::fromLatin1(name)), empty ? QString() : QStringLiteral("Text1"));
    }
    QList<int> markers;
    // Several labels share the object name Label19 and differ in their index property. Sorting
    // makes the check independent of the order of the children, while a missing or doubled index
    // still shows up.
    for (QLabel* marker : w->findChildren<QLabel*>(QStringLiteral("Label19")))
        markers << marker->property("index").toInt();
    std::sort(markers.begin(), markers.end());
    QCOMPARE(markers, QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The letters over the pictures lie inside them.
    for (const char* name : {"Label1", "Label2", "Label5", "Label7", "Label8", "Label12", "Label13", "Label14"}) {
        QLabel* letter = label(kHelix, QString::fromLatin1(name));
        // geometry() is given in the parent's coordinates and rect() starts at the parent's own
        // origin, so the two can be compared directly. A letter that sticks out would be cut off
        // at the parent's edge.
        QVERIFY2(letter && letter->parentWidget()->rect().contains(letter->geometry()), name);
    }
}

void HelixTest::tabOrderAndOkWithNothingEntered()
{
    openHelix();
    // The ring ends with R again, which proves that it closes. The read-only fields s, stw and KWL
    // and the four pictures are Tab stops too, and OK comes directly after the last input field,
    // so leaving ast by Tab gives OK the focus.
    const QStringList expected = {"R",        "uw",       "gh",       "abr", "sh",  "ast", "Command1", "Picture1",
                                  "Picture2", "Picture3", "Picture4", "s",   "stw", "KWG", "KWL",      "R"};
    QStringList visited = {QApplication::focusWidget()->objectName()};
    for (int i = 1; i < expected.size(); ++i) {
        pressTab();
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, expected);
    // Leaving empty T, S and N and giving OK the focus derived nothing.
    for (const char* name : kVisible)
        QCOMPARE(text(kHelix, QString::fromLatin1(name)), QString::fromLatin1(qstrcmp(name, "KWG") ? "" : "10"));
    QCOMPARE(text(kHelix, QStringLiteral("Text1")), QString());
    QCOMPARE(text(kHelix, QStringLiteral("Text2")), QString());
}

void HelixTest::selectAllOnFocus()
{
    openHelix();
    for (const char* name : kVisible)
        setText(kHelix, QString::fromLatin1(name), QStringLiteral("abc"));
    // The focus starts in R, so R comes last: each click moves the focus.
    for (const char* name : {"uw", "gh", "abr", "sh", "ast", "s", "stw", "KWG", "KWL", "R"}) {
        QLineEdit* f = field(kHelix, QString::fromLatin1(name));
        // A mouse press in a line edit normally sets the cursor and drops any selection. The
        // selection made on gaining the focus must therefore still be there after the whole click,
        // not just after the focus event.
        QTest::mouseClick(f, Qt::LeftButton, {}, QPoint(4, f->height() / 2));
        QCOMPARE(QApplication::focusWidget(), f);
        // The three read-only fields take the focus but must not select their text.
        const bool selects = !QByteArray("s stw KWL").split(' ').contains(name);
        QVERIFY2((f->selectedText() == QLatin1String("abc")) == selects, name);
    }
}

void HelixTest::derivationsOnLeaving_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<Texts>("typed");     // the last one is left with Tab
    QTest::addColumn<Texts>("expected");  // after tabbing on to OK
    // 2800 / (14 + 1) = 186,67 and 270 / 14 = 19,29. Text1 is half the rounded angle, 9,645, and
    // Text2 is 1 / sin(9,645°) = 5,9686, so the depth is 2 * 800 / 5,9686 = 268,07. There is one
    // more rise than there are steps in the angle.
    QTest::newRow("number of steps")
        << Texts{"R=800", "uw=270", "gh=2800", "ast=14"}
        << Texts{"sh=186,67", "stw=19,29", "Text1=9,645", "Text2=5,96861363892784", "abr=268,07", "ast=14"};
    // A depth of 270 at radius 800 spans about 19,4°, and 270 / 19,4 is about 13,9, which becomes
    // 14 steps. The depth typed is then replaced by the one that 14 whole steps give, so 270 turns
    // into 268,07.
    QTest::newRow("step depth snapped to whole steps")
        << Texts{"R=800", "uw=270", "gh=2800", "abr=270"}
        << Texts{"stw=19,29", "ast=14", "abr=268,07", "sh=186,67"};
    // 2800 / 180 - 1 = 14,56 becomes 15 steps, so the height typed is replaced by 2800 / 16 = 175
    // and the angle is 270 / 15 = 18.
    QTest::newRow("step height") << Texts{"R=800", "uw=270", "gh=2800", "sh=180"}
                                 << Texts{"ast=15", "sh=175", "stw=18", "Text1=9", "abr=250,3"};
    // 1900 / 200 - 1 = 8,5 lies exactly between two counts and must go to the even one, 8.
    // Rounding halves upwards would give 9 steps and change every figure in the row: with 8 steps
    // the height is 1900 / 9 = 211,11.
    QTest::newRow("step count half to even") << Texts{"R=800", "uw=270", "gh=1900", "sh=200"}
                                             << Texts{"ast=8", "sh=211,11", "stw=33,75", "abr=464,46"};
    // 250 is more than the diameter of 200, so no chord of that length exists and an arcsine of
    // 250 / 200 would have no value. The row still expects whole steps: 2 of 135° each, with the
    // depth rederived as 200 * sin(67,5°) = 184,78.
    QTest::newRow("depth longer than the diameter")
        << Texts{"R=100", "uw=270", "gh=1000", "abr=250"}
        << Texts{"ast=2", "stw=135", "abr=184,78", "sh=333,33"};
    QTest::newRow("depth on a wide helix") << Texts{"R=1200", "uw=360", "gh=3000", "abr=300"}
                                           << Texts{"abr=300,8", "ast=25", "stw=14,4", "sh=115,38"};
    // clang-format on
}

void HelixTest::derivationsOnLeaving()
{
    QFETCH(Texts, typed);
    QFETCH(Texts, expected);
    openHelix();
    typeFields(typed);
    tabToOk();
    // Checked before the texts, because OK gaining the focus derives missing values as well. The
    // expected texts describe the state after both the field's focus-out and OK's focus-in.
    QCOMPARE(QApplication::focusWidget(), button(kHelix, QStringLiteral("Command1")));
    COMPARE_TEXTS(kHelix, expected);
}

// A context menu over the field takes the keyboard focus for a moment; the
// operator has not left the field, so nothing is derived yet.
void HelixTest::contextMenuDoesNotLeaveTheField()
{
    openHelix();
    typeFields({"R=800", "uw=270", "gh=2800", "abr=270"});
    QLineEdit* depth = field(kHelix, QStringLiteral("abr"));
    // sendEvent() delivers at once and leaves the application's real focus where it is, so the
    // popup reason is all that sets this pair apart from truly leaving the field. The Tab
    // afterwards shows that the typed depth still counts as not yet derived.
    QFocusEvent out(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(depth, &out);
    QFocusEvent in(QEvent::FocusIn, Qt::PopupFocusReason);
    QApplication::sendEvent(depth, &in);
    COMPARE_TEXTS(kHelix, Texts({"abr=270", "stw=", "ast="}));
    tabToOk();
    COMPARE_TEXTS(kHelix, Texts({"abr=268,07", "stw=19,29", "ast=14"}));
}

void HelixTest::reconcileWhenOkGainsFocus_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<Texts>("given");  // set while the focus stays in R
    QTest::addColumn<Texts>("expected");
    const Texts helix = {"R=800", "uw=270", "gh=2800"};
    QTest::newRow("number only") << helix + Texts{"ast=14"}
                                 << Texts{"sh=186,67", "stw=19,29", "abr=268,07", "ast=14"};
    QTest::newRow("depth only") << helix + Texts{"abr=270"}
                                << Texts{"stw=19,29", "ast=14", "abr=268,07", "sh=186,67"};
    QTest::newRow("height only") << helix + Texts{"sh=180"}
                                 << Texts{"ast=15", "sh=175", "stw=18", "abr=250,3"};
    // With all three present nothing is derived, even though these values contradict one another.
    // The empty stw, Text1 and Text2 show that no derivation ran at all, not merely that the three
    // inputs were kept.
    QTest::newRow("all three given") << helix + Texts{"abr=999", "sh=1", "ast=3"}
                                     << Texts{"abr=999", "sh=1", "ast=3", "stw=", "Text1=", "Text2="};
    QTest::newRow("none given") << helix << Texts{"abr=", "sh=", "ast=", "stw=", "Text1=", "Text2="};
    // A zero depth is no depth: the height drives, then the depth is rederived.
    QTest::newRow("zero depth with height") << helix + Texts{"abr=0", "sh=180"}
                                            << Texts{"ast=15", "sh=175", "stw=18", "abr=250,3"};
    // clang-format on
}

void HelixTest::reconcileWhenOkGainsFocus()
{
    QFETCH(Texts, given);
    QFETCH(Texts, expected);
    openHelix();
    QCOMPARE(QApplication::focusWidget(), field(kHelix, QStringLiteral("R")));
    for (const QString& pair : given)
        setText(kHelix, nameOf(pair), textOf(pair));
    // Jumps from R straight to OK, so none of the fields filled by setText() is ever entered or
    // left. What appears in them can then come only from OK gaining the focus, not from their own
    // focus-out.
    button(kHelix, QStringLiteral("Command1"))->setFocus(Qt::OtherFocusReason);
    QCOMPARE(QApplication::focusWidget(), button(kHelix, QStringLiteral("Command1")));
    COMPARE_TEXTS(kHelix, expected);
}

void HelixTest::lifeCycle()
{
    openHelix();
    QWidget* first = window(kHelix);
    typeFields({"R=800", "uw=270"});
    click(kMain, QStringLiteral("wendel"));
    // The same pointer means that a second click on the button brings back the existing window
    // with its texts, and does not build a new one.
    QCOMPARE(window(kHelix), first);
    QVERIFY(first->isVisible());
    QCOMPARE(text(kHelix, QStringLiteral("R")), QStringLiteral("800"));
    QCOMPARE(text(kHelix, QStringLiteral("uw")), QStringLiteral("270"));

    click(kMain, QStringLiteral("Command1"));  // "NUOVO"
    settle();
    QVERIFY(!isOpen(kHelix));
    openHelix();
    QCOMPARE(text(kHelix, QStringLiteral("R")), QString());
    QCOMPARE(text(kHelix, QStringLiteral("KWG")), QStringLiteral("10"));

    // Another window that refers to the helix window creates it hidden; the
    // next opening shows that same window.
    click(kMain, QStringLiteral("Command1"));
    settle();
    Form* hidden = app->windows().get(kHelix);
    QCOMPARE(hidden->text("R"), QString());
    QVERIFY(!hidden->isVisible());
    QCOMPARE(window(kHelix), hidden);
    // A value set while the window is hidden must survive its first showing. If opening reset the
    // fields, R would be empty here instead of 650.
    hidden->setText("R", QStringLiteral("650"));
    openHelix();
    QCOMPARE(window(kHelix), hidden);
    QVERIFY(hidden->isVisible());
    QCOMPARE(text(kHelix, QStringLiteral("R")), QStringLiteral("650"));
}

void HelixTest::resultsAndHandOver_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<Texts>("typed");  // OK is clicked while the last one has the focus
    QTest::addColumn<Texts>("expected");
    // OK works on with texts rounded to one decimal: 19,3 * 14 rewrites uw as 270,2, and 186,7 /
    // 269,4788 = 0,6928 gives the slope 34,7°. From its cosine 0,822144 follow 269,4788 / 0,822144
    // = 327,776, RL as 15 * 327,776 = 4916,6 and BR as 800 / 0,822144² = 1183,6. Starting from the
    // two-decimal angle 19,29 would shift these figures.
    QTest::newRow("worked example")
        << Texts{"KWG=10"} + kWorkedExample
        << Texts{"pi=3,14159265358979", "stw=19,3", "s0=269,478836507924", "sh=186,7", "b=0,692818784656249",
                 "s=34,7", "coss=0,822144041030738", "ss=327,775697516548", "RL=4916,6", "x=1,21633187141548",
                 "y=15,8673799918932", "BR=1183,6", "uw=270,2", "RS=973,065497132379", "VS=10,9932189216624",
                 "KWL=298,2", "abr=268,07", "ast=14", "R=800", "gh=2800", "KWG=10"};
    // KWL doubles before it is rounded: 20 / 10,99322 * 327,7757 = 596,3, whereas twice the
    // rounded 298,2 would be 596,4. The other results do not depend on KWG.
    QTest::newRow("twice the rotation")
        << Texts{"KWG=20"} + kWorkedExample << Texts{"KWL=596,3", "BR=1183,6", "RL=4916,6", "uw=270,2", "s=34,7"};
    QTest::newRow("wide helix from its depth")
        << Texts{"R=1200", "uw=360", "gh=3000", "abr=300"}
        << Texts{"abr=300,8", "ast=25", "stw=14,4", "sh=115,4", "s=20,9", "RL=8393,7", "BR=1375", "uw=360",
                 "KWL=627,2"};
    // clang-format on
}

void HelixTest::resultsAndHandOver()
{
    QFETCH(Texts, typed);
    QFETCH(Texts, expected);
    openHelix();
    typeFields(typed);

    // The click runs the typed field's focus-out, then OK's focus-in, then
    // the click itself.
    QStringList events;
    Form* helix = app->windows().get(kHelix);
    // typeFields() has left the focus in the last field typed, so this is the one that the click
    // on OK makes the operator leave.
    Field* left = helix->field(nameOf(typed.last()).toLatin1().constData());
    Button* ok = helix->button("Command1");
    connect(left, &Field::lostFocus, this, [&] { events << QStringLiteral("left ") + left->objectName(); });
    connect(ok, &Button::gotFocus, this, [&] { events << QStringLiteral("OK focused"); });
    connect(ok, &QPushButton::clicked, this, [&] { events << QStringLiteral("OK clicked"); });
    click(kHelix, QStringLiteral("Command1"));
    // The order is a condition for correct results: leaving the field derives the steps, OK's
    // focus fills in what is still missing, and the click then calculates from those texts. A
    // click handled before the focus-out would work with stale or empty steps.
    QCOMPARE(events, QStringList({QStringLiteral("left ") + left->objectName(), QStringLiteral("OK focused"),
                                  QStringLiteral("OK clicked")}));

    COMPARE_TEXTS(kHelix, expected);
    QVERIFY(isShown(kHelix));  // kept with its texts, behind the main window

    const QString bendingRadius = text(kHelix, QStringLiteral("BR"));
    COMPARE_TEXTS(kMain,
                  (Texts{"txtradius=" + bendingRadius, "rl=" + text(kHelix, QStringLiteral("RL")),
                         "kwl=" + text(kHelix, QStringLiteral("KWL")), "KWG=" + text(kHelix, QStringLiteral("KWG"))}));
    for (const char* name :
         {jobfield::kRotationLength, jobfield::kRotation, jobfield::kRotationLengthLabel, jobfield::kRotationLabel,
          jobfield::kRadiusLabel, jobfield::kPipeLength, jobfield::kPipeLengthLabel})
        QVERIFY2(visible(kMain, name), name);

    QVERIFY(isShown(kDialog));
    QCOMPARE(text(kDialog, QStringLiteral("radius")), bendingRadius);
    QVERIFY(field(kDialog, QStringLiteral("radius"))->isReadOnly());
    // The dialog gets the radius R as it was entered next to the calculated bending radius. The
    // latter is read-only on this path, while dialogOkGivesInfeedAsTyped() finds it editable when
    // the dialog is opened from the main window.
    QCOMPARE(text(kDialog, QStringLiteral("wr")), text(kHelix, QStringLiteral("R")));
    for (const char* name : {"wr", "labelw", "Label2"})
        QVERIFY2(visible(kDialog, name), name);
}

void HelixTest::dialogOkGivesInfeedAsTyped()
{
    const char* const results[] = {jobfield::kRadius, jobfield::kMultiPass, jobfield::kSetting,
                                   jobfield::kRadiusReached, jobfield::kReading};
    openHelix();
    typeFields(kWorkedExample);
    click(kHelix, QStringLiteral("Command1"));
    QCOMPARE(text(kDialog, QStringLiteral("radius")), QStringLiteral("1183,6"));
    click(kDialog, QStringLiteral("Command1"));
    settle();
    QVERIFY(!isOpen(kDialog));
    QStringList handedOver;
    for (const char* name : results)
        handedOver << text(kMain, QString::fromLatin1(name));
    // Without this check the comparison at the end would also pass if both ways left every result
    // empty.
    QVERIFY(!text(kMain, jobfield::kSetting).isEmpty());

    // Blanked so that the second way has to write each result itself; otherwise texts left over
    // from the hand-over would make the two lists equal.
    for (const char* name : results)
        setText(kMain, QString::fromLatin1(name), QString());
    click(kMain, QStringLiteral("zustellung"));
    QVERIFY(!field(kDialog, QStringLiteral("radius"))->isReadOnly());
    type(kDialog, QStringLiteral("radius"), QStringLiteral("1183,6"));
    click(kDialog, QStringLiteral("Command1"));
    settle();
    QStringList typed;
    for (const char* name : results)
        typed << text(kMain, QString::fromLatin1(name));
    QCOMPARE(handedOver, typed);
}

void HelixTest::emptiedRotation()
{
    openHelix();
    typeFields(kWorkedExample);
    click(kHelix, QStringLiteral("Command1"));
    QCOMPARE(text(kMain, jobfield::kRotationLength), QStringLiteral("298,2"));
    // Types an empty text into KWG. The length that depends on it cannot be calculated anew and
    // keeps its former 298,2, while the empty rotation itself is handed over and the bending
    // radius is unaffected.
    typeFields({"KWG="});
    click(kHelix, QStringLiteral("Command1"));
    QCOMPARE(text(kHelix, QStringLiteral("KWL")), QStringLiteral("298,2"));
    QCOMPARE(text(kMain, jobfield::kRotation), QString());
    QCOMPARE(text(kMain, jobfield::kRotationLength), QStringLiteral("298,2"));
    QCOMPARE(text(kMain, jobfield::kRadius), QStringLiteral("1183,6"));
}

void HelixTest::firstOkWithNothingDerived()
{
    openHelix();
    typeFields({"R=800", "uw=270", "gh=2800"});
    click(kHelix, QStringLiteral("Command1"));
    // Without depth, height or count the calculation writes pi and then goes no further: uw stays
    // "270" instead of being rewritten, and the hidden fields below keep their placeholder. The
    // hand-over takes place all the same, with empty results and the dialog open.
    COMPARE_TEXTS(kHelix, (Texts{"pi=3,14159265358979", "uw=270",
                                 "stw=", "sh=", "s=", "abr=", "ast=", "BR=", "RL=", "KWL=", "Text1=", "Text2="}));
    for (const char* name : {"s0", "b", "coss", "ss", "x", "y", "RS", "VS"})
        QCOMPARE(text(kHelix, QString::fromLatin1(name)), QStringLiteral("Text1"));
    COMPARE_TEXTS(kMain, (Texts{"txtradius=", "rl=", "kwl=", "KWG=10"}));
    for (const char* name :
         {jobfield::kRotationLength, jobfield::kRotation, jobfield::kRotationLengthLabel, jobfield::kRotationLabel,
          jobfield::kRadiusLabel, jobfield::kPipeLength, jobfield::kPipeLengthLabel})
        QVERIFY2(visible(kMain, name), name);
    QVERIFY(isShown(kDialog));
    QCOMPARE(text(kDialog, QStringLiteral("radius")), QString());
    QVERIFY(field(kDialog, QStringLiteral("radius"))->isReadOnly());
    QCOMPARE(text(kDialog, QStringLiteral("wr")), QStringLiteral("800"));
}

void HelixTest::secondClickRewritesSameTexts()
{
    openHelix();
    typeFields(kWorkedExample);
    click(kHelix, QStringLiteral("Command1"));
    // The first click has replaced inputs by rounded values, such as 270 by 270,2 in uw. A second
    // click reads these, so equal snapshots show that rounding does not creep further with each
    // click: 270,2 / 14 is 19,3 again.
    const QStringList first = snapshot();
    // Results that no step reads are blanked, so the second click must write them.
    for (const char* name : {"BR", "RL", "KWL"})
        setText(kHelix, QString::fromLatin1(name), QString());
    for (const char* name : {jobfield::kRadius, jobfield::kPipeLength, jobfield::kRotationLength})
        setText(kMain, QString::fromLatin1(name), QString());
    click(kHelix, QStringLiteral("Command1"));
    QCOMPARE(snapshot(), first);
    QCOMPARE(text(kHelix, QStringLiteral("BR")), QStringLiteral("1183,6"));
}

// A stray Enter in a window not filled in yet moves on from field to field
// and hands nothing over: the radius confirmed in the main window and its
// setting stay. Once the steps are derived, Enter presses OK.
void HelixTest::enterPressesOkOnlyOnceTheStepsAreKnown()
{
    fillBaseData(QStringLiteral("40"), QStringLiteral("300"), QStringLiteral("60"));
    confirmRadius(QStringLiteral("500"));
    // The setting serves as a witness: it belongs to the radius 500, so a hand-over set off by
    // mistake would show as a changed radius or setting.
    QCOMPARE(text(kMain, jobfield::kSetting), QStringLiteral("14,6"));
    click(kMain, QStringLiteral("wendel"));
    QVERIFY(QTest::qWaitForWindowActive(window(kHelix)));
    const auto enter = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); };

    enter();
    QCOMPARE(QApplication::focusWidget(), field(kHelix, QStringLiteral("uw")));
    typeFields({"R=800", "uw=270", "gh=2800", "ast=14"});
    // N typed, T, S and Y not yet derived: Enter leaves N for OK, which
    // derives them, and presses nothing.
    enter();
    QCOMPARE(QApplication::focusWidget(), button(kHelix, QStringLiteral("Command1")));
    QCOMPARE(text(kHelix, QStringLiteral("abr")), QStringLiteral("268,07"));
    settle();
    QCOMPARE(text(kMain, jobfield::kRadius), QStringLiteral("500"));
    QCOMPARE(text(kMain, jobfield::kSetting), QStringLiteral("14,6"));
    QVERIFY(!isOpen(kDialog));
    // The pipe length is still hidden on the main window and becomes visible with the first
    // hand-over, so this too shows that none has happened.
    QVERIFY(!visible(kMain, jobfield::kPipeLength));

    // With the steps known, Enter in a field presses OK.
    type(kHelix, QStringLiteral("KWG"), QStringLiteral("20"));
    enter();
    QCOMPARE(text(kMain, jobfield::kRadius), QStringLiteral("1183,6"));
    QCOMPARE(text(kMain, jobfield::kRotationLength), QStringLiteral("596,3"));
    QVERIFY(isShown(kDialog));

    // A step emptied again: Enter moves on once more.
    type(kHelix, QStringLiteral("sh"), QString());
    // The event is sent to sh by name, and the focus must then be in ast, the next Tab stop. One
    // emptied step is enough to turn Enter back from pressing OK into moving on.
    QTest::keyClick(field(kHelix, QStringLiteral("sh")), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), field(kHelix, QStringLiteral("ast")));
}

// The helix's figures on the main window stay under another radius, greyed
// and with a tooltip naming the radius they belong to, until the next
// hand-over.
void HelixTest::figuresOfAnEarlierRadiusGreyed()
{
    const char* const figures[] = {jobfield::kRotation,       jobfield::kRotationLabel,
                                   jobfield::kRotationLength, jobfield::kRotationLengthLabel,
                                   jobfield::kPipeLength,     jobfield::kPipeLengthLabel};
    const auto colour = [](const char* name) {
        QWidget* w = control<QWidget>(kMain, QString::fromLatin1(name));
        // A line edit draws its text with the Text role and a label with WindowText, so reading
        // one role for both would miss the greying of one kind.
        return w->palette().color(qobject_cast<QLineEdit*>(w) ? QPalette::Text : QPalette::WindowText);
    };
    const auto tip = [](const char* name) { return control<QWidget>(kMain, QString::fromLatin1(name))->toolTip(); };
    openHelix();
    typeFields(kWorkedExample);
    click(kHelix, QStringLiteral("Command1"));
    click(kDialog, QStringLiteral("Command1"));
    settle();
    // The colours straight after a hand-over serve as the reference. Later checks ask only for
    // "different from" or "equal to" these, so the test does not depend on the exact grey or on
    // the platform's palette.
    QHash<QString, QColor> fresh;
    for (const char* name : figures) {
        fresh.insert(QString::fromLatin1(name), colour(name));
        QCOMPARE(tip(name), QString());
    }

    confirmRadius(QStringLiteral("400"));
    COMPARE_TEXTS(kMain, (Texts{"txtradius=400", "KWG=10", "kwl=298,2", "rl=4916,6"}));
    for (const char* name : figures) {
        QVERIFY2(colour(name) != fresh.value(QString::fromLatin1(name)), name);
        QVERIFY2(tip(name).contains(QStringLiteral("1183,6")), qPrintable(tip(name)));
    }
    // Another derivation's hand-over: its figures belong to the radius shown.
    click(kMain, QStringLiteral("wendel"));
    // Nothing is typed in between: the window still holds its texts, so OK gives 1183,6 again. The
    // hand-over must both restore the colours and clear the tooltips, as a leftover tooltip would
    // name a radius as if it were an earlier one.
    click(kHelix, QStringLiteral("Command1"));
    QCOMPARE(text(kMain, jobfield::kRadius), QStringLiteral("1183,6"));
    for (const char* name : figures) {
        QCOMPARE(colour(name), fresh.value(QString::fromLatin1(name)));
        QCOMPARE(tip(name), QString());
    }
}

// Supplies main() with a QApplication, which the widgets need. The include after it is required
// because a Q_OBJECT class defined in a .cpp file needs its meta-object code in the same file,
// after the class.
QTEST_MAIN(HelixTest)
#include "tst_helix.moc"
