/*
 * Keeps measured pieces in one SQLite file per folder, opened through Qt SQL when a call first
 * needs it. Every public call passes through openExisting(), which classifies the file, opens the
 * connection and checks the table; a journal found open is used at once, any other state is
 * examined again on the next call. Only record() lets a missing file be created; reading, counting
 * and removing leave it missing. Failures come back as texts for the operator, an empty text
 * meaning success, while pieces() and count() give nothing or 0. The pieces of a set-up are found
 * by whole-number keys, not by comparing measured doubles.
 */
#include "learn/journal.h"

#include "core/files.h"
#include "core/numbers.h"
#include "storage/sqlitefile.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

namespace {

const QString kTable = QStringLiteral("pezzi");

// The columns openExisting() insists on before it uses a table it finds. Columns beyond these do
// no harm, since the statements below name the ones they use; a column added to those statements
// belongs here as well.
const char* const kColumns[] = {
    "id",        "quando",           "materiale",        "interasse",    "rulli",         "qualita",
    "corda",     "spessore",         "raggio",           "impostazione", "misura",        "raggio_raggiunto",
    "rettifica", "chiave_materiale", "chiave_interasse", "chiave_rulli", "chiave_qualita"};

// Run one by one, in this order, by createFile() and setUp(), as the index needs its table. The
// index holds the four key columns and then id, so that the newest pieces of a set-up are read in
// order without sorting. The id is SQLite's row number without AUTOINCREMENT: once the newest
// piece is removed, the next one recorded may get the same id.
const char* const kSchema[] = {
    "CREATE TABLE pezzi ("
    " id INTEGER PRIMARY KEY,"
    " quando TEXT NOT NULL,"
    " materiale REAL NOT NULL, interasse REAL NOT NULL, rulli REAL NOT NULL, qualita TEXT NOT NULL,"
    " corda REAL, spessore REAL, raggio REAL, impostazione REAL,"
    " misura REAL NOT NULL, raggio_raggiunto REAL NOT NULL, rettifica REAL,"
    " chiave_materiale INTEGER NOT NULL, chiave_interasse INTEGER NOT NULL, chiave_rulli INTEGER NOT NULL,"
    " chiave_qualita TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS pezzi_attrezzaggio"
    " ON pezzi (chiave_materiale, chiave_interasse, chiave_rulli, chiave_qualita, id)",
    "PRAGMA user_version = 1",
};

// Another program holding the file is waited for this long, no longer.
const QString kOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000");

// The reason an SQLite error gives, in the operator's words.
QString reasonOf(const QSqlError& error)
{
    return sqliteReason(error,
                        {QStringLiteral("il file è di sola lettura"), QStringLiteral("il file non può essere aperto"),
                         QStringLiteral("il file non può essere usato (%1)")});
}

// A missing value is bound as a NULL of type double, which keeps it apart from a measured 0.
QVariant optional(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::Double)); }

std::optional<double> optionalOf(const QVariant& v)
{
    if (v.isNull())
        return std::nullopt;
    return v.toDouble();
}

// A text that is never NULL in the file, also when it is empty.
QVariant text(const QString& s) { return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s); }

QString withFile(const QString& path, const QString& reason)
{
    // Both places are filled by one arg() call: with two chained calls, a folder whose name
    // contains "%2" would have the reason put into its path.
    return QStringLiteral("archivio dei pezzi \"%1\": %2").arg(QDir::toNativeSeparators(path), reason);
}

}  // namespace

// Makes the key that groups pieces of one set-up. Each size becomes a whole count of
// ten-thousandths, so 12.5 gives 125000 and equal sizes compare exactly. All three must be above
// zero; otherwise failStep() is called before the key is filled. The grade is trimmed and
// case-folded, so " S235 " and "s235" share a key. Changing this rule would part new pieces from
// the keys already stored in the file.
SetupKey setupKeyOf(const QString& material, const QString& span, const QString& roll, const QString& grade)
{
    SetupKey key;
    const Fixed4 zero;
    const Fixed4 m = readFixed4(material), L = readFixed4(span), r = readFixed4(roll);
    if (!(m > zero) || !(L > zero) || !(r > zero))
        failStep();
    key.material = m.count();
    key.span = L.count();
    key.roll = r.count();
    key.grade = grade.trimmed().toCaseFolded();
    return key;
}

