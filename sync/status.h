// What the station's sync reports to the windows: the state of the
// workshop, the conflicts the operator has to decide and the notices to
// tell, and which local files it wrote.
#pragma once

#include "sync/ledger.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

struct SyncStatus {
    enum class State {
        Starting,       // not yet connected
        Connected,      // in step with the server
        Unreachable,    // no answer from the server
        Refused,        // the server refused access
        Certificate,    // TLS could not be established with the server's certificate
        SchemaNewer,    // the server's schema is newer than this program: not written
        SchemaFailed,   // the schema could not be made or read
        Settings,       // velmora.conf has a setting that cannot be used
        LocalFault,     // officina.db cannot be used
        NoDriver,       // Qt's PostgreSQL driver is missing
        NoTls,          // the server offers no encrypted connection, and one is required
        SchemaOlder,    // the server's schema is older than this program: the administrator updates it
        SchemaMissing,  // the server has no schema yet: the administrator makes it
        NameTaken,      // another station of the workshop has this station's name
        ServerError,    // the server refused a statement (not for the rights)
        ArchiveFault,   // the journal of pieces cannot be taken for this station
    };
    SyncStatus(State s = State::Starting, const QString& why = {}, int waiting = 0)
        : state(s), detail(why), piecesWaiting(waiting)
    {
    }
    State state = State::Starting;
    QString detail;         // why, for whoever looks closer (never a password)
    int piecesWaiting = 0;  // measured pieces not yet on the server
    // The station's role can go round the rules of the server's functions
    // (the owner of the schema, a superuser...): the workshop is not protected.
    bool unprotected = false;
    // Rows from the server set aside, a value breaking a limit.
    int piecesUnreadable = 0, recordsUnreadable = 0;
    // Rows here held back: a value breaking a limit, or refused by the server.
    int piecesHeld = 0, recordsHeld = 0;
    // What the station found and did at its connections (a server restored,
    // a copied data folder), in the operator's words.
    QStringList told;
    bool operator==(const SyncStatus& o) const
    {
        return state == o.state && detail == o.detail && piecesWaiting == o.piecesWaiting
               && unprotected == o.unprotected && piecesUnreadable == o.piecesUnreadable
               && recordsUnreadable == o.recordsUnreadable && piecesHeld == o.piecesHeld && recordsHeld == o.recordsHeld
               && told == o.told;
    }
};

// The status label's text: "officina: collegata", "officina: non
// raggiungibile, 3 pezzi in attesa", "officina: collegata, 1 pezzo
// dall'officina non leggibile", ...
QString statusText(const SyncStatus& status);

// "1 pezzo", "3 pezzi": a count with its noun.
QString counted(int n, const char* one, const char* many);

struct SyncReport {
    SyncStatus status;
    QList<Conflict> conflicts;  // every conflict still to be decided
    QList<Notice> notices;      // every notice not yet told
    QStringList changedTables;  // server tables whose local files were written since the last report
};
Q_DECLARE_METATYPE(SyncStatus)
Q_DECLARE_METATYPE(SyncReport)
