// The plane geometry of the DXF import: elements, the maps of blocks and
// mirrored planes, curves replaced by tangent arcs, and pieces chained into
// paths. Lengths in mm, angles in degrees unless a name says radians.
#pragma once

#include "dxf/dxfimport.h"

#include <functional>
#include <vector>

namespace dxf {

// x' = a x + b y + tx, y' = c x + d y + ty.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Point operator()(Point p) const { return {a * p.x + b * p.y + tx, c * p.x + d * p.y + ty}; }
    Affine after(const Affine& first) const;  // this map applied to the result of `first`
    double determinant() const { return a * d - b * c; }
    // The scale when the map keeps shapes (a rotation, a uniform scale, a
    // mirror); nothing when it stretches.
    std::optional<double> similarity() const;
};

Element lineElement(Point from, Point to);
// The arc of `sweep` degrees (positive counterclockwise) round `centre`
// from the point at `startAngle` degrees.
Element arcElement(Point centre, double radius, double startAngle, double sweep);
// The element of a polyline from `from` to `to` with the bulge of `from`
// (the tangent of a quarter of the arc's angle, positive counterclockwise).
Element bulgeElement(Point from, Point to, double bulge);
Element reversed(const Element& e);
double distanceTo(const Element& e, Point p);

// A plane curve by its parameter, from t0 to t1; `breaks`: parameters
// inside where its tangent may turn at once.
struct Curve {
    std::function<Point(double)> at;
    double t0 = 0, t1 = 1;
    std::vector<double> breaks;
    int spans = 1;  // how many polynomial pieces it has: each is looked at by samples of its own
};

// Tangent arcs (two for each piece, a straight where the curve is straight,
// one where both lie on the same circle), marked as fitted, that stay within
// `tolerance` of the curve: each arc is tangent to the next and, at the ends
// and the breaks, to the curve. Where the tangent turns at a break, two arcs
// meet at that angle. Nothing for a curve so wild that it would take more
// than tens of thousands of arcs.
std::vector<Element> tangentArcs(const Curve& curve, double tolerance);

// The curve an element becomes under a map that stretches it (an arc becomes
// an arc of an ellipse).
Curve mappedCurve(const Element& e, const Affine& map);

// A rational B-spline: degree, knots, control points and weights (the
// weights may be empty: all 1).
struct Nurbs {
    int degree = 3;
    std::vector<double> knots;
    std::vector<Point> control;
    std::vector<double> weights;
    bool valid() const;  // the counts agree and the knots do not decrease
    Curve curve() const;
};

// A cubic through the points in order, parameterised by the distance from
// point to point, with the end tangents where given (unit vectors) and
// otherwise without bending at its ends.
Curve fitThrough(const std::vector<Point>& points, std::optional<Point> startTangent, std::optional<Point> endTangent);

// A piece of the drawing: elements that follow each other from one entity.
struct Piece {
    std::vector<Element> elements;
    int layer = 0;
    int order = 0;  // of its entity in the file
};

struct Chained {
    std::vector<Path> paths;  // in the order of their first entity; layers by their number
    std::vector<int> layers;
    int junctions = 0;
};

// Pieces of one layer whose ends lie within `join` of each other, two and
// two, become one path; a path runs the way its earliest entity runs.
Chained chain(const std::vector<Piece>& pieces, double join);

// Merges straights that continue each other and arcs of the same circle,
// within `join`; two arcs of the same fitted curve stay as the fit made them.
void tidy(Path& path, double join, int& merged);

}  // namespace dxf
