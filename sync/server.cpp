/*
 * Runs SQL over one PostgreSQL connection while a CallWatch lets another thread see how long the
 * owner has waited and cut the call short. open() publishes the connection's socket in the watch,
 * run() renews the time stamp when a call comes back, and close() withdraws the socket before the
 * driver closes it. Once the abandoned flag is set, run() throws and a connection just made is
 * closed again. Failures to connect come back as a ServerFault, failures of statements as a thrown
 * ServerFailure.
 */
#include "sync/server.h"

#include "sync/probe.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <dlfcn.h>
#include <sys/socket.h>

QString faultText(ServerFault fault)
{
    switch (fault) {
    case ServerFault::None:
        return {};
    case ServerFault::Unreachable:
        return QStringLiteral("il server non è raggiungibile o non risponde");
    case ServerFault::Refused:
        return QStringLiteral("il server ha rifiutato l'accesso (utente, password, database o permessi)");
    case ServerFault::Certificate:
        return QStringLiteral("il collegamento cifrato non è stato stabilito: il certificato del server non è "
                              "stato verificato");
    case ServerFault::NoTls:
        return QStringLiteral("il server non offre il collegamento cifrato (SSL) che sslmode richiede");
    case ServerFault::NoDriver:
        return QStringLiteral("manca il driver PostgreSQL di Qt (pacchetto libqt6sql6-psql)");
    }
    return {};
}

void CallWatch::abandon()
{
    // Set before the lock is tried: if open() holds the lock to publish its socket, it tests the
    // flag after releasing it and closes the connection itself.
    abandoned = true;
    // close() keeps this lock through the driver's own close, so waiting here could block the
    // watching thread.
    std::unique_lock<std::mutex> lock(socketLock, std::try_to_lock);
    // shutdown() ends a blocked read or write but leaves the descriptor open, so libpq still owns
    // it and closes it.
    if (lock.owns_lock() && socket >= 0)
        ::shutdown(socket, SHUT_RDWR);
}

namespace {

qint64 now() { return QDateTime::currentMSecsSinceEpoch(); }

// libpq, as Qt's driver loaded it: the program does not link it, so that a
// station without a workshop never loads it.
struct Libpq {
    int (*socket)(const void* connection) = nullptr;
    int (*status)(const void* connection) = nullptr;  // 0: CONNECTION_OK
};

const Libpq& libpq()
{
    // Filled on first use and kept for the process, so the first call must come after Qt's driver
    // has loaded the library. Both callers first need a connection handle, which gives that order.
    static const Libpq functions = [] {
        Libpq f;
        // RTLD_NOLOAD finds the library only if it is already in the process; otherwise both
        // pointers stay null and the callers test for that.
        if (void* library = ::dlopen("libpq.so.5", RTLD_NOW | RTLD_NOLOAD)) {
            f.socket = reinterpret_cast<int (*)(const void*)>(::dlsym(library, "PQsocket"));
            f.status = reinterpret_cast<int (*)(const void*)>(::dlsym(library, "PQstatus"));
        }
        return f;
    }();
    return functions;
}

// The libpq connection behind a connection of Qt's driver.
const void* handleOf(const QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    // The driver names the type as libpq declares it (struct pg_conn).
    if (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0)
        return nullptr;
    // data() points at the stored pointer, not at the connection, hence the extra dereference.
    return *static_cast<void* const*>(handle.data());
}

// Answers -1 when there is no handle or no libpq function; abandon() then sets its flag and has no
// socket to cut.
int socketOf(const QSqlDatabase& db)
{
    const void* connection = handleOf(db);
    return connection && libpq().socket ? libpq().socket(connection) : -1;
}

// Whether the connection is gone, as opposed to a statement the server refused.
bool lostConnection(const QSqlDatabase& db)
{
    const void* connection = handleOf(db);
    // What cannot be asked counts as lost: without a handle or PQstatus the failure is reported as
    // a dead connection.
    return !connection || !libpq().status || libpq().status(connection) != 0;
}

const QString kAbandoned = QStringLiteral("il collegamento è stato abbandonato perché il server non rispondeva");

}  // namespace

qint64 CallWatch::waitedMs() const
{
    // Read once: the owner may store 0 between the test and the subtraction, and the wait would
    // then come out as the whole time since the epoch.
    const qint64 from = since;
    // The wall clock can be set back; a start at 5000 with the clock now at 4000 gives 0, not
    // -1000.
    return from == 0 ? 0 : qMax<qint64>(0, now() - from);
}

ServerWork::ServerWork(CallWatch& watch) : watch_(watch) { watch_.since = now(); }

// Marks do not nest: 0 is stored whatever was there before, so an inner mark would end the outer
// one's wait too.
ServerWork::~ServerWork() { watch_.since = 0; }

ServerLink::ServerLink(const QString& name, CallWatch& watch) : name_(name), watch_(watch)
{
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
}

