// velmora --officina-verifica: connects to the configured workshop and says
// in Italian what it found. With the administrator's connection (the role
// that owns the database) it makes or migrates the schema when needed and
// brings the functions and the stations' rights up to date; with a
// station's it never changes the schema, and tells the version the server
// has and whether the station's role is held to the server's rules. No
// window and no display.
#pragma once

class QTextStream;

// The exit statuses, each a different answer.
enum class VerifyStatus {
    Ready = 0,          // connected; the schema is at the program's version
    NotConfigured = 1,  // no workshop in velmora.conf, or a setting that cannot be used
    Unreachable = 2,    // the server cannot be reached or does not answer
    Refused = 3,        // the server refused access
    Certificate = 4,    // TLS: the server's certificate was not verified
    SchemaNewer = 5,    // the server's schema is newer than the program
    SchemaFailed = 6,   // the schema could not be made or migrated
    NoDriver = 7,       // Qt's PostgreSQL driver is missing
    NotProtected = 8,   // a station's role that can go round the server's rules
};

// Writes the report to out and a failure to err; returns the exit status.
VerifyStatus verifyWorkshop(QTextStream& out, QTextStream& err);
