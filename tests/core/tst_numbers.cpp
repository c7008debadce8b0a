// The number rules: conversions between field texts and numbers, the
// Fixed4 type, rounding half to even, and faults that fail a step.
#include "core/numbers.h"
#include "core/steps.h"
#include "support/numberkit.h"

#include <QRandomGenerator>
#include <QTest>
#include <charconv>
#include <cmath>
#include <limits>

namespace {
// Italian writes the decimal sign as a comma and English as a point, so the same text can be valid
// under one and a fault under the other: "12.5" reads as 12.5 with kEnglish and must fail with
// kItalian.
const QLocale kItalian(QLocale::Italian, QLocale::Italy);
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// Builds a Fixed4 from its raw count of ten-thousandths, so f4(5000) is 0.5 and f4(1) is 0.0001.
// Fixed4(4) in the arithmetic tests is the whole number 4 instead.
Fixed4 f4(std::int64_t count) { return Fixed4::fromCount(count); }

}  // namespace

using testkit::fails;

// Qt Test runs the private slots; a slot ending in _data fills the table for the slot of the same
// name, which then runs once per row. Several slots share their name with the free function they
// test, so calls to those functions need the leading ::, or the name would resolve to the slot
// itself.
class NumberRules : public QObject {
    Q_OBJECT
private slots:
    void readNumber_data();
    void readNumber();
    void readNumberFails_data();
    void readNumberFails();
    void readNumberRange_data();
    void readNumberRange();
    void largestDoublesReadBack_data();
    void largestDoublesReadBack();
    void readFixed4_data();
    void readFixed4();
    void toFixed4_data();
    void toFixed4();
    void roundEvenDouble_data();
    void roundEvenDouble();
    void roundEvenFixed4_data();
    void roundEvenFixed4();
    void showNumber_data();
    void showNumber();
    void showFixed4_data();
    void showFixed4();
    void fixed4Arithmetic();
    void fixed4Overflow();
    void doubleFaults();
    void mixedArithmetic();
    void roundTripRandom();
    void fixed4ProductMatchesExactArithmetic();
    void stepRule();
};

void NumberRules::readNumber_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("italian");
    QTest::addColumn<double>("value");
    QTest::newRow("comma decimals") << "12,50" << true << 12.5;
    QTest::newRow("zero") << "0" << true << 0.0;
    QTest::newRow("blanks around") << "  48,3 " << true << 48.3;
    QTest::newRow("minus") << "-5" << true << -5.0;
    QTest::newRow("plus") << "+7" << true << 7.0;
    QTest::newRow("no integer part") << ",5" << true << 0.5;
    QTest::newRow("exponent form") << "1E-05" << true << 1e-05;
    QTest::newRow("exponent with decimals") << "-2,25E-07" << true << -2.25e-07;
    QTest::newRow("english point") << "12.5" << false << 12.5;
    // More digits than a double can hold are accepted and rounded, not refused as too long.
    QTest::newRow("many digits") << "0,1000000000000000055511151231257827" << true << 0.1;
    // clang-format on
}

void NumberRules::readNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, italian);
    QFETCH(double, value);
    // QCOMPARE on doubles allows a relative difference of about 1 in 10^12, so these rows check
    // the parsing rules, not the last bit of the result.
    QCOMPARE(::readNumber(text, italian ? kItalian : kEnglish).value(), value);
}

void NumberRules::readNumberFails_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks") << "   ";
    QTest::newRow("letters") << "abc";
    QTest::newRow("trailing letters") << "12mm";
    QTest::newRow("point under Italian settings") << "12.5";
    // A grouping point is refused even where Italian usage would allow it. Dropping it silently
    // would turn a mistyped "12.5" into 125.
    QTest::newRow("digit grouping") << "1.000,5";
    QTest::newRow("two separators") << "1,2,3";
    QTest::newRow("sign only") << "-";
    QTest::newRow("separator only") << ",";
    QTest::newRow("exponent without digits") << "1E";
    QTest::newRow("beyond the double range") << "1E400";
    // clang-format on
}

void NumberRules::readNumberFails()
{
    QFETCH(QString, text);
    // Both readers must refuse the same texts, so each row is tried on the two of them.
    QVERIFY(fails([&] { ::readNumber(text, kItalian); }));
    QVERIFY(fails([&] { ::readFixed4(text, kItalian); }));
}

