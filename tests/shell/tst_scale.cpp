// Every control within reach at a large scale factor: at Qt scale factor 2 on
// a 1280x1024 screen (640x512 in the program's own units) under openbox,
// every window lies inside the work area, and each of its controls can be
// brought into view, by Tab for those that take the focus. Run by
// support/xsession.sh --scale 2.
#include "support/testkit.h"

#include "shell/desktop.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>

using namespace testkit;

namespace {

// The part of the window that shows its layout, on the screen: the window
// less the scroll bars it shows.
QRect viewOf(QWidget* window)
{
    QRect view = window->rect();
    for (QScrollBar* bar : window->findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly)) {
        if (!bar->isVisible())
            continue;
        if (bar->orientation() == Qt::Vertical)
            view.setRight(bar->x() - 1);
        else
            view.setBottom(bar->y() - 1);
    }
    return QRect(window->mapToGlobal(view.topLeft()), view.size());
}

// Whether as much of the control shows as the view can hold.
QString shownWhole(QWidget* control, const QRect& view)
{
    const QRect place(control->mapToGlobal(QPoint(0, 0)), control->size());
    const QRect seen = place & view;
    if (seen.width() < std::min(place.width(), view.width()) || seen.height() < std::min(place.height(), view.height()))
        return QStringLiteral("%1 at %2,%3 %4x%5 shows %6x%7 in the view %8,%9 %10x%11")
            .arg(control->objectName())
            .arg(place.x())
            .arg(place.y())
            .arg(place.width())
            .arg(place.height())
            .arg(seen.width())
            .arg(seen.height())
            .arg(view.x())
            .arg(view.y())
            .arg(view.width())
            .arg(view.height());
    return {};
}

}  // namespace

class ScaleTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyWindowFitsTheWorkArea();
    void everyControlComesIntoView();
    void tabBringsEachControlIntoView();

private:
    WorkingFolder folder;
    std::unique_ptr<Shell> app;
};

void ScaleTest::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QScreen* screen = QGuiApplication::primaryScreen();
    QCOMPARE(screen->devicePixelRatio(), 2.0);
    QCOMPARE(screen->geometry().size(), QSize(640, 512));
    app = startProgram();
    openEveryWindow(*app);
    // Each window shows every control it may show during a job.
    for (const QString& name : app->windows().names())
        for (QWidget* w : controlsOf(window(name)))
            w->setVisible(true);
    // Once the window manager has framed every window shown and the windows
    // have taken their places in the frames: their frames stay as they are
    // over three looks a tenth of a second apart.
    QList<QRect> last;
    int same = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            QList<QRect> frames;
            bool framed = true;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible()) {
                    framed = framed && w->frameGeometry() != w->geometry();
                    frames << w->frameGeometry();
                }
            same = framed && frames == last ? same + 1 : 0;
            last = frames;
            if (same < 3)
                QTest::qWait(100);
            return same >= 3;
        },
        30000));
}

void ScaleTest::cleanupTestCase()
{
    app.reset();
    settle();
}

void ScaleTest::everyWindowFitsTheWorkArea()
{
    QStringList faults;
    for (const QString& name : app->windows().names()) {
        QWidget* w = window(name);
        QVERIFY2(w && w->isVisible(), qPrintable(name));
        const QRect frame = w->frameGeometry();
        if (!workArea(w).contains(frame))
            faults << QStringLiteral("%1: %2,%3 %4x%5 (client %6,%7 %8x%9)")
                          .arg(name)
                          .arg(frame.x())
                          .arg(frame.y())
                          .arg(frame.width())
                          .arg(frame.height())
                          .arg(w->geometry().x())
                          .arg(w->geometry().y())
                          .arg(w->geometry().width())
                          .arg(w->geometry().height());
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// Each control, one after the other, scrolled to as the window scrolls to a
// control that takes the focus.
void ScaleTest::everyControlComesIntoView()
{
    QStringList faults;
    for (const QString& name : app->windows().names()) {
        auto* form = qobject_cast<Form*>(window(name));
        QVERIFY(form);
        const QRect view = viewOf(form) & workArea(form);
        for (QWidget* control : controlsOf(form)) {
            form->bringIntoView(control);
            if (const QString fault = shownWhole(control, view); !fault.isEmpty())
                faults << name + QStringLiteral(": ") + fault;
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// The operator at the keyboard: Tab through each window, and each control
// that takes the focus shows.
void ScaleTest::tabBringsEachControlIntoView()
{
    QStringList faults;
    for (const QString& name : app->windows().names()) {
        QWidget* form = window(name);
        // The window manager may refuse a request made while it still
        // settles the windows opened before: asked again until it is active.
        QElapsedTimer asked;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         if (form->isActiveWindow())
                             return true;
                         if (!asked.isValid() || asked.elapsed() > 500) {
                             form->activateWindow();
                             form->raise();
                             asked.start();
                         }
                         return false;
                     },
                     30000),
                 qPrintable(name));
        QWidget* first = QApplication::focusWidget();
        if (!first || first->window() != form) {
            QTest::keyClick(form, Qt::Key_Tab);
            first = QApplication::focusWidget();
        }
        QVERIFY2(first && first->window() == form, qPrintable(name));
        QWidget* focused = first;
        do {
            const QRect view = viewOf(form) & workArea(form);
            if (const QString fault = shownWhole(focused, view); !fault.isEmpty())
                faults << name + QStringLiteral(" (Tab): ") + fault;
            QWidget* left = focused;
            QTest::keyClick(focused, Qt::Key_Tab);
            focused = QApplication::focusWidget();
            if (focused == left)  // a control that keeps Tab for itself
                break;
        } while (focused && focused != first && focused->window() == form);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

QTEST_MAIN(ScaleTest)
#include "tst_scale.moc"
