// The sync's own bookkeeping: officina.db in the data folder, an SQLite file
// made only when the station belongs to a workshop. The station's stores
// keep their tables and columns; what the sync needs to know about their
// rows is kept here:
//
//   - for each synced table a mirror: each server record this station
//     holds, with the row version and the values its local row agrees with,
//     and that row's key (none while the record waits to be placed in the
//     local file); version 0 for a local record not yet on the server;
//   - the server's changes fetched but not yet applied (arrivals), and how
//     far the server's changes have been fetched (a transaction horizon:
//     every transaction before it, but those still running then);
//   - the conflicts the operator has to decide, and the notices to tell;
//   - the records known deleted on the server (their last version and
//     values), so that a server restored from an older copy gets the
//     deletions again;
//   - the rows from the server set aside because a value breaks its
//     column's limits (kept until a readable version comes), and the local
//     rows the server refused;
//   - the workshop the bookkeeping belongs to, and whose it is: the
//     station's identity on that server, an identity of this file of its
//     own, the journal it keeps the books of, and the cluster of the server
//     its horizons were taken on.
//
// Each step is written in one transaction before or after the step it
// records, in an order that lets a kill at any moment be mended by the next
// run without losing or doubling a record (see rowsync.cpp). The file is
// kept in SQLite's WAL mode with synchronous=NORMAL: a power loss may take
// its last transactions, which is mended the same way, since what they
// recorded is then as though it had not been recorded yet.
#pragma once

#include "sync/table.h"

#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QUuid>
#include <QVariantList>
#include <functional>
#include <optional>
#include <vector>

// Thrown when the bookkeeping or a local file cannot be used.
struct LocalFailure {
    QString reason;
};

struct Mirrored {
    QUuid id;
    qint64 version = 0;  // 0: not yet on the server
    std::optional<qint64> key;
    QVariantList values;
};

struct Arrival {
    QUuid id;
    qint64 version = 0;
    bool deleted = false;
    QString station;
    QVariantList values;
};

// How far a table's changes on the server have been fetched: every change of
// a transaction before `next`, but those of the transactions then still
// running (`running`, an array of the server: "{}", "{712,715}").
struct Horizon {
    qint64 next = 0;
    QString running = QStringLiteral("{}");
};

struct Conflict {
    qint64 id = 0;
    QString table;
    QUuid uuid;
    qint64 key = 0;      // the local row
    qint64 version = 0;  // the server's version of `there`
    QString station;     // who made `there`
    QVariantList here, there;
};

// A record the server had, with the last version this station saw of it.
struct Known {
    QUuid id;
    qint64 version = 0;
    bool deleted = false;
    QVariantList values;
};

// A row from the server that cannot be taken as it is.
struct SetAside {
    QString table;
    QUuid id;
    qint64 version = 0;
    QString station;
    QString reason;
};

// Whose the bookkeeping is.
struct LedgerIdentity {
    QString station;  // the station's identity on the server; empty: not yet known
    QString archive;  // this file's own identity
    QString journal;  // the identity of the journal it keeps the books of; empty: none yet
    QString cluster;  // the server cluster's system identifier; empty: unknown
};

enum class NoticeKind {
    KeptAsNew,  // edited here, deleted elsewhere: the edit stays as a new record
    Restored,   // deleted here, edited elsewhere: the record is back with the edit
};

struct Notice {
    qint64 id = 0;
    QString table;
    NoticeKind kind = NoticeKind::KeptAsNew;
    QString station;
    QVariantList values;
};

class Ledger {
public:
    // path: officina.db; connection: a connection name of the calling thread.
    Ledger(const QString& path, const QString& connection);
    ~Ledger();
    Ledger(const Ledger&) = delete;
    Ledger& operator=(const Ledger&) = delete;

    static const char* fileName() { return "officina.db"; }

    // Opens the file, making it whole when it is missing. Returns why it
    // cannot be used; empty when it can.
    QString open();
    // The tables of one synced table; a column the synced table has and these
    // not yet gets added.
    void prepare(const TableLayout& layout);

