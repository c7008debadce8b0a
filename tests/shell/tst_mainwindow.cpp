// The main window as the operator meets it: its start state, the two checks
// and their notices, "NUOVO" and "fine", and select-all on focus.
#include "shell/jobfields.h"
#include "support/testkit.h"

#include <QPlainTextEdit>
#include <QTimer>

using namespace testkit;

namespace {

// Starts hidden and must be hidden again after "NUOVO", with jobfield::kPipeLength as the one
// exception tested below. jobfield::kCorrection is absent although its label is listed, because
// the field itself is visible from the start.
const char* const kHiddenAtStart[] = {
    jobfield::kMaterialLabel,      jobfield::kSpanLabel,       jobfield::kRollLabel,    jobfield::kChordLabel,
    jobfield::kThicknessLabel,     jobfield::kRadiusLabel,     jobfield::kSettingLabel, jobfield::kMultiPassLabel,
    jobfield::kRadiusReachedLabel, jobfield::kRadiusReached,   jobfield::kReadingLabel, jobfield::kReading,
    jobfield::kCorrectionLabel,    jobfield::kRotationLabel,   jobfield::kRotation,     jobfield::kRotationLengthLabel,
    jobfield::kRotationLength,     jobfield::kPipeLengthLabel, jobfield::kPipeLength};
// Must be empty at the start and after "NUOVO". The list overlaps the one above:
// jobfield::kReading, for example, is checked there for being hidden and here for having no text.
const char* const kFields[] = {jobfield::kMaterial,       jobfield::kSpan,       jobfield::kRoll,
                               jobfield::kChord,          jobfield::kThickness,  jobfield::kRadius,
                               jobfield::kSetting,        jobfield::kMultiPass,  jobfield::kRadiusReached,
                               jobfield::kReading,        jobfield::kCorrection, jobfield::kRotation,
                               jobfield::kRotationLength, jobfield::kPipeLength};

// Gives a marker text when the notice is not found, so that a comparison fails with a readable
// message instead of going through a null pointer.
QString noticeText()
{
    auto* memo = control<QPlainTextEdit>(QStringLiteral("hinweis"), QStringLiteral("hinweis"));
    return memo ? memo->toPlainText() : QStringLiteral("<no notice>");
}

// Reads the control's own hidden flag, so the state of its parents plays no part. A name that
// finds no widget also gives false, the same answer as a hidden control.
bool visible(const char* name)
{
    QWidget* w = control<QWidget>(kMain, QString::fromLatin1(name));
    return w && !w->isHidden();
}
}  // namespace

// Qt Test runs init() and cleanup() around each test function and around each row of a data-driven
// one, so every case starts from a Shell of its own and may leave windows open or fields filled.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startState();
    void baseDataCheck_data();
    void baseDataCheck();
    void arcMeterCheck();
    void noticeWindowIsReusedAndClosedByOk();
    void clearJobAfterResults();
    void clearJobRightAfterStart();
    void endClosesEveryWindow();
    void endEndsTheProgram();
    void selectAllOnFocus_data();
    void selectAllOnFocus();

private:
    std::unique_ptr<Shell> app;
};

void MainWindowTest::init()
{
    useItalianNumbers();
    // Qt forgets these patterns at the end of each test function, so they are set here each time.
    // They come before startProgram() so that a matching warning during the start also fails the
    // test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("no control|layout:|no window")));
    app = startProgram();
}

void MainWindowTest::cleanup()
{
    // Released here and not left to the next init(): there startProgram() would build the new
    // Shell before the assignment destroyed the old one, and two would exist at once.
    app.reset();
    settle();
}

