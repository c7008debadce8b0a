/*
 * Keeps pieces in one SQLite file inside a given folder and hands them back by page, by set-up, by
 * id or UUID, or as the changes since a mark. Reads and writes of pieces, apart from salvage(),
 * start with open(), which classifies the file, creates or migrates it and sets state_ to Open.
 * SQL errors pass through queryFault(), which can set state_ to Damaged; open() then refuses until
 * salvage() has put a new file in place. Triggers inside the file number the changes, and
 * changes() builds its answer from those numbers.
 */
#include "journal/journal.h"

#include "core/files.h"
#include "core/numbers.h"
#include "storage/sqlitefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>

namespace {

// The SQL texts below spell the same name out in their literals, so changing it here alone would
// not rename the table.
const QString kTable = QStringLiteral("pezzi");

// The columns of the first layout; every later layout keeps them.
const char* const kFirstColumns[] = {
    "id",        "quando",           "materiale",        "interasse",    "rulli",         "qualita",
    "corda",     "spessore",         "raggio",           "impostazione", "misura",        "raggio_raggiunto",
    "rettifica", "chiave_materiale", "chiave_interasse", "chiave_rulli", "chiave_qualita"};

// The columns the third layout added, as they are added to a journal of the
// second: the piece's material and the station it came from.
const char* const kThirdColumns[] = {"sezione TEXT NOT NULL DEFAULT ''", "parete REAL",
                                     "lotto TEXT NOT NULL DEFAULT ''", "rp02 REAL",
                                     "stazione TEXT NOT NULL DEFAULT ''"};

// The table of this layout under a name: the first layout's columns, the
// piece's UUID and the third layout's columns.
QString tableDefinition(const QString& name)
{
    // The name is a parameter because migrate() builds the same table as pezzi_nuovo beside the
    // old one before swapping them. As INTEGER PRIMARY KEY, id is SQLite's rowid and is therefore
    // stored in each index entry too, which setups() and salvage() rely on.
    return QStringLiteral("CREATE TABLE %1 ("
                          " id INTEGER PRIMARY KEY,"
                          " quando TEXT NOT NULL,"
                          " materiale REAL NOT NULL, interasse REAL NOT NULL, rulli REAL NOT NULL,"
                          " qualita TEXT NOT NULL,"
                          " corda REAL, spessore REAL, raggio REAL, impostazione REAL,"
                          " misura REAL NOT NULL, raggio_raggiunto REAL NOT NULL, rettifica REAL,"
                          " chiave_materiale INTEGER NOT NULL, chiave_interasse INTEGER NOT NULL,"
                          " chiave_rulli INTEGER NOT NULL, chiave_qualita TEXT NOT NULL,"
                          " uuid TEXT NOT NULL,"
                          " sezione TEXT NOT NULL DEFAULT '', parete REAL, lotto TEXT NOT NULL DEFAULT '',"
                          " rp02 REAL, stazione TEXT NOT NULL DEFAULT '')")
        .arg(name);
}

// The indexes, the record of changes and the layout's number, after the
// table. Every insert, update and deletion of a piece leaves its id in
// pezzi_cambi under a number higher than any before (one row per piece: its
// latest change), so that a reader finds what changed since it last looked
// without reading every piece; a deleted piece's id stays there, its row
// gone from pezzi. Each journal file gets an identity of its own (a
// salvaged or replaced journal numbers its changes anew).
const char* const kRestOfLayout[] = {
    "CREATE INDEX IF NOT EXISTS pezzi_attrezzaggio"
    " ON pezzi (chiave_materiale, chiave_interasse, chiave_rulli, chiave_qualita, id)",
    "CREATE UNIQUE INDEX IF NOT EXISTS pezzi_uuid ON pezzi (uuid)",
    "CREATE TABLE IF NOT EXISTS pezzi_cambi (numero INTEGER PRIMARY KEY AUTOINCREMENT,"
    " pezzo INTEGER NOT NULL UNIQUE)",
    "CREATE TABLE IF NOT EXISTS pezzi_archivio (identita TEXT NOT NULL, stazione TEXT NOT NULL DEFAULT '')",
    "INSERT INTO pezzi_archivio (identita) SELECT lower(hex(randomblob(16)))"
    " WHERE NOT EXISTS (SELECT 1 FROM pezzi_archivio)",
    "CREATE TRIGGER IF NOT EXISTS pezzi_inserito AFTER INSERT ON pezzi BEGIN"
    " DELETE FROM pezzi_cambi WHERE pezzo = NEW.id;"
    " INSERT INTO pezzi_cambi (pezzo) VALUES (NEW.id); END",
    "CREATE TRIGGER IF NOT EXISTS pezzi_modificato AFTER UPDATE ON pezzi BEGIN"
    " DELETE FROM pezzi_cambi WHERE pezzo IN (OLD.id, NEW.id);"
    " INSERT INTO pezzi_cambi (pezzo) SELECT OLD.id WHERE OLD.id <> NEW.id;"
    " INSERT INTO pezzi_cambi (pezzo) VALUES (NEW.id); END",
    "CREATE TRIGGER IF NOT EXISTS pezzi_eliminato AFTER DELETE ON pezzi BEGIN"
    " DELETE FROM pezzi_cambi WHERE pezzo = OLD.id;"
    " INSERT INTO pezzi_cambi (pezzo) VALUES (OLD.id); END",
    "PRAGMA user_version = 4",
};

// A version 4 UUID for each row of a journal of the first layout, written
// as QUuid writes one.
const char* const kRandomUuid =
    "lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4' || substr(lower(hex(randomblob(2))), 2)"
    " || '-' || substr('89ab', 1 + abs(random()) % 4, 1) || substr(lower(hex(randomblob(2))), 2) || '-'"
    " || lower(hex(randomblob(6)))";

// pieceOf() reads these columns by position, so a column added or moved here must be added or
// moved there as well. edit() and piecesOf() also count on id being first, and edit() on uuid
// being second.
const QString kSelect = QStringLiteral(
    "SELECT id, uuid, quando, materiale, interasse, rulli, qualita, corda, spessore, raggio, impostazione, misura,"
    " raggio_raggiunto, rettifica, chiave_materiale, chiave_interasse, chiave_rulli, chiave_qualita, sezione, parete,"
    " lotto, rp02, stazione FROM pezzi");

// A new piece's id is past every id the journal has given, also those of
// deleted pieces (their ids stay in pezzi_cambi): SQLite alone would give
// the id of a deleted newest piece again, and the workshop's sync would take
// the new piece for the deleted one.
const QString kInsert = QStringLiteral(
    "INSERT INTO pezzi (id, uuid, quando, materiale, interasse, rulli, qualita, corda, spessore, raggio,"
    " impostazione, misura, raggio_raggiunto, rettifica, chiave_materiale, chiave_interasse, chiave_rulli,"
    " chiave_qualita, sezione, parete, lotto, rp02, stazione)"
    " VALUES (coalesce(?, (SELECT max(n) FROM (SELECT max(id) AS n FROM pezzi"
    " UNION ALL SELECT max(pezzo) FROM pezzi_cambi)) + 1),"
    " ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (uuid) DO NOTHING");

// Another program holding the file is waited for this long on the worker,
// no longer, so that a busy journal is told soon and a piece waits in the
// spool instead.
const QString kOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=250");

// A missing number becomes a null of type double, which is bound as NULL and not as 0.
QVariant optional(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::Double)); }

