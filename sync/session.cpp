/*
 * Takes a station from a fresh connection to the point where it may sync. startSession() checks
 * the schema, registers the station, settles whose local files these are and looks for a restored
 * server, in that order, returning early with a state and a detail when a step bars the sync.
 * Bookkeeping that does not match goes through rebuild(), after which its identity is read again
 * before use. The identity is stored near the end, once the comparisons with the former one are
 * done.
 */
#include "sync/session.h"

#include "sync/ledger.h"
#include "sync/schema.h"
#include "sync/server.h"

#include <QSqlQuery>
#include <QUuid>
#include <algorithm>

namespace {

struct Registration {
    QString identity;
    // Stays false when the registration answers no row, and the station is then reported as
    // unprotected.
    bool protectedRole = false;
    QString archiveBefore;  // the bookkeeping the server knew this station used; empty: none
};

Registration registerStation(ServerLink& server, const QString& proposed, const WorkshopConfig& config,
                             const QString& program, const QString& archive)
{
    // An empty identity, or an archive that is no UUID, goes as a null of string type, because an
    // empty text cannot be cast to uuid. The identity answered may differ from the one proposed,
    // and callers go on with the answer.
    QSqlQuery& q = server.run(
        QStringLiteral("SELECT identita::text, protetta, archivio_precedente::text FROM "
                       "velmora.stazione_registra(CAST(? AS uuid), ?, ?, CAST(? AS uuid))"),
        {proposed.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(proposed), config.station, program,
         QUuid::fromString(archive).isNull() ? QVariant(QMetaType::fromType<QString>())
                                             : QVariant(QUuid::fromString(archive).toString(QUuid::WithoutBraces))});
    Registration r;
    if (q.next()) {
        r.identity = q.value(0).toString();
        r.protectedRole = q.value(1).toBool();
        r.archiveBefore = q.value(2).toString();
    }
    // The query stays cached in the link for the next registration, so its result is released
    // here, after the values were copied out.
    q.finish();
    return r;
}

// The bookkeeping's own identity as a UUID, as the server keeps it.
QString archiveId(const QString& archive)
{
    const QByteArray hex = archive.toLatin1();
    // Only a text of 32 characters is converted: "00112233445566778899aabbccddeeff" becomes
    // "00112233-4455-6677-8899-aabbccddeeff". Other lengths pass unchanged, so an id already in
    // the dashed form stays as it is.
    if (hex.size() != 32)
        return archive;
    return QUuid::fromRfc4122(QByteArray::fromHex(hex)).toString(QUuid::WithoutBraces);
}

std::vector<TableLayout> layoutsOf(const std::vector<SyncedTable>& tables)
{
    std::vector<TableLayout> layouts;
    for (const SyncedTable& t : tables)
        layouts.push_back(t.layout);
    return layouts;
}

// The two steps belong together: once the ledger has forgotten the tables, each of them is told to
// look again. A LedgerIdentity read before this call is out of date and has to be read again.
void rebuild(Ledger& ledger, std::vector<SyncedTable>& tables, const QString& workshop)
{
    ledger.forget(workshop, layoutsOf(tables));
    for (SyncedTable& t : tables)
        t.lookAgain();
}

SyncStatus::State stateOf(SchemaState::Outcome outcome)
{
    switch (outcome) {
    case SchemaState::Outcome::Newer:
        return SyncStatus::State::SchemaNewer;
    case SchemaState::Outcome::Older:
        return SyncStatus::State::SchemaOlder;
    case SchemaState::Outcome::Missing:
        return SyncStatus::State::SchemaMissing;
    case SchemaState::Outcome::Refused:
        return SyncStatus::State::Refused;
    case SchemaState::Outcome::Failed:
        return SyncStatus::State::SchemaFailed;
    // The remaining outcomes do not bar the session; startSession() takes Connected as leave to go
    // on.
    default:
        return SyncStatus::State::Connected;
    }
}

}  // namespace

