/*
 * Paints a job as up to two pictures: the bending machine, or a helix in its place, with a
 * calculated arc below when there is one. Each picture reads its values, collects the extent of
 * its figure in a Box, and only then builds the View that maps figure coordinates (y upwards) to
 * the painter's (y downwards). Lines are drawn first, under a clip, while a Labels object gathers
 * obstacles and wanted texts; the texts are placed at the end, when the obstacles are known. The
 * colours come from one table shared by all drawings, and a picture that fails is replaced by a
 * hint without stopping the other.
 */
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

// The one colour table in use, a copy of kDesign made at the first call. Callers get a reference,
// so a later change shows through references handed out earlier.
DrawingColours& table()
{
    static DrawingColours colours = kDesign;
    return colours;
}

const double kPi = 4 * std::atan(1.0);
const QString kNotDrawable = QStringLiteral("I valori sono troppo grandi per il disegno.");

// Nothing when the text cannot be read: the StepFailure is caught by the step, and v is assigned
// only after the conversion has succeeded. Other exceptions pass through.
std::optional<double> number(const QString& text)
{
    std::optional<double> v;
    Steps step;
    step([&] { v = readNumber(text).value(); });
    return v;
}

// Zero, negative and unreadable texts all count as not given, so the figures never get a size that
// is not above zero from here.
std::optional<double> positive(const QString& text)
{
    const std::optional<double> v = number(text);
    return v && *v > 0 ? v : std::nullopt;
}

// For values that come as numbers, with at most two decimals. The machine and the helix label
// their values with the job's own texts instead, so those appear as given.
QString shown(double v) { return showNumber(roundEven(Real(v), 2)); }

// Whether a figure's box can be drawn: its edges and its size numbers that
// a view can map, not values too large for doubles or no numbers at all.
bool drawable(const Box& box)
{
    // The differences are tested as well because two finite edges can be an infinite distance
    // apart: 1e308 − (−1e308) overflows a double.
    return std::isfinite(box.left) && std::isfinite(box.right) && std::isfinite(box.bottom) && std::isfinite(box.top)
           && std::isfinite(box.right - box.left) && std::isfinite(box.top - box.bottom);
}

// One place a label may take.
struct Spot {
    QPointF anchor;
    // The part of the text that lies at the anchor: with AlignLeft the text begins there and runs
    // to the right, with AlignBottom it stands on it.
    Qt::Alignment align;
};

// The places right and left of a point, `gap` away, in this order.
std::vector<Spot> beside(QPointF at, double gap)
{
    return {{at + QPointF(gap, 0), Qt::AlignLeft | Qt::AlignVCenter},
            {at - QPointF(gap, 0), Qt::AlignRight | Qt::AlignVCenter}};
}

// The places above a point, `gap` away, and a line higher.
std::vector<Spot> above(QPointF at, double gap, double line)
{
    // Painter coordinates grow downwards, so subtracting from y moves up. The second spot clears a
    // label of one line that has taken the first.
    return {{at - QPointF(0, gap), Qt::AlignHCenter | Qt::AlignBottom},
            {at - QPointF(0, gap + line), Qt::AlignHCenter | Qt::AlignBottom}};
}

// The labels of one part of the drawing, written once its lines are drawn.
// Each goes to the first of its spots where it lies inside the part, clear
// of the labels placed before it and of what no label may cover (the points
// where the bend or the arc meter touches, the heads of the dimensions'
// arrows). Where none of its spots is clear, it goes to the nearest clear
// place around the first, joined by a leader line to what it names.
class Labels {
public:
    // Keeps a reference to the painter and the bare pointer to the marks, so both must outlive it.
    // Null marks mean that nobody wants the record of the boxes.
    Labels(QPainter& p, const QRectF& area, DrawingMarks* marks) : p_(p), area_(area), marks_(marks) {}

