// velmora-dxfread FILE
//
// Reads a DXF drawing through the DIME library (libdime) and prints what the
// program can take from it, for the import (dxf/dxfimport.h), which runs this
// reader as a child process: libdime can crash on a damaged file (a file cut
// short right after a group code, a negative count), and the program must
// stay up. The library's own messages go to standard error, which the
// program does not show; this reader's answer goes to standard output alone.
// The file is only ever opened for reading.
//
// The answer is text, one record a line, the fields separated by a space.
// Numbers are the library's single-precision values, written with nine
// significant digits (each reads back to the same float).
//
//   velmora-dxfread 1
//   units N                   $INSUNITS of the header, or "-" when it has none
//   layer NAME                the layer of the records that follow
//   matrix M00 M01 ... M33    the block insertion the records that follow lie
//                             in, row by row (applied to column vectors), or
//                             "matrix -" for none
//   line X1 Y1 Z1 X2 Y2 Z2
//   arc CX CY CZ R A0 A1 NX NY NZ       centre in the entity's own plane (its
//                                       extrusion N), angles in degrees
//   circle CX CY CZ R NX NY NZ
//   lwpolyline FLAGS COUNT NX NY NZ     then COUNT vertex records
//   polyline FLAGS COUNT NX NY NZ       then COUNT vertex records
//   vertex X Y Z BULGE
//   ellipse CX CY CZ MX MY MZ RATIO T0 T1 NX NY NZ
//   spline FLAGS DEGREE KNOTS CONTROLS FITS
//   knots K ...               the knot values, on one line
//   control X Y Z W           each control point and its weight
//   fit X Y Z                 each fit point
//   tangents S SX SY SZ E EX EY EZ   a spline with fit points: S (E) is 1 when
//                             its start (end) tangent is given
//   other NAME                an entity of another kind
//   paper NAME                an entity of the paper space
//   end COUNT                 the entities seen: the answer is whole
//
// In names a backslash and a line end are written \\, \n and \r. On failure
// it prints "error open" or "error read" and ends with status 2; on wrong
// arguments with status 64.
#include <dime/Input.h>
#include <dime/Model.h>
#include <dime/State.h>
#include <dime/entities/Arc.h>
#include <dime/entities/Circle.h>
#include <dime/entities/Ellipse.h>
#include <dime/entities/LWPolyline.h>
#include <dime/entities/Line.h>
#include <dime/entities/Polyline.h>
#include <dime/entities/Spline.h>
#include <dime/entities/Vertex.h>
#include <dime/sections/HeaderSection.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>

#ifdef _WIN32
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define fdopen _fdopen
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

FILE* answer = stdout;

struct Seen {
    std::string layer;
    bool layerShown = false;
    dimeMatrix matrix;
    bool matrixShown = false;
    long entities = 0;
};

std::string escaped(const char* text)
{
    std::string out;
    for (const char* c = text ? text : ""; *c; ++c) {
        if (*c == '\\')
            out += "\\\\";
        else if (*c == '\n')
            out += "\\n";
        else if (*c == '\r')
            out += "\\r";
        else
            out += *c;
    }
    return out;
}

void number(double v) { std::fprintf(answer, " %.9g", v); }

void vec(const dimeVec3f& v)
{
    number(v.x);
    number(v.y);
    number(v.z);
}

void context(const dimeState* state, const dimeEntity* e, Seen& seen)
{
    const char* layer = e->getLayerName() ? e->getLayerName() : "";
    if (!seen.layerShown || seen.layer != layer) {
        seen.layer = layer;
        seen.layerShown = true;
        std::fprintf(answer, "layer %s\n", escaped(layer).c_str());
    }
    const dimeMatrix& m = state->getMatrix();
    bool same = seen.matrixShown;
    for (int i = 0; same && i < 4; ++i)
        for (int j = 0; same && j < 4; ++j)
            same = m[i][j] == seen.matrix[i][j];
    if (same)
        return;
    seen.matrix = m;
    seen.matrixShown = true;
    if (m.isIdentity()) {
        std::fputs("matrix -\n", answer);
        return;
    }
    std::fputs("matrix", answer);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            number(m[i][j]);
    std::fputc('\n', answer);
}

void vertices(dimePolyline* p)
{
    for (int i = 0; i < p->getNumCoordVertices(); ++i) {
        dimeVertex* v = p->getCoordVertex(i);
        dimeParam bulge;
        std::fputs("vertex", answer);
        vec(v->getCoords());
        number(v->getRecord(42, bulge) ? bulge.double_data : 0.0);
        std::fputc('\n', answer);
    }
}

void spline(dimeSpline* s)
{
    std::fprintf(answer, "spline %d %d %d %d %d\n", s->getFlags(), s->getDegree(), s->getNumKnots(),
                 s->getNumControlPoints(), s->getNumFitPoints());
    std::fputs("knots", answer);
    for (int i = 0; i < s->getNumKnots(); ++i)
        number(s->getKnotValue(i));
    std::fputc('\n', answer);
    for (int i = 0; i < s->getNumControlPoints(); ++i) {
        std::fputs("control", answer);
        vec(s->getControlPoint(i));
        number(s->hasWeights() ? s->getWeight(i) : 1.0);
        std::fputc('\n', answer);
    }
    for (int i = 0; i < s->getNumFitPoints(); ++i) {
        std::fputs("fit", answer);
        vec(s->getFitPoint(i));
        std::fputc('\n', answer);
    }
    // The end tangents of a spline given by its fit points, each where the
    // file has it.
    dimeParam p;
    if (s->getNumFitPoints() == 0)
        return;
    std::fputs("tangents", answer);
    for (int first : {12, 13}) {
        const bool given = s->getRecord(first, p, 0);
        number(given ? 1 : 0);
        for (int code = first; code <= first + 20; code += 10)
            number(given && s->getRecord(code, p, 0) ? p.double_data : 0.0);
    }
    std::fputc('\n', answer);
}

