// The journal of pieces under the faults of the machine and of other
// programs, through the real windows: a program killed once the radius
// reached is shown, a lock another program holds, a damaged page, a full
// disk under an export, two programs on one data folder, a journal of the
// previous layout or of a newer one, and the reason each fault is told with.
#include "journal/spool.h"
#include "learn/pieceswindow.h"
#include "learnkit.h"
#include "shell/jobfields.h"
#include "support/faultkit.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace testkit;
using namespace learnkit;

namespace {

// The child program of the kill and sharing tests: the real program, which
// measures pieces and says each radius reached once the handler has shown
// it; then it waits to be killed, or ends once its pieces are committed.
const char* const kMeasure = "VELMORA_TEST_MEASURE";
const char* const kHold = "VELMORA_TEST_HOLD";

int measuringProgram(int argc, char** argv)
{
    QApplication application(argc, argv);
    useItalianNumbers();
    std::unique_ptr<Shell> app;
    start(app);
    while (!app->startupDone())
        QCoreApplication::processEvents();
    setUp(kSetup, QString());
    confirmRadius(500);
    const int pieces = qEnvironmentVariableIntValue(kMeasure);
    for (int i = 0; i < pieces; ++i) {
        type(kMain, jobfield::kReading, number(11 + 0.01 * i));
        click(kMain, QStringLiteral("radius"));
        std::printf("txtar %s\n", qPrintable(text(kMain, jobfield::kRadiusReached)));
        std::fflush(stdout);
    }
    if (qEnvironmentVariableIsSet(kHold))
        for (;;)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QElapsedTimer timer;
    timer.start();
    while ((!journalIdle(*app) || journalOf(*app).waiting() > 0) && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::printf("done, %d waiting\n", journalOf(*app).waiting());
    stop(app);
    return 0;
}

QProcess* startMeasuring(int pieces, bool hold)
{
    auto* child = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kMeasure), QString::number(pieces));
    if (hold)
        environment.insert(QString::fromLatin1(kHold), QStringLiteral("1"));
    child->setProcessEnvironment(environment);
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->start(QCoreApplication::applicationFilePath(), {});
    return child;
}

QStringList uuids()
{
    QStringList all;
    for (const QVariant& v : storekit::column(QStringLiteral("pezzi.db"), QStringLiteral("SELECT uuid FROM pezzi")))
        all << v.toString();
    return all;
}

QStringList spoolFiles() { return QDir::current().entryList({QStringLiteral("pezzi.spool*")}, QDir::Files); }

void writeJournal(const std::vector<Piece>& pieces)
{
    Journal journal(QDir::currentPath());
    const JournalFault fault = journal.record(pieces);
    QVERIFY2(!fault.failed(), qPrintable(fault.text()));
}

// The journal as the first layout of the program wrote it, with pieces.
void firstLayoutJournal(int pieces)
{
    QStringList statements{
        QStringLiteral(
            "CREATE TABLE pezzi (id INTEGER PRIMARY KEY, quando TEXT NOT NULL, materiale REAL NOT NULL,"
            " interasse REAL NOT NULL, rulli REAL NOT NULL, qualita TEXT NOT NULL, corda REAL, spessore REAL,"
            " raggio REAL, impostazione REAL, misura REAL NOT NULL, raggio_raggiunto REAL NOT NULL, rettifica REAL,"
            " chiave_materiale INTEGER NOT NULL, chiave_interasse INTEGER NOT NULL, chiave_rulli INTEGER NOT NULL,"
            " chiave_qualita TEXT NOT NULL)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS pezzi_attrezzaggio"
                       " ON pezzi (chiave_materiale, chiave_interasse, chiave_rulli, chiave_qualita, id)"),
        QStringLiteral("PRAGMA user_version = 1"), QStringLiteral("BEGIN")};
    for (int i = 1; i <= pieces; ++i)
        statements << QStringLiteral("INSERT INTO pezzi VALUES (%1, '2024-03-0%2T08:00:00Z', 40, 300, 60, 'S235', 200,"
                                     " 2, 500, 14.6, %3, %4, 1.1, 400000, 3000000, 600000, 's235')")
                          .arg(QString::number(i * 3), QString::number(1 + i % 9), QString::number(10 + 0.01 * i),
                               QString::number(544 + 0.01 * i));
    statements << QStringLiteral("COMMIT");
    QVERIFY(storekit::execute(QStringLiteral("pezzi.db"), statements));
}

