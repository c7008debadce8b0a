// For tests that need Qt Core only.
#pragma once

#include <QLocale>

namespace testkit {

// The number format of the tests: Italian, a comma before the decimals.
inline void useItalianNumbers() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }

}  // namespace testkit