// The edges of the double range, in both signs, written in every way a
// field may hold them: a value beyond the largest double fails, one that
// still rounds to a double reads as that double, and one below the smallest
// reads as zero. "fails" leaves value unused.
void NumberRules::readNumberRange_data()
{
    const QString zeros400(400, QLatin1Char('0'));
    const QString zeros308(308, QLatin1Char('0'));
    const double max = std::numeric_limits<double>::max();
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<double>("value");
    // Each row is added twice, plain and with a minus; s carries the same sign into the expected
    // value, and the "minus, " prefix keeps the row names distinct.
    for (const QString& sign : {QString(), QStringLiteral("-")}) {
        const double s = sign.isEmpty() ? 1.0 : -1.0;
        // Returns the new row by reference so that the caller can stream its cells, which must
        // follow the column order: text, fails, value.
        const auto row = [&](const char* name) -> QTestData& {
            return QTest::addRow("%s%s", sign.isEmpty() ? "" : "minus, ", name);
        };
        row("401 digits with decimals") << sign + "1" + zeros400 + ",5" << true << 0.0;
        row("401 digits") << sign + "1" + zeros400 << true << 0.0;
        // The range ends near 1.797E308, so a 1 followed by 309 zeros is out while the next row, a
        // 1 followed by 308 zeros, still fits.
        row("310 digits") << sign + "1" + zeros308 + "0" << true << 0.0;
        row("309 digits") << sign + "1" + zeros308 << false << s * 1e308;
        row("1E309") << sign + "1E309" << true << 0.0;
        // Neither half shows the overflow alone: 0,0000018 is small, but with the exponent it
        // makes 1.8E309.
        row("decimals and exponent beyond") << sign + "0,0000018E+315" << true << 0.0;
        // This exponent does not fit a 64-bit integer, so the reader must cope with the exponent
        // itself overflowing.
        row("huge exponent") << sign + "1E99999999999999999999" << true << 0.0;
        // Doubles round to the largest one up to the midpoint between it and 2^1024, about
        // 1.7976931348623158079E308. This text lies just above that point and fails; the next row
        // lies just below it, though above the largest double, and is accepted.
        row("just past the rounding to the largest") << sign + "1,797693134862315808E+308" << true << 0.0;
        row("rounds to the largest") << sign + "1,7976931348623158E+308" << false << s * max;
        row("largest in full") << sign + QString::fromStdString([] {
                                      char b[400];
                                      // Writes all 309 digits, which the 400 bytes hold. to_chars
                                      // adds no terminating zero, so the string is built from the
                                      // end pointer it returns.
                                      const auto r = std::to_chars(b, b + sizeof b, std::numeric_limits<double>::max(),
                                                                   std::chars_format::fixed, 0);
                                      return std::string(b, r.ptr);
                                  }())
                               << false << s * max;
        row("308 zeros and decimals") << sign + "1" + zeros308.left(307) + ",25" << false << s * 1e307;
        // The digits alone stand for 1E-401, which no double can hold; only together with the
        // exponent do they give 1E-101. Converting the digits first and scaling afterwards would
        // lose the value to zero.
        row("long fraction far below") << sign + "0," + zeros400 + "1E+300" << false << s * 1e-101;
        // Underflow is not a fault, and the sign survives it: the minus row expects -0.0.
        row("below the smallest") << sign + "1E-400" << false << s * 0.0;
        // The first nonzero digit is at decimal place 401, so 5E-401 times 1E400 gives 0.5.
        row("many zeros then a digit, exponent up") << sign + "0," + zeros400 + "5E+400" << false << s * 0.5;
    }
}

void NumberRules::readNumberRange()
{
    QFETCH(QString, text);
    QFETCH(bool, fails);
    QFETCH(double, value);
    // The fetched bool hides the helper of the same name, hence ::fails below. Rows that are
    // accepted check readNumber only.
    if (fails) {
        QVERIFY(::fails([&] { ::readNumber(text, kItalian); }));
        QVERIFY(::fails([&] { ::readFixed4(text, kItalian); }));
        return;
    }
    const double read = ::readNumber(text, kItalian).value();
    QCOMPARE(read, value);
    // QCOMPARE takes 0.0 and -0.0 as equal, so the sign needs its own check.
    QCOMPARE(std::signbit(read), std::signbit(value));
}

