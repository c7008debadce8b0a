#include "setupart.h"

#include "shell/art.h"

#include <QPainterPath>

namespace {

// A mark written into a drawing, centred on a point, sized in the drawing's own units.
void mark(QPainter& p, QPointF centre, double size, const QString& text)
{
    QFont font = p.font();
    font.setPixelSize(qRound(size));
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(centre.x() - size, centre.y() - size, 2 * size, 2 * size), Qt::AlignCenter, text);
}

void centreCross(QPainter& p, QPointF c)
{
    p.drawLine(c - QPointF(3, 0), c + QPointF(3, 0));
    p.drawLine(c - QPointF(0, 3), c + QPointF(0, 3));
}

const QString kAsked = QStringLiteral("?");

// Three rolls end-on, the central one above, and the distance asked for
// between the centres of the two lower ones.
void machineRolls(QPainter& p)
{
    const QPointF upper(28.5, 16), left(13, 44), right(44, 44);
    for (const QPointF& c : {upper, left, right}) {
        p.drawEllipse(c, 11, 11);
        centreCross(p, c);
    }
    p.drawLine(left + QPointF(0, 4), QPointF(left.x(), 71));
    p.drawLine(right + QPointF(0, 4), QPointF(right.x(), 71));
    dimension(p, QPointF(left.x(), 67), QPointF(right.x(), 67));
    mark(p, QPointF(28.5, 57), 13, kAsked);
}

// A roll cut through its axis, with the groove for the work on both sides
// of the axis, and the radius asked for from the axis to the groove's bottom.
void rollSection(QPainter& p)
{
    const double axis = 38.5, middle = 56.5, groove = 13;
    QPainterPath upperHalf;
    upperHalf.moveTo(22, 5);
    upperHalf.lineTo(middle - groove, 5);
    upperHalf.arcTo(QRectF(middle - groove, 5 - groove, 2 * groove, 2 * groove), 180, 180);
    upperHalf.lineTo(91, 5);
    upperHalf.lineTo(91, 31);
    upperHalf.lineTo(22, 31);
    upperHalf.closeSubpath();
    QPainterPath lowerHalf;
    lowerHalf.moveTo(22, 46);
    lowerHalf.lineTo(91, 46);
    lowerHalf.lineTo(91, 72);
    lowerHalf.lineTo(middle + groove, 72);
    lowerHalf.arcTo(QRectF(middle - groove, 72 - groove, 2 * groove, 2 * groove), 0, 180);
    lowerHalf.lineTo(22, 72);
    lowerHalf.closeSubpath();
    p.drawPath(upperHalf);
    p.drawPath(lowerHalf);

    // The shaft, standing out on both faces.
    p.drawLine(QPointF(6, 31), QPointF(22, 31));
    p.drawLine(QPointF(6, 46), QPointF(22, 46));
    p.drawLine(QPointF(6, 31), QPointF(6, 46));
    p.drawLine(QPointF(91, 31), QPointF(107, 31));
    p.drawLine(QPointF(91, 46), QPointF(107, 46));
    p.drawLine(QPointF(107, 31), QPointF(107, 46));

    QPen centreLine = p.pen();
    centreLine.setStyle(Qt::DashDotLine);
    p.save();
    p.setPen(centreLine);
    p.drawLine(QPointF(1, axis), QPointF(112, axis));
    p.restore();

    dimension(p, QPointF(middle, axis), QPointF(middle, 5 + groove));
    mark(p, QPointF(middle + 10, 25), 13, kAsked);
}

// The arc meter from the side: the bar, the stem in its middle reaching just
// below the bar, the chord under the bar, the zero at the left end and the
// thickness to deduct at the right end.
void arcMeter(QPainter& p)
{
    const double left = 40, right = 257, top = 70, bottom = 84, middle = 148.5;
    p.drawRect(QRectF(left, top, right - left, bottom - top));

    // The dial on its stem, the stem through the bar, its tip just below it.
    p.drawEllipse(QPointF(middle, 14), 12, 12);
    p.drawLine(QPointF(middle, 14), QPointF(middle + 6, 7));
    p.drawRect(QRectF(middle - 5, 26, 10, top - 26));
    p.drawLine(QPointF(middle - 3, bottom), QPointF(middle, bottom + 7));
    p.drawLine(QPointF(middle + 3, bottom), QPointF(middle, bottom + 7));

    // The chord, over the bar's whole length.
    p.drawLine(QPointF(left, bottom + 4), QPointF(left, 132));
    p.drawLine(QPointF(right, bottom + 4), QPointF(right, 132));
    dimension(p, QPointF(left, 126), QPointF(right, 126));
    mark(p, QPointF(middle, 146), 16, kAsked);

    // Zero at the left end.
    arrow(p, QPointF(12, 42), QPointF(left - 2, top - 2));
    mark(p, QPointF(10, 30), 16, QStringLiteral("0"));

    // The thickness to deduct at the right end, arrows pointing in.
    p.drawLine(QPointF(right + 3, top), QPointF(right + 20, top));
    p.drawLine(QPointF(right + 3, bottom), QPointF(right + 20, bottom));
    arrow(p, QPointF(right + 14, top - 18), QPointF(right + 14, top));
    arrow(p, QPointF(right + 14, bottom + 18), QPointF(right + 14, bottom));
    mark(p, QPointF(right + 30, (top + bottom) / 2), 16, kAsked);
}

Art scaled(QSizeF box, void (*draw)(QPainter&))
{
    return [box, draw](QPainter& p, const QRectF& rect) { drawScaled(p, rect, box, draw); };
}

}  // namespace

Art machineRollsArt() { return scaled(QSizeF(57, 75), machineRolls); }

Art rollSectionArt() { return scaled(QSizeF(113, 77), rollSection); }

Art arcMeterArt() { return scaled(QSizeF(297, 189), arcMeter); }
