/*
 * Puts a file under its final name only once it is complete, and turns failures into the
 * operator's words. A WholeFile clears leftovers, reserves a temporary name and opens it; write()
 * appends, and finish() syncs, compares the size, closes and calls publishFile(). The first
 * failure is kept in reason_ and stops the later writes and the publishing. The process id in the
 * temporary name lets removeLeftoverFiles() recognise what reserveTemporaryFile() made in a run
 * that has ended. reasonOfError() starts from errno and asks reasonFromFileSystem() where errno
 * leaves the cause open.
 */
#include "files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The mark between a final name and the rest of its temporary name: the id
// of the process that makes it and a random part. Files that SQLite keeps
// beside a temporary file carry the same beginning.
const QString kTemporaryMark = QStringLiteral(".velmora-");

// Whether a temporary file may still be in the making: its maker, named in
// it, is a process that runs. (A process id used again keeps a leftover
// until that process ends, no longer.)
bool inTheMaking(const QString& rest)
{
    // For the rest "4711-aB3xYz" the first dash is at 4 and the maker is 4711. A rest without a
    // number before a dash has no maker and counts as a leftover.
    const qsizetype dash = rest.indexOf(QLatin1Char('-'));
    bool number = false;
    const qint64 maker = dash > 0 ? rest.left(dash).toLongLong(&number) : 0;
    // Signal 0 sends nothing and just tests whether the process exists; EPERM means it exists
    // under another user. The id must be above 0, since kill() takes 0 and negative numbers as
    // groups of processes.
    return number && maker > 0 && (::kill(pid_t(maker), 0) == 0 || errno == EPERM);
}

