/*
 * Turns a SyncStatus into the single line shown to the operator. statusText() begins with the
 * sentence for the state and appends clauses in a fixed order: protection, pieces waiting, rows
 * unreadable, rows held back, then the notices. A count of zero adds no clause, and counted()
 * keeps number and noun in agreement.
 */
#include "sync/status.h"

QString counted(int n, const char* one, const char* many)
{
    // Only exactly 1 takes the singular, so 0 gives "0 pezzi". Both nouns are read as UTF-8, so
    // accented letters may be passed.
    return n == 1 ? QStringLiteral("1 %1").arg(QString::fromUtf8(one))
                  : QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(many));
}

namespace {

// The switch has no default, so a compiler can warn when a new state lacks its sentence; the empty
// text after it serves a value outside the enumeration.
QString stateText(SyncStatus::State state)
{
    switch (state) {
    case SyncStatus::State::Starting:
        return QStringLiteral("officina: collegamento in corso");
    case SyncStatus::State::Connected:
        return QStringLiteral("officina: collegata");
    case SyncStatus::State::Unreachable:
        return QStringLiteral("officina: non raggiungibile");
    case SyncStatus::State::Refused:
        return QStringLiteral("officina: accesso rifiutato dal server");
    case SyncStatus::State::Certificate:
        return QStringLiteral("officina: certificato del server non verificato");
    case SyncStatus::State::NoTls:
        return QStringLiteral("officina: il server non offre il collegamento cifrato");
    case SyncStatus::State::SchemaNewer:
        return QStringLiteral("officina: schema più recente del programma");
    case SyncStatus::State::SchemaOlder:
        return QStringLiteral("officina: schema del server da aggiornare");
    case SyncStatus::State::SchemaMissing:
        return QStringLiteral("officina: schema non ancora creato sul server");
    case SyncStatus::State::SchemaFailed:
        return QStringLiteral("officina: schema del server non utilizzabile");
    case SyncStatus::State::NameTaken:
        return QStringLiteral("officina: nome della stazione già usato da un'altra stazione");
    case SyncStatus::State::ServerError:
        return QStringLiteral("officina: il server ha rifiutato un'operazione");
    case SyncStatus::State::Settings:
        return QStringLiteral("officina: impostazioni non valide in velmora.conf");
    case SyncStatus::State::LocalFault:
        return QStringLiteral("officina: officina.db non utilizzabile");
    case SyncStatus::State::ArchiveFault:
        return QStringLiteral("officina: archivio dei pezzi non utilizzabile");
    case SyncStatus::State::NoDriver:
        return QStringLiteral("officina: manca il driver PostgreSQL");
    }
    return {};
}

}  // namespace

QString statusText(const SyncStatus& status)
{
    QString text = stateText(status.state);
    // Added whatever the state is, since it speaks of the role's rights and not of the connection.
    if (status.unprotected)
        text += QStringLiteral(", non protetta");
    // Three pieces waiting while unreachable give "officina: non raggiungibile, 3 pezzi in
    // attesa"; the same count while connected adds nothing.
    if (status.state != SyncStatus::State::Connected && status.piecesWaiting > 0)
        text += QStringLiteral(", %1 in attesa").arg(counted(status.piecesWaiting, "pezzo", "pezzi"));
    // Unlike the waiting pieces, these show in the connected state too. Noun and adjective both
    // change: "1 pezzo dall'officina non leggibile", "2 pezzi dall'officina non leggibili".
    if (status.piecesUnreadable > 0)
        text +=
            QStringLiteral(", %1 dall'officina %2")
                .arg(counted(status.piecesUnreadable, "pezzo", "pezzi"),
                     status.piecesUnreadable == 1 ? QStringLiteral("non leggibile") : QStringLiteral("non leggibili"));
    // "record" is the same in singular and plural, so only the adjective tells one from many.
    if (status.recordsUnreadable > 0)
        text +=
            QStringLiteral(", %1 dall'officina %2")
                .arg(counted(status.recordsUnreadable, "record", "record"),
                     status.recordsUnreadable == 1 ? QStringLiteral("non leggibile") : QStringLiteral("non leggibili"));
    // Held pieces have a clause of their own, separate from the waiting ones, so both can appear
    // in one line when the station is not connected.
    if (status.piecesHeld > 0)
        text += QStringLiteral(", %1 %2").arg(counted(status.piecesHeld, "pezzo", "pezzi"),
                                              status.piecesHeld == 1 ? QStringLiteral("non inviabile")
                                                                     : QStringLiteral("non inviabili"));
    if (status.recordsHeld > 0)
        text += QStringLiteral(", %1 %2").arg(counted(status.recordsHeld, "record", "record"),
                                              status.recordsHeld == 1 ? QStringLiteral("non inviabile")
                                                                      : QStringLiteral("non inviabili"));
    // Notices are whole sentences, hence the semicolon in place of a comma. The status's `detail`
    // is not part of this line; a caller that wants it shown has to read it separately.
    for (const QString& told : status.told)
        text += QStringLiteral("; ") + told;
    return text;
}
