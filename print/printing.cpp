/*
 * Pages recorded as QPicture objects are played onto a QPrinter, which the operator picks through
 * a replaceable chooser. choosePrinter prepares the printer and runs the chooser; printPictures
 * then goes by how the printer is set, sending a named PDF through printToFile and other output
 * straight to play. Failures come back as text, so an empty string means success.
 */
#include "print/printing.h"

#include "core/files.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QPainter>
#include <QPicture>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStorageInfo>

#include <unistd.h>

namespace {

// Keeps a control of Qt's printer dialog disabled. With CUPS the dialog
// offers a page range whatever its options say, and enables it again when it
// shows and when another printer is chosen.
class KeepDisabled : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Disabling the widget raises EnabledChange once more; that second pass finds it already
        // disabled, which ends the recursion.
        if (event->type() == QEvent::EnabledChange)
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->isEnabled())
                w->setEnabled(false);
        return false;
    }
};

PrinterChooser& chooser()
{
    // Built on first use and returned by reference, so setPrinterChooser replaces the very object
    // that choosePrinter calls.
    static PrinterChooser c = &askForPrinter;
    return c;
}

// Plays the pictures, a page each; false when the printer refused them.
bool play(QPrinter& printer, const std::vector<QPicture>& pages)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // The painter starts on the first page, so three pictures need only two newPage calls.
        if (i > 0 && !printer.newPage())
            return false;
        painter.drawPicture(0, 0, pages[i]);
    }
    return painter.end();
}

// A PDF file that was written to its end and reached the disk.
bool isWholePdf(const QString& file)
{
    QFile pdf(file);
    // Nothing is written here, but the same handle is used for fsync below. The size check keeps
    // the later seek to 16 bytes before the end from going negative.
    if (!pdf.open(QIODevice::ReadWrite) || pdf.size() < 16)
        return false;
    const QByteArray head = pdf.read(5);
    pdf.seek(pdf.size() - 16);
    const QByteArray tail = pdf.read(16);
    pdf.flush();
    return head == "%PDF-" && tail.contains("%%EOF") && ::fsync(pdf.handle()) == 0;
}

QString printToFile(QPrinter& printer, const std::vector<QPicture>& pages)
{
    const QString file = printer.outputFileName();
    const QString shown = QDir::toNativeSeparators(file);
    removeLeftoverFiles(file);
    const QString temporary = reserveTemporaryFile(file);
    if (temporary.isEmpty())
        return QStringLiteral("il file \"%1\" non può essere scritto").arg(shown);
    // The printer carries the temporary name only while playing; its own name is put back whether
    // or not that succeeded.
    printer.setOutputFileName(temporary);
    const bool played = play(printer, pages);
    printer.setOutputFileName(file);
    // The order matters: each test runs only if the one before it passed, so publishFile never
    // receives a file that failed the check.
    if (played && isWholePdf(temporary) && publishFile(temporary, file, true))
        return {};
    QFile::remove(temporary);
    return QStorageInfo(QFileInfo(temporary).absolutePath()).bytesAvailable() == 0
               ? QStringLiteral("il disco è pieno, il file \"%1\" non è stato scritto").arg(shown)
               : QStringLiteral("il file \"%1\" non è stato scritto per intero").arg(shown);
}

}  // namespace

bool askForPrinter(QPrinter& printer, QWidget* parent)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Drucken"));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    auto* keeper = new KeepDisabled(&dialog);
    for (const char* name : {"printRange", "from", "to", "pagesRadioButton", "pagesLineEdit"}) {
        if (QWidget* w = dialog.findChild<QWidget*>(QString::fromLatin1(name))) {
            // Disabled by hand first, because the filter reacts only to later changes. A name the
            // dialog does not have is skipped.
            w->setEnabled(false);
            w->installEventFilter(keeper);
        }
    }
    return dialog.exec() == QDialog::Accepted;
}

void setPrinterChooser(PrinterChooser c) { chooser() = c ? std::move(c) : PrinterChooser(&askForPrinter); }

bool choosePrinter(QPrinter& printer, QWidget* parent, const QString& proposedFile)
{
    if (QPrinterInfo::availablePrinters().isEmpty())
        printer.setOutputFileName(proposedFile);
    printer.setPrintRange(QPrinter::AllPages);
    return chooser()(printer, parent);
}

QRectF pictureArea(QPrinter& printer)
{
    const QPicture picture;
    // With a picture at 96 dpi and a printer at 1200 dpi the factor is 0.08, so a printable width
    // of 9600 printer pixels becomes 768 picture units.
    const double toPicture = double(picture.logicalDpiX()) / printer.logicalDpiX();
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    return QRectF(0, 0, page.width() * toPicture, page.height() * toPicture);
}

QString printPictures(QPrinter& printer, const std::vector<QPicture>& pages)
{
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        return printToFile(printer, pages);
    return play(printer, pages) ? QString() : QStringLiteral("la stampante ha rifiutato la stampa");
}
