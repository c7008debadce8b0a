// "fine" as the operator's program ends: at once, also with the workshop's
// sync waiting for a server that does not answer (the sync is abandoned as a
// kill would abandon it, and runs again at the next start), and only after
// a question when a piece the disk refused is held in memory alone.
#include "support/faultkit.h"
#include "support/programprocess.h"
#include "support/tcpproxy.h"
#include "support/testkit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

using namespace testkit;

namespace {

// How long "fine" may take to end the process.
constexpr qint64 kEndMs = 200;

bool waitWindow(ProgramProcess& p, const QString& name, bool open = true)
{
    for (int i = 0; i < 500; ++i) {
        if (p.windows().contains(name) == open)
            return true;
        p.wait(20);
    }
    return false;
}

// A set-up dialog opened by its button, its fields typed and confirmed.
bool confirm(ProgramProcess& p, const QString& button, const QString& dialog, const QStringList& typed)
{
    if (!p.click(kMain, button) || !waitWindow(p, dialog))
        return false;
    for (const QString& pair : typed)
        if (!p.type(dialog, pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1)))
            return false;
    return p.click(dialog, QStringLiteral("Command1")) && waitWindow(p, dialog, false);
}

// Clicks "fine" and measures until the process has ended.
qint64 endByFine(ProgramProcess& p, bool& ended)
{
    QElapsedTimer clock;
    clock.start();
    ended = p.click(kMain, QStringLiteral("ende")) && p.waitForEnd(10000);
    return clock.elapsed();
}

}  // namespace

class EndingTest : public QObject {
    Q_OBJECT
private slots:
    void endsAtOnceWithASyncInFlight();
    void askedBeforeAPieceHeldInMemoryIsLost();
};

void EndingTest::endsAtOnceWithASyncInFlight()
{
    SilentServer server;
    QVERIFY(server.start());
    QTemporaryDir folder;
    {
        QSettings conf(QDir(folder.path()).filePath(QStringLiteral("velmora.conf")), QSettings::IniFormat);
        conf.beginGroup(QStringLiteral("officina"));
        conf.setValue(QStringLiteral("host"), QStringLiteral("127.0.0.1"));
        conf.setValue(QStringLiteral("port"), server.port());
        conf.setValue(QStringLiteral("database"), QStringLiteral("officina"));
        conf.setValue(QStringLiteral("user"), QStringLiteral("stazione"));
        conf.setValue(QStringLiteral("timeout"), 10);
    }
    auto program = std::make_unique<ProgramProcess>(folder.path());
    QVERIFY2(program->start(), qPrintable(program->lastError()));
    // The sync has begun: the status shows, and the server holds the
    // connection without a word.
    QVERIFY(program->waitForText(
        kMain, QStringLiteral("lbofficina"), [](const QString& t) { return !t.isEmpty(); }, 10000));
    program->wait(300);
    bool ended = false;
    const qint64 ms = endByFine(*program, ended);
    QVERIFY2(ended, qPrintable(program->lastError()));
    qInfo("\"fine\" to the end of the process: %lld ms", ms);
    QVERIFY2(ms < kEndMs, qPrintable(QStringLiteral("%1 ms").arg(ms)));

    // The next start syncs again.
    program = std::make_unique<ProgramProcess>(folder.path());
    QVERIFY2(program->start(), qPrintable(program->lastError()));
    QVERIFY(program->waitForText(
        kMain, QStringLiteral("lbofficina"), [](const QString& t) { return !t.isEmpty(); }, 10000));
    QVERIFY(program->quit());
}

// A piece measured on a full disk: neither the spool nor the journal could
// take it. "fine" names it in a question; going back keeps the program as it
// was, and once the disk has room the piece is saved and "fine" ends at once.
void EndingTest::askedBeforeAPieceHeldInMemoryIsLost()
{
    FullDisk disk;
    if (!disk.isTmpfs())
        QSKIP("a disk that refuses the spool needs a small file system, mounted as root (CI runs as root)");
    ProgramProcess program(disk.folder());
    QVERIFY2(program.start(), qPrintable(program.lastError()));
    QVERIFY(confirm(program, QStringLiteral("material"), QStringLiteral("frmm"), {"material=40"}));
    QVERIFY(confirm(program, QStringLiteral("maschine"), QStringLiteral("frmmas"), {"maschine=300"}));
    QVERIFY(confirm(program, QStringLiteral("rolle"), QStringLiteral("frmrol"), {"rolle=60"}));
    QVERIFY(confirm(program, QStringLiteral("werkzeug"), QStringLiteral("frmwkz"), {"bruecke=200", "abzug=2"}));
    QVERIFY(confirm(program, QStringLiteral("zustellung"), QStringLiteral("frmradius"), {"radius=500"}));
    QVERIFY(disk.fill());
    QVERIFY(program.type(kMain, QStringLiteral("txtmw"), QStringLiteral("12")));
    QVERIFY(program.click(kMain, QStringLiteral("radius")));
    QVERIFY(program.waitForText(kMain, QStringLiteral("txtar"), [](const QString& t) { return t == "545"; }));

    QVERIFY(program.click(kMain, QStringLiteral("ende")));
    QStringList asked;
    for (int i = 0; i < 250 && asked.isEmpty(); ++i) {
        program.wait(20);
        for (const QString& m : program.messages())
            if (m.contains(QStringLiteral("non è salvato")))
                asked << m;
    }
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked.first().contains(QStringLiteral("raggio raggiunto 545 mm"))
                 && asked.first().contains(QStringLiteral("misurato alle")),
             qPrintable(asked.first()));
    QVERIFY(program.answer(QStringLiteral("torna al programma")));
    // Each question below is answered by the program once the answer's
    // handler has run: it runs on, its main window shown.
    QVERIFY(program.windows().contains(kMain));
    QVERIFY(program.isShown(kMain, QString()));
    QVERIFY(program.isRunning());

    // With room on the disk the worker saves the piece by itself.
    disk.release();
    QVERIFY(program.waitForText(
        kMain, QStringLiteral("txtpezzi"), [](const QString& t) { return t == "1"; }, 10000));
    // The message that told the piece waiting for the disk, read.
    while (!program.messages().isEmpty())
        QVERIFY(program.answer(QStringLiteral("OK")));
    bool ended = false;
    const qint64 ms = endByFine(program, ended);
    QVERIFY2(ended, qPrintable(program.lastError() + QString::fromLocal8Bit(program.output())));
    QVERIFY2(ms < kEndMs, qPrintable(QStringLiteral("%1 ms").arg(ms)));
    QVERIFY(QFileInfo(QDir(disk.folder()).filePath(QStringLiteral("pezzi.db"))).size() > 0);
}

VELMORA_TEST_MAIN(EndingTest)
#include "tst_ending.moc"
