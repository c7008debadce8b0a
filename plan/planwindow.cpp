/*
 * Runs the window in which a part is typed, loaded, calculated, saved and printed. The part lives
 * in the segment table; recompute() combines it with the main window's data and this window's
 * fields into plan_ and shape_, then refreshes the grid, results, notices and drawing from them.
 * File work goes through aside_, and its result comes back to a callback that ends in showLoaded()
 * or tell(). A springback estimate arrives later in the same way and is used only while the set-up
 * it was asked for still holds.
 */
#include "plan/planwindow.h"

#include "core/bendplanfile.h"
#include "core/correction.h"
#include "core/steps.h"
#include "drawing/plandrawing.h"
#include "plan/aside.h"
#include "plan/plandialogs.h"
#include "plan/plansheet.h"
#include "plan/segmenttable.h"
#include "print/printing.h"
#include "shell/shell.h"
#include "storage/settings.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPrinter>
#include <QStandardPaths>
#include <QTableView>
#include <memory>

namespace {

const FormSettings kSettings{"frmpiano", QStringLiteral("piano di curvatura"), 18720, 12720, QColor(128, 128, 255), 120,
                             840};

// The look of the arc calculator: value fields that select their text on
// focus, results as plain values on the window's blue.
#define VALUE "right selectall"
#define RESULT "locked flat right bg=form"

// The names in the second place are the keys by which button(), field(), combo(), grid() and
// control() find these controls below, so a name changed here has to change there too.
const std::vector<Control> kControls = {
    {Kind::Label, "lbriferimento", QStringLiteral("quote del disegno:"), 120, 150, 1455, 255},
    {Kind::Combo, "cmbriferimento", QStringLiteral("interno|asse|esterno"), 1620, 105, 1335, 315, "bg=window tab=1", "",
     QStringLiteral("faccia su cui sono dati i raggi scritti: interno dell'arco, asse del materiale, esterno")},
    {Kind::Label, "lblato", QStringLiteral("il disegno mostra:"), 3120, 150, 1455, 255},
    {Kind::Combo, "cmblato", QStringLiteral("asse|lato sinistro|lato destro"), 4620, 105, 1695, 315, "bg=window tab=2",
     "",
     QStringLiteral("linea della barra che il percorso del disegno DXF mostra: l'asse, o il lato a sinistra o a "
                    "destra del percorso nel suo verso")},
    {Kind::Label, "lbtolleranza", QStringLiteral("tolleranza archi da curve mm.:"), 6480, 150, 2535, 255},
    {Kind::Field, "txttolleranza", "", 9060, 120, 735, 285, VALUE " tab=3", "",
     QStringLiteral("di quanto gli archi che all'importazione sostituiscono spline ed ellissi del disegno possono "
                    "scostarsene")},
    {Kind::Label, "lbfile", "", 10080, 150, 8520, 255, "bold"},
    {Kind::Grid,
     "gridsegmenti",
     QStringLiteral("tratti del pezzo"),
     120,
     540,
     18480,
     5040,
     "tab=0",
     "",
     {},
     QStringLiteral("un tratto per riga nell'ordine lungo la barra; si scrive nelle caselle e si conferma con Invio")},
    {Kind::Button, "aggiungi", QStringLiteral("aggiungi tratto"), 120, 5700, 1575, 375, "bg=window tab=4", "",
     QStringLiteral("aggiunge un tratto dopo quello scelto")},
    {Kind::Button, "elimina", QStringLiteral("elimina tratto"), 1800, 5700, 1575, 375, "bg=window tab=5", "",
     QStringLiteral("toglie il tratto scelto")},
    {Kind::Button, "inverti", QStringLiteral("inverti verso"), 3480, 5700, 1575, 375, "bg=window tab=6", "",
     QStringLiteral("il pezzo letto dall'altra estremità")},
    {Kind::Button, "importa", QStringLiteral("importa DXF"), 5160, 5700, 1575, 375, "bg=window tab=7", "",
     QStringLiteral("legge il pezzo da un disegno DXF")},
    {Kind::Button, "apri", QStringLiteral("apri piano"), 6840, 5700, 1575, 375, "bg=window tab=8", "",
     QStringLiteral("apre un piano salvato; il menu elenca gli ultimi dieci")},
    {Kind::Button, "salva", QStringLiteral("salva piano"), 8520, 5700, 1575, 375, "bg=window tab=9", "",
     QStringLiteral("salva il pezzo e le sue quote in un file .piano")},
    {Kind::Button, "stampa", QStringLiteral("stampa piano"), 10200, 5700, 1575, 375, "bg=255,255,192 tab=10", "",
     QStringLiteral("stampa il foglio dei segni: disegno, segni, impostazioni e lunghezza di taglio")},
    {Kind::Button, "Command1", "OK", 17745, 5700, 855, 375, "bg=0,255,0 tab=11"},
    {Kind::Label, "lbavvisi", QStringLiteral("avvisi:"), 120, 6240, 1455, 255, "bold"},
    {Kind::List,
     "lstavvisi",
     QStringLiteral("avvisi del piano"),
     120,
     6510,
     6000,
     3390,
     "tab=12",
     "",
     {},
     QStringLiteral("un avviso per riga; scegliendone uno si sceglie il suo tratto")},
    {Kind::Label, "lbestremi", QStringLiteral("estremità diritte, per lato mm.:"), 120, 10050, 4095, 255},
    {Kind::Field, "txtestremi", "", 4320, 10020, 1095, 285, VALUE " tab=13", "",
     QStringLiteral("tratto che la macchina lascia diritto a ogni estremità: vuoto, metà dell'interasse; 0 se le "
                    "estremità sono pre-piegate")},
    {Kind::Label, "lbrifilo", QStringLiteral("rifilo mm.:"), 120, 10410, 4095, 255},
    {Kind::Field, "txtrifilo", "", 4320, 10380, 1095, 285, VALUE " tab=14", "",
     QStringLiteral("sovrametallo per il taglio, una volta per la barra, metà a ogni estremità")},
    {Kind::Label, "lbsviluppototale", QStringLiteral("sviluppo totale mm.:"), 120, 10770, 4095, 255},
    {Kind::Field, "txtsviluppototale", "", 4320, 10740, 1095, 285, RESULT, "",
     QStringLiteral("lunghezze dei tratti sull'asse del materiale")},
    {Kind::Label, "lbtaglio", QStringLiteral("lunghezza di taglio mm.:"), 120, 11130, 4095, 255, "bold"},
    {Kind::Field, "txttaglio", "", 4320, 11100, 1095, 285, RESULT " bold", "",
     QStringLiteral("sviluppo più l'allungamento della barra alle estremità più il rifilo")},
    {Kind::Label, "lballungamento", "", 120, 11520, 6000, 1080, "hidden wrap"},
    {Kind::Picture,
     "disegnopiano",
     QStringLiteral("disegno del pezzo"),
     6240,
     6240,
     12360,
     6360,
     "",
     "",
     {},
     QStringLiteral("il pezzo in scala con i segni numerati, le estremità diritte e il lato sui rulli inferiori")},
};

#undef VALUE
#undef RESULT

// The window's settings in velmora.conf: the last plans and the folder last used.
const QString kGroup = QStringLiteral("piano");
const QString kRecent = QStringLiteral("recenti");
const QString kFolder = QStringLiteral("cartella");
constexpr int kRecentCount = 10;

const QString kPlanFilter = QStringLiteral("piani di curvatura (*.piano);;tutti i file (*)");
const QString kDrawingFilter = QStringLiteral("disegni DXF (*.dxf *.DXF);;tutti i file (*)");

// Upper or lower case does not matter: "A.PIANO" is a plan. Any other ending is left to the DXF
// reader.
bool isPlanFile(const QString& path) { return path.endsWith(QLatin1String(".piano"), Qt::CaseInsensitive); }

QString fileName(const QString& path) { return QFileInfo(path).fileName(); }

// The folder a file is proposed in: the one last used while it is there,
// otherwise the user's documents.
QString proposedFolder()
{
    const QString last = readSetting(kGroup, kFolder).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QStringList recentPlans() { return readSetting(kGroup, kRecent).toStringList(); }

// Text that cannot be read leaves v empty because the conversion runs inside a step; "0" and "-3"
// give nothing as well. Callers take nothing to mean that the size is not known.
std::optional<double> positive(const QString& text)
{
    std::optional<double> v;
    Steps step;
    step([&] { v = readNumber(text).value(); });
    return v && *v > 0 ? v : std::nullopt;
}

// A value of the plan's own fields as the file keeps it: nothing when empty
// or unreadable.
std::optional<double> kept(const QString& text)
{
    // Unlike positive(), this lets 0 through: for the straight ends 0 means pre-bent ends, while
    // an empty field means half the span, and the file has to keep the two apart.
    std::optional<double> v;
    Steps step;
    if (!text.trimmed().isEmpty())
        step([&] { v = readNumber(text).value(); });
    return v;
}

// The way back from kept(): nothing becomes an empty field, not "0".
QString shown(std::optional<double> v) { return v ? showNumber(Real(*v)) : QString(); }

// Why a segment cannot be kept in a file: every value it needs above 0.
bool complete(const Segment& s) { return s.kind == SegmentKind::Straight ? s.length > 0 : s.radius > 0 && s.value > 0; }

// The set-up an estimate belongs to.
QString setupOf(const PlanInputs& in) { return in.material + QLatin1Char('|') + in.span + QLatin1Char('|') + in.roll; }

}  // namespace

// Sets up the window in an order that matters: the table and the starting texts come before the
// signals are connected, so filling them in starts no calculation. The first recompute() then
// shows a plan with geometric settings, and askEstimate() replaces it once the learning has
// answered.
PlanWindow::PlanWindow(Shell& shell, const PlanLinks& links)
    : Form(kSettings, kControls), shell_(shell), links_(links), aside_(new Aside(this))
{
    QTableView* grid = this->grid("gridsegmenti");
    table_ = new SegmentTable(this);
    grid->setModel(table_);
    grid->setItemDelegate(new SegmentDelegate(table_, grid));
    makeEditableGrid(grid, false);
    const QFontMetrics metrics(grid->font());
    // Widths from the titles and the widest number a cell usually shows.
    const int number = metrics.horizontalAdvance(QStringLiteral("00000,00")) + 12;
    // A column is as wide as the longest line of its title or a number like "00000,00", whichever
    // is wider. The three columns after the loop hold shorter or longer texts than that and
    // overwrite the width set here.
    for (int c = 0; c < SegmentTable::Columns; ++c) {
        int width = number;
        for (const QString& line : table_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().split('\n'))
            width = std::max(width, metrics.horizontalAdvance(line) + 14);
        grid->setColumnWidth(c, width);
    }
    grid->setColumnWidth(SegmentTable::Number, metrics.horizontalAdvance(QStringLiteral("000")) + 12);
    grid->setColumnWidth(SegmentTable::Source, metrics.horizontalAdvance(sourceName(SettingSource::OwnPieces)) + 14);
    grid->setColumnWidth(SegmentTable::Expected, metrics.horizontalAdvance(QStringLiteral("00,00 ± 0,00")) + 14);
    setText("cmbriferimento", faceName(RadiusFace::Centreline));
    setText("cmblato", lineName(DrawnLine::Centreline));
    setText("txttolleranza", showNumber(Real(dxf::Options().tolerance)));
    // Which line the path shows is a question only for a drawing, and the window starts with a
    // typed part. showLoaded() and deleteSegment() switch the two combos afterwards.
    combo("cmblato")->setEnabled(false);

    // The refusal is cleared before recompute(), which rebuilds the notice list and would
    // otherwise still show it.
    table_->onEdited([this] {
        refusal_.clear();
        recompute();
    });
    // A refused cell leaves the part as it was, so only the list of notices is rebuilt, not the
    // plan.
    table_->onRefused([this](int, const QString& reason) {
        refusal_ = reason;
        showNotices();
    });
    // The first function gives the reason a reading cannot be taken, empty when it can; the second
    // records it and counts on the first having passed.
    table_->onReading([this](int row, const QString& text) { return readingRefusal(row, text); },
                      [this](int row, const QString& text) { takeReading(row, text); });
    // The drawing is given the current row, so moving through the grid has to redraw it.
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { showDrawing(); });
    connect(qobject_cast<QListWidget*>(control("lstavvisi")), &QListWidget::currentRowChanged, this,
            [this](int line) { noticeChosen(line); });

