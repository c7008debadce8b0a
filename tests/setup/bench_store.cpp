// How long the machine dialog takes to open on a store of 100,000 records:
// the store is built in a temporary working folder, then the dialog is
// opened and closed several times through the main window's button.
//
//   QT_QPA_PLATFORM=offscreen build/tests/bench_store [records]
#include "storekit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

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

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
    useItalianNumbers();
    storekit::WorkingFolder folder;

    QElapsedTimer timer;
    timer.start();
    if (!buildStore(records)) {
        std::fprintf(stderr, "could not build the store\n");
        return 1;
    }
    std::printf("store of %d records built in %.0f ms (%.1f MB)\n", records, double(timer.elapsed()),
                double(QFileInfo(folder.path(QStringLiteral("maschine.mdb"))).size()) / 1e6);

    auto app = startProgram();
    std::vector<double> open, shown, close;
    for (int run = 0; run < 7; ++run) {
        timer.start();
        app->main().button("maschine")->click();
        open.push_back(double(timer.nsecsElapsed()) / 1e6);
        QWidget* dialog = window(QStringLiteral("frmmas"));
        (void)dialog->grab();  // the first picture of the dialog, grid rows included
        shown.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (run == 0)
            std::printf("rows read at open: %d, first value shown: %s\n", storekit::gridRows(QStringLiteral("frmmas")),
                        qPrintable(text(QStringLiteral("frmmas"), QStringLiteral("maschine"))));
        timer.start();
        button(QStringLiteral("frmmas"), QStringLiteral("Command1"))->click();
        settle();
        close.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("open (button to dialog ready), median of 7: %.2f ms (first %.2f ms)\n", median(open), open.front());
    std::printf("open and first paint, median of 7:          %.2f ms\n", median(shown));
    std::printf("OK and discard, median of 7:                %.2f ms\n", median(close));

    // Scrolling to the end reads the rest, a page at a time.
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