void MainWindowTest::startState()
{
    QWidget* main = window(kMain);
    QVERIFY(main && main->isVisible());
    QCOMPARE(main->windowTitle(), QStringLiteral("VELMORA"));
    QVERIFY(!(main->windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(main->windowFlags() & Qt::WindowSystemMenuHint));
    for (const char* name : kHiddenAtStart)
        QVERIFY2(!visible(name), name);
    for (const char* name :
         {"Label1", "Label2", jobfield::kMaterial, jobfield::kSetting, jobfield::kCorrection, "Command1"})
        QVERIFY2(visible(name), name);
    for (const char* name : kFields)
        QVERIFY2(text(kMain, QString::fromLatin1(name)).isEmpty(), name);
    QVERIFY(field(kMain, jobfield::kMaterial)->isReadOnly());
    // The two fields the operator types into keep the system's colours on the panel.
    for (const char* name : {jobfield::kRadiusReached, jobfield::kReading})
        QCOMPARE(field(kMain, QString::fromLatin1(name))->palette().color(QPalette::Base),
                 QApplication::palette().color(QPalette::Base));
    QCOMPARE(field(kMain, jobfield::kMaterial)->palette().color(QPalette::Base), QColor(192, 192, 255));
    QVERIFY(!field(kMain, jobfield::kThickness)->isReadOnly());
    // The focus starts on the button named "material", not on the first text field.
    QCOMPARE(QApplication::focusWidget(), button(kMain, QStringLiteral("material")));
    QCOMPARE(button(kMain, QStringLiteral("Command1"))->text(), QStringLiteral("NUOVO"));
    QCOMPARE(button(kMain, QStringLiteral("radius"))->text(),
             QStringLiteral("rettifica discesa rullo centrale (calcolo raggio)"));
    QVERIFY(!isOpen(QStringLiteral("hinweis")));
}

void MainWindowTest::baseDataCheck_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<QString>("material");
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QString>("rolls");
    QTest::addColumn<QString>("notice");  // empty: the check passes
    // With everything empty only the material is asked for: the checks go material, machine,
    // rolls, and the first that fails decides the notice.
    QTest::newRow("nothing given") << "" << "" << "" << "Prego, indicare dati materiale!";
    QTest::newRow("material zero") << "0" << "300" << "60" << "Prego, indicare dati materiale!";
    QTest::newRow("material negative") << "-5" << "300" << "60" << "Prego, indicare dati materiale!";
    QTest::newRow("material not a number") << "abc" << "300" << "60" << "Prego, indicare dati materiale!";
    QTest::newRow("machine missing") << "25" << "" << "" << "Prego indicare macchina!";
    QTest::newRow("rolls missing") << "25" << "300" << "" << "Prego indicare rulli!";
    QTest::newRow("rolls zero") << "25" << "300" << "0" << "Prego indicare rulli!";
    // The decimal comma depends on the Italian number setting made in init().
    QTest::newRow("all given") << "48,3" << "300" << "60" << "";
    // clang-format on
}

void MainWindowTest::baseDataCheck()
{
    QFETCH(QString, material);
    QFETCH(QString, machine);
    QFETCH(QString, rolls);
    QFETCH(QString, notice);
    fillBaseData(material, machine, rolls);
    // The :: is needed because the test function of the same name hides the free function inside
    // this class.
    const bool passed = ::baseDataCheck(*app);
    QCOMPARE(passed, notice.isEmpty());
    QCOMPARE(isShown(QStringLiteral("hinweis")), !notice.isEmpty());
    if (!notice.isEmpty())
        QCOMPARE(noticeText(), notice);
}

void MainWindowTest::arcMeterCheck()
{
    fillBaseData(QStringLiteral("40"), QStringLiteral("300"), QStringLiteral("60"));
    QVERIFY(!::arcMeterCheck(*app));
    QCOMPARE(noticeText(), QStringLiteral("Prego indicare archimetro!"));
    click(QStringLiteral("hinweis"), QStringLiteral("Command1"));
    settle();
    // The label records the choice; the field texts play no part.
    chooseArcMeter(QString(), QString());
    QVERIFY(::arcMeterCheck(*app));
    QVERIFY(!isOpen(QStringLiteral("hinweis")));
}

void MainWindowTest::noticeWindowIsReusedAndClosedByOk()
{
    ::baseDataCheck(*app);
    QWidget* first = window(QStringLiteral("hinweis"));
    QVERIFY(first);
    const QRect place = first->geometry();
    // Material and machine are now valid and the rolls are empty, so the second check must put a
    // different text into the window that is already open.
    fillBaseData(QStringLiteral("25"), QStringLiteral("300"), QString());
    ::baseDataCheck(*app);
    QCOMPARE(window(QStringLiteral("hinweis")), first);
    QCOMPARE(noticeText(), QStringLiteral("Prego indicare rulli!"));
    int notices = 0;
    // topLevelWidgets() includes hidden windows too, so a second notice window would be counted
    // even if it were not on the screen.
    for (QWidget* w : QApplication::topLevelWidgets())
        notices += w->objectName() == QLatin1String("hinweis");
    QCOMPARE(notices, 1);
    auto* memo = control<QPlainTextEdit>(QStringLiteral("hinweis"), QStringLiteral("hinweis"));
    QVERIFY(memo->isReadOnly());
    QVERIFY(memo->textInteractionFlags() & Qt::TextSelectableByMouse);

    click(QStringLiteral("hinweis"), QStringLiteral("Command1"));
    settle();
    QVERIFY(!isOpen(QStringLiteral("hinweis")));
    ::arcMeterCheck(*app);
    // The rolls are still empty here, yet the notice expected is the one for the arc meter: this
    // check does not repeat the base data check. The window must come back where it stood before
    // OK closed it.
    QVERIFY(isShown(QStringLiteral("hinweis")));
    QCOMPARE(window(QStringLiteral("hinweis"))->geometry().topLeft(), place.topLeft());
    QCOMPARE(noticeText(), QStringLiteral("Prego indicare archimetro!"));
}

