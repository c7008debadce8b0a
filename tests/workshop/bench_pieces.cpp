// A workshop at scale: stations on one throw-away cluster, each a thread
// with its own data folder, journal, bookkeeping and connection, recording
// a piece every interval and syncing as the sync worker does (after a save,
// at most once in `period`), while two of them edit the same catalogue
// records. At the end every station syncs on until all hold every piece:
// the time that takes, and whether any piece was lost or doubled (on the
// server, in each journal), and whether the catalogues agree.
//
//   QT_QPA_PLATFORM=offscreen build/tests/bench_pieces [stations [seconds [interval ms [period ms]]]]
//
// Defaults: 20 stations, 60 s, a piece every 100 ms, a sync at most every
// 1000 ms. Prints one line of figures; exits 1 when a piece was lost or
// doubled or the stations did not converge within 2 s.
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

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>
#include <memory>
#include <set>
#include <vector>

using testkit::PgCluster;

namespace {

// Sorts a copy, so the caller's order stays. With an even count it takes the upper of the two
// middle values: {1, 2, 3, 4} gives 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Runs a statement on a store file, as its dialog would.
void storeWrite(const QString& path, const QString& statement, const QVariantList& values)
{
    // Named after the calling thread, because the editors' threads may be in here at the same time
    // and a Qt connection belongs to the thread that made it.
    const QString name = QStringLiteral("bench store %1").arg(quintptr(QThread::currentThread()));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
        if (db.open()) {
            QSqlQuery q(db);
            // The query serves as a probe: it fails when the table is not there yet, and then the
            // table is made before the statement is prepared.
            if (!q.exec(QStringLiteral("SELECT 1 FROM walzen")))
                makeStoreTable(db, QStringLiteral("walzen"), {QStringLiteral("raggio")});
            q.prepare(statement);
            for (const QVariant& v : values)
                q.addBindValue(v);
            q.exec();
            q.finish();
        }
        db.close();
    }
    // Comes after the inner block, since Qt wants every QSqlDatabase and QSqlQuery on a connection
    // gone before its name is removed.
    QSqlDatabase::removeDatabase(name);
}

// The radii in a station's catalogue, sorted so that two stations compare equal whatever order
// their rows are in. Repeated values stay, so a doubled record makes a difference too.
QList<double> rolls(const QString& folder)
{
    StoreSide side(QDir(folder).filePath(QStringLiteral("walzen.mdb")), QStringLiteral("walzen"),
                   {QStringLiteral("raggio")});
    QList<double> values;
    for (const LocalRow& r : side.read().rows)
        values << r.values.value(0).toDouble();
    std::sort(values.begin(), values.end());
    return values;
}

// What main and the station threads have in common. The plain fields are filled in before the
// first thread starts and only read from then on; the atomic ones change while other threads poll
// them.
struct Shared {
    PgCluster::Login login;  // the administrator's
    QString passwords;       // libpq's password file, a station's role added as it is made
    PgCluster* cluster = nullptr;
    int interval = 100, period = 1000;
    qint64 seconds = 60;
    // Clearing `recording` ends both loops of a station, the one that records and the one that
    // syncs.
    std::atomic<bool> recording{true}, failed{false};
    std::atomic<int> recorded{0};
    std::atomic<int> converged{0};
    std::atomic<int> stopped{0};  // stations that recorded their last piece
    std::atomic<int> busy{0};     // pieces that found the journal busy, and were recorded again
};

// One station. The constructor runs in main's thread and run() in the station's own; main reads
// the results only after that thread has ended, so they need no lock.
class StationThread {
public:
    StationThread(Shared& shared, int index) : shared_(shared), index_(index)
    {
        // At least two digits, padded with zeros: index 0 gives S01, index 19 gives S20.
        name_ = QStringLiteral("S%1").arg(index + 1, 2, 10, QLatin1Char('0'));
        role_ = testkit::admitStation(*shared.cluster, testkit::Workshop{shared.login}, QStringLiteral("scale"));
        QFile pass(shared.passwords);
        pass.open(QIODevice::Append);
        // libpq's fields are host, port, database, user and password. The first three match
        // anything, so the role alone picks the line. The file is closed at the end of the
        // constructor, before a station connects.
        pass.write(QStringLiteral("*:*:*:%1:%2\n").arg(role_.user, role_.password).toUtf8());
    }
    QString folder() const { return folder_.path(); }
    std::vector<double> syncMs;
    int syncs = 0;
    QString failure;

