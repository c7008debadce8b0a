// The bending calculations as the operator meets them: the bending-radius
// dialog and its settings, the expected arc-meter reading, and the correction
// from a measured reading, all driven through the real windows.
#include "shell/jobfields.h"
#include "support/testkit.h"

#include <QApplication>
#include <QPlainTextEdit>

using namespace testkit;

namespace {
const QString kDialog = QStringLiteral("frmradius");
const QString kRefusedReading = QStringLiteral("Prego indicare la misura rilevata!");

bool visible(const QString& window, const char* name)
{
    QWidget* w = control<QWidget>(window, QString::fromLatin1(name));
    return w && !w->isHidden();
}

bool visible(const char* name) { return visible(kMain, name); }

QString noticeText()
{
    if (!isOpen(QStringLiteral("hinweis")))
        return QString();
    auto* memo = control<QPlainTextEdit>(QStringLiteral("hinweis"), QStringLiteral("hinweis"));
    return memo ? memo->toPlainText() : QString();
}

bool correctionIsRed()
{
    return field(kMain, jobfield::kCorrection)->palette().color(QPalette::Text) == QColor(255, 0, 0);
}

bool correctionHasNormalColour()
{
    QLineEdit* f = field(kMain, jobfield::kCorrection);
    return f->palette().color(QPalette::Text) == QApplication::palette(f).color(QPalette::Text);
}

struct Snapshot {
    QStringList texts;
    QList<bool> shown;
    bool operator==(const Snapshot& o) const { return texts == o.texts && shown == o.shown; }
};

const char* const kResultFields[] = {jobfield::kRadius,        jobfield::kSetting, jobfield::kMultiPass,
                                     jobfield::kRadiusReached, jobfield::kReading, jobfield::kCorrection};
const char* const kResultLabels[] = {
    jobfield::kRadiusLabel,   jobfield::kSettingLabel, jobfield::kMultiPassLabel, jobfield::kRadiusReachedLabel,
    jobfield::kRadiusReached, jobfield::kReadingLabel, jobfield::kReading,        jobfield::kCorrectionLabel};

Snapshot results()
{
    Snapshot s;
    for (const char* name : kResultFields)
        s.texts << text(kMain, QString::fromLatin1(name));
    for (const char* name : kResultLabels)
        s.shown << visible(name);
    return s;
}
}  // namespace

namespace QTest {
template <>
char* toString(const Snapshot& s)
{
    QStringList shown;
    for (bool b : s.shown)
        shown << (b ? QStringLiteral("1") : QStringLiteral("0"));
    return qstrdup(qPrintable(s.texts.join(QLatin1Char('|')) + QStringLiteral(" / ") + shown.join(QString())));
}
}  // namespace QTest

class BendingTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void dialogOpensAfterBaseDataCheck_data();
    void dialogOpensAfterBaseDataCheck();
    void dialogLayoutAndReopening();
    void settings_data();
    void settings();
    void sameSettingForAnotherRadius();
    void refusedRadiusChangesNothing_data();
    void refusedRadiusChangesNothing();
    void lockedRadiusFromHelix();

    void readingForTypedRadius_data();
    void readingForTypedRadius();
    void readingWithoutArcMeter();
    void typingInSettingRecomputesReading();

    void correction_data();
    void correction();
    void refusedReadingChangesNothing_data();
    void refusedReadingChangesNothing();
    void uncomputableResultsAreEmptied_data();
    void uncomputableResultsAreEmptied();
    void thicknessDeductedFromEveryNewReading();
    void correctionColourFollowsValue();
    void newSettingEmptiesCorrection_data();
    void newSettingEmptiesCorrection();
    void correctionAfterAnotherSetting_data();
    void correctionAfterAnotherSetting();
    void applyCorrection();

    void wholeJob();

private:
    // Base data of the worked examples: material 40, machine 300, rolls 60,
    // arc meter with chord 200 and the given thickness.
    void standardJob(const QString& thickness = QStringLiteral("2"));
    std::unique_ptr<Shell> app;
};

