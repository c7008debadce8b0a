// Faults of the machine that tests bring about: a full disk, and another
// user's permissions for a test run as root (root passes every permission
// check).
#pragma once

#include <QString>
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

}  // namespace testkit
