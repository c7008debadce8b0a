/*
 * The job's extras are gathered, turned into text and painted in three stages. pageExtras reads
 * the main window, the last arc and the caller's notes into one PageExtras value; from there
 * pageLines and paintPageExtras work on that value alone, without going back to the windows.
 * Values that are unknown stay empty, and their lines are left out.
 */
#include "print/printpage.h"

#include "arc/arc.h"
#include "core/reading.h"
#include "drawing/jobdrawing.h"
#include "shell/form.h"
#include "shell/jobfields.h"
#include "shell/shell.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

namespace {

QString shown(double v) { return showNumber(roundEven(Real(v), 2)); }

}  // namespace

PageExtras pageExtras(Shell& shell, const PageNotes& notes)
{
    Form& main = shell.main();
    PageExtras extras;
    extras.date = QDate::currentDate();
    extras.notes = notes;
    // Both texts are needed: the reading is worked out from the expected radius, and pageLines
    // prints it only on the setting's line.
    if (!notes.setting.isEmpty() && !notes.expectedRadius.isEmpty()) {
        const ExpectedReading reading =
            computeExpectedReading({notes.expectedRadius, main.text(jobfield::kMaterial), main.text(jobfield::kChord),
                                    main.text(jobfield::kThickness)});
        // An incomplete result leaves the text empty, which pageLines takes as no reading to
        // print.
        if (reading.complete)
            extras.expectedReading = showNumber(reading.e);
    }
    // The arc is fetched first because the drawing is made from it; both then show the same arc.
    extras.arc = lastArc(shell);
    extras.drawing = jobDrawing(shell, extras.arc);
    return extras;
}

QStringList pageLines(const PageExtras& extras)
{
    QStringList lines;
    lines << QStringLiteral("data: %1").arg(QLocale().toString(extras.date, QStringLiteral("d MMMM yyyy")));
    const PageNotes& notes = extras.notes;
    if (!notes.grade.isEmpty())
        lines << QStringLiteral("qualità materiale: %1").arg(notes.grade);
    if (!notes.section.isEmpty())
        lines << QStringLiteral("sezione: %1").arg(notes.section);
    if (!notes.setting.isEmpty()) {
        // The notes' numbers are already text and are printed as given, while the arc's values
        // below go through shown.
        QString line = QStringLiteral("impostazione consigliata dai pezzi: %1 mm").arg(notes.setting);
        if (!notes.expectedRadius.isEmpty())
            line += QStringLiteral(", raggio atteso %1 mm").arg(notes.expectedRadius);
        if (!extras.expectedReading.isEmpty())
            line += QStringLiteral(", lettura attesa %1 mm").arg(extras.expectedReading);
        lines << line;
    }
    if (const std::optional<ArcResult>& arc = extras.arc) {
        lines << QStringLiteral("arco: raggio %1 mm, raggio medio %2 mm, angolo %3°")
                     .arg(shown(arc->radius), shown(arc->centreline), shown(arc->angle));
        lines << QStringLiteral("sviluppo %1 mm, corda %2 mm, freccia %3 mm")
                     .arg(shown(arc->length), shown(arc->chord), shown(arc->rise));
        // The arc's two lines do not depend on the cut; only this third one needs cutKnown.
        if (arc->cutKnown)
            lines << QStringLiteral("lunghezza di taglio: %1 mm (estremità diritte 2 × %2 mm, rifilo %3 mm)")
                         .arg(shown(arc->cut), shown(arc->ends), shown(arc->trim));
    }
    return lines;
}

void paintPageExtras(QPainter& p, const QRectF& rect, const PageExtras& extras)
{
    p.save();
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(Qt::black);
    const double line = QFontMetricsF(font).lineSpacing();
    double y = rect.top();
    for (const QString& text : pageLines(extras)) {
        p.drawText(QRectF(rect.left(), y, rect.width(), line), Qt::AlignLeft | Qt::AlignVCenter, text);
        y += line;
    }
    y += line / 2;
    // The drawing takes the space left, up to 0.62 of the width. For a rect 700 wide and 600 high,
    // four lines of 15 plus the half-line gap leave 532.5, so the cap of 434 applies.
    const double height = std::min(rect.bottom() - y, rect.width() * 0.62);
    // Too little room, or a negative height after many lines, leaves out both drawing and frame.
    if (height > 40) {
        const QRectF area(rect.left(), y, rect.width(), height);
        paintDrawing(p, area, extras.drawing);
        // Pen and brush are set again after paintDrawing, so the frame does not depend on what it
        // left in the painter; drawn last, the frame lies over the drawing's edge.
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(area);
    }
    p.restore();
}
