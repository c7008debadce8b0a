/*
 * Reads the station's settings into a plain struct, then turns that struct into connection options
 * for the driver and into a line of text for the operator. A bad value does not stop the reading:
 * its fault goes into the problem field, which ends up holding the last one found, while the bad
 * number stays in the struct. So configured and problem are to be looked at before
 * connectOptions() is used.
 */
#include "sync/config.h"

#include "storage/settings.h"
#include "sync/table.h"

#include <QDir>
#include <QSysInfo>

namespace {

const QString kGroup = QStringLiteral("officina");

// A setting's text. An INI value with commas reads as a list: its parts are
// what was written, joined again.
QString text(const QString& key)
{
    const QVariant value = readSetting(kGroup, key);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", ")).trimmed();
    return value.toString().trimmed();
}

bool has(const QString& key) { return readSetting(kGroup, key).isValid(); }

// A value of a connection option, quoted as libpq reads it.
QString quoted(QString value)
{
    // Backslashes go first: done second, this step would double the ones just put before the
    // quotes. The text it's becomes 'it\'s'.
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

}  // namespace

WorkshopConfig readWorkshopConfig()
{
    WorkshopConfig c;
    c.host = text(QStringLiteral("host"));
    // Without a host the other fields keep their defaults and no fault is reported.
    c.configured = !c.host.isEmpty();
    if (!c.configured)
        return c;
    c.database = text(QStringLiteral("database"));
    c.user = text(QStringLiteral("user"));
    c.sslmode = text(QStringLiteral("sslmode"));
    c.station = text(QStringLiteral("stazione"));
    // The host name of the machine can be empty too, hence the second fallback.
    if (c.station.isEmpty())
        c.station = QSysInfo::machineHostName();
    if (c.station.isEmpty())
        c.station = QStringLiteral("stazione");
    // The name travels with every record the station changes.
    if (const QString fault = stationNameFault(c.station); !fault.isEmpty())
        c.problem = fault;

    const QString port = text(QStringLiteral("port"));
    if (!port.isEmpty()) {
        bool ok = false;
        // toInt() gives 0 for text that is no number; 70000 converts well and fails on the range.
        // An empty setting leaves the default of 5432.
        c.port = port.toInt(&ok);
        if (!ok || c.port < 1 || c.port > 65535)
            c.problem = QStringLiteral("la porta \"%1\" non è un numero tra 1 e 65535").arg(port);
    }
    const QString timeout = text(QStringLiteral("timeout"));
    if (!timeout.isEmpty()) {
        bool ok = false;
        c.timeoutSeconds = timeout.toInt(&ok);
        // libpq waits two seconds at least for a connection.
        if (!ok || c.timeoutSeconds < 2 || c.timeoutSeconds > 300)
            c.problem = QStringLiteral("l'attesa \"%1\" non è un numero di secondi tra 2 e 300").arg(timeout);
    }
    static const QStringList modes = {QStringLiteral("disable"),   QStringLiteral("allow"),
                                      QStringLiteral("prefer"),    QStringLiteral("require"),
                                      QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    // An empty mode is no fault: connectOptions() then leaves the option out.
    if (!c.sslmode.isEmpty() && !modes.contains(c.sslmode))
        c.problem = QStringLiteral("sslmode \"%1\" non è uno di: %2").arg(c.sslmode, modes.join(QStringLiteral(", ")));
    const QString ca = text(QStringLiteral("sslrootcert"));
    if (!ca.isEmpty()) {
        // A relative path counts from the current folder; an absolute one stays as it is.
        c.sslrootcert = QDir::current().absoluteFilePath(ca);
        // The driver takes its options separated by semicolons.
        if (c.sslrootcert.contains(QLatin1Char(';')))
            c.problem = QStringLiteral("il percorso di sslrootcert non può contenere \";\"");
    }
    // Just the key's presence is looked at, so the password does not enter the struct.
    if (has(QStringLiteral("password")))
        c.warnings << QStringLiteral("la password scritta in velmora.conf non viene usata: va nel file ~/.pgpass "
                                     "(o in quello indicato da PGPASSFILE)");
    return c;
}

QString connectOptions(const WorkshopConfig& c)
{
    // Connect and keepalive times are in seconds, the others in milliseconds. For 10 the interval
    // is 3 and the statement limit 10000; for 2 the division gives 0, which qMax() lifts to 1. The
    // "options" value holds spaces and so needs its quotes.
    const int t = c.timeoutSeconds;
    QStringList options = {
        QStringLiteral("connect_timeout=%1").arg(t),
        QStringLiteral("keepalives=1"),
        QStringLiteral("keepalives_idle=%1").arg(t),
        QStringLiteral("keepalives_interval=%1").arg(qMax(1, t / 3)),
        QStringLiteral("keepalives_count=3"),
        QStringLiteral("tcp_user_timeout=%1").arg(t * 1000),
        QStringLiteral("application_name=velmora"),
        QStringLiteral("options=%1")
            .arg(quoted(QStringLiteral("-c statement_timeout=%1 -c lock_timeout=%1").arg(t * 1000))),
    };
    if (!c.sslmode.isEmpty())
        options << QStringLiteral("sslmode=") + quoted(c.sslmode);
    if (!c.sslrootcert.isEmpty())
        options << QStringLiteral("sslrootcert=") + quoted(c.sslrootcert);
    return options.join(QLatin1Char(';'));
}

QString describeServer(const WorkshopConfig& c)
{
    QString text = QStringLiteral("server %1, porta %2").arg(c.host).arg(c.port);
    if (!c.database.isEmpty())
        text += QStringLiteral(", database \"%1\"").arg(c.database);
    if (!c.user.isEmpty())
        text += QStringLiteral(", utente \"%1\"").arg(c.user);
    return text;
}