    connect(button("aggiungi"), &QPushButton::clicked, this, asStep(this, &PlanWindow::addSegment));
    connect(button("elimina"), &QPushButton::clicked, this, asStep(this, &PlanWindow::deleteSegment));
    connect(button("inverti"), &QPushButton::clicked, this, asStep(this, &PlanWindow::invert));
    connect(button("importa"), &QPushButton::clicked, this, asStep(this, &PlanWindow::importDrawing));
    connect(button("apri"), &QPushButton::clicked, this, asStep(this, &PlanWindow::openMenu));
    connect(button("salva"), &QPushButton::clicked, this, asStep(this, &PlanWindow::save));
    connect(button("stampa"), &QPushButton::clicked, this, asStep(this, &PlanWindow::print));
    connect(button("Command1"), &QPushButton::clicked, this,
            [this] { shell_.windows().close(QStringLiteral("frmpiano")); });
    // Code that fills these combos or the two fields below has to block their signals, as
    // showLoaded() does, or each text set would start its own calculation.
    for (const char* name : {"cmbriferimento", "cmblato"})
        connect(combo(name), &QComboBox::currentTextChanged, this, asStep(this, &PlanWindow::conventionChosen));
    for (const char* name : {"txtestremi", "txtrifilo"})
        connect(field(name), &QLineEdit::textChanged, this, asStep(this, &PlanWindow::recompute));

