// The bending plan's window, frmpiano, driven as the operator drives it:
// opened by "piano", a part typed in its grid with Enter confirming each
// cell and a text a cell cannot take refused with its reason, the plan's
// columns, fields and notices following every change (figures worked out
// apart from the program), the faces of typed radii, "aggiungi tratto",
// "elimina tratto" and "inverti verso", the plan file kept and read back, a
// reading recorded once as a piece of the set-up with the setting its row
// shows while the other arcs follow the learning, the printed mark sheet,
// and "fine".
#include "core/bendplanfile.h"
#include "learn/learnkit.h"
#include "plan/plandialogs.h"
#include "plankit.h"
#include "print/printing.h"
#include "support/pdfkit.h"
#include "support/storekit.h"

#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>

using namespace testkit;
using namespace plankit;

namespace {

// The arch with legs on the centreline: 400 straight, a quarter of radius
// 600 to the left, 400 straight.
const QString kArch = QStringLiteral("S400 A600L90 S400");

QString fieldText(const char* name) { return text(kPlan, QString::fromLatin1(name)); }

// Whether the notice window is on screen: the plan never uses it.
bool noticeWindowShown() { return isShown(QStringLiteral("hinweis")); }

// The files the plan's dialogs are answered with, in order.
QStringList& answers()
{
    static QStringList files;
    return files;
}

}  // namespace

class PlanWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void typedPartGivesItsPlan();
    void facesOfTypedRadii_data();
    void facesOfTypedRadii();
    void refusedCellSaysWhy_data();
    void refusedCellSaysWhy();
    void addDeleteInvert();
    void noticesInTheList_data();
    void noticesInTheList();
    void planKeptAndOpenedAgain();
    void planFilesRefused_data();
    void planFilesRefused();
    void readingRecordedOnce();
    void markSheetPrinted();
    void fineClosesIt();

private:
    void setUpJob();
    std::unique_ptr<Shell> app;
    std::unique_ptr<WorkingFolder> folder;
};

void PlanWindowTest::initTestCase()
{
    useItalianNumbers();
    PlanDialogs dialogs;
    dialogs.file = [](QWidget*, const QString&, const QString&, const QString&, bool) {
        return answers().isEmpty() ? QString() : answers().takeFirst();
    };
    setPlanDialogs(dialogs);
}

void PlanWindowTest::init()
{
    folder = std::make_unique<WorkingFolder>();
    answers().clear();
    learnkit::start(app);
}

void PlanWindowTest::cleanup()
{
    learnkit::stop(app);
    folder.reset();
}

void PlanWindowTest::setUpJob()
{
    fillBaseData(QStringLiteral("40"), QStringLiteral("300"), QStringLiteral("60"));
    chooseArcMeter(QStringLiteral("200"), QStringLiteral("2"));
    learnkit::settleJournal();
}

