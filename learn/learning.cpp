#include "learn/learning.h"

#include "core/steps.h"
#include "learn/pieceswindow.h"
#include "shell/app.h"
#include "shell/form.h"

#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

// The panel sits in the main window's free area below the base data.
#define VALUE "locked flat right bg=192,192,255"

const std::vector<Control> kPanel = {
    {Kind::Panel, "Frame3", "", 120, 4695, 2895, 3420, "bg=192,192,255"},
    {Kind::Label, "lbpanel", "CONSIGLIO DAI PEZZI", 120, 120, 2655, 255, "center pt=9.6 bold underline", "Frame3"},
    {Kind::Label, "lbqualita", "qualità materiale:", 120, 480, 1335, 255, "", "Frame3"},
    {Kind::Field, "txtqualita", "", 1560, 480, 1215, 285, "bg=window fg=windowtext max=30 tab=0", "Frame3",
     QStringLiteral("qualità del materiale, per esempio S235 (facoltativa)")},
    {Kind::Label, "lbconsiglio", "impostazione consigliata mm.:", 120, 840, 1575, 375, "wrap", "Frame3"},
    {Kind::Field, "txtconsiglio", "", 1800, 840, 975, 405, VALUE " pt=13.8 bold", "Frame3"},
    {Kind::Label, "lbpezzi", "pezzi usati:", 120, 1320, 1575, 255, "", "Frame3"},
    {Kind::Field, "txtpezzi", "", 1800, 1320, 975, 285, VALUE, "Frame3"},
    {Kind::Label, "lbatteso", "raggio atteso mm.:", 120, 1680, 1335, 255, "", "Frame3"},
    {Kind::Field, "txtatteso", "", 1560, 1680, 1215, 285, VALUE " bold", "Frame3"},
    {Kind::Label, "lbbanda", "banda mm.:", 120, 2040, 1335, 255, "", "Frame3"},
    {Kind::Field, "txtbanda", "", 1560, 2040, 1215, 285, VALUE, "Frame3"},
    {Kind::Label, "lbstato", "", 120, 2400, 2655, 495, "wrap", "Frame3"},
    {Kind::Button, "applica", "applica", 120, 2940, 1275, 375, "bg=255,255,192 tab=1", "Frame3",
     QStringLiteral("scrive l'impostazione consigliata in \"impostazione passata unica\"")},
    {Kind::Button, "pezzi", "elenco pezzi", 1500, 2940, 1275, 375, "bg=window tab=2", "Frame3"},
};

#undef VALUE

// The program's learning: its journal, owned by the main window.
class Learning : public QObject {
public:
    Learning(const QString& folder, QObject* parent) : QObject(parent), journal(folder, this)
    {
        setObjectName(QStringLiteral("learning"));
    }
    Journal journal;
};

Learning& learningOf(App& app)
{
    auto* learning = app.main().findChild<Learning*>(QStringLiteral("learning"), Qt::FindDirectChildrenOnly);
    if (!learning)
        failStep();
    return *learning;
}

QString percent(double fraction) { return showNumber(roundEven(Real(fraction * 100), 1)); }

