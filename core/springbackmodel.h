// The springback of a set-up as a function of the bend, learnt from measured
// pieces on the shape that physics gives it.
//
// A piece bent to the curvature c (of its middle fibre) gives back the
// curvature of its bending moment over its elastic stiffness. Times the
// material size M, that is a function of c·M alone for a section's shape and
// a grade's stress-strain law (core/material.h): about k·ey for a section
// bent well into the plastic range (ey the yield strain, k 2.5 to 3.4 by the
// section), growing on tight radii where the grade hardens, and all of c·M
// where the piece is bent elastically only. A three-roll machine's loaded
// bend also departs from the circle through its rolls, more on tight radii,
// by a share of the curvature that grows with the span times the curvature.
//
// So each piece says something about a few numbers: the grade's yield
// strain as this workshop's material has it, the set-up's own departure from
// the table (size, wall, shape), the lot's yield, and the machine's
// departure. They are estimated together from the set-up's pieces and the
// pieces of other set-ups of the same grade and section (same machine
// first), weighing each piece by its gauge resolution, its spread and its
// age, and starting from the grade table. What that shape does not explain
// at the set-up's own radii is followed as a smooth correction that pieces
// at nearby radii set and that fades away from them. Every estimate comes
// with its standard deviation, so that the band widens with the distance
// from the radii bent, for a new lot and for an estimate from other set-ups
// or from the table alone.
//
// An estimate is made once for a set-up, its material fields and the
// journal as it stands (estimateSpringback, a millisecond or two on a full
// window); the setting for a target radius comes from it at a fraction of
// that (suggestNextSetting).
//
// Curvatures are in 1/mm, lengths in mm. No windows and no files here.
#pragma once

#include "core/material.h"
#include "core/numbers.h"
#include "core/springback.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

// One measured piece, as the journal keeps it.
struct MeasuredPiece {
    std::optional<double> setting;  // the single-pass setting it was bent with
    double radiusReached = 0;       // from its reading
    double material = 0, span = 0, roll = 0;
    std::optional<double> chord;  // of the arc meter, for the gauge's resolution
    double netReading = 0;        // the reading less the arc meter's thickness
    QString grade;                // as typed
    Section section = Section::Unknown;
    std::optional<double> wall;  // mm
    QString lot;                 // as typed
    std::optional<double> rp02;  // the lot's certificate, N/mm²
    QString station;             // where it was bent; empty: this station
};

// The set-up and material of the pieces to come.
struct SetupJob {
    double material = 0, span = 0, roll = 0;
    QString grade;       // as typed
    JobMaterial fields;  // section, wall, lot, Rp0,2 (readJobMaterial)
    QString station;     // empty: this station
};

// The rules of the estimate (the operator's manual explains them, doc/manuale/pezzi.html).
namespace springbackModel {
constexpr int kWindow = 20;                  // the set-up's newest pieces that are looked at
constexpr int kOtherSetups = 6;              // other set-ups looked at, the nearest first
constexpr int kOtherPieces = 6;              // the newest pieces of each
constexpr double kHalfLife = 3;              // a piece this many places older weighs half as much
constexpr double kGradeSpread = 0.15;        // this workshop's yield against the table's, log sd
constexpr double kUnknownGrade = 0.40;       // the same for a grade not in the table
constexpr double kShapeSpread = 0.08;        // section and law against the real piece, log sd
constexpr double kUnknownShape = 0.15;       // the same for an unknown section or a profile
constexpr double kSetupSpread = 0.06;        // one set-up against another of its grade and section
constexpr double kCertificateSpread = 0.02;  // a certificate against the lot's real yield (about ±3 %)
constexpr double kPieceSpread = 0.012;       // one piece's yield against its lot's (±2 %)
constexpr double kDeparture = 0.02;          // the machine's departure per span × curvature, sd
constexpr double kResidual = 0.05;           // what the shape misses, as a share of the springback
constexpr double kResidualLength = 0.6;      // over which radii it holds: natural log of the curvature
constexpr double kGauge = 0.5;               // gauge steps of a reading, sd
constexpr double kBand = 1.96;               // standard deviations in the band
constexpr int kOutlierMinimum = 3;           // fewer own pieces cannot show an outlier
constexpr double kOutlierSpread = 4;         // standard deviations from the curve at the piece's radius
constexpr double kOutlierResolution = 3;     // gauge steps of the piece
}  // namespace springbackModel

