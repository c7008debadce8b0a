/*
 * Draws a bent part in plan, to scale, with the bar that runs on past its ends. The traced
 * segments become one run of stations along the centreline, each knowing its heading and its
 * distance from the bar's start. Faces, ticks and numbers are offsets square to those stations,
 * and stretches of the bar are cut out by distance. Positions stay in mm until the view maps them,
 * so sizes meant in painter units are divided by the scale first. Later layers cover earlier ones,
 * which fixes the order of painting.
 */
#include "drawing/plandrawing.h"

#include "drawing/drawing.h"
#include "drawing/drawkit.h"

#include <QPainter>
#include <QPolygonF>
#include <cmath>
#include <vector>

using namespace drawkit;

namespace {

const double kPi = 4 * std::atan(1.0);

// A point of the bar's centreline, with the direction of the bar there and
// how far along the bar it lies from the bar's start.
struct Station {
    Point at;
    double heading = 0;  // degrees, counterclockwise from +x
    double along = 0;
    int segment = -1;  // the part's segment; -1 beyond the part's ends
};

// A negative distance goes backwards, which is how the lengthened start is placed before the first
// segment.
Point ahead(Point p, double heading, double distance)
{
    const double h = heading * kPi / 180;
    return {p.x + distance * std::cos(h), p.y + distance * std::sin(h)};
}

// The point `offset` to the left of the station (to the right when negative).
Point beside(const Station& s, double offset)
{
    // The left normal of a heading h is (-sin h, cos h): at heading 0 an offset of 5 moves the
    // point up by 5, at heading 90 it moves it 5 towards -x.
    const double h = s.heading * kPi / 180;
    return {s.at.x - offset * std::sin(h), s.at.y + offset * std::cos(h)};
}

bool drawable(double v) { return std::isfinite(v); }
bool drawable(Point p) { return drawable(p.x) && drawable(p.y); }
bool drawable(QPointF p) { return drawable(p.x()) && drawable(p.y()); }
// One point that is infinite or not a number rejects the whole polygon.
bool drawable(const QPolygonF& polygon)
{
    for (const QPointF& p : polygon)
        if (!drawable(p))
            return false;
    return true;
}

// The centreline of the bar: the lengthened start, the part segment by
// segment (arcs in steps of at most two degrees), the lengthened end.
std::vector<Station> barStations(const std::vector<TracedSegment>& traced, double lead, double tail)
{
    // `traced` must not be empty, since its front and back are read at once; paintPlan returns
    // before this call when it is.
    std::vector<Station> bar;
    const TracedSegment& first = traced.front();
    bar.push_back({ahead(first.start, first.startHeading, -lead), first.startHeading, 0, -1});
    bar.push_back({first.start, first.startHeading, lead, -1});
    double along = lead;
    for (std::size_t i = 0; i < traced.size(); ++i) {
        const TracedSegment& t = traced[i];
        const int segment = int(i);
        // This repeats the place where the previous segment ended, on purpose: each segment owns
        // both its end stations, so its stretch can be drawn alone without a gap.
        bar.push_back({t.start, t.startHeading, along, segment});
        if (!t.arc) {
            along += std::hypot(t.end.x - t.start.x, t.end.y - t.start.y);
            bar.push_back({t.end, t.endHeading, along, segment});
            continue;
        }
        // A sweep of 90 degrees gives 45 steps, one of 5 degrees gives 3, and a very small one
        // still gets 2.
        const int steps = std::max(2, int(std::ceil(std::abs(t.sweep) / 2)));
        const double from = std::atan2(t.start.y - t.centre.y, t.start.x - t.centre.x);
        for (int k = 1; k <= steps; ++k) {
            // The sweep is signed, so it turns the angle about the centre and the heading the same
            // way, while the distance takes its absolute value and keeps growing. Radius 100 and
            // sweep -90 add about 157.1 mm.
            const double sweep = t.sweep * k / steps;
            const double a = from + sweep * kPi / 180;
            bar.push_back({{t.centre.x + t.radius * std::cos(a), t.centre.y + t.radius * std::sin(a)},
                           t.startHeading + sweep,
                           along + t.radius * std::abs(sweep) * kPi / 180,
                           segment});
        }
        // Moved on only after the loop, because the steps above count from the distance at the
        // arc's start.
        along += t.radius * std::abs(t.sweep) * kPi / 180;
    }
    const TracedSegment& last = traced.back();
    bar.push_back({last.end, last.endHeading, along, -1});
    bar.push_back({ahead(last.end, last.endHeading, tail), last.endHeading, along + tail, -1});
    return bar;
}

// The stations between two distances along the bar, the ends placed between
// the stations they fall between.
std::vector<Station> slice(const std::vector<Station>& bar, double from, double to)
{
    std::vector<Station> out;
    const auto at = [](const Station& a, const Station& b, double along) {
        // Stations at a joint share the same distance; the 0 avoids dividing by zero there.
        const double f = b.along > a.along ? (along - a.along) / (b.along - a.along) : 0;
        return Station{{a.at.x + f * (b.at.x - a.at.x), a.at.y + f * (b.at.y - a.at.y)},
                       a.heading + f * (b.heading - a.heading),
                       along,
                       a.segment};
    };
    for (std::size_t i = 0; i + 1 < bar.size(); ++i) {
        const Station &a = bar[i], &b = bar[i + 1];
        if (b.along < from || a.along > to)
            continue;
        // With stations at 0, 50 and 120, a slice from 20 to 80 yields 20, 50 and 80: the first
        // pair gives the cut start and 50, the second the cut end.
        if (out.empty())
            out.push_back(a.along >= from ? a : at(a, b, from));
        out.push_back(b.along <= to ? b : at(a, b, to));
    }
    return out;
}

// The material between the faces along the stations, or the centreline
// where the size is not known.
QPolygonF band(const View& view, const std::vector<Station>& stations, double half)
{
    // Out along the left face and back along the right one, so the points form a closed outline.
    // With `half` 0 the way back is skipped and an open line remains, which must be drawn with
    // `closed` false.
    QPolygonF shape;
    for (const Station& s : stations)
        shape << view(beside(s, half));
    for (auto s = stations.rbegin(); s != stations.rend() && half > 0; ++s)
        shape << view(beside(*s, -half));
    return shape;
}

QPolygonF line(const View& view, const std::vector<Station>& stations, double offset)
{
    QPolygonF points;
    for (const Station& s : stations)
        points << view(beside(s, offset));
    return points;
}

// The current brush fills a closed shape; an open one takes the pen alone.
void drawShape(QPainter& p, const QPolygonF& shape, bool closed)
{
    if (shape.size() < 2 || !drawable(shape))
        return;
    closed ? p.drawPolygon(shape) : p.drawPolyline(shape);
}

}  // namespace