// The largest doubles and their neighbours, in both signs: what showNumber
// writes reads back without failing, within the last of its 15 digits.
void NumberRules::largestDoublesReadBack_data()
{
    QTest::addColumn<double>("value");
    // Rounded to 15 digits, the largest double and the three below it would become
    // 1,79769313486232E+308, which is past the range and could not be read back. From i = 4 on,
    // the rounding goes down to 1,79769313486231E+308, which fits. Walking 40 neighbours covers
    // both sides of that change.
    double v = std::numeric_limits<double>::max();
    for (int i = 0; i < 40; ++i, v = std::nextafter(v, 0.0)) {
        QTest::addRow("largest - %d ulp", i) << v;
        QTest::addRow("-(largest - %d ulp)", i) << -v;
    }
    QTest::newRow("1E308") << 1e308;
    // At this size the tolerance used by the test underflows to zero, so the value must come back
    // exactly.
    QTest::newRow("smallest") << std::numeric_limits<double>::denorm_min();
    QTest::newRow("smallest normal") << -std::numeric_limits<double>::min();
}

void NumberRules::largestDoublesReadBack()
{
    QFETCH(double, value);
    for (const QLocale& locale : {kItalian, kEnglish}) {
        const QString text = ::showNumber(Real(value), locale);
        double read = 0;
        // The lambda stores its result through the captured reference, so one call both checks for
        // a fault and delivers the number. The text is printed if the check fails.
        QVERIFY2(!fails([&] { read = ::readNumber(text, locale).value(); }), qPrintable(text));
        // Rounding to 15 digits moves a value by at most 5 parts in 10^15, so 1e-14 leaves room
        // for that but not for a wrong digit further up.
        QVERIFY2(std::fabs(read - value) <= std::fabs(value) * 1e-14, qPrintable(text));
        QCOMPARE(std::signbit(read), std::signbit(value));
    }
}

void NumberRules::readFixed4_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("count");
    QTest::newRow("plain") << "500" << qint64(5000000);
    QTest::newRow("decimals") << "12,3456" << qint64(123456);
    // 0,03125 is 312.5 counts, halfway, so it goes to the even 312; the next row is 937.5 counts
    // and goes up to 938.
    QTest::newRow("tie to even, down") << "0,03125" << qint64(312);
    QTest::newRow("tie to even, up") << "0,09375" << qint64(938);
    QTest::newRow("negative tie") << "-0,03125" << qint64(-312);
    // 312.50001 counts is no longer a tie, so digits far beyond the fourth decimal must still
    // influence the rounding.
    QTest::newRow("just above a tie") << "0,031250001" << qint64(313);
    // 2.00005 is not exact in binary; read as decimal it is a tie.
    QTest::newRow("decimal tie, not through a double") << "2,00005" << qint64(20000);
    QTest::newRow("exponent") << "1,5E+3" << qint64(15000000);
    // The limits of a 64-bit count divided by 10000. Their 19 digits exceed what a double holds
    // exactly, so a reader going through a double would miss the last counts.
    QTest::newRow("largest") << "922337203685477,5807" << std::numeric_limits<qint64>::max();
    QTest::newRow("smallest") << "-922337203685477,5808" << std::numeric_limits<qint64>::min();
    // clang-format on
}

void NumberRules::readFixed4()
{
    QFETCH(QString, text);
    QFETCH(qint64, count);
    QCOMPARE(::readFixed4(text, kItalian).count(), count);
}

void NumberRules::toFixed4_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("count");
    // 0.03125 is 1/32 and 0.09375 is 3/32, both exact in binary, so these doubles are true ties. A
    // decimal such as 2.00005 would not be one here.
    QTest::newRow("exact tie goes to even") << 0.03125 << qint64(312);
    QTest::newRow("exact tie goes up to even") << 0.09375 << qint64(938);
    QTest::newRow("negative tie") << -0.03125 << qint64(-312);
    QTest::newRow("ordinary") << 539.53684 << qint64(5395368);
    QTest::newRow("zero") << 0.0 << qint64(0);
    // clang-format on
}

void NumberRules::toFixed4()
{
    QFETCH(double, value);
    QFETCH(qint64, count);
    QCOMPARE(::toFixed4(Real(value)).count(), count);
}

