// The program under a real window manager: it runs on a virtual display
// (Xvfb) with openbox, driven with the mouse and keyboard through xdotool and
// looked at through xprop, as the operator's desktop sees it.
#include "support/jetwriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRect>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A control's place in twips, as in the layout tables; the program runs at
// 96 dots per inch, so 15 twips make a pixel.
struct Place {
    int left, top, width, height;
    QString centre() const { return QStringLiteral("%1 %2").arg((left + width / 2) / 15).arg((top + height / 2) / 15); }
};

const Place kMaterial{120, 120, 1575, 1335};
const Place kMachine{1800, 120, 1575, 1335};
const Place kRolls{3480, 120, 1575, 1335};
const Place kArcMeter{5160, 120, 1575, 1335};
const Place kInfeed{8400, 120, 1575, 1335};
const Place kHelix{10080, 120, 1575, 1335};
const Place kPrint{10080, 1560, 1575, 1335};
const Place kNew{8640, 4440, 975, 855};
const Place kArc{8040, 5400, 1575, 1100};
const Place kArcCalculate{2520, 4320, 975, 375};
const Place kEmptyArea{5000, 11000, 100, 100};  // blue, below the panels

}  // namespace

Q_DECLARE_METATYPE(Place)

class WindowManagerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyWindowKeepsItsSizeAndPlace();
    void minimisedWindowComesBack_data();
    void minimisedWindowComesBack();
    void minimisedMainWindowComesBackAtOnce();
    void mainWindowCoversTheScreen();
    void closeRequestIsIgnored();
    void importMessageComesInFront_data();
    void importMessageComesInFront();
    void noticeStaysInFrontOfItsWindow();
    void openWindowComesForwardFromItsButton();
    void everyWindowListedUnderItsTitle();

private:
    QString run(const QString& program, const QStringList& arguments);
    QString xdotool(const QString& arguments)
    {
        return run(QStringLiteral("xdotool"), arguments.split(QLatin1Char(' ')));
    }
    QString findWindow(const QString& title, int timeout = 10000);
    bool isViewable(const QString& id);
    QString wmState(const QString& id);
    QStringList allowedActions(const QString& id);
    void clickMain(const Place& place);
    void clickIn(const QString& id, const Place& place);
    void checkRules(const QString& title, bool fixedPlace);
    bool waitFor(const std::function<bool()>& condition, int timeout = 10000);
    QList<qulonglong> stacking();
    QString activeWindow();
    QString transientFor(const QString& id);

    QTemporaryDir folder;
    QProcess xvfb, openbox, program;
    QProcessEnvironment environment;
    QString mainWindow;
};

QString WindowManagerTest::run(const QString& name, const QStringList& arguments)
{
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(name, arguments);
    if (!p.waitForFinished(10000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool WindowManagerTest::waitFor(const std::function<bool()>& condition, int timeout)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeout)
            return false;
        QTest::qWait(50);
    }
    return true;
}

// The shown top-level window with this exact title.
QString WindowManagerTest::findWindow(const QString& title, int timeout)
{
    QString id;
    waitFor(
        [&] {
            id = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--name"), QStringLiteral("^%1$").arg(title)})
                     .section(QLatin1Char('\n'), 0, 0);
            return !id.isEmpty();
        },
        timeout);
    return id;
}

bool WindowManagerTest::isViewable(const QString& id)
{
    return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}).contains(QLatin1String("IsViewable"));
}

QString WindowManagerTest::wmState(const QString& id)
{
    const QString out = run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("WM_STATE")});
    return out.section(QLatin1String("window state: "), 1).section(QLatin1Char('\n'), 0, 0).trimmed();
}

QStringList WindowManagerTest::allowedActions(const QString& id)
{
    const QString out =
        run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_ALLOWED_ACTIONS")});
    return out.section(QLatin1Char('='), 1).trimmed().split(QStringLiteral(", "), Qt::SkipEmptyParts);
}

