// What a station does each time it connects to the workshop's server,
// before its first sync, and what it does when a sync finds the server
// restored. The worker runs it; so do the tests, which drive the engine
// one step at a time.
//
// At the start of a session the station
//   1. reads the schema (never changes it: that is the administrator's);
//   2. registers: the server maps the role it logs in as to its station
//      (stazioni_ruoli), so that a station is who its role is, whatever its
//      name, and tells whether the role is held to the functions;
//   3. looks whose its files are: bookkeeping (officina.db) of another
//      workshop, of another station, or not the one the server knows this
//      station uses, is rebuilt from the server (emptied: the station joins
//      afresh, which merges by value and by UUID and loses nothing of its
//      files) and never acted on; a journal of pieces of another station (a
//      copied data folder) becomes an archive of its own, its pieces kept
//      as that station's; bookkeeping that kept the books of another
//      journal (salvaged, or put in its place) is rebuilt;
//   4. looks whether the server was restored since it last saw it: another
//      cluster (its system identifier, where the station's role may read it
//      through the administrator's function; the transaction numbers behind
//      the horizon otherwise), or records this station holds that the server
//      lacks or holds older; and repairs it (rowsync.h).
#pragma once

#include "sync/config.h"
#include "sync/rowsync.h"
#include "sync/status.h"

#include <QString>
#include <QStringList>
#include <vector>

class Ledger;
class ServerLink;

struct SessionStart {
    // Connected: the station may sync; anything else: why not (`detail`).
    SyncStatus::State state = SyncStatus::State::Connected;
    QString detail;
    bool unprotected = false;
    QString identity;  // the station's identity in the workshop
    QStringList told;  // what it found and did, in the operator's words
};

// Throws ServerFailure when the connection is lost, LocalFailure when the
// bookkeeping cannot be written.
SessionStart startSession(ServerLink& server, Ledger& ledger, std::vector<SyncedTable>& tables,
                          const WorkshopConfig& config, const QString& program);

// A restore found: repairs the server, and says what it did.
QString repairRestore(ServerLink& server, Ledger& ledger, std::vector<SyncedTable>& tables);

// The station's registration made again during a long session, so that the
// server knows when it was last connected.
void registerAgain(ServerLink& server, Ledger& ledger, const WorkshopConfig& config, const QString& program);

// The state a statement the server refused stands for: rights refused, or
// any other refusal of the server.
SyncStatus::State stateOfRefusal(const QString& sqlState);
