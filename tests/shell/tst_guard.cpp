// The guard of the program's event loop: a fault that escapes a handler (a
// paint event, a click) abandons that event only; it is told once the event
// is over, a fault that repeats is told once a while, and the program goes
// on handling events. The test runs on the program's own application object.
#include "core/steps.h"
#include "shell/application.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <stdexcept>

namespace {

// A window whose painting fails as a value out of range would fail it.
class FailingPaint : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { failStep(); }
};

}  // namespace

class GuardTest : public QObject {
    Q_OBJECT
private slots:
    void faultInAHandlerIsToldAndTheProgramGoesOn();
    void faultThatRepeatsIsToldOnce();
};

void GuardTest::faultInAHandlerIsToldAndTheProgramGoesOn()
{
    auto* app = static_cast<Application*>(QCoreApplication::instance());
    QStringList told;
    bool tellingInsideTheHandler = false, inHandler = false;
    app->setFaultTeller([&](const QString& what) {
        tellingInsideTheHandler = tellingInsideTheHandler || inHandler;
        told << what;
    });
    QPushButton button(QStringLiteral("prova"));
    int clicks = 0;
    connect(&button, &QPushButton::clicked, this, [&] {
        ++clicks;
        inHandler = true;
        const struct Leave {
            bool& flag;
            ~Leave() { flag = false; }
        } leave{inHandler};
        if (clicks == 1)
            throw std::logic_error("no control txtnulla");
    });
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks, 1);
    QTRY_COMPARE(told, QStringList{QStringLiteral("no control txtnulla")});
    QVERIFY(!tellingInsideTheHandler);
    // The next click is handled as usual, and so are timers.
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks, 2);
    bool timerRan = false;
    QTimer::singleShot(0, this, [&] { timerRan = true; });
    QTRY_VERIFY(timerRan);
    QCOMPARE(told.size(), 1);
    QVERIFY(faultNotice(told.first()).contains(QStringLiteral("il programma continua")));
}

void GuardTest::faultThatRepeatsIsToldOnce()
{
    auto* app = static_cast<Application*>(QCoreApplication::instance());
    int told = 0;
    app->setFaultTeller([&](const QString&) { ++told; });
    FailingPaint window;
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (int i = 0; i < 5; ++i) {
        window.repaint();
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE(told, 1);
    QTest::qWait(100);
    QCOMPARE(told, 1);
    QVERIFY(window.isVisible());
}

int main(int argc, char** argv)
{
    Application application(argc, argv);
    GuardTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_guard.moc"