void NumberRules::roundEvenDouble_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("rounded");
    QTest::newRow("2.5") << 2.5 << 0 << 2.0;
    QTest::newRow("3.5") << 3.5 << 0 << 4.0;
    QTest::newRow("-2.5") << -2.5 << 0 << -2.0;
    // 0.125 is exact in binary, so at two decimals it is a real tie between 0.12 and 0.13, and the
    // even digit wins.
    QTest::newRow("0.125") << 0.125 << 2 << 0.12;
    QTest::newRow("8.5 steps") << 8.5 << 0 << 8.0;
    QTest::newRow("two decimals") << 13.0011 << 2 << 13.0;
    QTest::newRow("one decimal") << 14.6429 << 1 << 14.6;
    // clang-format on
}

void NumberRules::roundEvenDouble()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(double, rounded);
    QCOMPARE(::roundEven(Real(value), decimals).value(), rounded);
}

void NumberRules::roundEvenFixed4_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<qint64>("count");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<qint64>("rounded");
    // At one decimal a step is 1000 counts: 123500 is 123.5 steps and rounds to 124, while 122500
    // is 122.5 steps and rounds to 122.
    QTest::newRow("12.35 up to even") << qint64(123500) << 1 << qint64(124000);
    QTest::newRow("12.25 down to even") << qint64(122500) << 1 << qint64(122000);
    QTest::newRow("52.65 to 52.6") << qint64(526500) << 1 << qint64(526000);
    QTest::newRow("negative tie") << qint64(-122500) << 1 << qint64(-122000);
    QTest::newRow("above half") << qint64(122501) << 1 << qint64(123000);
    // With no decimals a step is 10000 counts, so 2.5 becomes 2.
    QTest::newRow("whole") << qint64(25000) << 0 << qint64(20000);
    QTest::newRow("four decimals unchanged") << qint64(123457) << 4 << qint64(123457);
    // clang-format on
}

void NumberRules::roundEvenFixed4()
{
    QFETCH(qint64, count);
    QFETCH(int, decimals);
    QFETCH(qint64, rounded);
    QCOMPARE(::roundEven(f4(count), decimals).count(), rounded);
}

void NumberRules::showNumber_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("italian");
    QTest::addColumn<QString>("english");
    QTest::newRow("zero") << 0.0 << "0" << "0";
    QTest::newRow("decimals") << 12.5 << "12,5" << "12.5";
    // The sum is 0.30000000000000004 as a double; showing 15 significant digits hides the excess.
    QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << "0,3" << "0.3";
    QTest::newRow("1E-4 plain") << 0.0001 << "0,0001" << "0.0001";
    // Plain notation ends between 1E-4 and 1E-5 at the small end, and at 1E15, the first whole
    // number with sixteen digits, at the large end. The exponent has at least two digits.
    QTest::newRow("1E-5 exponent") << 0.00001 << "1E-05" << "1E-05";
    QTest::newRow("fifteen nines") << 1e15 - 1 << "999999999999999" << "999999999999999";
    QTest::newRow("1E15") << 1e15 << "1E+15" << "1E+15";
    QTest::newRow("sixteen digits rounded") << 1234567890123456.0 << "1,23456789012346E+15" << "1.23456789012346E+15";
    QTest::newRow("large exponent") << 1.5e20 << "1,5E+20" << "1.5E+20";
    QTest::newRow("small negative") << -2.25e-7 << "-2,25E-07" << "-2.25E-07";
    QTest::newRow("pi") << 4 * std::atan(1.0) << "3,14159265358979" << "3.14159265358979";
    QTest::newRow("whole") << 545.0 << "545" << "545";
    QTest::newRow("negative") << -0.5 << "-0,5" << "-0.5";
    QTest::newRow("three-digit exponent") << 1e-300 << "1E-300" << "1E-300";
    // clang-format on
}

void NumberRules::showNumber()
{
    QFETCH(double, value);
    QFETCH(QString, italian);
    QFETCH(QString, english);
    QCOMPARE(::showNumber(Real(value), kItalian), italian);
    QCOMPARE(::showNumber(Real(value), kEnglish), english);
}

