// The running program: its windows and the job's shared state.
//
// The shell knows no part of the program: each part makes its windows known
// and connects its handlers through the functions here, and app/ wires the
// parts together.
//
// The job is the texts of the main window's fields (and the visibility of
// its labels), named in shell/jobfields.h with who reads and writes each.
#pragma once

#include "shell/windows.h"

#include <QString>
#include <functional>
#include <vector>

class Form;
class QWidget;
class StartupWork;

class Shell {
public:
    Shell();  // makes the main window and the notice window known
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    Windows& windows() { return windows_; }
    Form& main();  // the main window, Eingang
    void start();  // shows the main window maximised, the focus on "dati materiale"

    // Work the first frame does not need (warming up, opening files): it
    // runs once the main window has been painted, one task at a time in the
    // order added, with the window's events handled between two tasks, so
    // that a click waits for one task at most. Each task is meant to take
    // less than a frame (16 ms) of the window thread.
    void afterFirstFrame(std::function<void()> task);
    // Whether every such task has run.
    bool startupDone() const;

    // What "fine" asks before it closes anything, in the order added: a
    // check that answers false (the operator chose to go back) keeps the
    // program running as it was.
    void addEndCheck(std::function<bool()> check) { endChecks_.push_back(std::move(check)); }
    const std::vector<std::function<bool()>>& endChecks() const { return endChecks_; }
    // How the program ends once "fine" has closed its windows: the event
    // loop ends, and the program after it, unless another ending is set.
    void setEnding(std::function<void()> end) { ending_ = std::move(end); }
    void end();

    // Steps that "NUOVO" runs after emptying the main window, in the order
    // they were added.
    void addNewJobStep(std::function<void()> step) { newJobSteps_.push_back(std::move(step)); }
    const std::vector<std::function<void()>>& newJobSteps() const { return newJobSteps_; }

private:
    Windows windows_;
    StartupWork* startup_ = nullptr;  // owned by the main window
    std::vector<std::function<void()>> newJobSteps_;
    std::vector<std::function<bool()>> endChecks_;
    std::function<void()> ending_;
};

// Ends the process at once, for the program's "fine": what the program
// keeps is on disk by then (the spool of pieces, the stores, the settings,
// the sync's bookkeeping), and no thread is waited for. A sync in flight is
// abandoned as a kill would abandon it, and resumed at the next start; the
// journal's worker finds in the spool what it had not committed.
[[noreturn]] void endAtOnce();

// Opens the notice window, or brings it to the front, and sets its text.
// The notice belongs to the window `over` (the main window when none): it
// stays in front of it.
void showNotice(Shell& shell, const QString& text, QWidget* over = nullptr);

// The checks that guard the calculations. Each shows its notice and returns
// false when the data are missing; the caller then ends its handler.
bool baseDataCheck(Shell& shell);  // material, machine and rolls greater than 0
bool arcMeterCheck(Shell& shell);  // an arc meter has been chosen
