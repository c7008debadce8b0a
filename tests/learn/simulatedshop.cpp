/*
 * Simulates workshops whose machines, materials and lots are drawn at random, so that a suggested
 * setting can be judged on a piece whose true behaviour is known. makeScenario() draws a job and
 * the pieces measured before it. modelAnswer() and constantAnswer() pass on only what an operator
 * could have entered, while perfectLearner() also knows the simulated physics; evaluate() then
 * bends the job's piece with the answer. The simulation rests on bend(), from setting to outer
 * radius, and on its inverse idealSetting().
 */
#include "simulatedshop.h"

#include "core/correction.h"
#include "core/springbackmodel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace workshop {

namespace {

// The radius of a piece that springs back straight. It compares with a target like any large
// radius, and 1 over it is curvature 0.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The workshop's delivered material of each grade of the program's table (in
// its order): a mean yield that differs from the table's, a modulus, and the
// ranges its lots' hardening lie in.
struct Delivered {
    double modulus, yield;
    // The plateau is counted in yield strains and ends where hardening begins; 1 means no plateau.
    // The hardening is the exponent in stress().
    double plateauLow, plateauHigh, hardeningLow, hardeningHigh;
    std::vector<const char*> spellings;
};

// Indexed by the grade's position in the program's table: delivered() finds the index with
// gradeAt() and reads this array with it, so a grade added or moved there has to be added or moved
// here.
const Delivered kDelivered[] = {
    {206000, 300, 10, 15, 0.12, 0.20, {"S235JR", "s235jrh", "1.0038", "S235"}},
    {208000, 335, 10, 15, 0.12, 0.20, {"S275JR", "S275", "1.0044"}},
    {205000, 385, 10, 15, 0.12, 0.20, {"S355J2H", "S355", "1.0576"}},
    {193000, 300, 1, 1, 0.15, 0.22, {"AISI 304", "1.4301", "X5CrNi18-10", "304L"}},
    {196000, 275, 1, 1, 0.15, 0.22, {"AISI 316L", "1.4404", "316"}},
    {68000, 185, 1, 1, 0.03, 0.07, {"EN AW-6060 T6", "6060 T5", "AlMgSi0,5"}},
    {70500, 275, 1, 1, 0.03, 0.07, {"EN AW-6082", "6082 T6"}},
};
constexpr int kGrades = int(sizeof kDelivered / sizeof kDelivered[0]);

double uniform(QRandomGenerator& random, double low, double high)
{
    return low + (high - low) * random.generateDouble();
}

double tenth(double v) { return std::nearbyint(v * 10) / 10; }

// Stress over modulus at a strain, for a lot's yield strain.
double stress(const Material& m, double yieldStrain, double strain)
{
    // Three parts that join without a jump: elastic, where the result is the strain itself, level
    // at the yield strain, then a power law. With a yield strain of 0.0015, a plateau of 10 and a
    // hardening of 0.15, a strain of 0.03 gives 0.0015 * 2^0.15, about 0.00166.
    const double e = std::abs(strain);
    double s = e;
    if (e > m.plateau * yieldStrain)
        s = yieldStrain * std::pow(e / (m.plateau * yieldStrain), m.hardening);
    else if (e > yieldStrain)
        s = yieldStrain;
    return strain < 0 ? -s : s;
}

// The section's width at a height, both over the size (height 0 to 0.5).
double width(const Setup& s, double height)
{
    const double inner = 0.5 - s.wall / s.size;
    switch (s.section) {
    case Section::SolidRect:
        return 1;
    case Section::HollowRect:
        return height > inner ? 1 : 2 * (s.wall / s.size);
    case Section::SolidRound:
        return 2 * std::sqrt(std::max(0.0, 0.25 - height * height));
    default: {
        const double outer = 2 * std::sqrt(std::max(0.0, 0.25 - height * height));
        return height < inner ? outer - 2 * std::sqrt(inner * inner - height * height) : outer;
    }
    }
}

// Springback curvature times size after a bend to curvature times size x:
// the moment over the elastic stiffness, by strips of the section.
double springback(const Setup& s, double yield, double x)
{
    // Only the upper half of the section is summed: the lower half would add as much to both sums
    // and cancel in the quotient. While all strips stay elastic the stress is x * h, the moment x
    // times the second sum, and the result x itself, so the piece springs back straight.
    const double yieldStrain = yield / s.material.modulus;
    const bool hollow = s.wall > 0;
    // The two parts meet at the cavity's edge, so that no strip straddles the jump in width there;
    // a solid section is simply halved.
    const double inner = hollow ? 0.5 - s.wall / s.size : 0.25;
    constexpr int strips = 64;  // in each of the two parts of the height
    double moment = 0, second = 0;
    for (int part = 0; part < 2; ++part) {
        const double from = part == 0 ? 0 : inner, to = part == 0 ? inner : 0.5;
        const double step = (to - from) / strips;
        for (int i = 0; i < strips; ++i) {
            const double h = from + (i + 0.5) * step;
            const double b = width(s, h) * step;
            moment += stress(s.material, yieldStrain, x * h) * h * b;
            second += h * h * b;
        }
    }
    return moment / second;
}

double geometricRadius(const Machine& m, double setting)
{
    // For span 300, roll 60 and setting 14 the sagitta is 14 * 210 / 150 = 19.6, the radius
    // through the roll centres (19.6^2 + 150^2) / 39.2 = 583.8 and the piece's 523.8. Setting 0
    // gives infinity.
    const double half = m.span / 2;
    const double sagitta = setting * (half + m.roll) / half;
    return (sagitta * sagitta + half * half) / (2 * sagitta) - m.roll;
}

// Here the sagitta equals half the span, a half circle: 150 * 150 / 210 = 107.1 for span 300 and
// roll 60. Deeper still, geometricRadius() would grow again, and the search in idealSetting()
// needs it to fall all the way.
double deepestSetting(const Machine& m) { return (m.span / 2) * (m.span / 2) / (m.span / 2 + m.roll); }

Material deliveredMaterial(QRandomGenerator& random, int grade)
{
    const Delivered& d = kDelivered[grade];
    Material m;
    m.grade = grade;
    m.spelling = QString::fromUtf8(d.spellings[random.bounded(int(d.spellings.size()))]);
    m.modulus = d.modulus;
    m.yield = d.yield;
    m.plateau = uniform(random, d.plateauLow, d.plateauHigh);
    m.hardening = uniform(random, d.hardeningLow, d.hardeningHigh);
    return m;
}

Machine randomMachine(QRandomGenerator& random)
{
    Machine m;
    m.span = std::nearbyint(uniform(random, 200, 600) / 5) * 5;
    m.roll = std::nearbyint(uniform(random, 0.12, 0.3) * m.span);
    m.departure = uniform(random, 0, 0.01);
    m.power = uniform(random, 1, 2);
    return m;
}

// tryScenario() picks one with bounded(4), so the number there has to follow this list.
const Section kSections[] = {Section::RoundTube, Section::SolidRound, Section::HollowRect, Section::SolidRect};

Setup randomSetup(QRandomGenerator& random, const Machine& machine, const Material& material, Section section)
{
    Setup s;
    s.machine = machine;
    s.section = section;
    s.size = tenth(uniform(random, 0.05, 0.13) * machine.span);
    s.wall = isHollow(section) ? std::max(0.5, tenth(uniform(random, 0.05, 0.15) * s.size)) : 0;
    s.material = material;
    s.chord = std::nearbyint(std::clamp(uniform(random, 2.5, 5) * s.size, 60.0, 500.0));
    s.thickness = random.bounded(3);
    return s;
}

Lot randomLot(QRandomGenerator& random, const Material& m, bool named, bool certified)
{
    Lot lot;
    if (named)
        lot.name = QStringLiteral("C%1").arg(random.bounded(10000, 99999));
    // For a mean yield of 300 a lot lies between 270 and 330; pieceYield() then spreads its pieces
    // by 2 % more either way.
    lot.yield = m.yield * uniform(random, 0.9, 1.1);
    if (certified)
        lot.certificate = std::nearbyint(lot.yield * uniform(random, 0.97, 1.03));
    return lot;
}

double pieceYield(QRandomGenerator& random, const Lot& lot) { return lot.yield * uniform(random, 0.98, 1.02); }

// A radius of the job's kind on this set-up, log-uniform between `low` and
// `high` times the size, that the machine can bend a piece of the lot to
// and the arc meter can read.
std::optional<double> randomRadius(QRandomGenerator& random, const Setup& s, double yield, double low = 5,
                                   double high = 250)
{
    for (int attempt = 0; attempt < 40; ++attempt) {
        const double r = std::nearbyint(s.size * std::exp(uniform(random, std::log(low), std::log(high))));
        const std::optional<double> setting = idealSetting(s, yield, r);
        // The inner radius must exceed half the chord with some room, or the arc meter has no arc
        // to read. A setting of 0.05 or less would round to 0, and one near the deepest leaves no
        // margin. After 40 failed draws the caller gives the scenario up.
        if (r - s.size > 0.55 * s.chord && setting && *setting > 0.05 && *setting < 0.97 * deepestSetting(s.machine))
            return r;
    }
    return std::nullopt;
}

// A piece the operator bent for `target` with a setting near the one that
// hits it, as jobs that went well leave them, and measured.
std::optional<Record> bentPiece(QRandomGenerator& random, const Setup& s, const Lot& lot, double target)
{
    const std::optional<double> ideal = idealSetting(s, lot.yield, target);
    if (!ideal)
        return std::nullopt;
    // The setting is aimed with the lot's yield and then missed by up to 8 %, an ideal of 10
    // becoming 9.2 to 10.8, while the piece bends with a yield of its own. The radius reached
    // therefore differs from the target.
    return measure(s, lot, pieceYield(random, lot), target, tenth(*ideal * uniform(random, 0.92, 1.08)));
}

// Pieces at radii spread over the set-up's range, one in each of `count`
// equal parts of it (log scale), newest first in a random order.
bool spreadPieces(QRandomGenerator& random, const Setup& s, const Lot& lot, int count, std::vector<Record>& into)
{
    std::vector<Record> pieces;
    for (int i = 0; i < count; ++i) {
        // With a count of 3 the bounds are 5, 18.4, 67.9 and 250 times the size: the default range
        // of randomRadius() cut in equal ratios.
        const double low = 5 * std::pow(50.0, double(i) / count), high = 5 * std::pow(50.0, double(i + 1) / count);
        const std::optional<double> target = randomRadius(random, s, lot.yield, low, high);
        const std::optional<Record> piece = target ? bentPiece(random, s, lot, *target) : std::nullopt;
        if (!piece)
            return false;
        pieces.push_back(*piece);
    }
    std::shuffle(pieces.begin(), pieces.end(), random);
    // Appended only when every piece succeeded, so a failure leaves the caller's list unchanged;
    // randomPieces() can leave some behind.
    into.insert(into.end(), pieces.begin(), pieces.end());
    return true;
}

bool randomPieces(QRandomGenerator& random, const Setup& s, const Lot& lot, int count, std::vector<Record>& into)
{
    for (int i = 0; i < count; ++i) {
        const std::optional<double> target = randomRadius(random, s, lot.yield);
        const std::optional<Record> piece = target ? bentPiece(random, s, lot, *target) : std::nullopt;
        if (!piece)
            return false;
        into.push_back(*piece);
    }
    return true;
}

// One attempt, empty as soon as a draw does not fit the machine or the arc meter. sameMaterial is
// what perfectLearner() fits its yield to; setupPieces and otherPieces are what modelAnswer()
// hands to the program.
std::optional<Scenario> tryScenario(Kind kind, QRandomGenerator& random)
{
    Scenario sc;
    sc.kind = kind;
    const Machine machine = randomMachine(random);
    const int grade = random.bounded(kGrades);
    const Section section = kSections[random.bounded(4)];
    Setup setup = randomSetup(random, machine, deliveredMaterial(random, grade), section);

    switch (kind) {
    case Kind::ThreeRadii: {
        const bool named = random.bounded(2);
        sc.lot = randomLot(random, setup.material, named, named && random.bounded(2));
        if (!spreadPieces(random, setup, sc.lot, 3, sc.setupPieces))
            return std::nullopt;
        sc.sameMaterial = sc.setupPieces;
        break;
    }
    case Kind::NewSetup: {
        // Three other sizes of the grade and section on this machine, two
        // pieces each, each of a lot of its own; among them pieces of
        // another grade on this machine and of this grade on another.
        std::vector<Record> others;
        for (int i = 0; i < 3; ++i) {
            Setup other = randomSetup(random, machine, deliveredMaterial(random, grade), section);
            // A size within 5 % of the job's would be nearly the job's own set-up, and this case
            // is about one without pieces.
            if (std::abs(other.size - setup.size) < 0.05 * setup.size)
                return std::nullopt;
            const bool named = random.bounded(2);
            const Lot lot = randomLot(random, other.material, named, named && random.bounded(2));
            if (!randomPieces(random, other, lot, 2, others))
                return std::nullopt;
        }
        // Copied before the foreign pieces join the list: those are for the program to tell apart
        // and must not enter perfectLearner()'s fit.
        sc.sameMaterial = others;
        const Setup foreign = randomSetup(random, machine, deliveredMaterial(random, (grade + 1) % kGrades), section);
        const Setup elsewhere = randomSetup(random, randomMachine(random), deliveredMaterial(random, grade), section);
        for (const Setup& s : {foreign, elsewhere})
            if (!randomPieces(random, s, randomLot(random, s.material, false, false), 2, others))
                return std::nullopt;
        std::shuffle(others.begin(), others.end(), random);
        sc.otherPieces = others;
        sc.lot = randomLot(random, setup.material, random.bounded(2), false);
        break;
    }
    case Kind::NewLotCertificate:
    case Kind::NewLotNoCertificate: {
        const bool oldCertified = random.bounded(2);
        const Lot old = randomLot(random, setup.material, true, oldCertified);
        if (!spreadPieces(random, setup, old, 3, sc.setupPieces))
            return std::nullopt;
        sc.sameMaterial = sc.setupPieces;
        const bool certified = kind == Kind::NewLotCertificate;
        sc.lot = randomLot(random, setup.material, true, certified);
        // The value the new certificate is compared with: the old lot's certificate or, without
        // one, the material's mean yield.
        if (certified)
            sc.reference = old.certificate ? *old.certificate : setup.material.yield;
        break;
    }
    case Kind::GradeOnly:
        sc.lot = randomLot(random, setup.material, false, false);
        break;
    }

    const std::optional<double> target = randomRadius(random, setup, sc.lot.yield);
    if (!target)
        return std::nullopt;
    sc.job = {setup, sc.lot.name, sc.lot.certificate, *target};
    // The yield of the piece still to be bent: evaluate() uses it, the answering functions do not.
    sc.pieceYield = pieceYield(random, sc.lot);
    return sc;
}

// The sum of squares, each piece's measured curvature against the one a
// yield predicts, over what the gauge and the piece's own spread allow.
double misfit(const std::vector<Record>& pieces, double yield)
{
    double sum = 0;
    for (const Record& r : pieces) {
        const double half = r.setup.size / 2;
        // Curvatures are taken at mid-height, half a size inside the outer face. A piece predicted
        // to come out straight has an infinite radius and counts as curvature 0.
        const double predicted = 1 / (bend(r.setup, yield, r.setting) - half);
        const double measured = 1 / (r.radiusReached - half);
        const double spread = 1 / (bend(r.setup, yield * 1.0115, r.setting) - half) - predicted;
        const double gauge = std::abs(
            1 / (measuredRadius(Real(r.setup.size), Real(r.setup.chord), Real(r.netReading + 0.01)).value() - half)
            - measured);
        // The divisor adds the square of the change from 1.15 % more yield and the square of half
        // the change from 0.01 more reading. The second keeps it above 0 where both predictions
        // are straight.
        sum += std::pow(predicted - measured, 2) / (spread * spread + 0.25 * gauge * gauge);
    }
    return sum;
}

}  // namespace

