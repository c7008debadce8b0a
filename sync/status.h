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
        Starting,      // not yet connected
        Connected,     // in step with the server
        Unreachable,   // no answer from the server
        Refused,       // the server refused access
        Certificate,   // TLS could not be established with the server's certificate
        SchemaNewer,   // the server's schema is newer than this program: not written
        SchemaFailed,  // the schema could not be made or read
        Settings,      // velmora.conf has a setting that cannot be used
        LocalFault,    // officina.db cannot be used
        NoDriver,      // Qt's PostgreSQL driver is missing
    };
    State state = State::Starting;
    QString detail;         // why, for whoever looks closer (never a password)
    int piecesWaiting = 0;  // measured pieces not yet on the server
    bool operator==(const SyncStatus& o) const
    {
        return state == o.state && detail == o.detail && piecesWaiting == o.piecesWaiting;
    }
};

// The status label's text: "officina: collegata", "officina: non
// raggiungibile, 3 pezzi in attesa", ...
QString statusText(const SyncStatus& status);

struct SyncReport {
    SyncStatus status;
    QList<Conflict> conflicts;  // every conflict still to be decided
    QList<Notice> notices;      // every notice not yet told
    QStringList changedTables;  // server tables whose local files were written since the last report
};
Q_DECLARE_METATYPE(SyncReport)
