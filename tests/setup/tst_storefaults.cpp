// The record stores under faults of the machine and of other programs: a lock
// held by another program, a save cut short by a kill, a store half made, a
// file or folder this user may only read, a full disk, a FIFO under a store's
// name, hostile column names and a huge cell. Each row of the table is one
// fault; the rows that need an ordinary user's permissions run, under root,
// in a child process with the ids of user "nobody".
#include "shell/jobfields.h"
#include "support/faultkit.h"
#include "support/storekit.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace testkit;
using namespace storekit;

namespace {
const QString kMachine = QStringLiteral("frmmas");
const QString kRolls = QStringLiteral("frmrol");
const QString kArcMeter = QStringLiteral("frmwkz");
const QString kRollsFile = QStringLiteral("walzen.mdb");

QStringList rollsStore(const QStringList& values)
{
    QStringList statements{QStringLiteral("CREATE TABLE walzen (raggio REAL, nota TEXT)")};
    for (const QString& v : values)
        statements << QStringLiteral("INSERT INTO walzen VALUES (%1, 'rullo %1')").arg(v);
    return statements;
}

QVariantList radii() { return column(kRollsFile, QStringLiteral("SELECT raggio FROM walzen ORDER BY rowid")); }

// Statements that change many pages of a store in a transaction left open,
// so that SQLite writes changed pages into the file before it commits.
QStringList bigOpenTransaction(const QString& table)
{
    return {QStringLiteral("PRAGMA cache_size = 2"), QStringLiteral("BEGIN"),
            QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (raggio REAL, nota TEXT)").arg(table),
            QStringLiteral("UPDATE %1 SET raggio = raggio + 1000").arg(table),
            QStringLiteral("INSERT INTO %1 SELECT 1, randomblob(4000) FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION "
                           "ALL SELECT i + 1 FROM n WHERE i < 60) SELECT i FROM n)")
                .arg(table)};
}

// Every message about a store on screen.
QStringList messages()
{
    QStringList texts;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            texts << box->text();
    return texts;
}

bool mentions(const QStringList& texts, const QString& file, const QString& reason)
{
    return texts.size() == 1 && texts.front().contains(file) && texts.front().contains(reason);
}

QStringList leftovers()
{
    return QDir::current().entryList({QStringLiteral("*.velmora-*")}, QDir::Files | QDir::Hidden);
}

// Chooses a row whose save is refused: the grid comes back to the record
// being edited.
void chooseRefused(const QString& dialog, int row, int back)
{
    chooseRow(dialog, row);
    QTRY_COMPARE(currentRow(dialog), back);
}
}  // namespace

class StoreFaultsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fault_data();
    void fault();

private:
    void lockDuringNew();
    void lockDuringEdit();
    void lockAsTheDialogCloses();
    void lockAsTheProgramEnds();
    void cutSave();
    void halfMade(const QString& how);
    void readOnly(const QString& what);
    void fullDisk();
    void fifo();
    void link();
    void hostileColumnNames();
    void hugeCell();

    std::unique_ptr<WorkingFolder> folder;
    std::unique_ptr<Shell> app;
};

void StoreFaultsTest::init() { startInFreshFolder(folder, app); }

void StoreFaultsTest::cleanup() { endAndRemoveFolder(folder, app); }

void StoreFaultsTest::fault_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<bool>("asOrdinaryUser");
    QTest::newRow("lock held during nuovo") << "lock during new"
                                            << "" << false;
    QTest::newRow("lock held during an edit") << "lock during edit"
                                              << "" << false;
    QTest::newRow("lock held as OK closes the dialog") << "lock at OK"
                                                       << "" << false;
    QTest::newRow("lock held as fine ends the program") << "lock at end"
                                                        << "" << false;
    QTest::newRow("save cut short by a kill") << "cut save"
                                              << "" << false;
    QTest::newRow("half made: empty file") << "half made"
                                           << "empty file" << false;
    QTest::newRow("half made: temporary file left") << "half made"
                                                    << "temporary file" << false;
    QTest::newRow("half made: no table") << "half made"
                                         << "no table" << false;
    QTest::newRow("half made: killed while making") << "half made"
                                                    << "killed" << false;
    QTest::newRow("read-only file") << "read-only"
                                    << "file" << true;
    QTest::newRow("read-only folder") << "read-only"
                                      << "folder" << true;
    QTest::newRow("full disk") << "full disk"
                               << "" << false;
    QTest::newRow("FIFO") << "fifo"
                          << "" << false;
    QTest::newRow("link to a store") << "link"
                                     << "" << false;
    QTest::newRow("hostile column names") << "hostile names"
                                          << "" << false;
    QTest::newRow("huge cell") << "huge cell"
                               << "" << false;
}

