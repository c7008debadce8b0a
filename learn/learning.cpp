#include "learn/learning.h"

#include "core/files.h"
#include "core/steps.h"
#include "learn/pieceswindow.h"
#include "shell/form.h"
#include "shell/jobfields.h"
#include "shell/shell.h"

#include <QComboBox>
#include <QDir>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <map>

namespace {

// The panel sits in the main window's free area below the base data, down
// to 10,400 twips. The status has room for eight lines, the pieces waiting
// for two. Tab passes the values by until there are some.
#define VALUE "locked flat right bg=192,192,255 skipempty"

const std::vector<Control> kPanel = {
    {Kind::Panel, "Frame3", "", 120, 4695, 2895, 5700, "bg=192,192,255"},
    {Kind::Label, "lbpanel", "CONSIGLIO DAI PEZZI", 120, 120, 2655, 255, "center pt=9.6 bold underline", "Frame3"},
    {Kind::Label, "lbqualita", "qualità materiale:", 120, 480, 1335, 255, "", "Frame3"},
    {Kind::Field, "txtqualita", "", 1560, 480, 1215, 285, "bg=window fg=windowtext max=30 tab=0", "Frame3",
     QStringLiteral("qualità del materiale, per esempio S235 (facoltativa)")},
    {Kind::Label, "lbconsiglio", "impostazione consigliata mm.:", 120, 840, 1575, 405, "wrap", "Frame3"},
    {Kind::Field, "txtconsiglio", "", 1800, 840, 975, 405, VALUE " pt=13.8 bold", "Frame3"},
    {Kind::Label, "lbpezzi", "pezzi usati:", 120, 1320, 1575, 255, "", "Frame3"},
    {Kind::Field, "txtpezzi", "", 1800, 1320, 975, 285, VALUE, "Frame3"},
    {Kind::Label, "lbatteso", "raggio atteso mm.:", 120, 1680, 1575, 255, "", "Frame3"},
    {Kind::Field, "txtatteso", "", 1800, 1680, 975, 285, VALUE " bold", "Frame3"},
    {Kind::Label, "lbbanda", "banda mm.:", 120, 2040, 1575, 255, "", "Frame3"},
    {Kind::Field, "txtbanda", "", 1800, 2040, 975, 285, VALUE, "Frame3"},
    {Kind::Label, "lblettura", "lettura attesa mm.:", 120, 2400, 1455, 255, "", "Frame3"},
    {Kind::Field, "txtlettura", "", 1560, 2400, 1215, 285, VALUE, "Frame3"},
    {Kind::Label, "lbstato", "", 120, 2760, 2655, 1935, "wrap", "Frame3"},
    {Kind::Label, "lbattesa", "", 120, 4740, 2655, 375, "hidden wrap bold", "Frame3"},
    {Kind::Button, "applica", "applica", 120, 5220, 1275, 375, "bg=255,255,192 tab=1", "Frame3",
     QStringLiteral("scrive l'impostazione consigliata in \"impostazione passata unica\"")},
    {Kind::Button, "pezzi", "elenco pezzi", 1500, 5220, 1275, 375, "bg=window tab=2", "Frame3"},
};

// The material of the job, below "RISULTATO": what the pieces to come are
// made of. Kept by "NUOVO", as the grade is.
const std::vector<Control> kMaterial = {
    {Kind::Panel, "Frame4", "", 3360, 7080, 4455, 2040, "bg=192,192,255"},
    {Kind::Label, "lbmateriale", "MATERIALE", 240, 120, 3975, 255, "center pt=9.6 bold underline", "Frame4"},
    {Kind::Label, "lbsezione", "sezione:", 240, 480, 975, 255, "", "Frame4"},
    {Kind::Combo, "cmbsezione", sectionTexts().join(QLatin1Char('|')), 1320, 450, 2895, 315, "bg=window tab=0",
     "Frame4", QStringLiteral("forma della sezione del materiale (facoltativa)")},
    {Kind::Label, "lbparete", "spessore parete mm.:", 240, 900, 2295, 255, "", "Frame4"},
    {Kind::Field, "txtparete", "", 2640, 900, 1575, 285, "bg=window fg=windowtext max=12 tab=1", "Frame4",
     QStringLiteral("spessore della parete di un tubo (facoltativo)")},
    {Kind::Label, "lblotto", "lotto / colata:", 240, 1260, 2295, 255, "", "Frame4"},
    {Kind::Field, "txtlotto", "", 2640, 1260, 1575, 285, "bg=window fg=windowtext max=30 text tab=2", "Frame4",
     QStringLiteral("lotto o colata del materiale, come sul certificato (facoltativo)")},
    {Kind::Label, "lbrp02", "Rp0,2 certificato N/mm²:", 240, 1620, 2295, 255, "", "Frame4"},
    {Kind::Field, "txtrp02", "", 2640, 1620, 1575, 285, "bg=window fg=windowtext max=12 tab=3", "Frame4",
     QStringLiteral("carico di snervamento del lotto dal certificato (facoltativo)")},
};

#undef VALUE

// The fields of the main window the panel's question is read from.
const char* const kQuestionFields[] = {jobfield::kMaterial, jobfield::kSpan, jobfield::kRoll, "txtqualita",
                                       "txtparete",         "txtlotto",      "txtrp02"};

// A field's number, when it can be read.
std::optional<double> optionalNumber(const Form& form, const char* name)
{
    std::optional<double> value;
    Steps step;
    step([&] { value = readNumber(form.text(name)).value(); });
    return value;
}

// What the panel asks the journal: the main window's set-up and the
// material of the pieces to come.
struct Question {
    SetupKey key;
    SetupJob job;
    MaterialTexts typed;  // the material fields as typed, to tell questions apart
    bool operator==(const Question& o) const
    {
        return key == o.key && typed.section == o.typed.section && typed.wall == o.typed.wall
               && typed.lot == o.typed.lot && typed.rp02 == o.typed.rp02 && job.grade == o.job.grade;
    }
    bool operator!=(const Question& o) const { return !(*this == o); }
};

// The last piece handed to the journal, for the status.
struct Handed {
    std::optional<double> setting;
    bool landed = false;  // in the journal
};

// The program's learning, owned by the main window: the journal's service
// and the answer the panel shows.
class Learning : public QObject {
public:
    Learning(const QString& folder, QObject* parent) : QObject(parent), service(folder, this)
    {
        setObjectName(QStringLiteral("learning"));
        again.setSingleShot(true);
    }
    JournalService service;
    JournalService::Channel panel;
    // The question of the last answer and the answer; the panel is drawn
    // from them as the radius and the setting change.
    std::optional<Question> answered;
    JournalAnswer<SetupAnalysis> answer;
    bool fresh = false;  // no piece came or went since the answer
    QTimer again;        // asks again while another program holds the journal
    bool salvageOffered = false;
    bool applying = false;  // "applica" is writing the setting
    std::optional<Handed> handed;
    // The lines of requests of the other parts that ask for the estimate.
    std::map<QObject*, JournalService::Channel> asking;
};

Learning& learningOf(Shell& shell)
{
    auto* learning = shell.main().findChild<Learning*>(QStringLiteral("learning"), Qt::FindDirectChildrenOnly);
    if (!learning)
        failStep();
    return *learning;
}

QString percent(double fraction) { return showNumber(roundEven(Real(fraction * 100), 1)); }

QString waitingText(int count)
{
    if (count == 0)
        return {};
    return count == 1 ? QStringLiteral("1 pezzo in attesa di registrazione")
                      : QStringLiteral("%1 pezzi in attesa di registrazione").arg(count);
}

MaterialTexts materialTexts(const Form& main)
{
    return {main.text("cmbsezione"), main.text("txtparete"), main.text("txtlotto"), main.text("txtrp02")};
}

// The main window's question, when its set-up can be read.
std::optional<Question> currentQuestion(Shell& shell)
{
    const std::optional<SetupKey> key = currentSetup(shell);
    if (!key)
        return std::nullopt;
    Form& main = shell.main();
    Question q;
    q.key = *key;
    Steps step;
    const bool read = step([&] {
        q.job.material = readNumber(main.text(jobfield::kMaterial)).value();
        q.job.span = readNumber(main.text(jobfield::kSpan)).value();
        q.job.roll = readNumber(main.text(jobfield::kRoll)).value();
        q.job.grade = main.text("txtqualita").trimmed();
        q.typed = materialTexts(main);
        q.job.fields = readJobMaterial(q.typed, q.job.material, matchGrade(q.job.grade));
    });
    return read ? std::optional<Question>(q) : std::nullopt;
}

// What the status says of the last piece handed to the journal.
QString handedText(Shell& shell)
{
    const Learning& learning = learningOf(shell);
    if (!learning.handed)
        return {};
    const QString setting =
        learning.handed->setting
            ? QStringLiteral("con impostazione %1 mm").arg(showNumber(Real(*learning.handed->setting)))
            : QStringLiteral("senza impostazione");
    return learning.handed->landed ? QStringLiteral("Pezzo registrato %1.").arg(setting)
                                   : QStringLiteral("Pezzo %1 in attesa di registrazione.").arg(setting);
}

// What the panel shows, from the last answer and the main window's target
// radius and setting.
struct PanelTexts {
    QString suggestion, used, expected, band, reading, status;
    bool apply = false;
};

PanelTexts panelTexts(Shell& shell, const JournalAnswer<SetupAnalysis>& answer)
{
    PanelTexts shown;
    const JournalFault& fault = answer.fault;
    switch (fault.kind) {
    case JournalFault::Kind::Busy:
        shown.status = QStringLiteral("L'archivio dei pezzi è %1: il consiglio appare quando sarà libero.")
                           .arg(faultText(FileFault::Busy));
        return shown;
    case JournalFault::Kind::Damaged:
        shown.status = QStringLiteral("L'archivio dei pezzi è danneggiato: nessun consiglio. "
                                      "I pezzi leggibili si recuperano da \"elenco pezzi\".");
        return shown;
    case JournalFault::Kind::Unusable:
        shown.status = QStringLiteral("L'archivio dei pezzi non può essere usato: %1.").arg(fault.reason);
        return shown;
    case JournalFault::Kind::None:
        break;
    }
    const SpringbackEstimate& estimate = answer.value.estimate;
    QStringList status = estimate.describe();
    const QString handed = handedText(shell);
    if (!estimate.valid()) {
        status << handed;
        shown.status = status.join(QLatin1Char(' ')).trimmed();
        return shown;
    }
    Form& main = shell.main();
    Steps step;
    shown.used = QString::number(estimate.ownUsed + estimate.othersUsed);

    SuggestedSetting suggestion;
    const bool settingShown = step([&] {
        readNumber(main.text(jobfield::kRadius)).value();
        if (main.text(jobfield::kSetting).trimmed().isEmpty())
            failStep();
    });
    if (settingShown)
        step([&] {
            suggestion = suggestNextSetting(estimate, {main.text(jobfield::kRadius), main.text(jobfield::kRoll),
                                                       main.text(jobfield::kSpan), main.text(jobfield::kMaterial),
                                                       main.text(jobfield::kChord), main.text(jobfield::kThickness)});
        });
    if (!settingShown) {
        status.prepend(QStringLiteral("Il consiglio appare con l'impostazione per un raggio di curvatura."));
    } else if (!suggestion.valid) {
        status.prepend(QStringLiteral("Nessuna impostazione consigliata per questo raggio."));
    } else {
        const double geometric = 1 / (1 / suggestion.expected + suggestion.springback);
        status << QStringLiteral("Ritorno elastico: %1 % della curvatura.")
                      .arg(percent(suggestion.springback * geometric));
        step([&] { shown.suggestion = showFixed4(suggestion.setting); });
        step([&] { shown.expected = showNumber(roundEven(Real(suggestion.expected), 1)); });
        step([&] {
            const double half =
                std::max(suggestion.expected - suggestion.expectedLow, suggestion.expectedHigh - suggestion.expected);
            if (std::isfinite(half))
                shown.band = QStringLiteral("± ") + showNumber(roundEven(Real(half), 1));
        });
        shown.reading = showReadingBand(suggestion);
        shown.apply = !shown.suggestion.isEmpty();
    }
    status << handed;
    shown.status = status.join(QLatin1Char(' ')).trimmed();
    return shown;
}

// Draws the panel from the answer for the main window's question. While
// the answer for a new question is awaited, the panel keeps what it
// showed, but its suggestion cannot be applied.
void showPanel(Shell& shell)
{
    Form& main = shell.main();
    Learning& learning = learningOf(shell);
    const std::optional<Question> question = currentQuestion(shell);
    Steps step;
    if (question && learning.answered != question) {
        step([&] { main.button("applica")->setEnabled(false); });
        return;
    }
    PanelTexts shown;
    if (question)
        shown = panelTexts(shell, learning.answer);
    else
        shown.status = handedText(shell);
    step([&] { main.setText("txtconsiglio", shown.suggestion); });
    step([&] { main.setText("txtpezzi", shown.used); });
    step([&] { main.setText("txtatteso", shown.expected); });
    step([&] { main.setText("txtbanda", shown.band); });
    step([&] { main.setText("txtlettura", shown.reading); });
    step([&] { main.setText("lbstato", shown.status); });
    // Not while "applica" writes the setting: the field is empty for a
    // moment, and "applica" would lose the focus with its use.
    if (!learning.applying)
        step([&] { main.button("applica")->setEnabled(shown.apply); });
}

// The panel for the main window's question, target radius and setting:
// from the answer at hand when it is the question's and no piece came or
// went since; otherwise the journal is asked, and its worker makes the
// estimate.
void refreshPanel(Shell& shell)
{
    Learning& learning = learningOf(shell);
    const std::optional<Question> question = currentQuestion(shell);
    if (!question || (learning.answered == question && learning.fresh)) {
        showPanel(shell);
        return;
    }
    showPanel(shell);
    const Question asked = *question;
    learning.service.ask<JournalAnswer<SetupAnalysis>>(
        learning.panel, &shell.main(),
        [asked](Journal& journal) { return analyseSetup(journal, asked.key, asked.job); },
        [&shell, asked](const JournalAnswer<SetupAnalysis>& answer) {
            Learning& learning = learningOf(shell);
            learning.answered = asked;
            learning.answer = answer;
            learning.fresh = !answer.fault.failed();
            if (answer.fault.kind == JournalFault::Kind::Busy)
                learning.again.start(1000);
            showPanel(shell);
            if (answer.fault.kind == JournalFault::Kind::Damaged)
                offerSalvage(shell, &shell.main());
        });
}

void showWaiting(Shell& shell, int count)
{
    Steps step;
    step([&] { shell.main().setText("lbattesa", waitingText(count)); });
    // Shown only while it has something to say.
    step([&] { count > 0 ? shell.main().show("lbattesa") : shell.main().hide("lbattesa"); });
}

// "applica": the suggestion into the single-pass setting, as if the operator
// had typed it, so the expected reading follows. Typing over the same text
// also computes the reading again. The focus stays where it was.
void applySuggestion(Shell& shell)
{
    Form& main = shell.main();
    Steps step;
    QString suggestion;
    if (!step([&] { suggestion = main.text("txtconsiglio"); }) || suggestion.isEmpty())
        return;
    Learning& learning = learningOf(shell);
    learning.applying = true;
    step([&] {
        Field* setting = main.field(jobfield::kSetting);
        setting->selectAll();
        setting->backspace();
        setting->insert(suggestion);
    });
    learning.applying = false;
    showPanel(shell);
}

void tellSalvaged(Shell& shell, QWidget* parent, const JournalAnswer<int>& saved, const QString& kept)
{
    if (!saved.ok()) {
        tellJournalFault(parent, QStringLiteral("I pezzi non sono stati recuperati nell'%1.").arg(saved.fault.text()));
        return;
    }
    const QString count = saved.value == 1 ? QStringLiteral("1 pezzo recuperato")
                                           : QStringLiteral("%1 pezzi recuperati").arg(saved.value);
    tellJournalFault(parent,
                     QStringLiteral("%1 nel nuovo archivio dei pezzi \"%2\". L'archivio danneggiato resta come \"%3\".")
                         .arg(count, QDir::toNativeSeparators(journalOf(shell).folder() + QStringLiteral("/pezzi.db")),
                              QDir::toNativeSeparators(kept)),
                     QMessageBox::Information);
    learningOf(shell).salvageOffered = false;
}

// Before "fine": pieces the disk refused, held only in memory, would be
// lost with the program. The question names them; the operator ends all
// the same or goes back (to free the disk: the worker tries again by itself).
bool endWithUnsavedPieces(Shell& shell)
{
    const std::vector<Piece> pieces = journalOf(shell).unsaved();
    if (pieces.empty())
        return true;
    QStringList named;
    for (const Piece& p : pieces)
        named << QStringLiteral("misurato alle %1, raggio raggiunto %2 mm")
                     .arg(QLocale().toString(p.when.toLocalTime().time(), QStringLiteral("HH:mm")),
                          showNumber(roundEven(Real(p.radiusReached), 2)));
    const QString text =
        pieces.size() == 1
            ? QStringLiteral("Il pezzo %1 non è salvato: il disco lo ha rifiutato e il programma lo tiene solo in "
                             "memoria. Terminando ora il pezzo va perso.")
                  .arg(named.first())
            : QStringLiteral("%1 pezzi non sono salvati (%2): il disco li ha rifiutati e il programma li tiene solo "
                             "in memoria. Terminando ora i pezzi vanno persi.")
                  .arg(pieces.size())
                  .arg(named.join(QStringLiteral("; ")));
    QMessageBox question(QMessageBox::Question, QStringLiteral("pezzi misurati"), text, QMessageBox::NoButton,
                         &shell.main());
    question.setObjectName(QStringLiteral("pezziNonSalvati"));
    question.setInformativeText(QStringLiteral("Liberando spazio sul disco, il programma li salva da solo entro "
                                               "pochi secondi."));
    QPushButton* end = question.addButton(QStringLiteral("termina comunque"), QMessageBox::DestructiveRole);
    QPushButton* back = question.addButton(QStringLiteral("torna al programma"), QMessageBox::RejectRole);
    question.setDefaultButton(back);
    question.setEscapeButton(back);
    question.exec();
    return question.clickedButton() == end;
}

}  // namespace

