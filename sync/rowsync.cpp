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

bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (isNumber(a) && isNumber(b))
        return a.toDouble() == b.toDouble();
    return a.toString() == b.toString();
}

bool sameValues(const QVariantList& a, const QVariantList& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (!sameValue(a[i], b[i]))
            return false;
    return true;
}

namespace {

QVariant nullOf(ValueType type)
{
    return type == ValueType::Real ? QVariant(QMetaType::fromType<double>()) : QVariant(QMetaType::fromType<QString>());
}

// A local row's values as the server's columns take them; nothing when one
// does not fit its column (a text another program wrote where a number
// belongs): such a row stays at the station.
std::optional<QVariantList> normalize(const TableLayout& layout, const QVariantList& values)
{
    if (values.size() != int(layout.columns.size()))
        return std::nullopt;
    QVariantList out;
    for (std::size_t c = 0; c < layout.columns.size(); ++c) {
        const QVariant& v = values[int(c)];
        const ValueType type = layout.columns[c].type;
        if (v.isNull()) {
            out << nullOf(type);
            continue;
        }
        if (type == ValueType::Text)
            out << v.toString();
        else if (isNumber(v))
            out << v.toDouble();
        else
            return std::nullopt;
    }
    return out;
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
    for (std::size_t c = 0; c < layout.columns.size(); ++c) {
        const QVariant v = q.value(first + 4 + int(c));
        a.values << (v.isNull() ? nullOf(layout.columns[c].type) : v);
    }
    if (auto normalized = normalize(layout, a.values))
        a.values = *normalized;
    return a;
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

// The table's conflicts by record.
QHash<QUuid, Conflict> conflictsOf(Ledger& ledger, const TableLayout& layout)
{
    QHash<QUuid, Conflict> conflicts;
    for (const Conflict& c : ledger.conflicts(layout.server))
        conflicts.insert(c.uuid, c);
    return conflicts;
}

// How a table's local rows differ from what the server had of them: what a
// sync sends, and what waits to be sent.
struct Difference {
    enum class Kind {
        New,     // a row no record stands for
        Unsent,  // a row whose record has not reached the server yet
        Edited,  // a row changed since its record's version
        Gone,    // a record whose row is no longer here
        Typed,   // a row of a record in conflict, changed again
    };
    Kind kind;
    const LocalRow* row = nullptr;  // all but Gone
    Mirrored mirrored;              // all but New
    QVariantList values;            // the row's values as the server takes them
};

std::vector<Difference> differences(const TableLayout& layout, const LocalRead& local,
                                    const std::vector<Mirrored>& mirror, const QHash<QUuid, Conflict>& conflicts)
{
    std::map<qint64, Mirrored> byKey;
    for (const Mirrored& m : mirror)
        if (m.key)
            byKey[*m.key] = m;
    std::vector<Difference> found;
    std::set<qint64> present;
    for (const LocalRow& row : local.rows) {
        present.insert(row.key);
        const std::optional<QVariantList> values = normalize(layout, row.values);
        const auto m = byKey.find(row.key);
        if (m != byKey.end() && conflicts.contains(m->second.id)) {
            if (values && !sameValues(conflicts.value(m->second.id).here, *values))
                found.push_back({Difference::Kind::Typed, &row, m->second, *values});
            continue;
        }
        // A row without any value yet (a record just added, before its
        // value is typed) or with a value the server cannot hold stays here.
        if (!values || allNull(*values))
            continue;
        if (m == byKey.end())
            found.push_back({Difference::Kind::New, &row, {}, *values});
        else if (m->second.version == 0)
            found.push_back({Difference::Kind::Unsent, &row, m->second, *values});
        else if (!sameValues(m->second.values, *values))
            found.push_back({Difference::Kind::Edited, &row, m->second, *values});
    }
    for (const auto& [key, m] : byKey)
        if (!present.count(key))
            found.push_back({Difference::Kind::Gone, nullptr, m, {}});
    return found;
}

}  // namespace

RowSync::RowSync(ServerLink& server, Ledger& ledger, const QString& station)
    : server_(server), ledger_(ledger), station_(station)
{
}

void RowSync::sync(SyncedTable& table)
{
    wroteLocal_ = false;
    settled_ = false;
    localProblem_.clear();
    fetch(table);
    for (int round = 0; round < 3; ++round) {
        if (!settle(table))
            return;
        if (!send(table))
            return;
    }
}

// Every row changed by a transaction that finished since the last look: one
// at or past the last horizon, or one that was running then. A transaction
// still running now is read next time, however long it runs and however
// the transactions' ends interleave (the server's snapshot says which ran).
void RowSync::fetch(SyncedTable& table)
{
    const TableLayout& layout = table.layout;
    const Horizon from = ledger_.horizon(layout);
    Horizon to;
    std::vector<Arrival> rows;
    server_.transaction(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"), [&] {
        QSqlQuery& now =
            server_.run(QStringLiteral("SELECT txid_snapshot_xmax(s), ARRAY(SELECT txid_snapshot_xip(s))::text "
                                       "FROM (SELECT txid_current_snapshot() AS s) AS snapshot"));
        if (now.next()) {
            to.next = now.value(0).toLongLong();
            to.running = now.value(1).toString();
        }
        if (to.next != from.next || to.running != from.running) {
            QSqlQuery& q = server_.run(QStringLiteral("SELECT %1 FROM %2 WHERE transazione >= ? "
                                                      "OR transazione = ANY(CAST(? AS bigint[]))")
                                           .arg(arrivalColumns(layout), serverTable(layout)),
                                       {from.next, from.running});
            while (q.next())
                rows.push_back(arrivalOf(q, layout));
        }
    });
    if (to.next == from.next && to.running == from.running)
        return;
    ledger_.transaction([&] {
        for (const Arrival& a : rows)
            ledger_.putArrival(layout, a);
        ledger_.setHorizon(layout, to);
    });
}

