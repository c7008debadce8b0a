#include "core/springbackchart.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kSamples = 120;       // points of the curve along the radius axis
constexpr double kMargin = 0.06;    // of an axis's range on either side
constexpr int kTicks = 5;           // labelled values an axis aims at
constexpr double kLogarithmic = 3;  // ratio of the radii from which the radius axis is logarithmic

// The step of 1, 2, 2.5 or 5 times a power of ten nearest `rough`.
double niceStep(double rough)
{
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double best = power;
    for (double m : {2.0, 2.5, 5.0, 10.0})
        if (std::abs(std::log(m * power / rough)) < std::abs(std::log(best / rough)))
            best = m * power;
    return best;
}

std::vector<double> linearTicks(double low, double high)
{
    const double step = niceStep((high - low) / kTicks);
    std::vector<double> ticks;
    for (double v = std::ceil(low / step - 1e-9) * step; v <= high + step * 1e-9; v += step)
        ticks.push_back(std::abs(v) < step * 1e-9 ? 0 : v);
    return ticks;
}

// 1, 2 and 5 times the powers of ten within the range, or every digit
// times them where those are too few.
std::vector<double> logarithmicTicks(double low, double high)
{
    std::vector<double> ticks;
    for (const std::vector<double>& mantissas :
         {std::vector<double>{1, 2, 5}, std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}}) {
        ticks.clear();
        for (int decade = int(std::floor(std::log10(low))); decade <= int(std::ceil(std::log10(high))); ++decade)
            for (double m : mantissas) {
                const double v = m * std::pow(10.0, decade);
                if (v >= low * (1 - 1e-9) && v <= high * (1 + 1e-9))
                    ticks.push_back(v);
            }
        if (ticks.size() >= 3)
            break;
    }
    return ticks;
}

}  // namespace

double ChartAxis::position(double value) const
{
    if (logarithmic)
        return value > 0 ? std::log(value / low) / std::log(high / low) : -std::numeric_limits<double>::infinity();
    return (value - low) / (high - low);
}

ChartAxis chartAxis(double low, double high, bool mayBeLogarithmic)
{
    ChartAxis axis;
    if (!std::isfinite(low) || !std::isfinite(high) || low > high) {
        axis.ticks = linearTicks(axis.low, axis.high);
        return axis;
    }
    if (mayBeLogarithmic && low > 0 && high >= kLogarithmic * low) {
        const double margin = std::pow(high / low, kMargin);
        axis.logarithmic = true;
        axis.low = low / margin;
        axis.high = high * margin;
        axis.ticks = logarithmicTicks(axis.low, axis.high);
        return axis;
    }
    const double middle = (low + high) / 2;
    double margin = (high - low) * kMargin;
    // A single value, or nearly: a range a fifth of it either way (at least 1).
    if (high - low < 0.05 * std::max(std::abs(middle), 1.0))
        margin = std::max(0.2 * std::abs(middle), 1.0) - (high - low) / 2;
    axis.low = low - margin;
    axis.high = high + margin;
    // Radii stay above 0, as a springback axis that holds none below 0 does.
    if (low >= 0 && axis.low < 0)
        axis.low = 0;
    axis.ticks = linearTicks(axis.low, axis.high);
    return axis;
}

std::optional<double> springbackPercent(const MeasuredPiece& piece)
{
    if (!piece.setting || !(piece.radiusReached > 0) || !std::isfinite(piece.radiusReached))
        return std::nullopt;
    const std::optional<double> geometric = geometricRadius(*piece.setting, piece.roll, piece.span);
    if (!geometric)
        return std::nullopt;
    return 100 * (1 - *geometric / piece.radiusReached);
}

