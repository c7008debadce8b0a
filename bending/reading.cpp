/*
 * Takes the sagitta of the gauge-side arc over the chord and adds the thickness; the result counts
 * as complete only if neither step failed.
 */
#include "reading.h"

#include "shell/steps.h"

ExpectedReading computeExpectedReading(const FieldText& text, const char* radiusField)
{
    ExpectedReading v;
    auto R = [&] { return readNumber(text(radiusField)); };
    auto M = [&] { return readNumber(text("txtmat")); };
    Steps step;
    step([&] {
        const Real C = readNumber(text("txtbruecke"));
        // R 110, M 10 and C 120 give sqrt(40000 - 14400) / 2 = 80, a sagitta of 20.
        v.k = sqrt(((R() - M()) * (R() - M())) * 4 - C * C) / 2;
    });
    step([&] { v.e = roundEven(((R() - M()) - v.k) + readNumber(text("txtabzug")), 2); });
    v.complete = step.failures() == 0;
    return v;
}
