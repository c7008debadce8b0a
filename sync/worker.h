// The station's sync: a worker on a thread of its own, with its own
// connection to the server and to the bookkeeping, and a controller on the
// windows' thread that never waits for it.
//
// The worker connects (making or migrating the server's schema as the first
// station would), then syncs every table once a second; without the server
// it tries again, a little later each time. The controller watches it: when
// the worker has waited for the server longer than its timeouts allow (a
// server that accepted the connection and stopped answering), the worker is
// abandoned with its connection: its socket is cut, its thread is left to
// finish and is discarded, and a fresh worker with a fresh connection
// starts later. Whatever the worker does, the windows learn it only from
// its reports.
#pragma once

#include "sync/config.h"
#include "sync/server.h"
#include "sync/status.h"
#include "sync/table.h"

#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

class QThread;
class SyncWorker;

class SyncController : public QObject {
    Q_OBJECT
public:
    // folder: the data folder, where officina.db lives; tables: makes the
    // synced tables for each worker.
    SyncController(const WorkshopConfig& config, const QString& folder, SyncedTables tables, QObject* parent = nullptr);
    ~SyncController() override;

    // Starts the first worker; returns at once.
    void start();
    // The operator's choice in a conflict, and a notice told.
    void resolve(qint64 conflictId, bool keepHere);
    void acknowledge(qint64 noticeId);

    // How long a worker may wait for the server before it is abandoned.
    int patienceMs() const;

signals:
    void reported(const SyncReport& report);

private:
    struct Worker {
        QThread* thread = nullptr;
        SyncWorker* worker = nullptr;
        std::shared_ptr<CallWatch> watch;
    };
    void launch();
    void watch();
    void abandon();
    void received(const SyncReport& report);

    WorkshopConfig config_;
    QString folder_;
    SyncedTables tables_;
    Worker current_;
    std::vector<Worker> abandoned_;
    QTimer watchdog_;
    SyncReport last_;
    // Choices not yet seen applied: given again to a fresh worker.
    std::vector<std::pair<qint64, bool>> choices_;
    std::vector<qint64> told_;
    QStringList toldWords_;
    int serial_ = 0;
};

// Runs in the worker's thread; made and driven by the controller only.
class SyncWorker : public QObject {
    Q_OBJECT
public:
    SyncWorker(const WorkshopConfig& config, const QString& folder, SyncedTables tables,
               std::shared_ptr<CallWatch> watch, int serial);
    ~SyncWorker() override;

    void begin();  // in the worker's thread
    void resolve(qint64 conflictId, bool keepHere);
    void acknowledge(qint64 noticeId);

signals:
    void reported(const SyncReport& report);

private:
    void tick();
    void folderChanged();
    bool connectServer();
    void syncTables();
    SyncStatus connectedStatus();
    int piecesWaiting();
    void recount();
    void report(const SyncStatus& status);
    void schedule(int ms);

    struct Inner;
    std::unique_ptr<Inner> inner_;
};
