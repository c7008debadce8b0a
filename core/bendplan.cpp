/*
 * Turns a part, a row of straight and arc segments, into a bending plan: each arc's geometry and
 * roll setting, the cut length, the marks along the bar and the notices for the operator.
 * computePlan reads the workshop texts, works out each segment on its own, then looks at how
 * neighbours meet, and last adds up lengths and marks. An arc's setting comes from the caller's
 * provider, or from geometricSetting when there is none; learnedSetting falls back on the same
 * function. tracePart runs afterwards, as it needs the lengths, angles and centreline radii of the
 * finished plan to lay the segments end to end. Beside these stand the conversions between enums
 * and their Italian names, and the check of a single typed field.
 */
#include "core/bendplan.h"

#include "core/infeed.h"
#include "core/reading.h"
#include "core/springbackmodel.h"
#include "core/steps.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace {

// Two segments whose directions differ by more than this meet at a corner.
constexpr double kKinkDegrees = 0.1;
constexpr double kPi = 3.14159265358979323846;

// A positive number read from a field; nothing when it is empty, not a
// number or not above 0.
std::optional<double> positive(const QString& text)
{
    double v = 0;
    Steps step;
    // Written as !(v > 0) rather than v <= 0 so that a NaN is refused too: every comparison with
    // it is false.
    if (!step([&] { v = readNumber(text).value(); }) || !(v > 0))
        return std::nullopt;
    return v;
}

QString mm(double v) { return showPlanLength(v); }

QString segmentNumber(int index) { return QStringLiteral("Tratto %1: ").arg(index + 1); }

// A value of the plan's own fields: empty takes `empty`; otherwise it must
// be a number not below 0. `unreadable` and `negative` say why not.
std::optional<double> planField(const QString& text, std::optional<double> empty, const char* unreadable,
                                const char* negative, QString& reason)
{
    // A blank field returns `empty` and leaves `reason` alone, even when `empty` is itself
    // nothing. The caller then has no value but also no text to show, as happens with the straight
    // ends while the span is unknown.
    if (text.trimmed().isEmpty())
        return empty;
    Steps step;
    double v = 0;
    if (!step([&] { v = readNumber(text).value(); }))
        reason = QString::fromUtf8(unreadable);
    else if (v < 0)
        reason = QString::fromUtf8(negative);
    else
        return v;
    return std::nullopt;
}

// With 20 mm material, a radius of 100 on the inner side gives a centreline of 110, and on the
// outer side 90.
double centrelineOf(RadiusFace face, double radius, double material)
{
    switch (face) {
    case RadiusFace::Inner:
        return radius + material / 2;
    case RadiusFace::Outer:
        return radius - material / 2;
    case RadiusFace::Centreline:
        break;
    }
    return radius;
}

// Positive degrees turn counter-clockwise with y upward: (1, 0) about the origin by 90 becomes (0,
// 1).
Point rotated(Point p, Point centre, double degrees)
{
    const double a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
    const double x = p.x - centre.x, y = p.y - centre.y;
    return {centre.x + c * x - s * y, centre.y + s * x + c * y};
}

}  // namespace

Segment Segment::straight(double length)
{
    Segment s;
    s.length = length;
    return s;
}

// Nothing is checked here; computePlan refuses a radius or value it cannot use and tells why.
Segment Segment::arc(double radius, ArcGiven given, double value, Turn turn)
{
    Segment s;
    s.kind = SegmentKind::Arc;
    s.radius = radius;
    s.given = given;
    s.value = value;
    s.turn = turn;
    return s;
}

// A typed part has one face for all its arcs. On a drawn part the face changes with the turn: the
// centre of a left turn lies to the left, so the left side is the inner one there and the outer
// one in a right turn.
RadiusFace radiusFace(const Part& part, const Segment& arc)
{
    if (part.source == PartSource::Typed)
        return part.face;
    switch (part.line) {
    case DrawnLine::LeftSide:
        return arc.turn == Turn::Left ? RadiusFace::Inner : RadiusFace::Outer;
    case DrawnLine::RightSide:
        return arc.turn == Turn::Right ? RadiusFace::Inner : RadiusFace::Outer;
    case DrawnLine::Centreline:
        break;
    }
    return RadiusFace::Centreline;
}