std::optional<double> optionalOf(const QVariant& v)
{
    if (v.isNull())
        return std::nullopt;
    return v.toDouble();
}

// A text that is never NULL in the file, also when it is empty, and holds
// no control character.
QVariant text(const QString& s) { return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(journalText(s)); }

// Expects the query to stand on a row selected with kSelect; the positions 0 to 22 are the order
// of its columns.
Piece pieceOf(const QSqlQuery& query)
{
    Piece p;
    p.id = query.value(0).toLongLong();
    p.uuid = query.value(1).toString();
    // insert() writes the time in UTC as ISO text without milliseconds, so a piece read back has
    // whole seconds and UTC, whatever zone it was recorded in. A text that is no date gives an
    // invalid QDateTime.
    p.when = QDateTime::fromString(query.value(2).toString(), Qt::ISODate);
    p.material = query.value(3).toDouble();
    p.span = query.value(4).toDouble();
    p.roll = query.value(5).toDouble();
    p.grade = query.value(6).toString();
    p.chord = optionalOf(query.value(7));
    p.thickness = optionalOf(query.value(8));
    p.target = optionalOf(query.value(9));
    p.setting = optionalOf(query.value(10));
    p.netReading = query.value(11).toDouble();
    p.radiusReached = query.value(12).toDouble();
    p.correction = optionalOf(query.value(13));
    p.key = {query.value(14).toLongLong(), query.value(15).toLongLong(), query.value(16).toLongLong(),
             query.value(17).toString()};
    p.section = query.value(18).toString();
    p.wall = optionalOf(query.value(19));
    p.lot = query.value(20).toString();
    p.rp02 = optionalOf(query.value(21));
    p.station = query.value(22).toString();
    return p;
}

// Inserts one piece through a query prepared with kInsert; with its id when
// `keepId`, otherwise the journal gives it the next.
bool insert(QSqlQuery& query, const Piece& piece, bool keepId)
{
    // A piece without a UUID gets a fresh one at each call, so handing the same such piece in
    // twice stores two rows. Only a piece that brings its UUID is recognised as already present.
    const QString uuid = piece.uuid.isEmpty() ? newPieceId() : piece.uuid;
    // The null id makes the coalesce in kInsert fall through to the next number. With pieces 1 to
    // 3 of which 3 was deleted, the highest id in pezzi is 2 but pezzi_cambi still holds 3, so the
    // new piece gets 4. In an empty journal the sum is NULL too, and SQLite gives 1.
    const QVariant id = keepId ? QVariant(piece.id) : QVariant(QMetaType(QMetaType::LongLong));
    // The values follow the column order of kInsert. edit() runs its UPDATE through this function
    // as well, with the same 23 columns, so the order here has to suit both statements.
    int i = 0;
    for (const QVariant& v : {id,
                              QVariant(uuid),
                              QVariant(piece.when.toUTC().toString(Qt::ISODate)),
                              QVariant(piece.material),
                              QVariant(piece.span),
                              QVariant(piece.roll),
                              text(piece.grade),
                              optional(piece.chord),
                              optional(piece.thickness),
                              optional(piece.target),
                              optional(piece.setting),
                              QVariant(piece.netReading),
                              QVariant(piece.radiusReached),
                              optional(piece.correction),
                              QVariant(piece.key.material),
                              QVariant(piece.key.span),
                              QVariant(piece.key.roll),
                              text(piece.key.grade),
                              text(piece.section),
                              optional(piece.wall),
                              text(piece.lot),
                              optional(piece.rp02),
                              text(piece.station)})
        query.bindValue(i++, v);
    // True also when the UUID was there already and nothing was inserted: the ON CONFLICT clause
    // makes that a success with no row affected. edit() tells the two apart by numRowsAffected().
    return query.exec();
}

// The condition and its values that pick pieces of one set-up (or of all),
// older than a piece.
QString condition(const SetupKey* key, qint64 beforeId, QVariantList& values)
{
    // The placeholders are positional, so the values are appended in the order the conditions
    // appear. A caller with further placeholders after this text must append their values
    // afterwards, as pieces() does with its limit.
    QStringList parts;
    if (key) {
        parts << QStringLiteral(
            "chiave_materiale = ? AND chiave_interasse = ? AND chiave_rulli = ? AND chiave_qualita = ?");
        values << key->material << key->span << key->roll << key->grade;
    }
    // Zero means no bound, which is what count() passes. With a key and beforeId 50 the text asks
    // for the four key columns and id < ?, with five values; with neither it is empty and there is
    // no WHERE at all.
    if (beforeId > 0) {
        parts << QStringLiteral("id < ?");
        values << beforeId;
    }
    return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

// Lets a long salvage() stop when the thread it runs on is asked to end.
bool interrupted() { return QThread::currentThread()->isInterruptionRequested(); }

}  // namespace

// Turns the texts of a set-up into the key its pieces are grouped by. The three measures become
// integer counts, so that two set-ups are compared exactly in SQL and not through rounded doubles.
SetupKey setupKeyOf(const QString& material, const QString& span, const QString& roll, const QString& grade)
{
    SetupKey key;
    const Fixed4 zero;
    const Fixed4 m = readFixed4(material), L = readFixed4(span), r = readFixed4(roll);
    // Each measure has to be greater than zero; a zero or negative one goes to failStep() before
    // any field of the key is filled.
    if (!(m > zero) || !(L > zero) || !(r > zero))
        failStep();
    key.material = m.count();
    key.span = L.count();
    key.roll = r.count();
    // Cleaned in the same way as the stored text and then case-folded, so that " S235" and "s235"
    // fall into one set-up. The grade as it was typed is kept apart, in the piece itself.
    key.grade = journalText(grade).toCaseFolded();
    return key;
}

// Makes a text fit for one line. Tabs and line ends become a space so that the words around them
// stay apart; other control characters, including the range 0x7f to 0x9f, are dropped. "A\tB\n"
// comes out as "A B": the line feed first turns into a space, and the trimming at the end then
// removes it.
QString journalText(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\t' || u == u'\n' || u == u'\r')
            kept += QLatin1Char(' ');
        else if (u >= 0x20 && !(u >= 0x7f && u <= 0x9f))
            kept += c;
    }
    return kept.trimmed();
}

// The same form that kRandomUuid produces in SQL, lower case with hyphens and no braces, so
// migrated and new pieces compare alike as texts.
QString newPieceId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString JournalFault::text() const { return QStringLiteral("archivio dei pezzi \"%1\": %2").arg(file, reason); }

// Touches neither the disk nor the database: the file is looked at and the connection added by the
// first call that reaches open(). That matters because a Qt database connection belongs to the
// thread that created it.
Journal::Journal(const QString& folder)
    : folder_(folder), path_(QDir(folder).absoluteFilePath(QString::fromLatin1(fileName())))
{
    // Qt keeps database connections in one table for the whole process, by name. The counter gives
    // each Journal its own ("journal 1", "journal 2"), also when several are made at once on
    // different threads or for the same folder.
    static QAtomicInt made;
    connection_ = QStringLiteral("journal %1").arg(made.fetchAndAddRelaxed(1) + 1);
}

