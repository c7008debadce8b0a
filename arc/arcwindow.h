// The arc calculator's window, frmarco.
#pragma once

#include "core/arcmaths.h"
#include "shell/form.h"

#include <functional>
#include <optional>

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
    void operatorEdited(ArcGiven given);

    Shell& shell_;
    std::function<void(const std::optional<ArcResult>&)> calculated_;
    std::function<void()> edited_;
    ArcGiven given_ = ArcGiven::None;  // the quantity typed last
    std::optional<ArcResult> shown_;
};
