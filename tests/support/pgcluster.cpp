/*
 * Runs a throw-away PostgreSQL server for tests and makes roles, databases and client settings for
 * it. start() creates certificates, the data folder and the access rules, picks a port and hands
 * over to launch(), which restart() uses again on the same folder and port after stop() or
 * crash(). Administration goes through admin(), which keeps a superuser connection per database
 * and thread over the socket; exec() and value() run on it, and the role and database makers are
 * built on those two. freePort() and startGuarded() do not depend on the cluster and serve other
 * test servers too.
 */
#include "support/pgcluster.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testkit {

namespace {

// initdb creates this role as the superuser; admin(), dump() and restore() connect as it over the
// socket, where no password is asked.
const QString kAdmin = QStringLiteral("velmora_admin");

// PostgreSQL's initdb and server refuse to run as root, so this decides whether they are started
// as nobody instead.
bool asRoot() { return ::geteuid() == 0; }

// The newest PostgreSQL's programs of Debian's packages.
QString serverPrograms()
{
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared as numbers, since as text "9.6" would come before "15". A folder whose name is no
    // number counts as 0 and sorts last.
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toDouble() > b.toDouble(); });
    // A version's folder may exist without the server's programs, so the newest one that has
    // initdb is taken.
    for (const QString& v : versions)
        if (QFile::exists(root.filePath(v + QStringLiteral("/bin/initdb"))))
            return root.filePath(v + QStringLiteral("/bin"));
    return {};
}

// For launch(), whose paths become words of a shell script; run() passes its arguments as a list
// and needs no quoting.
QString shellQuoted(QString s)
{
    return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

QString randomText(int n)
{
    static const char letters[] = "abcdefghijkmnopqrstuvwxyz23456789";
    QString s;
    // sizeof counts the terminating zero and bounded() excludes its limit: with 33 characters
    // sizeof is 34, and the index runs from 0 to 32.
    for (int i = 0; i < n; ++i)
        s += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
    return s;
}

}  // namespace

int freePort()
{
    // The port in address stays 0, which makes the kernel choose a free one at bind; getsockname
    // then tells which. The socket is closed again so that the server can bind the port itself.
    // The result is 0 when any of this fails.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (s >= 0)
        ::close(s);
    return port;
}

bool startGuarded(QProcess& shell, const QString& script)
{
    shell.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // setpriv replaces itself with sh, so the process that QProcess knows is the shell, and
    // terminate() reaches its trap. Linux sends the parent-death signal when the thread that
    // started the child ends, so that thread must live as long as the server is needed.
    shell.start(QStringLiteral("setpriv"),
                {QStringLiteral("--pdeathsig=TERM"), QStringLiteral("sh"), QStringLiteral("-c"), script});
    // True means only that the process was started; callers have to poll for the server itself.
    return shell.waitForStarted(10000);
}

PgCluster::PgCluster() = default;

PgCluster::~PgCluster()
{
    // The space after the port matters: without it the cluster on port 5432 would also drop the
    // connections of one on 54321.
    for (const QString& name : QSqlDatabase::connectionNames())
        if (name.startsWith(QStringLiteral("pgcluster %1 ").arg(port_)))
            QSqlDatabase::removeDatabase(name);
    // After stop() or crash() the shell has normally ended already, and the folder then goes with
    // base_.
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();  // the shell stops the server and removes the folder
        if (!server_.waitForFinished(20000)) {
            server_.kill();
            server_.waitForFinished();
        }
    }
}

bool PgCluster::run(const QString& program, const QStringList& arguments, bool asServerUser)
{
    QProcess p;
    // nobody may have no access to the caller's current folder, while start() opens base_ to all
    // users.
    p.setWorkingDirectory(base_->path());
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Without root there is no user to switch to, and the program runs as the caller.
    // --clear-groups drops root's supplementary groups, which a change of user and group alone
    // would keep.
    if (asServerUser && asRoot())
        p.start(QStringLiteral("setpriv"),
                QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                            QStringLiteral("--clear-groups"), program}
                    + arguments);
    else
        p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error_ = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    return true;
}

