/*
 * Turns the measured pieces of one set-up into a springback chart on the journal window. A request
 * raises a generation number and sends the reading to the journal's worker, which returns the
 * points and the estimate, or a fault, as one value. The answer is stored as chart, title and
 * message, and an update is then asked for. The picture's painter callback draws from those three
 * and reads nothing from the journal itself. Painting goes in layers from the background to the
 * legend, and every value pair is placed by the same mapping, so grid, curve and marks agree.
 */
#include "learn/pieceschart.h"

#include "learn/analysis.h"

#include "learn/learning.h"
#include "shell/contrast.h"
#include "shell/form.h"
#include "shell/shell.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

constexpr int kTextSize = 12;  // pixels
// The rings around the newest pieces and in the legend are sized from this too, so they grow with
// the marks.
constexpr double kMark = 4;    // a piece's mark, half its size in pixels

// The values follow the order of the fields in ChartColours. All are QColor, so a field moved
// there without moving its value here would still compile and swap colours.
const ChartColours kDesign{
    QColor(255, 255, 255),  // background
    QColor(0, 0, 0),        // text
    QColor(215, 215, 215),  // grid
    QColor(0, 0, 210),      // used
    QColor(210, 0, 0),      // excluded
    QColor(110, 110, 110),  // unused
    QColor(0, 130, 0),      // curve
    QColor(190, 235, 190),  // band
};

// The size is in pixels because the margins of chartPlotArea are multiples of kTextSize; a size in
// points would change with the screen's resolution and could outgrow them.
QFont chartFont()
{
    QFont font;
    font.setPixelSize(kTextSize);
    return font;
}

QString tickText(double v) { return showNumber(roundEven(Real(v), 6)); }

// The marks of a piece, by its use: a filled disc, a cross, an open ring;
// the shapes tell them apart without their colours.
void paintMark(QPainter& p, const QPointF& at, PieceUse use, const ChartColours& colours)
{
    switch (use) {
    case PieceUse::Used:
        p.setPen(Qt::NoPen);
        p.setBrush(colours.used);
        p.drawEllipse(at, kMark, kMark);
        break;
    case PieceUse::Excluded:
        p.setPen(QPen(colours.excluded, 2));
        p.setBrush(Qt::NoBrush);
        p.drawLine(at + QPointF(-kMark, -kMark), at + QPointF(kMark, kMark));
        p.drawLine(at + QPointF(-kMark, kMark), at + QPointF(kMark, -kMark));
        break;
    case PieceUse::Unused:
        p.setPen(QPen(colours.unused, 1.5));
        p.setBrush(Qt::NoBrush);
        // Half the pen's width, 0.75, is taken off the radius: 3.25 plus 0.75 puts the ring's
        // outer edge at 4 pixels, the size of the filled disc.
        p.drawEllipse(at, kMark - 0.75, kMark - 0.75);
        break;
    }
}

// The ring around one of the newest pieces, with its place (1 the newest).
void paintNewest(QPainter& p, const QPointF& at, int newest, const ChartColours& colours)
{
    p.setPen(QPen(colours.text, 1.5));
    p.setBrush(Qt::NoBrush);
    // The radius of 8 leaves the mark visible inside: the arms of a cross end about 5.7 pixels
    // from the centre.
    p.drawEllipse(at, kMark + 4, kMark + 4);
    p.drawText(at + QPointF(kMark + 5, -kMark - 4), QString::number(newest));
}

// The legend in one row above the axes, right-aligned.
void paintLegend(QPainter& p, const QRectF& rect, const ChartColours& colours, bool curve)
{
    // Measures with the font the painter has at this moment, so the caller must have set the
    // chart's plain font before.
    const QFontMetricsF metrics(p.font());
    struct Entry {
        QString text;
        std::function<void(const QPointF&)> mark;
    };
    // The marks capture the painter and the colours by reference; they are called only in the loop
    // below, while both still live.
    std::vector<Entry> entries = {
        {QStringLiteral("usato"), [&](const QPointF& at) { paintMark(p, at, PieceUse::Used, colours); }},
        {QStringLiteral("escluso"), [&](const QPointF& at) { paintMark(p, at, PieceUse::Excluded, colours); }},
        {QStringLiteral("non contato"), [&](const QPointF& at) { paintMark(p, at, PieceUse::Unused, colours); }},
        {QStringLiteral("ultimi %1").arg(kChartNewest),
         [&](const QPointF& at) {
             p.setPen(QPen(colours.text, 1.5));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(at, kMark + 2, kMark + 2);
         }},
    };
    if (curve) {
        entries.push_back({QStringLiteral("curva appresa"), [&](const QPointF& at) {
                               p.setPen(QPen(colours.curve, 2));
                               p.drawLine(at - QPointF(8, 0), at + QPointF(8, 0));
                           }});
        entries.push_back({QStringLiteral("banda"), [&](const QPointF& at) {
                               p.setPen(Qt::NoPen);
                               p.setBrush(colours.band);
                               p.drawRect(QRectF(at - QPointF(8, 5), QSizeF(16, 10)));
                           }});
    }
    // The row is measured before it is drawn, to find its left end. Each entry takes 24 pixels for
    // its mark, its text, and 12 of gap; the drawing loop must advance by the same sum or the row
    // no longer ends at the right edge.
    double width = 0;
    for (const Entry& e : entries)
        width += 24 + metrics.horizontalAdvance(e.text) + 12;
    double x = rect.right() - width;
    // 8 + 12 * 0.35 puts the marks' centres 12.2 pixels above the axes, about the middle of the
    // letters beside them.
    const double middle = chartPlotArea(rect).top() - 8 - kTextSize * 0.35;
    for (const Entry& e : entries) {
        e.mark(QPointF(x + 10, middle));
        p.setPen(colours.text);
        p.drawText(QPointF(x + 24, middle + metrics.ascent() / 2 - 1), e.text);
        x += 24 + metrics.horizontalAdvance(e.text) + 12;
    }
}

}  // namespace

