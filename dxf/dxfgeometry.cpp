/*
 * Turns lines, arcs and free curves into elements a path can be made of, and joins those elements
 * into paths. A curve is handed over as a function of its parameter (from an element under a
 * stretching map, a spline or a fit through points), and tangentArcs halves it until pairs of
 * tangent arcs lie within the tolerance. Pieces then go through chain, which links their ends by a
 * grid and walks the links, and through tidy, which merges neighbours and sets the path's length.
 * Angles are degrees in the elements but radians inside the trigonometry, and a sweep's sign
 * carries the sense of turning everywhere.
 */
#include "dxf/dxfgeometry.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace dxf {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180;
// A curve that needs more pieces than this is no curve a bar is bent to.
constexpr int kCalls = 100000;

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(double s, Point a) { return {s * a.x, s * a.y}; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
double norm(Point a) { return std::hypot(a.x, a.y); }
// The zero vector stays zero instead of dividing by its length, so a caller may get a direction
// without length.
Point unit(Point a)
{
    const double n = norm(a);
    return n > 0 ? Point{a.x / n, a.y / n} : Point{};
}
Point leftOf(Point a) { return {-a.y, a.x}; }
// In degrees from -180 to 180, so a difference of two headings must be brought back into one turn
// before it is compared, as distanceTo does.
double headingOf(Point a) { return std::atan2(a.y, a.x) / kDegree; }

// The arc from `from`, leaving it along `tangent`, to `to`; a straight when
// the tangent points at `to`.
Element arcFrom(Point from, Point tangent, Point to)
{
    // The angle between tangent and chord is half the arc's sweep. From (0, 0) along (1, 0) to (1,
    // 1) it is 45 degrees, the chord is 1.414, so the radius is 1, the centre (0, 1) and the sweep
    // 90 degrees.
    const Point chord = to - from;
    const double half = std::atan2(cross(tangent, chord), dot(tangent, chord));
    if (std::abs(half) < 1e-9)
        return lineElement(from, to);
    const double radius = norm(chord) / (2 * std::abs(std::sin(half)));
    const Point centre = from + (half > 0 ? radius : -radius) * leftOf(tangent);
    Element e = arcElement(centre, radius, headingOf(from - centre), 2 * half / kDegree);
    // The given points replace those computed by cosine and sine, so that neighbouring arcs share
    // their ends exactly.
    e.start = from;
    e.end = to;
    return e;
}

// Two tangent arcs from p0 (tangent t0) to p1 (tangent t1), meeting where
// the tangent lines from both ends are as long; nothing when there are none.
std::vector<Element> biarc(Point p0, Point t0, Point p1, Point t1)
{
    const Point v = p1 - p0;
    const double length = norm(v);
    if (!(length > 0))
        return {};
    // Both tangents run along the chord and forwards: a single straight does, where the arcs would
    // have no finite radius.
    if (std::abs(cross(t0, v)) < 1e-9 * length && std::abs(cross(t1, v)) < 1e-9 * length && dot(t0, v) > 0
        && dot(t1, v) > 0)
        return {lineElement(p0, p1)};
    // With q0 = p0 + d t0 and q1 = p1 - d t1, the joint is midway between them when their distance
    // is 2d. That gives (4 - tt) d² + 2 vt d - v·v = 0, whose positive root is taken. For v = (1,
    // 1), t0 = (1, 0), t1 = (0, 1): vt = 2, tt = 2, d = 0.414, and the joint (0.707, 0.293) lies
    // on the quarter circle.
    const Point t = t0 + t1;
    const double vt = dot(v, t), tt = dot(t, t);
    double d = 0;
    // Equal tangents make tt 4 and the quadratic term vanish; the linear equation that remains has
    // a positive solution only when the tangents point towards p1.
    if (std::abs(4 - tt) < 1e-12)
        d = vt > 0 ? dot(v, v) / (2 * vt) : -1;
    else
        d = (std::sqrt(vt * vt + (4 - tt) * dot(v, v)) - vt) / (4 - tt);
    if (!(d > 0) || !std::isfinite(d))
        return {};
    const Point q0 = p0 + d * t0, q1 = p1 - d * t1;
    const Point joint = 0.5 * (q0 + q1);
    // Both arcs have the direction from q0 to q1 at the joint, which is what makes them tangent to
    // each other there.
    return {arcFrom(p0, t0, joint), arcFrom(joint, unit(q1 - q0), p1)};
}

double distanceToSegment(Point p, Point a, Point b)
{
    const Point ab = b - a;
    const double l2 = dot(ab, ab);
    const double s = l2 > 0 ? std::clamp(dot(p - a, ab) / l2, 0.0, 1.0) : 0.0;
    return norm(p - (a + s * ab));
}

// Collects the arcs of one curve over all its stretches. `out` grows in the order of the
// parameter, and `calls` counts over the whole curve, so the limit holds for all stretches
// together.
struct Fitter {
    const Curve& curve;
    double tolerance;
    double h;  // the parameter step of a tangent
    std::vector<Element> out;
    int calls = 0;

    // Taken from two nearby points. At a cut, `side` +1 looks only forwards and -1 only backwards,
    // so the direction beyond a break does not mix in; 0 looks both ways.
    Point tangent(double t, int side) const
    {
        const Point before = curve.at(side > 0 ? t : t - h), after = curve.at(side < 0 ? t : t + h);
        return unit(after - before);
    }

    // Whether the arcs keep within the tolerance of the curve between
    // parameters a and b: the curve's samples lie near the arcs, and the
    // arcs' middles near the polyline of the samples.
    bool close(const std::vector<Element>& arcs, double a, double b) const
    {
        // At least 16 steps and four more for each polynomial piece covered: half the range of a
        // curve of 8 spans gets 16 + 4 * 4 = 32.
        const int n = 16 + 4 * int(std::ceil(curve.spans * (b - a) / (curve.t1 - curve.t0)));
        std::vector<Point> samples;
        samples.reserve(n + 1);
        for (int i = 0; i <= n; ++i) {
            const Point p = curve.at(a + (b - a) * i / n);
            samples.push_back(p);
            double nearest = INFINITY;
            for (const Element& e : arcs)
                nearest = std::min(nearest, distanceTo(e, p));
            if (nearest > tolerance)
                return false;
        }
        // The samples alone would not notice an arc that bulges away from the curve while other
        // arcs lie near it, so each element's middle is tested too. An arc's middle is the end of
        // the same arc with half its sweep.
        for (const Element& e : arcs) {
            const Point middle = e.arc ? arcElement(e.centre, e.radius, headingOf(e.start - e.centre), e.sweep / 2).end
                                       : 0.5 * (e.start + e.end);
            double nearest = INFINITY;
            for (int i = 0; i < n; ++i)
                nearest = std::min(nearest, distanceToSegment(middle, samples[i], samples[i + 1]));
            if (nearest > tolerance)
                return false;
        }
        return true;
    }

    // Tries two arcs over the stretch and otherwise halves it. Both halves get the same middle
    // point and tangent, which keeps the arcs tangent across the split, and the first half is
    // fitted first so that `out` stays in order.
    void fit(double a, Point pa, Point ta, double b, Point pb, Point tb, int depth)
    {
        if (++calls > kCalls)
            return;
        // A closed curve has equal ends at depth 0 and must still be halved: biarc gives nothing
        // for it, and the halves have ends apart. Deeper down, a stretch without length adds no
        // element.
        if (norm(pb - pa) <= 0 && depth > 0)
            return;
        const std::vector<Element> arcs = biarc(pa, ta, pb, tb);
        // Depth 40 ends the halving even when the tolerance is not met; the arcs found, or a
        // straight, are then taken as they are.
        if ((!arcs.empty() && close(arcs, a, b)) || depth >= 40) {
            if (arcs.empty())
                out.push_back(lineElement(pa, pb));
            else
                out.insert(out.end(), arcs.begin(), arcs.end());
            return;
        }
        const double m = (a + b) / 2;
        const Point pm = curve.at(m), tm = tangent(m, 0);
        fit(a, pa, ta, m, pm, tm, depth + 1);
        fit(m, pm, tm, b, pb, tb, depth + 1);
    }
};

}  // namespace

