/*
 * Lays out the main window as one table of controls, draws its button pictures and handles the two
 * buttons that act on the whole program: emptying the job and ending. The table goes to the Form
 * base class, which builds the widgets, so the handlers here reach them by object name. Both
 * handlers also draw on the shell: it supplies the further steps that clear a job, the checks that
 * may stop the program from ending, and the list of open windows. Ending runs in a fixed order:
 * checks, closing the windows, messages still unread, then the shell's own end.
 */
#include "shell/mainwindow.h"

#include "core/steps.h"
#include "shell/buttonart.h"
#include "shell/jobfields.h"
#include "shell/shell.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>

namespace {

// The name given here is also the one endProgram asks the window list for, so the two must change
// together. The size is in twips: 11880 / 1440 is 8.25 inches, or 792 pixels at 96 pixels per
// inch. The window covers the work area, but the controls keep the places this size was designed
// for.
const FormSettings kSettings{"Eingang", QStringLiteral("VELMORA"), 11880, 8124, QColor(0, 0, 255), -1, -1, true};

// Base-data fields: locked, borderless, right-aligned on the panel's blue.
#define VALUE "locked flat right bg=192,192,255"

// A control with a parent is placed relative to that panel: txtmat at 2040 in Frame1, which starts
// at 120, stands 2160 twips from the window's left edge. VALUE joins its neighbouring literals at
// compile time, so a style added after it must begin with a space and one before it must end with
// one, or two words run together. Fields without "locked", such as txtabzug, txtdz and txts, can
// be edited by the operator. The tab numbers, not the order of the rows, set the keyboard order:
// messwert (7) comes before radius (8).
const std::vector<Control> kControls = {
    // Base data, "DATI INIZIALI"
    {Kind::Panel, "Frame1", "", 120, 1800, 2895, 2775, "bg=192,192,255"},
    {Kind::Label, "Label1", "DATI INIZIALI", 120, 120, 2535, 255, "center pt=9.6 bold underline", "Frame1"},
    {Kind::Label, jobfield::kMaterialLabel, "materiale mm.:", 120, 480, 1095, 255, "hidden", "Frame1"},
    {Kind::Field, jobfield::kMaterial, "", 2040, 480, 735, 285, VALUE, "Frame1"},
    {Kind::Label, jobfield::kSpanLabel, "interasse alberi / mm.:", 120, 960, 1695, 255, "hidden", "Frame1"},
    {Kind::Field, jobfield::kSpan, "", 2040, 960, 735, 285, VALUE, "Frame1"},
    {Kind::Label, jobfield::kRollLabel, "raggio rulli / mm.:", 120, 1440, 1575, 255, "hidden", "Frame1"},
    {Kind::Field, jobfield::kRoll, "", 1920, 1440, 855, 285, VALUE, "Frame1"},
    {Kind::Label, jobfield::kChordLabel, "corda dell'archimetro:", 120, 1920, 1695, 255, "hidden", "Frame1"},
    {Kind::Field, jobfield::kChord, "", 1800, 1920, 975, 285, VALUE, "Frame1"},
    {Kind::Label, jobfield::kThicknessLabel, "spessore archimetro:", 120, 2280, 1455, 375, "hidden wrap", "Frame1"},
    {Kind::Field, jobfield::kThickness, "", 1800, 2280, 975, 285, "flat right bg=192,192,255", "Frame1"},

    // Results, "RISULTATO"
    {Kind::Panel, "Frame2", "", 3360, 1800, 4455, 4695, "bg=192,192,255"},
    {Kind::Label, "Label2", "RISULTATO", 240, 120, 4095, 375, "center pt=12 bold underline", "Frame2"},
    {Kind::Label, jobfield::kRadiusLabel, "raggio di curvatura mm.:", 240, 480, 1935, 255, "hidden", "Frame2"},
    {Kind::Field, jobfield::kRadius, "", 3120, 480, 1095, 285, VALUE " pt=12 bold", "Frame2"},
    {Kind::Label, jobfield::kSettingLabel, "impostazione passata unica mm.:", 240, 840, 2175, 375, "hidden wrap",
     "Frame2"},
    {Kind::Field, jobfield::kSetting, "", 3120, 840, 1095, 405,
     "flat right bg=192,192,255 fg=255,255,0 pt=13.8 bold underline", "Frame2"},
    {Kind::Label, jobfield::kMultiPassLabel, "impostazione passata multipla mm.:", 240, 1320, 2175, 375, "hidden wrap",
     "Frame2"},
    {Kind::Field, jobfield::kMultiPass, "", 3120, 1440, 1095, 375, "flat right bg=192,192,255 pt=12 bold underline",
     "Frame2"},
    {Kind::Label, jobfield::kRadiusReachedLabel, "raggio con misura attuale:", 240, 2040, 2415, 375, "hidden",
     "Frame2"},
    {Kind::Field, jobfield::kRadiusReached, "", 2880, 2040, 1335, 405,
     "hidden right bg=window fg=windowtext pt=13.8 bold selectall enter=messwert", "Frame2"},
    {Kind::Label, jobfield::kReadingLabel, "misura rilevata / mm.:", 240, 2760, 1935, 255, "hidden", "Frame2",
     QStringLiteral("inserire il valore misurato con il calibro e cliccare su \"rettifica discesa rullo centrale\"")},
    {Kind::Field, jobfield::kReading, "", 3120, 2640, 1095, 375,
     "hidden right bg=window fg=windowtext pt=13.8 bold selectall enter=radius", "Frame2"},
    {Kind::Label, jobfield::kCorrectionLabel, "rettifica rullo centrale di mm:", 240, 3240, 2175, 255, "hidden",
     "Frame2"},
    {Kind::Field, jobfield::kCorrection, "", 3120, 3120, 1095, 375, VALUE " pt=13.8 bold", "Frame2"},
    {Kind::Label, jobfield::kRotationLabel, "rotazione°:", 240, 3720, 975, 255, "hidden bg=192,192,255", "Frame2"},
    {Kind::Field, jobfield::kRotation, "", 1200, 3720, 495, 285, "hidden locked flat center bg=192,192,255 pt=12 bold",
     "Frame2"},
    {Kind::Label, jobfield::kRotationLengthLabel, "lunghezza / mm.:", 1680, 3720, 1455, 255,
     "hidden center bg=192,192,255", "Frame2"},
    {Kind::Field, jobfield::kRotationLength, "", 3240, 3720, 975, 285,
     "hidden locked flat center bg=192,192,255 pt=12 bold", "Frame2"},
    {Kind::Label, jobfield::kPipeLengthLabel, "lunghezza tubo totale mm.:", 240, 4200, 2655, 255, "hidden", "Frame2"},
    {Kind::Field, jobfield::kPipeLength, "", 3360, 4200, 855, 285, "hidden " VALUE " pt=9.6 bold", "Frame2"},

    // Buttons
    {Kind::Button, "material", "dati materiale", 120, 120, 1575, 1335, "bg=window tab=0"},
    {Kind::Button, "maschine", "macchina", 1800, 120, 1575, 1335, "bg=window tab=1"},
    {Kind::Button, "rolle", "rulli", 3480, 120, 1575, 1335, "bg=window tab=2"},
    {Kind::Button, "werkzeug", "scelta / manutenzione archimetro", 5160, 120, 1575, 1335, "bg=window tab=3"},
    {Kind::Button, "zustellung", "impostazione discesa rullo centrale", 8400, 120, 1575, 1335, "bg=window tab=4", "",
     QStringLiteral("per calcolo scala elicoidale inserire i dati nell' apposita tabella \"calcolo elicoide\"")},
    {Kind::Button, "wendel", "calcolo elicoide", 10080, 120, 1575, 1335, "bg=window tab=5"},
    {Kind::Button, "radius", "rettifica discesa rullo centrale (calcolo raggio)", 8400, 1560, 1575, 1335,
     "bg=255,192,192 tab=8"},
    {Kind::Button, "Command2", "stampare", 10080, 1560, 1575, 1335, "bg=window tab=9"},
    {Kind::Button, "messwert", "indicazione freccia", 8400, 3000, 1575, 1335, "bg=255,255,192 tab=7", "",
     QStringLiteral("inserire raggio desiderato per ottenere la misura della freccia")},
    {Kind::Button,
     "ende",
     "fine",
     10080,
     3000,
     1575,
     1335,
     "bg=window tab=11",
     "",
     {},
     QStringLiteral("chiude tutte le finestre e termina il programma")},
    {Kind::Button,
     "Command1",
     "NUOVO",
     8640,
     4440,
     975,
     855,
     "bg=0,255,0 pt=9.6 bold tab=10",
     "",
     {},
     QStringLiteral("svuota tutti i campi per un nuovo lavoro")},
};

#undef VALUE

}  // namespace