    // The area kept clear is a square, not a disc: radius 5 about (100, 50) covers 95 to 105 by 45
    // to 55.
    void keepClear(QPointF point, double radius)
    {
        const QRectF r(point - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
        clear_.push_back(r);
        if (marks_)
            marks_->keptClear.push_back(r);
    }
    // The heads of a dimension's arrows.
    void keepClearOfDimension(QPointF a, QPointF b)
    {
        keepClear(a, 6);
        keepClear(b, 6);
    }
    // A label written already, which the others keep clear of.
    void written(const QRectF& box, const QString& text)
    {
        // Goes into the same list that writeOne extends, so fixed texts such as titles and the
        // legend must be registered before write() to be avoided.
        placed_.push_back(box);
        if (marks_)
            marks_->labels.push_back({text, box});
    }

    // Only queues the label; nothing is drawn before write(). Obstacles registered after this call
    // therefore still count, and the order of the calls is the order of priority, since an earlier
    // label takes its place first.
    void add(const QString& text, std::vector<Spot> spots, const QColor& colour, QPointF names)
    {
        wanted_.push_back({text, std::move(spots), colour, names});
    }

    // Writes the labels added, in the order added.
    void write()
    {
        for (const Wanted& w : wanted_)
            writeOne(w);
        // Emptied so that a second call would not write the same labels again. The boxes placed
        // stay as obstacles.
        wanted_.clear();
    }

private:
    struct Wanted {
        QString text;
        std::vector<Spot> spots;
        QColor colour;
        QPointF names;  // where a leader line from a label moved away ends
    };

    // The box must lie wholly inside the part. Boxes that merely share an edge do not intersect
    // for QRectF, so labels may touch.
    bool clear(const QRectF& box) const
    {
        if (!area_.contains(box))
            return false;
        const auto overlaps = [&](const QRectF& r) { return r.intersects(box); };
        return std::none_of(placed_.begin(), placed_.end(), overlaps)
               && std::none_of(clear_.begin(), clear_.end(), overlaps);
    }

    void writeOne(const Wanted& w)
    {
        // Without a spot there is no place to search around, and front() below needs at least one,
        // so such a label is dropped.
        if (w.spots.empty())
            return;
        const QFont font = p_.font();
        std::optional<QRectF> box;
        for (const Spot& spot : w.spots) {
            const QRectF at = labelBox(font, spot.anchor, w.text, spot.align);
            if (clear(at)) {
                box = at;
                break;
            }
        }
        // Set when none of the label's own spots was clear; a label in one of its spots needs no
        // leader line.
        bool led = false;
        if (!box) {
            // Rings around the first spot, nearest first.
            const QRectF first = labelBox(font, w.spots.front().anchor, w.text, w.spots.front().align);
            // Each ring tries 16 directions, 22.5° apart, starting to the right, and reaches twice
            // as far sideways as up or down because labels are wider than high. With a label 16
            // high the step is 12: ring 1 shifts it by up to 24 sideways and 12 vertically, ring
            // 40 by up to 960 and 480.
            const double step = first.height() * 0.75;
            for (int ring = 1; ring <= 40 && !box; ++ring)
                for (int k = 0; k < 16 && !box; ++k) {
                    const double a = k * kPi / 8;
                    const QRectF at = first.translated(2 * ring * step * std::cos(a), ring * step * std::sin(a));
                    if (clear(at))
                        box = at;
                }
            // The label is written even if it covers something: a value missing from the drawing
            // would be worse than an overlap.
            if (!box)
                box = first;  // nowhere clear: where it belongs
            led = true;
        }
        if (led) {
            // Clamping the named point to the box gives the point of the box nearest to it. If the
            // named point is inside the box, both ends coincide and the line has no length.
            const QPointF end(std::clamp(w.names.x(), box->left(), box->right()),
                              std::clamp(w.names.y(), box->top(), box->bottom()));
            p_.setPen(pen(w.colour, 1));
            p_.drawLine(w.names, end);
        }
        labelIn(p_, *box, w.text, w.colour);
        // Registered at once, so that the labels still waiting keep clear of this one.
        written(*box, w.text);
    }

    QPainter& p_;
    QRectF area_;
    DrawingMarks* marks_;
    // Both lists are obstacles alike in clear(); they are apart because one holds texts and the
    // other the places that no text may cover.
    std::vector<QRectF> placed_, clear_;
    std::vector<Wanted> wanted_;
};

// A dimension between two points with its text beside its middle.
void dimensionLine(QPainter& p, QPointF a, QPointF b)
{
    // The dimension is drawn with the pen set here, which stays set afterwards; callers choose
    // their own pen for what follows.
    p.setPen(pen(drawingColours().dimension, 1));
    dimension(p, a, b);
}

// The points of a circle between two angles (radians from straight below its
// centre, positive towards +x), close enough together to pass for the arc at
// any radius: a Bézier arc of a large circle strays from it by pixels.
QPolygonF arcPoints(const View& view, const Circle& c, double from, double to)
{
    // A half circle becomes 240 chords of 0.75° each. A chord strays from its arc by about 0.00002
    // of the radius, so about 0.02 pixel at a radius of 1000 pixels.
    constexpr int kPoints = 240;
    QPolygonF points;
    for (int i = 0; i <= kPoints; ++i) {
        const double a = from + (to - from) * i / kPoints;
        // Angle 0 is the lowest point of the circle, π/2 the rightmost and π the top. paintArc
        // uses angles about π for an arc that bulges upwards.
        points << view(c.centre.x + c.radius * std::sin(a), c.centre.y - c.radius * std::cos(a));
    }
    return points;
}

// The angles (as arcPoints takes them) of the lower half of a circle within
// the box's width.
std::pair<double, double> lowerHalfWithin(const Circle& c, const Box& box)
{
    // The clamp keeps asin within its domain when the box is wider than the circle. With the
    // centre at x = 0 and a box from −200 to 200, a radius of 100 gives ±90° and a radius of 1000
    // about ±11.5°.
    const auto angle = [&](double x) { return std::asin(std::clamp((x - c.centre.x) / c.radius, -1.0, 1.0)); };
    return {angle(box.left), angle(box.right)};
}

// The material between two concentric arcs.
void band(QPainter& p, const View& view, const Circle& outer, double inner, double from, double to)
{
    // One closed outline: along the outer arc, then back along the inner one. Without the reversal
    // the outline would jump across and cross itself.
    QPolygonF shape = arcPoints(view, outer, from, to);
    QPolygonF back = arcPoints(view, {outer.centre, inner}, from, to);
    std::reverse(back.begin(), back.end());
    shape << back;
    p.setPen(Qt::NoPen);
    p.setBrush(drawingColours().material);
    p.drawPolygon(shape);
    // The brush is cleared so that closed shapes drawn later, such as circles, are not filled with
    // the material's colour.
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
    // The centre mark shrinks with small rolls: a roll of 9 pixels radius gets arms of 3 pixels
    // instead of 5.
    const double arm = std::min(5.0, view.length(c.radius) / 3);
    p.drawLine(centre - QPointF(arm, 0), centre + QPointF(arm, 0));
    p.drawLine(centre - QPointF(0, arm), centre + QPointF(0, arm));
}

// The legend, which the other labels keep clear of.
void legend(QPainter& p, const QRectF& rect, const std::vector<std::pair<QColor, QString>>& lines, Labels& labels)
{
    // Qualified because this function has the same name as the one in drawkit. The boxes are taken
    // to come back in the order of the lines, one for each, which pairs every box with its text.
    const std::vector<QRectF> boxes = drawkit::legend(p, rect, lines);
    for (std::size_t i = 0; i < boxes.size(); ++i)
        labels.written(boxes[i], lines[i].second);
}

// ---- the machine from the side ------------------------------------------

void paintMachine(QPainter& p, const QRectF& rect, const JobDrawing& job, DrawingMarks* marks)
{
    const DrawingColours& colours = drawingColours();
    BendValues values;
    values.material = positive(job.material);
    values.span = positive(job.span);
    values.roll = positive(job.roll);
    values.radius = positive(job.radius);
    // Read with number() and not positive(): a depth of zero or below is still a position and is
    // drawn.
    values.depth = number(job.depth);
    values.reached = positive(job.reached);
    values.chord = positive(job.chord);
    const BendFigure f = bendFigure(values);
    useTextFont(p);
    // The lines below dereference the span and the roll without a test; they rely on a left roll
    // being there only when both are known.
    if (!f.leftRoll) {
        hint(p, rect,
             QStringLiteral("Il disegno della macchina appare con l'interasse e il raggio dei rulli "
                            "(\"macchina\", \"rulli\")."));
        return;
    }
    const double r = *values.roll, half = *values.span / 2, outside = half + r;
    const double material = values.material.value_or(0);

    // The origin is midway between the lower rolls at the height of their centres, so their tops
    // lie at y = r. With span 200 and roll 50, `outside` is 150 and the box runs from −202.5 to
    // 202.5. The 35 % beside the rolls holds the depth dimension, which stands at 1.08 × outside.
    Box box{-1.35 * outside, 1.35 * outside, -r, r + material + 0.15 * r};
    for (const std::optional<RestingBend>& bend : {f.target, f.reached})
        if (bend)
            box.include(bend->lowest);
    // Has to hold the top of the central roll, which is where its label is anchored.
    if (f.centralRoll)
        box.include({0, f.centralRoll->centre.y + r});
    if (f.gauge)
        for (const Point& q : {f.gauge->leftFoot, f.gauge->rightFoot})
            box.include({q.x + 0.05 * outside, q.y + 0.1 * r});
    if (values.depth)
        box.include({0, r - *values.depth});
    // Tested once everything is in the box and before the View is made from it, since any of the
    // values included above may be too large.
    if (!drawable(box)) {
        hint(p, rect, kNotDrawable);
        return;
    }
    // The margins are in pixels and do not scale with the figure: room for two lines of text above
    // and below it. From here on the box must not grow, as the view is fixed to it.
    const View view(box, rect, QMarginsF(8, 2 * kTextSize + 16, 8, 2 * kTextSize + 12));
    Labels labels(p, rect, marks);
    const double line = QFontMetricsF(p.font()).height();
    // The text font is set before this save, so the restore below ends the clip but leaves the
    // font that the labels are measured and written in.
    p.save();
    p.setClipRect(rect);

    // The lower rolls' centre distance, below them.
    const double dimensionY = view(0, -r).y() + 10;
    p.setPen(pen(colours.dimension, 1, Qt::DashLine));
    for (const double x : {-half, half})
        p.drawLine(view(x, 0), QPointF(view(x, 0).x(), dimensionY + 4));
    // The ends combine a figure x with a pixel y, so the dimension stays 10 pixels under the rolls
    // at any scale.
    const QPointF spanLeft(view(-half, 0).x(), dimensionY), spanRight(view(half, 0).x(), dimensionY);
    dimensionLine(p, spanLeft, spanRight);
    labels.keepClearOfDimension(spanLeft, spanRight);

    // How far the bend reaches below the tops of the lower rolls, beside the
    // right-hand roll.
    QPointF depthTop, depthBottom;
    if (values.depth) {
        // With roll 50 and depth 12 the bend's lowest point is at y = 38. A negative depth puts it
        // above the tops of the rolls, and the dimension then points upwards.
        const double x = 1.08 * outside, lowest = r - *values.depth;
        p.setPen(pen(colours.dimension, 1, Qt::DashLine));
        p.drawLine(view(-half, r), view(x + 0.04 * outside, r));
        p.drawLine(view(0, lowest), view(x + 0.04 * outside, lowest));
        depthTop = view(x, r);
        depthBottom = view(x, lowest);
        dimensionLine(p, depthTop, depthBottom);
        labels.keepClearOfDimension(depthTop, depthBottom);
    }

    // Drawn after the dashed lines, so the rolls cover the parts that run through them.
    for (const std::optional<Circle>& c : {f.leftRoll, f.rightRoll})
        roll(p, view, *c);
    // The rolls' radius, on the left-hand roll.
    const QPointF rollCentre = view(f.leftRoll->centre);
    // The rim at 45° down to the left: both offsets are r · √0.5, so the arrow is exactly one
    // radius long. For r = 50 they are about 35.4 each.
    const QPointF rollEdge = view(f.leftRoll->centre.x - r * std::sqrt(0.5), f.leftRoll->centre.y - r * std::sqrt(0.5));
    p.setPen(pen(colours.dimension, 1));
    arrow(p, rollCentre, rollEdge);
    labels.keepClear(rollEdge, 5);
    for (const std::optional<Circle>& c : {f.leftRoll, f.rightRoll})
        labels.keepClear(view(c->centre), 5);  // the marks of the rolls' centres

    // One entry for each bend actually drawn, so an absent bend leaves no line in the legend.
    std::vector<std::pair<QColor, QString>> legendLines;
    if (f.target) {
        const Circle& outer = f.target->outer;
        const auto [from, to] = lowerHalfWithin(outer, box);
        // The material is filled first and its edge and the target line are drawn over it; in the
        // other order the fill would hide half of their width. Without an inner radius only the
        // outer line appears.
        if (f.target->innerRadius) {
            band(p, view, outer, *f.target->innerRadius, from, to);
            p.setPen(pen(colours.materialEdge, 1));
            p.drawPolyline(arcPoints(view, {outer.centre, *f.target->innerRadius}, from, to));
        }
        p.setPen(pen(colours.target, 2));
        p.drawPolyline(arcPoints(view, outer, from, to));
        p.setBrush(colours.target);
        for (const Point& contact : {f.target->leftContact, f.target->rightContact}) {
            p.drawEllipse(view(contact), 2.5, 2.5);
            labels.keepClear(view(contact), 5);
        }
        p.setBrush(Qt::NoBrush);
        legendLines.push_back({colours.target, QStringLiteral("R %1").arg(job.radius)});
    }
    QPointF rollTop;
    // Painted after the target's material and before the reached bend, so the roll covers the
    // first but the second stays visible across it.
    if (f.centralRoll) {
        roll(p, view, *f.centralRoll);
        rollTop = view(0, f.centralRoll->centre.y + r);
        labels.keepClear(view(0, f.centralRoll->centre.y - r), 5);  // where it presses on the material
    }
    if (f.reached) {
        const Circle& outer = f.reached->outer;
        const auto [from, to] = lowerHalfWithin(outer, box);
        p.setPen(pen(colours.reached, 2));
        p.drawPolyline(arcPoints(view, outer, from, to));
        // The reached bend is not filled and its inner edge is dashed, so the target beneath it
        // can still be seen.
        if (f.reached->innerRadius) {
            p.setPen(pen(colours.reached, 1, Qt::DashLine));
            p.drawPolyline(arcPoints(view, {outer.centre, *f.reached->innerRadius}, from, to));
        }
        legendLines.push_back({colours.reached, QStringLiteral("R %1 raggiunto").arg(job.reached)});
    }
    QPointF gaugeBar, gaugeStem;
    if (f.gauge) {
        const Gauge& g = *f.gauge;
        const QPointF left = view(g.leftFoot), right = view(g.rightFoot), middle = view(g.chordMiddle),
                      tip = view(g.tip);
        // The bar a little off the arc on its feet, the chord between them,
        // the stem down to the arc.
        QLineF away(middle, tip);
        // A negative length turns the line round, so its end lies 6 pixels from the chord on the
        // side away from the tip. With middle (100, 50) and tip (100, 80) it ends at (100, 44) and
        // `lift` is (0, −6). If middle and tip coincide QLineF does not scale, and the lift is
        // zero.
        away.setLength(-6);
        const QPointF lift = away.p2() - middle;
        p.setPen(pen(colours.gauge, 2));
        p.drawLine(left + lift, right + lift);
        p.drawLine(left, left + lift);
        p.drawLine(right, right + lift);
        p.setPen(pen(colours.gauge, 1));
        dimension(p, middle, tip);
        for (const QPointF& touch : {left, right, tip})
            labels.keepClear(touch, 4);
        labels.keepClearOfDimension(middle, tip);
        gaugeBar = middle + lift;
        gaugeStem = (middle + tip) / 2;
    }
    // Ends the clip. The legend comes next because it must be registered before labels.write()
    // looks for places.
    p.restore();
    legend(p, rect, legendLines, labels);
    if (!f.target && !f.reached)
        labels.written(label(p, QPointF(rect.left() + 6, rect.top() + 4),
                             QStringLiteral("La curva appare con il raggio di curvatura."),
                             Qt::AlignLeft | Qt::AlignTop, colours.text),
                       QStringLiteral("La curva appare con il raggio di curvatura."));

    // The labels, once every line is drawn, the most wanted first.
    if (values.depth) {
        const QPointF middle(depthTop.x(), (depthTop.y() + depthBottom.y()) / 2);
        // A negative depth swaps the ends of the dimension on the screen, so the upper and the
        // lower one are found by comparison and not taken from the names.
        const double above = std::min(depthTop.y(), depthBottom.y()), below = std::max(depthTop.y(), depthBottom.y());
        labels.add(QStringLiteral("discesa %1").arg(job.depth),
                   {{middle + QPointF(4, 0), Qt::AlignLeft | Qt::AlignVCenter},
                    {middle - QPointF(8, 0), Qt::AlignRight | Qt::AlignVCenter},
                    {QPointF(middle.x() + 4, above - 4), Qt::AlignLeft | Qt::AlignBottom},
                    {QPointF(middle.x() - 8, above - 4), Qt::AlignRight | Qt::AlignBottom},
                    {QPointF(middle.x() + 4, below + 4), Qt::AlignLeft | Qt::AlignTop},
                    {QPointF(middle.x() - 8, below + 4), Qt::AlignRight | Qt::AlignTop}},
                   colours.text, middle);
    }
    const QPointF spanMiddle = (spanLeft + spanRight) / 2;
    labels.add(QStringLiteral("interasse %1").arg(job.span),
               {{spanMiddle + QPointF(0, 2), Qt::AlignHCenter | Qt::AlignTop},
                {spanMiddle - QPointF(0, 2), Qt::AlignHCenter | Qt::AlignBottom}},
               colours.text, spanMiddle);
    // The setting is only written here: it is not among the values given to bendFigure, so it does
    // not move the roll. A blank text would leave a label without a number.
    if (f.centralRoll && !job.setting.trimmed().isEmpty())
        labels.add(QStringLiteral("passata unica %1").arg(job.setting), above(rollTop, 3, line), colours.text, rollTop);
    if (f.gauge) {
        // The chord shapes the gauge through bendFigure, while the reading is shown as text only.
        labels.add(QStringLiteral("corda %1").arg(job.chord), above(gaugeBar, 3, line), colours.gauge, gaugeBar);
        labels.add(QStringLiteral("lettura %1").arg(job.reading), beside(gaugeStem, 6), colours.gauge, gaugeStem);
    }
    const QPointF rollMiddle = (rollCentre + rollEdge) / 2;
    labels.add(QStringLiteral("r %1").arg(job.roll), beside(rollMiddle, 4), colours.text, rollMiddle);
    labels.write();
}

// ---- a helix in plan and elevation ---------------------------------------

void paintHelix(QPainter& p, const QRectF& rect, const HelixDrawing& helix, DrawingMarks* marks)
{
    const DrawingColours& colours = drawingColours();
    const std::optional<double> radius = positive(helix.radius);
    // What is known of the helix besides its radius; 0 where nothing is.
    const double rotation = positive(helix.rotation).value_or(0) <= 3600 ? positive(helix.rotation).value_or(0) : 0;
    const double height = positive(helix.height).value_or(0);
    const double count = positive(helix.steps).value_or(0);
    // Only a whole number up to 500 counts: 12 gives 12 steps, while 12.5 or 600 gives 0 and the
    // helix is drawn without steps. The limit also keeps the loops over the steps short.
    const int steps = count <= 500 && count == std::round(count) ? int(count) : 0;
    useTextFont(p);
    if (!radius) {
        hint(p, rect, QStringLiteral("Il disegno dell'elicoide appare con il suo raggio."));
        return;
    }
    const double R = *radius;
    // The plan about the origin, the elevation beside it on the same base.
    const double shift = 2.6 * R;
    // The plan alone spans −R to R. With R = 100 and height 300 the elevation stands about x = 260
    // and the box becomes −100 to 385 by −100 to 200; the elevation's curve starts at 160, which
    // leaves a gap of 60 beside the plan.
    Box box{-R, R, -R, R};
    if (height > 0)
        box.include({shift + 1.25 * R, -R + height});
    if (!drawable(box)) {
        hint(p, rect, kNotDrawable);
        return;
    }
    const View view(box, rect, QMarginsF(8, kTextSize + 12, height > 0 ? 60 : 8, kTextSize + 12));
    Labels labels(p, rect, marks);
    p.save();
    p.setClipRect(rect);

    // Degrees from the lowest point of the plan, anticlockwise on the screen: 0 is at the bottom,
    // 90 at the right, 180 at the top.
    const auto plan = [&](double degrees) {
        const double a = degrees * kPi / 180;
        return Point{R * std::sin(a), -R * std::cos(a)};
    };
    p.setPen(pen(colours.dimension, 1, Qt::DashLine));
    p.drawEllipse(view.circle({{0, 0}, R}));
    if (rotation > 0 && steps > 0) {
        p.setPen(pen(colours.rollEdge, 1));
        // One line more than there are steps, as both ends of the rotation get one: 9 steps over
        // 270° give 10 lines, 30° apart.
        for (int k = 0; k <= steps; ++k)
            p.drawLine(view(0, 0), view(plan(k * rotation / steps)));
    }
    if (rotation > 0) {
        QPolygonF path;
        // A point for every degree, with the exact end added after the loop: 90.5° gives points at
        // 0 to 90 and then 90.5. Rotations above 3600° were set to 0 earlier, which bounds the
        // number of points.
        for (double a = 0; a < rotation; a += 1)
            path << view(plan(a));
        path << view(plan(rotation));
        p.setPen(pen(colours.target, 2));
        p.drawPolyline(path);
    }
    // Drawn last at the centre, where it covers the crowded meeting point of the step lines.
    p.setPen(pen(colours.rollEdge, 1));
    p.setBrush(colours.roll);
    p.drawEllipse(view.circle({{0, 0}, 0.06 * R}));
    p.setBrush(Qt::NoBrush);
    // The radius drawn where no step lies: halfway through the rotation's gap.
    const double free = rotation > 0 && rotation < 360 ? rotation + (360 - rotation) / 2 : 180 + 45;
    // A rotation of 270° puts the arrow at 270 + 90 / 2 = 315°. From a full turn on, or without a
    // rotation, there is no gap to use and it goes to 225°.
    p.setPen(pen(colours.dimension, 1));
    arrow(p, view(0, 0), view(plan(free)));
    labels.keepClear(view(plan(free)), 6);
    const QPointF radiusMiddle = (view(0, 0) + view(plan(free))) / 2;
    labels.add(QStringLiteral("R %1").arg(helix.radius), {{radiusMiddle, Qt::AlignHCenter | Qt::AlignVCenter}},
               colours.text, radiusMiddle);

    labels.written(title(p, QPointF(view(-R, R).x(), rect.top() + 4), QStringLiteral("pianta")),
                   QStringLiteral("pianta"));
    QStringList facts;
    if (rotation > 0)
        facts << QStringLiteral("rotazione %1°").arg(helix.rotation);
    if (steps > 0)
        facts << QStringLiteral("%1 gradini").arg(helix.steps);
    // Queued after the radius, so the radius has first choice of place.
    if (!facts.isEmpty())
        labels.add(facts.join(QStringLiteral(", ")),
                   {{QPointF(view(0, -R).x(), view(0, -R).y() + 4), Qt::AlignHCenter | Qt::AlignTop}}, colours.text,
                   view(0, -R));

    if (height > 0) {
        const double base = -R;
        p.setPen(pen(colours.rollEdge, 1));
        p.drawLine(view(shift, base), view(shift, base + height));
        p.setPen(pen(colours.dimension, 1, Qt::DashLine));
        p.drawLine(view(shift - 1.1 * R, base), view(shift + 1.25 * R, base));
        p.drawLine(view(shift, base + height), view(shift + 1.25 * R, base + height));
        if (rotation > 0) {
            // Height rises in proportion to the angle, and x is that of the plan moved sideways.
            // With R = 100, height 300 and rotation 270, the point at 90° lies at x = 260 + 100 =
            // 360 and y = −100 + 100 = 0. The enclosing test keeps the rotation from being zero in
            // the division.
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
            // The test on `steps` belongs to the condition because k = 0 would otherwise enter the
            // loop with no steps and divide by zero.
            for (int k = 0; k <= steps && steps > 0; ++k)
                p.drawEllipse(elevation(k * rotation / steps), 2.5, 2.5);
            p.setBrush(Qt::NoBrush);
        }
        const QPointF top = view(shift + 1.2 * R, base + height), bottom = view(shift + 1.2 * R, base);
        dimensionLine(p, top, bottom);
        labels.keepClearOfDimension(top, bottom);
        labels.add(QStringLiteral("H %1").arg(helix.height), beside((top + bottom) / 2, 4), colours.text,
                   (top + bottom) / 2);
        labels.written(title(p, QPointF(view(shift - R, 0).x(), rect.top() + 4), QStringLiteral("prospetto")),
                       QStringLiteral("prospetto"));
    }
    p.restore();
    labels.write();
}

// ---- an arc of the arc calculator ---------------------------------------

void paintArc(QPainter& p, const QRectF& rect, const ArcResult& arc, DrawingMarks* marks)
{
    const DrawingColours& colours = drawingColours();
    // The straight ends are passed as 0 while the cut is not known, so they do not widen the
    // figure.
    const ArcFigure a = arcFigure(arc.centreline, arc.material, arc.angle, arc.cutKnown ? arc.ends : 0);
    // Half the arc's angle in radians: 90° gives π/4. The arc then runs equally far to both sides
    // of the top.
    const double half = arc.angle * kPi / 360;
    const Circle centreline{{0, 0}, a.centreline};
    // Angles as arcPoints takes them, from straight below: the arc is the
    // upper one, about pi.
    const double from = kPi - half, to = kPi + half;
    Box box{a.leftEnd.x, a.rightEnd.x, a.rightEnd.y, a.top.y};
    // The ends and the top are not enough: beyond 180° the arc is wider than its chord, and the
    // outer edge lies outside the centreline. 65 points along the outer edge catch both.
    for (int i = 0; i <= 64; ++i) {
        const double angle = from + (to - from) * i / 64;
        box.include({a.outer * std::sin(angle), -a.outer * std::cos(angle)});
    }
    box.include(a.leftStraight);
    box.include(a.rightStraight);
    // A shallow arc is far from its centre, and a box holding both would leave the arc tiny: with
    // radius 5000 and 10° the rise is about 19 against a height of 5000. Below 90° the centre is
    // left out and the angle is written in the footing.
    const bool centreShown = arc.angle >= 90;
    if (centreShown)
        box.include({0, 0});
    useTextFont(p);
    if (!drawable(box)) {
        hint(p, rect, kNotDrawable);
        return;
    }
    const View view(box, rect, QMarginsF(10, 2 * kTextSize + 14, 10, 2 * kTextSize + 14));
    Labels labels(p, rect, marks);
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
    labels.keepClearOfDimension(view(a.leftEnd), view(a.rightEnd));
    labels.keepClearOfDimension(view(a.chordMiddle), view(a.top));
    // The restore comes before the first call of shown(), which can fail on a number too large to
    // write. The failure then leaves no extra saved state behind for paintPart.
    p.restore();

    const QString heading = QStringLiteral("arco sull'asse del materiale, raggio medio %1").arg(shown(arc.centreline));
    labels.written(title(p, rect.topLeft() + QPointF(4, 4), heading), heading);
    const QString angle = QStringLiteral("angolo %1°").arg(shown(arc.angle));
    QStringList footing;
    if (!centreShown)
        footing << angle;
    // The text spells out how the cut is made up, so it appears only when the cut is known.
    if (arc.cutKnown)
        footing << QStringLiteral("taglio %1 = sviluppo + 2 × estremità %2 + rifilo %3")
                       .arg(shown(arc.cut), shown(arc.ends), shown(arc.trim));
    const QString foot = footing.join(QStringLiteral(";  "));
    if (!foot.isEmpty())
        labels.written(
            label(p, QPointF(rect.left() + 4, rect.bottom() - 4), foot, Qt::AlignLeft | Qt::AlignBottom, colours.text),
            foot);

    const QPointF chordMiddle = view(a.chordMiddle), top = view(a.top), riseMiddle = (chordMiddle + top) / 2;
    labels.add(QStringLiteral("corda %1").arg(shown(arc.chord)),
               {{chordMiddle + QPointF(0, 3), Qt::AlignHCenter | Qt::AlignTop},
                {chordMiddle + QPointF(8, 3), Qt::AlignLeft | Qt::AlignTop}},
               colours.text, chordMiddle);
    labels.add(QStringLiteral("freccia %1").arg(shown(arc.rise)), beside(riseMiddle, 5), colours.text, riseMiddle);
    // It has a single spot; if that is taken the label moves to a ring around it and gets a leader
    // line.
    labels.add(QStringLiteral("sviluppo %1").arg(shown(arc.length)),
               {{top - QPointF(0, 4), Qt::AlignHCenter | Qt::AlignBottom}}, colours.text, top);
    if (centreShown)
        labels.add(angle, {{view(0, 0) + QPointF(0, 4), Qt::AlignHCenter | Qt::AlignTop}}, colours.text, view(0, 0));
    labels.write();
}

// Paints one part of the drawing. A value that cannot be shown (a number
// too large to write) leaves that part out with a word instead, rather than
// the painting of the whole window.
template <class Paint>
void paintPart(QPainter& p, const QRectF& rect, Paint paint)
{
    p.save();
    Steps step;
    // A StepFailure may leave the pen, brush and a half-finished picture behind. Restoring and
    // saving again brings back the painter's state, and filling the rectangle removes what was
    // already drawn before the hint is written.
    if (!step([&] { paint(); })) {
        p.restore();
        p.save();
        p.fillRect(rect, drawingColours().background);
        hint(p, rect, kNotDrawable);
    }
    p.restore();
}

}  // namespace

