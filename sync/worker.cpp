/*
 * Keeps the station's tables in step with the server from a thread of its own, and replaces that
 * thread when a server call hangs. SyncController starts a SyncWorker on a new thread, posts the
 * operator's choices to it and receives its reports through a queued signal. The worker lives on a
 * single-shot timer: tick() connects if needed, syncs each table, reports and schedules the next
 * tick. The two share a CallWatch, by which the controller sees how long a call has waited and
 * tells the worker it is abandoned. Local writes of old and new workers are kept apart by one
 * mutex.
 */
#include "sync/worker.h"

#include "sync/ledger.h"
#include "sync/rowsync.h"
#include "sync/schema.h"
#include "sync/session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileSystemWatcher>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QThread>
#include <mutex>

namespace {

// Local files are written by one worker at a time: an abandoned worker that
// is still finishing its sync holds the next one back (never the windows).
std::mutex& localWrites()
{
    // One lock for the whole process, and not recursive: the methods that need it take it
    // themselves, so piecesWaiting(), for one, must not be called with it held.
    static std::mutex lock;
    return lock;
}

constexpr int kSyncEveryMs = 1000;
constexpr int kSyncAtLeastMs = 300;  // between the end of a sync and the next, for a save
// The pause after failed attempts doubles from 1000: 2000, 4000, 8000, then stays at 10000.
constexpr int kRetryAtMostMs = 10000;
constexpr int kStationEveryMs = 60000;

// A queued signal can carry a SyncReport between threads only once the type is registered; this
// runs as the program loads, before a worker exists.
const int kReportType = qRegisterMetaType<SyncReport>();

}  // namespace

// Filled by the constructor in the controller's thread, then used in the worker's thread alone.
// Only `watch` is shared with the controller while the worker runs.
struct SyncWorker::Inner {
    WorkshopConfig config;
    QString folder;
    SyncedTables make;
    std::shared_ptr<CallWatch> watch;
    int serial = 0;
    std::vector<SyncedTable> tables;
    std::unique_ptr<ServerLink> server;
    std::unique_ptr<Ledger> ledger;
    QString ledgerProblem;
    std::unique_ptr<QTimer> timer;  // made in the worker's thread
    // SQLite makes and removes a file's journal beside it at each save: the
    // folder's changes tell a store saved at once.
    std::unique_ptr<QFileSystemWatcher> folderWatch;
    bool ticking = false;
    qint64 lastSync = 0;      // when the last sync ended, ms since the epoch
    bool recountDue = false;  // the pieces waiting are to be counted again
    int retryMs = 1000;
    qint64 stationMarked = 0;
    // The last status given to report(), sent or not; failure reports carry its count of waiting
    // pieces on.
    SyncStatus status;
    bool unprotected = false;
    QStringList told;  // what this worker's sessions found and did
    // The server names of tables whose local rows were written since the last report sent.
    QStringList changed;
    bool reportedOnce = false;
    QString lastSignature;
};

SyncWorker::SyncWorker(const WorkshopConfig& config, const QString& folder, SyncedTables tables,
                       std::shared_ptr<CallWatch> watch, int serial)
    : inner_(std::make_unique<Inner>())
{
    (void)kReportType;
    inner_->config = config;
    inner_->folder = folder;
    inner_->make = std::move(tables);
    inner_->watch = std::move(watch);
    inner_->serial = serial;
}

// The timer and the folder watch go first, so nothing can start work on the connections closed
// after them. If begin() never ran, the pointers are null and reset() does nothing.
SyncWorker::~SyncWorker()
{
    // In the worker's thread, where its connections were made.
    inner_->timer.reset();
    inner_->folderWatch.reset();
    inner_->server.reset();
    inner_->ledger.reset();
    inner_->tables.clear();
}

