// The running program: its windows and the handlers of every part.
#pragma once

#include "windows.h"

#include <QString>

class Form;

class App {
public:
    App();  // makes every window known and connects the main window's buttons
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    Windows& windows() { return windows_; }
    Form& main();  // the main window, Eingang
    void start();  // shows the main window maximised, the focus on "dati materiale"

private:
    Windows windows_;
};

// Opens the notice window, or brings it to the front, and sets its text.
void showNotice(App& app, const QString& text);

// The checks that guard the calculations. Each shows its notice and returns
// false when the data are missing; the caller then ends its handler.
bool baseDataCheck(App& app);  // material, machine and rolls greater than 0
bool arcMeterCheck(App& app);  // an arc meter has been chosen