void StoreFaultsTest::fault()
{
    QFETCH(QString, fault);
    QFETCH(QString, detail);
    QFETCH(bool, asOrdinaryUser);
    if (asOrdinaryUser && isRoot()) {
        QString output;
        const int code = runAsOrdinaryUser(output);
        QVERIFY2(code == 0 && output.contains(QLatin1String("PASS   : StoreFaultsTest::fault(")), qPrintable(output));
        return;
    }
    if (fault == QLatin1String("lock during new"))
        lockDuringNew();
    else if (fault == QLatin1String("lock during edit"))
        lockDuringEdit();
    else if (fault == QLatin1String("lock at OK"))
        lockAsTheDialogCloses();
    else if (fault == QLatin1String("lock at end"))
        lockAsTheProgramEnds();
    else if (fault == QLatin1String("cut save"))
        cutSave();
    else if (fault == QLatin1String("half made"))
        halfMade(detail);
    else if (fault == QLatin1String("read-only"))
        readOnly(detail);
    else if (fault == QLatin1String("full disk"))
        fullDisk();
    else if (fault == QLatin1String("fifo"))
        fifo();
    else if (fault == QLatin1String("link"))
        link();
    else if (fault == QLatin1String("hostile names"))
        hostileColumnNames();
    else if (fault == QLatin1String("huge cell"))
        hugeCell();
    else
        QFAIL("unknown fault");
}

// "nuovo" while another program holds the write lock: the add fails with a
// message, and what is typed next changes no existing record; it is stored
// as the new record once the lock is gone.
void StoreFaultsTest::lockDuringNew()
{
    QVERIFY(execute(kRollsFile, rollsStore({"40", "60"})));
    click(kMain, QStringLiteral("rolle"));
    QVERIFY(messages().isEmpty());
    OtherProgram other(kRollsFile, {QStringLiteral("BEGIN IMMEDIATE")});
    QVERIFY2(other.isReady(), qPrintable(other.output()));

    click(kRolls, QStringLiteral("neu"));
    QVERIFY2(mentions(messages(), kRollsFile, QStringLiteral("occupato da un altro programma")),
             qPrintable(messages().join('\n')));
    QTRY_COMPARE(QApplication::focusWidget(), grid(kRolls));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("123,5"));
    QCOMPARE(currentRow(kRolls), -1);
    QCOMPARE(text(kRolls, QStringLiteral("rolle")), QStringLiteral("123,5"));

    other.release();
    click(kRolls, QStringLiteral("Command1"));
    QCOMPARE(text(kMain, jobfield::kRoll), QStringLiteral("123,5"));
    QCOMPARE(radii(), (QVariantList{40.0, 60.0, 123.5}));
}

// An edit while another program holds the lock: the row change is refused
// with one message, the typed text stays, and it is saved once the lock is gone.
void StoreFaultsTest::lockDuringEdit()
{
    QVERIFY(execute(kRollsFile, rollsStore({"40", "60"})));
    click(kMain, QStringLiteral("rolle"));
    type(kRolls, QStringLiteral("rolle"), QStringLiteral("77"));
    OtherProgram other(kRollsFile, {QStringLiteral("BEGIN IMMEDIATE")});
    QVERIFY2(other.isReady(), qPrintable(other.output()));

    chooseRefused(kRolls, 1, 0);
    QVERIFY2(mentions(messages(), kRollsFile, QStringLiteral("occupato da un altro programma")),
             qPrintable(messages().join('\n')));
    QCOMPARE(text(kRolls, QStringLiteral("rolle")), QStringLiteral("77"));
    chooseRefused(kRolls, 1, 0);  // the same cause is told once
    QCOMPARE(messages().size(), 1);
    QCOMPARE(radii(), (QVariantList{40.0, 60.0}));

    other.release();
    chooseRow(kRolls, 1);
    QCOMPARE(text(kRolls, QStringLiteral("rolle")), QStringLiteral("60"));
    QCOMPARE(radii(), (QVariantList{77.0, 60.0}));
}

