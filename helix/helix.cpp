/*
 * Registers the helix window under one name, by which the button handler opens it and the other
 * functions read or close it.
 */
#include "helix/helix.h"

#include "core/steps.h"
#include "helix/helixwindow.h"
#include "shell/app.h"
#include "shell/form.h"

void installHelix(App& app, std::function<void()> handedOver)
{
    // handedOver is captured by copy because the window is created after this function has
    // returned.
    app.windows().define(QStringLiteral("FRMWENDEL"), [&app, handedOver] { return new HelixWindow(app, handedOver); });

    // "calcolo elicoide": after the base-data check, opens the helix window,
    // or brings it forward with the texts of its last use.
    Form& main = app.main();
    QObject::connect(main.button("wendel"), &QPushButton::clicked, &main, [&app] {
        if (!baseDataCheck(app))
            return;
        Steps step;
        step([&] { app.windows().open(QStringLiteral("FRMWENDEL")); });
    });
}

QString helixRadius(App& app) { return app.windows().get(QStringLiteral("FRMWENDEL"))->text("R"); }

void closeHelixWindow(App& app) { app.windows().close(QStringLiteral("FRMWENDEL")); }

std::optional<HelixHandOver> handedOverHelix(App& app)
{
    // Must come before get, which would create a hidden window; the drawing asks this at every
    // repaint.
    if (!app.windows().isOpen(QStringLiteral("FRMWENDEL")))
        return std::nullopt;
    const std::optional<HelixHandOver> helix =
        app.windows().get<HelixWindow>(QStringLiteral("FRMWENDEL"))->handedOver();
    // Compared as text, not as numbers: after a hand-over of 500, typing 500.0 drops the helix.
    if (!helix || app.main().text("txtradius") != helix->bendingRadius)
        return std::nullopt;
    return helix;
}
