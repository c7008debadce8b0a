#include "core/numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

void failStep() { throw StepFailure{}; }

namespace {

using Wide = __int128;

constexpr std::int64_t kScale = 10000;
constexpr Wide kMaxCount = std::numeric_limits<std::int64_t>::max();
constexpr Wide kMinCount = std::numeric_limits<std::int64_t>::min();

Fixed4 checkedCount(Wide count)
{
    if (count > kMaxCount || count < kMinCount)
        failStep();
    return Fixed4::fromCount(static_cast<std::int64_t>(count));
}

// q = n / d rounded half to even (d > 0).
Wide divideHalfEven(Wide n, Wide d)
{
    Wide q = n / d;
    Wide r = n % d;
    if (r < 0) {  // make the remainder non-negative: n = q*d + r, 0 <= r < d
        r += d;
        q -= 1;
    }
    if (2 * r > d || (2 * r == d && (q % 2 != 0)))
        q += 1;
    return q;
}

Real checked(double v) { return Real(v); }

// A number text split into its parts: value = (negative ? -1 : 1) * digits * 10^exponent.
struct Decimal {
    bool negative = false;
    std::string digits;  // without leading zeros; empty for zero
    long long exponent = 0;
};

bool startsWithAt(const QString& text, int pos, const QString& what)
{
    return !what.isEmpty() && text.mid(pos, what.size()) == what;
}

// The number grammar: blanks, an optional sign, digits with at most one
// decimal separator of the locale (at least one digit), an optional exponent
// (E or e, an optional sign, digits), blanks. No digit grouping.
Decimal parseDecimal(const QString& raw, const QLocale& locale)
{
    const QString text = raw.trimmed();
    const QString point = locale.decimalPoint();
    const QString minus = locale.negativeSign();
    const QString plus = locale.positiveSign();
    Decimal d;
    int pos = 0;
    if (startsWithAt(text, pos, minus)) {
        d.negative = true;
        pos += minus.size();
    } else if (text.mid(pos, 1) == QLatin1String("-")) {
        d.negative = true;
        pos += 1;
    } else if (startsWithAt(text, pos, plus)) {
        pos += plus.size();
    } else if (text.mid(pos, 1) == QLatin1String("+")) {
        pos += 1;
    }

    std::string mantissa;
    long long fractionDigits = 0;
    bool seenPoint = false;
    while (pos < text.size()) {
        const QChar c = text.at(pos);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            mantissa.push_back(char(c.unicode()));
            if (seenPoint)
                ++fractionDigits;
            ++pos;
        } else if (!seenPoint && startsWithAt(text, pos, point)) {
            seenPoint = true;
            pos += point.size();
        } else {
            break;
        }
    }
    if (mantissa.empty())
        failStep();

    long long exponent = 0;
    if (pos < text.size()) {
        const QChar e = text.at(pos);
        if (e != QLatin1Char('e') && e != QLatin1Char('E'))
            failStep();
        ++pos;
        bool negativeExponent = false;
        if (pos < text.size()
            && (text.at(pos) == QLatin1Char('-') || text.at(pos) == QLatin1Char('+')
                || startsWithAt(text, pos, minus))) {
            negativeExponent = text.at(pos) != QLatin1Char('+');
            ++pos;
        }
        const int firstDigit = pos;
        while (pos < text.size() && text.at(pos) >= QLatin1Char('0') && text.at(pos) <= QLatin1Char('9')) {
            // Beyond this the value is out of range or zero whatever the
            // mantissa (a text cannot hold 10^12 digits).
            if (exponent < 1000000000000)
                exponent = exponent * 10 + (text.at(pos).unicode() - '0');
            ++pos;
        }
        if (pos == firstDigit)
            failStep();
        if (negativeExponent)
            exponent = -exponent;
    }
    if (pos != text.size())
        failStep();

    const auto firstNonZero = mantissa.find_first_not_of('0');
    d.digits = firstNonZero == std::string::npos ? std::string() : mantissa.substr(firstNonZero);
    d.exponent = exponent - fractionDigits;
    return d;
}

