// The main window, Eingang: the job's base data and results, and the buttons
// that open the other windows and run the calculations.
#pragma once

#include "form.h"

class App;

class MainWindow : public Form {
    Q_OBJECT
public:
    explicit MainWindow(App& app);

private:
    void clearJob();    // "NUOVO"
    void endProgram();  // "fine"
    void readLeftMessages();

    App& app_;
};
