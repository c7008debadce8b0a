#include "journal/journalservice.h"

#include "journal/spool.h"

#include <QDir>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace {

// A piece the worker has not taken within this time is shown as waiting.
constexpr int kShownAfterMs = 500;
// The spool is emptied once it is this large (some two hundred pieces).
constexpr qint64 kEmptiedFrom = 64 * 1024;
// Pieces that could not be committed are tried again after this long.
constexpr int kRetryBusyMs = 1000;
constexpr int kRetryRefusedMs = 3000;

}  // namespace

// The worker: lives on the journal's thread, with the journal's only
// connection and the spool as it is taken.
class JournalWorker : public QObject {
public:
    JournalWorker(const QString& folder, JournalService* service)
        : folder_(folder), journal_(folder), taker_(spoolPath(folder)), service_(service), retry_(this)
    {
        retry_.setSingleShot(true);
        connect(&retry_, &QTimer::timeout, this, [this] { commit({}, {}); });
    }

    Journal& journal() { return journal_; }

    // Commits what was appended to the spool since the last look (at the
    // first, what an earlier run left, with every spool left taken), and
    // the pieces handed over in memory (which could not be spooled).
    // `expected`: pieces this program spooled; another program sharing the
    // folder may take and commit them, so they are looked for in the
    // journal until found there. A spool grown large is emptied after.
    void commit(std::vector<Piece> handed, const QStringList& expected)
    {
        for (const QString& uuid : expected)
            expected_.insert(uuid);
        for (Piece& p : handed)
            waiting_.insert(p.uuid, std::move(p));
        // A spool too large for one look is read on at the next.
        for (Piece& p : begun_ && !taker_.unfinished() ? taker_.readNew() : taker_.take())
            waiting_.insert(p.uuid, std::move(p));
        begun_ = true;
        JournalFault fault = write();
        if (!fault.failed() && taker_.size() >= kEmptiedFrom) {
            for (Piece& p : taker_.take())
                waiting_.insert(p.uuid, std::move(p));
            fault = write();
        }
        // What was wrong with the spool's files is told once each.
        for (const QString& problem : taker_.problems()) {
            JournalService* service = service_;
            const JournalFault told{JournalFault::Kind::Unusable, problem,
                                    QDir::toNativeSeparators(spoolPath(folder_))};
            service->deliver([service, told] { emit service->cannotRecord(told); });
        }
        // The pieces of this program that another program took.
        if (!expected_.isEmpty() && !fault.failed()) {
            const JournalAnswer<QStringList> found = journal_.present(expected_.values());
            for (const QString& uuid : found.value)
                expected_.remove(uuid);
        }
        int waiting = int(waiting_.size());
        for (const QString& uuid : qAsConst(expected_))
            waiting += waiting_.contains(uuid) ? 0 : 1;
        if (taker_.unfinished() && !fault.failed())
            retry_.start(0);
        else if (waiting > 0)
            retry_.start(fault.failed() && fault.kind != JournalFault::Kind::Busy ? kRetryRefusedMs : kRetryBusyMs);
        else
            retry_.stop();
        const bool any = written_;
        written_ = false;
        JournalService* service = service_;
        service->deliver(
            [service, expected, waiting, any, fault] { service->committed(expected, waiting, any, fault); });
    }

private:
    // Writes the pieces waiting into the journal; once they are in, the
    // spool files taken go.
    JournalFault write()
    {
        if (waiting_.isEmpty())
            return {};
        std::vector<Piece> pieces;
        for (const Piece& p : qAsConst(waiting_))
            pieces.push_back(p);
        // In the order they were measured, so that the journal's ids (by
        // which the newest pieces are found) follow it.
        std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.when < b.when; });
        const JournalFault fault = journal_.record(pieces);
        if (fault.failed())
            return fault;
        for (auto it = waiting_.cbegin(); it != waiting_.cend(); ++it)
            expected_.remove(it.key());
        waiting_.clear();
        taker_.release();
        written_ = true;
        return {};
    }

    QString folder_;
    Journal journal_;
    SpoolTaker taker_;
    QHash<QString, Piece> waiting_;  // read or handed over, not yet in the journal, by UUID
    QSet<QString> expected_;
    bool begun_ = false;
    bool written_ = false;
    JournalService* service_;
    QTimer retry_;
};

JournalService::JournalService(const QString& folder, QObject* parent)
    : QObject(parent), folder_(folder), writer_(std::make_unique<SpoolWriter>(spoolPath(folder)))
{
    clock_.start();
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("journal"));
    worker_ = new JournalWorker(folder, this);
    worker_->moveToThread(thread_);
    connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
}

JournalService::~JournalService()
{
    if (started_) {
        thread_->requestInterruption();
        thread_->quit();
        thread_->wait();  // the worker is deleted on its thread as it ends
    } else {
        delete worker_;
    }
    delete thread_;
}

