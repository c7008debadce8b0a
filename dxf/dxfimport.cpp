/*
 * Turns a DXF drawing into paths of straights and arcs in millimetres, and a path into a part.
 * importDxf looks at the file's first and last bytes, runs the reader program on it, and hands the
 * text it prints to build. That text is a list of records in which units, layer and matrix set a
 * state in Builder that holds for the entities after them, so their order matters. Each usable
 * entity becomes a piece; the pieces are then chained into paths, tidied and sorted. tell comes
 * last, because its notices need the counts gathered by all the earlier steps.
 */
#include "dxf/dxfimport.h"

#include "core/files.h"
#include "dxf/dxfgeometry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace dxf {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFarthest = 1e9;  // mm from the origin: beyond, single precision is coarser than 0.1 mm

// The beginning of several refusals: the callers append a colon and the particular cause, so it
// has no full stop.
const QString kDamaged = QStringLiteral("il disegno DXF è danneggiato");

// The units, in the order of their enum, with their code in $INSUNITS.
struct UnitRow {
    double millimetres;
    const char* name;
    int code;
};
// millimetres and unitName index this table by the enum's value, and build turns a row's index
// back into a Unit. build also walks exactly four rows, so a new unit needs a change there too.
const UnitRow kUnits[] = {{1, "millimetri", 4}, {10, "centimetri", 5}, {1000, "metri", 6}, {25.4, "pollici", 1}};

// --- Before the reader: whether the file is a DXF drawing, and whole. ---

QByteArray trimmedLine(const QByteArray& bytes, qsizetype& at)
{
    // With no newline left, the rest of the bytes is the line and `at` goes to the end, so a
    // further call gives an empty line. Trimming takes away the carriage return and the blanks
    // that pad a group code, as in "  0".
    const qsizetype end = bytes.indexOf('\n', at);
    const QByteArray line = bytes.mid(at, end < 0 ? -1 : end - at).trimmed();
    at = end < 0 ? bytes.size() : end + 1;
    return line;
}

// Why the file is not a DXF drawing or not whole, by its first and last
// bytes; empty when it may be read. `binary` tells a binary DXF file.
QString checkFile(const QString& path, bool& binary)
{
    QFile file(path);
    if (!QFileInfo(path).isFile()) {
        const QString seen = reasonFromFileSystem(path, false);
        return seen.isEmpty() ? faultText(FileFault::NotAFile) : seen;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        const QString seen = reasonFromFileSystem(path, false);
        return seen.isEmpty() ? faultText(FileFault::PermissionDenied) : seen;
    }
    const QByteArray head = file.read(4096);
    const QString notDxf = QStringLiteral("il file non è un disegno DXF");
    // The length is given because the signature ends in a NUL, which a plain C string would lose:
    // 18 characters of text, CR, LF, 0x1A and the NUL make 22.
    binary = head.startsWith(QByteArray("AutoCAD Binary DXF\r\n\x1a\0", 22));
    // The checks below look at text lines, which a binary file does not have; whether it can be
    // read is left to the reader program.
    if (binary)
        return {};
    // A text DXF file opens its first section, after any comments (999).
    qsizetype at = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // At most 20 comments are passed over, and only within the 4096 bytes read, so the loop ends
    // on any input.
    for (int comments = 0;; ++comments) {
        // A group is two lines, the code and then its value. The two declarators are evaluated in
        // this order, and each call moves `at` on.
        const QByteArray code = trimmedLine(head, at), value = trimmedLine(head, at);
        if (code == "999" && comments < 20 && at < head.size())
            continue;
        if (code != "0" || value != "SECTION")
            return notDxf;
        break;
    }
    // And ends with the group of the end of file.
    file.seek(std::max<qint64>(0, file.size() - 64));
    // The cut at 64 bytes may fall inside a line, which does no harm because only the last two
    // lines are compared. Trimming first drops the line ends after EOF, which would otherwise make
    // an empty last line.
    const QList<QByteArray> tail = file.read(64).trimmed().split('\n');
    if (tail.size() < 2 || tail.last().trimmed() != "EOF" || tail[tail.size() - 2].trimmed() != "0")
        return QStringLiteral("il disegno DXF è incompleto: il file finisce prima della sua fine (forse è stato "
                              "copiato o scaricato solo in parte)");
    return {};
}

// --- The reader's answer. ---

struct Line {
    // The views point into the bytes of the answer and hold nothing themselves; they are valid as
    // long as those bytes are neither changed nor freed.
    QByteArrayView kind;
    std::vector<QByteArrayView> fields;
    QByteArrayView rest;  // after the kind: a name
};

// Walks the reader's output line by line without copying it. It keeps a reference to the bytes, so
// they must outlive it.
class Answer {
public:
    explicit Answer(const QByteArray& bytes) : bytes_(bytes) {}

