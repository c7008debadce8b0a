#include "shell/shell.h"

#include "core/steps.h"
#include "shell/form.h"
#include "shell/jobfields.h"
#include "shell/mainwindow.h"
#include "shell/noticewindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <deque>

// The tasks that wait for the main window's first frame. The first paint of
// the window starts them: a zero timer started then fires once the painted
// frame has been handed to the display, and runs one task; while tasks are
// left it starts again, so that the events that came meanwhile (a click, a
// key) are handled between two tasks. A window that is never painted
// (started minimised) starts them after a second all the same.
class StartupWork : public QObject {
public:
    explicit StartupWork(QWidget* window) : QObject(window)
    {
        window->installEventFilter(this);
        next_.setSingleShot(true);
        connect(&next_, &QTimer::timeout, this, [this] { runNext(); });
        next_.start(1000);
    }

    void add(std::function<void()> task)
    {
        tasks_.push_back(std::move(task));
        if (begun_ && !next_.isActive())
            next_.start(0);
    }
    bool done() const { return begun_ && tasks_.empty(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !begun_) {
            watched->removeEventFilter(this);
            next_.start(0);
        }
        return false;
    }

private:
    void runNext()
    {
        if (!begun_) {
            begun_ = true;
            parent()->removeEventFilter(this);
        }
        if (tasks_.empty())
            return;
        const std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        task();
        if (!tasks_.empty() && !next_.isActive())
            next_.start(0);
    }

    std::deque<std::function<void()>> tasks_;
    QTimer next_;
    bool begun_ = false;
};

Shell::Shell()
{
    windows_.define(QStringLiteral("Eingang"), [this] { return new MainWindow(*this); });
    windows_.define(QStringLiteral("hinweis"), [this] { return new NoticeWindow(*this); });
}

Form& Shell::main() { return *windows_.get(QStringLiteral("Eingang")); }

void Shell::afterFirstFrame(std::function<void()> task)
{
    if (!startup_)
        startup_ = new StartupWork(&main());
    startup_->add(std::move(task));
}

bool Shell::startupDone() const { return !startup_ || startup_->done(); }

void Shell::end()
{
    if (ending_)
        ending_();
    else
        QCoreApplication::exit(0);
}

void endAtOnce()
{
    std::fflush(nullptr);
    std::_Exit(0);
}

void Shell::start()
{
    Form& window = main();
    window.present();
    window.button("material")->setFocus(Qt::OtherFocusReason);
}

void showNotice(Shell& shell, const QString& text, QWidget* over)
{
    Steps step;
    step([&] {
        shell.windows().get<NoticeWindow>(QStringLiteral("hinweis"))->belongTo(over);
        shell.windows().open(QStringLiteral("hinweis"));
    });
    step([&] { shell.windows().get(QStringLiteral("hinweis"))->setText("hinweis", text); });
}

bool baseDataCheck(Shell& shell)
{
    struct Required {
        const char* field;
        const char* notice;
    };
    static const Required required[] = {
        {jobfield::kMaterial, "Prego, indicare dati materiale!"},
        {jobfield::kSpan, "Prego indicare macchina!"},
        {jobfield::kRoll, "Prego indicare rulli!"},
    };
    Steps step;
    for (const Required& r : required) {
        if (step.test([&] { return !(readNumber(shell.main().text(r.field)) > Real(0)); })) {
            showNotice(shell, QString::fromUtf8(r.notice));
            return false;
        }
    }
    return true;
}

bool arcMeterCheck(Shell& shell)
{
    Steps step;
    if (step.test([&] { return !shell.main().isShown(jobfield::kChordLabel); })) {
        showNotice(shell, QStringLiteral("Prego indicare archimetro!"));
        return false;
    }
    return true;
}
