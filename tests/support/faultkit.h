// Faults of the machine that tests bring about: a full disk, and another
// user's permissions for a test run as root (root passes every permission
// check).
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testkit {

// A folder on a disk that fill() makes full and release() frees again. As
// root it is a small tmpfs mounted for the test and unmounted when the
// object goes; otherwise (or where mounting is refused) the process's file
// size limit stands in for it, which SQLite reports as a write error instead.
class FullDisk {
public:
    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    QString folder() const { return folder_; }
    bool isTmpfs() const { return mounted_; }
    bool fill();
    void release();

private:
    QTemporaryDir dir_;
    QString folder_;
    bool mounted_ = false;
    bool limited_ = false;
};

// As root: runs the current test function's current data row again in a
// child process of this program under the ids of user "nobody", with the
// program copied to a folder that user may read. Returns the child's exit
// code (0 when the row passed) and its output in output.
int runAsOrdinaryUser(QString& output);
bool isRoot();

// Runs the current test function's current data row again in a child
// process of this program, with the environment variables given
// ("NAME=value") added. Returns the child's exit code (0 when the row
// passed) and its output in output. In the child, inChild() is true.
int runRowInChild(const QStringList& environment, QString& output);
bool inChild();

// Another program working on an SQLite file: this test program started
// again, which runs its statements on the file and then holds whatever they
// took (a lock, an open transaction) until it is released or killed. The
// test program's main() hands over to otherProgram() when isOtherProgram().
class OtherProgram {
public:
    OtherProgram(const QString& file, const QStringList& statements);
    ~OtherProgram() { kill(); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    bool isReady() const { return output_.contains(QLatin1String("ready")); }
    QString output() const { return output_; }
    // Ends it normally: what it left open is rolled back as it closes.
    void release();
    // Ends it at once, as a crash or a power loss would.
    void kill();

private:
    QProcess process_;
    QString output_;
};
bool isOtherProgram();
int otherProgram(int argc, char** argv);

}  // namespace testkit
