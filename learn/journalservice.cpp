#include "learn/journalservice.h"

#include "learn/spool.h"

#include <QSet>
#include <QThread>
#include <QTimer>

namespace {

// A piece the worker has not taken within this time is shown as waiting.
constexpr int kShownAfterMs = 500;
// Pieces that could not be committed are tried again after this long.
constexpr int kRetryBusyMs = 1000;
constexpr int kRetryRefusedMs = 3000;

}  // namespace

// The worker: lives on the journal's thread, with the journal's only
// connection and the spool as it is taken.
class JournalWorker : public QObject {
public:
    JournalWorker(const QString& folder, JournalService* service)
        : journal_(folder), taker_(spoolPath(folder)), service_(service), retry_(this)
    {
        retry_.setSingleShot(true);
        connect(&retry_, &QTimer::timeout, this, [this] { commit({}, {}); });
    }

    Journal& journal() { return journal_; }

    // Commits the spool, every spool left taken, and the pieces handed over
    // in memory (which could not be spooled). `expected`: pieces this
    // program spooled; another program sharing the folder may take and
    // commit them, so they are looked for in the journal until found there.
    void commit(std::vector<Piece> handed, const QStringList& expected)
    {
        for (Piece& p : handed)
            memory_.push_back(std::move(p));
        for (const QString& uuid : expected)
            expected_.insert(uuid);
        std::vector<Piece> pieces = taker_.take();
        for (const Piece& p : memory_)
            pieces.push_back(p);
        QSet<QString> seen;
        std::vector<Piece> unique;
        for (Piece& p : pieces) {
            if (seen.contains(p.uuid))
                continue;
            seen.insert(p.uuid);
            unique.push_back(std::move(p));
        }
        JournalFault fault;
        if (!unique.empty())
            fault = journal_.record(unique);
        if (!fault.failed()) {
            taker_.release();
            memory_.clear();
            for (const QString& uuid : seen)
                expected_.remove(uuid);
        }
        // The pieces of this program that another program took.
        if (!expected_.isEmpty() && !fault.failed()) {
            const JournalAnswer<QStringList> found = journal_.present(expected_.values());
            for (const QString& uuid : found.value)
                expected_.remove(uuid);
        }
        int waiting = int(expected_.size());
        if (fault.failed())
            for (const QString& uuid : seen)
                waiting += expected_.contains(uuid) ? 0 : 1;
        if (waiting > 0)
            retry_.start(fault.failed() && fault.kind != JournalFault::Kind::Busy ? kRetryRefusedMs : kRetryBusyMs);
        else
            retry_.stop();
        const bool any = !fault.failed() && !unique.empty();
        JournalService* service = service_;
        service->deliver(
            [service, expected, waiting, any, fault] { service->committed(expected, waiting, any, fault); });
    }

private:
    Journal journal_;
    SpoolTaker taker_;
    std::vector<Piece> memory_;
    QSet<QString> expected_;
    JournalService* service_;
    QTimer retry_;
};

JournalService::JournalService(const QString& folder, QObject* parent) : QObject(parent), folder_(folder)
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
    const QString refused = appendToSpool(spoolPath(folder_), spoolRecord(piece));
    handed_.insert(piece.uuid, clock_.elapsed());
    QTimer::singleShot(kShownAfterMs + 10, this, &JournalService::updateWaiting);
    // A piece the spool refused (a full disk, a folder that may only be
    // read) goes to the worker in memory.
    commit(refused.isEmpty() ? std::vector<Piece>{} : std::vector<Piece>{piece}, {piece.uuid});
}

void JournalService::committed(const QStringList& taken, int waiting, bool any, const JournalFault& fault)
{
    for (const QString& uuid : taken)
        handed_.remove(uuid);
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
    Channel own;
    ask<JournalFault>(
        own, this, [id](Journal& journal) { return journal.remove(id); },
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

void JournalService::updateWaiting()
{
    const int count = waiting();
    if (count == shownWaiting_)
        return;
    shownWaiting_ = count;
    emit waitingChanged(count);
}