ServerLink::~ServerLink()
{
    close();
    // removeDatabase() expects no QSqlDatabase or query to be using the name any more: close()
    // destroys the queries, and this drops the last handle held here.
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

bool ServerLink::isOpen() const { return db_.isOpen(); }

ServerFault ServerLink::open(const WorkshopConfig& config, QString* detail)
{
    close();
    if (!db_.isValid() || !db_.driver() || db_.driverName() != QLatin1String("QPSQL")) {
        if (detail)
            *detail = faultText(ServerFault::NoDriver);
        return ServerFault::NoDriver;
    }
    db_.setHostName(config.host);
    db_.setPort(config.port);
    db_.setDatabaseName(config.database);
    db_.setUserName(config.user);
    db_.setConnectOptions(connectOptions(config));
    bool opened = false;
    Diagnosis why{ServerFault::None, {}};
    {
        // Connecting and the diagnosis after a failure count as one wait, since the stamp is not
        // renewed between them.
        const ServerWork work(watch_);
        opened = db_.open();
        if (!opened)
            why = diagnoseConnection(config);
    }
    if (!opened) {
        const QString text = db_.lastError().databaseText().trimmed();
        if (detail)
            *detail = why.detail.isEmpty() ? text : why.detail + QStringLiteral(" (") + text + QLatin1Char(')');
        return why.fault;
    }
    {
        const std::lock_guard<std::mutex> lock(watch_.socketLock);
        watch_.socket = socketOf(db_);
    }
    // abandon() may have run during db_.open(), when there was no published socket to cut; the
    // flag is then the only trace of it.
    if (watch_.abandoned) {
        close();
        if (detail)
            *detail = kAbandoned;
        return ServerFault::Unreachable;
    }
    return ServerFault::None;
}

void ServerLink::close()
{
    prepared_.clear();
    plain_.reset();
    // Held until the driver has closed, so that abandon() cannot shut down a descriptor number
    // that was freed and given to something else.
    const std::lock_guard<std::mutex> lock(watch_.socketLock);
    watch_.socket = -1;
    db_.close();
}

// The query returned belongs to the link. The next statement without values replaces a plain one,
// the same text run again reuses a prepared one, and close() destroys both kinds.
QSqlQuery& ServerLink::run(const QString& statement, const QVariantList& values)
{
    if (watch_.abandoned)
        throw ServerFailure{kAbandoned};
    if (!db_.isOpen())
        throw ServerFailure{QStringLiteral("il collegamento non è aperto")};
    QSqlQuery* query = nullptr;
    bool ok = false;
    {
        if (values.isEmpty()) {
            plain_ = std::make_unique<QSqlQuery>(db_);
            query = plain_.get();
            query->setForwardOnly(true);
            ok = query->exec(statement);
        } else {
            std::unique_ptr<QSqlQuery>& cached = prepared_[statement];
            if (!cached) {
                cached = std::make_unique<QSqlQuery>(db_);
                cached->setForwardOnly(true);
                if (!cached->prepare(statement)) {
                    const QSqlError why = cached->lastError();
                    cached.reset();
                    // A failed prepare leaves no entry, so the next run of this text prepares it
                    // afresh. The error was copied first because it lives in the query.
                    prepared_.erase(statement);
                    throw ServerFailure{why.text(), lostConnection(db_), why.nativeErrorCode()};
                }
            }
            query = cached.get();
            for (int i = 0; i < values.size(); ++i)
                query->bindValue(i, values[i]);
            ok = query->exec();
        }
    }
    // Renewed only while a ServerWork lives; a stamp over 0 would make an idle owner look like one
    // that waits.
    if (watch_.since != 0)
        watch_.since = now();  // progress
    // Tested before the result, so a cut call is reported as abandoned and not as a socket error.
    // A statement that succeeded just then is reported as failed too.
    if (watch_.abandoned)
        throw ServerFailure{kAbandoned};
    if (!ok)
        throw ServerFailure{query->lastError().text(), lostConnection(db_), query->lastError().nativeErrorCode()};
    return *query;
}

QVariant ServerLink::value(const QString& statement, const QVariantList& values)
{
    QSqlQuery& query = run(statement, values);
    // No row and a null in the first column both come back as a null value.
    return query.next() ? query.value(0) : QVariant();
}

void ServerLink::transaction(const QString& begin, const std::function<void()>& work)
{
    // Outside the try: if the transaction never began, there is nothing to roll back.
    run(begin);
    try {
        work();
        // Inside the try, so a failed COMMIT is followed by a ROLLBACK as well.
        run(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            run(QStringLiteral("ROLLBACK"));
        } catch (const ServerFailure&) {
            // Gone with the connection.
        }
        // Passes on the first failure, whatever its type; one from the ROLLBACK was swallowed
        // above so as not to replace it.
        throw;
    }
}
