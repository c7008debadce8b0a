// What the program's drawings share: a box in mm and the view that maps it
// onto the painter, pens, the text font, and labels, hints, titles and
// legends written on the drawing's background.
#pragma once

#include "core/bendgeometry.h"

#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <algorithm>
#include <utility>
#include <vector>

class QPainter;

namespace drawkit {

constexpr int kTextSize = 12;  // pixels of the drawing's own units

// A box in mm, y upward.
struct Box {
    double left = 0, right = 0, bottom = 0, top = 0;
    void include(Point p)
    {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        bottom = std::min(bottom, p.y);
        top = std::max(top, p.y);
    }
};

// Maps mm (y upward) onto the painter's units, one scale for both axes, the
// box centred in the rectangle less its margins.
class View {
public:
    View(const Box& box, const QRectF& rect, const QMarginsF& margins)
    {
        const QRectF area = rect.marginsRemoved(margins);
        const double width = std::max(box.right - box.left, 1e-9), height = std::max(box.top - box.bottom, 1e-9);
        scale_ = std::max(0.0, std::min(area.width() / width, area.height() / height));
        ox_ = area.center().x() - scale_ * (box.left + box.right) / 2;
        oy_ = area.center().y() + scale_ * (box.bottom + box.top) / 2;
    }
    QPointF operator()(Point p) const { return {ox_ + scale_ * p.x, oy_ - scale_ * p.y}; }
    QPointF operator()(double x, double y) const { return (*this)(Point{x, y}); }
    double length(double mm) const { return mm * scale_; }
    QRectF circle(const Circle& c) const
    {
        const QPointF centre = (*this)(c.centre);
        const double r = length(c.radius);
        return {centre.x() - r, centre.y() - r, 2 * r, 2 * r};
    }

private:
    double scale_ = 1, ox_ = 0, oy_ = 0;
};

QPen pen(const QColor& colour, double width, Qt::PenStyle style = Qt::SolidLine);

void useTextFont(QPainter& p, bool bold = false);

// Where a label goes in the font: `anchor` is the point the alignment
// refers to (AlignLeft: the text starts there; AlignRight: it ends there;
// AlignHCenter: centred on it; likewise AlignTop, AlignBottom,
// AlignVCenter).
QRectF labelBox(const QFont& font, QPointF anchor, const QString& text, Qt::Alignment align);
// A label on a patch of the background, so that it reads over any line, in
// the box labelBox gives.
void labelIn(QPainter& p, const QRectF& box, const QString& text, const QColor& colour);
// labelIn at the box labelBox gives for the anchor. Returns where the text went.
QRectF label(QPainter& p, QPointF anchor, const QString& text, Qt::Alignment align, const QColor& colour);

// A sentence in the middle of the drawing, where it has nothing to show.
void hint(QPainter& p, const QRectF& rect, const QString& text);

// A title, in bold; returns where it went.
QRectF title(QPainter& p, QPointF at, const QString& text);

// Lines of the legend in the view's top-left corner: a stroke of the colour
// and the text.
// Returns where each line went, with its stroke.
std::vector<QRectF> legend(QPainter& p, const QRectF& rect, const std::vector<std::pair<QColor, QString>>& lines);

}  // namespace drawkit