    // A link may be left empty, so each is tested before it is called.
    if (links_.jobChanged)
        links_.jobChanged(this, [this] { recompute(); });
    if (links_.estimateChanged)
        links_.estimateChanged(this, [this] { askEstimate(); });
    tell({});
    recompute();
    askEstimate();
    grid->setFocus(Qt::OtherFocusReason);
}

// An editor still open as the window goes commits its text: nothing of the
// window follows it any more.
PlanWindow::~PlanWindow()
{
    // The table is a child object, destroyed by the base classes after this window's own members
    // are gone. The functions it holds capture this window, so they are emptied while it is still
    // whole.
    table_->onEdited({});
    table_->onRefused({});
    table_->onReading({}, {});
}

const Part& PlanWindow::part() const { return table_->part(); }

PlanInputs PlanWindow::inputs() const
{
    // The job link leaves ends and trim empty; they are filled in here as typed, without checking,
    // and computePlan receives the text.
    PlanInputs in = links_.job ? links_.job() : PlanInputs{};
    in.ends = text("txtestremi");
    in.trim = text("txtrifilo");
    return in;
}

// The learning's estimate for the main window's set-up; the plan follows
// once it has come.
void PlanWindow::askEstimate()
{
    if (!links_.estimate)
        return;
    // The set-up is noted when the question is asked, not when the answer comes, because the main
    // window's data may change in between.
    const QString setup = setupOf(inputs());
    // The answer may come after the window has been closed; the QPointer is then null and the
    // answer is dropped.
    QPointer<PlanWindow> self(this);
    links_.estimate(this, [self, setup](const std::optional<SpringbackEstimate>& estimate) {
        if (!self)
            return;
        // The estimate and its set-up are stored together: recompute() decides by the second
        // whether the first may be used.
        self->estimate_ = estimate;
        self->estimateFor_ = setup;
        self->recompute();
    });
}

