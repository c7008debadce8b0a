/*
 * Maps a picture's own coordinates onto a control and draws lines with arrow heads in them.
 */
#include "art.h"

#include "shell/contrast.h"

#include <QtMath>

void drawScaled(QPainter& p, const QRectF& rect, QSizeF box, const std::function<void(QPainter&)>& draw)
{
    // The smaller ratio lets the whole box fit: a 50 x 50 box in a 200 x 100 rect gets scale 2 and
    // starts 50 from the left.
    const double scale = std::min(rect.width() / box.width(), rect.height() / box.height());
    if (scale <= 0)
        return;
    p.save();
    p.translate(rect.center().x() - box.width() * scale / 2, rect.center().y() - box.height() * scale / 2);
    p.scale(scale, scale);
    // The pictures are drawn on white; their lines and letters in the text
    // colour the mode shows there.
    QPen pen(shownText(Qt::black, shownBackground(Qt::white)));
    // A cosmetic pen ignores the painter's scale, so lines stay equally thin in large and small
    // controls.
    pen.setCosmetic(true);
    pen.setWidthF(1.2);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    draw(p);
    p.restore();
}

static void arrowHead(QPainter& p, QPointF tip, QPointF from)
{
    const QLineF line(tip, from);
    // Half the length at most, so the heads of a short dimension line do not overrun each other:
    // length 8 gives wings of 4.
    const double size = std::min(6.0, line.length() / 2);
    QLineF wing = line;
    wing.setLength(size);
    wing.setAngle(line.angle() + 25);
    p.drawLine(wing);
    wing.setAngle(line.angle() - 25);
    p.drawLine(wing);
}

void arrow(QPainter& p, QPointF a, QPointF b)
{
    p.drawLine(a, b);
    arrowHead(p, b, a);
}

void dimension(QPainter& p, QPointF a, QPointF b)
{
    p.drawLine(a, b);
    arrowHead(p, a, b);
    arrowHead(p, b, a);
}
