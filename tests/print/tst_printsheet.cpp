// The print sheet: the copies it takes from the job, "interrompi", and
// printing to a PDF file through a chosen printer or the printer dialog; the
// printed page with the date, the material, the drawing, the arc and the
// suggested setting below the sheet, as text and lines.
#include "print/printsheet.h"
#include "shell/desktop.h"
#include "shell/jobfields.h"
#include "support/faultkit.h"
#include "support/pdfkit.h"
#include "support/testkit.h"

#include <QComboBox>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>

using namespace testkit;

namespace {
const QString kSheet = QStringLiteral("frmdruck");

// A job as the main window holds it after an infeed, a reading and a helix.
void fillJob()
{
    const std::pair<const char*, const char*> job[] = {
        {jobfield::kMaterial, "40"},   {jobfield::kSpan, "300"},    {jobfield::kRoll, "60"},
        {jobfield::kRadius, "1183,6"}, {jobfield::kSetting, "5,1"}, {jobfield::kChord, "200"},
        {jobfield::kReading, "13"},    {jobfield::kRotation, "10"}, {jobfield::kRotationLength, "298,2"},
        {jobfield::kThickness, "2"},
    };
    for (const auto& [name, value] : job)
        setText(kMain, QString::fromLatin1(name), QString::fromUtf8(value));
}
}  // namespace

class PrintSheetTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void openingFillsTheSheet();
    void orderFieldRefreshesAndTakesTwelveCharacters();
    void interruptClosesTheSheet();
    void stampareOnAnOpenSheetOnlyBringsItForward();
    void printsTheSheetToPdf();
    void enterInTheOrderFieldPrints();
    void cancellingPrintsNothing();
    void failedPrintKeepsTheSheet_data();
    void failedPrintKeepsTheSheet();
    void printerDialogAcceptedAsItOpensWritesTheDefaultFile();
    void printerDialogSpeaksItalianWithoutPageRange();
    void defaultPrintFile_data();
    void defaultPrintFile();
    void printedPageCarriesTheJob();
    void sectionPrintedOnceKnown();

private:
    std::unique_ptr<Shell> app;
    std::unique_ptr<QTemporaryDir> folder;
    QString previousFolder;
};

void PrintSheetTest::init()
{
    useItalianNumbers();
    QTest::failOnWarning(QRegularExpression(QStringLiteral("no control|layout:|no window")));
    folder = std::make_unique<QTemporaryDir>();
    previousFolder = QDir::currentPath();
    QDir::setCurrent(folder->path());
    app = startProgram();
}

void PrintSheetTest::cleanup()
{
    PrintSheet::setPrinterChooser({});
    app.reset();
    settle();
    QDir::setCurrent(previousFolder);
    folder.reset();
}

void PrintSheetTest::openingFillsTheSheet()
{
    fillJob();
    click(kMain, QStringLiteral("Command2"));
    QVERIFY(isShown(kSheet));
    // Filled as it opens, before its window has become the active one.
    const std::pair<const char*, const char*> copies[] = {
        {"material", "40"},       {"maschine", "300"}, {"radius", "1183,6"}, {"zustellung", "5,1"},
        {"messwkz", "200"},       {"messwert", "13"},  {"werkzeug", "60"},   {"verdrehung", "10"},
        {"verdrlaenge", "298,2"}, {"abzug", "2"},      {"spiralrd", ""},
    };
    for (const auto& [name, value] : copies)
        QCOMPARE(text(kSheet, QString::fromLatin1(name)), QString::fromUtf8(value));
    QVERIFY(QTest::qWaitForWindowActive(window(kSheet)));
    QVERIFY(field(kSheet, QStringLiteral("auftrag"))->hasFocus());
    // Reading the helix radius leaves the helix window open but hidden.
    QVERIFY(isOpen(QStringLiteral("FRMWENDEL")));
    QVERIFY(!isShown(QStringLiteral("FRMWENDEL")));
}