// Where an estimate comes from.
enum class EstimateSource {
    None,         // nothing to go on: the geometric setting holds
    OwnPieces,    // the set-up's own pieces (and others')
    OtherSetups,  // pieces of other set-ups of the grade
    GradeTable,   // the grade table alone
};

// The springback expected of a piece: springback curvature times the size,
// and its standard deviation for the next piece.
struct SpringbackAt {
    double value = 0;
    double spread = 0;
};

struct SpringbackFit;

// What the pieces teach about the set-up and lot of a job.
class SpringbackEstimate {
public:
    EstimateSource source = EstimateSource::None;
    const Grade* grade = nullptr;   // the table grade the job's grade text names
    int ownUsed = 0;                // the set-up's pieces it rests on
    int ownOfLot = 0;               // of those, of the lot in use
    int othersUsed = 0;             // pieces of other set-ups
    int otherSetups = 0;            // how many set-ups these come from
    bool newLot = false;            // the set-up has pieces, none of the lot in use
    bool lotGiven = false;          // the job names its lot
    std::optional<double> lotRp02;  // the certificate of the lot in use, when one is used
    double lotSpread = 0;           // the grade's lot-to-lot spread, ± fraction
    // For each of the set-up's pieces given (same order): whether it is used,
    // and whether it is left out as far from the set-up's curve at its own
    // radius. Pieces beyond the window or without a setting are neither.
    std::vector<bool> used, outlier;
    QStringList ignored;  // material fields not used, and why

    bool valid() const { return source != EstimateSource::None; }

    // The springback of the next piece bent to the geometric curvature
    // (middle fibre) times the size `x`, without its gauge.
    SpringbackAt at(double x) const;
    double material() const;

    // The status in the operator's words, one sentence an entry.
    QStringList describe() const;

private:
    friend SpringbackEstimate estimateSpringback(const SetupJob&, const std::vector<MeasuredPiece>&,
                                                 const std::vector<MeasuredPiece>&);
    std::shared_ptr<const SpringbackFit> fit_;
};

// The grade pieces are compared by across set-ups: the table grade's name,
// or the text itself (case-folded, marked) for a grade the table does not
// know; empty for no grade.
QString gradeFamily(const QString& grade);

// The estimate for the job's set-up and lot. `setupPieces`: the set-up's
// pieces (material size, centre distance, roll radius and grade text as the
// job's), newest first; `otherPieces`: pieces of any other set-up, newest
// first (pieces of the job's set-up among them are skipped). Only the
// kWindow newest own pieces and, of the others, pieces of the same grade
// (the table grade, or the same text for a grade not in the table) and of a
// section not known to differ count.
SpringbackEstimate estimateSpringback(const SetupJob& job, const std::vector<MeasuredPiece>& setupPieces,
                                      const std::vector<MeasuredPiece>& otherPieces);

// The set-up's pieces as the journal gives them (of every station, newest
// first) parted for estimateSpringback: this station's own (an empty
// station) stay the set-up's; another station's go to the front of
// `otherPieces`, where they count like the pieces of a neighbouring set-up
// (a second machine of the same geometry need not bend alike), after the
// station's own other set-ups and before other stations' other set-ups.
void partByStation(std::vector<MeasuredPiece>& setupPieces, std::vector<MeasuredPiece>& otherPieces);

// The main window's texts a suggestion is computed from.
struct SuggestionTexts {
    QString target;     // txtradius
    QString roll;       // txtrolle
    QString span;       // txtmas
    QString material;   // txtmat
    QString chord;      // txtbruecke
    QString thickness;  // txtabzug
};

// The infeed's single-pass setting for the radius whose geometric curvature
// is the target's plus the springback the estimate expects there (one
// decimal, read as the infeed reads its fields), the radius it is expected
// to reach with its band, and the arc meter's reading on a piece of the
// expected radius as txtatteso shows it (one decimal), thickness included,
// with its band rounded up to the 0.01 mm of the gauge.
SuggestedSetting suggestNextSetting(const SpringbackEstimate& estimate, const SuggestionTexts& texts);

// "6,38 ± 0,05"; empty without a reading.
QString showReadingBand(const SuggestedSetting& suggestion);