// The plan of the part as it stands, with each arc's setting from the
// learning where it has one for the set-up, and everything it shows.
void PlanWindow::recompute()
{
    const PlanInputs in = inputs();
    const Part& part = table_->part();
    std::optional<SpringbackEstimate> estimate;
    // With an estimate asked for material 30 and the main window now at 40, the set-up texts
    // differ and the geometric settings are used until a new estimate comes. The comparison is of
    // text, so "30" and "30,0" count as different set-ups.
    if (estimate_ && estimateFor_ == setupOf(in))
        estimate = estimate_;
    plan_ = computePlan(part, in, [&estimate, &in](const QString& radius) {
        return estimate ? learnedSetting(*estimate, radius, in) : geometricSetting(radius, in);
    });
    // Until the material's size is known the drawing takes each radius as
    // the centreline's: the part's shape, without its faces.
    shape_ = plan_;
    if (!positive(in.material)) {
        // The size of 0.001 mm goes only into the copy behind shape_. plan_ keeps the real inputs,
        // so no setting, mark or cut length shown is worked out from it.
        PlanInputs stand = in;
        stand.material = showNumber(Real(0.001));
        shape_ = computePlan(part, stand, [&stand](const QString& radius) { return geometricSetting(radius, stand); });
    }
    // plan_ and shape_ are both complete before anything is shown, since the grid, the results,
    // the notices and the drawing read them.
    table_->setPlan(plan_);
    showResults();
    showNotices();
    showDrawing();
}

void PlanWindow::showResults()
{
    Steps step;
    // The default is shown as a placeholder, not as text, so the field stays empty and goes on
    // following the span.
    step([&] { field("txtestremi")->setPlaceholderText(defaultStraightEnd(inputs().span)); });
    // Nothing to cut before the part has a segment.
    const bool any = !part().segments.empty();
    step([&] {
        setText("txtsviluppototale", any && plan_.lengthsKnown ? showPlanLength(plan_.development) : QString());
    });
    step([&] { setText("txttaglio", any && plan_.cutKnown ? showPlanLength(plan_.cut) : QString()); });
    QString lengthened;
    // Three cases. With a cut length known and an allowance of 50 at the start and 0 at the end,
    // the first text is shown; with both at 0 and at least one segment, the second; otherwise the
    // text stays empty and the label is hidden.
    if (plan_.cutKnown && (plan_.startAllowance > 0 || plan_.endAllowance > 0))
        lengthened = QStringLiteral("La barra è allungata di %1 mm all'inizio e di %2 mm alla fine oltre il pezzo: "
                                    "la macchina vi lascia %3 mm diritti. Si tagliano dopo la curvatura.")
                         .arg(showPlanLength(plan_.startAllowance), showPlanLength(plan_.endAllowance),
                              showPlanLength(plan_.straightEnd));
    else if (plan_.cutKnown && !part().segments.empty())
        lengthened = QStringLiteral("I tratti diritti del pezzo coprono le estremità che la macchina lascia diritte: "
                                    "la barra non è allungata.");
    step([&] { setText("lballungamento", lengthened); });
    // Shown only while it has something to say.
    step([&] { lengthened.isEmpty() ? hide("lballungamento") : show("lballungamento"); });
}

// The list under the grid: the cell refused last, what the last file,
// import or print did, then the plan's notices.
void PlanWindow::showNotices()
{
    QStringList lines;
    // noticeRows_ runs parallel to the list's lines and gives the segment each one speaks of, -1
    // for none. A refusal, one message and a notice on segment 2 give -1, -1, 2. A line added to
    // one has to be added to the other, or a click selects the wrong row.
    noticeRows_.clear();
    if (!refusal_.isEmpty()) {
        lines << refusal_;
        noticeRows_.push_back(-1);
    }
    for (const QString& note : told_) {
        lines << note;
        noticeRows_.push_back(-1);
    }
    for (const PlanNotice& notice : plan_.notices) {
        lines << notice.text;
        noticeRows_.push_back(notice.segment);
    }
    auto* list = qobject_cast<QListWidget*>(control("lstavvisi"));
    // Clearing and filling the list can change its current row, which would call noticeChosen()
    // and move the grid's selection while the operator is typing.
    const QSignalBlocker quiet(list);
    list->clear();
    list->addItems(lines);
}

void PlanWindow::showDrawing()
{
    // A copy of what the drawing needs, taken now. The picture function may run at any later
    // repaint and must not depend on members that have changed since.
    struct Drawn {
        Part part;
        BendPlan shape;
        double material;
        int current;
    };
    const QModelIndex current = grid("gridsegmenti")->currentIndex();
    // Shared and constant, so copying the picture function does not copy the part again. A
    // material of 0 means not known, and a current of -1 means no row chosen.
    auto drawn = std::make_shared<const Drawn>(
        Drawn{table_->part(), shape_, positive(inputs().material).value_or(0), current.isValid() ? current.row() : -1});
    setPicture("disegnopiano", [drawn](QPainter& p, const QRectF& r) {
        paintPlan(p, r, drawn->part, drawn->shape, drawn->material, drawn->current);
    });
}

void PlanWindow::tell(const QStringList& notes)
{
    // The new messages replace the earlier ones; they do not add up. plan_ is not recalculated, so
    // its notices are listed below them as they stand.
    told_ = notes;
    Steps step;
    step([&] { setText("lbfile", origin_.isEmpty() ? QStringLiteral("pezzo digitato") : origin_); });
    showNotices();
}

void PlanWindow::noticeChosen(int line)
{
    // Qt gives -1 when the list has no current row. Lines without a segment of their own carry -1
    // in noticeRows_, and choosing them does nothing.
    if (line < 0 || std::size_t(line) >= noticeRows_.size() || noticeRows_[std::size_t(line)] < 0)
        return;
    QTableView* grid = this->grid("gridsegmenti");
    // The operator's column is kept, so going from notice to notice stays in the same column of
    // the grid.
    const int column = grid->currentIndex().isValid() ? grid->currentIndex().column() : SegmentTable::Kind;
    grid->setCurrentIndex(table_->index(noticeRows_[std::size_t(line)], column));
}

