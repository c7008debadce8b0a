/*
 * Carries the journal's pieces to and from the sync as flat lists of values. pieceValues and
 * pieceOfValues are inverses that agree by position alone, and JournalSide passes what it reads or
 * writes through them. The station name given to the side stands in for pieces that carry none.
 * The journal is opened at first use and then kept, and its faults come back as the reason in the
 * result.
 */
#include "workshop/pieces.h"

#include "storage/sqlitefile.h"
#include "sync/schema.h"
#include "workshop/catalogue.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <cmath>
#include <sys/stat.h>

namespace {

QVariant number(double v) { return QVariant(v); }

// A missing number becomes a null that still has the type double, not a zero; optionalOf turns it
// back into an empty optional.
QVariant number(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(QMetaType::fromType<double>()); }

std::optional<double> optionalOf(const QVariant& v)
{
    if (v.isNull())
        return std::nullopt;
    return v.toDouble();
}

// A null string would be a null value, so it is sent as an empty text instead.
QVariant text(const QString& s) { return QVariant(s.isNull() ? QStringLiteral("") : s); }

// The journal's key of a number as the set-up is told apart by: ten-thousandths.
qint64 tenThousandths(double v) { return std::llround(v * 10000); }

}  // namespace

TableLayout piecesLayout() { return serverTable(QStringLiteral("pezzi")); }

// The order here is the contract: pieceOfValues reads the same 17 values by index, 0 to 16, so a
// field added or moved must change in both. A piece without a station gets the given one. The time
// goes out in UTC to whole seconds: 10:30:15.250 at +02:00 becomes 08:30:15Z.
QVariantList pieceValues(const Piece& piece, const QString& station)
{
    return {text(piece.station.isEmpty() ? station : piece.station),
            text(piece.when.toUTC().toString(Qt::ISODate)),
            number(piece.material),
            number(piece.span),
            number(piece.roll),
            text(piece.grade),
            number(piece.chord),
            number(piece.thickness),
            number(piece.target),
            number(piece.setting),
            number(piece.netReading),
            number(piece.radiusReached),
            number(piece.correction),
            text(piece.section),
            number(piece.wall),
            text(piece.lot),
            number(piece.rp02)};
}

Piece pieceOfValues(const QVariantList& values, const QString& station)
{
    Piece p;
    // value(i) yields an invalid variant past the end of a short list, so missing fields read as
    // zero, empty or no value.
    const auto at = [&](int i) { return values.value(i); };
    p.station = at(0).toString();
    // The own station is stored as an empty name, undoing what pieceValues filled in. A piece of
    // another station keeps its name.
    if (p.station == station)
        p.station.clear();
    p.when = QDateTime::fromString(at(1).toString(), Qt::ISODate).toUTC();
    p.material = at(2).toDouble();
    p.span = at(3).toDouble();
    p.roll = at(4).toDouble();
    p.grade = at(5).toString().trimmed();
    p.chord = optionalOf(at(6));
    p.thickness = optionalOf(at(7));
    p.target = optionalOf(at(8));
    p.setting = optionalOf(at(9));
    p.netReading = at(10).toDouble();
    p.radiusReached = at(11).toDouble();
    p.correction = optionalOf(at(12));
    p.section = at(13).toString();
    p.wall = optionalOf(at(14));
    p.lot = at(15).toString();
    p.rp02 = optionalOf(at(16));
    // The key is derived again from the fields just read. A span of 2.5 gives 25000, and grades
    // that differ only in case, such as "Ab" and "AB", give the same key.
    p.key = {tenThousandths(p.material), tenThousandths(p.span), tenThousandths(p.roll), p.grade.toCaseFolded()};
    return p;
}

JournalSide::JournalSide(const QString& folder, const QString& station) : folder_(folder), station_(station) {}

JournalSide::~JournalSide() = default;

QByteArray JournalSide::stamp()
{
    return sqliteFileStamp(QDir(folder_).absoluteFilePath(QString::fromLatin1(Journal::fileName())));
}

Journal& JournalSide::journal()
{
    if (!journal_)
        journal_ = std::make_unique<Journal>(folder_);
    return *journal_;
}

LocalRow JournalSide::rowOf(const Piece& piece) const
{
    LocalRow row;
    row.key = piece.id;
    row.id = QUuid::fromString(piece.uuid);
    row.values = pieceValues(piece, station_);
    return row;
}

// An empty mark does not split in two, so changes asks the journal with a default JournalMark.
LocalRead JournalSide::read() { return changes({}); }

