#include "bending.h"

#include "core/correction.h"
#include "core/reading.h"
#include "core/steps.h"
#include "handlers.h"
#include "radiusdialog.h"
#include "shell/form.h"
#include "shell/jobfields.h"
#include "shell/shell.h"

namespace {

// "applica rettifica", below "RISULTATO" in the look of the small buttons.
const std::vector<Control> kCorrectionButton = {
    {Kind::Button, "applicarett", "applica rettifica", 3360, 6600, 2175, 375, "bg=255,255,192", "",
     QStringLiteral("aggiunge la rettifica all'\"impostazione passata unica\"")},
};

// Set on txtmw while it shows the net reading that the correction wrote: the
// arc meter's thickness is already deducted from it. Any other text in the
// field (typed, an expected reading, emptied) is a reading as the arc meter
// shows it.
const char* const kNetReading = "netReading";

bool showsNetReading(Form& main) { return main.field(jobfield::kReading)->property(kNetReading).toBool(); }

void markNetReading(Form& main, bool net) { main.field(jobfield::kReading)->setProperty(kNetReading, net); }

// Set on txtar to the radius reached that the correction wrote there.
const char* const kRadiusReached = "radiusReached";

// The texts of the expected reading for the radius in `radiusField`.
ReadingTexts readingTexts(Form& main, const char* radiusField)
{
    return {main.text(radiusField), main.text(jobfield::kMaterial), main.text(jobfield::kChord),
            main.text(jobfield::kThickness)};
}

// The expected reading into txtmw; the field is emptied when there is none,
// so that it never shows a made-up reading or one for another radius.
void writeReading(Form& main, const ExpectedReading& v)
{
    main.setText(jobfield::kReading, v.complete ? showNumber(v.e) : QString());
    markNetReading(main, false);  // also when the text happened to stay the same
}

// txtzuko is red while it shows a correction other than 0, in the normal
// text colour otherwise (empty included).
void showCorrectionColour(Form& main)
{
    Steps step;
    bool nonZero = false;
    step([&] { nonZero = !(readNumber(main.text(jobfield::kCorrection)) == Real(0)); });
    step([&] { main.setTextColour(jobfield::kCorrection, nonZero ? QColor(255, 0, 0) : QColor()); });
}

// "indicazione freccia": the reading for the radius in txtar.
void showExpectedReading(Shell& shell)
{
    if (!arcMeterCheck(shell))
        return;
    Form& main = shell.main();
    Steps step;
    ExpectedReading v;
    step([&] { v = computeExpectedReading(readingTexts(main, jobfield::kRadiusReached)); });
    step([&] { writeReading(main, v); });
    step([&] { main.show(jobfield::kReadingLabel); });
    step([&] { main.show(jobfield::kReading); });
}

// "rettifica discesa rullo centrale (calcolo raggio)": from the reading in
// txtmw, the radius reached and the correction of the single-pass setting.
//
// The net reading replaces the reading in txtmw; pressing again without a new
// reading works from that net reading and does not deduct the thickness a
// second time. A thickness that cannot be read, or a reading that is not
// above 0 once the thickness is deducted, is refused with a notice before
// anything changes. A value that cannot be
// computed from valid data (radius or correction) leaves its field empty.
//
// A reading the operator typed since the program last wrote txtmw is a piece
// measured: once its radius reached is known, `pieceMeasured` is told.
void correctSetting(Shell& shell, const PieceMeasured& pieceMeasured)
{
    if (!arcMeterCheck(shell))
        return;
    Form& main = shell.main();
    Steps step;
    bool typed = false;
    step([&] { typed = main.field(jobfield::kReading)->isModified(); });
    Real thickness;  // 0 for a net reading: already deducted
    if (!showsNetReading(main) && !step([&] { thickness = readNumber(main.text(jobfield::kThickness)); })) {
        showNotice(shell, QStringLiteral("Prego indicare archimetro!"));
        return;
    }
    Real n;
    if (step.test([&] {
            n = netReading(readNumber(main.text(jobfield::kReading)), thickness);
            return !(n > Real(0));
        })) {
        showNotice(shell, QStringLiteral("Prego indicare la misura rilevata!"));
        return;
    }
    step([&] { main.setText(jobfield::kReading, showNumber(n)); });
    step([&] { markNetReading(main, true); });
    Real radius;
    const bool reached = step([&] {
        radius = measuredRadius(readNumber(main.text(jobfield::kMaterial)), readNumber(main.text(jobfield::kChord)),
                                readNumber(main.text(jobfield::kReading)));
    });
    step([&] { main.setText(jobfield::kRadiusReached, reached ? showNumber(radius) : QString()); });
    step([&] {
        main.field(jobfield::kRadiusReached)->setProperty(kRadiusReached, main.text(jobfield::kRadiusReached));
    });
    step([&] { main.show(jobfield::kRadiusReachedLabel); });
    step([&] { main.show(jobfield::kRadiusReached); });
    BackCalculation v;
    step([&] {
        v = backCalculate({main.text(jobfield::kRadiusReached), main.text(jobfield::kRoll), main.text(jobfield::kSpan),
                           main.text(jobfield::kSetting), main.text(jobfield::kRadius)});
    });
    step([&] { main.setText(jobfield::kCorrection, v.complete ? showFixed4(v.z) : QString()); });
    step([&] { main.show(jobfield::kCorrectionLabel); });
    step([&] { showCorrectionColour(main); });
    if (typed && reached && pieceMeasured)
        step([&] { pieceMeasured(n.value(), radius.value()); });
}

// "applica rettifica" can add a correction other than 0 to a setting.
void enableCorrectionButton(Form& main)
{
    Steps step;
    bool usable = false;
    step([&] { usable = bool(correctedSetting(main.text(jobfield::kSetting), main.text(jobfield::kCorrection))); });
    step([&] { main.button("applicarett")->setEnabled(usable); });
}

// "applica rettifica": the correction added to the single-pass setting, as
// if the operator had typed the sum, so that the expected reading follows
// and the screen keeps the setting the machine has.
void applyCorrection(Shell& shell)
{
    Form& main = shell.main();
    Steps step;
    std::optional<Fixed4> setting;
    if (!step([&] { setting = correctedSetting(main.text(jobfield::kSetting), main.text(jobfield::kCorrection)); })
        || !setting)
        return;
    step([&] {
        Field* field = main.field(jobfield::kSetting);
        field->selectAll();
        field->backspace();
        field->insert(showFixed4(*setting));
    });
}

}  // namespace

