#include "files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The mark between a final name and the random part of its temporary name.
// Files that SQLite keeps beside a temporary file carry the same beginning.
const QString kTemporaryMark = QStringLiteral(".velmora-");

void syncFolder(const QString& path)
{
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
    QTemporaryFile file(path + kTemporaryMark + QStringLiteral("XXXXXX"));
    file.setAutoRemove(false);
    return file.open() ? file.fileName() : QString();
}

bool publishFile(const QString& temporary, const QString& path, bool replace)
{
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
}

void removeLeftoverFiles(const QString& path)
{
    const QFileInfo info(path);
    const QString beginning = info.fileName() + kTemporaryMark;
    const QDir folder = info.absoluteDir();
    for (const QFileInfo& leftover : folder.entryInfoList({beginning + QLatin1Char('*')}, QDir::Files | QDir::Hidden))
        if (leftover.fileName().startsWith(beginning) && !leftover.isSymLink())
            QFile::remove(leftover.absoluteFilePath());
}