// The same piece followed from its other end. Left and right change places for the turns and for
// the drawn line together, so radiusFace gives each arc the same face as before.
Part inverted(const Part& part)
{
    Part p = part;
    const int n = int(part.segments.size());
    for (int j = 0; j < n; ++j) {
        Segment& s = p.segments[j];
        // Copied from `part`, not from `p`, whose segments are overwritten as the loop goes. The
        // kink has to come from another segment than the rest: with three segments, the new second
        // one is the old second, but its corner is the one the old third carried, with the sign
        // reversed.
        s = part.segments[n - 1 - j];
        s.turn = s.turn == Turn::Left ? Turn::Right : Turn::Left;
        // The corner between two segments belongs to the later one.
        s.kink = j == 0 ? 0 : -part.segments[n - j].kink;
    }
    if (part.line == DrawnLine::LeftSide)
        p.line = DrawnLine::RightSide;
    else if (part.line == DrawnLine::RightSide)
        p.line = DrawnLine::LeftSide;
    return p;
}

// The names of the conventions, in the order of their enums.
const char* const kFaceNames[] = {"interno", "asse", "esterno"};
const char* const kLineNames[] = {"asse", "lato sinistro", "lato destro"};

QString faceName(RadiusFace face) { return QString::fromUtf8(kFaceNames[int(face)]); }

QString lineName(DrawnLine line) { return QString::fromUtf8(kLineNames[int(line)]); }

std::optional<RadiusFace> faceNamed(const QString& name)
{
    // The match is exact, capitals and spaces included. The 3 is the length of the table, so a new
    // name needs both changed; the same holds in lineNamed.
    for (int i = 0; i < 3; ++i)
        if (name == QLatin1String(kFaceNames[i]))
            return RadiusFace(i);
    return std::nullopt;
}

std::optional<DrawnLine> lineNamed(const QString& name)
{
    for (int i = 0; i < 3; ++i)
        if (name == QLatin1String(kLineNames[i]))
            return DrawnLine(i);
    return std::nullopt;
}

QString kindName(SegmentKind kind)
{
    return kind == SegmentKind::Arc ? QStringLiteral("arco") : QStringLiteral("diritto");
}

QString turnName(Turn turn) { return turn == Turn::Right ? QStringLiteral("destra") : QStringLiteral("sinistra"); }

// Compares with what kindName writes instead of keeping its own list, so writing and reading a
// name cannot drift apart. turnNamed does the same with turnName.
std::optional<SegmentKind> kindNamed(const QString& name)
{
    for (SegmentKind k : {SegmentKind::Straight, SegmentKind::Arc})
        if (kindName(k) == name)
            return k;
    return std::nullopt;
}

std::optional<Turn> turnNamed(const QString& name)
{
    for (Turn t : {Turn::Left, Turn::Right})
        if (turnName(t) == name)
            return t;
    return std::nullopt;
}

// The checks run from blank to unreadable to out of range, and the first that fails gives the
// reason; otherwise the value is set. An angle of exactly 360 is accepted.
CellValue readSegmentField(SegmentField field, const QString& text)
{
    // How the reasons name each number: with its article, and whether the
    // word is feminine.
    struct Name {
        const char* asked;
        const char* subject;
        bool feminine;
    };
    // Indexed by the field's enum value, so the rows must keep the order of SegmentField, and a
    // field added there needs a row here.
    static const Name names[] = {{"la lunghezza", "La lunghezza", true}, {"il raggio", "Il raggio", false},
                                 {"l'angolo", "L'angolo", false},        {"lo sviluppo", "Lo sviluppo", false},
                                 {"la corda", "La corda", true},         {"la freccia", "La freccia", true},
                                 {"la lettura", "La lettura", true}};
    const Name& n = names[int(field)];
    CellValue c;
    Steps step;
    double v = 0;
    if (text.trimmed().isEmpty())
        c.reason = QStringLiteral("Prego indicare %1!").arg(QString::fromUtf8(n.asked));
    else if (!step([&] { v = readNumber(text).value(); }))
        c.reason = QStringLiteral("%1 indicat%2 non si può leggere come numero!")
                       .arg(QString::fromUtf8(n.subject), n.feminine ? "a" : "o");
    else if (!(v > 0))
        c.reason = QStringLiteral("%1 deve essere maggiore di 0!").arg(QString::fromUtf8(n.subject));
    else if (field == SegmentField::Angle && v > 360)
        c.reason = QStringLiteral("L'angolo è più grande di 360°!");
    else
        c.value = v;
    return c;
}

