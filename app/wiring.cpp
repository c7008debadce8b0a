#include "app/wiring.h"

#include "app/laterstarts.h"
#include "arc/arc.h"
#include "bending/bending.h"
#include "drawing/jobdrawing.h"
#include "guide/guide.h"
#include "helix/helix.h"
#include "learn/learning.h"
#include "plan/plan.h"
#include "print/print.h"
#include "setup/setup.h"
#include "shell/desktop.h"
#include "shell/firstframe.h"
#include "shell/form.h"
#include "shell/jobfields.h"
#include "shell/shell.h"
#include "workshopui/workshop.h"

#include <QApplication>
#include <QLineEdit>

namespace {

// The bending plan reads the job's base data, asks the learning for the
// set-up's springback and records the arcs measured as the correction
// records its pieces.
PlanLinks planLinks(Shell& shell)
{
    static const char* const baseData[] = {jobfield::kMaterial, jobfield::kSpan, jobfield::kRoll, jobfield::kChord,
                                           jobfield::kThickness};
    PlanLinks links;
    links.job = [&shell] {
        Form& main = shell.main();
        PlanInputs in;
        in.material = main.text(jobfield::kMaterial);
        in.span = main.text(jobfield::kSpan);
        in.roll = main.text(jobfield::kRoll);
        in.chord = main.text(jobfield::kChord);
        in.thickness = main.text(jobfield::kThickness);
        return in;
    };
    links.jobChanged = [&shell](QObject* receiver, std::function<void()> changed) {
        for (const char* name : baseData)
            QObject::connect(shell.main().field(name), &QLineEdit::textChanged, receiver, changed);
    };
    links.estimate = [&shell](QObject* receiver, EstimateAnswer done) { askEstimate(shell, receiver, done); };
    links.estimateChanged = [&shell](QObject* receiver, std::function<void()> changed) {
        whenEstimateMayChange(shell, receiver, changed);
    };
    links.record = [&shell](const PlanPiece& piece) {
        recordPiece(shell,
                    MeasuredBend{piece.netReading, piece.radiusReached, piece.target, piece.setting, piece.correction});
    };
    return links;
}

}  // namespace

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
    // The bending plan of a part of several arcs, beside the arc calculator.
    installPlan(shell, planLinks(shell));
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
                                     QStringLiteral("frmarco"), QStringLiteral("frmpiano"), QStringLiteral("frmguida"),
                                     QStringLiteral("Eingang")});
}

void takeFiles(Shell& shell, const std::optional<QString>& startFile)
{
    takeLaterStarts(&shell.main(), [&shell](const QString& file) { openPlanFile(shell, file); });
    if (startFile)
        openPlanFile(shell, *startFile);
}

void setUpToolkit()
{
    QApplication::setStyle(QStringLiteral("Fusion"));
    useWindowFontFamily();
    loadQtTranslations();  // the printer dialog and context menus in the operator's language
}
