#include "sync/rowsync.h"

#include "storage/sqlitefile.h"
#include "sync/schema.h"
#include "sync/server.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace {

// A local row's values as the server takes them, or why they cannot go:
// a value of another type than its column's, or one that breaks a limit.
std::pair<std::optional<QVariantList>, QString> checkedValues(const TableLayout& layout, const QVariantList& values)
{
    const std::optional<QVariantList> normalized = normalizedValues(layout, values);
    if (!normalized) {
        for (int c = 0; c < values.size() && c < int(layout.columns.size()); ++c)
            if (layout.columns[std::size_t(c)].type == ValueType::Real && !values[c].isNull() && !isNumber(values[c]))
                return {std::nullopt, limitwords::notANumber(layout.columns[std::size_t(c)])};
        return {std::nullopt, rowFault(layout, values)};
    }
    return {normalized, rowFault(layout, *normalized)};
}

bool allNull(const QVariantList& values)
{
    return std::all_of(values.begin(), values.end(), [](const QVariant& v) { return v.isNull(); });
}

QString columnList(const TableLayout& layout)
{
    QStringList names;
    for (const ColumnLayout& c : layout.columns)
        names << c.name;
    return names.join(QStringLiteral(", "));
}

QString serverTable(const TableLayout& layout) { return QStringLiteral("velmora.") + layout.server; }

QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }

// A row of the server's answer that begins uuid, versione, eliminato,
// stazione and goes on with the synced table's columns.
Arrival arrivalOf(const QSqlQuery& q, const TableLayout& layout, int first = 0)
{
    Arrival a;
    a.id = QUuid::fromString(q.value(first).toString());
    a.version = q.value(first + 1).toLongLong();
    a.deleted = q.value(first + 2).toBool();
    a.station = q.value(first + 3).toString();
    for (std::size_t c = 0; c < layout.columns.size(); ++c)
        a.values << q.value(first + 4 + int(c));
    if (auto normalized = normalizedValues(layout, a.values))
        a.values = *normalized;
    return a;
}

// Why a row from the server cannot be taken: a value that breaks its
// column's limits, or the name of the station that changed it. A deleted
// record is taken whatever its values (they are never written).
QString arrivalFault(const TableLayout& layout, const Arrival& a)
{
    if (a.id.isNull())
        return QStringLiteral("l'identificativo del record non è leggibile");
    if (!stationNameFault(a.station).isEmpty())
        return QStringLiteral("il nome della stazione che l'ha cambiato non è valido");
    if (a.deleted)
        return {};
    return rowFault(layout, a.values);
}

QString arrivalColumns(const TableLayout& layout)
{
    return QStringLiteral("uuid::text, versione, eliminato, stazione, ") + columnList(layout);
}

// Equal values, as sameValues() tells them, give the same key.
QString valuesKey(const QVariantList& values)
{
    QStringList parts;
    for (const QVariant& v : values) {
        if (v.isNull())
            parts << QStringLiteral("-");
        else if (isNumber(v))
            parts << QLatin1Char('n') + QString::number(v.toDouble() == 0 ? 0.0 : v.toDouble(), 'g', 17);
        else
            parts << QLatin1Char('t') + v.toString();
    }
    return parts.join(QChar(0x1f));
}

// The horizon of the transaction under way: every transaction before it,
// but those still running.
Horizon snapshot(ServerLink& server)
{
    Horizon h;
    QSqlQuery& now = server.run(QStringLiteral("SELECT txid_snapshot_xmax(s), ARRAY(SELECT txid_snapshot_xip(s))::text "
                                               "FROM (SELECT txid_current_snapshot() AS s) AS snapshot"));
    if (now.next()) {
        h.next = now.value(0).toLongLong();
        h.running = now.value(1).toString();
    }
    now.finish();
    return h;
}

// Rows from the server kept as arrivals, each checked on its own (one that
// cannot be taken is set aside; a version that can drops one set aside),
// with the horizon they were read at.
void keepArrivals(Ledger& ledger, const TableLayout& layout, const std::vector<Arrival>& rows, const Horizon& to)
{
    for (const Arrival& a : rows) {
        if (const QString fault = arrivalFault(layout, a); !fault.isEmpty()) {
            ledger.putSetAside({layout.server, a.id, a.version, a.station, fault});
            continue;
        }
        ledger.putArrival(layout, a);
        ledger.dropSetAside(layout.server, a.id);
    }
    ledger.setHorizon(layout, to);
}

// The table's conflicts by record.
QHash<QUuid, Conflict> conflictsOf(Ledger& ledger, const TableLayout& layout)
{
    QHash<QUuid, Conflict> conflicts;
    for (const Conflict& c : ledger.conflicts(layout.server))
        conflicts.insert(c.uuid, c);
    return conflicts;
}

// How a table's local rows differ from what the server had of them: what a
// sync sends, what waits to be sent, and what is held back.
struct Difference {
    enum class Kind {
        New,       // a row no record stands for
        Unsent,    // a row whose record has not reached the server yet
        Edited,    // a row changed since its record's version
        Gone,      // a record whose row is no longer here
        Typed,     // a row of a record in conflict, changed again
        HeldBack,  // a row that cannot go as it is (`reason`): a value breaks a limit, or the server refused it
    };
    Kind kind;
    const LocalRow* row = nullptr;  // all but Gone
    Mirrored mirrored;              // all but New and HeldBack
    QVariantList values;            // the row's values as the server takes them
    QString reason;                 // HeldBack
};