LocalRead JournalSide::changes(const QByteArray& mark)
{
    LocalRead result;
    JournalMark since;
    // A mark is the journal's name, a space and a change number, as put together below: "abc 42"
    // gives journal "abc" and change 42. Anything that does not split into exactly two parts is
    // ignored.
    if (const QList<QByteArray> parts = mark.split(' '); parts.size() == 2) {
        since.journal = QString::fromLatin1(parts[0]);
        since.change = parts[1].toLongLong();
    }
    JournalAnswer<JournalChanges> found = journal().changes(since);
    if (!found.ok()) {
        result.reason = found.fault.text();
        return result;
    }
    result.whole = found.value.whole;
    result.rows.reserve(found.value.pieces.size());
    for (const Piece& piece : found.value.pieces)
        result.rows.push_back(rowOf(piece));
    result.gone = std::move(found.value.gone);
    // Without a journal name there is nothing to resume from, so the mark is left unset.
    if (!found.value.mark.journal.isEmpty())
        result.mark = found.value.mark.journal.toLatin1() + ' ' + QByteArray::number(found.value.mark.change);
    result.usable = true;
    return result;
}

std::optional<LocalRead> JournalSide::find(const std::vector<qint64>& keys, const QList<QUuid>& ids)
{
    LocalRead result;
    QStringList uuids;
    for (const QUuid& id : ids)
        uuids << id.toString(QUuid::WithoutBraces);
    const JournalAnswer<std::vector<Piece>> found = journal().piecesOf(keys, uuids);
    if (!found.ok()) {
        result.reason = found.fault.text();
        return result;
    }
    // These are only the rows asked for; a piece that is not among them must not be taken for
    // deleted.
    result.whole = false;
    for (const Piece& piece : found.value)
        result.rows.push_back(rowOf(piece));
    result.usable = true;
    return result;
}

LocalOutcome JournalSide::write(const std::vector<LocalChange>& changes)
{
    std::vector<JournalEdit> edits;
    edits.reserve(changes.size());
    for (const LocalChange& change : changes) {
        JournalEdit edit;
        switch (change.kind) {
        case LocalChange::Kind::Insert:
            edit.kind = JournalEdit::Kind::Insert;
            edit.piece = pieceOfValues(change.values, station_);
            // Only an insert takes its identity from the change; pieceOfValues leaves both uuid
            // and id unset.
            edit.piece.uuid = change.id.toString(QUuid::WithoutBraces);
            break;
        case LocalChange::Kind::Update:
            edit.kind = JournalEdit::Kind::Update;
            edit.piece = pieceOfValues(change.values, station_);
            break;
        case LocalChange::Kind::Delete:
            edit.kind = JournalEdit::Kind::Delete;
            break;
        }
        edit.piece.id = change.key;
        if (change.kind != LocalChange::Kind::Insert)
            edit.holds = [station = station_, expected = change.expected](const Piece& now) {
                return sameValues(pieceValues(now, station), expected);
            };
        edits.push_back(std::move(edit));
    }
    LocalOutcome outcome;
    const JournalAnswer<std::vector<qint64>> made = journal().edit(edits);
    if (!made.ok()) {
        outcome.reason = made.fault.text();
        return outcome;
    }
    outcome.written = true;
    for (const qint64 id : made.value) {
        // An id of 0 marks an edit that was not made, while the batch as a whole still counts as
        // written.
        outcome.done.push_back(id != 0);
        outcome.keys.push_back(id);
    }
    return outcome;
}

std::optional<Adoption> JournalSide::adopt(const QString& station, const std::function<QString(const QString&)>& nameOf)
{
    Adoption adoption;
    const JournalAnswer<QString> adopted = journal().adopt(station, nameOf);
    // The identity is read after the adoption, so the archive returned is the one in force
    // afterwards. If both calls fail, the adoption's fault is the one reported.
    const JournalAnswer<JournalIdentity> now = journal().identity();
    if (!adopted.ok() || !now.ok()) {
        adoption.ok = false;
        adoption.reason = (adopted.ok() ? now.fault : adopted.fault).text();
        return adoption;
    }
    adoption.archive = now.value.archive;
    adoption.formerName = adopted.value;
    return adoption;
}

SyncedTables workshopTables(const QString& folder, const QString& station)
{
    const SyncedTables catalogues = catalogueTables(folder);
    // Each call builds new sides and puts the journal after the catalogues. Building the list does
    // not open the journal yet.
    return [catalogues, folder, station] {
        std::vector<SyncedTable> tables = catalogues();
        tables.push_back({piecesLayout(), std::make_unique<JournalSide>(folder, station), {}, {}});
        return tables;
    };
}
