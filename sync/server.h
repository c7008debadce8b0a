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
    Certificate,  // TLS: the server's certificate was not verified, or TLS was refused
    NoDriver,     // the PostgreSQL driver of Qt is not installed
};

// What a fault means, in the operator's words.
QString faultText(ServerFault fault);

// The fault a connection error of libpq stands for (its own texts, in
// English: see EnglishMessages).
ServerFault classifyConnectError(const QString& text);

// libpq's messages in English in this thread while the object lives, so
// that the fault they tell can be recognised whatever the operator's
// language (glibc's per-thread locale; the rest of the program is untouched).
class EnglishMessages {
public:
    EnglishMessages();
    ~EnglishMessages();
    EnglishMessages(const EnglishMessages&) = delete;
    EnglishMessages& operator=(const EnglishMessages&) = delete;

private:
    void* previous_ = nullptr;
    void* english_ = nullptr;
};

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
    QString detail;
    bool lost = true;  // the connection is gone (not a statement the server refused)
};

// One connection to the workshop's server, used by the thread that made it.
class ServerLink {
public:
    ServerLink(const QString& name, CallWatch& watch);
    ~ServerLink();
    ServerLink(const ServerLink&) = delete;
    ServerLink& operator=(const ServerLink&) = delete;

    // Connects to the configured server; returns the fault, and in detail
    // libpq's words (never a password).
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
