// How long the machine dialog takes to open: the first time in a process
// against the times after, and on a store of 100,000 records against one of
// 10. The stores are built in temporary working folders; the dialog is
// opened and closed through the main window's button, after the main window
// has come up as at a start. Times are the processor time of the program's
// thread, which a busy machine disturbs less than the clock.
//
// A first opening happens once a process, so each run is a process of its
// own (this program again, over the same two stores); the summary gives the
// median and the range of both ratios over the runs.
//
//   QT_QPA_PLATFORM=offscreen build/tests/bench_store [records [runs]]
#include "support/storekit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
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
std::vector<double> openings(Shell& app, int times)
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

// One run, in the stores' folders: prints its times and, last, a line
// "ratios <first/again> <large/small>" for the runs' summary.
int run(const QString& largeFolder, const QString& smallFolder, int records, bool scroll)
{
    QDir::setCurrent(largeFolder);
    auto app = startProgram();
    // The main window is up and the work it does once painted is done, as
    // when the operator first clicks.
    while (!app->startupDone())
        QCoreApplication::processEvents();
    settle();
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

    if (scroll) {
        // Scrolling to the end reads the rest, a page at a time.
        QDir::setCurrent(largeFolder);
        app->main().button("maschine")->click();
        auto* grid = storekit::grid(QStringLiteral("frmmas"));
        QElapsedTimer timer;
        timer.start();
        while (grid->model()->canFetchMore({})) {
            grid->scrollToBottom();
            QCoreApplication::processEvents();
        }
        std::printf("scrolling to the last of %d rows: %.0f ms\n", grid->model()->rowCount(), double(timer.elapsed()));
        timer.start();
        app->windows().get(QStringLiteral("frmmas"))->button("neu")->click();
        std::printf("\"nuovo\" at the end: %.2f ms\n", double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("ratios %f %f\n", first / again, again / ten);
    app.reset();
    settle();
    return 0;
}

void summarise(const char* what, std::vector<double> ratios)
{
    const auto [least, most] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("%s: median %.2f times (from %.2f to %.2f) over %zu runs\n", what, median(ratios), *least, *most,
                ratios.size());
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    useItalianNumbers();
    const QStringList args = QCoreApplication::arguments();
    // A run of its own: --run <records> <large folder> <small folder> [scroll]
    if (args.size() >= 5 && args[1] == QLatin1String("--run"))
        return run(args[3], args[4], args[2].toInt(), args.size() > 5);

    const int records = args.size() > 1 ? args[1].toInt() : 100000;
    const int runs = args.size() > 2 ? args[2].toInt() : 7;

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
    std::fflush(stdout);

    std::vector<double> firstRatios;
    std::vector<double> sizeRatios;
    for (int i = 0; i < runs; ++i) {
        QStringList runArgs{QStringLiteral("--run"), QString::number(records), QDir::currentPath(), smallFolder};
        if (i == 0)
            runArgs << QStringLiteral("scroll");
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), runArgs);
        if (!child.waitForFinished(600000) || child.exitCode() != 0) {
            std::fprintf(stderr, "run %d failed\n", i + 1);
            return 1;
        }
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            if (line.startsWith("ratios ")) {
                const QList<QByteArray> values = line.split(' ');
                firstRatios.push_back(values.value(1).toDouble());
                sizeRatios.push_back(values.value(2).toDouble());
            } else if (!line.isEmpty()) {
                std::printf("run %d: %s\n", i + 1, line.constData());
            }
        }
        std::fflush(stdout);
    }
    if (firstRatios.size() != size_t(runs))
        return 1;
    summarise("first opening against opened again (at most 1.5)", firstRatios);
    summarise(qPrintable(QStringLiteral("%1 records against 10 (at most 2)").arg(records)), sizeRatios);
    return 0;
}
