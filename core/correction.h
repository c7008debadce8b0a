// From a reading measured on a bent piece: the radius reached and the
// correction of the central roll.
//
// The correction is the change of the single-pass setting still needed to
// reach the target radius: the infeed's own setting for the target less the
// setting that belongs to the radius reached. Where the setting on the
// machine is the infeed's own, that is the setting less the one of the
// radius reached; where it allowed for springback (a suggestion applied, a
// correction followed), the springback is not counted a second time.
//
// The back-calculation follows the geometry of the infeed but is a separate
// computation: its middle runs in double without quantisation, and the sum of
// sagitta and roll drop is not rounded before the infeed angle is taken, so
// for the same radius it need not give the infeed's single-pass setting.
#pragma once

#include "core/numbers.h"

#include <QString>
#include <optional>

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
    Fixed4 p;                                   // the infeed's single-pass setting for the target radius
    bool fromTarget = false;                    // p was computed: z is p less q, not the setting less q
    Fixed4 z;                                   // the correction still needed
    bool complete = false;                      // every line completed: z comes from valid values
};

// The texts the back-calculation is computed from, as the fields show them.
struct BackTexts {
    QString radius;   // the radius reached (txtar)
    QString roll;     // the roll radius (txtrolle)
    QString span;     // the lower-roll centre distance (txtmas)
    QString setting;  // the single-pass setting (txtdz)
    QString target;   // the target radius (txtradius)
};

// Each text is read afresh on every line that uses it. The correction needs
// a setting that can be read; when the infeed cannot compute its setting
// for the target (no target, or one it cannot read or bend), it is the
// setting less q.
BackCalculation backCalculate(const BackTexts& texts);

// The setting with a correction added (txtdz plus txtzuko, both read to the
// fourth decimal); nothing when either cannot be read, the correction is 0
// or the sum is not above 0.
std::optional<Fixed4> correctedSetting(const QString& setting, const QString& correction);