void MainWindowTest::clearJobAfterResults()
{
    fillBaseData(QStringLiteral("40"), QStringLiteral("300"), QStringLiteral("60"));
    chooseArcMeter(QStringLiteral("200"), QStringLiteral("2"));
    // Everything is shown and filled first, as after a full calculation; otherwise the checks
    // after the click would pass on the start state alone.
    for (const char* name : kHiddenAtStart)
        control<QWidget>(kMain, QString::fromLatin1(name))->setVisible(true);
    for (const char* name : kFields)
        setText(kMain, QString::fromLatin1(name), QStringLiteral("1"));
    QPalette red = field(kMain, jobfield::kCorrection)->palette();
    red.setColor(QPalette::Text, Qt::red);
    field(kMain, jobfield::kCorrection)->setPalette(red);

    click(kMain, QStringLiteral("Command1"));

    for (const char* name : kFields)
        QVERIFY2(text(kMain, QString::fromLatin1(name)).isEmpty(), name);
    // QByteArray compares the characters of the name; comparing two plain char pointers would
    // compare addresses.
    for (const char* name : kHiddenAtStart)
        if (QByteArray(name) != jobfield::kPipeLength)
            QVERIFY2(!visible(name), name);
    QVERIFY(visible(jobfield::kPipeLength));  // stays as the helix left it, now empty
    QVERIFY(!::arcMeterCheck(*app));          // the arc meter must be chosen again
}

void MainWindowTest::clearJobRightAfterStart()
{
    // Here jobfield::kPipeLength has no exception: clearing leaves its visibility alone, and it
    // was never shown.
    click(kMain, QStringLiteral("Command1"));
    for (const char* name : kHiddenAtStart)
        QVERIFY2(!visible(name), name);
    for (const char* name : kFields)
        QVERIFY2(text(kMain, QString::fromLatin1(name)).isEmpty(), name);
}

void MainWindowTest::endClosesEveryWindow()
{
    ::baseDataCheck(*app);
    // Makes sure a second window is really open, so that closing it along with the main window is
    // put to the test.
    QVERIFY(isShown(QStringLiteral("hinweis")));
    click(kMain, QStringLiteral("ende"));
    settle();
    QVERIFY(!isOpen(QStringLiteral("hinweis")));
    QVERIFY(!isOpen(kMain));
    QVERIFY(!app->windows().isOpen(kMain));
}

// "fine" ends the program's event loop, as it does for the running program.
void MainWindowTest::endEndsTheProgram()
{
    // exec() blocks, so the click is queued beforehand and runs once the loop has started.
    QTimer::singleShot(0, this, [] { click(kMain, QStringLiteral("ende")); });
    // If "fine" does not end the loop, exec() returns 1 after ten seconds and the comparison fails
    // instead of the test hanging.
    QTimer::singleShot(10000, this, [] { QCoreApplication::exit(1); });  // not ended: fail
    QCOMPARE(QApplication::exec(), 0);
}

void MainWindowTest::selectAllOnFocus_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("selectsAll");
    QTest::newRow("txtar") << jobfield::kRadiusReached << true;
    QTest::newRow("txtmw") << jobfield::kReading << true;
    QTest::newRow("txtdz keeps the caret") << jobfield::kSetting << false;
    // clang-format on
}

void MainWindowTest::selectAllOnFocus()
{
    QFETCH(QString, name);
    QFETCH(bool, selectsAll);
    QLineEdit* f = field(kMain, name);
    // Two of the three fields start hidden, and a hidden widget cannot take the focus. The text is
    // set before the click because gaining the focus selects what is there at that moment.
    f->setVisible(true);
    f->setText(QStringLiteral("545,25"));
    QTest::mouseClick(f, Qt::LeftButton, {}, QPoint(3, f->height() / 2));
    QVERIFY(f->hasFocus());
    // One comparison serves both kinds of row: the whole text must be selected where selectsAll is
    // true, and must not be where it is false.
    QCOMPARE(f->selectedText() == QStringLiteral("545,25"), selectsAll);
    if (selectsAll) {
        // The click lands near the left edge, but selecting all moves the caret to the end, after
        // the 6 characters of "545,25". Typing "800" must then replace the text; without the
        // selection it would give "545,25800".
        QCOMPARE(f->cursorPosition(), 6);
        QTest::keyClicks(f, QStringLiteral("800"));
        QCOMPARE(f->text(), QStringLiteral("800"));
    }
}

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
