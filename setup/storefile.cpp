/*
 * Tells what kind of file lies under a store's name, and makes new stores. Classifying relies on
 * the shared SQLite check and looks for a Jet engine only in files which that check calls Other. A
 * new store is filled by the caller's builder in a reserved temporary file and takes its real name
 * as the last step.
 */
#include "storefile.h"

#include "core/files.h"
#include "jet/jetimport.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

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
        return jet::engineOf(first) ? StoreFileKind::Access : StoreFileKind::Foreign;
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
    // An empty result counts as a failure even when the builder reports success. Publishing comes
    // last, so no half-built store appears under the name.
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
    // Columns a and b give "(a REAL, b REAL)", each name as sqlName() writes it. SQLite refuses an
    // empty column list, and the result is then false.
    return create.exec(
        QStringLiteral("CREATE TABLE %1 (%2)").arg(sqlName(table), definitions.join(QStringLiteral(", "))));
}

QString storeConnectOptions() { return QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000"); }