// Runs once the thread has started: timers, watchers and database connections belong to the thread
// that makes them, so none of them can be made in the constructor.
void SyncWorker::begin()
{
    Inner& in = *inner_;
    in.timer = std::make_unique<QTimer>();
    in.timer->setSingleShot(true);
    connect(in.timer.get(), &QTimer::timeout, this, [this] { tick(); });
    in.tables = in.make();
    // The serial keeps the names of two workers apart while an abandoned one still runs.
    const QString name = QStringLiteral("officina %1").arg(in.serial);
    in.server = std::make_unique<ServerLink>(name + QStringLiteral(" server"), *in.watch);
    in.folderWatch = std::make_unique<QFileSystemWatcher>(QStringList{in.folder});
    connect(in.folderWatch.get(), &QFileSystemWatcher::directoryChanged, this, [this] { folderChanged(); });
    schedule(0);
}

void SyncWorker::folderChanged()
{
    Inner& in = *inner_;
    // tick() schedules its own successor, so a change seen while it runs needs nothing here.
    if (in.ticking)
        return;
    if (!in.server->isOpen()) {
        // Without the server, the pieces waiting are counted again soon
        // after a save, once for the saves that come together.
        if (in.ledger && !in.recountDue) {
            in.recountDue = true;
            QTimer::singleShot(200, this, [this] { recount(); });
        }
        return;
    }
    // Other files in the folder change too; only a table whose stamp differs from the one last
    // found in step brings a sync forward.
    for (SyncedTable& t : in.tables)
        if (t.local->stamp() != t.sent) {
            // The save's own journal is gone by then. Saves that follow each
            // other quickly (a piece every few seconds, its spool) are sent
            // together: each sync costs its transactions whatever it sends.
            const qint64 since = QDateTime::currentMSecsSinceEpoch() - in.lastSync;
            // With 50 ms since the last sync the wait is 250; with 1000 it would be -700 and
            // becomes 20. If the clock was set back, `since` is negative and the upper bound holds
            // the wait to 300.
            schedule(int(qBound<qint64>(20, kSyncAtLeastMs - since, qint64(kSyncAtLeastMs))));
            return;
        }
}

void SyncWorker::recount()
{
    Inner& in = *inner_;
    // Cleared before the early return, so that a later save can ask for a count again.
    in.recountDue = false;
    if (in.watch->abandoned || in.ticking || in.server->isOpen())
        return;
    if (const int waiting = piecesWaiting(); waiting != in.status.piecesWaiting) {
        SyncStatus status = in.status;
        status.piecesWaiting = waiting;
        report(status);
    }
}

// Brings the next tick forward, never puts it off: with 15 ms left a call for 1000 changes
// nothing, with 700 left a call for 20 restarts the timer. An abandoned worker gets no further
// tick.
void SyncWorker::schedule(int ms)
{
    QTimer& timer = *inner_->timer;
    if (inner_->watch->abandoned || (timer.isActive() && timer.remainingTime() <= ms))
        return;
    timer.start(ms);
}

// Sends the status with the ledger's conflicts and notices, unless it would tell nothing new. A
// ledger that cannot be read costs only the lists, not the report.
void SyncWorker::report(const SyncStatus& status)
{
    Inner& in = *inner_;
    if (in.watch->abandoned)
        return;
    in.status = status;
    SyncReport r;
    r.status = status;
    if (in.ledger) {
        try {
            for (const Conflict& c : in.ledger->conflicts())
                r.conflicts << c;
            for (const Notice& n : in.ledger->notices())
                r.notices << n;
        } catch (const LocalFailure&) {
        }
    }
    r.changedTables = in.changed;
    // Conflict 7 at version 2, with 150 here and 160 there, adds "|c7 2:150,160,": the same
    // conflict with other values is therefore told again.
    QString signature = statusText(status) + status.detail;
    for (const Conflict& c : r.conflicts) {
        signature += QStringLiteral("|c%1 %2:").arg(c.id).arg(c.version);
        for (const QVariant& v : c.here + c.there)
            signature += v.toString() + QLatin1Char(',');
    }
    for (const Notice& n : r.notices)
        signature += QStringLiteral("|n%1").arg(n.id);
    // Tables just written are always told, even under an unchanged status, since their rows differ
    // from what the receiver last heard of.
    if (in.reportedOnce && signature == in.lastSignature && in.changed.isEmpty())
        return;
    in.reportedOnce = true;
    in.lastSignature = signature;
    in.changed.clear();
    emit reported(r);
}