// The arch with legs, typed: the arc's quantities from its angle on the
// centreline (length 600·π/2, chord 2·600·sin 45°, rise 600·(1 − cos 45°)),
// the program's radius on the convex face, the marks along the bar and the
// cut length (no bar added: each leg is longer than the 150 the machine
// leaves straight). The arc's setting is the one the main window gives for
// that radius.
void PlanWindowTest::typedPartGivesItsPlan()
{
    setUpJob();
    openPlan();
    QVERIFY(isShown(kPlan));
    QVERIFY(typePart(kArch));
    QCOMPARE(rows(), 3);
    QCOMPARE(column(TypeColumn), QStringList({"diritto", "arco", "diritto"}));
    QCOMPARE(cell(1, Angle), QStringLiteral("90"));
    QCOMPARE(cell(1, ArcLength), QStringLiteral("942,48"));
    QCOMPARE(cell(1, Chord), QStringLiteral("848,53"));
    QCOMPARE(cell(1, Rise), QStringLiteral("175,74"));
    QCOMPARE(cell(1, Bending), QStringLiteral("620"));
    QCOMPARE(cell(1, TurnOver), QString());
    QCOMPARE(cell(1, Source), QStringLiteral("geometrica"));
    QVERIFY2(!noticeSays(QStringLiteral("Tratto")), qPrintable(notices().join('\n')));
    QCOMPARE(column(StartMark), QStringList({"0", "400", "1342,48"}));
    QCOMPARE(column(EndMark), QStringList({"400", "1342,48", "1742,48"}));
    QCOMPARE(fieldText("txtsviluppototale"), QStringLiteral("1742,48"));
    QCOMPARE(fieldText("txttaglio"), QStringLiteral("1742,48"));
    // A trim typed: the cut grows by it, the marks by half of it.
    type(kPlan, QStringLiteral("txtrifilo"), QStringLiteral("10"));
    QCOMPARE(fieldText("txttaglio"), QStringLiteral("1752,48"));
    QCOMPARE(cell(0, StartMark), QStringLiteral("5"));
    // The machine leaves 500 at each end: each leg is lengthened by 100.
    type(kPlan, QStringLiteral("txtestremi"), QStringLiteral("500"));
    QCOMPARE(fieldText("txttaglio"), QStringLiteral("1952,48"));
    QCOMPARE(cell(0, StartMark), QStringLiteral("105"));

    const QString rowSetting = cell(1, Setting), rowReading = cell(1, Expected);
    QVERIFY(!rowSetting.isEmpty());
    confirmRadius(QStringLiteral("620"));
    QCOMPARE(rowSetting, text(kMain, QString::fromLatin1(jobfield::kSetting)));
    QCOMPARE(rowReading, text(kMain, QString::fromLatin1(jobfield::kReading)));
    QVERIFY(!noticeWindowShown());
}

void PlanWindowTest::facesOfTypedRadii_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("bending");
    QTest::addColumn<QString>("length");
    // Material 40: the centreline is 20 from either face.
    QTest::newRow("interno") << "interno"
                             << "640"
                             << "973,89";
    QTest::newRow("asse") << "asse"
                          << "620"
                          << "942,48";
    QTest::newRow("esterno") << "esterno"
                             << "600"
                             << "911,06";
}

void PlanWindowTest::facesOfTypedRadii()
{
    QFETCH(QString, face);
    QFETCH(QString, bending);
    QFETCH(QString, length);
    setUpJob();
    openPlan();
    QVERIFY(typePart(kArch));
    choose(kPlan, QStringLiteral("cmbriferimento"), face);
    QCOMPARE(cell(1, Radius), QStringLiteral("600"));
    QCOMPARE(cell(1, Bending), bending);
    QCOMPARE(cell(1, ArcLength), length);
    QCOMPARE(cell(2, EndMark), showNumber(roundEven(Real(800 + length.replace(',', '.').toDouble()), 2)));
}

void PlanWindowTest::refusedCellSaysWhy_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not a number") << 1 << int(Radius) << "6x0"
                                  << "Il raggio indicato non si può leggere come numero!";
    QTest::newRow("zero") << 0 << int(Length) << "0"
                          << "La lunghezza deve essere maggiore di 0!";
    QTest::newRow("empty") << 1 << int(ArcLength) << ""
                           << "Prego indicare lo sviluppo!";
    QTest::newRow("beyond a circle") << 1 << int(Angle) << "400"
                                     << "L'angolo è più grande di 360°!";
    QTest::newRow("a reading below the arc meter's thickness") << 1 << int(Reading) << "1,5"
                                                               << "Prego indicare la misura rilevata!";
}

// Enter with a text the cell cannot take: the field stays open with the
// text, the reason is listed under the grid, the cell and the plan keep
// their values, and no notice window interrupts the typing.
void PlanWindowTest::refusedCellSaysWhy()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, reason);
    setUpJob();
    openPlan();
    QVERIFY(typePart(kArch));
    const QString before = cell(row, column), cut = fieldText("txttaglio");
    QVERIFY(typeCell(row, column, typed));
    auto* field = qobject_cast<QLineEdit*>(editor());
    QVERIFY2(field, "the cell's field closed");
    QCOMPARE(field->text(), typed);
    QVERIFY2(notices().value(0).contains(reason), qPrintable(notices().join('\n')));
    QVERIFY(notices().value(0).startsWith(QStringLiteral("Tratto %1:").arg(row + 1)));
    QCOMPARE(cell(row, column), before);
    QCOMPARE(fieldText("txttaglio"), cut);
    QVERIFY(!noticeWindowShown());
    // Corrected, Enter takes it and the reason goes.
    if (column != Reading) {
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("45"));
        QTest::keyClick(field, Qt::Key_Return);
        confirmed();
        QVERIFY(!editor());
        QCOMPARE(cell(row, column), QStringLiteral("45"));
        QVERIFY(!noticeSays(reason));
    }
}