Journal::~Journal()
{
    // The connection has to be closed before its name is removed from Qt's table.
    close();
    QSqlDatabase::removeDatabase(connection_);
}

// Gives the file up; the next call that goes through open() examines the path afresh. The
// connection's name stays registered and is used again. A Damaged state survives this, so closing
// does not make a damaged file writable.
void Journal::close()
{
    if (QSqlDatabase::contains(connection_))
        QSqlDatabase::database(connection_, false).close();
    // Closing the connection also ends a read begun with beginRead(), so the count has to go back
    // with it; endRead() then finds zero and does nothing.
    reading_ = 0;
    if (state_ == State::Open)
        state_ = State::Closed;
}

JournalFault Journal::fault(JournalFault::Kind kind, const QString& reason) const
{
    return {kind, reason, QDir::toNativeSeparators(path_)};
}

// Sorts an SQL error into damaged, busy or unusable, and changes this object on the way: damage is
// remembered in state_, and a file that was moved away is closed. Callers with a transaction of
// their own therefore roll it back first, while the connection is still certain to be there.
JournalFault Journal::queryFault(const QSqlError& error, const QString& otherwise)
{
    const QString reason = sqliteReason(error, path_, otherwise);
    if (isDamage(error)) {
        // Never written again; the connection stays for salvage() to read.
        state_ = State::Damaged;
        return fault(JournalFault::Kind::Damaged, reason);
    }
    if (isBusy(error))
        return fault(JournalFault::Kind::Busy, reason);
    if (error.nativeErrorCode().toInt() == 1032)  // moved away while open: looked for anew next time
        close();
    return fault(JournalFault::Kind::Unusable, reason);
}

// Does not create a file, but is more than a look: it opens the journal, brings an earlier layout
// up to date and leaves the connection open for the calls that follow.
JournalFault Journal::check() { return open(false); }

// Builds the whole layout in a temporary file and gives it the journal's name as the last step. A
// creation cut short therefore leaves at most the temporary file, which open() sweeps up later,
// and not a half-made journal. Returns an empty text on success, otherwise the reason.
QString Journal::createFile()
{
    const QString temporary = reserveTemporaryFile(path_);
    if (temporary.isEmpty()) {
        const QString seen = reasonFromFileSystem(path_, true);
        return seen.isEmpty() ? faultText(FileFault::FolderReadOnly) : seen;
    }
    // A second connection with its own name, since connection_ is kept for the journal's final
    // path.
    const QString name = connection_ + QStringLiteral(" new");
    QString reason;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(temporary);
        QSqlQuery query(db);
        if (!db.open())
            reason = sqliteReason(db.lastError(), temporary, QStringLiteral("il file non può essere creato"));
        else if (!query.exec(tableDefinition(kTable)))
            reason = sqliteReason(query.lastError(), temporary, QStringLiteral("il file non può essere creato"));
        // The first failure fills the reason, and the remaining statements are then skipped, so
        // the reason told is that of the first error and not of one that followed from it.
        for (const char* statement : kRestOfLayout)
            if (reason.isEmpty() && !query.exec(QString::fromLatin1(statement)))
                reason = sqliteReason(query.lastError(), temporary, QStringLiteral("il file non può essere creato"));
        db.close();
    }
    // The braces above end the life of the database and query objects first; Qt warns and leaves
    // queries unusable when a connection is removed while something still refers to it.
    QSqlDatabase::removeDatabase(name);
    // An empty file under the journal's name was left by a creation that did
    // not finish; the new journal takes its place. Another file that took the
    // name meanwhile is kept and used.
    const QFileInfo existing(path_);
    const bool replace = existing.isFile() && existing.size() == 0;
    // Failing to publish counts as an error only when nothing stands at the path. If another
    // program has put its journal there in the meantime, open() goes on with that one.
    if (reason.isEmpty() && !publishFile(temporary, path_, replace) && !QFileInfo::exists(path_))
        reason = reasonOfError(errno, path_);
    // Runs on success and on failure alike, so no path through this function leaves the temporary
    // name behind.
    discardSqliteFile(temporary);
    return reason;
}

// Brings state_ to Open, or says why not. There is a third outcome: with `create` false and no
// journal there, it returns no fault and state_ stays as it was. Callers that only read, change or
// delete must therefore test state_ as well as the fault before they use the connection.
JournalFault Journal::open(bool create)
{
    // Damage is final for this object: the file is not even looked at again until salvage() has
    // replaced it.
    if (state_ == State::Damaged)
        return fault(JournalFault::Kind::Damaged, faultText(FileFault::Damaged));
    if (state_ == State::Open)
        return {};
    // Leftovers of a creation that was cut short, looked for once.
    if (!swept_) {
        removeLeftoverFiles(path_);
        swept_ = true;
    }

    // The file is classified before SQLite gets to see it, because SQLite would create a missing
    // file by itself and take an empty one for a valid database.
    switch (classifySqliteFile(path_)) {
    case SqliteFileKind::Missing:
    case SqliteFileKind::Empty:  // left by a creation that did not finish
        if (!create)
            return {};  // no journal yet: no pieces, and nothing wrong
        if (const QString reason = createFile(); !reason.isEmpty())
            return fault(JournalFault::Kind::Unusable, reason);
        break;
    case SqliteFileKind::Sqlite:
        break;
    case SqliteFileKind::NotAFile:
        return fault(JournalFault::Kind::Unusable, faultText(FileFault::NotAFile));
    case SqliteFileKind::Other:
        return fault(JournalFault::Kind::Unusable,
                     QStringLiteral("il file non è un archivio dei pezzi e non viene modificato"));
    case SqliteFileKind::Unreadable: {
        const QString seen = reasonFromFileSystem(path_, false);
        return fault(JournalFault::Kind::Unusable, seen.isEmpty() ? faultText(FileFault::PermissionDenied) : seen);
    }
    }

    // The connection is reused after a close(), since adding one under a name already registered
    // would replace it with a warning. The `false` keeps Qt from opening it before the path and
    // the options are set.
    QSqlDatabase db = QSqlDatabase::contains(connection_)
                          ? QSqlDatabase::database(connection_, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(path_);
    db.setConnectOptions(kOptions);
    // On damage the connection is left open, because salvage() reads through it; after any other
    // error it is closed so that the next call starts anew.
    const auto failed = [&](const QSqlError& error) {
        const JournalFault f = queryFault(error, QStringLiteral("il file non può essere aperto"));
        if (state_ != State::Damaged)
            db.close();
        return f;
    };
    // For files that are sound but not to be touched: nothing has been written up to this point,
    // and the file is let go at once.
    const auto unusable = [&](const QString& reason) {
        db.close();
        return fault(JournalFault::Kind::Unusable, reason);
    };
    if (!db.open())
        return failed(db.lastError());
    // The first read rolls back what a write cut short left behind.
    QSqlQuery query(db);
    // The synchronous setting belongs to the connection and is not stored in the file, so it is
    // made at each opening. With FULL, SQLite waits for the disk at a commit, so that a piece
    // reported as recorded survives a power cut.
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("PRAGMA synchronous = FULL"))
        || !query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        return failed(query.lastError());
    QStringList tables;
    while (query.next())
        tables << query.value(0).toString();
    // An SQLite file with no table counts as no journal yet: a reader gets an empty answer and the
    // file stays as it is.
    if (tables.isEmpty()) {
        if (!create) {
            db.close();
            return {};
        }
        // A file of SQLite without any table is set up as an empty journal.
        QStringList statements{QStringLiteral("BEGIN IMMEDIATE"), tableDefinition(kTable)};
        for (const char* statement : kRestOfLayout)
            statements << QString::fromLatin1(statement);
        statements << QStringLiteral("COMMIT");
        for (const QString& statement : statements) {
            if (!query.exec(statement)) {
                // The error is copied before the ROLLBACK, and the ROLLBACK runs on a query of its
                // own, so that the reason told is that of the statement that failed.
                const QSqlError error = query.lastError();
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                return failed(error);
            }
        }
    } else if (!tables.contains(kTable)) {
        return unusable(QStringLiteral("manca la tabella \"pezzi\"; il file non viene modificato"));
    } else {
        if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
            return failed(query.lastError());
        // A file with a higher layout number than this program knows is refused outright: its
        // columns or triggers may have rules that writing from here would break.
        const int layout = query.value(0).toInt();
        if (layout > kLayout)
            return unusable(
                QStringLiteral("il file è di una versione più recente del programma e non viene modificato"));
        // The columns are checked by name whatever the layout number says, since a table called
        // pezzi in someone else's database would otherwise pass. The record is also what migrate()
        // uses to see which columns are missing.
        const QSqlRecord record = db.record(kTable);
        for (const char* column : kFirstColumns)
            if (record.indexOf(QString::fromLatin1(column)) < 0)
                return unusable(
                    QStringLiteral("nella tabella \"pezzi\" manca il campo \"%1\"; il file non viene modificato")
                        .arg(QString::fromLatin1(column)));
        // Pages that cannot be read are found before anything is written.
        if (!query.exec(QStringLiteral("PRAGMA quick_check")))
            return failed(query.lastError());
        // quick_check answers with a single row "ok" when it finds nothing; any other text
        // describes damage. The connection stays open here too, for salvage().
        if (!query.next() || query.value(0).toString() != QLatin1String("ok")) {
            state_ = State::Damaged;
            return fault(JournalFault::Kind::Damaged, faultText(FileFault::Damaged));
        }
        // Ends the statement before migrate() starts. A SELECT still in progress would keep its
        // hold on the file, and SQLite refuses to drop a table meanwhile.
        query.finish();
        if (layout < kLayout) {
            if (const JournalFault f = migrate(record); f.failed()) {
                if (state_ != State::Damaged)
                    db.close();
                return f;
            }
        }
    }
    // Set last, after layout, columns and pages have passed, so no other method works on a file
    // that was checked by half.
    state_ = State::Open;
    return {};
}

