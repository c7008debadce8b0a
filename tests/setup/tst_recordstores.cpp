// The record stores behind the machine, rolls and arc-meter dialogs: the grid
// lists the file's rows, choosing a row fills the value fields, typing edits
// the current record, "nuovo" and "eliminare" change the file, and a store
// that cannot be used is reported and left untouched. Each test works in a
// fresh working folder and checks the files through a connection of its own.
#include "shell/jobfields.h"
#include "support/storekit.h"

using namespace testkit;
using namespace storekit;

namespace {
const QString kMachine = QStringLiteral("frmmas");
const QString kRolls = QStringLiteral("frmrol");
const QString kArcMeter = QStringLiteral("frmwkz");

QStringList machineStore(const QStringList& values)
{
    QStringList statements{QStringLiteral("CREATE TABLE maschine (nome TEXT, interasse REAL)")};
    for (const QString& v : values)
        statements << QStringLiteral("INSERT INTO maschine VALUES ('m%1', %1)").arg(v);
    return statements;
}

// A rolls store holding these radii, opened in the rolls dialog.
bool openRolls(const QStringList& values)
{
    QStringList statements{QStringLiteral("CREATE TABLE walzen (raggio REAL)")};
    for (const QString& r : values)
        statements << QStringLiteral("INSERT INTO walzen VALUES (%1)").arg(r);
    if (!execute(QStringLiteral("walzen.mdb"), statements))
        return false;
    click(kMain, QStringLiteral("rolle"));
    return isShown(kRolls);
}

QVariantList radii()
{
    return column(QStringLiteral("walzen.mdb"), QStringLiteral("SELECT raggio FROM walzen ORDER BY rowid"));
}

QVariantList distances()
{
    return column(QStringLiteral("maschine.mdb"), QStringLiteral("SELECT interasse FROM maschine ORDER BY rowid"));
}
}  // namespace

class RecordStoresTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listsRowsAndHandsOverTheChosenOne();
    void newRecordIsStoredWhenAnotherRowIsChosen();
    void deletingAChangedRecordRemovesItFromTheFile();
    void arcMeterRowFillsBothFields();
    void typedTextIsReadAsANumber_data();
    void typedTextIsReadAsANumber();
    void pendingChangeIsSavedOnClose_data();
    void pendingChangeIsSavedOnClose();
    void missingStoreIsCreated();
    void typingAfterNewReachesTheNewRecord();
    void firstRecordIsStoredWhenTheEditEnds_data();
    void firstRecordIsStoredWhenTheEditEnds();
    void unusableStoreIsReportedAndLeftAlone_data();
    void unusableStoreIsReportedAndLeftAlone();
    void longStoreIsReadAsTheGridScrolls();
    void preparingTheStoresLeavesNoTrace();

private:
    std::unique_ptr<WorkingFolder> folder;
    std::unique_ptr<Shell> app;
};

void RecordStoresTest::init() { startInFreshFolder(folder, app); }

void RecordStoresTest::cleanup() { endAndRemoveFolder(folder, app); }

void RecordStoresTest::listsRowsAndHandsOverTheChosenOne()
{
    QVERIFY(execute(QStringLiteral("maschine.mdb"), machineStore({"300", "450.5", "600"})));
    click(kMain, QStringLiteral("maschine"));
    QVERIFY(storeMessage().isEmpty());
    // Every column in the table's order, headed by its name.
    QCOMPARE(headings(kMachine), (QStringList{"nome", "interasse"}));
    QCOMPARE(gridRows(kMachine), 3);
    QCOMPARE(currentRow(kMachine), 0);
    QCOMPARE(text(kMachine, QStringLiteral("maschine")), QStringLiteral("300"));
    QCOMPARE(cell(kMachine, 1, 1), QStringLiteral("450,5"));
    QCOMPARE(cell(kMachine, 1, 0), QStringLiteral("m450.5"));

    chooseRow(kMachine, 1);
    QCOMPARE(text(kMachine, QStringLiteral("maschine")), QStringLiteral("450,5"));
    QTest::keyClick(grid(kMachine), Qt::Key_Down);
    QCOMPARE(text(kMachine, QStringLiteral("maschine")), QStringLiteral("600"));
    QTest::keyClick(grid(kMachine), Qt::Key_Up);
    QCOMPARE(text(kMachine, QStringLiteral("maschine")), QStringLiteral("450,5"));

    click(kMachine, QStringLiteral("Command1"));
    QCOMPARE(text(kMain, jobfield::kSpan), QStringLiteral("450,5"));
    QVERIFY(label(kMain, jobfield::kSpanLabel)->isVisible());
    settle();
    QVERIFY(!isOpen(kMachine));
    // Choosing a row changed nothing in the file.
    QCOMPARE(distances(), (QVariantList{300.0, 450.5, 600.0}));
}