// Opens the ledger, then the link, then the session; false means the reason was reported, or the
// worker was abandoned. The ledger comes first and stays open across reconnections, so waiting
// pieces can be counted without a server. If it fails it is dropped, and the next attempt opens it
// afresh.
bool SyncWorker::connectServer()
{
    Inner& in = *inner_;
    if (!in.ledger) {
        in.ledger = std::make_unique<Ledger>(QDir(in.folder).absoluteFilePath(QString::fromLatin1(Ledger::fileName())),
                                             QStringLiteral("officina %1 ledger").arg(in.serial));
        in.ledgerProblem = in.ledger->open();
        if (!in.ledgerProblem.isEmpty()) {
            in.ledger.reset();
            report({SyncStatus::State::LocalFault, in.ledgerProblem, 0});
            return false;
        }
        try {
            for (const SyncedTable& t : in.tables)
                in.ledger->prepare(t.layout);
        } catch (const LocalFailure& failure) {
            in.ledger.reset();
            report({SyncStatus::State::LocalFault, failure.reason, 0});
            return false;
        }
    }
    QString detail;
    const ServerFault fault = in.server->open(in.config, &detail);
    if (fault != ServerFault::None) {
        const SyncStatus::State state = fault == ServerFault::Refused       ? SyncStatus::State::Refused
                                        : fault == ServerFault::Certificate ? SyncStatus::State::Certificate
                                        : fault == ServerFault::NoTls       ? SyncStatus::State::NoTls
                                        : fault == ServerFault::NoDriver    ? SyncStatus::State::NoDriver
                                                                            : SyncStatus::State::Unreachable;
        report({state, detail, in.status.piecesWaiting});
        return false;
    }
    SessionStart start;
    {
        // Taken only after open(), so a server slow to accept the connection does not hold up
        // another worker's local writes. The wait for the lock may be long, hence the new look at
        // `abandoned`.
        const std::lock_guard<std::mutex> lock(localWrites());
        if (in.watch->abandoned)
            return false;
        const ServerWork work(*in.watch);
        start = startSession(*in.server, *in.ledger, in.tables, in.config, QCoreApplication::applicationVersion());
    }
    if (start.state != SyncStatus::State::Connected) {
        // Closed so that the next tick finds no open link and goes through the whole start again.
        in.server->close();
        report({start.state, start.detail, in.status.piecesWaiting});
        return false;
    }
    in.unprotected = start.unprotected;
    for (const QString& t : start.told)
        if (!in.told.contains(t))
            in.told << t;
    in.stationMarked = QDateTime::currentMSecsSinceEpoch();
    return true;
}

void SyncWorker::syncTables()
{
    Inner& in = *inner_;
    const std::lock_guard<std::mutex> lock(localWrites());
    if (in.watch->abandoned)
        return;
    const ServerWork work(*in.watch);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - in.stationMarked >= kStationEveryMs) {
        registerAgain(*in.server, *in.ledger, in.config, QCoreApplication::applicationVersion());
        in.stationMarked = now;
    }
    RowSync engine(*in.server, *in.ledger);
    for (SyncedTable& t : in.tables) {
        engine.sync(t);
        // Noted table by table in a member: if a later table throws, the failure report still
        // names those already written.
        if (engine.wroteLocal() && !in.changed.contains(t.layout.server))
            in.changed << t.layout.server;
        if (!engine.restoreFound().isEmpty()) {
            // The server restored while this station was connected.
            const QString told = repairRestore(*in.server, *in.ledger, in.tables);
            if (!in.told.contains(told))
                in.told << told;
            // The repair was given every table, so the loop stops here and the tables not reached
            // are synced at the next tick.
            break;
        }
    }
}