// Exact value of a decimal in ten-thousandths, rounded half to even.
Fixed4 decimalToFixed4(const Decimal& d)
{
    if (d.digits.empty())
        return Fixed4();
    const long long shift = d.exponent + 4;
    std::string whole = d.digits;
    std::string rest;
    if (shift >= 0) {
        if (shift > 20 || (long long)(whole.size()) + shift > 20)
            failStep();
        whole.append(std::size_t(shift), '0');
    } else {
        const long long cut = (long long)(whole.size()) + shift;  // digits left of the cut
        if (cut <= 0) {
            // Far below the fourth decimal only whether anything is there counts.
            rest = std::string(std::size_t(std::min(-cut, 2LL)), '0') + whole;
            whole.clear();
        } else {
            rest = whole.substr(std::size_t(cut));
            whole.resize(std::size_t(cut));
        }
    }
    if (whole.size() > 20)
        failStep();
    Wide count = 0;
    for (char c : whole)
        count = count * 10 + (c - '0');
    if (!rest.empty()) {
        const char first = rest[0];
        const bool moreAfterFirst = rest.find_first_not_of('0', 1) != std::string::npos;
        const bool above = first > '5' || (first == '5' && moreAfterFirst);
        const bool tie = first == '5' && !moreAfterFirst;
        if (above || (tie && count % 2 != 0))
            count += 1;
    }
    return checkedCount(d.negative ? -count : count);
}

// The exact decimal expansion of a double with a fixed number of decimals,
// rounded half to even (std::to_chars rounds the exact binary value).
std::string fixedText(double v, int decimals)
{
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        failStep();
    return std::string(buffer, result.ptr);
}

Decimal decimalFromFixedText(const std::string& text)
{
    Decimal d;
    std::string digits;
    long fraction = 0;
    bool afterPoint = false;
    for (char c : text) {
        if (c == '-') {
            d.negative = true;
        } else if (c == '.') {
            afterPoint = true;
        } else {
            digits.push_back(c);
            if (afterPoint)
                ++fraction;
        }
    }
    const auto firstNonZero = digits.find_first_not_of('0');
    d.digits = firstNonZero == std::string::npos ? std::string() : digits.substr(firstNonZero);
    d.exponent = -fraction;
    return d;
}

// A plain decimal text (digits, an optional point, no exponent) as a double.
double parseDouble(const std::string& text)
{
    double v = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), v);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        failStep();
    return v;
}

// The double nearest to a decimal. Fails when the decimal lies beyond the
// largest double, so far that it would round to an infinity, in either sign;
// one too small for the smallest double is zero.
double decimalToDouble(const Decimal& d)
{
    const double zero = d.negative ? -0.0 : 0.0;
    if (d.digits.empty())
        return zero;
    std::string digits = d.digits;
    long long exponent = d.exponent;
    const std::size_t last = digits.find_last_not_of('0');
    exponent += (long long)(digits.size() - 1 - last);
    digits.resize(last + 1);
    // The decimal exponent of the leading digit decides the range: 1E+309 is
    // beyond every double, 1E-400 below half the smallest one.
    const long long leading = exponent + (long long)digits.size() - 1;
    if (leading > 308)
        failStep();
    if (leading < -400)
        return zero;
    // 800 significant digits settle the rounding of any double; a further
    // digit 1 stands for the non-zero digits cut off after them.
    constexpr std::size_t kDigits = 800;
    if (digits.size() > kDigits) {
        exponent += (long long)(digits.size() - kDigits - 1);
        digits.resize(kDigits);
        digits.push_back('1');
    }
    // Digits and a power of ten only: no decimal point, so the C library's
    // own locale plays no part.
    const std::string plain = (d.negative ? "-" : "") + digits + "e" + std::to_string(exponent);
    double v = 0.0;
    const auto result = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    if (result.ec == std::errc::result_out_of_range) {
        if (leading >= 0)
            failStep();
        return zero;
    }
    if (result.ec != std::errc())
        failStep();
    return v;
}

}  // namespace

// ---- Fixed4 ----------------------------------------------------------------