// The matrix product with this map on the left, so the order matters: a scale of 2 after a shift
// of 1 in x shifts by 2, while the shift after the scale shifts by 1.
Affine Affine::after(const Affine& f) const
{
    Affine r;
    r.a = a * f.a + b * f.c;
    r.b = a * f.b + b * f.d;
    r.c = c * f.a + d * f.c;
    r.d = c * f.b + d * f.d;
    r.tx = a * f.tx + b * f.ty + tx;
    r.ty = c * f.tx + d * f.ty + ty;
    return r;
}

std::optional<double> Affine::similarity() const
{
    // The columns are perpendicular and as long.
    const double s1 = std::hypot(a, c), s2 = std::hypot(b, d);
    if (!(s1 > 0) || std::abs(s1 - s2) > 1e-6 * s1 || std::abs(a * b + c * d) > 1e-6 * s1 * s2)
        return std::nullopt;
    // The two column lengths agree only within a millionth, so their mean is returned. A mirror
    // passes as well, since the sign of the determinant is not looked at; a caller that cares
    // about the sense of arcs has to ask determinant().
    return (s1 + s2) / 2;
}

double Element::length() const { return arc ? radius * std::abs(sweep) * kDegree : norm(end - start); }

// An arc's tangent is square to its radius, ahead of it when counterclockwise. The result is not
// brought back into one turn: an arc starting at 180 degrees counterclockwise has the heading 270.
double Element::startHeading() const
{
    if (!arc)
        return headingOf(end - start);
    return headingOf(start - centre) + (sweep > 0 ? 90 : -90);
}

