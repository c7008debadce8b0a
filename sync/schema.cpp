#include "sync/schema.h"

#include "sync/server.h"

#include <QScopeGuard>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <algorithm>
#include <vector>

namespace {

// Advisory locks of the program: "velmora" in its high bytes, the rest a
// number of the program's own.
constexpr qint64 kLockBase = 0x76656c6d6f720000LL;
constexpr qint64 kSchemaLock = kLockBase;

// The columns every synced table has: its id, its row version, whether it
// was deleted (the row stays, so that the deletion reaches every station),
// who changed it last and when, and the server transaction that did, by
// which stations find what changed since they last looked.
const QString kSyncedColumns = QStringLiteral("uuid uuid PRIMARY KEY, "
                                              "versione bigint NOT NULL DEFAULT 1, "
                                              "eliminato boolean NOT NULL DEFAULT false, "
                                              "stazione text NOT NULL, "
                                              "modificato timestamptz NOT NULL DEFAULT now(), "
                                              "transazione bigint NOT NULL DEFAULT txid_current()");

QStringList catalogue(const QString& table, const QStringList& values)
{
    QStringList columns;
    for (const QString& v : values)
        columns << v + QStringLiteral(" double precision");
    return {
        QStringLiteral("CREATE TABLE velmora.%1 (%2, %3)")
            .arg(table, kSyncedColumns, columns.join(QStringLiteral(", "))),
        QStringLiteral("CREATE INDEX ON velmora.%1 (transazione)").arg(table),
        QStringLiteral("CREATE INDEX ON velmora.%1 (%2) WHERE NOT eliminato")
            .arg(table, values.join(QStringLiteral(", "))),
    };
}

// Each version's statements, from the one before it. A later version adds
// its own entry: new tables, new columns (ALTER TABLE ... ADD COLUMN).
std::vector<QStringList> migrations()
{
    QStringList first = {
        QStringLiteral("CREATE TABLE velmora.stazioni (nome text PRIMARY KEY, "
                       "primo_collegamento timestamptz NOT NULL DEFAULT now(), "
                       "ultimo_collegamento timestamptz NOT NULL DEFAULT now(), programma text)"),
    };
    first << catalogue(QStringLiteral("macchine"), {QStringLiteral("interasse")});
    first << catalogue(QStringLiteral("rulli"), {QStringLiteral("raggio")});
    first << catalogue(QStringLiteral("archimetri"), {QStringLiteral("corda"), QStringLiteral("spessore")});
    // The measured pieces: numbered in the order the server receives them,
    // each with the station that measured it.
    first << QStringLiteral("CREATE TABLE velmora.pezzi (%1, "
                            "numero bigint GENERATED ALWAYS AS IDENTITY UNIQUE, "
                            "stazione_misura text NOT NULL, "
                            "misurato timestamptz NOT NULL, "
                            "materiale double precision NOT NULL, "
                            "interasse double precision NOT NULL, "
                            "raggio_rulli double precision NOT NULL, "
                            "qualita text NOT NULL DEFAULT '', "
                            "corda double precision, "
                            "spessore double precision, "
                            "raggio_voluto double precision, "
                            "impostazione double precision, "
                            "lettura_netta double precision NOT NULL, "
                            "raggio_raggiunto double precision NOT NULL, "
                            "correzione double precision)")
                 .arg(kSyncedColumns)
          << QStringLiteral("CREATE INDEX ON velmora.pezzi (transazione)")
          << QStringLiteral("CREATE INDEX ON velmora.pezzi (materiale, interasse, raggio_rulli)");
    // The pieces as the journal keeps them now: the time of measuring as the
    // journal writes it (UTC, to the second), and the material described
    // (section, wall, lot and the lot's certificate Rp0,2).
    QStringList second = {
        QStringLiteral("ALTER TABLE velmora.pezzi ALTER COLUMN misurato TYPE text "
                       "USING to_char(misurato AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')"),
        QStringLiteral("ALTER TABLE velmora.pezzi ADD COLUMN sezione text NOT NULL DEFAULT '', "
                       "ADD COLUMN parete double precision, ADD COLUMN lotto text NOT NULL DEFAULT '', "
                       "ADD COLUMN rp02 double precision"),
    };
    return {first, second};
}

int readVersion(ServerLink& server, QString* workshop)
{
    if (server.value(QStringLiteral("SELECT to_regclass('velmora.schema_versione') IS NOT NULL")).toBool() == false)
        return 0;
    QSqlQuery& query = server.run(QStringLiteral("SELECT versione, officina FROM velmora.schema_versione"));
    if (!query.next())
        return 0;
    if (workshop)
        *workshop = query.value(1).toString();
    return query.value(0).toInt();
}

}  // namespace