Fixed4::Fixed4(int whole) : count_(std::int64_t(whole) * kScale) {}

Fixed4 Fixed4::fromCount(std::int64_t count)
{
    Fixed4 f;
    f.count_ = count;
    return f;
}

double Fixed4::toDouble() const
{
    // The nearest double to count / 10000: through the exact decimal text.
    const Wide c = count_;
    const Wide magnitude = c < 0 ? -c : c;
    std::string digits;
    Wide m = magnitude;
    do {
        digits.insert(digits.begin(), char('0' + int(m % 10)));
        m /= 10;
    } while (m > 0);
    std::string text = (c < 0 ? "-" : "") + digits + "e-4";
    double v = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

Fixed4 operator+(Fixed4 a, Fixed4 b) { return checkedCount(Wide(a.count_) + b.count_); }
Fixed4 operator-(Fixed4 a, Fixed4 b) { return checkedCount(Wide(a.count_) - b.count_); }
Fixed4 operator*(Fixed4 a, Fixed4 b) { return checkedCount(divideHalfEven(Wide(a.count_) * Wide(b.count_), kScale)); }

// ---- Real ------------------------------------------------------------------

Real::Real(double v) : v_(v)
{
    if (!std::isfinite(v))
        failStep();
}

Real operator+(Real a, Real b) { return checked(a.value() + b.value()); }
Real operator-(Real a, Real b) { return checked(a.value() - b.value()); }
Real operator*(Real a, Real b) { return checked(a.value() * b.value()); }
Real operator/(Real a, Real b)
{
    if (b.value() == 0.0)
        failStep();
    return checked(a.value() / b.value());
}
Real operator+(Real a, int b) { return a + Real(b); }
Real operator-(Real a, int b) { return a - Real(b); }
Real operator*(Real a, int b) { return a * Real(b); }
Real operator/(Real a, int b) { return a / Real(b); }
Real operator+(int a, Real b) { return Real(a) + b; }
Real operator-(int a, Real b) { return Real(a) - b; }
Real operator*(int a, Real b) { return Real(a) * b; }
Real operator/(int a, Real b) { return Real(a) / b; }

Fixed4 operator+(Fixed4 a, int b) { return a + Fixed4(b); }
Fixed4 operator-(Fixed4 a, int b) { return a - Fixed4(b); }
Fixed4 operator*(Fixed4 a, int b) { return checkedCount(Wide(a.count()) * b); }
Fixed4 operator+(int a, Fixed4 b) { return Fixed4(a) + b; }
Fixed4 operator-(int a, Fixed4 b) { return Fixed4(a) - b; }
Fixed4 operator*(int a, Fixed4 b) { return b * a; }

Fixed4 operator+(Fixed4 a, Real b) { return a + toFixed4(b); }
Fixed4 operator-(Fixed4 a, Real b) { return a - toFixed4(b); }
Fixed4 operator+(Real a, Fixed4 b) { return toFixed4(a) + b; }
Fixed4 operator-(Real a, Fixed4 b) { return toFixed4(a) - b; }
Real operator*(Fixed4 a, Real b) { return toReal(a) * b; }
Real operator*(Real a, Fixed4 b) { return a * toReal(b); }

Real operator/(Fixed4 a, Fixed4 b) { return toReal(a) / toReal(b); }
Real operator/(Fixed4 a, Real b) { return toReal(a) / b; }
Real operator/(Real a, Fixed4 b) { return a / toReal(b); }
Real operator/(Fixed4 a, int b) { return toReal(a) / Real(b); }
Real operator/(int a, Fixed4 b) { return Real(a) / toReal(b); }

Real toReal(Fixed4 v) { return Real(v.toDouble()); }

Fixed4 toFixed4(Real v)
{
    // Anything this large is out of range; it also keeps the text short.
    if (std::fabs(v.value()) >= 1e16)
        failStep();
    return decimalToFixed4(decimalFromFixedText(fixedText(v.value(), 4)));
}

Real sqrt(Real v)
{
    if (v.value() < 0.0)
        failStep();
    return checked(std::sqrt(v.value()));
}
Real sin(Real radians) { return checked(std::sin(radians.value())); }
Real cos(Real radians) { return checked(std::cos(radians.value())); }
Real tan(Real radians) { return checked(std::tan(radians.value())); }
Real atan(Real v) { return checked(std::atan(v.value())); }
Real pi() { return Real(4.0 * std::atan(1.0)); }

// ---- rounding --------------------------------------------------------------

Fixed4 roundEven(Fixed4 v, int decimals)
{
    if (decimals >= 4)
        return v;
    Wide unit = 1;
    for (int i = decimals; i < 4; ++i)
        unit *= 10;
    return checkedCount(divideHalfEven(v.count(), unit) * unit);
}

Real roundEven(Real v, int decimals) { return Real(parseDouble(fixedText(v.value(), decimals))); }

// ---- field texts -----------------------------------------------------------

Real readNumber(const QString& text, const QLocale& locale)
{
    return Real(decimalToDouble(parseDecimal(text, locale)));
}

Fixed4 readFixed4(const QString& text, const QLocale& locale) { return decimalToFixed4(parseDecimal(text, locale)); }

QString showNumber(Real v, const QLocale& locale)
{
    if (v.value() == 0.0)
        return QStringLiteral("0");
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v.value(), std::chars_format::scientific, 14);
    const std::string text(buffer, result.ptr);  // [-]d.dddddddddddddde[+-]xx
    const bool negative = text[0] == '-';
    const auto ePos = text.find('e');
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < ePos; ++i)
        if (text[i] != '.')
            digits.push_back(text[i]);
    const int exponent = std::stoi(text.substr(ePos + 1));
    // Next to the largest double, rounding up to 15 digits would write a
    // number beyond every double; those round down instead, so that the text
    // reads back.
    static const std::string largest = [] {
        char b[64];
        const auto r =
            std::to_chars(b, b + sizeof b, std::numeric_limits<double>::max(), std::chars_format::scientific, 30);
        std::string all(b, r.ptr);
        return all.substr(0, 1) + all.substr(2, 14);  // its first 15 digits, cut off
    }();
    if (exponent == 308 && digits > largest)
        digits = largest;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    const QString point = locale.decimalPoint();
    QString out = negative ? locale.negativeSign() : QString();
    if (exponent >= -4 && exponent <= 14) {
        std::string whole;
        std::string fraction;
        if (exponent >= 0) {
            whole = digits.substr(0, std::min<std::size_t>(digits.size(), std::size_t(exponent) + 1));
            whole.append(std::size_t(exponent) + 1 - whole.size(), '0');
            if (digits.size() > std::size_t(exponent) + 1)
                fraction = digits.substr(std::size_t(exponent) + 1);
        } else {
            whole = "0";
            fraction = std::string(std::size_t(-exponent - 1), '0') + digits;
        }
        out += QString::fromStdString(whole);
        if (!fraction.empty())
            out += point + QString::fromStdString(fraction);
    } else {
        out += QChar(digits[0]);
        if (digits.size() > 1)
            out += point + QString::fromStdString(digits.substr(1));
        out += exponent < 0 ? QStringLiteral("E-") : QStringLiteral("E+");
        out += QStringLiteral("%1").arg(std::abs(exponent), 2, 10, QLatin1Char('0'));
    }
    return out;
}

QString showFixed4(Fixed4 v, const QLocale& locale)
{
    const Wide c = v.count();
    const Wide magnitude = c < 0 ? -c : c;
    const Wide whole = magnitude / kScale;
    int fraction = int(magnitude % kScale);
    std::string wholeText;
    Wide w = whole;
    do {
        wholeText.insert(wholeText.begin(), char('0' + int(w % 10)));
        w /= 10;
    } while (w > 0);
    QString out = c < 0 ? locale.negativeSign() : QString();
    out += QString::fromStdString(wholeText);
    if (fraction != 0) {
        QString decimals = QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
        while (decimals.endsWith(QLatin1Char('0')))
            decimals.chop(1);
        out += locale.decimalPoint() + decimals;
    }
    return out;
}
