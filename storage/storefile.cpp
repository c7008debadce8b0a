/*
 * Lists the tables the record stores need, tells what kind of file lies under a store's name, and
 * makes new store files. Classification relies on classifySqliteFile and examines the first bytes
 * only when that finds neither SQLite nor an empty file. A new store is built under a temporary
 * name and published once the build succeeds, so a failed build leaves no half-made store under
 * the real name.
 */
#include "storage/storefile.h"

#include "core/files.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

std::vector<StoreShape> recordStoreShapes()
{
    std::vector<StoreShape> shapes;
    for (const RecordStoreFile* s : {&kMachineStore, &kRollStore, &kArcMeterStore}) {
        StoreShape shape{QString::fromUtf8(s->file), QString::fromUtf8(s->table), {}};
        for (const char* column : s->columns)
            if (column)
                shape.columns << QString::fromUtf8(column);
        shapes.push_back(shape);
    }
    return shapes;
}

std::optional<QString> accessEngineOf(const QByteArray& firstBytes)
{
    // Bytes 0 to 3 are the signature, 4 to 19 the engine name and 20 the version, hence 21 bytes.
    // The explicit length 4 matters: without it the literal would end at its leading zero and
    // match every file.
    if (firstBytes.size() < 0x15 || !firstBytes.startsWith(QByteArray("\x00\x01\x00\x00", 4)))
        return std::nullopt;
    const QByteArray engine = firstBytes.mid(4, 16);
    if (engine != QByteArray("Standard Jet DB\0", 16) && engine != QByteArray("Standard ACE DB\0", 16))
        return std::nullopt;
    switch (static_cast<unsigned char>(firstBytes[0x14])) {
    case 0:
        return QStringLiteral("Jet 3");
    case 1:
        return QStringLiteral("Jet 4");
    default:
        return QStringLiteral("ACE");
    }
}

StoreFileKind classifyStoreFile(const QString& path)
{
    QByteArray first;
    switch (classifySqliteFile(path, &first)) {
    case SqliteFileKind::Missing:
        return StoreFileKind::Missing;
    case SqliteFileKind::Empty:
        return StoreFileKind::Empty;
    case SqliteFileKind::Sqlite:
        return StoreFileKind::Sqlite;
    case SqliteFileKind::Other:
        return accessEngineOf(first) ? StoreFileKind::Access : StoreFileKind::Foreign;
    case SqliteFileKind::NotAFile:
        return StoreFileKind::NotAFile;
    case SqliteFileKind::Unreadable:
        break;
    }
    return StoreFileKind::Unreadable;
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
    // A build that reports success but wrote nothing counts as failed, since an empty file would
    // classify as Empty.
    if (build(temporary) && QFileInfo(temporary).size() > 0 && publishFile(temporary, path, false))
        return true;
    discardSqliteFile(temporary);
    return false;
}

bool makeStoreTable(const QSqlDatabase& db, const QString& table, const QStringList& columns)
{
    QStringList definitions;
    for (const QString& c : columns)
        definitions << sqlName(c) + QStringLiteral(" REAL");
    QSqlQuery create(db);
    // An empty column list yields "()", which SQLite refuses, so the result is false.
    return create.exec(
        QStringLiteral("CREATE TABLE %1 (%2)").arg(sqlName(table), definitions.join(QStringLiteral(", "))));
}

// A locked file is retried for up to 1000 ms before SQLite reports it busy.
QString storeConnectOptions() { return QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000"); }