    bool next(Line& line)
    {
        if (at_ >= bytes_.size())
            return false;
        qsizetype end = bytes_.indexOf('\n', at_);
        // A last line without a newline still counts. `at_` then ends one past the size, which the
        // test at the top allows for.
        if (end < 0)
            end = bytes_.size();
        const QByteArrayView text(bytes_.constData() + at_, end - at_);
        at_ = end + 1;
        line.fields.clear();
        // The same text is kept whole in `rest` and split in `fields`, since a name may contain
        // spaces: "layer Muro esterno" gives the rest "Muro esterno", and two fields that the
        // layer record does not use.
        const qsizetype space = text.indexOf(' ');
        line.kind = space < 0 ? text : text.first(space);
        line.rest = space < 0 ? QByteArrayView() : text.sliced(space + 1);
        qsizetype from = 0;
        while (from < line.rest.size()) {
            // Two spaces in a row make an empty field, which numbers then refuses; a single space
            // at the end of the line makes none.
            qsizetype to = line.rest.indexOf(' ', from);
            if (to < 0)
                to = line.rest.size();
            line.fields.push_back(line.rest.sliced(from, to - from));
            from = to + 1;
        }
        return true;
    }

private:
    const QByteArray& bytes_;
    qsizetype at_ = 0;
};

// Strict on purpose: the record must have exactly `count` fields, and each must be a finite number
// to its last character, so "1.5x", "inf" and "nan" all fail. `out` needs room for `count` values
// and may be partly written on failure. from_chars does not depend on the locale, so the decimal
// separator is always a point.
bool numbers(const Line& line, std::size_t count, double* out)
{
    if (line.fields.size() != count)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        const QByteArrayView f = line.fields[i];
        const auto r = std::from_chars(f.data(), f.data() + f.size(), out[i]);
        if (r.ec != std::errc() || r.ptr != f.data() + f.size() || !std::isfinite(out[i]))
            return false;
    }
    return true;
}

// Undoes the escapes that keep a name on one line: \n and \r become line ends, and any other
// character after a backslash stands for itself. A lone backslash at the very end is kept.
QString unescaped(QByteArrayView text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char c = text[++i];
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        } else {
            out += text[i];
        }
    }
    // Bytes that are not valid UTF-8 decode to the replacement character; the whole name is then
    // read again as Latin-1, where every byte has a character.
    QString name = QString::fromUtf8(out);
    return name.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(out) : name;
}

// What the plan cannot use, by the kind the notice names it.
QString kindOf(const QString& entity)
{
    // Built at the first call and shared by the later ones.
    static const QHash<QString, QString> kinds = [] {
        QHash<QString, QString> k;
        for (const char* n : {"TEXT", "MTEXT", "ATTRIB", "ATTDEF", "RTEXT", "ARCALIGNEDTEXT"})
            k.insert(n, "testi");
        for (const char* n :
             {"DIMENSION", "ARC_DIMENSION", "LARGE_RADIAL_DIMENSION", "LEADER", "MLEADER", "MULTILEADER", "TOLERANCE"})
            k.insert(n, "quote");
        for (const char* n : {"HATCH", "MPOLYGON"})
            k.insert(n, "tratteggi");
        for (const char* n : {"SOLID", "TRACE", "WIPEOUT"})
            k.insert(n, "riempimenti");
        k.insert("POINT", "punti");
        for (const char* n : {"3DFACE", "3DSOLID", "BODY", "REGION", "MESH", "SURFACE", "PLANESURFACE",
                              "EXTRUDEDSURFACE", "LOFTEDSURFACE", "REVOLVEDSURFACE", "SWEPTSURFACE", "POLYFACE"})
            k.insert(n, "3D");
        for (const char* n : {"XLINE", "RAY"})
            k.insert(n, "linee infinite");
        return k;
    }();
    // An entity not in the table keeps its own name as its kind, so the notice can still name it.
    return kinds.value(entity, entity);
}

// The sentence for n things: `one` for a single one, `many` (with %1 for n)
// for more.
QString sentence(int n, const char* one, const char* many)
{
    return n == 1 ? QString::fromUtf8(one) : QString::fromUtf8(many).arg(n);
}

QString counted(int n, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? one : many));
}