// `refused`: the rows the server refused, with the values it refused.
std::vector<Difference> differences(const TableLayout& layout, const LocalRead& local,
                                    const std::vector<Mirrored>& mirror, const QHash<QUuid, Conflict>& conflicts,
                                    const QHash<qint64, std::pair<QVariantList, QString>>& refused)
{
    std::map<qint64, Mirrored> byKey;
    for (const Mirrored& m : mirror)
        if (m.key)
            byKey[*m.key] = m;
    std::vector<Difference> found;
    std::set<qint64> present;
    for (const LocalRow& row : local.rows) {
        present.insert(row.key);
        auto [values, reason] = checkedValues(layout, row.values);
        const auto m = byKey.find(row.key);
        if (m != byKey.end() && conflicts.contains(m->second.id)) {
            if (values && reason.isEmpty() && !sameValues(conflicts.value(m->second.id).here, *values))
                found.push_back({Difference::Kind::Typed, &row, m->second, *values, {}});
            continue;
        }
        // A row without any value yet (a record just added, before its
        // value is typed) stays here.
        if (values && allNull(*values))
            continue;
        if (reason.isEmpty() && refused.contains(row.key) && sameValues(refused.value(row.key).first, *values))
            reason = refused.value(row.key).second;
        if (!reason.isEmpty()) {
            found.push_back({Difference::Kind::HeldBack, &row, {}, values.value_or(QVariantList()), reason});
            continue;
        }
        if (m == byKey.end())
            found.push_back({Difference::Kind::New, &row, {}, *values, {}});
        else if (m->second.version == 0)
            found.push_back({Difference::Kind::Unsent, &row, m->second, *values, {}});
        else if (!sameValues(m->second.values, *values))
            found.push_back({Difference::Kind::Edited, &row, m->second, *values, {}});
    }
    for (const auto& [key, m] : byKey)
        if (!present.count(key))
            found.push_back({Difference::Kind::Gone, nullptr, m, {}, {}});
    return found;
}

// One settling of a table: the arrivals and the records waiting to be
// placed, each against the local row that stands for its record. Its
// steps are its functions, in the order settle() runs them; the writes
// into the local file are gathered, each with what it records in the
// bookkeeping once it is made.
class Settling {
public:
    Settling(Ledger& ledger, SyncedTable& table)
        : ledger_(ledger), table_(table), layout_(table.layout), arrivals_(ledger.arrivals(table.layout)),
          waiting_(ledger.unplaced(table.layout))
    {
    }

    // Whether anything arrived or waits to be placed.
    bool due() const { return !arrivals_.empty() || !waiting_.empty(); }

    // What settling looks at: the records of the arrivals and those waiting
    // to be placed, their local rows (by key, or by id for a row that keeps
    // the record's id), and the records of those rows. A file that cannot
    // look rows up, or a table whose rows may be records of equal values, is
    // read whole with the whole mirror. False when the local file cannot be
    // used.
    bool read()
    {
        conflicts_ = conflictsOf(ledger_, layout_);
        QList<QUuid> ids;
        for (const Arrival& a : arrivals_)
            ids << a.id;
        for (const Mirrored& m : waiting_)
            ids << m.id;
        std::vector<Mirrored> mirror;
        std::optional<LocalRead> found;
        if (!layout_.mergeEqual) {
            mirror = ledger_.mirrorOf(layout_, ids);
            std::vector<qint64> keys;
            for (const Mirrored& m : mirror)
                if (m.key)
                    keys.push_back(*m.key);
            for (const QUuid& id : ids)
                if (conflicts_.contains(id))
                    keys.push_back(conflicts_.value(id).key);
            found = table_.local->find(keys, ids);
        }
        if (found) {
            local_ = std::move(*found);
            std::vector<qint64> keys;
            for (const LocalRow& r : local_.rows)
                keys.push_back(r.key);
            for (Mirrored& m : ledger_.mirrorAt(layout_, keys))
                mirror.push_back(std::move(m));
        } else {
            local_ = table_.local->read();
            mirror = ledger_.mirror(layout_);
        }
        if (!local_.usable)
            return false;
        for (const LocalRow& r : local_.rows)
            rowByKey_[r.key] = &r;
        for (const Mirrored& m : mirror) {
            byId_.insert(m.id, m);
            if (m.key)
                byKey_[*m.key] = m;
        }
        findFreeRows();
        return true;
    }
    const LocalRead& local() const { return local_; }

    // Each arrival, and then each record waiting to be placed in the local
    // file: linked to a row that holds it already, or written into it.
    void settleAll()
    {
        for (const Arrival& a : arrivals_) {
            if (conflicts_.contains(a.id))
                settleInConflict(a);
            else if (!byId_.contains(a.id))
                settleNew(a);
            else
                settleKnown(a, byId_.value(a.id));
        }
        for (const Mirrored& m : ledger_.unplaced(layout_)) {
            if (const auto found = takeFree(m.id, m.values))
                link(m, *found);
            else
                place(m, false);
        }
    }