ChartReading readSpringbackChart(Journal& journal, const SetupKey& setup)
{
    ChartReading reading;
    reading.setup = setup;
    // A read that could not begin is not ended: this return comes before endRead.
    if (reading.fault = journal.beginRead(); reading.fault.failed())
        return reading;
    // The estimate as the list and the panel make it, so that the chart
    // marks the pieces as the list's "nel consiglio" says; the points are the
    // set-up's pieces measured at this station (those of other stations
    // count as another set-up's), the newest first, as many as the chart
    // holds.
    const JournalAnswer<SetupAnalysis> analysed = analyseSetup(journal, setup);
    // Read between the same beginRead and endRead as the estimate, so that points and curve are
    // taken within one read of the journal.
    const JournalAnswer<std::vector<Piece>> own = journal.pieces(&setup, 0, kChartPieces);
    // Ended before the answers are checked, so that the return on a fault leaves no read open.
    journal.endRead();
    if (!analysed.ok() || !own.ok()) {
        // When both answers failed, the fault of the analysis is the one reported.
        reading.fault = analysed.ok() ? own.fault : analysed.fault;
        return reading;
    }
    std::vector<MeasuredPiece> pieces;
    for (const Piece& p : own.value)
        if (p.station.isEmpty())
            pieces.push_back(measuredPiece(p));
    // An empty list has no front piece, so the grade then comes from the set-up's key.
    reading.grade = own.value.empty() ? setup.grade : own.value.front().grade;
    reading.chart = springbackChart(analysed.value.estimate, pieces);
    return reading;
}

ChartColours chartColours()
{
    ChartColours colours = kDesign;
    if (highContrast()) {
        // The background must be settled first, since the inks below are chosen to stand out from
        // it.
        colours.background = shownBackground(colours.background);
        for (QColor* ink : {&colours.text, &colours.used, &colours.excluded, &colours.unused, &colours.curve})
            *ink = shownText(*ink, colours.background);
    }
    return colours;
}

QRectF chartPlotArea(const QRectF& rect)
{
    // The margins are 84 pixels left, 44 above, 24 right and 42 below, for the labels, titles and
    // legend. A chart of 760 by 240 thus leaves axes of 652 by 154.
    return rect.marginsRemoved(QMarginsF(7 * kTextSize, 3 * kTextSize + 8, 2 * kTextSize, 3 * kTextSize + 6));
}

QPointF chartPlace(const SpringbackChart& chart, const QRectF& plot, double radius, double percent)
{
    // The vertical part is subtracted from the bottom because pixels count downwards. With the
    // plot from 84 and 652 wide, a radius at position 0.25 falls at x = 247; with its bottom at
    // 198 and height 154, a springback at position 0.5 falls at y = 121.
    return {plot.left() + plot.width() * chart.radius.position(radius),
            plot.bottom() - plot.height() * chart.springback.position(percent)};
}