// A journal of an earlier layout is brought to this one in one transaction,
// so that a kill or a full disk leaves it as it was. One of the first layout
// gets a UUID for every piece: the table is built anew with it, its pieces
// and their ids intact. One of the second gets the material's columns,
// empty (unknown) for the pieces it has. Every one gets the record of
// changes, empty: a reader's first look reads every piece anyway.
JournalFault Journal::migrate(const QSqlRecord& record)
{
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QStringList statements{QStringLiteral("BEGIN IMMEDIATE")};
    // The columns present decide the way, not the layout number. Without uuid the table has to be
    // rebuilt: SQLite adds a NOT NULL column only with a fixed default, and here each row needs a
    // value of its own.
    if (record.indexOf(QStringLiteral("uuid")) < 0) {
        QStringList columns;
        for (const char* column : kFirstColumns)
            columns << QString::fromLatin1(column);
        // The same list names the target and the source columns, so each value lands under its own
        // name although the new table has more columns. The ids are copied as they are.
        const QString list = columns.join(QStringLiteral(", "));
        statements << QStringLiteral("DROP TABLE IF EXISTS pezzi_nuovo")
                   << tableDefinition(QStringLiteral("pezzi_nuovo"))
                   << QStringLiteral("INSERT INTO pezzi_nuovo (%1, uuid) SELECT %1, %2 FROM pezzi")
                          .arg(list, QString::fromLatin1(kRandomUuid))
                   << QStringLiteral("DROP TABLE pezzi") << QStringLiteral("ALTER TABLE pezzi_nuovo RENAME TO pezzi");
    } else {
        // The first word of each definition is the column's name: "parete REAL" gives "parete". A
        // column that exists already is passed over, since SQLite would reject adding it a second
        // time and the whole migration would be rolled back.
        for (const char* column : kThirdColumns) {
            const QString definition = QString::fromLatin1(column);
            if (record.indexOf(definition.section(QLatin1Char(' '), 0, 0)) < 0)
                statements << QStringLiteral("ALTER TABLE pezzi ADD COLUMN ") + definition;
        }
    }
    // Dropping the old table took its indexes and triggers along, and this puts them back. The
    // statements that create something say IF NOT EXISTS, so they also suit a file that has part
    // of them. The layout number is the last one and lies inside the transaction, so the number
    // and the layout change together or not at all.
    for (const char* statement : kRestOfLayout)
        statements << QString::fromLatin1(statement);
    statements << QStringLiteral("COMMIT");
    QSqlQuery query(db);
    for (const QString& statement : statements) {
        if (!query.exec(statement)) {
            const QSqlError error = query.lastError();
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            return queryFault(error, QStringLiteral("il file non può essere portato alla nuova forma"));
        }
    }
    return {};
}

// Stores all the pieces or none, creating the journal if need be. A piece whose UUID is already in
// the file is skipped without an error, so a batch can be handed in again after a failure whose
// outcome is not known.
JournalFault Journal::record(const std::vector<Piece>& pieces)
{
    if (const JournalFault f = open(true); f.failed())
        return f;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery query(db);
    const auto failed = [&](const QSqlError& error) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return queryFault(error, QStringLiteral("il file ha rifiutato il pezzo"));
    };
    ++writes_;
    // IMMEDIATE takes the write lock at the start. A file held by another program is then reported
    // as busy here, before any piece has been inserted.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failed(query.lastError());
    query.prepare(kInsert);
    for (const Piece& piece : pieces)
        if (!insert(query, piece, false))
            return failed(query.lastError());
    QSqlQuery commit(db);
    // A commit can fail as well, for instance while another program is still reading; SQLite then
    // keeps the transaction open, and the ROLLBACK in failed() ends it.
    if (!commit.exec(QStringLiteral("COMMIT")))
        return failed(commit.lastError());
    return {};
}

// Changes the setting, the grade with its key, the section, the wall and the lot. The readings and
// the three numeric keys stay, so a piece can move to another set-up through its grade alone. An
// id that is not in the journal changes nothing and is no fault, and neither is a missing journal.
JournalFault Journal::update(const Piece& piece)
{
    if (const JournalFault f = open(false); f.failed() || state_ != State::Open)
        return f;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.prepare(QStringLiteral(
        "UPDATE pezzi SET impostazione = ?, qualita = ?, chiave_qualita = ?, sezione = ?, parete = ?, lotto = ?"
        " WHERE id = ?"));
    int i = 0;
    for (const QVariant& v : {optional(piece.setting), text(piece.grade), text(piece.key.grade), text(piece.section),
                              optional(piece.wall), text(piece.lot), QVariant(piece.id)})
        query.bindValue(i++, v);
    ++writes_;
    if (!query.exec())
        return queryFault(query.lastError(), QStringLiteral("il file ha rifiutato la modifica"));
    return {};
}