// The kinds are keys in the plural; this gives the words for the count, as in "1 testo" and "3
// testi". A kind without a row, such as an entity's own name, is shown unchanged after its number.
QString ignoredText(const QString& kind, int n)
{
    struct Words {
        const char *kind, *one, *many;
    };
    static const Words words[] = {{"testi", "testo", "testi"},
                                  {"quote", "quota", "quote"},
                                  {"tratteggi", "tratteggio", "tratteggi"},
                                  {"riempimenti", "riempimento", "riempimenti"},
                                  {"punti", "punto", "punti"},
                                  {"3D", "elemento 3D", "elementi 3D"},
                                  {"spazio carta", "elemento dello spazio carta", "elementi dello spazio carta"},
                                  {"linee infinite", "linea infinita", "linee infinite"},
                                  {"non leggibili", "elemento non leggibile", "elementi non leggibili"}};
    for (const Words& w : words)
        if (kind == QLatin1String(w.kind))
            return counted(n, w.one, w.many);
    return QStringLiteral("%1 %2").arg(n).arg(kind);
}

QString mmText(double v) { return showNumber(Real(v)); }

// --- From the answer to pieces. ---

struct Builder {
    Builder(const Options& o, Import& r) : options(o), result(r) {}
    // Both are references to objects of the caller, which must outlive the builder; `result` is
    // filled while the answer is read.
    const Options& options;
    Import& result;
    double scale = 1;  // mm per drawing unit
    std::vector<Piece> pieces;
    // The names by number, in order of first appearance; layerIndex is the way back from name to
    // number, and the two grow together.
    QStringList layers;
    QHash<QString, int> layerIndex;
    // The layer of the entities being read, as an index into `layers`. It stays 0 until a layer
    // record comes.
    int layer = 0;
    Affine insert;     // the block insertion, in drawing units
    bool flat = true;  // the insertion keeps the XY plane
    // Counts for the notices. A spline given by fit points alone is counted both in `splines` and
    // in `fitOnly`.
    int splines = 0, ellipses = 0, stretched = 0, arcsMade = 0, fitOnly = 0;
    // Numbers the pieces as they are read, across all layers.
    int order = 0;
    bool tooFar = false;  // a coordinate lies beyond kFarthest

    void ignore(const QString& kind) { ++result.ignored[kind]; }

    // The map from an entity's own plane to the drawing's, in mm; nothing
    // for a plane other than XY (or the mirrored XY) or a tilting insertion.
    std::optional<Affine> planeMap(double nx, double ny, double nz) const
    {
        // The normal need not have unit length: only its direction along z is asked for, and a
        // normal of zero is refused too.
        if (!flat || std::abs(nx) > 1e-6 || std::abs(ny) > 1e-6 || !(std::abs(nz) > 0))
            return std::nullopt;
        Affine mirror;
        if (nz < 0)
            mirror.a = -1;  // the arbitrary axis of (0, 0, -1) is -x
        Affine units;
        units.a = units.d = scale;
        // Read from right to left: a point is mirrored, then placed by the insertion, then scaled
        // to millimetres. The insertion's shift is in drawing units, so the scale has to come
        // last.
        return units.after(insert).after(mirror);
    }

    // For coordinates that do not depend on an extrusion: the ends of lines, 3D polylines,
    // ellipses and splines. The caller checks `flat` itself.
    Affine drawingMap() const
    {
        Affine units;
        units.a = units.d = scale;
        return units.after(insert);
    }

    // A piece of the entity's elements, without those shorter than the
    // tolerance of the ends (they could not tell their own two ends apart).
    void add(std::vector<Element> elements)
    {
        // Looked at before anything is dropped, so that even a tiny element far away is noticed.
        // The comparison is negated so that a NaN counts as too far.
        for (const Element& e : elements)
            for (Point p : {e.start, e.end, e.centre})
                tooFar = tooFar || !(std::abs(p.x) <= kFarthest && std::abs(p.y) <= kFarthest);
        // Of no length at all (a polyline's vertex repeated) they are no
        // element of the drawing, and are not counted.
        for (const Element& e : elements)
            result.dropped += e.length() > 0 && e.length() < options.join;
        // With the default `join` of 0.05 mm, an element of 0.03 mm is counted above and removed
        // here, and one of length 0 is removed without being counted. The negated test also
        // removes a length that is NaN.
        elements.erase(std::remove_if(elements.begin(), elements.end(),
                                      [&](const Element& e) { return !(e.length() >= options.join); }),
                       elements.end());
        if (elements.empty())
            return;
        pieces.push_back({std::move(elements), layer, order++});
    }

    // Whether a curve lies near enough to the origin for its coordinates to
    // mean anything (its points looked at in 64 places).
    bool near(const Curve& c)
    {
        // Both ends are included, which makes 65 points. The first one too far sets `tooFar` and
        // ends the search with false.
        for (int i = 0; i <= 64; ++i) {
            const Point p = c.at(c.t0 + (c.t1 - c.t0) * i / 64);
            if (!(std::abs(p.x) <= kFarthest && std::abs(p.y) <= kFarthest))
                return !(tooFar = true);
        }
        return true;
    }

