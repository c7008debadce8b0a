// The row-sync engine against a real server: stations made in this process,
// each with its own data folder (stores and journal of pieces), bookkeeping
// and connection, synced one step at a time. One throw-away cluster for the
// whole program; a database of its own for each case.
#include "journal/journal.h"
#include "storage/sqlitefile.h"
#include "storage/storefile.h"
#include "support/pgcluster.h"
#include "support/workshopkit.h"
#include "sync/ledger.h"
#include "sync/rowsync.h"
#include "sync/schema.h"
#include "sync/server.h"
#include "sync/session.h"
#include "workshop/catalogue.h"
#include "workshop/pieces.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <map>
#include <memory>
#include <sys/stat.h>

using testkit::PgCluster;

namespace {

PgCluster* cluster = nullptr;
QString passwords;  // libpq's password file of this process

const QString kRolls = QStringLiteral("walzen.mdb");

// Remembers a role's password in libpq's password file of this process.
void rememberPassword(const PgCluster::Login& login)
{
    QFile pass(passwords);
    pass.open(QIODevice::Append);
    pass.write(QStringLiteral("*:*:*:%1:%2\n").arg(login.user, login.password).toUtf8());
}

// A station: a data folder with its stores, its bookkeeping and its own
// connection to the case's database, as a role of its own the
// administrator admitted (or, given `role`, as that role).
class Station {
public:
    Station(const PgCluster::Login& workshop, const QString& name, std::optional<PgCluster::Login> role = {})
        : name_(name)
    {
        static int serial = 0;
        id_ = QStringLiteral("station %1").arg(++serial);
        role_ = role ? *role : testkit::admitStation(*cluster, testkit::Workshop{workshop}, QStringLiteral("st"));
        rememberPassword(role_);
        config_ = testkit::stationConfig(*cluster, role_, name);
    }
    ~Station() { close(); }

    QString folder() const { return folder_.path(); }
    QString store(const QString& file = kRolls) const { return QDir(folder()).filePath(file); }
    const PgCluster::Login& role() const { return role_; }
    WorkshopConfig& config() { return config_; }

