// A bending machine of the tests' own, and an arc meter to read its pieces.
//
// A setting lowers the central roll so far that the piece is bent to the
// radius of a circle touching the three rolls (the geometric radius, taken
// here straight from the sagitta of the circle through the lower rolls'
// centres, not from the program). Leaving the rolls, the piece gives back
// the curvature of the elastic part of its bending moment: for an
// elastic-perfectly-plastic rectangular section of height M bent to the
// curvature k beyond the yield curvature ky = 2 ey / M, the moment over the
// bending stiffness is 1.5 ky (1 - (ky/k)^2 / 3), nearly the same at every
// radius. Each piece varies from that by up to 10 % either way.
#pragma once

#include <QRandomGenerator>
#include <cmath>

namespace machine {

struct Setup {
    double material, span, roll;  // M, L, r
    double chord, thickness;      // of the arc meter
    double yieldStrain;           // yield stress over the modulus
};

inline double geometricRadius(const Setup& s, double setting)
{
    const double m = setting * (s.span / 2 + s.roll) / (s.span / 2);
    return (m * m + (s.span / 2) * (s.span / 2)) / (2 * m) - s.roll;
}

// The curvature a piece bent to `curvature` gives back, before its own variation.
inline double springback(const Setup& s, double curvature)
{
    const double yieldCurvature = 2 * s.yieldStrain / s.material;
    if (curvature <= yieldCurvature)
        return curvature;  // bent only elastically: it springs back straight
    const double ratio = yieldCurvature / curvature;
    return 1.5 * yieldCurvature * (1 - ratio * ratio / 3);
}

// The radius a piece reaches with a setting; `variation` from -1 to 1 scales
// its springback by up to 10 % either way.
inline double bend(const Setup& s, double setting, double variation)
{
    const double k = 1 / geometricRadius(s, setting);
    return 1 / (k - springback(s, k) * (1 + 0.1 * variation));
}

// The arc meter on a piece of radius R, to 0.01 mm: the sagitta of the arc
// away from the rolls over the chord, plus the meter's thickness.
inline double reading(const Setup& s, double radius)
{
    const double g = radius - s.material;
    const double e = g - std::sqrt(g * g - (s.chord / 2) * (s.chord / 2)) + s.thickness;
    return std::nearbyint(e * 100) / 100;
}

// Whether a piece bent with `setting` reaches the target within 1 %, or
// within the change of the radius that one 0.1 mm step of the setting makes.
inline bool hits(const Setup& s, double setting, double variation, double target)
{
    const double reached = bend(s, setting, variation);
    const double step = std::max(std::abs(bend(s, setting + 0.1, variation) - reached),
                                 std::abs(bend(s, setting - 0.1, variation) - reached));
    return std::abs(reached - target) <= std::max(0.01 * target, step);
}

}  // namespace machine
