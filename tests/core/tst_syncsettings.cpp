// A station's workshop settings, the connection options made from them, the
// faults of a connection in the operator's words and the status label's
// texts: no server needed.
#include "storage/settings.h"
#include "sync/config.h"
#include "sync/server.h"
#include "sync/status.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

class SyncSettingsTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    QString previous_;

    void writeConf(const QByteArray& text)
    {
        QFile f(QDir(folder_.path()).filePath(QStringLiteral("velmora.conf")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

private slots:
    void initTestCase()
    {
        previous_ = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder_.path()));
    }
    void cleanupTestCase() { QDir::setCurrent(previous_); }
    void init() { QFile::remove(QDir(folder_.path()).filePath(QStringLiteral("velmora.conf"))); }

    // Without the file, or without a host, there is no workshop.
    void aloneWithoutHost()
    {
        QVERIFY(!readWorkshopConfig().configured);
        writeConf("[aspetto]\ncolore=blu\n[officina]\nport=5433\nstazione=A\n");
        QVERIFY(!readWorkshopConfig().configured);
    }

    void everySetting()
    {
        writeConf("[officina]\nhost=db.officina.lan\nport=5433\ndatabase=velmora\nuser=operatore\n"
                  "sslmode=verify-full\nsslrootcert=certs/ca.crt\nstazione=\"Calandra 2, reparto B\"\ntimeout=7\n");
        const WorkshopConfig c = readWorkshopConfig();
        QVERIFY(c.configured);
        QVERIFY2(c.problem.isEmpty(), qPrintable(c.problem));
        QCOMPARE(c.host, QStringLiteral("db.officina.lan"));
        QCOMPARE(c.port, 5433);
        QCOMPARE(c.database, QStringLiteral("velmora"));
        QCOMPARE(c.user, QStringLiteral("operatore"));
        QCOMPARE(c.sslmode, QStringLiteral("verify-full"));
        // A relative CA file is found in the data folder.
        QCOMPARE(c.sslrootcert, QDir(folder_.path()).absoluteFilePath(QStringLiteral("certs/ca.crt")));
        QCOMPARE(c.station, QStringLiteral("Calandra 2, reparto B"));
        QCOMPARE(c.timeoutSeconds, 7);
    }

    void defaults()
    {
        writeConf("[officina]\nhost=10.0.0.5\n");
        const WorkshopConfig c = readWorkshopConfig();
        QVERIFY(c.configured);
        QCOMPARE(c.port, 5432);
        QCOMPARE(c.timeoutSeconds, 10);
        QVERIFY(c.sslmode.isEmpty() && c.database.isEmpty() && c.user.isEmpty());
        QCOMPARE(c.station, QSysInfo::machineHostName());
    }

    void unusableSettings_data()
    {
        QTest::addColumn<QByteArray>("conf");
        QTest::addColumn<QString>("named");
        QTest::newRow("port") << QByteArray("port=ottanta") << QStringLiteral("porta");
        QTest::newRow("port range") << QByteArray("port=70000") << QStringLiteral("porta");
        QTest::newRow("sslmode") << QByteArray("sslmode=verify") << QStringLiteral("sslmode");
        QTest::newRow("timeout") << QByteArray("timeout=1") << QStringLiteral("attesa");
        QTest::newRow("ca path") << QByteArray("sslrootcert=\"a;b.crt\"") << QStringLiteral("sslrootcert");
    }
    void unusableSettings()
    {
        QFETCH(QByteArray, conf);
        QFETCH(QString, named);
        writeConf("[officina]\nhost=db\n" + conf + "\n");
        const WorkshopConfig c = readWorkshopConfig();
        QVERIFY(c.configured);
        QVERIFY2(c.problem.contains(named), qPrintable(c.problem));
    }

    // A password written into the file is not used, and the station says so.
    void passwordIgnored()
    {
        writeConf("[officina]\nhost=db\npassword=segreto\n");
        const WorkshopConfig c = readWorkshopConfig();
        QVERIFY(c.problem.isEmpty());
        QCOMPARE(c.warnings.size(), 1);
        QVERIFY(c.warnings.first().contains(QStringLiteral(".pgpass")));
        QVERIFY(!c.warnings.first().contains(QStringLiteral("segreto")));
        QVERIFY(!connectOptions(c).contains(QStringLiteral("segreto")));
        QVERIFY(!connectOptions(c).contains(QStringLiteral("password")));
    }

    // Every wait of the connection is bounded by the station's timeout.
    void boundedWaits()
    {
        writeConf("[officina]\nhost=db\ntimeout=4\nsslmode=verify-full\nsslrootcert=\"it's here/ca.crt\"\n");
        const QString options = connectOptions(readWorkshopConfig());
        for (const char* part : {"connect_timeout=4", "keepalives=1", "keepalives_idle=4", "tcp_user_timeout=4000",
                                 "statement_timeout=4000", "lock_timeout=4000", "sslmode='verify-full'"})
            QVERIFY2(options.contains(QLatin1String(part)), part);
        // A quote in the path is escaped as libpq reads it.
        QVERIFY(options.contains(QStringLiteral("it\\'s here/ca.crt'")));
    }

    // libpq's own words for the usual faults.
    void faults_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("fault");
        const auto row = [](const char* name, const char* text, ServerFault fault) {
            QTest::newRow(name) << QString::fromLatin1(text) << int(fault);
        };
        row("refused", "connection to server at \"127.0.0.1\", port 5439 failed: Connection refused",
            ServerFault::Unreachable);
        row("silent", "connection to server at \"127.0.0.1\", port 5440 failed: timeout expired",
            ServerFault::Unreachable);
        row("name", "could not translate host name \"dbx\" to address: Name or service not known",
            ServerFault::Unreachable);
        row("no password", "connection to server at \"127.0.0.1\", port 5432 failed: fe_sendauth: no password supplied",
            ServerFault::Refused);
        row("password", "FATAL:  password authentication failed for user \"officina\"", ServerFault::Refused);
        row("database", "FATAL:  database \"velmora\" does not exist", ServerFault::Refused);
        row("certificate", "server certificate for \"localhost\" does not match host name \"127.0.0.1\"",
            ServerFault::Certificate);
        row("no tls", "server does not support SSL, but SSL was required", ServerFault::Certificate);
        row("starting", "FATAL:  the database system is starting up", ServerFault::Unreachable);
    }
    void faults()
    {
        QFETCH(QString, text);
        QFETCH(int, fault);
        QCOMPARE(int(classifyConnectError(text)), fault);
    }

    void statusTexts_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("waiting");
        QTest::addColumn<QString>("text");
        QTest::newRow("connected") << int(SyncStatus::State::Connected) << 0 << QStringLiteral("officina: collegata");
        QTest::newRow("unreachable") << int(SyncStatus::State::Unreachable) << 0
                                     << QStringLiteral("officina: non raggiungibile");
        QTest::newRow("pieces") << int(SyncStatus::State::Unreachable) << 3
                                << QStringLiteral("officina: non raggiungibile, 3 pezzi in attesa");
        QTest::newRow("one piece") << int(SyncStatus::State::Unreachable) << 1
                                   << QStringLiteral("officina: non raggiungibile, 1 pezzo in attesa");
        QTest::newRow("newer") << int(SyncStatus::State::SchemaNewer) << 0
                               << QStringLiteral("officina: schema più recente del programma");
    }
    void statusTexts()
    {
        QFETCH(int, state);
        QFETCH(int, waiting);
        QFETCH(QString, text);
        QCOMPARE(statusText({SyncStatus::State(state), QStringLiteral("dettaglio"), waiting}), text);
    }
};

QTEST_GUILESS_MAIN(SyncSettingsTest)
#include "tst_syncsettings.moc"
