#include "helix/helix.h"

#include "core/steps.h"
#include "helix/helixwindow.h"
#include "shell/form.h"
#include "shell/jobfields.h"
#include "shell/shell.h"

namespace {

// The helix's figures on the main window, each with its label.
const std::pair<const char*, const char*> kFigures[] = {
    {jobfield::kRotation, jobfield::kRotationLabel},
    {jobfield::kRotationLength, jobfield::kRotationLengthLabel},
    {jobfield::kPipeLength, jobfield::kPipeLengthLabel},
};

// The helix's figures stay on the main window after another bending radius
// took the place of the one the helix handed over (the print sheet reads
// them, and they show what the helix was), but greyed, with a tooltip that
// names the radius they belong to, until the next hand-over or the radius
// they belong to again.
void markHelixFigures(Shell& shell)
{
    Form& main = shell.main();
    std::optional<HelixHandOver> last;
    if (shell.windows().isOpen(QStringLiteral("FRMWENDEL")))
        last = shell.windows().get<HelixWindow>(QStringLiteral("FRMWENDEL"))->handedOver();
    bool shown = false;
    for (const auto& [figure, label] : kFigures)
        shown = shown || !main.text(figure).isEmpty();
    const bool earlier = last && shown && main.text(jobfield::kRadius) != last->bendingRadius;
    const QString tip =
        earlier ? QStringLiteral("valore dell'elicoide per il raggio di curvatura %1 mm, non per quello attuale")
                      .arg(last->bendingRadius)
                : QString();
    Steps step;
    for (const auto& [figure, label] : kFigures)
        for (const char* name : {figure, label})
            step([&, name = name] {
                main.setTextColour(name, earlier ? QColor(110, 110, 110) : QColor());
                main.control(name)->setToolTip(tip);
            });
}

}  // namespace

void installHelix(Shell& shell, std::function<void()> handedOver)
{
    shell.windows().define(QStringLiteral("FRMWENDEL"), [&shell, handedOver] {
        return new HelixWindow(shell, [&shell, handedOver] {
            markHelixFigures(shell);
            if (handedOver)
                handedOver();
        });
    });
    for (const char* name : {jobfield::kRadius, jobfield::kRotation, jobfield::kRotationLength, jobfield::kPipeLength})
        QObject::connect(shell.main().field(name), &QLineEdit::textChanged, &shell.main(),
                         [&shell] { markHelixFigures(shell); });

    // "calcolo elicoide": after the base-data check, opens the helix window,
    // or brings it forward with the texts of its last use.
    Form& main = shell.main();
    QObject::connect(main.button("wendel"), &QPushButton::clicked, &main, [&shell] {
        if (!baseDataCheck(shell))
            return;
        Steps step;
        step([&] { shell.windows().open(QStringLiteral("FRMWENDEL")); });
    });
}

QString helixRadius(Shell& shell) { return shell.windows().get(QStringLiteral("FRMWENDEL"))->text("R"); }

void closeHelixWindow(Shell& shell) { shell.windows().close(QStringLiteral("FRMWENDEL")); }

std::optional<HelixHandOver> handedOverHelix(Shell& shell)
{
    if (!shell.windows().isOpen(QStringLiteral("FRMWENDEL")))
        return std::nullopt;
    const std::optional<HelixHandOver> helix =
        shell.windows().get<HelixWindow>(QStringLiteral("FRMWENDEL"))->handedOver();
    if (!helix || shell.main().text(jobfield::kRadius) != helix->bendingRadius)
        return std::nullopt;
    return helix;
}