// A save refused as "OK" closes the dialog: the text is handed over all the
// same, and the message stays on screen after the dialog has gone.
void StoreFaultsTest::lockAsTheDialogCloses()
{
    QVERIFY(execute(kRollsFile, rollsStore({"40", "60"})));
    click(kMain, QStringLiteral("rolle"));
    type(kRolls, QStringLiteral("rolle"), QStringLiteral("77"));
    OtherProgram other(kRollsFile, {QStringLiteral("BEGIN IMMEDIATE")});
    QVERIFY2(other.isReady(), qPrintable(other.output()));
    click(kRolls, QStringLiteral("Command1"));
    settle();
    QVERIFY(!isOpen(kRolls));
    QCOMPARE(text(kMain, jobfield::kRoll), QStringLiteral("77"));
    QVERIFY2(mentions(messages(), kRollsFile, QStringLiteral("occupato da un altro programma")),
             qPrintable(messages().join('\n')));
    other.release();
    QCOMPARE(radii(), (QVariantList{40.0, 60.0}));
}

// A save refused as "fine" ends the program: the message waits on screen on
// its own, and the program ends only once the operator has closed it.
void StoreFaultsTest::lockAsTheProgramEnds()
{
    QVERIFY(execute(kRollsFile, rollsStore({"40", "60"})));
    click(kMain, QStringLiteral("rolle"));
    type(kRolls, QStringLiteral("rolle"), QStringLiteral("77"));
    OtherProgram other(kRollsFile, {QStringLiteral("BEGIN IMMEDIATE")});
    QVERIFY2(other.isReady(), qPrintable(other.output()));
    QString read;
    QTimer operatorReads;  // closes the message the program waits on, once it has read it
    connect(&operatorReads, &QTimer::timeout, this, [&read] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        read = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    operatorReads.start(20);
    click(kMain, QStringLiteral("ende"));
    operatorReads.stop();
    QVERIFY2(mentions({read}, kRollsFile, QStringLiteral("occupato da un altro programma")), qPrintable(read));
    settle();
    QVERIFY(!isOpen(kMain));
    QVERIFY(messages().isEmpty());
    other.release();
    QCOMPARE(radii(), (QVariantList{40.0, 60.0}));
}

// A program killed in the middle of a save leaves SQLite's journal beside
// the file; the next opening shows every committed record.
void StoreFaultsTest::cutSave()
{
    QVERIFY(execute(kRollsFile, rollsStore({"40", "60"})));
    const QByteArray committed = bytes(kRollsFile);
    OtherProgram other(kRollsFile, bigOpenTransaction(QStringLiteral("walzen")));
    QVERIFY2(other.isReady(), qPrintable(other.output()));
    other.kill();
    const QString journal = folder->path(kRollsFile + QStringLiteral("-journal"));
    QVERIFY(QFileInfo(journal).size() > 0);
    QVERIFY(bytes(kRollsFile) != committed);  // the cut save had reached the file

    click(kMain, QStringLiteral("rolle"));
    QVERIFY2(messages().isEmpty(), qPrintable(messages().join('\n')));
    QCOMPARE(gridRows(kRolls), 2);
    QCOMPARE(text(kRolls, QStringLiteral("rolle")), QStringLiteral("40"));
    QCOMPARE(cell(kRolls, 1, 0), QStringLiteral("60"));
    QVERIFY(!QFileInfo::exists(journal));
    QCOMPARE(radii(), (QVariantList{40.0, 60.0}));
    QCOMPARE(column(kRollsFile, QStringLiteral("PRAGMA integrity_check")), (QVariantList{QStringLiteral("ok")}));
}

// Whatever a creation cut short left under the name, or beside it, the
// dialog opens on an empty store without a message, and the first value
// typed becomes its first record.
void StoreFaultsTest::halfMade(const QString& how)
{
    if (how == QLatin1String("empty file")) {
        QFile empty(folder->path(kRollsFile));
        QVERIFY(empty.open(QIODevice::WriteOnly));
    } else if (how == QLatin1String("temporary file")) {
        for (const char* name : {"walzen.mdb.velmora-Ab12Cd", "walzen.mdb.velmora-Ab12Cd-journal"}) {
            QFile leftover(folder->path(QString::fromLatin1(name)));
            QVERIFY(leftover.open(QIODevice::WriteOnly));
            leftover.write("SQLite format 3");
        }
    } else if (how == QLatin1String("no table")) {
        QVERIFY(execute(kRollsFile, {QStringLiteral("PRAGMA user_version = 7")}));
        QVERIFY(QFileInfo(folder->path(kRollsFile)).size() > 0);
    } else {
        OtherProgram other(kRollsFile, bigOpenTransaction(QStringLiteral("walzen")));
        QVERIFY2(other.isReady(), qPrintable(other.output()));
        other.kill();
        QVERIFY(QFileInfo(folder->path(kRollsFile + QStringLiteral("-journal"))).size() > 0);
    }

    click(kMain, QStringLiteral("rolle"));
    QVERIFY2(messages().isEmpty(), qPrintable(messages().join('\n')));
    QCOMPARE(gridRows(kRolls), 0);
    QCOMPARE(text(kRolls, QStringLiteral("rolle")), QStringLiteral("0"));
    QVERIFY(leftovers().isEmpty());
    type(kRolls, QStringLiteral("rolle"), QStringLiteral("55"));
    click(kRolls, QStringLiteral("Command1"));
    QCOMPARE(text(kMain, jobfield::kRoll), QStringLiteral("55"));
    QCOMPARE(radii(), (QVariantList{55.0}));
}

// A store this user may only read is listed and says so as it opens; an edit
// or an add is refused without a second word on the same cause, the typed
// text is handed over all the same, and the file stays as it was. A store
// that would have to be made in a read-only folder says that it cannot be.
void StoreFaultsTest::readOnly(const QString& what)
{
    QVERIFY2(!isRoot(), "runs under an ordinary user's ids");
    QVERIFY(execute(kRollsFile, rollsStore({"40", "60"})));
    const QString workingFolder = QDir::currentPath();
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(workingFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    if (what == QLatin1String("file"))
        QVERIFY(QFile::setPermissions(folder->path(kRollsFile), QFileDevice::ReadOwner));
    else
        QVERIFY(QFile::setPermissions(workingFolder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QByteArray before = bytes(kRollsFile);

    click(kMain, QStringLiteral("rolle"));
    QVERIFY2(mentions(messages(), kRollsFile, QStringLiteral("solo letto")), qPrintable(messages().join('\n')));
    QCOMPARE(gridRows(kRolls), 2);
    type(kRolls, QStringLiteral("rolle"), QStringLiteral("77"));
    chooseRefused(kRolls, 1, 0);
    QCOMPARE(text(kRolls, QStringLiteral("rolle")), QStringLiteral("77"));
    click(kRolls, QStringLiteral("neu"));
    QCOMPARE(gridRows(kRolls), 2);
    QCOMPARE(text(kRolls, QStringLiteral("rolle")), QStringLiteral("77"));
    QCOMPARE(messages().size(), 1);
    click(kRolls, QStringLiteral("Command1"));
    QCOMPARE(text(kMain, jobfield::kRoll), QStringLiteral("77"));
    settle();
    QCOMPARE(bytes(kRollsFile), before);
    QVERIFY(leftovers().isEmpty());

    if (what == QLatin1String("folder")) {
        click(kMain, QStringLiteral("werkzeug"));
        QVERIFY2(mentions(messages(), QStringLiteral("test.mdb"), QStringLiteral("Impossibile creare")),
                 qPrintable(messages().join('\n')));
        QVERIFY(!QFileInfo::exists(folder->path(QStringLiteral("test.mdb"))));
    }
}

// A full disk refuses the save: one message, the row change taken back, the
// typed text kept; saved once there is room again, the file sound.
void StoreFaultsTest::fullDisk()
{
    FullDisk disk;
    const QString previous = QDir::currentPath();
    const auto back = qScopeGuard([&] { QDir::setCurrent(previous); });
    QVERIFY(QDir::setCurrent(disk.folder()));
    QVERIFY(execute(kRollsFile, rollsStore({"40", "60"})));
    click(kMain, QStringLiteral("rolle"));
    type(kRolls, QStringLiteral("rolle"), QStringLiteral("77"));
    QVERIFY(disk.fill());

    chooseRefused(kRolls, 1, 0);
    const QString reason = disk.isTmpfs() ? QStringLiteral("il disco è pieno") : QStringLiteral("disco");
    QVERIFY2(mentions(messages(), kRollsFile, reason), qPrintable(messages().join('\n')));
    QCOMPARE(text(kRolls, QStringLiteral("rolle")), QStringLiteral("77"));

    disk.release();
    click(kRolls, QStringLiteral("Command1"));
    settle();
    QCOMPARE(text(kMain, jobfield::kRoll), QStringLiteral("77"));
    QCOMPARE(radii(), (QVariantList{77.0, 60.0}));
    QCOMPARE(column(kRollsFile, QStringLiteral("PRAGMA integrity_check")), (QVariantList{QStringLiteral("ok")}));
}

// A FIFO under a store's name is never opened: the dialog says so at once.
void StoreFaultsTest::fifo()
{
    QVERIFY(::mkfifo(QFile::encodeName(folder->path(QStringLiteral("maschine.mdb"))).constData(), 0644) == 0);
    QElapsedTimer timer;
    timer.start();
    click(kMain, QStringLiteral("maschine"));
    QVERIFY(timer.elapsed() < 5000);
    QVERIFY2(mentions(messages(), QStringLiteral("maschine.mdb"), QStringLiteral("non è un file ordinario")),
             qPrintable(messages().join('\n')));
    QCOMPARE(gridRows(kMachine), 0);
    QCOMPARE(text(kMachine, QStringLiteral("maschine")), QStringLiteral("0"));
}

// A link to a store is that store.
void StoreFaultsTest::link()
{
    QVERIFY(QDir().mkdir(folder->path(QStringLiteral("archivio"))));
    QVERIFY(execute(QStringLiteral("archivio/walzen.mdb"), rollsStore({"40", "60"})));
    QVERIFY(QFile::link(folder->path(QStringLiteral("archivio/walzen.mdb")), folder->path(kRollsFile)));
    click(kMain, QStringLiteral("rolle"));
    QVERIFY2(messages().isEmpty(), qPrintable(messages().join('\n')));
    QCOMPARE(gridRows(kRolls), 2);
    type(kRolls, QStringLiteral("rolle"), QStringLiteral("45"));
    click(kRolls, QStringLiteral("Command1"));
    QCOMPARE(column(QStringLiteral("archivio/walzen.mdb"), QStringLiteral("SELECT raggio FROM walzen ORDER BY rowid")),
             (QVariantList{45.0, 60.0}));
    QVERIFY(QFileInfo(folder->path(kRollsFile)).isSymLink());
}

// Column names read from the file are names, never SQL: each column is
// listed under its name with its own values.
void StoreFaultsTest::hostileColumnNames()
{
    QVERIFY(execute(QStringLiteral("maschine.mdb"),
                    {QStringLiteral("CREATE TABLE maschine (\"(SELECT 7777) AS [x]\" REAL, \"diametro [mm]\" REAL, "
                                    "\"a\"\"b\" TEXT, interasse REAL, \"`c`, 'd'\" TEXT)"),
                     QStringLiteral("INSERT INTO maschine VALUES (1, 2, 'tre', 300, 'cinque')")}));
    click(kMain, QStringLiteral("maschine"));
    QVERIFY2(messages().isEmpty(), qPrintable(messages().join('\n')));
    QCOMPARE(headings(kMachine),
             (QStringList{"(SELECT 7777) AS [x]", "diametro [mm]", "a\"b", "interasse", "`c`, 'd'"}));
    QCOMPARE(gridRows(kMachine), 1);
    const QStringList cells{cell(kMachine, 0, 0), cell(kMachine, 0, 1), cell(kMachine, 0, 2), cell(kMachine, 0, 3),
                            cell(kMachine, 0, 4)};
    QCOMPARE(cells, (QStringList{"1", "2", "tre", "300", "cinque"}));
    QCOMPARE(text(kMachine, QStringLiteral("maschine")), QStringLiteral("300"));
    type(kMachine, QStringLiteral("maschine"), QStringLiteral("450"));
    click(kMachine, QStringLiteral("Command1"));
    QCOMPARE(rows(QStringLiteral("maschine.mdb"), QStringLiteral("SELECT * FROM maschine")),
             (QList<QVariantList>{{1.0, 2.0, QStringLiteral("tre"), 450.0, QStringLiteral("cinque")}}));
}

// A cell of 200 million characters is shown cut, painted at once.
void StoreFaultsTest::hugeCell()
{
    QVERIFY(execute(QStringLiteral("maschine.mdb"),
                    {QStringLiteral("CREATE TABLE maschine (interasse REAL, nota TEXT)"),
                     QStringLiteral("INSERT INTO maschine VALUES (300, printf('%.*c', 200000000, 'x'))"),
                     QStringLiteral("INSERT INTO maschine VALUES (450, 'corta')")}));
    QElapsedTimer timer;
    timer.start();
    click(kMain, QStringLiteral("maschine"));
    QVERIFY(!grid(kMachine)->window()->grab().isNull());
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    const QString shown = cell(kMachine, 0, 1);
    QVERIFY(shown.size() > 100 && shown.size() <= 1001);
    QVERIFY(shown.startsWith(QLatin1String("xxxxxxxx")));
    QCOMPARE(cell(kMachine, 1, 1), QStringLiteral("corta"));
    QCOMPARE(text(kMachine, QStringLiteral("maschine")), QStringLiteral("300"));
    chooseRow(kMachine, 1);
    QCOMPARE(text(kMachine, QStringLiteral("maschine")), QStringLiteral("450"));
}

int main(int argc, char** argv)
{
    if (isOtherProgram())
        return otherProgram(argc, argv);
    QApplication application(argc, argv);
    StoreFaultsTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_storefaults.moc"