// The state once a sync went through: what was set aside from the server
// and what is held back here, with why.
SyncStatus SyncWorker::connectedStatus()
{
    Inner& in = *inner_;
    // Nothing is counted as waiting after a sync that went through; rows that cannot be sent are
    // counted as held instead.
    SyncStatus status{SyncStatus::State::Connected, {}, 0};
    status.unprotected = in.unprotected;
    status.told = in.told;
    QStringList why;
    RowSync engine(*in.server, *in.ledger);
    for (SyncedTable& t : in.tables) {
        const bool pieces = t.layout.server == QLatin1String("pezzi");
        for (const SetAside& a : in.ledger->setAside(t.layout.server)) {
            ++(pieces ? status.piecesUnreadable : status.recordsUnreadable);
            why << QStringLiteral("%1 dalla stazione \"%2\" non leggibile: %3")
                       .arg(pieces ? QStringLiteral("pezzo") : QStringLiteral("record di \"%1\"").arg(t.layout.server),
                            a.station, a.reason);
        }
        for (const QString& reason : engine.heldBack(t)) {
            ++(pieces ? status.piecesHeld : status.recordsHeld);
            why << QStringLiteral("%1 non inviabile: %2")
                       .arg(pieces ? QStringLiteral("pezzo") : QStringLiteral("record di \"%1\"").arg(t.layout.server),
                            reason);
        }
    }
    // The detail is part of report()'s signature, so a change in these reasons is enough to send a
    // new report.
    status.detail = why.join(QLatin1Char('\n'));
    return status;
}

// The measured pieces not yet on the server, counted from the local files.
int SyncWorker::piecesWaiting()
{
    Inner& in = *inner_;
    if (!in.ledger)
        return 0;
    RowSync engine(*in.server, *in.ledger);
    int count = 0;
    try {
        const std::lock_guard<std::mutex> lock(localWrites());
        for (SyncedTable& t : in.tables)
            if (t.layout.server == QLatin1String("pezzi"))
                count += engine.waiting(t);
    } catch (const LocalFailure&) {
    }
    return count;
}

void SyncWorker::tick()
{
    Inner& in = *inner_;
    if (in.watch->abandoned)
        return;
    in.ticking = true;
    // Clears the flag on whichever path leaves tick(), exceptions included.
    const auto done = qScopeGuard([&in] { in.ticking = false; });
    try {
        if (!in.server->isOpen() && !connectServer()) {
            // Cleared by hand ahead of the guard, because recount() returns at once while
            // `ticking` is set.
            in.ticking = false;
            recount();
            schedule(in.retryMs);
            in.retryMs = qMin(in.retryMs * 2, kRetryAtMostMs);
            return;
        }
        syncTables();
        in.lastSync = QDateTime::currentMSecsSinceEpoch();
        in.retryMs = 1000;
        report(connectedStatus());
        schedule(kSyncEveryMs);
    } catch (const ServerFailure& failure) {
        // Closing the link makes the next tick start from connectServer() instead of going on with
        // a broken session.
        in.server->close();
        report({failure.lost ? SyncStatus::State::Unreachable : stateOfRefusal(failure.code), failure.detail,
                in.status.piecesWaiting});
        in.ticking = false;
        recount();
        schedule(in.retryMs);
        in.retryMs = qMin(in.retryMs * 2, kRetryAtMostMs);
    } catch (const LocalFailure& failure) {
        in.server->close();
        report({SyncStatus::State::LocalFault, failure.reason, in.status.piecesWaiting});
        // A local fault goes straight to the longest pause and leaves retryMs alone. With the link
        // closed, a save in the meantime leads to a recount, not to an earlier tick.
        schedule(kRetryAtMostMs);
    }
}