void syncFolder(const QString& path)
{
    // A name is an entry of the folder, so syncing the file alone does not make a new name
    // durable.
    const int fd =
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

QString reserveTemporaryFile(const QString& path)
{
    QTemporaryFile file(path + kTemporaryMark + QString::number(::getpid()) + QStringLiteral("-XXXXXX"));
    // The file must outlive this object: with automatic removal on, the destructor would delete
    // the name just reserved.
    file.setAutoRemove(false);
    return file.open() ? file.fileName() : QString();
}

bool publishFile(const QString& temporary, const QString& path, bool replace)
{
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(path);
    // The mask is read by setting it, so it is put back at once. A temporary file starts out
    // private to its user; with a mask of 022 it becomes 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(from.constData(), 0666 & ~mask);
    // rename() replaces an existing file in one step, while link() refuses a taken name with
    // EEXIST. In the last branch errno is tested first, before exists() can change it.
    if (replace) {
        if (::rename(from.constData(), to.constData()) != 0)
            return false;
    } else if (::link(from.constData(), to.constData()) == 0) {
        // A hard link takes the name only while it is free.
        QFile::remove(temporary);
    } else if (errno == EEXIST || QFileInfo::exists(path) || ::rename(from.constData(), to.constData()) != 0) {
        // (a file system without hard links: renamed if the name is still free)
        return false;
    }
    syncFolder(path);
    return true;
}

void removeLeftoverFiles(const QString& path)
{
    const QFileInfo info(path);
    const QString beginning = info.fileName() + kTemporaryMark;
    // Names are compared as they are: a name filter would start a regular
    // expression engine, a cost no start-up needs.
    QDirIterator names(info.absolutePath(), QDir::Files | QDir::Hidden);
    while (names.hasNext()) {
        const QFileInfo leftover(names.next());
        // This process counts as a running maker too, so another temporary file it is still
        // writing for the same path is kept.
        if (leftover.fileName().startsWith(beginning) && !leftover.isSymLink()
            && !inTheMaking(leftover.fileName().mid(beginning.size())))
            QFile::remove(leftover.absoluteFilePath());
    }
}

QString faultText(FileFault fault)
{
    switch (fault) {
    case FileFault::PermissionDenied:
        return QStringLiteral("permesso negato");
    case FileFault::Gone:
        return QStringLiteral("il file non si trova più");
    case FileFault::Busy:
        return QStringLiteral("occupato da un altro programma");
    case FileFault::DiskFull:
        return QStringLiteral("il disco è pieno");
    case FileFault::FileReadOnly:
        return QStringLiteral("il file è di sola lettura");
    case FileFault::FolderReadOnly:
        return QStringLiteral("la cartella è di sola lettura");
    case FileFault::Damaged:
        return QStringLiteral("il file è danneggiato");
    case FileFault::FolderGone:
        return QStringLiteral("la cartella non si trova più");
    case FileFault::DiskError:
        return QStringLiteral("errore di lettura o scrittura sul disco");
    case FileFault::TooLarge:
        return QStringLiteral("il file supera la dimensione consentita");
    case FileFault::NotAFile:
        return QStringLiteral("non è un file");
    }
    return {};
}

QString reasonFromFileSystem(const QString& path, bool forWriting)
{
    const QByteArray file = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    struct stat st {};
    if (::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return faultText(FileFault::FolderGone);
    const bool folderWritable = ::access(folder.constData(), W_OK | X_OK) == 0;
    if (::stat(file.constData(), &st) != 0) {
        if (errno != ENOENT)
            return faultText(FileFault::PermissionDenied);  // the folder cannot be searched
        if (!forWriting)
            return faultText(FileFault::Gone);
        // A missing file is no obstacle to writing as long as the folder lets one be made.
        return folderWritable ? QString() : faultText(FileFault::FolderReadOnly);
    }
    if (S_ISDIR(st.st_mode))
        return faultText(FileFault::NotAFile);
    if (::access(file.constData(), R_OK) != 0)
        return faultText(FileFault::PermissionDenied);
    if (forWriting && ::access(file.constData(), W_OK) != 0)
        return faultText(FileFault::FileReadOnly);
    if (forWriting && !folderWritable)
        return faultText(FileFault::FolderReadOnly);
    return {};
}

QString reasonOfError(int error, const QString& path)
{
    switch (error) {
    case EACCES:
    case EPERM: {
        const QString seen = reasonFromFileSystem(path, true);
        return seen.isEmpty() ? faultText(FileFault::PermissionDenied) : seen;
    }
    case EROFS:
        return faultText(QFileInfo::exists(path) ? FileFault::FileReadOnly : FileFault::FolderReadOnly);
    case ENOENT:
    case ENOTDIR: {
        // Asked as for reading: asked as for writing, a missing file in a read-only folder would
        // be blamed on the folder.
        const QString seen = reasonFromFileSystem(path, false);
        return seen.isEmpty() ? faultText(FileFault::Gone) : seen;
    }
    case ENOSPC:
    case EDQUOT:
        return faultText(FileFault::DiskFull);
    case EFBIG:
        return faultText(FileFault::TooLarge);
    case EISDIR:
        return faultText(FileFault::NotAFile);
    case EBUSY:
    case ETXTBSY:
        return faultText(FileFault::Busy);
    default:
        return faultText(FileFault::DiskError);
    }
}

WholeFile::WholeFile(const QString& path) : path_(path)
{
    removeLeftoverFiles(path_);
    temporary_ = reserveTemporaryFile(path_);
    if (temporary_.isEmpty()) {
        const QString seen = reasonFromFileSystem(path_, true);
        reason_ = seen.isEmpty() ? faultText(FileFault::FolderReadOnly) : seen;
        return;
    }
    fd_ = ::open(QFile::encodeName(temporary_).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0)
        fail(reasonOfError(errno, path_));
}

WholeFile::~WholeFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!temporary_.isEmpty())
        QFile::remove(temporary_);
}

void WholeFile::fail(const QString& reason)
{
    if (reason_.isEmpty())
        reason_ = reason;
}

bool WholeFile::write(const QByteArray& bytes)
{
    if (!reason_.isEmpty())
        return false;
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        // write() may take fewer bytes than asked: if 4096 of 10000 are taken, the next round
        // starts 4096 further on with 5904 left. An interrupted call is repeated.
        const ssize_t n = ::write(fd_, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(n < 0 ? reasonOfError(errno, path_) : faultText(FileFault::DiskFull));
            return false;
        }
        data += n;
        left -= n;
        written_ += n;
    }
    return true;
}

// Call it once, after the last write(). Sync and size check come before the name is given, so that
// an incomplete file does not replace the old one. After an earlier failure the descriptor is
// still closed, and that first reason is returned.
QString WholeFile::finish()
{
    if (reason_.isEmpty()) {
        struct stat st {};
        if (::fsync(fd_) != 0)
            fail(reasonOfError(errno, path_));
        else if (::fstat(fd_, &st) != 0 || st.st_size != written_)
            fail(faultText(FileFault::DiskError));
    }
    if (fd_ >= 0 && ::close(fd_) != 0)
        fail(reasonOfError(errno, path_));
    // Keeps the destructor from closing the same descriptor again.
    fd_ = -1;
    if (reason_.isEmpty() && !publishFile(temporary_, path_, true))
        fail(reasonOfError(errno, path_));
    if (reason_.isEmpty())
        temporary_.clear();  // it is the file now
    return reason_;
}
