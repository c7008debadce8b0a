// The printed mark sheet of a bending plan: the set-up, the cut length, the
// drawing of the part, and the table of the segments with their radii,
// settings, expected readings and marks, continued on further pages when it
// does not fit; the plan's notices last. Vector text and lines only.
#pragma once

#include "core/bendplan.h"

#include <QDate>
#include <QPicture>
#include <QString>
#include <QStringList>
#include <vector>

struct PlanSheet {
    QString title;  // the plan's file or drawing, or "pezzo digitato"
    QDate date;
    PlanInputs inputs;  // the set-up as the main window shows it
    Part part;
    BendPlan plan;
    BendPlan shape;       // the plan the drawing is drawn from
    double material = 0;  // mm, 0 when not known
    QStringList notices;  // as the window lists them
};

// The sheet's lines above the drawing, in the order printed.
QStringList planSheetLines(const PlanSheet& sheet);

// The sheet's rows: the titles first, then a row for each segment.
std::vector<QStringList> planSheetRows(const PlanSheet& sheet);

// The pages, each a picture `page` large (pictureArea of the printer).
std::vector<QPicture> planSheetPages(const PlanSheet& sheet, const QRectF& page);