void BendingTest::init()
{
    useItalianNumbers();
    QTest::failOnWarning(QRegularExpression(QStringLiteral("no control|layout:|no window")));
    app = startProgram();
}

void BendingTest::cleanup()
{
    app.reset();
    settle();
}

void BendingTest::standardJob(const QString& thickness)
{
    fillBaseData(QStringLiteral("40"), QStringLiteral("300"), QStringLiteral("60"));
    chooseArcMeter(QStringLiteral("200"), thickness);
}

// ---- the bending-radius dialog and its settings -----------------------------

void BendingTest::dialogOpensAfterBaseDataCheck_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<QString>("material");
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QString>("notice");  // empty: the dialog opens
    QTest::newRow("no material, no machine") << "" << "" << "Prego, indicare dati materiale!";
    QTest::newRow("no machine") << "25" << "" << "Prego indicare macchina!";
    QTest::newRow("all given") << "25" << "300" << "";
    // clang-format on
}

void BendingTest::dialogOpensAfterBaseDataCheck()
{
    QFETCH(QString, material);
    QFETCH(QString, machine);
    QFETCH(QString, notice);
    fillBaseData(material, machine, QStringLiteral("60"));
    click(kMain, QStringLiteral("zustellung"));
    QCOMPARE(isShown(kDialog), notice.isEmpty());
    QCOMPARE(noticeText(), notice);
}

void BendingTest::dialogLayoutAndReopening()
{
    standardJob();
    click(kMain, QStringLiteral("zustellung"));
    QWidget* dialog = window(kDialog);
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("raggio di curvatura"));
    QVERIFY(!(dialog->windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(dialog->palette().color(QPalette::Window), QColor(128, 128, 255));
    // The first opening shows the empty txtradius, not the layout's 0.
    QCOMPARE(text(kDialog, QStringLiteral("radius")), QString());
    QVERIFY(!field(kDialog, QStringLiteral("radius"))->isReadOnly());
    for (const char* name : {"Label2", "wr", "labelw"})
        QVERIFY2(!visible(kDialog, name), name);
    QCOMPARE(label(kDialog, QStringLiteral("labelw"))->text(),
             QStringLiteral("Prego cliccare \"OK\" per confermare il raggio presentato automaticamente."));
    // The main window stays usable while the dialog is open.
    QVERIFY(!dialog->isModal());

    // Pressing the button again brings the same dialog forward with txtradius.
    type(kDialog, QStringLiteral("radius"), QStringLiteral("700"));
    setText(kMain, jobfield::kRadius, QStringLiteral("500"));
    click(kMain, QStringLiteral("zustellung"));
    QCOMPARE(window(kDialog), dialog);
    QCOMPARE(text(kDialog, QStringLiteral("radius")), QStringLiteral("500"));

    // Clicking into the radius selects it all, so typing replaces it.
    QLineEdit* radius = field(kDialog, QStringLiteral("radius"));
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    button(kDialog, QStringLiteral("Command1"))->setFocus();
    QTest::mouseClick(radius, Qt::LeftButton, {}, QPoint(3, radius->height() / 2));
    QCOMPARE(radius->selectedText(), QStringLiteral("500"));

    click(kDialog, QStringLiteral("Command1"));
    settle();
    QVERIFY(!isOpen(kDialog));
    // The next opening shows the last confirmed radius as it was typed.
    click(kMain, QStringLiteral("zustellung"));
    QCOMPARE(text(kDialog, QStringLiteral("radius")), QStringLiteral("500"));
}

void BendingTest::settings_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QString>("rolls");
    QTest::addColumn<QString>("radius");
    QTest::addColumn<QString>("multiPass");
    QTest::addColumn<QString>("singlePass");
    QTest::addColumn<QString>("reading");
    QTest::newRow("R 500") << "300" << "60" << "500" << "20,5" << "14,6" << "13";
    QTest::newRow("R 500,0 kept as typed") << "300" << "60" << "500,0" << "20,5" << "14,6" << "13";
    QTest::newRow("R 1000 r 50 L 400") << "400" << "50" << "1000" << "19,2" << "15,4" << "7,22";
    QTest::newRow("R 180 half to even") << "300" << "60" << "180" << "52,6" << "37,6" << "44,02";
    // clang-format on
}

