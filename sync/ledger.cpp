/*
 * Keeps the bookkeeping of the sync in one SQLite file: for a synced table its mirror, its
 * arrivals and its deleted records, and beside them common tables for horizons, conflicts, notices
 * and rejected rows. open() comes first, then prepare() for a layout before other methods use that
 * layout's tables. Apart from makeFile() and rollback(), statements go through run() or the
 * caching repeat(), which throw LocalFailure on an SQL error; open() turns that into a text for
 * its caller. Methods made of several statements are whole only inside transaction(), which
 * forget() opens for itself.
 */
#include "sync/ledger.h"

#include "core/files.h"
#include "storage/sqlitefile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// In milliseconds: a statement that finds the file locked waits up to a second before it fails.
const QString kOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000");

// A table's name cannot be bound as a value, so these three go into the statement's text and must
// pass through sqlName().
QString mirrorTable(const TableLayout& layout) { return sqlName(QStringLiteral("specchio ") + layout.server); }
QString arrivalTable(const TableLayout& layout) { return sqlName(QStringLiteral("arrivi ") + layout.server); }
QString tombTable(const TableLayout& layout) { return sqlName(QStringLiteral("eliminati ") + layout.server); }

// The names come in the layout's order, and the value lists of records follow the same order.
// Reads and writes match values to columns by position alone.
QStringList columnNames(const TableLayout& layout)
{
    QStringList names;
    for (const ColumnLayout& c : layout.columns)
        names << sqlName(c.name);
    return names;
}

// For 3 this gives "?, ?, ?", for 0 an empty text.
QString marks(int n)
{
    QStringList m;
    for (int i = 0; i < n; ++i)
        m << QStringLiteral("?");
    return m.join(QStringLiteral(", "));
}

// Ids are compared as text in the tables, so what is stored and what is searched for must have
// this one form, without braces.
QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }

QString toJson(const QVariantList& values)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(values)).toJson(QJsonDocument::Compact));
}

// Text that is not a JSON array comes back as an empty list, without an error.
QVariantList fromJson(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).array().toVariantList(); }

// These run when the file is made and again at each open(), so each must do no harm when repeated;
// that is also how an existing file gains a table added here. The INSERT gives identita its single
// row, with 16 random bytes as 32 hex digits, and does nothing once a row is there.
const QStringList kTables = {
    QStringLiteral("CREATE TABLE IF NOT EXISTS officina (id TEXT NOT NULL)"),
    QStringLiteral("CREATE TABLE IF NOT EXISTS orizzonti (tabella TEXT PRIMARY KEY, xid INTEGER NOT NULL, "
                   "in_corso TEXT NOT NULL)"),
    QStringLiteral("CREATE TABLE IF NOT EXISTS conflitti (id INTEGER PRIMARY KEY, tabella TEXT NOT NULL, "
                   "uuid TEXT NOT NULL, chiave INTEGER NOT NULL, versione INTEGER NOT NULL, stazione TEXT, "
                   "qui TEXT NOT NULL, altrove TEXT NOT NULL, UNIQUE (tabella, uuid))"),
    QStringLiteral("CREATE TABLE IF NOT EXISTS avvisi (id INTEGER PRIMARY KEY, tabella TEXT NOT NULL, "
                   "tipo INTEGER NOT NULL, stazione TEXT, valori TEXT NOT NULL)"),
    QStringLiteral("CREATE TABLE IF NOT EXISTS identita (stazione TEXT NOT NULL DEFAULT '', archivio TEXT NOT NULL, "
                   "giornale TEXT NOT NULL DEFAULT '', cluster TEXT NOT NULL DEFAULT '')"),
    QStringLiteral("INSERT INTO identita (archivio) SELECT lower(hex(randomblob(16))) "
                   "WHERE NOT EXISTS (SELECT 1 FROM identita)"),
    QStringLiteral("CREATE TABLE IF NOT EXISTS scartati (tabella TEXT NOT NULL, uuid TEXT NOT NULL, "
                   "versione INTEGER NOT NULL, stazione TEXT, motivo TEXT NOT NULL, PRIMARY KEY (tabella, uuid))"),
    QStringLiteral("CREATE TABLE IF NOT EXISTS rifiutati (tabella TEXT NOT NULL, chiave INTEGER NOT NULL, "
                   "valori TEXT NOT NULL, motivo TEXT NOT NULL, PRIMARY KEY (tabella, chiave))"),
};

}  // namespace