// The one way in for a part from a file or a drawing. Part, origin and fields are all in place
// before the single recompute(), so no plan is worked out from a mixture of the old part and the
// new.
void PlanWindow::showLoaded(const Loaded& loaded)
{
    table_->setPart(loaded.part);
    origin_ = loaded.origin;
    // Taken from the file and written back unchanged by save(). A drawing brings none, so values
    // from a plan opened earlier do not pass into a plan saved from the drawing.
    kept_ = loaded.kept;
    refusal_.clear();
    {
        // Without the blockers the first combo set would run conventionChosen(), which reads both
        // combos and would write the old choice of line into the part just loaded.
        const QSignalBlocker a(combo("cmbriferimento")), b(combo("cmblato")), c(field("txtestremi")),
            d(field("txtrifilo"));
        setText("cmbriferimento", faceName(loaded.part.face));
        setText("cmblato", lineName(loaded.part.line));
        setText("txtestremi", shown(loaded.ends));
        setText("txtrifilo", shown(loaded.trim));
    }
    // A typed part chooses the face of its radii and a drawing the line it shows, so exactly one
    // of the two combos can be used.
    const bool drawing = loaded.part.source == PartSource::Drawing;
    combo("cmbriferimento")->setEnabled(!drawing);
    combo("cmblato")->setEnabled(drawing);
    recompute();
    // tell() comes after recompute(), and choosing the first row comes last, so the drawing is
    // made once more with that row as the current one.
    tell(loaded.notes);
    if (table_->rowCount() > 0)
        grid("gridsegmenti")->setCurrentIndex(table_->index(0, SegmentTable::Kind));
}

// "aggiungi tratto": after the segment chosen (at the end without one), a
// straight after an arc and an arc after a straight, with the radius and
// turn of the arc nearest; its first value is then typed.
void PlanWindow::addSegment()
{
    QTableView* grid = this->grid("gridsegmenti");
    const QModelIndex current = grid->currentIndex();
    // With row 2 chosen the new segment becomes row 3; with none chosen it goes after the last.
    const int row = current.isValid() ? current.row() + 1 : table_->rowCount();
    const Part& part = table_->part();
    const bool afterStraight = row > 0 && part.segments[std::size_t(row - 1)].kind == SegmentKind::Straight;
    // New values start at 0, and save() refuses the part until they are filled in. In an empty
    // part the row is 0, so the first segment added is a straight.
    Segment segment = Segment::straight(0);
    if (afterStraight) {
        const Segment* near = nullptr;
        for (const Segment& s : part.segments)
            if (s.kind == SegmentKind::Arc)
                near = &s;
        segment = Segment::arc(near ? near->radius : 0, ArcGiven::Angle, 0, near ? near->turn : Turn::Left);
    }
    table_->insertSegment(row, segment);
    refusal_.clear();
    recompute();
    // The editor opens on the first value still missing: the length of a straight, the angle of an
    // arc that took over a radius, the radius of an arc that found none to take.
    const int column = segment.kind == SegmentKind::Straight ? SegmentTable::Length
                       : segment.radius > 0                  ? SegmentTable::Angle
                                                             : SegmentTable::Radius;
    grid->setFocus(Qt::OtherFocusReason);
    grid->setCurrentIndex(table_->index(row, column));
    // Opened last, when the new row exists and the plan has been refreshed, so the refresh does
    // not come in the middle of typing.
    grid->edit(table_->index(row, column));
}

// "elimina tratto": the segment chosen goes.
void PlanWindow::deleteSegment()
{
    QTableView* grid = this->grid("gridsegmenti");
    const QModelIndex current = grid->currentIndex();
    if (!current.isValid())
        return;
    // Read before the removal: a QModelIndex is not to be relied on once the model has changed.
    const int row = current.row(), column = current.column();
    table_->removeSegment(row);
    if (table_->rowCount() == 0) {
        // An empty part is typed anew.
        Part typed;
        // Only the face chosen is carried over. Everything else returns to the values a new Part
        // starts with, and the combos are switched back to match a typed part.
        typed.face = *faceNamed(text("cmbriferimento"));
        table_->setPart(typed);
        combo("cmbriferimento")->setEnabled(true);
        combo("cmblato")->setEnabled(false);
    }
    refusal_.clear();
    recompute();
    // The row that moved up is chosen, or the new last one: after deleting row 4 of rows 0 to 4,
    // row 3 is current.
    if (table_->rowCount() > 0)
        grid->setCurrentIndex(table_->index(std::min(row, table_->rowCount() - 1), column));
}

// "inverti verso": the part read from its other end, with its readings.
void PlanWindow::invert()
{
    // The table keeps the readings beside the part, one for each row, so they have to be reversed
    // separately: "a", "b", "c" become "c", "b", "a" and stay with their arcs.
    const Part part = inverted(table_->part());
    std::vector<QString> readings = table_->readings();
    std::reverse(readings.begin(), readings.end());
    table_->setPart(part, readings);
    {
        // The combo takes the line of the inverted part. Its signal is blocked because the part
        // already holds that line, and recompute() follows below.
        const QSignalBlocker quiet(combo("cmblato"));
        setText("cmblato", lineName(part.line));
    }
    refusal_.clear();
    recompute();
}