    // One sync of every table, as the worker does it (a session started at
    // the first, as at a connection); why it failed, or nothing.
    QString trySync()
    {
        try {
            if (!server_) {
                server_ = std::make_unique<ServerLink>(id_ + QStringLiteral(" server"), watch_);
                QString detail;
                if (server_->open(config_, &detail) != ServerFault::None) {
                    server_.reset();
                    return detail;
                }
                ledger_ = std::make_unique<Ledger>(QDir(folder()).filePath(QStringLiteral("officina.db")),
                                                   id_ + QStringLiteral(" ledger"));
                if (const QString why = ledger_->open(); !why.isEmpty())
                    return why;
                tables_ = workshopTables(folder(), name_)();
                for (const SyncedTable& t : tables_)
                    ledger_->prepare(t.layout);
                session_ = startSession(*server_, *ledger_, tables_, config_, QStringLiteral("prova"));
                for (const QString& t : session_.told)
                    told_ << t;
                if (session_.state != SyncStatus::State::Connected) {
                    const QString why = statusText({session_.state}) + QStringLiteral(": ") + session_.detail;
                    close();
                    return why;
                }
            }
            RowSync engine(*server_, *ledger_);
            for (SyncedTable& t : tables_) {
                engine.sync(t);
                if (!engine.restoreFound().isEmpty()) {
                    told_ << repairRestore(*server_, *ledger_, tables_);
                    break;
                }
            }
        } catch (const ServerFailure& failure) {
            close();
            return failure.detail;
        } catch (const LocalFailure& failure) {
            return failure.reason;
        }
        return {};
    }
    void sync()
    {
        const QString why = trySync();
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
    // The bookkeeping's file, closed so that a test can swap it.
    void close()
    {
        tables_.clear();
        ledger_.reset();
        server_.reset();
    }
    void resolve(qint64 conflict, bool keepHere)
    {
        RowSync engine(*server_, *ledger_);
        engine.resolve(tables_, conflict, keepHere);
    }
    std::vector<Conflict> conflicts() { return ledger_->conflicts(); }
    // Local changes not yet on the server, counted without it.
    int waiting()
    {
        RowSync engine(*server_, *ledger_);
        int count = 0;
        for (SyncedTable& t : tables_)
            count += engine.waiting(t);
        return count;
    }
    // The rows held back here, with why.
    QStringList heldBack()
    {
        RowSync engine(*server_, *ledger_);
        QStringList reasons;
        for (SyncedTable& t : tables_)
            for (const QString& r : engine.heldBack(t))
                reasons << r;
        return reasons;
    }
    std::vector<SetAside> setAside() { return ledger_->setAside(); }
    std::vector<Notice> notices() { return ledger_->notices(); }
    // What the sessions found and did, in the operator's words.
    QStringList told() const { return told_; }
    const SessionStart& session() const { return session_; }
    // The same, before the station has connected.
    int waitingOffline()
    {
        Ledger ledger(QDir(folder()).filePath(QStringLiteral("officina.db")), id_ + QStringLiteral(" offline"));
        if (!ledger.open().isEmpty())
            return -1;
        CallWatch watch;
        ServerLink none(id_ + QStringLiteral(" none"), watch);
        RowSync engine(none, ledger);
        std::vector<SyncedTable> tables = workshopTables(folder(), name_)();
        int count = 0;
        for (SyncedTable& t : tables)
            count += engine.waiting(t);
        return count;
    }

    // The rolls of the store, sorted.
    QList<double> rolls() { return column(kRolls, QStringLiteral("walzen"), QStringLiteral("raggio")); }
    QList<double> column(const QString& file, const QString& table, const QString& name)
    {
        QList<double> values;
        StoreSide side(store(file), table, {name});
        for (const LocalRow& r : side.read().rows)
            values << r.values.value(0).toDouble();
        std::sort(values.begin(), values.end());
        return values;
    }

    // The store written as its dialog writes it.
    void write(const QString& statement, const QVariantList& values = {}, const QString& file = kRolls,
               const QString& table = QStringLiteral("walzen"), const QStringList& columns = {QStringLiteral("raggio")})
    {
        const QString path = store(file);
        const QString name = id_ + QStringLiteral(" store");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SELECT 1 FROM %1").arg(sqlName(table))))
                QVERIFY(makeStoreTable(db, table, columns));
            QVERIFY(q.prepare(statement));
            for (const QVariant& v : values)
                q.addBindValue(v);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    void addRoll(double r) { write(QStringLiteral("INSERT INTO walzen (raggio) VALUES (?)"), {r}); }
    void editRoll(double from, double to)
    {
        write(QStringLiteral("UPDATE walzen SET raggio = ? WHERE raggio = ?"), {to, from});
    }
    void deleteRoll(double r) { write(QStringLiteral("DELETE FROM walzen WHERE raggio = ?"), {r}); }

    // The journal of pieces, as the journal's worker and window write it.
    void record(const std::vector<Piece>& pieces)
    {
        Journal journal(folder());
        const JournalFault fault = journal.record(pieces);
        QVERIFY2(!fault.failed(), qPrintable(fault.text()));
    }
    void correct(const Piece& piece)
    {
        Journal journal(folder());
        JournalEdit edit;
        edit.kind = JournalEdit::Kind::Update;
        edit.piece = piece;
        const JournalAnswer<std::vector<qint64>> made = journal.edit({edit});
        QVERIFY2(made.ok() && made.value == std::vector<qint64>{piece.id}, qPrintable(made.fault.text()));
    }
    void removePiece(qint64 id)
    {
        Journal journal(folder());
        const JournalFault fault = journal.remove(id);
        QVERIFY2(!fault.failed(), qPrintable(fault.text()));
    }
    // "annulla eliminazione": the piece deleted last back, with its id and UUID.
    void restorePiece(const Piece& piece)
    {
        Journal journal(folder());
        const JournalFault fault = journal.restore(piece);
        QVERIFY2(!fault.failed(), qPrintable(fault.text()));
    }
    // Every piece of the journal, by UUID; nothing when it cannot be read.
    std::map<QString, Piece> pieces()
    {
        Journal journal(folder());
        std::map<QString, Piece> byUuid;
        const JournalAnswer<std::vector<Piece>> all = journal.pieces(nullptr, 0, std::numeric_limits<int>::max());
        if (!all.ok())
            qWarning("%s", qPrintable(all.fault.text()));
        for (const Piece& p : all.value)
            byUuid[p.uuid] = p;
        return byUuid;
    }

private:
    QTemporaryDir folder_;
    QString name_, id_;
    PgCluster::Login role_;
    WorkshopConfig config_;
    SessionStart session_;
    QStringList told_;
    CallWatch watch_;
    std::unique_ptr<ServerLink> server_;
    std::unique_ptr<Ledger> ledger_;
    std::vector<SyncedTable> tables_;
};

// A workshop's database, its schema made by its administrator; the login
// is the administrator's.
PgCluster::Login newWorkshop(int schemaUpTo = 0)
{
    const testkit::Workshop w = testkit::makeWorkshop(*cluster, QStringLiteral("sync"), schemaUpTo);
    rememberPassword(w.admin);
    return w.admin;
}

QList<double> list(std::initializer_list<double> values) { return QList<double>(values); }

// A piece measured at a station, its texts as an operator may type them.
Piece piece(double setting, const QString& grade = QStringLiteral("S235"), const QString& lot = {})
{
    Piece p;
    p.uuid = newPieceId();
    p.when = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::UTC);
    p.material = 48.3;
    p.span = 600;
    p.roll = 75;
    p.grade = grade;
    p.chord = 200;
    p.thickness = 2;
    p.target = 1000;
    p.setting = setting;
    p.netReading = 5.0174;
    p.radiusReached = 1003.1 + setting / 7;
    p.section = QStringLiteral("tubo tondo");
    p.wall = 3.2;
    p.lot = lot;
    p.rp02 = 287.5;
    p.key = {483000, 6000000, 750000, grade.trimmed().toCaseFolded()};
    return p;
}

// What a station keeps of a piece that travels: everything but its row.
void compareTravelled(const Piece& got, const Piece& sent, const QString& station)
{
    QCOMPARE(got.uuid, sent.uuid);
    QCOMPARE(got.station, station);
    QCOMPARE(got.when, sent.when);
    QCOMPARE(got.material, sent.material);
    QCOMPARE(got.span, sent.span);
    QCOMPARE(got.roll, sent.roll);
    QCOMPARE(got.grade, sent.grade);
    QCOMPARE(got.chord, sent.chord);
    QCOMPARE(got.thickness, sent.thickness);
    QCOMPARE(got.target, sent.target);
    QCOMPARE(got.setting, sent.setting);
    QCOMPARE(got.netReading, sent.netReading);
    QCOMPARE(got.radiusReached, sent.radiusReached);
    QCOMPARE(got.correction, sent.correction);
    QCOMPARE(got.section, sent.section);
    QCOMPARE(got.wall, sent.wall);
    QCOMPARE(got.lot, sent.lot);
    QCOMPARE(got.rp02, sent.rp02);
    QVERIFY(got.key == sent.key);
}

qint64 piecesOnServer(const PgCluster::Login& login, const QString& where = QStringLiteral("true"))
{
    return cluster->value(login.database, QStringLiteral("SELECT count(*) FROM velmora.pezzi WHERE ") + where)
        .toLongLong();
}

// Runs statements on an SQLite file of a folder.
bool execute(const QString& path, const QStringList& statements)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("execute"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        for (const QString& statement : statements)
            if (ok && !(ok = q.exec(statement)))
                qWarning("%s: %s", qPrintable(statement), qPrintable(q.lastError().text()));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("execute"));
    return ok;
}

// A journal of pieces as the program wrote it before it kept a record of
// changes, with two pieces (ids 1 and 2).
void thirdLayoutJournal(const QString& folder)
{
    QStringList statements{
        QStringLiteral("CREATE TABLE pezzi (id INTEGER PRIMARY KEY, quando TEXT NOT NULL, materiale REAL NOT NULL,"
                       " interasse REAL NOT NULL, rulli REAL NOT NULL, qualita TEXT NOT NULL, corda REAL,"
                       " spessore REAL, raggio REAL, impostazione REAL, misura REAL NOT NULL,"
                       " raggio_raggiunto REAL NOT NULL, rettifica REAL, chiave_materiale INTEGER NOT NULL,"
                       " chiave_interasse INTEGER NOT NULL, chiave_rulli INTEGER NOT NULL,"
                       " chiave_qualita TEXT NOT NULL, uuid TEXT NOT NULL, sezione TEXT NOT NULL DEFAULT '',"
                       " parete REAL, lotto TEXT NOT NULL DEFAULT '', rp02 REAL, stazione TEXT NOT NULL DEFAULT '')"),
        QStringLiteral("CREATE INDEX pezzi_attrezzaggio"
                       " ON pezzi (chiave_materiale, chiave_interasse, chiave_rulli, chiave_qualita, id)"),
        QStringLiteral("CREATE UNIQUE INDEX pezzi_uuid ON pezzi (uuid)"), QStringLiteral("PRAGMA user_version = 3")};
    for (int id = 1; id <= 2; ++id)
        statements << QStringLiteral(
                          "INSERT INTO pezzi (id, quando, materiale, interasse, rulli, qualita, impostazione,"
                          " misura, raggio_raggiunto, chiave_materiale, chiave_interasse, chiave_rulli,"
                          " chiave_qualita, uuid) VALUES (%1, '2025-06-02T08:00:00Z', 48.3, 600, 75, 'S235',"
                          " 14.%1, 5, 1002, 483000, 6000000, 750000, 's235', '%2')")
                          .arg(QString::number(id), newPieceId());
    QVERIFY(execute(QDir(folder).filePath(QStringLiteral("pezzi.db")), statements));
}

// The keys of a look at the journal's rows, sorted.
QList<qint64> keysOf(const LocalRead& read)
{
    QList<qint64> keys;
    for (const LocalRow& r : read.rows)
        keys << r.key;
    std::sort(keys.begin(), keys.end());
    return keys;
}

qint64 serverCount(const PgCluster::Login& login, const QString& where)
{
    return cluster->value(login.database, QStringLiteral("SELECT count(*) FROM velmora.rulli WHERE ") + where)
        .toLongLong();
}

// A copy of the workshop's database as its administrator takes one
// (pg_dump); empty when it could not be taken.
QString copyOf(const PgCluster::Login& login, const QTemporaryDir& where)
{
    const QString copy = QDir(where.path()).filePath(QStringLiteral("officina.dump"));
    if (cluster->dump(login.database, copy))
        return copy;
    qWarning("pg_dump: %s", qPrintable(cluster->lastError()));
    return {};
}

// A roll of 100 that both stations change, A first (to 110), then B (to
// 120): B holds the conflict.
void editedAtBoth(Station& a, Station& b)
{
    a.addRoll(100);
    a.sync();
    b.sync();
    a.editRoll(100, 110);
    b.editRoll(100, 120);
    a.sync();
    b.sync();
}

// A piece written into the server past its functions (as only its
// administrator or a superuser can), with this time of measuring.
bool writePastFunctions(const PgCluster::Login& login, const QString& uuid, const QString& misurato,
                        const QString& station)
{
    return cluster->exec(login.database,
                         QStringLiteral("INSERT INTO velmora.pezzi (uuid, stazione, origine, stazione_misura, "
                                        "misurato, materiale, interasse, raggio_rulli, qualita, lettura_netta, "
                                        "raggio_raggiunto) VALUES (CAST(? AS uuid), ?, md5(?)::uuid, ?, ?, 48.3, 600, "
                                        "75, 'S235', 5, 1002)"),
                         {uuid, station, station, station, misurato});
}

// The server's transactions taken past `beyond`, one statement each.
void takeTransactions(PgCluster& server, const QString& database, qint64 beyond)
{
    while (server.value(database, QStringLiteral("SELECT txid_current()")).toLongLong() <= beyond) {
    }
}

qint64 nextTransaction(PgCluster& server, const QString& database)
{
    return server.value(database, QStringLiteral("SELECT txid_snapshot_xmax(txid_current_snapshot())")).toLongLong();
}

// psql as a role: whether it refused the statement for the role's rights.
void refusedForRights(const PgCluster::Login& role, const QString& statement)
{
    const auto [code, said] = cluster->psql(role, statement);
    QVERIFY2(code != 0 && said.contains(QStringLiteral("42501")), qPrintable(statement + QStringLiteral(": ") + said));
}

// The text of a journal's pieces as another program may have written them.
void writeForeignPiece(const QString& folder, const QString& quando)
{
    QVERIFY(execute(QDir(folder).filePath(QStringLiteral("pezzi.db")),
                    {QStringLiteral("INSERT INTO pezzi (quando, materiale, interasse, rulli, qualita, misura, "
                                    "raggio_raggiunto, chiave_materiale, chiave_interasse, chiave_rulli, "
                                    "chiave_qualita, uuid) VALUES ('%1', 48.3, 600, 75, 'S235', 5, 1002, 483000, "
                                    "6000000, 750000, 's235', '%2')")
                         .arg(quando, newPieceId())}));
}

}  // namespace

class RowSyncTest : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

