// What the operator waits for at start and while the journal is busy,
// measured on whole fresh processes against a bare Qt Widgets window in the
// same run (each figure a median over the rounds):
//
// - start to the first painted frame, the program against a bare window
//   (a maximised QWidget in the Fusion style), and against the same window
//   with one label (the first text drawn: fonts looked up and loaded);
// - peak memory (RSS) of a program that paints, finishes its start-up work
//   and quits, against a bare window that waits as long; with how long the
//   start-up work took after the first frame and the longest it held the
//   window thread;
// - the first store dialog (each round another of "macchina", "rulli" and
//   the arc meter's, over a store of ten records) opened by a click 1 s
//   after the first frame, to its first painted frame, and the same dialog
//   opened a second time;
// - a keystroke in "qualità materiale" while another process holds an
//   exclusive lock on pezzi.db, and the longest the window thread was held
//   meanwhile;
// - the correction's handler ("rettifica discesa rullo centrale"), the
//   piece recorded through the spool into a journal on the disk of the
//   working folders (100 pieces in one process: median and worst).
//
// The program is started as app/main.cpp starts it (the font configuration
// read ahead, setUpToolkit, installParts, Shell::start), so controls other
// parts add to the main window are measured too. Each process is this
// program again, in a mode of its own; times come from the monotonic clock,
// which all processes share.
//
//   build/tests/bench_start [rounds]      (11 unless given; Qt's offscreen
//                                         platform, a 1920 x 1080 screen)
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/tests/bench_start
//                                         (on an X server)
//
// The working folders are made under $VELMORA_BENCH_FOLDER, or the
// system's temporary folder.
#include "app/wiring.h"
#include "learn/learning.h"
#include "learn/learnkit.h"
#include "shell/firstframe.h"
#include "shell/jobfields.h"
#include "support/storekit.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QStorageInfo>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

using namespace testkit;

namespace {

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double ms(qint64 ns) { return double(ns) / 1e6; }

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Notes when a window's first frame has been painted and handed to the
// display, and calls `then` afterwards. The window is the first widget
// `isWindow` takes that receives a paint event.
//
// The frame is handed over at the end of the window's first paint event
// (the drawing goes to the display right after it, before the event loop
// goes on); that moment is taken at the first event the window thread
// delivers afterwards to anything but the window and its controls. Events
// already waiting then (the window manager activating the window, and the
// focus mark it makes Qt draw a second time, which on X waits for the
// server to take the first frame) come after the first frame and are not
// counted in it. `then` runs at a zero timer started by the first paint
// (a timer, not a queued call: `then` may run an event loop of its own, in
// which the program's own queued calls must go on).
class FirstFrame : public QObject {
public:
    FirstFrame(std::function<bool(const QWidget*)> isWindow, std::function<void(qint64 shown)> then)
        : isWindow_(std::move(isWindow)), then_(std::move(then))
    {
        QCoreApplication::instance()->installEventFilter(this);
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (!shown_)
                shown_ = nowNs();
            QCoreApplication::instance()->removeEventFilter(this);
            then_(shown_);
        });
    }
    ~FirstFrame() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!window_) {
            if (event->type() == QEvent::Paint && widget && isWindow_(widget)) {
                window_ = widget;
                timer_.start(0);
            }
        } else if (!shown_ && !(widget && (widget == window_ || window_->isAncestorOf(widget)))) {
            shown_ = nowNs();
        }
        return false;
    }

private:
    std::function<bool(const QWidget*)> isWindow_;
    std::function<void(qint64)> then_;
    QTimer timer_;
    QWidget* window_ = nullptr;
    qint64 shown_ = 0;
};

// The longest the window thread did not come back to its event loop, found
// by a timer that should fire every millisecond.
class Heartbeat : public QObject {
public:
    Heartbeat()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = nowNs();
            if (last_)
                longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        timer_.start(1);
    }
    double longestMs() const { return ms(longest_); }

private:
    QTimer timer_;
    qint64 last_ = 0, longest_ = 0;
};