    // The arcs for a curve; false when there can be none.
    bool fitted(const Curve& c, std::vector<Element>& out)
    {
        // Not reported as a failure: `tooFar` is now set and makes importDxf refuse the whole
        // drawing, so the empty result is not used.
        if (!near(c))
            return true;
        std::vector<Element> arcs = tangentArcs(c, options.tolerance);
        if (arcs.empty()) {
            ignore("non leggibili");
            return false;
        }
        arcsMade += int(arcs.size());
        out.insert(out.end(), arcs.begin(), arcs.end());
        return true;
    }

    void curve(const Curve& c)
    {
        std::vector<Element> arcs;
        if (fitted(c, arcs))
            add(std::move(arcs));
    }

    // The element of an entity's plane mapped to the drawing's: an arc stays
    // an arc under a map that keeps shapes; under one that stretches it is
    // an arc of an ellipse, replaced by tangent arcs.
    void element(const Element& e, const Affine& map, std::vector<Element>& out)
    {
        // Has a value, the factor of scale, when the map keeps shapes. A straight does not need
        // it, since any affine map takes it to a straight between the mapped ends.
        const std::optional<double> s = map.similarity();
        if (!e.arc) {
            out.push_back(lineElement(map(e.start), map(e.end)));
        } else if (s) {
            Element m = e;
            m.start = map(e.start);
            m.end = map(e.end);
            m.centre = map(e.centre);
            m.radius = e.radius * *s;
            // A map with a negative determinant mirrors, and what ran counterclockwise then runs
            // clockwise: a sweep of 90 becomes -90.
            m.sweep = map.determinant() < 0 ? -e.sweep : e.sweep;
            out.push_back(m);
        } else if (fitted(mappedCurve(e, map), out)) {
            ++stretched;
        }
    }

    bool flatZ(const std::vector<double>& z) const
    {
        // Each height is compared with the first, with a tolerance that grows with it: 0.000001 up
        // to a height of 1, 0.005 at 5000. An empty list is flat, and front() is then not reached.
        for (double v : z)
            if (std::abs(v - z.front()) > 1e-6 * std::max(1.0, std::abs(z.front())))
                return false;
        return true;
    }
};

// The counterclockwise angle from a0 to a1 in degrees, above 0 and at most 360. From 350 to 10 the
// remainder is -340, which gives 20; two equal angles give a full turn.
double sweepOf(double a0, double a1)
{
    double sweep = std::fmod(a1 - a0, 360.0);
    if (sweep <= 0)
        sweep += 360;
    return sweep;
}

// Reads the records that follow a polyline or spline line.
bool vertexLines(Answer& answer, int count, std::vector<std::array<double, 4>>& out)
{
    Line line;
    // The count comes from the answer itself, so the caller must have bounded it before this
    // allocation.
    out.resize(count);
    for (int i = 0; i < count; ++i)
        if (!answer.next(line) || line.kind != "vertex" || !numbers(line, 4, out[i].data()))
            return false;
    return true;
}