    // The local writes settling gathered; once they are made, what each
    // records (`done`: which were made; `keys`: the keys of the rows made).
    const std::vector<LocalChange>& changes() const { return changes_; }
    void recordWritten(const LocalOutcome& outcome)
    {
        for (std::size_t i = 0; i < changes_.size(); ++i)
            if (i < outcome.done.size() && outcome.done[i])
                recorded_[i](i < outcome.keys.size() ? outcome.keys[i] : 0);
    }

private:
    // Local rows a record of the server may turn out to be: rows linked to
    // no record, or to one not yet sent. A row that keeps its own id is
    // that record's row; another, in a table that merges equal values, the
    // row of a record of the same values.
    struct Free {
        const LocalRow* row;
        std::optional<QUuid> unsent;
    };
    void findFreeRows()
    {
        for (const LocalRow& r : local_.rows) {
            const auto m = byKey_.find(r.key);
            if (m != byKey_.end() && m->second.version != 0)
                continue;
            free_.push_back({&r, m == byKey_.end() ? std::nullopt : std::optional<QUuid>(m->second.id)});
            if (!r.id.isNull())
                freeById_.insert(r.id, free_.size() - 1);
            else if (const auto values = normalizedValues(layout_, r.values); values && layout_.mergeEqual)
                freeByValues_.insert(valuesKey(*values), free_.size() - 1);
        }
    }
    std::optional<Free> takeFree(const QUuid& id, const QVariantList& values)
    {
        std::optional<std::size_t> found;
        if (freeById_.contains(id))
            found = freeById_.take(id);
        else if (const QString key = valuesKey(values); freeByValues_.contains(key))
            found = freeByValues_.take(key);
        if (!found)
            return std::nullopt;
        return free_[*found];
    }
    void link(Mirrored m, const Free& found)
    {
        m.key = found.row->key;
        if (found.unsent && *found.unsent != m.id)
            ledger_.dropMirror(layout_, *found.unsent);
        ledger_.putMirror(layout_, m);
    }

    // Edited here, deleted elsewhere: the edit stays, as a new record.
    void keepAsNew(const Arrival& deleted, const LocalRow& row)
    {
        const QVariantList values = normalizedValues(layout_, row.values).value_or(row.values);
        ledger_.bury(layout_, deleted.id, deleted.version, deleted.values);
        ledger_.putMirror(layout_, {QUuid::createUuid(), 0, row.key, values});
        ledger_.addNotice({0, layout_.server, NoticeKind::KeptAsNew, deleted.station, values});
    }

    // A record written into the local file; its arrival, when it came as
    // one, stays until it is written, so that a kill loses nothing.
    void place(const Mirrored& m, bool arrived)
    {
        LocalChange change;
        change.kind = LocalChange::Kind::Insert;
        change.id = m.id;
        change.values = m.values;
        changes_.push_back(change);
        recorded_.push_back([&ledger = ledger_, &layout = layout_, m, arrived](qint64 key) {
            Mirrored placed = m;
            placed.key = key;
            ledger.putMirror(layout, placed);
            if (arrived)
                ledger.dropArrival(layout, m.id);
        });
    }

    // A record the operator is asked about: a newer version elsewhere is
    // what the conflict shows from there; deleted there, the record is gone
    // (deleted on both sides) or kept as new.
    void settleInConflict(const Arrival& a)
    {
        Conflict c = conflicts_.value(a.id);
        if (a.version > c.version) {
            const auto row = rowByKey_.find(c.key);
            if (a.deleted && row == rowByKey_.end()) {
                ledger_.dropConflict(c.id);  // deleted on both sides
                ledger_.bury(layout_, a.id, a.version, a.values);
            } else if (a.deleted) {
                ledger_.dropConflict(c.id);
                keepAsNew(a, *row->second);
            } else {
                c.version = a.version;
                c.station = a.station;
                c.there = a.values;
                ledger_.putConflict(c);
            }
        }
        ledger_.dropArrival(layout_, a.id);
    }

    // A record new to this station: linked to a free row that holds it, or
    // placed.
    void settleNew(const Arrival& a)
    {
        const Mirrored m{a.id, a.version, std::nullopt, a.values};
        if (a.deleted) {
            ledger_.dropArrival(layout_, a.id);
        } else if (const auto found = takeFree(a.id, a.values)) {
            ledger_.dropArrival(layout_, a.id);
            link(m, *found);
        } else {
            place(m, true);
        }
    }

    // A record this station knows, of mirror m.
    void settleKnown(const Arrival& a, const Mirrored& m)
    {
        if (a.version <= m.version) {
            ledger_.dropArrival(layout_, a.id);
            return;
        }
        if (!m.key) {
            // Not yet placed here: it is placed as it is now.
            ledger_.dropArrival(layout_, a.id);
            if (a.deleted)
                ledger_.bury(layout_, a.id, a.version, a.values);
            else
                ledger_.putMirror(layout_, {a.id, a.version, std::nullopt, a.values});
            return;
        }
        const auto found = rowByKey_.find(*m.key);
        if (found == rowByKey_.end()) {
            settleDeletedHere(a);
            return;
        }
        const LocalRow& row = *found->second;
        const std::optional<QVariantList> here = normalizedValues(layout_, row.values);
        if (here && sameValues(*here, m.values))
            apply(a, row);
        else
            meet(a, row, here);
    }

    // Deleted here, and not yet on the server.
    void settleDeletedHere(const Arrival& a)
    {
        ledger_.dropArrival(layout_, a.id);
        if (a.deleted) {
            ledger_.bury(layout_, a.id, a.version, a.values);
        } else {
            // Changed elsewhere after the version deleted here: the
            // deletion does not take it; it comes back, and is told.
            ledger_.putMirror(layout_, {a.id, a.version, std::nullopt, a.values});
            ledger_.addNotice({0, layout_.server, NoticeKind::Restored, a.station, a.values});
        }
    }

