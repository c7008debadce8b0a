// The program as a screen reader finds it: with a whole job done and every
// window open, the accessible tree on the accessibility (AT-SPI) bus, read by
// Debian's pyatspi as a screen reader reads it, names every control and gives
// it the role of its kind. Run by support/xsession.sh --atspi, which gives the
// test a display and a bus of its own. With VELMORA_ATSPI_TREE set to a file
// name, the tree is also written there (JSON).
#include "setup/setupdialog.h"
#include "shell/form.h"
#include "support/testkit.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTableView>

using namespace testkit;

namespace {

struct Node {
    QString role, name, description;
    bool showing = false;
};

QString key(const QList<int>& path)
{
    QStringList parts;
    for (int i : path)
        parts << QString::number(i);
    return parts.join(QLatin1Char('/'));
}

// Where a control sits in the tree Qt gives the bus: child indexes from the
// program's root down to it.
QList<int> accessiblePath(QObject* object)
{
    QList<int> path;
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(object);
    while (node && node->parent()) {
        QAccessibleInterface* parent = node->parent();
        path.prepend(parent->indexOfChild(node));
        node = parent;
    }
    return path;
}

// The role a screen reader must be told for each kind of control: buttons,
// fields, grids, choices and labels by their kind, pictures, panels and
// lines as the layout builds them. Empty for a control of another kind.
QString expectedRole(QWidget* w)
{
    if (qobject_cast<QPushButton*>(w))
        return QStringLiteral("push button");
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
        return QStringLiteral("text");
    if (qobject_cast<QTableView*>(w))
        return QStringLiteral("table");
    if (qobject_cast<QComboBox*>(w))
        return QStringLiteral("combo box");
    if (qobject_cast<QLabel*>(w))
        return QStringLiteral("label");
    if (qobject_cast<PictureBox*>(w))
        return QStringLiteral("image");
    if (qobject_cast<QFrame*>(w) && !qobject_cast<QAbstractScrollArea*>(w))
        return QStringLiteral("panel");
    if (w->metaObject() == &QWidget::staticMetaObject)  // a line
        return QStringLiteral("separator");
    return {};
}

// Roles of what a screen reader presents as a control of its own; inside a
// table, a choice or a text it reads the parts as the control's content.
const QStringList kControlRoles = {
    QStringLiteral("push button"), QStringLiteral("text"),         QStringLiteral("table"),
    QStringLiteral("combo box"),   QStringLiteral("label"),        QStringLiteral("image"),
    QStringLiteral("check box"),   QStringLiteral("radio button"), QStringLiteral("spin button"),
    QStringLiteral("slider"),      QStringLiteral("list")};
const QStringList kComposites = {QStringLiteral("table"), QStringLiteral("combo box"), QStringLiteral("text")};

}  // namespace

class AtspiTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyControlIsNamedWithItsRole();
    void nothingOnScreenIsUnnamed();

private:
    WorkingFolder folder;
    std::unique_ptr<Shell> app;
    QHash<QString, Node> nodes;  // by path
};

