#include "bending/radiusdialog.h"

#include "bending/handlers.h"
#include "core/infeed.h"
#include "core/steps.h"
#include "shell/form.h"
#include "shell/jobfields.h"
#include "shell/shell.h"

namespace {

const FormSettings kSettings{
    "frmradius", QStringLiteral("raggio di curvatura"), 4752, 1932, QColor(128, 128, 255), 7068, 840};

// Label2, wr and labelw are shown only when the helix window hands its radius
// over; it also locks `radius` then.
#define HELIX "hidden bg=255,255,192"

const std::vector<Control> kControls = {
    {Kind::Label, "Label1", "raggio di curvatura mm.:", 120, 120, 3975, 255},
    {Kind::Field, "radius", "0", 3600, 120, 975, 285, "right selectall enter=Command1 tab=0"},
    // A little smaller type than the dialog's: the caption must fit its place
    // in the sans-serif font that stands in for the design font.
    {Kind::Label, "Label2", "raggio necessario per sviluppo elicoide", 120, 600, 2775, 255, HELIX " pt=7.8"},
    {Kind::Field, "wr", "", 3600, 600, 975, 285, HELIX " locked flat right"},
    {Kind::Label, "labelw", "Prego cliccare \"OK\" per confermare il raggio presentato automaticamente.", 120, 1200,
     3375, 495, HELIX " wrap"},
    {Kind::Button, "Command1", "OK", 3720, 1320, 855, 375, "bg=0,255,0 tab=1"},
};

#undef HELIX

// Writes the single-pass setting; the expected reading for the target radius
// follows at once. The field reports only a change of its text, so a setting
// equal to the one shown runs the reading explicitly: the reading and txtar
// always belong to the radius just confirmed.
void writeSinglePass(Shell& shell, const QString& setting)
{
    Form& main = shell.main();
    const bool unchanged = main.text(jobfield::kSetting) == setting;
    main.setText(jobfield::kSetting, setting);
    if (unchanged)
        settingChanged(shell);
}

// "OK": the settings of the central roll for the radius shown.
//
// Every quantity is computed first, line by line under the step rule; the
// main window receives the radius, the two settings and their labels only
// when all of them came from valid values. Otherwise it keeps the previous
// job untouched and the notice says what is missing. The dialog closes
// either way.
void confirmRadius(Shell& shell, Form& dialog)
{
    Form& main = shell.main();
    Steps step;
    Infeed v;
    step([&] { v = computeInfeed(dialog.text("radius"), main.text(jobfield::kRoll), main.text(jobfield::kSpan)); });
    if (v.complete()) {
        step([&] { main.show(jobfield::kRadiusLabel); });
        step([&] { main.setText(jobfield::kRadius, dialog.text("radius")); });
        step([&] { main.setText(jobfield::kMultiPass, showFixed4(v.m)); });
        step([&] { writeSinglePass(shell, showFixed4(v.p)); });
        step([&] { main.show(jobfield::kSettingLabel); });
        step([&] { main.show(jobfield::kMultiPassLabel); });
    } else {
        step([&] { showNotice(shell, v.problem()); });
    }
    step([&] { shell.windows().close(QStringLiteral("frmradius")); });
}

}  // namespace

void defineRadiusDialog(Shell& shell)
{
    shell.windows().define(QStringLiteral("frmradius"), [&shell] {
        auto* dialog = new Form(kSettings, kControls);
        QObject::connect(dialog->button("Command1"), &QPushButton::clicked, dialog,
                         [&shell, dialog] { confirmRadius(shell, *dialog); });
        return dialog;
    });
}

void openRadiusDialog(Shell& shell)
{
    if (!baseDataCheck(shell))
        return;
    Steps step;
    step([&] { shell.windows().open(QStringLiteral("frmradius")); });
    step([&] {
        shell.windows().get(QStringLiteral("frmradius"))->setText("radius", shell.main().text(jobfield::kRadius));
    });
}

void openRadiusDialogForHelix(Shell& shell, const QString& helixRadius)
{
    Windows& windows = shell.windows();
    auto dialog = [&windows] { return windows.get(QStringLiteral("frmradius")); };
    Steps step;
    step([&] { windows.open(QStringLiteral("frmradius")); });
    step([&] { dialog()->setText("radius", shell.main().text(jobfield::kRadius)); });
    step([&] { dialog()->show("labelw"); });
    step([&] { dialog()->show("wr"); });
    step([&] { dialog()->setText("wr", helixRadius); });
    step([&] { dialog()->show("Label2"); });
    step([&] { dialog()->field("radius")->setReadOnly(true); });
}
