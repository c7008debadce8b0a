// The program at the keyboard: the focus mark on every kind of control, Enter
// on a focused button and in a value field, the notice dismissed from the
// keyboard, the keypad's decimal key under the user's settings, Qt's own
// texts in Italian and in the windows' font family, and the window's picture
// made ready ahead of its first frame.
#include "shell/desktop.h"
#include "shell/firstframe.h"
#include "shell/form.h"
#include "shell/jobfields.h"
#include "support/testkit.h"

#include <QAction>
#include <QBackingStore>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRandomGenerator>

using namespace testkit;

namespace {

// Whether two colours differ clearly enough to be seen.
bool contrasts(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))})
           >= 128;
}

QImage picture(QWidget* w)
{
    QTest::qWait(1);
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Gives the focus to w in its active window, or takes it away to another
// control of the same window.
void focus(QWidget* w, bool on)
{
    QWidget* top = w->window();
    top->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(top));
    if (on) {
        w->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(w->hasFocus());
    } else {
        w->clearFocus();
        QTRY_VERIFY(!w->hasFocus());
    }
}

QString noticeText()
{
    auto* memo = control<QPlainTextEdit>(QStringLiteral("hinweis"), QStringLiteral("hinweis"));
    return memo ? memo->toPlainText() : QString();
}
}  // namespace

class DesktopTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void focusMark_data();
    void focusMark();
    void enterPressesTheFocusedButton();
    void enterInAValueFieldPressesOk_data();
    void enterInAValueFieldPressesOk();
    void enterInTheHelixRunsEveryFocusStep();
    void enterInTheReadingFields();
    void enterElsewherePressesNothing();
    void noticeIsDismissedFromTheKeyboard();
    void keypadDecimalKey_data();
    void keypadDecimalKey();
    void keypadRadiusIsConfirmed();
    void contextMenuSpeaksItalian();
    void qtTextsInTheWindowsFontFamily();
    void windowStatesAreGivenBack_data();
    void windowStatesAreGivenBack();
    void pictureMemoryLeavesThePictureAsItIs_data();
    void pictureMemoryLeavesThePictureAsItIs();
    void firstFrameShowsTheBackground();

private:
    std::unique_ptr<Shell> app;
};

void DesktopTest::init()
{
    useItalianNumbers();
    QTest::failOnWarning(QRegularExpression(QStringLiteral("no control|layout:|no window")));
    app = startProgram();
}

void DesktopTest::cleanup()
{
    app.reset();
    settle();
}

// The focus mark is a frame along all four edges of the control that stands
// out from what the control shows without the focus.
void DesktopTest::focusMark_data()
{
    // clang-format off
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    QTest::newRow("green button NUOVO") << kMain << "Command1";
    QTest::newRow("button on the window colour") << kMain << "material";
    QTest::newRow("light red button") << kMain << "radius";
    QTest::newRow("locked borderless field") << kMain << jobfield::kMaterial;
    QTest::newRow("editable borderless field, yellow text") << kMain << jobfield::kSetting;
    QTest::newRow("small red button") << "frmdruck" << "Command1";
    QTest::newRow("borderless field on the sheet") << "frmdruck" << "spiralrd";
    QTest::newRow("field with a border") << "frmm" << "material";
    QTest::newRow("picture") << "FRMWENDEL" << "Picture1";
    QTest::newRow("green OK of a dialog") << "frmradius" << "Command1";
    // clang-format on
}

void DesktopTest::focusMark()
{
    QFETCH(QString, window);
    QFETCH(QString, name);
    if (window != kMain) {
        app->windows().open(window);
        QVERIFY(QTest::qWaitForWindowExposed(testkit::window(window)));
    }
    QWidget* w = control<QWidget>(window, name);
    QVERIFY(w);
    focus(w, false);
    const QImage without = picture(w);
    focus(w, true);
    const QImage with = picture(w);
    QCOMPARE(with.size(), without.size());

    // Pixels that the focus changed visibly, by the edge they lie near.
    int changed = 0, left = 0, right = 0, top = 0, bottom = 0;
    const int edge = 4;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            if (!contrasts(with.pixel(x, y), without.pixel(x, y)))
                continue;
            ++changed;
            left += x < edge;
            right += x >= with.width() - edge;
            top += y < edge;
            bottom += y >= with.height() - edge;
        }
    }
    QVERIFY2(left >= with.height() / 4 && right >= with.height() / 4, qPrintable(QString::number(changed)));
    QVERIFY2(top >= with.width() / 4 && bottom >= with.width() / 4, qPrintable(QString::number(changed)));
}