// A choice of "quote del disegno" or "il disegno mostra": the radii are
// taken on the face or line chosen.
void PlanWindow::conventionChosen()
{
    // A copy that only carries the two choices; the table's own part changes in setConventions(),
    // which has to come before recompute() reads it. A text that names no face or line counts as
    // the centreline.
    Part part = table_->part();
    part.face = faceNamed(text("cmbriferimento")).value_or(RadiusFace::Centreline);
    part.line = lineNamed(text("cmblato")).value_or(DrawnLine::Centreline);
    table_->setConventions(part.face, part.line);
    recompute();
}

// "importa DXF": a drawing the operator chooses, in the folder used last.
void PlanWindow::importDrawing()
{
    const QString path =
        planDialogs().file(this, QStringLiteral("importa un disegno DXF"), kDrawingFilter, proposedFolder(), false);
    if (path.isEmpty())
        return;
    // The folder is kept before the drawing is read, so it is proposed again even if the import
    // fails. A setting that cannot be written is only logged and does not stop the import.
    if (const QString fault = writeSetting(kGroup, kFolder, QFileInfo(path).absolutePath()); !fault.isEmpty())
        qWarning("%s", qPrintable(fault));
    readDrawing(path, std::nullopt);
}

void PlanWindow::openFile(const QString& path)
{
    if (isPlanFile(path))
        openPlan(path);
    else
        readDrawing(path, std::nullopt);
}

// The drawing read aside; the window stays usable meanwhile.
void PlanWindow::readDrawing(const QString& path, std::optional<dxf::Unit> unit)
{
    dxf::Options options;
    options.unit = unit;
    Steps step;
    // Written as "not above 0", so that a NaN is refused along with 0 and negative numbers.
    if (!step([&] { options.tolerance = readNumber(text("txttolleranza")).value(); }) || !(options.tolerance > 0)) {
        tell({QStringLiteral("Il disegno \"%1\" non è stato importato: la tolleranza degli archi da curve deve essere "
                             "un numero maggiore di 0.")
                  .arg(fileName(path))});
        return;
    }
    tell({QStringLiteral("Lettura del disegno \"%1\"...").arg(fileName(path))});
    // Disabled until the result is back, so the button cannot start a second reading meanwhile.
    button("importa")->setEnabled(false);
    // The first function runs aside and works only on its copies of path and options; widgets are
    // touched only in the second, once the result is there.
    aside_->run<dxf::Import>([path, options] { return dxf::importDxf(path, options); },
                             [this, path](const dxf::Import& result) {
                                 // Enabled before drawingRead(), which may start readDrawing()
                                 // again with a unit and disable the button anew. In the other
                                 // order the button would be usable during that second reading.
                                 button("importa")->setEnabled(true);
                                 drawingRead(path, result);
                             });
}

void PlanWindow::drawingRead(const QString& path, const dxf::Import& result)
{
    const QString name = fileName(path);
    // The part shown changes only at the end, through showLoaded(). A refusal or a cancelled
    // question returns before that with a message and leaves the part as it was.
    if (result.outcome == dxf::Outcome::Refused) {
        tell({QStringLiteral("Il disegno \"%1\" non è stato importato: %2").arg(name, result.reason)});
        return;
    }
    if (result.outcome == dxf::Outcome::UnitNeeded) {
        const std::optional<dxf::Unit> unit = planDialogs().unit(this, result.reason);
        if (!unit) {
            tell({QStringLiteral("Importazione del disegno \"%1\" annullata.").arg(name)});
            return;
        }
        // The whole file is read again, now with the unit given; the result comes back here
        // through the same path.
        readDrawing(path, unit);
        return;
    }
    // A single path is taken without asking.
    int chosen = 0;
    if (result.paths.size() > 1) {
        QStringList paths;
        for (std::size_t i = 0; i < result.paths.size(); ++i) {
            const dxf::Path& p = result.paths[i];
            // The last two texts go in with one arg call, so a layer name containing something
            // like "%1" is not taken for a place to fill.
            paths << QStringLiteral("percorso %1: %2 mm, %3 elementi%4, layer %5")
                         .arg(i + 1)
                         .arg(showPlanLength(p.length))
                         .arg(p.elements.size())
                         .arg(p.closed ? QStringLiteral(", chiuso") : QString(), p.layer);
        }
        chosen = planDialogs().path(this, paths);
        // The dialog gives -1 on cancel; an index outside the list, as a replaced dialog might
        // return, is treated the same way.
        if (chosen < 0 || std::size_t(chosen) >= result.paths.size()) {
            tell({QStringLiteral("Importazione del disegno \"%1\" annullata.").arg(name)});
            return;
        }
    }
    const dxf::Path& path_ = result.paths[std::size_t(chosen)];
    Loaded loaded;
    // The path gives only the segments' geometry; source, line and face are set afterwards, the
    // last two from what the combos show now.
    loaded.part = dxf::partFromPath(path_);
    loaded.part.source = PartSource::Drawing;
    loaded.part.line = lineNamed(text("cmblato")).value_or(DrawnLine::Centreline);
    loaded.part.face = faceNamed(text("cmbriferimento")).value_or(RadiusFace::Centreline);
    loaded.origin = QStringLiteral("disegno: %1").arg(QDir::toNativeSeparators(path));
    loaded.notes << QStringLiteral("Disegno \"%1\" importato: %2 tratti, %3 mm, letto in %4%5.")
                        .arg(name)
                        .arg(loaded.part.segments.size())
                        .arg(showPlanLength(path_.length))
                        .arg(result.unit ? dxf::unitName(*result.unit) : QStringLiteral("millimetri"))
                        .arg(result.paths.size() > 1
                                 ? QStringLiteral(", percorso %1 di %2").arg(chosen + 1).arg(result.paths.size())
                                 : QString());
    loaded.notes << result.notices;
    showLoaded(loaded);
}