double Element::endHeading() const { return arc ? startHeading() + sweep : startHeading(); }

Element lineElement(Point from, Point to)
{
    Element e;
    e.start = from;
    e.end = to;
    return e;
}

// `sweep` may be negative; the ends follow from the angles, so callers that know the exact ends
// write them over afterwards.
Element arcElement(Point centre, double radius, double startAngle, double sweep)
{
    Element e;
    e.arc = true;
    e.centre = centre;
    e.radius = radius;
    e.sweep = sweep;
    const double a0 = startAngle * kDegree, a1 = (startAngle + sweep) * kDegree;
    e.start = {centre.x + radius * std::cos(a0), centre.y + radius * std::sin(a0)};
    e.end = {centre.x + radius * std::cos(a1), centre.y + radius * std::sin(a1)};
    return e;
}

Element bulgeElement(Point from, Point to, double bulge)
{
    const double chord = norm(to - from);
    if (bulge == 0 || !(chord > 0))
        return lineElement(from, to);
    // A bulge of 1 gives 180 degrees and a centre at the chord's middle; 0.4142 gives 90 degrees
    // and a centre half a chord to its left. Beyond a half circle the tangent below turns negative
    // and puts the centre on the other side, and a negative bulge mirrors all this.
    const double sweep = 4 * std::atan(bulge);  // radians
    // The centre lies on the chord's perpendicular through its middle, to
    // the left of the chord for a counterclockwise arc of less than a half
    // circle.
    const Point middle = 0.5 * (from + to);
    const Point centre = middle + (chord / (2 * std::tan(sweep / 2))) * leftOf(unit(to - from));
    Element e = arcElement(centre, norm(from - centre), headingOf(from - centre), sweep / kDegree);
    e.start = from;
    e.end = to;
    return e;
}

// The same shape run the other way: centre and radius stay. For a list of elements the order has
// to be reversed as well, as chain does.
Element reversed(const Element& e)
{
    Element r = e;
    std::swap(r.start, r.end);
    r.sweep = -e.sweep;
    return r;
}

double distanceTo(const Element& e, Point p)
{
    if (!e.arc)
        return distanceToSegment(p, e.start, e.end);
    // Within the arc's angle: the distance to its circle; else to its ends.
    double turned = (headingOf(p - e.centre) - headingOf(e.start - e.centre)) * (e.sweep > 0 ? 1 : -1);
    // Into 0 to 360, measured in the arc's own sense. From a start at 170 to a point at -170 the
    // difference is -340, which becomes 20; a plain comparison with the sweep would take the point
    // for one outside the arc.
    turned = std::fmod(std::fmod(turned, 360) + 360, 360);
    if (turned <= std::abs(e.sweep))
        return std::abs(norm(p - e.centre) - e.radius);
    return std::min(norm(p - e.start), norm(p - e.end));
}