void paintSpringbackChart(QPainter& p, const QRectF& rect, const SpringbackChart& chart, const QString& title,
                          const QString& message)
{
    const ChartColours colours = chartColours();
    p.setFont(chartFont());
    p.fillRect(rect, colours.background);
    // A message wins over the points, so a chart with both shows only the text.
    if (!message.isEmpty() || chart.empty()) {
        p.setPen(colours.text);
        p.drawText(rect.adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
                   message.isEmpty() ? QStringLiteral("Nessun pezzo misurato da mostrare.") : message);
        return;
    }
    const QFontMetricsF metrics(p.font());
    const QRectF plot = chartPlotArea(rect);
    const auto place = [&](double radius, double percent) { return chartPlace(chart, plot, radius, percent); };

    // The labelled values, their grid lines and the axes' titles.
    for (double v : chart.radius.ticks) {
        // Only x is used, and it does not depend on the percentage, so the 0 is just a filler.
        const double x = place(v, 0).x();
        p.setPen(QPen(colours.grid, 1));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(colours.text);
        const QString text = tickText(v);
        p.drawText(QPointF(x - metrics.horizontalAdvance(text) / 2, plot.bottom() + metrics.ascent() + 4), text);
    }
    for (double v : chart.springback.ticks) {
        // Only y is used. The filler is the axis's low end rather than 0, because the radius axis
        // may be logarithmic and 0 has no logarithm.
        const double y = place(chart.radius.low, v).y();
        p.setPen(QPen(colours.grid, 1));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(colours.text);
        const QString text = tickText(v);
        p.drawText(QPointF(plot.left() - metrics.horizontalAdvance(text) - 6, y + metrics.ascent() / 2 - 1), text);
    }
    p.setPen(colours.text);
    const QString across = chart.radius.logarithmic ? QStringLiteral("raggio raggiunto mm (scala logaritmica)")
                                                    : QStringLiteral("raggio raggiunto mm");
    p.drawText(
        QPointF(plot.center().x() - metrics.horizontalAdvance(across) / 2, plot.bottom() + 2 * metrics.height() + 6),
        across);
    p.drawText(QPointF(rect.left() + 6, plot.top() - 8), QStringLiteral("ritorno elastico %"));
    {
        QFont bold = p.font();
        bold.setBold(true);
        p.setFont(bold);
        p.drawText(QPointF(rect.left() + 6, rect.top() + metrics.ascent() + 4),
                   QFontMetricsF(bold).elidedText(title, Qt::ElideRight, rect.width() - 12));
        // The plain font is put back because the legend measures and draws with the painter's
        // font.
        p.setFont(chartFont());
    }

    // The band and the curve, within the axes.
    p.save();
    p.setClipRect(plot);
    if (chart.curve.size() >= 2) {
        // One closed outline: along the upper edge from first to last sample, then back along the
        // lower edge. For samples a, b, c it runs a.high, b.high, c.high, c.low, b.low, a.low;
        // taking both edges in the same direction would make the outline cross itself.
        QPolygonF band;
        for (const ChartSample& s : chart.curve)
            band << place(s.radius, s.high);
        for (auto s = chart.curve.rbegin(); s != chart.curve.rend(); ++s)
            band << place(s->radius, s->low);
        p.setPen(Qt::NoPen);
        p.setBrush(colours.band);
        p.drawPolygon(band);
        QPolygonF curve;
        for (const ChartSample& s : chart.curve)
            curve << place(s.radius, s.percent);
        p.setPen(QPen(colours.curve, 2));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(curve);
    }
    p.restore();

    p.setPen(QPen(colours.text, 1));
    // With a brush set, the frame would fill and cover the curve.
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);

    // The pieces, the oldest first so that the newest lie on top.
    for (auto point = chart.points.rbegin(); point != chart.points.rend(); ++point)
        paintMark(p, place(point->radius, point->percent), point->use, colours);
    // A pass of its own after all the marks, so that no mark covers a ring or its number. A piece
    // outside the newest has no place above 0 and gets no ring.
    for (const ChartPoint& point : chart.points)
        if (point.newest > 0)
            paintNewest(p, place(point.radius, point.percent), point.newest, colours);

    paintLegend(p, rect, colours, !chart.curve.empty());
    if (chart.unplotted > 0) {
        p.setPen(colours.text);
        const QString note =
            chart.unplotted == 1
                ? QStringLiteral("1 pezzo senza impostazione non è nel grafico")
                : QStringLiteral("%1 pezzi senza impostazione non sono nel grafico").arg(chart.unplotted);
        p.drawText(QPointF(rect.right() - metrics.horizontalAdvance(note) - 6, rect.bottom() - 4), note);
    }
}