void NumberRules::showFixed4_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("one decimal") << qint64(123000) << "12,3";
    QTest::newRow("smallest step") << qint64(1) << "0,0001";
    QTest::newRow("negative") << qint64(-22500) << "-2,25";
    QTest::newRow("whole") << qint64(1000000) << "100";
    // The whole part of -5 / 10000 is 0 and carries no sign, so the minus must come from the count
    // itself.
    QTest::newRow("negative below one") << qint64(-5) << "-0,0005";
    QTest::newRow("zero") << qint64(0) << "0";
    // This count has no positive counterpart in qint64, so writing it by negating first would
    // overflow.
    QTest::newRow("smallest value") << std::numeric_limits<qint64>::min() << "-922337203685477,5808";
    // clang-format on
}

void NumberRules::showFixed4()
{
    QFETCH(qint64, count);
    QFETCH(QString, text);
    QCOMPARE(::showFixed4(f4(count), kItalian), text);
    // The same table is used in reverse: each text shown must read back to the exact count.
    QCOMPARE(::readFixed4(text, kItalian).count(), count);
}

void NumberRules::fixed4Arithmetic()
{
    // Products round half to even at four decimals.
    QCOMPARE((f4(5) * f4(5000)).count(), qint64(2));   // 0.0005 * 0.5 = 0.00025 -> 0.0002
    QCOMPARE((f4(15) * f4(5000)).count(), qint64(8));  // 0.0015 * 0.5 = 0.00075 -> 0.0008
    QCOMPARE((f4(-15) * f4(5000)).count(), qint64(-8));
    // 560 * 560 * 4 = 1254400, an intermediate well beyond a 32-bit count once scaled by 10000.
    QCOMPARE((Fixed4(4) * (f4(5600000) * f4(5600000))).count(), qint64(12544000000));
    QCOMPARE((90 - f4(744632)).count(), qint64(155368));
    QCOMPARE((f4(3000000) - 2 * f4(160714)).count(), qint64(2678572));
    QCOMPARE(f4(1).toDouble(), 0.0001);
}

void NumberRules::fixed4Overflow()
{
    const Fixed4 largest = f4(std::numeric_limits<qint64>::max());
    const Fixed4 smallest = f4(std::numeric_limits<qint64>::min());
    // One count past either end must be a fault, not a wrap to the other sign.
    QVERIFY(fails([&] { (void)(largest + f4(1)); }));
    QVERIFY(fails([&] { (void)(smallest - f4(1)); }));
    // Doubling is tried with a Fixed4 factor and with a plain int, since both forms must detect
    // the overflow.
    QVERIFY(fails([&] { (void)(largest * Fixed4(2)); }));
    QVERIFY(fails([&] { (void)(largest * 2); }));
    // 1e15 would need a count of 1e19, above the limit of about 9.22e18; 9e14, tried at the end,
    // needs 9e18 and fits.
    QVERIFY(fails([&] { (void)::toFixed4(Real(1e15)); }));
    QVERIFY(fails([&] { (void)::readFixed4(QStringLiteral("922337203685477,5808"), kItalian); }));
    QVERIFY(!fails([&] { (void)::toFixed4(Real(9e14)); }));
}

void NumberRules::doubleFaults()
{
    // Plain double arithmetic would carry on with infinity or NaN here; Real has to turn both into
    // a fault at the operation that produces them.
    QVERIFY(fails([] { (void)(Real(1) / Real(0)); }));
    QVERIFY(fails([] { (void)(Real(0) / Real(0)); }));
    QVERIFY(fails([] { (void)(f4(0) / f4(0)); }));
    QVERIFY(fails([] { (void)::sqrt(Real(-1)); }));
    QVERIFY(fails([] { (void)(Real(1e308) * Real(10)); }));
    // Building a Real from NaN is a fault already, before any arithmetic uses it.
    QVERIFY(fails([] { Real(std::numeric_limits<double>::quiet_NaN()); }));
    QCOMPARE(::sqrt(Real(0)).value(), 0.0);
}

void NumberRules::mixedArithmetic()
{
    // A double added to a Fixed4 is first rounded to four decimals.
    QCOMPARE((f4(10000) + Real(0.03125)).count(), qint64(10312));
    // 0.09375 becomes 938 counts before the subtraction, and 10000 - 938 = 9062.
    QCOMPARE((f4(10000) - Real(0.09375)).count(), qint64(9062));
    QCOMPARE((Real(0.03125) + f4(10000)).count(), qint64(10312));
    // A Fixed4 times a double is a double product, not rounded.
    QCOMPARE((f4(3) * Real(0.5)).value(), 0.00015);
    // pi times an angle held as a Fixed4, divided by 180, in double.
    const Real radians = (f4(155368) * ::pi()) / 180;
    QCOMPARE(radians.value(), 15.5368 * (4 * std::atan(1.0)) / 180);
}