void DesktopTest::enterPressesTheFocusedButton()
{
    QPushButton* material = button(kMain, QStringLiteral("material"));
    focus(material, true);
    QTest::keyClick(material, Qt::Key_Return);
    QVERIFY(isShown(QStringLiteral("frmm")));

    // The keypad's Enter does the same; here it closes the dialog with "OK".
    QPushButton* ok = button(QStringLiteral("frmm"), QStringLiteral("Command1"));
    type(QStringLiteral("frmm"), QStringLiteral("material"), QStringLiteral("40"));
    focus(ok, true);
    QTest::keyClick(ok, Qt::Key_Enter, Qt::KeypadModifier);
    settle();
    QVERIFY(!isOpen(QStringLiteral("frmm")));
    QCOMPARE(text(kMain, jobfield::kMaterial), QStringLiteral("40"));
}

// Enter, or the keypad's Enter, in a value field of a dialog does what its
// "OK" does: the value reaches the main window and the dialog closes.
void DesktopTest::enterInAValueFieldPressesOk_data()
{
    // clang-format off
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("result");  // the main window's field that shows the outcome
    QTest::addColumn<QString>("shows");
    QTest::newRow("material") << "frmm" << "material" << "40" << Qt::Key_Return << jobfield::kMaterial << "40";
    QTest::newRow("machine") << "frmmas" << "maschine" << "300" << Qt::Key_Enter << jobfield::kSpan << "300";
    QTest::newRow("rolls") << "frmrol" << "rolle" << "60" << Qt::Key_Return << jobfield::kRoll << "60";
    QTest::newRow("arc meter's chord") << "frmwkz" << "bruecke" << "200" << Qt::Key_Return << jobfield::kChord << "200";
    QTest::newRow("arc meter's thickness") << "frmwkz" << "abzug" << "2" << Qt::Key_Enter << jobfield::kThickness << "2";
    QTest::newRow("bending radius") << "frmradius" << "radius" << "500" << Qt::Key_Return << jobfield::kSetting << "14,6";
    // clang-format on
}