void SyncWorker::resolve(qint64 conflictId, bool keepHere)
{
    Inner& in = *inner_;
    if (!in.ledger || in.watch->abandoned)
        return;
    RowSync engine(*in.server, *in.ledger);
    try {
        const std::lock_guard<std::mutex> lock(localWrites());
        engine.resolve(in.tables, conflictId, keepHere);
    } catch (const LocalFailure&) {
        return;
    }
    // Forgetting the signature forces the next report out. With the server open that is the one
    // ending the sync asked for here; without it the last status is sent again at once, with the
    // conflicts as the ledger now has them.
    in.lastSignature.clear();
    if (in.server->isOpen())
        schedule(0);
    else
        report(in.status);
}

// Sends no report itself: the missing notice changes the signature, so the next report goes out.
// If the ledger cannot be written, the notice stays listed.
void SyncWorker::acknowledge(qint64 noticeId)
{
    Inner& in = *inner_;
    if (!in.ledger || in.watch->abandoned)
        return;
    try {
        const std::lock_guard<std::mutex> lock(localWrites());
        in.ledger->dropNotice(noticeId);
    } catch (const LocalFailure&) {
    }
}

SyncController::SyncController(const WorkshopConfig& config, const QString& folder, SyncedTables tables,
                               QObject* parent)
    : QObject(parent), config_(config), folder_(folder), tables_(std::move(tables))
{
    watchdog_.setInterval(250);
    connect(&watchdog_, &QTimer::timeout, this, [this] { watch(); });
}

// How long a call may wait before its worker is given up: with a timeout of 10 seconds, 22000 ms.
int SyncController::patienceMs() const { return 2 * config_.timeoutSeconds * 1000 + 2000; }

void SyncController::start()
{
    // With unusable settings neither a worker nor the watchdog is started; this one report is all
    // that follows.
    if (!config_.problem.isEmpty()) {
        SyncReport r;
        r.status = {SyncStatus::State::Settings, config_.problem, 0};
        last_ = r;
        emit reported(r);
        return;
    }
    launch();
    watchdog_.start();
}

// Each worker gets its own CallWatch, so abandoning one does not touch its successor. The worker
// has no parent, which moveToThread() requires, and is moved before the thread starts so that
// begin() runs there. The finished signal then deletes both worker and thread.
void SyncController::launch()
{
    current_.watch = std::make_shared<CallWatch>();
    current_.thread = new QThread;
    current_.worker = new SyncWorker(config_, folder_, tables_, current_.watch, ++serial_);
    current_.worker->moveToThread(current_.thread);
    connect(current_.thread, &QThread::started, current_.worker, &SyncWorker::begin);
    connect(current_.thread, &QThread::finished, current_.worker, &QObject::deleteLater);
    connect(current_.thread, &QThread::finished, current_.thread, &QObject::deleteLater);
    connect(current_.worker, &SyncWorker::reported, this, &SyncController::received, Qt::QueuedConnection);
    current_.thread->start();
    for (const auto& [id, keep] : choices_)
        QMetaObject::invokeMethod(current_.worker,
                                  [w = current_.worker, id = id, keep = keep] { w->resolve(id, keep); });
    for (const qint64 id : told_)
        QMetaObject::invokeMethod(current_.worker, [w = current_.worker, id] { w->acknowledge(id); });
}

