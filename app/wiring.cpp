#include "app/wiring.h"

#include "app/memory.h"
#include "bending/bending.h"
#include "helix/helix.h"
#include "learn/learning.h"
#include "print/print.h"
#include "setup/setup.h"
#include "shell/app.h"
#include "shell/desktop.h"
#include "shell/form.h"

#include <QApplication>
void installParts(App& app)
{
    installSetup(app);
    // Each piece the correction measures from a typed reading goes into the
    // journal of pieces, which learns the set-up's springback from it.
    installBending(app,
                   [&app](double netReading, double radiusReached) { recordPiece(app, netReading, radiusReached); });
    installHelix(app);
    installPrint(app);
    installLearning(app);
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
                                   QStringLiteral("Eingang")});
}

void setUpToolkit()
{
    QApplication::setStyle(QStringLiteral("Fusion"));
    loadQtTranslations();  // the printer dialog and context menus in the operator's language
}