void RecordStoresTest::newRecordIsStoredWhenAnotherRowIsChosen()
{
    QVERIFY(execute(QStringLiteral("maschine.mdb"), machineStore({"300", "450.5", "600"})));
    click(kMain, QStringLiteral("maschine"));
    click(kMachine, QStringLiteral("neu"));
    QCOMPARE(gridRows(kMachine), 4);
    QCOMPARE(currentRow(kMachine), 3);
    QCOMPARE(text(kMachine, QStringLiteral("maschine")), QString());
    QTRY_COMPARE(QApplication::focusWidget(), grid(kMachine));

    type(kMachine, QStringLiteral("maschine"), QStringLiteral("1250"));
    chooseRow(kMachine, 0);
    QCOMPARE(text(kMachine, QStringLiteral("maschine")), QStringLiteral("300"));
    QCOMPARE(distances(), (QVariantList{300.0, 450.5, 600.0, 1250.0}));

    click(kMachine, QStringLiteral("Command1"));
    settle();
    click(kMain, QStringLiteral("maschine"));
    QCOMPARE(gridRows(kMachine), 4);
    QCOMPARE(cell(kMachine, 3, 1), QStringLiteral("1250"));
}

void RecordStoresTest::deletingAChangedRecordRemovesItFromTheFile()
{
    QVERIFY(openRolls({"40", "40", "60"}));
    type(kRolls, QStringLiteral("rolle"), QStringLiteral("99"));
    click(kRolls, QStringLiteral("loeschen"));
    QVERIFY(storeMessage().isEmpty());  // no question
    // Only that record goes, not its twin, and its new value goes with it.
    QCOMPARE(radii(), (QVariantList{40.0, 60.0}));
    QCOMPARE(gridRows(kRolls), 2);

    // The remaining rows are still edited one by one.
    chooseRow(kRolls, 1);
    type(kRolls, QStringLiteral("rolle"), QStringLiteral("65"));
    click(kRolls, QStringLiteral("loeschen"));
    QCOMPARE(radii(), (QVariantList{40.0}));
    click(kRolls, QStringLiteral("loeschen"));
    QCOMPARE(gridRows(kRolls), 0);
    QVERIFY(radii().isEmpty());
    click(kRolls, QStringLiteral("loeschen"));  // nothing left: nothing happens
    QCOMPARE(gridRows(kRolls), 0);
}

void RecordStoresTest::arcMeterRowFillsBothFields()
{
    QVERIFY(execute(QStringLiteral("test.mdb"),
                    {"CREATE TABLE Tabelle1 (corda REAL, spessore REAL)", "INSERT INTO Tabelle1 VALUES (200, 2)",
                     "INSERT INTO Tabelle1 VALUES (300, 3.5)"}));
    click(kMain, QStringLiteral("werkzeug"));
    QCOMPARE(text(kArcMeter, QStringLiteral("bruecke")), QStringLiteral("200"));
    QCOMPARE(text(kArcMeter, QStringLiteral("abzug")), QStringLiteral("2"));
    chooseRow(kArcMeter, 1);
    QCOMPARE(text(kArcMeter, QStringLiteral("bruecke")), QStringLiteral("300"));
    QCOMPARE(text(kArcMeter, QStringLiteral("abzug")), QStringLiteral("3,5"));
    click(kArcMeter, QStringLiteral("Command1"));
    QCOMPARE(text(kMain, jobfield::kChord), QStringLiteral("300"));
    QCOMPARE(text(kMain, jobfield::kThickness), QStringLiteral("3,5"));
    QVERIFY(label(kMain, jobfield::kChordLabel)->isVisible());
    QVERIFY(label(kMain, jobfield::kThicknessLabel)->isVisible());
}