void waitMs(int time)
{
    const qint64 end = nowNs() + qint64(time) * 1000000;
    while (nowNs() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool startedAndIdle(Shell& app) { return app.startupDone() && journalIdle(app); }

void untilIdle(Shell& app)
{
    while (!startedAndIdle(app))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// ---- the child processes ------------------------------------------------

// The program as main() starts it; `framed` runs after its first frame.
int runProgram(int argc, char** argv, const std::function<void(Shell&)>& framed)
{
    QCoreApplication::setApplicationName(QStringLiteral("velmora"));
    FontConfigReading fonts;
    QApplication application(argc, argv);
    fonts.ready();
    setUpToolkit();
    Shell app;
    installParts(app);
    FirstFrame frame([&](const QWidget* w) { return w == &app.main(); },
                     [&](qint64 shown) {
                         say(QStringLiteral("frame %1").arg(shown));
                         framed(app);
                         QCoreApplication::quit();
                     });
    app.start();
    return QApplication::exec();
}

// Paints, finishes the start-up work, says how long it took and the
// longest hold of the window thread, and quits.
void startUp(Shell& app)
{
    const qint64 framed = nowNs();
    Heartbeat heartbeat;
    while (!app.startupDone())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    untilIdle(app);
    say(QStringLiteral("idle %1 hold %2").arg(ms(nowNs() - framed)).arg(heartbeat.longestMs()));
    say(QStringLiteral("rss %1").arg(peakRssKb()));
}

int bareWindow(int argc, char** argv, int waitTime, bool labelled)
{
    QApplication application(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    // The second reference draws one line of text: the font lookup and the
    // first glyphs, which any window with a caption pays and a bare one not.
    if (labelled)
        (new QLabel(QStringLiteral("raggio di curvatura mm.:"), &window))->move(20, 20);
    FirstFrame frame([&](const QWidget* w) { return w == &window; },
                     [&](qint64 shown) {
                         say(QStringLiteral("frame %1").arg(shown));
                         waitMs(waitTime);
                         say(QStringLiteral("rss %1").arg(peakRssKb()));
                         QCoreApplication::quit();
                     });
    window.showMaximized();
    return QApplication::exec();
}

// The store dialogs: the main window's button and the dialog it opens.
const char* const kStoreDialogs[][2] = {{"maschine", "frmmas"}, {"rolle", "frmrol"}, {"werkzeug", "frmwkz"}};

// Clicks a store dialog's button and returns the time to the dialog's first
// frame; then closes it with "OK".
double openStoreDialog(Shell& app, int which)
{
    const QString dialog = QString::fromLatin1(kStoreDialogs[which][1]);
    qint64 painted = 0;
    FirstFrame frame([&](const QWidget* w) { return w->isWindow() && w->objectName() == dialog; },
                     [&](qint64 shown) { painted = shown; });
    const qint64 start = nowNs();
    QTest::mouseClick(app.main().button(kStoreDialogs[which][0]), Qt::LeftButton);
    while (!painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double time = ms(painted - start);
    QTest::mouseClick(button(dialog, QStringLiteral("Command1")), Qt::LeftButton);
    settle();
    return time;
}

// The first store dialog of the process, 1 s after the first frame, and
// the same dialog once more.
void dialogs(Shell& app, int which)
{
    waitMs(1000);
    const double first = openStoreDialog(app, which);
    waitMs(300);
    const double second = openStoreDialog(app, which);
    say(QStringLiteral("dialogs %1 %2").arg(first).arg(second));
}

void setUpJob()
{
    fillBaseData(QStringLiteral("40"), QStringLiteral("300"), QStringLiteral("60"));
    chooseArcMeter(QStringLiteral("200"), QStringLiteral("2"));
}

// A keystroke at a time into "qualità materiale", as a typist types.
void keystrokes(Shell& app)
{
    untilIdle(app);
    setUpJob();
    untilIdle(app);
    QLineEdit* grade = field(kMain, QStringLiteral("txtqualita"));
    grade->setFocus();
    Heartbeat heartbeat;
    QStringList times;
    for (const QChar c : QStringLiteral("S235X")) {
        const qint64 start = nowNs();
        QTest::keyClick(grade, c.toLatin1());
        times << QString::number(ms(nowNs() - start));
        waitMs(150);
    }
    waitMs(400);  // the journal's answers come
    say(QStringLiteral("keys ") + times.join(QLatin1Char(' ')));
    say(QStringLiteral("hold %1").arg(heartbeat.longestMs()));
    say(QStringLiteral("status ") + app.main().text("lbstato"));
}

// Pieces measured one after the other, each correction's handler timed.
void corrections(Shell& app, int count)
{
    untilIdle(app);
    setUpJob();
    click(kMain, QStringLiteral("zustellung"));
    type(QStringLiteral("frmradius"), QStringLiteral("radius"), QStringLiteral("500"));
    click(QStringLiteral("frmradius"), QStringLiteral("Command1"));
    settle();
    QPushButton* correct = app.main().button("radius");
    for (int i = 0; i < count; ++i) {
        type(kMain, jobfield::kReading, showNumber(Real(11 + 0.01 * (i % 50))));
        const qint64 start = nowNs();
        correct->click();  // the handler itself, as the click runs it
        say(QStringLiteral("correction %1").arg(ms(nowNs() - start)));
        untilIdle(app);
        waitMs(20);
    }
    while (journalOf(app).waiting() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Holds an exclusive lock on a journal until its standard input closes.
int holdLock(const QString& path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(path);
    if (!db.open() || !QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE")))
        return 1;
    say(QStringLiteral("locked"));
    while (std::getchar() != EOF) {
    }
    return 0;
}

// ---- the parent ---------------------------------------------------------

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

struct Child {
    qint64 started = 0;
    QStringList lines;
    bool ok = false;
    QString value(const QString& key, int field = 1) const
    {
        for (const QString& line : lines)
            if (line.startsWith(key + QLatin1Char(' ')))
                return line.section(QLatin1Char(' '), field, field);
        return {};
    }
    double frameMs() const { return ms(value(QStringLiteral("frame")).toLongLong() - started); }
};

Child run(const QStringList& arguments, const QString& folder)
{
    Child child;
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.started = nowNs();
    process.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + arguments);
    child.ok = process.waitForFinished(120000) && process.exitCode() == 0;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            child.lines << QString::fromUtf8(line);
    if (!child.ok)
        std::fprintf(stderr, "child %s failed: %s\n", qPrintable(arguments.join(QLatin1Char(' '))),
                     qPrintable(child.lines.join(QLatin1Char('\n'))));
    return child;
}

QString makeFolder(const QString& base, const QString& name)
{
    const QString path = QDir(base).absoluteFilePath(name);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0) {
        const QByteArray mode = argv[2];
        const int rest = argc > 3 ? std::atoi(argv[3]) : 0;
        int one = 1;  // the toolkit sees the program's name alone
        if (mode == "bare" || mode == "label")
            return bareWindow(one, argv, rest, mode == "label");
        if (mode == "lock") {
            QCoreApplication application(one, argv);
            return holdLock(QString::fromLocal8Bit(argv[3]));
        }
        useItalianNumbers();
        if (mode == "program")
            return runProgram(one, argv, startUp);
        if (mode == "dialogs")
            return runProgram(one, argv, [rest](Shell& app) { dialogs(app, rest % 3); });
        if (mode == "keystrokes")
            return runProgram(one, argv, keystrokes);
        if (mode == "corrections")
            return runProgram(one, argv, [rest](Shell& app) { corrections(app, rest); });
        return 2;
    }

    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    const QString base =
        makeFolder(qEnvironmentVariableIsEmpty("VELMORA_BENCH_FOLDER") ? QDir::tempPath()
                                                                       : qEnvironmentVariable("VELMORA_BENCH_FOLDER"),
                   QStringLiteral("velmora-bench-%1").arg(QCoreApplication::applicationPid()));
    const auto removeBase = qScopeGuard([&] { QDir(base).removeRecursively(); });
    // Without a display, Qt's offscreen platform with a screen of 1920 x 1080
    // pixels, the size of a workshop's monitor (a maximised window's picture
    // grows with the screen, for the program and the bare window alike).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        QFile screen(QDir(base).absoluteFilePath(QStringLiteral("schermo.json")));
        screen.open(QIODevice::WriteOnly);
        screen.write("{\"screens\": [{\"name\": \"schermo\", \"x\": 0, \"y\": 0, \"width\": 1920, \"height\": 1080,"
                     " \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}");
        screen.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screen.fileName()));
    }
    std::printf("platform %s; working folders in %s (%s)\n",
                qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ? "xcb" : qgetenv("QT_QPA_PLATFORM").constData(),
                qPrintable(base), QStorageInfo(base).fileSystemType().constData());

    // The folders: an empty one, one with the three stores (ten records
    // each), one with a journal of a hundred pieces of the job's set-up.
    const QString empty = makeFolder(base, QStringLiteral("vuota"));
    const QString stores = makeFolder(base, QStringLiteral("archivi"));
    const QString journal = makeFolder(base, QStringLiteral("pezzi"));
    {
        QDir::setCurrent(stores);
        for (const auto& [file, table, columns] :
             {std::tuple{"maschine.mdb", "maschine", "interasse"}, std::tuple{"walzen.mdb", "walzen", "raggio"},
              std::tuple{"test.mdb", "Tabelle1", "corda, spessore"}}) {
            QStringList statements{
                QStringLiteral("CREATE TABLE %1 (%2)").arg(QString::fromLatin1(table), QString::fromLatin1(columns))};
            for (int i = 0; i < 10; ++i)
                statements << QStringLiteral("INSERT INTO %1 VALUES (%2)")
                                  .arg(QString::fromLatin1(table),
                                       QString::fromLatin1(columns).contains(QLatin1Char(','))
                                           ? QStringLiteral("%1, %2").arg(150 + 10 * i).arg(1.5)
                                           : QString::number(250 + 25 * i));
            storekit::execute(QString::fromLatin1(file), statements);
        }
        QDir::setCurrent(journal);
        Journal pieces(journal);
        std::vector<Piece> written;
        for (int i = 0; i < 100; ++i)
            written.push_back(learnkit::piece(540 + i % 10, QStringLiteral("S235")));
        pieces.record(written);
        QDir::setCurrent(base);
    }

    std::vector<double> programFrame, bareFrame, labelFrame, programRss, bareRss, labelRss, idle, startHold,
        firstDialog, secondDialog, keys, keyHold;
    int idleTime = 500;  // how long a bare window waits: the program's last start-up work
    for (int round = 0; round < rounds; ++round) {
        // The program and the two bare windows take turns at going first.
        Child program, bare, label;
        for (int turn = 0; turn < 3; ++turn) {
            const int which = (round + turn) % 3;
            if (which == 0) {
                program = run({QStringLiteral("program")}, empty);
                idleTime = int(program.value(QStringLiteral("idle")).toDouble()) + 1;
            } else if (which == 1) {
                bare = run({QStringLiteral("bare"), QString::number(idleTime)}, empty);
            } else {
                label = run({QStringLiteral("label"), QString::number(idleTime)}, empty);
            }
        }
        if (!program.ok || !bare.ok || !label.ok)
            return 1;
        programFrame.push_back(program.frameMs());
        bareFrame.push_back(bare.frameMs());
        labelFrame.push_back(label.frameMs());
        programRss.push_back(program.value(QStringLiteral("rss")).toDouble() / 1024);
        bareRss.push_back(bare.value(QStringLiteral("rss")).toDouble() / 1024);
        labelRss.push_back(label.value(QStringLiteral("rss")).toDouble() / 1024);
        idle.push_back(program.value(QStringLiteral("idle")).toDouble());
        startHold.push_back(program.value(QStringLiteral("idle"), 3).toDouble());

        // Each round opens another of the three store dialogs first.
        const Child opened = run({QStringLiteral("dialogs"), QString::number(round)}, stores);
        if (!opened.ok)
            return 1;
        firstDialog.push_back(opened.value(QStringLiteral("dialogs")).toDouble());
        secondDialog.push_back(opened.value(QStringLiteral("dialogs"), 2).toDouble());

        QProcess locker;
        locker.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--child"), QStringLiteral("lock"),
                      QDir(journal).absoluteFilePath(QStringLiteral("pezzi.db"))});
        if (!locker.waitForReadyRead(20000))
            return 1;
        const Child typed = run({QStringLiteral("keystrokes")}, journal);
        locker.closeWriteChannel();
        locker.waitForFinished();
        if (!typed.ok)
            return 1;
        for (const QString& key : typed.lines.filter(QStringLiteral("keys ")).value(0).split(QLatin1Char(' ')).mid(1))
            keys.push_back(key.toDouble());
        keyHold.push_back(typed.value(QStringLiteral("hold")).toDouble());
        if (round == 0)
            std::printf("the panel while pezzi.db is locked: %s\n",
                        qPrintable(typed.lines.filter(QStringLiteral("status ")).value(0).mid(7)));
        std::printf("round %d: frame %.1f / %.1f ms, rss %.1f / %.1f MB, dialogs %.2f / %.2f ms\n", round + 1,
                    programFrame.back(), bareFrame.back(), programRss.back(), bareRss.back(), firstDialog.back(),
                    secondDialog.back());
        std::fflush(stdout);
    }

    const QString correctionFolder = makeFolder(base, QStringLiteral("rettifiche"));
    const Child measured = run({QStringLiteral("corrections"), QStringLiteral("100")}, correctionFolder);
    if (!measured.ok)
        return 1;
    std::vector<double> correction;
    for (const QString& line : measured.lines.filter(QStringLiteral("correction ")))
        correction.push_back(line.section(QLatin1Char(' '), 1).toDouble());

    std::printf("\nmedians of %d rounds, each a fresh process:\n", rounds);
    std::printf("start to first painted frame: program %.1f ms, bare window %.1f ms: %.2f times (goal at most 1.15)\n",
                median(programFrame), median(bareFrame), median(programFrame) / median(bareFrame));
    std::printf("  a bare window with one label %.1f ms: %.2f times the bare window; the program %.2f times it\n",
                median(labelFrame), median(labelFrame) / median(bareFrame), median(programFrame) / median(labelFrame));
    std::printf(
        "peak RSS, painted, start-up work done, quit: program %.1f MB, bare window waiting as long %.1f MB: %.2f "
        "times (goal at most 1.3)\n",
        median(programRss), median(bareRss), median(programRss) / median(bareRss));
    std::printf("  a bare window with one label %.1f MB: %.2f times the bare window; the program %.2f times it\n",
                median(labelRss), median(labelRss) / median(bareRss), median(programRss) / median(labelRss));
    std::printf("start-up work after the first frame: done after %.0f ms; longest hold of the window thread %.1f ms "
                "(median), %.1f ms (worst) (goal at most 16)\n",
                median(idle), median(startHold), worst(startHold));
    std::printf("store dialog by a click 1 s after the first frame: first %.2f ms, second %.2f ms: %.2f times (goal at "
                "most 1.5)\n",
                median(firstDialog), median(secondDialog), median(firstDialog) / median(secondDialog));
    std::printf("keystroke in \"qualita materiale\", pezzi.db locked by another process: median %.2f ms, worst %.2f ms "
                "of %zu; longest hold of the window thread %.1f ms (worst) (goal under 16)\n",
                median(keys), worst(keys), keys.size(), worst(keyHold));
    std::printf("correction handler, journal on %s: median %.3f ms, worst %.2f ms of %zu (goal under 1 and 16)\n",
                QStorageInfo(correctionFolder).fileSystemType().constData(), median(correction), worst(correction),
                correction.size());
    return 0;
}
