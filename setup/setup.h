#pragma once

class App;

// Makes this part's windows known and connects its main-window handlers.
void installSetup(App& app);

// Does once what every first store dialog of the process would do (loads the
// database driver, builds each store dialog's layout and picture off screen,
// paints a first grid and the glyphs of its fonts), so that the first one
// opens nearly as quick as the next. Touches no file and shows no window.
// Meant to run once the main window is on screen.
void prepareRecordStores();