void BendingTest::settings()
{
    QFETCH(QString, machine);
    QFETCH(QString, rolls);
    QFETCH(QString, radius);
    QFETCH(QString, multiPass);
    QFETCH(QString, singlePass);
    QFETCH(QString, reading);
    fillBaseData(QStringLiteral("40"), machine, rolls);
    chooseArcMeter(QStringLiteral("200"), QStringLiteral("2"));
    confirmRadius(radius);

    QVERIFY(!isOpen(kDialog));
    QVERIFY(!isOpen(QStringLiteral("hinweis")));
    QCOMPARE(text(kMain, jobfield::kRadius), radius);
    QCOMPARE(text(kMain, jobfield::kMultiPass), multiPass);
    QCOMPARE(text(kMain, jobfield::kSetting), singlePass);
    // Writing the single-pass setting gave the reading for the target radius.
    QCOMPARE(text(kMain, jobfield::kReading), reading);
    QCOMPARE(text(kMain, jobfield::kRadiusReached), radius);
    for (const char* name :
         {jobfield::kRadiusLabel, jobfield::kSettingLabel, jobfield::kMultiPassLabel, jobfield::kReadingLabel,
          jobfield::kReading, jobfield::kRadiusReachedLabel, jobfield::kRadiusReached})
        QVERIFY2(visible(name), name);
}

void BendingTest::sameSettingForAnotherRadius()
{
    standardJob();
    confirmRadius(QStringLiteral("500"));
    type(kMain, jobfield::kReading, QStringLiteral("12"));
    // 503 needs the same single pass as 500; its reading and radius still follow.
    confirmRadius(QStringLiteral("503"));
    QCOMPARE(text(kMain, jobfield::kSetting), QStringLiteral("14,6"));
    QCOMPARE(text(kMain, jobfield::kMultiPass), QStringLiteral("20,4"));
    QCOMPARE(text(kMain, jobfield::kRadiusReached), QStringLiteral("503"));
    QCOMPARE(text(kMain, jobfield::kReading), QStringLiteral("12,93"));
}

void BendingTest::refusedRadiusChangesNothing_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<bool>("afterJob");  // a radius was confirmed before
    QTest::addColumn<QString>("radius");
    QTest::addColumn<QString>("field");  // a main-window field changed while the dialog is open
    QTest::addColumn<QString>("fieldText");
    QTest::addColumn<QString>("notice");
    const QString noRadius = QStringLiteral("Prego indicare il raggio di curvatura!");
    const QString tooSmall = QStringLiteral("Raggio di curvatura troppo piccolo per questa macchina!");
    QTest::newRow("empty radius") << true << "" << "" << "" << noRadius;
    QTest::newRow("radius 0") << true << "0" << "" << "" << noRadius;
    QTest::newRow("radius not a number") << true << "5x0" << "" << ""
                                         << QStringLiteral("Il raggio di curvatura indicato non si può leggere come numero!");
    QTest::newRow("R 20 too small") << true << "20" << "" << "" << tooSmall;
    QTest::newRow("R 20 as the first radius") << false << "20" << "" << "" << tooSmall;
    QTest::newRow("machine emptied") << true << "700" << jobfield::kSpan << "" << "Prego indicare macchina!";
    QTest::newRow("rolls 0") << true << "700" << jobfield::kRoll << "0" << "Prego indicare rulli!";
    // clang-format on
}

