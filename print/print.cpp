#include "print.h"

#include "printsheet.h"
#include "shell/app.h"
#include "shell/form.h"
#include "shell/steps.h"

void installPrint(App& app)
{
    app.windows().define(QStringLiteral("frmdruck"), [&app] { return new PrintSheet(app); });

    // "stampare": opens the sheet, whose order field takes the focus and so
    // fills the sheet.
    QObject::connect(app.main().button("Command2"), &QPushButton::clicked, [&app] {
        Steps step;
        step([&] { app.windows().open(QStringLiteral("frmdruck")); });
        step([&] { app.windows().get(QStringLiteral("frmdruck"))->field("auftrag")->setFocus(Qt::OtherFocusReason); });
    });
}
