// From a reading measured on a bent piece: the radius reached and the
// correction of the central roll.
//
// The back-calculation follows the geometry of the infeed but is a separate
// computation: its middle runs in double without quantisation, and the sum of
// sagitta and roll drop is not rounded before the infeed angle is taken, so
// for the same radius it need not give the infeed's single-pass setting.
#pragma once

#include "core/numbers.h"

#include <QString>

// The reading less the arc meter's thickness, two decimals.
Real netReading(Real reading, Real thickness);

// The radius of the arc of sagitta `net` over the chord, plus the material
// size, two decimals.
Real measuredRadius(Real material, Real chord, Real net);

struct BackCalculation {
    Real pi;
    Real D1, h, alpha, beta, a, b, c, k, s, d;  // as in the infeed, for the radius reached
    Real S;                                     // s + d, not rounded
    Fixed4 hs;                                  // L / 2
    Fixed4 o;                                   // hs + r
    Fixed4 gamma;                               // degrees, the angle whose tangent is S / o
    Fixed4 q;                                   // single-pass setting that belongs to the radius reached, one decimal
    Fixed4 z;                                   // the correction: the setting in txtdz less q
    bool complete = false;                      // every line completed: z comes from valid values
};

// The texts the back-calculation is computed from, as the fields show them.
struct BackTexts {
    QString radius;   // the radius reached (txtar)
    QString roll;     // the roll radius (txtrolle)
    QString span;     // the lower-roll centre distance (txtmas)
    QString setting;  // the single-pass setting (txtdz)
};

// Each text is read afresh on every line that uses it.
BackCalculation backCalculate(const BackTexts& texts);
