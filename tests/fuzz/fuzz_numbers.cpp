// libFuzzer target for the number readers: any text, under the Italian and
// the English number format, must read as a number or fail the step, never
// crash; what readNumber gives is finite and its showNumber text reads back
// close to it; readFixed4 agrees with readNumber wherever both succeed.
// Built only with clang (see doc/benchmarks.md).
#include "core/numbers.h"
#include "support/numberkit.h"

#include <QLocale>
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

template <class F>
bool succeeds(F&& f)
{
    return !testkit::fails(f);
}

void check(const QString& text, const QLocale& locale)
{
    double value = 0;
    if (succeeds([&] { value = readNumber(text, locale).value(); })) {
        if (!std::isfinite(value))
            std::abort();
        const QString shown = showNumber(Real(value), locale);
        double back = 0;
        if (!succeeds([&] { back = readNumber(shown, locale).value(); }))
            std::abort();  // every text showNumber writes reads back
        if (std::fabs(back - value) > std::fabs(value) * 1e-14)
            std::abort();
    }
    Fixed4 fixed;
    if (succeeds([&] { fixed = readFixed4(text, locale); })) {
        double read = 0;
        if (!succeeds([&] { read = readNumber(text, locale).value(); }))
            std::abort();  // a text readFixed4 takes is a number
        // The two roundings differ by at most half a ten-thousandth, plus
        // what the double itself cannot hold.
        if (std::fabs(fixed.toDouble() - read) > 0.00005 + std::fabs(read) * 1e-15)
            std::abort();
        (void)showFixed4(fixed, locale);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QLocale italian(QLocale::Italian, QLocale::Italy);
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    check(text, italian);
    check(text, english);
    return 0;
}