void BendingTest::refusedRadiusChangesNothing()
{
    QFETCH(bool, afterJob);
    QFETCH(QString, radius);
    QFETCH(QString, field);
    QFETCH(QString, fieldText);
    QFETCH(QString, notice);
    standardJob();
    if (afterJob)
        confirmRadius(QStringLiteral("500"));
    const Snapshot before = results();

    click(kMain, QStringLiteral("zustellung"));
    if (!field.isEmpty())
        setText(kMain, field, fieldText);
    type(kDialog, QStringLiteral("radius"), radius);
    click(kDialog, QStringLiteral("Command1"));
    settle();

    QVERIFY(!isOpen(kDialog));
    QVERIFY(isShown(QStringLiteral("hinweis")));
    QCOMPARE(noticeText(), notice);
    QCOMPARE(results(), before);
}

void BendingTest::lockedRadiusFromHelix()
{
    standardJob();
    // The helix window hands its bending radius over this way.
    Form* dialog = app->windows().open(kDialog);
    dialog->setText("radius", QStringLiteral("500"));
    dialog->show("labelw");
    dialog->show("wr");
    dialog->setText("wr", QStringLiteral("800"));
    dialog->show("Label2");
    dialog->field("radius")->setReadOnly(true);
    click(kDialog, QStringLiteral("Command1"));
    settle();
    QVERIFY(!isOpen(kDialog));
    QCOMPARE(text(kMain, jobfield::kRadius), QStringLiteral("500"));
    QCOMPARE(text(kMain, jobfield::kMultiPass), QStringLiteral("20,5"));
    QCOMPARE(text(kMain, jobfield::kSetting), QStringLiteral("14,6"));

    // The next opening starts from the layout again: nothing of the helix is left.
    click(kMain, QStringLiteral("zustellung"));
    QVERIFY(!field(kDialog, QStringLiteral("radius"))->isReadOnly());
    QCOMPARE(text(kDialog, QStringLiteral("wr")), QString());
    for (const char* name : {"Label2", "wr", "labelw"})
        QVERIFY2(!visible(kDialog, name), name);
}

// ---- the expected reading ---------------------------------------------------

void BendingTest::readingForTypedRadius_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<QString>("chord");
    QTest::addColumn<QString>("radius");
    QTest::addColumn<QString>("reading");
    QTest::newRow("800") << "200" << "800" << "8,61";
    QTest::newRow("545") << "200" << "545" << "12";
    // A chord longer than the gauge arc's diameter: no reading, not 102.
    QTest::newRow("chord too long") << "250" << "140" << "";
    QTest::newRow("radius not a number") << "200" << "abc" << "";
    // clang-format on
}

void BendingTest::readingForTypedRadius()
{
    QFETCH(QString, chord);
    QFETCH(QString, radius);
    QFETCH(QString, reading);
    standardJob();
    confirmRadius(QStringLiteral("500"));
    QCOMPARE(text(kMain, jobfield::kReading), QStringLiteral("13"));
    setText(kMain, jobfield::kChord, chord);

    type(kMain, jobfield::kRadiusReached, radius);
    click(kMain, QStringLiteral("messwert"));

    QCOMPARE(text(kMain, jobfield::kReading), reading);
    QCOMPARE(text(kMain, jobfield::kRadiusReached), radius);
    QCOMPARE(text(kMain, jobfield::kRadius), QStringLiteral("500"));
    QCOMPARE(text(kMain, jobfield::kSetting), QStringLiteral("14,6"));
    QVERIFY(visible(jobfield::kReading) && visible(jobfield::kReadingLabel));
    QVERIFY(!isOpen(QStringLiteral("hinweis")));
}