    // Unchanged here: the server's change applies. The arrival stays until
    // it is written, so that a kill loses nothing.
    void apply(const Arrival& a, const LocalRow& row)
    {
        LocalChange change;
        change.kind = a.deleted ? LocalChange::Kind::Delete : LocalChange::Kind::Update;
        change.key = row.key;
        change.expected = row.values;
        change.values = a.values;
        changes_.push_back(change);
        recorded_.push_back([&ledger = ledger_, &layout = layout_, a, key = row.key](qint64) {
            if (a.deleted)
                ledger.bury(layout, a.id, a.version, a.values);
            else
                ledger.putMirror(layout, {a.id, a.version, key, a.values});
            ledger.dropArrival(layout, a.id);
        });
    }

    // Changed here and elsewhere: a deletion there keeps the edit as a new
    // record, the same values make no conflict, different ones one.
    void meet(const Arrival& a, const LocalRow& row, const std::optional<QVariantList>& here)
    {
        ledger_.dropArrival(layout_, a.id);
        if (a.deleted) {
            keepAsNew(a, row);
        } else if (here && sameValues(*here, a.values)) {
            ledger_.putMirror(layout_, {a.id, a.version, row.key, a.values});  // the same change on both sides
        } else {
            Conflict c;
            c.table = layout_.server;
            c.uuid = a.id;
            c.key = row.key;
            c.version = a.version;
            c.station = a.station;
            c.here = here.value_or(row.values);
            c.there = a.values;
            ledger_.putConflict(c);
        }
    }

    Ledger& ledger_;
    SyncedTable& table_;
    const TableLayout& layout_;
    const std::vector<Arrival> arrivals_;
    const std::vector<Mirrored> waiting_;
    QHash<QUuid, Conflict> conflicts_;
    LocalRead local_;
    std::map<qint64, const LocalRow*> rowByKey_;
    QHash<QUuid, Mirrored> byId_;
    std::map<qint64, Mirrored> byKey_;
    std::vector<Free> free_;
    QHash<QUuid, std::size_t> freeById_;
    QMultiHash<QString, std::size_t> freeByValues_;
    std::vector<LocalChange> changes_;
    std::vector<std::function<void(qint64 key)>> recorded_;
};

// One sending of a table's local changes to the server, through the
// functions the server gives the stations. Its steps are its functions, in
// the order send() runs them.
class Sending {
public:
    Sending(ServerLink& server, Ledger& ledger, const TableLayout& layout)
        : server_(server), ledger_(ledger), layout_(layout), table_(serverTable(layout))
    {
    }

    // What goes, from the local rows that differ from their records: a row
    // new here gets its record's id, kept before it is sent; what is typed
    // in a conflict is what the conflict shows as this station's value; a
    // conflict whose row is gone is dropped. A row held back goes nowhere.
    void plan(const LocalRead& local, const std::vector<Mirrored>& mirror)
    {
        // Records of this station, for a table that merges equal values (read whole).
        if (layout_.mergeEqual)
            for (const Mirrored& m : mirror)
                known_.insert(m.id);
        const QHash<QUuid, Conflict> conflicts = conflictsOf(ledger_, layout_);
        const auto refused = ledger_.refused(layout_);
        ledger_.transaction([&] {
            QSet<qint64> held;
            for (const Difference& change : differences(layout_, local, mirror, conflicts, refused)) {
                Mirrored m = change.mirrored;
                switch (change.kind) {
                case Difference::Kind::HeldBack: {
                    // Kept, so that it is counted without reading the file.
                    const qint64 key = change.row->key;
                    held.insert(key);
                    const auto before = refused.find(key);
                    if (before == refused.end() || before->second != change.reason
                        || !sameValues(before->first, change.values))
                        ledger_.putRefused(layout_, key, change.values, change.reason);
                    break;
                }
                case Difference::Kind::Typed: {
                    // Waits for the operator; what is typed meanwhile is what the
                    // conflict shows as this station's value.
                    Conflict c = conflicts.value(m.id);
                    c.here = change.values;
                    ledger_.putConflict(c);
                    break;
                }
                case Difference::Kind::New:
                    m = {change.row->id.isNull() ? QUuid::createUuid() : change.row->id, 0, change.row->key,
                         change.values};
                    ledger_.putMirror(layout_, m);  // the id is kept before the record is sent
                    known_.insert(m.id);
                    outs_.push_back({Op::Insert, m, change.values});
                    break;
                case Difference::Kind::Unsent:
                    if (!sameValues(m.values, change.values)) {
                        m.values = change.values;
                        ledger_.putMirror(layout_, m);
                    }
                    outs_.push_back({Op::Insert, m, change.values});
                    break;
                case Difference::Kind::Edited:
                    outs_.push_back({Op::Update, m, change.values});
                    break;
                case Difference::Kind::Gone:
                    if (conflicts.contains(m.id))
                        ledger_.dropConflict(conflicts.value(m.id).id);
                    outs_.push_back({m.version == 0 ? Op::DeleteUnsent : Op::Delete, m, {}});
                    break;
                }
            }
            // Rows held back before that were looked at now and go, or are gone.
            QSet<qint64> looked(local.gone.begin(), local.gone.end());
            for (const LocalRow& r : local.rows)
                looked.insert(r.key);
            for (auto it = refused.cbegin(); it != refused.cend(); ++it)
                if (!held.contains(it.key()) && (local.whole || looked.contains(it.key())))
                    ledger_.dropRefused(layout_, it.key());
        });
    }
    bool nothingToSend() const { return outs_.empty(); }

