/*
 * Builds a small Jet 3 or Jet 4 database in memory, holding one user table and the catalogue that
 * leads to it. write() encodes the rows first, since their number of pages decides the usage maps,
 * and then appends whole pages in a fixed order. A page's number is simply its position in the
 * file, so the page constants and that order must agree. Definitions point to usage maps, the maps
 * mark data pages, and the data pages point back to their definition. Layout carries the version's
 * differences through all the helpers.
 */
#include "jetwriter.h"

#include <QtEndian>
#include <cstring>
#include <stdexcept>

namespace jetwriter {
namespace {

// These numbers follow from the order in which write() appends: the header is page 0, then come
// the catalogue's map, definition and data.
constexpr int kCatalogMapPage = 1;
constexpr int kCatalogPage = 2;
constexpr int kCatalogDataPage = 3;

// Catalogue ids of the container of all tables and of its parent.
constexpr qint32 kTablesContainer = 0x0F000001;
constexpr qint32 kRootContainer = 0x0F000000;
constexpr qint32 kSystemFlags = qint32(0x80000002u);

// Little-endian writes into a growing byte array.
class Bytes {
public:
    // Higher bits are dropped without an error, so a caller must make sure that the value fits.
    void u8(int v) { data_.append(char(v & 0xff)); }
    // The low byte goes first: 0x0409 becomes 09 04.
    void u16(int v)
    {
        u8(v);
        u8(v >> 8);
    }
    void u32(quint32 v)
    {
        u16(int(v & 0xffff));
        u16(int(v >> 16));
    }
    void u64(quint64 v)
    {
        u32(quint32(v));
        u32(quint32(v >> 32));
    }
    void raw(const QByteArray& b) { data_.append(b); }
    void zeros(int n) { data_.append(QByteArray(n, '\0')); }
    int size() const { return int(data_.size()); }
    const QByteArray& data() const { return data_; }

private:
    QByteArray data_;
};

// Overwrites bytes that are already there, unlike Bytes, which appends; both bytes must lie within
// the page.
void put16(QByteArray& page, int offset, int v)
{
    page[offset] = char(v & 0xff);
    page[offset + 1] = char((v >> 8) & 0xff);
}

void put32(QByteArray& page, int offset, quint32 v)
{
    put16(page, offset, int(v & 0xffff));
    put16(page, offset + 2, int(v >> 16));
}

// Rows and definitions both sort their columns by this test, which keeps the offsets in the
// definition true for the rows.
bool isFixed(Type t) { return t != Type::Text && t != Type::LongBinary; }

int fixedLength(Type t)
{
    switch (t) {
    case Type::Byte:
        return 1;
    case Type::Integer:
        return 2;
    case Type::Long:
    case Type::Single:
        return 4;
    case Type::Currency:
    case Type::Double:
        return 8;
    case Type::Text:
    case Type::LongBinary:
        return 0;
    }
    return 0;
}

// Text as the version stores it: Jet 3 in the Windows code page (Latin-1
// covers what the tests write), Jet 4 as UCS-2 without compression.
QByteArray encodeText(Version version, const QString& text)
{
    if (version == Version::Jet3)
        return text.toLatin1();
    QByteArray out;
    // Each UTF-16 unit gives two bytes, low one first: "A" becomes 41 00.
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xff));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

QByteArray encodeFixed(Type type, const QVariant& value)
{
    Bytes b;
    switch (type) {
    case Type::Byte:
        b.u8(value.toInt());
        break;
    case Type::Integer:
        b.u16(value.toInt());
        break;
    case Type::Long:
        b.u32(quint32(value.toInt()));
        break;
    // The value is stored as the 64-bit integer it is given as; any scaling is up to the caller.
    case Type::Currency:
        b.u64(quint64(value.toLongLong()));
        break;
    case Type::Single: {
        const float f = value.toFloat();
        quint32 bits;
        // The bits are copied, not the number converted: 1.0 gives 0x3f800000, written as 00 00 80
        // 3f.
        std::memcpy(&bits, &f, 4);
        b.u32(bits);
        break;
    }
    case Type::Double: {
        const double d = value.toDouble();
        quint64 bits;
        std::memcpy(&bits, &d, 8);
        b.u64(bits);
        break;
    }
    case Type::Text:
    case Type::LongBinary:
        break;
    }
    return b.data();
}

struct Layout {
    Version version;
    int pageSize;
    bool jet4;
};

// One row: column count, fixed values, variable values, then from the end
// the null mask, the count of variable columns, their offsets (the first
// nearest the end) and the end of the variable data.
QByteArray encodeRow(const Layout& l, const std::vector<Column>& columns, const std::vector<QVariant>& values)
{
    const int count = int(columns.size());
    int varCount = 0;
    for (const Column& c : columns)
        varCount += isFixed(c.type) ? 0 : 1;

    Bytes row;
    l.jet4 ? row.u16(count) : row.u8(count);
    // One bit per column, rounded up to whole bytes: 8 columns take one byte, 9 take two. A set
    // bit means that a value is present.
    QByteArray mask((count + 7) / 8, '\0');
    for (int i = 0; i < count; ++i) {
        // A row may have fewer values than there are columns; the missing ones at the end count as
        // null.
        const bool present = i < int(values.size()) && !values[i].isNull();
        if (present)
            mask[i / 8] = char(mask[i / 8] | (1 << (i % 8)));
        // Fixed columns keep their place whether null or not.
        if (isFixed(columns[i].type))
            row.raw(present ? encodeFixed(columns[i].type, values[i]) : QByteArray(fixedLength(columns[i].type), '\0'));
    }
    // Offsets count from the start of the row, including the column count. A null column gets the
    // offset at which the next one starts, and so has no length.
    std::vector<int> offsets;
    for (int i = 0; i < count; ++i) {
        if (isFixed(columns[i].type))
            continue;
        offsets.push_back(row.size());
        if (i < int(values.size()) && !values[i].isNull() && columns[i].type == Type::Text)
            row.raw(encodeText(l.version, values[i].toString()));
    }
    if (varCount > 0) {
        const int end = row.size();
        auto entry = [&](int v) { l.jet4 ? row.u16(v) : row.u8(v); };
        // Example for Jet 4 with a Double and the text "ab": count 2 bytes, number 8, text at 10
        // to 14. Then follow 14, 10 and the count 1 in two bytes each, and the mask 0x03, which
        // makes 21 bytes.
        entry(end);
        for (int i = varCount - 1; i >= 0; --i)
            entry(offsets[i]);
        entry(varCount);
    }
    row.raw(mask);
    // Jet 3 keeps these offsets in single bytes, which would wrap round in a longer row.
    if (!l.jet4 && row.size() > 255)
        throw std::runtime_error("a Jet 3 row of this writer must stay under 256 bytes");
    return row.data();
}

QByteArray emptyPage(const Layout& l) { return QByteArray(l.pageSize, '\0'); }

// A data page of the table whose definition is on tdefPage, rows from the end.
QByteArray dataPage(const Layout& l, int tdefPage, const std::vector<QByteArray>& rows)
{
    QByteArray page = emptyPage(l);
    page[0] = 0x01;
    page[1] = 0x01;
    put32(page, 4, quint32(tdefPage));
    const int countAt = l.jet4 ? 12 : 8;
    put16(page, countAt, int(rows.size()));
    int end = l.pageSize;
    int used = countAt + 2;
    // Rows grow down from the page's end while their two-byte offsets grow up from the header. Two
    // 21-byte rows on a Jet 4 page start at 4075 and 4054, and 4036 bytes stay free.
    for (size_t i = 0; i < rows.size(); ++i) {
        const int start = end - int(rows[i].size());
        std::memcpy(page.data() + start, rows[i].constData(), size_t(rows[i].size()));
        put16(page, countAt + 2 + 2 * int(i), start);
        used += 2 + int(rows[i].size());
        end = start;
    }
    put16(page, 2, l.pageSize - used);
    return page;
}

// Rows spread over as many data pages as they need.
std::vector<std::vector<QByteArray>> fillPages(const Layout& l, const std::vector<QByteArray>& rows)
{
    // There is one page from the start, so a table without rows still gets an empty data page.
    std::vector<std::vector<QByteArray>> pages(1);
    // What the header and row count of dataPage() leave over. Each row costs its size plus two
    // bytes for its offset, so a Jet 4 page with 4082 bytes takes 177 rows of 21 bytes.
    int free = l.pageSize - (l.jet4 ? 14 : 10);
    for (const QByteArray& r : rows) {
        if (int(r.size()) + 2 > free) {
            pages.emplace_back();
            free = l.pageSize - (l.jet4 ? 14 : 10);
        }
        pages.back().push_back(r);
        free -= int(r.size()) + 2;
    }
    return pages;
}

// A table definition page: the definition block, the columns, their names.
QByteArray definitionPage(const Layout& l, bool system, const std::vector<Column>& columns, int rowCount, int mapPage,
                          int usedMapRow, int freeMapRow)
{
    // Fields have their place only through the order of these calls; one added or left out shifts
    // everything after it.
    Bytes d;
    const int count = int(columns.size());
    int varCount = 0;
    for (const Column& c : columns)
        varCount += isFixed(c.type) ? 0 : 1;

    d.u8(0x02);
    d.u8(0x01);
    d.u16(0);  // free space, set below
    d.u32(0);  // no next definition page
    d.u32(0);  // definition length, set below
    if (l.jet4)
        d.u32(0);
    d.u32(quint32(rowCount));
    d.u32(0);  // next autonumber
    if (l.jet4) {
        d.u8(0);
        d.zeros(3);
        d.u32(0);
        d.zeros(8);
    }
    d.u8(system ? 0x53 : 0x4e);
    d.u16(count);  // max columns
    d.u16(varCount);
    d.u16(count);
    d.u32(0);  // logical indexes
    d.u32(0);  // real indexes
    // A pointer to a map holds the page number above the low byte and the row in it: page 1, row 1
    // is 0x101.
    d.u32(quint32(mapPage << 8 | usedMapRow));
    d.u32(quint32(mapPage << 8 | freeMapRow));

    // Fixed offsets count from the first value, after the row's column count: a Double followed by
    // a Long gives 0 and 8. encodeRow() writes fixed values in this same order.
    int fixedOffset = 0;
    int varIndex = 0;
    for (int i = 0; i < count; ++i) {
        const Type t = columns[i].type;
        const bool fixed = isFixed(t);
        // Text may have 255 characters, which is 510 bytes in Jet 4.
        const int length = fixed ? fixedLength(t) : t == Type::LongBinary ? 0 : (l.jet4 ? 2 * 255 : 255);
        d.u8(int(t));
        if (l.jet4)
            d.u32(0);
        d.u16(i);                     // column number
        d.u16(fixed ? 0 : varIndex);  // place among the variable columns
        d.u16(i);                     // column id
        if (l.jet4) {
            d.u16(fixed ? 0 : 0x409);  // sort order of text
            d.u16(0);
            d.u8(fixed ? 0x03 : 0x02);  // fixed length, updatable
            d.u8(0);
            d.u32(0);
        } else {
            d.u16(0);
            d.u16(fixed ? 0 : 0x409);
            d.u16(fixed ? 0 : 0x4e4);  // code page 1252 of text
            d.u8(fixed ? 0x03 : 0x02);
        }
        d.u16(fixed ? fixedOffset : 0);
        d.u16(length);
        if (fixed)
            fixedOffset += length;
        else
            ++varIndex;
    }
    for (const Column& c : columns) {
        const QByteArray name = encodeText(l.version, c.name);
        // The length is in bytes, not characters: "Id" gives 4 in Jet 4 and 2 in Jet 3.
        l.jet4 ? d.u16(int(name.size())) : d.u8(int(name.size()));
        d.raw(name);
    }
    d.u16(0xffff);  // no variable-column usage maps

    QByteArray page = emptyPage(l);
    if (d.size() > l.pageSize)
        throw std::runtime_error("table definition larger than a page");
    std::memcpy(page.data(), d.data().constData(), size_t(d.size()));
    if (l.jet4)
        put16(page, 2, l.pageSize - d.size());
    else {
        page[2] = 'V';
        page[3] = 'C';
    }
    // The length leaves out the first 8 bytes of the page. It is set last because the size is
    // known only once the names are in.
    put32(page, 8, quint32(d.size() - 8));
    return page;
}

// A usage map held in a row: type 0, first page 0, one bit per page.
QByteArray usageMap(const Layout& l, const std::vector<int>& pages)
{
    Bytes b;
    b.u8(0);
    b.u32(0);
    // The map covers pages 0 to 511 in Jet 4 and 0 to 1023 in Jet 3, so page numbers must stay
    // below that. Page 3 sets bit 3 of the first byte, 0x08.
    QByteArray bits(l.jet4 ? 64 : 128, '\0');
    for (int p : pages)
        bits[p / 8] = char(bits[p / 8] | (1 << (p % 8)));
    b.raw(bits);
    return b.data();
}

// RC4, with which the header page hides its settings.
void rc4(const unsigned char* key, int keyLength, unsigned char* data, int length)
{
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    // The key is repeated as often as needed to shuffle all 256 entries.
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % keyLength]) & 0xff;
        std::swap(s[i], s[j]);
    }
    for (int n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xff;
        j = (j + s[i]) & 0xff;
        std::swap(s[i], s[j]);
        // The stream is XORed in place, so a second call with the same key restores the data.
        data[n] ^= s[(s[i] + s[j]) & 0xff];
    }
}

