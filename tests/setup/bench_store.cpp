// How long the machine dialog takes to open: the first time in a process
// against the times after, and on a store of 100,000 records against one of
// 10. The stores are built in temporary working folders; the dialog is
// opened and closed through the main window's button, after the main window
// has come up as at a start. Times are the processor time of the program's
// thread, which a busy machine disturbs less than the clock.
//
//   QT_QPA_PLATFORM=offscreen build/tests/bench_store [records]
#include "storekit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace testkit;

namespace {

bool buildStore(int records)
{
    QStringList statements{QStringLiteral("CREATE TABLE maschine (interasse REAL, nome TEXT)"),
                           QStringLiteral("BEGIN")};
    for (int i = 0; i < records; ++i)
        statements << QStringLiteral("INSERT INTO maschine VALUES (%1, 'macchina %2')").arg(200 + i % 900).arg(i);
    statements << QStringLiteral("COMMIT");
    return storekit::execute(QStringLiteral("maschine.mdb"), statements);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The processor time of this thread, in ms: on a busy machine it says more
// than the time on the clock.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Opens the dialog (button to dialog ready and painted) and closes it with
// "OK", the given number of times; the processor times of the openings in ms.
std::vector<double> openings(App& app, int times)
{
    std::vector<double> open;
    for (int run = 0; run < times; ++run) {
        const double start = cpuMs();
        app.main().button("maschine")->click();
        (void)window(QStringLiteral("frmmas"))->grab();  // the first picture of the dialog, grid rows included
        open.push_back(cpuMs() - start);
        button(QStringLiteral("frmmas"), QStringLiteral("Command1"))->click();
        settle();
    }
    return open;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
    useItalianNumbers();

    storekit::WorkingFolder small;
    if (!buildStore(10))
        return 1;
    const QString smallFolder = QDir::currentPath();
    storekit::WorkingFolder large;
    QElapsedTimer timer;
    timer.start();
    if (!buildStore(records)) {
        std::fprintf(stderr, "could not build the store\n");
        return 1;
    }
    std::printf("store of %d records built in %.0f ms (%.1f MB)\n", records, double(timer.elapsed()),
                double(QFileInfo(large.path(QStringLiteral("maschine.mdb"))).size()) / 1e6);

    auto app = startProgram();
    settle();  // the main window is up, as when the operator first clicks
    std::vector<double> open = openings(*app, 9);
    const double first = open.front();
    open.erase(open.begin());
    const double again = median(open);
    std::printf("%d records: first opening %.2f ms, opened again (median of 8) %.2f ms: %.2f times\n", records, first,
                again, first / again);
    QDir::setCurrent(smallFolder);
    const double ten = median(openings(*app, 9));
    std::printf("10 records: opened (median of 9) %.2f ms; %d records take %.2f times as long\n", ten, records,
                again / ten);

    // Scrolling to the end reads the rest, a page at a time.
    QDir::setCurrent(large.path(QString()));
    app->main().button("maschine")->click();
    auto* grid = storekit::grid(QStringLiteral("frmmas"));
    timer.start();
    while (grid->model()->canFetchMore({})) {
        grid->scrollToBottom();
        QCoreApplication::processEvents();
    }
    std::printf("scrolling to the last of %d rows: %.0f ms\n", grid->model()->rowCount(), double(timer.elapsed()));
    timer.start();
    app->windows().get(QStringLiteral("frmmas"))->button("neu")->click();
    std::printf("\"nuovo\" at the end: %.2f ms\n", double(timer.nsecsElapsed()) / 1e6);
    app.reset();
    settle();
    return 0;
}