// Half the span, the same rule computePlan applies to a blank field; the two must change together.
// A span that cannot be used gives a blank text.
QString defaultStraightEnd(const QString& spanText)
{
    const std::optional<double> span = positive(spanText);
    return span ? showNumber(Real(*span) / 2) : QString();
}

// Not just for display: computePlan looks up and computes roll settings from the text this
// returns, so a change in the rounding also changes the settings. A value that is not finite gives
// an empty text.
QString showPlanLength(double value)
{
    return std::isfinite(value) ? showNumber(roundEven(Real(value), 2)) : QString();
}

QString sourceName(SettingSource source)
{
    // Indexed by the enum value, so the order must follow SettingSource; the first entry is the
    // blank name for no source.
    static const char* const names[] = {"", "geometrica", "appresa da questo attrezzaggio",
                                        "appresa da altri attrezzaggi", "stimata dalla qualità"};
    return QString::fromUtf8(names[int(source)]);
}

RollSetting geometricSetting(const QString& radiusText, const PlanInputs& inputs)
{
    RollSetting s;
    const Infeed infeed = computeInfeed(radiusText, inputs.roll, inputs.span);
    s.problem = infeed.problem();
    if (!s.problem.isEmpty())
        return s;
    s.source = SettingSource::Geometric;
    s.setting = infeed.p;
    s.valid = true;
    // The setting is already marked valid at this point, so an incomplete reading leaves it usable
    // and only the reading is withheld.
    const ExpectedReading reading =
        computeExpectedReading({radiusText, inputs.material, inputs.chord, inputs.thickness});
    s.reading = reading.e;
    s.readingValid = reading.complete;
    return s;
}

RollSetting learnedSetting(const SpringbackEstimate& estimate, const QString& radiusText, const PlanInputs& inputs)
{
    const SuggestedSetting suggestion = suggestNextSetting(
        estimate, {radiusText, inputs.roll, inputs.span, inputs.material, inputs.chord, inputs.thickness});
    // The result then carries the geometric source, although an estimate was given, so the
    // operator is not told that the setting was learned.
    if (!suggestion.valid)
        return geometricSetting(radiusText, inputs);
    RollSetting s;
    // Whatever is neither own pieces nor other setups is labelled as the grade table, so a new
    // estimate source needs its own case here.
    s.source = estimate.source == EstimateSource::OwnPieces     ? SettingSource::OwnPieces
               : estimate.source == EstimateSource::OtherSetups ? SettingSource::OtherSetups
                                                                : SettingSource::GradeTable;
    s.setting = suggestion.setting;
    s.valid = true;
    s.reading = suggestion.reading;
    s.band = suggestion.readingBand;
    s.readingValid = s.bandValid = suggestion.readingValid;
    return s;
}

