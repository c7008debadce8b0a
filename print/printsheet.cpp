#include "print/printsheet.h"

#include "core/steps.h"
#include "helix/helix.h"
#include "shell/jobfields.h"
#include "shell/shell.h"

#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <QPicture>
#include <QPrinter>

namespace {

const FormSettings kSettings{"frmdruck", QStringLiteral("STAMPA"), 5712, 6672, QColor(192, 192, 255)};

// Value fields look like printed values: locked, borderless, light blue.
#define VALUE "locked flat right bg=192,192,255"

const std::vector<Control> kControls = {
    {Kind::Label, "Label1", "ordine:", 600, 480, 1695, 255},
    // Enter, once the order number is typed, prints, as "stampa" does.
    {Kind::Field, "auftrag", "", 2400, 480, 1575, 285, "max=12 text enter=Command2 tab=0"},
    {Kind::Label, "Label2", "diametro materiale", 600, 960, 1695, 255},
    {Kind::Field, "material", "", 2520, 960, 975, 285, VALUE " tab=1"},
    {Kind::Label, "Label3", "macchina", 600, 1440, 1695, 255},
    {Kind::Field, "maschine", "", 2520, 1440, 975, 285, VALUE " tab=2"},
    {Kind::Label, "Label5", "rulli", 600, 1920, 1695, 255},
    {Kind::Field, "werkzeug", "", 2520, 1920, 975, 285, VALUE " tab=3"},
    {Kind::Label, "Label4", "archimetro", 600, 2400, 1695, 255},
    {Kind::Field, "messwkz", "", 2520, 2400, 975, 285, VALUE " tab=4", "", {}, QStringLiteral("corda dell'archimetro")},
    {Kind::Label, "Label11", "X", 3840, 2400, 375, 375, "center pt=13.8 bold"},
    {Kind::Field,
     "abzug",
     "",
     4440,
     2400,
     615,
     285,
     VALUE " label=Label4 tab=11",
     "",
     {},
     QStringLiteral("spessore dell'archimetro")},
    {Kind::Label, "Label6", "raggio curvatura", 600, 2880, 1695, 255},
    {Kind::Field, "radius", "", 2520, 2880, 975, 285, VALUE " tab=5"},
    {Kind::Label, "Label12", "raggio necessario per sviluppo elicoide", 240, 3360, 2895, 255},
    {Kind::Field, "spiralrd", "", 3360, 3360, 1095, 285, "flat right bg=192,192,255 tab=13"},
    {Kind::Label, "Label8", "valore da impostare", 600, 3840, 1695, 255},
    {Kind::Field, "zustellung", "", 2520, 3840, 975, 285, VALUE " tab=6"},
    {Kind::Label, "Label7", "misura rilevata", 600, 4320, 1695, 255},
    {Kind::Field, "messwert", "", 2520, 4320, 975, 285, VALUE " tab=7"},
    {Kind::Label, "Label9", "rotazione gradi°", 600, 4800, 1695, 255},
    {Kind::Field, "verdrehung", "", 2520, 4800, 975, 285, VALUE " tab=8"},
    // Slightly smaller type: the caption must fit in the stand-in sans-serif font.
    {Kind::Label, "Label10", "rotazione lunghezza mm.:", 480, 5280, 1815, 255, "pt=7.8"},
    {Kind::Field, "verdrlaenge", "", 2520, 5280, 975, 285, VALUE " tab=9"},
    {Kind::Button, "Command1", "interrompi", 4080, 5160, 1335, 255, "bg=255,0,0 tab=10"},
    {Kind::Button, "Command2", "stampa", 4080, 5640, 1335, 255, "bg=0,255,0 tab=12"},
};

#undef VALUE

}  // namespace

PrintSheet::PrintSheet(Shell& shell, PageNotesSource notes)
    : Form(kSettings, kControls), shell_(shell), notes_(std::move(notes))
{
    connect(field("auftrag"), &Field::gotFocus, this, [this] { fillFromJob(); });
    connect(button("Command1"), &QPushButton::clicked, this, [this] { cancel(); });
    connect(button("Command2"), &QPushButton::clicked, this, [this] { print(); });
}

void PrintSheet::setPrinterChooser(PrinterChooser c) { ::setPrinterChooser(std::move(c)); }

bool PrintSheet::askForPrinter(QPrinter& printer, QWidget* parent) { return ::askForPrinter(printer, parent); }

QString PrintSheet::defaultPrintFile(const QString& orderNumber)
{
    // The order number is typed by the operator: keep it from naming another
    // folder or a file name the system refuses.
    QString name;
    for (const QChar c : orderNumber.trimmed())
        name += (c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('_'))
                    ? c
                    : QLatin1Char('_');
    const QString file =
        name.trimmed().isEmpty() ? QStringLiteral("stampa.pdf") : QStringLiteral("ordine %1.pdf").arg(name.trimmed());
    return QDir::current().absoluteFilePath(file);
}

