/*
 * Computes the expected gauge reading in two guarded steps, the second building on the first's k.
 */
#include "core/reading.h"

#include "core/steps.h"

ExpectedReading computeExpectedReading(const ReadingTexts& texts)
{
    ExpectedReading v;
    auto R = [&] { return readNumber(texts.radius); };
    auto M = [&] { return readNumber(texts.material); };
    Steps step;
    step([&] {
        const Real C = readNumber(texts.chord);
        v.k = sqrt(((R() - M()) * (R() - M())) * 4 - C * C) / 2;
    });
    // If the first step failed, k is still 0, so e counts only when complete is set.
    step([&] { v.e = roundEven(((R() - M()) - v.k) + readNumber(texts.thickness), 2); });
    v.complete = step.failures() == 0;
    return v;
}
