// Three stations of a workshop, separate program processes on a throw-away
// cluster, while the server is killed (as a crash: its next start
// recovers) and started again and the stations are killed and started
// again, with pieces measured at every station all the while (written into
// its journal as a second program of its data folder writes them, also
// while the station's program is down). Once the faults stop, every station
// and the server hold every piece, once.
//
// VELMORA_CHAOS_SECONDS (20 by default) sets how long the faults go on;
// VELMORA_CHAOS_SEED repeats a run's faults.
#include "journal/journal.h"
#include "support/pgcluster.h"
#include "support/programprocess.h"
#include "support/testkit.h"
#include "support/workshopkit.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>

using testkit::PgCluster;
using testkit::ProgramProcess;

namespace {

const QString kConnected = QStringLiteral("officina: collegata");

// A station: its data folder joined to the workshop as a role of its own.
class Station {
public:
    Station(PgCluster& cluster, const PgCluster::Login& workshop, const QString& name)
    {
        const PgCluster::Login role =
            testkit::admitStation(cluster, testkit::Workshop{workshop}, QStringLiteral("caos"));
        testkit::StationSettings settings;
        settings.station = name;
        env_ = testkit::joinWorkshop(folder_.path(), cluster, role, settings);
    }
    QString folder() const { return folder_.path(); }
    bool running() const { return program_ && program_->isRunning(); }
    bool start()
    {
        program_ = std::make_unique<ProgramProcess>(folder_.path(), env_);
        return program_->start();
    }
    void kill() { program_->kill(); }
    QString label() { return program_->text(testkit::kMain, QStringLiteral("lbofficina")); }

private:
    QTemporaryDir folder_;
    QProcessEnvironment env_;
    std::unique_ptr<ProgramProcess> program_;
};

// Measures pieces at a station, a few every few tens of milliseconds, into
// its journal, until told to stop.
class Recorder {
public:
    Recorder(const QString& folder, int index) : folder_(folder), index_(index) {}
    void start()
    {
        thread_.reset(QThread::create([this] { run(); }));
        thread_->start();
    }
    void stop()
    {
        stop_ = true;
        thread_->wait();
    }
    int recorded() const { return recorded_; }

private:
    void run()
    {
        Journal journal(folder_);
        int made = 0;
        while (!stop_) {
            std::vector<Piece> batch;
            for (int i = 0; i < 3; ++i)
                batch.push_back(testkit::machinePiece(made++, 40 + index_));
            // A journal busy with the program's own writes: tried again.
            while (journal.record(batch).failed() && !stop_)
                QThread::msleep(20);
            recorded_ += int(batch.size());
            QThread::msleep(30);
        }
    }

    QString folder_;
    int index_;
    std::atomic<bool> stop_{false};
    std::atomic<int> recorded_{0};
    std::unique_ptr<QThread> thread_;
};

}  // namespace

class ChaosTest : public QObject {
    Q_OBJECT

private slots:
    void everyPieceOnceEverywhere()
    {
        PgCluster cluster;
        QVERIFY2(cluster.start(), qPrintable(cluster.lastError()));
        const PgCluster::Login login = testkit::makeWorkshop(cluster, QStringLiteral("caos")).admin;
        const qint64 seconds = qEnvironmentVariableIsSet("VELMORA_CHAOS_SECONDS")
                                   ? qEnvironmentVariableIntValue("VELMORA_CHAOS_SECONDS")
                                   : 20;
        const quint32 seed = qEnvironmentVariableIsSet("VELMORA_CHAOS_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("VELMORA_CHAOS_SEED"))
                                 : QRandomGenerator::system()->generate();
        qInfo("seed %u, %lld s of faults", seed, seconds);
        QRandomGenerator random(seed);

        std::vector<std::unique_ptr<Station>> stations;
        std::vector<std::unique_ptr<Recorder>> recorders;
        for (int i = 0; i < 3; ++i) {
            stations.push_back(std::make_unique<Station>(cluster, login, QStringLiteral("Calandra %1").arg(i + 1)));
            QVERIFY(stations.back()->start());
            recorders.push_back(std::make_unique<Recorder>(stations.back()->folder(), i));
            recorders.back()->start();
        }

        int serverKills = 0, stationKills = 0;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < seconds * 1000) {
            QTest::qWait(int(random.bounded(800, 2500)));
            if (random.bounded(3) == 0) {
                cluster.crash();
                ++serverKills;
                QTest::qWait(int(random.bounded(200, 1500)));
                QVERIFY2(cluster.restart(), qPrintable(cluster.lastError()));
            } else {
                Station& s = *stations[std::size_t(random.bounded(3))];
                s.kill();
                ++stationKills;
                QTest::qWait(int(random.bounded(100, 800)));
                QVERIFY(s.start());
            }
        }
        int recorded = 0;
        for (auto& r : recorders) {
            r->stop();
            recorded += r->recorded();
        }

        // Every piece once on the server and at every station.
        QElapsedTimer settling;
        settling.start();
        const auto onServer = [&](const char* what) {
            return cluster.value(login.database, QString::fromLatin1(what)).toLongLong();
        };
        const auto everywhere = [&] {
            if (onServer("SELECT count(*) FROM velmora.pezzi") != recorded)
                return false;
            for (auto& s : stations)
                if (testkit::journalCount(s->folder()) != std::make_pair(recorded, recorded))
                    return false;
            return true;
        };
        while (!everywhere() && settling.elapsed() < 180000)
            QTest::qWait(500);
        qInfo("%d pieces measured at 3 stations, %d server kills, %d station kills in %lld s; every station in step "
              "%lld ms after the last fault",
              recorded, serverKills, stationKills, clock.elapsed() / 1000, settling.elapsed());
        QCOMPARE(onServer("SELECT count(*) FROM velmora.pezzi"), qint64(recorded));
        QCOMPARE(onServer("SELECT count(DISTINCT uuid) FROM velmora.pezzi"), qint64(recorded));
        QCOMPARE(onServer("SELECT count(*) FROM velmora.pezzi WHERE eliminato"), qint64(0));
        // In step, and saying so; a crash of this cluster (which commits
        // without waiting for its log) may lose the last transactions, which
        // the stations then send again and tell.
        for (auto& s : stations) {
            QCOMPARE(testkit::journalCount(s->folder()), std::make_pair(recorded, recorded));
            QTRY_VERIFY_WITH_TIMEOUT(s->label() == kConnected || s->label().startsWith(kConnected + QLatin1Char(';')),
                                     10000);
            qInfo("%s", qPrintable(s->label()));
        }
    }
};

VELMORA_TEST_MAIN(ChaosTest)
#include "tst_chaos.moc"
