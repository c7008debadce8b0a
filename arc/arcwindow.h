// The arc calculator's window, frmarco: any two of the bending radius, the
// angle, the arc length, the chord and the rise give the rest.
#pragma once

#include "core/arcmaths.h"
#include "shell/form.h"

#include <functional>
#include <optional>
#include <vector>

class Shell;

class ArcWindow : public Form {
    Q_OBJECT
public:
    // `calculated` is told the arc of each "calcola" (nothing when it gave
    // none); `edited` when the operator changes a value of an arc shown.
    ArcWindow(Shell& shell, std::function<void(const std::optional<ArcResult>&)> calculated,
              std::function<void()> edited);

    // The arc of the last "calcola", while no value has been changed since.
    const std::optional<ArcResult>& shownArc() const { return shown_; }

private:
    void calculate();  // "calcola"
    void showCentreline();
    void operatorEdited(ArcGiven given, const QString& text);
    void showWhatCountsTyped();

    Shell& shell_;
    std::function<void(const std::optional<ArcResult>&)> calculated_;
    std::function<void()> edited_;
    // The quantities the operator typed and has not emptied since, the one
    // typed last at the end.
    std::vector<ArcGiven> typed_;
    std::optional<ArcResult> shown_;
};
