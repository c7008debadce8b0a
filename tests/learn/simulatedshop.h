// A workshop of the tests' own, to prove the springback model on: three-roll
// machines, sections, grades and lots that behave as physics says, and the
// jobs an operator meets on them.
//
// A setting lowers the central roll so far that the piece would be bent to
// the circle touching the three rolls. The loaded bend departs from that
// circle, more on tight radii where it concentrates under the central roll:
// its curvature is the circle's times 1 + a·(L·k)^p, a and p the machine's.
// Leaving the rolls, the piece gives back the curvature of its bending
// moment over its elastic stiffness, the moment integrated over the section
// (round or square, solid or hollow) from the grade's stress-strain law: a
// yield plateau to 10–15 yield strains then hardening for structural steels,
// a power law from yield for stainless steels (n 0.15–0.22) and aluminium
// alloys (n 0.03–0.07). Each lot's yield lies within ±10 % of the workshop's
// mean for the grade, each piece's within ±2 % of its lot's; a certificate
// states a lot's yield within ±3 %. The arc meter reads to 0.01 mm.
//
// Nothing here comes from the program except the arc meter's radius and the
// geometry of the infeed's fields; the program's grade table gives only the
// names. A scenario lists what the journal would hold and the job the next
// setting is for, and keeps hidden what only the workshop knows; `evaluate`
// bends the next piece with a learner's setting.
#pragma once

#include "core/material.h"
#include "core/springbackmodel.h"

#include <QRandomGenerator>
#include <QString>
#include <optional>
#include <vector>

namespace workshop {

// A grade's delivered material in this workshop.
struct Material {
    int grade = 0;                  // in the program's table
    QString spelling;               // as this set-up's operator types it
    double modulus = 0, yield = 0;  // the mean yield of its lots
    double plateau = 1, hardening = 0;
};

// The delivered material of the grade a spelling names, its hardening in the
// middle of its range.
Material delivered(const QString& spelling);

struct Machine {
    double span = 0, roll = 0;
    double departure = 0, power = 1;  // of the loaded bend from the three-roll circle
};

struct Setup {
    Machine machine;
    Section section = Section::RoundTube;
    double size = 0, wall = 0;  // wall 0: solid
    Material material;
    double chord = 0, thickness = 0;  // of the arc meter
};

struct Lot {
    QString name;  // empty: the operator did not say
    double yield = 0;
    std::optional<double> certificate;  // Rp0,2 as given to the program
};

// The radius (lower-roll side) a piece of yield `yield` reaches with a
// setting; infinity when it springs back straight.
double bend(const Setup& s, double yield, double setting);
// The arc meter's reading on a piece, to 0.01 mm; nothing when it cannot sit on it.
std::optional<double> reading(const Setup& s, double radius);
// The setting that bends a piece of yield `yield` to `target`, unrounded;
// nothing when the machine cannot.
std::optional<double> idealSetting(const Setup& s, double yield, double target);
// Within 1 % of the target, or of the change that one 0.1 mm step of the
// setting makes.
bool hits(const Setup& s, double yield, double setting, double target);

// A measured piece as the journal holds it.
struct Record {
    Setup setup;
    Lot lot;
    double target = 0, setting = 0;
    double netReading = 0, radiusReached = 0;  // as the correction derives them
};

// The piece as the program's learning takes it (of this station).
MeasuredPiece measured(const Record& r);

// A piece of yield `yield` bent with `setting` for `target`, and measured;
// nothing when the machine cannot take the setting or the arc meter cannot
// read the piece.
std::optional<Record> measure(const Setup& s, const Lot& lot, double yield, double target, double setting);

// The job the next setting is for.
struct Job {
    Setup setup;
    QString lot;
    std::optional<double> certificate;
    double target = 0;
};

enum class Kind { ThreeRadii, NewSetup, NewLotCertificate, NewLotNoCertificate, GradeOnly };
QString kindName(Kind kind);

struct Scenario {
    Kind kind = Kind::ThreeRadii;
    std::vector<Record> setupPieces;  // the job's set-up, newest first
    std::vector<Record> otherPieces;  // other set-ups, newest first
    Job job;
    // What only the workshop knows.
    Lot lot;                           // the job's lot, its real yield
    double pieceYield = 0;             // the next piece's
    std::vector<Record> sameMaterial;  // the pieces a learner of the yield alone fits to
    std::optional<double> reference;   // their lot's certificate, or the grade's mean, when the lot changed
};

Scenario makeScenario(Kind kind, QRandomGenerator& random);

// A learner's answer for the job.
struct Answer {
    bool valid = false;
    double setting = 0;
    double expected = 0, low = 0, high = 0;  // the band of the radius
    double readingBand = 0;                  // ± mm, when given
    int leftOut = 0;                         // pieces the learner left out as outliers
};

struct Outcome {
    bool hit = false;
    bool covered = false;  // the radius derived from the next piece's reading lies in the band
};
Outcome evaluate(const Scenario& s, const Answer& answer);

// A learner that knows the workshop's law and fits only the yield stress to
// the same pieces (scaled by a new lot's certificate against the old lot's
// or the grade's mean), then takes the nearest 0.1 mm setting.
Answer perfectLearner(const Scenario& s);

// The program's model, called as the panel calls it; `estimate`, when
// given, receives what the model made of the pieces. The job's material
// fields are typed as the scenario has them, or as `typed` gives them.
Answer modelAnswer(const Scenario& s, SpringbackEstimate* estimate = nullptr,
                   const std::optional<MaterialTexts>& typed = std::nullopt);

// The model the program had before: one springback per set-up, the same at
// every radius, from the set-up's own pieces; and the pieces its rule left
// out (same order).
Answer constantAnswer(const Scenario& s);
std::vector<bool> constantOutliers(const Scenario& s);

}  // namespace workshop