// Puts a piece back under the id it carries, where record() would give it a new one. If the UUID
// is in the journal already, nothing is written and the call still succeeds.
JournalFault Journal::restore(const Piece& piece)
{
    if (const JournalFault f = open(true); f.failed())
        return f;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.prepare(kInsert);
    ++writes_;
    if (!insert(query, piece, true))
        return queryFault(query.lastError(), QStringLiteral("il file ha rifiutato il pezzo"));
    return {};
}

// One entry for each set-up that has pieces, with the id of its newest piece: ids grow with each
// new piece, so max(id) is the latest.
JournalAnswer<std::vector<SetupSeen>> Journal::setups()
{
    JournalAnswer<std::vector<SetupSeen>> answer;
    if (answer.fault = open(false); answer.fault.failed() || state_ != State::Open)
        return answer;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("PRAGMA data_version")) || !query.next()) {
        answer.fault = queryFault(query.lastError(), QStringLiteral("il file non può essere letto"));
        return answer;
    }
    const qint64 version = query.value(0).toLongLong();
    query.finish();
    if (version == setupsVersion_ && writes_ == setupsWrites_) {
        answer.value = setups_;
        return answer;
    }
    // The set-up index holds every column asked for: the table is not read.
    if (query.exec(QStringLiteral("SELECT chiave_materiale, chiave_interasse, chiave_rulli, chiave_qualita, max(id)"
                                  " FROM pezzi GROUP BY chiave_materiale, chiave_interasse, chiave_rulli,"
                                  " chiave_qualita")))
        while (query.next())
            answer.value.push_back({{query.value(0).toLongLong(), query.value(1).toLongLong(),
                                     query.value(2).toLongLong(), query.value(3).toString()},
                                    query.value(4).toLongLong()});
    // The loop ends in the same way at the last row and at a row that cannot be read; only the
    // error tells them apart. A list cut short is thrown away and does not reach the kept copy
    // below.
    if (query.lastError().type() != QSqlError::NoError) {
        answer.fault = queryFault(query.lastError(), QStringLiteral("il file non può essere letto"));
        answer.value.clear();
        return answer;
    }
    setups_ = answer.value;
    setupsVersion_ = version;
    setupsWrites_ = writes_;
    return answer;
}

// The row goes, but the delete trigger leaves its id in pezzi_cambi. That is how changes() can
// report it as gone, and why kInsert does not give the id out again. Removing an id that is not
// there succeeds.
JournalFault Journal::remove(qint64 id)
{
    if (const JournalFault f = open(false); f.failed() || state_ != State::Open)
        return f;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.prepare(QStringLiteral("DELETE FROM pezzi WHERE id = ?"));
    ++writes_;
    query.addBindValue(id);
    if (!query.exec())
        return queryFault(query.lastError(), QStringLiteral("il file ha rifiutato l'eliminazione"));
    return {};
}

// Applies a list of inserts, updates and deletions in one transaction and answers with one id for
// each, in the same order. Zero stands for an update or deletion that was not carried out, because
// the piece is missing or its `holds` condition refused it. An SQL error undoes the whole list and
// leaves the answer empty.
JournalAnswer<std::vector<qint64>> Journal::edit(const std::vector<JournalEdit>& edits)
{
    JournalAnswer<std::vector<qint64>> answer;
    if (answer.fault = open(true); answer.fault.failed())
        return answer;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    const auto failed = [&](const QSqlError& error) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        answer.fault = queryFault(error, QStringLiteral("il file ha rifiutato il pezzo"));
        answer.value.clear();
        return answer;
    };
    QSqlQuery begin(db);
    begin.setForwardOnly(true);
    // The write lock is taken before anything is read. The conditions checked below and the change
    // numbers thus cannot be overtaken by another program before the commit.
    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failed(begin.lastError());
    // The change numbers this transaction takes are the ones past the last.
    const auto lastChange = [&](qint64& number) {
        const bool read =
            begin.exec(QStringLiteral("SELECT coalesce(max(numero), 0) FROM pezzi_cambi")) && begin.next();
        number = read ? begin.value(0).toLongLong() : 0;
        begin.finish();
        return read;
    };
    qint64 before = 0, after = 0;
    if (!lastChange(before))
        return failed(begin.lastError());
    // An update writes every column of the insert, its id and UUID unchanged.
    const qsizetype open = kInsert.indexOf(QLatin1Char('(')), close = kInsert.indexOf(QLatin1Char(')'));
    // The text between the first pair of brackets in kInsert is its column list. 22 commas make 23
    // columns and as many placeholders, so a column added to kInsert reaches the UPDATE by itself.
    const QString columns = kInsert.mid(open + 1, close - open - 1);
    QStringList marks;
    for (int i = 0; i < columns.count(QLatin1Char(',')) + 1; ++i)
        marks << QStringLiteral("?");
    QSqlQuery add(db), update(db), remove(db), byId(db), byUuid(db);
    byId.setForwardOnly(true);
    byUuid.setForwardOnly(true);
    if (!add.prepare(kInsert)
        || !update.prepare(
            QStringLiteral("UPDATE pezzi SET (%1) = (%2) WHERE id = ?").arg(columns, marks.join(QStringLiteral(", "))))
        || !remove.prepare(QStringLiteral("DELETE FROM pezzi WHERE id = ?"))
        || !byId.prepare(kSelect + QStringLiteral(" WHERE id = ?"))
        || !byUuid.prepare(QStringLiteral("SELECT id FROM pezzi WHERE uuid = ?")))
        return failed(db.lastError());
    for (const JournalEdit& e : edits) {
        qint64 id = 0;
        if (e.kind == JournalEdit::Kind::Insert) {
            if (!insert(add, e.piece, false))
                return failed(add.lastError());
            // No row affected means that the UUID was taken. The caller then gets the id of the
            // piece already stored, so repeating an insert gives the same answer as the first
            // time.
            if (add.numRowsAffected() == 1) {
                id = add.lastInsertId().toLongLong();
            } else {
                // In the journal already: that piece.
                byUuid.bindValue(0, e.piece.uuid);
                if (!byUuid.exec())
                    return failed(byUuid.lastError());
                id = byUuid.next() ? byUuid.value(0).toLongLong() : 0;
                byUuid.finish();
            }
            answer.value.push_back(id);
            continue;
        }
        byId.bindValue(0, e.piece.id);
        if (!byId.exec())
            return failed(byId.lastError());
        // The condition is asked about the piece as it stands in the file now, inside the
        // transaction, so a change another program made since the caller last looked can be
        // noticed and left alone. Without a condition it is enough that the piece exists.
        const bool holds = byId.next() && (!e.holds || e.holds(pieceOf(byId)));
        const QString uuid = holds ? byId.value(1).toString() : QString();
        byId.finish();
        if (holds && e.kind == JournalEdit::Kind::Update) {
            // The stored UUID replaces whatever the caller's piece carries: an update must not
            // change a piece's identity, and an empty one would make insert() draw a new UUID.
            Piece piece = e.piece;
            piece.uuid = uuid;
            // insert() binds positions 0 to 22, the columns; the id in the WHERE clause is the
            // placeholder after them, at 23.
            update.bindValue(int(marks.size()), e.piece.id);
            if (!insert(update, piece, true))
                return failed(update.lastError());
            id = e.piece.id;
        } else if (holds) {
            remove.bindValue(0, e.piece.id);
            if (!remove.exec())
                return failed(remove.lastError());
            id = e.piece.id;
        }
        answer.value.push_back(id);
    }
    if (!lastChange(after))
        return failed(begin.lastError());
    QSqlQuery commit(db);
    if (!commit.exec(QStringLiteral("COMMIT")))
        return failed(commit.lastError());
    // The numbers after `before` up to `after` belong to this transaction alone, since it held the
    // write lock throughout. With 40 before and three pieces changed, 41 to 43 are kept here for
    // changes() to leave out. This is noted after the commit because a rolled-back edit has no
    // numbers.
    if (after > before)
        edits_.emplace_back(before, after);
    return answer;
}