JournalService& journalOf(Shell& shell) { return learningOf(shell).service; }

bool journalIdle(Shell& shell) { return journalOf(shell).idle(); }

std::optional<SetupKey> currentSetup(Shell& shell)
{
    Form& main = shell.main();
    std::optional<SetupKey> key;
    Steps step;
    step([&] {
        key = setupKeyOf(main.text(jobfield::kMaterial), main.text(jobfield::kSpan), main.text(jobfield::kRoll),
                         main.text("txtqualita"));
    });
    return key;
}

JobAdvice jobAdvice(Shell& shell)
{
    Form& main = shell.main();
    JobAdvice advice;
    Steps step;
    step([&] { advice.grade = main.text("txtqualita").trimmed(); });
    step([&] {
        advice.setting = main.text("txtconsiglio");
        advice.expectedRadius = main.text("txtatteso");
    });
    return advice;
}

void tellJournalFault(QWidget* parent, const QString& text, QMessageBox::Icon icon)
{
    static QPointer<QMessageBox> open;
    if (!open) {
        open = new QMessageBox(icon, QStringLiteral("pezzi misurati"), text, QMessageBox::Ok, parent);
        open->setObjectName(QStringLiteral("messaggioPezzi"));
        open->setWindowModality(Qt::NonModal);
        open->setAttribute(Qt::WA_DeleteOnClose);
    }
    open->setIcon(icon);
    open->setText(text);
    open->show();
    QTimer::singleShot(0, open, [] {
        if (open)
            open->raise();
    });
}

