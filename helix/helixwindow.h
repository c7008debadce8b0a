// The helix window, FRMWENDEL: the data of a spiral staircase, the step
// quantities that derive each other as the operator moves between fields, and
// the OK that computes the pipe's bending radius and lengths and hands them to
// the main window and to the bending-radius dialog.
//
// The calculations themselves are in core/helixmaths.h; the window reads their
// texts from its fields, runs them and writes back what they changed.
#pragma once

#include "core/helixmaths.h"
#include "helix/helix.h"
#include "shell/form.h"

#include <functional>
#include <optional>

class Shell;

class HelixWindow : public Form {
    Q_OBJECT
public:
    HelixWindow(Shell& shell, std::function<void()> handedOver = {});

    // The texts of the last hand-over; nothing before the first.
    const std::optional<HelixHandOver>& handedOver() const { return handOver_; }

private:
    // Whether the step depth, height, count and angle read as numbers.
    bool stepsKnown() const;
    // The texts of the fields the calculations work on.
    HelixTexts texts() const;
    // Runs a calculation on those texts and writes back what it changed.
    void run(HelixTexts (*calculation)(HelixTexts));
    // After OK's calculation: the results to the main window and the bending
    // radius to the bending-radius dialog.
    void handOverHelix();

    Shell& shell_;
    std::function<void()> handedOver_;
    std::optional<HelixHandOver> handOver_;
};
