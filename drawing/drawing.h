// The drawing of a job, to scale: the machine seen from the side with the
// bend through its rolls (or, for a helix handed over, the helix in plan and
// elevation), and below it the arc of the arc calculator. One painter serves
// the main window's `disegno` and the printed page; it draws vector shapes
// and text only. Where things lie is computed in core/bendgeometry.h.
#pragma once

#include "core/arcmaths.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

// Every colour the drawing uses, in one table: a high-contrast mode swaps the
// table and nothing else.
struct DrawingColours {
    QColor background;
    QColor text;          // labels
    QColor roll;          // the rolls' faces
    QColor rollEdge;      // their outlines and centres
    QColor material;      // the material's section along the bend
    QColor materialEdge;  // its upper side
    QColor target;        // the bend at the target radius, the helix, the arc's centreline
    QColor reached;       // the piece of the radius reached
    QColor gauge;         // the arc meter: chord, stem, reading
    QColor dimension;     // dimension and extension lines
    QColor straightEnds;  // the straight ends of the arc calculator's bar
};
const DrawingColours& designColours();   // the normal mode's
const DrawingColours& drawingColours();  // the colours drawn with
void setDrawingColours(const DrawingColours& colours);

// A helix as the drawing shows it: the texts of the helix window.
struct HelixDrawing {
    QString radius;    // R
    QString rotation;  // U, degrees
    QString height;    // H
    QString steps;     // N
};

// What the drawing shows: the texts of the job's fields, read as numbers by
// the drawing. A text that is empty or not a number leaves out what needs it.
struct JobDrawing {
    QString material;  // txtmat
    QString span;      // txtmas
    QString roll;      // txtrolle
    QString radius;    // txtradius, the target radius
    QString depth;     // txts: how far the bend reaches below the tops of the lower rolls
    QString setting;   // txtdz, the single-pass setting, written on the central roll
    // Once a reading was turned into the radius reached: that radius, the
    // arc meter's chord and the (net) reading; empty otherwise.
    QString reached;
    QString chord;
    QString reading;
    std::optional<HelixDrawing> helix;  // drawn instead of the machine
    std::optional<ArcResult> arc;       // drawn below the machine or the helix
};

// Where the labels of a drawing went, and what they keep clear of: the
// points where the bend or the arc meter touches and the heads of the
// dimensions' arrows. For a look at the drawing's layout.
struct DrawingMarks {
    std::vector<std::pair<QString, QRectF>> labels;
    std::vector<QRectF> keptClear;
};

void paintDrawing(QPainter& p, const QRectF& rect, const JobDrawing& job, DrawingMarks* marks = nullptr);
