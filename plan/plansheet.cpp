/*
 * Lays out the mark sheet as a series of recorded pictures. planSheetLines and planSheetRows turn
 * the plan into text, and planSheetPages places it: set-up lines and drawing on the first page,
 * then the table over as many pages as it needs, then the notices. Inside the page loop one
 * running height, y, is moved down by whatever is drawn, and the next row to print is carried from
 * page to page.
 */
#include "plan/plansheet.h"

#include "drawing/plandrawing.h"
#include "plan/segmenttable.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

namespace {

// The grid's columns the sheet prints.
const int kSheetColumns[] = {SegmentTable::Number,    SegmentTable::Kind,    SegmentTable::TurnColumn,
                             SegmentTable::Length,    SegmentTable::Radius,  SegmentTable::Angle,
                             SegmentTable::ArcLength, SegmentTable::Bending, SegmentTable::TurnOver,
                             SegmentTable::Setting,   SegmentTable::Source,  SegmentTable::Expected,
                             SegmentTable::StartMark, SegmentTable::EndMark};

bool leftAligned(int column)
{
    return column == SegmentTable::Number || column == SegmentTable::Kind || column == SegmentTable::TurnColumn
           || column == SegmentTable::TurnOver || column == SegmentTable::Source;
}

QString mm(const QString& value) { return value.isEmpty() ? QStringLiteral("?") : value + QStringLiteral(" mm"); }

// The size is in pixels, the painter's own units, so text measured with QFontMetricsF can be
// compared directly with the page rectangle.
void useFont(QPainter& p, int pixels, bool bold = false)
{
    QFont font = p.font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    p.setFont(font);
}

}  // namespace

QStringList planSheetLines(const PlanSheet& sheet)
{
    const BendPlan& plan = sheet.plan;
    QStringList lines;
    lines << QStringLiteral("data: %1").arg(QLocale().toString(sheet.date, QStringLiteral("d MMMM yyyy")));
    const PlanInputs& in = sheet.inputs;
    lines << QStringLiteral("materiale %1, interasse %2, raggio rulli %3; archimetro: corda %4, spessore %5")
                 .arg(mm(in.material), mm(in.span), mm(in.roll), mm(in.chord), mm(in.thickness));
    lines << (sheet.part.source == PartSource::Drawing
                  ? QStringLiteral("il disegno mostra: %1").arg(lineName(sheet.part.line))
                  : QStringLiteral("quote del disegno: %1").arg(faceName(sheet.part.face)));
    // Development and cut length are known independently: a plan can print the first and still say
    // below that the second is not known.
    if (plan.lengthsKnown)
        lines << QStringLiteral("sviluppo totale: %1 mm").arg(showPlanLength(plan.development));
    if (plan.cutKnown) {
        lines << QStringLiteral("lunghezza di taglio: %1 mm (allungamento all'inizio %2 mm, alla fine %3 mm, "
                                "rifilo %4 mm)")
                     .arg(showPlanLength(plan.cut), showPlanLength(plan.startAllowance),
                          showPlanLength(plan.endAllowance), showPlanLength(plan.trim));
        lines << QStringLiteral("estremità diritte lasciate dalla macchina: %1 mm per lato; i segni si misurano "
                                "dall'inizio della barra tagliata")
                     .arg(showPlanLength(plan.straightEnd));
    } else {
        lines << QStringLiteral("lunghezza di taglio: non ancora nota (vedere gli avvisi)");
    }
    return lines;
}

std::vector<QStringList> planSheetRows(const PlanSheet& sheet)
{
    // A table of its own, filled only for this call, formats the cells, so the sheet takes its
    // texts from the same model class as the window's grid.
    SegmentTable table;
    table.setPart(sheet.part);
    table.setPlan(sheet.plan);
    std::vector<QStringList> rows(1);
    for (const int c : kSheetColumns)
        rows[0] << table.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList row;
        for (const int c : kSheetColumns)
            row << table.data(table.index(r, c), Qt::DisplayRole).toString();
        rows.push_back(row);
    }
    return rows;
}

