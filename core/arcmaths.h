// The arc calculator: for one arc of a bend, its bending radius, angle,
// length, chord and rise on the material's centreline from any two of them
// (the radius and one of the others, or two of the others), and the length to
// cut the bar so that the straight ends a three-roll machine leaves can be
// trimmed.
//
// The program's bending radius is the radius of the bend's side that touches
// the lower rolls. The arc meter sits on the other side, whose radius is the
// bending radius less the material size (the radius reached is the gauge's
// radius plus the material size). The material lies between the two sides,
// and its centreline halfway between them:
//   centreline radius = bending radius - material size / 2.
// Lengths are in mm, the angle in degrees. Nothing is rounded here: the
// window rounds each value once as it shows it.
#pragma once

#include <QString>

// A quantity the others are computed from: the angle, arc length, chord or
// rise of the arc, or its bending radius.
enum class ArcGiven { None, Angle, Length, Chord, Rise, Radius };

// The texts the calculator reads, as its fields show them.
struct ArcTexts {
    QString radius;    // the bending radius
    QString material;  // the material size
    ArcGiven given = ArcGiven::None;
    QString value;  // the text of the given quantity
    QString ends;   // allowance for each straight end
    QString trim;   // trim, once for the bar
};

struct ArcResult {
    double radius = 0;      // the bending radius
    double material = 0;    // the material size
    double centreline = 0;  // radius of the material's centreline
    double angle = 0;       // degrees
    double length = 0;      // arc length on the centreline
    double chord = 0;       // chord of the centreline arc
    double rise = 0;        // rise of the centreline arc over that chord
    double ends = 0;        // allowance per straight end
    double trim = 0;
    double cut = 0;  // length + 2 × ends + trim

    bool centrelineKnown = false;  // radius and material were valid
    bool arcKnown = false;         // angle, length, chord and rise are valid
    bool cutKnown = false;         // the cut length is valid too
    QString notice;                // the first value that could not be used, in the operator's words
};

// The arc from the bending radius `texts.radius` and the quantity `given`.
// At most a full circle: a chord or a rise gives the arc not longer than a
// half circle that has it. Every value computed is finite: values too large
// to compute are told in the notice.
ArcResult computeArc(const ArcTexts& texts);

// The arc from two quantities: `texts.given` with `texts.value`, and
// `second` with `secondValue`. Where one of them is the radius, as the
// computeArc above from it and the other; otherwise the radius text is not
// read, and the bending radius is one of the results. The chord and the rise
// give the one arc that has both; the length and the rise the flatter of
// the two arcs that may have both.
ArcResult computeArc(const ArcTexts& texts, ArcGiven second, const QString& secondValue);