// No file is touched and no connection made before open().
Ledger::Ledger(const QString& path, const QString& connection) : path_(path), connection_(connection) {}

Ledger::~Ledger()
{
    // The cached queries hold on to the connection, so they go before it is closed and removed.
    prepared_.clear();
    {
        // The handle lives in a block of its own because removeDatabase() wants no copy of it
        // left. The false keeps database() from opening the connection just to close it.
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

QSqlQuery Ledger::run(const QString& statement, const QVariantList& values)
{
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    // Rows are then not cached by the query: a caller can step through them once with next(), not
    // back.
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        throw LocalFailure{query.lastError().text()};
    for (const QVariant& v : values)
        query.addBindValue(v);
    if (!query.exec())
        throw LocalFailure{query.lastError().text()};
    return query;
}

// Keeps the prepared query under its statement's text and runs it again with new values, which
// spares SQLite the parsing. The reference points into the cache: read what is needed from it
// before the next repeat(), which may run the same query anew.
QSqlQuery& Ledger::repeat(const QString& statement, const QVariantList& values)
{
    auto found = prepared_.find(statement);
    if (found == prepared_.end()) {
        QSqlQuery query(QSqlDatabase::database(connection_, false));
        query.setForwardOnly(true);
        if (!query.prepare(statement))
            throw LocalFailure{query.lastError().text()};
        found = prepared_.insert(statement, query);
    }
    QSqlQuery& query = found.value();
    // Binding by position replaces the values of the previous run, so the list must have one value
    // for each mark of the statement.
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    if (!query.exec())
        throw LocalFailure{query.lastError().text()};
    return query;
}

// Made under a temporary name and given its name when whole.
QString Ledger::makeFile()
{
    const QString temporary = reserveTemporaryFile(path_);
    if (temporary.isEmpty())
        return QStringLiteral("la cartella di lavoro non può essere scritta");
    bool made = false;
    // A connection of its own, so that it can be closed and removed before the file takes its
    // final name.
    const QString making = connection_ + QStringLiteral(" new");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), making);
        db.setDatabaseName(temporary);
        made = db.open();
        // After the first failure the && skips the remaining statements. The query is a temporary
        // that ends with its line, so none outlives the connection.
        for (const QString& statement : kTables)
            made = made && QSqlQuery(db).exec(statement);
        db.close();
    }
    QSqlDatabase::removeDatabase(making);
    if (made && publishFile(temporary, path_, false))
        return {};
    // Reached when the making failed and also when the finished file could not take its name.
    discardSqliteFile(temporary);
    return QStringLiteral("il file non può essere creato");
}

