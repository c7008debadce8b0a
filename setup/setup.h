#pragma once

#include <functional>
#include <vector>

class App;

// Makes this part's windows known and connects its main-window handlers.
void installSetup(App& app);

// What every first store dialog of the process would do (loads the database
// driver, builds each store dialog's layout and picture off screen, paints a
// first grid and the glyphs of its fonts), as tasks a dialog each, to run
// once the main window is on screen, so that the first one opens nearly as
// quick as the next. They touch no file of the working folder and show no
// window.
std::vector<std::function<void()>> recordStoreWarmUp();
