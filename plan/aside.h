// Work that waits for the disk or for another program, run on a thread of
// its own so that the window thread never waits for it: its result is handed
// to the window thread. Threads still running when their owner goes are
// waited for, and their results dropped.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <functional>
#include <vector>

class Aside : public QObject {
public:
    using QObject::QObject;
    ~Aside() override
    {
        for (const QPointer<QThread>& thread : threads_)
            if (thread)
                thread->wait();
    }

    // Runs `work` aside and gives its result to `done` on this object's
    // thread.
    template <class R>
    void run(std::function<R()> work, std::function<void(const R&)> done)
    {
        QPointer<Aside> to(this);
        QThread* thread = QThread::create([to, work, done] {
            const R result = work();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [to, done, result] {
                    if (to)
                        done(result);
                },
                Qt::QueuedConnection);
        });
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        threads_.erase(std::remove(threads_.begin(), threads_.end(), nullptr), threads_.end());
        threads_.emplace_back(thread);
        thread->start();
    }

    // Whether work is still running.
    bool busy() const
    {
        for (const QPointer<QThread>& thread : threads_)
            if (thread && thread->isRunning())
                return true;
        return false;
    }

private:
    std::vector<QPointer<QThread>> threads_;
};