void PrintSheetTest::orderFieldRefreshesAndTakesTwelveCharacters()
{
    fillJob();
    click(kMain, QStringLiteral("Command2"));
    QVERIFY(QTest::qWaitForWindowActive(window(kSheet)));
    setText(kMain, jobfield::kRadius, QStringLiteral("750"));
    QCOMPARE(text(kSheet, QStringLiteral("radius")), QStringLiteral("1183,6"));
    type(kSheet, QStringLiteral("zustellung"), QString());  // the focus leaves the order field
    type(kSheet, QStringLiteral("auftrag"), QStringLiteral("ORD-2026-000123"));
    QCOMPARE(text(kSheet, QStringLiteral("radius")), QStringLiteral("750"));
    QCOMPARE(text(kSheet, QStringLiteral("auftrag")), QStringLiteral("ORD-2026-000"));
}

void PrintSheetTest::interruptClosesTheSheet()
{
    click(kMain, QStringLiteral("Command2"));
    type(kSheet, QStringLiteral("auftrag"), QStringLiteral("4711"));
    click(kSheet, QStringLiteral("Command1"));
    settle();
    QVERIFY(!isOpen(kSheet));
    QVERIFY(isShown(kMain));
    click(kMain, QStringLiteral("Command2"));
    QCOMPARE(text(kSheet, QStringLiteral("auftrag")), QString());  // the order number is gone
}

void PrintSheetTest::stampareOnAnOpenSheetOnlyBringsItForward()
{
    fillJob();
    click(kMain, QStringLiteral("Command2"));
    type(kSheet, QStringLiteral("auftrag"), QStringLiteral("4711"));
    type(kSheet, QStringLiteral("spiralrd"), QStringLiteral("800"));
    setText(kMain, jobfield::kRadius, QStringLiteral("750"));
    click(kMain, QStringLiteral("Command2"));
    QVERIFY(QTest::qWaitForWindowActive(window(kSheet)));
    QCOMPARE(QApplication::focusWidget(), field(kSheet, QStringLiteral("spiralrd")));
    QCOMPARE(text(kSheet, QStringLiteral("auftrag")), QStringLiteral("4711"));
    QCOMPARE(text(kSheet, QStringLiteral("spiralrd")), QStringLiteral("800"));
    QCOMPARE(text(kSheet, QStringLiteral("radius")), QStringLiteral("1183,6"));  // refreshed only from the order field
}