// "aggiungi tratto" after the row chosen, "elimina tratto" of the row
// chosen, "inverti verso" reading the part from its other end (twice gives
// it back).
void PlanWindowTest::addDeleteInvert()
{
    setUpJob();
    openPlan();
    QVERIFY(typePart(QStringLiteral("S300 A600L90 S500 A800R45")));
    QCOMPARE(column(TurnColumn), QStringList({"", "sinistra", "", "destra"}));
    QCOMPARE(column(TurnOver), QStringList({"", "", "", "capovolgere"}));
    const QStringList lengths = column(EndMark);
    const QString cut = fieldText("txttaglio");

    click(kPlan, QStringLiteral("inverti"));
    QCOMPARE(column(TypeColumn), QStringList({"arco", "diritto", "arco", "diritto"}));
    QCOMPARE(column(Radius), QStringList({"800", "", "600", ""}));
    QCOMPARE(column(TurnColumn), QStringList({"sinistra", "", "destra", ""}));
    // The first arc sets how the piece lies: now the other one is turned over.
    QCOMPARE(column(TurnOver), QStringList({"", "", "capovolgere", ""}));
    // The bar is now lengthened at its start, by the 150 the machine leaves
    // straight before the arc there, and no longer at its end.
    QCOMPARE(cell(0, StartMark), QStringLiteral("150"));
    QCOMPARE(cell(3, EndMark), QStringLiteral("2520,8"));
    QCOMPARE(fieldText("txttaglio"), cut);
    click(kPlan, QStringLiteral("inverti"));
    QCOMPARE(column(EndMark), lengths);

    // A straight added after the first arc, its length typed.
    grid()->setCurrentIndex(grid()->model()->index(1, TypeColumn));
    click(kPlan, QStringLiteral("aggiungi"));
    QCOMPARE(rows(), 5);
    QCOMPARE(cell(2, TypeColumn), QStringLiteral("diritto"));
    QVERIFY(editor());  // the new row's length is typed at once
    QVERIFY(noticeSays(QStringLiteral("Tratto 3: la lunghezza deve essere maggiore di 0!")));
    QVERIFY(typeCell(2, Length, QStringLiteral("250")));
    QCOMPARE(column(TypeColumn), QStringList({"diritto", "arco", "diritto", "diritto", "arco"}));
    QVERIFY(!noticeSays(QStringLiteral("Tratto 3:")));

    grid()->setCurrentIndex(grid()->model()->index(2, TypeColumn));
    click(kPlan, QStringLiteral("elimina"));
    QCOMPARE(rows(), 4);
    QCOMPARE(column(EndMark), lengths);
}

void PlanWindowTest::noticesInTheList_data()
{
    QTest::addColumn<bool>("job");
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<int>("row");  // the segment the notice chooses; -1 none
    QTest::newRow("base data missing") << false << kArch << "Prego, indicare dati materiale!" << -1;
    QTest::newRow("reverse curve") << true << "S400 A600L90 A600R90 S400"
                                   << "Tratti 2 e 3: controcurva senza un tratto diritto in mezzo." << 2;
    QTest::newRow("short straight between arcs") << true << "A600L90 S200 A600L90"
                                                 << "Tratto 2: il tratto diritto tra due archi è più corto "
                                                    "dell'interasse (300 mm): non resterà diritto."
                                                 << 1;
}

// The plan's notices stand in the window's list and follow the part; a
// notice chosen chooses its segment in the grid.
void PlanWindowTest::noticesInTheList()
{
    QFETCH(bool, job);
    QFETCH(QString, part);
    QFETCH(QString, notice);
    QFETCH(int, row);
    if (job)
        setUpJob();
    openPlan();
    QVERIFY(typePart(part));
    QVERIFY2(notices().contains(notice), qPrintable(notices().join('\n')));
    QVERIFY(!noticeWindowShown());
    auto* list = control<QListWidget>(kPlan, QStringLiteral("lstavvisi"));
    grid()->setCurrentIndex(grid()->model()->index(0, TypeColumn));
    list->setCurrentRow(int(notices().indexOf(notice)));
    QCOMPARE(grid()->currentIndex().row(), row < 0 ? 0 : row);
    if (!job) {
        // The data come: the notice goes, the plan is made.
        setUpJob();
        QVERIFY(!noticeSays(notice));
        QCOMPARE(fieldText("txttaglio"), QStringLiteral("1742,48"));
    }
}

