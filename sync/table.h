// A table of the workshop's server kept in step with a table of the
// station's own files. The engine (rowsync.h) knows neither the files nor
// what they hold: each kind of table brings its server table's shape and a
// LocalSide that reads and writes its local rows.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

enum class ValueType { Real, Text };

struct ColumnLayout {
    QString name;  // on the server and in the station's bookkeeping
    ValueType type;
};

struct TableLayout {
    QString server;                     // the table in the schema "velmora"
    std::vector<ColumnLayout> columns;  // the values that travel, in this order
    // A local record equal by value to a server record that no record of
    // this station stands for yet is that record, and two stations that add
    // the same value make one record: right for a catalogue, where a roll
    // of radius 150 is one entry however many stations list it; wrong for
    // measured pieces, where two equal pieces are two.
    bool mergeEqual = false;
};

struct LocalRow {
    qint64 key = 0;       // the row's key in its file (its SQLite rowid)
    QUuid id;             // the row's own id, for a file that keeps one; null otherwise
    QVariantList values;  // in the order of the synced table's columns
};

struct LocalRead {
    bool usable = false;
    QString reason;  // why not, in the operator's words
    std::vector<LocalRow> rows;
    // Whether `rows` is every row of the table; otherwise only the rows
    // changed since the mark asked for, and `gone` the keys of the rows
    // deleted since.
    bool whole = true;
    std::vector<qint64> gone;
    QByteArray mark;  // where the next look at the changes starts; empty: none
};

struct LocalChange {
    enum class Kind { Insert, Update, Delete };
    Kind kind = Kind::Insert;
    qint64 key = 0;         // Update, Delete
    QUuid id;               // Insert: the record's id, for a file that keeps ids
    QVariantList expected;  // Update, Delete: the values the row must still hold
    QVariantList values;    // Insert, Update
};

struct LocalOutcome {
    bool written = false;      // committed; false: nothing was written
    QString reason;            // why not, in the operator's words
    std::vector<bool> done;    // for each change: made (its row still held `expected`)
    std::vector<qint64> keys;  // for each change: the new row's key (Insert)
};

// One local table, read and written from the sync's own thread.
class LocalSide {
public:
    virtual ~LocalSide() = default;
    // Changes whenever the local data may have changed.
    virtual QByteArray stamp() = 0;
    // Every row; not usable while the file cannot be used (then the server's
    // changes wait, and nothing is sent).
    virtual LocalRead read() = 0;
    // The rows changed or deleted since `mark` (the mark of an earlier
    // look), but those write() made; every row (whole) when the mark is
    // empty or no longer applies, or when the file cannot tell what changed.
    virtual LocalRead changes(const QByteArray& mark)
    {
        (void)mark;
        return read();
    }
    // The rows of these keys and of these ids; nothing when the file cannot
    // look rows up (then the engine reads every row).
    virtual std::optional<LocalRead> find(const std::vector<qint64>& keys, const QList<QUuid>& ids)
    {
        (void)keys;
        (void)ids;
        return std::nullopt;
    }
    // Every change in one transaction, whole or not at all; a change whose
    // row no longer holds `expected` is left out and reported not done.
    virtual LocalOutcome write(const std::vector<LocalChange>& changes) = 0;
};

struct SyncedTable {
    TableLayout layout;
    std::unique_ptr<LocalSide> local;
    QByteArray sent;  // the local side's stamp when it was last found in step; empty: look again
    // Every local change up to this mark of the local side has been sent or
    // found in step; empty: the next look reads every row.
    QByteArray mark;
    // Look at every row again at the next sync.
    void lookAgain()
    {
        sent.clear();
        mark.clear();
    }
};

// Makes a fresh set of the synced tables: each sync worker has its own.
using SyncedTables = std::function<std::vector<SyncedTable>()>;

// Values as the engine compares them: null equals null, numbers by value
// whatever their type, anything else as text.
bool sameValue(const QVariant& a, const QVariant& b);
bool sameValues(const QVariantList& a, const QVariantList& b);
