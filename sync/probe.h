// Why a connection to the workshop's server failed, found by the program's
// own steps of a connection, never by the words of libpq's message (Qt's
// driver keeps only its text, and libpq gives no SQLSTATE for a failure at
// the start): the server's name looked up, a TCP connection made, the
// server's answer to the request for TLS ('S' or 'N'), the TLS handshake
// with the server's certificate checked against sslrootcert (and its name
// against host, for verify-full), and the server's first answer to the
// start of a session (an authentication asked, or an error with its
// SQLSTATE). Run only once libpq has failed; bounded by the configured
// timeout as a whole.
#pragma once

#include "sync/config.h"
#include "sync/server.h"

#include <QString>

struct Diagnosis {
    ServerFault fault;
    QString detail;  // the step that failed, in the operator's words
};

Diagnosis diagnoseConnection(const WorkshopConfig& config);