// Returns an empty text on success, otherwise the reason for the operator with the file's name in
// front.
QString Ledger::open()
{
    const QString named = QDir::toNativeSeparators(path_);
    removeLeftoverFiles(path_);
    switch (classifySqliteFile(path_)) {
    case SqliteFileKind::Missing:
        // A write-ahead log left beside a file deleted since is not the new
        // file's.
        QFile::remove(path_ + QStringLiteral("-wal"));
        QFile::remove(path_ + QStringLiteral("-shm"));
        if (const QString why = makeFile(); !why.isEmpty())
            return QStringLiteral("\"%1\": %2").arg(named, why);
        break;
    case SqliteFileKind::Sqlite:
    // A file of no bytes is accepted, since the statements of kTables below fill it like a new
    // one.
    case SqliteFileKind::Empty:
        break;
    default:
        return QStringLiteral("\"%1\" non è un archivio della sincronizzazione e non viene modificato").arg(named);
    }
    // On a second open() the connection already exists under its name and is taken up again rather
    // than added twice.
    QSqlDatabase db = QSqlDatabase::contains(connection_)
                          ? QSqlDatabase::database(connection_, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(path_);
    db.setConnectOptions(kOptions);
    if (!db.open())
        return QStringLiteral("\"%1\": %2").arg(named, db.lastError().text());
    try {
        // Written through a write-ahead log, synced at its checkpoints: a
        // kill loses nothing committed; a power loss may lose the last
        // transactions, which leaves the bookkeeping as before the steps
        // they recorded, mended by the next sync as after a kill. (On a file
        // system without shared memory the file stays in its rollback mode.)
        run(QStringLiteral("PRAGMA journal_mode = WAL"));
        run(QStringLiteral("PRAGMA synchronous = NORMAL"));
        // For a file just made this changes nothing; an empty or older one gets the tables it
        // lacks.
        for (const QString& statement : kTables)
            run(statement);
    } catch (const LocalFailure& failure) {
        db.close();
        return QStringLiteral("\"%1\": %2").arg(named, failure.reason);
    }
    return {};
}

// Creates the layout's three tables and widens those that exist. Columns are added but not
// removed, so a column the layout no longer names stays with its data.
void Ledger::prepare(const TableLayout& layout)
{
    QStringList values;
    for (const QString& c : columnNames(layout))
        values << c;
    // The leading comma belongs to the list, so a layout without columns still gives a valid
    // statement: columns a and b become ", a, b". They are declared without a type, so SQLite
    // stores the values as they are bound.
    const QString list = values.isEmpty() ? QString() : QStringLiteral(", ") + values.join(QStringLiteral(", "));
    // Version 0 marks a record not yet on the server. The key is UNIQUE but may be NULL, and
    // SQLite allows many NULLs in such a column, so several records can be without a local row at
    // once.
    run(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (uuid TEXT PRIMARY KEY, versione INTEGER NOT NULL, "
                       "chiave INTEGER UNIQUE%2)")
            .arg(mirrorTable(layout), list));
    run(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (uuid TEXT PRIMARY KEY, versione INTEGER NOT NULL, "
                       "eliminato INTEGER NOT NULL, stazione TEXT%2)")
            .arg(arrivalTable(layout), list));
    run(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (uuid TEXT PRIMARY KEY, versione INTEGER NOT NULL%2)")
            .arg(tombTable(layout), list));
    // The records not yet on the server, found without reading the others.
    run(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (uuid) WHERE versione = 0")
            .arg(sqlName(QStringLiteral("specchio ") + layout.server + QStringLiteral(" da inviare")),
                 mirrorTable(layout)));
    // Columns a newer program added to the table.
    for (const QString& table : {mirrorTable(layout), arrivalTable(layout), tombTable(layout)}) {
        // Field 1 of table_info is the column's name. SQLite does not tell column names apart by
        // case, so neither does the search below: adding "Raggio" beside "raggio" would fail. Rows
        // already there get NULL in a new column.
        QStringList present;
        QSqlQuery info = run(QStringLiteral("PRAGMA table_info(%1)").arg(table));
        while (info.next())
            present << info.value(1).toString();
        for (const ColumnLayout& c : layout.columns)
            if (!present.contains(c.name, Qt::CaseInsensitive))
                run(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, sqlName(c.name)));
    }
}

// IMMEDIATE takes the write lock at once, so a file locked by another program shows here and not
// halfway through the work. SQLite does not nest transactions: a second begin() inside one throws.
void Ledger::begin() { repeat(QStringLiteral("BEGIN IMMEDIATE")); }
void Ledger::commit() { repeat(QStringLiteral("COMMIT")); }

// Bypasses run() so that it does not throw: transaction() calls it while handling a failure, and
// that first failure is the one to pass on.
void Ledger::rollback() { QSqlQuery(QSqlDatabase::database(connection_, false)).exec(QStringLiteral("ROLLBACK")); }