// "salva piano" writes the part with its conventions and trim; "apri piano"
// from its menu of the last plans reads it back as it was, the fields this
// program does not know included.
void PlanWindowTest::planKeptAndOpenedAgain()
{
    setUpJob();
    openPlan();
    QVERIFY(typePart(QStringLiteral("S400 A600L90 S500 A800R700s")));
    choose(kPlan, QStringLiteral("cmbriferimento"), QStringLiteral("interno"));
    type(kPlan, QStringLiteral("txtrifilo"), QStringLiteral("10"));
    const QStringList marks = column(EndMark), settings = column(Setting);
    const QString kept = folder->path(QStringLiteral("arco.piano"));
    answers() << kept;
    click(kPlan, QStringLiteral("salva"));
    QTRY_VERIFY(noticeSays(QStringLiteral("Piano salvato")));
    QVERIFY(QFile::exists(kept));

    // A field of a later version of the program, added to the file.
    QFile file(kept);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonObject top = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    top.insert(QStringLiteral("commessa"), QStringLiteral("C-17"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(top).toJson());
    file.close();

    click(kPlan, QStringLiteral("Command1"));  // "OK" discards the window with its part
    settle();
    openPlan();
    QCOMPARE(rows(), 0);
    click(kPlan, QStringLiteral("apri"));
    QMenu* menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
    QCOMPARE(menu->actions().size(), 3);  // "apri un piano...", a separator, the plan
    QVERIFY(menu->actions().last()->text().startsWith(QStringLiteral("arco.piano")));
    menu->actions().last()->trigger();
    menu->close();
    QTRY_COMPARE(rows(), 4);
    QCOMPARE(control<QComboBox>(kPlan, QStringLiteral("cmbriferimento"))->currentText(), QStringLiteral("interno"));
    QCOMPARE(fieldText("txtrifilo"), QStringLiteral("10"));
    QCOMPARE(column(EndMark), marks);
    QCOMPARE(column(Setting), settings);
    QCOMPARE(cell(3, ArcLength), QStringLiteral("700"));

    const QString again = folder->path(QStringLiteral("ancora.piano"));
    answers() << again;
    click(kPlan, QStringLiteral("salva"));
    QTRY_VERIFY(QFile::exists(again));
    QFile written(again);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(written.readAll()).object().value(QStringLiteral("commessa")).toString(),
             QStringLiteral("C-17"));
}

void PlanWindowTest::planFilesRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("newer version") << QByteArray(R"({"formato": "velmora piano di curvatura", "versione": 2,)"
                                                 R"( "tratti": []})")
                                   << "versione più recente del programma";
    QTest::newRow("cut short") << QByteArray(R"({"formato": "velmora piano di curvatura", "versione": 1, "tr)")
                               << "il piano è incompleto o alterato";
    QTest::newRow("not a plan") << QByteArray("solid cube\nendsolid\n") << "il file non è un piano di curvatura";
}

