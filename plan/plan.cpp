#include "plan/plan.h"

#include "core/steps.h"
#include "plan/planwindow.h"
#include "shell/art.h"
#include "shell/shell.h"

#include <QPainterPath>

namespace {

const QString kWindow = QStringLiteral("frmpiano");

// Below "guida", beside "arco e taglio", as large as "guida".
const std::vector<Control> kButton = {
    {Kind::Button, "piano", QStringLiteral("piano di curvatura"), 9720, 5960, 1575, 540, "bg=window tab=0", "",
     QStringLiteral("pezzo di più archi e tratti diritti: segni, impostazioni e lunghezza di taglio, anche da un "
                    "disegno DXF")},
};

// A bar bent into an arch with straight legs, its marks across it, in the
// 100 × 70 box of the main window's pictures.
void archWithMarks(QPainter& p)
{
    QPainterPath bar;
    bar.moveTo(14, 64);
    bar.lineTo(14, 38);
    bar.arcTo(QRectF(14, 10, 72, 56), 180, -180);
    bar.lineTo(86, 64);
    p.drawPath(bar);
    for (const auto& [a, b] : {std::pair{QPointF(8, 38), QPointF(20, 38)}, std::pair{QPointF(80, 38), QPointF(92, 38)},
                               std::pair{QPointF(8, 64), QPointF(20, 64)}, std::pair{QPointF(80, 64), QPointF(92, 64)}})
        p.drawLine(a, b);
}

}  // namespace

void installPlan(Shell& shell, PlanLinks links)
{
    Form& main = shell.main();
    main.addControls(kButton);
    main.setPicture("piano", [](QPainter& p, const QRectF& r) { drawScaled(p, r, QSizeF(100, 70), archWithMarks); });
    shell.windows().define(kWindow, [&shell, links] { return new PlanWindow(shell, links); });
    // "piano": opens the window, or brings it forward as it was.
    QObject::connect(main.button("piano"), &QPushButton::clicked, &main, [&shell] {
        Steps step;
        step([&] { shell.windows().open(kWindow); });
    });
}

void openPlanFile(Shell& shell, const QString& path)
{
    Steps step;
    step([&] { shell.windows().open(kWindow); });
    step([&] { shell.windows().get<PlanWindow>(kWindow)->openFile(path); });
}