void BendingTest::readingWithoutArcMeter()
{
    fillBaseData(QStringLiteral("40"), QStringLiteral("300"), QStringLiteral("60"));
    setText(kMain, jobfield::kReading, QStringLiteral("9"));
    // A new setting still runs the reading: with no thickness there is none.
    confirmRadius(QStringLiteral("500"));
    QCOMPARE(text(kMain, jobfield::kReading), QString());
    QCOMPARE(text(kMain, jobfield::kRadiusReached), QStringLiteral("500"));
    for (const char* name :
         {jobfield::kReadingLabel, jobfield::kReading, jobfield::kRadiusReachedLabel, jobfield::kRadiusReached})
        QVERIFY2(visible(name), name);

    type(kMain, jobfield::kReading, QStringLiteral("9"));
    click(kMain, QStringLiteral("messwert"));
    QCOMPARE(noticeText(), QStringLiteral("Prego indicare archimetro!"));
    QCOMPARE(text(kMain, jobfield::kReading), QStringLiteral("9"));
}

void BendingTest::typingInSettingRecomputesReading()
{
    standardJob();
    confirmRadius(QStringLiteral("500"));
    type(kMain, jobfield::kRadiusReached, QStringLiteral("800"));
    // Each keystroke in txtdz recomputes from txtradius, not from txtdz.
    setText(kMain, jobfield::kRadius, QStringLiteral("545"));
    QLineEdit* setting = field(kMain, jobfield::kSetting);
    QTest::mouseClick(setting, Qt::LeftButton);
    QTest::keyClick(setting, Qt::Key_End);
    QTest::keyClick(setting, Qt::Key_Backspace);
    QCOMPARE(text(kMain, jobfield::kSetting), QStringLiteral("14,"));
    QCOMPARE(text(kMain, jobfield::kReading), QStringLiteral("12"));
    QCOMPARE(text(kMain, jobfield::kRadiusReached), QStringLiteral("545"));
    setText(kMain, jobfield::kRadius, QStringLiteral("800"));
    QTest::keyClick(setting, Qt::Key_7);
    QCOMPARE(text(kMain, jobfield::kReading), QStringLiteral("8,61"));
    QCOMPARE(text(kMain, jobfield::kRadiusReached), QStringLiteral("800"));
}

// ---- the correction ---------------------------------------------------------

void BendingTest::correction_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("thickness");
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("net");
    QTest::addColumn<QString>("reached");
    QTest::addColumn<QString>("correction");
    QTest::addColumn<bool>("red");
    QTest::newRow("reading 12") << "500" << "2" << "12" << "14,6" << "10" << "545" << "1,1" << true;
    QTest::newRow("reading 10") << "500" << "2" << "10" << "14,6" << "8" << "669" << "3,5" << true;
    QTest::newRow("no thickness, reading 10") << "500" << "0" << "10" << "14,6" << "10" << "545" << "1,1" << true;
    QTest::newRow("the expected reading 13") << "500" << "2" << "13" << "14,6" << "11" << "500,05" << "0" << false;
    // The radius reached equals the target, yet the unrounded sum gives 0,1.
    QTest::newRow("target 154") << "154" << "0" << "59,26" << "43,9" << "59,26" << "154" << "0,1" << true;
    // clang-format on
}

void BendingTest::correction()
{
    QFETCH(QString, target);
    QFETCH(QString, thickness);
    QFETCH(QString, reading);
    QFETCH(QString, setting);
    QFETCH(QString, net);
    QFETCH(QString, reached);
    QFETCH(QString, correction);
    QFETCH(bool, red);
    standardJob(thickness);
    confirmRadius(target);
    QCOMPARE(text(kMain, jobfield::kSetting), setting);

    measure(reading);
    QCOMPARE(text(kMain, jobfield::kReading), net);
    QCOMPARE(text(kMain, jobfield::kRadiusReached), reached);
    QCOMPARE(text(kMain, jobfield::kCorrection), correction);
    QCOMPARE(correctionIsRed(), red);
    QVERIFY(correctionHasNormalColour() != red);
    for (const char* name : {jobfield::kRadiusReachedLabel, jobfield::kRadiusReached, jobfield::kCorrectionLabel})
        QVERIFY2(visible(name), name);

    // The same piece gives the same radius and correction: the net reading
    // is not reduced by the thickness a second time.
    click(kMain, QStringLiteral("radius"));
    QCOMPARE(text(kMain, jobfield::kReading), net);
    QCOMPARE(text(kMain, jobfield::kRadiusReached), reached);
    QCOMPARE(text(kMain, jobfield::kCorrection), correction);
}

