#include "app/wiring.h"

#include "app/memory.h"
#include "arc/arc.h"
#include "bending/bending.h"
#include "drawing/jobdrawing.h"
#include "guide/guide.h"
#include "helix/helix.h"
#include "learn/learning.h"
#include "print/print.h"
#include "setup/setup.h"
#include "shell/app.h"
#include "shell/desktop.h"
#include "shell/form.h"
#include "workshop/workshop.h"

#include <QApplication>
void installParts(App& app)
{
    installSetup(app);
    // Each piece the correction measures from a typed reading goes into the
    // journal of pieces, which learns the set-up's springback from it.
    installBending(app,
                   [&app](double netReading, double radiusReached) { recordPiece(app, netReading, radiusReached); });
    // The drawing follows a helix handed over and the arc calculator.
    installHelix(app, [&app] { redrawDrawing(app); });
    // The printed page carries the material grade and the setting the
    // learning suggests. (The section joins them once the set-up knows it.)
    installPrint(app, [&app] {
        const JobAdvice advice = jobAdvice(app);
        return PageNotes{advice.grade, {}, advice.setting, advice.expectedRadius};
    });
    installLearning(app);
    installArc(app, [&app] { redrawDrawing(app); });
    installDrawing(app);
    // The manual: "guida" opens its contents, F1 in any window that
    // window's section.
    installGuide(app);
    app.windows().setHelp([&app](const QString& window) { showGuideFor(app, window); });
    // A station of a workshop shares the stores' records and the measured
    // pieces through its server; pieces it brings in reach the learning.
    installWorkshop(app, [&app] { journalOf(app).changedElsewhere(); });
    // "NUOVO" also discards the helix window with its texts.
    app.addNewJobStep([&app] { closeHelixWindow(app); });
    // Once the main window has been painted, the work every first store
    // dialog would do is done, a dialog at a time, with memory at hand for
    // its pictures, so that it opens as quick as the next ones.
    app.afterFirstFrame(keepMemoryAtHand);
    for (const std::function<void()>& task : recordStoreWarmUp())
        app.afterFirstFrame(task);
    // "fine" closes the windows in this order; the main window is the last,
    // and the program ends with it.
    app.windows().setClosingOrder({QStringLiteral("frmm"), QStringLiteral("frmmas"), QStringLiteral("frmrol"),
                                   QStringLiteral("frmwkz"), QStringLiteral("frmradius"), QStringLiteral("FRMWENDEL"),
                                   QStringLiteral("hinweis"), QStringLiteral("frmdruck"), QStringLiteral("frmpezzi"),
                                   QStringLiteral("frmarco"), QStringLiteral("frmguida"), QStringLiteral("Eingang")});
}

void setUpToolkit()
{
    QApplication::setStyle(QStringLiteral("Fusion"));
    useWindowFontFamily();
    loadQtTranslations();  // the printer dialog and context menus in the operator's language
}
