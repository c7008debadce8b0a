// A station's place in a workshop: the group [officina] of velmora.conf in
// the data folder. Without the file, or without a host in it, the station
// works alone, exactly as a program without a workshop.
//
// The password is never part of it: libpq finds it on its own (~/.pgpass,
// the file named by PGPASSFILE, or none with peer or trust authentication).
#pragma once

#include <QString>
#include <QStringList>

struct WorkshopConfig {
    bool configured = false;  // a host is given
    QString host;             // a name, an address, or a folder holding the server's socket
    int port = 5432;
    QString database;  // empty: libpq's default (the user's name)
    QString user;      // empty: libpq's default (the system user's name)
    QString sslmode;   // empty: libpq's default
    QString sslrootcert;
    QString station;  // this station's name in the workshop
    int timeoutSeconds = 10;
    QString problem;       // a setting that cannot be used, in the operator's words
    QStringList warnings;  // what the station does not use, in the operator's words
};

// The configuration of the working folder.
WorkshopConfig readWorkshopConfig();

// The options of a connection to the server, as the PostgreSQL driver takes
// them: timeouts for connecting, keepalives and unanswered data, limits for
// a statement and a lock, the TLS mode and its CA file.
QString connectOptions(const WorkshopConfig& config);

// The server as the operator reads it: host, port, database and user.
QString describeServer(const WorkshopConfig& config);
