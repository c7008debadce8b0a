// The bending plan of a part of several arcs and straights: for each arc the
// radius the machine bends and the central roll's setting for it, the marks
// along the bar where each segment begins and ends, and the cut length.
//
// A part is its segments in order along the bar, each a straight or an arc
// that turns left or right as the bar runs from its start. Lengths are on the
// material's centreline: straights, arc lengths, chords and rises, the
// development and the cut length. A radius is given on one face of its arc:
//   - typed radii follow the part's face convention: "interno", the arc's own
//     concave face; "asse", the centreline; "esterno", its convex face;
//   - radii read from a drawing are those of the one line of the bar the
//     drawing shows: "asse", or the bar's side to the left or right of the
//     path in its direction ("lato sinistro", "lato destro"); that side is
//     the concave face of the arcs that turn towards it and the convex face
//     of the others.
// With the material size M: inner radius = centreline - M/2, outer radius =
// centreline + M/2.
//
// The machine bends each arc with its convex face on the lower rolls, so the
// program's radius of an arc (the radius of the arc calculator and of the
// infeed) is its outer radius, centreline + M/2. The first arc sets how the
// bar lies in the machine; an arc that turns the other way is bent with the
// piece turned over ("capovolgere"), its convex face down in turn.
//
// A three-roll machine leaves each end of the bar straight over about half
// the centre distance of its lower rolls. Where the part's own straight at
// an end is shorter than that, the bar is lengthened there by the difference
// and trimmed after bending; the trim is taken half at each end. The marks
// are measured from the start of the bar so cut:
//   cut = development + start allowance + end allowance + trim.
// Nothing is rounded here: every value is computed from unrounded values and
// the window rounds each once as it shows it (showPlanLength). The one value
// given as a rounded text is the program's radius the setting is asked for,
// so that the row's setting is the one the main window gives for the radius
// the row shows.
//
// The plan is a plain function of the part and the main window's texts,
// computed afresh on every change.
#pragma once

#include "core/arcmaths.h"
#include "core/bendgeometry.h"
#include "core/numbers.h"

#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class SpringbackEstimate;

enum class SegmentKind { Straight, Arc };
enum class Turn { Left, Right };
enum class Side { Left, Right };                           // of the path, in its direction
enum class RadiusFace { Inner, Centreline, Outer };        // "interno", "asse", "esterno"
enum class DrawnLine { Centreline, LeftSide, RightSide };  // "asse", "lato sinistro", "lato destro"
enum class PartSource { Typed, Drawing };                  // which of the two conventions the part's radii follow

struct Segment {
    SegmentKind kind = SegmentKind::Straight;
    double length = 0;  // a straight's length
    double radius = 0;  // an arc's radius, on the face the part's convention gives
    // The one of angle (degrees), arc length, chord and rise an arc is given
    // by (as in the arc calculator; None is not used) and its value.
    ArcGiven given = ArcGiven::Angle;
    double value = 0;
    Turn turn = Turn::Left;
    // The angle in degrees by which the bar's direction turns where this
    // segment meets the one before (positive to the left): 0 where they meet
    // tangentially, as they always do in a part typed segment by segment; a
    // drawing may have corners. 0 for the first segment.
    double kink = 0;
    // Fields of a plan file this program does not know, written back as read.
    QJsonObject kept;

    static Segment straight(double length);
    static Segment arc(double radius, ArcGiven given, double value, Turn turn);
};

struct Part {
    std::vector<Segment> segments;
    PartSource source = PartSource::Typed;
    RadiusFace face = RadiusFace::Centreline;  // of typed radii
    DrawnLine line = DrawnLine::Centreline;    // of radii read from a drawing
};

// The face an arc segment's radius is given on, by the part's convention.
RadiusFace radiusFace(const Part& part, const Segment& arc);

// The part read from its other end: the segments in reverse order, each arc
// turning the other way, each corner turning the other way, and a drawing's
// left side become its right side. Inverting twice gives the part back.
Part inverted(const Part& part);

// The operator's names of the conventions, as the window's choices show
// them, and back; nothing for a text that is none of them.
QString faceName(RadiusFace face);  // "interno", "asse", "esterno"
QString lineName(DrawnLine line);   // "asse", "lato sinistro", "lato destro"
std::optional<RadiusFace> faceNamed(const QString& name);
std::optional<DrawnLine> lineNamed(const QString& name);
QString kindName(SegmentKind kind);  // "diritto", "arco"
QString turnName(Turn turn);         // "sinistra", "destra"
std::optional<SegmentKind> kindNamed(const QString& name);
std::optional<Turn> turnNamed(const QString& name);

// The numbers a segment's cells hold, and the reading an arc meter showed on
// a bent arc.
enum class SegmentField { Length, Radius, Angle, ArcLength, Chord, Rise, Reading };

// A cell's text read as its number in the user's number format, or why the
// cell cannot take it (empty, not a number, not above 0, an angle beyond a
// full circle), in the operator's words.
struct CellValue {
    std::optional<double> value;
    QString reason;
};
CellValue readSegmentField(SegmentField field, const QString& text);

// The main window's texts the plan reads, as its fields show them, and the
// plan's own two fields.
struct PlanInputs {
    QString material;   // txtmat
    QString span;       // txtmas: centre distance of the lower rolls
    QString roll;       // txtrolle
    QString chord;      // txtbruecke: the arc meter's chord
    QString thickness;  // txtabzug: the arc meter's thickness
    QString ends;       // the straight end the machine leaves at each end; empty: half the centre distance
    QString trim;       // once for the bar; empty: none
};

