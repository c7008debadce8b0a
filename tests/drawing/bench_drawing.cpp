// How soon the main window's drawing shows a change: the time on the clock
// from a field's new text to the end of the frame that paints the drawing
// anew, against the same change with the drawing's picture taken away (the
// empty picture box still repaints), in one process, the two alternating.
// The job is the heaviest the drawing shows: the bend with the central roll,
// the piece of the radius reached with the arc meter, and the arc calculator
// open with its arc below. The change is the target radius going back and
// forth between two radii, so that each frame draws another bend.
//
//   build/tests/bench_drawing [changes]     (on the platform Qt is given:
//   offscreen, or xcb under Xvfb with DISPLAY set)
#include "shell/jobfields.h"
#include "support/drawingkit.h"
#include "support/testkit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

using namespace testkit;

namespace {

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * v.size()))];
}

// One change of the field's text to the end of the frame that paints the
// drawing, in ms.
double change(QLineEdit* field, const QString& text, const PaintCounter& counter)
{
    QElapsedTimer clock;
    const int before = counter.paints;
    clock.start();
    field->setText(text);
    while (counter.paints == before)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return clock.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    useOperatorScreen();
    QApplication application(argc, argv);
    useItalianNumbers();
    const int changes = argc > 1 ? std::max(10, atoi(argv[1])) : 300;
    QTemporaryDir folder;
    QDir::setCurrent(folder.path());
    std::unique_ptr<Shell> app = startProgram();
    Form& main = app->main();

    fillBaseData(QStringLiteral("40"), QStringLiteral("300"), QStringLiteral("60"));
    chooseArcMeter(QStringLiteral("200"), QStringLiteral("2"));
    click(kMain, QStringLiteral("zustellung"));
    type(QStringLiteral("frmradius"), QStringLiteral("radius"), QStringLiteral("500"));
    click(QStringLiteral("frmradius"), QStringLiteral("Command1"));
    type(kMain, jobfield::kReading, QStringLiteral("12"));
    click(kMain, QStringLiteral("radius"));
    click(kMain, QStringLiteral("arco"));
    type(QStringLiteral("frmarco"), QStringLiteral("txtangolo"), QStringLiteral("90"));
    click(QStringLiteral("frmarco"), QStringLiteral("calcola"));
    main.present();
    settle();
    if (!arcOnScreen(*app) || jobDrawing(*app, {}).reached.isEmpty()) {
        std::fprintf(stderr, "the job was not set up\n");
        return 1;
    }

    QWidget* drawing = main.control("disegno");
    const PaintCounter counter(drawing);
    QLineEdit* field = main.field(jobfield::kRadius);
    const QString first = field->text(), second = QStringLiteral("510");
    const Art art = [&app](QPainter& p, const QRectF& rect) {
        paintDrawing(p, rect, jobDrawing(*app, arcOnScreen(*app)));
    };
    std::vector<double> withDrawing, without;
    for (int i = 0; i < changes; ++i) {
        main.setPicture("disegno", art);
        withDrawing.push_back(change(field, i % 2 ? first : second, counter));
        main.setPicture("disegno", {});
        without.push_back(change(field, i % 2 ? second : first, counter));
    }
    std::printf("platform %s, %d changes each\n", qPrintable(QGuiApplication::platformName()), changes);
    std::printf("text change to painted frame, with the drawing: median %.2f ms, 90th percentile %.2f ms\n",
                median(withDrawing), percentile(withDrawing, 0.9));
    std::printf("the same without the drawing's picture:       median %.2f ms, 90th percentile %.2f ms\n",
                median(without), percentile(without, 0.9));
    std::printf("one frame at 60 Hz: 16.67 ms\n");
    return 0;
}
