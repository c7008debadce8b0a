#include "core/helixmaths.h"

#include "core/steps.h"

const HelixField kHelixFields[23] = {
    {"R", &HelixTexts::R},     {"uw", &HelixTexts::uw},   {"gh", &HelixTexts::gh},       {"abr", &HelixTexts::abr},
    {"sh", &HelixTexts::sh},   {"ast", &HelixTexts::ast}, {"KWG", &HelixTexts::KWG},     {"s", &HelixTexts::s},
    {"stw", &HelixTexts::stw}, {"KWL", &HelixTexts::KWL}, {"Text1", &HelixTexts::Text1}, {"Text2", &HelixTexts::Text2},
    {"pi", &HelixTexts::pi},   {"s0", &HelixTexts::s0},   {"b", &HelixTexts::b},         {"coss", &HelixTexts::coss},
    {"ss", &HelixTexts::ss},   {"x", &HelixTexts::x},     {"y", &HelixTexts::y},         {"RL", &HelixTexts::RL},
    {"BR", &HelixTexts::BR},   {"RS", &HelixTexts::RS},   {"VS", &HelixTexts::VS},
};

namespace {

Real number(const QString& text) { return readNumber(text); }

void write(QString& field, Real value) { field = showNumber(value); }

void writeRounded(QString& field, Real value, int decimals) { write(field, roundEven(value, decimals)); }

// The distance from the helix axis to the chord T of one step on radius R.
Real apothem(Real r, Real t) { return sqrt(r * r * 4 - t * t) / 2; }

// The angle in degrees that a chord T spans, from its apothem.
Real chordAngle(Real apothem, Real t, Real pi) { return (90 - (180 / pi) * atan(apothem / (t / 2))) * 2; }

// S from N: H is divided into N + 1 rises.
void heightFromCount(HelixTexts& t, Steps& step)
{
    step([&] { writeRounded(t.sh, number(t.gh) / (number(t.ast) + 1), 2); });
}

// Y from N: the rotation is divided into N step angles.
void angleFromCount(HelixTexts& t, Steps& step)
{
    step([&] { writeRounded(t.stw, number(t.uw) / number(t.ast), 2); });
}

// T from Y: the chord of the step angle on radius R.
void depthFromAngle(HelixTexts& t, Steps& step)
{
    const Real pi = ::pi();
    step([&] { write(t.Text1, number(t.stw) / 2); });
    step([&] { write(t.Text2, 1 / sin(pi * number(t.Text1) / 180)); });
    step([&] {
        const Real r = number(t.R);
        const Real c = number(t.Text2);
        writeRounded(t.abr, r / c + r / c, 2);
    });
}

}  // namespace

HelixTexts stepsFromCount(HelixTexts t)
{
    Steps step;
    heightFromCount(t, step);
    angleFromCount(t, step);
    depthFromAngle(t, step);
    return t;
}

HelixTexts stepsFromHeight(HelixTexts t)
{
    Steps step;
    step([&] { writeRounded(t.ast, number(t.gh) / number(t.sh) - 1, 0); });
    heightFromCount(t, step);
    angleFromCount(t, step);
    depthFromAngle(t, step);
    return t;
}

HelixTexts stepsFromDepth(HelixTexts t)
{
    const Real pi = ::pi();
    Steps step;
    Real a;  // zero until computed: a T longer than 2R gives an angle of 180
    step([&] { a = apothem(number(t.R), number(t.abr)); });
    step([&] { writeRounded(t.stw, chordAngle(a, number(t.abr), pi), 2); });
    step([&] { writeRounded(t.ast, number(t.uw) / number(t.stw), 0); });
    angleFromCount(t, step);
    depthFromAngle(t, step);
    heightFromCount(t, step);
    return t;
}

// Each test reads its field as the earlier derivations left it; a test that
// cannot read its field lets its derivation run.
HelixTexts reconcileSteps(HelixTexts t)
{
    Steps step;
    if (step.test([&] { return number(t.abr) <= Real(0); }))
        if (step.test([&] { return number(t.sh) >= Real(0); }))
            t = stepsFromHeight(t);
    if (step.test([&] { return number(t.sh) <= Real(0); })) {
        if (step.test([&] { return number(t.abr) >= Real(0); }))
            t = stepsFromDepth(t);
        if (step.test([&] { return number(t.abr) <= Real(0); }))
            if (step.test([&] { return number(t.ast) >= Real(0); }))
                t = stepsFromCount(t);
    }
    return t;
}

// π is written into its field first and read back from there by every later
// line.
HelixTexts computeHelix(HelixTexts t)
{
    Steps step;
    Real a;  // zero until computed: a T longer than 2R gives an angle of 180
    step([&] { write(t.pi, ::pi()); });
    step([&] { a = apothem(number(t.R), number(t.abr)); });
    step([&] { writeRounded(t.stw, chordAngle(a, number(t.abr), number(t.pi)), 1); });
    step([&] { write(t.s0, (number(t.pi) * (number(t.stw) * number(t.R))) / 180); });
    step([&] { writeRounded(t.sh, number(t.gh) / (number(t.ast) + 1), 1); });
    step([&] { write(t.b, number(t.sh) / number(t.s0)); });
    step([&] { writeRounded(t.s, (180 / number(t.pi)) * atan(number(t.b)), 1); });
    step([&] { write(t.coss, cos(number(t.pi) * number(t.s) / 180)); });
    step([&] { write(t.ss, number(t.s0) / number(t.coss)); });
    step([&] { writeRounded(t.RL, ((number(t.ast) + 1) * number(t.s0)) / number(t.coss), 1); });
    step([&] { write(t.x, number(t.ss) / number(t.s0)); });
    step([&] { write(t.y, number(t.stw) / number(t.x)); });
    step([&] { writeRounded(t.BR, (((number(t.ss) / number(t.y)) * 360) / number(t.pi)) / 2, 1); });
    step([&] {
        const Real r = number(t.R);
        writeRounded(t.uw, ((number(t.s0) * number(t.ast)) / (number(t.pi) * (r + r))) * 360, 1);
    });
    step([&] { write(t.RS, ((number(t.ss) * 180) / number(t.stw)) / number(t.pi)); });
    step([&] { write(t.VS, ((number(t.sh) * 180) / number(t.RS)) / number(t.pi)); });
    step([&] { writeRounded(t.KWL, number(t.KWG) * (number(t.ss) / number(t.VS)), 1); });
    return t;
}
