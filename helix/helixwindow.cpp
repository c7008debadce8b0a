#include "helix/helixwindow.h"

#include "bending/radiusdialog.h"
#include "core/helixmaths.h"
#include "core/steps.h"
#include "helix/helixart.h"
#include "shell/jobfields.h"
#include "shell/shell.h"

namespace {

const FormSettings kSettings{"FRMWENDEL", QStringLiteral("ELICOIDE"), 5352, 7860, QColor(128, 128, 255), 6360, 840};

// Entry fields select their whole text on focus so that typing replaces it.
#define ENTRY "right selectall enter=Command1"
// Results the operator reads but does not type.
#define RESULT "locked flat right bg=form"
// Markers beside the fields: a big bold X.
#define GREEN_MARK "center bold pt=13.8 fg=0,255,0"
#define RED_MARK "right bold pt=13.8 fg=255,0,0"

// Picture3 and Picture4 are wider than their drawings need so that the
// letters S and T right of the drawings lie inside them. Two labels beside
// their fields take a slightly smaller font so that their text ends before
// the field.
const std::vector<Control> kControls = {
    {Kind::Picture, "Picture1", "pianta della scala: raggio R e rotazione U", 0, 120, 1464, 1440, "tab=7"},
    {Kind::Label, "Label2", "R", 480, 600, 255, 255, "", "Picture1"},
    {Kind::Label, "Label1", "U", 120, 600, 255, 255, "", "Picture1"},
    {Kind::Label, "Label3", QStringLiteral("raggio elicoide (R) mm.:"), 1920, 360, 1815, 255},
    {Kind::Field, "R", "", 3600, 600, 975, 285, ENTRY " label=Label3 tab=0"},
    {Kind::Label, "Label4", QStringLiteral("rotazione dell'elicoide (U) in gradi°:"), 1920, 1200, 2655, 255},
    {Kind::Field, "uw", "", 3600, 1440, 975, 285, ENTRY " label=Label4 tab=1"},
    {Kind::Line, "Line2", "", 1920, 1920, 4680, 1920},

    {Kind::Picture, "Picture2", "vista laterale della scala: sviluppo H", 0, 1920, 1404, 1596, "tab=8"},
    {Kind::Label, "Label5", "H", 120, 960, 255, 255, "", "Picture2"},
    {Kind::Label, "Label6", QStringLiteral("sviluppo (H) mm.:"), 1920, 2400, 2175, 255},
    {Kind::Field, "gh", "", 3600, 2640, 975, 285, ENTRY " label=Label6 tab=2"},
    {Kind::Line, "Line4", "", 1920, 3480, 4680, 3480},

    {Kind::Label, "Label9", QStringLiteral("profondità gradino (T)/ mm.:"), 1920, 3480, 1575, 375, "wrap"},
    {Kind::Field, "abr", "", 3600, 3600, 975, 285, ENTRY " tab=3"},
    {Kind::Picture, "Picture3", "profilo dei gradini: profondità T, altezza S, pendenza X", 0, 3960, 1860, 1260,
     "tab=9"},
    {Kind::Label, "Label13", "X", 600, 960, 255, 255, "", "Picture3"},
    {Kind::Label, "Label8", "S", 1560, 360, 255, 255, "", "Picture3"},
    {Kind::Label, "Label7", "T", 480, 240, 255, 255, "", "Picture3"},
    {Kind::Label, "Label10", QStringLiteral("altezza gradino (S) mm.:"), 1920, 4080, 1935, 255, "pt=7.8"},
    {Kind::Field, "sh", "", 3600, 4080, 975, 285, ENTRY " tab=4"},
    {Kind::Label, "Label11", QStringLiteral("numero gradini (1,2,3...):"), 1920, 4560, 2415, 255},
    {Kind::Field, "ast", "", 3600, 4800, 975, 285, ENTRY " label=Label11 tab=5"},
    {Kind::Label, "Label15", QStringLiteral("angolo/pendenza (X) in gradi°:"), 1920, 5280, 2535, 255},
    {Kind::Field, "s", "", 3600, 5520, 975, 285, RESULT " label=Label15 tab=11"},
    {Kind::Line, "Line7", "", 1920, 6000, 4680, 6000},

    {Kind::Picture, "Picture4", "pianta di un gradino: angolo Y e profondità T", 0, 6120, 1380, 516, "tab=10"},
    {Kind::Label, "Label14", "Y", 360, 240, 255, 255, "", "Picture4"},
    {Kind::Label, "Label12", "T", 1080, 240, 255, 255, "", "Picture4"},
    {Kind::Label, "Label16", QStringLiteral("angolo gradino (Y) in gradi°:"), 1920, 6360, 2295, 255},
    {Kind::Field, "stw", "", 3600, 6600, 975, 285, RESULT " label=Label16 tab=12"},
    {Kind::Line, "Line8", "", 1920, 7080, 4680, 7080},

    {Kind::Label, "Label17", QStringLiteral("rotazione°:"), 0, 7320, 975, 255, "opaque bg=255,255,255"},
    {Kind::Field, "KWG", "10", 1080, 7320, 495, 285, "center selectall enter=Command1 tab=13"},
    {Kind::Label, "Label18", QStringLiteral("lunghezza / mm.:"), 1680, 7320, 1215, 255,
     "opaque bg=window fg=windowtext pt=7.8"},
    {Kind::Field, "KWL", "", 2880, 7320, 975, 285, "locked flat center tab=14"},
    {Kind::Button,
     "Command1",
     "OK",
     3960,
     7320,
     735,
     375,
     "bg=0,255,0 tab=6",
     "",
     {},
     QStringLiteral("calcola il raggio di curvatura e le lunghezze e li riporta nella finestra principale")},

    // Markers beside the fields, and the red lines joining three of them.
    {Kind::Label, "Label19(0)", "X", 4560, 600, 375, 375, GREEN_MARK},
    {Kind::Label, "Label19(1)", "X", 4560, 2640, 375, 375, GREEN_MARK},
    {Kind::Label, "Label19(4)", "X", 4560, 4800, 375, 375, GREEN_MARK},
    {Kind::Label, "Label19(5)", "X", 4560, 3600, 375, 375, GREEN_MARK},
    {Kind::Label, "Label19(2)", "X", 4800, 3600, 375, 375, RED_MARK},
    {Kind::Label, "Label19(3)", "X", 4800, 4080, 375, 375, RED_MARK},
    {Kind::Label, "Label19(6)", "X", 4800, 2640, 375, 375, RED_MARK},
    {Kind::Label, "Label19(7)", "X", 4800, 600, 375, 375, RED_MARK},
    {Kind::Label, "Label19(8)", "X", 4800, 1440, 375, 375, RED_MARK},
    {Kind::Label, "Label19(9)", "X", 4800, 4800, 375, 375, RED_MARK},
    {Kind::Line, "Line1", "", 5040, 3840, 5040, 4200, "fg=255,0,0"},
    {Kind::Line, "Line3", "", 5040, 4320, 5040, 5040, "fg=255,0,0"},

    // Intermediates of the derivations and of OK (their meaning is in
    // core/helixmaths.h). They stay fields because a line that fails leaves the
    // text of an earlier line or an earlier OK for the lines after it, and
    // the hand-over copies BR and RL as they stand.
    {Kind::Field, "Text1", "", 0, 0, 975, 285, "hidden"},
    {Kind::Field, "Text2", "", 0, 0, 975, 285, "hidden"},
    {Kind::Field, "pi", "Text1", 0, 0, 975, 285, "hidden"},
    {Kind::Field, "s0", "Text1", 0, 0, 975, 285, "hidden"},
    {Kind::Field, "b", "Text1", 0, 0, 975, 285, "hidden"},
    {Kind::Field, "coss", "Text1", 0, 0, 975, 285, "hidden"},
    {Kind::Field, "ss", "Text1", 0, 0, 975, 285, "hidden"},
    {Kind::Field, "x", "Text1", 0, 0, 975, 285, "hidden"},
    {Kind::Field, "y", "Text1", 0, 0, 975, 285, "hidden"},
    {Kind::Field, "RL", "", 0, 0, 975, 285, "hidden"},
    {Kind::Field, "BR", "", 0, 0, 975, 285, "hidden"},
    {Kind::Field, "RS", "Text1", 0, 0, 975, 285, "hidden"},
    {Kind::Field, "VS", "Text1", 0, 0, 975, 285, "hidden"},
};

#undef ENTRY
#undef RESULT
#undef GREEN_MARK
#undef RED_MARK

}  // namespace