void Ledger::transaction(const std::function<void()>& work)
{
    // Stands outside the try: when it fails, no transaction was started here and there is nothing
    // to roll back.
    begin();
    try {
        work();
        commit();
    } catch (...) {
        // A failed commit() also ends here, so the connection is not left inside an open
        // transaction.
        rollback();
        throw;
    }
}

QString Ledger::workshop()
{
    QSqlQuery query = run(QStringLiteral("SELECT id FROM officina"));
    // An empty text means that no workshop has been recorded yet; forget() is what records one.
    return query.next() ? query.value(0).toString() : QString();
}

// Clears what was learnt from the former workshop and ties the file to the new one in a single
// transaction, so a failure halfway leaves the old state whole. It cannot be called inside another
// transaction(), and the layouts must have been prepared, or their DELETE fails.
void Ledger::forget(const QString& workshop, const std::vector<TableLayout>& layouts)
{
    transaction([&] {
        run(QStringLiteral("DELETE FROM officina"));
        run(QStringLiteral("INSERT INTO officina (id) VALUES (?)"), {workshop});
        run(QStringLiteral("DELETE FROM orizzonti"));
        run(QStringLiteral("DELETE FROM conflitti"));
        run(QStringLiteral("DELETE FROM avvisi"));
        run(QStringLiteral("DELETE FROM scartati"));
        run(QStringLiteral("DELETE FROM rifiutati"));
        // The row is updated, not deleted, because setIdentity() needs it to exist. The archive
        // gets a fresh random id.
        run(QStringLiteral("UPDATE identita SET stazione = '', archivio = lower(hex(randomblob(16))), giornale = '', "
                           "cluster = ''"));
        for (const TableLayout& layout : layouts) {
            run(QStringLiteral("DELETE FROM %1").arg(mirrorTable(layout)));
            run(QStringLiteral("DELETE FROM %1").arg(arrivalTable(layout)));
            run(QStringLiteral("DELETE FROM %1").arg(tombTable(layout)));
        }
    });
}

LedgerIdentity Ledger::identity()
{
    QSqlQuery query = run(QStringLiteral("SELECT stazione, archivio, giornale, cluster FROM identita"));
    LedgerIdentity id;
    if (query.next())
        id = {query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
              query.value(3).toString()};
    return id;
}

void Ledger::setIdentity(const LedgerIdentity& id)
{
    // An UPDATE without a WHERE: it relies on the one row that kTables puts in and would change
    // nothing in an empty table.
    run(QStringLiteral("UPDATE identita SET stazione = ?, archivio = ?, giornale = ?, cluster = ?"),
        {id.station, id.archive, id.journal, id.cluster});
}

// With the rows gone, horizon() returns a default Horizon for each table.
void Ledger::resetHorizons() { run(QStringLiteral("DELETE FROM orizzonti")); }

Horizon Ledger::horizon(const TableLayout& layout)
{
    QSqlQuery query = run(QStringLiteral("SELECT xid, in_corso FROM orizzonti WHERE tabella = ?"), {layout.server});
    Horizon h;
    if (query.next()) {
        h.next = query.value(0).toLongLong();
        h.running = query.value(1).toString();
    }
    return h;
}

void Ledger::setHorizon(const TableLayout& layout, const Horizon& h)
{
    repeat(QStringLiteral("INSERT OR REPLACE INTO orizzonti (tabella, xid, in_corso) VALUES (?, ?, ?)"),
           {layout.server, h.next, h.running});
}

