#include "core/bendgeometry.h"

#include <algorithm>
#include <cmath>

namespace {

bool positive(const std::optional<double>& v) { return v && *v > 0 && std::isfinite(*v); }

// The point of a circle at `angle` radians from straight below its centre,
// positive towards +x.
Point onCircle(const Circle& c, double angle)
{
    return {c.centre.x + c.radius * std::sin(angle), c.centre.y - c.radius * std::cos(angle)};
}

// How far the central roll's axis lies from a gauge's nearest foot, in roll
// radii: the gauge stands a little clear of the roll.
constexpr double kGaugeClearance = 1.15;

}  // namespace

std::optional<RestingBend> restingBend(double radius, double span, double roll, std::optional<double> material)
{
    if (!(radius > 0 && span > 0 && roll > 0))
        return std::nullopt;
    const double d1 = radius + roll;  // bend centre to a lower roll's centre
    const double half = span / 2;
    if (!(d1 > half))
        return std::nullopt;
    const double h = std::sqrt(d1 * d1 - half * half);
    RestingBend b;
    b.outer = {{0, h}, radius};
    if (positive(material) && *material < radius)
        b.innerRadius = radius - *material;
    // A contact point lies on the line between the two centres, r from the roll's.
    b.leftContact = {-half + roll * half / d1, roll * h / d1};
    b.rightContact = {-b.leftContact.x, b.leftContact.y};
    b.lowest = {0, h - radius};
    b.depth = roll - b.lowest.y;
    return b;
}

std::optional<Gauge> gaugeOnCircle(const Circle& arc, double chord, double clearOf)
{
    if (!(chord > 0 && arc.radius > 0 && chord <= 2 * arc.radius))
        return std::nullopt;
    const double halfSpan = std::asin(chord / (2 * arc.radius));  // at the centre, between stem and a foot
    const double pi = 4 * std::atan(1.0);
    // The left foot at x = clearOf, or the middle of the gauge as high as
    // both feet stay on the lower half of the circle.
    double middle = halfSpan + std::asin(std::clamp(clearOf / arc.radius, 0.0, 1.0));
    middle = std::min(middle, std::max(0.0, pi / 2 - halfSpan));
    Gauge g;
    g.leftFoot = onCircle(arc, middle - halfSpan);
    g.rightFoot = onCircle(arc, middle + halfSpan);
    g.chordMiddle = {(g.leftFoot.x + g.rightFoot.x) / 2, (g.leftFoot.y + g.rightFoot.y) / 2};
    g.tip = onCircle(arc, middle);
    return g;
}

BendFigure bendFigure(const BendValues& v)
{
    BendFigure f;
    if (!positive(v.span) || !positive(v.roll))
        return f;
    const double half = *v.span / 2, r = *v.roll;
    f.leftRoll = Circle{{-half, 0}, r};
    f.rightRoll = Circle{{half, 0}, r};
    if (positive(v.radius))
        f.target = restingBend(*v.radius, *v.span, r, v.material);
    // The central roll presses on the material's upper side, the material
    // size above where its lower side reaches.
    if (v.depth && std::isfinite(*v.depth) && positive(v.material))
        f.centralRoll = Circle{{0, r - *v.depth + *v.material + r}, r};
    if (positive(v.reached))
        f.reached = restingBend(*v.reached, *v.span, r, v.material);
    if (f.reached && f.reached->innerRadius && positive(v.chord))
        f.gauge = gaugeOnCircle({f.reached->outer.centre, *f.reached->innerRadius}, *v.chord, kGaugeClearance * r);
    return f;
}

ArcFigure arcFigure(double centreline, double material, double angle, double ends)
{
    const double pi = 4 * std::atan(1.0);
    const double half = angle * pi / 360;
    ArcFigure a;
    a.centreline = centreline;
    a.inner = centreline - material / 2;
    a.outer = centreline + material / 2;
    a.angle = angle;
    a.rightEnd = {centreline * std::sin(half), centreline * std::cos(half)};
    a.leftEnd = {-a.rightEnd.x, a.rightEnd.y};
    a.chordMiddle = {0, a.rightEnd.y};
    a.top = {0, centreline};
    // Each straight end leaves the arc along its tangent, away from the arc.
    a.rightStraight = {a.rightEnd.x + ends * std::cos(half), a.rightEnd.y - ends * std::sin(half)};
    a.leftStraight = {-a.rightStraight.x, a.rightStraight.y};
    return a;
}