// Signed the server's certificate, so a client that verifies against it accepts the server. The CA
// of otherCaFile() signed nothing but itself, so verification against that one fails. Both need
// the folder that start() makes.
QString PgCluster::caFile() const { return base_->filePath(QStringLiteral("certs/ca.crt")); }
QString PgCluster::otherCaFile() const { return base_->filePath(QStringLiteral("certs/other.crt")); }

bool PgCluster::start()
{
    bin_ = serverPrograms();
    if (bin_.isEmpty()) {
        error_ = QStringLiteral("PostgreSQL's server is not installed (bash tools/install-deps)");
        return false;
    }
    base_ = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("velmora-pg-XXXXXX")));
    if (!base_->isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    const QString base = base_->path();
    // QTemporaryDir gives access to the owner only, but the server running as nobody must pass
    // through this folder to its data, socket and certificates.
    QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup
                                    | QFile::ReadGroup | QFile::ExeOther | QFile::ReadOther);
    for (const char* sub : {"pg", "sock", "certs"})
        QDir(base).mkdir(QString::fromLatin1(sub));
    const QString certs = base + QStringLiteral("/certs");

    // A CA, the server's certificate for localhost and 127.0.0.1, and a CA of
    // nobody's.
    const QString ext = certs + QStringLiteral("/ext");
    {
        QFile f(ext);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n");
    }
    const auto openssl = [&](const QStringList& args) { return run(QStringLiteral("openssl"), args, false); };
    // -nodes leaves the keys unencrypted, so that neither openssl nor the server stops to ask for
    // a passphrase.
    const QStringList ecKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                               QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // The order matters: the last step signs server.csr with the key and certificate made by the
    // first. The host names are given there through -extfile, because the request carries only the
    // common name.
    if (!openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey
                 + QStringList{QStringLiteral("-keyout"), certs + QStringLiteral("/ca.key"), QStringLiteral("-out"),
                               certs + QStringLiteral("/ca.crt"), QStringLiteral("-days"), QStringLiteral("2"),
                               QStringLiteral("-subj"), QStringLiteral("/CN=velmora test CA")})
        || !openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey
                    + QStringList{QStringLiteral("-keyout"), certs + QStringLiteral("/other.key"),
                                  QStringLiteral("-out"), certs + QStringLiteral("/other.crt"), QStringLiteral("-days"),
                                  QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=velmora other CA")})
        || !openssl(QStringList{QStringLiteral("req")} + ecKey
                    + QStringList{QStringLiteral("-keyout"), certs + QStringLiteral("/server.key"),
                                  QStringLiteral("-out"), certs + QStringLiteral("/server.csr"),
                                  QStringLiteral("-subj"), QStringLiteral("/CN=localhost")})
        || !openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                     certs + QStringLiteral("/server.csr"), QStringLiteral("-CA"), certs + QStringLiteral("/ca.crt"),
                     QStringLiteral("-CAkey"), certs + QStringLiteral("/ca.key"), QStringLiteral("-CAcreateserial"),
                     QStringLiteral("-out"), certs + QStringLiteral("/server.crt"), QStringLiteral("-days"),
                     QStringLiteral("2"), QStringLiteral("-extfile"), ext}))
        return false;
    // PostgreSQL refuses a private key that others can read, or one owned by neither root nor the
    // user it runs as.
    QFile::setPermissions(certs + QStringLiteral("/server.key"), QFile::ReadOwner | QFile::WriteOwner);
    if (asRoot()) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody) {
            error_ = QStringLiteral("no user nobody to run the server as");
            return false;
        }
        // initdb creates pg/data and the server creates its socket, so nobody needs both folders.
        // The CA's keys stay with root.
        for (const QString& path :
             {base + QStringLiteral("/pg"), base + QStringLiteral("/sock"), certs + QStringLiteral("/server.key")})
            if (::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
                error_ = QStringLiteral("cannot give %1 to nobody").arg(path);
                return false;
            }
    }
    // The trust rules that initdb writes are replaced below before the server first starts.
    // --no-locale makes sorting independent of the machine's language, and -N skips the sync to
    // disk.
    if (!run(bin_ + QStringLiteral("/initdb"),
             {QStringLiteral("-D"), base + QStringLiteral("/pg/data"), QStringLiteral("-U"), kAdmin,
              QStringLiteral("--auth=trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
              QStringLiteral("--no-locale"), QStringLiteral("-N")},
             true))
        return false;
    // The superuser over the socket without a password; every role over TCP
    // with its password, with or without TLS.
    {
        // Truncating the existing file keeps its owner and mode, so the server can still read it
        // when root has written it.
        QFile hba(base + QStringLiteral("/pg/data/pg_hba.conf"));
        if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            error_ = QStringLiteral("cannot write pg_hba.conf");
            return false;
        }
        hba.write("local all all trust\n"
                  "host all all 127.0.0.1/32 scram-sha-256\n"
                  "host all all ::1/128 scram-sha-256\n");
    }
    // Chosen once and kept, so that clients configured before a restart() still find the server.
    port_ = freePort();
    return launch();
}