// The condition goes into the statement as it stands, so it must be the program's own text, with ?
// marks for the values. An empty condition reads the whole mirror.
std::vector<Mirrored> Ledger::mirrorWhere(const TableLayout& layout, const QString& condition,
                                          const QVariantList& values)
{
    const QStringList names = columnNames(layout);
    QSqlQuery query =
        run(QStringLiteral("SELECT uuid, versione, chiave%1 FROM %2%3")
                .arg(names.isEmpty() ? QString() : QStringLiteral(", ") + names.join(QStringLiteral(", ")),
                     mirrorTable(layout), condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition),
            values);
    std::vector<Mirrored> rows;
    while (query.next()) {
        Mirrored m;
        m.id = QUuid::fromString(query.value(0).toString());
        m.version = query.value(1).toLongLong();
        // A NULL read as a number would give 0, which looks like a key; the field is left unset
        // instead.
        if (!query.value(2).isNull())
            m.key = query.value(2).toLongLong();
        // The layout's columns start at 3, after uuid, versione and chiave.
        for (int c = 0; c < names.size(); ++c)
            m.values << query.value(3 + c);
        rows.push_back(std::move(m));
    }
    // next() returns false at the end and on an error alike. Without this check a mirror read
    // halfway would pass for a complete one.
    if (query.lastError().type() != QSqlError::NoError)
        throw LocalFailure{query.lastError().text()};
    return rows;
}

std::vector<Mirrored> Ledger::mirror(const TableLayout& layout) { return mirrorWhere(layout, {}); }

namespace {

// Values in lists of at most a few hundred, for "IN (?, ...)".
std::vector<QVariantList> inLists(const QVariantList& values)
{
    // SQLite limits the marks of one statement. 600 values become lists of 250, 250 and 100; no
    // values give no list, and so no query.
    constexpr int kList = 250;
    std::vector<QVariantList> lists;
    for (int first = 0; first < values.size(); first += kList)
        lists.push_back(values.mid(first, kList));
    return lists;
}

}  // namespace

// Rows come in the order SQLite finds them, not in that of the values, and a value without a
// record gives no row. A value given twice yields one row if both fall in the same list, two if
// they fall in different ones.
std::vector<Mirrored> Ledger::mirrorIn(const TableLayout& layout, const QString& column, const QVariantList& values)
{
    std::vector<Mirrored> rows;
    for (const QVariantList& list : inLists(values))
        for (Mirrored& m : mirrorWhere(layout, QStringLiteral("%1 IN (%2)").arg(column, marks(int(list.size()))), list))
            rows.push_back(std::move(m));
    return rows;
}

std::vector<Mirrored> Ledger::mirrorOf(const TableLayout& layout, const QList<QUuid>& ids)
{
    QVariantList values;
    for (const QUuid& id : ids)
        values << idText(id);
    return mirrorIn(layout, QStringLiteral("uuid"), values);
}

std::vector<Mirrored> Ledger::mirrorAt(const TableLayout& layout, const std::vector<qint64>& keys)
{
    QVariantList values;
    for (const qint64 key : keys)
        values << key;
    return mirrorIn(layout, QStringLiteral("chiave"), values);
}

// Records without a local row, among them those whose key putMirror() gave to another record.
std::vector<Mirrored> Ledger::unplaced(const TableLayout& layout)
{
    return mirrorWhere(layout, QStringLiteral("chiave IS NULL"));
}

std::vector<Mirrored> Ledger::unsent(const TableLayout& layout)
{
    // The same term as in the partial index made by prepare(), which is what lets SQLite use that
    // index here.
    return mirrorWhere(layout, QStringLiteral("versione = 0"));
}

void Ledger::putMirror(const TableLayout& layout, const Mirrored& row)
{
    const QStringList names = columnNames(layout);
    // A record without a key binds a typed null, which is stored as NULL. The values added next
    // must be one for each column: with two columns the statement has five marks.
    QVariantList values = {idText(row.id), row.version,
                           row.key ? QVariant(*row.key) : QVariant(QMetaType::fromType<qint64>())};
    values += row.values;
    // The key belongs to one record only: a record that takes over a local
    // row takes it from the one that had it.
    if (row.key)
        repeat(QStringLiteral("UPDATE %1 SET chiave = NULL WHERE chiave = ? AND uuid <> ?").arg(mirrorTable(layout)),
               {*row.key, idText(row.id)});
    // OR REPLACE deletes whatever row collides, by uuid or by chiave. Without the UPDATE before
    // it, the former holder of the key would disappear from the mirror instead of staying there
    // with no key.
    repeat(QStringLiteral("INSERT OR REPLACE INTO %1 (uuid, versione, chiave%2) VALUES (?, ?, ?%3)")
               .arg(mirrorTable(layout),
                    names.isEmpty() ? QString() : QStringLiteral(", ") + names.join(QStringLiteral(", ")),
                    names.isEmpty() ? QString() : QStringLiteral(", ") + marks(int(names.size()))),
           values);
}

