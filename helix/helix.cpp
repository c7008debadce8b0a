#include "helix/helix.h"

#include "core/steps.h"
#include "helix/helixwindow.h"
#include "shell/form.h"
#include "shell/jobfields.h"
#include "shell/shell.h"

void installHelix(Shell& shell, std::function<void()> handedOver)
{
    shell.windows().define(QStringLiteral("FRMWENDEL"),
                           [&shell, handedOver] { return new HelixWindow(shell, handedOver); });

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
