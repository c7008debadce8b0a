#include "helix/helix.h"

#include "core/steps.h"
#include "helix/helixwindow.h"
#include "shell/app.h"
#include "shell/form.h"

void installHelix(App& app)
{
    app.windows().define(QStringLiteral("FRMWENDEL"), [&app] { return new HelixWindow(app); });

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
