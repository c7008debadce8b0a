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

QRectF label(QPainter& p, QPointF anchor, const QString& text, Qt::Alignment align, const QColor& colour)
{
    const QFontMetricsF metrics(p.font());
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
    const QRectF box(topLeft, size);
    p.fillRect(box, drawingColours().background);
    p.setPen(colour);
    p.drawText(box, Qt::AlignCenter, text);
    return box;
}

void hint(QPainter& p, const QRectF& rect, const QString& text)
{
    useTextFont(p);
    p.setPen(drawingColours().text);
    p.drawText(rect.adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, text);
}

void title(QPainter& p, QPointF at, const QString& text)
{
    useTextFont(p, true);
    label(p, at, text, Qt::AlignLeft | Qt::AlignTop, drawingColours().text);
    useTextFont(p);
}

void legend(QPainter& p, const QRectF& rect, const std::vector<std::pair<QColor, QString>>& lines)
{
    double y = rect.top() + 4;
    for (const auto& [colour, text] : lines) {
        const double middle = y + kTextSize * 0.7;
        p.setPen(pen(colour, 2));
        p.drawLine(QPointF(rect.left() + 6, middle), QPointF(rect.left() + 24, middle));
        label(p, QPointF(rect.left() + 28, middle), text, Qt::AlignLeft | Qt::AlignVCenter, colour);
        y += kTextSize + 6;
    }
}

}  // namespace drawkit