// The pieces of the answer; false when it is not whole.
bool build(const QByteArray& bytes, Builder& b, bool& unitKnown)
{
    Answer answer(bytes);
    Line line;
    // The first line names the reader and the version of its format; any other is refused, as the
    // records could mean something else.
    if (!answer.next(line) || line.kind != "velmora-dxfread" || line.rest != "1")
        return false;
    // One buffer for all the records, as long as the longest, the matrix. Each call of numbers
    // overwrites it, so what is needed later must be copied out first.
    double v[16];
    while (answer.next(line)) {
        const QByteArrayView k = line.kind;
        if (k == "units") {
            bool ok = false;
            b.result.fileUnits = line.rest == "-" ? -1 : QByteArray(line.rest.data(), line.rest.size()).toInt(&ok);
            if (line.rest != "-" && !ok)
                return false;
            // The caller's unit is a fallback: a code found in the table replaces it. With
            // centimetres in the file and millimetres asked for, the scale is 10.
            std::optional<Unit> unit = b.options.unit;
            for (int i = 0; i < 4; ++i)
                if (kUnits[i].code == b.result.fileUnits)
                    unit = Unit(i);
            unitKnown = unit.has_value();
            // The answer is not read further, since without a scale no coordinate has a size in
            // millimetres. True with `unitKnown` false makes importDxf ask for the unit.
            if (!unitKnown)
                return true;
            b.result.unit = unit;
            b.scale = millimetres(*unit);
        } else if (k == "layer") {
            const QString name = unescaped(line.rest);
            const auto found = b.layerIndex.constFind(name);
            if (found != b.layerIndex.constEnd()) {
                b.layer = *found;
            } else {
                b.layer = int(b.layers.size());
                b.layerIndex.insert(name, b.layer);
                b.layers << name;
            }
        } else if (k == "matrix") {
            // A matrix holds until the next matrix record; "-" goes back to no insertion.
            b.insert = Affine();
            b.flat = true;
            if (line.rest == "-")
                continue;
            if (!numbers(line, 16, v))
                return false;
            // Rows of a 4 x 4 map of column vectors: the XY plane stays
            // itself when z takes no part in x and y and x, y none in z.
            const double size = std::max({std::abs(v[0]), std::abs(v[1]), std::abs(v[4]), std::abs(v[5])});
            // Measured against the largest factor in the plane, so that the same tilt is judged
            // alike in a large and a small insertion. What the matrix does to z alone does not
            // matter.
            b.flat = std::abs(v[2]) <= 1e-6 * size && std::abs(v[6]) <= 1e-6 * size && std::abs(v[8]) <= 1e-6 * size
                     && std::abs(v[9]) <= 1e-6 * size;
            // The two rows for x and y, then the shift. A block doubled and moved by (100, 50) has
            // v[0] = v[5] = 2, v[3] = 100 and v[7] = 50, and takes the point (1, 1) to (102, 52).
            b.insert = {v[0], v[1], v[4], v[5], v[3], v[7]};
        } else if (k == "line") {
            if (!numbers(line, 6, v))
                return false;
            // Both ends must lie at the same height, which may be any: z is then left out.
            if (!b.flat || std::abs(v[2] - v[5]) > 1e-6 * std::max({1.0, std::abs(v[2]), std::abs(v[5])})) {
                b.ignore("3D");
                continue;
            }
            const Affine map = b.drawingMap();
            b.add({lineElement(map({v[0], v[1]}), map({v[3], v[4]}))});
        } else if (k == "arc" || k == "circle") {
            const bool arc = k == "arc";
            if (!numbers(line, arc ? 9 : 7, v))
                return false;
            // The normal is the last three numbers: an arc has its two angles between the radius
            // and the normal, a circle does not.
            const double* n = v + (arc ? 6 : 4);
            const std::optional<Affine> map = b.planeMap(n[0], n[1], n[2]);
            if (!map || !(v[3] > 0)) {
                b.ignore(map ? QStringLiteral("non leggibili") : QStringLiteral("3D"));
                continue;
            }
            // The element is made in the entity's own plane, always counterclockwise; the map then
            // places it and turns it round if it mirrors. An arc from 350 to 10 has a sweep of 20,
            // and of -20 under a normal of (0, 0, -1).
            const Element e = arcElement({v[0], v[1]}, v[3], arc ? v[4] : 0, arc ? sweepOf(v[4], v[5]) : 360);
            std::vector<Element> out;
            b.element(e, *map, out);
            b.add(std::move(out));
        } else if (k == "lwpolyline" || k == "polyline") {
            // The count is bounded before it is cast, because a double outside the range of int
            // has no defined conversion.
            if (!numbers(line, 5, v) || !(v[1] >= 0) || v[1] > 1e8)
                return false;
            const int flags = int(v[0]), count = int(v[1]);
            std::vector<std::array<double, 4>> vertices;
            // The vertices are read even for a polyline that is then ignored; otherwise the next
            // turn of the loop would meet a vertex record and refuse the answer.
            if (!vertexLines(answer, count, vertices))
                return false;
            const bool mesh = k == "polyline" && (flags & (16 | 64));
            const bool wcs = k == "polyline" && (flags & 8);  // a 3D polyline: its vertices as they lie
            std::vector<double> z;
            for (const auto& vertex : vertices)
                z.push_back(vertex[2]);
            const std::optional<Affine> map =
                wcs ? (b.flat ? std::optional<Affine>(b.drawingMap()) : std::nullopt) : b.planeMap(v[2], v[3], v[4]);
            if (mesh || !map || (wcs && !b.flatZ(z))) {
                b.ignore("3D");
                continue;
            }
            std::vector<Element> out;
            // A closed polyline has one more segment, which the modulo below leads back to the
            // first vertex: three vertices give 0-1, 1-2 and 2-0 when closed, 0-1 and 1-2 when
            // open. With no vertices the loop does not run.
            const int segments = (flags & 1) ? count : count - 1;
            for (int i = 0; i < segments; ++i) {
                const auto &p = vertices[i], &q = vertices[(i + 1) % count];
                // The bulge stored with a vertex shapes the segment that leaves it.
                b.element(bulgeElement({p[0], p[1]}, {q[0], q[1]}, wcs ? 0 : p[3]), *map, out);
            }
            b.add(std::move(out));
        } else if (k == "ellipse") {
            if (!numbers(line, 12, v))
                return false;
            // Asked only whether the plane can be used; the points go through drawingMap, since
            // mirroring them as well would be wrong for coordinates that are already the
            // drawing's.
            const std::optional<Affine> plane = b.planeMap(v[9], v[10], v[11]);
            const double ratio = v[6];
            if (!plane || std::abs(v[5]) > 1e-6 * std::hypot(v[3], v[4]) || !(ratio > 0) || ratio > 1 + 1e-6
                || !(std::hypot(v[3], v[4]) > 0)) {
                b.ignore(plane ? QStringLiteral("non leggibili") : QStringLiteral("3D"));
                continue;
            }
            // The centre and axes lie in the drawing's own coordinates; the
            // minor axis is the major turned a quarter about the extrusion.
            const double sense = v[11] > 0 ? 1 : -1;
            // For a major axis of (10, 0) and a ratio of 0.5 the minor is (0, 5), or (0, -5) when
            // the extrusion points down, which makes the parameter run clockwise.
            const Point c{v[0], v[1]}, major{v[3], v[4]}, minor{-sense * ratio * v[4], sense * ratio * v[3]};
            double t0 = v[7], t1 = v[8];
            // The curve runs forward from t0, so the end is moved on by full turns: from 5.5 to 1
            // it ends at about 7.28. Equal parameters give the whole ellipse.
            while (t1 <= t0)
                t1 += 2 * kPi;
            Curve curve;
            curve.t0 = t0;
            curve.t1 = t1;
            curve.spans = 4;
            // The breaks are the ends of the axes, at multiples of a quarter turn from t0 up to
            // but not including t1: between 1 and 4 they are about 1.571 and 3.142.
            for (double q = std::ceil(t0 / (kPi / 2)) * (kPi / 2); q < t1; q += kPi / 2)
                curve.breaks.push_back(q);
            const Affine map = b.drawingMap();
            curve.at = [c, major, minor, map](double t) {
                return map({c.x + std::cos(t) * major.x + std::sin(t) * minor.x,
                            c.y + std::cos(t) * major.y + std::sin(t) * minor.y});
            };
            ++b.ellipses;
            b.curve(curve);
        } else if (k == "spline") {
            if (!numbers(line, 5, v) || v[2] < 0 || v[3] < 0 || v[4] < 0 || v[2] > 1e7 || v[3] > 1e7 || v[4] > 1e7)
                return false;
            // Copied out now, because the control and fit records below reuse `v`.
            const int degree = int(v[1]), knots = int(v[2]), controls = int(v[3]), fits = int(v[4]);
            Nurbs nurbs;
            nurbs.degree = degree;
            std::vector<double> z;
            // The knots record is expected even when there are no knots; it then has no fields.
            if (!answer.next(line) || line.kind != "knots")
                return false;
            nurbs.knots.resize(knots);
            if (!numbers(line, knots, nurbs.knots.data()))
                return false;
            const Affine map = b.drawingMap();
            bool weighted = false;
            for (int i = 0; i < controls; ++i) {
                if (!answer.next(line) || line.kind != "control" || !numbers(line, 4, v))
                    return false;
                // Mapping the control points maps the whole curve, since a NURBS curve follows its
                // control points under an affine map with the weights unchanged.
                nurbs.control.push_back(map({v[0], v[1]}));
                nurbs.weights.push_back(v[3]);
                weighted = weighted || v[3] != 1;
                z.push_back(v[2]);
            }
            if (!weighted)
                nurbs.weights.clear();
            std::vector<Point> through;
            std::vector<double> fitZ;
            for (int i = 0; i < fits; ++i) {
                if (!answer.next(line) || line.kind != "fit" || !numbers(line, 3, v))
                    return false;
                through.push_back(map({v[0], v[1]}));
                fitZ.push_back(v[2]);
            }
            std::optional<Point> tangent[2];
            // The tangents come only after fit points, as two groups of four numbers: whether
            // there is one, then x, y, z.
            if (fits > 0) {
                if (!answer.next(line) || line.kind != "tangents" || !numbers(line, 8, v))
                    return false;
                for (int end = 0; end < 2; ++end) {
                    const double* t = v + 4 * end;
                    // A direction: only the linear part of the map turns it.
                    const Point d{map.a * t[1] + map.b * t[2], map.c * t[1] + map.d * t[2]};
                    // A direction that vanishes in the plane is treated as none.
                    if (t[0] != 0 && std::hypot(d.x, d.y) > 0)
                        tangent[end] = d;
                }
            }
            // The control points decide when there are any, because the curve is then made from
            // them and the fit points are not used.
            const bool planar = b.flat && (controls > 0 ? b.flatZ(z) : fits > 0 && b.flatZ(fitZ));
            // A spline with neither kind of point is not called 3D; it goes on to the last branch
            // below and counts as unreadable.
            if (!planar && (controls > 0 || fits > 0)) {
                b.ignore("3D");
                continue;
            }
            // Fit points do not stand in for control points that are not valid: such a spline is
            // ignored.
            if (controls > 0 && nurbs.valid()) {
                ++b.splines;
                b.curve(nurbs.curve());
            } else if (controls == 0 && fits >= 2) {
                ++b.splines;
                ++b.fitOnly;
                b.curve(fitThrough(through, tangent[0], tangent[1]));
            } else {
                b.ignore("non leggibili");
            }
        } else if (k == "other") {
            b.ignore(kindOf(unescaped(line.rest)));
        } else if (k == "paper") {
            b.ignore("spazio carta");
        } else if (k == "end") {
            // Only this record makes the answer whole. Lines that run out before it, or a kind not
            // known here, return false.
            return true;
        } else {
            return false;
        }
    }
    return false;
}