// Every text that showNumber and showFixed4 write reads back to its value.
void NumberRules::roundTripRandom()
{
    // The fixed seed gives the same sequence on every run, so a failure can be repeated.
    QRandomGenerator random(20261215);
    for (int i = 0; i < 20000; ++i) {
        const double mantissa = random.generateDouble() * 2 - 1;
        // The upper bound is excluded, so exponents run from -30 to 29, covering both plain and
        // exponent notation.
        const int exponent = random.bounded(-30, 30);
        const double value = mantissa * std::pow(10.0, exponent);
        const QString text = ::showNumber(Real(value), kItalian);
        const double back = ::readNumber(text, kItalian).value();
        char expected[64];
        // showNumber keeps 15 significant digits, so the value read back may differ in its last
        // bits. "%.14e" prints one digit and 14 decimals, and comparing those texts checks exactly
        // the digits that were kept.
        std::snprintf(expected, sizeof expected, "%.14e", value);
        char got[64];
        std::snprintf(got, sizeof got, "%.14e", back);
        QVERIFY2(QByteArray(expected) == QByteArray(got), qPrintable(text));

        // Any 64-bit pattern is a valid count, negative ones included. Fixed4 texts lose nothing,
        // so unlike the doubles above the counts must match exactly.
        const auto count = qint64(random.generate64());
        QCOMPARE(::readFixed4(::showFixed4(f4(count), kItalian), kItalian).count(), count);
        QCOMPARE(::readFixed4(::showFixed4(f4(count), kEnglish), kEnglish).count(), count);
    }
}

// The Fixed4 product against long division on exact integers.
void NumberRules::fixed4ProductMatchesExactArithmetic()
{
    QRandomGenerator random(7);
    for (int i = 0; i < 20000; ++i) {
        // generate() gives 32 unsigned bits; taking off 2^31 centres them on zero so that both
        // signs occur.
        const qint64 a = qint64(random.generate()) - (1LL << 31);
        const qint64 b = random.bounded(-2000000, 2000000);
        const __int128 product = __int128(a) * b;
        __int128 q = product / 10000;
        __int128 r = product % 10000;
        // C++ division truncates toward zero, so a negative product leaves a negative remainder.
        // This moves q down to the floor and r into 0 to 9999, so one rounding rule serves both
        // signs. For -25000, q = -2 and r = -5000 become q = -3 and r = 5000.
        if (r < 0) {
            r += 10000;
            q -= 1;
        }
        // On a tie an odd q moves up to the even neighbour: -3 becomes -2, while -8 stays. The
        // test is != 0 because an odd negative q gives -1 for q % 2.
        if (r > 5000 || (r == 5000 && q % 2 != 0))
            q += 1;
        QCOMPARE((f4(a) * f4(b)).count(), qint64(q));
    }
}

void NumberRules::stepRule()
{
    Steps step;
    Real h;
    // The division faults before the assignment takes place, so h keeps its initial value. The
    // step reports the fault by returning false, and the code after it carries on.
    QVERIFY(!step([&] { h = Real(1) / ::readNumber(QStringLiteral("0"), kItalian); }));
    QCOMPARE(h.value(), 0.0);  // an intermediate no completed step has set is zero
    QVERIFY(step([&] { h = Real(2); }));
    QVERIFY(!step([&] { h = ::sqrt(Real(-4)); }));
    QCOMPARE(h.value(), 2.0);  // a failed step leaves the previous value
    // A test step that cannot be evaluated runs its guarded group.
    QVERIFY(step.test([&] { return ::readNumber(QString(), kItalian) > Real(0); }));
    // A condition that can be evaluated gives its own result, here false because -1 is not above
    // zero; that is not a failure.
    QVERIFY(!step.test([&] { return ::readNumber(QStringLiteral("-1"), kItalian) > Real(0); }));
    // The three are the division by zero, the root of -4 and the test on an empty text. Completed
    // steps do not reset the count.
    QCOMPARE(step.failures(), 3);
}

// Supplies a main without creating an application object. The .moc include below is needed because
// a class with Q_OBJECT is defined in this source file instead of a header.
QTEST_APPLESS_MAIN(NumberRules)
#include "tst_numbers.moc"