bool PgCluster::launch()
{
    const QString base = base_->path();
    const QString user =
        asRoot() ? QStringLiteral("setpriv --reuid=nobody --regid=nogroup --clear-groups ") : QString();
    // With fsync and full_page_writes off the data would not survive a power loss, which a
    // throw-away cluster trades for speed. As root, setpriv replaces itself with postgres, so $pg
    // in the script is the server's own process.
    const QString postgres =
        user + shellQuoted(bin_ + QStringLiteral("/postgres"))
        + QStringLiteral(" -D %1 -p %2 -k %3 -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off "
                         "-c full_page_writes=off -c max_connections=100 -c shared_buffers=16MB -c ssl=on "
                         "-c ssl_cert_file=%4 -c ssl_key_file=%5 -c log_min_messages=fatal")
              .arg(shellQuoted(base + QStringLiteral("/pg/data")))
              .arg(port_)
              .arg(shellQuoted(base + QStringLiteral("/sock")), shellQuoted(base + QStringLiteral("/certs/server.crt")),
                   shellQuoted(base + QStringLiteral("/certs/server.key")));
    // Signalled when the test ends, however it ends: the server stops and
    // its folder goes. A server stopped on purpose ends the shell quietly.
    const QString script = QStringLiteral("trap 'kill -INT $pg 2>/dev/null; wait $pg; rm -rf %1; exit 0' TERM HUP INT\n"
                                          "%2 >>%3 2>&1 &\npg=$!\nwait $pg\n")
                               .arg(shellQuoted(base), postgres, shellQuoted(base + QStringLiteral("/server.log")));
    // The folder is removed only in the trap. When the server ends without the shell being
    // signalled, the data stays and restart() can use it.
    if (!startGuarded(server_, script)) {
        error_ = QStringLiteral("the server's shell did not start");
        return false;
    }
    QDeadlineTimer deadline(30000);
    // The server is ready once a superuser connection opens; admin() keeps that connection for
    // later statements. A shell that has ended means the server has too, so waiting longer is
    // pointless.
    while (!deadline.hasExpired()) {
        {
            QSqlDatabase db = admin(QStringLiteral("postgres"));
            if (db.isOpen())
                return true;
        }
        if (server_.state() == QProcess::NotRunning)
            break;
        QThread::msleep(100);
    }
    QFile log(base + QStringLiteral("/server.log"));
    log.open(QIODevice::ReadOnly);
    error_ = QStringLiteral("the server did not start: ") + QString::fromLocal8Bit(log.readAll());
    return false;
}

void PgCluster::stop() { signalServer(SIGINT); }

// No checkpoint is written, so the next start replays the write-ahead log. With
// synchronous_commit=off, transactions committed just before may be missing afterwards.
void PgCluster::crash() { signalServer(SIGQUIT); }