// The managed windows from the bottom of the stack to the top.
QList<qulonglong> WindowManagerTest::stacking()
{
    QList<qulonglong> order;
    const QStringList ids =
        run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")})
            .section(QLatin1Char('#'), 1)
            .split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& id : ids)
        order << id.trimmed().toULongLong(nullptr, 16);
    return order;
}

// The window the manager has given the keyboard, as xdotool names windows.
QString WindowManagerTest::activeWindow()
{
    const QString id = run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")})
                           .section(QLatin1Char('#'), 1)
                           .trimmed();
    return QString::number(id.toULongLong(nullptr, 16));
}

QString WindowManagerTest::transientFor(const QString& id)
{
    const QString owner = run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("WM_TRANSIENT_FOR")})
                              .section(QLatin1Char('#'), 1)
                              .trimmed();
    return owner.isEmpty() ? QString() : QString::number(owner.toULongLong(nullptr, 16));
}

// Clicks a button of the main window, the main window brought forward first
// so that no dialog covers the button.
void WindowManagerTest::clickMain(const Place& place)
{
    xdotool(QStringLiteral("windowactivate --sync %1").arg(mainWindow));
    clickIn(mainWindow, place);
}

void WindowManagerTest::clickIn(const QString& id, const Place& place)
{
    xdotool(QStringLiteral("mousemove --window %1 %2 click 1").arg(id, place.centre()));
}

// The window offers neither maximising nor resizing, and no moving when it
// has a fixed place.
void WindowManagerTest::checkRules(const QString& title, bool fixedPlace)
{
    const QString id = findWindow(title);
    QVERIFY2(!id.isEmpty(), qPrintable(title + QStringLiteral(" not shown")));
    QStringList actions;
    QVERIFY(waitFor([&] {
        actions = allowedActions(id);
        return !actions.isEmpty();
    }));
    const QString shown = title + QStringLiteral(": ") + actions.join(QLatin1String(" "));
    QVERIFY2(actions.contains(QStringLiteral("_NET_WM_ACTION_CLOSE")), qPrintable(shown));  // the list is complete
    QVERIFY2(!actions.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE_HORZ")), qPrintable(shown));
    QVERIFY2(!actions.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE_VERT")), qPrintable(shown));
    QVERIFY2(!actions.contains(QStringLiteral("_NET_WM_ACTION_RESIZE")), qPrintable(shown));
    if (fixedPlace)
        QVERIFY2(!actions.contains(QStringLiteral("_NET_WM_ACTION_MOVE")), qPrintable(shown));
}

void WindowManagerTest::initTestCase()
{
    for (const char* tool : {"Xvfb", "openbox", "xprop", "xwininfo", "xdotool"})
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing: run tools/install-deps").arg(QString::fromLatin1(tool))));
    QVERIFY(folder.isValid());

    // A display of its own: Xvfb picks a free number and tells it.
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY(xvfb.waitForStarted());
    QVERIFY(waitFor([&] { return xvfb.canReadLine() || (xvfb.waitForReadyRead(100) && xvfb.canReadLine()); }));
    const QString display = QStringLiteral(":") + QString::fromLatin1(xvfb.readLine()).trimmed();

    environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    QDir(folder.path()).mkdir(QStringLiteral("runtime"));
    QFile::setPermissions(folder.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("runtime")));

    openbox.setProcessEnvironment(environment);
    openbox.start(QStringLiteral("openbox"), {});
    QVERIFY(openbox.waitForStarted());
    QVERIFY(waitFor([&] {
        return run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
            .contains(QLatin1String("window id"));
    }));

    QProcessEnvironment programEnvironment = environment;
    programEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    programEnvironment.insert(QStringLiteral("QT_FONT_DPI"), QStringLiteral("96"));
    program.setProcessEnvironment(programEnvironment);
    program.setWorkingDirectory(folder.path());
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(VELMORA_PROGRAM), {});
    QVERIFY(program.waitForStarted());
    mainWindow = findWindow(QStringLiteral("VELMORA"), 30000);
    QVERIFY(!mainWindow.isEmpty());
}