void RecordStoresTest::typedTextIsReadAsANumber_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariant>("stored");  // what the first record then holds
    QTest::addColumn<QString>("shown");    // and shows when chosen again
    QTest::newRow("decimal comma") << "1250,5" << QVariant(1250.5) << "1250,5";
    QTest::newRow("negative") << "-5" << QVariant(-5.0) << "-5";
    QTest::newRow("not a number") << "abc" << QVariant(48.3) << "48,3";
    QTest::newRow("empty") << "" << QVariant(48.3) << "48,3";
    QTest::newRow("digit grouping") << "1.250,5" << QVariant(48.3) << "48,3";
    // clang-format on
}

// The typed text is read under the user's number format; a text that is not
// a number leaves the record as it was, and "OK" hands it over all the same.
void RecordStoresTest::typedTextIsReadAsANumber()
{
    QFETCH(QString, typed);
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    QVERIFY(openRolls({"48.3", "60"}));
    QCOMPARE(text(kRolls, QStringLiteral("rolle")), QStringLiteral("48,3"));
    type(kRolls, QStringLiteral("rolle"), typed);
    chooseRow(kRolls, 1);
    QCOMPARE(radii(), (QVariantList{stored, 60.0}));

    chooseRow(kRolls, 0);
    QCOMPARE(text(kRolls, QStringLiteral("rolle")), shown);
    type(kRolls, QStringLiteral("rolle"), typed);
    click(kRolls, QStringLiteral("Command1"));
    QCOMPARE(text(kMain, jobfield::kRoll), typed);
    QCOMPARE(radii(), (QVariantList{stored, 60.0}));
}

void RecordStoresTest::pendingChangeIsSavedOnClose_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::newRow("OK") << kRolls << "Command1";
    QTest::newRow("fine") << kMain << "ende";
    // clang-format on
}

void RecordStoresTest::pendingChangeIsSavedOnClose()
{
    QFETCH(QString, window);
    QFETCH(QString, button);
    QVERIFY(openRolls({"40", "60"}));
    chooseRow(kRolls, 1);
    type(kRolls, QStringLiteral("rolle"), QStringLiteral("77,5"));
    click(window, button);
    // Saved as the dialog closes, before it is discarded.
    QCOMPARE(radii(), (QVariantList{40.0, 77.5}));
    settle();
    QVERIFY(!isOpen(kRolls));
}

void RecordStoresTest::missingStoreIsCreated()
{
    click(kMain, QStringLiteral("werkzeug"));
    QVERIFY(storeMessage().isEmpty());
    QVERIFY(QFile::exists(folder->path(QStringLiteral("test.mdb"))));
    QCOMPARE(headings(kArcMeter), (QStringList{"corda", "spessore"}));
    QCOMPARE(gridRows(kArcMeter), 0);
    QCOMPARE(text(kArcMeter, QStringLiteral("bruecke")), QStringLiteral("0"));
    QCOMPARE(text(kArcMeter, QStringLiteral("abzug")), QStringLiteral("0"));

    click(kArcMeter, QStringLiteral("neu"));
    QCOMPARE(gridRows(kArcMeter), 1);
    type(kArcMeter, QStringLiteral("bruecke"), QStringLiteral("300"));
    type(kArcMeter, QStringLiteral("abzug"), QStringLiteral("2,5"));
    click(kArcMeter, QStringLiteral("Command1"));
    QCOMPARE(rows(QStringLiteral("test.mdb"), QStringLiteral("SELECT corda, spessore, typeof(corda) FROM Tabelle1")),
             (QList<QVariantList>{{300.0, 2.5, QStringLiteral("real")}}));
    QCOMPARE(text(kMain, jobfield::kChord), QStringLiteral("300"));
    QCOMPARE(text(kMain, jobfield::kThickness), QStringLiteral("2,5"));
}

