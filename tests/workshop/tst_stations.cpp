// Stations of a workshop: separate program processes, each in its own data
// folder, sharing a throw-away PostgreSQL cluster, driven through their
// windows. Faults of the network come from a proxy on the loopback and from
// a socket that never answers.
#include "journal/journal.h"
#include "shell/jobfields.h"
#include "storage/sqlitefile.h"
#include "storage/storefile.h"
#include "support/pgcluster.h"
#include "support/programprocess.h"
#include "support/tcpproxy.h"
#include "support/testkit.h"
#include "support/workshopkit.h"
#include "sync/schema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <limits>
#include <memory>

using testkit::PgCluster;
using testkit::ProgramProcess;
using testkit::StationSettings;

namespace {

PgCluster* cluster = nullptr;

using testkit::kMain;
const QString kRollsDialog = QStringLiteral("frmrol");
const QString kGrid = QStringLiteral("DataGrid1");
const QString kConnected = QStringLiteral("officina: collegata");
const QString kUnreachable = QStringLiteral("officina: non raggiungibile");
// A frame at 60 Hz: the longest the window thread may be kept from its events.
constexpr double kFrameMs = 1000.0 / 60;
constexpr double kNoWaitMs = 4 * kFrameMs;

// The values of one column of a store file, sorted; empty when there is none.
QList<double> storeValues(const QString& path, const QString& table, const QString& column)
{
    QList<double> values;
    const QString name = QStringLiteral("read %1").arg(path);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=3000"));
        if (QFile::exists(path) && db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT %1 FROM %2").arg(sqlName(column), sqlName(table))))
                while (q.next())
                    values << q.value(0).toDouble();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    std::sort(values.begin(), values.end());
    return values;
}

// A store file made before the program starts, as an earlier run left it.
void writeStore(const QString& path, const QString& table, const QString& column, const QList<double>& values)
{
    const QString name = QStringLiteral("write %1").arg(path);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QVERIFY(makeStoreTable(db, table, {column}));
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("BEGIN")));
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(sqlName(table), sqlName(column))));
        for (double v : values) {
            q.addBindValue(v);
            QVERIFY(q.exec());
        }
        QVERIFY(q.exec(QStringLiteral("COMMIT")));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QList<double> rollsOf(const QString& folder)
{
    return storeValues(QDir(folder).filePath(QStringLiteral("walzen.mdb")), QStringLiteral("walzen"),
                       QStringLiteral("raggio"));
}

// A workshop's database, its schema made by its administrator; the login
// is the administrator's.
PgCluster::Login newWorkshop(const QString& prefix, int schemaUpTo = 0)
{
    return testkit::makeWorkshop(*cluster, prefix, schemaUpTo).admin;
}

// A station: its data folder joined to the case's workshop as a role of its
// own that the administrator admitted (or as `role`, when given), and its
// program.
class Station {
public:
    Station(const PgCluster::Login& workshop, StationSettings settings, const PgCluster::Login* role = nullptr)
    {
        if (settings.station.isEmpty())
            settings.station = QStringLiteral("S%1").arg(quintptr(this) % 1000);
        role_ = role ? *role : testkit::admitStation(*cluster, testkit::Workshop{workshop}, QStringLiteral("st"));
        env_ = testkit::joinWorkshop(folder_.path(), *cluster, role_, settings);
        program_ = std::make_unique<ProgramProcess>(folder_.path(), env_);
    }
    explicit Station(const QString& folder) : program_(std::make_unique<ProgramProcess>(folder)) {}

    QString folder() const { return folder_.path(); }
    const PgCluster::Login& role() const { return role_; }
    ProgramProcess& p() { return *program_; }
    bool start() { return program_->start(); }
    // A program started again in the same folder, as after a crash.
    bool restart()
    {
        program_ = std::make_unique<ProgramProcess>(folder_.path(), env_);
        return program_->start();
    }
    QString label() { return program_->text(kMain, QStringLiteral("lbofficina")); }
    // What the program said on its standard error, for a failure's message.
    QString said() { return QString::fromLocal8Bit(program_->output()); }
    bool waitLabel(const QString& text, int ms = 10000)
    {
        return program_->waitForText(
            kMain, QStringLiteral("lbofficina"), [&](const QString& t) { return t == text; }, ms);
    }
    bool openRolls()
    {
        if (program_->windows().contains(kRollsDialog))
            return true;
        return program_->click(kMain, QStringLiteral("rolle")) && waitWindow(kRollsDialog);
    }
    bool waitWindow(const QString& name)
    {
        for (int i = 0; i < 250; ++i) {
            if (program_->windows().contains(name))
                return true;
            program_->wait(20);
        }
        return false;
    }
    int gridRows() { return program_->rows(kRollsDialog, kGrid); }
    // Waits until the open rolls dialog lists exactly these texts.
    bool waitGrid(const QStringList& cells, int ms)
    {
        QElapsedTimer timer;
        timer.start();
        do {
            QStringList listed;
            const int rows = gridRows();
            for (int r = 0; r < rows; ++r)
                listed << program_->cell(kRollsDialog, kGrid, r, 0);
            listed.sort();
            if (listed == cells)
                return true;
            program_->wait(20);
        } while (timer.elapsed() < ms);
        return false;
    }
    // "nuovo", the value typed, "OK": the dialog closes and the record is saved.
    bool addRoll(const QString& value)
    {
        return openRolls() && program_->click(kRollsDialog, QStringLiteral("neu")) && program_->wait(50)
               && program_->type(kRollsDialog, QStringLiteral("rolle"), value)
               && program_->click(kRollsDialog, QStringLiteral("Command1")) && waitClosed(kRollsDialog);
    }
    bool waitClosed(const QString& name)
    {
        for (int i = 0; i < 250; ++i) {
            if (!program_->windows().contains(name))
                return true;
            program_->wait(20);
        }
        return false;
    }
    // The job of the pieces below: a tube on a machine, with an arc meter,
    // a grade the table does not know.
    bool setJob()
    {
        bool ok = true;
        for (const auto& [field, value] : {std::pair{jobfield::kMaterial, "40"},
                                           {jobfield::kSpan, "300"},
                                           {jobfield::kRoll, "60"},
                                           {"txtqualita", "ACME-7"}})
            ok = ok && program_->setText(kMain, QString::fromLatin1(field), QString::fromLatin1(value));
        const QString meter = QStringLiteral("frmwkz");
        return ok && program_->click(kMain, QStringLiteral("werkzeug")) && waitWindow(meter)
               && program_->type(meter, QStringLiteral("bruecke"), QStringLiteral("200"))
               && program_->type(meter, QStringLiteral("abzug"), QStringLiteral("2"))
               && program_->click(meter, QStringLiteral("Command1")) && waitClosed(meter)
               && program_->click(kMain, QStringLiteral("zustellung")) && waitWindow(QStringLiteral("frmradius"))
               && program_->type(QStringLiteral("frmradius"), QStringLiteral("radius"), QStringLiteral("1000"))
               && program_->click(QStringLiteral("frmradius"), QStringLiteral("Command1"))
               && waitClosed(QStringLiteral("frmradius"));
    }
    // A piece measured: its reading typed, the correction asked for.
    bool measure(const QString& reading)
    {
        return program_->type(kMain, jobfield::kReading, reading) && program_->click(kMain, QStringLiteral("radius"))
               && program_->wait(50);
    }
    bool waitMessage(const QString& part, int ms, QString* found = nullptr)
    {
        QElapsedTimer timer;
        timer.start();
        do {
            for (const QString& m : program_->messages())
                if (m.contains(part)) {
                    if (found)
                        *found = m;
                    return true;
                }
            program_->wait(20);
        } while (timer.elapsed() < ms);
        return false;
    }

private:
    QTemporaryDir folder_;
    PgCluster::Login role_;
    QProcessEnvironment env_;
    std::unique_ptr<ProgramProcess> program_;
};

