// The program's application object, with the one guard every event goes
// through.
//
// A fault of the program that escapes a handler (an exception that no step
// caught: a value out of range in a paint event, a control name a window
// does not have) would end the program, and with it the operator's job.
// The guard catches it where the event loop delivers the event: that event
// is abandoned, the fault is told, and the program goes on with the next
// event.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <functional>

class Application : public QApplication {
public:
    Application(int& argc, char** argv);

    // How a fault is told to the operator, with what it was; until a teller
    // is set, and always also on standard error, as a warning. The teller
    // runs once the event that failed is over, and a fault that repeats (a
    // window that fails each time it is painted) is told once a while.
    void setFaultTeller(std::function<void(const QString& what)> tell) { tell_ = std::move(tell); }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void tell(const QString& what);

    std::function<void(const QString&)> tell_;
    QString lastTold_;
    QElapsedTimer sinceTold_;
};

// What the operator is told of a fault, in the notice window.
QString faultNotice(const QString& what);