void WindowManagerTest::cleanupTestCase()
{
    for (QProcess* p : {&program, &openbox, &xvfb}) {
        if (p->state() == QProcess::NotRunning)
            continue;
        p->terminate();
        if (!p->waitForFinished(5000))
            p->kill();
        p->waitForFinished(5000);
    }
}

// Every window in turn, opened as the operator opens it.
void WindowManagerTest::everyWindowKeepsItsSizeAndPlace()
{
    checkRules(QStringLiteral("VELMORA"), true);

    // Without base data the infeed button shows the notice, which Enter
    // dismisses at once: its "OK" has the focus.
    clickMain(kInfeed);
    checkRules(QStringLiteral("messagio"), true);
    xdotool(QStringLiteral("key --clearmodifiers Return"));
    QVERIFY(waitFor([&] { return findWindow(QStringLiteral("messagio"), 0).isEmpty(); }));

    // The set-up dialogs, each given its value and confirmed with "OK".
    const struct {
        const char* title;
        Place button, field, ok;
        const char* value;
    } setups[] = {
        {"MATERIALE", kMaterial, {3720, 120, 975, 285}, {3840, 1440, 855, 375}, "40"},
        {"macchina", kMachine, {3600, 240, 975, 285}, {3840, 1440, 855, 375}, "300"},
        {"rulli", kRolls, {3720, 120, 975, 285}, {3840, 1440, 855, 375}, "60"},
        {"archimetro", kArcMeter, {3600, 120, 975, 285}, {3720, 1080, 855, 375}, "200"},
    };
    for (const auto& s : setups) {
        const QString title = QString::fromLatin1(s.title);
        clickMain(s.button);
        checkRules(title, true);
        const QString id = findWindow(title);
        clickIn(id, s.field);
        xdotool(QStringLiteral("type %1").arg(QString::fromLatin1(s.value)));
        clickIn(id, s.ok);
        QVERIFY2(waitFor([&] { return findWindow(title, 0).isEmpty(); }), s.title);
    }

    clickMain(kInfeed);
    checkRules(QStringLiteral("raggio di curvatura"), true);
    clickMain(kHelix);
    checkRules(QStringLiteral("ELICOIDE"), true);
    clickMain(kPrint);
    checkRules(QStringLiteral("STAMPA"), false);  // its place is chosen by the system
}

void WindowManagerTest::minimisedWindowComesBack_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<Place>("button");
    QTest::newRow("arc-meter dialog") << "archimetro" << kArcMeter;
    QTest::newRow("bending-radius dialog") << "raggio di curvatura" << kInfeed;
    QTest::newRow("helix window") << "ELICOIDE" << kHelix;
    QTest::newRow("print sheet") << "STAMPA" << kPrint;
}

// A window minimised through the window manager (a WM_CHANGE_STATE client
// message, as a minimise button sends) comes back when the operator clicks
// the button that opens it.
void WindowManagerTest::minimisedWindowComesBack()
{
    QFETCH(QString, title);
    QFETCH(Place, button);
    QString id = findWindow(title, 0);
    if (id.isEmpty()) {
        clickMain(button);
        id = findWindow(title);
    }
    QVERIFY(!id.isEmpty());
    xdotool(QStringLiteral("windowminimize %1").arg(id));
    QVERIFY(waitFor([&] { return wmState(id) == QLatin1String("Iconic"); }));
    QVERIFY(!isViewable(id));

    clickMain(button);
    QVERIFY2(waitFor([&] { return wmState(id) == QLatin1String("Normal") && isViewable(id); }),
             qPrintable(wmState(id)));
    QCOMPARE(findWindow(title), id);  // the same window, not a new one
}