// After "nuova" the focus is on the grid; what the operator types there is
// the new record's first value.
void RecordStoresTest::typingAfterNewReachesTheNewRecord()
{
    QVERIFY(execute(QStringLiteral("test.mdb"),
                    {"CREATE TABLE Tabelle1 (corda REAL, spessore REAL)", "INSERT INTO Tabelle1 VALUES (200, 2)"}));
    click(kMain, QStringLiteral("werkzeug"));
    click(kArcMeter, QStringLiteral("neu"));
    QTRY_COMPARE(QApplication::focusWidget(), grid(kArcMeter));
    QTest::keyClicks(grid(kArcMeter), QStringLiteral("250,5"));
    QCOMPARE(QApplication::focusWidget(), field(kArcMeter, QStringLiteral("bruecke")));
    QCOMPARE(text(kArcMeter, QStringLiteral("bruecke")), QStringLiteral("250,5"));
    QCOMPARE(currentRow(kArcMeter), 1);
    chooseRow(kArcMeter, 0);
    QCOMPARE(
        rows(QStringLiteral("test.mdb"), QStringLiteral("SELECT corda, spessore IS NULL FROM Tabelle1 ORDER BY rowid")),
        (QList<QVariantList>{{200.0, 0}, {250.5, 1}}));
}

void RecordStoresTest::firstRecordIsStoredWhenTheEditEnds_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("OK") << "Command1";
    QTest::newRow("nuova") << "neu";
}

// A store without records: the values typed become its first record when
// "OK" or a row change ends the edit.
void RecordStoresTest::firstRecordIsStoredWhenTheEditEnds()
{
    QFETCH(QString, end);
    click(kMain, QStringLiteral("werkzeug"));
    QCOMPARE(gridRows(kArcMeter), 0);
    type(kArcMeter, QStringLiteral("bruecke"), QStringLiteral("300"));
    type(kArcMeter, QStringLiteral("abzug"), QStringLiteral("2,5"));
    click(kArcMeter, end);
    QCOMPARE(
        rows(QStringLiteral("test.mdb"), QStringLiteral("SELECT corda, spessore FROM Tabelle1 ORDER BY rowid LIMIT 1")),
        (QList<QVariantList>{{300.0, 2.5}}));
    if (end == QLatin1String("neu")) {
        QCOMPARE(gridRows(kArcMeter), 2);  // the first record, and the new one after it
        QCOMPARE(cell(kArcMeter, 0, 0), QStringLiteral("300"));
        QCOMPARE(currentRow(kArcMeter), 1);
    } else {
        QCOMPARE(text(kMain, jobfield::kChord), QStringLiteral("300"));
    }
}

void RecordStoresTest::unusableStoreIsReportedAndLeftAlone_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    // What stands under the store's name: garbage, a folder, or a database
    // built from these statements.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not a database") << "garbage" << QStringList() << false << "non è un archivio valido";
    QTest::newRow("unreadable") << "folder" << QStringList() << false << "non può essere letto";
    QTest::newRow("table missing") << "database"
                                   << QStringList{"CREATE TABLE macchine (interasse REAL)",
                                                  "INSERT INTO macchine VALUES (300)"}
                                   << false << "manca la tabella";
    QTest::newRow("field missing") << "database"
                                   << QStringList{"CREATE TABLE maschine (distanza REAL)",
                                                  "INSERT INTO maschine VALUES (300)"}
                                   << false << "manca il campo \"interasse\"";
    QTest::newRow("locked") << "database" << machineStore({"300"}) << true << "occupato da un altro programma";
    // clang-format on
}