    // Every change, a hundred to a transaction of the server; what each
    // answer records is written into the bookkeeping once that transaction
    // is committed.
    void sendAll()
    {
        prepareStatements();
        constexpr std::size_t kBatch = 100;
        for (std::size_t first = 0; first < outs_.size(); first += kBatch) {
            recorded_.clear();
            server_.transaction(QStringLiteral("BEGIN"), [&] {
                if (layout_.mergeEqual)
                    server_.run(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {tableLock(layout_.server)});
                for (std::size_t i = first; i < std::min(outs_.size(), first + kBatch); ++i) {
                    const Out& out = outs_[i];
                    switch (out.op) {
                    case Op::Insert:
                        insert(out);
                        break;
                    case Op::Update:
                        update(out);
                        break;
                    case Op::Delete:
                    case Op::DeleteUnsent:
                        remove(out);
                        break;
                    }
                }
            });
            ledger_.transaction([&] {
                for (const auto& record : recorded_)
                    record();
            });
        }
    }

    // Whether the server refused a change: it came back to be settled.
    bool arrived() const { return arrived_; }

private:
    enum class Op { Insert, Update, Delete, DeleteUnsent };
    struct Out {
        Op op;
        Mirrored m;
        QVariantList values;
    };
    // The server's answer to a write: the record's version, or why the
    // values were refused; neither when the record was not as the write
    // expected.
    struct Answer {
        std::optional<qint64> version;
        QString refused;
    };

    void prepareStatements()
    {
        QStringList equal, marks;
        for (const ColumnLayout& c : layout_.columns) {
            equal << c.name + QStringLiteral(" IS NOT DISTINCT FROM ?");
            marks << QStringLiteral("?");
        }
        const QString values = marks.isEmpty() ? QString() : QStringLiteral(", ") + marks.join(QStringLiteral(", "));
        findEqual_ = QStringLiteral("SELECT uuid::text, versione FROM %1 WHERE NOT eliminato AND %2 ORDER BY uuid")
                         .arg(table_, equal.join(QStringLiteral(" AND ")));
        const auto call = [&](const char* what, const QString& arguments) {
            return QStringLiteral("SELECT versione, rifiuto FROM velmora.%1(CAST(? AS uuid)%2)")
                .arg(tableFunction(layout_.server, what), arguments);
        };
        insert_ = call("inserisci", values);
        update_ = call("aggiorna", QStringLiteral(", ?") + values);
        remove_ = call("elimina", QStringLiteral(", ?"));
        revive_ = call("ravviva", QStringLiteral(", ?") + values);
        current_ =
            QStringLiteral("SELECT %1 FROM %2 WHERE uuid = CAST(? AS uuid)").arg(arrivalColumns(layout_), table_);
    }

    Answer write(const QString& statement, const QVariantList& values)
    {
        QSqlQuery& q = server_.run(statement, values);
        Answer answer;
        if (q.next()) {
            if (!q.value(0).isNull())
                answer.version = q.value(0).toLongLong();
            answer.refused = q.value(1).toString();
        }
        q.finish();
        return answer;
    }

    std::optional<Arrival> serverRow(const QUuid& id)
    {
        QSqlQuery& q = server_.run(current_, {idText(id)});
        if (!q.next())
            return std::nullopt;
        Arrival a = arrivalOf(q, layout_);
        q.finish();
        return a;
    }
    void arrive(const Arrival& a)
    {
        arrived_ = true;
        recorded_.push_back([this, a] { ledger_.putArrival(layout_, a); });
    }
    // The record's row here agrees with this version on the server.
    void agree(const Mirrored& m, qint64 version, const QVariantList& values)
    {
        recorded_.push_back([this, m, version, values] { ledger_.putMirror(layout_, {m.id, version, m.key, values}); });
    }
    // The server refused the row's values: held back until they change.
    void refuse(const Out& out, const QString& reason)
    {
        if (out.m.key)
            recorded_.push_back([this, key = *out.m.key, values = out.values, reason] {
                ledger_.putRefused(layout_, key, values, reason);
            });
    }

    // Whether the server took the write (this row agrees with the version it
    // made) or refused the row's values (held back): done with either way.
    bool took(const Out& out, const Answer& answer)
    {
        if (!answer.refused.isEmpty()) {
            refuse(out, answer.refused);
            return true;
        }
        if (answer.version) {
            agree(out.m, *answer.version, out.values);
            return true;
        }
        return false;
    }

