/*
 * Computes the central roll's settings as a chain of lines, each reading what earlier ones stored.
 * Steps counts the lines that fail, and the chain runs on regardless. problem() must therefore be
 * asked before the settings are used.
 */
#include "core/infeed.h"

#include "core/steps.h"

Infeed computeInfeed(const QString& radiusText, const QString& rollText, const QString& spanText)
{
    Infeed v;
    Steps step;
    v.readRoll = step([&] { v.r = readFixed4(rollText); });
    v.readRadius = step([&] { v.R = readFixed4(radiusText); });
    v.radiusGiven = !radiusText.trimmed().isEmpty();
    v.readSpan = step([&] { v.L = readFixed4(spanText); });
    step([&] { v.pi = pi(); });
    step([&] { v.D1 = v.R + v.r; });
    // When 2(R + r) is below L the root is of a negative number: such a bend cannot touch both
    // rolls.
    step([&] { v.h = toFixed4(sqrt(toReal(4 * (v.D1 * v.D1) - v.L * v.L)) / 2); });
    step([&] { v.alpha = toFixed4((atan(v.h / (v.L / 2)) * 180) / v.pi); });
    step([&] { v.beta = 90 - v.alpha; });
    step([&] { v.a = toFixed4(v.r * cos((v.beta * v.pi) / 180)); });
    step([&] { v.b = toFixed4(v.a / tan((v.alpha * v.pi) / 180)); });
    step([&] { v.c = v.L - 2 * v.b; });
    step([&] { v.k = toFixed4(sqrt(toReal(4 * (v.R * v.R) - v.c * v.c)) / 2); });
    step([&] { v.s = v.R - v.k; });
    step([&] { v.d = v.r - v.a; });
    step([&] { v.m = roundEven(v.s + v.d, 1); });
    step([&] { v.hs = toFixed4(v.L / 2); });
    step([&] { v.o = v.hs + v.r; });
    step([&] { v.gamma = toFixed4((atan(v.m / v.o) * 180) / v.pi); });
    // Starts from m as already rounded: R 500, r 50 and L 400 give m 37.7, then 200 * 37.7 / 250 =
    // 30.16, stored as 30.2.
    step([&] { v.p = toFixed4(roundEven(v.hs * tan((v.gamma * v.pi) / 180), 1)); });
    v.linesCompleted = step.failures() == 0;
    return v;
}

QString Infeed::problem() const
{
    const Fixed4 zero;
    if (!readRadius && radiusGiven)
        return QStringLiteral("Il raggio di curvatura indicato non si può leggere come numero!");
    if (!readRadius || !(R > zero))
        return QStringLiteral("Prego indicare il raggio di curvatura!");
    if (!readSpan || !(L > zero))
        return QStringLiteral("Prego indicare macchina!");
    if (!readRoll || !(r > zero))
        return QStringLiteral("Prego indicare rulli!");
    // Tested last, since an unread input is a failed line too and has its own notice above.
    if (!linesCompleted)
        return QStringLiteral("Raggio di curvatura troppo piccolo per questa macchina!");
    return {};
}