void tell(Import& r, const Builder& b, const Options& options)
{
    if (!r.ignored.empty()) {
        QStringList parts;
        for (const auto& [kind, n] : r.ignored)
            parts << ignoredText(kind, n);
        r.notices << QStringLiteral("Ignorati perché il piano non li usa: %1.").arg(parts.join(QStringLiteral(", ")));
    }
    QStringList curves;
    if (b.splines > 0)
        curves << QStringLiteral("%1 spline").arg(b.splines);
    if (b.ellipses > 0)
        curves << counted(b.ellipses, "ellisse", "ellissi");
    if (b.stretched > 0)
        curves << counted(b.stretched, "arco di un blocco deformato", "archi di blocchi deformati");
    // The participle agrees with what was replaced: "a" for one spline or ellipse, "o" for one
    // arc, "i" for several with an arc among them, "e" for several without.
    if (!curves.isEmpty())
        r.notices << QStringLiteral("%1 sostituit%2 da %3 archi tangenti, entro %4 mm dal disegno.")
                         .arg(curves.join(QStringLiteral(", ")))
                         .arg(QLatin1String(b.splines + b.ellipses + b.stretched == 1 ? (b.stretched ? "o" : "a")
                                            : b.stretched                             ? "i"
                                                                                      : "e"))
                         .arg(b.arcsMade)
                         .arg(mmText(options.tolerance));
    if (b.fitOnly > 0)
        r.notices << sentence(
            b.fitOnly, "1 spline data solo dai punti di passaggio: la curva è ricostruita attraverso quei punti.",
            "%1 spline date solo dai punti di passaggio: la curva è ricostruita attraverso quei "
            "punti.");
    if (r.merged > 0)
        r.notices << sentence(
            r.merged, "1 elemento unito a quello che lo precede (tratti allineati, archi dello stesso cerchio).",
            "%1 elementi uniti a quelli che li precedono (tratti allineati, archi dello stesso "
            "cerchio).");
    // arg fills the lowest marker still open. The plural has its %1 filled by sentence, and the
    // singular has none, so in both the length goes to %2.
    if (r.dropped > 0)
        r.notices << sentence(r.dropped, "1 elemento più corto di %2 mm tolto.",
                              "%1 elementi più corti di %2 mm tolti.")
                         .arg(mmText(options.join));
    if (r.junctions > 0)
        r.notices << sentence(r.junctions,
                              "1 punto in cui si incontrano più di due elementi: i percorsi vi sono divisi.",
                              "%1 punti in cui si incontrano più di due elementi: i percorsi vi sono divisi.");
}

}  // namespace