StationSettings named(const QString& name, int port = 0)
{
    StationSettings s;
    s.station = name;
    s.port = port;
    return s;
}

// Station A on the server and station B behind a proxy that can cut it off,
// both listing one roll, 100, B in its open rolls dialog.
struct SharedRoll {
    explicit SharedRoll(const QString& prefix)
        : login(newWorkshop(prefix)), proxy(cluster->port()), a(login, named(QStringLiteral("A"))),
          b(login, named(QStringLiteral("B"), freshProxyPort()))
    {
    }
    bool ready()
    {
        return a.start() && b.start() && a.addRoll(QStringLiteral("100")) && b.openRolls()
               && b.waitGrid({QStringLiteral("100")}, 5000);
    }
    PgCluster::Login login;
    testkit::TcpProxy proxy;
    Station a, b;

private:
    int freshProxyPort() { return proxy.start() ? proxy.port() : 0; }
};

// Since the last look, no event kept the station's window thread for more
// than a frame of its own work, and none waited as long as the network
// would make it (a round trip over the slow link is 100 ms, a timeout 2 s):
// what the clock shows beyond the work is the machine's other load.
void handlersWithinAFrame(ProgramProcess& p)
{
    const ProgramProcess::EventTimes t = p.slowestEvent();
    qInfo("slowest event %.2f ms on the clock (%s), %.2f ms of processor time (%s)", t.wallMs, qPrintable(t.wallEvent),
          t.cpuMs, qPrintable(t.cpuEvent));
    QVERIFY2(t.cpuMs >= 0 && t.cpuMs < kFrameMs, qPrintable(t.cpuEvent));
    QVERIFY2(t.wallMs < kNoWaitMs, qPrintable(t.wallEvent));
}

// Types a value into the rolls dialog's field, then gives the program 20 ms
// (still quicker than any operator). Typed without a pause for seconds, the
// test would put some 300,000 keys into the one field, whose undo history
// then takes milliseconds to grow: a cost of that many keys, not of the
// program's handlers.
bool typeAtPace(Station& s, const QString& value)
{
    return s.p().type(kRollsDialog, QStringLiteral("rolle"), value) && s.p().wait(20);
}

qint64 serverCount(const PgCluster::Login& login, const QString& statement)
{
    return cluster->value(login.database, statement).toLongLong();
}

using testkit::journalCount;

}  // namespace

class StationsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        cluster = new PgCluster;
        QVERIFY2(cluster->start(), qPrintable(cluster->lastError()));
    }
    void cleanupTestCase()
    {
        delete cluster;
        cluster = nullptr;
    }

    // A station without a workshop works exactly as before: no file of the
    // workshop, no thread of its own, no connection, no label.
    void aloneWithoutWorkshop_data()
    {
        QTest::addColumn<QByteArray>("conf");
        QTest::newRow("no velmora.conf") << QByteArray();
        QTest::newRow("no host") << QByteArray("[officina]\nport=5432\nstazione=A\n");
    }
    void aloneWithoutWorkshop()
    {
        QFETCH(QByteArray, conf);
        QTemporaryDir folder;
        if (!conf.isEmpty()) {
            QFile f(QDir(folder.path()).filePath(QStringLiteral("velmora.conf")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(conf);
        }
        Station alone(folder.path());
        QVERIFY2(alone.start(), qPrintable(alone.p().lastError()));
        QVERIFY(alone.addRoll(QStringLiteral("250")));
        QVERIFY(alone.p().wait(1500));
        QVERIFY(!alone.p().isShown(kMain, QStringLiteral("lbofficina")));
        QCOMPARE(rollsOf(folder.path()), QList<double>{250});
        QVERIFY(!QFile::exists(QDir(folder.path()).filePath(QStringLiteral("officina.db"))));
        QFile maps(QStringLiteral("/proc/%1/maps").arg(alone.p().processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY(!mapped.contains("libqsqlpsql"));
        QVERIFY(!mapped.contains("libpq"));
    }

    // A roll added at one station is listed at a station that runs and at
    // one started afterwards within 3 s, and its deletion follows.
    void rollReachesStations()
    {
        const auto login = newWorkshop(QStringLiteral("reach"));
        Station a(login, named(QStringLiteral("A"))), b(login, named(QStringLiteral("B")));
        QVERIFY2(a.start() && b.start(), qPrintable(a.p().lastError() + b.p().lastError()));
        QVERIFY2(a.waitLabel(kConnected), qPrintable(a.label()));
        QVERIFY2(b.waitLabel(kConnected), qPrintable(b.label()));
        QVERIFY(b.openRolls());
        QCOMPARE(b.gridRows(), 0);

        QVERIFY(a.addRoll(QStringLiteral("1234")));
        QElapsedTimer listed;
        listed.start();
        QVERIFY2(b.waitGrid({QStringLiteral("1234")}, 3000), "not listed at the running station within 3 s");
        qInfo("listed at the running station after %lld ms", listed.elapsed());

        Station c(login, named(QStringLiteral("C")));
        listed.restart();
        QVERIFY(c.start());
        QVERIFY(c.openRolls());
        QVERIFY2(c.waitGrid({QStringLiteral("1234")}, qMax<qint64>(0, 3000 - listed.elapsed())),
                 "not listed at a station started afterwards within 3 s");
        qInfo("listed at the station started afterwards %lld ms after its start", listed.elapsed());

        // Deleted at A: gone at B and C.
        QVERIFY(a.openRolls());
        QVERIFY(a.p().selectRow(kRollsDialog, kGrid, 0));
        QVERIFY(a.p().click(kRollsDialog, QStringLiteral("loeschen")));
        QVERIFY(b.waitGrid({}, 3000));
        QVERIFY(c.waitGrid({}, 3000));
        QCOMPARE(serverCount(login, QStringLiteral("SELECT count(*) FROM velmora.rulli WHERE eliminato")), 1);
    }

    // Two stations change the same record. Changed here while the server was
    // out of reach: told at the next opening of the dialog, with both
    // values. Typed here while the other's change arrives: told at once.
    // Until the operator chooses, nothing typed is lost; what is chosen
    // reaches every station.
    void sameRecordEdited()
    {
        SharedRoll shared(QStringLiteral("edit"));
        QVERIFY(shared.ready());
        auto& [login, proxy, a, b] = shared;

        // B loses the server; both change the roll; B comes back.
        proxy.setCut(true);
        QVERIFY2(b.waitLabel(kUnreachable), qPrintable(b.label()));
        QVERIFY(b.p().type(kRollsDialog, QStringLiteral("rolle"), QStringLiteral("120")));
        QVERIFY(b.p().click(kRollsDialog, QStringLiteral("Command1")));
        QVERIFY(b.waitClosed(kRollsDialog));
        QVERIFY(a.openRolls());
        QVERIFY(a.p().type(kRollsDialog, QStringLiteral("rolle"), QStringLiteral("110")));
        QVERIFY(a.p().click(kRollsDialog, QStringLiteral("Command1")));
        QVERIFY(a.waitClosed(kRollsDialog));
        QTRY_COMPARE_WITH_TIMEOUT(
            serverCount(login, QStringLiteral("SELECT count(*) FROM velmora.rulli WHERE raggio = 110")), qint64(1),
            5000);
        proxy.setCut(false);
        QVERIFY2(b.waitLabel(kConnected, 15000), qPrintable(b.label()));
        QVERIFY(b.p().wait(1500));
        QVERIFY(b.p().messages().isEmpty());  // the dialog is closed
        QCOMPARE(rollsOf(b.folder()), QList<double>{120});
        QVERIFY(b.openRolls());
        QString told;
        QVERIFY2(b.waitMessage(QStringLiteral("Quale valore resta?"), 3000, &told),
                 qPrintable(b.p().messages().join('|')));
        QVERIFY2(told.contains(QStringLiteral("Qui: raggio 120")), qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("Stazione \"A\": raggio 110")), qPrintable(told));
        QCOMPARE(rollsOf(b.folder()), QList<double>{120});
        QVERIFY(b.p().answer(QStringLiteral("valore di questa stazione")));
        QTRY_COMPARE_WITH_TIMEOUT(rollsOf(a.folder()), QList<double>{120}, 5000);
        QVERIFY(b.waitGrid({QStringLiteral("120")}, 3000));

        // B types while A's change arrives: B is told at once, and what B
        // typed stays in its field until B chooses.
        QVERIFY(b.p().type(kRollsDialog, QStringLiteral("rolle"), QStringLiteral("130")));
        QVERIFY(a.openRolls());
        QVERIFY(a.p().type(kRollsDialog, QStringLiteral("rolle"), QStringLiteral("140")));
        QVERIFY(a.p().click(kRollsDialog, QStringLiteral("Command1")));
        QVERIFY2(b.waitMessage(QStringLiteral("Scritto qui: raggio 130"), 3000, &told),
                 qPrintable(b.p().messages().join('|')));
        QVERIFY2(told.contains(QStringLiteral("Ora nell'archivio: raggio 140")), qPrintable(told));
        QCOMPARE(b.p().text(kRollsDialog, QStringLiteral("rolle")), QStringLiteral("130"));
        QVERIFY(b.p().answer(QStringLiteral("valore di questa stazione")));
        QTRY_COMPARE_WITH_TIMEOUT(rollsOf(a.folder()), QList<double>{130}, 5000);
        QCOMPARE(rollsOf(b.folder()), QList<double>{130});
        QCOMPARE(serverCount(login, QStringLiteral("SELECT count(*) FROM velmora.rulli")), 1);
    }

    // An edit made at a station that was away, to a record another station
    // deleted meanwhile, stays as a new record everywhere, and the editing
    // station is told once, above the dialog.
    void editedAfterDeletion()
    {
        SharedRoll shared(QStringLiteral("deleted"));
        QVERIFY(shared.ready());
        auto& [login, proxy, a, b] = shared;
        proxy.setCut(true);
        QVERIFY2(b.waitLabel(kUnreachable), qPrintable(b.label()));
        QVERIFY(a.openRolls());
        QVERIFY(a.p().selectRow(kRollsDialog, kGrid, 0));
        QVERIFY(a.p().click(kRollsDialog, QStringLiteral("loeschen")));
        QTRY_COMPARE_WITH_TIMEOUT(
            serverCount(login, QStringLiteral("SELECT count(*) FROM velmora.rulli WHERE eliminato")), qint64(1), 5000);
        QVERIFY(b.p().type(kRollsDialog, QStringLiteral("rolle"), QStringLiteral("125")));
        QVERIFY(b.p().click(kRollsDialog, QStringLiteral("Command1")));
        QVERIFY(b.waitClosed(kRollsDialog));
        proxy.setCut(false);
        QVERIFY2(b.waitLabel(kConnected, 15000), qPrintable(b.label()));
        QVERIFY(a.waitGrid({QStringLiteral("125")}, 5000));
        QVERIFY(b.openRolls());
        QString told;
        QVERIFY2(b.waitMessage(QStringLiteral("nuovo record"), 3000, &told), qPrintable(b.p().messages().join('|')));
        QVERIFY2(told.contains(QStringLiteral("eliminato dalla stazione \"A\"")), qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("raggio 125")), qPrintable(told));
        QVERIFY(b.p().answer(QStringLiteral("OK")));
        QVERIFY(b.p().click(kRollsDialog, QStringLiteral("Command1")) && b.waitClosed(kRollsDialog));
        QVERIFY(b.openRolls() && b.p().wait(1000));
        QVERIFY(b.p().messages().isEmpty());
        QCOMPARE(rollsOf(b.folder()), QList<double>{125});
        QCOMPARE(serverCount(login, QStringLiteral("SELECT count(*) FROM velmora.rulli WHERE NOT eliminato")), 1);
    }

    // A server that accepts the connection and never answers: the station
    // works on, no event keeps its window thread longer than a frame, and
    // the label says the workshop cannot be reached.
    void silentServer()
    {
        const auto login = newWorkshop(QStringLiteral("silent"));
        testkit::SilentServer silent;
        QVERIFY(silent.start());
        Station a(login, named(QStringLiteral("A"), silent.port()));
        QVERIFY(a.start());
        QVERIFY(a.addRoll(QStringLiteral("321")));  // a save the sync would send
        QVERIFY(a.openRolls() && a.p().wait(300));
        QVERIFY(a.p().type(kRollsDialog, QStringLiteral("rolle"),
                           QStringLiteral("1")));  // the first keys load the keyboard's tables
        a.p().slowestEvent();
        // The operator types while the worker waits for the server, and
        // after it has given up and tries again.
        QElapsedTimer typing;
        typing.start();
        while (typing.elapsed() < 6000 && a.label() != kUnreachable)
            QVERIFY(typeAtPace(a, QString::number(typing.elapsed())));
        QCOMPARE(a.label(), kUnreachable);
        while (typing.elapsed() < 9000)
            QVERIFY(typeAtPace(a, QString::number(typing.elapsed())));
        handlersWithinAFrame(a.p());
        QCOMPARE(rollsOf(a.folder()), QList<double>{321});
        // Ended while its worker waits for the server's answer: the program
        // ends soon, and cleanly.
        Station b(login, named(QStringLiteral("B"), silent.port()));
        QVERIFY(b.start());
        QVERIFY(b.p().wait(600));
        QCOMPARE(b.label(), QStringLiteral("officina: collegamento in corso"));
        QElapsedTimer ending;
        ending.start();
        QVERIFY2(b.p().quit(), qPrintable(b.p().lastError() + b.said()));
        qInfo("ended in %lld ms", ending.elapsed());
        QVERIFY(ending.elapsed() < 3000);
    }

    // A server that stops answering in the middle of a sync (its traffic
    // held): the worker's call is abandoned with its connection, the label
    // says so, and a fresh connection carries on once the server answers.
    void hungServer()
    {
        const auto login = newWorkshop(QStringLiteral("hung"));
        testkit::TcpProxy proxy(cluster->port());
        QVERIFY(proxy.start());
        Station a(login, named(QStringLiteral("A"), proxy.port()));
        QVERIFY(a.start());
        QVERIFY2(a.waitLabel(kConnected), qPrintable(a.label()));
        proxy.setFrozen(true);
        QVERIFY(a.addRoll(QStringLiteral("654")));  // the sync sends it, and waits
        QVERIFY(a.openRolls() && a.p().wait(300));
        QVERIFY(a.p().type(kRollsDialog, QStringLiteral("rolle"),
                           QStringLiteral("1")));  // the first keys load the keyboard's tables
        a.p().slowestEvent();
        // Abandoned after twice the timeout of 2 s, and 2 s more.
        QElapsedTimer typing;
        typing.start();
        while (typing.elapsed() < 10000 && a.label() != kUnreachable)
            QVERIFY(typeAtPace(a, QString::number(typing.elapsed())));
        QCOMPARE(a.label(), kUnreachable);
        handlersWithinAFrame(a.p());
        QCOMPARE(serverCount(login, QStringLiteral("SELECT count(*) FROM velmora.rulli")), 0);
        proxy.setFrozen(false);
        QVERIFY2(a.waitLabel(kConnected, 15000), qPrintable(a.label() + a.p().lastError() + a.said()));
        QTRY_COMPARE_WITH_TIMEOUT(
            serverCount(login, QStringLiteral("SELECT count(*) FROM velmora.rulli WHERE raggio = 654")), qint64(1),
            5000);
    }

    // 50 ms more each way between the stations and the server: the records
    // still travel, and no event keeps a window thread longer than a frame.
    void latency()
    {
        const auto login = newWorkshop(QStringLiteral("slow"));
        testkit::TcpProxy proxy(cluster->port(), 50);
        QVERIFY(proxy.start());
        Station a(login, named(QStringLiteral("A"), proxy.port())), b(login, named(QStringLiteral("B"), proxy.port()));
        QVERIFY(a.start() && b.start());
        QVERIFY2(a.waitLabel(kConnected, 15000), qPrintable(a.label()));
        QVERIFY2(b.waitLabel(kConnected, 15000), qPrintable(b.label()));
        QVERIFY(b.openRolls());
        QVERIFY(b.p().wait(300));
        b.p().slowestEvent();
        QVERIFY(a.addRoll(QStringLiteral("777")));
        a.p().slowestEvent();
        QVERIFY2(b.waitGrid({QStringLiteral("777")}, 10000), qPrintable(b.label()));
        handlersWithinAFrame(a.p());
        handlersWithinAFrame(b.p());
    }

    // A station killed in the middle of a sync, sending and receiving: once
    // it runs again nothing is lost and nothing is doubled.
    void killedDuringSync()
    {
        const auto login = newWorkshop(QStringLiteral("kill"));
        constexpr int kRolls = 3000;
        QList<double> rolls;
        for (int i = 1; i <= kRolls; ++i)
            rolls << i * 0.5;
        Station a(login, named(QStringLiteral("A")));
        writeStore(QDir(a.folder()).filePath(QStringLiteral("walzen.mdb")), QStringLiteral("walzen"),
                   QStringLiteral("raggio"), rolls);
        QVERIFY(a.start());
        const QString count = QStringLiteral("SELECT count(*) FROM velmora.rulli");
        QTRY_VERIFY_WITH_TIMEOUT(serverCount(login, count) > 0, 20000);
        a.p().kill();
        const qint64 sent = serverCount(login, count);
        qInfo("killed sending, with %lld of %d records on the server", sent, kRolls);
        QVERIFY(a.restart());
        QTRY_COMPARE_WITH_TIMEOUT(serverCount(login, count), qint64(kRolls), 30000);
        QVERIFY(a.waitLabel(kConnected));

        // Killed as soon as its bookkeeping holds the records to come, before
        // or while they are written into its store.
        Station b(login, named(QStringLiteral("B")));
        QVERIFY(b.start());
        const QString ledger = QDir(b.folder()).filePath(QStringLiteral("officina.db"));
        const auto booked = [&] {
            return int(storeValues(ledger, QStringLiteral("arrivi rulli"), QStringLiteral("raggio")).size()
                       + storeValues(ledger, QStringLiteral("specchio rulli"), QStringLiteral("raggio")).size());
        };
        QElapsedTimer waited;
        waited.start();
        while (booked() == 0 && waited.elapsed() < 20000)
            QThread::usleep(2000);
        b.p().kill();
        qInfo("killed receiving, with %d of %d records in the store", int(rollsOf(b.folder()).size()), kRolls);
        QVERIFY(b.restart());
        QTRY_COMPARE_WITH_TIMEOUT(rollsOf(b.folder()).size(), qsizetype(kRolls), 30000);
        QVERIFY(b.waitLabel(kConnected));
        QVERIFY(b.p().wait(1500));
        QCOMPARE(rollsOf(b.folder()), rolls);
        QCOMPARE(rollsOf(a.folder()), rolls);
        QCOMPARE(serverCount(login, count), qint64(kRolls));
        QCOMPARE(serverCount(login, QStringLiteral("SELECT count(DISTINCT raggio) FROM velmora.rulli")),
                 qint64(kRolls));
    }

    // The server stopped: A measures pieces and works on, and says how many
    // wait; the server back, they reach it once, and B's suggestion for the
    // same job rests on them.
    void piecesWhileServerStopped()
    {
        const auto login = newWorkshop(QStringLiteral("pieces"));
        Station a(login, named(QStringLiteral("A"))), b(login, named(QStringLiteral("B")));
        QVERIFY(a.start() && b.start());
        QVERIFY2(a.waitLabel(kConnected), qPrintable(a.label()));
        QVERIFY2(b.waitLabel(kConnected), qPrintable(b.label()));
        QVERIFY(b.setJob());
        QVERIFY(b.p().wait(500));
        QCOMPARE(b.p().text(kMain, QStringLiteral("txtconsiglio")), QString());

        cluster->stop();
        bool back = false;
        const auto restart = qScopeGuard([&back] {
            if (!back)
                cluster->restart();
        });
        QVERIFY2(a.waitLabel(kUnreachable, 15000), qPrintable(a.label()));
        QVERIFY(a.setJob());
        a.p().slowestEvent();
        for (const double reading : {7.4, 7.5, 7.45})
            QVERIFY(a.measure(QLocale().toString(reading)));  // the child reads numbers as this process
        QVERIFY2(a.waitLabel(QStringLiteral("officina: non raggiungibile, 3 pezzi in attesa"), 15000),
                 qPrintable(a.label() + QStringLiteral(" journal %1, ").arg(journalCount(a.folder()).first)
                            + a.p().text(kMain, jobfield::kRadius) + QStringLiteral(" | ")
                            + a.p().text(kMain, jobfield::kSetting) + QStringLiteral(" | ")
                            + a.p().messages().join('|')));
        handlersWithinAFrame(a.p());
        QCOMPARE(journalCount(a.folder()), std::make_pair(3, 3));

        back = true;
        QVERIFY2(cluster->restart(), qPrintable(cluster->lastError()));
        QVERIFY2(a.waitLabel(kConnected, 20000), qPrintable(a.label()));
        const QString count = QStringLiteral("SELECT count(*) FROM velmora.pezzi");
        QTRY_COMPARE_WITH_TIMEOUT(serverCount(login, count), qint64(3), 5000);
        QVERIFY2(b.waitLabel(kConnected, 20000), qPrintable(b.label()));
        QVERIFY2(b.p().waitForText(
                     kMain, QStringLiteral("txtconsiglio"), [](const QString& t) { return !t.isEmpty(); }, 10000),
                 qPrintable(b.p().text(kMain, QStringLiteral("lbstato"))));
        qInfo("B: %s", qPrintable(b.p().text(kMain, QStringLiteral("lbstato"))));
        QCOMPARE(journalCount(b.folder()), std::make_pair(3, 3));
        // B's journal window names the station of each piece.
        const QString list = QStringLiteral("frmpezzi"), grid = QStringLiteral("gridpezzi");
        QVERIFY(b.p().click(kMain, QStringLiteral("pezzi")) && b.waitWindow(list));
        QTRY_COMPARE_WITH_TIMEOUT(b.p().rows(list, grid), 3, 5000);
        for (int row = 0; row < 3; ++row)  // the last column, "stazione"
            QCOMPARE(b.p().cell(list, grid, row, 18), QStringLiteral("A"));
        QVERIFY(a.p().wait(1500));
        QCOMPARE(serverCount(login, count), qint64(3));
        QCOMPARE(serverCount(login, QStringLiteral("SELECT count(DISTINCT uuid) FROM velmora.pezzi "
                                                   "WHERE stazione_misura = 'A'")),
                 qint64(3));
    }

    // A station killed in the middle of sending its journal, and one killed
    // in the middle of receiving it: nothing lost, nothing doubled.
    void piecesKilledDuringSync()
    {
        const auto login = newWorkshop(QStringLiteral("killpieces"));
        constexpr int kPieces = 3000;
        Station a(login, named(QStringLiteral("A")));
        {
            std::vector<Piece> pieces;
            for (int i = 0; i < kPieces; ++i) {
                Piece p;
                p.uuid = newPieceId();
                p.when = QDateTime::currentDateTimeUtc();
                p.material = 40;
                p.span = 300;
                p.roll = 60;
                p.setting = 10 + i * 0.001;
                p.netReading = 5;
                p.radiusReached = 1000 + i;
                p.key = {400000, 3000000, 600000, QString()};
                pieces.push_back(p);
            }
            Journal journal(a.folder());
            QVERIFY(!journal.record(pieces).failed());
        }
        QVERIFY(a.start());
        const QString count = QStringLiteral("SELECT count(*) FROM velmora.pezzi");
        QTRY_VERIFY_WITH_TIMEOUT(serverCount(login, count) > 0, 20000);
        a.p().kill();
        qInfo("killed sending, with %lld of %d pieces on the server", serverCount(login, count), kPieces);
        QVERIFY(a.restart());
        QTRY_COMPARE_WITH_TIMEOUT(serverCount(login, count), qint64(kPieces), 30000);

        Station b(login, named(QStringLiteral("B")));
        QVERIFY(b.start());
        const QString ledger = QDir(b.folder()).filePath(QStringLiteral("officina.db"));
        const auto booked = [&] {
            return int(storeValues(ledger, QStringLiteral("arrivi pezzi"), QStringLiteral("materiale")).size()
                       + storeValues(ledger, QStringLiteral("specchio pezzi"), QStringLiteral("materiale")).size());
        };
        QElapsedTimer waited;
        waited.start();
        while (booked() == 0 && waited.elapsed() < 20000)
            QThread::usleep(2000);
        b.p().kill();
        qInfo("killed receiving, with %d of %d pieces in the journal", journalCount(b.folder()).first, kPieces);
        QVERIFY(b.restart());
        QTRY_COMPARE_WITH_TIMEOUT(journalCount(b.folder()).first, kPieces, 30000);
        QVERIFY(b.waitLabel(kConnected));
        QVERIFY(b.p().wait(1500));
        QCOMPARE(journalCount(b.folder()), std::make_pair(kPieces, kPieces));
        QCOMPARE(journalCount(a.folder()), std::make_pair(kPieces, kPieces));
        QCOMPARE(serverCount(login, count), qint64(kPieces));
        QCOMPARE(serverCount(login, QStringLiteral("SELECT count(DISTINCT uuid) FROM velmora.pezzi")), qint64(kPieces));
    }

    // Stations that kept their own machines before joining: equal values
    // merged, not doubled, and every station ends with all of them.
    void joiningMerges()
    {
        const auto login = newWorkshop(QStringLiteral("join"));
        Station a(login, named(QStringLiteral("A"))), b(login, named(QStringLiteral("B")));
        const auto machines = [](const Station& s) {
            return QDir(s.folder()).filePath(QStringLiteral("maschine.mdb"));
        };
        writeStore(machines(a), QStringLiteral("maschine"), QStringLiteral("interasse"), {1000, 1500});
        writeStore(machines(b), QStringLiteral("maschine"), QStringLiteral("interasse"), {1500, 2000});
        QVERIFY(a.start() && b.start());
        const QList<double> all = {1000, 1500, 2000};
        const auto values = [&](const Station& s) {
            return storeValues(machines(s), QStringLiteral("maschine"), QStringLiteral("interasse"));
        };
        QTRY_COMPARE_WITH_TIMEOUT(values(a), all, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(values(b), all, 10000);
        QCOMPARE(serverCount(login, QStringLiteral("SELECT count(*) FROM velmora.macchine")), 3);
    }

    // Names with quotes, semicolons and SQL text (a database, a role, a
    // station) pass through unchanged.
    void oddNames()
    {
        const QString station = QStringLiteral("O'Brien\"; DROP TABLE velmora.rulli; --");
        PgCluster::Login login = newWorkshop(QStringLiteral("odd"));
        const PgCluster::Login odd = cluster->createRole(QStringLiteral("ut'ente; DROP ROLE x; --"), login.database);
        const QString database = QStringLiteral("officina \"prova\"; --");
        const QString rename =
            cluster
                ->value(QStringLiteral("postgres"),
                        QStringLiteral("SELECT format('ALTER DATABASE %I RENAME TO %I', ?::text, ?::text)"),
                        {login.database, database})
                .toString();
        QVERIFY2(cluster->exec(QStringLiteral("postgres"), rename), qPrintable(cluster->lastError()));
        QVERIFY2(cluster->exec(database, QStringLiteral("SELECT velmora.ammetti_stazione(?)"), {odd.user}),
                 qPrintable(cluster->lastError()));
        PgCluster::Login used = odd;
        used.database = database;
        Station a(used, named(station), &used);
        QVERIFY(a.start());
        QVERIFY2(a.waitLabel(kConnected), qPrintable(a.label()));
        QVERIFY(a.addRoll(QStringLiteral("42")));
        QTRY_COMPARE_WITH_TIMEOUT(
            cluster->value(database, QStringLiteral("SELECT stazione FROM velmora.rulli WHERE raggio = 42")).toString(),
            station, 5000);
        QCOMPARE(cluster->value(database, QStringLiteral("SELECT nome FROM velmora.stazioni")).toString(), station);
    }

    // A server whose schema is newer than the program knows is not written;
    // the station says so and works on.
    void newerSchema()
    {
        const auto login = newWorkshop(QStringLiteral("newer"));
        Station first(login, named(QStringLiteral("first")));
        QVERIFY(first.start());
        QVERIFY(first.waitLabel(kConnected));
        QVERIFY(first.p().quit());
        QVERIFY(cluster->exec(login.database,
                              QStringLiteral("UPDATE velmora.schema_versione SET versione = versione + 1")));
        Station a(login, named(QStringLiteral("A")));
        QVERIFY(a.start());
        QVERIFY2(a.waitLabel(QStringLiteral("officina: schema più recente del programma")), qPrintable(a.label()));
        QVERIFY(a.addRoll(QStringLiteral("55")));
        QVERIFY(a.p().wait(2500));
        QCOMPARE(rollsOf(a.folder()), QList<double>{55});
        QCOMPARE(serverCount(login, QStringLiteral("SELECT count(*) FROM velmora.rulli")), 0);
        QCOMPARE(serverCount(login, QStringLiteral("SELECT count(*) FROM velmora.stazioni WHERE nome = 'A'")), 0);
    }

    // TLS with the server's certificate verified against the workshop's CA
    // and the server's name; a CA that did not sign it is refused.
    void verifiedCertificate()
    {
        const auto login = newWorkshop(QStringLiteral("tls"));
        StationSettings settings = named(QStringLiteral("A"));
        settings.host = QStringLiteral("localhost");
        settings.sslmode = QStringLiteral("verify-full");
        settings.sslrootcert = cluster->caFile();
        Station a(login, settings);
        settings.station = QStringLiteral("B");
        settings.sslrootcert = cluster->otherCaFile();
        Station b(login, settings);
        QVERIFY(a.start() && b.start());
        QVERIFY2(a.waitLabel(kConnected), qPrintable(a.label()));
        QVERIFY2(b.waitLabel(QStringLiteral("officina: certificato del server non verificato")), qPrintable(b.label()));
        QCOMPARE(cluster
                     ->value(login.database,
                             QStringLiteral("SELECT bool_and(ssl) FROM pg_stat_ssl JOIN pg_stat_activity USING (pid) "
                                            "WHERE usename = ?"),
                             {a.role().user})
                     .toBool(),
                 true);
    }

    // The label says what is wrong, and not "accesso rifiutato": a row from
    // the server that cannot be read, a row here that cannot go, a role
    // that goes round the server's rules.
    void labelSaysWhy_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("label");
        QTest::newRow("a row from the server")
            << QStringLiteral("server row")
            << QStringLiteral("officina: collegata, 1 pezzo dall'officina non leggibile");
        QTest::newRow("a row of another program")
            << QStringLiteral("foreign row") << QStringLiteral("officina: collegata, 1 pezzo non inviabile");
        QTest::newRow("the administrator's role")
            << QStringLiteral("owner") << QStringLiteral("officina: collegata, non protetta");
    }
    void labelSaysWhy()
    {
        QFETCH(QString, kind);
        QFETCH(QString, label);
        const auto login = newWorkshop(QStringLiteral("label"));
        Station a(login, named(QStringLiteral("A")), kind == QLatin1String("owner") ? &login : nullptr);
        if (kind == QLatin1String("server row"))
            QVERIFY2(
                cluster->exec(login.database,
                              QStringLiteral("INSERT INTO velmora.pezzi (uuid, stazione, origine, stazione_misura, "
                                             "misurato, materiale, interasse, raggio_rulli, lettura_netta, "
                                             "raggio_raggiunto) VALUES (gen_random_uuid(), 'X', "
                                             "gen_random_uuid(), 'X', 'garbage', 40, 300, 60, 5, 1000)")),
                qPrintable(cluster->lastError()));
        if (kind == QLatin1String("foreign row")) {
            Journal journal(a.folder());
            QVERIFY(!journal.record({}).failed());  // the journal made as this program makes it
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
            db.setDatabaseName(QDir(a.folder()).filePath(QStringLiteral("pezzi.db")));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY2(q.exec(QStringLiteral("INSERT INTO pezzi (quando, materiale, interasse, rulli, qualita, misura, "
                                           "raggio_raggiunto, chiave_materiale, chiave_interasse, chiave_rulli, "
                                           "chiave_qualita, uuid) VALUES ('04/01/2027 10:00', 40, 300, 60, '', 5, "
                                           "1000, 400000, 3000000, 600000, '', '%1')")
                                .arg(newPieceId())),
                     qPrintable(q.lastError().text()));
            q.finish();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
        }
        QVERIFY(a.start());
        QVERIFY2(a.waitLabel(label, 15000), qPrintable(a.label()));
    }

    // A server restored from an older copy while the stations run: each
    // sends again what it lacks, says so on its label, and the stations end
    // with every record.
    void restoreTold()
    {
        const auto login = newWorkshop(QStringLiteral("restore"));
        Station a(login, named(QStringLiteral("A"))), b(login, named(QStringLiteral("B")));
        QVERIFY(a.start() && b.start());
        QVERIFY(a.addRoll(QStringLiteral("100")));
        QTRY_COMPARE_WITH_TIMEOUT(serverCount(login, QStringLiteral("SELECT count(*) FROM velmora.rulli")), qint64(1),
                                  10000);
        QTemporaryDir dumps;
        const QString copy = QDir(dumps.path()).filePath(QStringLiteral("officina.dump"));
        QVERIFY2(cluster->dump(login.database, copy), qPrintable(cluster->lastError()));
        QVERIFY(a.addRoll(QStringLiteral("200")));
        QVERIFY(b.openRolls() && b.waitGrid({QStringLiteral("100"), QStringLiteral("200")}, 10000));
        QVERIFY2(cluster->restore(login.database, copy, true), qPrintable(cluster->lastError()));
        const auto told = [](const QString& t) {
            return t.startsWith(QStringLiteral("officina: collegata; server ripristinato o con dati persi: 1 record "
                                               "inviato di nuovo"));
        };
        QVERIFY2(a.p().waitForText(kMain, QStringLiteral("lbofficina"), told, 15000)
                     || b.p().waitForText(kMain, QStringLiteral("lbofficina"), told, 15000),
                 qPrintable(a.label() + QStringLiteral(" | ") + b.label()));
        QTRY_COMPARE_WITH_TIMEOUT(serverCount(login, QStringLiteral("SELECT count(*) FROM velmora.rulli")), qint64(2),
                                  10000);
        Station c(login, named(QStringLiteral("C")));
        QVERIFY(c.start());
        QVERIFY(c.openRolls() && c.waitGrid({QStringLiteral("100"), QStringLiteral("200")}, 10000));
    }

    // velmora --officina-verifica, without a display: what it says and its
    // exit status for each answer. The administrator's check makes the
    // schema; a station's never does, and says what the server has.
    void verifyCommand_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        QTest::newRow("ready") << QStringLiteral("ready") << 0
                               << QStringLiteral("Schema: versione %1, creato ora").arg(schemaVersion());
        QTest::newRow("ready again") << QStringLiteral("again") << 0 << QStringLiteral("Stazioni conosciute: 1\n  A ");
        QTest::newRow("station") << QStringLiteral("station") << 0 << QStringLiteral("Stazione: l'utente è ammesso");
        QTest::newRow("station, no schema")
            << QStringLiteral("station none") << 6 << QStringLiteral("lo crea l'amministratore");
        QTest::newRow("station, older schema")
            << QStringLiteral("station older") << 6
            << QStringLiteral("lo schema del server è alla versione 2, il programma usa la %1: lo aggiorna "
                              "l'amministratore")
                   .arg(schemaVersion());
        QTest::newRow("not admitted") << QStringLiteral("stranger") << 3
                                      << QStringLiteral("non è una stazione dell'officina");
        QTest::newRow("not protected") << QStringLiteral("writer") << 8 << QStringLiteral("non è protetta");
        QTest::newRow("no workshop") << QStringLiteral("none") << 1 << QStringLiteral("Nessuna officina configurata");
        QTest::newRow("nobody listening") << QStringLiteral("closed") << 2 << QStringLiteral("non è raggiungibile");
        QTest::newRow("no answer") << QStringLiteral("silent") << 2 << QStringLiteral("non è raggiungibile");
        QTest::newRow("unknown name") << QStringLiteral("pg.officina.invalid") << 2 << QStringLiteral("non si trova");
        QTest::newRow("unknown name, tls in it")
            << QStringLiteral("pg-tls.officina.invalid") << 2 << QStringLiteral("non si trova");
        QTest::newRow("wrong password") << QStringLiteral("password") << 3 << QStringLiteral("rifiutato l'accesso");
        QTest::newRow("other CA") << QStringLiteral("certificate") << 4 << QStringLiteral("certificato del server");
        QTest::newRow("newer schema") << QStringLiteral("newer") << 5 << QStringLiteral("più recente");
    }
    void verifyCommand()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QString, said);
        // The administrator's database, without a schema yet.
        const PgCluster::Login admin = cluster->createDatabase(QStringLiteral("verify"));
        const testkit::Workshop workshop{admin};
        PgCluster::Login login = admin;
        if (kind != QLatin1String("ready") && kind != QLatin1String("station none"))
            QVERIFY(testkit::checkAsAdministrator(*cluster, workshop, kind == QLatin1String("station older") ? 2 : 0));
        if (kind.startsWith(QLatin1String("station")) || kind == QLatin1String("writer"))
            login = kind == QLatin1String("station") || kind == QLatin1String("writer")
                        ? testkit::admitStation(*cluster, workshop, QStringLiteral("verifica"))
                        : cluster->createRole(QStringLiteral("verifica"), admin.database);
        if (kind == QLatin1String("stranger"))
            login = cluster->createRole(QStringLiteral("estraneo"), admin.database);
        const auto grant = [&](const char* statement) {
            const QString sql = cluster->value(admin.database, QString::fromLatin1(statement), {login.user}).toString();
            QVERIFY2(cluster->exec(admin.database, sql), qPrintable(cluster->lastError() + sql));
        };
        // A station of the older program: the rights its guide gave.
        if (kind == QLatin1String("station older")) {
            grant("SELECT format('GRANT USAGE ON SCHEMA velmora TO %I', ?::text)");
            grant("SELECT format('GRANT SELECT, INSERT, UPDATE ON ALL TABLES IN SCHEMA velmora TO %I', ?::text)");
        }
        if (kind == QLatin1String("writer"))
            grant("SELECT format('GRANT INSERT ON velmora.rulli TO %I', ?::text)");
        QTemporaryDir folder;
        testkit::SilentServer silent;
        QVERIFY(silent.start());
        StationSettings settings = named(QStringLiteral("A"));
        if (kind == QLatin1String("closed"))
            settings.port = testkit::freePort();
        if (kind == QLatin1String("silent"))
            settings.port = silent.port();
        if (kind.endsWith(QLatin1String(".invalid"))) {
            settings.host = kind;
            settings.sslmode = kind.contains(QLatin1String("tls")) ? QStringLiteral("verify-full") : QString();
            settings.sslrootcert = cluster->caFile();
        }
        if (kind == QLatin1String("certificate")) {
            settings.host = QStringLiteral("localhost");
            settings.sslmode = QStringLiteral("verify-full");
            settings.sslrootcert = cluster->otherCaFile();
        }
        const QString password = login.password;
        if (kind == QLatin1String("password"))
            login.password = QStringLiteral("sbagliata");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (kind != QLatin1String("none"))
            env.insert(testkit::joinWorkshop(folder.path(), *cluster, login, settings));
        // No display: a window would end the program with an error.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        const auto verify = [&] {
            QProcess p;
            p.setProcessEnvironment(env);
            p.setWorkingDirectory(folder.path());
            p.start(QStringLiteral(VELMORA_PROGRAM), {QStringLiteral("--officina-verifica")});
            if (!p.waitForFinished(30000))
                p.kill();
            return std::make_pair(p.exitCode(),
                                  QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()));
        };
        if (kind == QLatin1String("again") || kind == QLatin1String("newer")) {
            Station first(admin, named(QStringLiteral("A")));
            QVERIFY(first.start());
            QVERIFY(first.waitLabel(kConnected));
            QVERIFY(first.p().quit());
            if (kind == QLatin1String("newer"))
                QVERIFY(
                    cluster->exec(admin.database, QStringLiteral("UPDATE velmora.schema_versione SET versione = 7")));
        }
        const auto [code, output] = verify();
        QVERIFY2(output.contains(said), qPrintable(output));
        QCOMPARE(code, status);
        QVERIFY(!output.contains(password));
        if (status == 0)
            QVERIFY2(output.contains(QStringLiteral("PostgreSQL 15")), qPrintable(output));
        // A station's check changed nothing of the server.
        if (kind == QLatin1String("station none"))
            QVERIFY(cluster->value(admin.database, QStringLiteral("SELECT to_regclass('velmora.schema_versione')"))
                        .isNull());
        if (kind == QLatin1String("station older"))
            QCOMPARE(
                cluster->value(admin.database, QStringLiteral("SELECT versione FROM velmora.schema_versione")).toInt(),
                2);
    }
};

VELMORA_TEST_MAIN(StationsTest)
#include "tst_stations.moc"