Journal::Journal(const QString& folder, QObject* parent)
    : QObject(parent), folder_(folder), path_(QDir(folder).absoluteFilePath(QString::fromLatin1(fileName())))
{
    // Qt finds connections by name across the whole program, and adding one under a name in use
    // replaces the earlier. The number keeps two journals apart, also on the same folder.
    static int made = 0;
    connection_ = QStringLiteral("journal %1").arg(++made);
}

Journal::~Journal()
{
    if (QSqlDatabase::contains(connection_)) {
        // The handle is a temporary that is gone at the end of this statement, since a connection
        // must have no handles left when it is removed. The false keeps Qt from opening the file
        // just to close it.
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }
}

// Tries the file again rather than repeating an old failure, so a cause removed meanwhile is
// noticed. A missing journal is no error and gives an empty text.
QString Journal::error()
{
    openExisting(false);
    return state_ == State::Unusable ? error_ : QString();
}

// Builds the journal under a temporary name and publishes it only when its whole schema is
// written, so that no other program meets a half-made file under the journal's name.
QString Journal::createFile()
{
    const QString temporary = reserveTemporaryFile(path_);
    if (temporary.isEmpty())
        return QStringLiteral("impossibile creare il file nella cartella di lavoro");
    const QString name = connection_ + QStringLiteral(" new");
    QString reason;
    {
        // The handle and the query live in this block only: both must be gone before
        // removeDatabase() below.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(temporary);
        if (!db.open()) {
            reason = reasonOf(db.lastError());
        } else {
            QSqlQuery query(db);
            for (const char* statement : kSchema)
                if (reason.isEmpty() && !query.exec(QString::fromLatin1(statement)))
                    reason = reasonOf(query.lastError());
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    // An empty file under the journal's name was left by a creation that did
    // not finish; the new journal takes its place. Another file that took the
    // name meanwhile is kept and used.
    const QFileInfo existing(path_);
    const bool replace = existing.isFile() && existing.size() == 0;
    // A failed publish counts as an error only when nothing stands under the journal's name. If
    // another program's file is there, openExisting() goes on to open it and checks its table like
    // any other. The temporary file is discarded in every case.
    if (reason.isEmpty() && !publishFile(temporary, path_, replace) && !QFileInfo::exists(path_))
        reason = QStringLiteral("impossibile creare il file nella cartella di lavoro");
    discardSqliteFile(temporary);
    return reason;
}

// A file of SQLite without any table is set up as an empty journal.
QString Journal::setUp()
{
    // One transaction holds the whole schema: when a statement fails, the rollback leaves the file
    // without tables, as it was found.
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return reasonOf(query.lastError());
    for (const char* statement : kSchema) {
        if (!query.exec(QString::fromLatin1(statement))) {
            const QString reason = reasonOf(query.lastError());
            query.exec(QStringLiteral("ROLLBACK"));
            return reason;
        }
    }
    if (!query.exec(QStringLiteral("COMMIT")))
        return reasonOf(query.lastError());
    return {};
}

// Brings the journal to Open, or tells why not: Missing when there is nothing to read and `create`
// is false, Unusable with error_ filled in. With `create` true it never returns Missing.
Journal::State Journal::openExisting(bool create)
{
    if (state_ == State::Open)
        return state_;
    // Leftovers of a creation that was cut short, looked for once.
    if (state_ == State::Closed)
        removeLeftoverFiles(path_);

    switch (classifySqliteFile(path_)) {
    case SqliteFileKind::Missing:
    case SqliteFileKind::Empty:  // left by a creation that did not finish
        if (!create)
            return state_ = State::Missing;
        if (const QString reason = createFile(); !reason.isEmpty()) {
            error_ = withFile(path_, reason);
            return state_ = State::Unusable;
        }
        break;
    case SqliteFileKind::Sqlite:
        break;
    case SqliteFileKind::NotAFile:
        error_ = withFile(path_, QStringLiteral("non è un file"));
        return state_ = State::Unusable;
    case SqliteFileKind::Other:
    case SqliteFileKind::Unreadable:
        error_ = withFile(path_, QStringLiteral("il file non è un archivio valido e non viene modificato"));
        return state_ = State::Unusable;
    }

    // An earlier attempt that failed leaves its connection registered, though closed; it is used
    // again under the same name.
    QSqlDatabase db = QSqlDatabase::contains(connection_)
                          ? QSqlDatabase::database(connection_, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(path_);
    db.setConnectOptions(kOptions);
    const auto unusable = [&](const QString& reason) {
        db.close();
        error_ = withFile(path_, reason);
        return state_ = State::Unusable;
    };
    if (!db.open())
        return unusable(reasonOf(db.lastError()));
    // The first read rolls back what a write cut short left behind.
    QSqlQuery query(db);
    // With FULL, SQLite has a commit wait until the data is synced to the disk, so a piece
    // reported as recorded is meant to outlast a power cut.
    if (!query.exec(QStringLiteral("PRAGMA synchronous = FULL"))
        || !query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        return unusable(reasonOf(query.lastError()));
    QStringList tables;
    while (query.next())
        tables << query.value(0).toString();
    if (tables.isEmpty()) {
        if (!create) {
            db.close();
            return state_ = State::Missing;
        }
        if (const QString reason = setUp(); !reason.isEmpty())
            return unusable(reason);
    } else if (!tables.contains(kTable)) {
        return unusable(QStringLiteral("manca la tabella \"pezzi\"; il file non viene modificato"));
    } else {
        // Checked once at opening, so that a foreign or older table is refused with the name of
        // the missing column instead of failing later inside a statement.
        const QSqlRecord record = db.record(kTable);
        for (const char* column : kColumns)
            if (record.indexOf(QString::fromLatin1(column)) < 0)
                return unusable(
                    QStringLiteral("nella tabella \"pezzi\" manca il campo \"%1\"; il file non viene modificato")
                        .arg(QString::fromLatin1(column)));
    }
    error_.clear();
    return state_ = State::Open;
}

// Adds the piece in a transaction of its own. The piece gets its id, and changed() is emitted,
// only after the commit: on failure the caller's piece is as it was, and whoever reads on the
// signal finds the new row.
QString Journal::record(Piece& piece)
{
    if (openExisting(true) != State::Open)
        return error_;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery query(db);
    // The rollback runs on a query of its own, after the reason is taken. When BEGIN itself failed
    // there is no transaction, and the result of the rollback is ignored.
    const auto failed = [&](const QSqlQuery& q) {
        const QString reason = withFile(path_, reasonOf(q.lastError()));
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return reason;
    };
    // IMMEDIATE asks for the write lock now, so another program's write is waited for here, before
    // anything is inserted.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failed(query);
    query.prepare(QStringLiteral(
        "INSERT INTO pezzi (quando, materiale, interasse, rulli, qualita, corda, spessore, raggio, impostazione,"
        " misura, raggio_raggiunto, rettifica, chiave_materiale, chiave_interasse, chiave_rulli, chiave_qualita)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // The values follow the order of the columns above, since the marks are bound by position. The
    // time is stored in UTC to the whole second: 14:05:09.730 at two hours ahead becomes
    // 12:05:09Z.
    for (const QVariant& v :
         {QVariant(piece.when.toUTC().toString(Qt::ISODate)), QVariant(piece.material), QVariant(piece.span),
          QVariant(piece.roll), text(piece.grade), optional(piece.chord), optional(piece.thickness),
          optional(piece.target), optional(piece.setting), QVariant(piece.netReading), QVariant(piece.radiusReached),
          optional(piece.correction), QVariant(piece.key.material), QVariant(piece.key.span), QVariant(piece.key.roll),
          text(piece.key.grade)})
        query.addBindValue(v);
    if (!query.exec())
        return failed(query);
    const qint64 id = query.lastInsertId().toLongLong();
    QSqlQuery commit(db);
    if (!commit.exec(QStringLiteral("COMMIT")))
        return failed(commit);
    piece.id = id;
    emit changed();
    return {};
}

// An id that is not in the table deletes nothing and still counts as success, with changed()
// emitted.
QString Journal::remove(qint64 id)
{
    if (openExisting(false) != State::Open)
        return error_;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.prepare(QStringLiteral("DELETE FROM pezzi WHERE id = ?"));
    query.addBindValue(id);
    if (!query.exec())
        return withFile(path_, reasonOf(query.lastError()));
    emit changed();
    return {};
}

namespace {

// The condition and its values that pick pieces of one set-up (or of all),
// older than a piece.
QString condition(const SetupKey* key, qint64 beforeId, QVariantList& values)
{
    // Values are appended in the order of their marks, so a caller with marks further on adds its
    // values afterwards. A key and a beforeId of 40 give five marks and five values; no key and 0
    // give an empty text, which picks every piece.
    QStringList parts;
    if (key) {
        parts << QStringLiteral(
            "chiave_materiale = ? AND chiave_interasse = ? AND chiave_rulli = ? AND chiave_qualita = ?");
        values << key->material << key->span << key->roll << key->grade;
    }
    if (beforeId > 0) {
        parts << QStringLiteral("id < ?");
        values << beforeId;
    }
    return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

}  // namespace

// Returns at most `limit` pieces, newest first by id. For the next page, pass the id of the last
// piece received as beforeId; 0 starts from the newest. An empty result may also mean that the
// journal could not be opened or read.
std::vector<Piece> Journal::pieces(const SetupKey* key, qint64 beforeId, int limit)
{
    std::vector<Piece> result;
    if (openExisting(false) != State::Open)
        return result;
    QVariantList values;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT id, quando, materiale, interasse, rulli, qualita, corda, spessore, raggio,"
                                 " impostazione, misura, raggio_raggiunto, rettifica, chiave_materiale,"
                                 " chiave_interasse, chiave_rulli, chiave_qualita FROM pezzi")
                  + condition(key, beforeId, values) + QStringLiteral(" ORDER BY id DESC LIMIT ?"));
    // The limit's mark stands last in the statement, so its value goes in after those condition()
    // has added.
    values << limit;
    for (const QVariant& v : values)
        query.addBindValue(v);
    if (!query.exec())
        return result;
    // Columns are read by position: a change to the SELECT list above must be followed here.
    while (query.next()) {
        Piece p;
        p.id = query.value(0).toLongLong();
        p.when = QDateTime::fromString(query.value(1).toString(), Qt::ISODate);
        p.material = query.value(2).toDouble();
        p.span = query.value(3).toDouble();
        p.roll = query.value(4).toDouble();
        p.grade = query.value(5).toString();
        p.chord = optionalOf(query.value(6));
        p.thickness = optionalOf(query.value(7));
        p.target = optionalOf(query.value(8));
        p.setting = optionalOf(query.value(9));
        p.netReading = query.value(10).toDouble();
        p.radiusReached = query.value(11).toDouble();
        p.correction = optionalOf(query.value(12));
        p.key = {query.value(13).toLongLong(), query.value(14).toLongLong(), query.value(15).toLongLong(),
                 query.value(16).toString()};
        result.push_back(std::move(p));
    }
    return result;
}

// Counts the pieces of one set-up, or of the whole journal when `key` is null. A journal that is
// missing or cannot be read also gives 0.
int Journal::count(const SetupKey* key)
{
    if (openExisting(false) != State::Open)
        return 0;
    QVariantList values;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT count(*) FROM pezzi") + condition(key, 0, values));
    for (const QVariant& v : values)
        query.addBindValue(v);
    return query.exec() && query.next() ? query.value(0).toInt() : 0;
}
