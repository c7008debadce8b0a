#include "arc/arcwindow.h"

#include "core/steps.h"
#include "shell/jobfields.h"
#include "shell/shell.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace {

// The look of the set-up dialogs: their blue, right-aligned value fields that
// select their text on focus, results as plain values on the window's blue,
// a green "OK". Tab passes the results by while they are empty.
#define VALUE "right selectall"
#define RESULT "locked flat right bg=form skipempty"

constexpr int kWidth = 4800, kHeight = 4860;
// Below the drawing of the main window, which shows the arc while the
// calculator is open; nearer the top-left corner where the screen is smaller.
constexpr int kLeft = 11900, kTop = 8400;

const QString kTwoValues =
    QStringLiteral("Indicare due valori fra raggio, angolo, sviluppo, corda e freccia e cliccare \"calcola\".");

const std::vector<Control> kControls = {
    {Kind::Label, "Label1", QStringLiteral("raggio di curvatura mm.:"), 120, 120, 3375, 255},
    {Kind::Field, "txtraggioarco", "", 3600, 120, 975, 285, VALUE " tab=1", "",
     QStringLiteral("raggio del lato che poggia sui rulli inferiori, come \"raggio di curvatura\"")},
    {Kind::Label, "Label2", QStringLiteral("raggio medio (asse del materiale) mm.:"), 120, 480, 3375, 255},
    {Kind::Field, "txtraggiomedio", "", 3600, 480, 975, 285, RESULT, "",
     QStringLiteral("raggio di curvatura meno metà del materiale: angolo, sviluppo, corda e freccia valgono "
                    "sull'asse del materiale")},
    {Kind::Line, "Line1", "", 120, 900, 4680, 900},
    {Kind::Label, "Label3", QStringLiteral("angolo gradi°:"), 120, 1020, 3375, 255},
    {Kind::Field, "txtangolo", "", 3600, 1020, 975, 285, VALUE " tab=2"},
    {Kind::Label, "Label4", QStringLiteral("sviluppo (lunghezza dell'arco) mm.:"), 120, 1380, 3375, 255},
    {Kind::Field, "txtsviluppo", "", 3600, 1380, 975, 285, VALUE " tab=3"},
    {Kind::Label, "Label5", QStringLiteral("corda mm.:"), 120, 1740, 3375, 255},
    {Kind::Field, "txtcorda", "", 3600, 1740, 975, 285, VALUE " tab=4"},
    {Kind::Label, "Label6", QStringLiteral("freccia mm.:"), 120, 2100, 3375, 255},
    {Kind::Field, "txtfreccia", "", 3600, 2100, 975, 285, VALUE " tab=5"},
    {Kind::Label, "lbdato", kTwoValues, 120, 2460, 4455, 375, "wrap"},
    {Kind::Line, "Line2", "", 120, 2940, 4680, 2940},
    {Kind::Label, "Label7", QStringLiteral("estremità diritte, per lato mm.:"), 120, 3060, 3375, 255},
    {Kind::Field, "txtestremi", "", 3600, 3060, 975, 285, VALUE " tab=6", "",
     QStringLiteral("tratto che la macchina lascia diritto a ogni estremità, da tagliare: di norma metà "
                    "dell'interasse; 0 se le estremità sono pre-piegate")},
    {Kind::Label, "Label8", QStringLiteral("rifilo mm.:"), 120, 3420, 3375, 255},
    {Kind::Field, "txtrifilo", "0", 3600, 3420, 975, 285, VALUE " tab=7", "",
     QStringLiteral("sovrametallo per il taglio, una volta per la barra")},
    {Kind::Label, "Label9", QStringLiteral("lunghezza di taglio mm.:"), 120, 3780, 3375, 255, "bold"},
    {Kind::Field, "txttaglio", "", 3600, 3780, 975, 285, RESULT " bold", "",
     QStringLiteral("sviluppo più due estremità diritte più il rifilo")},
    {Kind::Button, "calcola", QStringLiteral("calcola"), 2520, 4320, 975, 375, "bg=255,255,192 tab=8", "",
     QStringLiteral("calcola dai due valori indicati per ultimi fra raggio, angolo, sviluppo, corda e freccia, "
                    "o dal raggio del lavoro e un valore")},
    {Kind::Button, "Command1", "OK", 3720, 4320, 855, 375, "bg=0,255,0 tab=9"},
};

