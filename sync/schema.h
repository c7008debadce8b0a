// The program's schema on the workshop's server: the schema "velmora" with
// its version, the stations and the roles they log in as, the three
// catalogues, the pieces, the history of every change, and the functions
// through which the stations write.
//
// The schema, its version and the workshop's identity belong to the
// workshop's administrator: the role that owns the database (and so the
// schema it makes). Only the administrator's connection makes or migrates
// the schema (velmora --officina-verifica); a station's reads it, and is
// told the version the server has. Making or migrating happens in one
// transaction under an advisory lock, so that two checks at once neither
// make it twice nor see half of it. A schema newer than the program knows
// is never written.
//
// A station may read the tables and write only through the functions (each
// SECURITY DEFINER, owned by the administrator, with its search_path
// pinned): each takes the station from the role it logs in as, mapped to a
// station in the administrator's table stazioni_ruoli, checks the values
// against the limits of serverTables(), keeps the version it replaces in the
// history (velmora.storia), and sets a piece's station of origin itself.
// doc/workshop.md gives the administrator the SQL of the set-up.
#pragma once

#include "sync/table.h"

#include <QString>
#include <vector>

class ServerLink;

// The version of the schema this program reads and writes.
int schemaVersion();

// The synced tables of the server, with each column's limits.
const std::vector<TableLayout>& serverTables();
// One of them by its name; a table of no column for another name.
TableLayout serverTable(const QString& name);

struct SchemaState {
    enum class Outcome {
        Ready,     // the schema was there at the program's version
        Created,   // made now (administrator)
        Migrated,  // brought up from an older version now (administrator)
        Newer,     // a newer program's schema: not written
        Older,     // an older version, left to the administrator
        Missing,   // no schema yet, left to the administrator
        Refused,   // the role may not read the schema: not a station of the workshop
        Failed,    // could not be made or read
    };
    Outcome outcome = Outcome::Failed;
    int version = 0;     // the version on the server now
    int from = 0;        // Migrated: the version it was brought up from
    QString workshop;    // the workshop's own id, made with the schema
    QString detail;      // Older, Missing, Refused, Failed: why, in the operator's words
    bool admin = false;  // the connection is the administrator's
    QString owner;       // the administrator's role
};

// Reads the schema; an administrator's connection makes or migrates it
// when needed and `mayChange`, and brings its functions and the stations'
// rights up to date. `upTo` (0: the program's version) stops at an older
// version, as an older program would have left the schema. Throws
// ServerFailure when the connection is lost.
SchemaState prepareSchema(ServerLink& server, bool mayChange = true, int upTo = 0);

// The number of the advisory lock of one synced table's new records.
qint64 tableLock(const QString& table);

// The name of a table's function of the stations: "rulli_inserisci".
QString tableFunction(const QString& table, const char* what);
