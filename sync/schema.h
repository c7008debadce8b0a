// The program's schema on the workshop's server: the schema "velmora" with
// its version, the stations, the three catalogues and the pieces.
//
// The first station that finds no schema makes it; a station of a newer
// program brings an older one up to its version. Either happens in one
// transaction under an advisory lock, so that two stations starting
// together neither make it twice nor see half of it. A schema newer than
// the program knows is never written.
#pragma once

#include <QString>

class ServerLink;

// The version of the schema this program reads and writes.
int schemaVersion();

struct SchemaState {
    enum class Outcome {
        Ready,     // the schema was there at the program's version
        Created,   // made now
        Migrated,  // brought up from an older version now
        Newer,     // a newer program's schema: not written
        Failed,    // could not be made or read (rights, ...)
    };
    Outcome outcome = Outcome::Failed;
    int version = 0;   // the version on the server now
    int from = 0;      // Migrated: the version it was brought up from
    QString workshop;  // the workshop's own id, made with the schema
    QString detail;    // Failed: why
};

// Makes or migrates the schema when needed; with mayChange false it is only
// read. `upTo` (0: the program's version) stops at an older version, as an
// older program would have left the schema. Throws ServerFailure when the
// connection is lost.
SchemaState prepareSchema(ServerLink& server, bool mayChange = true, int upTo = 0);

// The number of the advisory lock of one synced table's new records.
qint64 tableLock(const QString& table);