Material delivered(const QString& spelling)
{
    Material m;
    const Grade* grade = matchGrade(spelling);
    // Compares addresses, so gradeAt() and matchGrade() must refer to the same table entries. An
    // unknown spelling runs up to kGrades and ends the program before the array is read beyond its
    // end.
    for (m.grade = 0; m.grade < kGrades && &gradeAt(m.grade) != grade; ++m.grade) {
    }
    if (m.grade == kGrades)
        qFatal("no grade of the table is spelt %s", qPrintable(spelling));
    const Delivered& d = kDelivered[m.grade];
    m.spelling = spelling;
    m.modulus = d.modulus;
    m.yield = d.yield;
    m.plateau = (d.plateauLow + d.plateauHigh) / 2;
    m.hardening = (d.hardeningLow + d.hardeningHigh) / 2;
    return m;
}

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::ThreeRadii:
        return QStringLiteral("three radii, a fourth");
    case Kind::NewSetup:
        return QStringLiteral("new set-up on a used machine");
    case Kind::NewLotCertificate:
        return QStringLiteral("new lot with certificate");
    case Kind::NewLotNoCertificate:
        return QStringLiteral("new lot without certificate");
    case Kind::GradeOnly:
        return QStringLiteral("grade table only");
    }
    return {};
}

