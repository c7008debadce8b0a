// A workshop on a throw-away cluster, set up as doc/workshop.md tells the
// administrator: a database owned by the administrator's role, the schema
// made by the administrator's check, and each station a login role of its
// own, admitted by the administrator.
#pragma once

#include "journal/journal.h"
#include "support/pgcluster.h"
#include "sync/config.h"

#include <QString>
#include <utility>

namespace testkit {

struct Workshop {
    PgCluster::Login admin;  // the database, and the role that owns it
};

// `schemaUpTo` (0: the program's) makes the schema of an older program.
Workshop makeWorkshop(PgCluster& cluster, const QString& prefix, int schemaUpTo = 0);
// A station's role, admitted by the administrator (velmora.ammetti_stazione).
PgCluster::Login admitStation(PgCluster& cluster, const Workshop& workshop, const QString& prefix);
// The administrator's check run again (as velmora --officina-verifica with
// the administrator's connection would): migrates, renews the functions.
bool checkAsAdministrator(PgCluster& cluster, const Workshop& workshop, int schemaUpTo = 0);

// A connection's settings for a role of the cluster, over TCP.
WorkshopConfig stationConfig(const PgCluster& cluster, const PgCluster::Login& login, const QString& station);

// A piece measured at a station of the tests' workshop: a tube of this size
// on a machine of 300 and rolls of 60, its setting and radius by `serial`.
Piece machinePiece(int serial, double material);

// The pieces of a station's journal, and how many UUIDs they have.
std::pair<int, int> journalCount(const QString& folder);

}  // namespace testkit