namespace {

// The curve of the estimate between two radii, sampled along the bend: a
// piece bent to the geometric curvature x (middle fibre, times the size)
// gives back y and reaches the radius of x − y.
std::vector<ChartSample> curveOf(const SpringbackEstimate& estimate, double fromRadius, double toRadius)
{
    const double size = estimate.material(), half = size / 2;
    const double infinity = std::numeric_limits<double>::infinity();
    const auto reached = [&](double x, double y) { return x - y > 0 ? size / (x - y) + half : infinity; };
    const auto percent = [&](double x, double y) { return 100 * (1 - (size / x + half) / reached(x, y)); };
    const auto reachedAt = [&](double u) {
        const double x = std::exp(u);
        return reached(x, estimate.at(x).value);
    };
    // The bend (log x) that reaches `radius`: bracketed from the geometric
    // bend of that radius outward, then halved. A tighter bend reaches a
    // tighter radius.
    const double deepest = std::log(size / (0.55 * size - half));
    const auto bendFor = [&](double radius) -> std::optional<double> {
        double low = std::log(size / (radius - half)), high = low;
        for (int i = 0; reachedAt(low) < radius; ++i, low -= std::log(2.0))
            if (i == 40)
                return std::nullopt;
        while (reachedAt(high) > radius) {
            if (high >= deepest)
                return std::nullopt;
            high = std::min(high + std::log(1.5), deepest);
        }
        for (int i = 0; i < 50; ++i) {
            const double middle = (low + high) / 2;
            (reachedAt(middle) > radius ? low : high) = middle;
        }
        return (low + high) / 2;
    };

    std::vector<ChartSample> curve;
    fromRadius = std::max(fromRadius, size);
    if (!(toRadius > fromRadius))
        return curve;
    const std::optional<double> open = bendFor(toRadius), tight = bendFor(fromRadius);
    if (!open || !tight)
        return curve;
    for (int i = 0; i < kSamples; ++i) {
        const double x = std::exp(*open + (*tight - *open) * i / (kSamples - 1));
        const SpringbackAt back = estimate.at(x);
        const double radius = reached(x, back.value);
        if (!std::isfinite(radius) || radius < fromRadius * 0.999 || radius > toRadius * 1.001)
            continue;
        const double band = springbackModel::kBand * back.spread;
        curve.push_back({radius, percent(x, back.value), percent(x, back.value - band),
                         std::min(percent(x, back.value + band), 100.0)});
    }
    std::sort(curve.begin(), curve.end(),
              [](const ChartSample& a, const ChartSample& b) { return a.radius < b.radius; });
    return curve;
}

}  // namespace

SpringbackChart springbackChart(const SpringbackEstimate& estimate, const std::vector<MeasuredPiece>& pieces)
{
    SpringbackChart chart;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::optional<double> percent = springbackPercent(pieces[i]);
        if (!percent) {
            ++chart.unplotted;
            continue;
        }
        ChartPoint point;
        point.radius = pieces[i].radiusReached;
        point.percent = *percent;
        point.use = i < estimate.outlier.size() && estimate.outlier[i] ? PieceUse::Excluded
                    : i < estimate.used.size() && estimate.used[i]     ? PieceUse::Used
                                                                       : PieceUse::Unused;
        point.newest = i < size_t(kChartNewest) ? int(i) + 1 : 0;
        chart.points.push_back(point);
    }
    if (chart.points.empty())
        return chart;

    const auto [fewest, most] =
        std::minmax_element(chart.points.begin(), chart.points.end(),
                            [](const ChartPoint& a, const ChartPoint& b) { return a.radius < b.radius; });
    chart.radius = chartAxis(fewest->radius, most->radius, true);
    if (estimate.valid())
        chart.curve = curveOf(estimate, chart.radius.low, chart.radius.high);

    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const ChartPoint& p : chart.points) {
        low = std::min(low, p.percent);
        high = std::max(high, p.percent);
    }
    for (const ChartSample& s : chart.curve) {
        low = std::min(low, s.low);
        high = std::max(high, s.high);
    }
    chart.springback = chartAxis(low, high, false);
    return chart;
}
