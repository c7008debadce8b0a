/*
 * Learns how much curvature bends give back and turns it into a setting for a target radius.
 * Springback is handled as a difference of curvatures, 1/radius. Each piece gives the geometric
 * curvature of its setting less the curvature reached; the newest pieces are merged into a
 * weighted mean with a band. That mean is added to the target's curvature to find a setting, which
 * is then run backwards to predict the radius and its range.
 */
#include "core/springback.h"

#include "core/correction.h"
#include "core/infeed.h"
#include "core/steps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

// For radius 200, roll 50 and span 300 the centre height h is 200, c is 240, k is 160 and m is 40
// + 10, so the setting is 150 · 50 / 200 = 37.5.
std::optional<double> geometricSetting(double radius, double roll, double span)
{
    const double R = radius, r = roll, L = span;
    if (!(R > 0) || !(r >= 0) || !(L > 0) || !std::isfinite(R))
        return std::nullopt;
    // Below 0 the bend cannot reach both rolls; just below it is rounding at
    // the limit, where the bend's centre lies on the line of the roll centres.
    const double centreRadicand = (R + r) * (R + r) - (L / 2) * (L / 2);
    if (centreRadicand < -1e-12 * (L / 2) * (L / 2))
        return std::nullopt;
    const double h = std::sqrt(std::max(0.0, centreRadicand));
    const double alpha = std::atan(2 * h / L);
    const double a = r * std::sin(alpha);
    const double b = r * std::cos(alpha);
    const double c = L - 2 * b;
    // c/2 = (L/2)·R/(R + r) never exceeds R where the bend touches both
    // rolls; a negative radicand is only rounding at that limit.
    const double k = std::sqrt(std::max(0.0, R * R - (c / 2) * (c / 2)));
    const double s = R - k;
    const double d = r - a;
    const double m = s + d;
    return (L / 2) * m / (L / 2 + r);
}

// Inverts geometricSetting by bisection on the curvature. A setting at or above the largest one
// gives nothing: with roll 50 and span 300 the smallest radius is 100 and the limit 112.5.
std::optional<double> geometricRadius(double setting, double roll, double span)
{
    if (!(setting > 0) || !(roll >= 0) || !(span > 0))
        return std::nullopt;
    // The setting grows with the curvature, from 0 for a straight piece to
    // its largest where the bend's centre comes down to the rolls' centres.
    const double smallest = std::max(span / 2 - roll, span * 1e-9);
    // The floor on the smallest radius keeps this division finite and positive when the roll
    // radius is half the span or more.
    double low = 0, high = 1 / smallest;
    const auto settingAt = [&](double curvature) { return geometricSetting(1 / curvature, roll, span); };
    const std::optional<double> largest = settingAt(high);
    if (!largest || setting >= *largest)
        return std::nullopt;
    // The gap is measured against high, so flat bends with tiny curvatures are resolved as finely
    // as tight ones. A curvature without a setting counts as too high.
    for (int i = 0; i < 200 && high - low > high * 1e-15; ++i) {
        const double middle = (low + high) / 2;
        const std::optional<double> p = settingAt(middle);
        if (p && *p < setting)
            low = middle;
        else
            high = middle;
    }
    return 2 / (low + high);
}

// Positive when the piece opened up: a setting good for radius 200 that gave 250 yields 0.005 -
// 0.004 = 0.001.
std::optional<double> pieceSpringback(double setting, double radiusReached, double roll, double span)
{
    const std::optional<double> geometric = geometricRadius(setting, roll, span);
    if (!geometric || !(radiusReached > 0))
        return std::nullopt;
    return 1 / *geometric - 1 / radiusReached;
}

// The curvature change caused by 0.01 more on the net reading. It stays 0 when either radius
// cannot be computed, because change is assigned last.
double gaugeResolution(double material, double chord, double netReading)
{
    double change = 0;
    Steps step;
    step([&] {
        const Real M(material), C(chord);
        const Real here = measuredRadius(M, C, Real(netReading));
        const Real next = measuredRadius(M, C, Real(netReading + 0.01));
        change = std::abs(1 / here.value() - 1 / next.value());
    });
    return change;
}

namespace {

// The value below which half the weight lies.
double weightedMedian(std::vector<std::pair<double, double>> valueWeight)
{
    std::sort(valueWeight.begin(), valueWeight.end());
    double total = 0;
    for (const auto& [value, weight] : valueWeight)
        total += weight;
    double below = 0;
    for (const auto& [value, weight] : valueWeight) {
        below += weight;
        // Weights 1, 0.5 and 0.25 on the values 1, 2 and 3 have half their total at 0.875, so the
        // result is 1. An exact half takes the lower value.
        if (below >= total / 2)
            return value;
    }
    return valueWeight.empty() ? 0 : valueWeight.back().first;
}

}  // namespace

