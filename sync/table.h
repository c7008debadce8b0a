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

enum class ValueType {
    Real,
    Text,
    Time,  // a time in UTC to the second, as text: "2026-03-14T09:26:53Z"
};

// A column that travels, with the limits every value of it keeps: the
// station checks each row it receives and each row it sends against them,
// and the server's functions check each row written (doc/workshop.md lists
// them for the administrator).
struct ColumnLayout {
    QString name;  // on the server and in the station's bookkeeping
    ValueType type = ValueType::Real;
    bool required = false;  // a value there must be (a text may be empty)
    // Real: above `low` (or from it, with lowIncluded) and up to `high`;
    // never NaN nor infinite.
    double low = -1e15;
    bool lowIncluded = true;
    double high = 1e15;
    // Text: at most this many characters, none of them a control character.
    int longest = 100;
};

struct TableLayout {
    QString server;                     // the table in the schema "velmora"
    std::vector<ColumnLayout> columns;  // the values that travel, in this order
    // The column the server sets from the station a record comes from, and
    // never changes afterwards (for the pieces: the station that measured
    // it); empty for a table without one.
    QString originColumn;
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

// A local file taken for this station (LocalSide::adopt).
struct Adoption {
    bool ok = true;
    QString reason;      // why not, in the operator's words
    QString archive;     // the file's own identity now; empty: no file yet
    QString formerName;  // the station whose file it was (a copy of its data folder), as its records are named now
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
    // For a file that knows whose it is: takes it for the station of this
    // identity; a file of another station becomes an archive of its own,
    // its records kept as that station's (named `nameOf(identity)`).
    // Nothing for a file that keeps no identity.
    virtual std::optional<Adoption> adopt(const QString& station, const std::function<QString(const QString&)>& nameOf)
    {
        (void)station;
        (void)nameOf;
        return std::nullopt;
    }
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

// A row's values as the server's columns take them (a number as a double, a
// text as a text, a null of the column's type); nothing when one does not
// fit its column at all (a text another program wrote where a number
// belongs).
std::optional<QVariantList> normalizedValues(const TableLayout& layout, const QVariantList& values);

// Why a row's values (as normalizedValues() gives them) break a limit of
// their columns, in the operator's words ("\"raggio\" fuori dai limiti
// (da 0 escluso a 100000)"); empty when they keep every limit. The server's
// functions give the same words for the same fault.
QString rowFault(const TableLayout& layout, const QVariantList& values);

// The words for each fault of a column, as rowFault() and the server's
// functions say them.
namespace limitwords {
QString missing(const ColumnLayout& column);
QString notANumber(const ColumnLayout& column);
QString notFinite(const ColumnLayout& column);
QString outOfRange(const ColumnLayout& column);
QString tooLong(const ColumnLayout& column);
QString controlCharacter(const ColumnLayout& column);
QString unreadableTime(const ColumnLayout& column);
}  // namespace limitwords

// Whether a text holds a control character (C0, DEL or C1), as the server's
// [[:cntrl:]] finds them.
bool hasControlCharacter(const QString& text);
// A station's name as the workshop takes it: from 1 to 100 characters, no
// control character; empty when it is, otherwise why not.
QString stationNameFault(const QString& name);
