// The connection to the workshop's server, through Qt's PostgreSQL driver,
// and what its failures mean for the operator.
//
// A connection's work is watched: work that overruns can be abandoned from
// another thread, which cuts the connection's socket so that the call under
// way returns at once with an error.
#pragma once

#include "sync/config.h"

#include <QSqlDatabase>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class QSqlQuery;

enum class ServerFault {
    None,
    Unreachable,  // no answer: no route, nothing listening, a server that says nothing
    Refused,      // the server answered and refused: password, role, database, rights
    Certificate,  // TLS: the server's certificate was not verified, or the handshake failed
    NoTls,        // TLS is required (sslmode) and the server offers none
    NoDriver,     // the PostgreSQL driver of Qt is not installed
};

// What a fault means, in the operator's words.
QString faultText(ServerFault fault);

// Watches a connection's work from another thread: while the owner works
// with the server, `since` is when it last made progress (a call answered);
// a watcher that finds it too old abandons the connection.
struct CallWatch {
    std::atomic<qint64> since{0};  // ms since the epoch; 0 while the owner does not wait for the server
    std::atomic<bool> abandoned{false};
    std::mutex socketLock;  // guards socket
    int socket = -1;        // the connection's socket while it is open

    // Abandons the connection: marks it, and cuts its socket (unless its
    // owner is opening or closing it this very moment), so that a call under
    // way returns at once with an error. Never waits.
    void abandon();
    // How long the owner has waited for the server; 0 when it does not.
    qint64 waitedMs() const;
};

// Marks the owner as working with the server while it lives.
class ServerWork {
public:
    explicit ServerWork(CallWatch& watch);
    ~ServerWork();
    ServerWork(const ServerWork&) = delete;
    ServerWork& operator=(const ServerWork&) = delete;

private:
    CallWatch& watch_;
};

// Thrown by a server call that failed, was abandoned or could not be made.
struct ServerFailure {
    ServerFailure(const QString& why, bool gone = true, const QString& state = {})
        : detail(why), lost(gone), code(state)
    {
    }
    QString detail;
    bool lost = true;  // the connection is gone (not a statement the server refused)
    QString code;      // the server's SQLSTATE for a statement it refused ("42501"); empty when none
};

// One connection to the workshop's server, used by the thread that made it.
class ServerLink {
public:
    ServerLink(const QString& name, CallWatch& watch);
    ~ServerLink();
    ServerLink(const ServerLink&) = delete;
    ServerLink& operator=(const ServerLink&) = delete;

    // Connects to the configured server; returns the fault (found by the
    // steps of probe.h), and in detail the step that failed and libpq's
    // words (never a password).
    ServerFault open(const WorkshopConfig& config, QString* detail);
    void close();
    bool isOpen() const;
    QSqlDatabase& database() { return db_; }

    // Runs one statement; its values, bound in order, are never part of its
    // text. A statement with values is prepared once for the connection.
    // Throws ServerFailure. The query answered stays valid until the same
    // statement runs again.
    QSqlQuery& run(const QString& statement, const QVariantList& values = {});
    // The first column of the first row of a statement's answer.
    QVariant value(const QString& statement, const QVariantList& values = {});
    // Runs `work` in one transaction begun by `begin` ("BEGIN ..."):
    // committed when it returns, rolled back when it throws.
    void transaction(const QString& begin, const std::function<void()>& work);

private:
    QString name_;
    CallWatch& watch_;
    QSqlDatabase db_;
    std::map<QString, std::unique_ptr<QSqlQuery>> prepared_;
    std::unique_ptr<QSqlQuery> plain_;
};