// SIGINT: a fast shutdown; SIGQUIT: at once, as a crash.
void PgCluster::signalServer(int signal)
{
    // removeDatabase() expects no QSqlDatabase copy or query on the connection to be in use any
    // more, so callers must let go of theirs before stop() or crash().
    for (const QString& name : QSqlDatabase::connectionNames())
        if (name.startsWith(QStringLiteral("pgcluster %1 ").arg(port_)))
            QSqlDatabase::removeDatabase(name);
    // The first line of this file is the server's process id. Signalling the server rather than
    // the shell keeps the trap, and with it the removal of the folder, from running.
    QFile pidFile(base_->filePath(QStringLiteral("pg/data/postmaster.pid")));
    if (pidFile.open(QIODevice::ReadOnly)) {
        const pid_t pid = pid_t(pidFile.readLine().trimmed().toLongLong());
        // An unreadable number gives 0, and kill() with 0 would signal the test's own process
        // group.
        if (pid > 0)
            ::kill(pid, signal);
    }
    // restart() starts a server only if the shell has ended, so its end is awaited here.
    server_.waitForFinished(30000);
}

QString PgCluster::socketFolder() const { return base_->filePath(QStringLiteral("sock")); }

QString PgCluster::superuser() const { return kAdmin; }

bool PgCluster::dump(const QString& database, const QString& file)
{
    // -Fc is the custom archive format, which pg_restore reads and psql does not.
    return run(bin_ + QStringLiteral("/pg_dump"),
               {QStringLiteral("-h"), socketFolder(), QStringLiteral("-p"), QString::number(port_),
                QStringLiteral("-U"), kAdmin, QStringLiteral("-Fc"), QStringLiteral("-f"), file, database},
               false);
}

bool PgCluster::restore(const QString& database, const QString& file, bool clean)
{
    QStringList arguments = {QStringLiteral("-h"), socketFolder(), QStringLiteral("-p"), QString::number(port_),
                             QStringLiteral("-U"), kAdmin,         QStringLiteral("-d"), database};
    // --clean drops each object before creating it again. Without --if-exists, a missing object
    // would be an error, and run() would report the restore as failed.
    if (clean)
        arguments << QStringLiteral("--clean") << QStringLiteral("--if-exists");
    return run(bin_ + QStringLiteral("/pg_restore"), arguments << file, false);
}

std::pair<int, QString> PgCluster::psql(const Login& login, const QString& statement) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), login.password);
    env.remove(QStringLiteral("PGPASSFILE"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // -X ignores the user's own psqlrc, and verbose errors include the SQLSTATE code, which does
    // not change with the language of the messages.
    p.start(QStringLiteral("psql"),
            {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
             QStringLiteral("-v"), QStringLiteral("VERBOSITY=verbose"), QStringLiteral("-h"), host(),
             QStringLiteral("-p"), QString::number(port_), QStringLiteral("-U"), login.user, QStringLiteral("-d"),
             login.database, QStringLiteral("-c"), statement});
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return {-1, QStringLiteral("psql did not end")};
    }
    // -1 stands for a psql that crashed or, above, did not end; other values are its own exit
    // code.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// A statement whose names and texts go through format(), never into its text.
bool PgCluster::execFormatted(const QString& format, const QString& first, const QString& second)
{
    const QString statement = value(QStringLiteral("postgres"),
                                    QStringLiteral("SELECT format(?::text, ?::text, ?::text)"), {format, first, second})
                                  .toString();
    return exec(QStringLiteral("postgres"), statement);
}

bool PgCluster::createRoleNamed(const QString& user, const QString& password)
{
    return execFormatted(QStringLiteral("CREATE ROLE %I LOGIN PASSWORD %L"), user, password);
}

bool PgCluster::createDatabaseNamed(const QString& database, const QString& owner)
{
    return execFormatted(QStringLiteral("CREATE DATABASE %I OWNER %I"), database, owner);
}

bool PgCluster::restart()
{
    if (server_.state() != QProcess::NotRunning)
        return true;
    return launch();
}

QSqlDatabase PgCluster::admin(const QString& database)
{
    // Qt allows a connection to be used only in the thread that made it, hence the thread in the
    // name.
    const QString name =
        QStringLiteral("pgcluster %1 %2 %3").arg(port_).arg(database).arg(quintptr(QThread::currentThreadId()));
    // false keeps database() from opening the connection, so one that was closed is set up and
    // opened again below.
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    if (db.isOpen())
        return db;
    // libpq takes a host that begins with a slash as the folder of the server's socket.
    db.setHostName(socketFolder());
    db.setPort(port_);
    db.setUserName(kAdmin);
    db.setDatabaseName(database);
    db.setConnectOptions(QStringLiteral("connect_timeout=5"));
    db.open();
    // Returned even when open() failed: launch() checks isOpen(), the others see their query fail.
    return db;
}

bool PgCluster::exec(const QString& database, const QString& statement, const QVariantList& values)
{
    QSqlDatabase db = admin(database);
    QSqlQuery q(db);
    // Without values the statement is not prepared, so it may hold several commands, and a
    // question mark in it is no placeholder.
    bool ok = values.isEmpty() ? q.exec(statement) : q.prepare(statement);
    if (ok && !values.isEmpty()) {
        for (const QVariant& v : values)
            q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok)
        error_ = q.lastError().text();
    return ok;
}

QVariant PgCluster::value(const QString& database, const QString& statement, const QVariantList& values)
{
    QSqlDatabase db = admin(database);
    QSqlQuery q(db);
    q.prepare(statement);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        error_ = q.lastError().text();
        return {};
    }
    // A failed statement and one without rows both give an invalid QVariant; only the failure sets
    // error_.
    return q.next() ? q.value(0) : QVariant();
}

