// A workshop of several stations: the status label lbofficina on the main
// window, the sync worker of a station that belongs to a workshop, and what
// the store dialogs tell of the other stations' changes.
#pragma once

#include <functional>

class Shell;

// Puts the status label on the main window, hidden. When velmora.conf names
// a workshop's server, shows it and starts the sync once the main window is
// on screen; otherwise does nothing more: no file, no thread, no connection.
// `piecesArrived` runs on the window thread when the sync has written the
// journal of pieces (pieces of other stations, or changed elsewhere).
void installWorkshop(Shell& shell, std::function<void()> piecesArrived);