double bend(const Setup& s, double yield, double setting)
{
    const double loaded0 = 1 / (geometricRadius(s.machine, setting) - s.size / 2);
    // The machine's departure from the geometry: for a mid-height radius of 500 on a span of 300
    // the product is 0.6, so a departure of 0.01 with power 1 adds 0.6 % of curvature.
    const double loaded = loaded0 * (1 + s.machine.departure * std::pow(s.machine.span * loaded0, s.machine.power));
    // springback() works on curvature times size, hence the product going in and the division of
    // its result. No curvature left means a straight piece.
    const double left = loaded - springback(s, yield, loaded * s.size) / s.size;
    return left > 0 ? 1 / left + s.size / 2 : kInfinity;
}

std::optional<Record> measure(const Setup& s, const Lot& lot, double yield, double target, double setting)
{
    if (!(setting > 0) || setting >= deepestSetting(s.machine))
        return std::nullopt;
    const std::optional<double> read = reading(s, bend(s, yield, setting));
    if (!read)
        return std::nullopt;
    const Real net = netReading(Real(*read), Real(s.thickness));
    if (!(net > Real(0)))
        return std::nullopt;
    Record r;
    r.setup = s;
    r.lot = lot;
    r.target = target;
    r.setting = setting;
    r.netReading = net.value();
    // Worked back from the rounded reading and not copied from bend(), so the record carries the
    // gauge's rounding.
    r.radiusReached = measuredRadius(Real(s.size), Real(s.chord), net).value();
    return r;
}

