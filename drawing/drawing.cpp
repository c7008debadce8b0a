#include "drawing/drawing.h"

#include "core/bendgeometry.h"
#include "core/steps.h"
#include "drawing/drawkit.h"
#include "shell/art.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <vector>

using namespace drawkit;

namespace {

const DrawingColours kDesign{
    QColor(255, 255, 255),  // background
    QColor(0, 0, 0),        // text
    QColor(200, 200, 200),  // roll
    QColor(70, 70, 70),     // rollEdge
    QColor(255, 214, 140),  // material
    QColor(150, 90, 0),     // materialEdge
    QColor(0, 0, 210),      // target
    QColor(210, 0, 0),      // reached
    QColor(0, 140, 0),      // gauge
    QColor(110, 110, 110),  // dimension
    QColor(130, 130, 130),  // straightEnds
};

DrawingColours& table()
{
    static DrawingColours colours = kDesign;
    return colours;
}

const double kPi = 4 * std::atan(1.0);

std::optional<double> number(const QString& text)
{
    std::optional<double> v;
    Steps step;
    step([&] { v = readNumber(text).value(); });
    return v;
}

std::optional<double> positive(const QString& text)
{
    const std::optional<double> v = number(text);
    return v && *v > 0 ? v : std::nullopt;
}

QString shown(double v) { return showNumber(roundEven(Real(v), 2)); }

// A dimension between two points with its text beside its middle.
void dimensionLine(QPainter& p, QPointF a, QPointF b)
{
    p.setPen(pen(drawingColours().dimension, 1));
    dimension(p, a, b);
}

// The points of a circle between two angles (radians from straight below its
// centre, positive towards +x), close enough together to pass for the arc at
// any radius: a Bézier arc of a large circle strays from it by pixels.
QPolygonF arcPoints(const View& view, const Circle& c, double from, double to)
{
    constexpr int kPoints = 240;
    QPolygonF points;
    for (int i = 0; i <= kPoints; ++i) {
        const double a = from + (to - from) * i / kPoints;
        points << view(c.centre.x + c.radius * std::sin(a), c.centre.y - c.radius * std::cos(a));
    }
    return points;
}

// The angles (as arcPoints takes them) of the lower half of a circle within
// the box's width.
std::pair<double, double> lowerHalfWithin(const Circle& c, const Box& box)
{
    const auto angle = [&](double x) { return std::asin(std::clamp((x - c.centre.x) / c.radius, -1.0, 1.0)); };
    return {angle(box.left), angle(box.right)};
}

// The material between two concentric arcs.
void band(QPainter& p, const View& view, const Circle& outer, double inner, double from, double to)
{
    QPolygonF shape = arcPoints(view, outer, from, to);
    QPolygonF back = arcPoints(view, {outer.centre, inner}, from, to);
    std::reverse(back.begin(), back.end());
    shape << back;
    p.setPen(Qt::NoPen);
    p.setBrush(drawingColours().material);
    p.drawPolygon(shape);
    p.setBrush(Qt::NoBrush);
}

void roll(QPainter& p, const View& view, const Circle& c)
{
    const DrawingColours& colours = drawingColours();
    p.setPen(pen(colours.rollEdge, 1));
    p.setBrush(colours.roll);
    p.drawEllipse(view.circle(c));
    p.setBrush(Qt::NoBrush);
    const QPointF centre = view(c.centre);
    const double arm = std::min(5.0, view.length(c.radius) / 3);
    p.drawLine(centre - QPointF(arm, 0), centre + QPointF(arm, 0));
    p.drawLine(centre - QPointF(0, arm), centre + QPointF(0, arm));
}

// ---- the machine from the side ------------------------------------------

void paintMachine(QPainter& p, const QRectF& rect, const JobDrawing& job)
{
    const DrawingColours& colours = drawingColours();
    BendValues values;
    values.material = positive(job.material);
    values.span = positive(job.span);
    values.roll = positive(job.roll);
    values.radius = positive(job.radius);
    values.depth = number(job.depth);
    values.reached = positive(job.reached);
    values.chord = positive(job.chord);
    const BendFigure f = bendFigure(values);
    useTextFont(p);
    if (!f.leftRoll) {
        hint(p, rect,
             QStringLiteral("Il disegno della macchina appare con l'interasse e il raggio dei rulli "
                            "(\"macchina\", \"rulli\")."));
        return;
    }
    const double r = *values.roll, half = *values.span / 2, outside = half + r;
    const double material = values.material.value_or(0);

    Box box{-1.35 * outside, 1.35 * outside, -r, r + material + 0.15 * r};
    for (const std::optional<RestingBend>& bend : {f.target, f.reached})
        if (bend)
            box.include(bend->lowest);
    if (f.centralRoll)
        box.include({0, f.centralRoll->centre.y + r});
    if (f.gauge)
        for (const Point& q : {f.gauge->leftFoot, f.gauge->rightFoot})
            box.include({q.x + 0.05 * outside, q.y + 0.1 * r});
    if (values.depth)
        box.include({0, r - *values.depth});
    const View view(box, rect, QMarginsF(8, 2 * kTextSize + 16, 8, 2 * kTextSize + 12));
    p.save();
    p.setClipRect(rect);

    // The lower rolls' centre distance, below them.
    const double dimensionY = view(0, -r).y() + 10;
    p.setPen(pen(colours.dimension, 1, Qt::DashLine));
    for (const double x : {-half, half})
        p.drawLine(view(x, 0), QPointF(view(x, 0).x(), dimensionY + 4));
    dimensionLine(p, QPointF(view(-half, 0).x(), dimensionY), QPointF(view(half, 0).x(), dimensionY));
    label(p, QPointF(view(0, 0).x(), dimensionY + 2), QStringLiteral("interasse %1").arg(job.span),
          Qt::AlignHCenter | Qt::AlignTop, colours.text);

    // How far the bend reaches below the tops of the lower rolls, beside the
    // right-hand roll.
    QPointF depthTop, depthBottom;
    if (values.depth) {
        const double x = 1.08 * outside, lowest = r - *values.depth;
        p.setPen(pen(colours.dimension, 1, Qt::DashLine));
        p.drawLine(view(-half, r), view(x + 0.04 * outside, r));
        p.drawLine(view(0, lowest), view(x + 0.04 * outside, lowest));
        depthTop = view(x, r);
        depthBottom = view(x, lowest);
        dimensionLine(p, depthTop, depthBottom);
    }

    for (const std::optional<Circle>& c : {f.leftRoll, f.rightRoll})
        roll(p, view, *c);

    std::vector<std::pair<QColor, QString>> legendLines;
    if (f.target) {
        const Circle& outer = f.target->outer;
        const auto [from, to] = lowerHalfWithin(outer, box);
        if (f.target->innerRadius) {
            band(p, view, outer, *f.target->innerRadius, from, to);
            p.setPen(pen(colours.materialEdge, 1));
            p.drawPolyline(arcPoints(view, {outer.centre, *f.target->innerRadius}, from, to));
        }
        p.setPen(pen(colours.target, 2));
        p.drawPolyline(arcPoints(view, outer, from, to));
        p.setBrush(colours.target);
        for (const Point& contact : {f.target->leftContact, f.target->rightContact})
            p.drawEllipse(view(contact), 2.5, 2.5);
        p.setBrush(Qt::NoBrush);
        legendLines.push_back({colours.target, QStringLiteral("R %1").arg(job.radius)});
    }
    if (f.centralRoll) {
        roll(p, view, *f.centralRoll);
        if (!job.setting.trimmed().isEmpty())
            label(p, view(0, f.centralRoll->centre.y + r) - QPointF(0, 3),
                  QStringLiteral("passata unica %1").arg(job.setting), Qt::AlignHCenter | Qt::AlignBottom,
                  colours.text);
    }
    if (f.reached) {
        const Circle& outer = f.reached->outer;
        const auto [from, to] = lowerHalfWithin(outer, box);
        p.setPen(pen(colours.reached, 2));
        p.drawPolyline(arcPoints(view, outer, from, to));
        if (f.reached->innerRadius) {
            p.setPen(pen(colours.reached, 1, Qt::DashLine));
            p.drawPolyline(arcPoints(view, {outer.centre, *f.reached->innerRadius}, from, to));
        }
        legendLines.push_back({colours.reached, QStringLiteral("R %1 raggiunto").arg(job.reached)});
    }
    if (f.gauge) {
        const Gauge& g = *f.gauge;
        const QPointF left = view(g.leftFoot), right = view(g.rightFoot), middle = view(g.chordMiddle),
                      tip = view(g.tip);
        // The bar a little off the arc on its feet, the chord between them,
        // the stem down to the arc.
        QLineF away(middle, tip);
        away.setLength(-6);
        const QPointF lift = away.p2() - middle;
        p.setPen(pen(colours.gauge, 2));
        p.drawLine(left + lift, right + lift);
        p.drawLine(left, left + lift);
        p.drawLine(right, right + lift);
        p.setPen(pen(colours.gauge, 1));
        dimension(p, middle, tip);
        label(p, middle + 2.2 * lift, QStringLiteral("corda %1").arg(job.chord), Qt::AlignHCenter | Qt::AlignBottom,
              colours.gauge);
        label(p, (middle + tip) / 2 + QPointF(6, 0), QStringLiteral("lettura %1").arg(job.reading),
              Qt::AlignLeft | Qt::AlignVCenter, colours.gauge);
    }
    if (values.depth) {
        const QString text = QStringLiteral("discesa %1").arg(job.depth);
        const QPointF at((depthTop.x() + 4), (depthTop.y() + depthBottom.y()) / 2);
        const bool roomRight = at.x() + QFontMetricsF(p.font()).horizontalAdvance(text) + 6 < rect.right();
        label(p, roomRight ? at : at - QPointF(8, 0), text,
              (roomRight ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, colours.text);
    }
    p.restore();
    legend(p, rect, legendLines);
    if (!f.target && !f.reached)
        label(p, QPointF(rect.left() + 6, rect.top() + 4),
              QStringLiteral("La curva appare con il raggio di curvatura."), Qt::AlignLeft | Qt::AlignTop,
              colours.text);
}

// ---- a helix in plan and elevation ---------------------------------------

void paintHelix(QPainter& p, const QRectF& rect, const HelixDrawing& helix)
{
    const DrawingColours& colours = drawingColours();
    const std::optional<double> radius = positive(helix.radius);
    // What is known of the helix besides its radius; 0 where nothing is.
    const double rotation = positive(helix.rotation).value_or(0) <= 3600 ? positive(helix.rotation).value_or(0) : 0;
    const double height = positive(helix.height).value_or(0);
    const double count = positive(helix.steps).value_or(0);
    const int steps = count <= 500 && count == std::round(count) ? int(count) : 0;
    useTextFont(p);
    if (!radius) {
        hint(p, rect, QStringLiteral("Il disegno dell'elicoide appare con il suo raggio."));
        return;
    }
    const double R = *radius;
    // The plan about the origin, the elevation beside it on the same base.
    const double shift = 2.6 * R;
    Box box{-R, R, -R, R};
    if (height > 0)
        box.include({shift + 1.25 * R, -R + height});
    const View view(box, rect, QMarginsF(8, kTextSize + 12, height > 0 ? 60 : 8, kTextSize + 12));
    p.save();
    p.setClipRect(rect);

    const auto plan = [&](double degrees) {
        const double a = degrees * kPi / 180;
        return Point{R * std::sin(a), -R * std::cos(a)};
    };
    p.setPen(pen(colours.dimension, 1, Qt::DashLine));
    p.drawEllipse(view.circle({{0, 0}, R}));
    if (rotation > 0 && steps > 0) {
        p.setPen(pen(colours.rollEdge, 1));
        for (int k = 0; k <= steps; ++k)
            p.drawLine(view(0, 0), view(plan(k * rotation / steps)));
    }
    if (rotation > 0) {
        QPolygonF path;
        for (double a = 0; a < rotation; a += 1)
            path << view(plan(a));
        path << view(plan(rotation));
        p.setPen(pen(colours.target, 2));
        p.drawPolyline(path);
    }
    p.setPen(pen(colours.rollEdge, 1));
    p.setBrush(colours.roll);
    p.drawEllipse(view.circle({{0, 0}, 0.06 * R}));
    p.setBrush(Qt::NoBrush);
    // The radius drawn where no step lies: halfway through the rotation's gap.
    const double free = rotation > 0 && rotation < 360 ? rotation + (360 - rotation) / 2 : 180 + 45;
    p.setPen(pen(colours.dimension, 1));
    arrow(p, view(0, 0), view(plan(free)));
    label(p, (view(0, 0) + view(plan(free))) / 2, QStringLiteral("R %1").arg(helix.radius),
          Qt::AlignHCenter | Qt::AlignVCenter, colours.text);

    title(p, QPointF(view(-R, R).x(), rect.top() + 4), QStringLiteral("pianta"));
    QStringList facts;
    if (rotation > 0)
        facts << QStringLiteral("rotazione %1°").arg(helix.rotation);
    if (steps > 0)
        facts << QStringLiteral("%1 gradini").arg(helix.steps);
    if (!facts.isEmpty())
        label(p, QPointF(view(0, -R).x(), view(0, -R).y() + 4), facts.join(QStringLiteral(", ")),
              Qt::AlignHCenter | Qt::AlignTop, colours.text);

    if (height > 0) {
        const double base = -R;
        p.setPen(pen(colours.rollEdge, 1));
        p.drawLine(view(shift, base), view(shift, base + height));
        p.setPen(pen(colours.dimension, 1, Qt::DashLine));
        p.drawLine(view(shift - 1.1 * R, base), view(shift + 1.25 * R, base));
        p.drawLine(view(shift, base + height), view(shift + 1.25 * R, base + height));
        if (rotation > 0) {
            const auto elevation = [&](double degrees) {
                return view(shift + plan(degrees).x, base + height * degrees / rotation);
            };
            QPolygonF path;
            for (double a = 0; a < rotation; a += 1)
                path << elevation(a);
            path << elevation(rotation);
            p.setPen(pen(colours.target, 2));
            p.drawPolyline(path);
            p.setBrush(colours.target);
            for (int k = 0; k <= steps && steps > 0; ++k)
                p.drawEllipse(elevation(k * rotation / steps), 2.5, 2.5);
            p.setBrush(Qt::NoBrush);
        }
        const QPointF top = view(shift + 1.2 * R, base + height), bottom = view(shift + 1.2 * R, base);
        dimensionLine(p, top, bottom);
        label(p, (top + bottom) / 2 + QPointF(4, 0), QStringLiteral("H %1").arg(helix.height),
              Qt::AlignLeft | Qt::AlignVCenter, colours.text);
        title(p, QPointF(view(shift - R, 0).x(), rect.top() + 4), QStringLiteral("prospetto"));
    }
    p.restore();
}

// ---- an arc of the arc calculator ---------------------------------------

void paintArc(QPainter& p, const QRectF& rect, const ArcResult& arc)
{
    const DrawingColours& colours = drawingColours();
    const ArcFigure a = arcFigure(arc.centreline, arc.material, arc.angle, arc.cutKnown ? arc.ends : 0);
    const double half = arc.angle * kPi / 360;
    const Circle centreline{{0, 0}, a.centreline};
    // Angles as arcPoints takes them, from straight below: the arc is the
    // upper one, about pi.
    const double from = kPi - half, to = kPi + half;
    Box box{a.leftEnd.x, a.rightEnd.x, a.rightEnd.y, a.top.y};
    for (int i = 0; i <= 64; ++i) {
        const double angle = from + (to - from) * i / 64;
        box.include({a.outer * std::sin(angle), -a.outer * std::cos(angle)});
    }
    box.include(a.leftStraight);
    box.include(a.rightStraight);
    const bool centreShown = arc.angle >= 90;
    if (centreShown)
        box.include({0, 0});
    useTextFont(p);
    const View view(box, rect, QMarginsF(10, 2 * kTextSize + 14, 10, 2 * kTextSize + 14));
    p.save();
    p.setClipRect(rect);

    band(p, view, {{0, 0}, a.outer}, a.inner, from, to);
    p.setPen(pen(colours.target, 2));
    p.drawPolyline(arcPoints(view, centreline, from, to));
    if (arc.cutKnown && arc.ends > 0) {
        p.setPen(pen(colours.straightEnds, 2, Qt::DashLine));
        p.drawLine(view(a.leftEnd), view(a.leftStraight));
        p.drawLine(view(a.rightEnd), view(a.rightStraight));
    }
    if (centreShown) {
        p.setPen(pen(colours.dimension, 1, Qt::DashLine));
        p.drawLine(view(0, 0), view(a.leftEnd));
        p.drawLine(view(0, 0), view(a.rightEnd));
    }
    // The chord between the ends of the arc and the rise over its middle.
    dimensionLine(p, view(a.leftEnd), view(a.rightEnd));
    dimensionLine(p, view(a.chordMiddle), view(a.top));
    label(p, view(a.chordMiddle) + QPointF(0, 3), QStringLiteral("corda %1").arg(shown(arc.chord)),
          Qt::AlignHCenter | Qt::AlignTop, colours.text);
    label(p, (view(a.chordMiddle) + view(a.top)) / 2 + QPointF(5, 0), QStringLiteral("freccia %1").arg(shown(arc.rise)),
          Qt::AlignLeft | Qt::AlignVCenter, colours.text);
    label(p, view(a.top) - QPointF(0, 4), QStringLiteral("sviluppo %1").arg(shown(arc.length)),
          Qt::AlignHCenter | Qt::AlignBottom, colours.text);
    const QString angle = QStringLiteral("angolo %1°").arg(shown(arc.angle));
    if (centreShown)
        label(p, view(0, 0) + QPointF(0, 4), angle, Qt::AlignHCenter | Qt::AlignTop, colours.text);
    p.restore();

    title(p, rect.topLeft() + QPointF(4, 4),
          QStringLiteral("arco sull'asse del materiale, raggio medio %1").arg(shown(arc.centreline)));
    QString foot = centreShown ? QString() : angle + QStringLiteral(";  ");
    if (arc.cutKnown)
        foot += QStringLiteral("taglio %1 = sviluppo + 2 × estremità %2 + rifilo %3")
                    .arg(shown(arc.cut), shown(arc.ends), shown(arc.trim));
    if (!foot.isEmpty())
        label(p, QPointF(rect.left() + 4, rect.bottom() - 4), foot, Qt::AlignLeft | Qt::AlignBottom, colours.text);
}

}  // namespace

const DrawingColours& designColours() { return kDesign; }

const DrawingColours& drawingColours() { return table(); }

void setDrawingColours(const DrawingColours& colours) { table() = colours; }

void paintDrawing(QPainter& p, const QRectF& rect, const JobDrawing& job)
{
    p.save();
    p.fillRect(rect, drawingColours().background);
    QRectF upper = rect;
    if (job.arc) {
        upper.setHeight(rect.height() * 0.55);
        const QRectF lower(rect.left(), upper.bottom(), rect.width(), rect.bottom() - upper.bottom());
        p.setPen(pen(drawingColours().dimension, 1));
        p.drawLine(QPointF(rect.left(), upper.bottom()), QPointF(rect.right(), upper.bottom()));
        paintArc(p, lower.adjusted(0, 1, 0, 0), *job.arc);
    }
    if (job.helix)
        paintHelix(p, upper, *job.helix);
    else
        paintMachine(p, upper, job);
    p.restore();
}