void BendingTest::refusedReadingChangesNothing_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<QString>("thickness");
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("notice");
    const QString reading = kRefusedReading;
    const QString arcMeter = QStringLiteral("Prego indicare archimetro!");
    QTest::newRow("equal to the thickness") << "2" << "2" << reading;
    QTest::newRow("below the thickness") << "2" << "1,5" << reading;
    QTest::newRow("zero without thickness") << "0" << "0" << reading;
    QTest::newRow("empty") << "2" << "" << reading;
    QTest::newRow("not a number") << "2" << "dodici" << reading;
    QTest::newRow("thickness not a number") << "x" << "12" << arcMeter;
    QTest::newRow("thickness emptied") << "" << "12" << arcMeter;
    // clang-format on
}

void BendingTest::refusedReadingChangesNothing()
{
    QFETCH(QString, thickness);
    QFETCH(QString, reading);
    QFETCH(QString, notice);
    standardJob();
    confirmRadius(QStringLiteral("500"));
    measure(QStringLiteral("12"));  // an earlier correction, 1,1 in red
    setText(kMain, jobfield::kThickness, thickness);
    type(kMain, jobfield::kReading, reading);
    const Snapshot before = results();

    click(kMain, QStringLiteral("radius"));
    QCOMPARE(noticeText(), notice);
    QCOMPARE(results(), before);
    QVERIFY(correctionIsRed());
}

void BendingTest::uncomputableResultsAreEmptied_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<QString>("field");  // changed after the setting was confirmed
    QTest::addColumn<QString>("fieldText");
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("reached");
    // The smallest radius this arc meter can measure is too small for a
    // machine whose lower rolls are 500 apart.
    QTest::newRow("radius too small for the machine") << jobfield::kSpan << "500" << "102" << "140";
    QTest::newRow("machine not readable") << jobfield::kSpan << "" << "12" << "545";
    QTest::newRow("no single-pass setting") << jobfield::kSetting << "" << "12" << "545";
    QTest::newRow("material not readable") << jobfield::kMaterial << "abc" << "12" << "";
    // clang-format on
}

void BendingTest::uncomputableResultsAreEmptied()
{
    QFETCH(QString, field);
    QFETCH(QString, fieldText);
    QFETCH(QString, reading);
    QFETCH(QString, reached);
    standardJob();
    confirmRadius(QStringLiteral("500"));
    measure(QStringLiteral("10"));  // an earlier correction, 3,5 in red, radius 669
    QCOMPARE(text(kMain, jobfield::kCorrection), QStringLiteral("3,5"));

    setText(kMain, field, fieldText);
    measure(reading);
    QCOMPARE(text(kMain, jobfield::kRadiusReached), reached);
    QCOMPARE(text(kMain, jobfield::kCorrection), QString());
    QVERIFY(correctionHasNormalColour());
    QVERIFY(visible(jobfield::kCorrectionLabel));
}

void BendingTest::thicknessDeductedFromEveryNewReading()
{
    standardJob();
    confirmRadius(QStringLiteral("500"));
    measure(QStringLiteral("12"));
    QCOMPARE(text(kMain, jobfield::kReading), QStringLiteral("10"));

    // A new reading typed by the operator.
    measure(QStringLiteral("12"));
    QCOMPARE(text(kMain, jobfield::kReading), QStringLiteral("10"));
    QCOMPARE(text(kMain, jobfield::kRadiusReached), QStringLiteral("545"));

    // The reading written by "indicazione freccia" for the radius reached.
    click(kMain, QStringLiteral("messwert"));
    QCOMPARE(text(kMain, jobfield::kReading), QStringLiteral("12"));
    click(kMain, QStringLiteral("radius"));
    QCOMPARE(text(kMain, jobfield::kReading), QStringLiteral("10"));
    QCOMPARE(text(kMain, jobfield::kCorrection), QStringLiteral("1,1"));

    // A new setting whose expected reading happens to be the very text the
    // correction left in txtmw: it is a gross reading all the same.
    measure(QStringLiteral("13"));
    QCOMPARE(text(kMain, jobfield::kReading), QStringLiteral("11"));
    confirmRadius(QStringLiteral("600,06"));
    QCOMPARE(text(kMain, jobfield::kReading), QStringLiteral("11"));
    click(kMain, QStringLiteral("radius"));
    QCOMPARE(text(kMain, jobfield::kReading), QStringLiteral("9"));
    QCOMPARE(text(kMain, jobfield::kRadiusReached), QStringLiteral("600,06"));
}