private slots:
    void initTestCase()
    {
        passwords = QDir(home_.path()).filePath(QStringLiteral("pgpass"));
        QFile pass(passwords);
        QVERIFY(pass.open(QIODevice::WriteOnly));
        pass.close();
        pass.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        qputenv("PGPASSFILE", passwords.toLocal8Bit());
        cluster = new PgCluster;
        QVERIFY2(cluster->start(), qPrintable(cluster->lastError()));
    }
    void cleanupTestCase()
    {
        delete cluster;
        cluster = nullptr;
    }

    // A station's records reach the others, and so do its edits and
    // deletions; a deletion reaches a station that was away when it was made.
    void recordsTravel()
    {
        const auto login = newWorkshop();
        Station a(login, QStringLiteral("A")), b(login, QStringLiteral("B")), c(login, QStringLiteral("C"));
        a.addRoll(150);
        a.sync();
        b.sync();
        c.sync();
        QCOMPARE(b.rolls(), list({150}));
        a.editRoll(150, 160);
        a.sync();
        b.sync();
        QCOMPARE(b.rolls(), list({160}));
        b.deleteRoll(160);
        b.sync();
        a.sync();
        QCOMPARE(a.rolls(), QList<double>());
        // C was away for the edit and the deletion.
        c.sync();
        QCOMPARE(c.rolls(), QList<double>());
        QCOMPARE(serverCount(login, QStringLiteral("eliminato")), 1);
        QCOMPARE(serverCount(login, QStringLiteral("NOT eliminato")), 0);
        // A station joining afterwards never sees it.
        Station d(login, QStringLiteral("D"));
        d.sync();
        QCOMPARE(d.rolls(), QList<double>());
        QVERIFY(!QFile::exists(d.store()));  // nothing to place: no store made
    }

    // Joining stations bring their stores; equal values make one record,
    // also two a joining station holds itself.
    void joiningMerges()
    {
        const auto login = newWorkshop();
        Station a(login, QStringLiteral("A")), b(login, QStringLiteral("B"));
        for (double r : {100.0, 100.0, 150.0})
            a.addRoll(r);
        for (double r : {150.0, 200.0, 200.0})
            b.addRoll(r);
        a.sync();
        b.sync();
        a.sync();
        QCOMPARE(a.rolls(), list({100, 150, 200}));
        QCOMPARE(b.rolls(), list({100, 150, 200}));
        QCOMPARE(serverCount(login, QStringLiteral("true")), 3);
        // What waits to be sent: an addition, an edit and a deletion.
        QCOMPARE(a.waiting(), 0);
        a.addRoll(300);
        a.editRoll(150, 155);
        a.deleteRoll(200);
        QCOMPARE(a.waiting(), 3);
        a.sync();
        QCOMPARE(a.waiting(), 0);
    }

    // Two stations joining at the same moment with the same values make each
    // value once.
    void joiningTogether()
    {
        const auto login = newWorkshop();
        std::atomic<int> failures{0};
        const auto station = [&](const QString& name) {
            Station s(login, name);
            for (int i = 1; i <= 40; ++i)
                s.addRoll(i * 10.5);
            for (int round = 0; round < 4; ++round)
                if (const QString why = s.trySync(); !why.isEmpty()) {
                    qWarning("%s: %s", qPrintable(name), qPrintable(why));
                    ++failures;
                }
            if (s.rolls().size() != 40) {
                qWarning("%s has %d rolls", qPrintable(name), int(s.rolls().size()));
                ++failures;
            }
        };
        std::unique_ptr<QThread> other(QThread::create([&] { station(QStringLiteral("B")); }));
        other->start();
        station(QStringLiteral("A"));
        other->wait();
        QCOMPARE(failures.load(), 0);
        QCOMPARE(serverCount(login, QStringLiteral("true")), 40);
    }

    // Two stations change the same record: the second is asked, keeps its
    // value until it answers, and what it chooses is what every station keeps.
    void bothEdited_data()
    {
        QTest::addColumn<bool>("keepHere");
        QTest::newRow("keep this station's") << true;
        QTest::newRow("keep the other's") << false;
    }
    void bothEdited()
    {
        QFETCH(bool, keepHere);
        const auto login = newWorkshop();
        Station a(login, QStringLiteral("A")), b(login, QStringLiteral("B"));
        editedAtBoth(a, b);
        QCOMPARE(a.conflicts().size(), std::size_t(0));
        const std::vector<Conflict> conflicts = b.conflicts();
        QCOMPARE(conflicts.size(), std::size_t(1));
        QCOMPARE(conflicts[0].here.value(0).toDouble(), 120.0);
        QCOMPARE(conflicts[0].there.value(0).toDouble(), 110.0);
        QCOMPARE(conflicts[0].station, QStringLiteral("A"));
        // Until the operator answers, nothing typed is lost.
        b.sync();
        QCOMPARE(b.rolls(), list({120}));
        QCOMPARE(b.conflicts().size(), std::size_t(1));
        b.resolve(conflicts[0].id, keepHere);
        b.sync();
        a.sync();
        const double kept = keepHere ? 120 : 110;
        QCOMPARE(a.rolls(), list({kept}));
        QCOMPARE(b.rolls(), list({kept}));
        QCOMPARE(b.conflicts().size(), std::size_t(0));
        QCOMPARE(serverCount(login, QStringLiteral("true")), 1);
    }

    // An edit and a deletion of one record: the edit is never lost.
    void editAndDeletion()
    {
        const auto login = newWorkshop();
        Station a(login, QStringLiteral("A")), b(login, QStringLiteral("B"));
        a.addRoll(100);
        a.addRoll(200);
        a.sync();
        b.sync();
        // Deleted at A first; B, away, edits it: B's edit stays as a new record.
        a.deleteRoll(100);
        a.sync();
        b.editRoll(100, 125);
        b.sync();
        QCOMPARE(b.rolls(), list({125, 200}));
        std::vector<Notice> notices = b.notices();
        QCOMPARE(notices.size(), std::size_t(1));
        QCOMPARE(int(notices[0].kind), int(NoticeKind::KeptAsNew));
        QCOMPARE(notices[0].station, QStringLiteral("A"));
        QCOMPARE(notices[0].values.value(0).toDouble(), 125.0);
        a.sync();
        QCOMPARE(a.rolls(), list({125, 200}));
        // Edited at B first; A, away, deletes it: it comes back to A with B's value.
        b.editRoll(200, 210);
        b.sync();
        a.deleteRoll(200);
        a.sync();
        QCOMPARE(a.rolls(), list({125, 210}));
        notices = a.notices();
        QCOMPARE(notices.size(), std::size_t(1));
        QCOMPARE(int(notices[0].kind), int(NoticeKind::Restored));
        QCOMPARE(notices[0].values.value(0).toDouble(), 210.0);
        b.sync();
        QCOMPARE(b.rolls(), list({125, 210}));
        QCOMPARE(serverCount(login, QStringLiteral("NOT eliminato")), 2);
    }

    // A sync whose bookkeeping was lost (the station killed after the server
    // and the store were written, before the bookkeeping was) is made again
    // without doubling or losing anything.
    void bookkeepingLost_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("sending new records") << QStringLiteral("send");
        QTest::newRow("receiving new records") << QStringLiteral("receive");
        QTest::newRow("sending an edit") << QStringLiteral("edit");
        QTest::newRow("receiving an edit") << QStringLiteral("edited");
        QTest::newRow("sending a deletion") << QStringLiteral("delete");
        QTest::newRow("receiving a deletion") << QStringLiteral("deleted");
    }
    void bookkeepingLost()
    {
        QFETCH(QString, step);
        const auto login = newWorkshop();
        Station a(login, QStringLiteral("A")), b(login, QStringLiteral("B"));
        a.sync();
        b.sync();
        const auto addAll = [&] {
            for (double r : {1.5, 2.5, 3.5})
                a.addRoll(r);
        };
        const bool changes = step == QLatin1String("edit") || step == QLatin1String("edited")
                             || step == QLatin1String("delete") || step == QLatin1String("deleted");
        if (changes) {
            addAll();
            a.sync();
            b.sync();
        }
        // The change under test, made at A; B receives it.
        if (step == QLatin1String("send") || step == QLatin1String("receive"))
            addAll();
        if (step.startsWith(QLatin1String("edit")))
            a.editRoll(2.5, 2.75);
        if (step.startsWith(QLatin1String("delete")))
            a.deleteRoll(2.5);
        const bool receiving =
            step == QLatin1String("receive") || step == QLatin1String("edited") || step == QLatin1String("deleted");
        if (receiving)
            a.sync();
        Station& s = receiving ? b : a;
        s.close();
        const QString ledger = QDir(s.folder()).filePath(QStringLiteral("officina.db"));
        const QString saved = ledger + QStringLiteral(".saved");
        QVERIFY(QFile::copy(ledger, saved));
        s.sync();
        s.close();
        QVERIFY(QFile::remove(ledger));
        QVERIFY(QFile::rename(saved, ledger));
        s.sync();
        s.sync();
        a.sync();
        b.sync();
        const QList<double> expected = step.startsWith(QLatin1String("edit"))     ? list({1.5, 2.75, 3.5})
                                       : step.startsWith(QLatin1String("delete")) ? list({1.5, 3.5})
                                                                                  : list({1.5, 2.5, 3.5});
        QCOMPARE(a.rolls(), expected);
        QCOMPARE(b.rolls(), expected);
        QCOMPARE(serverCount(login, QStringLiteral("NOT eliminato")), qint64(expected.size()));
        QCOMPARE(a.conflicts().size() + b.conflicts().size(), std::size_t(0));
        QCOMPARE(a.notices().size() + b.notices().size(), std::size_t(0));
    }

    // A record written by a transaction still open while a station looks is
    // found the next time, however the transactions' ends interleave.
    void lateCommit()
    {
        const auto login = newWorkshop();
        Station a(login, QStringLiteral("A")), b(login, QStringLiteral("B"));
        a.sync();  // the schema
        QSqlDatabase slow = cluster->admin(login.database);
        QSqlQuery q(slow);
        QVERIFY(q.exec(QStringLiteral("BEGIN")));
        QVERIFY2(q.exec(QStringLiteral("INSERT INTO velmora.rulli (uuid, stazione, raggio) "
                                       "VALUES ('0b3f1c5e-6a1d-4a59-8c0e-000000000001', 'lenta', 77)")),
                 qPrintable(q.lastError().text()));
        a.addRoll(88);
        a.sync();  // commits after the slow one began
        b.sync();
        QCOMPARE(b.rolls(), list({88}));
        QVERIFY(q.exec(QStringLiteral("COMMIT")));
        b.sync();
        QCOMPARE(b.rolls(), list({77, 88}));
    }

    // Values pass exactly; a value the server cannot hold, or one past its
    // column's limits, stays at its station, held back and counted, and
    // stops nothing; the station's name passes as written.
    void values()
    {
        const auto login = newWorkshop();
        const QString odd = QStringLiteral("O'Brien\"; DROP TABLE velmora.rulli; --");
        Station a(login, odd), b(login, QStringLiteral("B"));
        const QList<double> exact = {0.1, 1.0 / 3, 1e-300, 12345.6789012345678, 2.0 / 3 * 1e4};
        a.write(QStringLiteral("INSERT INTO walzen (raggio) VALUES ('trecento')"));
        for (double r : {1e308, -5.0, 0.0})
            a.addRoll(r);
        for (double r : exact)
            a.addRoll(r);
        a.sync();
        b.sync();
        QStringList held = a.heldBack();
        held.sort();
        QCOMPARE(held, (QStringList{QStringLiteral("\"raggio\" fuori dai limiti (da 0 escluso a 100000)"),
                                    QStringLiteral("\"raggio\" fuori dai limiti (da 0 escluso a 100000)"),
                                    QStringLiteral("\"raggio\" fuori dai limiti (da 0 escluso a 100000)"),
                                    QStringLiteral("\"raggio\" non è un numero")}));
        QCOMPARE(a.waiting(), 0);
        QList<double> sorted = exact;
        std::sort(sorted.begin(), sorted.end());
        const QList<double> got = b.rolls();
        QCOMPARE(got.size(), sorted.size());
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(got[i] == sorted[i], qPrintable(QString::number(got[i], 'g', 17)));
        QCOMPARE(serverCount(login, QStringLiteral("true")), qint64(exact.size()));
        QCOMPARE(
            cluster->value(login.database, QStringLiteral("SELECT DISTINCT stazione FROM velmora.rulli")).toString(),
            odd);
    }

    // A station's journal goes to the server once when it joins, and the
    // pieces reach every station with their station named; texts with
    // quotes, semicolons and SQL pass unchanged; nothing is doubled however
    // often the stations sync.
    void piecesTravel()
    {
        const auto login = newWorkshop();
        Station a(login, QStringLiteral("A")), b(login, QStringLiteral("B"));
        const std::vector<Piece> early = {
            piece(14.6, QStringLiteral("S235JR'; DROP TABLE velmora.pezzi; --"), QStringLiteral("lotto \"7\"; 1=1")),
            piece(15.2, QStringLiteral("o'neil \\ \"x\"; SELECT 1"), QStringLiteral("'); DELETE FROM pezzi; --"))};
        a.record(early);
        a.sync();
        QCOMPARE(piecesOnServer(login), qint64(2));
        QCOMPARE(piecesOnServer(login, QStringLiteral("stazione_misura = 'A'")), qint64(2));
        b.sync();
        std::map<QString, Piece> atB = b.pieces();
        QCOMPARE(atB.size(), std::size_t(2));
        for (const Piece& p : early)
            compareTravelled(atB[p.uuid], p, QStringLiteral("A"));
        // B's own piece goes the other way; A's stay A's own.
        const Piece late = piece(13.9);
        b.record({late});
        for (int round = 0; round < 2; ++round) {
            b.sync();
            a.sync();
        }
        const std::map<QString, Piece> atA = a.pieces();
        QCOMPARE(atA.size(), std::size_t(3));
        for (const Piece& p : early)
            compareTravelled(atA.at(p.uuid), p, QString());
        compareTravelled(atA.at(late.uuid), late, QStringLiteral("B"));
        compareTravelled(b.pieces().at(late.uuid), late, QString());
        QCOMPARE(b.pieces().size(), std::size_t(3));
        QCOMPARE(piecesOnServer(login), qint64(3));
        // Numbered in the order the server received them.
        QVERIFY(cluster
                    ->value(login.database,
                            QStringLiteral("SELECT numero > (SELECT max(numero) FROM velmora.pezzi "
                                           "WHERE stazione_misura = 'A') FROM velmora.pezzi "
                                           "WHERE uuid = CAST(? AS uuid)"),
                            {late.uuid})
                    .toBool());
        QCOMPARE(a.waiting() + b.waiting(), 0);
    }

    // Pieces sent again, by a station whose bookkeeping does not know they
    // were sent (killed before it could record the send, its officina.db
    // lost, or sent by another program meanwhile), are kept once.
    void piecesSentAgain_data()
    {
        QTest::addColumn<QString>("bookkeeping");
        QTest::newRow("of before the send") << QStringLiteral("before");
        QTest::newRow("lost") << QStringLiteral("lost");
        QTest::newRow("sent, not marked sent") << QStringLiteral("unmarked");
    }
    void piecesSentAgain()
    {
        QFETCH(QString, bookkeeping);
        const auto login = newWorkshop();
        Station a(login, QStringLiteral("A")), b(login, QStringLiteral("B"));
        a.sync();
        a.record({piece(14.1), piece(14.2), piece(14.3)});
        a.close();
        const QString ledger = QDir(a.folder()).filePath(QStringLiteral("officina.db"));
        const QString saved = ledger + QStringLiteral(".saved");
        QVERIFY(QFile::copy(ledger, saved));
        a.sync();
        a.sync();  // its own pieces fetched back
        a.close();
        if (bookkeeping != QLatin1String("unmarked"))
            QVERIFY(QFile::remove(ledger));
        if (bookkeeping == QLatin1String("before"))
            QVERIFY(QFile::rename(saved, ledger));
        // The ids kept before the send, the send itself not recorded, and
        // the server's changes already fetched: the pieces go again.
        if (bookkeeping == QLatin1String("unmarked")) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("unmark"));
            db.setDatabaseName(ledger);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("UPDATE \"specchio pezzi\" SET versione = 0")));
            QCOMPARE(q.numRowsAffected(), 3);
            q.finish();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("unmark"));
            QCOMPARE(a.waitingOffline(), 3);
        }
        QCOMPARE(piecesOnServer(login), qint64(3));
        a.sync();
        a.sync();
        b.sync();
        QCOMPARE(piecesOnServer(login), qint64(3));
        QCOMPARE(cluster->value(login.database, QStringLiteral("SELECT count(DISTINCT uuid) FROM velmora.pezzi")),
                 QVariant(qint64(3)));
        QCOMPARE(a.pieces().size(), std::size_t(3));
        QCOMPARE(b.pieces().size(), std::size_t(3));
        QCOMPARE(a.waiting(), 0);
    }

    // A piece corrected at one station, and a piece deleted by a station
    // that did not measure it: both reach every station, also one that was
    // away, and a deletion stays on the server as a tombstone.
    void piecesCorrectedAndDeleted()
    {
        const auto login = newWorkshop();
        Station a(login, QStringLiteral("A")), b(login, QStringLiteral("B")), c(login, QStringLiteral("C"));
        const Piece kept = piece(14.6), wrong = piece(99.9);
        a.record({kept, wrong});
        a.sync();
        b.sync();
        c.sync();
        QCOMPARE(c.pieces().size(), std::size_t(2));
        // C goes away.
        std::map<QString, Piece> atB = b.pieces();
        Piece corrected = atB.at(kept.uuid);
        corrected.setting = 14.8;
        corrected.lot = QStringLiteral("colata 4471");
        b.correct(corrected);
        b.removePiece(atB.at(wrong.uuid).id);
        b.sync();
        a.sync();
        std::map<QString, Piece> atA = a.pieces();
        QCOMPARE(atA.size(), std::size_t(1));
        QCOMPARE(atA.at(kept.uuid).setting, std::optional<double>(14.8));
        QCOMPARE(atA.at(kept.uuid).lot, QStringLiteral("colata 4471"));
        QCOMPARE(atA.at(kept.uuid).station, QString());
        c.sync();
        const std::map<QString, Piece> atC = c.pieces();
        QCOMPARE(atC.size(), std::size_t(1));
        QCOMPARE(atC.at(kept.uuid).setting, std::optional<double>(14.8));
        QCOMPARE(atC.at(kept.uuid).station, QStringLiteral("A"));
        QCOMPARE(piecesOnServer(login, QStringLiteral("eliminato")), qint64(1));
        QCOMPARE(piecesOnServer(login, QStringLiteral("NOT eliminato AND impostazione = 14.8")), qint64(1));
        // A station joining afterwards gets the piece as it is now, and never the deleted one.
        Station d(login, QStringLiteral("D"));
        d.sync();
        QCOMPARE(d.pieces().size(), std::size_t(1));
        QCOMPARE(d.pieces().at(kept.uuid).setting, std::optional<double>(14.8));
    }

    // A piece deleted and another recorded between two syncs: the deletion
    // and the new piece both travel (were the deleted piece's id given to
    // the new one, the new piece would travel as a correction of the
    // deleted one). An undone deletion brings the piece back everywhere,
    // also once the deletion has reached the other stations.
    void deletedPiecesKeepTheirRecords_data()
    {
        QTest::addColumn<bool>("deletionTravelledFirst");
        QTest::newRow("undone before the next sync") << false;
        QTest::newRow("undone after the deletion reached B") << true;
    }
    void deletedPiecesKeepTheirRecords()
    {
        QFETCH(bool, deletionTravelledFirst);
        const auto login = newWorkshop();
        Station a(login, QStringLiteral("A")), b(login, QStringLiteral("B"));
        const Piece first = piece(14.6), wrong = piece(99.9), next = piece(15.1);
        a.record({first, wrong});
        a.sync();
        b.sync();
        QCOMPARE(b.pieces().size(), std::size_t(2));

        const Piece deleted = a.pieces().at(wrong.uuid);
        a.removePiece(deleted.id);
        a.record({next});
        QVERIFY(a.pieces().at(next.uuid).id > deleted.id);  // the deleted piece's id is not given again
        a.sync();
        b.sync();
        std::map<QString, Piece> atB = b.pieces();
        QCOMPARE(atB.size(), std::size_t(2));
        QVERIFY(atB.count(first.uuid) && atB.count(next.uuid));
        QCOMPARE(atB.at(next.uuid).setting, std::optional<double>(15.1));
        QCOMPARE(piecesOnServer(login, QStringLiteral("eliminato")), qint64(1));
        QCOMPARE(piecesOnServer(login, QStringLiteral("NOT eliminato")), qint64(2));

        // "annulla eliminazione" of a piece B has.
        const Piece other = piece(16.3);
        a.record({other});
        const Piece recorded = a.pieces().at(other.uuid);
        a.sync();
        b.sync();
        QCOMPARE(b.pieces().size(), std::size_t(3));
        a.removePiece(recorded.id);
        if (deletionTravelledFirst) {
            a.sync();
            b.sync();
            QCOMPARE(b.pieces().size(), std::size_t(2));
        }
        a.restorePiece(recorded);
        for (int round = 0; round < 2; ++round) {
            a.sync();
            b.sync();
        }
        QCOMPARE(a.pieces().size(), std::size_t(3));
        QVERIFY(a.pieces().count(other.uuid));
        QCOMPARE(b.pieces().size(), std::size_t(3));
        QCOMPARE(b.pieces().at(other.uuid).setting, std::optional<double>(16.3));
        QCOMPARE(piecesOnServer(login, QStringLiteral("NOT eliminato")), qint64(3));
        QCOMPARE(a.waiting() + b.waiting(), 0);
    }

    // Every commit to a synced file changes its stamp, also two commits
    // within one tick of the file's time and of the same size: otherwise a
    // piece saved while a sync reads the journal would wait unsent.
    void stampFollowsEveryCommit()
    {
        QTemporaryDir folder;
        JournalSide side(folder.path(), QStringLiteral("A"));
        Journal journal(folder.path());
        QVERIFY(!journal.record({piece(1)}).failed());
        // The file's time held still, as within one tick of the clock.
        const QByteArray path = QFile::encodeName(QDir(folder.path()).filePath(QStringLiteral("pezzi.db")));
        const timespec still[2] = {{1700000000, 0}, {1700000000, 0}};
        int same = 0;
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(::utimensat(AT_FDCWD, path.constData(), still, 0), 0);
            const QByteArray before = side.stamp();
            QVERIFY(!journal.record({piece(2 + i)}).failed());
            QCOMPARE(::utimensat(AT_FDCWD, path.constData(), still, 0), 0);
            same += side.stamp() == before ? 1 : 0;
        }
        QCOMPARE(same, 0);
    }

    // The journal tells the sync what changed since its last look: an
    // insert, a correction and a deletion made between two looks, and
    // nothing of what the sync itself wrote there; a journal of the layout
    // before the record of changes is brought to it, its pieces intact, and
    // a journal put in its place is read whole.
    void journalChanges()
    {
        QTemporaryDir folder;
        thirdLayoutJournal(folder.path());
        JournalSide side(folder.path(), QStringLiteral("A"));
        const LocalRead first = side.read();
        QVERIFY(first.usable && first.whole);
        QCOMPARE(keysOf(first), (QList<qint64>{1, 2}));
        QVERIFY(!first.mark.isEmpty());
        Journal journal(folder.path());
        QCOMPARE(journal.count(nullptr).value, 2);
        QVERIFY(side.changes(first.mark).rows.empty());

        // The operator's changes: a piece measured, one corrected, one deleted.
        QVERIFY(!journal.record({piece(15.1)}).failed());
        Piece corrected = journal.pieces(nullptr, 0, 10).value.back();
        QCOMPARE(corrected.id, qint64(1));
        corrected.setting = 14.9;
        QVERIFY(!journal.update(corrected).failed());
        QVERIFY(!journal.remove(2).failed());
        const LocalRead changed = side.changes(first.mark);
        QVERIFY(changed.usable && !changed.whole);
        QCOMPARE(keysOf(changed), (QList<qint64>{1, 3}));
        QCOMPARE(changed.gone, std::vector<qint64>{2});
        for (const LocalRow& r : changed.rows)
            if (r.key == 1)
                QCOMPARE(r.values.value(9).toDouble(), 14.9);
        QVERIFY(side.changes(changed.mark).rows.empty());

        // The sync's own writes: a piece of another station placed, and a
        // correction that came from the server.
        LocalChange placed;
        placed.kind = LocalChange::Kind::Insert;
        placed.id = QUuid::createUuid();
        placed.values = pieceValues(piece(16.2), QStringLiteral("B"));
        LocalChange edited;
        edited.kind = LocalChange::Kind::Update;
        edited.key = 3;
        for (const LocalRow& r : changed.rows)
            if (r.key == 3)
                edited.expected = r.values;
        edited.values = pieceValues(piece(15.3), QStringLiteral("A"));
        const LocalOutcome outcome = side.write({placed, edited});
        QVERIFY(outcome.written);
        QCOMPARE(outcome.done, (std::vector<bool>{true, true}));
        const LocalRead afterSync = side.changes(changed.mark);
        QVERIFY(!afterSync.whole);
        QCOMPARE(keysOf(afterSync), QList<qint64>());
        QVERIFY(afterSync.gone.empty());
        // The operator corrects the piece the sync placed: a change here.
        Piece placedPiece = journal.pieces(nullptr, 0, 1).value.front();
        QCOMPARE(placedPiece.id, outcome.keys[0]);
        placedPiece.lot = QStringLiteral("colata 12");
        QVERIFY(!journal.update(placedPiece).failed());
        QCOMPARE(keysOf(side.changes(afterSync.mark)), (QList<qint64>{outcome.keys[0]}));

        // Another journal in its place (salvaged, or copied in): read whole.
        const QString path = QDir(folder.path()).filePath(QStringLiteral("pezzi.db"));
        QTemporaryDir other;
        Journal replacement(other.path());
        QVERIFY(!replacement.record({piece(17.0)}).failed());
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::copy(QDir(other.path()).filePath(QStringLiteral("pezzi.db")), path));
        JournalSide reopened(folder.path(), QStringLiteral("A"));
        const LocalRead again = reopened.changes(afterSync.mark);
        QVERIFY(again.usable && again.whole);
        QCOMPARE(again.rows.size(), std::size_t(1));
    }

    // The bookkeeping deleted after a kill, its write-ahead log left beside
    // it: the file made anew does not take the old log's records.
    void bookkeepingMadeAnew()
    {
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("officina.db"));
        QByteArray log;
        {
            Ledger ledger(path, QStringLiteral("killed ledger"));
            QVERIFY(ledger.open().isEmpty());
            ledger.forget(QStringLiteral("officina di prima"), {});
            QFile wal(path + QStringLiteral("-wal"));
            QVERIFY(wal.open(QIODevice::ReadOnly));
            log = wal.readAll();
        }
        QVERIFY(!log.isEmpty());
        QVERIFY(QFile::remove(path));
        QFile wal(path + QStringLiteral("-wal"));
        QVERIFY(wal.open(QIODevice::WriteOnly));
        QCOMPARE(wal.write(log), qint64(log.size()));
        wal.close();
        Ledger ledger(path, QStringLiteral("new ledger"));
        QVERIFY(ledger.open().isEmpty());
        QCOMPARE(ledger.workshop(), QString());
    }

    // A correction here meets a deletion elsewhere that the sync learns of
    // only when the server refuses the correction: the correction stays as
    // a new record, and goes to the server in the same sync although the
    // row did not change since the last look.
    void correctionMeetsLateDeletion()
    {
        const auto login = newWorkshop();
        Station a(login, QStringLiteral("A")), b(login, QStringLiteral("B"));
        const Piece p = piece(14.6);
        a.record({p});
        a.sync();
        b.sync();
        Piece corrected = a.pieces().at(p.uuid);
        corrected.setting = 14.7;
        a.correct(corrected);
        b.removePiece(b.pieces().at(p.uuid).id);
        b.sync();
        // A has not fetched the deletion when it sends its correction.
        const qint64 now = cluster->value(login.database, QStringLiteral("SELECT txid_current()")).toLongLong();
        QVERIFY(execute(
            QDir(a.folder()).filePath(QStringLiteral("officina.db")),
            {QStringLiteral("UPDATE orizzonti SET xid = %1, in_corso = '{}' WHERE tabella = 'pezzi'").arg(now + 1)}));
        a.sync();
        QCOMPARE(piecesOnServer(login, QStringLiteral("NOT eliminato AND impostazione = 14.7")), qint64(1));
        QCOMPARE(a.waiting(), 0);
        QCOMPARE(a.notices().size(), std::size_t(1));
        b.sync();
        QCOMPARE(b.pieces().size(), std::size_t(1));
        QCOMPARE(b.pieces().begin()->second.setting, std::optional<double>(14.7));
    }

    // A server left by the first version of the program (no material
    // described on its pieces, their time a timestamp) is brought up to
    // this one by the first station that connects, its pieces intact.
    void piecesSchemaMigrated()
    {
        const auto login = newWorkshop(1);
        const QString uuid = newPieceId();
        QVERIFY2(cluster->exec(login.database,
                               QStringLiteral("INSERT INTO velmora.pezzi (uuid, stazione, stazione_misura, misurato, "
                                              "materiale, interasse, raggio_rulli, qualita, impostazione, "
                                              "lettura_netta, raggio_raggiunto) VALUES (CAST(? AS uuid), 'V', 'V', "
                                              "'2025-11-02 08:15:30+01', 48.3, 600, 75, 'S355', 14.6, 5.1, 1002.5)"),
                               {uuid}),
                 qPrintable(cluster->lastError()));
        QVERIFY(testkit::checkAsAdministrator(*cluster, testkit::Workshop{login}));
        Station a(login, QStringLiteral("A"));
        a.sync();
        QCOMPARE(cluster->value(login.database, QStringLiteral("SELECT versione FROM velmora.schema_versione")).toInt(),
                 schemaVersion());
        const std::map<QString, Piece> atA = a.pieces();
        QCOMPARE(atA.size(), std::size_t(1));
        const Piece& p = atA.at(uuid);
        QCOMPARE(p.station, QStringLiteral("V"));
        QCOMPARE(p.when, QDateTime(QDate(2025, 11, 2), QTime(7, 15, 30), Qt::UTC));
        QCOMPARE(p.grade, QStringLiteral("S355"));
        QCOMPARE(p.setting, std::optional<double>(14.6));
        QCOMPARE(p.section, QString());
        QCOMPARE(p.wall, std::optional<double>());
    }

    // The first stations find no schema at the same moment: it is made once.
    void schemaMadeOnce()
    {
        const auto login = cluster->createDatabase(QStringLiteral("once"));
        rememberPassword(login);
        std::atomic<int> created{0}, ready{0};
        const auto prepare = [&](const QString& name) {
            WorkshopConfig config;
            config.configured = true;
            config.host = cluster->host();
            config.port = cluster->port();
            config.database = login.database;
            config.user = login.user;
            CallWatch watch;
            ServerLink link(name, watch);
            QString detail;
            if (link.open(config, &detail) != ServerFault::None)
                return;
            const SchemaState s = prepareSchema(link);
            if (s.outcome == SchemaState::Outcome::Created)
                ++created;
            else if (s.outcome == SchemaState::Outcome::Ready && s.version == schemaVersion())
                ++ready;
        };
        std::vector<std::unique_ptr<QThread>> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back(QThread::create([&, i] { prepare(QStringLiteral("schema %1").arg(i)); }));
        for (auto& t : threads)
            t->start();
        for (auto& t : threads)
            t->wait();
        QCOMPARE(created.load(), 1);
        QCOMPARE(ready.load(), 3);
        QCOMPARE(cluster->value(login.database, QStringLiteral("SELECT count(*) FROM velmora.schema_versione")).toInt(),
                 1);
    }

    // A server restored into a new cluster from a copy taken a while ago:
    // the stations find it at once (by the cluster's identifier, or, where
    // their role may not read it, by the transaction numbers behind their
    // horizon), send again what the copy lacks, renew the restored rows'
    // transactions, and from then on receive every change made on the new
    // server.
    void restoredIntoAnotherCluster_data()
    {
        QTest::addColumn<QString>("foundBy");
        QTest::newRow("identifier read, the new cluster ahead") << QStringLiteral("identifier");
        QTest::newRow("identifier hidden, the new cluster behind") << QStringLiteral("transactions");
    }
    void restoredIntoAnotherCluster()
    {
        QFETCH(QString, foundBy);
        const bool identifierHidden = foundBy == QLatin1String("transactions");
        const auto login = newWorkshop();
        Station a(login, QStringLiteral("A")), b(login, QStringLiteral("B"));
        const std::vector<Piece> early = {piece(14.1), piece(14.2)};
        a.record(early);
        a.addRoll(100);
        a.sync();
        b.sync();
        QTemporaryDir dumps;
        const QString copy = copyOf(login, dumps);
        QVERIFY(!copy.isEmpty());
        const Piece late = piece(14.3);  // after the copy: lost with the old server
        a.record({late});
        a.sync();

        PgCluster fresh;
        QVERIFY2(fresh.start(), qPrintable(fresh.lastError()));
        for (const PgCluster::Login& role : {login, a.role(), b.role()})
            QVERIFY2(fresh.createRoleNamed(role.user, role.password), qPrintable(fresh.lastError()));
        QVERIFY2(fresh.createDatabaseNamed(login.database, login.user), qPrintable(fresh.lastError()));
        if (identifierHidden)
            QVERIFY(fresh.exec(login.database,
                               QStringLiteral("REVOKE EXECUTE ON FUNCTION pg_control_system() FROM PUBLIC")));
        QVERIFY2(fresh.restore(login.database, copy, false), qPrintable(fresh.lastError()));
        // Either way round, so that only the one way of finding it can.
        if (identifierHidden)
            takeTransactions(*cluster, login.database, nextTransaction(fresh, login.database) + 500);
        else
            takeTransactions(fresh, login.database, nextTransaction(*cluster, login.database) + 500);
        for (Station* s : {&a, &b}) {
            s->close();
            s->config().port = fresh.port();
        }
        // B, back first, knows nothing the copy lacks: only the cluster tells it.
        const Piece there = piece(15.0);
        b.record({there});
        b.sync();
        QVERIFY2(b.told().join('|').contains(QStringLiteral("server ripristinato")), qPrintable(b.told().join('|')));
        a.sync();
        a.sync();
        b.sync();
        QVERIFY2(a.told().join('|').contains(QStringLiteral("1 pezzo inviato di nuovo")),
                 qPrintable(a.told().join('|')));
        for (Station* s : {&a, &b}) {
            const std::map<QString, Piece> held = s->pieces();
            QCOMPARE(held.size(), std::size_t(4));
            for (const Piece& p : {early[0], early[1], late, there})
                QVERIFY(held.count(p.uuid));
            QCOMPARE(s->rolls(), list({100}));
        }
        QCOMPARE(fresh.value(login.database, QStringLiteral("SELECT count(DISTINCT uuid) FROM velmora.pezzi")),
                 QVariant(qint64(4)));
        QCOMPARE(fresh.value(login.database, QStringLiteral("SELECT count(*) FROM velmora.pezzi WHERE transazione >= "
                                                            "txid_snapshot_xmax(txid_current_snapshot())")),
                 QVariant(qint64(0)));
        // Changes on the new server travel as before.
        const Piece after = piece(15.5);
        b.record({after});
        b.sync();
        a.sync();
        QVERIFY(a.pieces().count(after.uuid));
        a.close();
        b.close();
    }

    // A server restored from an older copy into its own database: the
    // stations find what it lost, send it again (pieces by UUID with their
    // station of origin, records by key and version, deletions too), and a
    // station joining afterwards gets everything.
    void restoredFromOlderCopy()
    {
        const auto login = newWorkshop();
        Station a(login, QStringLiteral("A")), b(login, QStringLiteral("B"));
        std::vector<Piece> first;
        for (int i = 0; i < 5; ++i)
            first.push_back(piece(14 + i * 0.1));
        a.record(first);
        for (const double r : {100.0, 200.0})
            a.addRoll(r);
        a.sync();
        b.sync();
        QTemporaryDir dumps;
        const QString copy = copyOf(login, dumps);
        QVERIFY(!copy.isEmpty());
        std::vector<Piece> ofA, ofB;
        for (int i = 0; i < 3; ++i)
            ofA.push_back(piece(16 + i * 0.1));
        for (int i = 0; i < 2; ++i)
            ofB.push_back(piece(17 + i * 0.1));
        a.record(ofA);
        b.record(ofB);
        a.editRoll(100, 110);
        b.sync();
        a.sync();
        b.sync();
        b.deleteRoll(200);
        b.sync();
        a.sync();
        QCOMPARE(a.rolls(), list({110}));
        QCOMPARE(piecesOnServer(login), qint64(10));

        QVERIFY2(cluster->restore(login.database, copy, true), qPrintable(cluster->lastError()));
        QCOMPARE(piecesOnServer(login), qint64(5));
        // Two more each, then the stations sync.
        const std::vector<Piece> moreA = {piece(18.1), piece(18.2)}, moreB = {piece(19.1), piece(19.2)};
        a.record(moreA);
        b.record(moreB);
        for (int round = 0; round < 2; ++round) {
            a.sync();
            b.sync();
        }
        QCOMPARE(piecesOnServer(login), qint64(14));
        QCOMPARE(piecesOnServer(login, QStringLiteral("stazione_misura = 'A'")), qint64(10));
        QCOMPARE(cluster->value(login.database, QStringLiteral("SELECT count(DISTINCT uuid) FROM velmora.pezzi")),
                 QVariant(qint64(14)));
        for (Station* s : {&a, &b}) {
            QCOMPARE(s->pieces().size(), std::size_t(14));
            QCOMPARE(s->rolls(), list({110}));
        }
        QCOMPARE(serverCount(login, QStringLiteral("NOT eliminato")), 1);
        QVERIFY2(a.told().join('|').contains(QStringLiteral("server ripristinato")), qPrintable(a.told().join('|')));
        Station d(login, QStringLiteral("D"));
        d.sync();
        QCOMPARE(d.pieces().size(), std::size_t(14));
        QCOMPARE(d.rolls(), list({110}));
        QCOMPARE(d.pieces().at(ofA[0].uuid).station, QStringLiteral("A"));
    }

    // A row on the server whose values break their limits (written past the
    // functions) is set aside, counted and kept with its station and why,
    // never written into the journal, and stops no other row, also for a
    // station joining and after a new session; once corrected it arrives.
    // A row of the journal another program wrote, whose time does not read,
    // is held back, and the pieces after it go.
    void unreadableRowsSetAside()
    {
        const auto login = newWorkshop();
        Station a(login, QStringLiteral("A")), b(login, QStringLiteral("B"));
        const Piece before = piece(14.1), after = piece(14.2);
        a.record({before});
        a.sync();
        const QString garbage = newPieceId(), empty = newPieceId();
        QVERIFY2(writePastFunctions(login, garbage, QStringLiteral("garbage"), QStringLiteral("X")),
                 qPrintable(cluster->lastError()));
        QVERIFY2(writePastFunctions(login, empty, QString(""), QStringLiteral("X")), qPrintable(cluster->lastError()));
        a.record({after});
        a.sync();
        b.sync();
        Station c(login, QStringLiteral("C"));
        c.sync();
        for (Station* s : {&b, &c}) {
            const std::map<QString, Piece> held = s->pieces();
            QCOMPARE(held.size(), std::size_t(2));
            QVERIFY(held.count(before.uuid) && held.count(after.uuid));
            const std::vector<SetAside> aside = s->setAside();
            QCOMPARE(aside.size(), std::size_t(2));
            for (const SetAside& row : aside) {
                QCOMPARE(row.station, QStringLiteral("X"));
                QCOMPARE(row.reason, QStringLiteral("\"misurato\" non è un'ora leggibile"));
            }
        }
        b.close();
        b.sync();
        QCOMPARE(b.pieces().size(), std::size_t(2));
        // Corrected on the server: a readable version arrives.
        QVERIFY(cluster->exec(login.database,
                              QStringLiteral("UPDATE velmora.pezzi SET misurato = '2027-01-04T09:00:00Z', versione = "
                                             "versione + 1, transazione = txid_current() WHERE uuid = CAST(? AS uuid)"),
                              {garbage}));
        b.sync();
        QCOMPARE(b.pieces().size(), std::size_t(3));
        QCOMPARE(b.setAside().size(), std::size_t(1));

        // Another program's journal row.
        writeForeignPiece(a.folder(), QStringLiteral("04/01/2027 10:00"));
        const Piece later = piece(14.3);
        a.record({later});
        a.sync();
        QCOMPARE(a.heldBack(), QStringList{QStringLiteral("\"misurato\" non è un'ora leggibile")});
        QCOMPARE(piecesOnServer(login, QStringLiteral("uuid = '%1'").arg(later.uuid)), qint64(1));
        QCOMPARE(a.waiting(), 0);
    }

    // Texts a station sends hold no control character: a NUL pasted into
    // the grade or the lot is taken out as the journal keeps the piece; a
    // lot of a megabyte is held back, and the pieces after it go.
    void controlCharactersNeverSent()
    {
        const auto login = newWorkshop();
        Station a(login, QStringLiteral("A")), b(login, QStringLiteral("B"));
        const Piece pasted =
            piece(14.1, QStringLiteral("S235") + QChar(0) + QStringLiteral("JR"), QStringLiteral("colata\u0001 7"));
        const Piece huge = piece(14.2, QStringLiteral("S235"), QString(1 << 20, QLatin1Char('x')));
        const Piece next = piece(14.3);
        a.record({pasted, huge, next});
        a.sync();
        b.sync();
        const std::map<QString, Piece> atB = b.pieces();
        QCOMPARE(atB.size(), std::size_t(2));
        QCOMPARE(atB.at(pasted.uuid).grade, QStringLiteral("S235JR"));
        QCOMPARE(atB.at(pasted.uuid).lot, QStringLiteral("colata 7"));
        QVERIFY(atB.count(next.uuid));
        QCOMPARE(a.heldBack(), QStringList{QStringLiteral("\"lotto\" supera i 100 caratteri")});
        // The learning finds the piece under the set-up the window shows.
        QCOMPARE(a.pieces().at(pasted.uuid).key.grade,
                 setupKeyOf(QLocale().toString(48.3), QStringLiteral("600"), QStringLiteral("75"),
                            QStringLiteral("S235") + QChar(0) + QStringLiteral("JR"))
                     .grade);
    }

    // A station made from a copy of another's data folder (with its own
    // settings and role) leaves the other's pieces to it: they keep their
    // station of origin everywhere, the copy's journal becomes an archive of
    // its own, and the copy says so. A station renamed stays itself.
    void copiedDataFolder()
    {
        const auto login = newWorkshop();
        Station a(login, QStringLiteral("A")), b(login, QStringLiteral("B"));
        const std::vector<Piece> ofA = {piece(14.1), piece(14.2), piece(14.3), piece(14.4)};
        a.record(ofA);
        a.sync();
        b.sync();
        a.close();
        Station c(login, QStringLiteral("C"));
        for (const char* file : {"pezzi.db", "officina.db"})
            QVERIFY(QFile::copy(QDir(a.folder()).filePath(QString::fromLatin1(file)),
                                QDir(c.folder()).filePath(QString::fromLatin1(file))));
        c.sync();
        c.sync();
        a.sync();
        b.sync();
        QVERIFY2(c.told().join('|').contains(QStringLiteral("copia di quello della stazione \"A\"")),
                 qPrintable(c.told().join('|')));
        QCOMPARE(piecesOnServer(login, QStringLiteral("stazione_misura = 'A'")), qint64(4));
        QCOMPARE(piecesOnServer(login), qint64(4));
        for (const Piece& p : ofA) {
            QCOMPARE(a.pieces().at(p.uuid).station, QString());
            QCOMPARE(b.pieces().at(p.uuid).station, QStringLiteral("A"));
            QCOMPARE(c.pieces().at(p.uuid).station, QStringLiteral("A"));
        }
        // The copy's own piece is its own.
        const Piece ofC = piece(15.0);
        c.record({ofC});
        c.sync();
        a.sync();
        QCOMPARE(a.pieces().at(ofC.uuid).station, QStringLiteral("C"));
        QCOMPARE(c.waiting() + a.waiting(), 0);

        // A renamed: the same station, its pieces still its own.
        a.close();
        a.config().station = QStringLiteral("A due");
        a.sync();
        a.sync();
        QCOMPARE(a.pieces().at(ofA[0].uuid).station, QString());
        QCOMPARE(piecesOnServer(login, QStringLiteral("stazione_misura = 'A due'")), qint64(4));
        QCOMPARE(piecesOnServer(login), qint64(5));
        QCOMPARE(a.waiting(), 0);
    }

    // A station's officina.db replaced by another station's copy: it is
    // rebuilt from the server, never acted on: nothing is deleted or
    // doubled, and the other station's pending question stays its own.
    void bookkeepingOfAnotherStation()
    {
        const auto login = newWorkshop();
        Station a(login, QStringLiteral("A")), b(login, QStringLiteral("B"));
        a.record({piece(14.1), piece(14.2)});
        a.addRoll(300);
        editedAtBoth(a, b);
        QCOMPARE(b.conflicts().size(), std::size_t(1));
        b.removePiece(b.pieces().begin()->second.id);  // deleted at B, not yet sent
        a.close();
        b.close();
        const QString ledger = QDir(a.folder()).filePath(QStringLiteral("officina.db"));
        QVERIFY(QFile::remove(ledger));
        QVERIFY(QFile::copy(QDir(b.folder()).filePath(QStringLiteral("officina.db")), ledger));
        a.sync();
        a.sync();
        QVERIFY2(a.told().join('|').contains(QStringLiteral("era di un'altra stazione")),
                 qPrintable(a.told().join('|')));
        QCOMPARE(a.conflicts().size(), std::size_t(0));
        QCOMPARE(piecesOnServer(login, QStringLiteral("eliminato")), qint64(0));
        QCOMPARE(serverCount(login, QStringLiteral("true")), 2);
        QCOMPARE(a.rolls(), list({110, 300}));
        QCOMPARE(a.pieces().size(), std::size_t(2));
        b.sync();
        QCOMPARE(b.conflicts().size(), std::size_t(1));
        QCOMPARE(piecesOnServer(login, QStringLiteral("eliminato")), qint64(1));  // B's own deletion, sent by B
    }

    // A station's role can read and call the stations' functions, nothing
    // more: each write into a table, the history, the schema's version and
    // the administrator's functions is refused (psql as the station's role);
    // values past their limits are refused by the functions; a correction of
    // another station's piece goes through, its station of origin kept and
    // the version it replaced in the history with who made it, and the
    // administrator puts that version back.
    void stationRights()
    {
        const auto login = newWorkshop();
        Station a(login, QStringLiteral("A")), b(login, QStringLiteral("B"));
        const Piece p = piece(14.6);
        a.record({p});
        a.addRoll(100);
        a.sync();
        b.sync();
        const PgCluster::Login& role = b.role();
        for (const char* statement : {
                 "INSERT INTO velmora.rulli (uuid, stazione, raggio) VALUES (gen_random_uuid(), 'B', 5)",
                 "UPDATE velmora.pezzi SET raggio_raggiunto = 5000",
                 "UPDATE velmora.pezzi SET eliminato = true",
                 "UPDATE velmora.pezzi SET stazione_misura = 'B'",
                 "DELETE FROM velmora.rulli",
                 "TRUNCATE velmora.pezzi",
                 "UPDATE velmora.schema_versione SET versione = 9",
                 "SELECT * FROM velmora.storia",
                 "SELECT * FROM velmora.stazioni_ruoli",
                 "SELECT velmora.rimetti(1)",
                 "SELECT velmora.ammetti_stazione('postgres')",
                 "SELECT velmora.concedi(current_user)",
                 "CREATE TABLE velmora.altro (a int)",
             })
            refusedForRights(role, QString::fromLatin1(statement));
        for (const char* value : {"'NaN'", "'Infinity'", "'-Infinity'", "1e308", "-5", "0"}) {
            const auto [code, said] = cluster->psql(
                role, QStringLiteral("SELECT rifiuto FROM velmora.rulli_inserisci(gen_random_uuid(), %1)").arg(value));
            QVERIFY2(code == 0
                         && (said.contains(QStringLiteral("non è un numero finito"))
                             || said.contains(QStringLiteral("fuori dai limiti"))),
                     qPrintable(said));
        }
        QCOMPARE(serverCount(login, QStringLiteral("true")), 1);

        // B corrects A's piece through the function, naming itself: the
        // correction goes, the station of origin stays.
        const QString correct =
            QStringLiteral(
                "SELECT (velmora.pezzi_aggiorna(uuid, versione, 'B', misurato, materiale, interasse, raggio_rulli, "
                "qualita, corda, spessore, raggio_voluto, impostazione, lettura_netta, 5000, correzione, sezione, "
                "parete, lotto, rp02)).versione FROM velmora.pezzi WHERE uuid = '%1'")
                .arg(p.uuid);
        const auto [code, said] = cluster->psql(role, correct);
        QVERIFY2(code == 0, qPrintable(said));
        QCOMPARE(piecesOnServer(login, QStringLiteral("raggio_raggiunto = 5000 AND stazione_misura = 'A'")), qint64(1));
        QCOMPARE(cluster
                     ->value(login.database,
                             QStringLiteral("SELECT count(*) FROM velmora.storia h JOIN velmora.stazioni s ON "
                                            "s.identita = h.stazione WHERE h.uuid = CAST(? AS uuid) AND h.azione = "
                                            "'modificato' AND s.nome = 'B'"),
                             {p.uuid})
                     .toInt(),
                 1);
        a.sync();
        QCOMPARE(a.pieces().at(p.uuid).radiusReached, 5000.0);
        QCOMPARE(a.pieces().at(p.uuid).station, QString());
        // The administrator puts the earlier version back.
        const auto [back, told] = cluster->psql(
            login,
            QStringLiteral("SELECT velmora.rimetti(max(numero)) FROM velmora.storia WHERE uuid = '%1'").arg(p.uuid));
        QVERIFY2(back == 0, qPrintable(told));
        a.sync();
        b.sync();
        QCOMPARE(a.pieces().at(p.uuid).radiusReached, p.radiusReached);
        QCOMPARE(b.pieces().at(p.uuid).radiusReached, p.radiusReached);
        QCOMPARE(a.waiting() + b.waiting(), 0);
    }

    // A station whose role can go round the functions is told that the
    // workshop is not protected, and works on; a station's own role is held
    // to them.
    void unprotectedRoles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("held");
        QTest::newRow("the owner") << QStringLiteral("owner") << false;
        QTest::newRow("a superuser") << QStringLiteral("superuser") << false;
        QTest::newRow("bypassing row security") << QStringLiteral("bypass") << false;
        QTest::newRow("writing into a table") << QStringLiteral("writer") << false;
        QTest::newRow("a station's role") << QStringLiteral("station") << true;
    }
    void unprotectedRoles()
    {
        QFETCH(QString, kind);
        QFETCH(bool, held);
        const auto login = newWorkshop();
        PgCluster::Login role = login;
        if (kind != QLatin1String("owner"))
            role = kind == QLatin1String("superuser")
                       ? cluster->createRole(QStringLiteral("super"), login.database)
                       : testkit::admitStation(*cluster, testkit::Workshop{login}, QStringLiteral("st"));
        const auto alter = [&](const char* statement) {
            const QString sql = cluster->value(login.database, QString::fromLatin1(statement), {role.user}).toString();
            QVERIFY2(cluster->exec(login.database, sql), qPrintable(cluster->lastError()));
        };
        if (kind == QLatin1String("superuser"))
            alter("SELECT format('ALTER ROLE %I SUPERUSER', ?::text)");
        if (kind == QLatin1String("bypass"))
            alter("SELECT format('ALTER ROLE %I BYPASSRLS', ?::text)");
        if (kind == QLatin1String("writer"))
            alter("SELECT format('GRANT INSERT ON velmora.rulli TO %I', ?::text)");
        Station s(login, QStringLiteral("S"), role);
        s.addRoll(150);
        s.sync();
        QCOMPARE(s.session().unprotected, !held);
        QCOMPARE(serverCount(login, QStringLiteral("raggio = 150")), 1);
    }

    // A server left by the program before (its stations writing into the
    // tables with the rights its guide gave) keeps its stations: a station
    // is told the schema waits for the administrator, the administrator's
    // check brings it up, and the station works on through the functions,
    // its direct writes refused from then on.
    void olderServerMigrated()
    {
        const auto login = newWorkshop(2);
        const PgCluster::Login old = cluster->createRole(QStringLiteral("vecchia"), login.database);
        rememberPassword(old);
        for (const char* statement : {"SELECT format('GRANT USAGE ON SCHEMA velmora TO %I', ?::text)",
                                      "SELECT format('GRANT SELECT, INSERT, UPDATE ON ALL TABLES IN SCHEMA velmora "
                                      "TO %I', ?::text)"}) {
            const QString sql = cluster->value(login.database, QString::fromLatin1(statement), {old.user}).toString();
            QVERIFY2(cluster->exec(login.database, sql), qPrintable(cluster->lastError()));
        }
        const QString written = QStringLiteral(
            "INSERT INTO velmora.rulli (uuid, stazione, raggio) VALUES (gen_random_uuid(), 'Vecchia', 150)");
        const auto [code, said] = cluster->psql(old, written);
        QVERIFY2(code == 0, qPrintable(said));
        Station s(login, QStringLiteral("Vecchia"), old);
        QVERIFY(s.trySync().contains(QStringLiteral("lo aggiorna l'amministratore")));
        QCOMPARE(cluster->value(login.database, QStringLiteral("SELECT versione FROM velmora.schema_versione")).toInt(),
                 2);
        QVERIFY(testkit::checkAsAdministrator(*cluster, testkit::Workshop{login}));
        s.addRoll(200);
        s.sync();
        QCOMPARE(s.rolls(), list({150, 200}));
        QVERIFY(!s.session().unprotected);
        refusedForRights(old, written);
    }
};

QTEST_GUILESS_MAIN(RowSyncTest)
#include "tst_rowsync.moc"