MainWindow::MainWindow(Shell& shell) : Form(kSettings, kControls), shell_(shell)
{
    // The base class has built every control by now, so the lookups by name below can succeed; a
    // name missing from the table would throw std::logic_error here.
    setWindowIcon(windowIconArt());
    // Each name serves twice, as the button's object name and as the key of its drawing. Command1
    // is not in the list and shows its caption alone.
    for (const char* name : {"material", "maschine", "rolle", "werkzeug", "zustellung", "wendel", "radius", "Command2",
                             "messwert", "ende"})
        setPicture(name, buttonArt(name));
    // Passing this as the context ends the connection with the window, so the lambda cannot run on
    // a destroyed object.
    connect(button("Command1"), &QPushButton::clicked, this, [this] { clearJob(); });
    connect(button("ende"), &QPushButton::clicked, this, [this] { endProgram(); });
}

// "NUOVO": back to an empty job. Emptying txtdz runs its change handling,
// which shows the reading's fields; the steps after it hide them again. The
// parts' own steps come last (the helix part closes its window).
void MainWindow::clearJob()
{
    // One runner takes all the steps, those of the other parts included.
    Steps step;
    // For the base data it is enough to hide the label and empty the field: the field is flat and
    // has the panel's own colour, so it leaves no visible box.
    step([&] { hide(jobfield::kMaterialLabel); });
    step([&] { setText(jobfield::kMaterial, {}); });
    step([&] { hide(jobfield::kSpanLabel); });
    step([&] { setText(jobfield::kSpan, {}); });
    step([&] { hide(jobfield::kRollLabel); });
    step([&] { setText(jobfield::kRoll, {}); });
    step([&] { hide(jobfield::kRadiusLabel); });
    step([&] { setText(jobfield::kRadius, {}); });
    step([&] { hide(jobfield::kChordLabel); });
    step([&] { setText(jobfield::kChord, {}); });
    step([&] { hide(jobfield::kThicknessLabel); });
    step([&] { setText(jobfield::kThickness, {}); });
    step([&] { hide(jobfield::kSettingLabel); });
    step([&] { hide(jobfield::kMultiPassLabel); });
    // Must stay ahead of the steps that hide the reading's fields and labels, or its change
    // handling would leave them showing in an empty job.
    step([&] { setText(jobfield::kSetting, {}); });
    step([&] { setText(jobfield::kMultiPass, {}); });
    step([&] { hide(jobfield::kRadiusReachedLabel); });
    step([&] { hide(jobfield::kReadingLabel); });
    // This field and the reading's have a border and the system window colour, so they would stand
    // out as empty boxes; the fields themselves are hidden, not just their labels.
    step([&] { hide(jobfield::kRadiusReached); });
    step([&] { setText(jobfield::kRadiusReached, {}); });
    step([&] { hide(jobfield::kReading); });
    step([&] { setText(jobfield::kReading, {}); });
    step([&] { hide(jobfield::kRotationLabel); });
    step([&] { hide(jobfield::kRotationLengthLabel); });
    step([&] { hide(jobfield::kRotation); });
    step([&] { setText(jobfield::kRotation, {}); });
    step([&] { hide(jobfield::kRotationLength); });
    step([&] { setText(jobfield::kRotationLength, {}); });
    step([&] { hide(jobfield::kPipeLengthLabel); });
    step([&] { setText(jobfield::kPipeLength, {}); });
    step([&] { hide(jobfield::kCorrectionLabel); });
    step([&] { setText(jobfield::kCorrection, {}); });
    for (const std::function<void()>& clear : shell_.newJobSteps())
        step(clear);
}

