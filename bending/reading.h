// The reading an arc meter must show on a bend of a given radius.
//
// The arc meter sits on the side of the bend away from the lower rolls, whose
// radius is the bending radius less the material size; it shows the sagitta
// of that arc over its chord plus its own thickness. Computed in double and
// rounded to two decimals.
#pragma once

#include "fieldtext.h"
#include "shell/numbers.h"

struct ExpectedReading {
    Real k;  // distance of the gauge arc's centre from the chord
    Real e;  // the reading, two decimals
    bool complete = false;  // both lines completed: e is a real reading
};

// Reads the radius from `radiusField` (txtradius or txtar), the material size
// from txtmat, the chord from txtbruecke and the thickness from txtabzug.
ExpectedReading computeExpectedReading(const FieldText& text, const char* radiusField);
