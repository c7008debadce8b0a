/*
 * Draws the pictures of the main window's buttons and the window icon. Each picture is a plain
 * function working in one common box, and buttonArt() finds it by the button's name and wraps it
 * in drawScaled(). The functions therefore start with the pen and the empty brush that
 * drawScaled() sets, and need no size of their own.
 */
#include "buttonart.h"

#include "art.h"

#include <QPainterPath>
#include <QPixmap>
#include <cstring>

namespace {

const QSizeF kBox(100, 70);

// The drop lowers the upper roll, as y grows downwards: 0 puts its centre at y 20, 10 puts it at y
// 30. The lower rolls stay where they are.
void rolls(QPainter& p, double drop)
{
    p.drawEllipse(QPointF(25, 55), 12, 12);
    p.drawEllipse(QPointF(75, 55), 12, 12);
    p.drawEllipse(QPointF(50, 20 + drop), 12, 12);
}

void material(QPainter& p)
{
    // A pipe seen end-on, with its diameter.
    p.drawEllipse(QPointF(50, 35), 28, 28);
    p.drawEllipse(QPointF(50, 35), 22, 22);
    dimension(p, QPointF(22, 35), QPointF(78, 35));
}

void machine(QPainter& p)
{
    rolls(p, 0);
    dimension(p, QPointF(25, 55), QPointF(75, 55));
}

void roll(QPainter& p)
{
    // A roll cut through its axis, with its groove.
    QPainterPath outline;
    outline.moveTo(20, 10);
    outline.lineTo(80, 10);
    outline.lineTo(80, 60);
    outline.lineTo(62, 60);
    // The half circle about (50, 60) starts at (62, 60), where the last line ended, and runs over
    // (50, 48) to (38, 60). The groove is thus 12 deep.
    outline.arcTo(QRectF(38, 48, 24, 24), 0, 180);
    outline.lineTo(20, 60);
    outline.closeSubpath();
    p.drawPath(outline);
    // A pen of width 0 is cosmetic too: one device pixel at any scale.
    p.setPen(QPen(Qt::black, 0, Qt::DashDotLine));
    p.drawLine(QPointF(10, 20), QPointF(90, 20));
    p.setPen(QPen(Qt::black, 0));
    dimension(p, QPointF(50, 20), QPointF(50, 48));
}

void arcMeter(QPainter& p)
{
    // The gauge on an arc: a bar with a stem in its middle.
    p.drawArc(QRectF(-20, 30, 140, 100), 30 * 16, 120 * 16);
    p.drawRect(QRectF(12, 22, 76, 8));
    p.drawLine(QPointF(50, 30), QPointF(50, 36));
    p.drawLine(QPointF(50, 10), QPointF(50, 22));
    p.drawEllipse(QPointF(50, 10), 5, 5);
}

void infeed(QPainter& p)
{
    rolls(p, 10);
    // The tip stops 2 above the lowered roll, whose top is at 30 - 12 = 18.
    arrow(p, QPointF(50, 0), QPointF(50, 16));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: this one
    // runs from 20 to 160 degrees, over the top of its ellipse.
    p.drawArc(QRectF(5, 30, 90, 60), 20 * 16, 140 * 16);
}

void helix(QPainter& p)
{
    // A coil seen from the side.
    QPainterPath path;
    path.moveTo(25, 65);
    for (int turn = 0; turn < 3; ++turn) {
        // Each turn climbs 20, to the right side at y - 10 and back to the left at y - 20. The
        // turns start at 65, 45 and 25, each where the one before ended.
        const double y = 65 - turn * 20;
        path.cubicTo(25, y - 12, 75, y - 8, 75, y - 10);
        path.cubicTo(75, y - 12, 25, y - 18, 25, y - 20);
    }
    p.drawPath(path);
    p.drawLine(QPointF(50, 2), QPointF(50, 68));
}

void correction(QPainter& p)
{
    // A bent piece with its radius, measured.
    p.drawArc(QRectF(10, 10, 80, 110), 40 * 16, 100 * 16);
    arrow(p, QPointF(50, 65), QPointF(30, 18));
    QFont font = p.font();
    // The size is in units of the box, so the letter scales with the picture.
    font.setPixelSize(16);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(48, 28, 30, 24), Qt::AlignLeft, QStringLiteral("R"));
}

void printer(QPainter& p)
{
    p.drawRect(QRectF(15, 30, 70, 25));
    p.drawRect(QRectF(28, 8, 44, 22));
    p.drawRect(QRectF(28, 45, 44, 22));
    p.drawLine(QPointF(34, 52), QPointF(66, 52));
    p.drawLine(QPointF(34, 58), QPointF(60, 58));
}

void reading(QPainter& p)
{
    // A dial gauge.
    p.drawEllipse(QPointF(50, 35), 28, 28);
    for (int i = 0; i < 12; ++i) {
        QLineF tick(QPointF(50, 35), QPointF(50, 10));
        tick.setAngle(90 + i * 30);
        // The length equals the dial's radius, so a tick ends on the rim and begins at 0.82 of it,
        // about 23 from the centre.
        tick.setLength(28);
        p.drawLine(tick.pointAt(0.82), tick.p2());
    }
    arrow(p, QPointF(50, 35), QPointF(66, 20));
}

void exitDoor(QPainter& p)
{
    p.drawRect(QRectF(20, 5, 40, 60));
    arrow(p, QPointF(45, 35), QPointF(90, 35));
}

}  // namespace

Art buttonArt(const char* button)
{
    using Draw = void (*)(QPainter&);
    static const struct {
        const char* name;
        Draw draw;
    } pictures[] = {
        {"material", material}, {"maschine", machine}, {"rolle", roll},        {"werkzeug", arcMeter},
        {"zustellung", infeed}, {"wendel", helix},     {"radius", correction}, {"Command2", printer},
        {"messwert", reading},  {"ende", exitDoor},
    };
    for (const auto& picture : pictures)
        if (std::strcmp(picture.name, button) == 0)
            return [draw = picture.draw](QPainter& p, const QRectF& r) { drawScaled(p, r, kBox, draw); };
    // A button without a picture gets an empty Art.
    return {};
}

QIcon windowIconArt()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The width decides here: scale 0.6 makes the box 60 by 42, centred in the square with 9 free
    // above and below.
    drawScaled(p, QRectF(2, 2, 60, 60), kBox, [](QPainter& painter) { rolls(painter, 6); });
    // The painter lets go of the pixmap before the icon is made from it.
    p.end();
    return QIcon(pixmap);
}