std::optional<double> reading(const Setup& s, double radius)
{
    const double g = radius - s.size;
    // The inner radius has to exceed half the chord, or the root below would be of a negative
    // number; the negated test turns NaN away too.
    if (!std::isfinite(radius) || !(g > s.chord / 2 * 1.0001))
        return std::nullopt;
    return std::nearbyint((g - std::sqrt(g * g - s.chord * s.chord / 4) + s.thickness) * 100) / 100;
}

std::optional<double> idealSetting(const Setup& s, double yield, double target)
{
    double low = 0, high = deepestSetting(s.machine) * (1 - 1e-9);
    // The geometric radius is smallest at the deepest setting, so if it clears half the size
    // there, bend() has a positive mid-height radius for every setting tried. There is no answer
    // when even that setting leaves the radius above the target.
    if (!(geometricRadius(s.machine, high) > s.size * 0.55) || bend(s, yield, high) > target)
        return std::nullopt;
    // The radius falls as the setting grows, and a straight piece, at infinity, sends the search
    // deeper. 45 halvings take a range of 107 down to about 3e-12.
    for (int i = 0; i < 45; ++i) {
        const double middle = (low + high) / 2;
        (bend(s, yield, middle) > target ? low : high) = middle;
    }
    return (low + high) / 2;
}

