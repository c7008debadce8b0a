// The main window, Eingang: the job's base data and results, and the buttons
// that open the other windows and run the calculations.
#pragma once

#include "form.h"

class Shell;

class MainWindow : public Form {
    Q_OBJECT
public:
    explicit MainWindow(Shell& shell);

private:
    void clearJob();    // "NUOVO"
    void endProgram();  // "fine"
    void readLeftMessages();

    Shell& shell_;
};