    // A record new on the server, or one whose first sending was cut short.
    void insert(const Out& out)
    {
        const Mirrored& m = out.m;
        if (layout_.mergeEqual) {
            // The same value kept by a record no row of this station stands
            // for: this row is that record.
            QSqlQuery& q = server_.run(findEqual_, out.values);
            std::optional<std::pair<QUuid, qint64>> same;
            while (q.next() && !same) {
                const QUuid id = QUuid::fromString(q.value(0).toString());
                if (id == m.id || !known_.contains(id))
                    same = std::make_pair(id, q.value(1).toLongLong());
            }
            q.finish();
            if (same && same->first != m.id) {
                known_.insert(same->first);
                recorded_.push_back([this, m, same, values = out.values] {
                    ledger_.dropMirror(layout_, m.id);
                    ledger_.putMirror(layout_, {same->first, same->second, m.key, values});
                });
                return;
            }
        }
        QVariantList values = {idText(m.id)};
        values += out.values;
        if (took(out, write(insert_, values)))
            return;
        const std::optional<Arrival> there = serverRow(m.id);
        // Sent before, by a run that ended before it could record it.
        if (there && !there->deleted && there->version == 1) {
            agree(m, 1, there->values);
            return;
        }
        // Deleted by this station, and its row is here again (the deletion
        // undone): the record lives again.
        if (there && there->deleted) {
            QVariantList revived = {idText(m.id), there->version};
            revived += out.values;
            if (took(out, write(revive_, revived)))
                return;
        }
        // Changed or deleted elsewhere since: settled as such.
        agree(m, 1, m.values);
        if (there)
            arrive(*there);
    }

    // A record changed here, written over the version it started from.
    void update(const Out& out)
    {
        const Mirrored& m = out.m;
        QVariantList values = {idText(m.id), m.version};
        values += out.values;
        if (took(out, write(update_, values)))
            return;
        // Changed or deleted elsewhere since: settled as such.
        const std::optional<Arrival> there = serverRow(m.id);
        arrive(there.value_or(Arrival{m.id, m.version + 1, true, QString(), m.values}));
    }

    // A record whose row is gone here leaves a tombstone on the server.
    void remove(const Out& out)
    {
        const Mirrored& m = out.m;
        const qint64 version = out.op == Op::Delete ? m.version : 1;
        const Answer made = write(remove_, {idText(m.id), version});
        if (made.version) {
            recorded_.push_back([this, m, v = *made.version] { ledger_.bury(layout_, m.id, v, m.values); });
            return;
        }
        const std::optional<Arrival> there = serverRow(m.id);
        if (!there || there->deleted) {
            recorded_.push_back([this, m, there] {
                if (there)
                    ledger_.bury(layout_, m.id, there->version, there->values);
                else
                    ledger_.dropMirror(layout_, m.id);
            });
            return;
        }
        // Changed elsewhere after the version deleted here.
        if (out.op == Op::DeleteUnsent)
            agree(m, 1, m.values);
        arrive(*there);
    }

    ServerLink& server_;
    Ledger& ledger_;
    const TableLayout& layout_;
    const QString table_;
    QSet<QUuid> known_;
    std::vector<Out> outs_;
    QString findEqual_, insert_, update_, remove_, revive_, current_;
    std::vector<std::function<void()>> recorded_;
    bool arrived_ = false;
};

}  // namespace

RowSync::RowSync(ServerLink& server, Ledger& ledger) : server_(server), ledger_(ledger) {}

void RowSync::sync(SyncedTable& table)
{
    wroteLocal_ = false;
    settled_ = false;
    localProblem_.clear();
    restore_.clear();
    fetch(table);
    if (!restore_.isEmpty())
        return;
    mergeJoining(table);
    for (int round = 0; round < 3; ++round) {
        if (!settle(table))
            return;
        if (!send(table))
            return;
    }
}

// Fetching (step 1 of a sync): every row changed by a transaction that
// finished since the last look: one at or past the last horizon, or one that
// was running then. A transaction still running now is read next time,
// however long it runs and however the transactions' ends interleave (the
// server's snapshot says which ran). Each row is checked on its own: one
// that cannot be taken is set aside, and the others go on.
void RowSync::fetch(SyncedTable& table)
{
    const TableLayout& layout = table.layout;
    const Horizon from = ledger_.horizon(layout);
    Horizon to;
    std::vector<Arrival> rows;
    qint64 count = -1;
    server_.transaction(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"), [&] {
        to = snapshot(server_);
        if (to.next < from.next || (to.next == from.next && to.running == from.running))
            return;
        QSqlQuery& q = server_.run(QStringLiteral("SELECT %1 FROM %2 WHERE transazione >= ? "
                                                  "OR transazione = ANY(CAST(? AS bigint[]))")
                                       .arg(arrivalColumns(layout), serverTable(layout)),
                                   {from.next, from.running});
        while (q.next())
            rows.push_back(arrivalOf(q, layout));
        count = server_.value(QStringLiteral("SELECT count(*) FROM %1").arg(serverTable(layout))).toLongLong();
    });
    if (to.next < from.next) {
        restore_ = QStringLiteral("le transazioni del server sono tornate indietro (%1 dopo %2): è un altro server o "
                                  "una copia ripristinata")
                       .arg(to.next)
                       .arg(from.next);
        return;
    }
    if (to.next == from.next && to.running == from.running)
        return;
    // The server never removes a row: fewer rows than the records held here
    // are a copy restored from before.
    if (const qint64 known = ledger_.knownCount(layout); count >= 0 && count < known) {
        restore_ = QStringLiteral("il server ha %1 record di \"%2\", questa stazione ne conosce %3")
                       .arg(count)
                       .arg(layout.server)
                       .arg(known);
        return;
    }
    ledger_.transaction([&] { keepArrivals(ledger_, layout, rows, to); });
}