void offerSalvage(Shell& shell, QWidget* parent)
{
    Learning& learning = learningOf(shell);
    if (learning.salvageOffered)
        return;
    learning.salvageOffered = true;
    const QString path = QDir::toNativeSeparators(
        QDir(journalOf(shell).folder()).absoluteFilePath(QString::fromLatin1(Journal::fileName())));
    auto* message = new QMessageBox(
        QMessageBox::Critical, QStringLiteral("pezzi misurati"),
        QStringLiteral("L'archivio dei pezzi \"%1\" è danneggiato: alcune sue parti non possono essere lette, e il "
                       "programma non vi scrive più. I pezzi misurati ora restano in attesa.\n\n"
                       "I pezzi leggibili possono essere copiati in un nuovo archivio; quello danneggiato resta "
                       "accanto come \"%2\".")
            .arg(path, QString::fromLatin1(Journal::damagedName())),
        QMessageBox::NoButton, parent);
    message->setObjectName(QStringLiteral("messaggioDanno"));
    message->setWindowModality(Qt::NonModal);
    message->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* save = message->addButton(QStringLiteral("recupera i pezzi leggibili"), QMessageBox::AcceptRole);
    message->addButton(QStringLiteral("non ora"), QMessageBox::RejectRole);
    QObject::connect(message, &QMessageBox::buttonClicked, message,
                     [&shell, save, parent = QPointer<QWidget>(parent)](QAbstractButton* clicked) {
                         if (clicked != save) {
                             learningOf(shell).salvageOffered = false;  // offered again when the damage is met again
                             return;
                         }
                         journalOf(shell).salvage(
                             &shell.main(), [&shell, parent](const JournalAnswer<int>& saved, const QString& kept) {
                                 tellSalvaged(shell, parent ? parent.data() : &shell.main(), saved, kept);
                             });
                     });
    message->show();
}

