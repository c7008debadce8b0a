#include "shell/windows.h"

#include "core/steps.h"
#include "shell/form.h"

#include <QShortcut>

void Windows::define(const QString& name, Factory factory) { factories_.insert(name, std::move(factory)); }

Form* Windows::get(const QString& name)
{
    if (Form* w = open_.value(name))
        return w;
    const Factory factory = factories_.value(name);
    if (!factory) {
        qWarning("no window %s", qPrintable(name));
        failStep();
    }
    Form* w = factory();
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    // F1 anywhere in the window, whichever control has the focus.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), w);
    QObject::connect(help, &QShortcut::activated, w, [this, name] {
        if (help_)
            help_(name);
    });
    open_.insert(name, w);
    return w;
}

Form* Windows::open(const QString& name)
{
    Form* w = get(name);
    w->present();
    return w;
}

bool Windows::isOpen(const QString& name) const { return !open_.value(name).isNull(); }

void Windows::close(const QString& name)
{
    QPointer<Form> w = open_.take(name);
    if (!w)
        return;
    w->closeByProgram();
    // A discarded window no longer answers to its name, even while a handler
    // of its own is still running and its deletion waits for that to end.
    w->setObjectName(QString());
    w->deleteLater();
}

void Windows::closeAll()
{
    Steps step;
    for (const QString& name : std::as_const(closingOrder_))
        step([&] { close(name); });
}

Windows::~Windows()
{
    for (const QPointer<Form>& w : std::as_const(open_))
        delete w.data();
}
