// For tests that need Qt Core only.
#pragma once

#include "core/numbers.h"

#include <QLocale>

namespace testkit {

// The number format of the tests: Italian, a comma before the decimals.
inline void useItalianNumbers() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }

// Whether running f fails its step.
template <class F>
bool fails(F&& f)
{
    try {
        f();
        return false;
    } catch (const StepFailure&) {
        return true;
    }
}

}  // namespace testkit
