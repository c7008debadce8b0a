/*
 * Brings about a full disk, reruns a test row in a child process, and plays a second program that
 * holds an SQLite file. The children are all started from the running test binary: currentRow()
 * picks what a rerun executes, and outcome() turns its end into a code. OtherProgram passes its
 * file and statements through environment variables, which otherProgram() reads in the new
 * process. The two then talk over pipes: "ready" on standard output means the statements have run,
 * and the end of standard input tells it to leave.
 */
#include "faultkit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <cstdio>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace testkit {

bool isRoot() { return ::geteuid() == 0; }

FullDisk::FullDisk()
{
    folder_ = dir_.filePath(QStringLiteral("disk"));
    QDir().mkpath(folder_);
    // Mounting needs root. If it is refused, mounted_ stays false and fill() falls back on the
    // file size limit.
    if (isRoot())
        mounted_ =
            ::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0777")
            == 0;
}

FullDisk::~FullDisk()
{
    // The size limit belongs to the whole process and would outlive this object, so it is lifted
    // here. A mount that is still busy is detached instead, and goes once its last user has closed
    // it.
    release();
    if (mounted_ && ::umount2(QFile::encodeName(folder_).constData(), 0) != 0)
        ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

bool FullDisk::fill()
{
    if (!mounted_) {
        // Every write beyond the first byte of a file now fails.
        std::signal(SIGXFSZ, SIG_IGN);
        // With the signal ignored above, a write past the limit returns an error instead of ending
        // the process.
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // Only the soft limit is lowered, because an ordinary user can raise that again up to the
        // hard one.
        limit.rlim_cur = 1;
        limited_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        return limited_;
    }
    QFile filler(QDir(folder_).filePath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // Flushing after each block brings the disk's refusal out here, not later from QFile's buffer.
    // The loop ends at the first block that does not fit.
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    // Proof that nothing more fits.
    QFile probe(QDir(folder_).filePath(QStringLiteral("probe")));
    const bool full = !probe.open(QIODevice::WriteOnly) || probe.write(block) != block.size() || !probe.flush();
    probe.close();
    // The probe may have been created even though its data was refused, so it is removed.
    probe.remove();
    return full;
}

void FullDisk::release()
{
    if (limited_) {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // The soft limit goes up to the hard limit, not to the value it had before fill().
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        limited_ = false;
    }
    if (mounted_)
        QFile::remove(QDir(folder_).filePath(QStringLiteral("filler")));
}

namespace {

// The current test function's current data row, as a test program takes it
// on its command line.
QString currentRow()
{
    return QStringLiteral("%1:%2").arg(QString::fromLatin1(QTest::currentTestFunction()),
                                       QString::fromLatin1(QTest::currentDataTag()));
}

// The exit code of a child that runs a row (0 when it passed), and its output.
int outcome(QProcess& child, QString& output)
{
    // Three minutes are allowed for the row. A child that never started also ends up here.
    if (!child.waitForFinished(180000)) {
        child.kill();
        child.waitForFinished();
        output = QString::fromLocal8Bit(child.readAll()) + QStringLiteral("\n<no end within 180 s>");
        return -1;
    }
    output = QString::fromLocal8Bit(child.readAll());
    // A crash gives -1, so it cannot be taken for a pass or for a number of failed tests.
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

}  // namespace

int runAsOrdinaryUser(QString& output)
{
    // A temporary folder is private to its owner, so reading and entering it are opened to the
    // other user.
    QTemporaryDir place;
    QFile::setPermissions(place.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                            | QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup
                                            | QFileDevice::ExeGroup);
    const QString program = place.filePath(QStringLiteral("program"));
    if (!QFile::copy(QCoreApplication::applicationFilePath(), program)) {
        output = QStringLiteral("could not copy the test program");
        return -1;
    }
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                       | QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), place.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The runtime folder named there belongs to the calling user, and the child could not use it.
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setWorkingDirectory(QDir::tempPath());
    child.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                            QStringLiteral("--clear-groups"), program, currentRow()});
    return outcome(child, output);
}

namespace {

const char* const kOtherFile = "VELMORA_TEST_OTHER_FILE";
const char* const kOtherStatements = "VELMORA_TEST_OTHER_STATEMENTS";
const char* const kChild = "VELMORA_TEST_CHILD";

}  // namespace

int runRowInChild(const QStringList& environment, QString& output)
{
    QProcessEnvironment changed = QProcessEnvironment::systemEnvironment();
    // The split is at the first equals sign only: "A=b=c" sets A to "b=c".
    for (const QString& variable : environment)
        changed.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    changed.insert(QString::fromLatin1(kChild), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(changed);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {currentRow()});
    return outcome(child, output);
}

bool inChild() { return qEnvironmentVariableIsSet(kChild); }

OtherProgram::OtherProgram(const QString& file, const QStringList& statements)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kOtherFile), QDir::current().absoluteFilePath(file));
    // otherProgram() splits at this same separator, so no statement may contain it.
    environment.insert(QString::fromLatin1(kOtherStatements), statements.join(QStringLiteral("\n;;\n")));
    process_.setProcessEnvironment(environment);
    process_.start(QCoreApplication::applicationFilePath(), {});
    // Each wait lasts up to 20 seconds. The loop also ends when the process does, so a failed
    // statement leaves its error text in output_ and isReady() false.
    while (process_.waitForReadyRead(20000) || process_.bytesAvailable()) {
        output_ += QString::fromUtf8(process_.readAll());
        if (output_.contains(QLatin1String("ready")) || process_.state() != QProcess::Running)
            break;
    }
}

void OtherProgram::release()
{
    // The child's getchar() loop sees the end of its input and returns, which lets it finish by
    // itself.
    process_.closeWriteChannel();
    process_.waitForFinished(20000);
}

void OtherProgram::kill()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.kill();
    process_.waitForFinished(20000);
}

bool isOtherProgram() { return qEnvironmentVariableIsSet(kOtherFile); }

int otherProgram(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(qEnvironmentVariable(kOtherFile));
    if (!db.open())
        return 2;
    for (const QString& statement : qEnvironmentVariable(kOtherStatements).split(QStringLiteral("\n;;\n"))) {
        // The query lives for one pass, so its statement is finished before the next one runs,
        // while locks and open transactions stay with the connection.
        QSqlQuery query(db);
        if (!query.exec(statement)) {
            std::printf("error: %s: %s\n", qPrintable(statement), qPrintable(query.lastError().text()));
            return 3;
        }
    }
    std::printf("ready\n");
    // Standard output is a pipe here and therefore buffered; without the flush the parent would
    // wait for "ready" in vain.
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}

}  // namespace testkit