#undef VALUE
#undef RESULT

// The five quantities, each with its field and how the hint names it.
struct Quantity {
    ArcGiven given;
    const char* field;
    const char* named;
};
const Quantity kQuantities[] = {
    {ArcGiven::Radius, "txtraggioarco", "dal raggio di curvatura"},
    {ArcGiven::Angle, "txtangolo", "dall'angolo"},
    {ArcGiven::Length, "txtsviluppo", "dallo sviluppo"},
    {ArcGiven::Chord, "txtcorda", "dalla corda"},
    {ArcGiven::Rise, "txtfreccia", "dalla freccia"},
};

const Quantity* quantityOf(ArcGiven given)
{
    for (const Quantity& q : kQuantities)
        if (q.given == given)
            return &q;
    return nullptr;
}

int toTwips(int pixels)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    return qRound(pixels * 1440.0 / dpi);
}

// The window's place: below the main window's drawing where the work area
// has room for it, moved up and left as far as needed where it has not.
FormSettings settings()
{
    FormSettings s{"frmarco", QStringLiteral("arco e taglio"), kWidth, kHeight, QColor(128, 128, 255), kLeft, kTop};
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const int frame = 480;  // room for the title bar and the border
        s.left = std::clamp(toTwips(area.right()) - kWidth - frame / 4, 0, kLeft);
        s.top = std::clamp(toTwips(area.bottom()) - kHeight - frame, 0, kTop);
    }
    return s;
}

QString shown(double v) { return showNumber(roundEven(Real(v), 2)); }

}  // namespace

ArcWindow::ArcWindow(Shell& shell, std::function<void(const std::optional<ArcResult>&)> calculated,
                     std::function<void()> edited)
    : Form(settings(), kControls), shell_(shell), calculated_(std::move(calculated)), edited_(std::move(edited))
{
    Form& main = shell.main();
    Steps step;
    step([&] { setText("txtraggioarco", main.text(jobfield::kRadius)); });
    step([&] {
        const Real span = readNumber(main.text(jobfield::kSpan));
        if (span > Real(0))
            setText("txtestremi", showNumber(span / 2));
    });
    showCentreline();

    for (const Quantity& q : kQuantities)
        connect(field(q.field), &QLineEdit::textEdited, this,
                [this, given = q.given](const QString& text) { operatorEdited(given, text); });
    for (const char* name : {"txtestremi", "txtrifilo"})
        connect(field(name), &QLineEdit::textEdited, this, [this] { operatorEdited(ArcGiven::None, QString()); });
    connect(field("txtraggioarco"), &QLineEdit::textChanged, this, [this] { showCentreline(); });

    // Enter in a value field moves the focus to "calcola", as a click would,
    // and presses it.
    for (const char* name :
         {"txtraggioarco", "txtangolo", "txtsviluppo", "txtcorda", "txtfreccia", "txtestremi", "txtrifilo"})
        connect(field(name), &QLineEdit::returnPressed, this, [this] {
            giveFocus("calcola");
            button("calcola")->click();
        });
    connect(button("calcola"), &QPushButton::clicked, this, [this] { calculate(); });
    connect(button("Command1"), &QPushButton::clicked, this,
            [&shell] { shell.windows().close(QStringLiteral("frmarco")); });
    field("txtangolo")->setFocus(Qt::OtherFocusReason);
}

// The centreline radius follows the bending radius as it is typed; empty
// while it cannot be known.
void ArcWindow::showCentreline()
{
    Steps step;
    ArcResult r;
    step([&] {
        ArcTexts texts;
        texts.radius = text("txtraggioarco");
        texts.material = shell_.main().text(jobfield::kMaterial);
        r = computeArc(texts);
    });
    step([&] { setText("txtraggiomedio", r.centrelineKnown ? shown(r.centreline) : QString()); });
}

