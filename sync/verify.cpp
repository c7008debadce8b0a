/*
 * Connects once to the configured workshop, prints what it finds in Italian and turns it into an
 * exit status. verifyWorkshop() settles the settings first, then opens a link and hands it to
 * report(), which goes through encryption, schema, known stations and the rights of the connecting
 * role, in that order, and returns at the first finding that ends the check. A fault in opening is
 * mapped by statusOf(); a failure thrown during the report is caught in verifyWorkshop().
 */
#include "sync/verify.h"

#include "storage/settings.h"
#include "sync/config.h"
#include "sync/schema.h"
#include "sync/server.h"

#include <QDateTime>
#include <QDir>
#include <QSqlQuery>
#include <QTextStream>

namespace {

// NoTls shares the exit status of Certificate, and a fault not listed here comes out as
// Unreachable. None would too, so the caller rules it out first.
VerifyStatus statusOf(ServerFault fault)
{
    switch (fault) {
    case ServerFault::Refused:
        return VerifyStatus::Refused;
    case ServerFault::Certificate:
    case ServerFault::NoTls:
        return VerifyStatus::Certificate;
    case ServerFault::NoDriver:
        return VerifyStatus::NoDriver;
    default:
        return VerifyStatus::Unreachable;
    }
}

// Needs an open link. The schema is prepared before the first query on the tables of velmora,
// which may not exist until then. A ServerFailure is not caught here, so what was printed before
// it stays printed.
VerifyStatus report(ServerLink& link, const WorkshopConfig& config, QTextStream& out, QTextStream& err)
{
    const QString version = link.value(QStringLiteral("SHOW server_version")).toString();
    QString connection = QStringLiteral("Collegamento: riuscito, PostgreSQL %1").arg(version);
    // pg_stat_ssl has a row for each server process; the filter on the backend's own pid picks
    // this connection's. No row reads the same as ssl = false: not encrypted.
    QSqlQuery& ssl = link.run(QStringLiteral("SELECT ssl, version FROM pg_stat_ssl WHERE pid = pg_backend_pid()"));
    if (ssl.next() && ssl.value(0).toBool()) {
        connection += QStringLiteral(", cifrato (%1)").arg(ssl.value(1).toString());
        // The server knows that the connection is encrypted but not what the client checked, so
        // these words come from the configured mode.
        if (config.sslmode == QLatin1String("verify-full"))
            connection += QStringLiteral(", certificato del server verificato con il nome del server");
        else if (config.sslmode == QLatin1String("verify-ca"))
            connection += QStringLiteral(", certificato del server verificato");
        else
            connection += QStringLiteral(", certificato del server non verificato");
    } else {
        connection += QStringLiteral(", non cifrato");
    }
    out << connection << '\n';

    const SchemaState schema = prepareSchema(link);
    // Created, Migrated and Ready go on to the queries below; the other outcomes return, since
    // those queries count on a schema this program knows.
    switch (schema.outcome) {
    case SchemaState::Outcome::Newer:
        err << QStringLiteral("Lo schema dell'officina è alla versione %1, più recente di quella che il programma "
                              "conosce (%2): il server non viene scritto.")
                   .arg(schema.version)
                   .arg(schemaVersion())
            << '\n';
        return VerifyStatus::SchemaNewer;
    case SchemaState::Outcome::Failed:
        err << QStringLiteral("Lo schema dell'officina non può essere creato o aggiornato: %1").arg(schema.detail)
            << '\n';
        return VerifyStatus::SchemaFailed;
    case SchemaState::Outcome::Refused:
        err << QStringLiteral("Accesso rifiutato: %1.").arg(schema.detail) << '\n';
        return VerifyStatus::Refused;
    case SchemaState::Outcome::Older:
    case SchemaState::Outcome::Missing:
        err << QStringLiteral("Schema: %1.").arg(schema.detail) << '\n';
        return VerifyStatus::SchemaFailed;
    case SchemaState::Outcome::Created:
        out << QStringLiteral("Schema: versione %1, creato ora").arg(schema.version) << '\n';
        break;
    case SchemaState::Outcome::Migrated:
        out << QStringLiteral("Schema: versione %1, aggiornato dalla versione %2").arg(schema.version).arg(schema.from)
            << '\n';
        break;
    case SchemaState::Outcome::Ready:
        out << QStringLiteral("Schema: versione %1").arg(schema.version) << '\n';
        break;
    }

    QSqlQuery& stations =
        link.run(QStringLiteral("SELECT nome, ultimo_collegamento FROM velmora.stazioni ORDER BY nome"));
    // Gathered before printing, because the count goes on the line above the names.
    QStringList lines;
    while (stations.next())
        lines << QStringLiteral("  %1 (ultimo collegamento %2)")
                     .arg(stations.value(0).toString(),
                          stations.value(1).toDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    out << QStringLiteral("Stazioni conosciute: %1").arg(lines.size()) << '\n';
    for (const QString& line : lines)
        out << line << '\n';

    // The administrator's report ends inside this block with Ready. The velmora.protetta() test
    // further down is for stations: its message names the owner among the roles that write without
    // the functions.
    if (schema.admin) {
        out << QStringLiteral("Amministratore dell'officina: utente \"%1\"; funzioni e permessi delle stazioni "
                              "aggiornati")
                   .arg(schema.owner)
            << '\n';
        // The LEFT JOIN keeps a role whose station has no row yet: the name is null, and a role
        // banco2 is listed as "banco2 (non ancora collegato)". Roles since dropped from the server
        // are left out by the test on pg_roles.
        QSqlQuery& roles = link.run(QStringLiteral(
            "SELECT r.ruolo, s.nome, velmora.aggira(r.ruolo) FROM velmora.stazioni_ruoli r LEFT JOIN "
            "velmora.stazioni s USING (identita) WHERE r.ruolo IN (SELECT rolname FROM pg_roles) ORDER BY r.ruolo"));
        QStringList admitted;
        while (roles.next())
            admitted << QStringLiteral("  %1 (%2%3)")
                            .arg(roles.value(0).toString(),
                                 roles.value(1).isNull()
                                     ? QStringLiteral("non ancora collegato")
                                     : QStringLiteral("stazione \"%1\"").arg(roles.value(1).toString()),
                                 roles.value(2).toBool() ? QStringLiteral(", non protetto: scrive nelle tabelle")
                                                         : QString());
        out << QStringLiteral("Utenti ammessi come stazioni: %1").arg(admitted.size()) << '\n';
        for (const QString& line : admitted)
            out << line << '\n';
        return VerifyStatus::Ready;
    }
    // A null answer becomes false under toBool() and so counts as not protected. With no user
    // configured, the server is asked which role the connection got.
    if (!link.value(QStringLiteral("SELECT velmora.protetta()")).toBool()) {
        err << QStringLiteral("Attenzione: l'officina non è protetta. L'utente \"%1\" può scrivere nelle tabelle "
                              "dell'officina senza passare dalle sue funzioni (è il proprietario, un superutente, "
                              "o ha permessi di scrittura): ogni stazione usi un utente suo, ammesso "
                              "dall'amministratore (doc/workshop.md).")
                   .arg(config.user.isEmpty() ? link.value(QStringLiteral("SELECT current_user")).toString()
                                              : config.user)
            << '\n';
        return VerifyStatus::NotProtected;
    }
    out << QStringLiteral("Stazione: l'utente è ammesso dall'amministratore e scrive solo attraverso le funzioni "
                          "dell'officina")
        << '\n';
    return VerifyStatus::Ready;
}

}  // namespace

// Settings that cannot be used end the check before a connection is tried; warnings are printed
// and the check goes on.
VerifyStatus verifyWorkshop(QTextStream& out, QTextStream& err)
{
    const WorkshopConfig config = readWorkshopConfig();
    if (!config.configured) {
        err << QStringLiteral("Nessuna officina configurata: il file %1 non ha il gruppo [officina] con host.")
                   .arg(QDir::toNativeSeparators(settingsPath()))
            << '\n';
        return VerifyStatus::NotConfigured;
    }
    if (!config.problem.isEmpty()) {
        err << QStringLiteral("Impostazione non valida in %1: %2.")
                   .arg(QDir::toNativeSeparators(settingsPath()), config.problem)
            << '\n';
        return VerifyStatus::NotConfigured;
    }
    for (const QString& warning : config.warnings)
        out << QStringLiteral("Avviso: %1.").arg(warning) << '\n';
    out << QStringLiteral("Officina: %1, stazione \"%2\"").arg(describeServer(config), config.station) << '\n';
    // Flushed so that the lines so far are seen while open() waits for a server that may be slow
    // to answer.
    out.flush();

    CallWatch watch;
    VerifyStatus status = VerifyStatus::Ready;
    {
        // The link is given `watch`, which is declared outside the block and so outlives it.
        ServerLink link(QStringLiteral("velmora verifica"), watch);
        QString detail;
        const ServerFault fault = link.open(config, &detail);
        if (fault != ServerFault::None) {
            err << QStringLiteral("Collegamento non riuscito: %1.").arg(faultText(fault)) << '\n';
            if (!detail.isEmpty() && fault != ServerFault::NoDriver)
                err << QStringLiteral("Dettaglio: %1").arg(detail) << '\n';
            return statusOf(fault);
        }
        try {
            status = report(link, config, out, err);
        } catch (const ServerFailure& failure) {
            err << QStringLiteral("Collegamento interrotto: %1.").arg(faultText(ServerFault::Unreachable)) << '\n'
                << QStringLiteral("Dettaglio: %1").arg(failure.detail) << '\n';
            // A lost connection gives status 2; a failure with the connection still there counts
            // as the server's refusal and gives 3.
            status = failure.lost ? VerifyStatus::Unreachable : VerifyStatus::Refused;
        }
    }
    return status;
}