SessionStart startSession(ServerLink& server, Ledger& ledger, std::vector<SyncedTable>& tables,
                          const WorkshopConfig& config, const QString& program)
{
    SessionStart start;
    // 1. The schema, as the server has it.
    const SchemaState schema = prepareSchema(server, false);
    if (const SyncStatus::State state = stateOf(schema.outcome); state != SyncStatus::State::Connected) {
        start.state = state;
        start.detail = schema.outcome == SchemaState::Outcome::Newer
                           ? QStringLiteral("lo schema del server è alla versione %1, il programma conosce la %2")
                                 .arg(schema.version)
                                 .arg(schemaVersion())
                           : schema.detail;
        return start;
    }

    // 2. Who this station is.
    if (ledger.workshop() != schema.workshop)
        rebuild(ledger, tables, schema.workshop);  // another workshop, or one made anew: join it
    // Read after the possible rebuild above, so that it describes the bookkeeping as it now
    // stands.
    LedgerIdentity mine = ledger.identity();
    Registration registered;
    try {
        registered = registerStation(server, mine.station, config, program, archiveId(mine.archive));
    } catch (const ServerFailure& failure) {
        // A lost connection is the caller's to handle; only a refusal by the server becomes a
        // state, such as NameTaken for code 23505.
        if (failure.lost)
            throw;
        start.state = stateOfRefusal(failure.code);
        start.detail = failure.detail;
        return start;
    }
    start.identity = registered.identity;
    start.unprotected = !registered.protectedRole;

    // 3. Whose the files are.
    bool rebuilt = false;
    // Holds one sentence at most: a later finding replaces an earlier one, and the last is told
    // after the loop.
    QString why;
    // An empty station in the ledger has nothing to contradict, so neither mismatch below applies
    // to it.
    if (!mine.station.isEmpty() && mine.station != registered.identity)
        why = QStringLiteral("officina.db era di un'altra stazione: ricostruito dal server");
    else if (!mine.station.isEmpty() && !registered.archiveBefore.isEmpty()
             && registered.archiveBefore != archiveId(mine.archive))
        why = QStringLiteral("officina.db non è quello che questa stazione usava: ricostruito dal server");
    if (!why.isEmpty()) {
        rebuild(ledger, tables, schema.workshop);
        rebuilt = true;
        mine = ledger.identity();
        // Registers a second time to give the server the archive id as read after the rebuild,
        // under the identity it has just answered.
        registerStation(server, registered.identity, config, program, archiveId(mine.archive));
    }
    // Looks up a station's name on the server when adopt() asks for it; an unknown identity gives
    // an empty string.
    const auto nameOf = [&server](const QString& identity) {
        return server
            .value(QStringLiteral("SELECT nome FROM velmora.stazioni WHERE identita = CAST(? AS uuid)"), {identity})
            .toString();
    };
    QString journal = mine.journal;
    for (SyncedTable& t : tables) {
        const std::optional<Adoption> adopted = t.local->adopt(registered.identity, nameOf);
        if (!adopted)
            continue;
        // Returns before setIdentity(), so the identity held in `mine` is not written when a
        // journal cannot be taken.
        if (!adopted->ok) {
            start.state = SyncStatus::State::ArchiveFault;
            start.detail = adopted->reason;
            return start;
        }
        if (!adopted->formerName.isEmpty()) {
            why = QStringLiteral("l'archivio dei pezzi era una copia di quello della stazione \"%1\": i suoi pezzi "
                                 "restano di \"%1\", e questo è ora un archivio nuovo")
                      .arg(adopted->formerName);
            t.lookAgain();
        }
        if (!adopted->archive.isEmpty()) {
            // Skipped if the station checks above or an earlier table already led to a rebuild, or
            // if the ledger names no journal yet.
            if (!rebuilt && !mine.journal.isEmpty() && mine.journal != adopted->archive) {
                rebuild(ledger, tables, schema.workshop);
                rebuilt = true;
                mine = ledger.identity();
                registerStation(server, registered.identity, config, program, archiveId(mine.archive));
                // When the journal was a copy from another station, the sentence set above already
                // explains the change and is kept.
                if (adopted->formerName.isEmpty())
                    why = QStringLiteral("officina.db teneva i conti di un altro archivio dei pezzi: ricostruito dal "
                                         "server");
            }
            // Remembered for the ledger; if several tables answer an archive, the last one counts.
            journal = adopted->archive;
        }
    }
    if (!why.isEmpty())
        start.told << why;

    // 4. Whether the server was restored since this station last saw it.
    const QString cluster = server.value(QStringLiteral("SELECT velmora.identita_cluster()")).toString();
    QString restored;
    // An empty identifier on either side means the clusters cannot be compared, not that they
    // differ; the tests below then decide.
    if (!mine.cluster.isEmpty() && !cluster.isEmpty() && mine.cluster != cluster)
        restored =
            QStringLiteral("il server è un altro cluster (identificativo %1, prima %2)").arg(cluster, mine.cluster);
    if (restored.isEmpty()) {
        const qint64 next =
            server.value(QStringLiteral("SELECT txid_snapshot_xmax(txid_current_snapshot())")).toLongLong();
        // The highest transaction number that any table's horizon recorded. A server restored from
        // a backup counts on from a lower one: seen 5000 and next 4200 means a restore, while
        // equal numbers pass.
        qint64 seen = 0;
        for (const SyncedTable& t : tables)
            seen = std::max(seen, ledger.horizon(t.layout).next);
        if (next < seen)
            restored =
                QStringLiteral("le transazioni del server sono tornate indietro (%1 dopo %2)").arg(next).arg(seen);
    }
    if (restored.isEmpty()) {
        RowSync engine(server, ledger);
        // The first table with a difference is enough, since the repair below is given all the
        // tables anyway.
        for (const SyncedTable& t : tables)
            if (restored = engine.compareWithServer(t.layout); !restored.isEmpty())
                break;
    }
    mine.station = registered.identity;
    mine.journal = journal;
    // If the server tells no identifier this time, the one known before is kept for a later
    // comparison.
    if (!cluster.isEmpty())
        mine.cluster = cluster;
    ledger.setIdentity(mine);
    if (!restored.isEmpty()) {
        // The state stays Connected: a restore found here is repaired at once and does not bar the
        // sync.
        start.detail = restored;
        start.told << repairRestore(server, ledger, tables);
    }
    return start;
}