PgCluster::Login PgCluster::createRole(const QString& prefix, const QString& database)
{
    Login login;
    // The database is only noted in the login; nothing is granted on it here.
    login.database = database;
    login.user = QStringLiteral("%1_%2").arg(prefix).arg(++made_);
    login.password = randomText(16);
    createRoleNamed(login.user, login.password);
    return login;
}

PgCluster::Login PgCluster::createDatabase(const QString& prefix)
{
    // The role comes first because it is to own the database. Both names draw on the same counter:
    // with made_ at 4 and the prefix shop, they are shop_5 and shop_6.
    Login login = createRole(prefix, QString());
    login.database = QStringLiteral("%1_%2").arg(prefix).arg(++made_);
    createDatabaseNamed(login.database, login.user);
    return login;
}

QProcessEnvironment joinWorkshop(const QString& folder, const PgCluster& cluster, const PgCluster::Login& login,
                                 const StationSettings& s)
{
    {
        // QSettings writes its file at the latest when destroyed, so the block ensures that it is
        // written before the function returns.
        QSettings conf(QDir(folder).filePath(QStringLiteral("velmora.conf")), QSettings::IniFormat);
        conf.beginGroup(QStringLiteral("officina"));
        conf.setValue(QStringLiteral("host"), s.host.isEmpty() ? cluster.host() : s.host);
        conf.setValue(QStringLiteral("port"), s.port ? s.port : cluster.port());
        conf.setValue(QStringLiteral("database"), login.database);
        conf.setValue(QStringLiteral("user"), login.user);
        // Empty settings are left out instead of being written as empty values.
        if (!s.station.isEmpty())
            conf.setValue(QStringLiteral("stazione"), s.station);
        if (!s.sslmode.isEmpty())
            conf.setValue(QStringLiteral("sslmode"), s.sslmode);
        if (!s.sslrootcert.isEmpty())
            conf.setValue(QStringLiteral("sslrootcert"), s.sslrootcert);
        conf.setValue(QStringLiteral("timeout"), s.timeout);
    }
    // libpq's password file: any host, port and database, this role.
    const auto escaped = [](QString t) {
        // Backslashes go first, or those added for the colons would be doubled as well: a:b\c
        // becomes a\:b\\c.
        t.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        t.replace(QLatin1Char(':'), QStringLiteral("\\:"));
        return t;
    };
    const QString passFile = QDir(folder).filePath(QStringLiteral(".pgpass"));
    QFile pass(passFile);
    pass.open(QIODevice::WriteOnly | QIODevice::Truncate);
    pass.write(QStringLiteral("*:*:*:%1:%2\n").arg(escaped(login.user), escaped(login.password)).toUtf8());
    pass.close();
    // libpq ignores a password file that group or others can read.
    pass.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // Holds PGPASSFILE alone, not the system's environment.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PGPASSFILE"), passFile);
    return env;
}

}  // namespace testkit
