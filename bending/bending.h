#pragma once

#include <QString>
#include <functional>
#include <optional>

class Shell;

// Told each time the correction finds the radius reached from a reading the
// operator typed (not an expected reading the program wrote, nor the net
// reading of a previous press): the net reading and the radius reached.
using PieceMeasured = std::function<void(double netReading, double radiusReached)>;

// Makes this part's windows known and connects its main-window handlers.
void installBending(Shell& shell, PieceMeasured pieceMeasured = {});

// The last reading the correction turned into the radius reached, while the
// main window still shows both as the correction wrote them: the net reading
// in txtmw and the radius reached in txtar.
struct Measurement {
    QString netReading;
    QString radiusReached;
};
std::optional<Measurement> shownMeasurement(Shell& shell);
