#include "print.h"

#include "core/steps.h"
#include "printsheet.h"
#include "shell/form.h"
#include "shell/shell.h"

void installPrint(Shell& shell, PageNotesSource notes)
{
    shell.windows().define(QStringLiteral("frmdruck"), [&shell, notes] { return new PrintSheet(shell, notes); });

    // "stampare": opens the sheet, whose order field takes the focus and so
    // fills the sheet. The focus arrives once the window is active, which may
    // be after this handler: the sheet is filled as it opens all the same.
    // A sheet already open is only brought to the front, its focus where the
    // operator left it.
    QObject::connect(shell.main().button("Command2"), &QPushButton::clicked, [&shell] {
        const QString name = QStringLiteral("frmdruck");
        const bool opening = !shell.windows().isOpen(name);
        Steps step;
        step([&] { shell.windows().open(name); });
        if (opening) {
            step([&] { shell.windows().get(name)->giveFocus("auftrag"); });
            step([&] { shell.windows().get<PrintSheet>(name)->fillFromJob(); });
        }
    });
}