// Runs several queries against one state of the file, so that no other program's commit falls
// between them. Inside beginRead() it joins the transaction that is open there. The callback
// returns its error and does not call queryFault() itself, which might close the connection under
// the running query.
JournalFault Journal::inOneRead(const std::function<QSqlError(QSqlQuery&)>& read)
{
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const bool own = reading_ == 0;
    QSqlError error;
    if (own && !query.exec(QStringLiteral("BEGIN")))
        error = query.lastError();
    else
        error = read(query);
    // The last SELECT is ended before the transaction. The ROLLBACK loses nothing, as the
    // transaction was opened for reading.
    query.finish();
    if (own)
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    if (error.type() != QSqlError::NoError)
        return queryFault(error, QStringLiteral("il file non può essere letto"));
    return {};
}

// Answers with what others changed since the mark, or with all pieces when the mark does not fit
// this file. The new mark is read in the same transaction as the pieces, so a later call that
// passes it on neither misses a change nor starts too early.
JournalAnswer<JournalChanges> Journal::changes(const JournalMark& since)
{
    JournalAnswer<JournalChanges> answer;
    // Without a journal file the answer is whole and empty.
    answer.value.whole = true;
    if (answer.fault = open(false); answer.fault.failed() || state_ != State::Open)
        return answer;
    JournalChanges& found = answer.value;
    answer.fault = inOneRead([&](QSqlQuery& query) {
        if (!query.exec(QStringLiteral("SELECT (SELECT identita FROM pezzi_archivio),"
                                       " (SELECT coalesce(max(numero), 0) FROM pezzi_cambi)"))
            || !query.next())
            return query.lastError();
        found.mark = {query.value(0).toString(), query.value(1).toLongLong()};
        query.finish();
        // The mark is of no use when there is none yet, when it comes from another journal, or
        // when it is ahead of the file: a mark at 120 against a last change of 90 can come from an
        // older copy put back in place. The pieces are then all read anew.
        found.whole =
            since.journal.isEmpty() || since.journal != found.mark.journal || since.change > found.mark.change;
        if (found.whole || editsJournal_ != found.mark.journal) {
            edits_.clear();
            editsJournal_ = found.mark.journal;
        }
        // Own edits at or below the mark are already excluded by numero > ?, so their spans are
        // dropped and the list, and with it the SQL text, does not grow without end.
        edits_.erase(std::remove_if(edits_.begin(), edits_.end(),
                                    [&](const std::pair<qint64, qint64>& span) { return span.second <= since.change; }),
                     edits_.end());
        // The changes past the mark, but this Journal's own edits.
        QString changed = QStringLiteral("SELECT pezzo FROM pezzi_cambi WHERE numero > ?");
        QVariantList values{since.change};
        // A span holds the last number before the edit and the last number of it. With the mark at
        // 10 and a span of 12 to 15, numbers 13 to 15 are left out while 11, 12 and 16 are
        // reported. If someone changes one of these pieces later, it gets a new number outside the
        // span and does appear.
        for (const auto& [after, upTo] : edits_) {
            changed += QStringLiteral(" AND numero NOT BETWEEN ? AND ?");
            values << after + 1 << upTo;
        }
        query.prepare(found.whole ? kSelect : kSelect + QStringLiteral(" WHERE id IN (%1)").arg(changed));
        if (!found.whole)
            for (const QVariant& v : values)
                query.addBindValue(v);
        if (query.exec())
            while (query.next())
                found.pieces.push_back(pieceOf(query));
        // A whole answer needs no list of deletions, since a piece missing from it does not exist.
        if (query.lastError().type() != QSqlError::NoError || found.whole)
            return query.lastError();
        // The same changes once more, this time those whose piece is no longer in the table: the
        // deleted ones. The placeholders are the same, so the same values are bound again in the
        // same order.
        query.prepare(changed + QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM pezzi WHERE id = pezzo)"));
        for (const QVariant& v : values)
            query.addBindValue(v);
        if (query.exec())
            while (query.next())
                found.gone.push_back(query.value(0).toLongLong());
        return query.lastError();
    });
    if (answer.fault.failed())
        answer.value = {};
    return answer;
}

namespace {

// The station a journal belongs to is kept beside its identity; a journal
// made by a program that kept no station gets the column when first taken.
bool hasStationColumn(QSqlQuery& query)
{
    // CREATE TABLE IF NOT EXISTS leaves an existing pezzi_archivio as it is, so migrate() does not
    // add the column. table_info gives one row for each column, with its name at position 1.
    if (!query.exec(QStringLiteral("PRAGMA table_info(pezzi_archivio)")))
        return false;
    bool found = false;
    while (query.next())
        found = found || query.value(1).toString() == QLatin1String("stazione");
    query.finish();
    return found;
}

}  // namespace

// Reads a journal without the station column as one that belongs to no station yet, so that asking
// for the identity does not have to write to the file.
JournalAnswer<JournalIdentity> Journal::identity()
{
    JournalAnswer<JournalIdentity> answer;
    if (answer.fault = open(false); answer.fault.failed() || state_ != State::Open)
        return answer;
    answer.fault = inOneRead([&](QSqlQuery& query) {
        const bool station = hasStationColumn(query);
        if (query.exec(station ? QStringLiteral("SELECT identita, stazione FROM pezzi_archivio")
                               : QStringLiteral("SELECT identita, '' FROM pezzi_archivio"))
            && query.next())
            answer.value = {query.value(0).toString(), query.value(1).toString()};
        return query.lastError();
    });
    return answer;
}