void RecordStoresTest::unusableStoreIsReportedAndLeftAlone()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, statements);
    QFETCH(bool, locked);
    QFETCH(QString, reason);
    const QString file = QStringLiteral("maschine.mdb");
    if (kind == QLatin1String("garbage")) {
        QFile garbage(folder->path(file));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray("interasse;300\n").repeated(200));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(folder->path(file)));
    } else {
        QVERIFY(execute(file, statements));
    }
    const QByteArray before = bytes(file);

    // Another program holds the file for writing while the dialog opens.
    QSqlDatabase holder;
    if (locked) {
        holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(folder->path(file));
        QVERIFY(holder.open());
        QVERIFY(QSqlQuery(holder).exec(QStringLiteral("BEGIN EXCLUSIVE")));
    }
    click(kMain, QStringLiteral("maschine"));
    if (locked) {
        QVERIFY(QSqlQuery(holder).exec(QStringLiteral("ROLLBACK")));
        holder.close();
        holder = {};
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    }

    QVERIFY(isShown(kMachine));
    const QString message = storeMessage();
    QVERIFY2(message.contains(QLatin1String("maschine.mdb")) && message.contains(reason), qPrintable(message));
    QCOMPARE(gridRows(kMachine), 0);
    QCOMPARE(text(kMachine, QStringLiteral("maschine")), QStringLiteral("0"));

    // The dialog works on without its store, and the file is never written.
    type(kMachine, QStringLiteral("maschine"), QStringLiteral("1250"));
    click(kMachine, QStringLiteral("neu"));
    QTRY_COMPARE(QApplication::focusWidget(), grid(kMachine));
    click(kMachine, QStringLiteral("loeschen"));
    QCOMPARE(gridRows(kMachine), 0);
    click(kMachine, QStringLiteral("Command1"));
    QCOMPARE(text(kMain, jobfield::kSpan), QStringLiteral("1250"));
    settle();
    QVERIFY(!isOpen(kMachine));
    QVERIFY(storeMessage().isEmpty());  // the message went with its dialog
    QCOMPARE(bytes(file), before);
    QCOMPARE(QFileInfo(folder->path(file)).isDir(), kind == QLatin1String("folder"));
}

// A long store opens with its first rows only; the rest come as the grid
// scrolls. A record added before the end was reached is listed once, last.
void RecordStoresTest::longStoreIsReadAsTheGridScrolls()
{
    QStringList statements{QStringLiteral("CREATE TABLE maschine (interasse REAL)"), QStringLiteral("BEGIN")};
    for (int i = 1; i <= 600; ++i)
        statements << QStringLiteral("INSERT INTO maschine VALUES (%1)").arg(i);
    statements << QStringLiteral("COMMIT");
    QVERIFY(execute(QStringLiteral("maschine.mdb"), statements));

    click(kMain, QStringLiteral("maschine"));
    QVERIFY(gridRows(kMachine) < 600);
    QCOMPARE(text(kMachine, QStringLiteral("maschine")), QStringLiteral("1"));
    click(kMachine, QStringLiteral("neu"));
    type(kMachine, QStringLiteral("maschine"), QStringLiteral("1250"));
    chooseRow(kMachine, 0);

    QTableView* g = grid(kMachine);
    for (int tries = 0; tries < 10 && g->model()->canFetchMore({}); ++tries) {
        g->scrollToBottom();
        QCoreApplication::processEvents();
    }
    QCOMPARE(gridRows(kMachine), 601);
    for (int row = 0; row < 600; ++row)
        QCOMPARE(cell(kMachine, row, 0), QString::number(row + 1));
    QCOMPARE(cell(kMachine, 600, 0), QStringLiteral("1250"));
}

// What the program does for the store dialogs once its main window is up
// works on a store of its own in a temporary folder: it leaves nothing there
// nor in the working folder, and the first dialog lists its own store only.
void RecordStoresTest::preparingTheStoresLeavesNoTrace()
{
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QByteArray previous = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    app.reset();
    settle();
    app = startProgram();
    QTRY_VERIFY(app->startupDone());  // the preparation runs in steps once the main window is painted
    settle();
    if (previous.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", previous);
    QCOMPARE(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(QDir::current().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

    QVERIFY(execute(QStringLiteral("maschine.mdb"), machineStore({"450", "600"})));
    click(kMain, QStringLiteral("maschine"));
    QCOMPARE(gridRows(kMachine), 2);
    QCOMPARE(text(kMachine, QStringLiteral("maschine")), QStringLiteral("450"));
}

QTEST_MAIN(RecordStoresTest)
#include "tst_recordstores.moc"
