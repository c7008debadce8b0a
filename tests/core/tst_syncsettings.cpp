// A station's workshop settings, the connection options made from them, the
// faults of a connection in the operator's words and the status label's
// texts: no server needed.
#include "storage/settings.h"
#include "support/pgcluster.h"
#include "support/tcpproxy.h"
#include "sync/config.h"
#include "sync/probe.h"
#include "sync/server.h"
#include "sync/status.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Drives the reading of the [officina] section from text to the operator's words: writeConf puts a
// velmora.conf into a temporary folder, readWorkshopConfig turns it into a WorkshopConfig, and
// connectOptions turns that into a connection string. The fault tests skip the file, fill in a
// WorkshopConfig by hand and point diagnoseConnection at small local servers that break off at a
// chosen step. The status tests call only statusText. The tests share the folder, which is also
// the process's current directory, so init must clear the file before each run.
class SyncSettingsTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    // The directory the process started in, kept so that cleanupTestCase can go back to it.
    QString previous_;

    // Truncate makes each call replace the whole file, so a test may write twice. The file is
    // closed when f goes out of scope, so the text is on disk before the caller reads the
    // settings.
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
        // readWorkshopConfig takes no path: the current directory is what leads it to the file
        // written here, and a relative sslrootcert is resolved against it too.
        QVERIFY(QDir::setCurrent(folder_.path()));
    }
    // Leaves the folder before folder_ is destroyed and deletes it; some platforms refuse to
    // remove a directory that is still current.
    void cleanupTestCase() { QDir::setCurrent(previous_); }
    // Qt Test calls this before every test function and every data row. The result of remove is
    // ignored because the file is often not there.
    void init() { QFile::remove(QDir(folder_.path()).filePath(QStringLiteral("velmora.conf"))); }

    // Without the file, or without a host, there is no workshop.
    void aloneWithoutHost()
    {
        QVERIFY(!readWorkshopConfig().configured);
        // A section with a port and a station name but no host still counts as no workshop: the
        // host alone decides.
        writeConf("[aspetto]\ncolore=blu\n[officina]\nport=5433\nstazione=A\n");
        QVERIFY(!readWorkshopConfig().configured);
    }

    void everySetting()
    {
        // Port 5433 and timeout 7 differ from the defaults, 5432 and 10, so a setting that is not
        // read shows up. The station's name holds a comma and is quoted in the file; the name read
        // back keeps the comma and loses the quotes.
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
        // Settings left out stay empty instead of getting a made-up value; only the port, the
        // timeout and the station's name are filled in.
        QVERIFY(c.sslmode.isEmpty() && c.database.isEmpty() && c.user.isEmpty());
        QCOMPARE(c.station, QSysInfo::machineHostName());
    }

    void unusableSettings_data()
    {
        QTest::addColumn<QByteArray>("conf");
        QTest::addColumn<QString>("named");
        QTest::newRow("port") << QByteArray("port=ottanta") << QStringLiteral("porta");
        // A number, but above 65535, the highest TCP port.
        QTest::newRow("port range") << QByteArray("port=70000") << QStringLiteral("porta");
        QTest::newRow("sslmode") << QByteArray("sslmode=verify") << QStringLiteral("sslmode");
        QTest::newRow("timeout") << QByteArray("timeout=1") << QStringLiteral("attesa");
        // The path is quoted because a bare semicolon can start a comment in an INI file.
        QTest::newRow("ca path") << QByteArray("sslrootcert=\"a;b.crt\"") << QStringLiteral("sslrootcert");
        QTest::newRow("station name with a control character")
            << QByteArray("stazione=Calandra\x01 2") << QStringLiteral("caratteri di controllo");
        QTest::newRow("station name of 1 MB")
            << QByteArray("stazione=") + QByteArray(1 << 20, 'x') << QStringLiteral("supera i 100 caratteri");
    }
    void unusableSettings()
    {
        QFETCH(QByteArray, conf);
        QFETCH(QString, named);
        // The host is present in each row, so a bad setting gives a configured workshop with a
        // problem, not a station that quietly works alone.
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
        // A password is a warning and not a problem, so the connection stays usable. The warning
        // must not repeat the secret, since it is meant to be shown.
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
        // libpq takes connect_timeout and keepalives_idle in seconds, but tcp_user_timeout in
        // milliseconds, as PostgreSQL does statement_timeout and lock_timeout: a timeout of 4
        // gives 4 for the first two and 4000 for the others.
        for (const char* part : {"connect_timeout=4", "keepalives=1", "keepalives_idle=4", "tcp_user_timeout=4000",
                                 "statement_timeout=4000", "lock_timeout=4000", "sslmode='verify-full'"})
            QVERIFY2(options.contains(QLatin1String(part)), part);
        // A quote in the path is escaped as libpq reads it.
        QVERIFY(options.contains(QStringLiteral("it\\'s here/ca.crt'")));
    }

    // Why a connection failed, by the step of a connection that failed,
    // never by libpq's words: names that cannot be found are one fault
    // whatever they hold; a server without TLS, when TLS is required, says
    // so; an authentication asked is access refused, a server starting up
    // is as good as none.
    void faults_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("server");  // what listens on the port
        QTest::addColumn<QString>("sslmode");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("said");
        // The fault travels as an int because the column is one. The expected words go through
        // fromUtf8 since some hold accented letters, as in "può".
        const auto row = [](const char* name, const char* host, const char* server, const char* mode, ServerFault fault,
                            const char* said) {
            QTest::newRow(name) << QString::fromLatin1(host) << QString::fromLatin1(server) << QString::fromLatin1(mode)
                                << int(fault) << QString::fromUtf8(said);
        };
        // The .invalid domain is reserved and never resolves. The next row puts "tls" into the
        // name, which an error message may repeat, and must still end as Unreachable.
        row("unknown name", "pg.officina.invalid", "none", "", ServerFault::Unreachable, "non si trova");
        row("unknown name with tls in it", "pg-tls.officina.invalid", "none", "verify-full", ServerFault::Unreachable,
            "non si trova");
        row("nothing listening", "127.0.0.1", "none", "", ServerFault::Unreachable, "non accetta collegamenti");
        row("no answer", "127.0.0.1", "silent", "require", ServerFault::Unreachable, "non ha risposto");
        row("no tls, required", "127.0.0.1", "no tls", "require", ServerFault::NoTls,
            "non offre il collegamento cifrato");
        row("no tls, verified", "localhost", "no tls", "verify-full", ServerFault::NoTls, "sslmode=verify-full");
        row("no CA file", "localhost", "tls", "verify-full", ServerFault::Certificate, "non può essere letto");
        row("tls broken off", "127.0.0.1", "tls", "require", ServerFault::Certificate, "cifrato non è stato stabilito");
        row("password asked", "127.0.0.1", "password", "", ServerFault::Refused, "autenticazione");
        // This row and the next fail at the same step, with an error at start; only the SQLSTATE
        // code separates access refused from a server not yet ready.
        row("role refused", "127.0.0.1", "28000", "", ServerFault::Refused, "28000");
        row("starting up", "127.0.0.1", "57P03", "", ServerFault::Unreachable, "57P03");
    }
    void faults()
    {
        QFETCH(QString, host);
        QFETCH(QString, server);
        QFETCH(QString, sslmode);
        QFETCH(int, fault);
        QFETCH(QString, said);
        using testkit::ScriptedServer;
        testkit::SilentServer silent;
        std::unique_ptr<ScriptedServer> scripted;
        WorkshopConfig config;
        config.configured = true;
        config.host = host;
        config.sslmode = sslmode;
        config.sslrootcert = QDir(folder_.path()).filePath(QStringLiteral("nessuna-ca.crt"));
        config.timeoutSeconds = 2;
        // A port with no listener, which is what the "none" rows need; the other rows replace it
        // below.
        config.port = testkit::freePort();
        if (server == QLatin1String("silent")) {
            QVERIFY(silent.start());
            config.port = silent.port();
        } else if (server != QLatin1String("none")) {
            // The one-byte answer to PostgreSQL's request for TLS: 'S' accepts, 'N' declines.
            // After 'N' a client that does not require TLS can go on in plain text, which is how
            // the password and error rows get past this step.
            const char tls = server == QLatin1String("tls") ? 'S' : 'N';
            scripted = server == QLatin1String("password")
                           ? std::make_unique<ScriptedServer>(tls, ScriptedServer::Start::AskPassword)
                           : std::make_unique<ScriptedServer>(tls, ScriptedServer::Start::Error,
                                                              server.startsWith(QLatin1Char('5')) ? "57P03" : "28000");
            QVERIFY(scripted->start());
            config.port = scripted->port();
        }
        const Diagnosis found = diagnoseConnection(config);
        // The text is checked before the fault, because its failure message shows the whole
        // diagnosis while the fault would show only two numbers.
        QVERIFY2(found.detail.contains(said), qPrintable(found.detail));
        QCOMPARE(int(found.fault), fault);
    }

    void statusTexts_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("waiting");
        QTest::addColumn<QString>("text");
        QTest::newRow("connected") << int(SyncStatus::State::Connected) << 0 << QStringLiteral("officina: collegata");
        QTest::newRow("unreachable") << int(SyncStatus::State::Unreachable) << 0
                                     << QStringLiteral("officina: non raggiungibile");
        // Waiting pieces are added only when there are some, with "pezzo" for 1 and "pezzi" for 3.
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
        // The comparison is exact, so the detail passed in, "dettaglio", must not leak into the
        // label.
        QCOMPARE(statusText({SyncStatus::State(state), QStringLiteral("dettaglio"), waiting}), text);
    }

    // What is set aside from the server and held back here, counted in one
    // and in many; a workshop that is not protected; what was repaired.
    void statusCounts_data()
    {
        QTest::addColumn<SyncStatus>("status");
        QTest::addColumn<QString>("text");
        // Each row starts from a fresh Connected status and changes only what it names, so the
        // other counts must leave no trace in the text.
        const auto with = [](auto change) {
            SyncStatus s(SyncStatus::State::Connected);
            change(s);
            return s;
        };
        QTest::newRow("one piece unreadable")
            << with([](SyncStatus& s) { s.piecesUnreadable = 1; })
            << QStringLiteral("officina: collegata, 1 pezzo dall'officina non leggibile");
        QTest::newRow("pieces unreadable")
            << with([](SyncStatus& s) { s.piecesUnreadable = 2; })
            << QStringLiteral("officina: collegata, 2 pezzi dall'officina non leggibili");
        QTest::newRow("records unreadable")
            << with([](SyncStatus& s) { s.recordsUnreadable = 1; })
            << QStringLiteral("officina: collegata, 1 record dall'officina non leggibile");
        // Two counts together fix the order, pieces before records. "Record" has no plural form in
        // Italian, so only the adjective changes: "inviabile" for 1, "inviabili" for 3.
        QTest::newRow("held back") << with([](SyncStatus& s) {
            s.piecesHeld = 1;
            s.recordsHeld = 3;
        }) << QStringLiteral("officina: collegata, 1 pezzo non inviabile, 3 record non inviabili");
        QTest::newRow("not protected") << with([](SyncStatus& s) { s.unprotected = true; })
                                       << QStringLiteral("officina: collegata, non protetta");
        // What was told follows a semicolon, apart from the comma-separated counts.
        QTest::newRow("told") << with([](SyncStatus& s) { s.told << QStringLiteral("riparato"); })
                              << QStringLiteral("officina: collegata; riparato");
    }
    void statusCounts()
    {
        QFETCH(SyncStatus, status);
        QFETCH(QString, text);
        QCOMPARE(statusText(status), text);
    }
};

QTEST_GUILESS_MAIN(SyncSettingsTest)
#include "tst_syncsettings.moc"
