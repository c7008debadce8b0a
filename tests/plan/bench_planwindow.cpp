// bench_planwindow [runs]
//
// What the operator waits for in the bending plan's window, on the whole
// program (offscreen, the operator's 1280 × 1024 screen, or the display of
// DISPLAY with QT_QPA_PLATFORM=xcb):
//   - an edit of a part of 200 segments (straights and arcs of ten radii
//     turning either way, as bench_bendplan's), with the learned settings of
//     a grade the table knows: from the cell's text confirmed to the grid and
//     the drawing painted again with the new plan;
//   - "importa DXF" of a drawing of 10,000 entities (bench_dxfimport's):
//     from the click to the grid showing the path chosen, the reader program
//     included.
// Prints the fastest, the median and the slowest run in milliseconds.
#include "core/bendplanfile.h"
#include "plan/plan.h"
#include "plan/plandialogs.h"
#include "support/testkit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTableView>
#include <algorithm>
#include <cstdio>

using namespace testkit;

namespace {

const QString kPlan = QStringLiteral("frmpiano");

void report(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-40s fastest %7.1f ms   median %7.1f ms   slowest %7.1f ms\n", what, ms.front(), ms[ms.size() / 2],
                ms.back());
}

PlanDocument part200()
{
    PlanDocument plan;
    plan.part.face = RadiusFace::Inner;
    for (int i = 0; i < 100; ++i) {
        plan.part.segments.push_back(Segment::straight(350 + 10 * (i % 7)));
        plan.part.segments.push_back(
            Segment::arc(300 + 70 * (i % 10), ArcGiven::Angle, 20 + i % 50, i % 3 ? Turn::Left : Turn::Right));
    }
    return plan;
}

bool waitFor(const std::function<bool()>& done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

}  // namespace

int main(int argc, char** argv)
{
    useOperatorScreen();
    QApplication application(argc, argv);
    useItalianNumbers();
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    WorkingFolder folder;
    std::unique_ptr<Shell> app = startProgram();
    fillBaseData(QStringLiteral("40"), QStringLiteral("300"), QStringLiteral("60"));
    chooseArcMeter(QStringLiteral("200"), QStringLiteral("2"));
    type(kMain, QStringLiteral("txtqualita"), QStringLiteral("S235JR"));

    const QString file = folder.path(QStringLiteral("duecento.piano"));
    writePlanFile(file, part200());
    openPlanFile(*app, file);
    QTableView* grid = nullptr;
    if (!waitFor([&] {
            grid = control<QTableView>(kPlan, QStringLiteral("gridsegmenti"));
            return grid && grid->model()->rowCount() == 200
                   && grid->model()->index(1, 12).data().toString() == QStringLiteral("stimata dalla qualità");
        })) {
        std::fprintf(stderr, "the plan of 200 segments with learned settings did not show: %d rows, \"%s\"\n",
                     grid ? grid->model()->rowCount() : -1,
                     grid ? qPrintable(grid->model()->index(1, 12).data().toString()) : "");
        return 1;
    }
    QWidget* drawing = window(kPlan)->findChild<QWidget*>(QStringLiteral("disegnopiano"));
    QAbstractItemModel* model = grid->model();

    // An edit as Enter confirms it: the cell's text into the model, then
    // everything the window shows painted at once.
    std::vector<double> edits;
    for (int i = 0; i < runs; ++i) {
        const QModelIndex radius = model->index(1 + 2 * (i % 100), 3);
        const QString text = showNumber(Real(400 + i));
        QElapsedTimer t;
        t.start();
        model->setData(radius, text, Qt::EditRole);
        grid->viewport()->repaint();
        drawing->repaint();
        edits.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("plan of %d segments, %d edits\n", model->rowCount(), runs);
    report("edit to grid and drawing painted", edits);

    // The drawing of 10,000 entities.
    QTemporaryDir dir;
    QProcess python;
    python.start(QStringLiteral(VELMORA_PYTHON),
                 {QStringLiteral(VELMORA_DXF_FIXTURES), dir.path(), QStringLiteral("--big"), QStringLiteral("10000")});
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        std::fprintf(stderr, "the drawing could not be written: %s\n", python.readAllStandardError().constData());
        return 1;
    }
    const QString big = QDir(dir.path()).filePath(QStringLiteral("big.dxf"));
    PlanDialogs dialogs;
    dialogs.file = [big](QWidget*, const QString&, const QString&, const QString&, bool) { return big; };
    dialogs.path = [](QWidget*, const QStringList&) { return 0; };
    setPlanDialogs(dialogs);
    std::vector<double> imports;
    for (int i = 0; i < std::max(3, runs / 4); ++i) {
        openPlanFile(*app, file);  // back to the 200 segments
        if (!waitFor([&] { return model->rowCount() == 200; }))
            return 1;
        QElapsedTimer t;
        t.start();
        click(kPlan, QStringLiteral("importa"));
        if (!waitFor([&] { return model->rowCount() != 200 && button(kPlan, QStringLiteral("importa"))->isEnabled(); }))
            return 1;
        grid->viewport()->repaint();
        drawing->repaint();
        imports.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("drawing of 10,000 entities: the part of %d segments\n", model->rowCount());
    report("importa DXF to grid and drawing painted", imports);
    return 0;
}
