#include "files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// Windows takes names in UTF-16 with its own separators: any letter of a
// user's name (C:\Users\Niccolò) reaches the file system unchanged.
std::wstring native(const QString& path) { return QDir::toNativeSeparators(path).toStdWString(); }

// The errno of a failed Windows call, for the one wording of each cause.
int errnoOf(DWORD error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EBUSY;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return EEXIST;
    default:
        return EIO;
    }
}

using FileStatus = struct _stat64;
int statusOf(const QString& path, FileStatus* st) { return ::_wstat64(native(path).c_str(), st); }
// Windows' C library tells a file that may only be read by its attribute; a
// folder's it does not know, so a folder that refuses a file shows as
// "permesso negato" when the file is made.
bool mayRead(const QString& path) { return ::_waccess(native(path).c_str(), 4) == 0; }
bool mayWrite(const QString& path) { return ::_waccess(native(path).c_str(), 2) == 0; }
bool folderMayTakeFiles(const QString& folder) { return mayWrite(folder); }
qint64 processId() { return qint64(::_getpid()); }
// The calls on a file descriptor, by Windows' C library: _commit is its fsync.
qint64 writeSome(int fd, const char* data, qint64 size)
{
    return ::_write(fd, data, unsigned(qMin<qint64>(size, 1 << 30)));
}
int syncFile(int fd) { return ::_commit(fd); }
int closeFile(int fd) { return ::_close(fd); }
bool sizeIs(int fd, qint64 size)
{
    FileStatus st{};
    return ::_fstat64(fd, &st) == 0 && st.st_size == size;
}
#else
using FileStatus = struct stat;
int statusOf(const QString& path, FileStatus* st) { return ::stat(QFile::encodeName(path).constData(), st); }
bool mayRead(const QString& path) { return ::access(QFile::encodeName(path).constData(), R_OK) == 0; }
bool mayWrite(const QString& path) { return ::access(QFile::encodeName(path).constData(), W_OK) == 0; }
bool folderMayTakeFiles(const QString& folder)
{
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}
qint64 processId() { return qint64(::getpid()); }
qint64 writeSome(int fd, const char* data, qint64 size) { return qint64(::write(fd, data, size_t(size))); }
int syncFile(int fd) { return ::fsync(fd); }
int closeFile(int fd) { return ::close(fd); }
bool sizeIs(int fd, qint64 size)
{
    FileStatus st{};
    return ::fstat(fd, &st) == 0 && st.st_size == size;
}
#endif

// The mark between a final name and the rest of its temporary name: the id
// of the process that makes it and a random part. Files that SQLite keeps
// beside a temporary file carry the same beginning.
const QString kTemporaryMark = QStringLiteral(".velmora-");

// Whether a temporary file may still be in the making: its maker, named in
// it, is a process that runs. (A process id used again keeps a leftover
// until that process ends, no longer.)
bool inTheMaking(const QString& rest)
{
    const qsizetype dash = rest.indexOf(QLatin1Char('-'));
    bool number = false;
    const qint64 maker = dash > 0 ? rest.left(dash).toLongLong(&number) : 0;
    if (!number || maker <= 0)
        return false;
#ifdef _WIN32
    // A process that has ended but whose handle someone still holds is
    // found too: it is running only while it has no exit code.
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(maker));
    if (!process)
        return ::GetLastError() == ERROR_ACCESS_DENIED;  // another user's process
    DWORD code = 0;
    const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    ::CloseHandle(process);
    return running;
#else
    return ::kill(pid_t(maker), 0) == 0 || errno == EPERM;
#endif
}

#ifndef _WIN32
void syncFolder(const QString& path)
{
    const int fd =
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
#endif

}  // namespace

QString reserveTemporaryFile(const QString& path)
{
    QTemporaryFile file(path + kTemporaryMark + QString::number(processId()) + QStringLiteral("-XXXXXX"));
    file.setAutoRemove(false);
    return file.open() ? file.fileName() : QString();
}

bool publishFile(const QString& temporary, const QString& path, bool replace)
{
#ifdef _WIN32
    // One rename, written through to the disk before it returns; without
    // leave to replace it fails while the name is taken. A new file takes
    // the permissions of its folder, as every file made on Windows does.
    const DWORD how = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!::MoveFileExW(native(temporary).c_str(), native(path).c_str(), how)) {
        errno = errnoOf(::GetLastError());
        return false;
    }
    return true;
#else
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(path);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(from.constData(), 0666 & ~mask);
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
#endif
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
    const QString folder = QFileInfo(path).absolutePath();
    FileStatus st{};
    if (statusOf(folder, &st) != 0 || !S_ISDIR(st.st_mode))
        return faultText(FileFault::FolderGone);
    const bool folderWritable = folderMayTakeFiles(folder);
    if (statusOf(path, &st) != 0) {
        if (errno != ENOENT)
            return faultText(FileFault::PermissionDenied);  // the folder cannot be searched
        if (!forWriting)
            return faultText(FileFault::Gone);
        return folderWritable ? QString() : faultText(FileFault::FolderReadOnly);
    }
    if (S_ISDIR(st.st_mode))
        return faultText(FileFault::NotAFile);
    if (!mayRead(path))
        return faultText(FileFault::PermissionDenied);
    if (forWriting && !mayWrite(path))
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
        const QString seen = reasonFromFileSystem(path, false);
        return seen.isEmpty() ? faultText(FileFault::Gone) : seen;
    }
    case ENOSPC:
#ifdef EDQUOT  // (no quotas in Windows' C library)
    case EDQUOT:
#endif
        return faultText(FileFault::DiskFull);
    case EFBIG:
        return faultText(FileFault::TooLarge);
    case EISDIR:
        return faultText(FileFault::NotAFile);
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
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
#ifdef _WIN32
    fd_ = ::_wopen(native(temporary_).c_str(), _O_WRONLY | _O_TRUNC | _O_BINARY | _O_NOINHERIT);
#else
    fd_ = ::open(QFile::encodeName(temporary_).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
#endif
    if (fd_ < 0)
        fail(reasonOfError(errno, path_));
}

WholeFile::~WholeFile()
{
    if (fd_ >= 0)
        closeFile(fd_);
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
        const qint64 n = writeSome(fd_, data, left);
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

QString WholeFile::finish()
{
    if (reason_.isEmpty()) {
        if (syncFile(fd_) != 0)
            fail(reasonOfError(errno, path_));
        else if (!sizeIs(fd_, written_))
            fail(faultText(FileFault::DiskError));
    }
    if (fd_ >= 0 && closeFile(fd_) != 0)
        fail(reasonOfError(errno, path_));
    fd_ = -1;
    if (reason_.isEmpty() && !publishFile(temporary_, path_, true))
        fail(reasonOfError(errno, path_));
    if (reason_.isEmpty())
        temporary_.clear();  // it is the file now
    return reason_;
}
