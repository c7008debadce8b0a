#include "helixart.h"

#include "shell/art.h"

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

QRectF around(QPointF centre, double r) { return QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r); }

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
// their nosings with its angle at the foot (X), the depth of the first step
// dimensioned above the stair (T) and the height of the top step beside its
// riser (S). The stair is steep so that X fits inside the angle.
void stepProfile(QPainter& p)
{
    const double floor = 120, depth = 34, rise = 35.7, first = 74, wall = 178;
    auto nosing = [&](int k) { return QPointF(first + k * depth, floor - (k + 1) * rise); };
    withPen(p, Qt::DashLine, [&] { p.drawLine(QPointF(4, floor), QPointF(182, floor)); });

    QPainterPath profile(QPointF(first, floor));
    for (int k = 0; k < 3; ++k) {
        profile.lineTo(nosing(k));
        profile.lineTo(k < 2 ? nosing(k).x() + depth : wall, nosing(k).y());
    }
    profile.lineTo(wall, floor);
    p.drawPath(profile);

    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
    for (int k = 0; k < 3; ++k) {
        const double left = k < 2 ? nosing(k).x() : nosing(k).x() + 12;
        const double right = k < 2 ? left + depth : wall;
        p.drawText(QRectF(left, nosing(k).y() + 3, right - left, 16), Qt::AlignCenter, QString::number(k + 1));
    }

    // The slope through the nosings, from its foot on the floor.
    const QPointF foot(first - depth, floor);
    const double reach = 3.2;  // in steps, a little beyond the top nosing
    withPen(p, Qt::DotLine, [&] { p.drawLine(foot, foot + QPointF(reach * depth, -reach * rise)); });
    const double slope = qRadiansToDegrees(std::atan2(rise, depth));
    p.drawArc(around(foot, 14), 0, int(slope * 16));

    // Depth of the first step, above the stair, with T to its left.
    const double above = 35;
    withPen(p, Qt::DotLine, [&] {
        p.drawLine(nosing(0) - QPointF(0, 2), QPointF(first, above - 3));
        p.drawLine(nosing(1) - QPointF(0, 2), QPointF(first + depth, above - 3));
    });
    dimension(p, QPointF(first, above), QPointF(first + depth, above));

    // Height of the top step, beside its riser, with S to its right.
    const double side = nosing(2).x() + 5;
    dimension(p, QPointF(side, nosing(2).y()), QPointF(side, nosing(1).y()));
}

// Plan of one step: a wedge, turned a little so that the letter Y fits
// inside it beside the angle at its tip, and its outer edge dimensioned as
// the step depth (T).
void stepPlan(QPainter& p)
{
    const QPointF tip(4, 42);
    const double length = 76, half = 15, turn = 14;
    const QPointF upper = polar(tip, turn + half, length), lower = polar(tip, turn - half, length);
    p.drawLine(tip, upper);
    p.drawLine(tip, lower);
    p.drawLine(upper, lower);
    p.drawArc(around(tip, 22), int((turn - half) * 16), int(2 * half * 16));
    const QPointF out = polar(QPointF(0, 0), turn, 1);  // away from the tip
    withPen(p, Qt::DotLine, [&] {
        p.drawLine(upper + out, upper + 10 * out);
        p.drawLine(lower + out, lower + 10 * out);
    });
    dimension(p, upper + 7 * out, lower + 7 * out);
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