HelixWindow::HelixWindow(Shell& shell, std::function<void()> handedOver)
    : Form(kSettings, kControls), shell_(shell), handedOver_(std::move(handedOver))
{
    for (const char* name : {"Picture1", "Picture2", "Picture3", "Picture4"})
        setPicture(name, helixArt(name));
    connect(field("ast"), &Field::lostFocus, this, [this] { run(stepsFromCount); });
    connect(field("sh"), &Field::lostFocus, this, [this] { run(stepsFromHeight); });
    connect(field("abr"), &Field::lostFocus, this, [this] { run(stepsFromDepth); });
    connect(button("Command1"), &Button::gotFocus, this, [this] { run(reconcileSteps); });
    connect(button("Command1"), &QPushButton::clicked, this, [this] {
        run(computeHelix);
        handOverHelix();
    });
    // Enter presses OK once the step quantities are known; before that it
    // moves on to the next field, so that a stray Enter in a window not yet
    // filled in hands nothing over.
    for (const char* name : {"R", "uw", "gh", "abr", "sh", "ast", "KWG"})
        field(name)->setEnterWhen([this] { return stepsKnown(); });
    // The focus starts in the radius, first in the keyboard order.
    field("R")->setFocus(Qt::OtherFocusReason);
}

bool HelixWindow::stepsKnown() const
{
    Steps step;
    for (const char* name : {"abr", "sh", "ast", "stw"})
        if (!step([&] { readNumber(text(name)); }))
            return false;
    return true;
}