// The panel for the main window's set-up, target radius and setting.
void refreshPanel(App& app)
{
    Form& main = app.main();
    Steps step;
    for (const char* name : {"txtconsiglio", "txtpezzi", "txtatteso", "txtbanda", "lbstato"})
        step([&] { main.setText(name, {}); });
    step([&] { main.button("applica")->setEnabled(false); });
    const std::optional<SetupKey> key = currentSetup(app);
    if (!key)
        return;
    Journal& journal = journalOf(app);
    if (!journal.error().isEmpty()) {
        step([&] { main.setText("lbstato", QStringLiteral("L'archivio dei pezzi non può essere usato.")); });
        return;
    }
    const SetupAnalysis analysis = analyseSetup(journal, *key);
    const LearnedSpringback& learned = analysis.learned;
    if (!learned.learned()) {
        step([&] {
            main.setText("lbstato", QStringLiteral("Nessun pezzo misurato per questo attrezzaggio: "
                                                   "vale l'impostazione geometrica."));
        });
        return;
    }
    step([&] { main.setText("txtpezzi", QString::number(learned.used)); });
    QStringList status;
    const int outliers = int(std::count(learned.outlier.begin(), learned.outlier.end(), true));
    if (outliers == 1)
        status << QStringLiteral("1 pezzo lontano dagli altri non è usato.");
    else if (outliers > 1)
        status << QStringLiteral("%1 pezzi lontani dagli altri non sono usati.").arg(outliers);

    SuggestedSetting suggestion;
    double target = 0;
    const bool settingShown = step([&] {
        target = readNumber(main.text("txtradius")).value();
        if (main.text("txtdz").trimmed().isEmpty())
            failStep();
    });
    if (settingShown)
        step([&] {
            suggestion = suggestSetting(learned, main.text("txtradius"), main.text("txtrolle"), main.text("txtmas"));
        });
    if (!settingShown) {
        status.prepend(QStringLiteral("Il consiglio appare con l'impostazione per un raggio di curvatura."));
    } else if (!suggestion.valid) {
        status.prepend(QStringLiteral("Nessuna impostazione consigliata per questo raggio."));
    } else {
        status.prepend(QStringLiteral("Ritorno elastico: %1 % della curvatura.")
                           .arg(percent(learned.springback / (1 / target + learned.springback))));
        step([&] { main.setText("txtconsiglio", showFixed4(suggestion.setting)); });
        step([&] { main.setText("txtatteso", showNumber(roundEven(Real(suggestion.expected), 1))); });
        step([&] {
            const double half =
                std::max(suggestion.expected - suggestion.expectedLow, suggestion.expectedHigh - suggestion.expected);
            main.setText("txtbanda",
                         std::isfinite(half) ? QStringLiteral("± ") + showNumber(roundEven(Real(half), 1)) : QString());
        });
        step([&] { main.button("applica")->setEnabled(true); });
    }
    step([&] { main.setText("lbstato", status.join(QLatin1Char(' '))); });
}

// "applica": the suggestion into the single-pass setting, as if the operator
// had typed it, so the expected reading follows. Typing over the same text
// also computes the reading again.
void applySuggestion(App& app)
{
    Form& main = app.main();
    Steps step;
    QString suggestion;
    if (!step([&] { suggestion = main.text("txtconsiglio"); }) || suggestion.isEmpty())
        return;
    step([&] {
        Field* setting = main.field("txtdz");
        setting->selectAll();
        setting->backspace();
        setting->insert(suggestion);
    });
}

}  // namespace

bool SetupAnalysis::outlier(qint64 id) const
{
    for (size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].id == id)
            return learned.outlier[i];
    return false;
}

bool SetupAnalysis::used(qint64 id) const
{
    for (size_t i = 0; i < pieces.size() && i < size_t(springbackRules::kWindow); ++i)
        if (pieces[i].id == id)
            return !learned.outlier[i];
    return false;
}

std::optional<double> springbackOf(const Piece& piece)
{
    if (!piece.setting)
        return std::nullopt;
    return pieceSpringback(*piece.setting, piece.radiusReached, piece.roll, piece.span);
}

SetupAnalysis analyseSetup(Journal& journal, const SetupKey& key)
{
    SetupAnalysis analysis;
    std::vector<SpringbackPiece> values;
    // Pieces without a springback (no readable setting) are skipped; a few
    // more are read so that the window is usually full.
    for (Piece& piece : journal.pieces(&key, 0, 2 * springbackRules::kWindow)) {
        const std::optional<double> springback = springbackOf(piece);
        if (!springback)
            continue;
        values.push_back(
            {*springback, piece.chord ? gaugeResolution(piece.material, *piece.chord, piece.netReading) : 0});
        analysis.pieces.push_back(std::move(piece));
        if (int(values.size()) == springbackRules::kWindow)
            break;
    }
    analysis.learned = combineSpringback(values);
    return analysis;
}

