#include "app/wiring.h"

#include "arc/arc.h"
#include "bending/bending.h"
#include "drawing/jobdrawing.h"
#include "guide/guide.h"
#include "helix/helix.h"
#include "learn/learning.h"
#include "print/print.h"
#include "setup/setup.h"
#include "shell/desktop.h"
#include "shell/firstframe.h"
#include "shell/form.h"
#include "shell/shell.h"
#include "workshopui/workshop.h"

#include <QApplication>
void installParts(Shell& shell)
{
    installSetup(shell);
    // Each piece the correction measures from a typed reading goes into the
    // journal of pieces, which learns the set-up's springback from it.
    installBending(
        shell, [&shell](double netReading, double radiusReached) { recordPiece(shell, netReading, radiusReached); });
    // The drawing follows a helix handed over and the arc calculator.
    installHelix(shell, [&shell] { redrawDrawing(shell); });
    // The printed page carries the material grade and the setting the
    // learning suggests. (The section joins them once the set-up knows it.)
    installPrint(shell, [&shell] {
        const JobAdvice advice = jobAdvice(shell);
        return PageNotes{advice.grade, {}, advice.setting, advice.expectedRadius};
    });
    installLearning(shell);
    installArc(shell, [&shell] { redrawDrawing(shell); });
    installDrawing(shell);
    // The manual: "guida" opens its contents, F1 in any window that
    // window's section.
    installGuide(shell);
    shell.windows().setHelp([&shell](const QString& window) { showGuideFor(shell, window); });
    // A station of a workshop shares the stores' records and the measured
    // pieces through its server; pieces it brings in reach the learning.
    installWorkshop(shell, [&shell] { journalOf(shell).changedElsewhere(); });
    // "NUOVO" also discards the helix window with its texts.
    shell.addNewJobStep([&shell] { closeHelixWindow(shell); });
    // Once the main window has been painted, the work every first store
    // dialog would do is done, a dialog at a time, with memory at hand for
    // its pictures, so that it opens as quick as the next ones.
    shell.afterFirstFrame(keepMemoryAtHand);
    for (const std::function<void()>& task : recordStoreWarmUp())
        shell.afterFirstFrame(task);
    // "fine" closes the windows in this order; the main window is the last,
    // and the program ends with it.
    shell.windows().setClosingOrder({QStringLiteral("frmm"), QStringLiteral("frmmas"), QStringLiteral("frmrol"),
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