void DesktopTest::enterInAValueFieldPressesOk()
{
    QFETCH(QString, window);
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(Qt::Key, key);
    QFETCH(QString, result);
    QFETCH(QString, shows);
    WorkingFolder folder;  // the record stores the dialogs open
    fillBaseData(QStringLiteral("40"), QStringLiteral("300"), QStringLiteral("60"));
    app->windows().open(window);
    QVERIFY(QTest::qWaitForWindowActive(testkit::window(window)));
    type(window, name, typed);
    QTest::keyClick(field(window, name), key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    settle();
    QVERIFY(!isOpen(window));
    QCOMPARE(text(kMain, result), shows);
}

// Enter in the helix window runs what a click on "OK" runs, in the same
// order: the field's lost focus (which derives the steps), OK's got focus,
// then OK itself, which hands the results over. While the steps are not
// derived yet, Enter only moves on: from N to OK, which derives them.
void DesktopTest::enterInTheHelixRunsEveryFocusStep()
{
    fillBaseData(QStringLiteral("40"), QStringLiteral("300"), QStringLiteral("60"));
    Form* helix = app->windows().open(QStringLiteral("FRMWENDEL"));
    QVERIFY(QTest::qWaitForWindowActive(helix));
    for (const auto& [name, value] : {std::pair{"R", "800"}, {"uw", "270"}, {"gh", "2800"}, {"ast", "14"}})
        type(helix->objectName(), QString::fromLatin1(name), QString::fromLatin1(value));
    QStringList events;
    Button* ok = helix->button("Command1");
    connect(helix->field("ast"), &Field::lostFocus, this, [&] { events << QStringLiteral("left N"); });
    connect(ok, &Button::gotFocus, this, [&] { events << QStringLiteral("OK focused"); });
    connect(ok, &QPushButton::clicked, this, [&] { events << QStringLiteral("OK clicked"); });
    QTest::keyClick(helix->field("ast"), Qt::Key_Return);
    QCOMPARE(events, QStringList({QStringLiteral("left N"), QStringLiteral("OK focused")}));
    QCOMPARE(helix->text("abr"), QStringLiteral("268,07"));  // derived as N was left
    QCOMPARE(text(kMain, jobfield::kRadius), QString());

    type(helix->objectName(), QStringLiteral("ast"), QStringLiteral("14"));
    events.clear();
    QTest::keyClick(helix->field("ast"), Qt::Key_Return);
    QCOMPARE(events,
             QStringList({QStringLiteral("left N"), QStringLiteral("OK focused"), QStringLiteral("OK clicked")}));
    QCOMPARE(text(kMain, jobfield::kRadius), QStringLiteral("1183,6"));
    QVERIFY(isShown(QStringLiteral("frmradius")));
}

// Enter in the measured reading asks for the correction, in the radius for
// the arc meter's reading, as their buttons do.
void DesktopTest::enterInTheReadingFields()
{
    fillBaseData(QStringLiteral("40"), QStringLiteral("300"), QStringLiteral("60"));
    chooseArcMeter(QStringLiteral("200"), QStringLiteral("2"));
    app->windows().open(QStringLiteral("frmradius"));
    type(QStringLiteral("frmradius"), QStringLiteral("radius"), QStringLiteral("500"));
    click(QStringLiteral("frmradius"), QStringLiteral("Command1"));
    settle();

    type(kMain, jobfield::kReading, QStringLiteral("12"));
    QTest::keyClick(field(kMain, jobfield::kReading), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), button(kMain, QStringLiteral("radius")));
    QCOMPARE(text(kMain, jobfield::kRadiusReached), QStringLiteral("545"));
    QCOMPARE(text(kMain, jobfield::kCorrection), QStringLiteral("1,1"));

    type(kMain, jobfield::kRadiusReached, QStringLiteral("500"));
    QTest::keyClick(field(kMain, jobfield::kRadiusReached), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(QApplication::focusWidget(), button(kMain, QStringLiteral("messwert")));
    const QString byEnter = text(kMain, jobfield::kReading);
    setText(kMain, jobfield::kReading, QString());
    click(kMain, QStringLiteral("messwert"));
    QVERIFY(!byEnter.isEmpty());
    QCOMPARE(byEnter, text(kMain, jobfield::kReading));
}

// A field without a button of its own takes Enter for nothing, and Escape
// closes no window.
void DesktopTest::enterElsewherePressesNothing()
{
    fillBaseData(QStringLiteral("40"), QStringLiteral("300"), QStringLiteral("60"));
    QLineEdit* thickness = field(kMain, jobfield::kThickness);
    focus(thickness, true);
    QTest::keyClick(thickness, Qt::Key_Return);
    settle();
    QCOMPARE(QApplication::focusWidget(), thickness);
    QCOMPARE(text(kMain, jobfield::kSetting), QString());
    QVERIFY(!isOpen(QStringLiteral("hinweis")));

    app->windows().open(QStringLiteral("frmradius"));
    QLineEdit* radius = field(QStringLiteral("frmradius"), QStringLiteral("radius"));
    type(QStringLiteral("frmradius"), QStringLiteral("radius"), QStringLiteral("500"));
    QTest::keyClick(radius, Qt::Key_Escape);
    settle();
    QVERIFY(isShown(QStringLiteral("frmradius")));
    QCOMPARE(QApplication::focusWidget(), radius);
    QCOMPARE(text(kMain, jobfield::kSetting), QString());
}

// The notice opens with the focus on its "OK": Enter or Space closes it.
void DesktopTest::noticeIsDismissedFromTheKeyboard()
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        click(kMain, QStringLiteral("zustellung"));
        QCOMPARE(noticeText(), QStringLiteral("Prego, indicare dati materiale!"));
        // The notice counts as active with the main window it belongs to:
        // wait for it to have the keyboard itself.
        QWidget* notice = window(QStringLiteral("hinweis"));
        QTRY_VERIFY(notice->windowHandle() && QGuiApplication::focusWindow() == notice->windowHandle());
        QPushButton* ok = button(QStringLiteral("hinweis"), QStringLiteral("Command1"));
        QCOMPARE(QApplication::focusWidget(), ok);
        QTest::keyClick(QApplication::focusWidget(), key);
        settle();
        QVERIFY2(!isOpen(QStringLiteral("hinweis")), qPrintable(QKeySequence(key).toString()));
    }
}