    // Opens the server and the ledger, starts a session, then syncs on this thread while a second
    // one records. When recording ends it waits for the other stations and syncs until they have
    // all converged. The clock is shared by all stations, so their times can be set against
    // main's.
    void run(const QElapsedTimer& clock)
    {
        WorkshopConfig config = testkit::stationConfig(*shared_.cluster, role_, name_);
        config.timeoutSeconds = 10;
        CallWatch watch;
        {
            ServerLink server(name_ + QStringLiteral(" server"), watch);
            Ledger ledger(QDir(folder()).filePath(QStringLiteral("officina.db")), name_ + QStringLiteral(" ledger"));
            Journal journal(folder());  // read for the count
            std::vector<SyncedTable> tables = workshopTables(folder(), name_)();
            QString detail;
            if (server.open(config, &detail) != ServerFault::None || !ledger.open().isEmpty()) {
                fail(QStringLiteral("cannot start: ") + detail);
                return;
            }
            try {
                // The ledger is prepared for each table's layout before the session and the first
                // sync make use of it.
                for (const SyncedTable& t : tables)
                    ledger.prepare(t.layout);
                const SessionStart start = startSession(server, ledger, tables, config, QStringLiteral("bench"));
                if (start.state != SyncStatus::State::Connected) {
                    fail(QStringLiteral("cannot start: ") + start.detail);
                    return;
                }
                RowSync engine(server, ledger);
                const auto sync = [&] {
                    // One timing covers a pass over all the tables, in milliseconds: 2500000 ns is
                    // stored as 2.5. A pass that throws leaves no timing and ends in the handlers
                    // below.
                    QElapsedTimer t;
                    t.start();
                    for (SyncedTable& table : tables)
                        engine.sync(table);
                    syncMs.push_back(double(t.nsecsElapsed()) / 1e6);
                    ++syncs;
                };
                const QString rollsFile = QDir(folder()).filePath(QStringLiteral("walzen.mdb"));
                // The operator's pieces, on a thread of their own as the
                // journal's worker commits them, and the editors' records.
                std::atomic<bool> saved{true};
                std::unique_ptr<QThread> recorder(QThread::create([&] {
                    Journal journal(folder());  // the journal's worker
                    // Gives each editor a range of its own: 1000 to 1999 for the first station,
                    // 2000 to 2999 for the second. The update below selects by that range, so it
                    // leaves the other editor's record alone once syncing has brought it here. One
                    // step a second stays inside the range for 999 edits.
                    const double base = 1000.0 * (index_ + 1);
                    if (index_ < 2)
                        storeWrite(rollsFile, QStringLiteral("INSERT INTO walzen (raggio) VALUES (?)"), {base});
                    qint64 nextPiece = clock.elapsed(), nextEdit = nextPiece + 500;
                    int made = 0;
                    while (shared_.recording) {
                        const qint64 now = clock.elapsed();
                        if (now >= nextPiece) {
                            // The material runs from 40 to 43 and starts over at the fifth
                            // station. The piece is made once, outside the retry loop, so each new
                            // attempt carries the same UUID.
                            const Piece p = testkit::machinePiece(made, 40 + index_ % 4);
                            // A journal busy with the sync's write: tried again,
                            // as the journal's worker does with its spool.
                            for (JournalFault f = journal.record({p}); f.failed(); f = journal.record({p})) {
                                if (f.kind != JournalFault::Kind::Busy) {
                                    fail(QStringLiteral("a piece could not be recorded: ") + f.text());
                                    break;
                                }
                                // Each refused attempt counts, so a piece refused three times adds
                                // 3.
                                ++shared_.busy;
                            }
                            ++made;
                            ++shared_.recorded;
                            saved = true;
                            // Moves on from the due time, not from now, so a delay does not lower
                            // the total: 350 ms late at an interval of 100, the missed pieces
                            // follow one after another.
                            nextPiece += shared_.interval;
                        }
                        // Each editor changes a record of its own every second.
                        if (index_ < 2 && now >= nextEdit) {
                            storeWrite(rollsFile,
                                       QStringLiteral("UPDATE walzen SET raggio = raggio + 1 WHERE raggio >= ? "
                                                      "AND raggio < ?"),
                                       {base, base + 1000});
                            saved = true;
                            nextEdit += 1000;
                        }
                        // Wakes for the next piece; an edit that falls due in between waits for
                        // that. The minimum of 1 ms covers a piece already overdue, where the
                        // difference is zero or negative.
                        QThread::msleep(std::max<qint64>(1, nextPiece - clock.elapsed()));
                    }
                }));
                recorder->start();
                // One period in the past, so that the first sync is due at once.
                qint64 lastSync = -shared_.period;
                while (shared_.recording) {
                    const qint64 now = clock.elapsed();
                    if (saved && now - lastSync >= shared_.period) {
                        lastSync = now;
                        // Cleared before the sync, not after: a piece saved while the sync runs
                        // sets it again and gets a later sync, where clearing afterwards would
                        // wipe that out.
                        saved = false;
                        sync();
                    }
                    // Sleeps until a sync is allowed again; past that moment it looks for a save
                    // every millisecond.
                    QThread::msleep(std::max<qint64>(1, lastSync + shared_.period - clock.elapsed()));
                }
                // The recorder uses variables of this block by reference and may still be adding
                // its last piece, so it has to end before the station reports itself stopped.
                recorder->wait();
                // Every piece recorded: sync on until every station has them all.
                ++shared_.stopped;
                // Until every recorder has stopped, `recorded` can still grow, and a journal that
                // matches it now could be short a moment later.
                while (shared_.stopped < int(stationsCount()))
                    QThread::msleep(1);
                bool counted = false;
                // A station that has all the pieces goes on syncing until the others do too.
                // `counted` makes it add itself to the tally once only, and keeps it here until
                // its own journal is complete.
                while (shared_.converged < int(stationsCount()) || !counted) {
                    sync();
                    const JournalAnswer<int> count = journal.count(nullptr);
                    if (!counted && count.ok() && count.value == shared_.recorded) {
                        counted = true;
                        ++shared_.converged;
                    }
                    QThread::msleep(20);
                    // Measured from the start of the clock: a run of 60 s gives up at 120000 ms.
                    if (clock.elapsed() > shared_.seconds * 1000 + 60000) {
                        fail(QStringLiteral("did not converge within a minute"));
                        break;
                    }
                }
                convergedAt = clock.elapsed();
                // The loop above looks at pieces only; this pass gives the catalogue records one
                // more exchange after everyone has converged.
                sync();
            } catch (const ServerFailure& f) {
                fail(f.detail);
            } catch (const LocalFailure& f) {
                fail(f.reason);
            }
            tables.clear();
        }
    }
    // Stays 0 when the station could not start or an exception ended it, and so never raises the
    // maximum main takes.
    qint64 convergedAt = 0;
    // Set by main before the threads start and not changed after, so the stations read it without
    // a lock.
    static std::size_t& stationsCount()
    {
        static std::size_t n = 0;
        return n;
    }

private:
    // Called from the station's thread and from its recorder's. Raising both tallies lets the
    // other stations get past their waits, and a later failure replaces the text of an earlier
    // one.
    void fail(const QString& why)
    {
        failure = why;
        shared_.failed = true;
        ++shared_.converged;  // nobody waits for it
        ++shared_.stopped;
    }