bool entity(const dimeState* state, dimeEntity* e, void* data)
{
    Seen& seen = *static_cast<Seen*>(data);
    const char* name = e->getEntityName() ? e->getEntityName() : "";
    // A block's opening and closing records come with its entities when an
    // insertion is traversed; they are no part of the drawing.
    if (!std::strcmp(name, "BLOCK") || !std::strcmp(name, "ENDBLK") || !std::strcmp(name, "SEQEND"))
        return true;
    ++seen.entities;
    context(state, e, seen);
    if (e->getEntityFlags() & FLAG_PAPERSPACE) {
        std::fprintf(answer, "paper %s\n", escaped(name).c_str());
        return true;
    }
    if (auto* l = dynamic_cast<dimeLine*>(e)) {
        std::fputs("line", answer);
        vec(l->getCoords(0));
        vec(l->getCoords(1));
    } else if (auto* a = dynamic_cast<dimeArc*>(e)) {
        dimeVec3f c;
        a->getCenter(c);
        std::fputs("arc", answer);
        vec(c);
        number(a->getRadius());
        number(a->getStartAngle());
        number(a->getEndAngle());
        vec(a->getExtrusionDir());
    } else if (auto* c = dynamic_cast<dimeCircle*>(e)) {
        std::fputs("circle", answer);
        vec(c->getCenter());
        number(c->getRadius());
        vec(c->getExtrusionDir());
    } else if (auto* lw = dynamic_cast<dimeLWPolyline*>(e)) {
        const int n = lw->getNumVertices();
        std::fprintf(answer, "lwpolyline %d %d", lw->getFlags(), n);
        vec(lw->getExtrusionDir());
        std::fputc('\n', answer);
        const dxfdouble *x = lw->getXCoords(), *y = lw->getYCoords(), *b = lw->getBulges();
        for (int i = 0; i < n; ++i) {
            std::fputs("vertex", answer);
            number(x ? x[i] : 0.0);
            number(y ? y[i] : 0.0);
            number(lw->getElevation());
            number(b ? b[i] : 0.0);
            std::fputc('\n', answer);
        }
        return true;
    } else if (auto* p = dynamic_cast<dimePolyline*>(e)) {
        std::fprintf(answer, "polyline %d %d", p->getFlags(), p->getNumCoordVertices());
        vec(p->getExtrusionDir());
        std::fputc('\n', answer);
        vertices(p);
        return true;
    } else if (auto* el = dynamic_cast<dimeEllipse*>(e)) {
        std::fputs("ellipse", answer);
        vec(el->getCenter());
        vec(el->getMajorAxisEndpoint());
        number(el->getMinorMajorRatio());
        number(el->getStartParam());
        number(el->getEndParam());
        vec(el->getExtrusionDir());
    } else if (auto* s = dynamic_cast<dimeSpline*>(e)) {
        spline(s);
        return true;
    } else {
        std::fprintf(answer, "other %s", escaped(name).c_str());
    }
    std::fputc('\n', answer);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: velmora-dxfread FILE\n", stderr);
        return 64;
    }
    // The answer keeps standard output to itself: whatever the library
    // prints goes where its messages go.
    const int own = dup(1);
    if (own < 0 || dup2(2, 1) < 0 || !(answer = fdopen(own, "w")))
        return 2;
#ifndef _WIN32
    // A damaged count must not make the library take the machine's memory.
    struct stat st {};
    if (::stat(argv[1], &st) == 0) {
        const rlim_t limit = rlim_t(1) << 30;
        struct rlimit r = {limit + rlim_t(st.st_size) * 64, limit + rlim_t(st.st_size) * 64};
        setrlimit(RLIMIT_AS, &r);
    }
#endif
    static char buffer[1 << 16];
    std::setvbuf(answer, buffer, _IOFBF, sizeof buffer);
    std::fputs("velmora-dxfread 1\n", answer);
    try {
        dimeInput in;
        if (!in.setFile(argv[1])) {
            std::fputs("error open\n", answer);
            std::fflush(answer);
            return 2;
        }
        dimeModel model;
        if (!model.read(&in)) {
            std::fputs("error read\n", answer);
            std::fflush(answer);
            return 2;
        }
        std::fputs("units", answer);
        auto* header = static_cast<dimeHeaderSection*>(model.findSection("HEADER"));
        int codes[1];
        dimeParam params[1];
        if (header && header->getVariable("$INSUNITS", codes, params, 1) == 1 && codes[0] == 70)
            std::fprintf(answer, " %d\n", params[0].int16_data);
        else
            std::fputs(" -\n", answer);
        Seen seen;
        model.traverseEntities(entity, &seen, false, true, false);
        std::fprintf(answer, "end %ld\n", seen.entities);
    } catch (...) {
        std::fputs("error read\n", answer);
        std::fflush(answer);
        return 2;
    }
    return std::fflush(answer) == 0 ? 0 : 2;
}