void BendingTest::correctionColourFollowsValue()
{
    standardJob();
    QVERIFY(correctionHasNormalColour());
    confirmRadius(QStringLiteral("500"));
    measure(QStringLiteral("12"));
    QVERIFY(correctionIsRed());
    measure(QStringLiteral("13"));
    QCOMPARE(text(kMain, jobfield::kCorrection), QStringLiteral("0"));
    QVERIFY(correctionHasNormalColour());
    measure(QStringLiteral("12"));
    QVERIFY(correctionIsRed());

    click(kMain, QStringLiteral("Command1"));  // "NUOVO"
    QCOMPARE(text(kMain, jobfield::kCorrection), QString());
    QVERIFY(correctionHasNormalColour());
}

// A correction belongs to the setting it was computed for: whatever changes
// the text of txtdz takes it away, red colour included.
void BendingTest::newSettingEmptiesCorrection_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("another radius confirmed") << "radius 800";
    QTest::newRow("the same radius confirmed again") << "radius 500";
    QTest::newRow("the operator typing in the setting") << "typing";
}

void BendingTest::newSettingEmptiesCorrection()
{
    QFETCH(QString, change);
    standardJob();
    confirmRadius(QStringLiteral("500"));
    measure(QStringLiteral("12"));
    QCOMPARE(text(kMain, jobfield::kCorrection), QStringLiteral("1,1"));
    QVERIFY(correctionIsRed());

    if (change.startsWith(QLatin1String("radius "))) {
        confirmRadius(change.mid(7));
    } else {
        QLineEdit* setting = field(kMain, jobfield::kSetting);
        QTest::mouseClick(setting, Qt::LeftButton);
        QTest::keyClick(setting, Qt::Key_End);
        QTest::keyClick(setting, Qt::Key_5);
        QCOMPARE(setting->text(), QStringLiteral("14,65"));
    }
    QCOMPARE(text(kMain, jobfield::kCorrection), QString());
    QVERIFY(correctionHasNormalColour());
}

// The correction is the change still needed to reach the target: after a
// setting that allowed for springback (a suggestion applied, a correction
// followed) it does not count that springback a second time.
void BendingTest::correctionAfterAnotherSetting_data()
{
    QTest::addColumn<QString>("setting");  // typed over the target's 14,6
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("correction");
    QTest::newRow("suggestion applied, piece on target") << "15,7"
                                                         << "13"
                                                         << "0";
    QTest::newRow("suggestion applied, piece open") << "15,7"
                                                    << "12"
                                                    << "1,1";
    QTest::newRow("the infeed's own setting") << "14,6"
                                              << "12"
                                              << "1,1";
}

void BendingTest::correctionAfterAnotherSetting()
{
    QFETCH(QString, setting);
    QFETCH(QString, reading);
    QFETCH(QString, correction);
    standardJob();
    confirmRadius(QStringLiteral("500"));
    type(kMain, jobfield::kSetting, setting);
    measure(reading);
    QCOMPARE(text(kMain, jobfield::kCorrection), correction);
    QCOMPARE(text(kMain, jobfield::kSetting), setting);
}