QString repairRestore(ServerLink& server, Ledger& ledger, std::vector<SyncedTable>& tables)
{
    RowSync engine(server, ledger);
    const Repaired repaired = engine.repair(tables);
    int pieces = 0, records = 0;
    // Rows of "pezzi" are counted as pieces, those of every other table together as records.
    for (const auto& [table, sent] : repaired.sent)
        (table == QLatin1String("pezzi") ? pieces : records) += sent;
    QStringList parts;
    if (pieces > 0)
        parts << counted(pieces, "pezzo", "pezzi");
    if (records > 0)
        parts << counted(records, "record", "record");
    if (parts.isEmpty())
        return QStringLiteral("server ripristinato o con dati persi: riletto, nulla da inviare di nuovo");
    // The participle agrees with the total: one piece alone gives "1 pezzo inviato di nuovo", one
    // piece and two records give "1 pezzo e 2 record inviati di nuovo".
    return QStringLiteral("server ripristinato o con dati persi: %1 %2 di nuovo")
        .arg(parts.join(QStringLiteral(" e ")),
             pieces + records == 1 ? QStringLiteral("inviato") : QStringLiteral("inviati"));
}

void registerAgain(ServerLink& server, Ledger& ledger, const WorkshopConfig& config, const QString& program)
{
    // Proposes the identity startSession() stored in the ledger, so it belongs after a session has
    // started. The answer is dropped, and a refusal reaches the caller as ServerFailure.
    const LedgerIdentity mine = ledger.identity();
    registerStation(server, mine.station, config, program, archiveId(mine.archive));
}

SyncStatus::State stateOfRefusal(const QString& sqlState)
{
    // Class 28: the authorization; 42501: a right the role lacks.
    if (sqlState.startsWith(QLatin1String("28")) || sqlState == QLatin1String("42501"))
        return SyncStatus::State::Refused;
    // A unique violation is read as the station's name being in use.
    if (sqlState == QLatin1String("23505"))
        return SyncStatus::State::NameTaken;
    // Also the answer for an empty code, when the failure carried no SQLSTATE.
    return SyncStatus::State::ServerError;
}