// Cuts the curve at its breaks, fits each stretch by itself and joins arcs of one circle. The
// breaks have to come in ascending order, since each is compared with the last cut kept; repeated
// ones drop out by the same test.
std::vector<Element> tangentArcs(const Curve& curve, double tolerance)
{
    Fitter f{curve, tolerance, (curve.t1 - curve.t0) * 1e-7, {}, 0};
    // Breaks closer than a millionth of the curve to another or to an end
    // are the drawing's rounding (an ellipse's end at a single-precision π).
    const double apart = (curve.t1 - curve.t0) * 1e-6;
    std::vector<double> cuts{curve.t0};
    for (double b : curve.breaks)
        if (b > cuts.back() + apart && b < curve.t1 - apart)
            cuts.push_back(b);
    cuts.push_back(curve.t1);
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const double a = cuts[i], b = cuts[i + 1];
        // Tangents are taken from inside the stretch at both ends, so a corner at a break stays a
        // corner.
        f.fit(a, curve.at(a), f.tangent(a, +1), b, curve.at(b), f.tangent(b, -1), 0);
    }
    // Past the limit fit returns without adding anything, so `out` has gaps and the whole result
    // is dropped.
    if (f.calls > kCalls)
        return {};
    // Arcs on one circle (where halves of a symmetric curve meet) are one.
    std::vector<Element> out;
    for (Element& e : f.out) {
        e.fitted = true;
        if (!out.empty() && out.back().arc && e.arc && (out.back().sweep > 0) == (e.sweep > 0)
            && norm(out.back().centre - e.centre) <= 1e-9 * e.radius
            && std::abs(out.back().radius - e.radius) <= 1e-9 * e.radius) {
            // Two arcs of 45 degrees on one circle become one of 90; centre, radius and start stay
            // those of the first.
            out.back().end = e.end;
            out.back().sweep += e.sweep;
            continue;
        }
        out.push_back(e);
    }
    return out;
}

// For a straight the parameter runs over Curve's default range from 0 to 1. The functions hold
// copies of what they need, so the curve may outlive the element and the map.
Curve mappedCurve(const Element& e, const Affine& map)
{
    Curve c;
    if (!e.arc) {
        const Point a = map(e.start), b = map(e.end);
        c.at = [a, b](double t) { return a + t * (b - a); };
        return c;
    }
    const double start = headingOf(e.start - e.centre) * kDegree;
    c.t0 = start;
    c.t1 = start + std::abs(e.sweep) * kDegree;
    // The parameter increases for both senses, as the fitter needs t1 above t0, and the angle is
    // mirrored about the start. A clockwise quarter from 90 degrees has t from 90 to 180 degrees
    // while the angle falls from 90 to 0.
    const double sense = e.sweep > 0 ? 1 : -1;
    c.at = [e, map, start, sense](double t) {
        const double a = start + sense * (t - start);
        return map({e.centre.x + e.radius * std::cos(a), e.centre.y + e.radius * std::sin(a)});
    };
    return c;
}

// To be asked before curve(), which indexes knots and control points without checks. The degree's
// limit keeps within the fixed arrays there, positive weights keep its last division from zero,
// and the final test makes the parameter range longer than nothing.
bool Nurbs::valid() const
{
    const std::size_t n = control.size();
    if (degree < 1 || degree > 20 || n < std::size_t(degree) + 1 || knots.size() != n + degree + 1)
        return false;
    if (!weights.empty()
        && (weights.size() != n || std::any_of(weights.begin(), weights.end(), [](double w) { return !(w > 0); })))
        return false;
    for (std::size_t i = 1; i < knots.size(); ++i)
        if (knots[i] < knots[i - 1])
            return false;
    return knots[n] > knots[degree];
}