void PrintSheetTest::printsTheSheetToPdf()
{
    const QString pdf = folder->filePath(QStringLiteral("sheet.pdf"));
    QColor backgroundWhilePrinting;
    bool buttonsShownWhilePrinting = true;
    PrintSheet::setPrinterChooser([&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    fillJob();
    click(kMain, QStringLiteral("Command2"));
    type(kSheet, QStringLiteral("auftrag"), QStringLiteral("4711"));
    QPointer<QWidget> sheet = window(kSheet);
    connect(qobject_cast<Form*>(sheet.data()), &QObject::objectNameChanged, this, [&] {
        // The sheet is discarded right after printing: look at it then.
        backgroundWhilePrinting = sheet->palette().color(QPalette::Window);
        buttonsShownWhilePrinting = !sheet->findChild<QWidget*>(QStringLiteral("Command1"))->isHidden()
                                    || !sheet->findChild<QWidget*>(QStringLiteral("Command2"))->isHidden();
    });
    click(kSheet, QStringLiteral("Command2"));
    settle();

    QVERIFY(!isOpen(kSheet));
    QCOMPARE(backgroundWhilePrinting, QColor(Qt::white));
    QVERIFY(!buttonsShownWhilePrinting);
    QVERIFY(QFileInfo::exists(pdf));
    const QString page = pdfText(pdf);
    for (const char* expected : {"ordine:", "4711", "1183,6", "5,1", "298,2", "diametro materiale", "40", "300"})
        QVERIFY2(page.contains(QString::fromUtf8(expected)), expected);
    QVERIFY(!page.contains(QStringLiteral("interrompi")));
    QVERIFY(!page.contains(QStringLiteral("stampa")));
    // Below the sheet: the date; no arc and no suggestion where there were none.
    QVERIFY(page.indexOf(QStringLiteral("data: ")) > page.indexOf(QStringLiteral("rotazione lunghezza")));
    QVERIFY(!page.contains(QStringLiteral("arco:")));
    QVERIFY(!page.contains(QStringLiteral("impostazione consigliata")));
    QCOMPARE(pageSizedImages(pdf), QStringList());
    QVERIFY(!drawsTransparency(pdf));
}

// Enter in the order field does what "stampa" does: the sheet is printed
// with the order number and closes.
void PrintSheetTest::enterInTheOrderFieldPrints()
{
    const QString pdf = folder->filePath(QStringLiteral("sheet.pdf"));
    int asked = 0;
    PrintSheet::setPrinterChooser([&](QPrinter& printer, QWidget*) {
        ++asked;
        printer.setOutputFileName(pdf);  // a PDF file, as its name says
        return true;
    });
    fillJob();
    click(kMain, QStringLiteral("Command2"));
    type(kSheet, QStringLiteral("auftrag"), QStringLiteral("4711"));
    QTest::keyClick(field(kSheet, QStringLiteral("auftrag")), Qt::Key_Return);
    settle();
    QCOMPARE(asked, 1);
    QVERIFY(!isOpen(kSheet));
    QVERIFY(pdfText(pdf).contains(QStringLiteral("4711")));
}

void PrintSheetTest::cancellingPrintsNothing()
{
    const QString pdf = folder->filePath(QStringLiteral("sheet.pdf"));
    PrintSheet::setPrinterChooser([&](QPrinter& printer, QWidget*) {
        printer.setOutputFileName(pdf);
        return false;
    });
    click(kMain, QStringLiteral("Command2"));
    QPointer<QWidget> sheet = window(kSheet);
    const QColor before = sheet->palette().color(QPalette::Window);
    click(kSheet, QStringLiteral("Command2"));
    QVERIFY(!isOpen(kSheet));
    QVERIFY(sheet);  // not yet deleted: its colours are still there to see
    QCOMPARE(sheet->palette().color(QPalette::Window), before);
    QVERIFY(!sheet->findChild<QWidget*>(QStringLiteral("Command1"))->isHidden());
    settle();
    QVERIFY(!QFileInfo::exists(pdf));
    QVERIFY(QDir(folder->path()).entryList(QDir::Files).isEmpty());
}

void PrintSheetTest::failedPrintKeepsTheSheet_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("full disk") << "full disk"
                               << "non";
    QTest::newRow("folder missing") << "no folder"
                                    << "non può essere scritto";
    QTest::newRow("printer refused") << "no printer"
                                     << "la stampante ha rifiutato";
}

// A print that fails leaves the sheet open as it was, order number included,
// tells the operator why, and leaves no partial file; the next "stampa" works.
void PrintSheetTest::failedPrintKeepsTheSheet()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    FullDisk disk;
    QString pdf = QDir(disk.folder()).filePath(QStringLiteral("sheet.pdf"));
    if (fault == QLatin1String("no folder"))
        pdf = folder->filePath(QStringLiteral("missing/sheet.pdf"));
    bool refuse = fault == QLatin1String("no printer");
    PrintSheet::setPrinterChooser([&](QPrinter& printer, QWidget*) {
        // A printer that refuses to start: PDF output without a file.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(refuse ? QString() : pdf);
        return true;
    });
    fillJob();
    click(kMain, QStringLiteral("Command2"));
    type(kSheet, QStringLiteral("auftrag"), QStringLiteral("4711"));
    if (fault == QLatin1String("full disk"))
        QVERIFY(disk.fill());
    click(kSheet, QStringLiteral("Command2"));
    settle();

    QVERIFY(isShown(kSheet));
    QCOMPARE(text(kSheet, QStringLiteral("auftrag")), QStringLiteral("4711"));
    QCOMPARE(window(kSheet)->palette().color(QPalette::Window), QColor(192, 192, 255));
    QVERIFY(button(kSheet, QStringLiteral("Command1"))->isVisible());
    QVERIFY(button(kSheet, QStringLiteral("Command2"))->isVisible());
    auto* message = window(kSheet)->findChild<QMessageBox*>(QStringLiteral("printMessage"));
    QVERIFY(message && message->isVisible());
    QVERIFY2(message->text().contains(QStringLiteral("La stampa non è riuscita")) && message->text().contains(reason),
             qPrintable(message->text()));
    if (fault == QLatin1String("full disk") && disk.isTmpfs())
        QVERIFY2(message->text().contains(QStringLiteral("il disco è pieno")), qPrintable(message->text()));
    QVERIFY(!QFileInfo::exists(pdf));
    QCOMPARE(QDir(disk.folder()).entryList(QDir::Files | QDir::Hidden),
             disk.isTmpfs() && fault == QLatin1String("full disk") ? QStringList{QStringLiteral("filler")}
                                                                   : QStringList());

    // Once the fault is gone, the same sheet prints.
    disk.release();
    refuse = false;
    pdf = QDir(disk.folder()).filePath(QStringLiteral("sheet.pdf"));
    message->close();
    click(kSheet, QStringLiteral("Command2"));
    settle();
    QVERIFY(!isOpen(kSheet));
    QVERIFY(pdfText(pdf).contains(QStringLiteral("4711")));
    QCOMPARE(QDir(disk.folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("sheet.pdf")});
}

