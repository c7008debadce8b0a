/*
 * Writes text and legend strokes through the caller's painter, on patches of the current
 * background colour. Placement is separate from painting: a box is measured in a given font, then
 * filled and written, and the box goes back to the caller. The measuring uses the font the painter
 * holds at that moment, so useTextFont has to come before label or legend.
 */
#include "drawing/drawkit.h"

#include "drawing/drawing.h"

#include <QFontMetricsF>
#include <QPainter>

namespace drawkit {

QPen pen(const QColor& colour, double width, Qt::PenStyle style)
{
    QPen p(colour, width, style, Qt::FlatCap, Qt::MiterJoin);
    return p;
}

void useTextFont(QPainter& p, bool bold)
{
    QFont font = p.font();
    font.setPixelSize(kTextSize);
    font.setBold(bold);
    p.setFont(font);
}

// The 4 extra units of width leave 2 on either side of the centred text. For a text 30 wide and 16
// high, right-aligned and vertically centred on (100, 50), the box runs from (66, 42) to (100,
// 58).
QRectF labelBox(const QFont& font, QPointF anchor, const QString& text, Qt::Alignment align)
{
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(text) + 4, metrics.height());
    QPointF topLeft = anchor;
    if (align & Qt::AlignRight)
        topLeft.rx() -= size.width();
    else if (align & Qt::AlignHCenter)
        topLeft.rx() -= size.width() / 2;
    if (align & Qt::AlignBottom)
        topLeft.ry() -= size.height();
    else if (align & Qt::AlignVCenter)
        topLeft.ry() -= size.height() / 2;
    return {topLeft, size};
}

void labelIn(QPainter& p, const QRectF& box, const QString& text, const QColor& colour)
{
    p.fillRect(box, drawingColours().background);
    p.setPen(colour);
    p.drawText(box, Qt::AlignCenter, text);
}

QRectF label(QPainter& p, QPointF anchor, const QString& text, Qt::Alignment align, const QColor& colour)
{
    const QRectF box = labelBox(p.font(), anchor, text, align);
    labelIn(p, box, text, colour);
    return box;
}

void hint(QPainter& p, const QRectF& rect, const QString& text)
{
    useTextFont(p);
    p.setPen(drawingColours().text);
    p.drawText(rect.adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, text);
}

QRectF title(QPainter& p, QPointF at, const QString& text)
{
    useTextFont(p, true);
    const QRectF box = label(p, at, text, Qt::AlignLeft | Qt::AlignTop, drawingColours().text);
    // Back to the regular weight, or the caller's next labels would be bold too.
    useTextFont(p);
    return box;
}

std::vector<QRectF> legend(QPainter& p, const QRectF& rect, const std::vector<std::pair<QColor, QString>>& lines)
{
    std::vector<QRectF> boxes;
    double y = rect.top() + 4;
    for (const auto& [colour, text] : lines) {
        // Rows are 18 units apart; the first stroke lies 4 + 8.4 = 12.4 below the top, the second
        // at 30.4.
        const double middle = y + kTextSize * 0.7;
        p.setPen(pen(colour, 2));
        p.drawLine(QPointF(rect.left() + 6, middle), QPointF(rect.left() + 24, middle));
        const QRectF box = label(p, QPointF(rect.left() + 28, middle), text, Qt::AlignLeft | Qt::AlignVCenter, colour);
        boxes.push_back(box.united(QRectF(rect.left() + 6, box.top(), 1, box.height())));
        y += kTextSize + 6;
    }
    return boxes;
}

}  // namespace drawkit
