// The helix of a spiral staircase: the step quantities that derive each other
// and the bending radius and lengths of the handrail pipe.
//
// Every value lives in the text of a field of the helix window, intermediates
// included: each line reads its inputs as the earlier lines left them, so the
// passage through text (15 significant digits, or the stated rounding) decides
// the digits shown, and a line that fails leaves the previous text for the
// lines after it. The calculations therefore work on the window's texts and
// return them as they leave them.
#pragma once

#include <QString>

struct HelixTexts {
    // What the operator types.
    QString R;    // helix radius
    QString uw;   // rotation of the helix, degrees (rewritten by the results)
    QString gh;   // height of the helix
    QString abr;  // step depth T, the chord of one step on radius R
    QString sh;   // step height S
    QString ast;  // number of steps N
    QString KWG;  // rotation, degrees, for which the pipe length is asked
    // What the window shows.
    QString s;    // slope X, degrees
    QString stw;  // step angle Y, degrees
    QString KWL;  // pipe length for the rotation in KWG
    // Intermediates, held as text between the lines.
    QString Text1;  // half the step angle
    QString Text2;  // 1 / sin of half the step angle
    QString pi;     // 4 * atan(1) as written into a field
    QString s0;     // arc of one step on radius R
    QString b;      // step height over that arc: the tangent of the slope
    QString coss;   // cosine of the slope
    QString ss;     // length of the pipe over one step
    QString x;      // ss / s0
    QString y;      // the step angle over x
    QString RL;     // total pipe length, one decimal
    QString BR;     // bending radius of the pipe, one decimal
    QString RS;     // radius of the pipe's projection
    QString VS;     // angle of one step height on that projection
};

// Each text with the name of the helix window's field that holds it.
struct HelixField {
    const char* name;
    QString HelixTexts::*text;
};
extern const HelixField kHelixFields[23];

// Leaving the number of steps: S, Y and T from N.
HelixTexts stepsFromCount(HelixTexts t);
// Leaving the step height: N from S, then S, Y and T from N.
HelixTexts stepsFromHeight(HelixTexts t);
// Leaving the step depth: Y from T snapped to a whole number of steps, then T
// replaced by the chord of the snapped angle, and S.
HelixTexts stepsFromDepth(HelixTexts t);
// OK gaining the focus: derives what is still missing.
HelixTexts reconcileSteps(HelixTexts t);
// OK: the slope, the bending radius and the lengths of the pipe.
HelixTexts computeHelix(HelixTexts t);