// "apri piano": its menu, the plans kept last first.
void PlanWindow::openMenu()
{
    // Built anew at each click, so it lists the plans as they are kept at that moment. popup()
    // returns at once, so the menu lives on the heap and deletes itself when it closes.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("menuapri"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("apri un piano..."), this, [this] {
        Steps step;
        step([&] { chooseAndOpen(); });
    });
    const QStringList recent = recentPlans();
    if (!recent.isEmpty())
        menu->addSeparator();
    for (const QString& path : recent)
        menu->addAction(
            QStringLiteral("%1  (%2)").arg(fileName(path), QDir::toNativeSeparators(QFileInfo(path).path())), this,
            [this, path] { openPlan(path); });
    menu->popup(button("apri")->mapToGlobal(QPoint(0, button("apri")->height())));
}

void PlanWindow::chooseAndOpen()
{
    const QString path = planDialogs().file(this, QStringLiteral("apri piano"), kPlanFilter, proposedFolder(), false);
    if (!path.isEmpty())
        openPlan(path);
}

void PlanWindow::openPlan(const QString& path)
{
    tell({QStringLiteral("Lettura del piano \"%1\"...").arg(fileName(path))});
    aside_->run<PlanFileRead>(
        [path] { return readPlanFile(path); },
        [this, path](const PlanFileRead& read) {
            // Without a plan the function stops here: the part shown, its origin and the list of
            // recent plans stay as they were.
            if (!read.plan) {
                tell({QStringLiteral("Il piano \"%1\" non è stato aperto: %2.").arg(fileName(path), read.reason)});
                return;
            }
            Loaded loaded;
            loaded.part = read.plan->part;
            loaded.ends = read.plan->ends;
            loaded.trim = read.plan->trim;
            loaded.kept = read.plan->kept;
            loaded.origin = QStringLiteral("piano: %1").arg(QDir::toNativeSeparators(path));
            loaded.notes << QStringLiteral("Piano \"%1\" aperto.").arg(fileName(path));
            // Only a plan that could be read enters the recent ones.
            remember(path);
            showLoaded(loaded);
        });
}

// "salva piano": the part with its conventions, straight ends and trim, in
// a file the operator chooses; written aside, whole or not at all.
void PlanWindow::save()
{
    const Part& part = table_->part();
    // An arc with radius 500 and value 0 is not complete, and the plan is refused with that
    // segment's number, counted from 1. An empty part passes this loop, so it has its own check
    // below.
    for (std::size_t i = 0; i < part.segments.size(); ++i)
        if (!complete(part.segments[i])) {
            tell({QStringLiteral("Il piano non è stato salvato: il tratto %1 non ha ancora tutti i suoi valori.")
                      .arg(i + 1)});
            return;
        }
    if (part.segments.empty()) {
        tell({QStringLiteral("Il piano non è stato salvato: il pezzo non ha tratti.")});
        return;
    }
    // origin_ starts with "piano: ", 7 characters, when the part came from a plan file or was
    // saved to one, and the rest is the path. The prefix written in openPlan() and below has to
    // stay the same. After an import it starts with "disegno: ", so the drawing's own name is not
    // proposed for the plan.
    const QString current = origin_.startsWith(QLatin1String("piano: ")) ? origin_.mid(7) : QString();
    const QString proposed =
        current.isEmpty() ? QDir(proposedFolder()).absoluteFilePath(QStringLiteral("piano.piano")) : current;
    QString path = planDialogs().file(this, QStringLiteral("salva piano"), kPlanFilter, proposed, true);
    if (path.isEmpty())
        return;
    // A name such as "arco.v2" becomes "arco.v2.piano". The ending is needed because openFile()
    // tells plans from drawings by it.
    if (!isPlanFile(path))
        path += QStringLiteral(".piano");
    if (const QString fault = writeSetting(kGroup, kFolder, QFileInfo(path).absolutePath()); !fault.isEmpty())
        qWarning("%s", qPrintable(fault));
    // The document is a copy, handed by value to the writing function, so typing in the grid while
    // it is written does not alter what goes into the file.
    PlanDocument document;
    document.part = part;
    document.ends = kept(text("txtestremi"));
    document.trim = kept(text("txtrifilo"));
    document.kept = kept_;
    aside_->run<QString>([path, document] { return writePlanFile(path, document); },
                         [this, path](const QString& fault) {
                             if (!fault.isEmpty()) {
                                 tell({QStringLiteral("Il piano non è stato salvato in \"%1\": %2.")
                                           .arg(QDir::toNativeSeparators(path), fault)});
                                 return;
                             }
                             // The origin changes only once the file has been written; after a
                             // failure the window still names the part's earlier one.
                             origin_ = QStringLiteral("piano: %1").arg(QDir::toNativeSeparators(path));
                             remember(path);
                             tell({QStringLiteral("Piano salvato in \"%1\".").arg(QDir::toNativeSeparators(path))});
                         });
}

void PlanWindow::remember(const QString& path)
{
    QStringList recent = recentPlans();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Removed before it is put first, so a path appears once: with a, b, c kept, opening b gives
    // b, a, c. Absolute paths make the comparison independent of the current folder. An eleventh
    // entry pushes out the oldest.
    recent.removeAll(absolute);
    recent.prepend(absolute);
    while (recent.size() > kRecentCount)
        recent.removeLast();
    if (const QString fault = writeSetting(kGroup, kRecent, recent); !fault.isEmpty())
        qWarning("%s", qPrintable(fault));
}

