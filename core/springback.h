// What measured pieces teach about a set-up: how much curvature a bent piece
// gives back when it leaves the rolls, and the single-pass setting that
// allows for it.
//
// A setting of the central roll stands for the radius of a bend that touches
// both lower rolls and the central roll (its geometric radius). A real piece
// springs back from that curvature; for a section bent well into the plastic
// range the curvature it gives back is nearly the same at every radius, so
// what one set-up's pieces show carries over to other radii on it.
//
// Curvatures are in 1/mm, lengths in mm. No windows and no files here.
#pragma once

#include "core/numbers.h"

#include <QString>
#include <optional>
#include <vector>

// The single-pass setting of a bend of radius R on rolls of radius `roll`
// whose centres lie `span` apart, before any rounding:
//   setting = (L/2)·m / (L/2 + r), m = s + d,
// s the depth of the bend below the chord through its contact points with
// the lower rolls and d how far those points lie below the rolls' tops.
// Nothing when the bend cannot touch both rolls (R + r not above L/2).
std::optional<double> geometricSetting(double radius, double roll, double span);

// The radius whose setting (as above) is `setting`: geometricSetting
// inverted by bisection on the curvature, where the setting grows steadily.
// Nothing when no radius has that setting.
std::optional<double> geometricRadius(double setting, double roll, double span);

// What one piece shows: the curvature of the geometric radius of the setting
// it was bent with, less the curvature of the radius it reached.
std::optional<double> pieceSpringback(double setting, double radiusReached, double roll, double span);

// How much curvature one step of the arc meter's scale (0.01 mm of the net
// reading) stands for on a piece read as `netReading`: the uncertainty that
// the gauge alone leaves in that piece's springback.
double gaugeResolution(double material, double chord, double netReading);

// One piece of a set-up as the learning sees it.
struct SpringbackPiece {
    double springback;  // 1/mm
    double resolution;  // 1/mm, see gaugeResolution
};

// The earlier model, one springback per set-up at every radius: the panel
// uses core/springbackmodel.h instead; this stays as the baseline the
// springback benchmark measures the model against. The rules by which it
// combines a set-up's pieces:
namespace springbackRules {
constexpr int kWindow = 20;                // the newest pieces that are looked at
constexpr double kHalfLife = 3;            // a piece this many places older weighs half as much
constexpr int kOutlierMinimum = 3;         // fewer pieces than this cannot show an outlier
constexpr double kOutlierSpread = 4;       // robust standard deviations
constexpr double kOutlierFraction = 0.25;  // of the springback itself
constexpr double kOutlierResolution = 3;   // gauge steps of the piece
}  // namespace springbackRules

// A set-up's springback from its pieces.
struct LearnedSpringback {
    double springback = 0;  // weighted mean of the pieces used, 1/mm
    double band = 0;        // half-width of what the next piece may show, 1/mm
    int used = 0;           // pieces it rests on
    // For each piece given (same order): left out as far outside the others.
    std::vector<bool> outlier;
    bool learned() const { return used > 0; }
};

// `newestFirst`: the set-up's pieces with a springback, newest first; only
// the first kWindow count. Recent pieces weigh more (half-life kHalfLife
// pieces). From kOutlierMinimum pieces on, a piece whose springback lies
// further from the weighted median than kOutlierSpread robust standard
// deviations, kOutlierFraction of the median and kOutlierResolution of its
// own gauge steps is shown as an outlier and not used. The band combines the
// weighted spread of the pieces used with their gauge resolution; with one
// piece it is the resolution alone.
LearnedSpringback combineSpringback(const std::vector<SpringbackPiece>& newestFirst);

// The setting that allows for a learned springback.
struct SuggestedSetting {
    Fixed4 setting;                            // the infeed's single-pass setting, one decimal
    double springback = 0;                     // 1/mm, allowed for at the target
    double expected = 0;                       // radius that setting is expected to reach
    double expectedLow = 0, expectedHigh = 0;  // the band of that radius (high: infinity when open)
    bool valid = false;
    // The arc meter's reading on a piece of the expected radius, and its band.
    Real reading, readingBand;
    bool readingValid = false;
};

// The infeed's single-pass setting for the radius whose geometric curvature
// is the target's plus `springback`, reading the texts as the infeed reads
// its fields; nothing when the infeed cannot compute it.
std::optional<Fixed4> settingWithSpringback(double target, double springback, const QString& roll, const QString& span);

// The infeed's single-pass setting for the radius whose geometric curvature is
// the target's curvature plus the learned springback, and the radius it is
// expected to reach. The texts are read as the infeed reads its fields.
SuggestedSetting suggestSetting(const LearnedSpringback& learned, const QString& targetRadius, const QString& roll,
                                const QString& span);
