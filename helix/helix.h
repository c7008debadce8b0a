// The helix part as the rest of the program sees it.
#pragma once

#include <QString>

class App;

// Makes this part's windows known and connects its main-window handlers.
void installHelix(App& app);

// The helix radius R as the helix window shows it; a helix window that is not
// open is created hidden for it, empty.
QString helixRadius(App& app);

// Closes the helix window with its texts; nothing happens when it is not open.
void closeHelixWindow(App& app);
