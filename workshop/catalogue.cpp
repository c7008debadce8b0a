/*
 * Pairs local record stores with their server tables and moves rows between the SQLite files and
 * the sync. catalogueTables returns a function that builds a new StoreSide per store on every
 * call. A side keeps only the path, the table name and the column list; read and write each
 * classify the file first and open a connection of their own that ends with the call. Rows are
 * known by rowid and values by position, so the order of the column list ties the queries, the
 * rows and the server layout together.
 */
#include "workshop/catalogue.h"

#include "storage/sqlitefile.h"
#include "storage/storefile.h"
#include "sync/schema.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <sys/stat.h>

namespace {

// The server's name of each store's table.
const std::pair<const char*, const char*> kServerTables[] = {
    {"maschine.mdb", "macchine"},
    {"walzen.mdb", "rulli"},
    {"test.mdb", "archimetri"},
};

QString connectionName()
{
    // The counter is atomic, so threads asking at the same moment get different names: "officina
    // store 1", then "officina store 2". Qt would replace a connection already registered under a
    // reused name.
    static std::atomic<int> serial{0};
    return QStringLiteral("officina store %1").arg(++serial);
}

QString reasonOf(const QSqlError& error, const QString& path)
{
    return sqliteReason(error, path, QStringLiteral("il file non può essere usato"));
}

// A connection to the store, closed and let go of with the object.
class Connection {
public:
    explicit Connection(const QString& path) : name_(connectionName())
    {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db_.setDatabaseName(path);
        db_.setConnectOptions(storeConnectOptions());
    }
    // The order matters: the handle is closed and reset before its name is removed, because Qt
    // counts a connection as in use while a copy of it lives. Queries must be gone by then too, so
    // read and write declare theirs after the Connection.
    ~Connection()
    {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase& db() { return db_; }

private:
    QString name_;
    QSqlDatabase db_;
};

// Whether the file has any table at all (a store still to be set up has none).
bool hasTables(QSqlDatabase& db)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' LIMIT 1")) && q.next();
}

bool hasTable(QSqlDatabase& db, const QString& table)
{
    // SQLite itself ignores ASCII case in table names, so the lookup does as well: a table stored
    // as "Lotti" is found when asked for as "lotti", and write does not take it for missing.
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"));
    q.addBindValue(table);
    return q.exec() && q.next();
}

}  // namespace

// The result follows the order of recordStoreShapes. A shape whose file has no entry in
// kServerTables is left out.
std::vector<CatalogueStore> catalogueStores()
{
    std::vector<CatalogueStore> stores;
    for (const StoreShape& shape : recordStoreShapes())
        for (const auto& [file, server] : kServerTables)
            if (shape.file == QLatin1String(file))
                stores.push_back({QString::fromLatin1(server), shape.file, shape.table, shape.columns});
    return stores;
}

SyncedTables catalogueTables(const QString& folder)
{
    const std::vector<CatalogueStore> stores = catalogueStores();
    // The folder and the stores are captured by value, so the function can be called long after
    // this one has returned.
    return [folder, stores] {
        std::vector<SyncedTable> tables;
        for (const CatalogueStore& s : stores) {
            // The store's columns, in its order, with the server's limits.
            const TableLayout server = serverTable(s.server);
            // The copy keeps everything else the server says of the table; only the columns are
            // rebuilt. Row values carry no names, so the layout has to list its columns in the
            // store's order, whatever order the server uses.
            TableLayout layout = server;
            layout.columns.clear();
            for (const QString& c : s.columns)
                for (const ColumnLayout& known : server.columns)
                    if (known.name == c)
                        layout.columns.push_back(known);
            tables.push_back({layout,
                              std::make_unique<StoreSide>(QDir(folder).absoluteFilePath(s.file), s.table, s.columns),
                              {},
                              {}});
        }
        return tables;
    };
}

StoreSide::StoreSide(const QString& path, const QString& table, const QStringList& columns)
    : path_(path), table_(table), columns_(columns)
{
}

QByteArray StoreSide::stamp() { return sqliteFileStamp(path_); }

LocalRead StoreSide::read()
{
    LocalRead result;
    switch (classifyStoreFile(path_)) {
    case StoreFileKind::Missing:
    case StoreFileKind::Empty:
        // No file, or an empty one, is a usable store without rows rather than a failure.
        result.usable = true;
        return result;
    case StoreFileKind::Sqlite:
        break;
    case StoreFileKind::Access:
        result.reason = QStringLiteral("l'archivio di Access viene importato all'apertura del suo dialogo");
        return result;
    default:
        result.reason = QStringLiteral("il file non è un archivio valido");
        return result;
    }
    Connection c(path_);
    if (!c.db().open()) {
        result.reason = reasonOf(c.db().lastError(), path_);
        return result;
    }
    QStringList names;
    for (const QString& column : columns_)
        names << sqlName(column);
    QSqlQuery q(c.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid")
                    .arg(names.join(QStringLiteral(", ")), sqlName(table_)))) {
        // The query also fails on a database without tables, so that case is told apart before the
        // failure is reported. hasTables runs a query of its own, which leaves the error in q for
        // the reason below.
        if (!hasTables(c.db())) {
            result.usable = true;  // a store still to be set up
            return result;
        }
        result.reason = reasonOf(q.lastError(), path_);
        return result;
    }
    while (q.next()) {
        LocalRow row;
        row.key = q.value(0).toLongLong();
        // Column 0 of the result is the rowid, so the store's column i is found at i + 1.
        for (int i = 0; i < columns_.size(); ++i)
            row.values << q.value(i + 1);
        result.rows.push_back(std::move(row));
    }
    result.usable = true;
    return result;
}