// A value typed by the operator: the arc shown no longer matches the fields.
// A quantity typed becomes the last one typed; one emptied counts no more.
void ArcWindow::operatorEdited(ArcGiven given, const QString& text)
{
    if (given != ArcGiven::None) {
        typed_.erase(std::remove(typed_.begin(), typed_.end(), given), typed_.end());
        if (!text.trimmed().isEmpty())
            typed_.push_back(given);
        showWhatCountsTyped();
    }
    if (shown_) {
        shown_.reset();
        if (edited_)
            edited_();
    }
}

// The hint says which values "calcola" starts from.
void ArcWindow::showWhatCountsTyped()
{
    const auto named = [](ArcGiven q) { return QString::fromUtf8(quantityOf(q)->named); };
    QString hint;
    if (typed_.size() >= 2)
        hint = QStringLiteral("\"calcola\" parte %1 e %2.").arg(named(typed_[typed_.size() - 2]), named(typed_.back()));
    else if (typed_.size() == 1 && typed_.back() != ArcGiven::Radius)
        hint = QStringLiteral("\"calcola\" parte %1 e %2.").arg(named(ArcGiven::Radius), named(typed_.back()));
    else if (!text("txtraggioarco").trimmed().isEmpty())
        hint = QStringLiteral("Indicare angolo, sviluppo, corda o freccia e cliccare \"calcola\".");
    else
        hint = kTwoValues;
    Steps step;
    step([&] { setText("lbdato", hint); });
}

// "calcola": from the two quantities typed last (or from the radius and the
// one typed, the radius as the field shows it, from the job or from the last
// "calcola"), every other quantity, the centreline radius and the cut
// length. A value that cannot be used is named in the notice window, and
// every result that depends on it is emptied so that no field shows a value
// of another arc.
void ArcWindow::calculate()
{
    ArcTexts texts{text("txtraggioarco"), shell_.main().text(jobfield::kMaterial),
                   ArcGiven::None,        QString(),
                   text("txtestremi"),    text("txtrifilo")};
    std::vector<ArcGiven> given = typed_;
    if (given.size() > 2)
        given.erase(given.begin(), given.end() - 2);
    if (given.size() == 1 && given.front() == ArcGiven::Radius)
        given.clear();  // the radius alone gives no arc
    ArcGiven second = ArcGiven::None;
    QString secondValue;
    if (!given.empty()) {
        texts.given = given.front();
        texts.value = text(quantityOf(texts.given)->field);
    }
    if (given.size() == 2) {
        second = given.back();
        secondValue = text(quantityOf(second)->field);
    }
    // With one quantity typed the radius is read from its field: it is given.
    if (given.size() < 2)
        given.push_back(ArcGiven::Radius);
    ArcResult r;
    Steps step;
    step([&] { r = computeArc(texts, second, secondValue); });
    step([&] { setText("txtraggiomedio", r.centrelineKnown ? shown(r.centreline) : QString()); });
    const std::pair<ArcGiven, std::pair<double, bool>> results[] = {{ArcGiven::Radius, {r.radius, r.centrelineKnown}},
                                                                    {ArcGiven::Angle, {r.angle, r.arcKnown}},
                                                                    {ArcGiven::Length, {r.length, r.arcKnown}},
                                                                    {ArcGiven::Chord, {r.chord, r.arcKnown}},
                                                                    {ArcGiven::Rise, {r.rise, r.arcKnown}}};
    for (const auto& [quantity, result] : results)
        if (std::find(given.begin(), given.end(), quantity) == given.end())
            step([&, quantity = quantity, result = result] {
                setText(quantityOf(quantity)->field, result.second ? shown(result.first) : QString());
            });
    step([&] { setText("txttaglio", r.cutKnown ? shown(r.cut) : QString()); });
    if (!r.notice.isEmpty())
        step([&] { showNotice(shell_, r.notice, this); });
    shown_ = r.arcKnown ? std::optional<ArcResult>(r) : std::nullopt;
    if (calculated_)
        calculated_(shown_);
}
