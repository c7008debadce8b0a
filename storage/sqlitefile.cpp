#include "storage/sqlitefile.h"

#include "core/files.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QVariant>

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

SqliteFileKind classifySqliteFile(const QString& path, QByteArray* firstBytes)
{
    const QByteArray name = native(path);
    struct stat st {};
    // A link is followed: a link to a regular file is that file.
    if (::stat(name.constData(), &st) != 0)
        return errno == ENOENT ? SqliteFileKind::Missing : SqliteFileKind::Unreadable;
    if (!S_ISREG(st.st_mode))
        return SqliteFileKind::NotAFile;
    // Not blocking even if the name was changed into a FIFO since.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return SqliteFileKind::Unreadable;
    SqliteFileKind kind = SqliteFileKind::Other;
    if (::fstat(fd, &st) != 0) {
        kind = SqliteFileKind::Unreadable;
    } else if (!S_ISREG(st.st_mode)) {
        kind = SqliteFileKind::NotAFile;
    } else if (st.st_size == 0) {
        kind = SqliteFileKind::Empty;
    } else {
        static const char header[] = "SQLite format 3";  // with its ending zero: 16 bytes
        char first[0x15] = {};  // enough for SQLite's header and for Access's engine and version
        const ssize_t got = ::pread(fd, first, sizeof first, 0);
        if (got < 0)
            kind = SqliteFileKind::Unreadable;
        else if ((got >= ssize_t(sizeof header) && std::memcmp(first, header, sizeof header) == 0)
                 || hasRollbackJournal(path))
            kind = SqliteFileKind::Sqlite;
        else if (firstBytes)
            *firstBytes = QByteArray(first, int(got));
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

void discardSqliteFile(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

namespace {

int codeOf(const QSqlError& error) { return error.nativeErrorCode().toInt(); }

}  // namespace

bool isDamage(const QSqlError& error)
{
    const int code = codeOf(error) & 0xff;
    return code == 11 || code == 26;  // corrupt, not a database
}

bool isBusy(const QSqlError& error) { return (codeOf(error) & 0xff) == 5; }

QString sqliteReason(const QSqlError& error, const QString& path, const QString& otherwise, const QString& cannotUndo)
{
    const int code = codeOf(error);
    if (code == 776 && !cannotUndo.isEmpty())  // read-only, with a save cut short that cannot be rolled back
        return cannotUndo;
    if (code == 1032)  // read-only: the file was moved or removed while open
        return faultText(FileFault::Gone);
    if (isBusy(error))  // another connection holds the file; a conflict in our own (locked) is not another program
        return faultText(FileFault::Busy);
    if (isDamage(error))
        return faultText(FileFault::Damaged);
    const auto seen = [&](bool forWriting, FileFault fallback) {
        const QString reason = reasonFromFileSystem(path, forWriting);
        return reason.isEmpty() ? faultText(fallback) : reason;
    };
    switch (code & 0xff) {
    case 3:   // no permission
    case 23:  // not authorised
        return faultText(FileFault::PermissionDenied);
    case 8:  // read-only
        return seen(true, FileFault::FileReadOnly);
    case 10:  // input/output
        return seen(false, FileFault::DiskError);
    case 13:  // full
        return faultText(FileFault::DiskFull);
    case 14: {  // cannot open the file, or the journal beside it
        const QString reason = reasonFromFileSystem(path, false);
        return reason.isEmpty() ? seen(true, FileFault::PermissionDenied) : reason;
    }
    default:
        return otherwise;
    }
}

QString sqlName(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

QByteArray sqliteFileStamp(const QString& path)
{
    QByteArray mark;
    for (const QString& name : {path, path + QStringLiteral("-journal")}) {
        struct stat st {};
        if (::stat(QFile::encodeName(name).constData(), &st) != 0)
            continue;
        mark += QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino)) + ':'
                + QByteArray::number(qlonglong(st.st_size)) + ':' + QByteArray::number(qlonglong(st.st_mtim.tv_sec))
                + '.' + QByteArray::number(qlonglong(st.st_mtim.tv_nsec)) + ';';
    }
    // The header's file change counter, at offset 24.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char counter[4] = {};
        if (::pread(fd, counter, sizeof counter, 24) == qint64(sizeof counter))
            mark += QByteArray(counter, sizeof counter).toHex();
        ::close(fd);
    }
    return mark;
}
