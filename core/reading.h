// The reading an arc meter must show on a bend of a given radius.
//
// The arc meter sits on the side of the bend away from the lower rolls, whose
// radius is the bending radius less the material size; it shows the sagitta
// of that arc over its chord plus its own thickness. Computed in double and
// rounded to two decimals.
#pragma once

#include "core/numbers.h"

#include <QString>

// The texts the reading is computed from, as the fields show them.
struct ReadingTexts {
    QString radius;     // the bending radius (txtradius) or the radius of the reading (txtar)
    QString material;   // txtmat
    QString chord;      // txtbruecke
    QString thickness;  // txtabzug
};

struct ExpectedReading {
    Real k;                 // distance of the gauge arc's centre from the chord
    Real e;                 // the reading, two decimals
    bool complete = false;  // both lines completed: e is a real reading
};

// Each text is read afresh wherever a line uses it.
ExpectedReading computeExpectedReading(const ReadingTexts& texts);
