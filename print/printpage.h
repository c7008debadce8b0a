// What the printed page carries below the sheet: the date, the material, the
// drawing of the job, the arc and cut lengths when the arc calculator was
// used, and the setting the learning suggests with its expected reading.
#pragma once

#include "drawing/drawing.h"

#include <QDate>
#include <QString>
#include <functional>
#include <optional>

class Shell;
class QPainter;
class QRectF;

// What other parts tell the page about the job.
struct PageNotes {
    QString grade;  // material grade
    // The material's section. Nothing gives it yet: the set-up will once it
    // knows the section, and the page prints it as soon as it is not empty.
    QString section;
    QString setting;         // the suggested single-pass setting; empty when there is none
    QString expectedRadius;  // the radius that setting is expected to reach
};
using PageNotesSource = std::function<PageNotes()>;

struct PageExtras {
    QDate date;
    PageNotes notes;
    QString expectedReading;  // the arc meter's reading for the expected radius; empty when unknown
    JobDrawing drawing;
    std::optional<ArcResult> arc;  // the arc calculator's last arc
};

// The extras for the job as the windows show it now.
PageExtras pageExtras(Shell& shell, const PageNotes& notes);

// The lines of text of the extras, in the order printed.
QStringList pageLines(const PageExtras& extras);

// Paints the extras into `rect`: the lines, then the drawing in what is left
// (at most a little over half as high as wide).
void paintPageExtras(QPainter& p, const QRectF& rect, const PageExtras& extras);