// A table that merges equal values, joining: the equal rows it holds are
// one record, as they would be with the server's.
void RowSync::mergeJoining(SyncedTable& table)
{
    const TableLayout& layout = table.layout;
    if (!layout.mergeEqual || (!table.sent.isEmpty() && table.local->stamp() == table.sent)
        || ledger_.knownCount(layout) > 0)
        return;
    const LocalRead local = table.local->read();
    if (!local.usable)
        return;
    QSet<QString> seen;
    std::vector<LocalChange> merged;
    for (const LocalRow& row : local.rows) {
        const auto [values, fault] = checkedValues(layout, row.values);
        if (!values || !fault.isEmpty() || allNull(*values))
            continue;
        const QString key = valuesKey(*values);
        if (!seen.contains(key)) {
            seen.insert(key);
            continue;
        }
        LocalChange change;
        change.kind = LocalChange::Kind::Delete;
        change.key = row.key;
        change.expected = row.values;
        merged.push_back(change);
    }
    if (merged.empty())
        return;
    const LocalOutcome outcome = table.local->write(merged);
    if (outcome.written) {
        wroteLocal_ = true;
        table.lookAgain();
    }
}

QString RowSync::compareWithServer(const TableLayout& layout)
{
    const std::vector<Known> known = ledger_.known(layout);
    if (known.empty())
        return {};
    QStringList ids, versions;
    for (const Known& k : known) {
        ids << idText(k.id);
        versions << QString::number(k.version);
    }
    const qint64 lacking =
        server_
            .value(QStringLiteral("SELECT count(*) FROM unnest(CAST(? AS uuid[]), CAST(? AS bigint[])) AS k(uuid, "
                                  "versione) LEFT JOIN %1 AS t USING (uuid) WHERE t.uuid IS NULL OR t.versione < "
                                  "k.versione")
                       .arg(serverTable(layout)),
                   {QStringLiteral("{%1}").arg(ids.join(QLatin1Char(','))),
                    QStringLiteral("{%1}").arg(versions.join(QLatin1Char(',')))})
            .toLongLong();
    if (lacking == 0)
        return {};
    return QStringLiteral("il server non ha, o ha in una versione precedente, %1 record di \"%2\" che questa stazione "
                          "conosce")
        .arg(lacking)
        .arg(layout.server);
}

Repaired RowSync::repair(std::vector<SyncedTable>& tables)
{
    Repaired repaired;
    repaired.renewed =
        int(server_.value(QStringLiteral("SELECT righe FROM velmora.rinnova_transazioni()")).toLongLong());
    for (SyncedTable& t : tables) {
        repaired.sent[t.layout.server] += repair(t);
        t.lookAgain();
    }
    restore_.clear();
    return repaired;
}

// The repair of one table: the server read whole in one snapshot, which
// becomes the table's horizon; what it has that this station lacks (or
// holds older) arrives; what it lacks (or holds older) is sent again, each
// record at the version this station had.
int RowSync::repair(SyncedTable& table)
{
    const TableLayout& layout = table.layout;
    const std::vector<Known> known = ledger_.known(layout);
    QHash<QUuid, std::size_t> byId;
    for (std::size_t i = 0; i < known.size(); ++i)
        byId.insert(known[i].id, i);
    Horizon to;
    std::vector<Arrival> rows;
    server_.transaction(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"), [&] {
        to = snapshot(server_);
        QSqlQuery& q =
            server_.run(QStringLiteral("SELECT %1 FROM %2").arg(arrivalColumns(layout), serverTable(layout)));
        while (q.next())
            rows.push_back(arrivalOf(q, layout));
    });
    std::vector<const Known*> resend;
    std::vector<Arrival> arrivals;
    QList<QUuid> reused;
    QSet<QUuid> there;
    for (const Arrival& a : rows) {
        there.insert(a.id);
        const auto k = byId.find(a.id);
        if (k == byId.end() || a.version > known[*k].version) {
            if (k != byId.end() || !a.deleted)
                arrivals.push_back(a);
            continue;
        }
        const Known& mine = known[*k];
        if (a.version < mine.version)
            resend.push_back(&mine);
        else if (!mine.deleted && (a.deleted || !sameValues(a.values, mine.values))) {
            // The version's number was given again after the restore: the
            // server's change is the later one.
            reused << a.id;
            arrivals.push_back(a);
        }
    }
    for (const Known& k : known)
        if (!there.contains(k.id))
            resend.push_back(&k);
    ledger_.transaction([&] {
        for (Mirrored& m : ledger_.mirrorOf(layout, reused)) {
            m.version -= 1;
            ledger_.putMirror(layout, m);
        }
        keepArrivals(ledger_, layout, arrivals, to);
    });
    QStringList marks;
    for (std::size_t c = 0; c < layout.columns.size(); ++c)
        marks << QStringLiteral("?");
    const QString statement =
        QStringLiteral("SELECT versione FROM velmora.%1(CAST(? AS uuid), ?, ?%2)")
            .arg(tableFunction(layout.server, "ripara"),
                 marks.isEmpty() ? QString() : QStringLiteral(", ") + marks.join(QStringLiteral(", ")));
    int sent = 0;
    constexpr std::size_t kBatch = 100;
    for (std::size_t first = 0; first < resend.size(); first += kBatch) {
        server_.transaction(QStringLiteral("BEGIN"), [&] {
            for (std::size_t i = first; i < std::min(resend.size(), first + kBatch); ++i) {
                const Known& k = *resend[i];
                QVariantList values = {idText(k.id), k.version, k.deleted};
                values += normalizedValues(layout, k.values).value_or(k.values);
                if (server_.value(statement, values).toLongLong() == k.version)
                    ++sent;
            }
        });
    }
    return sent;
}

