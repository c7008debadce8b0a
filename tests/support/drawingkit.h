// For tests that look at the drawing of the job: rendered to an image
// without antialiasing, every pixel of a shape has a colour of the drawing's
// table, and the shapes are found by their colours.
#pragma once

#include "arc/arc.h"
#include "drawing/jobdrawing.h"

#include <QImage>
#include <QPainter>

namespace testkit {

// The drawing of the job the windows show now (with the arc the open arc
// calculator shows), and where its labels went.
inline QImage renderDrawing(Shell& app, QSize size = QSize(700, 520), DrawingMarks* marks = nullptr)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QFont font = p.font();
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    paintDrawing(p, QRectF(QPointF(0, 0), QSizeF(size)), jobDrawing(app, arcOnScreen(app)), marks);
    return image;
}

inline bool is(const QImage& image, int x, int y, const QColor& colour)
{
    return image.rect().contains(x, y) && image.pixelColor(x, y) == colour;
}

// The pixels of the colour within `area` (the whole image when empty), as a
// bounding box and a count.
struct Pixels {
    QRect box;
    int count = 0;
};
inline Pixels pixels(const QImage& image, const QColor& colour, QRect area = {})
{
    if (area.isNull())
        area = image.rect();
    Pixels p;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (is(image, x, y, colour)) {
                p.box |= QRect(x, y, 1, 1);
                ++p.count;
            }
    return p;
}

inline int count(const QImage& image, const QColor& colour) { return pixels(image, colour).count; }

}  // namespace testkit
