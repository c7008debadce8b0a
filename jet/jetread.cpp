// velmora-jetread FILE TABLE
//
// Reads one table of a Microsoft Jet or ACE database (an Access .mdb or
// .accdb file) through mdbtools' libmdb and prints it for the program, which
// runs this reader as a child process: libmdb can crash or loop on a damaged
// file, and the program must stay up. The file is only ever opened for reading.
//
// The table is found without regard to case. The output is UTF-8 text, one
// record a line, fields separated by tabs:
//
//   velmora-jetread 1
//   table   NAME                  the table's name as the file spells it
//   column  TYPE  NAME            each column in the table's order
//   row     CELL  CELL ...        each record, one cell per column
//   end     COUNT                 the number of records: the output is whole
//
// The table's definition declares how many records it holds. When the rows
// read are more or fewer (a file cut short, a damaged page), the rows that
// could be read are printed all the same and the last line is
// "error count DECLARED READ", with status 2: such an output is never whole.
//
// TYPE is byte, integer, long, currency, single, double, text, memo or, for
// every other type, other:CODE. A CELL is "-" for a null value, "n" followed
// by a number in C notation (the stored value itself: a Double as the shortest
// text that reads back to the same double, a Single as the shortest text that
// reads back to the same float, a Currency with its four decimals exactly),
// "t" followed by a text, or "?" for a value of another type. In names and
// texts a backslash, tab, line feed and carriage return are written \\, \t,
// \n and \r.
//
// On failure it prints "error CODE" (open, catalog, table, columns, count)
// and ends with status 2; on wrong arguments with status 64.
#include <glib.h>  // before mdbtools.h, which includes it inside extern "C"
#include <mdbtools.h>

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <type_traits>

namespace {

std::string escaped(const char* text, size_t length)
{
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        switch (text[i]) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += text[i];
        }
    }
    return out;
}

std::string escaped(const char* text) { return escaped(text, std::strlen(text)); }

template <class T>
T little(const unsigned char* p)
{
    typename std::conditional<sizeof(T) == 8, uint64_t, uint32_t>::type bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        bits |= decltype(bits)(p[i]) << (8 * i);
    T value;
    std::memcpy(&value, &bits, sizeof(T));
    return value;
}

std::string typeName(int type)
{
    switch (type) {
    case MDB_BYTE:
        return "byte";
    case MDB_INT:
        return "integer";
    case MDB_LONGINT:
        return "long";
    case MDB_MONEY:
        return "currency";
    case MDB_FLOAT:
        return "single";
    case MDB_DOUBLE:
        return "double";
    case MDB_TEXT:
        return "text";
    case MDB_MEMO:
        return "memo";
    default:
        return "other:" + std::to_string(type);
    }
}

template <class T>
std::string shortest(T value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A Currency value: a 64-bit count of ten-thousandths, written exactly.
std::string currency(int64_t count)
{
    const bool negative = count < 0;
    const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(count) : uint64_t(count);
    std::string out = (negative ? "-" : "") + std::to_string(magnitude / 10000);
    std::string decimals = std::to_string(10000 + magnitude % 10000).substr(1);
    while (!decimals.empty() && decimals.back() == '0')
        decimals.pop_back();
    if (!decimals.empty())
        out += "." + decimals;
    return out;
}

// The current record's value of a column, read from its stored bytes.
std::string cell(MdbHandle* mdb, MdbColumn* column)
{
    const int length = column->cur_value_len;
    if (length == 0)
        return "-";
    const unsigned char* p = mdb->pg_buf + column->cur_value_start;
    switch (column->col_type) {
    case MDB_BYTE:
        return "n" + std::to_string(p[0]);
    case MDB_INT:
        return "n" + std::to_string(int16_t(uint16_t(p[0] | p[1] << 8)));
    case MDB_LONGINT:
        return "n" + std::to_string(little<int32_t>(p));
    case MDB_MONEY:
        return "n" + currency(little<int64_t>(p));
    case MDB_FLOAT: {
        const float f = little<float>(p);
        return std::isfinite(f) ? "n" + shortest(f) : "?";
    }
    case MDB_DOUBLE: {
        const double d = little<double>(p);
        return std::isfinite(d) ? "n" + shortest(d) : "?";
    }
    case MDB_TEXT: {
        static char text[4 * 4096];
        const int written = mdb_unicode2ascii(mdb, reinterpret_cast<const char*>(p), size_t(length), text, sizeof text);
        return "t" + escaped(text, size_t(written));
    }
    case MDB_MEMO: {
        char* text = mdb_col_to_string(mdb, mdb->pg_buf, column->cur_value_start, column->col_type, length);
        const std::string out = "t" + escaped(text ? text : "");
        g_free(text);
        return out;
    }
    default:
        return "?";
    }
}

int fail(const char* code)
{
    std::printf("error\t%s\n", code);
    std::fflush(stdout);
    return 2;
}

bool sameName(const char* a, const char* b)
{
    gchar* fa = g_utf8_casefold(a, -1);
    gchar* fb = g_utf8_casefold(b, -1);
    const bool same = std::strcmp(fa, fb) == 0;
    g_free(fa);
    g_free(fb);
    return same;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: velmora-jetread FILE TABLE\n");
        return 64;
    }
    // A crash on a damaged file leaves no core file in the operator's folder.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // Texts come out as UTF-8 whatever the environment asks of libmdb.
    setenv("MDBICONV", "UTF-8", 1);
    std::printf("velmora-jetread 1\n");

    MdbHandle* mdb = mdb_open(argv[1], MDB_NOFLAGS);
    if (!mdb)
        return fail("open");
    if (!mdb_read_catalog(mdb, MDB_TABLE))
        return fail("catalog");
    MdbCatalogEntry* entry = nullptr;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (e->object_type == MDB_TABLE && sameName(e->object_name, argv[2])) {
            entry = e;
            break;
        }
    }
    if (!entry)
        return fail("table");
    MdbTableDef* table = mdb_read_table(entry);
    if (!table || !mdb_read_columns(table))
        return fail("columns");

    std::printf("table\t%s\n", escaped(entry->object_name).c_str());
    for (unsigned i = 0; i < table->num_cols; ++i) {
        auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
        std::printf("column\t%s\t%s\n", typeName(column->col_type).c_str(), escaped(column->name).c_str());
    }
    mdb_rewind_table(table);
    unsigned long rows = 0;
    while (mdb_fetch_row(table)) {
        std::string line = "row";
        for (unsigned i = 0; i < table->num_cols; ++i)
            line += "\t" + cell(mdb, static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i)));
        std::printf("%s\n", line.c_str());
        ++rows;
    }
    const unsigned long declared = table->num_rows;
    int status = 0;
    if (rows == declared) {
        std::printf("end\t%lu\n", rows);
    } else {
        std::printf("error\tcount\t%lu\t%lu\n", declared, rows);
        status = 2;
    }
    std::fflush(stdout);
    mdb_free_tabledef(table);
    mdb_close(mdb);
    return status;
}
