// What the journal window's chart shows of a set-up: each measured piece as
// a point of springback over the radius it reached, the curve the springback
// estimate learnt from them, and the band in which the next piece should
// land, on axes chosen to hold them.
//
// Springback is shown as the journal's column "ritorno elastico %" gives it:
// the share of the curvature bent into the piece that it gave back,
// 100 · (1 − geometric radius of its setting / radius reached).
//
// No windows and no files here.
#pragma once

#include "core/springbackmodel.h"

#include <vector>

// How a piece counts in the estimate.
enum class PieceUse {
    Used,      // the curve rests on it
    Excluded,  // left out as far from the curve at its own radius
    Unused,    // too old to be looked at
};

struct ChartPoint {
    double radius = 0;   // reached, mm
    double percent = 0;  // springback
    PieceUse use = PieceUse::Unused;
    int newest = 0;  // 1 for the newest piece of the set-up, up to kChartNewest; 0 for older ones
};

// The curve at one radius: the springback expected there and its band.
struct ChartSample {
    double radius = 0;
    double percent = 0, low = 0, high = 0;
};

// One axis: its range, whether it is logarithmic, and the values labelled.
struct ChartAxis {
    double low = 0, high = 1;
    bool logarithmic = false;
    std::vector<double> ticks;  // ascending, within the range
    // Where a value lies along the axis: 0 at `low`, 1 at `high`.
    double position(double value) const;
};

struct SpringbackChart {
    std::vector<ChartPoint> points;  // newest first
    int unplotted = 0;               // pieces whose springback cannot be shown (no setting)
    std::vector<ChartSample> curve;  // by ascending radius; empty without an estimate
    ChartAxis radius, springback;
    bool empty() const { return points.empty(); }
};

// The newest pieces marked as such.
constexpr int kChartNewest = 3;

// The springback of a piece as the journal shows it, in percent; nothing
// without a setting or where the setting has no radius.
std::optional<double> springbackPercent(const MeasuredPiece& piece);

// The chart of a set-up's pieces, newest first, as given to
// estimateSpringback for `estimate` (its used and outlier flags are in
// their order). The curve spans the radius axis; the axes hold every point
// and the curve's band.
SpringbackChart springbackChart(const SpringbackEstimate& estimate, const std::vector<MeasuredPiece>& pieces);

// An axis from `low` to `high` with a margin, logarithmic when `high` is at
// least three times `low` (both above 0), with about five labelled values.
ChartAxis chartAxis(double low, double high, bool mayBeLogarithmic);