// The journal as the second layout wrote it: the first with a UUID for
// every piece.
void secondLayoutJournal(int pieces)
{
    firstLayoutJournal(pieces);
    QStringList statements{QStringLiteral("BEGIN"), QStringLiteral("ALTER TABLE pezzi ADD COLUMN uuid TEXT")};
    for (int i = 1; i <= pieces; ++i)
        statements
            << QStringLiteral("UPDATE pezzi SET uuid = '%1' WHERE id = %2").arg(newPieceId(), QString::number(i * 3));
    statements << QStringLiteral("CREATE UNIQUE INDEX pezzi_uuid ON pezzi (uuid)")
               << QStringLiteral("PRAGMA user_version = 2") << QStringLiteral("COMMIT");
    QVERIFY(storekit::execute(QStringLiteral("pezzi.db"), statements));
}

const QString kFirstColumns =
    QStringLiteral("id, quando, materiale, interasse, rulli, qualita, corda, spessore, raggio, impostazione, misura,"
                   " raggio_raggiunto, rettifica, chiave_materiale, chiave_interasse, chiave_rulli, chiave_qualita");

// Overwrites with garbage the page of the journal that holds a text.
bool damagePageWith(const QByteArray& marker)
{
    QFile file(QStringLiteral("pezzi.db"));
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray bytes = file.readAll();
    const qsizetype at = bytes.indexOf(marker);
    if (at < 0)
        return false;
    const qint64 page = 4096;
    file.seek(at / page * page);
    file.write(QByteArray(page, '\xa5'));
    return true;
}

QString headingOfList() { return label(kList, QStringLiteral("lbelenco"))->text(); }

int rowsOfList() { return control<QTableView>(kList, QStringLiteral("gridpezzi"))->model()->rowCount(); }

// Whether a text tells the operator anything in the words of a system
// text in English (the names of files in quotes aside).
bool english(QString text)
{
    static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\""));
    static const QRegularExpression words(
        QStringLiteral("\\b(denied|permission|database|unable|error|disk|read-only|no such)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return text.remove(quoted).contains(words);
}

}  // namespace

class JournalFaultsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useItalianNumbers(); }
    void init();
    void cleanup();

    void killedOnceTheRadiusIsShown_data();
    void killedOnceTheRadiusIsShown();
    void lockHeldByAnotherProgram();
    void twoProgramsShareTheFolder();
    void damagedPage();
    void exportOntoFullDisk_data();
    void exportOntoFullDisk();
    void reasonsInItalian_data();
    void reasonsInItalian();
    void layouts_data();
    void layouts();

private:
    std::unique_ptr<storekit::WorkingFolder> folder_;
    std::unique_ptr<Shell> app_;
    QString exportPath_;
};

void JournalFaultsTest::init()
{
    folder_ = std::make_unique<storekit::WorkingFolder>();
    setExportFileChooser([this](QWidget*, const QString&) { return exportPath_; });
}

void JournalFaultsTest::cleanup()
{
    stop(app_);
    setExportFileChooser({});
    folder_.reset();
}

void JournalFaultsTest::killedOnceTheRadiusIsShown_data()
{
    QTest::addColumn<bool>("journalHeld");
    QTest::newRow("journal free") << false;
    QTest::newRow("journal held by another program until the kill") << true;
}