void JournalService::start()
{
    if (started_)
        return;
    started_ = true;
    thread_->start();
    commit({}, {});  // the spool an earlier run left
    Channel own;
    ask<JournalFault>(
        own, this, [](Journal& journal) { return journal.check(); },
        [this](const JournalFault& fault) {
            if (fault.kind == JournalFault::Kind::Damaged)
                emit damageFound();
        });
}

void JournalService::post(std::function<void(Journal&)> job)
{
    ++underWay_;
    JournalWorker* worker = worker_;
    QMetaObject::invokeMethod(
        worker_,
        [this, worker, job] {
            job(worker->journal());
            deliver([this] { --underWay_; });
        },
        Qt::QueuedConnection);
}

void JournalService::deliver(std::function<void()> answer)
{
    QMetaObject::invokeMethod(this, std::move(answer), Qt::QueuedConnection);
}

void JournalService::commit(std::vector<Piece> handed, const QStringList& expected)
{
    ++underWay_;
    JournalWorker* worker = worker_;
    QMetaObject::invokeMethod(
        worker_,
        [this, worker, handed, expected] {
            worker->commit(handed, expected);
            deliver([this] { --underWay_; });
        },
        Qt::QueuedConnection);
}

void JournalService::spool(const Piece& piece)
{
    const QString refused = writer_->append(spoolRecord(piece));
    handed_.insert(piece.uuid, clock_.elapsed());
    QTimer::singleShot(kShownAfterMs + 10, this, &JournalService::updateWaiting);
    // A piece the spool refused (a full disk, a folder that may only be
    // read) goes to the worker in memory.
    if (!refused.isEmpty())
        unsaved_.insert(piece.uuid, {piece, false});
    commit(refused.isEmpty() ? std::vector<Piece>{} : std::vector<Piece>{piece}, {piece.uuid});
}

void JournalService::committed(const QStringList& taken, int waiting, bool any, const JournalFault& fault)
{
    for (const QString& uuid : taken) {
        handed_.remove(uuid);
        if (auto it = unsaved_.find(uuid); it != unsaved_.end())
            it->second = true;
    }
    // The worker writes every piece it holds at once, or none: once it wrote,
    // the pieces it had taken are in the journal.
    if (any)
        for (auto it = unsaved_.begin(); it != unsaved_.end();)
            it = it->second ? unsaved_.erase(it) : std::next(it);
    workerWaiting_ = waiting;
    if (!fault.failed()) {
        lastTold_.clear();
    } else if (fault.kind != JournalFault::Kind::Busy && fault.text() != lastTold_) {
        lastTold_ = fault.text();
        emit cannotRecord(fault);
    }
    updateWaiting();
    if (any)
        emit changed();
}

void JournalService::remove(qint64 id, QObject* receiver, std::function<void(const JournalFault&)> done)
{
    change([id](Journal& journal) { return journal.remove(id); }, receiver, std::move(done));
}

void JournalService::change(std::function<JournalFault(Journal&)> work, QObject* receiver,
                            std::function<void(const JournalFault&)> done)
{
    Channel own;
    ask<JournalFault>(own, this, std::move(work),
                      [this, receiver = QPointer<QObject>(receiver), done](const JournalFault& fault) {
                          if (receiver)
                              done(fault);
                          if (!fault.failed())
                              emit changed();
                      });
}

void JournalService::salvage(QObject* receiver,
                             std::function<void(const JournalAnswer<int>&, const QString& kept)> done)
{
    using Salvaged = std::pair<JournalAnswer<int>, QString>;
    Channel own;
    ask<Salvaged>(
        own, this,
        [](Journal& journal) {
            const JournalAnswer<int> saved = journal.salvage();
            return Salvaged{saved, journal.damagedPath()};
        },
        [this, receiver = QPointer<QObject>(receiver), done](const Salvaged& result) {
            if (receiver)
                done(result.first, result.second);
            if (result.first.ok()) {
                emit changed();
                commit({}, {});
            }
        });
}

int JournalService::waiting() const
{
    int count = workerWaiting_;
    const qint64 now = clock_.elapsed();
    for (auto it = handed_.cbegin(); it != handed_.cend(); ++it)
        if (now - it.value() >= kShownAfterMs)
            ++count;
    return count;
}

bool JournalService::idle() const { return underWay_ == 0 && handed_.isEmpty(); }

std::vector<Piece> JournalService::unsaved() const
{
    std::vector<Piece> pieces;
    for (const auto& [piece, taken] : unsaved_)
        pieces.push_back(piece);
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.when < b.when; });
    return pieces;
}

void JournalService::updateWaiting()
{
    const int count = waiting();
    if (count == shownWaiting_)
        return;
    shownWaiting_ = count;
    emit waitingChanged(count);
}