HelixTexts HelixWindow::texts() const
{
    HelixTexts t;
    for (const HelixField& f : kHelixFields)
        t.*f.text = text(f.name);
    return t;
}

// Writes back what a calculation changed. No handler of this window follows
// a change of text, so the order of the writes does not matter.
void HelixWindow::run(HelixTexts (*calculation)(HelixTexts))
{
    const HelixTexts before = texts();
    const HelixTexts after = calculation(before);
    for (const HelixField& f : kHelixFields)
        if (after.*f.text != before.*f.text)
            setText(f.name, after.*f.text);
}

// The results go to the main window, and the bending radius to the
// bending-radius dialog, locked there so that its OK sets the central roll
// for the helix. The texts are copied as they stand, whatever they hold.
void HelixWindow::handOverHelix()
{
    Windows& windows = shell_.windows();
    Form& main = shell_.main();
    Steps step;
    step([&] { windows.open(QStringLiteral("Eingang")); });
    step([&] { main.show(jobfield::kRotationLength); });
    step([&] { main.show(jobfield::kRotation); });
    step([&] { main.show(jobfield::kRotationLengthLabel); });
    step([&] { main.show(jobfield::kRotationLabel); });
    step([&] { main.setText(jobfield::kRotationLength, text("KWL")); });
    step([&] { main.setText(jobfield::kRotation, text("KWG")); });
    step([&] { main.show(jobfield::kRadiusLabel); });
    step([&] { main.setText(jobfield::kRadius, text("BR")); });
    step([&] { main.show(jobfield::kPipeLength); });
    step([&] { main.setText(jobfield::kPipeLength, text("RL")); });
    step([&] { main.show(jobfield::kPipeLengthLabel); });
    step([&] { openRadiusDialogForHelix(shell_, text("R")); });
    handOver_ = HelixHandOver{text("R"), text("uw"), text("gh"), text("ast"), text("BR")};
    if (handedOver_)
        handedOver_();
}