void SyncController::received(const SyncReport& report)
{
    if (sender() != current_.worker)
        return;  // an abandoned worker's last words
    // Choices and notices the worker has applied are done with.
    choices_.erase(std::remove_if(choices_.begin(), choices_.end(),
                                  [&](const std::pair<qint64, bool>& choice) {
                                      return std::none_of(report.conflicts.begin(), report.conflicts.end(),
                                                          [&](const Conflict& c) { return c.id == choice.first; });
                                  }),
                   choices_.end());
    told_.erase(std::remove_if(told_.begin(), told_.end(),
                               [&](qint64 id) {
                                   return std::none_of(report.notices.begin(), report.notices.end(),
                                                       [&](const Notice& n) { return n.id == id; });
                               }),
                told_.end());
    // What a session found and did is told for as long as the program runs,
    // also after its worker was abandoned.
    for (const QString& t : report.status.told)
        if (!toldWords_.contains(t))
            toldWords_ << t;
    SyncReport shown = report;
    // A connected report shows the words gathered from every worker so far, not just this one's.
    if (shown.status.state == SyncStatus::State::Connected)
        shown.status.told = toldWords_;
    last_ = shown;
    emit reported(shown);
}

void SyncController::watch()
{
    for (Worker& w : abandoned_)
        w.watch->abandon();  // cut a socket that could not be cut before
    // Between abandon() and the next launch() there is no current watch, hence the null test.
    if (current_.watch && current_.watch->waitedMs() > patienceMs())
        abandon();
}

// Gives up the current worker without waiting for it. current_ is emptied first, so resolve() and
// acknowledge() post nothing more to it; quit() takes effect only when the blocked call returns to
// the event loop.
void SyncController::abandon()
{
    Worker gone = current_;
    current_ = {};
    disconnect(gone.worker, nullptr, this, nullptr);
    gone.watch->abandon();
    gone.thread->quit();
    // Runs in the controller's thread, where abandoned_ is used. The thread pointer is only
    // compared, never followed.
    connect(gone.thread, &QThread::finished, this, [this, thread = gone.thread] {
        abandoned_.erase(
            std::remove_if(abandoned_.begin(), abandoned_.end(), [&](const Worker& w) { return w.thread == thread; }),
            abandoned_.end());
    });
    abandoned_.push_back(gone);
    // Starts from the last report, so conflicts and notices stay on show; the changed tables were
    // told already and are cleared.
    SyncReport r = last_;
    r.status = {SyncStatus::State::Unreachable,
                QStringLiteral("il server non ha risposto entro %1 secondi").arg(patienceMs() / 1000),
                last_.status.piecesWaiting};
    r.changedTables.clear();
    last_ = r;
    emit reported(r);
    // One more timeout passes before a new worker tries. The timer dies with the controller, and
    // the test keeps a second worker from being started beside a current one.
    QTimer::singleShot(config_.timeoutSeconds * 1000, this, [this] {
        if (!current_.thread)
            launch();
    });
}

void SyncController::resolve(qint64 conflictId, bool keepHere)
{
    choices_.emplace_back(conflictId, keepHere);
    // The worker is the call's context object, so the lambda runs in the worker's thread, after
    // whatever that thread is doing.
    if (current_.worker)
        QMetaObject::invokeMethod(current_.worker,
                                  [w = current_.worker, conflictId, keepHere] { w->resolve(conflictId, keepHere); });
}

void SyncController::acknowledge(qint64 noticeId)
{
    told_.push_back(noticeId);
    if (current_.worker)
        QMetaObject::invokeMethod(current_.worker, [w = current_.worker, noticeId] { w->acknowledge(noticeId); });
}

SyncController::~SyncController()
{
    watchdog_.stop();
    std::vector<Worker> all = abandoned_;
    if (current_.thread)
        all.push_back(current_);
    // All are told to stop before the first is waited for, so they wind down together; the waits
    // of up to a second each then add up only for those still stuck.
    for (Worker& w : all) {
        disconnect(w.worker, nullptr, this, nullptr);
        w.watch->abandon();
        w.thread->quit();
    }
    for (Worker& w : all) {
        // A worker still opening its connection (at most the connection's
        // timeout) is left to the end of the process: its thread cannot be
        // discarded while it runs.
        if (!w.thread->wait(1000)) {
            // Without this the finished signal would still lead to the deletion of a worker and
            // thread left running.
            disconnect(w.thread, nullptr, nullptr, nullptr);
            w.thread->setParent(nullptr);
        }
    }
}