Curve Nurbs::curve() const
{
    Curve c;
    const int p = degree;
    const int n = int(control.size());
    // Only the knots from index `degree` to `n` bound the curve. Degree 3 with knots 0 0 0 0 1 2 2
    // 2 3 3 3 3 has n = 8, runs from 0 to 3, and gets 3 spans and a break at 2.
    c.t0 = knots[p];
    c.t1 = knots[n];
    // The tangent may turn where a knot inside repeats `degree` times.
    int spans = 0;
    for (int i = p + 1; i < n; ++i) {
        if (knots[i] > knots[i - 1])
            ++spans;
        int repeat = 1;
        while (i + repeat < n && knots[i + repeat] == knots[i])
            ++repeat;
        if (repeat >= p && knots[i] > c.t0 && knots[i] < c.t1)
            c.breaks.push_back(knots[i]);
    }
    c.spans = spans + 1;
    const Nurbs copy = *this;
    c.at = [copy, p, n](double t) {
        // De Boor's algorithm in homogeneous coordinates.
        t = std::clamp(t, copy.knots[p], copy.knots[n]);
        // The last knot not above t starts the span. At the curve's very end that would lie past
        // the last span, so it is held to n - 1, and empty spans between repeated knots are
        // stepped back over.
        int k = int(std::upper_bound(copy.knots.begin(), copy.knots.end(), t) - copy.knots.begin()) - 1;
        k = std::clamp(k, p, n - 1);
        while (k > p && copy.knots[k] == copy.knots[k + 1] && t >= copy.knots[k + 1])
            --k;
        double x[32], y[32], w[32];
        for (int j = 0; j <= p; ++j) {
            const int i = k - p + j;
            const double wi = copy.weights.empty() ? 1.0 : copy.weights[i];
            x[j] = copy.control[i].x * wi;
            y[j] = copy.control[i].y * wi;
            w[j] = wi;
        }
        // j runs downwards because x[j - 1] must still hold the value of the round before. After
        // `degree` rounds the point is in the last place, and dividing by its weight leaves the
        // homogeneous coordinates.
        for (int r = 1; r <= p; ++r)
            for (int j = p; j >= r; --j) {
                const int i = k - p + j;
                const double span = copy.knots[i + p - r + 1] - copy.knots[i];
                const double alpha = span > 0 ? (t - copy.knots[i]) / span : 0;
                x[j] = (1 - alpha) * x[j - 1] + alpha * x[j];
                y[j] = (1 - alpha) * y[j - 1] + alpha * y[j];
                w[j] = (1 - alpha) * w[j - 1] + alpha * w[j];
            }
        return Point{x[p] / w[p], y[p] / w[p]};
    };
    return c;
}

// Solves for the slope at each point, then joins neighbours by cubics from their points and
// slopes. At least two points are needed.
Curve fitThrough(const std::vector<Point>& points, std::optional<Point> startTangent, std::optional<Point> endTangent)
{
    // A cubic in each coordinate with continuous second derivatives, by the
    // tridiagonal system of its slopes at the points.
    const int n = int(points.size());
    std::vector<double> t(n, 0.0);
    // The smallest step keeps the parameter increasing where two points coincide; the divisions by
    // steps below rely on it.
    for (int i = 1; i < n; ++i)
        t[i] = t[i - 1] + std::max(norm(points[i] - points[i - 1]), 1e-12);
    std::vector<Point> slope(n);
    std::vector<double> lower(n), middle(n), upper(n);
    std::vector<Point> right(n);
    const double total = t[n - 1];
    for (int i = 0; i < n; ++i) {
        if (i == 0 || i == n - 1) {
            const std::optional<Point>& given = i == 0 ? startTangent : endTangent;
            if (given) {
                // A given tangent fixes the slope outright. It is made a unit vector because the
                // parameter is a length.
                middle[i] = 1;
                right[i] = unit(*given);
                continue;
            }
            // A free end: no bending there.
            const int j = i == 0 ? 1 : n - 2;
            const double h = std::abs(t[j] - t[i]);
            middle[i] = 2;
            (i == 0 ? upper[i] : lower[i]) = 1;
            // With the neighbour's slope this sets the second derivative to zero. Two points (0,
            // 0) and (3, 0) with free ends give 2a + b = 3 and a + 2b = 3, so both slopes are 1: a
            // straight.
            right[i] = (3 / h) * (i == 0 ? points[1] - points[0] : points[n - 1] - points[n - 2]);
            continue;
        }
        const double h0 = t[i] - t[i - 1], h1 = t[i + 1] - t[i];
        lower[i] = h1;
        middle[i] = 2 * (h0 + h1);
        upper[i] = h0;
        // The row that makes the second derivatives of the cubics on both sides equal at this
        // point.
        right[i] = 3 * ((h1 / h0) * (points[i] - points[i - 1]) + (h0 / h1) * (points[i + 1] - points[i]));
    }
    // Thomas' algorithm.
    for (int i = 1; i < n; ++i) {
        // No exchange of rows is needed: in each row the middle term is larger than the other two
        // together, so the divisor stays away from zero.
        const double m = lower[i] / middle[i - 1];
        middle[i] -= m * upper[i - 1];
        right[i] = right[i] - m * right[i - 1];
    }
    slope[n - 1] = (1 / middle[n - 1]) * right[n - 1];
    for (int i = n - 2; i >= 0; --i)
        slope[i] = (1 / middle[i]) * (right[i] - upper[i] * slope[i + 1]);

    Curve c;
    c.t0 = 0;
    c.t1 = total;
    c.spans = n - 1;
    c.at = [points, t, slope, n](double s) {
        // Held to the last segment, so that the final parameter is computed there and not past the
        // points.
        const int i = std::clamp(int(std::upper_bound(t.begin(), t.end(), s) - t.begin()) - 1, 0, n - 2);
        const double h = t[i + 1] - t[i], u = (s - t[i]) / h;
        const double h00 = 2 * u * u * u - 3 * u * u + 1, h10 = u * u * u - 2 * u * u + u;
        const double h01 = -2 * u * u * u + 3 * u * u, h11 = u * u * u - u * u;
        // The slopes are per unit of length and u runs from 0 to 1 in each segment, hence the
        // factor h.
        return h00 * points[i] + (h10 * h) * slope[i] + h01 * points[i + 1] + (h11 * h) * slope[i + 1];
    };
    return c;
}