QString describeChart(const SpringbackChart& chart)
{
    if (chart.empty())
        return QStringLiteral("nessun pezzo nel grafico");
    // One counter for each value of PieceUse, used as the index; another value in that enumeration
    // needs a larger array here.
    int count[3] = {};
    for (const ChartPoint& p : chart.points)
        ++count[int(p.use)];
    // The singular is for exactly one; zero takes the plural, as in "0 esclusi".
    const auto counted = [](int n, const char* one, const char* more) {
        return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? one : more));
    };
    QString text = counted(int(chart.points.size()), "pezzo", "pezzi") + QStringLiteral(": ")
                   + counted(count[int(PieceUse::Used)], "usato", "usati") + QStringLiteral(", ")
                   + counted(count[int(PieceUse::Excluded)], "escluso", "esclusi");
    if (count[int(PieceUse::Unused)] > 0)
        text += QStringLiteral(", ") + counted(count[int(PieceUse::Unused)], "non contato", "non contati");
    if (!chart.curve.empty())
        text += QStringLiteral("; curva appresa con la sua banda");
    // For 12 points, 9 used, 1 excluded and 2 unused, with a curve: "12 pezzi: 9 usati, 1 escluso,
    // 2 non contati; curva appresa con la sua banda".
    return text;
}

// The window is the QObject parent and so deletes the chart with itself. The layout's description
// is kept now because later texts overwrite it on the control; read again then, it would already
// carry an earlier chart's words.
PiecesChart::PiecesChart(Shell& shell, Form& window)
    : QObject(&window), shell_(shell), window_(window), about_(window.control("graficopezzi")->accessibleDescription())
{
    setObjectName(QStringLiteral("graficopezzi-dati"));
    window_.setPicture("graficopezzi", [this](QPainter& p, const QRectF& rect) {
        paintSpringbackChart(p, rect, chart_, title_, message_);
    });
}

void PiecesChart::show(const std::optional<SetupKey>& setup, bool ofChosenPiece)
{
    // Raised even when nothing will be asked, so that an answer still on its way is dropped. If
    // set-up A was asked as 1 and then no set-up came as 2, A's chart does not replace the
    // message.
    const int generation = ++generation_;
    ofChosenPiece_ = ofChosenPiece;
    asked_ = setup;
    if (!setup) {
        showMessage(QStringLiteral("I dati dell'attrezzaggio non sono completi: nessun grafico."));
        return;
    }
    // Copied because the request can run after this call has returned, when the caller's set-up
    // may be gone.
    const SetupKey asked = *setup;
    journalOf(shell_).ask<ChartReading>(
        channel_, this, [asked](Journal& journal) { return readSpringbackChart(journal, asked); },
        [this, generation](const ChartReading& reading) { showReading(generation, reading); });
}

void PiecesChart::follow(const std::optional<SetupKey>& setup, bool ofChosenPiece)
{
    // Compared with the last request, not with what is drawn, so a chart still on its way is not
    // asked for twice. A reading that failed counts as asked too; only show() repeats it.
    // Generation 0 means that nothing has been asked yet.
    if (generation_ == 0 || setup != asked_ || ofChosenPiece != ofChosenPiece_)
        show(setup, ofChosenPiece);
}

void PiecesChart::showReading(int generation, const ChartReading& reading)
{
    if (generation != generation_)
        return;
    if (reading.fault.failed()) {
        showMessage(QStringLiteral("Il grafico non può essere mostrato: %1.").arg(reading.fault.text()));
        return;
    }
    chart_ = reading.chart;
    const SetupKey& key = reading.setup;
    // The key holds whole ten-thousandths of a millimetre: 15000 is shown as 1.5 mm.
    const auto mm = [](qint64 tenThousandths) { return showNumber(Real(tenThousandths / 1e4)); };
    // ofChosenPiece_ belongs to this answer, since the generation check has let only the latest
    // request through. The values go in with a single arg call, so a "%1" typed in the grade is
    // not replaced in turn.
    title_ = ofChosenPiece_
                 ? QStringLiteral("Ritorno elastico dei pezzi dell'attrezzaggio del pezzo scelto "
                                  "(materiale %1, interasse %2, rulli %3%4)")
                       .arg(mm(key.material), mm(key.span), mm(key.roll),
                            reading.grade.isEmpty() ? QString() : QStringLiteral(", qualità ") + reading.grade)
                 : QStringLiteral("Ritorno elastico dei pezzi di questo attrezzaggio");
    message_ =
        chart_.empty() ? QStringLiteral("Nessun pezzo misurato per questo attrezzaggio: nessun grafico.") : QString();
    QWidget* picture = window_.control("graficopezzi");
    picture->setAccessibleDescription(about_ + QStringLiteral(": ")
                                      + (message_.isEmpty() ? describeChart(chart_) : message_));
    // Only schedules the painting, so chart, title and message must all be set by then.
    picture->update();
}

void PiecesChart::showMessage(const QString& text)
{
    // Emptied as well, so that chart() does not go on giving the pieces of an earlier set-up
    // beside the message.
    chart_ = SpringbackChart();
    title_.clear();
    message_ = text;
    QWidget* picture = window_.control("graficopezzi");
    picture->setAccessibleDescription(about_ + QStringLiteral(": ") + text);
    picture->update();
}