// The program is killed as soon as txtar shows the radius reached: the
// piece is in the journal at the next start, once, and stays once over
// further starts.
void JournalFaultsTest::killedOnceTheRadiusIsShown()
{
    QFETCH(bool, journalHeld);
    writeJournal({piece(600, QStringLiteral("altro"))});
    std::unique_ptr<OtherProgram> other;
    if (journalHeld) {
        other =
            std::make_unique<OtherProgram>(QStringLiteral("pezzi.db"), QStringList{QStringLiteral("BEGIN EXCLUSIVE")});
        QVERIFY2(other->isReady(), qPrintable(other->output()));
    }
    std::unique_ptr<QProcess> child(startMeasuring(1, true));
    QVERIFY(child->waitForStarted());
    QByteArray shown;
    while (!shown.contains('\n') && child->waitForReadyRead(30000))
        shown += child->readAllStandardOutput();
    QVERIFY2(shown.startsWith("txtar ") && shown.trimmed().size() > 6, shown.constData());
    ::kill(pid_t(child->processId()), SIGKILL);
    QVERIFY(child->waitForFinished());
    other.reset();  // the other program ends

    for (int run = 0; run < 2; ++run) {
        start(app_);
        while (!app_->startupDone())
            QCoreApplication::processEvents();
        QVERIFY(settleJournal());
        stop(app_);
        QCOMPARE(piecesInJournal(), 2);
        QCOMPARE(uuids().removeDuplicates(), 0);
        QCOMPARE(storekit::column(QStringLiteral("pezzi.db"), QStringLiteral("SELECT misura FROM pezzi ORDER BY id")),
                 (QVariantList{10.0, 9.0}));  // the reading typed, less the arc meter's thickness
        QCOMPARE(spoolFiles(), QStringList());
    }
}

