// Stations of a workshop: separate program processes, each in its own data
// folder, sharing a throw-away PostgreSQL cluster, driven through their
// windows. Faults of the network come from a proxy on the loopback and from
// a socket that never answers.
#include "setup/storefile.h"
#include "storage/sqlitefile.h"
#include "support/pgcluster.h"
#include "support/programprocess.h"
#include "support/tcpproxy.h"
#include "sync/schema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using testkit::PgCluster;
using testkit::ProgramProcess;
using testkit::StationSettings;

namespace {

PgCluster* cluster = nullptr;

const QString kMain = QStringLiteral("Eingang");
const QString kRollsDialog = QStringLiteral("frmrol");
const QString kGrid = QStringLiteral("DataGrid1");
const QString kConnected = QStringLiteral("officina: collegata");
const QString kUnreachable = QStringLiteral("officina: non raggiungibile");
// A frame at 60 Hz: the longest the window thread may be kept from its events.
constexpr double kFrameMs = 1000.0 / 60;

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

// A station: its data folder joined to the case's database, and its program.
class Station {
public:
    Station(const PgCluster::Login& login, StationSettings settings)
    {
        if (settings.station.isEmpty())
            settings.station = QStringLiteral("S%1").arg(quintptr(this) % 1000);
        env_ = testkit::joinWorkshop(folder_.path(), *cluster, login, settings);
        program_ = std::make_unique<ProgramProcess>(folder_.path(), env_);
    }
    explicit Station(const QString& folder) : program_(std::make_unique<ProgramProcess>(folder)) {}

    QString folder() const { return folder_.path(); }
    ProgramProcess& p() { return *program_; }
    bool start() { return program_->start(); }
    // A program started again in the same folder, as after a crash.
    bool restart()
    {
        program_ = std::make_unique<ProgramProcess>(folder_.path(), env_);
        return program_->start();
    }
    QString label() { return program_->text(kMain, QStringLiteral("lbofficina")); }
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

qint64 serverCount(const PgCluster::Login& login, const QString& statement)
{
    return cluster->value(login.database, statement).toLongLong();
}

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
        const auto login = cluster->createDatabase(QStringLiteral("reach"));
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
};

VELMORA_TEST_MAIN(StationsTest)
#include "tst_stations.moc"