// The main window has no minimise button; openbox shows one all the same, and
// a minimised main window would leave nothing on the screen.
void WindowManagerTest::minimisedMainWindowComesBackAtOnce()
{
    // Every change of the window's state, as the window manager writes it.
    QProcess spy;
    spy.setProcessEnvironment(environment);
    spy.start(QStringLiteral("xprop"),
              {QStringLiteral("-spy"), QStringLiteral("-id"), mainWindow, QStringLiteral("WM_STATE")});
    QVERIFY(spy.waitForStarted());
    QString states;
    const auto seen = [&] {
        spy.waitForReadyRead(50);
        states += QString::fromUtf8(spy.readAllStandardOutput());
        return states;
    };
    QVERIFY(waitFor([&] { return seen().contains(QLatin1String("Normal")); }));  // the state as it stands
    xdotool(QStringLiteral("windowminimize %1").arg(mainWindow));
    // Minimised, and then back.
    QVERIFY2(waitFor([&] {
                 const QString all = seen();
                 const qsizetype iconic = all.indexOf(QLatin1String("Iconic"));
                 return iconic >= 0 && all.indexOf(QLatin1String("Normal"), iconic) > iconic;
             }),
             qPrintable(states));
    QVERIFY(waitFor([&] { return wmState(mainWindow) == QLatin1String("Normal") && isViewable(mainWindow); }));
    spy.kill();
    spy.waitForFinished();
}

// The main window with its frame covers the screen (openbox reserves no work
// area without panels), with a fixed size and not as a maximised window.
void WindowManagerTest::mainWindowCoversTheScreen()
{
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), mainWindow});
    auto number = [&](const char* key) {
        return info.section(QString::fromLatin1(key), 1).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
    };
    const QRect client(number("Absolute upper-left X:"), number("Absolute upper-left Y:"), number("Width:"),
                       number("Height:"));
    const QStringList frame =
        run(QStringLiteral("xprop"), {QStringLiteral("-id"), mainWindow, QStringLiteral("_NET_FRAME_EXTENTS")})
            .section(QLatin1Char('='), 1)
            .split(QLatin1Char(','));
    QCOMPARE(frame.size(), 4);  // left, right, top, bottom
    const QRect outer = client.adjusted(-frame[0].toInt(), -frame[2].toInt(), frame[1].toInt(), frame[3].toInt());
    QCOMPARE(outer, QRect(0, 0, 1280, 1024));
    const QString state =
        run(QStringLiteral("xprop"), {QStringLiteral("-id"), mainWindow, QStringLiteral("_NET_WM_STATE")});
    QVERIFY2(!state.contains(QLatin1String("MAXIMIZED")), qPrintable(state));
}

// Alt+F4 asks the window to close; the windows have no close box in their
// design and stay open.
void WindowManagerTest::closeRequestIsIgnored()
{
    for (const QString& title : {QStringLiteral("ELICOIDE"), QStringLiteral("VELMORA")}) {
        const QString id = findWindow(title);
        QVERIFY(!id.isEmpty());
        xdotool(QStringLiteral("windowactivate --sync %1").arg(id));
        xdotool(QStringLiteral("key --clearmodifiers alt+F4"));
        QTest::qWait(700);
        QVERIFY2(isViewable(id), qPrintable(title));
    }
    QCOMPARE(program.state(), QProcess::Running);
}

void WindowManagerTest::importMessageComesInFront_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("Enter") << "Return";
    QTest::newRow("space bar") << "space";
}