void PrintSheetTest::printerDialogAcceptedAsItOpensWritesTheDefaultFile()
{
    if (!QPrinterInfo::availablePrinters().isEmpty())
        QSKIP("this machine has printers: the dialog proposes one of them instead of a file");
    QString title;
    bool pageRangeOffered = true;
    QTimer watcher;  // accepts the printer dialog as soon as it is open
    connect(&watcher, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        watcher.stop();
        title = dialog->windowTitle();
        pageRangeOffered = dialog->testOption(QAbstractPrintDialog::PrintPageRange);
        dialog->accept();
    });
    watcher.start(50);
    fillJob();
    click(kMain, QStringLiteral("Command2"));
    type(kSheet, QStringLiteral("auftrag"), QStringLiteral("4711"));
    click(kSheet, QStringLiteral("Command2"));
    settle();
    QCOMPARE(title, QStringLiteral("Drucken"));
    QVERIFY(!pageRangeOffered);
    const QString pdf = QDir(folder->path()).absoluteFilePath(QStringLiteral("ordine 4711.pdf"));
    QVERIFY(QFileInfo::exists(pdf));
    QVERIFY(pdfText(pdf).contains(QStringLiteral("4711")));
}

// Under Italian settings Qt's printer dialog speaks Italian; it offers no page
// range, whichever printer is chosen.
void PrintSheetTest::printerDialogSpeaksItalianWithoutPageRange()
{
    QVERIFY(loadQtTranslations(QLocale(QLocale::Italian, QLocale::Italy)));
    QStringList buttons;
    QStringList offered;  // page-range controls the operator could use
    int rangeControls = 0;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        watcher.stop();
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            buttons << b->text().remove(QLatin1Char('&'));
        // Every printer in the list, the PDF file included.
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        for (int i = 0; printers && i < printers->count(); ++i) {
            printers->setCurrentIndex(i);
            for (const char* name : {"printRange", "from", "to", "pagesRadioButton", "pagesLineEdit"}) {
                QWidget* w = dialog->findChild<QWidget*>(QString::fromLatin1(name));
                rangeControls += w != nullptr;
                if (w && w->isEnabled())
                    offered << QString::fromLatin1(name);
            }
        }
        dialog->reject();
    });
    watcher.start(50);
    QPrinter printer;
    QVERIFY(!PrintSheet::askForPrinter(printer, nullptr));
    loadQtTranslations(QLocale::c());
    QVERIFY2(buttons.contains(QStringLiteral("Stampa")), qPrintable(buttons.join(QLatin1String(", "))));
    QVERIFY2(buttons.contains(QStringLiteral("Annulla")), qPrintable(buttons.join(QLatin1String(", "))));
    QVERIFY(rangeControls >= 3);  // the dialog has the controls, and none is usable
    QVERIFY2(offered.isEmpty(), qPrintable(offered.join(QLatin1String(", "))));
}

void PrintSheetTest::defaultPrintFile_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("file");
    QTest::newRow("order number") << "4711" << "ordine 4711.pdf";
    QTest::newRow("no order number") << "" << "stampa.pdf";
    QTest::newRow("blanks only") << "   " << "stampa.pdf";
    QTest::newRow("no other folder") << "../../etc/x" << "ordine ______etc_x.pdf";
    QTest::newRow("no characters a file name refuses") << "A:B*C?" << "ordine A_B_C_.pdf";
    // clang-format on
}

void PrintSheetTest::defaultPrintFile()
{
    QFETCH(QString, order);
    QFETCH(QString, file);
    QCOMPARE(PrintSheet::defaultPrintFile(order), QDir::current().absoluteFilePath(file));
}