// Settling (step 2 of a sync): what arrived and what waits to be placed,
// against the local rows they stand for, in one transaction of the
// bookkeeping; then the writes into the local file it asks for, and what
// they record once made.
bool RowSync::settle(SyncedTable& table)
{
    Settling settling(ledger_, table);
    if (!settling.due())
        return true;
    settled_ = true;
    if (!settling.read()) {
        localProblem_ = settling.local().reason;
        return false;
    }
    ledger_.transaction([&] { settling.settleAll(); });
    if (settling.changes().empty())
        return true;

    const LocalOutcome outcome = table.local->write(settling.changes());
    if (!outcome.written) {
        // Tried again at the next sync; nothing was written.
        localProblem_ = outcome.reason;
        return true;
    }
    wroteLocal_ = true;
    ledger_.transaction([&] { settling.recordWritten(outcome); });
    return true;
}

RowSync::Look RowSync::look(SyncedTable& table)
{
    const TableLayout& layout = table.layout;
    Look found;
    // A table whose rows may be records of equal values is looked at whole:
    // a new row is compared with every record.
    found.local = layout.mergeEqual ? table.local->read() : table.local->changes(table.mark);
    if (!found.local.usable)
        return found;
    if (found.local.whole) {
        found.mirror = ledger_.mirror(layout);
        return found;
    }
    // The rows changed or deleted since the mark, and the records not yet on
    // the server whatever the mark (a send cut short, a record kept as new).
    std::vector<qint64> keys = found.local.gone;
    for (const LocalRow& r : found.local.rows)
        keys.push_back(r.key);
    const std::set<qint64> looked(keys.begin(), keys.end());
    found.mirror = ledger_.mirrorAt(layout, keys);
    std::vector<qint64> unsent;
    for (const Mirrored& m : ledger_.unsent(layout))
        if (m.key && !looked.count(*m.key)) {
            unsent.push_back(*m.key);
            found.mirror.push_back(m);
        }
    if (unsent.empty())
        return found;
    std::optional<LocalRead> rows = table.local->find(unsent, {});
    if (!rows) {
        found.local = table.local->read();
        found.mirror = ledger_.mirror(layout);
        return found;
    }
    if (!rows->usable) {
        found.local = std::move(*rows);
        return found;
    }
    for (LocalRow& r : rows->rows)
        found.local.rows.push_back(std::move(r));
    return found;
}

// Sending (step 3 of a sync): the local rows that differ from their
// records, planned in the bookkeeping, then sent in batches.
bool RowSync::send(SyncedTable& table)
{
    // Nothing changed here since the table was last in step.
    const QByteArray stamp = table.local->stamp();
    if (!settled_ && !table.sent.isEmpty() && stamp == table.sent)
        return false;
    const Look looked = look(table);
    const LocalRead& local = looked.local;
    if (!local.usable) {
        localProblem_ = local.reason;
        return false;
    }
    Sending sending(server_, ledger_, table.layout);
    sending.plan(local, looked.mirror);
    if (sending.nothingToSend()) {
        table.sent = stamp;
        table.mark = local.mark;
        return false;
    }
    sending.sendAll();
    // Every change up to the mark is on the server now, or came back to be
    // settled (and what settling keeps to send waits as unsent).
    table.mark = local.mark;
    return sending.arrived();
}

int RowSync::waiting(SyncedTable& table)
{
    const Look looked = look(table);
    if (!looked.local.usable)
        return 0;
    const QHash<QUuid, Conflict> conflicts = conflictsOf(ledger_, table.layout);
    const std::vector<Difference> found =
        differences(table.layout, looked.local, looked.mirror, conflicts, ledger_.refused(table.layout));
    return int(std::count_if(found.begin(), found.end(), [](const Difference& c) {
        return c.kind != Difference::Kind::Typed && c.kind != Difference::Kind::HeldBack;
    }));
}

std::vector<QString> RowSync::heldBack(SyncedTable& table)
{
    std::vector<QString> reasons;
    for (const auto& [values, reason] : ledger_.refused(table.layout))
        reasons.push_back(reason);
    return reasons;
}

void RowSync::resolve(std::vector<SyncedTable>& tables, qint64 conflictId, bool keepHere)
{
    const std::optional<Conflict> c = ledger_.conflict(conflictId);
    if (!c)
        return;
    const auto table =
        std::find_if(tables.begin(), tables.end(), [&](const SyncedTable& t) { return t.layout.server == c->table; });
    if (table == tables.end())
        return;
    const TableLayout& layout = table->layout;
    table->lookAgain();  // the row's value here is looked at again
    std::optional<Mirrored> base;
    for (const Mirrored& m : ledger_.mirrorOf(layout, {c->uuid}))
        base = m;
    ledger_.transaction([&] {
        ledger_.dropConflict(c->id);
        if (keepHere) {
            // Known now: the next sync writes this station's value over the
            // version the operator was told of.
            ledger_.putMirror(layout, {c->uuid, c->version, c->key, c->there});
        } else {
            // The other station's value arrives as though unchanged here; a
            // value typed since is found changed, and asked about again.
            const qint64 version = base ? qMin(base->version, c->version - 1) : c->version - 1;
            ledger_.putMirror(layout, {c->uuid, version, c->key, c->here});
            ledger_.putArrival(layout, {c->uuid, c->version, false, c->station, c->there});
        }
    });
}