void Ledger::dropMirror(const TableLayout& layout, const QUuid& id)
{
    repeat(QStringLiteral("DELETE FROM %1 WHERE uuid = ?").arg(mirrorTable(layout)), {idText(id)});
}

// Moves a record from the mirror to the deleted ones with its last values. These are two steps, so
// a caller that must not lose the record between them runs this inside a transaction.
void Ledger::bury(const TableLayout& layout, const QUuid& id, qint64 version, const QVariantList& values)
{
    dropMirror(layout, id);
    const QStringList names = columnNames(layout);
    QVariantList bound = {idText(id), version};
    bound += values;
    // A short list is filled up with NULLs and mid() below cuts a long one, so the count fits the
    // marks: with two columns and no values, the 2 bound values grow to 4.
    while (bound.size() < names.size() + 2)
        bound << QVariant();
    repeat(QStringLiteral("INSERT OR REPLACE INTO %1 (uuid, versione%2) VALUES (?, ?%3)")
               .arg(tombTable(layout),
                    names.isEmpty() ? QString() : QStringLiteral(", ") + names.join(QStringLiteral(", ")),
                    names.isEmpty() ? QString() : QStringLiteral(", ") + marks(int(names.size()))),
           bound.mid(0, names.size() + 2));
}

// What the server has seen: mirrored records with a version above 0 and the deleted ones, these
// marked by true. Records still to be sent are left out.
std::vector<Known> Ledger::known(const TableLayout& layout)
{
    std::vector<Known> rows;
    for (const Mirrored& m : mirrorWhere(layout, QStringLiteral("versione > 0")))
        rows.push_back({m.id, m.version, false, m.values});
    const QStringList names = columnNames(layout);
    QSqlQuery query =
        run(QStringLiteral("SELECT uuid, versione%1 FROM %2")
                .arg(names.isEmpty() ? QString() : QStringLiteral(", ") + names.join(QStringLiteral(", ")),
                     tombTable(layout)));
    while (query.next()) {
        Known k{QUuid::fromString(query.value(0).toString()), query.value(1).toLongLong(), true, {}};
        for (int c = 0; c < names.size(); ++c)
            k.values << query.value(2 + c);
        rows.push_back(std::move(k));
    }
    return rows;
}

qint64 Ledger::knownCount(const TableLayout& layout)
{
    // Counts the same two sets that known() lists, without loading them; a change to the
    // conditions of one belongs in the other too.
    QSqlQuery query = run(QStringLiteral("SELECT (SELECT count(*) FROM %1 WHERE versione > 0) + "
                                         "(SELECT count(*) FROM %2)")
                              .arg(mirrorTable(layout), tombTable(layout)));
    return query.next() ? query.value(0).toLongLong() : 0;
}

std::vector<Arrival> Ledger::arrivals(const TableLayout& layout)
{
    const QStringList names = columnNames(layout);
    // OR REPLACE gives a row a new rowid, so the order is that of the last writing: an arrival
    // replaced by a newer version comes after those already waiting.
    QSqlQuery query =
        run(QStringLiteral("SELECT uuid, versione, eliminato, stazione%1 FROM %2 ORDER BY rowid")
                .arg(names.isEmpty() ? QString() : QStringLiteral(", ") + names.join(QStringLiteral(", ")),
                     arrivalTable(layout)));
    std::vector<Arrival> rows;
    while (query.next()) {
        Arrival a;
        a.id = QUuid::fromString(query.value(0).toString());
        a.version = query.value(1).toLongLong();
        a.deleted = query.value(2).toBool();
        a.station = query.value(3).toString();
        for (int c = 0; c < names.size(); ++c)
            a.values << query.value(4 + c);
        rows.push_back(std::move(a));
    }
    return rows;
}