LocalOutcome StoreSide::write(const std::vector<LocalChange>& changes)
{
    LocalOutcome outcome;
    switch (classifyStoreFile(path_)) {
    case StoreFileKind::Missing: {
        // Made whole, as a dialog makes it; a dialog that made it meanwhile
        // is as good.
        const QString making = connectionName();
        createStoreFile(path_, [&](const QString& temporary) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), making);
            db.setDatabaseName(temporary);
            const bool ok = db.open() && makeStoreTable(db, table_, columns_);
            db.close();
            return ok;
        });
        // The handle inside the callback is gone once the callback returns, so the name can be
        // removed here. It is made outside the callback because both places need it.
        QSqlDatabase::removeDatabase(making);
        if (classifyStoreFile(path_) != StoreFileKind::Sqlite) {
            outcome.reason = QStringLiteral("l'archivio non può essere creato nella cartella di lavoro");
            return outcome;
        }
        break;
    }
    // An empty file goes on as it is; its table is made inside the transaction below.
    case StoreFileKind::Empty:
    case StoreFileKind::Sqlite:
        break;
    // An Access file ends here as well, so it is refused without being opened.
    default:
        outcome.reason = QStringLiteral("il file non è un archivio valido");
        return outcome;
    }
    Connection c(path_);
    QSqlDatabase& db = c.db();
    if (!db.open()) {
        outcome.reason = reasonOf(db.lastError(), path_);
        return outcome;
    }
    QStringList names, marks, assignments, held;
    for (const QString& column : columns_) {
        names << sqlName(column);
        marks << QStringLiteral("?");
        assignments << sqlName(column) + QStringLiteral(" = ?");
        held << sqlName(column) + QStringLiteral(" IS ?");
    }
    const QString table = sqlName(table_);
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    // The row is changed only if it still holds the expected values. IS is used because "= NULL"
    // matches nothing in SQL, while "IS NULL" finds a null. With columns a and b the statement
    // reads "SET a = ?, b = ? WHERE rowid = ? AND a IS ? AND b IS ?", so the values are bound
    // first, then the key, then the expected values.
    const QString update = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ? AND %3")
                               .arg(table, assignments.join(QStringLiteral(", ")), held.join(QStringLiteral(" AND ")));
    const QString remove =
        QStringLiteral("DELETE FROM %1 WHERE rowid = ? AND %2").arg(table, held.join(QStringLiteral(" AND ")));

    QSqlQuery q(db);
    const auto run = [&](const QString& statement, const QVariantList& values) {
        if (!q.prepare(statement))
            return false;
        for (const QVariant& v : values)
            q.addBindValue(v);
        return q.exec();
    };
    // IMMEDIATE takes the write lock at once. No other program can then alter the file between the
    // check for the table, the comparison with the expected values and the commit.
    bool ok = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
    // A store still to be set up gets its table in the same transaction; a
    // file with other tables is not the store.
    if (ok && !hasTable(db, table_) && (hasTables(db) || !makeStoreTable(db, table_, columns_))) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        outcome.reason = QStringLiteral("nel file manca la tabella \"%1\"").arg(table_);
        return outcome;
    }
    for (const LocalChange& change : changes) {
        if (!ok)
            break;
        // A row that is gone or differs from what was expected affects 0 rows: done stays false,
        // ok stays true and the remaining changes still run. Only a failed statement stops the
        // loop.
        bool done = false;
        qint64 key = 0;
        switch (change.kind) {
        case LocalChange::Kind::Insert:
            ok = run(insert, change.values);
            done = ok;
            key = q.lastInsertId().toLongLong();
            break;
        case LocalChange::Kind::Update:
            ok = run(update, QVariantList(change.values) << change.key << change.expected);
            done = ok && q.numRowsAffected() == 1;
            break;
        case LocalChange::Kind::Delete:
            ok = run(remove, QVariantList{change.key} << change.expected);
            done = ok && q.numRowsAffected() == 1;
            break;
        }
        outcome.done.push_back(done);
        outcome.keys.push_back(key);
    }
    if (ok)
        ok = q.exec(QStringLiteral("COMMIT"));
    if (!ok) {
        // The reason is read before the rollback, which runs on a separate query. Nothing of the
        // batch was kept, so the results gathered so far are dropped too; otherwise the caller
        // would see changes as done that were undone.
        outcome.reason = reasonOf(q.lastError(), path_);
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        outcome.done.clear();
        outcome.keys.clear();
        return outcome;
    }
    outcome.written = true;
    return outcome;
}
