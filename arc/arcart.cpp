#include "arc/arcart.h"

#include "shell/art.h"

#include <QPainterPath>

namespace {

// An arc with its chord and rise, the straight ends it is cut with, and the
// cut marks at both ends; in the 100 × 70 box of the main window's pictures.
void arcAndCut(QPainter& p)
{
    QPainterPath arc;
    arc.moveTo(22, 46);
    arc.quadTo(50, 6, 78, 46);
    p.drawPath(arc);
    p.drawLine(QPointF(22, 46), QPointF(8, 62));
    p.drawLine(QPointF(78, 46), QPointF(92, 62));
    QPen dashed = p.pen();
    dashed.setStyle(Qt::DashLine);
    p.save();
    p.setPen(dashed);
    p.drawLine(QPointF(22, 46), QPointF(78, 46));
    p.restore();
    dimension(p, QPointF(50, 46), QPointF(50, 27));
    for (const QPointF& end : {QPointF(8, 62), QPointF(92, 62)}) {
        p.drawLine(end + QPointF(-5, -5), end + QPointF(5, 5));
        p.drawLine(end + QPointF(-5, 5), end + QPointF(5, -5));
    }
}

}  // namespace

Art arcButtonArt()
{
    return [](QPainter& p, const QRectF& r) { drawScaled(p, r, QSizeF(100, 70), arcAndCut); };
}
