// A bending plan kept as a small text file (.piano): JSON, UTF-8.
//
//   {
//     "formato": "velmora piano di curvatura",
//     "versione": 1,
//     "origine": "digitato" | "disegno",      which convention the radii follow
//     "riferimento": "interno" | "asse" | "esterno",   the face of typed radii
//     "lato": "asse" | "lato sinistro" | "lato destro", the line a drawing shows
//     "estremita": 150,      the straight end at each end (absent: half the centre distance)
//     "rifilo": 5,           the trim (absent: none)
//     "tratti": [
//       {"tipo": "diritto", "lunghezza": 200},
//       {"tipo": "arco", "raggio": 500, "angolo": 90, "verso": "sinistra"},
//       {"tipo": "arco", "raggio": 800, "sviluppo": 400, "verso": "destra", "spigolo": -12.5}
//     ]
//   }
//
// An arc has one of "angolo" (degrees), "sviluppo", "corda" and "freccia";
// "spigolo" is the corner at the segment's start in degrees, positive to the
// left, written only where there is one. Lengths in mm. Fields this version
// does not know, at the top or in a segment, are kept and written back as
// read. A file of a newer version is refused: its meaning may have changed.
#pragma once

#include "core/bendplan.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

constexpr int kPlanFileVersion = 1;

struct PlanDocument {
    Part part;
    std::optional<double> ends;  // the straight end at each end; nothing: half the centre distance
    std::optional<double> trim;
    QJsonObject kept;  // the file's fields this version does not know
};

// The file's bytes.
QByteArray planFileBytes(const PlanDocument& plan);

struct PlanFileRead {
    std::optional<PlanDocument> plan;
    QString reason;  // without a plan: why, in the operator's words
};

// A plan from a file's bytes, whole or not at all.
PlanFileRead parsePlanFile(const QByteArray& bytes);

// Writes the plan whole or not at all (an older file under the name stays as
// it was when anything fails). Returns why it could not, in the operator's
// words; empty when it was written.
QString writePlanFile(const QString& path, const PlanDocument& plan);

// Reads the plan at path.
PlanFileRead readPlanFile(const QString& path);