// "applica rettifica" adds the correction to the setting as if typed: the
// expected reading follows, the correction goes with its label, the focus
// stays.
void BendingTest::applyCorrection()
{
    QPushButton* apply = button(kMain, QStringLiteral("applicarett"));
    QVERIFY(apply);
    QCOMPARE(apply->text(), QStringLiteral("applica rettifica"));
    QCOMPARE(apply->geometry(),
             QRect(twipsToPixels(3360), twipsToPixels(6600), twipsToPixels(2175), twipsToPixels(375)));
    QCOMPARE(apply->palette().color(QPalette::Button), QColor(255, 255, 192));
    QVERIFY(apply->isVisible());
    QVERIFY(!apply->isEnabled());

    standardJob();
    confirmRadius(QStringLiteral("500"));
    QVERIFY(!apply->isEnabled());
    measure(QStringLiteral("12"));
    QCOMPARE(text(kMain, jobfield::kCorrection), QStringLiteral("1,1"));
    QVERIFY(apply->isEnabled());
    QWidget* focus = field(kMain, jobfield::kReading);  // ready for the next reading
    QTest::mouseClick(focus, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), focus);

    click(kMain, QStringLiteral("applicarett"));
    QCOMPARE(text(kMain, jobfield::kSetting), QStringLiteral("15,7"));
    QVERIFY(field(kMain, jobfield::kSetting)->isModified());
    QCOMPARE(text(kMain, jobfield::kCorrection), QString());
    QVERIFY(!visible(jobfield::kCorrectionLabel));
    QCOMPARE(text(kMain, jobfield::kReading), QStringLiteral("13"));
    QCOMPARE(text(kMain, jobfield::kRadiusReached), QStringLiteral("500"));
    QCOMPARE(QApplication::focusWidget(), focus);
    QVERIFY(!apply->isEnabled());

    // The next piece lands on the target: nothing more to change.
    measure(QStringLiteral("13"));
    QCOMPARE(text(kMain, jobfield::kCorrection), QStringLiteral("0"));
    QVERIFY(visible(jobfield::kCorrectionLabel));
    QVERIFY(!apply->isEnabled());
    // Reached by Tab right after the correction's button.
    QWidget* next = button(kMain, QStringLiteral("radius"))->nextInFocusChain();
    while (!(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    QCOMPARE(next, static_cast<QWidget*>(apply));
}

// ---- the operator's whole job -----------------------------------------------

void BendingTest::wholeJob()
{
    standardJob();
    QVERIFY(!isOpen(kDialog));

    click(kMain, QStringLiteral("zustellung"));
    QVERIFY(isShown(kDialog));
    type(kDialog, QStringLiteral("radius"), QStringLiteral("500"));
    click(kDialog, QStringLiteral("Command1"));
    settle();
    QVERIFY(!isOpen(kDialog));
    QCOMPARE(text(kMain, jobfield::kRadius), QStringLiteral("500"));
    QCOMPARE(text(kMain, jobfield::kMultiPass), QStringLiteral("20,5"));
    QCOMPARE(text(kMain, jobfield::kSetting), QStringLiteral("14,6"));
    QCOMPARE(text(kMain, jobfield::kReading), QStringLiteral("13"));

    // Clicking into the reading selects the expected one; typing replaces it.
    type(kMain, jobfield::kReading, QStringLiteral("12"));
    QCOMPARE(text(kMain, jobfield::kReading), QStringLiteral("12"));
    click(kMain, QStringLiteral("radius"));

    QCOMPARE(text(kMain, jobfield::kReading), QStringLiteral("10"));
    QCOMPARE(text(kMain, jobfield::kRadiusReached), QStringLiteral("545"));
    QCOMPARE(text(kMain, jobfield::kCorrection), QStringLiteral("1,1"));
    QVERIFY(correctionIsRed());
    QVERIFY(visible(jobfield::kCorrectionLabel));
    QVERIFY(!isOpen(QStringLiteral("hinweis")));
}

QTEST_MAIN(BendingTest)
#include "tst_bending.moc"
