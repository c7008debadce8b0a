// Writes small Microsoft Jet database files (the format of Access 97 and of
// Access 2000 to 2003) for the tests of the import: one user table with its
// rows, and the catalogue a reader needs to find it. No indexes, no long
// values; every value of a row fits on one page.
//
// The layout follows the public notes of the mdbtools project on the format:
// page 0 the database header, page 1 the usage maps of the catalogue, page 2
// the catalogue table MSysObjects with its rows on page 3, page 4 the user
// table, page 5 its usage maps (the map of its free pages first, then the map
// of its pages) and its rows from page 6 on.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <vector>

namespace jetwriter {

enum class Version { Jet3, Jet4 };

// The column types this writer knows, by their codes in the file.
enum class Type : unsigned char {
    Byte = 0x02,
    Integer = 0x03,   // 16 bits
    Long = 0x04,      // 32 bits
    Currency = 0x05,  // 64-bit count of ten-thousandths
    Single = 0x06,
    Double = 0x07,
    Text = 0x0a,
    LongBinary = 0x0b,  // only ever null here: the catalogue's property column
};

struct Column {
    QString name;
    Type type;
};

// A value of a row: a null QVariant is a null value; Currency takes the count
// of ten-thousandths (qlonglong), Text a QString, the others a number. The
// table's definition declares as many rows as it holds, or `declaredRows`
// when that is set (a damaged file's).
struct Table {
    QString name;
    std::vector<Column> columns;
    std::vector<std::vector<QVariant>> rows;
    int declaredRows = -1;
};

QByteArray write(Version version, const Table& table);

// The pages of the user table: its definition, its usage maps, its first
// page of rows; and the page size.
constexpr int kTablePage = 4;
constexpr int kTableMapPage = 5;
constexpr int kFirstDataPage = 6;
int pageSize(Version version);

}  // namespace jetwriter

Q_DECLARE_METATYPE(jetwriter::Version)
Q_DECLARE_METATYPE(jetwriter::Table)
