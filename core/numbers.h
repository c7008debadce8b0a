// Number rules shared by every calculation: the two number types, their
// mixed arithmetic, rounding, and the conversion between numbers and field
// texts under the user's number format.
//
// No widgets here. An operation that cannot give a valid result (a text that
// is not a number, a division by zero, a square root of a negative number, an
// overflow) throws StepFailure; the step runner in steps.h catches it and
// abandons the step that used the operation.
#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>

struct StepFailure {};

[[noreturn]] void failStep();

// A signed fixed-point number with four decimals, held as a 64-bit count of
// ten-thousandths. Sums and differences are exact; products are rounded half
// to even at the fourth decimal; any result out of range fails the step.
class Fixed4 {
public:
    constexpr Fixed4() = default;
    explicit Fixed4(int whole);  // an integer constant of a formula, exact
    static Fixed4 fromCount(std::int64_t count);

    std::int64_t count() const { return count_; }
    double toDouble() const;

    friend Fixed4 operator+(Fixed4 a, Fixed4 b);
    friend Fixed4 operator-(Fixed4 a, Fixed4 b);
    friend Fixed4 operator*(Fixed4 a, Fixed4 b);
    friend bool operator==(Fixed4 a, Fixed4 b) { return a.count_ == b.count_; }
    friend bool operator!=(Fixed4 a, Fixed4 b) { return a.count_ != b.count_; }
    friend bool operator<(Fixed4 a, Fixed4 b) { return a.count_ < b.count_; }
    friend bool operator>(Fixed4 a, Fixed4 b) { return a.count_ > b.count_; }

private:
    std::int64_t count_ = 0;
};

// A double whose faults fail the step: every operation that would give an
// infinity or NaN throws StepFailure instead, so a Real is always finite.
class Real {
public:
    constexpr Real() = default;
    explicit Real(double v);
    double value() const { return v_; }

    friend bool operator==(Real a, Real b) { return a.v_ == b.v_; }
    friend bool operator<(Real a, Real b) { return a.v_ < b.v_; }
    friend bool operator>(Real a, Real b) { return a.v_ > b.v_; }
    friend bool operator<=(Real a, Real b) { return a.v_ <= b.v_; }
    friend bool operator>=(Real a, Real b) { return a.v_ >= b.v_; }

private:
    double v_ = 0.0;
};

// Double arithmetic; integer constants of a formula take part as doubles.
Real operator+(Real a, Real b);
Real operator-(Real a, Real b);
Real operator*(Real a, Real b);
Real operator/(Real a, Real b);
Real operator+(Real a, int b);
Real operator-(Real a, int b);
Real operator*(Real a, int b);
Real operator/(Real a, int b);
Real operator+(int a, Real b);
Real operator-(int a, Real b);
Real operator*(int a, Real b);
Real operator/(int a, Real b);

// Fixed4 with an integer constant: exact.
Fixed4 operator+(Fixed4 a, int b);
Fixed4 operator-(Fixed4 a, int b);
Fixed4 operator*(Fixed4 a, int b);
Fixed4 operator+(int a, Fixed4 b);
Fixed4 operator-(int a, Fixed4 b);
Fixed4 operator*(int a, Fixed4 b);

// Mixed Fixed4 and double: a sum or difference converts the double with
// toFixed4 and stays Fixed4; a product converts the Fixed4 to double.
Fixed4 operator+(Fixed4 a, Real b);
Fixed4 operator-(Fixed4 a, Real b);
Fixed4 operator+(Real a, Fixed4 b);
Fixed4 operator-(Real a, Fixed4 b);
Real operator*(Fixed4 a, Real b);
Real operator*(Real a, Fixed4 b);

// Every division gives a double.
Real operator/(Fixed4 a, Fixed4 b);
Real operator/(Fixed4 a, Real b);
Real operator/(Real a, Fixed4 b);
Real operator/(Fixed4 a, int b);
Real operator/(int a, Fixed4 b);

Real toReal(Fixed4 v);
Fixed4 toFixed4(Real v);  // rounded half to even at the fourth decimal

Real sqrt(Real v);
Real sin(Real radians);
Real cos(Real radians);
Real tan(Real radians);
Real atan(Real v);
Real pi();  // 4 * atan(1)

// Rounding half to even at n decimals.
Fixed4 roundEven(Fixed4 v, int decimals);
Real roundEven(Real v, int decimals);

// A field's text as a number under the given number format. Empty text,
// blanks only, digit grouping or anything that is not a number fails.
Real readNumber(const QString& text, const QLocale& locale = QLocale());
// The decimal value of the text rounded half to even at the fourth decimal,
// exactly (not through a double).
Fixed4 readFixed4(const QString& text, const QLocale& locale = QLocale());

// At most 15 significant digits; plain form for decimal exponents -4 to 14,
// otherwise the form 1,5E+20. No grouping.
QString showNumber(Real v, const QLocale& locale = QLocale());
// One to four decimals without trailing zeros, never an exponent.
QString showFixed4(Fixed4 v, const QLocale& locale = QLocale());