std::vector<QPicture> planSheetPages(const PlanSheet& sheet, const QRectF& page)
{
    const std::vector<QStringList> rows = planSheetRows(sheet);
    // Each column as wide as its widest text, all of them together the
    // page's width.
    std::vector<double> widths(std::size(kSheetColumns), 0);
    {
        QPicture measure;
        QPainter p(&measure);
        // Row 0 holds the titles, which are printed bold and so have to be measured bold.
        for (std::size_t r = 0; r < rows.size(); ++r) {
            useFont(p, 9, r == 0);
            const QFontMetricsF metrics(p.font());
            for (std::size_t c = 0; c < widths.size(); ++c)
                for (const QString& line : rows[r].value(int(c)).split(QLatin1Char('\n')))
                    widths[c] = std::max(widths[c], metrics.horizontalAdvance(line) + 14);
        }
        double total = 0;
        for (const double w : widths)
            total += w;
        // Scales the columns in proportion: with texts totalling 500 on a page 750 wide, a column
        // of 40 becomes 60. On a narrower page the columns shrink instead, and drawRow then
        // shortens texts that no longer fit. The minimum of 1 keeps the division away from zero.
        for (double& w : widths)
            w *= page.width() / std::max(total, 1.0);
    }
    std::vector<QPicture> pages;
    std::size_t next = 1;  // the next segment's row
    bool notesPrinted = false;
    // The limit ends the loop even on a page too low to take a single row, where next would never
    // advance.
    while (pages.size() < 1000) {
        pages.emplace_back();
        // The painter holds a pointer to the vector's last picture. It has to end before the next
        // emplace_back, which may move the pictures.
        QPainter p(&pages.back());
        p.setPen(Qt::black);
        double y = page.top();
        const auto write = [&](const QString& text, int pixels, bool bold) {
            useFont(p, pixels, bold);
            const double line = QFontMetricsF(p.font()).lineSpacing();
            const QRectF box(page.left(), y, page.width(), page.bottom() - y);
            const QRectF used = p.boundingRect(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
            p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
            // An empty text still takes one line's height; a wrapped one takes what it used.
            y += std::max(used.height(), line);
        };
        if (pages.size() == 1) {
            write(QStringLiteral("PIANO DI CURVATURA: %1").arg(sheet.title), 16, true);
            for (const QString& line : planSheetLines(sheet))
                write(line, 11, false);
            y += 8;
            // The drawing gets 38% of the page height, 380 on a page 1000 high, or what is left
            // below the lines if that is less.
            const QRectF area(page.left(), y, page.width(), std::min(page.height() * 0.38, page.bottom() - y));
            paintPlan(p, area, sheet.part, sheet.shape, sheet.material);
            // Pen and brush are set again so that the frame does not depend on what paintPlan left
            // in the painter.
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(area);
            y = area.bottom() + 10;
        } else {
            write(QStringLiteral("PIANO DI CURVATURA: %1 (segue, pagina %2)").arg(sheet.title).arg(pages.size()), 12,
                  true);
        }

        // The table, as many rows as fit.
        useFont(p, 9);
        const double rowHeight = QFontMetricsF(p.font()).lineSpacing() + 4;
        // A row of the table; the titles on two lines.
        const auto drawRow = [&](const QStringList& cells, bool titles) {
            useFont(p, 9, titles);
            // Two lines of text with one margin of 4: with a line spacing of 11, rowHeight is 15
            // and the titles take 2 × 15 − 4 = 26.
            const double height = titles ? 2 * rowHeight - 4 : rowHeight;
            double x = page.left();
            for (int c = 0; c < cells.size(); ++c) {
                const double width = widths[std::size_t(c)];
                const QRectF cell(x + 4, y, width - 8, height);
                const Qt::Alignment align = leftAligned(kSheetColumns[c]) ? Qt::AlignLeft : Qt::AlignRight;
                QStringList lines = cells[c].split(QLatin1Char('\n'));
                // Each line is shortened by itself, because shortening the joined text would lose
                // the break between a title's two lines.
                for (QString& line : lines)
                    line = QFontMetricsF(p.font()).elidedText(line, Qt::ElideRight, cell.width());
                p.drawText(cell, Qt::AlignVCenter | align, lines.join(QLatin1Char('\n')));
                x += width;
            }
            y += height;
            p.setPen(QPen(Qt::black, titles ? 1 : 0.5));
            p.drawLine(QPointF(page.left(), y), QPointF(page.right(), y));
        };
        // The titles are repeated on each page that still has segments to print; a page holding
        // only notices goes without them.
        if (next < rows.size()) {
            drawRow(rows[0], true);
            while (next < rows.size() && y + rowHeight <= page.bottom())
                drawRow(rows[next++], false);
        }
        if (next >= rows.size()) {
            y += 8;
            QStringList notes = sheet.notices;
            if (!notes.isEmpty())
                notes.prepend(QStringLiteral("avvisi:"));
            // The notices on this page where they fit, otherwise on the next.
            useFont(p, 10);
            // Measured in a box far taller than a page, so the height is that of the whole wrapped
            // text.
            const double needed =
                p.boundingRect(QRectF(page.left(), 0, page.width(), 1e6), Qt::TextWordWrap, notes.join('\n')).height();
            // Notices that do not fit wait for the next page. Near the top of a page they are
            // printed anyway, since a text longer than a page would otherwise be put off again and
            // again.
            if (notes.isEmpty() || y + needed <= page.bottom() || y <= page.top() + 40) {
                for (const QString& note : notes)
                    write(note, 10, note == notes.front());
                notesPrinted = true;
            }
        }
        p.end();
        // The last row may be printed on one page and the notices on the next, so both have to be
        // done.
        if (next >= rows.size() && notesPrinted)
            break;
    }
    return pages;
}