// "fine": once the parts have nothing left to ask (a piece that would be
// lost), closes every window, the main window last, which ends the program.
void MainWindow::endProgram()
{
    // The first check that answers false ends the attempt: with three checks and a refusal from
    // the second, the third is not asked. No window has been closed at that point, so the operator
    // can simply carry on.
    for (const std::function<bool()>& check : shell_.endChecks())
        if (!check())
            return;
    // Closing must not delete this window, since the lines after it still use its child messages
    // and shell_.
    shell_.windows().closeAll();
    // The main window is the last to close: the program ends with it.
    if (shell_.windows().isOpen(QStringLiteral("Eingang")))
        return;
    // Has to come before the shell's end, because it waits for the operator.
    readLeftMessages();
    shell_.end();
}

// A message still open above the main window (a save a store refused as
// its dialog closed, now or earlier) would end unread with it. Each is shown
// once more on its own, and the program waits until the operator closes it.
void MainWindow::readLeftMessages()
{
    // Showing a message runs an event loop, in which other messages of the list may be closed and
    // deleted. A QPointer turns null when that happens, where a plain pointer would dangle.
    QList<QPointer<QMessageBox>> messages;
    for (QMessageBox* m : findChildren<QMessageBox*>(Qt::FindDirectChildrenOnly))
        messages << m;
    for (const QPointer<QMessageBox>& message : messages) {
        // Null means the box has been deleted; hidden means it was closed but still exists.
        if (!message || message->isHidden())  // closed by the operator already
            continue;
        // Detaches the box from the closed main window. The flags are passed along because
        // setParent without them would reset them, and the box would lose its dialog frame.
        // Changing the parent also hides the box.
        message->setParent(nullptr, message->windowFlags());
        // A new modality takes effect only when a window is next shown, so it is set while the box
        // is hidden, before exec shows it again.
        message->setWindowModality(Qt::ApplicationModal);
        message->exec();
        // Without a parent nothing else would free the box. If closing has already deleted it, the
        // pointer is null and delete does nothing.
        delete message.data();  // if closing it has not deleted it
    }
}