void paintPlan(QPainter& p, const QRectF& rect, const Part& part, const BendPlan& plan, double material, int current)
{
    const DrawingColours& colours = drawingColours();
    p.save();
    p.fillRect(rect, colours.background);
    useTextFont(p);
    const std::vector<TracedSegment> traced = tracePart(part, plan);
    if (traced.empty()) {
        hint(p, rect,
             part.segments.empty() ? QStringLiteral(
                 "Il disegno del pezzo appare con i suoi tratti (\"aggiungi tratto\", \"importa DXF\").")
                                   : QStringLiteral("Il disegno del pezzo appare quando il primo tratto è completo."));
        p.restore();
        return;
    }
    // 0 stands for a material size that is missing or unusable; the steps below then fall back to
    // lines or to widths in painter units.
    const double half = drawable(material) && material > 0 ? material / 2 : 0;
    // The trim is shared equally by both ends: an allowance of 30 with a trim of 10 lengthens the
    // bar by 35 there.
    const double lead = plan.cutKnown ? plan.startAllowance + plan.trim / 2 : 0;
    const double tail = plan.cutKnown ? plan.endAllowance + plan.trim / 2 : 0;
    const std::vector<Station> bar = barStations(traced, drawable(lead) ? lead : 0, drawable(tail) ? tail : 0);

    // Starts at the bar's first point and not at the default zeros, which would pull the origin
    // into the view however far away the part lies.
    Box box{bar.front().at.x, bar.front().at.x, bar.front().at.y, bar.front().at.y};
    for (const Station& s : bar)
        for (const double side : {half, -half})
            if (const Point q = beside(s, side); drawable(q))
                box.include(q);
    // Room for three legend rows, 3 * 18 + 8 = 62, so the top margin is 74. The 3 has to follow
    // the number of rows passed to legend at the end.
    const int legendHeight = 3 * (kTextSize + 6) + 8;
    const View view(box, rect, QMarginsF(24, legendHeight + 12, 24, 24));
    // The scale is 0 when the margins use up the rectangle. Going on would divide by it in the
    // widths below.
    if (!(view.length(1) > 0) || !drawable(view.length(1))) {
        hint(p, rect, QStringLiteral("Il pezzo non si può disegnare in scala."));
        p.restore();
        return;
    }
    p.setClipRect(rect);
    p.setRenderHint(QPainter::Antialiasing);

    // The material, segment by segment; the bar beyond the part dashed.
    std::vector<std::vector<Station>> pieces(traced.size());
    std::vector<Station> before, after;
    // Stations on both extensions carry segment -1; once a station of the part has been met,
    // further ones belong to the far end.
    bool inPart = false;
    for (const Station& s : bar) {
        inPart = inPart || s.segment >= 0;
        if (s.segment >= 0)
            pieces[std::size_t(s.segment)].push_back(s);
        else
            (inPart ? after : before).push_back(s);
    }
    for (const std::vector<Station>& extension : {before, after}) {
        // Without a lengthening the two stations coincide, and there is nothing to dash.
        if (extension.size() < 2 || extension.back().along - extension.front().along <= 0)
            continue;
        p.setPen(pen(colours.straightEnds, 1.5, Qt::DashLine));
        drawShape(p, band(view, extension, half), half > 0);
    }
    for (const std::vector<Station>& piece : pieces) {
        if (half > 0) {
            p.setPen(pen(colours.materialEdge, 1));
            p.setBrush(colours.material);
            drawShape(p, band(view, piece, half), true);
            p.setBrush(Qt::NoBrush);
        }
    }
    // The straight ends the machine leaves, from each end of the bar, over
    // the material.
    const double barLength = bar.back().along;
    if (plan.cutKnown && drawable(plan.straightEnd) && plan.straightEnd > 0) {
        p.setPen(pen(colours.straightEnds, 1));
        p.setBrush(colours.roll);
        // Capped at half the bar so that the two ends meet and don't overlap: on a bar of 300 a
        // straight end of 200 is drawn as 150 from either side.
        const double reach = std::min(plan.straightEnd, barLength / 2);
        for (const auto& [from, to] : {std::pair{0.0, reach}, std::pair{barLength - reach, barLength}}) {
            const std::vector<Station> end = slice(bar, from, to);
            // Without a material size the band reaches 4 painter units to each side at any scale;
            // at 0.5 units per mm that is 8 mm.
            drawShape(p, band(view, end, half > 0 ? half : 4 / view.length(1)), true);
        }
        p.setBrush(Qt::NoBrush);
    }

    // The centreline, and the current segment in bold.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // An index that matches no segment leaves every centreline thin.
        const bool bold = int(i) == current;
        p.setPen(pen(colours.target, bold ? 3 : 1, bold ? Qt::SolidLine : Qt::DashDotLine));
        drawShape(p, line(view, pieces[i], 0), false);
    }
    // The face of each arc on the lower rolls.
    const double faceOffset = half > 0 ? half : 3 / view.length(1);
    for (std::size_t i = 0; i < traced.size(); ++i) {
        // The trace and the plan are indexed alike, but the plan may hold fewer segments; an arc
        // without an entry gets no face.
        if (!traced[i].arc || i >= plan.segments.size())
            continue;
        // Positive offsets lie to the left in the direction of travel, so the sign picks the face.
        const double side = plan.segments[i].down == Side::Left ? 1 : -1;
        p.setPen(pen(colours.reached, 3));
        drawShape(p, line(view, pieces[i], side * faceOffset), false);
    }

    // The marks, where each segment begins, and where the last ends.
    std::vector<Station> marks;
    for (const std::vector<Station>& piece : pieces)
        if (!piece.empty())
            marks.push_back(piece.front());
    // The last end closes the row: three segments give marks 1 to 4.
    if (!pieces.back().empty())
        marks.push_back(pieces.back().back());
    // Ticks stand out 6 painter units beyond both faces; the numbers sit 14 units beyond the left
    // one, clear of the tick's end.
    const double tick = half + 6 / view.length(1);
    const double away = half + 14 / view.length(1);
    for (std::size_t k = 0; k < marks.size(); ++k) {
        const QPointF a = view(beside(marks[k], -tick)), b = view(beside(marks[k], tick));
        const QPointF at = view(beside(marks[k], away));
        // A skipped mark still uses up its number, so the others keep theirs.
        if (!drawable(a) || !drawable(b) || !drawable(at))
            continue;
        p.setPen(pen(colours.text, 1.5));
        p.drawLine(a, b);
        label(p, at, QString::number(k + 1), Qt::AlignHCenter | Qt::AlignVCenter, colours.text);
    }
    p.setClipping(false);
    p.setRenderHint(QPainter::Antialiasing, false);
    legend(p, rect,
           {{colours.reached, QStringLiteral("lato sui rulli inferiori")},
            {colours.straightEnds, QStringLiteral("estremità diritte e barra oltre il pezzo")},
            {colours.target, QStringLiteral("asse del materiale; 1, 2, ... i segni")}});
    // Undoes the pen, brush, font and clip changes since the save; the two early returns do the
    // same, and a new exit must too.
    p.restore();
}
