// The row-sync engine: keeps a table of the workshop's server and a table
// of the station's own files in step, both ways, for any kind of table
// (table.h). Synchronous: the sync worker runs it on its own thread, a test
// runs it directly.
//
// One sync of a table:
//   1. fetch: the server's rows changed since the last look (every
//      transaction finished before the last look's horizon had been seen)
//      are kept as arrivals, with the new horizon;
//   2. settle: each arrival is applied to the local row that stands for its
//      record when that row still holds what the server had before (its
//      mirror); otherwise the two edits meet: the same values make no
//      conflict; an edit here against a deletion there stays as a new
//      record and is told; a deletion here against an edit there brings the
//      record back and is told; two different edits are a conflict that the
//      operator decides. A record new to the station is placed in the local
//      file, or, where a local row not yet linked holds the same values (a
//      catalogue joining), linked to it;
//   3. send: local rows that differ from their mirror go to the server, each
//      written only over the version it started from; a row new here goes
//      once (its id is kept before it is sent, and sending it again changes
//      nothing); a row gone here leaves a deleted record (a tombstone) on the
//      server. What the server refused comes back as an arrival and is
//      settled again.
//
// Each row from the server is checked on its own against its columns'
// limits (table.h): a row that breaks one is set aside in the bookkeeping,
// counted and told, and never written into the local file; the rows after
// it go on. Each local row is checked the same way before it is sent: a row
// that breaks a limit, or that the server refused, is held back here (and
// counted) while it holds those values.
//
// A server restored from a copy is found by what it has lost: the count of
// a table's rows (the server never removes one: a deletion is a mark)
// below the records this station holds of it, or the server's transaction
// numbers behind the horizon (another cluster). A repair then reads the
// server whole once, sends again every record the server lacks or holds in
// an older version (as this station had it last, its station of origin
// kept), takes what the server has that this station lacks, and starts the
// horizon afresh.
//
// From a local file that tells what changed (the journal of pieces) a sync
// reads only what its steps need, so that it costs in proportion to the
// changes, not to the rows held: settling reads the rows of the arrivals'
// records; sending reads the rows changed or deleted since the table's mark
// (moved on once every change up to it has been sent or found in step) and
// the rows of records not yet on the server, with their records only. The
// sync's own writes into the file are not changes made here. A file that
// cannot tell (a record store), and a table that merges equal values, is
// read whole at each step that has something to do. A table that merges
// equal values, joining (no record of it here yet), first merges the equal
// rows it holds into one, as it merges them with the server's.
#pragma once

#include "sync/ledger.h"
#include "sync/table.h"

#include <QString>
#include <map>
#include <vector>

class ServerLink;

// What a repair after a restore sent again to the server.
struct Repaired {
    // By server table, the records the server lacked or held in an older
    // version, sent again.
    std::map<QString, int> sent;
    int renewed = 0;  // rows whose transaction was of another cluster
};

class RowSync {
public:
    RowSync(ServerLink& server, Ledger& ledger);

    // One sync of the table. Throws ServerFailure when the server fails,
    // LocalFailure when the bookkeeping cannot be written. A local file that
    // cannot be used leaves its table waiting. A restore found stops the
    // sync (restoreFound()).
    void sync(SyncedTable& table);

    // Whether the last sync found the server restored, and from what.
    QString restoreFound() const { return restore_; }
    // Whether the server lacks records this station holds, or holds older
    // versions of them: a comparison of every record, for a connection's
    // start.
    QString compareWithServer(const TableLayout& layout);
    // The repair of a restored server, table by table (see above). The
    // transactions of another cluster are renewed first.
    Repaired repair(std::vector<SyncedTable>& tables);

    // Local changes not yet on the server (rows new, changed or deleted
    // here), found without the server; and the rows held back, with why.
    int waiting(SyncedTable& table);
    std::vector<QString> heldBack(SyncedTable& table);

    // The operator's choice in a conflict: the value here stays (and goes to
    // the server over the version it was told of), or the other station's.
    // Applied by the next sync.
    void resolve(std::vector<SyncedTable>& tables, qint64 conflictId, bool keepHere);

    // Whether the last sync wrote the table's local file.
    bool wroteLocal() const { return wroteLocal_; }
    // Why the last sync left the table waiting; empty when it did not.
    QString localProblem() const { return localProblem_; }

private:
    // The local rows a send looks at and the records they stand for: every
    // row and the whole mirror, or, from a file that tells what changed, the
    // rows changed or deleted since the table's mark and those of records
    // not yet on the server, with those records only.
    struct Look {
        LocalRead local;
        std::vector<Mirrored> mirror;
    };
    Look look(SyncedTable& table);
    void fetch(SyncedTable& table);
    void mergeJoining(SyncedTable& table);
    bool settle(SyncedTable& table);  // false: the local file cannot be used
    bool send(SyncedTable& table);    // true: arrivals to settle came back
    int repair(SyncedTable& table);

    ServerLink& server_;
    Ledger& ledger_;
    bool wroteLocal_ = false;
    bool settled_ = false;  // the last settle changed the bookkeeping
    QString localProblem_;
    QString restore_;
};