    Shared& shared_;
    PgCluster::Login role_;
    int index_;
    QString name_;
    // Deleted along with the station, which is why main keeps the stations until it has checked
    // their journals and catalogues.
    QTemporaryDir folder_;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int stations = args.value(1, QStringLiteral("20")).toInt();
    Shared shared;
    shared.seconds = args.value(2, QStringLiteral("60")).toInt();
    shared.interval = args.value(3, QStringLiteral("100")).toInt();
    shared.period = args.value(4, QStringLiteral("1000")).toInt();

    QTemporaryDir home;
    const QString passwords = QDir(home.path()).filePath(QStringLiteral("pgpass"));
    PgCluster cluster;
    if (!cluster.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(cluster.lastError()));
        return 1;
    }
    shared.cluster = &cluster;
    shared.login = testkit::makeWorkshop(cluster, QStringLiteral("scale")).admin;
    shared.passwords = passwords;
    {
        QFile pass(passwords);
        pass.open(QIODevice::WriteOnly);
        pass.close();
        // libpq ignores a password file that the group or others can read.
        pass.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // Set while main is still the only thread of the benchmark, and before a station opens its
        // connection.
        qputenv("PGPASSFILE", passwords.toLocal8Bit());
    }

    std::vector<std::unique_ptr<StationThread>> all;
    for (int i = 0; i < stations; ++i)
        all.push_back(std::make_unique<StationThread>(shared, i));
    // Has to be in place before the threads start, since they wait for this number.
    StationThread::stationsCount() = all.size();
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<QThread>> threads;
    // `s` refers to an element of `all`, so that vector must not grow or shrink while the threads
    // run.
    for (auto& s : all)
        threads.emplace_back(QThread::create([&s, &clock] { s->run(clock); }));
    for (auto& t : threads)
        t->start();
    QThread::sleep(unsigned(shared.seconds));
    shared.recording = false;
    // The moment from which convergence is timed, taken as soon as recording is called off; what
    // the recorders still finish falls within the measured time.
    const qint64 end = clock.elapsed();
    for (auto& t : threads)
        t->wait();

    bool ok = !shared.failed;
    for (const auto& s : all)
        if (!s->failure.isEmpty())
            std::fprintf(stderr, "station failed: %s\n", qPrintable(s->failure));
    const int recorded = shared.recorded;
    // Rows and distinct UUIDs are both needed: with 1000 pieces recorded, one lost and another
    // doubled still make 1000 rows, but only 999 UUIDs.
    const qint64 onServer =
        cluster.value(shared.login.database, QStringLiteral("SELECT count(*) FROM velmora.pezzi")).toLongLong();
    const qint64 distinct =
        cluster.value(shared.login.database, QStringLiteral("SELECT count(DISTINCT uuid) FROM velmora.pezzi"))
            .toLongLong();
    int badJournals = 0;
    qint64 last = 0;
    std::vector<double> syncs;
    int syncCount = 0;
    // The first station's catalogue is the measure for all: those equal to it are equal to each
    // other.
    const QList<double> catalogue = rolls(all.front()->folder());
    int badCatalogues = 0;
    for (const auto& s : all) {
        Journal journal(s->folder());
        const JournalAnswer<std::vector<Piece>> pieces = journal.pieces(nullptr, 0, std::numeric_limits<int>::max());
        std::set<QString> uuids;
        for (const Piece& p : pieces.value)
            uuids.insert(p.uuid);
        if (!pieces.ok() || int(pieces.value.size()) != recorded || int(uuids.size()) != recorded)
            ++badJournals;
        if (rolls(s->folder()) != catalogue)
            ++badCatalogues;
        last = std::max(last, s->convergedAt);
        syncs.insert(syncs.end(), s->syncMs.begin(), s->syncMs.end());
        syncCount += s->syncs;
    }
    // From the end of recording to the last station's convergence: 60010 and 60850 ms give 0.84 s.
    const double convergence = double(last - end) / 1000;
    ok = ok && onServer == recorded && distinct == recorded && badJournals == 0 && badCatalogues == 0
         && convergence <= 2.0;
    // The percentile below is picked by position, so the passes of all stations are sorted
    // together: of 200 it takes index 180.
    std::sort(syncs.begin(), syncs.end());
    std::printf("%d stations, %lld s, a piece every %d ms, a sync at most every %d ms: %d pieces recorded, %lld on "
                "the server (%lld distinct), %d journals not whole or doubled, %d catalogues apart; all converged "
                "%.2f s after the end; %d syncs, median %.1f ms, 90th percentile %.1f ms; %d pieces waited for a busy "
                "journal\n",
                stations, qlonglong(shared.seconds), shared.interval, shared.period, recorded, qlonglong(onServer),
                qlonglong(distinct), badJournals, badCatalogues, convergence, syncCount, median(syncs),
                syncs.empty() ? 0.0 : syncs[syncs.size() * 9 / 10], shared.busy.load());
    return ok ? 0 : 1;
}
