#include "helixart.h"

#include "../shell/art.h"

#include <QPainterPath>
#include <QtMath>
#include <cstring>

// Each drawing works in units of ten twips over the whole picture box, so the
// letter labels that the window places over the pictures (in twips) fall on
// the parts of the drawing they name.
namespace {

// A point at angle degrees (counter-clockwise from three o'clock, as the
// painter's arcs count) and distance r from centre.
QPointF polar(QPointF centre, double degrees, double r)
{
    const double a = qDegreesToRadians(degrees);
    return centre + QPointF(r * std::cos(a), -r * std::sin(a));
}

QRectF around(QPointF centre, double r)
{
    return QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
}

// A clockwise arc from one angle to another, with its arrow head at the end.
void clockwiseArrow(QPainter& p, QPointF centre, double r, double from, double to)
{
    p.drawArc(around(centre, r), int(to * 16), int((from - to) * 16));
    arrow(p, polar(centre, to + 12, r), polar(centre, to, r));
}

void withPen(QPainter& p, Qt::PenStyle style, const std::function<void()>& draw)
{
    const QPen old = p.pen();
    QPen pen = old;
    pen.setStyle(style);
    p.setPen(pen);
    draw();
    p.setPen(old);
}

// Plan of a spiral staircase: treads radiating from the central post over
// three quarters of a turn, the rotation marked by two curved arrows (U on
// the left, between them) and the radius by an arrow along the open side (R).
void staircasePlan(QPainter& p)
{
    const QPointF c(73.2, 72);
    p.drawEllipse(around(c, 7));
    p.drawEllipse(around(c, 44));
    for (int k = 0; k <= 10; ++k) {
        const double a = 225 + k * 27;
        p.drawLine(polar(c, a, 7), polar(c, a, 44));
    }
    arrow(p, c, polar(c, 200, 44));
    clockwiseArrow(p, c, 58, 165, 15);
    clockwiseArrow(p, c, 58, 345, 195);
}

// Side view: the helix winding round its post with a tread at every step,
// and the height of the helix dimensioned on the left (H).
void helixSide(QPainter& p)
{
    const double axis = 82, bottom = 148, top = 12, reach = 42;
    const double turns = 1.5;
    auto at = [&](double t) {  // t from 0 (bottom) to 1 (top)
        const double angle = t * turns * 2 * M_PI;
        return QPointF(axis + reach * std::sin(angle), bottom - t * (bottom - top));
    };
    p.drawRect(QRectF(axis - 4, 6, 8, 148));
    p.drawLine(QPointF(36, 154), QPointF(134, 154));
    QPainterPath curve(at(0));
    for (int i = 1; i <= 240; ++i)
        curve.lineTo(at(i / 240.0));
    p.drawPath(curve);
    const int steps = 12;
    for (int k = 1; k < steps; ++k) {
        const QPointF tread = at(double(k) / steps);
        if (std::abs(tread.x() - axis) < 8)
            continue;  // a tread seen end-on
        const double post = tread.x() < axis ? axis - 4 : axis + 4;
        p.drawLine(QPointF(post, tread.y()), tread);
    }
    withPen(p, Qt::DotLine, [&] {
        p.drawLine(QPointF(26, bottom), QPointF(axis - 6, bottom));
        p.drawLine(QPointF(26, top), QPointF(axis - 6, top));
    });
    dimension(p, QPointF(30, top), QPointF(30, bottom));
}

// Step profile: three numbered steps on a dashed floor, the slope through
// their nosings with its angle at the foot (X), the depth of one step
// dimensioned above it (T) and the height of one step beside it (S).
void stepProfile(QPainter& p)
{
    const double floor = 115, depth = 36, rise = 26, first = 44;
    withPen(p, Qt::DashLine, [&] { p.drawLine(QPointF(4, floor), QPointF(182, floor)); });

    QPainterPath profile(QPointF(first, floor));
    for (int k = 0; k < 3; ++k) {
        const double x = first + k * depth, y = floor - (k + 1) * rise;
        profile.lineTo(x, y);
        profile.lineTo(k < 2 ? x + depth : x + 24, y);
    }
    profile.lineTo(first + 2 * depth + 24, floor);
    p.drawPath(profile);

    QFont font = p.font();
    font.setPixelSize(13);
    p.setFont(font);
    for (int k = 0; k < 3; ++k) {
        const double x = first + k * depth, y = floor - (k + 1) * rise;
        p.drawText(QRectF(x, y, k < 2 ? depth : 24, rise), Qt::AlignCenter, QString::number(k + 1));
    }

    // The slope through the nosings, from its foot on the floor.
    const QPointF foot(first - depth, floor);
    const double reach = 3.4;  // in steps, a little beyond the top nosing
    withPen(p, Qt::DotLine, [&] { p.drawLine(foot, foot + QPointF(reach * depth, -reach * rise)); });
    const double slope = qRadiansToDegrees(std::atan2(rise, depth));
    p.drawArc(around(foot, 45), 0, int(slope * 16));

    // Depth of the first step, above the stair.
    withPen(p, Qt::DotLine, [&] {
        p.drawLine(QPointF(first, floor - rise - 2), QPointF(first, 38));
        p.drawLine(QPointF(first + depth, floor - 2 * rise - 2), QPointF(first + depth, 38));
    });
    dimension(p, QPointF(first, 41), QPointF(first + depth, 41));

    // Height of the top step, right of the stair.
    const double right = first + 2 * depth + 24, side = right + 10;
    withPen(p, Qt::DotLine, [&] {
        p.drawLine(QPointF(right + 2, floor - 3 * rise), QPointF(side + 3, floor - 3 * rise));
        p.drawLine(QPointF(right + 2, floor - 2 * rise), QPointF(side + 3, floor - 2 * rise));
    });
    dimension(p, QPointF(side, floor - 3 * rise), QPointF(side, floor - 2 * rise));
}

// Plan of one step: a wedge with the step angle at its tip (Y) and its
// outer edge dimensioned as the step depth (T).
void stepPlan(QPainter& p)
{
    const QPointF tip(4, 27);
    const QPointF upper(92, 4), lower(92, 50);
    p.drawLine(tip, upper);
    p.drawLine(tip, lower);
    const double half = qRadiansToDegrees(std::atan2(tip.y() - upper.y(), upper.x() - tip.x()));
    p.drawLine(upper, lower);
    p.drawArc(around(tip, 24), int(-half * 16), int(2 * half * 16));
    withPen(p, Qt::DotLine, [&] {
        p.drawLine(upper, QPointF(105, upper.y()));
        p.drawLine(lower, QPointF(105, lower.y()));
    });
    dimension(p, QPointF(102, upper.y()), QPointF(102, lower.y()));
}

}  // namespace

Art helixArt(const char* picture)
{
    using Draw = void (*)(QPainter&);
    static const struct {
        const char* name;
        Draw draw;
        QSizeF box;  // the picture box in tens of twips
    } pictures[] = {
        {"Picture1", staircasePlan, {146.4, 144}},
        {"Picture2", helixSide, {140.4, 159.6}},
        {"Picture3", stepProfile, {186, 126}},
        {"Picture4", stepPlan, {138, 51.6}},
    };
    for (const auto& entry : pictures)
        if (std::strcmp(entry.name, picture) == 0)
            return [draw = entry.draw, box = entry.box](QPainter& p, const QRectF& r) { drawScaled(p, r, box, draw); };
    return {};
}
