// The arc calculator, frmarco, opened by the main window's "arco e taglio":
// the angle, arc length, chord and rise of an arc from any one of them, and
// the length to cut the bar. The calculation itself is in core/arcmaths.h.
#pragma once

#include "core/arcmaths.h"

#include <functional>
#include <optional>

class Shell;

// Puts "arco e taglio" on the main window and makes frmarco known. `changed`
// is told each time what arcOnScreen or lastArc give may have changed.
void installArc(Shell& shell, std::function<void()> changed = {});

// The arc the open calculator shows since its last "calcola"; nothing while
// the window is closed, after a "calcola" that gave no arc, and once the
// operator has changed one of its values since.
std::optional<ArcResult> arcOnScreen(Shell& shell);

// The arc (with its cut length, when that could be computed) of the job's
// last "calcola", also once the window is closed; "NUOVO" forgets it.
std::optional<ArcResult> lastArc(Shell& shell);