// Finds the ends that meet, links those that meet just one other, and walks the links from piece
// to piece. Each piece needs at least one element, and `join` must be above zero because the grid
// divides by it.
Chained chain(const std::vector<Piece>& pieces, double join)
{
    // Each piece has two ends: 2i its start, 2i + 1 its end.
    const int ends = int(pieces.size()) * 2;
    auto endPoint = [&](int e) {
        const Piece& p = pieces[e / 2];
        return e % 2 ? p.elements.back().end : p.elements.front().start;
    };
    struct Cell {
        long long x, y;
        int layer;
        bool operator==(const Cell& o) const { return x == o.x && y == o.y && layer == o.layer; }
    };
    struct CellHash {
        std::size_t operator()(const Cell& c) const
        {
            return std::size_t(c.x * 73856093LL) ^ std::size_t(c.y * 19349663LL) ^ std::size_t(c.layer * 83492791LL);
        }
    };
    // Cells are `join` wide, so ends within `join` lie in the same or a neighbouring cell and nine
    // cells are enough to search. floor keeps the cells even across zero, and the layer in the key
    // keeps ends of different layers apart.
    auto cellOf = [&](Point p, int layer) {
        return Cell{(long long)std::floor(p.x / join), (long long)std::floor(p.y / join), layer};
    };
    std::unordered_map<Cell, std::vector<int>, CellHash> grid;
    grid.reserve(ends);
    for (int e = 0; e < ends; ++e)
        grid[cellOf(endPoint(e), pieces[e / 2].layer)].push_back(e);

    std::vector<std::vector<int>> meets(ends);
    for (int e = 0; e < ends; ++e) {
        const Point p = endPoint(e);
        const Cell c = cellOf(p, pieces[e / 2].layer);
        for (long long dx = -1; dx <= 1; ++dx)
            for (long long dy = -1; dy <= 1; ++dy) {
                const auto found = grid.find({c.x + dx, c.y + dy, c.layer});
                if (found == grid.end())
                    continue;
                // A piece's other end counts too, so a piece that closes on itself links its two
                // ends.
                for (int f : found->second)
                    if (f != e && norm(endPoint(f) - p) <= join)
                        meets[e].push_back(f);
            }
    }
    Chained out;
    std::vector<int> link(ends, -1);
    for (int e = 0; e < ends; ++e) {
        // Where three ends or more meet, no pair is preferred: all stay unlinked and paths end
        // there. When ends 3, 8 and 11 all meet, only 3 finds no lower partner, so the junction
        // counts once.
        if (meets[e].size() == 1 && meets[meets[e][0]].size() == 1)
            link[e] = meets[e][0];
        if (meets[e].size() > 1 && *std::min_element(meets[e].begin(), meets[e].end()) > e)
            ++out.junctions;
    }

    std::vector<int> byOrder(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i)
        byOrder[i] = int(i);
    std::sort(byOrder.begin(), byOrder.end(), [&](int a, int b) { return pieces[a].order < pieces[b].order; });
    std::vector<bool> used(pieces.size(), false);
    for (int first : byOrder) {
        if (used[first])
            continue;
        // Back from the piece's start to the path's first end, or round to
        // the piece again on a closed path.
        int entry = 2 * first;
        for (std::size_t steps = 0; steps < pieces.size(); ++steps) {
            const int before = link[entry];
            if (before < 0 || used[before / 2])
                break;
            if (before / 2 == first) {
                entry = 2 * first;
                break;
            }
            // `^ 1` is the other end of the same piece. If piece 1 ends where piece 0 starts, the
            // walk goes from end 0 to end 3 and on to end 2, where the path begins.
            entry = before ^ 1;
        }
        Path path;
        path.closed = false;
        int earliest = -1;
        bool earliestReversed = false;
        const int start = entry;
        // e is the end by which a piece is entered: an odd one is its end, so the piece is run
        // backwards. It is left by e ^ 1, whose link enters the next.
        for (int e = entry;;) {
            const int piece = e / 2;
            used[piece] = true;
            const bool backwards = e % 2 == 1;
            const std::vector<Element>& elements = pieces[piece].elements;
            if (backwards)
                for (auto it = elements.rbegin(); it != elements.rend(); ++it)
                    path.elements.push_back(reversed(*it));
            else
                path.elements.insert(path.elements.end(), elements.begin(), elements.end());
            if (earliest < 0 || pieces[piece].order < pieces[earliest].order) {
                earliest = piece;
                earliestReversed = backwards;
            }
            const int next = link[e ^ 1];
            // Tested before `used`, because the starting piece is already marked and a closed path
            // would otherwise be taken for an open one.
            if (next == start) {
                path.closed = true;
                break;
            }
            if (next < 0 || used[next / 2])
                break;
            e = next;
        }
        if (earliestReversed) {
            std::reverse(path.elements.begin(), path.elements.end());
            for (Element& el : path.elements)
                el = reversed(el);
        }
        out.paths.push_back(std::move(path));
        // One entry for each path, at the same index; the links stay within a layer, so any piece
        // of the path would give the same.
        out.layers.push_back(pieces[first].layer);
    }
    return out;
}