QByteArray headerPage(const Layout& l)
{
    QByteArray page = emptyPage(l);
    page[1] = 0x01;
    const QByteArray engine("Standard Jet DB");
    std::memcpy(page.data() + 4, engine.constData(), size_t(engine.size()));
    put32(page, 0x14, l.jet4 ? 1 : 0);
    put16(page, 0x3c, 1252);  // code page; the database key at 0x3e stays 0: not encrypted
    if (l.jet4)
        put16(page, 0x6e, 0x409);  // sort order: General
    else
        put16(page, 0x3a, 0x409);
    static const unsigned char key[] = {0xc7, 0xda, 0x39, 0x6b};
    // This comes last because the range from 0x18 covers the code page and sort order set above.
    // The version at 0x14 lies before it and stays readable.
    rc4(key, 4, reinterpret_cast<unsigned char*>(page.data()) + 0x18, l.jet4 ? 128 : 126);
    return page;
}

// The order must match the values in catalogRows, which are assigned by position.
std::vector<Column> catalogColumns()
{
    return {{QStringLiteral("Id"), Type::Long},    {QStringLiteral("ParentId"), Type::Long},
            {QStringLiteral("Name"), Type::Text},  {QStringLiteral("Type"), Type::Integer},
            {QStringLiteral("Flags"), Type::Long}, {QStringLiteral("LvProp"), Type::LongBinary}};
}

}  // namespace