BendPlan computePlan(const Part& part, const PlanInputs& inputs, const SettingProvider& settings)
{
    BendPlan plan;
    const std::vector<Segment>& segs = part.segments;
    const int n = int(segs.size());
    plan.segments.resize(n);
    std::vector<std::vector<PlanNotice>> about(n);  // each segment's notices, in the order found
    // An index below 0 means the whole piece. A segment's notice goes to its own list and gets its
    // number in front, counted from 1. The lists are kept apart because later passes add to them,
    // and the final order is by segment, not by pass.
    auto tell = [&](NoticeKind kind, int i, const QString& text) {
        (i < 0 ? plan.notices : about[i]).push_back({kind, i, i < 0 ? text : segmentNumber(i) + text});
    };

    const std::optional<double> material = positive(inputs.material), span = positive(inputs.span),
                                roll = positive(inputs.roll), chord = positive(inputs.chord);
    const auto firstArc =
        std::find_if(segs.begin(), segs.end(), [](const Segment& s) { return s.kind == SegmentKind::Arc; });
    const bool arcs = firstArc != segs.end();
    if (n == 0)
        tell(NoticeKind::NoSegments, -1, QStringLiteral("Il pezzo non ha tratti: aggiungere un tratto."));
    else if (!arcs)
        tell(NoticeKind::NoArcs, -1, QStringLiteral("Il pezzo non ha archi: non c'è nulla da curvare."));
    // A piece of straights alone needs none of these data, so they are asked for only when there
    // is something to bend.
    if (arcs) {
        if (!material)
            tell(NoticeKind::MissingData, -1, QStringLiteral("Prego, indicare dati materiale!"));
        if (!span)
            tell(NoticeKind::MissingData, -1, QStringLiteral("Prego indicare macchina!"));
        if (!roll)
            tell(NoticeKind::MissingData, -1, QStringLiteral("Prego indicare rulli!"));
        if (!chord)
            tell(NoticeKind::MissingData, -1, QStringLiteral("Prego indicare archimetro!"));
    }

    // The straight end and the trim. Without arcs nothing is bent and the
    // machine leaves no end to allow for.
    QString reason;
    std::optional<double> ends = planField(inputs.ends, span ? std::optional<double>(*span / 2) : std::nullopt,
                                           "Le estremità diritte indicate non si possono leggere come numero!",
                                           "Le estremità diritte non possono essere negative!", reason);
    plan.straightEndDefault = inputs.ends.trimmed().isEmpty();
    if (!reason.isEmpty())
        tell(NoticeKind::InvalidValue, -1, reason);
    // Set after the field was read: an unreadable text still gets its notice, but the cut of a
    // piece without arcs does not depend on it.
    if (!arcs)
        ends = 0.0;
    // planField writes `reason` only on failure, so without this a bad straight end would be told
    // a second time as the trim's.
    reason.clear();
    const std::optional<double> trim = planField(inputs.trim, 0.0, "Il rifilo indicato non si può leggere come numero!",
                                                 "Il rifilo non può essere negativo!", reason);
    if (!reason.isEmpty())
        tell(NoticeKind::InvalidValue, -1, reason);
    // The zeros below stand in for missing values, so this flag must be checked before the cut is
    // worked out from them.
    plan.endsKnown = ends && trim;
    plan.straightEnd = ends.value_or(0);
    plan.trim = trim.value_or(0);

    // Each segment on its own.
    QHash<QString, RollSetting> asked;
    const Turn firstTurn = arcs ? firstArc->turn : Turn::Left;
    for (int i = 0; i < n; ++i) {
        const Segment& s = segs[i];
        SegmentPlan& p = plan.segments[i];
        if (s.kind == SegmentKind::Straight) {
            if (std::isfinite(s.length) && s.length > 0) {
                p.length = s.length;
                p.known = true;
            } else {
                tell(NoticeKind::InvalidValue, i, QStringLiteral("la lunghezza deve essere maggiore di 0!"));
            }
            continue;
        }
        // Measured against the first arc, not the one before: turns left, right, right, left give
        // no, yes, yes, no.
        p.turnOver = s.turn != firstTurn;
        // The outer side of the bend rests on the lower rolls, and in a left turn that is the
        // right side.
        p.down = s.turn == Turn::Left ? Side::Right : Side::Left;
        if (!std::isfinite(s.radius) || !(s.radius > 0)) {
            tell(NoticeKind::InvalidValue, i, QStringLiteral("il raggio deve essere maggiore di 0!"));
            continue;
        }
        if (!std::isfinite(s.value) || s.given == ArcGiven::None) {
            tell(NoticeKind::InvalidValue, i, QStringLiteral("Prego indicare angolo, sviluppo, corda o freccia!"));
            continue;
        }
        // Skipped without a word, as the missing material was already told once for the piece. The
        // segment stays unknown, which also holds back the cut.
        if (!material)
            continue;
        const double m = *material;
        // The bending radius is that of the outer side, half the material beyond the centreline.
        // An inner radius of 100 with 20 mm material gives a centreline of 110 and a bending
        // radius of 120.
        const double bending = centrelineOf(radiusFace(part, s), s.radius, m) + m / 2;
        // The ends and trim are left blank because they belong to the whole bar and are added once
        // below, not per arc.
        const ArcResult a = computeArc(
            {showNumber(Real(bending)), inputs.material, s.given, showNumber(Real(s.value)), QString(), QString()});
        if (!a.arcKnown) {
            tell(NoticeKind::InvalidValue, i, a.notice);
            continue;
        }
        // Set before the machine and gauge are looked at: a refused setting or a gauge that does
        // not fit leaves the lengths, and so the cut, standing.
        p.known = true;
        p.length = a.length;
        p.angle = a.angle;
        p.chord = a.chord;
        p.rise = a.rise;
        p.centreline = a.centreline;
        p.inner = a.centreline - m / 2;
        p.outer = p.bendingRadius = bending;
        p.bendingRadiusText = showPlanLength(bending);

        if (span && roll) {
            // One request per radius text, so arcs of 500.001 and 500.002 mm share a setting.
            auto found = asked.constFind(p.bendingRadiusText);
            if (found == asked.constEnd())
                found = asked.insert(p.bendingRadiusText, settings ? settings(p.bendingRadiusText)
                                                                   : geometricSetting(p.bendingRadiusText, inputs));
            // A copy, so that clearing the reading further down for one arc leaves it in place for
            // another arc of the same radius.
            p.setting = *found;
            // A refusal takes precedence over the warning about a tight radius. With a span of 400
            // and rolls of radius 80, the warning comes at 280 mm and below.
            if (!p.setting.valid)
                tell(NoticeKind::MachineRefuses, i, p.setting.problem);
            else if (!(bending > *span / 2 + *roll))
                tell(NoticeKind::TightForMachine, i,
                     QStringLiteral("il raggio di curvatura %1 mm non supera metà dell'interasse più il raggio dei "
                                    "rulli (%2 mm): la macchina potrebbe non curvarlo.")
                         .arg(mm(bending), mm(*span / 2 + *roll)));
        }
        if (chord) {
            const double c = *chord;
            if (!(p.inner > c / 2)) {
                tell(NoticeKind::GaugeTooWide, i,
                     QStringLiteral("l'archimetro non può misurare questo arco: il raggio interno (%1 mm) non supera "
                                    "metà della corda dell'archimetro (%2 mm).")
                         .arg(mm(p.inner), mm(c / 2)));
            } else if (p.angle < 180 && 2 * p.inner * std::sin(p.angle * kPi / 360) < c) {
                // The chord of the inner face is 2 × radius × sin(angle / 2): a radius of 500 over
                // 20° gives 173.6 mm, too short for a 200 mm gauge. From 180° on the arc holds a
                // full diameter, which the test before has already found wide enough, while the
                // sine would shrink again.
                tell(NoticeKind::ArcShorterThanGauge, i,
                     QStringLiteral("l'arco è più corto dell'archimetro: la sua faccia interna ha una corda di %1 mm, "
                                    "meno della corda dell'archimetro (%2 mm).")
                         .arg(mm(2 * p.inner * std::sin(p.angle * kPi / 360)), mm(c)));
            } else {
                p.gaugeFits = true;
            }
        }
        // Also reached when the gauge's chord is missing. The setting itself stays valid; only the
        // reading to expect from it is dropped.
        if (!p.gaugeFits)
            p.setting.readingValid = p.setting.bandValid = false;
    }

    // How the segments meet.
    for (int i = 1; i < n; ++i) {
        // A smaller kink is passed over here, yet tracePart still turns the heading by it.
        if (std::abs(segs[i].kink) > kKinkDegrees)
            tell(NoticeKind::Kink, i,
                 QStringLiteral("incontra il tratto precedente ad angolo (%1°): i rulli non possono fare uno spigolo.")
                     .arg(showNumber(roundEven(Real(std::abs(segs[i].kink)), 1))));
        // Added without `tell`, since the text names both segments and must not get the single
        // number in front. Counted from 1, they are i and i + 1.
        if (segs[i - 1].kind == SegmentKind::Arc && segs[i].kind == SegmentKind::Arc
            && segs[i - 1].turn != segs[i].turn)
            about[i].push_back(
                {NoticeKind::ReverseWithoutStraight, i,
                 QStringLiteral("Tratti %1 e %2: controcurva senza un tratto diritto in mezzo.").arg(i).arg(i + 1)});
    }
    // Straights between two arcs, taken together where several follow each
    // other.
    for (int i = 0; i < n;) {
        if (segs[i].kind == SegmentKind::Arc) {
            ++i;
            continue;
        }
        int j = i;
        double run = 0;
        bool known = true;
        for (; j < n && segs[j].kind == SegmentKind::Straight; ++j) {
            run += plan.segments[j].length;
            known = known && plan.segments[j].known;
        }
        // The run is as long as it can be, so i > 0 and j < n mean an arc on both sides; straights
        // at the ends of the piece are exempt. Two straights of 150 and 200 with a span of 400
        // make 350 and give one notice, at the first of them.
        if (i > 0 && j < n && span && known && run < *span)
            tell(NoticeKind::ShortStraight, i,
                 QStringLiteral("il tratto diritto tra due archi è più corto dell'interasse (%1 mm): non resterà "
                                "diritto.")
                     .arg(mm(*span)));
        i = j;
    }

    // Lengths, allowances, cut and marks.
    plan.lengthsKnown =
        std::all_of(plan.segments.begin(), plan.segments.end(), [](const SegmentPlan& p) { return p.known; });
    // Added up even when a segment is unknown, so the development is complete only if lengthsKnown
    // is set.
    for (const SegmentPlan& p : plan.segments)
        plan.development += p.length;
    if (plan.lengthsKnown && plan.endsKnown) {
        double lead = 0, tail = 0;
        for (int i = 0; i < n && segs[i].kind == SegmentKind::Straight; ++i)
            lead += plan.segments[i].length;
        for (int i = n - 1; i >= 0 && segs[i].kind == SegmentKind::Straight; --i)
            tail += plan.segments[i].length;
        if (arcs) {
            // Straights at the end of the piece already serve as the end the machine cannot bend,
            // and only the shortfall is added. With a straight end of 200, a lead of 150 needs 50
            // more and a tail of 300 needs nothing.
            plan.startAllowance = std::max(0.0, plan.straightEnd - lead);
            plan.endAllowance = std::max(0.0, plan.straightEnd - tail);
        }
        plan.cut = plan.development + plan.startAllowance + plan.endAllowance + plan.trim;
        plan.cutKnown = true;
        // Half the trim comes off each end, so the piece begins after it and the start allowance.
        // An allowance of 50 and a trim of 10 put the first mark at 55. After the last mark, the
        // end allowance and the other half of the trim make up the cut.
        double mark = plan.startAllowance + plan.trim / 2;
        for (SegmentPlan& p : plan.segments) {
            p.startMark = mark;
            mark += p.length;
            p.endMark = mark;
        }
    }

    // Notices about the whole piece come first, then those of each segment in the order of the
    // piece.
    for (std::vector<PlanNotice>& list : about)
        plan.notices.insert(plan.notices.end(), list.begin(), list.end());
    return plan;
}

