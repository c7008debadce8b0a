/*
 * Puts the arc calculator's button on the main window, defines how its window is built, and keeps
 * the job's last arc apart from that window. The arc lives in an ArcJob owned by the main form,
 * which lastArc finds by object name, so installArc must run first. arcOnScreen asks the window
 * itself, so it gives nothing once that is closed while lastArc may still hold an arc.
 */
#include "arc/arc.h"

#include "arc/arcart.h"
#include "arc/arcwindow.h"
#include "core/steps.h"
#include "shell/form.h"
#include "shell/shell.h"

namespace {

const QString kWindow = QStringLiteral("frmarco");

// In the main window's free area, below "NUOVO".
const std::vector<Control> kButton = {
    {Kind::Button, "arco", QStringLiteral("arco e taglio"), 8040, 5400, 1575, 1100, "bg=window tab=0", "",
     QStringLiteral("angolo, sviluppo, corda e freccia di un arco e lunghezza di taglio della barra")},
};

// The arc calculator's part of the job, kept by the main window.
class ArcJob : public QObject {
public:
    ArcJob(std::function<void()> changed, QObject* parent) : QObject(parent), changed_(std::move(changed))
    {
        setObjectName(QStringLiteral("arcJob"));
    }
    void changed() const
    {
        // installArc's default callback is empty, and calling an empty std::function throws.
        if (changed_)
            changed_();
    }
    std::optional<ArcResult> last;

private:
    std::function<void()> changed_;
};

ArcJob& jobOf(Shell& shell)
{
    auto* job = shell.main().findChild<ArcJob*>(QStringLiteral("arcJob"), Qt::FindDirectChildrenOnly);
    if (!job)
        failStep();
    return *job;
}

}  // namespace

void installArc(Shell& shell, std::function<void()> changed)
{
    Form& main = shell.main();
    main.addControls(kButton);
    main.setPicture("arco", arcButtonArt());
    auto* job = new ArcJob(std::move(changed), &main);

    shell.windows().define(kWindow, [&shell, job] {
        auto* window = new ArcWindow(
            shell,
            [job](const std::optional<ArcResult>& arc) {
                // Stored before the notice, so a listener that calls lastArc reads the new value;
                // an empty result replaces an earlier arc too.
                job->last = arc;
                job->changed();
            },
            [job] { job->changed(); });
        QObject::connect(window, &QObject::destroyed, job, [job] { job->changed(); });
        return window;
    });
    // "arco e taglio": opens the calculator, or brings it forward as it was.
    QObject::connect(main.button("arco"), &QPushButton::clicked, &main, [&shell, job] {
        // Asked before open(), which would make the answer true; a click that only brings the
        // window forward sends no notice from here.
        const bool opening = !shell.windows().isOpen(kWindow);
        Steps step;
        step([&] { shell.windows().open(kWindow); });
        if (opening)
            job->changed();
    });
    // A new job forgets the arc of the last one.
    shell.addNewJobStep([job] {
        job->last.reset();
        job->changed();
    });
}

std::optional<ArcResult> arcOnScreen(Shell& shell)
{
    if (!shell.windows().isOpen(kWindow))
        return std::nullopt;
    auto* window = shell.windows().get<ArcWindow>(kWindow);
    // A window that is open but hidden counts as showing no arc.
    if (!window->isVisible())
        return std::nullopt;
    return window->shownArc();
}

std::optional<ArcResult> lastArc(Shell& shell)
{
    std::optional<ArcResult> arc;
    Steps step;
    step([&] { arc = jobOf(shell).last; });
    return arc;
}