void DesktopTest::keypadDecimalKey_data()
{
    // clang-format off
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Qt::Key>("key");  // the key the layout puts on the keypad
    QTest::addColumn<QString>("typed");
    const QLocale italian(QLocale::Italian, QLocale::Italy);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("radius, Italian") << italian << "frmradius" << "radius" << Qt::Key_Period << "500,5";
    QTest::newRow("radius, Italian, comma key") << italian << "frmradius" << "radius" << Qt::Key_Comma << "500,5";
    QTest::newRow("radius, English") << english << "frmradius" << "radius" << Qt::Key_Period << "500.5";
    QTest::newRow("radius, English, comma key") << english << "frmradius" << "radius" << Qt::Key_Comma << "500.5";
    QTest::newRow("reading, Italian") << italian << kMain << jobfield::kReading << Qt::Key_Period << "500,5";
    QTest::newRow("helix, Italian") << italian << "FRMWENDEL" << "R" << Qt::Key_Period << "500,5";
    QTest::newRow("set-up, English") << english << "frmm" << "material" << Qt::Key_Period << "500.5";
    // The order number is text: the key types what the layout gives.
    QTest::newRow("order number, Italian") << italian << "frmdruck" << "auftrag" << Qt::Key_Period << "500.5";
    // clang-format on
}

void DesktopTest::keypadDecimalKey()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, window);
    QFETCH(QString, name);
    QFETCH(Qt::Key, key);
    QFETCH(QString, typed);
    QLocale::setDefault(locale);
    if (window != kMain)
        app->windows().open(window);
    QLineEdit* f = field(window, name);
    QVERIFY(f);
    f->setVisible(true);
    type(window, name, QStringLiteral("500"));
    QTest::keyClick(f, key, Qt::KeypadModifier);
    QTest::keyClick(f, Qt::Key_5, Qt::KeypadModifier);
    QCOMPARE(f->text(), typed);
}

// A radius typed on the keypad is read as typed under Italian settings.
void DesktopTest::keypadRadiusIsConfirmed()
{
    fillBaseData(QStringLiteral("40"), QStringLiteral("300"), QStringLiteral("60"));
    click(kMain, QStringLiteral("zustellung"));
    QLineEdit* radius = field(QStringLiteral("frmradius"), QStringLiteral("radius"));
    type(QStringLiteral("frmradius"), QStringLiteral("radius"), QStringLiteral("500"));
    QTest::keyClick(radius, Qt::Key_Period, Qt::KeypadModifier);
    QTest::keyClick(radius, Qt::Key_0, Qt::KeypadModifier);
    click(QStringLiteral("frmradius"), QStringLiteral("Command1"));
    settle();
    QVERIFY(!isOpen(QStringLiteral("hinweis")));
    QCOMPARE(text(kMain, jobfield::kRadius), QStringLiteral("500,0"));
    QCOMPARE(text(kMain, jobfield::kSetting), QStringLiteral("14,6"));
}

void DesktopTest::contextMenuSpeaksItalian()
{
    QVERIFY(loadQtTranslations(QLocale(QLocale::Italian, QLocale::Italy)));
    QLineEdit* f = field(kMain, jobfield::kThickness);
    std::unique_ptr<QMenu> menu(f->createStandardContextMenu());
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << a->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    loadQtTranslations(QLocale::c());
    QVERIFY2(texts.contains(QStringLiteral("Copia")), qPrintable(texts.join(QLatin1String(", "))));
    QVERIFY2(texts.contains(QStringLiteral("Incolla")), qPrintable(texts.join(QLatin1String(", "))));
}

