/*
 * Converts one Access table into an SQLite store that takes over the original's file name.
 * importStore drives the stages in order: readFile runs the child reader and parses its
 * tab-separated lines into a ReadTable, the wanted columns are looked up, valueOf turns cells into
 * numbers or nulls, writeStore fills a temporary file, and keepOriginal must succeed before that
 * file is published. Cells stay tagged and escaped in the ReadTable until valueOf or shownCell
 * interprets them. The helpers report failure by a reason string, a false or an empty optional,
 * and importStore words the outcome for the operator and removes what it had created.
 */
#include "jetimport.h"

#include "core/files.h"
#include "storage/sqlitefile.h"
#include "storage/storefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace jet {
namespace {

// Problems listed by name in a message; the rest are counted.
const int kListedProblems = 12;

// Fields are matched on name alone. The tag in front of each cell, not the column's type, decides
// how the cell is converted.
struct Column {
    QString type;
    QString name;
};

// What the reader printed: the table as the file spells it, its columns and
// its records, each cell as the reader wrote it.
struct ReadTable {
    // Used in messages in place of the requested name, which may differ from it in case.
    QString name;
    std::vector<Column> columns;
    // Each row has exactly as many cells as there are columns, because readFile rejects other
    // widths; a column number is therefore a valid index into a row.
    std::vector<QStringList> rows;
    // Set when the table declares another number of records than could be
    // read; the rows are then those that could.
    std::optional<qulonglong> declared;
};

// Undoes the reader's escapes. Tabs and newlines separate cells and lines in its output, so this
// may only run after the splitting, on a single cell or name.
QString unescaped(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (int i = 0; i < s.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is copied as it is, which
        // also keeps the read below inside the string.
        if (s[i] != QLatin1Char('\\') || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        // Advancing here consumes both characters of the pair, so two backslashes followed by n
        // give one backslash and the letter n, not a newline. An unlisted character stands for
        // itself.
        const QChar c = s[++i];
        out += c == QLatin1Char('t')   ? QChar('\t')
               : c == QLatin1Char('n') ? QChar('\n')
               : c == QLatin1Char('r') ? QChar('\r')
                                       : c;
    }
    return out;
}

// Runs the reader on the file. Returns the reason it could not be read, or
// nothing with the table filled.
QString readFile(const QString& path, const QString& table, const QString& reader, int waitMs, ReadTable& out)
{
    const QString damaged = QStringLiteral("il file sembra danneggiato");
    if (!QFileInfo(reader).isExecutable())
        return QStringLiteral("manca il programma di lettura \"%1\"").arg(QDir::toNativeSeparators(reader));
    QProcess process;
    process.setProgram(reader);
    // The arguments go to the program as a list, without a shell, so spaces or quotes in the path
    // need no escaping.
    process.setArguments({path, table});
    // With the null device as input the reader cannot block waiting for the operator, and its
    // diagnostics are dropped: only standard output is interpreted.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(waitMs))
        return QStringLiteral("il programma di lettura \"%1\" non si avvia").arg(QDir::toNativeSeparators(reader));
    // The limit applies separately to starting and to finishing, so a call may take about twice
    // waitMs. QProcess goes on collecting output during this wait, so a large table does not stall
    // the child on a full pipe.
    if (!process.waitForFinished(waitMs)) {
        process.kill();
        // After the kill this waits without a limit, so that the child has ended before the
        // process object is destroyed.
        process.waitForFinished(-1);
        return QStringLiteral("la lettura non è finita entro %1 secondi: %2").arg(waitMs / 1000).arg(damaged);
    }
    // Only a crash is caught here. The exit code is tested after parsing, so that an error line
    // printed by the reader can give its more exact reason first.
    if (process.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("il programma di lettura si è interrotto: %1").arg(damaged);

    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    // The first line must name the reader and its output format. Empty output fails here too,
    // since value(0) then gives an empty string.
    if (lines.value(0) != QLatin1String("velmora-jetread 1"))
        return QStringLiteral("il programma di lettura non ha dato risposta");
    bool complete = false;
    // Expects column lines before row lines, because a row is checked against the columns
    // collected so far. Parsing stops at a valid end line; a line of unknown kind or wrong length
    // breaks out with complete still false, and the table is refused.
    for (int i = 1; i < lines.size() && !complete; ++i) {
        const QStringList parts = lines[i].split(QLatin1Char('\t'));
        const QString& kind = parts[0];
        if (kind == QLatin1String("error")) {
            const QString code = parts.value(1);
            if (code == QLatin1String("table"))
                return QStringLiteral("manca la tabella \"%1\"").arg(table);
            if (code == QLatin1String("columns"))
                return QStringLiteral("la definizione della tabella \"%1\" non può essere letta: %2")
                    .arg(table, damaged);
            // An error line of code count carries the declared number, then the number read. With
            // 120 and 97, and 97 rows received, declared becomes 120. If the second number
            // disagrees with the rows received, declared stays unset and the general refusal
            // follows, so no partial import is possible.
            bool known = false;
            const qulonglong declared = parts.value(2).toULongLong(&known);
            if (code == QLatin1String("count") && known && parts.size() == 4
                && parts[3].toULongLong() == out.rows.size()) {
                out.declared = declared;
                return QStringLiteral("il file è danneggiato (la tabella \"%1\" dichiara %2 record e se ne possono "
                                      "leggere %3)")
                    .arg(out.name)
                    .arg(declared)
                    .arg(out.rows.size());
            }
            return QStringLiteral("il file non può essere letto");
        }
        if (kind == QLatin1String("table") && parts.size() == 2)
            out.name = unescaped(parts[1]);
        else if (kind == QLatin1String("column") && parts.size() == 3)
            out.columns.push_back({parts[1], unescaped(parts[2])});
        else if (kind == QLatin1String("row") && parts.size() == int(out.columns.size()) + 1)
            out.rows.push_back(parts.mid(1));
        else if (kind == QLatin1String("end") && parts.value(1).toULongLong() == out.rows.size())
            complete = true;
        else
            break;
    }
    // Output cut short or garbled is never taken for the whole table.
    if (!complete || process.exitCode() != 0)
        return QStringLiteral("il programma di lettura non ha letto tutto il file: %1").arg(damaged);
    // An empty string means success; importStore tests for exactly that.
    return {};
}

// A cell of a bound field as the new store keeps it: a number, a null value
// (empty), or nothing when the cell cannot be taken.
std::optional<QVariant> valueOf(const QString& cell)
{
    // A null QVariant inside the optional is a legitimately empty cell and passes silently, while
    // nullopt makes importStore list the cell as a problem.
    if (cell == QLatin1String("-"))
        return QVariant();
    // The first character is the cell's tag: n for a number, t for text. Thus n12.5 and t12,5 both
    // give 12.5, and t1,250 is refused as ambiguous.
    if (cell.startsWith(QLatin1Char('n'))) {
        bool ok = false;
        const double d = cell.mid(1).toDouble(&ok);  // C notation, whatever the locale
        return ok ? std::optional<QVariant>(d) : std::nullopt;
    }
    if (cell.startsWith(QLatin1Char('t'))) {
        const QString text = unescaped(cell.mid(1));
        // Text of nothing but spaces counts as empty, not as a value that could not be taken.
        if (text.trimmed().isEmpty())
            return QVariant();
        const std::optional<double> d = readStoredText(text);
        return d ? std::optional<QVariant>(*d) : std::nullopt;
    }
    // Any other tag is a value that is not a number; the field is left empty and reported.
    return std::nullopt;
}

// Words a cell that valueOf refused for the problem list: text is quoted so the operator can
// re-enter it, anything else gets a general phrase.
QString shownCell(const QString& cell)
{
    if (cell.startsWith(QLatin1Char('t')))
        return QStringLiteral("\"%1\"").arg(unescaped(cell.mid(1)));
    return QStringLiteral("un valore che non è un numero");
}

// Writes the new store: the table with the fields under the program's own
// names, every record, in one transaction, flushed to the disk.
QString writeStore(const QString& file, const QString& table, const QStringList& fields,
                   const std::vector<std::vector<QVariant>>& records)
{
    // Qt keeps connections by name, and adding one under a name in use replaces the earlier one;
    // the counter gives each call its own.
    static int made = 0;
    const QString connection = QStringLiteral("jet import %1").arg(++made);
    QString reason;
    {
        // The inner block ends the lives of db and query before removeDatabase, which requires
        // that nothing still uses the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        QStringList definitions, marks;
        for (const QString& f : fields) {
            // Names cannot be bound as parameters, so they go into the statement through sqlName,
            // while the values are bound to the question marks.
            definitions << sqlName(f) + QStringLiteral(" REAL");
            marks << QStringLiteral("?");
        }
        const QString name = sqlName(table);
        QSqlQuery query(db);
        // The chain stops at the first failure. The order matters: the INSERT can only be prepared
        // once the table exists.
        bool ok =
            db.open() && db.transaction()
            && query.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(name, definitions.join(QStringLiteral(", "))))
            && query.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(name, marks.join(QStringLiteral(", "))));
        for (size_t r = 0; ok && r < records.size(); ++r) {
            // The INSERT names no columns, so each record must hold one value per field, in the
            // order of fields. A null is given the type double to match the REAL columns.
            for (const QVariant& v : records[r])
                query.addBindValue(v.isNull() ? QVariant(QMetaType::fromType<double>()) : v);
            ok = query.exec();
        }
        // The commit is reached only if every record went in. Otherwise the transaction is dropped
        // when the connection closes, and the caller discards the file.
        ok = ok && db.commit();
        if (!ok)
            reason = db.lastError().isValid() ? db.lastError().text() : query.lastError().text();
        // Ends the statement before closing, since an active one can keep the SQLite database
        // open.
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return reason;
}

// Compares the sizes first, then the contents in pieces of 65536 bytes, so that a large file is
// never held in memory whole. A file that cannot be opened counts as different.
bool sameBytes(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        if (fa.read(1 << 16) != fb.read(1 << 16))
            return false;
    }
    return true;
}

// A copy of the original under a name not yet taken, checked against it.
bool copyChecked(const QString& original, const QString& copy)
{
    QFile in(original);
    // O_EXCL makes creation fail if the name exists, even as a symbolic link, so no other file is
    // overwritten. Past this point the copy belongs to this function, which may therefore remove
    // it on failure.
    const int fd = ::open(QFile::encodeName(copy).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = in.open(QIODevice::ReadOnly);
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        // A write may accept fewer bytes than asked. If 40000 of 65536 are taken, the next call
        // starts at offset 40000 and asks for the remaining 25536.
        qint64 done = 0;
        while (ok && done < chunk.size()) {
            const ssize_t n = ::write(fd, chunk.constData() + done, size_t(chunk.size() - done));
            ok = n > 0;
            done += n;
        }
    }
    ok = ok && ::fsync(fd) == 0;
    // The close stands left of the && so that the descriptor is released even after an earlier
    // failure, and an error reported only on closing still counts.
    ok = ::close(fd) == 0 && ok;
    ok = ok && sameBytes(original, copy);
    if (!ok)
        QFile::remove(copy);
    return ok;
}

// Gives the original a second name, NAME.jet or the first NAME.jet.N free.
// Returns that name, or nothing when neither a link nor a copy can be made.
std::optional<QString> keepOriginal(const QString& path)
{
    const QByteArray from = QFile::encodeName(path);
    // Tries NAME.jet, then NAME.jet.2 up to NAME.jet.999. The link call itself fails on a taken
    // name, so no separate check is needed that another process could overtake.
    for (int n = 1; n < 1000; ++n) {
        const QString kept = path + (n == 1 ? QStringLiteral(".jet") : QStringLiteral(".jet.%1").arg(n));
        if (::link(from.constData(), QFile::encodeName(kept).constData()) == 0)
            return kept;
        if (errno == EEXIST)
            continue;
        // A folder without hard links: a copy, unless that name is taken.
        if (QFileInfo::exists(kept) || QFileInfo(kept).isSymLink())
            continue;
        if (copyChecked(path, kept))
            return kept;
        // Higher numbers are tried only while names are taken; a copy that fails under a free name
        // ends the search.
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<double> readStoredText(const QString& text)
{
    // Accepts a sign, digits and at most one separator. Exponents, inner spaces and a second
    // separator do not match.
    static const QRegularExpression number(QStringLiteral("^([+-]?)([0-9]*)(?:([.,])([0-9]*))?$"));
    const QRegularExpressionMatch m = number.match(text.trimmed());
    // The pattern alone would also match an empty text, a bare sign or a bare separator, so a
    // digit is required on one side: ",5" and "5," pass, "-" does not.
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(4).isEmpty()))
        return std::nullopt;
    // A separator followed by exactly three digits may group thousands.
    if (!m.captured(3).isEmpty() && m.captured(4).size() == 3)
        return std::nullopt;
    bool ok = false;
    const double value = (m.captured(1) + m.captured(2) + QLatin1Char('.') + m.captured(4)).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

QString readerProgram()
{
    // Looks in the executable's own folder, not the working directory; the application object must
    // already exist for Qt to know it.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velmora-jetread"));
}

// Up to step 3 a refusal has created nothing in the folder. From step 4 on, each failing exit must
// first undo what exists by then: the temporary file, and after step 5 also the second name.
ImportResult importStore(const QString& path, const QString& table, const QStringList& fields, const QString& reader,
                         int waitMs, Damaged damaged)
{
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    // The first 21 bytes are enough for accessEngineOf to decide. A file that cannot be opened
    // ends up like an unrecognised one, with no engine.
    const std::optional<QString> engine =
        file.open(QIODevice::ReadOnly) ? accessEngineOf(file.read(0x15)) : std::nullopt;
    file.close();
    const QString kind =
        QStringLiteral("un archivio di Microsoft Access (%1)").arg(engine.value_or(QStringLiteral("?")));
    // The text promises that the file is unchanged, so this may only be used while path still
    // holds the original.
    auto refused = [&](const QString& why) {
        ImportResult result;
        result.message = QStringLiteral("L'archivio \"%1\" è %2 e non può essere importato: %3.\n"
                                        "L'elenco resta vuoto e il file non viene modificato.")
                             .arg(shown, kind, why);
        return result;
    };
    if (!engine)
        return refused(QStringLiteral("il file non può essere letto"));

    // 1. Read the table through the reader. A table whose records cannot all
    // be read is refused; its readable records are offered, when there are any.
    ReadTable read;
    const QString why = readFile(path, table, reader, waitMs, read);
    const bool partial = read.declared.has_value();
    // Goes on after a clean read, or after a count mismatch that the caller accepts with at least
    // one row read. With 97 of 120 records, Refuse returns the offer and ImportReadable continues;
    // with none readable, the import is refused without an offer.
    if (!why.isEmpty() && !(partial && damaged == Damaged::ImportReadable && !read.rows.empty())) {
        ImportResult result = refused(why);
        if (partial && !read.rows.empty()) {
            result.readableOffered = true;
            result.message += QStringLiteral("\nCon \"importa i record leggibili\" si importano i %1 record che si "
                                             "possono leggere, e l'originale è conservato con un altro nome.")
                                  .arg(read.rows.size());
        }
        return result;
    }

    // 2. Find the fields.
    std::vector<int> index;
    // Builds index so that index[f] is the column of field f. Columns ID, Len, R with fields R,
    // Len give 2, 1. The first match wins, and a missing field refuses the whole import, unlike a
    // bad cell, which only leaves a gap.
    for (const QString& f : fields) {
        int found = -1;
        for (size_t c = 0; c < read.columns.size() && found < 0; ++c)
            if (read.columns[c].name.compare(f, Qt::CaseInsensitive) == 0)
                found = int(c);
        if (found < 0)
            return refused(QStringLiteral("nella tabella \"%1\" manca il campo \"%2\"").arg(read.name, f));
        index.push_back(found);
    }
    // Gathered for the message only; these columns do not affect the whole flag.
    QStringList leftOut;
    for (size_t c = 0; c < read.columns.size(); ++c)
        if (std::find(index.begin(), index.end(), int(c)) == index.end())
            leftOut << QStringLiteral("\"%1\"").arg(read.columns[c].name);

    // 3. Take each record's values; what cannot be taken stays empty and is named.
    std::vector<std::vector<QVariant>> records;
    QStringList problems;
    for (size_t r = 0; r < read.rows.size(); ++r) {
        std::vector<QVariant> values;
        for (int f = 0; f < fields.size(); ++f) {
            const QString& cell = read.rows[r][index[f]];
            const std::optional<QVariant> v = valueOf(cell);
            // A refused cell is stored as null and listed below. A cell that was empty in the file
            // has a value here, a null one, and is not listed.
            values.push_back(v.value_or(QVariant()));
            if (!v)
                problems << QStringLiteral("record %1, campo \"%2\": %3")
                                .arg(r + 1)
                                .arg(read.columns[size_t(index[f])].name, shownCell(cell));
        }
        records.push_back(std::move(values));
    }

    // 4. The new store under a temporary name beside the original.
    const QString temporary = reserveTemporaryFile(path);
    const auto discard = [&] { discardSqliteFile(temporary); };
    // The reason from writeStore serves only as a sign of failure; the operator gets one general
    // message.
    if (temporary.isEmpty() || !writeStore(temporary, table, fields, records).isEmpty()) {
        discard();
        return refused(QStringLiteral("il nuovo archivio non può essere scritto nella cartella"));
    }

    // 5. The original keeps a second name; 6. the new store takes the store's name.
    const std::optional<QString> kept = keepOriginal(path);
    // The second name must exist before publishing, because the rename takes the original's only
    // other name away.
    if (!kept) {
        discard();
        return refused(QStringLiteral("l'originale non può essere conservato con un altro nome nella cartella"));
    }
    if (!publishFile(temporary, path, true)) {
        // Removing the second name keeps repeated failed attempts from using up one number after
        // another. It relies on publishFile leaving the original under path when it returns false.
        QFile::remove(*kept);
        discard();
        return refused(
            QStringLiteral("il nuovo archivio non può prendere il nome \"%1\"").arg(QFileInfo(path).fileName()));
    }

    QString message =
        partial
            ? QStringLiteral("L'archivio \"%1\" era %2, danneggiato: importati i %3 record che si potevano "
                             "leggere, dei %4 che la tabella dichiara. L'archivio importato è parziale.\n")
                  .arg(shown, kind)
                  .arg(records.size())
                  .arg(*read.declared)
            : QStringLiteral("L'archivio \"%1\" era %2: importati %3 record.\n").arg(shown, kind).arg(records.size());
    message +=
        QStringLiteral("L'originale è conservato, senza modifiche, come \"%1\".").arg(QDir::toNativeSeparators(*kept));
    if (!leftOut.isEmpty())
        message += QStringLiteral("\nColonne non importate: %1.").arg(leftOut.join(QStringLiteral(", ")));
    if (!problems.isEmpty()) {
        message += QStringLiteral("\nValori non importati (il campo resta vuoto):");
        // With 15 problems, 12 are listed and the last line counts the other 3.
        for (int i = 0; i < problems.size() && i < kListedProblems; ++i)
            message += QStringLiteral("\n- ") + problems[i];
        if (problems.size() > kListedProblems)
            message += QStringLiteral("\n- e altri %1").arg(problems.size() - kListedProblems);
    }
    ImportResult result;
    result.imported = true;
    result.message = message;
    // An import can succeed without being whole: one refused cell or a partial table is enough to
    // clear this.
    result.whole = !partial && problems.isEmpty();
    return result;
}

}  // namespace jet
