// A workshop on a throw-away cluster, set up as doc/workshop.md tells the
// administrator: a database owned by the administrator's role, the schema
// made by the administrator's check, and each station a login role of its
// own, admitted by the administrator.
#pragma once

#include "support/pgcluster.h"
#include "sync/config.h"

#include <QString>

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

}  // namespace testkit
