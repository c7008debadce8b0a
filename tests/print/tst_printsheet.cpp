// The print sheet: the copies it takes from the job, "interrompi", and
// printing to a PDF file through a chosen printer or the printer dialog.
#include "print/printsheet.h"
#include "shell/desktop.h"
#include "support/faultkit.h"
#include "support/testkit.h"

#include <QComboBox>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

using namespace testkit;

namespace {
const QString kMain = QStringLiteral("Eingang");
const QString kSheet = QStringLiteral("frmdruck");

QString pdfText(const QString& file)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(30000))
        return QStringLiteral("<pdftotext did not finish>");
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// A job as the main window holds it after an infeed, a reading and a helix.
void fillJob()
{
    const std::pair<const char*, const char*> job[] = {
        {"txtmat", "40"},      {"txtmas", "300"}, {"txtrolle", "60"}, {"txtradius", "1183,6"}, {"txtdz", "5,1"},
        {"txtbruecke", "200"}, {"txtmw", "13"},   {"KWG", "10"},      {"kwl", "298,2"},        {"txtabzug", "2"},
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
    void cancellingPrintsNothing();
    void failedPrintKeepsTheSheet_data();
    void failedPrintKeepsTheSheet();
    void printerDialogAcceptedAsItOpensWritesTheDefaultFile();
    void printerDialogSpeaksItalianWithoutPageRange();
    void defaultPrintFile_data();
    void defaultPrintFile();

private:
    std::unique_ptr<App> app;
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
    setText(kMain, QStringLiteral("txtradius"), QStringLiteral("750"));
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
    setText(kMain, QStringLiteral("txtradius"), QStringLiteral("750"));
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

QTEST_MAIN(PrintSheetTest)
#include "tst_printsheet.moc"