// "stampa piano": the mark sheet on the printer the operator chooses.
void PlanWindow::print()
{
    QPrinter printer(QPrinter::HighResolution);
    // section() gives all that follows the first ": ", so "piano: /lavori/arco.piano" leaves the
    // path and the base name "arco". The base serves for the document name and the proposed PDF.
    const QString base = origin_.isEmpty() ? QStringLiteral("piano") : QFileInfo(origin_.section(": ", 1)).baseName();
    printer.setDocName(QStringLiteral("piano di curvatura %1").arg(base));
    // The printer comes first because the page area the sheet is laid out in depends on it. If
    // none is chosen, nothing is printed and the messages stay.
    if (!choosePrinter(printer, this, QDir::current().absoluteFilePath(base + QStringLiteral(".pdf"))))
        return;
    PlanSheet sheet;
    sheet.title = origin_.isEmpty() ? QStringLiteral("pezzo digitato") : fileName(origin_.section(": ", 1));
    sheet.date = QDate::currentDate();
    sheet.inputs = inputs();
    sheet.part = table_->part();
    // The sheet takes the plan and shape already on screen instead of calculating them again, so
    // it carries the settings and marks the operator sees.
    sheet.plan = plan_;
    sheet.shape = shape_;
    sheet.material = positive(sheet.inputs.material).value_or(0);
    // Only the plan's own notices are printed, not the refused cell or the messages about files.
    for (const PlanNotice& notice : plan_.notices)
        sheet.notices << notice.text;
    const QString fault = printPictures(printer, planSheetPages(sheet, pictureArea(printer)));
    tell({fault.isEmpty() ? QStringLiteral("Foglio dei segni stampato.")
                          : QStringLiteral("La stampa non è riuscita: %1.").arg(fault)});
}

// A reading for an arc can be taken once the arc has a setting, the arc
// meter can be set on it and its chord and thickness are known.
QString PlanWindow::readingRefusal(int row, const QString& text) const
{
    // The checks go from the row to the typed value, and the first that fails gives the reason; an
    // empty text means the reading can be taken. The row is tested because the part may have
    // become shorter since the cell was opened.
    if (row < 0 || std::size_t(row) >= plan_.segments.size())
        return QStringLiteral("Il tratto non c'è più.");
    const SegmentPlan& p = plan_.segments[std::size_t(row)];
    if (!p.known || !p.setting.valid)
        return QStringLiteral("L'arco non ha ancora un'impostazione: la lettura non si può registrare.");
    if (!p.gaugeFits)
        return QStringLiteral("L'archimetro non può misurare questo arco.");
    const PlanInputs in = inputs();
    Steps step;
    Real net;
    if (!step([&] { net = netReading(readNumber(text), readNumber(in.thickness)); }) || !positive(in.chord))
        return QStringLiteral("Prego indicare archimetro!");
    // A reading of 10 with a thickness of 10 leaves 0: the bar shows no curve to work a radius
    // from. Less than the thickness is refused too.
    if (!(net > Real(0)))
        return QStringLiteral("Prego indicare la misura rilevata!");
    // Calculated only to see whether it succeeds; takeReading() does it again and keeps the
    // radius.
    if (!step([&] { measuredRadius(readNumber(in.material), readNumber(in.chord), net); }))
        return QStringLiteral("Dalla lettura non si ricava un raggio.");
    return {};
}

// A reading taken: the arc is a piece measured, bent for the row's radius
// with the row's setting, recorded as the main window's correction records
// one. The other arcs' settings follow once the learning has it.
void PlanWindow::takeReading(int row, const QString& text)
{
    // The row is used without a check of its own: readingRefusal() has to have passed for the same
    // row and text.
    const SegmentPlan& p = plan_.segments[std::size_t(row)];
    const PlanInputs in = inputs();
    Steps step;
    PlanPiece piece;
    Real net, radius;
    // Radius and net reading are the minimum for a piece, so if either cannot be worked out,
    // nothing is recorded.
    if (!step([&] {
            net = netReading(readNumber(text), readNumber(in.thickness));
            radius = measuredRadius(readNumber(in.material), readNumber(in.chord), net);
        }))
        return;
    piece.netReading = net.value();
    piece.radiusReached = radius.value();
    // Read back from the row's text, so the piece records the radius the operator saw and not a
    // value with more decimals.
    piece.target = readNumber(p.bendingRadiusText).value();
    piece.setting = p.setting.setting.toDouble();
    // The correction is an extra: if the back calculation fails or is not complete it stays empty,
    // and the piece is recorded without it.
    step([&] {
        const BackCalculation back =
            backCalculate({showNumber(radius), in.roll, in.span, showFixed4(p.setting.setting), p.bendingRadiusText});
        if (back.complete)
            piece.correction = back.z.toDouble();
    });
    // The plan is not recalculated here. A changed estimate is announced through estimateChanged,
    // which leads to askEstimate() and from there to recompute().
    if (links_.record)
        links_.record(piece);
    tell({QStringLiteral("Tratto %1: pezzo registrato con impostazione %2 mm, raggio raggiunto %3 mm.")
              .arg(row + 1)
              .arg(showFixed4(p.setting.setting), showNumber(radius))});
}