// Expects the newest piece first, since weights go by position. Pieces beyond kWindow take no part
// and keep a false outlier flag.
LearnedSpringback combineSpringback(const std::vector<SpringbackPiece>& newestFirst)
{
    using namespace springbackRules;
    LearnedSpringback result;
    const int n = std::min<int>(int(newestFirst.size()), kWindow);
    result.outlier.assign(newestFirst.size(), false);
    if (n == 0)
        return result;
    std::vector<double> weight(n);
    // The newest piece weighs 1, and the weight halves over kHalfLife positions.
    for (int i = 0; i < n; ++i)
        weight[i] = std::pow(0.5, i / kHalfLife);

    if (n >= kOutlierMinimum) {
        std::vector<std::pair<double, double>> values, deviations;
        for (int i = 0; i < n; ++i)
            values.emplace_back(newestFirst[i].springback, weight[i]);
        const double centre = weightedMedian(values);
        for (int i = 0; i < n; ++i)
            deviations.emplace_back(std::abs(newestFirst[i].springback - centre), weight[i]);
        // The factor 1.4826 scales a median absolute deviation to the standard deviation of
        // normally distributed values.
        const double robustDeviation = 1.4826 * weightedMedian(deviations);
        for (int i = 0; i < n; ++i) {
            // The widest limit wins. When the pieces agree almost exactly the robust deviation is
            // near 0, and the other two limits keep tiny differences from marking outliers.
            const double limit = std::max({kOutlierSpread * robustDeviation, kOutlierFraction * std::abs(centre),
                                           kOutlierResolution * newestFirst[i].resolution});
            result.outlier[i] = std::abs(newestFirst[i].springback - centre) > limit;
        }
    }

    double sum = 0, sumSquares = 0, mean = 0, resolution = 0;
    for (int i = 0; i < n; ++i) {
        if (result.outlier[i])
            continue;
        sum += weight[i];
        sumSquares += weight[i] * weight[i];
        mean += weight[i] * newestFirst[i].springback;
        resolution += weight[i] * newestFirst[i].resolution;
        ++result.used;
    }
    // The piece at the centre deviates by 0, so with non-negative factors it is kept and sum stays
    // above 0.
    mean /= sum;
    resolution /= sum;
    double spread = 0;
    // A single piece would make the divisor below 0. With equal weights of 1 that divisor is the
    // usual n - 1.
    if (result.used >= 2) {
        double squares = 0;
        for (int i = 0; i < n; ++i)
            if (!result.outlier[i])
                squares += weight[i] * (newestFirst[i].springback - mean) * (newestFirst[i].springback - mean);
        // Unbiased for weighted pieces: the weights' own spread is allowed for.
        spread = std::sqrt(squares / (sum - sumSquares / sum));
    }
    result.springback = mean;
    // The resolution is averaged, not reduced by the number of pieces, so the band stays at least
    // that wide.
    result.band = std::sqrt(spread * spread + resolution * resolution);
    return result;
}

// Aims tighter than the target by the springback: target 250 with 0.001 gives 0.004 + 0.001, so
// the setting is computed for radius 200.
std::optional<Fixed4> settingWithSpringback(double target, double springback, const QString& roll, const QString& span)
{
    const double geometricCurvature = 1 / target + springback;
    if (!(target > 0) || !(geometricCurvature > 0))
        return std::nullopt;
    Steps step;
    Infeed infeed;
    // computeInfeed takes its radius as text, hence showNumber; an incomplete infeed is refused
    // even if the step itself went through.
    if (!step([&] { infeed = computeInfeed(showNumber(Real(1 / geometricCurvature)), roll, span); })
        || !infeed.complete())
        return std::nullopt;
    return infeed.p;
}

SuggestedSetting suggestSetting(const LearnedSpringback& learned, const QString& targetRadius, const QString& roll,
                                const QString& span)
{
    SuggestedSetting s;
    if (!learned.learned())
        return s;
    Steps step;
    double target = 0, r = 0, L = 0;
    // readNumber throws on a bad text, so the step turns any unreadable field into an early
    // return.
    if (!step([&] {
            target = readNumber(targetRadius).value();
            r = readNumber(roll).value();
            L = readNumber(span).value();
        }))
        return s;
    const std::optional<Fixed4> setting = settingWithSpringback(target, learned.springback, roll, span);
    if (!setting)
        return s;
    // Works back from the setting as rounded to four decimals, so the expected radius belongs to
    // the value suggested, not to the exact target.
    const std::optional<double> reached = geometricRadius(setting->toDouble(), r, L);
    if (!reached)
        return s;
    const double expectedCurvature = 1 / *reached - learned.springback;
    if (!(expectedCurvature > 0))
        return s;
    s.setting = *setting;
    s.springback = learned.springback;
    s.expected = 1 / expectedCurvature;
    // More curvature means a smaller radius, so adding the band gives the low end. An expected
    // curvature of 0.004 with band 0.0005 gives about 222 to 286; a band as large as the curvature
    // leaves the high end open, up to a straight piece.
    s.expectedLow = 1 / (expectedCurvature + learned.band);
    s.expectedHigh = expectedCurvature > learned.band ? 1 / (expectedCurvature - learned.band)
                                                      : std::numeric_limits<double>::infinity();
    // Set last, once every check has passed.
    s.valid = true;
    return s;
}
