// A throw-away PostgreSQL cluster for the tests of one test program: made
// with initdb in a temporary folder, run on a free loopback port of its own
// with its socket in that folder, under user nobody when the test runs as
// root (initdb refuses root). TLS is on, with a certificate for
// "localhost" and 127.0.0.1 signed by a throw-away CA.
//
// The server is stopped and its folder removed when the object goes, and
// also when the test program is killed: the server runs under a small shell
// that the kernel signals when the test program ends (parent-death signal).
#pragma once

#include <QProcess>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>
#include <utility>

namespace testkit {

class PgCluster {
public:
    PgCluster();
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // Makes and starts the cluster; lastError() says why not.
    bool start();
    QString lastError() const { return error_; }
    // Stops the server and keeps its data; restart() starts it again on the same port.
    void stop();
    bool restart();
    // Stops the server at once, as a crash would (its next start recovers).
    void crash();

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return port_; }
    QString caFile() const;       // the CA that signed the server's certificate
    QString otherCaFile() const;  // a CA that signed nothing of this server

    // A database of its own for a test, owned by a new login role with a
    // password; names begin with `prefix`.
    struct Login {
        QString database, user, password;
    };
    Login createDatabase(const QString& prefix);
    // A login role of its own, with a password, owning nothing.
    Login createRole(const QString& prefix, const QString& database);
    // A login role of this name and password (as in another cluster), and
    // a database of this name owned by a role.
    bool createRoleNamed(const QString& user, const QString& password);
    bool createDatabaseNamed(const QString& database, const QString& owner);
    // The folder of the server's socket, where the superuser connects.
    QString socketFolder() const;
    QString superuser() const;
    // pg_dump of a database in the custom format, and pg_restore of such a
    // file into a database (owners and rights as dumped), as the superuser.
    bool dump(const QString& database, const QString& file);
    bool restore(const QString& database, const QString& file, bool clean);
    // psql as a role, with its password, over TCP: a statement's exit status
    // and what psql said (an error with its SQLSTATE).
    std::pair<int, QString> psql(const Login& login, const QString& statement) const;

    // The cluster's superuser, over the socket, in the calling thread.
    QSqlDatabase admin(const QString& database);
    // Runs a statement as the superuser; false (and why in lastError()) when it fails.
    bool exec(const QString& database, const QString& statement, const QVariantList& values = {});
    // The first column of the first row of a statement's answer.
    QVariant value(const QString& database, const QString& statement, const QVariantList& values = {});

private:
    bool run(const QString& program, const QStringList& arguments, bool asServerUser);
    bool launch();
    void signalServer(int signal);
    bool execFormatted(const QString& format, const QString& first, const QString& second);

    std::unique_ptr<QTemporaryDir> base_;
    QString bin_;
    QProcess server_;
    int port_ = 0;
    int made_ = 0;
    QString error_;
};

// A station's data folder joined to a database of the cluster: velmora.conf
// with [officina], and a password file of its own beside it (never in
// velmora.conf). Returns the environment the station runs with.
struct StationSettings {
    QString host;  // empty: the cluster's
    int port = 0;  // 0: the cluster's
    QString station;
    QString sslmode;
    QString sslrootcert;
    int timeout = 2;
};
QProcessEnvironment joinWorkshop(const QString& folder, const PgCluster& cluster, const PgCluster::Login& login,
                                 const StationSettings& settings);

// A free TCP port on the loopback address.
int freePort();

// Starts `script` under sh, its errors forwarded, as a child that the
// kernel signals (SIGTERM) when the test program ends, however it ends, so
// that the script's trap stops what it runs; false when it did not start.
bool startGuarded(QProcess& shell, const QString& script);

}  // namespace testkit