void AtspiTest::initTestCase()
{
    QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "run through support/xsession.sh --atspi");
    app = startProgram();
    QVERIFY(QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000));
    openEveryWindow(*app);
    // A store's message is one of the program's windows too.
    showStoreMessage(&app->main(), QStringLiteral("macchina"), QStringLiteral("L'archivio è di sola lettura."));
    QVERIFY(QTest::qWaitFor(
        [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<QMessageBox*>(w) && w->isVisible() && w->windowHandle()
                    && w->windowHandle()->isExposed())
                    return true;
            return false;
        },
        30000));

    // The walker runs while this process answers the bus.
    QProcess walker;
    walker.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(VELMORA_ATSPI_WALKER), QString::number(QCoreApplication::applicationPid())});
    QVERIFY2(walker.waitForStarted(), "Debian's /usr/bin/python3 is missing: run tools/install-deps");
    QVERIFY(QTest::qWaitFor([&] { return walker.state() == QProcess::NotRunning; }, 120000));
    QVERIFY2(walker.exitStatus() == QProcess::NormalExit && walker.exitCode() == 0,
             walker.readAllStandardError().constData());
    const QByteArray json = walker.readAllStandardOutput();
    if (const QString copy = qEnvironmentVariable("VELMORA_ATSPI_TREE"); !copy.isEmpty()) {
        QFile file(copy);  // the tree as a screen reader saw it, to look at
        if (file.open(QIODevice::WriteOnly))
            file.write(json);
    }
    const QJsonArray tree = QJsonDocument::fromJson(json).array();
    QVERIFY(!tree.isEmpty());
    for (const QJsonValue& value : tree) {
        const QJsonObject o = value.toObject();
        QList<int> path;
        for (const QJsonValue& i : o.value(QLatin1String("path")).toArray())
            path << i.toInt();
        nodes.insert(key(path),
                     {o.value(QLatin1String("role")).toString(), o.value(QLatin1String("name")).toString(),
                      o.value(QLatin1String("description")).toString(), o.value(QLatin1String("showing")).toBool()});
    }
}

void AtspiTest::cleanupTestCase()
{
    app.reset();
    settle();
}

// Each control on screen, found where Qt put it in the tree: its role, a
// name, and its description where it has one.
void AtspiTest::everyControlIsNamedWithItsRole()
{
    QStringList faults;
    int checked = 0;
    for (const QString& name : app->windows().names()) {
        QWidget* window = testkit::window(name);
        QVERIFY2(window && window->isVisible(), qPrintable(name + QStringLiteral(" is not shown")));
        const Node top = nodes.value(key(accessiblePath(window)));
        const QString role = name == QLatin1String("Eingang") ? QStringLiteral("frame") : QStringLiteral("dialog");
        if (top.name != window->windowTitle() || top.role != role)
            faults << QStringLiteral("%1: the window is the %2 \"%3\" on the bus").arg(name, top.role, top.name);
        for (QWidget* w : controlsOf(window)) {
            if (!w->isVisible())
                continue;
            const QString where = name + QLatin1Char('/') + w->objectName();
            const auto found = nodes.constFind(key(accessiblePath(w)));
            if (found == nodes.constEnd()) {
                faults << where + QStringLiteral(": not on the bus");
                continue;
            }
            ++checked;
            const QString role = expectedRole(w);
            if (!role.isEmpty() && found->role != role)
                faults << QStringLiteral("%1: role %2, not %3").arg(where, found->role, role);
            if (found->name.trimmed().isEmpty() && found->role != QLatin1String("separator"))
                faults << where + QStringLiteral(": no name");
            const QString description =
                w->accessibleDescription().isEmpty() ? w->toolTip() : w->accessibleDescription();
            if (found->description != description)
                faults << QStringLiteral("%1: described as \"%2\", not \"%3\"")
                              .arg(where, found->description, description);
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    QVERIFY(checked > 100);  // every window's controls were found on the bus
}

// Whatever else is on screen, Qt's own parts and the store's message
// included: a screen reader finds nothing it must present without a name.
void AtspiTest::nothingOnScreenIsUnnamed()
{
    QStringList faults;
    for (auto n = nodes.constBegin(); n != nodes.constEnd(); ++n) {
        if (!n->showing || !kControlRoles.contains(n->role) || !n->name.trimmed().isEmpty())
            continue;
        // Inside a composite control, the parts are its content.
        bool inside = false;
        QStringList path = n.key().split(QLatin1Char('/'));
        while (!inside && path.size() > 1) {
            path.removeLast();
            inside = kComposites.contains(nodes.value(path.join(QLatin1Char('/'))).role);
        }
        if (!inside)
            faults << QStringLiteral("%1 at %2 has no name").arg(n->role, n.key());
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

QTEST_MAIN(AtspiTest)
#include "tst_atspi.moc"