// Each element is compared with the last one kept, which may already have grown by merging.
// `merged` is added to, not reset, so it can count over several paths. The first and last elements
// of a closed path are not compared with each other.
void tidy(Path& path, double join, int& merged)
{
    std::vector<Element> out;
    out.reserve(path.elements.size());
    for (const Element& e : path.elements) {
        if (!out.empty() && !(out.back().fitted && e.fitted)) {
            Element& last = out.back();
            // The old joint must lie near the straight that replaces both, and the positive
            // product rules out a line that turns back on itself.
            const bool lines = !last.arc && !e.arc && dot(last.end - last.start, e.end - e.start) > 0
                               && distanceToSegment(last.end, last.start, e.end) <= join;
            // More than a full turn cannot be one arc, so such a pair stays apart.
            const bool arcs = last.arc && e.arc && (last.sweep > 0) == (e.sweep > 0)
                              && norm(last.centre - e.centre) <= join && std::abs(last.radius - e.radius) <= join
                              && std::abs(last.sweep + e.sweep) <= 360;
            if (lines || arcs) {
                last.end = e.end;
                if (arcs)
                    last.sweep += e.sweep;
                last.fitted = false;
                ++merged;
                continue;
            }
        }
        out.push_back(e);
    }
    path.elements = std::move(out);
    // Summed afresh from what is left, since a merged straight can be shorter than its two parts.
    path.length = 0;
    for (const Element& e : path.elements)
        path.length += e.length();
}

}  // namespace dxf
