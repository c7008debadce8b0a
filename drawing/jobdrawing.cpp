#include "drawing/jobdrawing.h"

#include "arc/arc.h"
#include "bending/bending.h"
#include "helix/helix.h"
#include "shell/contrast.h"
#include "shell/form.h"
#include "shell/jobfields.h"
#include "shell/shell.h"

#include <QEvent>

namespace {

constexpr int kLeft = 11900, kTop = 120, kBottom = 8000;
// A little less than the width at a 1280-pixel-wide screen with a window
// frame; a narrower work area leaves the drawing this wide beyond its edge,
// as every control keeps its design place.
constexpr int kLeastWidth = 7000;

const std::vector<Control> kDrawing = {
    {Kind::Picture, "disegno", "", kLeft, kTop, kLeastWidth, kBottom - kTop, "", "",
     QStringLiteral("disegno in scala: rulli, curva, rullo centrale e misura dell'archimetro")},
};

// The fields of the main window the drawing shows.
const char* const kShown[] = {jobfield::kMaterial,      jobfield::kSpan,      jobfield::kRoll,
                              jobfield::kRadius,        jobfield::kMultiPass, jobfield::kSetting,
                              jobfield::kRadiusReached, jobfield::kReading,   jobfield::kChord};

// Keeps the drawing reaching the right edge of the main window, which covers
// the work area.
class RightEdge : public QObject {
public:
    RightEdge(QWidget* drawing, QObject* parent) : QObject(parent), drawing_(drawing) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            fit(static_cast<QWidget*>(watched)->width());
        return false;
    }

public:
    void fit(int windowWidth)
    {
        const int left = drawing_->x();
        drawing_->resize(std::max(windowWidth - left, twipsToPixels(kLeastWidth)), drawing_->height());
    }

private:
    QWidget* drawing_;
};

}  // namespace

JobDrawing jobDrawing(Shell& shell, const std::optional<ArcResult>& arc)
{
    Form& main = shell.main();
    JobDrawing job;
    job.material = main.text(jobfield::kMaterial);
    job.span = main.text(jobfield::kSpan);
    job.roll = main.text(jobfield::kRoll);
    job.radius = main.text(jobfield::kRadius);
    job.depth = main.text(jobfield::kMultiPass);
    job.setting = main.text(jobfield::kSetting);
    if (const std::optional<Measurement> measured = shownMeasurement(shell)) {
        job.reached = measured->radiusReached;
        job.reading = measured->netReading;
        job.chord = main.text(jobfield::kChord);
    }
    if (const std::optional<HelixHandOver> helix = handedOverHelix(shell))
        job.helix = HelixDrawing{helix->radius, helix->rotation, helix->height, helix->steps};
    job.arc = arc;
    return job;
}

void redrawDrawing(Shell& shell)
{
    // Nothing to paint once the program is ending: "fine" has closed the
    // main window, and a window closed after it may still tell of a change.
    if (shell.windows().isOpen(QStringLiteral("Eingang")))
        shell.main().control("disegno")->update();
}

namespace {

// The colours of the design; in high contrast every line and text of the
// drawing stands out from its background as the windows' texts do.
DrawingColours shownColours()
{
    DrawingColours colours = designColours();
    if (highContrast())
        for (QColor* ink : {&colours.text, &colours.rollEdge, &colours.materialEdge, &colours.target, &colours.reached,
                            &colours.gauge, &colours.dimension, &colours.straightEnds})
            *ink = shownText(*ink, colours.background);
    return colours;
}

}  // namespace

void installDrawing(Shell& shell)
{
    setDrawingColours(shownColours());
    Form& main = shell.main();
    main.addControls(kDrawing);
    main.setPicture("disegno", [&shell](QPainter& p, const QRectF& rect) {
        paintDrawing(p, rect, jobDrawing(shell, arcOnScreen(shell)));
    });
    auto* edge = new RightEdge(main.control("disegno"), &main);
    main.installEventFilter(edge);
    edge->fit(main.width());
    for (const char* name : kShown)
        QObject::connect(main.field(name), &QLineEdit::textChanged, &main, [&shell] { redrawDrawing(shell); });
}
