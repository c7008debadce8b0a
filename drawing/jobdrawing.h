// The drawing `disegno` on the main window: it follows the job as the
// windows show it and is painted anew after every change.
#pragma once

#include "drawing/drawing.h"

#include <optional>

class Shell;

// Puts `disegno` on the main window, from x = 11,900 twips to the right edge
// of the work area and from y = 120 to 8,000 twips; it shows the arc of the
// arc calculator while the calculator is open.
void installDrawing(Shell& shell);

// The job as the drawing shows it: the main window's fields, the helix handed
// over, the radius reached from a reading, and the given arc.
JobDrawing jobDrawing(Shell& shell, const std::optional<ArcResult>& arc);

// Paints the main window's drawing anew, once the running handler is done.
void redrawDrawing(Shell& shell);