bool hits(const Setup& s, double yield, double setting, double target)
{
    const double reached = bend(s, yield, setting);
    if (!std::isfinite(reached))
        return false;
    // For a target of 500 the tolerance is 5, but 7 if a step of 0.1 either way moves the radius
    // by 7.
    double step = 0;
    for (double other : {setting + 0.1, setting - 0.1})
        if (other > 0 && other < deepestSetting(s.machine))
            step = std::max(step, std::abs(bend(s, yield, other) - reached));
    return std::abs(reached - target) <= std::max(0.01 * target, step);
}

Scenario makeScenario(Kind kind, QRandomGenerator& random)
{
    // Repeats without limit until an attempt fits; each goes on from where the last left the
    // generator.
    for (;;)
        if (const std::optional<Scenario> s = tryScenario(kind, random))
            return *s;
}

Outcome evaluate(const Scenario& s, const Answer& answer)
{
    Outcome o;
    if (!answer.valid)
        return o;
    const Setup& setup = s.job.setup;
    o.hit = hits(setup, s.pieceYield, answer.setting, s.job.target);
    // Coverage is judged on the radius a workshop would measure, rounding included, the hit on the
    // true one. A piece that cannot be read keeps its hit result and leaves covered at its initial
    // value.
    const std::optional<double> read = reading(setup, bend(setup, s.pieceYield, answer.setting));
    if (!read)
        return o;
    const Real net = netReading(Real(*read), Real(setup.thickness));
    if (!(net > Real(0)))
        return o;
    const double measured = measuredRadius(Real(setup.size), Real(setup.chord), net).value();
    o.covered = answer.low <= measured && measured <= answer.high;
    return o;
}

