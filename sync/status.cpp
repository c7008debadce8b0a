/*
 * Builds the one-line text of the status label from the sync's state and the number of pieces
 * waiting.
 */
#include "sync/status.h"

QString statusText(const SyncStatus& status)
{
    QString text;
    // There is no default case: a state added to the enum without a case here would leave the text
    // empty before the count.
    switch (status.state) {
    case SyncStatus::State::Starting:
        text = QStringLiteral("officina: collegamento in corso");
        break;
    case SyncStatus::State::Connected:
        // Returns at once, so the count of waiting pieces is left out while connected, even if it
        // is not 0.
        return QStringLiteral("officina: collegata");
    case SyncStatus::State::Unreachable:
        text = QStringLiteral("officina: non raggiungibile");
        break;
    case SyncStatus::State::Refused:
        text = QStringLiteral("officina: accesso rifiutato dal server");
        break;
    case SyncStatus::State::Certificate:
        text = QStringLiteral("officina: certificato del server non verificato");
        break;
    case SyncStatus::State::SchemaNewer:
        text = QStringLiteral("officina: schema più recente del programma");
        break;
    case SyncStatus::State::SchemaFailed:
        text = QStringLiteral("officina: schema del server non utilizzabile");
        break;
    case SyncStatus::State::Settings:
        text = QStringLiteral("officina: impostazioni non valide in velmora.conf");
        break;
    case SyncStatus::State::LocalFault:
        text = QStringLiteral("officina: officina.db non utilizzabile");
        break;
    case SyncStatus::State::NoDriver:
        text = QStringLiteral("officina: manca il driver PostgreSQL");
        break;
    }
    // Starting with one piece gives "officina: collegamento in corso, 1 pezzo in attesa"; a count
    // of 0 adds nothing.
    if (status.piecesWaiting == 1)
        text += QStringLiteral(", 1 pezzo in attesa");
    else if (status.piecesWaiting > 1)
        text += QStringLiteral(", %1 pezzi in attesa").arg(status.piecesWaiting);
    return text;
}