// A plan the window cannot read is refused with the reason; the part shown
// stays.
void PlanWindowTest::planFilesRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    openPlan();
    QVERIFY(typePart(kArch));
    QFile file(folder->path(QStringLiteral("altro.piano")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    answers() << file.fileName();
    click(kPlan, QStringLiteral("apri"));
    QMenu* menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
    menu->actions().first()->trigger();  // "apri un piano..."
    menu->close();
    QTRY_VERIFY2(noticeSays(QStringLiteral("Il piano \"altro.piano\" non è stato aperto: ")),
                 qPrintable(notices().join('\n')));
    QVERIFY2(noticeSays(reason), qPrintable(notices().join('\n')));
    QCOMPARE(rows(), 3);
}

// A reading typed for an arc: one piece of the set-up goes into the
// journal, bent for the row's radius with the row's setting; the same
// reading confirmed again is no second piece; the other arc's setting
// follows what the learning now knows of the set-up.
void PlanWindowTest::readingRecordedOnce()
{
    setUpJob();
    openPlan();
    QVERIFY(typePart(QStringLiteral("S400 A600L90 S400 A900R60 S400")));
    QCOMPARE(cell(3, Source), QStringLiteral("geometrica"));
    const QString setting = cell(1, Setting), bending = cell(1, Bending), other = cell(3, Setting);
    // The piece as the tests' machine bends it with the row's setting.
    const double reached = machine::bend(learnkit::kSetup, readNumber(setting).value(), 0);
    const QString reading = showNumber(roundEven(Real(machine::reading(learnkit::kSetup, reached)), 2));
    QVERIFY(typeCell(1, Reading, reading));
    QVERIFY(!editor());
    QVERIFY(learnkit::settleJournal());
    QCOMPARE(learnkit::piecesInJournal(), 1);
    const QVariantList settings =
        storekit::column(QStringLiteral("pezzi.db"), QStringLiteral("SELECT impostazione FROM pezzi"));
    const QVariantList radii = storekit::column(QStringLiteral("pezzi.db"), QStringLiteral("SELECT raggio FROM pezzi"));
    QCOMPARE(settings.value(0).toDouble(), readNumber(setting).value());
    QCOMPARE(radii.value(0).toDouble(), readNumber(bending).value());
    QTRY_COMPARE(cell(3, Source), QStringLiteral("appresa da questo attrezzaggio"));
    QVERIFY(cell(3, Setting) != other);

    // The same number again.
    QVERIFY(typeCell(1, Reading, reading + (reading.contains(',') ? QStringLiteral("0") : QStringLiteral(",0"))));
    QVERIFY(learnkit::settleJournal());
    QCOMPARE(learnkit::piecesInJournal(), 1);
    QCOMPARE(cell(1, Reading), reading);
}

// "stampa piano": the mark sheet as vector text, without a picture of the
// window or transparency: the set-up, the cut length, each row's radius,
// setting and marks, and the notices.
void PlanWindowTest::markSheetPrinted()
{
    setUpJob();
    openPlan();
    QVERIFY(typePart(QStringLiteral("S400 A600L90 A600R90 S400")));
    const QString pdf = folder->path(QStringLiteral("foglio.pdf"));
    setPrinterChooser([&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    click(kPlan, QStringLiteral("stampa"));
    setPrinterChooser({});
    QVERIFY(noticeSays(QStringLiteral("Foglio dei segni stampato.")));
    const QString sheet = pdfText(pdf).simplified();
    for (const QString& expected :
         {QStringLiteral("PIANO DI CURVATURA: pezzo digitato"),
          QStringLiteral(
              "materiale 40 mm, interasse 300 mm, raggio rulli 60 mm; archimetro: corda 200 mm, spessore 2 mm"),
          QStringLiteral("quote del disegno: asse"),
          QStringLiteral("lunghezza di taglio: %1 mm").arg(fieldText("txttaglio")),
          QStringLiteral("2 arco sinistra 600 90 942,48 620 %1 geometrica").arg(cell(1, Setting)),
          QStringLiteral("3 arco destra 600 90 942,48 620 capovolgere %1 geometrica").arg(cell(2, Setting)),
          QStringLiteral("%1 %2").arg(cell(3, StartMark), cell(3, EndMark)),
          QStringLiteral("Tratti 2 e 3: controcurva senza un tratto diritto in mezzo.")})
        QVERIFY2(sheet.contains(expected), qPrintable(expected + QStringLiteral("\n\n") + sheet));
    QCOMPARE(pageSizedImages(pdf), QStringList());
    QVERIFY(!drawsTransparency(pdf));
}

void PlanWindowTest::fineClosesIt()
{
    openPlan();
    QVERIFY(app->windows().closingOrder().indexOf(kPlan) < app->windows().closingOrder().indexOf(kMain));
    click(kMain, QStringLiteral("ende"));
    settle();
    QVERIFY(!isOpen(kPlan));
    QVERIFY(!isOpen(kMain));
}

int main(int argc, char** argv)
{
    useOperatorScreen();
    QApplication application(argc, argv);
    PlanWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_planwindow.moc"