// Qt's own texts (here a field's context menu) come in the windows' font
// family at Qt's own size, so that no second font is loaded for them.
void DesktopTest::qtTextsInTheWindowsFontFamily()
{
    const QFont before = QApplication::font();
    useWindowFontFamily();
    QLineEdit* f = field(kMain, jobfield::kThickness);
    std::unique_ptr<QMenu> menu(f->createStandardContextMenu());
    const QFont menuFont = menu->font();
    const QString menuFamily = QFontInfo(menuFont).family();
    QApplication::setFont(before);
    QCOMPARE(menuFamily, QFontInfo(f->font()).family());
    QCOMPARE(menuFont.pointSizeF(), before.pointSizeF());
}

// A window manager that grants a state the window did not offer: the window
// gives it back. Only the main window refuses to stay minimised; the others
// come back through their buttons.
void DesktopTest::windowStatesAreGivenBack_data()
{
    // clang-format off
    QTest::addColumn<QString>("window");
    QTest::addColumn<Qt::WindowState>("state");
    QTest::newRow("main window maximised") << kMain << Qt::WindowMaximized;
    QTest::newRow("main window full screen") << kMain << Qt::WindowFullScreen;
    QTest::newRow("main window minimised") << kMain << Qt::WindowMinimized;
    QTest::newRow("dialog maximised") << "frmradius" << Qt::WindowMaximized;
    QTest::newRow("print sheet full screen") << "frmdruck" << Qt::WindowFullScreen;
    // clang-format on
}

void DesktopTest::windowStatesAreGivenBack()
{
    QFETCH(QString, window);
    QFETCH(Qt::WindowState, state);
    QWidget* w = window == kMain ? testkit::window(kMain) : app->windows().open(window);
    const QRect place = w->frameGeometry();
    if (window == kMain)  // the main window with its frame covers the work area
        QCOMPARE(place, workArea(w));
    w->setWindowState(state);
    QTRY_COMPARE(w->windowState(), Qt::WindowNoState);
    QVERIFY(w->isVisible());
    QTRY_COMPARE(w->frameGeometry(), place);
}

// Taking a picture's pages, for some rows or all of them on a thread of its
// own, changes nothing in it, whatever rows are asked for.
void DesktopTest::pictureMemoryLeavesThePictureAsItIs_data()
{
    QTest::addColumn<QRect>("area");
    QTest::newRow("whole") << QRect(0, 0, 700, 500);
    QTest::newRow("a few rows") << QRect(10, 123, 50, 7);
    QTest::newRow("beyond the bottom") << QRect(0, 450, 700, 400);
    QTest::newRow("above the top") << QRect(0, -300, 700, 310);
    QTest::newRow("outside") << QRect(0, 900, 700, 10);
    QTest::newRow("empty") << QRect();
}

void DesktopTest::pictureMemoryLeavesThePictureAsItIs()
{
    QFETCH(QRect, area);
    QImage picture(700, 500, QImage::Format_RGB32);
    QRandomGenerator noise(7);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, noise.generate());
    const QImage before = picture.copy();
    takePictureMemory(&picture, area);
    PictureMemoryReading reading(&picture);
    reading.ready();
    QCOMPARE(picture, before);
}

// The main window draws its own background, into the picture made ahead of
// it: a corner without controls shows the window's colour on the display.
void DesktopTest::firstFrameShowsTheBackground()
{
    QWidget* w = testkit::window(kMain);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    auto* shown = dynamic_cast<QImage*>(w->backingStore()->paintDevice());
    QVERIFY(shown);
    // A place where no control lies: only the canvas that holds them.
    QPoint corner;
    for (int y = w->height() - 30; y > 0 && corner.isNull(); y -= 10)
        for (int x = 10; x < w->width() && corner.isNull(); x += 10)
            if (const QWidget* below = w->childAt(x, y);
                below && qstrcmp(below->metaObject()->className(), "QWidget") == 0 && below->objectName().isEmpty())
                corner = QPoint(x, y);
    QVERIFY(!corner.isNull());
    // Once the first frame is painted.
    QTRY_COMPARE_WITH_TIMEOUT(QColor(shown->pixel(corner)), w->palette().color(QPalette::Window), 10000);
    QCOMPARE(QColor(picture(w).pixel(corner)), w->palette().color(QPalette::Window));
}

QTEST_MAIN(DesktopTest)
#include "tst_desktop.moc"
