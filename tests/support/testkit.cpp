/*
 * Starts the program inside the test process and drives its windows through Qt's test events.
 * Windows are looked up afresh by object name at each call and controls by type and name within
 * them, so no pointers are kept between calls. A missing control is reported with qWarning, which
 * a test can turn into a failure. The longer helpers at the end chain these steps into whole
 * operator tasks, and settle() between them clears away closed windows before the next lookup.
 */
#include "support/testkit.h"

#include "app/wiring.h"
#include "shell/jobfields.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLocale>
#include <QTemporaryFile>

namespace testkit {

// The offscreen platform cannot raise windows nor pass on their fixed sizes,
// and says so each time; that says nothing about the program.
static QtMessageHandler previousHandler = nullptr;
static void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("does not support raise()"))
        || message.contains(QLatin1String("does not support propagateSizeHints()")))
        return;
    previousHandler(type, context, message);
}

void useOperatorScreen()
{
    // Only the bare platform name is taken, so another platform is left alone and a second call
    // does nothing, the variable by then holding the configuration path as well.
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
        return;
    // Static, because the file is removed with its object and must still be there when the
    // application is made and the platform reads it.
    static QTemporaryFile config(QDir::temp().filePath(QStringLiteral("velmora-screen-XXXXXX.json")));
    if (!config.open())
        qFatal("no screen configuration for the offscreen platform");
    config.write(R"({"screens": [{"name": "operator", "x": 0, "y": 0, "width": 1280, "height": 1024,)"
                 R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
}

std::unique_ptr<Shell> startProgram()
{
    // Installed once per process: a second installation would return quietHandler itself as the
    // previous handler, and it would then call itself without end.
    if (!previousHandler)
        previousHandler = qInstallMessageHandler(quietHandler);
    // Windows of an earlier program that still await deletion go first, or the lookup of the main
    // window by name could find the old one.
    settle();
    auto app = std::make_unique<Shell>();
    installParts(*app);
    app->start();
    QWidget* main = window(kMain);
    if (main)
        (void)QTest::qWaitForWindowExposed(main);
    return app;
}

void settle()
{
    // Objects given to deleteLater() are asked for by event type, because processEvents() alone
    // does not delete them when called outside the event loop that would. The second call handles
    // what their deletion leaves behind.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QWidget* window(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            return w;
    return nullptr;
}

bool isOpen(const QString& name) { return window(name) != nullptr; }

bool isShown(const QString& name)
{
    QWidget* w = window(name);
    return w && w->isVisible();
}

QLineEdit* field(const QString& windowName, const QString& name) { return control<QLineEdit>(windowName, name); }

QLabel* label(const QString& windowName, const QString& name) { return control<QLabel>(windowName, name); }

QPushButton* button(const QString& windowName, const QString& name) { return control<QPushButton>(windowName, name); }

QString text(const QString& windowName, const QString& name)
{
    QLineEdit* f = field(windowName, name);
    if (!f) {
        qWarning("no field %s on %s", qPrintable(name), qPrintable(windowName));
        // A marker instead of an empty text, so that a test expecting an empty field does not pass
        // when the field is missing.
        return QStringLiteral("<missing>");
    }
    return f->text();
}

void setText(const QString& windowName, const QString& name, const QString& text)
{
    QLineEdit* f = field(windowName, name);
    if (!f)
        qWarning("no field %s on %s", qPrintable(name), qPrintable(windowName));
    else
        f->setText(text);
}

void choose(const QString& windowName, const QString& name, const QString& text)
{
    auto* box = control<QComboBox>(windowName, name);
    // findText() matches the whole text, upper and lower case included. Choosing the entry that is
    // already current sends no change signal.
    const int index = box ? box->findText(text) : -1;
    if (index < 0)
        qWarning("no choice \"%s\" in %s on %s", qPrintable(text), qPrintable(name), qPrintable(windowName));
    else
        box->setCurrentIndex(index);
}

static void activate(QWidget* w)
{
    QWidget* top = w->window();
    // A hidden window cannot become active, and waiting for it would cost the full second.
    if (!top->isVisible())
        return;
    top->activateWindow();
    (void)QTest::qWaitForWindowActive(top, 1000);
}

void click(const QString& windowName, const QString& buttonName)
{
    QPushButton* b = button(windowName, buttonName);
    if (!b) {
        qWarning("no button %s on %s", qPrintable(buttonName), qPrintable(windowName));
        return;
    }
    activate(b);
    // The button's handlers run inside this call, so one that runs a modal message holds it until
    // the message is closed.
    QTest::mouseClick(b, Qt::LeftButton);
}

void type(const QString& windowName, const QString& fieldName, const QString& text)
{
    QLineEdit* f = field(windowName, fieldName);
    if (!f) {
        qWarning("no field %s on %s", qPrintable(fieldName), qPrintable(windowName));
        return;
    }
    activate(f);
    // The click moves the focus, so the field left behind gets its focus-out event before any
    // typing. Deletion and typing are separate keys: putting 12 over 500 passes through an empty
    // text, then 1, then 12, with a change event for each.
    QTest::mouseClick(f, Qt::LeftButton);
    f->selectAll();
    QTest::keyClick(f, Qt::Key_Delete);
    QTest::keyClicks(f, text);
}

void confirmRadius(const QString& radius)
{
    click(kMain, QStringLiteral("zustellung"));
    type(kRadiusDialog, QStringLiteral("radius"), radius);
    click(kRadiusDialog, QStringLiteral("Command1"));
    settle();
}

void measure(const QString& reading)
{
    type(kMain, jobfield::kReading, reading);
    // On the main window this name belongs to a push button, in the radius dialog to a line edit;
    // the lookup by type keeps them apart.
    click(kMain, QStringLiteral("radius"));
}

void fillBaseData(const QString& material, const QString& machine, const QString& rolls)
{
    setText(kMain, jobfield::kMaterial, material);
    setText(kMain, jobfield::kSpan, machine);
    setText(kMain, jobfield::kRoll, rolls);
    // The labels are shown here directly, as no set-up dialog runs to do it.
    for (const char* name : {jobfield::kMaterialLabel, jobfield::kSpanLabel, jobfield::kRollLabel})
        if (QLabel* l = label(kMain, QString::fromLatin1(name)))
            l->setVisible(true);
}

void chooseArcMeter(const QString& chord, const QString& thickness)
{
    setText(kMain, jobfield::kChord, chord);
    setText(kMain, jobfield::kThickness, thickness);
    for (const char* name : {jobfield::kChordLabel, jobfield::kThicknessLabel})
        if (QLabel* l = label(kMain, QString::fromLatin1(name)))
            l->setVisible(true);
}

void openEveryWindow(Shell& app)
{
    // The order matters: the base data and arc meter values are in place before the radius is
    // confirmed, and the reading is typed after that.
    fillBaseData(QStringLiteral("40"), QStringLiteral("300"), QStringLiteral("60"));
    chooseArcMeter(QStringLiteral("200"), QStringLiteral("2"));
    app.windows().open(QStringLiteral("frmradius"));
    type(QStringLiteral("frmradius"), QStringLiteral("radius"), QStringLiteral("500"));
    click(QStringLiteral("frmradius"), QStringLiteral("Command1"));
    settle();
    measure(QStringLiteral("12"));
    app.windows().open(QStringLiteral("FRMWENDEL"));
    for (const auto& [name, value] : {std::pair{"R", "800"}, {"uw", "270"}, {"gh", "2800"}, {"ast", "14"}})
        type(QStringLiteral("FRMWENDEL"), QString::fromLatin1(name), QString::fromLatin1(value));
    click(QStringLiteral("FRMWENDEL"), QStringLiteral("Command1"));  // also opens frmradius for the helix
    QStringList names = app.windows().names();
    // Sorting makes the opening order independent of the order names() gives. Capitals sort first,
    // so FRMWENDEL comes before frmradius.
    names.sort();
    for (const QString& name : std::as_const(names))
        if (!isShown(name))
            app.windows().open(name);
    settle();
}

QList<QWidget*> controlsOf(QWidget* window)
{
    QList<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // findChildren() also descends into windows owned by this one; their widgets, and those
        // windows themselves, report a different window() and are left out.
        if (w->window() != window || w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        controls << w;
    }
    return controls;
}

}  // namespace testkit
