// Helpers for the program's line drawings: each picture is drawn in its own
// coordinate box, scaled to fit the control and centred in it.
#pragma once

#include "form.h"

#include <QPainter>

// Runs draw with the painter mapped so that a box of the given size fills
// rect (aspect kept, centred), with a pen one device pixel wide.
void drawScaled(QPainter& p, const QRectF& rect, QSizeF box, const std::function<void(QPainter&)>& draw);

// A dimension line from a to b with arrow heads at both ends.
void dimension(QPainter& p, QPointF a, QPointF b);
// An arrow from a to b.
void arrow(QPainter& p, QPointF a, QPointF b);