// Another program holds the journal locked: the windows never freeze, say
// that the journal is busy and show nothing as empty; the piece measured
// waits, is shown as waiting, and lands once the lock is gone.
void JournalFaultsTest::lockHeldByAnotherProgram()
{
    writeJournal(
        {piece(544, QStringLiteral("S235")), piece(545, QStringLiteral("S235")), piece(546, QStringLiteral("S235"))});
    start(app_);
    setUp(kSetup, QStringLiteral("S235"));
    confirmRadius(500);
    QCOMPARE(text(kMain, QStringLiteral("txtpezzi")), QStringLiteral("3"));

    OtherProgram other(QStringLiteral("pezzi.db"), {QStringLiteral("BEGIN EXCLUSIVE")});
    QVERIFY2(other.isReady(), qPrintable(other.output()));
    // Each key pressed in "qualità materiale" is handled at once.
    QLineEdit* grade = field(kMain, QStringLiteral("txtqualita"));
    grade->selectAll();
    QElapsedTimer timer;
    qint64 slowest = 0;
    for (const QChar c : QStringLiteral("S235X")) {
        timer.start();
        QTest::keyClick(grade, c.toLatin1());
        slowest = std::max(slowest, timer.elapsed());
    }
    QVERIFY2(slowest < 200, qPrintable(QString::number(slowest)));
    QTRY_VERIFY2(status().contains(QStringLiteral("occupato da un altro programma")), qPrintable(status()));
    QCOMPARE(text(kMain, QStringLiteral("txtpezzi")), QString());
    type(kMain, QStringLiteral("txtqualita"), QStringLiteral("S235"));
    QTRY_VERIFY2(status().contains(QStringLiteral("occupato da un altro programma")), qPrintable(status()));
    QVERIFY(!status().contains(QStringLiteral("Nessun pezzo")));

    click(kMain, QStringLiteral("pezzi"));
    QTRY_VERIFY2(headingOfList().contains(QStringLiteral("occupato da un altro programma")),
                 qPrintable(headingOfList()));
    QCOMPARE(rowsOfList(), 0);

    type(kMain, jobfield::kReading, QStringLiteral("12"));
    timer.start();
    click(kMain, QStringLiteral("radius"));
    QVERIFY2(timer.elapsed() < 200, qPrintable(QString::number(timer.elapsed())));
    QTRY_COMPARE(waiting(), QStringLiteral("1 pezzo in attesa di registrazione"));
    QCOMPARE(message(), QString());  // a lock is waited out, not reported as a refusal

    other.release();
    QTRY_COMPARE_WITH_TIMEOUT(piecesInJournal(), 4, 10000);
    QTRY_COMPARE(waiting(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(text(kMain, QStringLiteral("txtpezzi")), QStringLiteral("4"), 10000);
    QTRY_VERIFY(headingOfList().endsWith(QStringLiteral("qualità S235): 4")));
    QCOMPARE(rowsOfList(), 4);
}

// Two programs on one data folder measure at the same time: every piece of
// both is in the journal once, and what is left in a spool is in it too.
void JournalFaultsTest::twoProgramsShareTheFolder()
{
    std::unique_ptr<QProcess> first(startMeasuring(25, false));
    std::unique_ptr<QProcess> second(startMeasuring(25, false));
    for (QProcess* child : {first.get(), second.get()}) {
        QVERIFY(child->waitForFinished(120000));
        const QByteArray output = child->readAllStandardOutput();
        QCOMPARE(output.count("txtar "), 25);
        QVERIFY2(output.contains("done, 0 waiting"), output.constData());
    }
    QCOMPARE(piecesInJournal(), 50);
    QStringList inJournal = uuids();
    QCOMPARE(inJournal.removeDuplicates(), 0);
    for (const QString& file : spoolFiles())
        for (const Piece& p : spoolPieces(storekit::bytes(file)))
            QVERIFY2(inJournal.contains(p.uuid), qPrintable(file));
}

// A journal with a page that cannot be read: the windows and the export
// refuse to show or write a part as the whole, nothing is written into it,
// and on request its readable pieces go into a new journal, the damaged
// file kept beside it.
void JournalFaultsTest::damagedPage()
{
    std::vector<Piece> pieces;
    for (int i = 0; i < 602; ++i) {
        pieces.push_back(piece(500 + i, QStringLiteral("S235")));
        pieces.back().grade = QStringLiteral("S235 lotto %1 ").arg(i) + QString(300, QLatin1Char('.'));
    }
    writeJournal(pieces);
    QVERIFY(damagePageWith("S235 lotto 300 "));
    const QByteArray damaged = storekit::bytes(QStringLiteral("pezzi.db"));
    exportPath_ = QDir::current().absoluteFilePath(QStringLiteral("pezzi.csv"));
    {
        QFile older(exportPath_);
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("esportazione di ieri\n");
    }

    start(app_);
    setUp(kSetup, QStringLiteral("S235"));
    confirmRadius(500);
    QTRY_VERIFY2(status().contains(QStringLiteral("danneggiato")), qPrintable(status()));
    QVERIFY(message(QStringLiteral("messaggioDanno")).contains(QStringLiteral("danneggiato")));
    click(kMain, QStringLiteral("pezzi"));
    QTRY_VERIFY2(headingOfList().contains(QStringLiteral("il file è danneggiato")), qPrintable(headingOfList()));
    QCOMPARE(rowsOfList(), 0);
    QVERIFY(button(kList, QStringLiteral("recupera"))->isVisible());
    click(kList, QStringLiteral("esporta"));
    QTRY_VERIFY2(message().contains(QStringLiteral("il file è danneggiato")), qPrintable(message()));
    QCOMPARE(storekit::bytes(QStringLiteral("pezzi.csv")), QByteArray("esportazione di ieri\n"));

    measurePiece(QStringLiteral("12"));  // waits: nothing is written into the damaged file
    QTRY_COMPARE(waiting(), QStringLiteral("1 pezzo in attesa di registrazione"));
    QCOMPARE(storekit::bytes(QStringLiteral("pezzi.db")), damaged);

    QMessageBox* offer = window(kMain)->findChild<QMessageBox*>(QStringLiteral("messaggioDanno"));
    QVERIFY(offer);
    QAbstractButton* save = nullptr;
    for (QAbstractButton* b : offer->buttons())
        if (b->text() == QLatin1String("recupera i pezzi leggibili"))
            save = b;
    QVERIFY(save);
    save->click();
    QTRY_VERIFY_WITH_TIMEOUT(message().contains(QStringLiteral("pezzi recuperati")), 20000);
    const QRegularExpressionMatch saved =
        QRegularExpression(QStringLiteral("^(\\d+) pezzi recuperati")).match(message());
    QVERIFY2(saved.hasMatch(), qPrintable(message()));
    const int count = saved.captured(1).toInt();
    QVERIFY2(count >= 590 && count < 602, qPrintable(message()));
    QVERIFY(message().contains(QStringLiteral("pezzi.db.danneggiato")));
    QCOMPARE(storekit::bytes(QStringLiteral("pezzi.db.danneggiato")), damaged);
    QTRY_COMPARE(piecesInJournal(), count + 1);  // and the piece that waited
    QCOMPARE(storekit::column(QStringLiteral("pezzi.db"), QStringLiteral("PRAGMA integrity_check")),
             (QVariantList{QStringLiteral("ok")}));
    QTRY_COMPARE(waiting(), QString());
    QTRY_VERIFY2(headingOfList().endsWith(QStringLiteral(": %1").arg(count + 1)), qPrintable(headingOfList()));
    QTRY_VERIFY2(!status().contains(QStringLiteral("danneggiato")), qPrintable(status()));
}

void JournalFaultsTest::exportOntoFullDisk_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("a list of many pages") << 2000;
    QTest::newRow("a list smaller than a write's buffer") << 5;
}

// An export onto a full disk says so and leaves the older file as it was;
// with room again, it is written.
void JournalFaultsTest::exportOntoFullDisk()
{
    QFETCH(int, count);
    std::vector<Piece> pieces;
    for (int i = 0; i < count; ++i)
        pieces.push_back(piece(500 + i));
    writeJournal(pieces);
    FullDisk disk;
    exportPath_ = QDir(disk.folder()).absoluteFilePath(QStringLiteral("pezzi.csv"));
    {
        QFile older(exportPath_);
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("esportazione di ieri\n");
    }
    start(app_);
    setUp(kSetup, QString());
    click(kMain, QStringLiteral("pezzi"));
    QVERIFY(settleJournal());
    QVERIFY(disk.fill());
    click(kList, QStringLiteral("esporta"));
    QVERIFY(settleJournal());
    disk.release();
    const QString reason = disk.isTmpfs() ? QStringLiteral("il disco è pieno") : QStringLiteral("dimensione");
    QVERIFY2(message().contains(reason) && message().contains(QStringLiteral("non è stato scritto")),
             qPrintable(message()));
    QVERIFY2(!english(message()), qPrintable(message()));
    QCOMPARE(storekit::bytes(exportPath_), QByteArray("esportazione di ieri\n"));
    QCOMPARE(QDir(disk.folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("pezzi.csv")});

    click(kList, QStringLiteral("esporta"));
    QVERIFY(settleJournal());
    QCOMPARE(message(), QStringLiteral("%1 pezzi esportati in \"%2\".")
                            .arg(QString::number(count), QDir::toNativeSeparators(exportPath_)));
    QCOMPARE(storekit::bytes(exportPath_).count("\r\n"), count + 1);
}

void JournalFaultsTest::reasonsInItalian_data()
{
    // Where the operator reads the reason: the panel's status, the message
    // about a piece measured, the journal window's heading, the message
    // about an export.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("words");
    QTest::addColumn<bool>("asOrdinaryUser");
    // clang-format off
    QTest::newRow("journal that may not be read")     << "unreadable journal" << "panel"   << "permesso negato"                << true;
    QTest::newRow("journal that may only be read")    << "read-only journal"  << "piece"   << "il file è di sola lettura"      << true;
    QTest::newRow("folder that may only be read")     << "read-only folder"   << "piece"   << "la cartella è di sola lettura"  << true;
    QTest::newRow("journal moved away")               << "moved journal"      << "piece"   << "il file non si trova più"       << false;
    QTest::newRow("journal held by another program")  << "locked journal"     << "panel"   << "occupato da un altro programma" << false;
    QTest::newRow("damaged journal")                  << "damaged journal"    << "list"    << "il file è danneggiato"          << false;
    QTest::newRow("export where it may not be made")  << "read-only folder"   << "export"  << "la cartella è di sola lettura"  << true;
    QTest::newRow("export into a folder now gone")    << "folder gone"        << "export"  << "la cartella non si trova più"   << false;
    // clang-format on
}

// Each cause a fault of the journal or of an export is told with, in its
// one Italian wording, and no system text in English.
void JournalFaultsTest::reasonsInItalian()
{
    QFETCH(QString, fault);
    QFETCH(QString, where);
    QFETCH(QString, words);
    QFETCH(bool, asOrdinaryUser);
    if (asOrdinaryUser && isRoot()) {
        QString output;
        const int code = runAsOrdinaryUser(output);
        QVERIFY2(code == 0 && output.contains(QLatin1String("PASS   : JournalFaultsTest::reasonsInItalian(")),
                 qPrintable(output));
        return;
    }
    const Piece marked = piece(545);
    writeJournal({piece(540), marked});
    const QString folder = QDir::currentPath();
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(folder + QStringLiteral("/pezzi.db"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    });
    std::unique_ptr<OtherProgram> other;
    exportPath_ = QDir(folder).absoluteFilePath(fault == QLatin1String("folder gone") ? QStringLiteral("via/pezzi.csv")
                                                                                      : QStringLiteral("pezzi.csv"));
    if (fault == QLatin1String("unreadable journal"))
        QVERIFY(QFile::setPermissions(QStringLiteral("pezzi.db"), QFileDevice::WriteOwner));
    else if (fault == QLatin1String("read-only journal"))
        QVERIFY(QFile::setPermissions(QStringLiteral("pezzi.db"), QFileDevice::ReadOwner));
    else if (fault == QLatin1String("read-only folder"))
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    else if (fault == QLatin1String("damaged journal"))
        QVERIFY(damagePageWith(marked.uuid.toLatin1()));
    else if (fault == QLatin1String("locked journal"))
        other =
            std::make_unique<OtherProgram>(QStringLiteral("pezzi.db"), QStringList{QStringLiteral("BEGIN EXCLUSIVE")});

    start(app_);
    setUp(kSetup, QString());
    confirmRadius(500);
    QString told;
    if (where == QLatin1String("panel")) {
        QTRY_VERIFY(status().contains(words));
        told = status();
    } else if (where == QLatin1String("piece")) {
        if (fault == QLatin1String("moved journal")) {
            measurePiece(QStringLiteral("12"));  // the journal is open
            QVERIFY(QFile::rename(QStringLiteral("pezzi.db"), QStringLiteral("pezzi-copia.db")));
        }
        measurePiece(QStringLiteral("12"));
        QTRY_VERIFY(!message().isEmpty());
        told = message();
    } else {
        click(kMain, QStringLiteral("pezzi"));
        QVERIFY(settleJournal());
        told = headingOfList();
        if (where == QLatin1String("export")) {
            click(kList, QStringLiteral("esporta"));
            QTRY_VERIFY(!message().isEmpty());
            told = message();
        }
    }
    QVERIFY2(told.contains(words), qPrintable(told));
    QVERIFY2(!english(told), qPrintable(told));
    QVERIFY2(!told.contains(QStringLiteral("valido")), qPrintable(told));
}

void JournalFaultsTest::layouts_data()
{
    QTest::addColumn<QString>("layout");
    QTest::newRow("first layout") << "first";
    QTest::newRow("first layout on a full disk") << "first, full disk";
    QTest::newRow("second layout") << "second";
    QTest::newRow("second layout on a full disk") << "second, full disk";
    QTest::newRow("layout of a newer program") << "newer";
}

// A journal of an earlier layout is brought to this one in place, whole,
// every piece and its id intact, each with a UUID of its own (kept when it
// had one) and its material unknown; on a disk too full for it, it stays
// exactly as it was. A journal of a newer program's layout is left
// untouched and the operator told.
void JournalFaultsTest::layouts()
{
    QFETCH(QString, layout);
    std::unique_ptr<FullDisk> disk;
    const QString working = QDir::currentPath();
    const auto back = qScopeGuard([&] { QDir::setCurrent(working); });  // before the disk goes
    if (layout.contains(QLatin1String("full disk"))) {
        disk = std::make_unique<FullDisk>();
        if (!disk->isTmpfs())
            QSKIP("a full disk for SQLite needs a small file system, mounted as root (CI runs as root)");
        QVERIFY(QDir::setCurrent(disk->folder()));
    }
    const int pieces = layout.contains(QLatin1String("full disk")) ? 1500 : 40;
    if (layout.startsWith(QLatin1String("first")))
        firstLayoutJournal(pieces);
    else
        secondLayoutJournal(pieces);
    if (layout == QLatin1String("newer"))
        QVERIFY(storekit::execute(QStringLiteral("pezzi.db"),
                                  {QStringLiteral("PRAGMA user_version = %1").arg(Journal::kLayout + 1)}));
    const QList<QVariantList> before = storekit::rows(
        QStringLiteral("pezzi.db"), QStringLiteral("SELECT %1 FROM pezzi ORDER BY id").arg(kFirstColumns));
    const QStringList uuidsBefore = layout == QLatin1String("second") ? uuids() : QStringList();
    const QByteArray bytes = storekit::bytes(QStringLiteral("pezzi.db"));
    if (disk)
        QVERIFY(disk->fill());

    start(app_);
    setUp(kSetup, QStringLiteral("S235"));
    confirmRadius(500);
    if (layout == QLatin1String("first") || layout == QLatin1String("second")) {
        QTRY_COMPARE(text(kMain, QStringLiteral("txtpezzi")), QStringLiteral("20"));
        QCOMPARE(storekit::column(QStringLiteral("pezzi.db"), QStringLiteral("PRAGMA user_version")),
                 (QVariantList{Journal::kLayout}));
        QCOMPARE(storekit::rows(QStringLiteral("pezzi.db"),
                                QStringLiteral("SELECT %1 FROM pezzi ORDER BY id").arg(kFirstColumns)),
                 before);
        const QStringList ids = uuids();
        QCOMPARE(ids.size(), 40);
        if (!uuidsBefore.isEmpty())
            QCOMPARE(ids, uuidsBefore);
        for (const QString& id : ids)
            QVERIFY2(QRegularExpression(
                         QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                         .match(id)
                         .hasMatch(),
                     qPrintable(id));
        QCOMPARE(QStringList(ids).removeDuplicates(), 0);
        QCOMPARE(storekit::column(QStringLiteral("pezzi.db"),
                                  QStringLiteral("SELECT count(*) FROM pezzi WHERE sezione = '' AND parete IS NULL"
                                                 " AND lotto = '' AND rp02 IS NULL AND stazione = ''"))
                     .value(0)
                     .toInt(),
                 40);
        measurePiece(QStringLiteral("12"));
        QCOMPARE(piecesInJournal(), 41);
        return;
    }
    QTRY_VERIFY2(status().contains(QStringLiteral("non può essere usato")), qPrintable(status()));
    QVERIFY2(status().contains(layout == QLatin1String("newer") ? QStringLiteral("versione più recente")
                                                                : QStringLiteral("il disco è pieno")),
             qPrintable(status()));
    if (disk)
        disk->release();
    stop(app_);
    QCOMPARE(storekit::bytes(QStringLiteral("pezzi.db")), bytes);
}

int main(int argc, char** argv)
{
    if (isOtherProgram())
        return otherProgram(argc, argv);
    if (qEnvironmentVariableIsSet(kMeasure))
        return measuringProgram(argc, argv);
    QApplication application(argc, argv);
    JournalFaultsTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_journalfaults.moc"
