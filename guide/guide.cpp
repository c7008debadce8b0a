#include "guide/guide.h"

#include "core/steps.h"
#include "guide/guidewindow.h"
#include "shell/art.h"
#include "shell/shell.h"

#include <QPainterPath>

namespace {

const QString kWindow = QStringLiteral("frmguida");
const QString kContents = QStringLiteral("indice.html#indice");

// Right of "arco e taglio", as wide and half as high: the lower half of the
// place is left for a further button of the same size.
const std::vector<Control> kButton = {
    {Kind::Button, "guida", QStringLiteral("guida"), 9720, 5400, 1575, 540, "bg=window tab=0", "",
     QStringLiteral("manuale dell'operatore; il tasto F1 lo apre alla sezione della finestra in uso")},
};

// The section of the manual that tells of each window. A set-up dialog's
// section also tells of its list.
struct Topic {
    const char* window;
    const char* topic;
};
const Topic kTopics[] = {
    {"Eingang", "principale.html#eingang"},    {"hinweis", "principale.html#hinweis"},
    {"frmm", "attrezzaggio.html#frmm"},        {"frmmas", "attrezzaggio.html#frmmas"},
    {"frmrol", "attrezzaggio.html#frmrol"},    {"frmwkz", "attrezzaggio.html#frmwkz"},
    {"frmradius", "curvatura.html#frmradius"}, {"FRMWENDEL", "elicoide.html#frmwendel"},
    {"frmdruck", "stampa.html#frmdruck"},      {"frmarco", "arco.html#frmarco"},
    {"frmpezzi", "pezzi.html#frmpezzi"},       {"frmpiano", "piano.html#frmpiano"},
};

// An open book with lines of text on both pages, in the 100 × 70 box of the
// main window's pictures.
void openBook(QPainter& p)
{
    for (const double side : {-1.0, 1.0}) {
        QPainterPath page;
        page.moveTo(50, 16);
        page.quadTo(50 + side * 16, 8, 50 + side * 36, 12);
        page.lineTo(50 + side * 36, 56);
        page.quadTo(50 + side * 16, 52, 50, 60);
        p.drawPath(page);
        for (const double y : {22.0, 30.0, 38.0, 46.0})
            p.drawLine(QPointF(50 + side * 8, y), QPointF(50 + side * 30, y - 2));
    }
    p.drawLine(QPointF(50, 16), QPointF(50, 60));
}

}  // namespace

void installGuide(Shell& shell)
{
    Form& main = shell.main();
    main.addControls(kButton);
    main.setPicture("guida", [](QPainter& p, const QRectF& r) { drawScaled(p, r, QSizeF(100, 70), openBook); });
    shell.windows().define(kWindow, [&shell] { return new GuideWindow(shell); });
    // "guida": the contents.
    QObject::connect(main.button("guida"), &QPushButton::clicked, &main, [&shell] { showGuideFor(shell, kWindow); });
}

void showGuideFor(Shell& shell, const QString& window)
{
    Steps step;
    step([&] { shell.windows().open(kWindow); });
    step([&] { shell.windows().get<GuideWindow>(kWindow)->showTopic(guideTopic(window)); });
}

QString guideTopic(const QString& window)
{
    for (const Topic& t : kTopics)
        if (window == QLatin1String(t.window))
            return QString::fromLatin1(t.topic);
    return kContents;
}

QStringList guideTopics()
{
    QStringList topics{kContents};
    for (const Topic& t : kTopics)
        topics << QString::fromLatin1(t.topic);
    return topics;
}