int pageSize(Version version) { return version == Version::Jet4 ? 4096 : 2048; }

QByteArray write(Version version, const Table& table)
{
    const Layout l{version, pageSize(version), version == Version::Jet4};

    std::vector<QByteArray> userRows;
    for (const auto& r : table.rows)
        userRows.push_back(encodeRow(l, table.columns, r));
    const auto userPages = fillPages(l, userRows);
    std::vector<int> userPageNumbers;
    for (size_t i = 0; i < userPages.size(); ++i)
        userPageNumbers.push_back(kFirstDataPage + int(i));

    const std::vector<Column> catalog = catalogColumns();
    // Each row stops before LvProp, which is therefore null and leaves the mask at 0x1f. A table's
    // id is the page of its definition, which is how a reader gets from the name to the columns.
    const std::vector<std::vector<QVariant>> catalogRows = {
        {kTablesContainer, kRootContainer, QStringLiteral("Tables"), 3, 0},
        {kCatalogPage, kTablesContainer, QStringLiteral("MSysObjects"), 1, kSystemFlags},
        {kTablePage, kTablesContainer, table.name, 1, 0},
    };
    std::vector<QByteArray> catalogEncoded;
    for (const auto& r : catalogRows)
        catalogEncoded.push_back(encodeRow(l, catalog, r));

    QByteArray file = headerPage(l);
    // Row 0 marks the catalogue's data page as used and row 1 is the empty free map, as the 0 and
    // 1 passed to the next definition say.
    file += dataPage(l, 0, {usageMap(l, {kCatalogDataPage}), usageMap(l, {})});
    file += definitionPage(l, true, catalog, int(catalogRows.size()), kCatalogMapPage, 0, 1);
    file += dataPage(l, kCatalogPage, catalogEncoded);
    // A negative declaredRows means the real number of rows; any other value is written as it is,
    // even when it disagrees with the rows.
    const int declared = table.declaredRows < 0 ? int(table.rows.size()) : table.declaredRows;
    // The map rows are the other way round from the catalogue's: used pages in row 1, free ones in
    // row 0. The two arguments and the order of the maps on the next page must change together.
    file += definitionPage(l, false, table.columns, declared, kTableMapPage, 1, 0);
    file += dataPage(l, 0, {usageMap(l, {}), usageMap(l, userPageNumbers)});
    for (const auto& rows : userPages)
        file += dataPage(l, kTablePage, rows);
    return file;
}

}  // namespace jetwriter
