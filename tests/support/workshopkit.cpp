/*
 * Prepares a test cluster for workshop tests and supplies the pieces they record. makeWorkshop
 * creates the database and its owner and has the schema made in that owner's role, which
 * admitStation needs before it can call the admission function there. stationConfig then turns the
 * login it returns into connection settings. Failed steps are written as warnings, and only
 * checkAsAdministrator also returns them to its caller.
 */
#include "support/workshopkit.h"

#include "sync/schema.h"
#include "sync/server.h"

#include <QSet>
#include <QSqlQuery>
#include <limits>

namespace testkit {

namespace {

// The administrator's connection: the cluster's superuser over the socket,
// acting as the administrator's role (SET ROLE), so that what it makes is
// the administrator's and no password is needed.
bool asAdministrator(PgCluster& cluster, const Workshop& workshop, int upTo)
{
    WorkshopConfig config;
    config.configured = true;
    config.host = cluster.socketFolder();
    config.port = cluster.port();
    config.database = workshop.admin.database;
    config.user = cluster.superuser();
    config.timeoutSeconds = 10;
    CallWatch watch;
    ServerLink link(QStringLiteral("workshopkit ") + workshop.admin.database, watch);
    QString detail;
    if (link.open(config, &detail) != ServerFault::None) {
        qWarning("administrator: %s", qPrintable(detail));
        return false;
    }
    try {
        // The last argument, false, makes the role last for the session rather than for one
        // transaction, so it still holds for what prepareSchema runs on this link. set_config also
        // takes the role's name as a bound value, which a plain SET ROLE does not.
        link.run(QStringLiteral("SELECT set_config('role', ?, false)"), {workshop.admin.user});
        const SchemaState state = prepareSchema(link, true, upTo);
        if (state.outcome == SchemaState::Outcome::Failed || !state.admin) {
            qWarning("administrator: %s", qPrintable(state.detail));
            return false;
        }
    } catch (const ServerFailure& failure) {
        qWarning("administrator: %s", qPrintable(failure.detail));
        return false;
    }
    return true;
}

}  // namespace

Workshop makeWorkshop(PgCluster& cluster, const QString& prefix, int schemaUpTo)
{
    Workshop w;
    w.admin = cluster.createDatabase(prefix);
    // The result is dropped: when the schema fails, the caller still gets the login, and a warning
    // is the only sign.
    asAdministrator(cluster, w, schemaUpTo);
    return w;
}

bool checkAsAdministrator(PgCluster& cluster, const Workshop& workshop, int schemaUpTo)
{
    return asAdministrator(cluster, workshop, schemaUpTo);
}

PgCluster::Login admitStation(PgCluster& cluster, const Workshop& workshop, const QString& prefix)
{
    PgCluster::Login station = cluster.createRole(prefix, workshop.admin.database);
    if (!cluster.exec(workshop.admin.database, QStringLiteral("SELECT velmora.ammetti_stazione(?)"), {station.user}))
        qWarning("admitting %s: %s", qPrintable(station.user), qPrintable(cluster.lastError()));
    return station;
}

WorkshopConfig stationConfig(const PgCluster& cluster, const PgCluster::Login& login, const QString& station)
{
    WorkshopConfig config;
    config.configured = true;
    config.host = cluster.host();
    config.port = cluster.port();
    config.database = login.database;
    config.user = login.user;
    config.station = station;
    config.timeoutSeconds = 5;
    return config;
}

Piece machinePiece(int serial, double material)
{
    Piece p;
    p.uuid = newPieceId();
    p.when = QDateTime::currentDateTimeUtc();
    p.material = material;
    p.span = 300;
    p.roll = 60;
    p.grade = QStringLiteral("S235");
    p.setting = 10 + serial * 0.001;
    p.netReading = 5;
    p.radiusReached = 1000 + serial;
    // Sizes in the key are in ten-thousandths: a material of 40 gives 400000, the span of 300
    // gives 3000000 and the roll of 60 gives 600000. Span, roll and grade are written out again
    // here, so a change above needs the same change in the key.
    p.key = {qint64(material * 10000), 3000000, 600000, QStringLiteral("s235")};
    return p;
}

std::pair<int, int> journalCount(const QString& folder)
{
    Journal journal(folder);
    const JournalAnswer<std::vector<Piece>> all = journal.pieces(nullptr, 0, std::numeric_limits<int>::max());
    QSet<QString> uuids;
    for (const Piece& p : all.value)
        uuids.insert(p.uuid);
    // A doubled piece shows as a first number above the second: three rows with one UUID repeated
    // give {3, 2}.
    return {int(all.value.size()), int(uuids.size())};
}

}  // namespace testkit
