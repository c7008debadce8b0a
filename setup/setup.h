#pragma once

class App;

// Makes this part's windows known and connects its main-window handlers.
void installSetup(App& app);

// Does once what every first store dialog of the process would do (loads the
// database driver, lays out and paints a first grid), so that the first one
// opens as quick as the next. Meant to run once the main window is on screen.
void prepareRecordStores();
