/*
 * Wraps the delivery of events so that an exception ends only the event it came from. Control goes
 * from the catch in notify to tell, which logs a warning and queues the call to the teller.
 */
#include "shell/application.h"

#include "core/steps.h"

#include <QMetaObject>
#include <QPointer>
#include <exception>

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const StepFailure&) {
        tell(QStringLiteral("un valore non si può calcolare o mostrare"));
    } catch (const std::exception& e) {
        tell(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        tell(QStringLiteral("errore sconosciuto"));
    }
    return false;
}

void Application::tell(const QString& what)
{
    qWarning("velmora: fault in a handler, event abandoned: %s", qPrintable(what));
    // Repeats do not restart the timer: a fault recurring every second is told at 0 s and again at
    // 10 s. Only the last text is remembered, so two alternating faults are both told each time.
    if (what == lastTold_ && sinceTold_.isValid() && sinceTold_.elapsed() < 10000)
        return;
    lastTold_ = what;
    sinceTold_.start();
    if (!tell_)
        return;
    // Once the event that failed is over: not inside a paint, nor inside
    // the handler that was abandoned.
    QMetaObject::invokeMethod(
        this,
        [this, what] {
            // The teller may have been replaced or cleared between queueing and this call.
            if (tell_)
                tell_(what);
        },
        Qt::QueuedConnection);
}

QString faultNotice(const QString& what)
{
    return QStringLiteral("Errore del programma (%1): l'operazione è stata interrotta, il programma continua.")
        .arg(what);
}