    void begin();
    void commit();
    void rollback();
    // Runs `work` in one transaction: committed when it returns, rolled back
    // when it throws.
    void transaction(const std::function<void()>& work);

    // The workshop this bookkeeping belongs to; forget() empties it for
    // another one (the station then joins it afresh).
    QString workshop();
    // Empties the bookkeeping, which then belongs to `workshop` and to no
    // station yet, under a new identity of its own.
    void forget(const QString& workshop, const std::vector<TableLayout>& layouts);

    LedgerIdentity identity();
    void setIdentity(const LedgerIdentity& identity);

    Horizon horizon(const TableLayout& layout);
    void setHorizon(const TableLayout& layout, const Horizon& horizon);
    // Every table's changes are fetched again from the beginning.
    void resetHorizons();

    std::vector<Mirrored> mirror(const TableLayout& layout);
    // Parts of the mirror, read without the rest: the records of these ids,
    // the records of these local rows, the records waiting to be placed in
    // the local file (no key), and those not yet on the server (version 0).
    std::vector<Mirrored> mirrorOf(const TableLayout& layout, const QList<QUuid>& ids);
    std::vector<Mirrored> mirrorAt(const TableLayout& layout, const std::vector<qint64>& keys);
    std::vector<Mirrored> unplaced(const TableLayout& layout);
    std::vector<Mirrored> unsent(const TableLayout& layout);
    void putMirror(const TableLayout& layout, const Mirrored& row);
    void dropMirror(const TableLayout& layout, const QUuid& id);
    // The record is deleted on the server at this version: its mirror goes,
    // and it is kept among the deleted records with the values it had.
    void bury(const TableLayout& layout, const QUuid& id, qint64 version, const QVariantList& values);
    // The records the server has had, as this station last saw them: every
    // record of the mirror on the server, and the deleted ones. Their count
    // alone, without reading them.
    std::vector<Known> known(const TableLayout& layout);
    qint64 knownCount(const TableLayout& layout);

    std::vector<Arrival> arrivals(const TableLayout& layout);
    void putArrival(const TableLayout& layout, const Arrival& arrival);  // a newer version replaces an older one
    void dropArrival(const TableLayout& layout, const QUuid& id);

    std::vector<Conflict> conflicts(const QString& table = {});
    std::optional<Conflict> conflict(qint64 id);
    void putConflict(const Conflict& conflict);  // one per record: replaces the record's earlier one
    void dropConflict(qint64 id);

    std::vector<Notice> notices();
    void addNotice(const Notice& notice);
    void dropNotice(qint64 id);

    // Rows from the server set aside: a newer version of a record replaces
    // the older one set aside; a version that can be taken drops it.
    std::vector<SetAside> setAside(const QString& table = {});
    void putSetAside(const SetAside& row);
    void dropSetAside(const QString& table, const QUuid& id);

    // Local rows the server refused, by their key, with the values refused
    // and why: not sent again while the row holds those values.
    QHash<qint64, std::pair<QVariantList, QString>> refused(const TableLayout& layout);
    void putRefused(const TableLayout& layout, qint64 key, const QVariantList& values, const QString& reason);
    void dropRefused(const TableLayout& layout, qint64 key);

private:
    QSqlQuery run(const QString& statement, const QVariantList& values = {});
    // The same, through a statement prepared once and kept: for the writes
    // a sync makes for each record. A result must be read whole, or
    // finished, before the statement runs again.
    QSqlQuery& repeat(const QString& statement, const QVariantList& values = {});
    // The mirror's rows that `condition` picks, with these values bound.
    std::vector<Mirrored> mirrorWhere(const TableLayout& layout, const QString& condition,
                                      const QVariantList& values = {});
    // The mirror's rows whose `column` holds one of `values`, a few hundred
    // values a statement.
    std::vector<Mirrored> mirrorIn(const TableLayout& layout, const QString& column, const QVariantList& values);
    QString makeFile();

    QString path_, connection_;
    QHash<QString, QSqlQuery> prepared_;
};
