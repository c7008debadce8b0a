/*
 * Goes from a measured sagitta to the radius reached, then to the setting that belongs to that
 * radius and the correction still needed. The steps of backCalculate build on one another, so
 * their order matters, and its results are usable only when complete is set.
 */
#include "core/correction.h"

#include "core/infeed.h"
#include "core/steps.h"

Real netReading(Real reading, Real thickness) { return roundEven(reading - thickness, 2); }

Real measuredRadius(Real material, Real chord, Real net)
{
    // Material 10, chord 120 and net 20 give 10 + (20 + 3600 / 20) / 2 = 110.
    return roundEven(material + (net + ((chord / 2) * (chord / 2)) / net) / 2, 2);
}

BackCalculation backCalculate(const BackTexts& texts)
{
    BackCalculation v;
    auto R = [&] { return readNumber(texts.radius); };
    auto r = [&] { return readNumber(texts.roll); };
    auto L = [&] { return readNumber(texts.span); };
    Steps step;
    step([&] { v.pi = pi(); });
    step([&] { v.D1 = R() + r(); });
    step([&] { v.h = sqrt(4 * (v.D1 * v.D1) - L() * L()) / 2; });
    step([&] { v.alpha = (atan(v.h / (L() / 2)) * 180) / v.pi; });
    step([&] { v.beta = 90 - v.alpha; });
    step([&] { v.a = r() * cos((v.beta * v.pi) / 180); });
    step([&] { v.b = v.a / tan((v.alpha * v.pi) / 180); });
    step([&] { v.c = L() - 2 * v.b; });
    step([&] { v.k = sqrt((R() * R()) * 4 - v.c * v.c) / 2; });
    step([&] { v.s = R() - v.k; });
    step([&] { v.d = r() - v.a; });
    step([&] { v.S = v.s + v.d; });
    step([&] { v.hs = toFixed4(L() / 2); });
    step([&] { v.o = v.hs + readFixed4(texts.roll); });
    step([&] { v.gamma = toFixed4((atan(v.S / v.o) * 180) / v.pi); });
    // With hs 200 and gamma 3 degrees, 200 * tan(3°) = 10.48 becomes 10.5.
    step([&] { v.q = toFixed4(roundEven(v.hs * tan((v.gamma * v.pi) / 180), 1)); });
    step([&] {
        // Read before the choice below, so an unreadable setting fails the step even when p
        // replaces it.
        const Fixed4 setting = toFixed4(readNumber(texts.setting));
        const Infeed target = computeInfeed(texts.target, texts.roll, texts.span);
        v.fromTarget = target.complete();
        v.p = target.p;
        v.z = (v.fromTarget ? v.p : setting) - v.q;
    });
    v.complete = step.failures() == 0;
    return v;
}

std::optional<Fixed4> correctedSetting(const QString& setting, const QString& correction)
{
    Steps step;
    Fixed4 sum, z;
    if (!step([&] {
            z = readFixed4(correction);
            // A negative correction is accepted while the sum stays above 0: 12 with -1.5 gives
            // 10.5, but 12 with -12 gives nothing.
            sum = readFixed4(setting) + z;
        })
        || z == Fixed4() || !(sum > Fixed4()))
        return std::nullopt;
    return sum;
}
