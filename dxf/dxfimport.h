// A part read from a DXF drawing (AutoCAD R12 to 2018, text or binary).
//
// The file is read by the reader program velmora-dxfread (dxf/dxfread.cpp)
// through the DIME library, in a child process ended after a timeout: the
// library can crash on a damaged file, and its own messages (on its
// standard error) never reach the operator. A file that is not DXF, is cut
// short or damaged is refused with the reason; nothing of it is imported.
//
// What the plan can use is the drawing's lines in its XY plane: LINE, ARC,
// CIRCLE, LWPOLYLINE and 2D POLYLINE with their bulges, also inside blocks;
// SPLINE and ELLIPSE (and arcs of blocks scaled unevenly, which are
// ellipses) are replaced by tangent arcs that keep within a tolerance, so
// that a manual machine can bend them arc by arc. Entities whose extrusion is
// (0, 0, -1) lie in the mirrored plane and are mirrored into the drawing's.
// Elements shorter than the ends' tolerance are dropped. The pieces are
// chained end to end, on each layer, where their ends meet within that
// tolerance, into paths; where more than two ends meet, the paths end there.
// In a path, straights that continue each other and arcs that continue the
// same circle are merged. Everything else (3D, text, dimensions, hatches,
// points, the paper space...) is ignored and counted in a notice.
//
// Units come from the header's $INSUNITS (mm, cm, m, inch); a drawing that
// does not say (every R12 file), or says another unit, is read in a unit the
// caller gives: it asks the operator, proposing millimetres.
//
// Coordinates are the library's single-precision values: about seven
// significant digits, so 0.001 mm on a drawing within 10 m of its origin.
//
// Qt Core only; the import waits for the reader, so a window calls it off
// its own thread.
#pragma once

#include "core/bendgeometry.h"
#include "core/bendplan.h"

#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace dxf {

enum class Unit { Millimetre, Centimetre, Metre, Inch };
double millimetres(Unit unit);  // in one unit
QString unitName(Unit unit);    // "millimetri", "centimetri", "metri", "pollici"

struct Options {
    // The unit of a drawing that does not say its own; nothing: ask.
    std::optional<Unit> unit;
    double tolerance = 0.5;  // mm: how far the arcs for a spline or an ellipse may lie from it
    double join = 0.05;      // mm: ends this close meet; shorter elements are dropped
    QString reader;          // the reader program; empty: velmora-dxfread beside this program
    int waitMs = 30000;      // for the reader to finish
};

// A piece of a path in the drawing's plane, in mm (x to the right, y up).
struct Element {
    Point start, end;
    bool arc = false;
    Point centre;         // arcs
    double radius = 0;    // arcs
    double sweep = 0;     // arcs: degrees, positive counterclockwise
    bool fitted = false;  // one of the arcs that stand for a spline, an ellipse or a stretched arc
    double length() const;
    double startHeading() const;  // degrees, counterclockwise from +x
    double endHeading() const;
};

struct Path {
    std::vector<Element> elements;  // in order along the path
    double length = 0;
    bool closed = false;  // its end meets its start
    QString layer;
};

enum class Outcome {
    Imported,    // paths were found
    UnitNeeded,  // the drawing does not say its unit: ask, and import again with Options::unit
    Refused,     // nothing is imported: `reason` says why
};

struct Import {
    Outcome outcome = Outcome::Refused;
    QString reason;            // Refused: why, for the operator, in Italian; UnitNeeded: the question to ask
    int fileUnits = -1;        // the header's $INSUNITS; -1 when it has none
    std::optional<Unit> unit;  // the unit the drawing was read in
    std::vector<Path> paths;   // longest first
    // For the operator, in Italian: what was ignored, approximated, merged,
    // dropped or divided, one sentence each.
    QStringList notices;
    // The entities ignored, by kind: "testi", "quote", "tratteggi",
    // "riempimenti", "punti", "3D", "spazio carta", or the entity's own name.
    std::map<QString, int> ignored;
    int approximated = 0;  // splines and ellipses replaced by arcs
    int merged = 0;        // elements merged into the one before
    int dropped = 0;       // elements shorter than the tolerance of the ends
    int junctions = 0;     // points where more than two ends meet
};

// The reader of the running program, beside it.
QString readerProgram();

// Reads the drawing at path.
Import importDxf(const QString& path, const Options& options = {});

// The part along a path: a straight for each line, an arc for each arc (its
// radius as drawn, its angle, its turn), and the corner where two elements
// meet at an angle (below 0.01° they count as tangent). The drawing's line
// is the centreline until the operator says which line of the bar it is.
Part partFromPath(const Path& path);

}  // namespace dxf