// The message of an Access import opens in front of the dialog that
// imported, with the keyboard: the first key closes the message, not the
// dialog, which the next key confirms.
void WindowManagerTest::importMessageComesInFront()
{
    QFETCH(QString, key);
    const QString title = QStringLiteral("macchina");
    QVERIFY(findWindow(title, 0).isEmpty());
    QDir data(folder.path());
    for (const QString& f : data.entryList({QStringLiteral("maschine.mdb*")}, QDir::Files))
        QVERIFY(data.remove(f));
    QFile file(data.filePath(QStringLiteral("maschine.mdb")));
    const QByteArray access = jetwriter::write(
        jetwriter::Version::Jet4,
        {QStringLiteral("maschine"), {{QStringLiteral("interasse"), jetwriter::Type::Double}}, {{1250.0}, {412.5}}});
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(access) == access.size());
    file.close();

    clickMain(kMachine);
    // The dialog and its message carry the same title; the message is the
    // one that names the dialog as its owner.
    QString dialog, message;
    QVERIFY(waitFor([&] {
        const QStringList shown =
            run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                            QStringLiteral("--name"), QStringLiteral("^%1$").arg(title)})
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (shown.size() != 2)
            return false;
        for (const QString& id : shown) {
            const QString owner =
                run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("WM_TRANSIENT_FOR")});
            (owner.contains(QLatin1String("window id")) ? message : dialog) = id;
        }
        return !dialog.isEmpty() && !message.isEmpty();
    }));
    // Once the window manager has settled the stacking and the focus.
    QVERIFY2(waitFor([&] {
                 const QList<qulonglong> order = stacking();
                 const qsizetype messageAt = order.indexOf(message.toULongLong());
                 const qsizetype dialogAt = order.indexOf(dialog.toULongLong());
                 return messageAt > dialogAt && dialogAt >= 0 && activeWindow() == message;
             }),
             qPrintable(activeWindow()));

    xdotool(QStringLiteral("key --clearmodifiers %1").arg(key));
    QVERIFY(waitFor([&] { return !isViewable(message); }));
    // The dialog has the keyboard again, on its "OK": the key that closed
    // the message did not close it too.
    QVERIFY(waitFor([&] { return activeWindow() == dialog; }));
    QVERIFY2(isViewable(dialog), "the key that closed the message closed the dialog too");
    xdotool(QStringLiteral("key --clearmodifiers %1").arg(key));
    QVERIFY(waitFor([&] { return findWindow(title, 0).isEmpty(); }));
}

// A notice opens in front of the window it tells about, with the keyboard
// on its "OK", and stays in front of it when the operator clicks that
// window, which stays usable: a second press of its button replaces the
// notice's text in the same notice. A notice of the arc calculator stays in
// front of the arc calculator.
void WindowManagerTest::noticeStaysInFrontOfItsWindow()
{
    clickMain(kNew);  // "NUOVO": no base data, so the infeed asks for them
    clickMain(kInfeed);
    const QString notice = findWindow(QStringLiteral("messagio"));
    QVERIFY(!notice.isEmpty());
    QCOMPARE(transientFor(notice), mainWindow);
    QVERIFY2(waitFor([&] { return activeWindow() == notice; }), qPrintable(activeWindow()));

    clickIn(mainWindow, kEmptyArea);
    QVERIFY(waitFor([&] { return activeWindow() == mainWindow; }));
    QVERIFY(waitFor([&] {
        const QList<qulonglong> order = stacking();
        return order.indexOf(notice.toULongLong()) > order.indexOf(mainWindow.toULongLong());
    }));
    clickIn(mainWindow, kInfeed);
    QVERIFY(waitFor([&] { return activeWindow() == notice; }));
    QCOMPARE(findWindow(QStringLiteral("messagio")), notice);
    xdotool(QStringLiteral("key --clearmodifiers Return"));
    QVERIFY(waitFor([&] { return findWindow(QStringLiteral("messagio"), 0).isEmpty(); }));

    // "calcola" of the arc calculator without the material.
    clickMain(kArc);
    const QString arc = findWindow(QStringLiteral("arco e taglio"));
    QVERIFY(!arc.isEmpty());
    xdotool(QStringLiteral("windowactivate --sync %1").arg(arc));
    clickIn(arc, kArcCalculate);
    const QString arcNotice = findWindow(QStringLiteral("messagio"));
    QVERIFY(!arcNotice.isEmpty());
    QCOMPARE(transientFor(arcNotice), arc);
    QVERIFY(waitFor([&] { return activeWindow() == arcNotice; }));
    xdotool(QStringLiteral("windowactivate --sync %1").arg(arc));
    QVERIFY(waitFor([&] {
        const QList<qulonglong> order = stacking();
        return order.indexOf(arcNotice.toULongLong()) > order.indexOf(arc.toULongLong());
    }));
    xdotool(QStringLiteral("windowactivate --sync %1").arg(arcNotice));
    xdotool(QStringLiteral("key --clearmodifiers Return"));
    QVERIFY(waitFor([&] { return findWindow(QStringLiteral("messagio"), 0).isEmpty(); }));
}

