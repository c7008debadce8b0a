#include "storefile.h"

#include "core/files.h"
#include "jet/jetimport.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

bool hasContent(const QString& path)
{
    struct stat st {};
    return ::stat(native(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// SQLite's rollback journal beside the file: the file is an SQLite file in
// the middle of a save, whose first page may not be written yet.
bool hasRollbackJournal(const QString& path)
{
    static const unsigned char magic[] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    const int fd = ::open(native(path + QStringLiteral("-journal")).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    unsigned char first[sizeof magic] = {};
    const bool found = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
                       && ::pread(fd, first, sizeof first, 0) == ssize_t(sizeof first)
                       && std::memcmp(first, magic, sizeof magic) == 0;
    ::close(fd);
    return found;
}

}  // namespace

StoreFileKind classifyStoreFile(const QString& path)
{
    const QByteArray name = native(path);
    struct stat st {};
    // A link is followed: a link to a regular file is that file.
    if (::stat(name.constData(), &st) != 0)
        return errno == ENOENT ? StoreFileKind::Missing : StoreFileKind::Unreadable;
    if (!S_ISREG(st.st_mode))
        return StoreFileKind::NotAFile;
    // Not blocking even if the name was changed into a FIFO since.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return StoreFileKind::Unreadable;
    StoreFileKind kind = StoreFileKind::Foreign;
    if (::fstat(fd, &st) != 0) {
        kind = StoreFileKind::Unreadable;
    } else if (!S_ISREG(st.st_mode)) {
        kind = StoreFileKind::NotAFile;
    } else if (st.st_size == 0) {
        kind = StoreFileKind::Empty;
    } else {
        static const char header[] = "SQLite format 3";  // with its ending zero: 16 bytes
        char first[0x15] = {};  // enough for SQLite's header and for Access's engine and version
        const ssize_t got = ::pread(fd, first, sizeof first, 0);
        if (got < 0)
            kind = StoreFileKind::Unreadable;
        else if ((got >= ssize_t(sizeof header) && std::memcmp(first, header, sizeof header) == 0)
                 || hasRollbackJournal(path))
            kind = StoreFileKind::Sqlite;
        else if (jet::engineOf(QByteArray(first, int(got))))
            kind = StoreFileKind::Access;
    }
    ::close(fd);
    return kind;
}

bool needsRecovery(const QString& path)
{
    return hasContent(path + QStringLiteral("-journal")) || hasContent(path + QStringLiteral("-wal"));
}

bool canWriteBeside(const QString& path)
{
    return ::access(native(path).constData(), W_OK) == 0
           && ::access(native(QFileInfo(path).absolutePath()).constData(), W_OK | X_OK) == 0;
}

bool createStoreFile(const QString& path, const std::function<bool(const QString& temporary)>& build)
{
    const QString temporary = reserveTemporaryFile(path);
    if (temporary.isEmpty())
        return false;
    // Journals of an earlier file under the name would be taken as this
    // file's: SQLite would roll them back into it.
    for (const char* ending : {"-journal", "-wal", "-shm"})
        QFile::remove(path + QString::fromLatin1(ending));
    if (build(temporary) && hasContent(temporary) && publishFile(temporary, path, false))
        return true;
    QFile::remove(temporary);
    QFile::remove(temporary + QStringLiteral("-journal"));
    return false;
}
