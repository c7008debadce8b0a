/*
 * Compares rows, brings their values to one form and checks them against the limits of a
 * TableLayout. Values and columns are matched by position, so the functions that take a layout
 * first check that the counts agree. rowFault() and stationNameFault() answer the first fault as a
 * sentence for the operator and an empty string when there is none; limitwords holds the wording
 * for columns.
 */
#include "sync/table.h"

#include "storage/sqlitefile.h"

#include <QDateTime>
#include <QRegularExpression>
#include <cmath>

bool sameValue(const QVariant& a, const QVariant& b)
{
    // Null equals only null, so a missing value differs from 0 and from an empty text.
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    // Numbers are compared as doubles, so an integer 3 equals 3.0. A number beside a value that is
    // not one falls through to the comparison as text.
    if (isNumber(a) && isNumber(b))
        return a.toDouble() == b.toDouble();
    return a.toString() == b.toString();
}

bool sameValues(const QVariantList& a, const QVariantList& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (!sameValue(a[i], b[i]))
            return false;
    return true;
}

// Changes only the type of the values and checks no limits; that is rowFault()'s part. A wrong
// count, or a value in a Real column that is no number, gives nullopt for the whole row.
std::optional<QVariantList> normalizedValues(const TableLayout& layout, const QVariantList& values)
{
    if (values.size() != int(layout.columns.size()))
        return std::nullopt;
    QVariantList out;
    for (std::size_t c = 0; c < layout.columns.size(); ++c) {
        const QVariant& v = values[int(c)];
        const ValueType type = layout.columns[c].type;
        if (v.isNull()) {
            // A null keeps the type of its column, as the other values do, instead of becoming an
            // untyped one.
            out << (type == ValueType::Real ? QVariant(QMetaType::fromType<double>())
                                            : QVariant(QMetaType::fromType<QString>()));
            continue;
        }
        // Text and Time columns both become strings here; whether a time can be read is not
        // tested.
        if (type != ValueType::Real)
            out << v.toString();
        else if (isNumber(v))
            out << v.toDouble();
        else
            return std::nullopt;
    }
    return out;
}

namespace limitwords {

namespace {

QString quoted(const ColumnLayout& column) { return QStringLiteral("\"%1\"").arg(column.name); }

// A limit as the operator reads it: "0", "100000", "0,5".
QString shown(double v)
{
    // Up to 15 significant digits without trailing zeros: 0.5 is shown as "0,5" and 100000 as
    // "100000".
    QString text = QString::number(v, 'g', 15);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

}  // namespace

QString missing(const ColumnLayout& column) { return QStringLiteral("%1 manca").arg(quoted(column)); }
QString notANumber(const ColumnLayout& column) { return QStringLiteral("%1 non è un numero").arg(quoted(column)); }
QString notFinite(const ColumnLayout& column)
{
    return QStringLiteral("%1 non è un numero finito").arg(quoted(column));
}
QString outOfRange(const ColumnLayout& column)
{
    // Only the lower limit can be exclusive, so only it may carry the word: above 0 up to 100000
    // reads "da 0 escluso a 100000".
    return QStringLiteral("%1 fuori dai limiti (da %2%3 a %4)")
        .arg(quoted(column), shown(column.low), column.lowIncluded ? QString() : QStringLiteral(" escluso"),
             shown(column.high));
}
QString tooLong(const ColumnLayout& column)
{
    return QStringLiteral("%1 supera i %2 caratteri").arg(quoted(column)).arg(column.longest);
}
QString controlCharacter(const ColumnLayout& column)
{
    return QStringLiteral("%1 contiene caratteri di controllo").arg(quoted(column));
}
QString unreadableTime(const ColumnLayout& column)
{
    return QStringLiteral("%1 non è un'ora leggibile").arg(quoted(column));
}

}  // namespace limitwords

bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Covers the codes below 0x20, tab and line break among them, and 0x7f to 0x9f; a space,
        // 0x20, passes.
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
            return true;
    }
    return false;
}

namespace {

// The one form the journal writes and the server keeps: "2026-03-14T09:26:53Z".
bool readableTime(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$"));
    // The pattern fixes the shape and the parse rejects dates that do not exist:
    // "2026-02-30T10:00:00Z" matches the one and fails the other.
    return form.match(text).hasMatch() && QDateTime::fromString(text, Qt::ISODate).isValid();
}

QString textFault(const ColumnLayout& column, const QString& text)
{
    // size() counts UTF-16 units, so a character outside the basic plane, such as an emoji, counts
    // as two.
    if (text.size() > column.longest)
        return limitwords::tooLong(column);
    if (hasControlCharacter(text))
        return limitwords::controlCharacter(column);
    return {};
}

}  // namespace

QString rowFault(const TableLayout& layout, const QVariantList& values)
{
    if (values.size() != int(layout.columns.size()))
        return QStringLiteral("la riga non ha le colonne della tabella \"%1\"").arg(layout.server);
    for (std::size_t c = 0; c < layout.columns.size(); ++c) {
        const ColumnLayout& column = layout.columns[c];
        const QVariant& v = values[int(c)];
        // A null in a column that is not required is valid and skips the checks by type.
        if (v.isNull()) {
            if (column.required)
                return limitwords::missing(column);
            continue;
        }
        switch (column.type) {
        case ValueType::Real: {
            if (!isNumber(v))
                return limitwords::notANumber(column);
            const double d = v.toDouble();
            // Tested before the range so that infinities and NaN get their own message and not the
            // one about limits.
            if (!std::isfinite(d))
                return limitwords::notFinite(column);
            // The upper limit is always included. With low 0 excluded and high 10, 0 fails while
            // 0.001 and 10 pass.
            if (!((column.lowIncluded ? d >= column.low : d > column.low) && d <= column.high))
                return limitwords::outOfRange(column);
            break;
        }
        case ValueType::Text:
            if (const QString fault = textFault(column, v.toString()); !fault.isEmpty())
                return fault;
            break;
        case ValueType::Time:
            if (!readableTime(v.toString()))
                return limitwords::unreadableTime(column);
            break;
        }
    }
    return {};
}

QString stationNameFault(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("il nome della stazione è vuoto");
    // A name of exactly 100 units passes, one of 101 does not.
    if (name.size() > 100)
        return QStringLiteral("il nome della stazione supera i 100 caratteri");
    if (hasControlCharacter(name))
        return QStringLiteral("il nome della stazione contiene caratteri di controllo");
    return {};
}