double millimetres(Unit unit) { return kUnits[int(unit)].millimetres; }

QString unitName(Unit unit) { return QString::fromUtf8(kUnits[int(unit)].name); }

QString readerProgram()
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("velmora-dxfread.exe");
#else
    const QString name = QStringLiteral("velmora-dxfread");
#endif
    // applicationDirPath needs the application object to exist already.
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

Import importDxf(const QString& path, const Options& options)
{
    // It starts out as Refused, so each early return only has to give the reason.
    Import r;
    bool binary = false;
    r.reason = checkFile(path, binary);
    if (!r.reason.isEmpty())
        return r;

    const QString reader = options.reader.isEmpty() ? readerProgram() : options.reader;
    if (!QFileInfo(reader).isExecutable()) {
        r.reason = QStringLiteral("manca il programma di lettura \"%1\"").arg(QDir::toNativeSeparators(reader));
        return r;
    }
    QProcess process;
    process.setProgram(reader);
    // The path goes as one argument without a shell, so spaces and quotes in it need no care.
    process.setArguments({path});
    // The reader finds its input at an end at once and cannot wait for any; its messages on
    // standard error are discarded.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(options.waitMs)) {
        r.reason = QStringLiteral("il programma di lettura \"%1\" non si avvia").arg(QDir::toNativeSeparators(reader));
        return r;
    }
    // While it waits, QProcess takes in the output, so a long answer does not fill the pipe and
    // stall the reader. Starting and finishing may each take up to waitMs.
    if (!process.waitForFinished(options.waitMs)) {
        process.kill();
        // Waits without limit after the kill, so that the child has ended before `process` is
        // destroyed.
        process.waitForFinished(-1);
        r.reason =
            QStringLiteral("la lettura non è finita entro %1 secondi: %2").arg(options.waitMs / 1000).arg(kDamaged);
        return r;
    }
    const QByteArray bytes = process.readAllStandardOutput();
    // An answer is used only after a normal end with code 0; the two messages tell a reader that
    // gave up from one that crashed.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        r.reason =
            kDamaged
            + (process.exitStatus() == QProcess::NormalExit ? QStringLiteral(": la libreria DXF non riesce a leggerlo")
                                                            : QStringLiteral(": la sua lettura si è interrotta"));
        return r;
    }

    Builder b(options, r);
    bool unitKnown = false;
    const bool whole = build(bytes, b, unitKnown);
    // The reason is here a question: a missing code (-1) or 0 says nothing of the unit, and a code
    // outside the table is shown to the operator.
    if (whole && !unitKnown) {
        r.outcome = Outcome::UnitNeeded;
        r.reason = r.fileUnits <= 0 ? QStringLiteral("Il disegno non dice in che unità è disegnato: in che unità "
                                                     "leggerlo? (di norma millimetri)")
                                    : QStringLiteral("Il disegno è in un'unità che il programma non usa (codice %1 "
                                                     "di $INSUNITS): in che unità leggerlo? (di norma millimetri)")
                                          .arg(r.fileUnits);
        r.ignored.clear();
        return r;
    }
    if (!whole) {
        // Wipes what was gathered before the bad record, so that a refused drawing leaves no unit,
        // counts or notices behind.
        r = Import();
        r.reason = kDamaged + QStringLiteral(": contiene valori che non si possono leggere");
        return r;
    }

    if (b.tooFar) {
        r = Import();
        r.reason = QStringLiteral("il disegno è lontano più di 1000 km dall'origine delle coordinate: a quella "
                                  "distanza non si legge con la precisione che serve");
        return r;
    }
    // Ends meet within the tolerance, or within what single precision keeps
    // of the drawing's coordinates where that is coarser.
    double farthest = 0;
    for (const Piece& p : b.pieces)
        for (const Element& e : p.elements)
            farthest =
                std::max({farthest, std::abs(e.start.x), std::abs(e.start.y), std::abs(e.end.x), std::abs(e.end.y)});
    // With the default of 0.05 mm the second term takes over beyond 50 m from the origin: at 200
    // m, ends up to 0.2 mm apart meet.
    const double join = std::max(options.join, 1e-6 * farthest);
    Chained chained = chain(b.pieces, join);
    r.junctions = chained.junctions;
    for (std::size_t i = 0; i < chained.paths.size(); ++i) {
        Path& path = chained.paths[i];
        // Merges into the path's elements and adds to r.merged, so it must run before tell.
        tidy(path, join, r.merged);
        // value gives an empty name if the index has no layer, as when no layer record came.
        path.layer = b.layers.value(chained.layers[i]);
        r.paths.push_back(std::move(path));
    }
    // Stable, so that paths of equal length stay in the order chain gave them.
    std::stable_sort(r.paths.begin(), r.paths.end(), [](const Path& x, const Path& y) { return x.length > y.length; });
    r.approximated = b.splines + b.ellipses;
    tell(r, b, options);
    // Tested after tell, so that the refusal still carries the notices of what was ignored.
    if (r.paths.empty()) {
        r.reason = QStringLiteral("il disegno non ha linee, archi, polilinee, spline o ellissi che il piano possa "
                                  "usare");
        return r;
    }
    r.reason.clear();
    r.outcome = Outcome::Imported;
    return r;
}

Part partFromPath(const Path& path)
{
    Part part;
    part.source = PartSource::Drawing;
    for (std::size_t i = 0; i < path.elements.size(); ++i) {
        const Element& e = path.elements[i];
        // The segment takes the angle without a sign; the sign becomes the turn, left for
        // counterclockwise.
        Segment s =
            e.arc ? Segment::arc(e.radius, ArcGiven::Angle, std::abs(e.sweep), e.sweep > 0 ? Turn::Left : Turn::Right)
                  : Segment::straight(e.length());
        if (i > 0) {
            // The change of heading at the joint, brought into the range above -180 up to 180,
            // positive to the left. From a heading of 350 to one of 80 the difference is -270,
            // which becomes 90. The first element has nothing before it and keeps the default.
            double kink = std::fmod(e.startHeading() - path.elements[i - 1].endHeading(), 360.0);
            if (kink > 180)
                kink -= 360;
            else if (kink <= -180)
                kink += 360;
            s.kink = std::abs(kink) < 0.01 ? 0 : kink;
        }
        part.segments.push_back(s);
    }
    return part;
}

}  // namespace dxf
