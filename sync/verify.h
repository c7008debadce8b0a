// velmora --officina-verifica: connects to the configured workshop, makes or
// migrates the schema when needed, and says in Italian what it found. No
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
};

// Writes the report to out and a failure to err; returns the exit status.
VerifyStatus verifyWorkshop(QTextStream& out, QTextStream& err);
