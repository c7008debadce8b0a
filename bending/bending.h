#pragma once

#include <functional>

class App;

// Told each time the correction finds the radius reached from a reading the
// operator typed (not an expected reading the program wrote, nor the net
// reading of a previous press): the net reading and the radius reached.
using PieceMeasured = std::function<void(double netReading, double radiusReached)>;

// Makes this part's windows known and connects its main-window handlers.
void installBending(App& app, PieceMeasured pieceMeasured = {});