bool RowSync::settle(SyncedTable& table)
{
    const TableLayout& layout = table.layout;
    const std::vector<Arrival> arrivals = ledger_.arrivals(layout);
    const std::vector<Mirrored> waitingToBePlaced = ledger_.unplaced(layout);
    if (arrivals.empty() && waitingToBePlaced.empty())
        return true;
    settled_ = true;
    const QHash<QUuid, Conflict> conflicts = conflictsOf(ledger_, layout);

    // What settling looks at: the records of the arrivals and those waiting
    // to be placed, their local rows (by key, or by id for a row that keeps
    // the record's id), and the records of those rows. A file that cannot
    // look rows up, or a table whose rows may be records of equal values, is
    // read whole with the whole mirror.
    QList<QUuid> ids;
    for (const Arrival& a : arrivals)
        ids << a.id;
    for (const Mirrored& m : waitingToBePlaced)
        ids << m.id;
    std::vector<Mirrored> mirror;
    std::optional<LocalRead> found;
    if (!layout.mergeEqual) {
        mirror = ledger_.mirrorOf(layout, ids);
        std::vector<qint64> keys;
        for (const Mirrored& m : mirror)
            if (m.key)
                keys.push_back(*m.key);
        for (const QUuid& id : ids)
            if (conflicts.contains(id))
                keys.push_back(conflicts.value(id).key);
        found = table.local->find(keys, ids);
    }
    LocalRead local;
    if (found) {
        local = std::move(*found);
        std::vector<qint64> keys;
        for (const LocalRow& r : local.rows)
            keys.push_back(r.key);
        for (Mirrored& m : ledger_.mirrorAt(layout, keys))
            mirror.push_back(std::move(m));
    } else {
        local = table.local->read();
        mirror = ledger_.mirror(layout);
    }
    if (!local.usable) {
        localProblem_ = local.reason;
        return false;
    }

    std::map<qint64, const LocalRow*> rowByKey;
    for (const LocalRow& r : local.rows)
        rowByKey[r.key] = &r;
    QHash<QUuid, Mirrored> byId;
    std::map<qint64, Mirrored> byKey;
    for (const Mirrored& m : mirror) {
        byId.insert(m.id, m);
        if (m.key)
            byKey[*m.key] = m;
    }

    // Local rows a record of the server may turn out to be: rows linked to
    // no record, or to one not yet sent. A row that keeps its own id is
    // that record's row; another, in a table that merges equal values, the
    // row of a record of the same values.
    struct Free {
        const LocalRow* row;
        std::optional<QUuid> unsent;
    };
    std::vector<Free> free;
    QHash<QUuid, std::size_t> freeById;
    QMultiHash<QString, std::size_t> freeByValues;
    for (const LocalRow& r : local.rows) {
        const auto m = byKey.find(r.key);
        if (m != byKey.end() && m->second.version != 0)
            continue;
        free.push_back({&r, m == byKey.end() ? std::nullopt : std::optional<QUuid>(m->second.id)});
        if (!r.id.isNull())
            freeById.insert(r.id, free.size() - 1);
        else if (const auto values = normalize(layout, r.values); values && layout.mergeEqual)
            freeByValues.insert(valuesKey(*values), free.size() - 1);
    }
    const auto takeFree = [&](const QUuid& id, const QVariantList& values) -> std::optional<Free> {
        std::optional<std::size_t> found;
        if (freeById.contains(id))
            found = freeById.take(id);
        else if (const QString key = valuesKey(values); freeByValues.contains(key))
            found = freeByValues.take(key);
        if (!found)
            return std::nullopt;
        return free[*found];
    };
    const auto link = [&](Mirrored m, const Free& found) {
        m.key = found.row->key;
        if (found.unsent && *found.unsent != m.id)
            ledger_.dropMirror(layout, *found.unsent);
        ledger_.putMirror(layout, m);
    };
    // Edited here, deleted elsewhere: the edit stays, as a new record.
    const auto keepAsNew = [&](const QUuid& old, const LocalRow& row, const QString& station) {
        const QVariantList values = normalize(layout, row.values).value_or(row.values);
        ledger_.dropMirror(layout, old);
        ledger_.putMirror(layout, {QUuid::createUuid(), 0, row.key, values});
        ledger_.addNotice({0, layout.server, NoticeKind::KeptAsNew, station, values});
    };

    // Local writes, and what each records once it is made.
    std::vector<LocalChange> changes;
    std::vector<std::function<void(qint64 key)>> recorded;
    // A record written into the local file; its arrival, when it came as
    // one, stays until it is written, so that a kill loses nothing.
    const auto place = [&](const Mirrored& m, bool arrived) {
        LocalChange change;
        change.kind = LocalChange::Kind::Insert;
        change.id = m.id;
        change.values = m.values;
        changes.push_back(change);
        recorded.push_back([this, &layout, m, arrived](qint64 key) {
            Mirrored placed = m;
            placed.key = key;
            ledger_.putMirror(layout, placed);
            if (arrived)
                ledger_.dropArrival(layout, m.id);
        });
    };

    ledger_.transaction([&] {
        for (const Arrival& a : arrivals) {
            if (conflicts.contains(a.id)) {
                Conflict c = conflicts.value(a.id);
                if (a.version > c.version) {
                    const auto row = rowByKey.find(c.key);
                    if (a.deleted && row == rowByKey.end()) {
                        ledger_.dropConflict(c.id);  // deleted on both sides
                        ledger_.dropMirror(layout, a.id);
                    } else if (a.deleted) {
                        ledger_.dropConflict(c.id);
                        keepAsNew(a.id, *row->second, a.station);
                    } else {
                        c.version = a.version;
                        c.station = a.station;
                        c.there = a.values;
                        ledger_.putConflict(c);
                    }
                }
                ledger_.dropArrival(layout, a.id);
                continue;
            }
            if (!byId.contains(a.id)) {
                // A record new to this station.
                const Mirrored m{a.id, a.version, std::nullopt, a.values};
                if (a.deleted) {
                    ledger_.dropArrival(layout, a.id);
                } else if (const auto found = takeFree(a.id, a.values)) {
                    ledger_.dropArrival(layout, a.id);
                    link(m, *found);
                } else {
                    place(m, true);
                }
                continue;
            }
            const Mirrored m = byId.value(a.id);
            if (a.version <= m.version) {
                ledger_.dropArrival(layout, a.id);
                continue;
            }
            if (!m.key) {
                // Not yet placed here: it is placed as it is now.
                ledger_.dropArrival(layout, a.id);
                if (a.deleted)
                    ledger_.dropMirror(layout, a.id);
                else
                    ledger_.putMirror(layout, {a.id, a.version, std::nullopt, a.values});
                continue;
            }
            const auto found = rowByKey.find(*m.key);
            if (found == rowByKey.end()) {
                // Deleted here, and not yet on the server.
                ledger_.dropArrival(layout, a.id);
                if (a.deleted) {
                    ledger_.dropMirror(layout, a.id);
                } else {
                    // Changed elsewhere after the version deleted here: the
                    // deletion does not take it; it comes back, and is told.
                    ledger_.putMirror(layout, {a.id, a.version, std::nullopt, a.values});
                    ledger_.addNotice({0, layout.server, NoticeKind::Restored, a.station, a.values});
                }
                continue;
            }
            const LocalRow& row = *found->second;
            const std::optional<QVariantList> here = normalize(layout, row.values);
            if (here && sameValues(*here, m.values)) {
                // Unchanged here: the server's change applies. The arrival
                // stays until it is written, so that a kill loses nothing.
                LocalChange change;
                change.kind = a.deleted ? LocalChange::Kind::Delete : LocalChange::Kind::Update;
                change.key = row.key;
                change.expected = row.values;
                change.values = a.values;
                changes.push_back(change);
                recorded.push_back([this, &layout, a, key = row.key](qint64) {
                    if (a.deleted)
                        ledger_.dropMirror(layout, a.id);
                    else
                        ledger_.putMirror(layout, {a.id, a.version, key, a.values});
                    ledger_.dropArrival(layout, a.id);
                });
                continue;
            }
            ledger_.dropArrival(layout, a.id);
            if (a.deleted) {
                keepAsNew(a.id, row, a.station);
            } else if (here && sameValues(*here, a.values)) {
                ledger_.putMirror(layout, {a.id, a.version, row.key, a.values});  // the same change on both sides
            } else {
                Conflict c;
                c.table = layout.server;
                c.uuid = a.id;
                c.key = row.key;
                c.version = a.version;
                c.station = a.station;
                c.here = here.value_or(row.values);
                c.there = a.values;
                ledger_.putConflict(c);
            }
        }
        // Records that wait to be placed in the local file: linked to a row
        // that holds them already, or written into it.
        for (const Mirrored& m : ledger_.unplaced(layout)) {
            if (const auto found = takeFree(m.id, m.values))
                link(m, *found);
            else
                place(m, false);
        }
    });
    if (changes.empty())
        return true;

    const LocalOutcome outcome = table.local->write(changes);
    if (!outcome.written) {
        // Tried again at the next sync; nothing was written.
        localProblem_ = outcome.reason;
        return true;
    }
    wroteLocal_ = true;
    ledger_.transaction([&] {
        for (std::size_t i = 0; i < changes.size(); ++i)
            if (i < outcome.done.size() && outcome.done[i])
                recorded[i](i < outcome.keys.size() ? outcome.keys[i] : 0);
    });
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

bool RowSync::send(SyncedTable& table)
{
    const TableLayout& layout = table.layout;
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
    const std::vector<Mirrored>& mirror = looked.mirror;
    // Records of this station, for a table that merges equal values (read whole).
    QSet<QUuid> known;
    if (layout.mergeEqual)
        for (const Mirrored& m : mirror)
            known.insert(m.id);
    const QHash<QUuid, Conflict> conflicts = conflictsOf(ledger_, layout);

    enum class Op { Insert, Update, Delete, DeleteUnsent };
    struct Out {
        Op op;
        Mirrored m;
        QVariantList values;
    };
    std::vector<Out> outs;
    ledger_.transaction([&] {
        for (const Difference& change : differences(layout, local, mirror, conflicts)) {
            Mirrored m = change.mirrored;
            switch (change.kind) {
            case Difference::Kind::Typed: {
                // Waits for the operator; what is typed meanwhile is what the
                // conflict shows as this station's value.
                Conflict c = conflicts.value(m.id);
                c.here = change.values;
                ledger_.putConflict(c);
                break;
            }
            case Difference::Kind::New:
                m = {change.row->id.isNull() ? QUuid::createUuid() : change.row->id, 0, change.row->key, change.values};
                ledger_.putMirror(layout, m);  // the id is kept before the record is sent
                known.insert(m.id);
                outs.push_back({Op::Insert, m, change.values});
                break;
            case Difference::Kind::Unsent:
                if (!sameValues(m.values, change.values)) {
                    m.values = change.values;
                    ledger_.putMirror(layout, m);
                }
                outs.push_back({Op::Insert, m, change.values});
                break;
            case Difference::Kind::Edited:
                outs.push_back({Op::Update, m, change.values});
                break;
            case Difference::Kind::Gone:
                if (conflicts.contains(m.id))
                    ledger_.dropConflict(conflicts.value(m.id).id);
                outs.push_back({m.version == 0 ? Op::DeleteUnsent : Op::Delete, m, {}});
                break;
            }
        }
    });
    if (outs.empty()) {
        table.sent = stamp;
        table.mark = local.mark;
        return false;
    }

    const QString table_ = serverTable(layout);
    QStringList assignments, equal, marks;
    for (const ColumnLayout& c : layout.columns) {
        assignments << c.name + QStringLiteral(" = ?");
        equal << c.name + QStringLiteral(" IS NOT DISTINCT FROM ?");
        marks << QStringLiteral("?");
    }
    const QString findEqual =
        QStringLiteral("SELECT uuid::text, versione FROM %1 WHERE NOT eliminato AND %2 ORDER BY uuid")
            .arg(table_, equal.join(QStringLiteral(" AND ")));
    const QString insert = QStringLiteral("INSERT INTO %1 (uuid, stazione, %2) VALUES (?, ?, %3) "
                                          "ON CONFLICT (uuid) DO NOTHING RETURNING versione")
                               .arg(table_, columnList(layout), marks.join(QStringLiteral(", ")));
    const QString update = QStringLiteral("UPDATE %1 SET versione = versione + 1, stazione = ?, modificato = now(), "
                                          "transazione = txid_current(), %2 WHERE uuid = ? AND versione = ? "
                                          "AND NOT eliminato RETURNING versione")
                               .arg(table_, assignments.join(QStringLiteral(", ")));
    const QString remove = QStringLiteral("UPDATE %1 SET versione = versione + 1, eliminato = true, stazione = ?, "
                                          "modificato = now(), transazione = txid_current() WHERE uuid = ? "
                                          "AND versione = ? AND NOT eliminato RETURNING versione")
                               .arg(table_);
    const QString revive = QStringLiteral("UPDATE %1 SET versione = versione + 1, eliminato = false, stazione = ?, "
                                          "modificato = now(), transazione = txid_current(), %2 WHERE uuid = ? "
                                          "AND versione = ? AND eliminato RETURNING versione")
                               .arg(table_, assignments.join(QStringLiteral(", ")));
    const QString current = QStringLiteral("SELECT %1 FROM %2 WHERE uuid = ?").arg(arrivalColumns(layout), table_);
    const auto serverRow = [&](const QUuid& id) -> std::optional<Arrival> {
        QSqlQuery& q = server_.run(current, {idText(id)});
        if (!q.next())
            return std::nullopt;
        return arrivalOf(q, layout);
    };

    // What each answer records, kept until the server's transaction is committed.
    std::vector<std::function<void()>> recorded;
    bool arrived = false;
    const auto arrive = [&](const Arrival& a) {
        arrived = true;
        recorded.push_back([this, &layout, a] { ledger_.putArrival(layout, a); });
    };
    // The record's row here agrees with this version on the server.
    const auto agree = [&](const Mirrored& m, qint64 version, const QVariantList& values) {
        recorded.push_back([this, &layout, m, version, values] {
            ledger_.putMirror(layout, {m.id, version, m.key, values});
        });
    };
    constexpr std::size_t kBatch = 100;
    for (std::size_t first = 0; first < outs.size(); first += kBatch) {
        recorded.clear();
        server_.transaction(QStringLiteral("BEGIN"), [&] {
            if (layout.mergeEqual)
                server_.run(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {tableLock(layout.server)});
            for (std::size_t i = first; i < std::min(outs.size(), first + kBatch); ++i) {
                const Out& out = outs[i];
                const Mirrored& m = out.m;
                switch (out.op) {
                case Op::Insert: {
                    if (layout.mergeEqual) {
                        // The same value kept by a record no row of this
                        // station stands for: this row is that record.
                        QSqlQuery& q = server_.run(findEqual, out.values);
                        std::optional<std::pair<QUuid, qint64>> same;
                        while (q.next() && !same) {
                            const QUuid id = QUuid::fromString(q.value(0).toString());
                            if (id == m.id || !known.contains(id))
                                same = std::make_pair(id, q.value(1).toLongLong());
                        }
                        if (same && same->first != m.id) {
                            known.insert(same->first);
                            recorded.push_back([this, &layout, m, same, values = out.values] {
                                ledger_.dropMirror(layout, m.id);
                                ledger_.putMirror(layout, {same->first, same->second, m.key, values});
                            });
                            break;
                        }
                    }
                    QVariantList values = {idText(m.id), station_};
                    values += out.values;
                    QSqlQuery& q = server_.run(insert, values);
                    if (q.next()) {
                        agree(m, q.value(0).toLongLong(), out.values);
                        break;
                    }
                    const std::optional<Arrival> there = serverRow(m.id);
                    // Sent before, by a run that ended before it could
                    // record it.
                    if (there && !there->deleted && there->version == 1) {
                        agree(m, 1, there->values);
                        break;
                    }
                    // Deleted by this station, and its row is here again
                    // (the deletion undone): the record lives again.
                    if (there && there->deleted && there->station == station_) {
                        QVariantList revived = {station_};
                        revived += out.values;
                        revived << idText(m.id) << there->version;
                        if (QSqlQuery& r = server_.run(revive, revived); r.next()) {
                            agree(m, r.value(0).toLongLong(), out.values);
                            break;
                        }
                    }
                    // Changed or deleted elsewhere since: settled as such.
                    agree(m, 1, m.values);
                    if (there)
                        arrive(*there);
                    break;
                }
                case Op::Update: {
                    QVariantList values = {station_};
                    values += out.values;
                    values << idText(m.id) << m.version;
                    QSqlQuery& q = server_.run(update, values);
                    if (q.next()) {
                        agree(m, q.value(0).toLongLong(), out.values);
                        break;
                    }
                    // Changed or deleted elsewhere since: settled as such.
                    const std::optional<Arrival> there = serverRow(m.id);
                    arrive(there.value_or(Arrival{m.id, m.version + 1, true, QString(), m.values}));
                    break;
                }
                case Op::Delete:
                case Op::DeleteUnsent: {
                    const qint64 version = out.op == Op::Delete ? m.version : 1;
                    QSqlQuery& q = server_.run(remove, {station_, idText(m.id), version});
                    if (q.next()) {
                        recorded.push_back([this, &layout, m] { ledger_.dropMirror(layout, m.id); });
                        break;
                    }
                    const std::optional<Arrival> there = serverRow(m.id);
                    if (!there || there->deleted) {
                        recorded.push_back([this, &layout, m] { ledger_.dropMirror(layout, m.id); });
                        break;
                    }
                    // Changed elsewhere after the version deleted here.
                    if (out.op == Op::DeleteUnsent)
                        agree(m, 1, m.values);
                    arrive(*there);
                    break;
                }
                }
            }
        });
        ledger_.transaction([&] {
            for (const auto& record : recorded)
                record();
        });
    }
    // Every change up to the mark is on the server now, or came back to be
    // settled (and what settling keeps to send waits as unsent).
    table.mark = local.mark;
    return arrived;
}

int RowSync::waiting(SyncedTable& table)
{
    const Look looked = look(table);
    if (!looked.local.usable)
        return 0;
    const QHash<QUuid, Conflict> conflicts = conflictsOf(ledger_, table.layout);
    const std::vector<Difference> found = differences(table.layout, looked.local, looked.mirror, conflicts);
    return int(std::count_if(found.begin(), found.end(),
                             [](const Difference& c) { return c.kind != Difference::Kind::Typed; }));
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
