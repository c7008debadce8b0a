// The print sheet printed through a real print queue: a throw-away CUPS
// server with a cups-pdf printer, a PostScript printer like many office
// printers. On its way through the queue's filters a page drawn with any
// transparency becomes one picture of the whole page without text; the
// sheet must arrive as text and lines.
#include "print/printsheet.h"
#include "shell/jobfields.h"
#include "support/cupsserver.h"
#include "support/pdfkit.h"
#include "support/testkit.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>

using namespace testkit;

namespace {

// The characters of a text but its white space.
qsizetype visibleCharacters(const QString& text)
{
    return std::count_if(text.begin(), text.end(), [](QChar c) { return !c.isSpace(); });
}

// The PDF file the queue writes for the job, once whole: once its end is
// written.
QString queuedFile(const QString& folder)
{
    QDeadlineTimer deadline(120000);
    while (!deadline.hasExpired()) {
        for (const QFileInfo& info : QDir(folder).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files)) {
            QFile f(info.filePath());
            if (f.open(QIODevice::ReadOnly) && f.size() > 16 && f.seek(f.size() - 16) && f.read(16).contains("%%EOF"))
                return f.fileName();
        }
        QTest::qWait(100);
    }
    return {};
}

// The sheet of the job printed with the chosen printer, order number 4711.
void printSheet(const std::function<void(QPrinter&)>& choose)
{
    PrintSheet::setPrinterChooser([&](QPrinter& printer, QWidget*) {
        choose(printer);
        return true;
    });
    click(kMain, QStringLiteral("Command2"));
    type(QStringLiteral("frmdruck"), QStringLiteral("auftrag"), QStringLiteral("4711"));
    click(QStringLiteral("frmdruck"), QStringLiteral("Command2"));
    settle();
    PrintSheet::setPrinterChooser({});
}

}  // namespace

class PrintQueueTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sheetArrivesAsTextAndLines();

private:
    CupsServer server;
};

void PrintQueueTest::initTestCase()
{
    useItalianNumbers();
    if (!server.start())
        QSKIP(qPrintable(QStringLiteral("no CUPS server for the test: ") + server.lastError()));
    // Before anything asks for the printers, which binds the program to a
    // server for good.
    qputenv("CUPS_SERVER", server.address().toLocal8Bit());
}

// The sheet reaches the queue's PDF file as text and lines: its text, as
// much of it as the sheet printed to a file has, and no picture the size of
// the page.
void PrintQueueTest::sheetArrivesAsTextAndLines()
{
    WorkingFolder folder;
    std::unique_ptr<Shell> app = startProgram();
    QCOMPARE(QPrinterInfo::printerInfo(server.queue()).printerName(), server.queue());
    fillBaseData(QStringLiteral("40"), QStringLiteral("300"), QStringLiteral("60"));
    chooseArcMeter(QStringLiteral("200"), QStringLiteral("2"));
    confirmRadius(QStringLiteral("500"));

    const QString reference = folder.path(QStringLiteral("sheet.pdf"));
    printSheet([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(reference);
    });
    const QString onTheSheet = pdfText(reference);
    QVERIFY2(onTheSheet.contains(QStringLiteral("4711")) && onTheSheet.contains(QStringLiteral("14,6")),
             qPrintable(onTheSheet));

    printSheet([&](QPrinter& printer) { printer.setPrinterName(server.queue()); });
    QVERIFY(!isOpen(QStringLiteral("frmdruck")));
    const QString pdf = queuedFile(server.outputFolder());
    QVERIFY2(!pdf.isEmpty(), qPrintable(QStringLiteral("the queue wrote no PDF file:\n") + server.log()));
    const QStringList large = pageSizedImages(pdf);
    QVERIFY2(large.isEmpty(),
             qPrintable(QStringLiteral("the page came out as a picture: ") + large.join(QLatin1Char('\n'))));
    // The text as text, in the queue's fonts. On the way through PostScript
    // ghostscript renames the glyphs of the sheet's fonts (the characters
    // come back as others, a few as spaces); that they all arrive as text is
    // what shows the page was not turned into a picture.
    QVERIFY2(!fonts(pdf).isEmpty(), "the printed page has no text");
    const qsizetype printed = visibleCharacters(pdfText(pdf)), sheet = visibleCharacters(onTheSheet);
    QVERIFY2(
        printed >= sheet * 9 / 10 && printed <= sheet,
        qPrintable(QStringLiteral("%1 characters printed as text of the %2 on the sheet").arg(printed).arg(sheet)));
}

QTEST_MAIN(PrintQueueTest)
#include "tst_printqueue.moc"