// Makes the journal the given station's. If it belonged to another one, the pieces without a
// station are first marked with the former one's name, and that name is the answer. The answer is
// empty when there was nothing to do or the journal had no station before.
JournalAnswer<QString> Journal::adopt(const QString& station, const std::function<QString(const QString&)>& nameOf)
{
    JournalAnswer<QString> answer;
    const JournalAnswer<JournalIdentity> now = identity();
    if (!now.ok() || now.value.archive.isEmpty() || now.value.station == station) {
        answer.fault = now.fault;
        return answer;
    }
    // Asked before the transaction: another station's name, from the server.
    const QString former = now.value.station;
    QString formerName;
    // nameOf() may take long, and a write lock held meanwhile would block other programs. If it
    // knows no name, the first eight characters of the station's id serve instead, as in "stazione
    // 1a2b3c4d".
    if (!former.isEmpty()) {
        formerName = nameOf(former);
        if (formerName.isEmpty())
            formerName = QStringLiteral("stazione %1").arg(former.left(8));
    }
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery query(db);
    const auto failed = [&](const QSqlError& error) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        answer.fault = queryFault(error, QStringLiteral("il file non può essere scritto"));
        return answer;
    };
    ++writes_;
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failed(query.lastError());
    if (!hasStationColumn(query)
        && !query.exec(QStringLiteral("ALTER TABLE pezzi_archivio ADD COLUMN stazione TEXT NOT NULL DEFAULT ''")))
        return failed(query.lastError());
    // The station is read a second time, now under the write lock, because it was first read
    // before nameOf() ran and may have changed in between.
    if (!query.exec(QStringLiteral("SELECT stazione FROM pezzi_archivio")) || !query.next())
        return failed(query.lastError());
    const QString found = query.value(0).toString();
    query.finish();
    if (found != former)  // taken meanwhile by another program of this folder
        return failed(QSqlError());
    if (!former.isEmpty()) {
        // An empty stazione stands for the journal's own station. Once the journal changes hands
        // it would point to the new one, so these pieces get the former station's name; those that
        // carry a name already keep it.
        query.prepare(QStringLiteral("UPDATE pezzi SET stazione = ? WHERE stazione = ''"));
        query.addBindValue(formerName);
        if (!query.exec())
            return failed(query.lastError());
    }
    // A journal taken over from another station also gets a new identity. Marks made under the old
    // one no longer fit, so changes() then answers with the whole journal. A first adoption keeps
    // the identity.
    query.prepare(
        former.isEmpty()
            ? QStringLiteral("UPDATE pezzi_archivio SET stazione = ?")
            : QStringLiteral("UPDATE pezzi_archivio SET stazione = ?, identita = lower(hex(randomblob(16)))"));
    query.addBindValue(station);
    if (!query.exec() || !query.exec(QStringLiteral("COMMIT")))
        return failed(query.lastError());
    answer.value = formerName;
    return answer;
}

// Looks pieces up by id and by UUID in one state of the file. What is not found is left out
// without a fault, and the order is not that of the lists asked for.
JournalAnswer<std::vector<Piece>> Journal::piecesOf(const std::vector<qint64>& ids, const QStringList& uuids)
{
    JournalAnswer<std::vector<Piece>> answer;
    if (answer.fault = open(false); answer.fault.failed() || state_ != State::Open)
        return answer;
    QVariantList idValues, uuidValues;
    for (const qint64 id : ids)
        idValues << id;
    for (const QString& uuid : uuids)
        uuidValues << uuid;
    answer.fault = inOneRead([&](QSqlQuery& query) {
        // A few hundred at a time, each piece once.
        std::set<qint64> seen;
        for (const auto& [column, values] :
             {std::pair{QStringLiteral("id"), idValues}, std::pair{QStringLiteral("uuid"), uuidValues}}) {
            constexpr int kList = 250;
            // SQLite limits the placeholders of one statement, hence the slices: 600 ids are asked
            // for as 250, 250 and 100. `seen` spans both columns, so a piece named by its id and
            // by its UUID is returned once.
            for (int first = 0; first < values.size(); first += kList) {
                const QVariantList list = values.mid(first, kList);
                const QStringList marks(list.size(), QStringLiteral("?"));
                query.prepare(kSelect + QStringLiteral(" WHERE %1 IN (%2)").arg(column, marks.join(QLatin1Char(','))));
                for (const QVariant& v : list)
                    query.addBindValue(v);
                if (query.exec())
                    while (query.next())
                        if (seen.insert(query.value(0).toLongLong()).second)
                            answer.value.push_back(pieceOf(query));
                if (query.lastError().type() != QSqlError::NoError)
                    return query.lastError();
            }
        }
        return QSqlError();
    });
    if (answer.fault.failed())
        answer.value.clear();
    return answer;
}

// Opens a read that lasts over several calls, so that they all see the same pieces. SQLite allows
// no BEGIN inside a transaction, so a second beginRead() fails, as do record(), edit() and adopt()
// until endRead() has been called.
JournalFault Journal::beginRead()
{
    if (const JournalFault f = open(false); f.failed() || state_ != State::Open)
        return f;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    if (!query.exec(QStringLiteral("BEGIN")))
        return queryFault(query.lastError(), QStringLiteral("il file non può essere letto"));
    // Counted only when the transaction has really begun; without a journal file it stays at zero,
    // and endRead() has nothing to end.
    ++reading_;
    return {};
}

void Journal::endRead()
{
    if (reading_ == 0)
        return;
    reading_ = 0;
    QSqlQuery(QSqlDatabase::database(connection_, false)).exec(QStringLiteral("ROLLBACK"));
}

// Gives the newest pieces first, in pages: the next page starts from the id of the last piece
// received. If a page ends at id 81, calling with beforeId 81 goes on at the next lower id, also
// where ids are missing. New pieces recorded meanwhile do not shift the pages.
JournalAnswer<std::vector<Piece>> Journal::pieces(const SetupKey* key, qint64 beforeId, int limit)
{
    JournalAnswer<std::vector<Piece>> answer;
    if (answer.fault = open(false); answer.fault.failed() || state_ != State::Open)
        return answer;
    QVariantList values;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.setForwardOnly(true);
    query.prepare(kSelect + condition(key, beforeId, values) + QStringLiteral(" ORDER BY id DESC LIMIT ?"));
    values << limit;
    for (const QVariant& v : values)
        query.addBindValue(v);
    if (query.exec())
        while (query.next())
            answer.value.push_back(pieceOf(query));
    // A row that could not be read ends the list early: the list is not whole.
    if (query.lastError().type() != QSqlError::NoError) {
        answer.fault = queryFault(query.lastError(), QStringLiteral("il file non può essere letto"));
        answer.value.clear();
    }
    return answer;
}

JournalAnswer<int> Journal::count(const SetupKey* key)
{
    JournalAnswer<int> answer;
    if (answer.fault = open(false); answer.fault.failed() || state_ != State::Open)
        return answer;
    QVariantList values;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT count(*) FROM pezzi") + condition(key, 0, values));
    for (const QVariant& v : values)
        query.addBindValue(v);
    // count(*) gives one row even for an empty table, so having no row here means that the read
    // failed.
    if (query.exec() && query.next())
        answer.value = query.value(0).toInt();
    else
        answer.fault = queryFault(query.lastError(), QStringLiteral("il file non può essere letto"));
    return answer;
}

// Returns those of the given UUIDs that are in the journal, in the order they were given. One
// statement is prepared and run again for each.
JournalAnswer<QStringList> Journal::present(const QStringList& uuids)
{
    JournalAnswer<QStringList> answer;
    if (answer.fault = open(false); answer.fault.failed() || state_ != State::Open)
        return answer;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT 1 FROM pezzi WHERE uuid = ?"));
    for (const QString& uuid : uuids) {
        query.bindValue(0, uuid);
        if (!query.exec()) {
            answer.fault = queryFault(query.lastError(), QStringLiteral("il file non può essere letto"));
            answer.value.clear();
            return answer;
        }
        if (query.next())
            answer.value << uuid;
        query.finish();
    }
    return answer;
}