// Change of txtdz (a new setting, or the operator typing in it): the reading
// for the target radius, which also becomes the radius of the reading. The
// correction shown belonged to the setting before: it goes, and with its text
// its red colour and its label.
void settingChanged(Shell& shell)
{
    Form& main = shell.main();
    Steps step;
    step([&] { main.setText(jobfield::kCorrection, {}); });
    step([&] { main.hide(jobfield::kCorrectionLabel); });
    ExpectedReading v;
    step([&] { v = computeExpectedReading(readingTexts(main, jobfield::kRadius)); });
    step([&] { writeReading(main, v); });
    step([&] { main.setText(jobfield::kRadiusReached, main.text(jobfield::kRadius)); });
    step([&] { main.show(jobfield::kReadingLabel); });
    step([&] { main.show(jobfield::kReading); });
    step([&] { main.show(jobfield::kRadiusReachedLabel); });
    step([&] { main.show(jobfield::kRadiusReached); });
}

std::optional<Measurement> shownMeasurement(Shell& shell)
{
    Form& main = shell.main();
    const QString radius = main.field(jobfield::kRadiusReached)->property(kRadiusReached).toString();
    if (!showsNetReading(main) || radius.isEmpty() || main.text(jobfield::kRadiusReached) != radius)
        return std::nullopt;
    return Measurement{main.text(jobfield::kReading), radius};
}

void installBending(Shell& shell, PieceMeasured pieceMeasured)
{
    defineRadiusDialog(shell);
    Form& main = shell.main();
    main.addControls(kCorrectionButton);
    // Reached by Tab right after the correction; a click leaves the focus
    // where it was.
    Button* apply = main.button("applicarett");
    apply->setFocusPolicy(Qt::TabFocus);
    QWidget::setTabOrder(main.button("radius"), apply);
    QObject::connect(apply, &QPushButton::clicked, &main, [&shell] { applyCorrection(shell); });
    for (const char* name : {jobfield::kSetting, jobfield::kCorrection})
        QObject::connect(main.field(name), &QLineEdit::textChanged, &main, [&main] { enableCorrectionButton(main); });
    enableCorrectionButton(main);
    QObject::connect(main.button("zustellung"), &QPushButton::clicked, &main, [&shell] { openRadiusDialog(shell); });
    QObject::connect(main.field(jobfield::kSetting), &QLineEdit::textChanged, &main,
                     [&shell] { settingChanged(shell); });
    QObject::connect(main.button("messwert"), &QPushButton::clicked, &main, [&shell] { showExpectedReading(shell); });
    QObject::connect(main.button("radius"), &QPushButton::clicked, &main,
                     [&shell, pieceMeasured] { correctSetting(shell, pieceMeasured); });
    // Whatever else writes txtmw, or the operator typing in it, leaves a
    // reading from which the thickness is still to be deducted.
    QObject::connect(main.field(jobfield::kReading), &QLineEdit::textChanged, &main,
                     [&main] { markNetReading(main, false); });
    // The colour of the correction follows its text, also when "NUOVO"
    // empties it.
    QObject::connect(main.field(jobfield::kCorrection), &QLineEdit::textChanged, &main,
                     [&main] { showCorrectionColour(main); });
}
