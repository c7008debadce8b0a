#include "print.h"

#include "core/steps.h"
#include "printsheet.h"
#include "shell/app.h"
#include "shell/form.h"

void installPrint(App& app, PageNotesSource notes)
{
    app.windows().define(QStringLiteral("frmdruck"), [&app, notes] { return new PrintSheet(app, notes); });

    // "stampare": opens the sheet, whose order field takes the focus and so
    // fills the sheet. The focus arrives once the window is active, which may
    // be after this handler: the sheet is filled as it opens all the same.
    // A sheet already open is only brought to the front, its focus where the
    // operator left it.
    QObject::connect(app.main().button("Command2"), &QPushButton::clicked, [&app] {
        const QString name = QStringLiteral("frmdruck");
        const bool opening = !app.windows().isOpen(name);
        Steps step;
        step([&] { app.windows().open(name); });
        if (opening) {
            step([&] { app.windows().get(name)->giveFocus("auftrag"); });
            step([&] { app.windows().get<PrintSheet>(name)->fillFromJob(); });
        }
    });
}
