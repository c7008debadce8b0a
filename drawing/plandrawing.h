// The drawing of a bending plan, to scale: the part along the bar with the
// material between its faces, the marks numbered where its segments meet
// (1 at the start of the first), the straight ends the machine leaves shaded,
// the bar lengthened beyond the part's ends drawn dashed, and on each arc the
// face that lies on the lower rolls. One painter for the plan's window and
// its printed sheet: vector shapes and text only, without transparency. A
// value that is not finite is not drawn.
#pragma once

#include "core/bendplan.h"

class QPainter;
class QRectF;

// `material`: the material size in mm, 0 when it is not known (the
// centreline alone is drawn). `current`: the segment drawn in bold, -1 for
// none.
void paintPlan(QPainter& p, const QRectF& rect, const Part& part, const BendPlan& plan, double material,
               int current = -1);