Journal& journalOf(App& app) { return learningOf(app).journal; }

std::optional<SetupKey> currentSetup(App& app)
{
    Form& main = app.main();
    std::optional<SetupKey> key;
    Steps step;
    step([&] {
        key = setupKeyOf(main.text("txtmat"), main.text("txtmas"), main.text("txtrolle"), main.text("txtqualita"));
    });
    return key;
}

JobAdvice jobAdvice(App& app)
{
    Form& main = app.main();
    JobAdvice advice;
    Steps step;
    step([&] { advice.grade = main.text("txtqualita").trimmed(); });
    step([&] {
        advice.setting = main.text("txtconsiglio");
        advice.expectedRadius = main.text("txtatteso");
    });
    return advice;
}

void tellJournalFault(QWidget* parent, const QString& text)
{
    static QPointer<QMessageBox> open;
    if (!open) {
        open = new QMessageBox(QMessageBox::Warning, QStringLiteral("pezzi misurati"), text, QMessageBox::Ok, parent);
        open->setObjectName(QStringLiteral("messaggioPezzi"));
        open->setWindowModality(Qt::NonModal);
        open->setAttribute(Qt::WA_DeleteOnClose);
    }
    open->setText(text);
    open->show();
    QTimer::singleShot(0, open, [] {
        if (open)
            open->raise();
    });
}

void recordPiece(App& app, double netReading, double radiusReached)
{
    Form& main = app.main();
    Steps step;
    Piece piece;
    piece.when = QDateTime::currentDateTimeUtc();
    piece.netReading = netReading;
    piece.radiusReached = radiusReached;
    const bool known = step([&] {
        piece.key =
            setupKeyOf(main.text("txtmat"), main.text("txtmas"), main.text("txtrolle"), main.text("txtqualita"));
        piece.material = readNumber(main.text("txtmat")).value();
        piece.span = readNumber(main.text("txtmas")).value();
        piece.roll = readNumber(main.text("txtrolle")).value();
        piece.grade = main.text("txtqualita").trimmed();
    });
    if (!known) {
        tellJournalFault(&main, QStringLiteral("Il pezzo misurato non è stato registrato: "
                                               "mancano materiale, macchina o rulli."));
        return;
    }
    const auto optionalNumber = [&](const char* name) {
        std::optional<double> value;
        step([&] { value = readNumber(main.text(name)).value(); });
        return value;
    };
    piece.chord = optionalNumber("txtbruecke");
    piece.thickness = optionalNumber("txtabzug");
    piece.target = optionalNumber("txtradius");
    piece.setting = optionalNumber("txtdz");
    piece.correction = optionalNumber("txtzuko");
    const QString fault = journalOf(app).record(piece);
    if (!fault.isEmpty())
        tellJournalFault(&main, QStringLiteral("Il pezzo misurato non è stato registrato nell'%1.").arg(fault));
}

void installLearning(App& app)
{
    Form& main = app.main();
    main.addControls(kPanel);
    auto* learning = new Learning(QDir::currentPath(), &main);
    definePiecesWindow(app);

    const auto refresh = [&app] {
        refreshPanel(app);
        followSetup(app);
    };
    for (const char* name : {"txtmat", "txtmas", "txtrolle", "txtradius", "txtdz", "txtqualita"})
        QObject::connect(main.field(name), &QLineEdit::textChanged, &main, refresh);
    QObject::connect(&learning->journal, &Journal::changed, &main, refresh);
    QObject::connect(main.button("applica"), &QPushButton::clicked, &main, [&app] { applySuggestion(app); });
    QObject::connect(main.button("pezzi"), &QPushButton::clicked, &main, [&app] { openPiecesWindow(app); });
    refreshPanel(app);
}