Answer perfectLearner(const Scenario& s)
{
    const Setup& setup = s.job.setup;
    // Only the yield counts as unknown here; the machine's departure and the material's modulus
    // and hardening are taken as they are. Without pieces the yield stays the material's mean.
    double yield = setup.material.yield;
    if (!s.sameMaterial.empty()) {
        double low = std::log(yield / 2), high = std::log(yield * 2);
        constexpr double golden = 0.6180339887498949;
        double a = high - golden * (high - low), b = low + golden * (high - low);
        double atA = misfit(s.sameMaterial, std::exp(a)), atB = misfit(s.sameMaterial, std::exp(b));
        // Golden-section search on the logarithm of the yield, from half to twice the mean. Each
        // turn keeps one inner point with its misfit, so only one new sum is needed; 36 turns
        // narrow ln 4 = 1.386 to about 4e-8.
        for (int i = 0; i < 36; ++i) {
            if (atA < atB) {
                high = b;
                b = a;
                atB = atA;
                a = high - golden * (high - low);
                atA = misfit(s.sameMaterial, std::exp(a));
            } else {
                low = a;
                a = b;
                atA = atB;
                b = low + golden * (high - low);
                atB = misfit(s.sameMaterial, std::exp(b));
            }
        }
        yield = std::exp((low + high) / 2);
    }
    // A certificate of 315 against a reference of 300 raises the fitted yield by 5 %.
    if (s.reference && s.job.certificate)
        yield *= *s.job.certificate / *s.reference;
    Answer a;
    const std::optional<double> ideal = idealSetting(setup, yield, s.job.target);
    if (!ideal)
        return a;
    a.valid = true;
    // Rounded first, so that the expected radius is that of the setting really given.
    a.setting = tenth(*ideal);
    a.expected = bend(setup, yield, a.setting);
    a.low = a.high = a.expected;
    return a;
}