// Rebuilds a damaged journal from the pieces that can still be read and returns their number. The
// new file is complete before the damaged one is moved. Does nothing unless an earlier call found
// damage, since it reads through the connection that was left open then.
JournalAnswer<int> Journal::salvage()
{
    JournalAnswer<int> answer;
    if (state_ != State::Damaged)
        return answer;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);

    // The readable pieces in the order of their ids. The table is walked
    // from id to id; where the way on is damaged, the next id that can be
    // found again is looked for in growing steps, and every id of the gap
    // is then looked up on its own, so that a page that cannot be read
    // costs only its own pieces. The highest id any way into the file still
    // shows (the table or either index) bounds the search.
    qint64 highest = 0;
    // INDEXED BY makes SQLite go through the named index, where it would otherwise choose the way
    // itself. A statement that fails on a damaged page is passed over, and the others may still
    // give a bound.
    for (const char* statement : {"SELECT max(id) FROM pezzi", "SELECT max(id) FROM pezzi INDEXED BY pezzi_uuid",
                                  "SELECT max(id) FROM pezzi INDEXED BY pezzi_attrezzaggio"}) {
        QSqlQuery query(db);
        if (query.exec(QString::fromLatin1(statement)) && query.next())
            highest = std::max(highest, query.value(0).toLongLong());
    }
    QSqlQuery next(db), one(db);
    next.setForwardOnly(true);
    one.setForwardOnly(true);
    next.prepare(QStringLiteral("SELECT id FROM pezzi WHERE id > ? ORDER BY id LIMIT 1"));
    one.prepare(kSelect + QStringLiteral(" WHERE id = ?"));
    // The id after `after`: found (or none left), or the way there is damaged.
    const auto idAfter = [&](qint64 after, std::optional<qint64>& id) {
        next.bindValue(0, after);
        const bool read = next.exec();
        id = read && next.next() ? std::optional<qint64>(next.value(0).toLongLong()) : std::nullopt;
        const bool whole = read && next.lastError().type() == QSqlError::NoError;
        next.finish();
        return whole;
    };
    std::vector<Piece> saved;
    const auto save = [&](qint64 id) {
        one.bindValue(0, id);
        if (one.exec() && one.next())
            saved.push_back(pieceOf(one));
        one.finish();
    };
    constexpr qint64 kLongestStep = 4096, kLongestGap = 1 << 20;
    for (qint64 at = 0;;) {
        // An interruption leaves before any file has been created or moved. The state stays
        // Damaged, so the salvage can be started again.
        if (interrupted())
            return answer;
        std::optional<qint64> id;
        if (idAfter(at, id)) {
            if (!id)
                break;
            save(*id);
            at = *id;
            continue;
        }
        // The probes move away in doubling steps, up to 4096 at a time. If the way is lost after
        // id 100, they start from 101, 102, 104, 108 and 116, so a short gap is left quickly and a
        // long one does not take a query for each id.
        qint64 probe = at + 1, step = 1;
        bool found = false;
        while (probe <= highest && probe - at <= kLongestGap && !(found = idAfter(probe, id))) {
            probe += step;
            step = std::min(step * 2, kLongestStep);
        }
        // If the probe from 108 leads to piece 120, the ids 101 to 119 are tried one by one, since
        // the steps may have jumped over readable pieces. If no probe succeeds, the lookup runs to
        // the highest known id, but over no more than the longest gap.
        const qint64 gapEnd = found && id ? *id : std::min(std::max(probe, highest + 1), at + kLongestGap);
        for (qint64 gap = at + 1; gap < gapEnd; ++gap)
            save(gap);
        if (!found || !id)
            break;
        // One less than the id found, so that the next turn of the loop finds this piece again by
        // the normal way and saves it there, once.
        at = *id - 1;
    }

    // The new journal, built beside the damaged one.
    const auto failed = [&](const QString& reason) {
        answer.fault = fault(JournalFault::Kind::Unusable, reason);
        return answer;
    };
    const QString temporary = reserveTemporaryFile(path_);
    if (temporary.isEmpty())
        return failed(reasonFromFileSystem(path_, true));
    const QString name = connection_ + QStringLiteral(" salvage");
    QString reason;
    {
        QSqlDatabase fresh = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        fresh.setDatabaseName(temporary);
        QSqlQuery write(fresh);
        // The synchronous setting comes before BEGIN because SQLite does not change it inside a
        // transaction. Everything after it is one transaction, for the pieces as well as the
        // layout.
        QStringList statements{QStringLiteral("PRAGMA synchronous = FULL"), QStringLiteral("BEGIN"),
                               tableDefinition(kTable)};
        for (const char* statement : kRestOfLayout)
            statements << QString::fromLatin1(statement);
        bool ok = fresh.open();
        for (const QString& statement : statements)
            ok = ok && write.exec(statement);
        if (ok) {
            // The pieces keep their ids, so references to them stay valid. The triggers number
            // them anew, and the new file has an identity of its own, so a reader with an old mark
            // gets the whole journal from changes().
            write.prepare(kInsert);
            for (const Piece& piece : saved)
                if (!(ok = insert(write, piece, true)))
                    break;
        }
        ok = ok && write.exec(QStringLiteral("COMMIT"));
        if (!ok)
            reason =
                sqliteReason(write.lastError().type() != QSqlError::NoError ? write.lastError() : fresh.lastError(),
                             temporary, QStringLiteral("il nuovo archivio non può essere scritto"));
        fresh.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!reason.isEmpty()) {
        discardSqliteFile(temporary);
        return failed(reason);
    }

    // The damaged file (with a rollback journal SQLite left beside it) is
    // kept under a name of its own; the new journal takes the name.
    db.close();
    QString kept = QDir(folder_).absoluteFilePath(QString::fromLatin1(damagedName()));
    // Earlier damaged files are kept: the names go on with .2, .3 and so forth until one is free.
    // The link test is needed because exists() says no for a link whose target is gone, and rename
    // would then replace that link without a word.
    for (int n = 2; QFileInfo::exists(kept) || QFileInfo(kept).isSymLink(); ++n)
        kept = QDir(folder_).absoluteFilePath(
            QStringLiteral("%1.%2").arg(QString::fromLatin1(damagedName()), QString::number(n)));
    if (::rename(QFile::encodeName(path_).constData(), QFile::encodeName(kept).constData()) != 0) {
        const QString refused = reasonOfError(errno, path_);
        discardSqliteFile(temporary);
        return failed(refused);
    }
    // The rollback journal moves with the file it belongs to. Left under the old name, SQLite
    // would take it for that of the new journal. Usually there is none, and the failed rename is
    // of no consequence.
    QFile::rename(path_ + QStringLiteral("-journal"), kept + QStringLiteral("-journal"));
    if (!publishFile(temporary, path_, false)) {
        const QString refused = reasonOfError(errno, path_);
        discardSqliteFile(temporary);
        return failed(refused);
    }
    damagedPath_ = kept;
    // Closed and no longer Damaged, so the next call opens the new file through open() with all
    // its checks.
    state_ = State::Closed;
    answer.value = int(saved.size());
    return answer;
}