// A window already open, sent behind the main window by a click on it,
// comes to the front with the keyboard when its button is pressed again.
void WindowManagerTest::openWindowComesForwardFromItsButton()
{
    const QString arc = findWindow(QStringLiteral("arco e taglio"));
    QVERIFY(!arc.isEmpty());
    clickIn(mainWindow, kEmptyArea);
    QVERIFY(waitFor([&] {
        const QList<qulonglong> order = stacking();
        return order.indexOf(arc.toULongLong()) < order.indexOf(mainWindow.toULongLong());
    }));
    clickMain(kArc);
    QVERIFY(waitFor([&] {
        const QList<qulonglong> order = stacking();
        return order.indexOf(arc.toULongLong()) > order.indexOf(mainWindow.toULongLong()) && activeWindow() == arc;
    }));
}

// Every window the program shows is listed by the window manager under its
// own title and reached with Alt+Tab: none is kept off the task bar or the
// pager.
void WindowManagerTest::everyWindowListedUnderItsTitle()
{
    clickMain(kPrint);
    QVERIFY(!findWindow(QStringLiteral("STAMPA")).isEmpty());
    clickMain(kInfeed);  // a notice again, beside the arc calculator and the print sheet
    QVERIFY(!findWindow(QStringLiteral("messagio")).isEmpty());
    QStringList listed;
    for (const QString& id : run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")})
                                 .section(QLatin1Char('#'), 1)
                                 .split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString window = QString::number(id.trimmed().toULongLong(nullptr, 16));
        const QString title = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window});
        const QString state =
            run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")});
        QVERIFY2(!state.contains(QLatin1String("SKIP_TASKBAR")) && !state.contains(QLatin1String("SKIP_PAGER")),
                 qPrintable(title + QStringLiteral(": ") + state));
        QVERIFY2(!title.isEmpty(), qPrintable(window));
        listed << title;
    }
    for (const char* title : {"VELMORA", "messagio", "arco e taglio", "STAMPA"})
        QVERIFY2(listed.contains(QString::fromLatin1(title)), qPrintable(listed.join(QStringLiteral(", "))));

    // Alt+Tab held down and Tab pressed once, twice, ... reaches each of them.
    QSet<QString> reached;
    for (int presses = 1; presses <= listed.size(); ++presses) {
        xdotool(QStringLiteral("windowactivate --sync %1").arg(mainWindow));
        xdotool(QStringLiteral("keydown alt"));
        for (int i = 0; i < presses; ++i)
            xdotool(QStringLiteral("key Tab"));
        xdotool(QStringLiteral("keyup alt"));
        QString now;
        waitFor(
            [&] {
                now = activeWindow();
                return now != mainWindow || presses == listed.size();
            },
            3000);
        reached << run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), now});
    }
    reached << QStringLiteral("VELMORA");
    for (const QString& title : std::as_const(listed))
        QVERIFY2(reached.contains(title), qPrintable(title + QStringLiteral(" not reached by Alt+Tab: ")
                                                     + QStringList(reached.begin(), reached.end()).join(", ")));
}

QTEST_GUILESS_MAIN(WindowManagerTest)
#include "tst_windowmanager.moc"