// Passes on what the program could know; the true modulus, yield, hardening and departure stay
// behind.
MeasuredPiece measured(const Record& r)
{
    MeasuredPiece p;
    p.setting = r.setting;
    p.radiusReached = r.radiusReached;
    p.material = r.setup.size;
    p.span = r.setup.machine.span;
    p.roll = r.setup.machine.roll;
    p.chord = r.setup.chord;
    p.netReading = r.netReading;
    p.grade = r.setup.material.spelling;
    p.section = r.setup.section;
    if (r.setup.wall > 0)
        p.wall = r.setup.wall;
    p.lot = r.lot.name;
    p.rp02 = r.lot.certificate;
    return p;
}

namespace {

std::vector<MeasuredPiece> measured(const std::vector<Record>& records)
{
    std::vector<MeasuredPiece> pieces;
    for (const Record& r : records)
        pieces.push_back(measured(r));
    return pieces;
}

QString number(double v) { return showNumber(Real(v)); }

Answer answerOf(const SuggestedSetting& g)
{
    Answer a;
    a.valid = g.valid;
    a.setting = g.setting.toDouble();
    a.expected = g.expected;
    a.low = g.expectedLow;
    a.high = g.expectedHigh;
    a.readingBand = g.readingValid ? g.readingBand.value() : 0;
    return a;
}

}  // namespace

Answer modelAnswer(const Scenario& s, SpringbackEstimate* estimateOut, const std::optional<MaterialTexts>& typed)
{
    const Setup& u = s.job.setup;
    SetupJob job;
    job.material = u.size;
    job.span = u.machine.span;
    job.roll = u.machine.roll;
    job.grade = u.material.spelling;
    // When given, the typed texts replace section, wall, lot and certificate together; none of the
    // job's own is mixed in.
    job.fields =
        readJobMaterial(typed ? *typed
                              : MaterialTexts{sectionText(u.section), u.wall > 0 ? number(u.wall) : QString(),
                                              s.job.lot, s.job.certificate ? number(*s.job.certificate) : QString()},
                        u.size, matchGrade(job.grade));
    const SpringbackEstimate estimate = estimateSpringback(job, measured(s.setupPieces), measured(s.otherPieces));
    // The texts go in by position: target, roll, span, size, chord, thickness.
    const SuggestedSetting g =
        suggestNextSetting(estimate, {number(s.job.target), number(u.machine.roll), number(u.machine.span),
                                      number(u.size), number(u.chord), number(u.thickness)});
    Answer a = answerOf(g);
    a.leftOut = int(std::count(estimate.outlier.begin(), estimate.outlier.end(), true));
    if (estimateOut)
        *estimateOut = estimate;
    return a;
}

namespace {

LearnedSpringback constantLearning(const Scenario& s)
{
    std::vector<SpringbackPiece> pieces;
    // A piece for which pieceSpringback() gives nothing is skipped, so positions in the list can
    // differ from those in setupPieces. otherPieces are not looked at, so a scenario without
    // pieces of its own set-up gives an empty list.
    for (const Record& r : s.setupPieces)
        if (const std::optional<double> springback =
                pieceSpringback(r.setting, r.radiusReached, r.setup.machine.roll, r.setup.machine.span))
            pieces.push_back({*springback, gaugeResolution(r.setup.size, r.setup.chord, r.netReading)});
    return combineSpringback(pieces);
}

}  // namespace

Answer constantAnswer(const Scenario& s)
{
    const Setup& u = s.job.setup;
    return answerOf(
        suggestSetting(constantLearning(s), number(s.job.target), number(u.machine.roll), number(u.machine.span)));
}

std::vector<bool> constantOutliers(const Scenario& s) { return constantLearning(s).outlier; }

}  // namespace workshop