void Ledger::putArrival(const TableLayout& layout, const Arrival& a)
{
    const QStringList names = columnNames(layout);
    QSqlQuery& older =
        repeat(QStringLiteral("SELECT versione FROM %1 WHERE uuid = ?").arg(arrivalTable(layout)), {idText(a.id)});
    // An equal version counts as newer as well: with 7 stored, an arriving 6 or 7 is ignored and 8
    // replaces it.
    const bool newer = older.next() && older.value(0).toLongLong() >= a.version;
    // The SELECT stays in the cache and would remain open on its row; finish() ends it before the
    // same table is written.
    older.finish();
    if (newer)
        return;
    QVariantList values = {idText(a.id), a.version, a.deleted ? 1 : 0, a.station};
    values += a.values;
    repeat(QStringLiteral("INSERT OR REPLACE INTO %1 (uuid, versione, eliminato, stazione%2) VALUES (?, ?, ?, ?%3)")
               .arg(arrivalTable(layout),
                    names.isEmpty() ? QString() : QStringLiteral(", ") + names.join(QStringLiteral(", ")),
                    names.isEmpty() ? QString() : QStringLiteral(", ") + marks(int(names.size()))),
           values);
}

void Ledger::dropArrival(const TableLayout& layout, const QUuid& id)
{
    repeat(QStringLiteral("DELETE FROM %1 WHERE uuid = ?").arg(arrivalTable(layout)), {idText(id)});
}

namespace {

// Reads by position, in the order of kConflictColumns; the two change together.
Conflict conflictOf(const QSqlQuery& q)
{
    Conflict c;
    c.id = q.value(0).toLongLong();
    c.table = q.value(1).toString();
    c.uuid = QUuid::fromString(q.value(2).toString());
    c.key = q.value(3).toLongLong();
    c.version = q.value(4).toLongLong();
    c.station = q.value(5).toString();
    c.here = fromJson(q.value(6).toString());
    c.there = fromJson(q.value(7).toString());
    return c;
}

const QString kConflictColumns = QStringLiteral("id, tabella, uuid, chiave, versione, stazione, qui, altrove");

}  // namespace

std::vector<Conflict> Ledger::conflicts(const QString& table)
{
    // An empty table name asks for the conflicts of all tables. The ids rise, so the oldest comes
    // first.
    QSqlQuery query =
        table.isEmpty()
            ? run(QStringLiteral("SELECT %1 FROM conflitti ORDER BY id").arg(kConflictColumns))
            : run(QStringLiteral("SELECT %1 FROM conflitti WHERE tabella = ? ORDER BY id").arg(kConflictColumns),
                  {table});
    std::vector<Conflict> rows;
    while (query.next())
        rows.push_back(conflictOf(query));
    return rows;
}

std::optional<Conflict> Ledger::conflict(qint64 id)
{
    QSqlQuery query = run(QStringLiteral("SELECT %1 FROM conflitti WHERE id = ?").arg(kConflictColumns), {id});
    // No row is an ordinary answer here, for a conflict already dropped, and not a failure.
    if (!query.next())
        return std::nullopt;
    return conflictOf(query);
}

void Ledger::putConflict(const Conflict& c)
{
    // One list serves both statements: table and uuid stand last because the UPDATE has them in
    // its WHERE, and the INSERT names its columns in that same order.
    const QVariantList values = {c.key, c.version, c.station, toJson(c.here), toJson(c.there), c.table, idText(c.uuid)};
    QSqlQuery updated = run(QStringLiteral("UPDATE conflitti SET chiave = ?, versione = ?, stazione = ?, qui = ?, "
                                           "altrove = ? WHERE tabella = ? AND uuid = ?"),
                            values);
    // Updating first keeps the id of a known conflict, by which conflict() and dropConflict() find
    // it. A replacing insert would give it a new one.
    if (updated.numRowsAffected() > 0)
        return;
    run(QStringLiteral("INSERT INTO conflitti (chiave, versione, stazione, qui, altrove, tabella, uuid) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)"),
        values);
}

