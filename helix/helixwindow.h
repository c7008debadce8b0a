// The helix window, FRMWENDEL: the data of a spiral staircase, the step
// quantities that derive each other as the operator moves between fields, and
// the OK that computes the pipe's bending radius and lengths and hands them to
// the main window and to the bending-radius dialog.
//
// Every value lives in a field's text, hidden fields included: each step reads
// its inputs from the fields as the earlier steps left them, so the passage
// through text (15 significant digits, or the stated rounding) decides the
// digits shown.
#pragma once

#include "shell/form.h"
#include "shell/numbers.h"

class App;
class Steps;

class HelixWindow : public Form {
    Q_OBJECT
public:
    explicit HelixWindow(App& app);

private:
    // Leaving the number of steps, the step height or the step depth.
    void stepsFromCount();
    void stepsFromHeight();
    void stepsFromDepth();
    // OK gaining the focus: derives what is still missing.
    void reconcileSteps();
    // The click on OK.
    void computeHelix();
    void handOverHelix();

    // Shared tails of the derivations.
    void heightFromCount(Steps& step);
    void angleFromCount(Steps& step);
    void depthFromAngle(Steps& step);

    Real number(const char* field) const;
    void write(const char* field, Real value);
    void writeRounded(const char* field, Real value, int decimals);

    App& app_;
};