// Half the centre distance, as the field of the straight ends shows it by
// default; empty when the centre distance cannot be read or is not above 0.
QString defaultStraightEnd(const QString& spanText);

// A length, radius or mark as the plan's window shows it: two decimals.
QString showPlanLength(double value);

// Where a central roll's setting comes from.
enum class SettingSource {
    None,         // no setting: the infeed refuses the radius or base data are missing
    Geometric,    // the infeed's single-pass setting for the radius itself
    OwnPieces,    // learned from this set-up's measured pieces
    OtherSetups,  // learned from other set-ups of the grade
    GradeTable,   // estimated from the grade table
};
// "geometrica", "appresa da questo attrezzaggio", ...; empty for None.
QString sourceName(SettingSource source);

// The central roll's setting for an arc, and the reading the arc meter must
// then show on it.
struct RollSetting {
    SettingSource source = SettingSource::None;
    Fixed4 setting;  // single-pass, one decimal
    bool valid = false;
    QString problem;  // without a setting: why, in the operator's words
    Real reading;     // the expected reading, thickness included, two decimals
    bool readingValid = false;
    Real band;  // half-width of what the reading may show (learned settings only)
    bool bandValid = false;
};

// Gives the setting for the program's radius of an arc, as a text of two
// decimals in the user's number format (the text txtradius would hold).
using SettingProvider = std::function<RollSetting(const QString& radiusText)>;

// The infeed's single-pass setting and the expected reading for the radius,
// exactly as the main window computes them from its fields.
RollSetting geometricSetting(const QString& radiusText, const PlanInputs& inputs);

// The learned suggestion for the radius on the set-up the estimate was made
// for, as the main window's panel gives it; the geometric setting where the
// estimate gives none.
RollSetting learnedSetting(const SpringbackEstimate& estimate, const QString& radiusText, const PlanInputs& inputs);

enum class NoticeKind {
    MissingData,             // a base datum the plan waits for
    NoSegments,              // the part is empty
    NoArcs,                  // nothing to bend
    InvalidValue,            // a segment's value, the straight ends or the trim cannot be used
    MachineRefuses,          // the infeed cannot compute a setting for the radius
    TightForMachine,         // radius not above half the centre distance plus the roll radius
    GaugeTooWide,            // the arc meter's chord is wider than the inner face's diameter
    ArcShorterThanGauge,     // the arc is too short for both feet of the arc meter
    ShortStraight,           // a straight between two arcs shorter than the centre distance
    Kink,                    // two segments meet at an angle
    ReverseWithoutStraight,  // an arc turning the other way right after an arc
};

struct PlanNotice {
    NoticeKind kind;
    int segment;   // index into the part's segments; -1 for the whole part
    QString text;  // Italian, one sentence, with the segment's number as the grid shows it (from 1)
};

struct SegmentPlan {
    bool known = false;                 // its length (and an arc's radii and angle) could be computed
    double length = 0;                  // on the centreline
    double startMark = 0, endMark = 0;  // from the start of the bar; valid with BendPlan::marksKnown

    // Arcs only.
    double centreline = 0, inner = 0, outer = 0;  // radii of the centreline and of the concave and convex faces
    double angle = 0;                             // degrees
    double chord = 0, rise = 0;                   // of the centreline arc
    double bendingRadius = 0;                     // the program's radius: the outer radius
    QString bendingRadiusText;                    // the same to two decimals, as the setting is asked for
    bool turnOver = false;                        // "capovolgere": bent with the piece turned over
    Side down = Side::Right;                      // the side of the path that lies on the lower rolls
    RollSetting setting;
    bool gaugeFits = false;  // the arc meter can be set on it (chord and base data known)
};

struct BendPlan {
    std::vector<SegmentPlan> segments;  // one for each of the part's segments
    bool lengthsKnown = false;          // every segment's length is known
    double development = 0;             // the centreline lengths
    bool endsKnown = false;             // the straight end and the trim could be used
    double straightEnd = 0;             // what the machine leaves straight at each end
    bool straightEndDefault = false;    // taken as half the centre distance
    double trim = 0;
    double startAllowance = 0, endAllowance = 0;  // the bar lengthened at each end beyond the part
    bool cutKnown = false;                        // also: the marks are known
    double cut = 0;
    std::vector<PlanNotice> notices;  // part first, then segment by segment
};

// The plan of the part with the main window's set-up. `settings` gives each
// arc's setting; without one, geometricSetting. It is asked once for each
// different radius.
BendPlan computePlan(const Part& part, const PlanInputs& inputs, const SettingProvider& settings = {});

// The centreline of the part laid out from the origin, starting along +x,
// as the plan's lengths and angles give it (y upward, so a left turn is
// counterclockwise). One piece a segment; nothing after a segment whose
// length is not known.
struct TracedSegment {
    Point start, end;
    double startHeading = 0, endHeading = 0;  // degrees, counterclockwise from +x
    bool arc = false;
    Point centre;       // arcs: the centre
    double radius = 0;  // arcs: the centreline radius
    double sweep = 0;   // arcs: degrees, positive counterclockwise
};
std::vector<TracedSegment> tracePart(const Part& part, const BendPlan& plan);