// Copies the job's values onto the sheet, each text as it stands.
void PrintSheet::fillFromJob()
{
    Form& main = shell_.main();
    Steps step;
    step([&] { setText("material", main.text(jobfield::kMaterial)); });
    step([&] { setText("maschine", main.text(jobfield::kSpan)); });
    step([&] { setText("radius", main.text(jobfield::kRadius)); });
    step([&] { setText("zustellung", main.text(jobfield::kSetting)); });
    step([&] { setText("messwkz", main.text(jobfield::kChord)); });
    step([&] { setText("messwert", main.text(jobfield::kReading)); });
    step([&] { setText("werkzeug", main.text(jobfield::kRoll)); });
    step([&] { setText("verdrehung", main.text(jobfield::kRotation)); });
    step([&] { setText("verdrlaenge", main.text(jobfield::kRotationLength)); });
    step([&] { setText("abzug", main.text(jobfield::kThickness)); });
    step([&] { setText("spiralrd", helixRadius(shell_)); });
}

// "interrompi": back to the main window; the sheet and its order number go.
void PrintSheet::cancel()
{
    Steps step;
    step([&] { shell_.main().present(); });
    step([&] { shell_.windows().close(QStringLiteral("frmdruck")); });
}

// "stampa": asks for a printer, prints the sheet as shown, white and without
// its buttons, and closes it; cancelling prints nothing. A print that fails
// leaves the sheet open as it was, order number included, and says why.
void PrintSheet::print()
{
    Steps step;
    QPrinter printer(QPrinter::HighResolution);
    bool chosen = false;
    step([&] { printer.setDocName(QStringLiteral("ordine %1").arg(text("auftrag")).trimmed()); });
    step([&] { chosen = choosePrinter(printer, this, defaultPrintFile(text("auftrag"))); });
    if (chosen) {
        step([&] { setBackground(Qt::white); });
        step([&] { hide("Command1"); });
        step([&] { hide("Command2"); });
        if (!step([&] { printImage(printer); })) {
            step([&] { setBackground(kSettings.background); });
            step([&] { show("Command1"); });
            step([&] { show("Command2"); });
            step([&] { tellPrintFailed(); });
            return;
        }
    }
    step([&] { shell_.windows().close(QStringLiteral("frmdruck")); });
}

void PrintSheet::tellPrintFailed()
{
    auto* message = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                    QStringLiteral("La stampa non è riuscita: %1.\n"
                                                   "Il foglio resta aperto per stampare di nuovo.")
                                        .arg(printFailure_),
                                    QMessageBox::Ok, this);
    message->setObjectName(QStringLiteral("printMessage"));
    message->setWindowModality(Qt::NonModal);
    message->setAttribute(Qt::WA_DeleteOnClose);
    message->show();
}

// The sheet's client area at its own size, drawn as text and shapes so that
// it stays sharp on paper, and below it across the page the date, the
// material, the drawing of the job, the arc and the suggestion. The page is
// first recorded as a picture: painted straight onto a printer, a window
// would come out as a bitmap. A picture keeps the screen's resolution and is
// scaled to the printer's on playback.
void PrintSheet::printImage(QPrinter& printer)
{
    if (QWidget* focused = focusWidget())
        focused->clearFocus();  // no caret on paper
    QPicture picture;
    QPainter recorder(&picture);
    // Nothing on paper is drawn through: a queue that turns the page into
    // PostScript would print a page with any transparency on it as one
    // picture. The style draws the order field's border with a faint
    // shadow; the field is drawn flat and its border as an opaque line.
    Field* order = field("auftrag");
    const bool framed = order->hasFrame();
    order->setFrame(false);
    render(&recorder, QPoint(), QRegion(rect()), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    order->setFrame(framed);
    if (framed) {
        recorder.setPen(QPen(palette().color(QPalette::Window).darker(140), 1));
        recorder.setBrush(Qt::NoBrush);
        recorder.drawRect(QRect(order->mapTo(this, QPoint(0, 0)), order->size()).adjusted(0, 0, -1, -1));
    }
    const QRectF page = pictureArea(printer);
    const double gap = twipsToPixels(240);
    const QRectF below(0, height() + gap, page.width(), page.height() - height() - 2 * gap);
    paintPageExtras(recorder, below, pageExtras(shell_, notes_ ? notes_() : PageNotes{}));
    recorder.end();
    printFailure_ = printPictures(printer, {picture});
    if (!printFailure_.isEmpty())
        failStep();
}