void recordPiece(Shell& shell, const MeasuredBend& bend)
{
    Form& main = shell.main();
    Steps step;
    Piece piece;
    piece.uuid = newPieceId();
    piece.when = QDateTime::currentDateTimeUtc();
    piece.netReading = bend.netReading;
    piece.radiusReached = bend.radiusReached;
    piece.target = bend.target;
    piece.setting = bend.setting;
    piece.correction = bend.correction;
    const bool known = step([&] {
        piece.key = setupKeyOf(main.text(jobfield::kMaterial), main.text(jobfield::kSpan), main.text(jobfield::kRoll),
                               main.text("txtqualita"));
        piece.material = readNumber(main.text(jobfield::kMaterial)).value();
        piece.span = readNumber(main.text(jobfield::kSpan)).value();
        piece.roll = readNumber(main.text(jobfield::kRoll)).value();
        piece.grade = main.text("txtqualita").trimmed();
    });
    if (!known) {
        tellJournalFault(&main, QStringLiteral("Il pezzo misurato non è stato registrato: "
                                               "mancano materiale, macchina o rulli."));
        return;
    }
    piece.chord = optionalNumber(main, jobfield::kChord);
    piece.thickness = optionalNumber(main, jobfield::kThickness);
    // The material as far as it can be used: a field the estimate ignores
    // teaches nothing.
    step([&] {
        const JobMaterial material = readJobMaterial(materialTexts(main), piece.material, matchGrade(piece.grade));
        piece.section = sectionText(material.section);
        piece.wall = material.wall;
        piece.lot = material.lot;
        piece.rp02 = material.rp02;
    });
    learningOf(shell).handed = Handed{piece.setting};
    journalOf(shell).spool(piece);
    // The status follows once the handler that measured has returned.
    QTimer::singleShot(0, &main, [&shell] { showPanel(shell); });
}

