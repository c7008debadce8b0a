/*
 * Runs a private cupsd with one cups-pdf queue and takes it down again. start() writes the
 * server's configuration into a temporary folder and the queue's settings outside it, starts cupsd
 * under a shell through startGuarded(), waits until lpstat succeeds and then adds the queue with
 * lpadmin. The public paths derive from that folder, so they are empty until start() has made it.
 * A step that fails returns false and leaves its reason in error_.
 */
#include "support/cupsserver.h"

#include "support/pgcluster.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <sys/stat.h>
#include <unistd.h>

namespace testkit {

namespace {

const char* const kBackend = "/usr/lib/cups/backend/cups-pdf";
const char* const kPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd";
const char* const kBackendSettings = "/etc/cups";

// Inside single quotes sh knows no escape, so a quote in the text closes them, follows escaped and
// opens them again: it's becomes 'it'\''s'.
QString shellQuoted(QString s)
{
    return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

bool write(const QString& path, const QString& text)
{
    QFile f(path);
    // The lengths compared are UTF-8 bytes, not characters: a single é counts as two.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) == text.toUtf8().size();
}

}  // namespace

CupsServer::~CupsServer()
{
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();  // the shell stops cupsd and removes what it made
        // The shell's trap waits for cupsd before it deletes anything, hence the long limit.
        // kill() cannot be trapped, so it comes only after that.
        if (!server_.waitForFinished(20000)) {
            server_.kill();
            server_.waitForFinished();
        }
    }
}

QString CupsServer::address() const { return base_ ? base_->filePath(QStringLiteral("cups.sock")) : QString(); }

QString CupsServer::outputFolder() const { return base_ ? base_->filePath(QStringLiteral("out")) : QString(); }

QString CupsServer::log() const
{
    QFile f(base_ ? base_->filePath(QStringLiteral("log/error_log")) : QString());
    // Only the last 6000 bytes, to keep a failure message readable; a log that cannot be opened
    // gives an empty string.
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll().right(6000)) : QString();
}

bool CupsServer::run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without this, lpstat and lpadmin would talk to the machine's own print server.
    environment.insert(QStringLiteral("CUPS_SERVER"), address());
    p.setProcessEnvironment(environment);
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        // error_ is not cleared by a later success: a failed lpstat while start() is waiting
        // leaves its text here, so the text counts only after start() returned false.
        error_ = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    return true;
}

bool CupsServer::start()
{
    for (const char* tool : {"cupsd", "lpadmin", "lpstat"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool),
                                           {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")})
                .isEmpty()) {
            error_ = QStringLiteral("%1 is missing (bash tools/install-deps)").arg(QString::fromLatin1(tool));
            return false;
        }
    if (!QFile::exists(QString::fromLatin1(kBackend)) || !QFile::exists(QString::fromLatin1(kPpd))) {
        error_ = QStringLiteral("Debian's cups-pdf printer is missing (bash tools/install-deps)");
        return false;
    }
    if (::geteuid() != 0) {
        error_ = QStringLiteral("the cups-pdf backend runs only as root and reads its settings only from /etc/cups");
        return false;
    }
    base_ = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("velmora-cups-XXXXXX")));
    const QString base = base_->path();
    // The filters run as the user lp: they pass through the folder and
    // write their temporary files into tmp.
    bool made = base_->isValid() && ::chmod(QFile::encodeName(base).constData(), 0755) == 0;
    for (const char* sub : {"etc", "spool", "tmp", "cache", "state", "log", "out", "pdfspool"})
        made = made && QDir(base).mkdir(QString::fromLatin1(sub));
    // The mode is set by chmod because the umask would cut down one given to mkdir. The sticky bit
    // keeps users from deleting each other's files.
    if (!made || ::chmod(QFile::encodeName(base + QStringLiteral("/tmp")).constData(), 01777) != 0) {
        error_ = QStringLiteral("no temporary folder for the server");
        return false;
    }

    // Eight hex digits padded with zeros, so 0x2f gives velmoratest0000002f. The random part keeps
    // test programs running at the same time apart in the shared /etc/cups.
    const QString instance =
        QStringLiteral("velmoratest%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    queue_ = QStringLiteral("velmora_") + instance;
    settingsFile_ = QStringLiteral("%1/cups-pdf-%2.conf").arg(QString::fromLatin1(kBackendSettings), instance);
    port_ = freePort();
    if (!write(base + QStringLiteral("/etc/cups-files.conf"),
               QStringLiteral("ServerRoot %1/etc\nRequestRoot %1/spool\nTempDir %1/tmp\nCacheDir %1/cache\n"
                              "StateDir %1/state\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                              "PageLog %1/log/page_log\nUser lp\nGroup lp\nSystemGroup root\n")
                   .arg(base))
        || !write(base + QStringLiteral("/etc/cupsd.conf"),
                  QStringLiteral("Listen 127.0.0.1:%1\nListen %2/cups.sock\nLogLevel info\nWebInterface No\n"
                                 "Browsing No\nDefaultAuthType None\n"
                                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                 "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                      .arg(port_)
                      .arg(base))
        || !write(settingsFile_, QStringLiteral("Out %1/out\nAnonDirName %1/out\nSpool %1/pdfspool\nLabel 0\n"
                                                "Log %1/log\nLogType 3\nGrp root\n")
                                     .arg(base))) {
        error_ = QStringLiteral("cannot write the server's settings");
        // This file lies outside base_, and no shell is running yet whose trap would remove it.
        QFile::remove(settingsFile_);
        return false;
    }

    // Signalled when the test ends, however it ends: cupsd stops, its folder
    // and the queue's settings go.
    const QString script =
        QStringLiteral("trap 'kill -TERM $cups 2>/dev/null; wait $cups; rm -rf %1; rm -f %2; exit 0' TERM HUP INT\n"
                       "cupsd -f -c %3 -s %4 >>%5 2>&1 &\ncups=$!\nwait $cups\nrm -f %2\n")
            .arg(shellQuoted(base), shellQuoted(settingsFile_), shellQuoted(base + QStringLiteral("/etc/cupsd.conf")),
                 shellQuoted(base + QStringLiteral("/etc/cups-files.conf")),
                 shellQuoted(base + QStringLiteral("/log/cupsd.out")));
    if (!startGuarded(server_, script)) {
        error_ = QStringLiteral("the server's shell did not start");
        return false;
    }
    QDeadlineTimer deadline(30000);
    bool running = false;
    while (!running && !deadline.hasExpired() && server_.state() != QProcess::NotRunning) {
        // The socket file is checked first, which saves starting lpstat before cupsd listens.
        running = QFile::exists(address()) && run(QStringLiteral("lpstat"), {QStringLiteral("-r")});
        if (!running)
            QThread::msleep(100);
    }
    if (!running) {
        QFile out(base + QStringLiteral("/log/cupsd.out"));
        out.open(QIODevice::ReadOnly);
        error_ = QStringLiteral("cupsd did not start: ") + QString::fromLocal8Bit(out.readAll()) + log();
        return false;
    }
    // The part after cups-pdf:/ must be the instance in the settings file's name, or the backend
    // would not find this queue's settings. -E after -p enables the queue and lets it accept jobs.
    return run(QStringLiteral("lpadmin"),
               {QStringLiteral("-p"), queue_, QStringLiteral("-v"), QStringLiteral("cups-pdf:/") + instance,
                QStringLiteral("-P"), QString::fromLatin1(kPpd), QStringLiteral("-E")});
}

}  // namespace testkit