void Ledger::dropConflict(qint64 id) { run(QStringLiteral("DELETE FROM conflitti WHERE id = ?"), {id}); }

std::vector<Notice> Ledger::notices()
{
    QSqlQuery query = run(QStringLiteral("SELECT id, tabella, tipo, stazione, valori FROM avvisi ORDER BY id"));
    std::vector<Notice> rows;
    while (query.next()) {
        Notice n;
        n.id = query.value(0).toLongLong();
        n.table = query.value(1).toString();
        // 1 stands for Restored, as addNotice() writes it; other numbers read as KeptAsNew.
        n.kind = query.value(2).toInt() == 1 ? NoticeKind::Restored : NoticeKind::KeptAsNew;
        n.station = query.value(3).toString();
        n.values = fromJson(query.value(4).toString());
        rows.push_back(std::move(n));
    }
    return rows;
}

void Ledger::addNotice(const Notice& n)
{
    // The notice's own id is not used: SQLite assigns one, which notices() then returns.
    run(QStringLiteral("INSERT INTO avvisi (tabella, tipo, stazione, valori) VALUES (?, ?, ?, ?)"),
        {n.table, n.kind == NoticeKind::Restored ? 1 : 0, n.station, toJson(n.values)});
}

void Ledger::dropNotice(qint64 id) { run(QStringLiteral("DELETE FROM avvisi WHERE id = ?"), {id}); }

std::vector<SetAside> Ledger::setAside(const QString& table)
{
    // As with conflicts(), an empty name asks for all tables.
    QSqlQuery query =
        table.isEmpty()
            ? run(QStringLiteral("SELECT tabella, uuid, versione, stazione, motivo FROM scartati ORDER BY rowid"))
            : run(QStringLiteral("SELECT tabella, uuid, versione, stazione, motivo FROM scartati WHERE tabella = ? "
                                 "ORDER BY rowid"),
                  {table});
    std::vector<SetAside> rows;
    while (query.next())
        rows.push_back({query.value(0).toString(), QUuid::fromString(query.value(1).toString()),
                        query.value(2).toLongLong(), query.value(3).toString(), query.value(4).toString()});
    return rows;
}

void Ledger::putSetAside(const SetAside& row)
{
    // There is one row for a table and uuid, so a record set aside again keeps just its latest
    // version and reason.
    repeat(QStringLiteral("INSERT OR REPLACE INTO scartati (tabella, uuid, versione, stazione, motivo) "
                          "VALUES (?, ?, ?, ?, ?)"),
           {row.table, idText(row.id), row.version, row.station, row.reason});
}

void Ledger::dropSetAside(const QString& table, const QUuid& id)
{
    repeat(QStringLiteral("DELETE FROM scartati WHERE tabella = ? AND uuid = ?"), {table, idText(id)});
}

// Keyed by the local row's key, which is unique within a table, so no entry of the hash overwrites
// another.
QHash<qint64, std::pair<QVariantList, QString>> Ledger::refused(const TableLayout& layout)
{
    QSqlQuery query =
        run(QStringLiteral("SELECT chiave, valori, motivo FROM rifiutati WHERE tabella = ?"), {layout.server});
    QHash<qint64, std::pair<QVariantList, QString>> rows;
    while (query.next())
        rows.insert(query.value(0).toLongLong(), {fromJson(query.value(1).toString()), query.value(2).toString()});
    return rows;
}

void Ledger::putRefused(const TableLayout& layout, qint64 key, const QVariantList& values, const QString& reason)
{
    // A row refused again replaces its former entry, values and reason together.
    repeat(QStringLiteral("INSERT OR REPLACE INTO rifiutati (tabella, chiave, valori, motivo) VALUES (?, ?, ?, ?)"),
           {layout.server, key, toJson(values), reason});
}

void Ledger::dropRefused(const TableLayout& layout, qint64 key)
{
    repeat(QStringLiteral("DELETE FROM rifiutati WHERE tabella = ? AND chiave = ?"), {layout.server, key});
}