void recordPiece(Shell& shell, double netReading, double radiusReached)
{
    Form& main = shell.main();
    recordPiece(shell, {netReading, radiusReached, optionalNumber(main, jobfield::kRadius),
                        optionalNumber(main, jobfield::kSetting), optionalNumber(main, jobfield::kCorrection)});
}

void askEstimate(Shell& shell, QObject* receiver, EstimateAnswer done)
{
    Learning& learning = learningOf(shell);
    const std::optional<Question> question = currentQuestion(shell);
    if (!question) {
        done(std::nullopt);
        return;
    }
    if (learning.answered == question && learning.fresh) {
        done(learning.answer.value.estimate);
        return;
    }
    if (!learning.asking.count(receiver))
        QObject::connect(receiver, &QObject::destroyed, &learning,
                         [&learning, receiver] { learning.asking.erase(receiver); });
    const Question asked = *question;
    learning.service.ask<JournalAnswer<SetupAnalysis>>(
        learning.asking[receiver], receiver,
        [asked](Journal& journal) { return analyseSetup(journal, asked.key, asked.job); },
        [done](const JournalAnswer<SetupAnalysis>& answer) {
            done(answer.fault.failed() ? std::nullopt : std::optional(answer.value.estimate));
        });
}

void whenEstimateMayChange(Shell& shell, QObject* receiver, std::function<void()> changed)
{
    Form& main = shell.main();
    for (const char* name : kQuestionFields)
        QObject::connect(main.field(name), &QLineEdit::textChanged, receiver, changed);
    QObject::connect(main.combo("cmbsezione"), &QComboBox::currentTextChanged, receiver, changed);
    QObject::connect(&journalOf(shell), &JournalService::changed, receiver, changed);
}

