// The journal of pieces as the windows use it.
//
// Every read and write of pezzi.db runs on the journal's worker: a thread of
// its own with its own connection, so that the window thread never waits
// for the disk or for another program's lock on the file. A window asks
// with a piece of work to run on the journal and is answered on the window
// thread; a newer request on the same channel supersedes an older one that
// is still waiting (its answer is dropped, and its work not done when it
// has not begun). Until its answer comes, a window keeps what it showed.
//
// A piece measured is made safe against a kill before the correction's
// handler returns, by one append to the spool beside the journal (see
// spool.h); the worker then commits it, by its UUID, once. While pieces
// wait (the journal is busy with another program, or refuses them), they
// stay in the spool, the worker tries again every few seconds, and
// waiting() counts them. The program's own worker is the only connection
// the program has to the file: it never counts as "another program".
//
// Nothing runs before start(), which the program calls once the main
// window has been painted: the spool left by an earlier run is replayed,
// the journal is looked at (damage is told at once), and the requests made
// so far are answered.
#pragma once

#include "journal/journal.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>

class QThread;
class JournalWorker;
class SpoolWriter;

class JournalService : public QObject {
    Q_OBJECT
public:
    // A line of requests: a newer request supersedes an older one.
    class Channel {
    public:
        Channel() : latest_(std::make_shared<std::atomic<quint64>>(0)) {}

    private:
        friend class JournalService;
        std::shared_ptr<std::atomic<quint64>> latest_;
    };

    explicit JournalService(const QString& folder, QObject* parent = nullptr);
    ~JournalService() override;  // the worker ends; pieces not yet committed stay in the spool

    void start();
    QString folder() const { return folder_; }

    // The piece just measured, with its UUID: in the spool when this
    // returns; the worker commits it.
    void spool(const Piece& piece);

    // Runs `work` on the worker and hands its result to `done` on the window
    // thread, unless a newer request came on the channel or `receiver` went.
    template <class R>
    void ask(Channel& channel, QObject* receiver, std::function<R(Journal&)> work, std::function<void(const R&)> done)
    {
        const quint64 ticket = ++*channel.latest_;
        auto latest = channel.latest_;
        QPointer<QObject> to(receiver);
        post([this, ticket, latest, to, work, done](Journal& journal) {
            if (*latest != ticket)
                return;
            R result = work(journal);
            deliver([ticket, latest, to, done, result] {
                if (to && *latest == ticket)
                    done(result);
            });
        });
    }

    // The journal was written by another part of the program (the
    // workshop's sync): changed() follows.
    void changedElsewhere() { emit changed(); }

    // Removes a piece; changed() follows when it is gone.
    void remove(qint64 id, QObject* receiver, std::function<void(const JournalFault&)> done);
    // Any other change of the journal's pieces (a correction, a piece put
    // back); changed() follows when it is made.
    void change(std::function<JournalFault(Journal&)> work, QObject* receiver,
                std::function<void(const JournalFault&)> done);
    // Copies the readable pieces of a damaged journal into a new one
    // (Journal::salvage); the pieces waiting are committed after it.
    void salvage(QObject* receiver, std::function<void(const JournalAnswer<int>&, const QString& kept)> done);

    // Pieces measured and not yet in the journal. A piece is counted once
    // the worker could not commit it, or when it has waited for the worker
    // longer than a moment, so that a piece committed at once is never
    // shown as waiting.
    int waiting() const;
    // Every request answered, and every piece measured taken by the worker
    // (in the journal, or waiting).
    bool idle() const;
    // Pieces measured that neither the spool nor the journal holds: the disk
    // refused both, and only this program's memory has them, so that they
    // would be lost if the program ended now. In the order measured.
    std::vector<Piece> unsaved() const;

signals:
    void changed();  // pieces were committed or removed
    void waitingChanged(int count);
    // Pieces wait because the journal refused them; not said for a lock
    // another program holds, which only makes them wait.
    void cannotRecord(const JournalFault& fault);
    // The journal was found damaged as the worker started.
    void damageFound();

private:
    friend class JournalWorker;
    void post(std::function<void(Journal&)> job);
    void deliver(std::function<void()> answer);
    void commit(std::vector<Piece> handed, const QStringList& expected);
    // The worker's word after committing: the pieces of this program it now
    // looks after, how many pieces still wait, whether any reached the
    // journal, and why not.
    void committed(const QStringList& taken, int waiting, bool any, const JournalFault& fault);
    void updateWaiting();

    QString folder_;
    std::unique_ptr<SpoolWriter> writer_;  // the spool, kept open by the window thread
    QThread* thread_ = nullptr;
    JournalWorker* worker_ = nullptr;
    bool started_ = false;
    int underWay_ = 0;               // requests posted and not yet finished
    int workerWaiting_ = 0;          // pieces the worker holds and could not commit
    QHash<QString, qint64> handed_;  // pieces spooled that the worker has not taken yet, with when
    // Pieces the spool refused, until the journal has them; with whether the
    // worker has said it took them.
    QHash<QString, std::pair<Piece, bool>> unsaved_;
    QElapsedTimer clock_;
    int shownWaiting_ = 0;
    QString lastTold_;
};
