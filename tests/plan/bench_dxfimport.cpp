// bench_dxfimport [entities [runs]]
//
// Times the DXF import of a drawing of 10,000 entities (paths of 100 lines
// and arcs each, in shuffled order, a third of the lines drawn backwards),
// written by tests/support/dxffixtures.py: the whole import (the reader program
// and the chaining into paths), and the reader program alone. Prints the
// fastest and the median run in milliseconds.
#include "dxf/dxfimport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

void report(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-22s fastest %7.1f ms   median %7.1f ms\n", what, ms.front(), ms[ms.size() / 2]);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int entities = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 10;
    QTemporaryDir dir;
    QProcess python;
    python.start(VELMORA_PYTHON, {VELMORA_DXF_FIXTURES, dir.path(), "--big", QString::number(entities)});
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        std::fprintf(stderr, "the drawing could not be written: %s\n", python.readAllStandardError().constData());
        return 1;
    }
    const QString file = dir.filePath("big.dxf");
    dxf::Options o;
    o.reader = VELMORA_DXF_READER;
    std::vector<double> whole, reader;
    dxf::Import r;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        r = dxf::importDxf(file, o);
        whole.push_back(t.nsecsElapsed() / 1e6);
        t.start();
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(VELMORA_DXF_READER, {file});
        p.waitForFinished(-1);
        reader.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("%d entities, %lld bytes, %d runs: %zu paths, the longest %.1f mm of %zu elements\n", entities,
                QFileInfo(file).size(), runs, r.paths.size(), r.paths.empty() ? 0.0 : r.paths[0].length,
                r.paths.empty() ? std::size_t(0) : r.paths[0].elements.size());
    report("whole import", whole);
    report("reader program alone", reader);
    return r.outcome == dxf::Outcome::Imported ? 0 : 1;
}