// A job with a measured piece, so that the learning suggests a setting, and
// an arc worked out with the arc calculator: the page carries below the sheet
// the date, the grade, the suggestion with the reading the arc meter should
// show for the radius expected, the arc and cut lengths, and the drawing with
// its labels; text and lines, no picture of the page.
void PrintSheetTest::printedPageCarriesTheJob()
{
    const QString pdf = folder->filePath(QStringLiteral("page.pdf"));
    PrintSheet::setPrinterChooser([&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    fillBaseData(QStringLiteral("40"), QStringLiteral("300"), QStringLiteral("60"));
    chooseArcMeter(QStringLiteral("200"), QStringLiteral("2"));
    type(kMain, QStringLiteral("txtqualita"), QStringLiteral("S235JR"));
    confirmRadius(QStringLiteral("500"));
    type(kMain, jobfield::kReading, QStringLiteral("12"));
    click(kMain, QStringLiteral("radius"));  // a piece of 545
    confirmRadius(QStringLiteral("500"));    // the next one, with the suggestion
    // The grade alone gives a suggestion at once; the one the page prints
    // is made once the piece is in the journal.
    QTRY_COMPARE_WITH_TIMEOUT(text(kMain, QStringLiteral("txtpezzi")), QStringLiteral("1"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!text(kMain, QStringLiteral("txtconsiglio")).isEmpty(), 10000);
    const QString setting = text(kMain, QStringLiteral("txtconsiglio"));
    const QString expected = text(kMain, QStringLiteral("txtatteso"));
    QVERIFY(!expected.isEmpty());
    // The arc meter (chord 200, thickness 2) on the side of radius R - 40.
    const double gauge = readNumber(expected).value() - 40;
    const QString reading = showNumber(roundEven(Real(gauge - std::sqrt(gauge * gauge - 100 * 100) + 2), 2));

    click(kMain, QStringLiteral("arco"));
    type(QStringLiteral("frmarco"), QStringLiteral("txtangolo"), QStringLiteral("90"));
    click(QStringLiteral("frmarco"), QStringLiteral("calcola"));
    click(QStringLiteral("frmarco"), QStringLiteral("Command1"));
    settle();

    click(kMain, QStringLiteral("Command2"));
    type(kSheet, QStringLiteral("auftrag"), QStringLiteral("4711"));
    click(kSheet, QStringLiteral("Command2"));
    settle();
    QVERIFY(!isOpen(kSheet));
    const QString page = pdfText(pdf);
    const QString date = QLocale().toString(QDate::currentDate(), QStringLiteral("d MMMM yyyy"));
    const QStringList lines = {
        QStringLiteral("data: ") + date,
        QStringLiteral("qualità materiale: S235JR"),
        QStringLiteral("impostazione consigliata dai pezzi: %1 mm, raggio atteso %2 mm, lettura attesa %3 mm")
            .arg(setting, expected, reading),
        QStringLiteral("arco: raggio 500 mm, raggio medio 480 mm, angolo 90°"),
        QStringLiteral("sviluppo 753,98 mm, corda 678,82 mm, freccia 140,59 mm"),
        QStringLiteral("lunghezza di taglio: 1053,98 mm (estremità diritte 2 × 150 mm, rifilo 0 mm)"),
    };
    int at = page.indexOf(QStringLiteral("rotazione lunghezza"));  // the sheet's last line
    for (const QString& line : lines) {
        const int next = page.indexOf(line);
        QVERIFY2(next > at, qPrintable(line + QStringLiteral("\n---\n") + page));
        at = next;
    }
    // The drawing: the machine with the bend, and the arc.
    for (const char* label :
         {"interasse 300", "discesa 20,5", "passata unica 14,6", "R 500", "corda 678,82", "freccia 140,59"})
        QVERIFY2(page.lastIndexOf(QString::fromUtf8(label)) > at, label);
    QCOMPARE(pageSizedImages(pdf), QStringList());
}

void PrintSheetTest::sectionPrintedOnceKnown()
{
    PageExtras extras;
    extras.date = QDate(2026, 3, 1);
    extras.notes.grade = QStringLiteral("S355");
    QCOMPARE(pageLines(extras), (QStringList{"data: 1 marzo 2026", "qualità materiale: S355"}));
    extras.notes.section = QStringLiteral("HEB 200");
    QVERIFY(pageLines(extras).contains(QStringLiteral("sezione: HEB 200")));
}

QTEST_MAIN(PrintSheetTest)
#include "tst_printsheet.moc"
