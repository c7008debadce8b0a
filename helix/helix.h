// The helix part as the rest of the program sees it.
#pragma once

#include <QString>
#include <functional>
#include <optional>

class Shell;

// Makes this part's windows known and connects its main-window handlers.
// `handedOver` is told after each hand-over of the helix to the main window.
void installHelix(Shell& shell, std::function<void()> handedOver = {});

// The helix radius R as the helix window shows it; a helix window that is not
// open is created hidden for it, empty.
QString helixRadius(Shell& shell);

// Closes the helix window with its texts; nothing happens when it is not open.
void closeHelixWindow(Shell& shell);

// The helix whose bending radius the main window's job holds: the texts of
// the helix window at its last hand-over, while txtradius still shows the
// bending radius it handed over and the helix window is open.
struct HelixHandOver {
    QString radius;    // R, the helix radius
    QString rotation;  // U, degrees, as the hand-over rewrote it
    QString height;    // H
    QString steps;     // N
    QString bendingRadius;
};
std::optional<HelixHandOver> handedOverHelix(Shell& shell);