int schemaVersion() { return int(migrations().size()); }

qint64 tableLock(const QString& table)
{
    static const QStringList tables = {QStringLiteral("macchine"), QStringLiteral("rulli"),
                                       QStringLiteral("archimetri"), QStringLiteral("pezzi")};
    return kLockBase + 1 + tables.indexOf(table);
}

SchemaState prepareSchema(ServerLink& server, bool mayChange, int upTo)
{
    SchemaState state;
    const int known = upTo > 0 ? std::min(upTo, schemaVersion()) : schemaVersion();
    try {
        state.version = readVersion(server, &state.workshop);
        if (state.version == known) {
            state.outcome = SchemaState::Outcome::Ready;
            return state;
        }
        if (state.version > known) {
            state.outcome = SchemaState::Outcome::Newer;
            return state;
        }
        if (!mayChange) {
            state.outcome = SchemaState::Outcome::Failed;
            state.detail =
                QStringLiteral("lo schema è alla versione %1, il programma usa la %2").arg(state.version).arg(known);
            return state;
        }
        // The lock is taken before the transaction begins, so that the
        // transaction sees what a station that held it before has made.
        server.run(QStringLiteral("SELECT pg_advisory_lock(?)"), {kSchemaLock});
        const auto unlock = qScopeGuard([&server] {
            try {
                server.run(QStringLiteral("SELECT pg_advisory_unlock(?)"), {kSchemaLock});
            } catch (const ServerFailure&) {
                // The server lets go of it with the connection.
            }
        });
        int found = 0;
        server.transaction(QStringLiteral("BEGIN"), [&] {
            // Another station may have done it while this one waited.
            found = readVersion(server, &state.workshop);
            if (found > known)
                return;
            if (found == 0) {
                server.run(QStringLiteral("CREATE SCHEMA IF NOT EXISTS velmora"));
                server.run(QStringLiteral("CREATE TABLE velmora.schema_versione (versione integer NOT NULL, "
                                          "officina uuid NOT NULL)"));
                state.workshop = QUuid::createUuid().toString(QUuid::WithoutBraces);
                server.run(QStringLiteral("INSERT INTO velmora.schema_versione VALUES (0, ?)"), {state.workshop});
            }
            const std::vector<QStringList> steps = migrations();
            for (int v = found; v < known; ++v)
                for (const QString& statement : steps[std::size_t(v)])
                    server.run(statement);
            server.run(QStringLiteral("UPDATE velmora.schema_versione SET versione = ?"), {known});
        });
        if (found > known) {
            state.version = found;
            state.outcome = SchemaState::Outcome::Newer;
            return state;
        }
        state.outcome = found == 0       ? SchemaState::Outcome::Created
                        : found == known ? SchemaState::Outcome::Ready
                                         : SchemaState::Outcome::Migrated;
        state.from = found;
        state.version = known;
    } catch (const ServerFailure& failure) {
        if (failure.lost)
            throw;
        state.outcome = SchemaState::Outcome::Failed;
        state.detail = failure.detail;
    }
    return state;
}