// Starts at the origin heading along +x, with angles in degrees and left turns positive. Each
// segment begins where the last one ended.
std::vector<TracedSegment> tracePart(const Part& part, const BendPlan& plan)
{
    std::vector<TracedSegment> out;
    Point at;
    double heading = 0;
    for (std::size_t i = 0; i < part.segments.size() && i < plan.segments.size(); ++i) {
        const Segment& s = part.segments[i];
        const SegmentPlan& p = plan.segments[i];
        // Without its length the next start is unknown, so the trace ends here and may hold fewer
        // segments than the part.
        if (!p.known)
            break;
        if (i > 0)
            heading += s.kink;
        TracedSegment t;
        t.start = at;
        t.startHeading = heading;
        const double h = heading * kPi / 180;
        if (s.kind == SegmentKind::Straight) {
            t.end = {at.x + p.length * std::cos(h), at.y + p.length * std::sin(h)};
        } else {
            const double side = s.turn == Turn::Left ? 1 : -1;
            t.arc = true;
            t.radius = p.centreline;
            t.sweep = side * p.angle;
            // The centre lies square to the heading, on the side of the turn. From the origin at
            // heading 0, a left arc of radius 100 over 90° has its centre at (0, 100), ends at
            // (100, 100) and leaves at heading 90.
            t.centre = {at.x - side * p.centreline * std::sin(h), at.y + side * p.centreline * std::cos(h)};
            t.end = rotated(at, t.centre, t.sweep);
            heading += t.sweep;
        }
        t.endHeading = heading;
        at = t.end;
        out.push_back(t);
    }
    return out;
}
