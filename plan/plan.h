// The bending plan of a part of several arcs and straights, the window
// frmpiano ("piano di curvatura") opened by the main window's "piano": the
// part typed segment by segment or read from a DXF drawing, each arc's
// radius on the lower rolls, its setting and expected reading, the marks
// along the bar, the cut length, the drawing of the part, its file and its
// printed mark sheet; a reading typed for an arc is a measured piece of the
// set-up. The arithmetic is core/bendplan.h's.
#pragma once

#include "core/bendplan.h"

#include <QString>
#include <functional>
#include <optional>

class Shell;
class QObject;
class SpringbackEstimate;

// An arc of the plan measured after bending: what its reading gave, and the
// radius and setting its row showed.
struct PlanPiece {
    double netReading = 0;  // the reading less the arc meter's thickness
    double radiusReached = 0;
    double target = 0;   // the row's bending radius
    double setting = 0;  // the row's setting
    std::optional<double> correction;
};

// What the plan asks of the rest of the program, through functions the
// wiring hands over.
struct PlanLinks {
    // The main window's base data (PlanInputs' ends and trim left empty).
    std::function<PlanInputs()> job;
    // Calls `changed`, while `receiver` lives, whenever the base data change.
    std::function<void(QObject* receiver, std::function<void()> changed)> jobChanged;
    // The learning's springback estimate for the main window's set-up, given
    // to `done` on the window thread; nothing: the geometric settings hold.
    std::function<void(QObject* receiver, std::function<void(const std::optional<SpringbackEstimate>&)> done)> estimate;
    // Calls `changed`, while `receiver` lives, whenever that estimate may
    // have changed.
    std::function<void(QObject* receiver, std::function<void()> changed)> estimateChanged;
    // Records a measured arc as a piece of the set-up, as the main window's
    // correction records a piece.
    std::function<void(const PlanPiece& piece)> record;
};

// Puts "piano" on the main window and makes frmpiano known.
void installPlan(Shell& shell, PlanLinks links);

// Opens frmpiano, or brings it forward, with the part of a plan file
// (.piano) or of a DXF drawing (any other name), read off the window thread.
// What cannot be opened is said in the window's notices, and the part shown
// stays as it was.
void openPlanFile(Shell& shell, const QString& path);
