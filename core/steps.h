// The step rule that every handler follows.
//
// A handler is a list of short steps. A step that fails (a conversion, an
// arithmetic fault, a control that cannot be reached) is abandoned at once
// without a message: its one change is not made and the handler goes on with
// the next step. A test step that fails counts as holding, so the group it
// guards runs. A step that ends the handler is a plain `return`, which ends
// it whatever failed before.
//
// Only StepFailure fails a step. Any other exception (a programming error
// such as a control name that a window does not have) goes past the runner.
//
//   Steps step;
//   step([&] { r = readFixed4(main.text("txtrolle")); });
//   if (step.test([&] { return !(readNumber(main.text("txtmat")) > Real(0)); })) { ... }
#pragma once

#include "core/numbers.h"

class Steps {
public:
    // Runs one step. Returns whether it completed.
    template <class Step>
    bool operator()(Step&& step)
    {
        try {
            step();
            return true;
        } catch (const StepFailure&) {
            ++failures_;
            return false;
        }
    }

    // A test step: true when the condition holds, and also when it cannot be
    // evaluated.
    template <class Condition>
    bool test(Condition&& condition)
    {
        try {
            return bool(condition());
        } catch (const StepFailure&) {
            ++failures_;
            return true;
        }
    }

    int failures() const { return failures_; }

private:
    int failures_ = 0;
};

// A handler of an object as a slot of one step: a button's click that
// fails ends quietly.
template <class Object>
auto asStep(Object* object, void (Object::*handler)())
{
    return [object, handler] {
        Steps step;
        step([&] { (object->*handler)(); });
    };
}