const DrawingColours& designColours() { return kDesign; }

const DrawingColours& drawingColours() { return table(); }

// Changes the shared table in place and repaints nothing; the colours show at the next painting.
// designColours() stays as it is, so the defaults can be set again from it.
void setDrawingColours(const DrawingColours& colours) { table() = colours; }

// Marks are only appended to, never cleared here; a caller that reuses them must empty them first.
// With an arc its marks come before those of the upper picture.
void paintDrawing(QPainter& p, const QRectF& rect, const JobDrawing& job, DrawingMarks* marks)
{
    p.save();
    p.fillRect(rect, drawingColours().background);
    QRectF upper = rect;
    if (job.arc) {
        // With a height of 400 the upper picture gets 220 and the arc 180. The lower height is
        // taken as the remainder, so the two parts always add up to the whole.
        upper.setHeight(rect.height() * 0.55);
        const QRectF lower(rect.left(), upper.bottom(), rect.width(), rect.bottom() - upper.bottom());
        p.setPen(pen(drawingColours().dimension, 1));
        p.drawLine(QPointF(rect.left(), upper.bottom()), QPointF(rect.right(), upper.bottom()));
        // Moved down by one pixel so that the background filled in after a failure does not erase
        // the dividing line.
        const QRectF area = lower.adjusted(0, 1, 0, 0);
        paintPart(p, area, [&] { paintArc(p, area, *job.arc, marks); });
    }
    // A helix takes the place of the machine; the two are never shown together.
    if (job.helix)
        paintPart(p, upper, [&] { paintHelix(p, upper, *job.helix, marks); });
    else
        paintPart(p, upper, [&] { paintMachine(p, upper, job, marks); });
    p.restore();
}
