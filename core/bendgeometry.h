// Where things lie in the drawings of a job: the machine seen from the side
// with the bend through its rolls, and an arc of the arc calculator.
//
// Side view of the machine, in mm: x runs along the line through the centres
// of the two lower rolls, 0 midway between them; y runs upward, 0 on that
// line. The lower rolls (radius r) lie at x = ±L/2. A bend rests on both
// lower rolls: the side of the material that touches them is a circle of the
// bending radius R whose centre lies above the middle, R + r from each lower
// roll's centre; the other side, where the central roll presses and the arc
// meter sits, has the radius R less the material size.
//
// Values that are missing, unreadable or impossible are given as nothing, and
// what depends on them is left out.
#pragma once

#include <optional>

struct Point {
    double x = 0, y = 0;
};

struct Circle {
    Point centre;
    double radius = 0;
};

// A bend resting on both lower rolls.
struct RestingBend {
    Circle outer;                       // the side that touches the lower rolls
    std::optional<double> innerRadius;  // the other side, when the material size is known
    Point leftContact, rightContact;    // where the outer side touches the lower rolls
    Point lowest;                       // the middle of the outer side
    double depth = 0;                   // how far `lowest` lies below the tops of the lower rolls
};

// The bend of radius `radius` resting on lower rolls of radius `roll` whose
// centres lie `span` apart; nothing when it cannot touch both (R + r not
// above L/2) or a value is not above 0.
std::optional<RestingBend> restingBend(double radius, double span, double roll, std::optional<double> material);

// An arc meter set on an arc: its two feet on the arc, a chord apart, and the
// tip of its stem where the stem, halfway between the feet, meets the arc.
struct Gauge {
    Point leftFoot, rightFoot;
    Point chordMiddle;  // halfway between the feet
    Point tip;          // on the arc: tip - chordMiddle is the sagitta the gauge reads
};

// The gauge on the lower part of a circle (its concave side facing up), as
// near the middle as it can stand with its left foot at least at x = `clearOf`
// (so that it keeps clear of the central roll). Nothing when the chord does
// not fit the circle.
std::optional<Gauge> gaugeOnCircle(const Circle& arc, double chord, double clearOf);

// What the side view shows for the texts of a job, read as numbers.
struct BendValues {
    std::optional<double> material;  // material size
    std::optional<double> span;      // centre distance of the lower rolls
    std::optional<double> roll;      // roll radius
    std::optional<double> radius;    // target bending radius
    std::optional<double> depth;     // how far the bend reaches below the tops of the lower rolls
    std::optional<double> reached;   // radius reached, from a reading
    std::optional<double> chord;     // the arc meter's chord
};

struct BendFigure {
    std::optional<Circle> leftRoll, rightRoll;
    std::optional<RestingBend> target;   // the bend at the target radius
    std::optional<Circle> centralRoll;   // touching the material's upper side at `depth`
    std::optional<RestingBend> reached;  // a piece of the radius reached, laid on the lower rolls
    std::optional<Gauge> gauge;          // the arc meter on that piece's upper side
};

BendFigure bendFigure(const BendValues& values);

// An arc of the arc calculator, centred on the origin with its middle at the
// top: its centreline spans `angle` degrees symmetric about the y axis.
struct ArcFigure {
    double centreline = 0, inner = 0, outer = 0;  // radii of the centreline and of both sides
    double angle = 0;                             // degrees
    Point leftEnd, rightEnd;                      // ends of the centreline arc
    Point chordMiddle;                            // halfway between the ends
    Point top;                                    // the middle of the centreline arc
    Point leftStraight, rightStraight;            // where the straight ends, tangent to the arc, end
};

ArcFigure arcFigure(double centreline, double material, double angle, double ends);