void installLearning(Shell& shell)
{
    Form& main = shell.main();
    main.addControls(kPanel);
    main.addControls(kMaterial);
    // A click on "applica" leaves the focus where it was; Tab still reaches it.
    main.button("applica")->setFocusPolicy(Qt::TabFocus);
    auto* learning = new Learning(QDir::currentPath(), &main);
    definePiecesWindow(shell);

    const auto refresh = [&shell] {
        refreshPanel(shell);
        followSetup(shell);
    };
    for (const char* name : kQuestionFields)
        QObject::connect(main.field(name), &QLineEdit::textChanged, &main, refresh);
    for (const char* name : {jobfield::kRadius, jobfield::kSetting})
        QObject::connect(main.field(name), &QLineEdit::textChanged, &main, refresh);
    QObject::connect(main.combo("cmbsezione"), &QComboBox::currentTextChanged, &main, refresh);
    // A new job has no piece handed over yet; its material stays.
    shell.addNewJobStep([&shell] {
        learningOf(shell).handed.reset();
        showPanel(shell);
    });
    JournalService& service = learning->service;
    QObject::connect(&service, &JournalService::changed, &main, [&shell] {
        Learning& learning = learningOf(shell);
        learning.fresh = false;
        // Pieces are committed in the order they were measured.
        if (learning.handed && learning.service.waiting() == 0)
            learning.handed->landed = true;
        refreshPanel(shell);
    });
    QObject::connect(&learning->again, &QTimer::timeout, &main, [&shell] { refreshPanel(shell); });
    QObject::connect(&service, &JournalService::waitingChanged, &main, [&shell](int count) {
        showWaiting(shell, count);
        showPanel(shell);
    });
    QObject::connect(&service, &JournalService::cannotRecord, &main, [&shell](const JournalFault& fault) {
        if (fault.kind == JournalFault::Kind::Damaged) {
            offerSalvage(shell, &shell.main());
            return;
        }
        tellJournalFault(&shell.main(), QStringLiteral("Il pezzo misurato non è stato registrato nell'%1.\n"
                                                       "Resta in attesa e viene registrato appena possibile.")
                                            .arg(fault.text()));
    });
    QObject::connect(&service, &JournalService::damageFound, &main, [&shell] { offerSalvage(shell, &shell.main()); });
    QObject::connect(main.button("applica"), &QPushButton::clicked, &main, [&shell] { applySuggestion(shell); });
    QObject::connect(main.button("pezzi"), &QPushButton::clicked, &main, [&shell] { openPiecesWindow(shell); });
    // The journal is opened, and the spool of an earlier run replayed, once
    // the main window is on screen.
    shell.afterFirstFrame([&service] { service.start(); });
    shell.addEndCheck([&shell] { return endWithUnsavedPieces(shell); });
    refreshPanel(shell);
}
