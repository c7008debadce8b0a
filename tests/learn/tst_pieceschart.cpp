// The springback chart `graficopezzi` of the journal window, through the
// real windows: rendered to an image, each piece's mark at its place on the
// axes and of its shape, the curve inside its band, a deleted piece's mark
// gone, the chart of the chosen piece's set-up in the list of all pieces,
// the text without pieces, and what a screen reader is told.
#include "core/springback.h"
#include "journal/journal.h"
#include "learn/pieceschart.h"
#include "learnkit.h"
#include "shell/contrast.h"

#include <QTableView>

using namespace testkit;
using namespace learnkit;

namespace {

const QString kChart = QStringLiteral("graficopezzi");

// Pieces of the test set-up bent for these radii with the geometric
// setting, on the tests' machine, their springback varied by up to 10 %
// (from -1 to 1) if `varied`; the last one given is the newest.
std::vector<Piece> bentFor(const machine::Setup& s, const std::vector<double>& targets, bool varied = false)
{
    std::vector<Piece> pieces;
    for (double target : targets) {
        const double variation = varied ? (pieces.size() % 2 ? 1 : -1) : 0;
        Piece p = piece(0);
        p.material = s.material;
        p.key = setupKeyOf(number(s.material), number(s.span), number(s.roll), QString());
        p.target = target;
        p.setting = std::nearbyint(*geometricSetting(target, s.roll, s.span) * 10) / 10;
        p.radiusReached = machine::bend(s, *p.setting, variation);
        p.netReading = machine::reading(s, p.radiusReached) - s.thickness;
        pieces.push_back(p);
    }
    return pieces;
}

void record(const std::vector<Piece>& pieces)
{
    Journal journal(QDir::currentPath());
    for (const Piece& p : pieces)  // one at a time: the journal lists the last one first
        QVERIFY(!journal.record({p}).failed());
}

const PiecesChart& chart()
{
    const auto* chart = dynamic_cast<const PiecesChart*>(window(kList)->findChild<QObject*>(kChart + "-dati"));
    if (!chart)
        qFatal("no chart on the journal window");
    return *chart;
}

QWidget* picture() { return control<QWidget>(kList, kChart); }
QImage rendered() { return picture()->grab().toImage(); }
QRectF plotArea() { return chartPlotArea(QRectF(picture()->rect()).adjusted(2, 2, -2, -2)); }

QPointF placeOf(const Piece& p)
{
    const double percent = 100 * (1 - *geometricRadius(*p.setting, p.roll, p.span) / p.radiusReached);
    return chartPlace(chart().chart(), plotArea(), p.radiusReached, percent);
}

// A pixel of that colour, or of a blend mostly of it where a mark's edge
// is smoothed; a fill is looked for exactly (`tolerance` small).
bool near(QRgb pixel, const QColor& colour, int tolerance = 90)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance
           && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

bool inkAt(const QImage& image, const QPointF& at, const QColor& colour, int tolerance = 90)
{
    return near(image.pixel(int(std::floor(at.x())), int(std::floor(at.y()))), colour, tolerance);
}

// What is drawn at a place: a disc of the used pieces' colour, a cross of
// the excluded pieces' colour, or neither.
enum class Mark { None, Disc, Cross };

Mark markAt(const QImage& image, const QPointF& at)
{
    const ChartColours colours = chartColours();
    int used = 0, excluded = 0;
    for (int dx = -4; dx <= 4; ++dx)
        for (int dy = -4; dy <= 4; ++dy) {
            used += inkAt(image, at + QPointF(dx, dy), colours.used);
            excluded += inkAt(image, at + QPointF(dx, dy), colours.excluded);
        }
    const QPointF across[] = {{3, 0}, {-3, 0}, {0, 3}, {0, -3}};
    const QPointF diagonal[] = {{2, 2}, {-2, -2}, {2, -2}, {-2, 2}};
    bool fullAcross = true, fullDiagonal = true, emptyAcross = true;
    for (const QPointF& d : across) {
        fullAcross = fullAcross && inkAt(image, at + d, colours.used);
        emptyAcross = emptyAcross && !inkAt(image, at + d, colours.excluded);
    }
    for (const QPointF& d : diagonal)
        fullDiagonal = fullDiagonal && inkAt(image, at + d, colours.excluded);
    if (used >= 25 && fullAcross)
        return Mark::Disc;
    if (excluded >= 8 && excluded <= 35 && fullDiagonal && emptyAcross)
        return Mark::Cross;
    return Mark::None;
}

// The radii of the fixture: spread, so that no two marks touch; the piece
// at 700 mm is read wrong.
const std::vector<double> kTargets{400, 600, 700, 900, 1300, 2000};
constexpr int kWrong = 2;

std::vector<Piece> fixture()
{
    std::vector<Piece> pieces = bentFor(kSetup, kTargets);
    pieces[kWrong].radiusReached *= 1.3;
    pieces[kWrong].netReading = machine::reading(kSetup, pieces[kWrong].radiusReached) - kSetup.thickness;
    return pieces;
}

void openList()
{
    setUp(kSetup, QString());
    click(kMain, QStringLiteral("pezzi"));
    settleJournal();
    QVERIFY(isShown(kList));
}

}  // namespace

class PiecesChartTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useItalianNumbers(); }
    void init() { folder_ = std::make_unique<storekit::WorkingFolder>(); }
    void cleanup()
    {
        stop(app_);
        setHighContrast(false);
        folder_.reset();
    }
    void marksAtTheirPlacesAndDeletionFollowed_data();
    void marksAtTheirPlacesAndDeletionFollowed();
    void curveInsideItsBand();
    void chosenPieceSetupInTheListOfAll();
    void textWithoutPiecesAndWhatAScreenReaderHears();

private:
    std::unique_ptr<storekit::WorkingFolder> folder_;
    std::unique_ptr<Shell> app_;
};

void PiecesChartTest::marksAtTheirPlacesAndDeletionFollowed_data()
{
    QTest::addColumn<bool>("contrast");
    QTest::newRow("normal") << false;
    QTest::newRow("high contrast") << true;
}

void PiecesChartTest::marksAtTheirPlacesAndDeletionFollowed()
{
    QFETCH(bool, contrast);
    setHighContrast(contrast);
    if (contrast) {
        // Marks, lines and texts stand out from the background, the curve from its band.
        const ChartColours c = chartColours();
        for (const QColor& ink : {c.text, c.used, c.excluded, c.unused, c.curve})
            QVERIFY2(contrastRatio(ink, c.background) >= 4.5, qPrintable(ink.name()));
        QVERIFY(contrastRatio(c.curve, c.band) >= 3);
    }
    std::vector<Piece> pieces = fixture();
    record(pieces);
    start(app_);
    openList();

    QCOMPARE(int(chart().chart().points.size()), int(pieces.size()));
    QImage image = rendered();
    for (size_t i = 0; i < pieces.size(); ++i) {
        const QPointF at = placeOf(pieces[i]);
        QVERIFY(plotArea().contains(at));
        QCOMPARE(int(markAt(image, at)), int(int(i) == kWrong ? Mark::Cross : Mark::Disc));
    }
    // The three newest are ringed.
    for (size_t i = 0; i < pieces.size(); ++i) {
        const QPointF ring = placeOf(pieces[i]) + QPointF(0, -8);
        QCOMPARE(inkAt(image, ring, chartColours().text), i + 3 >= pieces.size());
    }

    // "elimina pezzo" on the piece at 900 mm (third in the list, newest
    // first): its mark goes, the others stay at their places on the new axes.
    QTableView* grid = control<QTableView>(kList, QStringLiteral("gridpezzi"));
    grid->setCurrentIndex(grid->model()->index(2, 0));
    click(kList, QStringLiteral("elimina"));
    settleJournal();
    const Piece deleted = pieces[3];
    pieces.erase(pieces.begin() + 3);
    QCOMPARE(int(chart().chart().points.size()), int(pieces.size()));
    image = rendered();
    QCOMPARE(int(markAt(image, placeOf(deleted))), int(Mark::None));
    for (const Piece& p : pieces)
        QVERIFY(markAt(image, placeOf(p)) != Mark::None);
}

void PiecesChartTest::curveInsideItsBand()
{
    record(bentFor(kSetup, {300, 320, 3000, 3300}));
    start(app_);
    openList();
    const SpringbackChart& data = chart().chart();
    QVERIFY(data.curve.size() > 50);
    const QImage image = rendered();
    const QRectF plot = plotArea();
    const ChartColours colours = chartColours();
    int checked = 0;
    for (size_t i = 1; i + 1 < data.curve.size(); i += 4) {
        const ChartSample& s = data.curve[i];
        const QPointF curve = chartPlace(data, plot, s.radius, s.percent);
        const double above = curve.y() - chartPlace(data, plot, s.radius, s.high).y();
        const double below = chartPlace(data, plot, s.radius, s.low).y() - curve.y();
        bool clear = true;  // no piece's mark or number in this column
        for (const ChartPoint& p : data.points)
            clear = clear && std::abs(chartPlace(data, plot, p.radius, p.percent).x() - curve.x()) > 22;
        if (!clear || above < 6 || below < 6)
            continue;
        bool onCurve = false;
        for (int dy = -2; dy <= 2; ++dy)
            onCurve = onCurve || inkAt(image, curve + QPointF(0, dy), colours.curve);
        QVERIFY2(onCurve, qPrintable(QStringLiteral("R %1").arg(s.radius)));
        QVERIFY(inkAt(image, curve - QPointF(0, above / 2 + 1), colours.band, 8));
        QVERIFY(inkAt(image, curve + QPointF(0, below / 2 + 1), colours.band, 8));
        // Beyond the band, the background (or a grid line).
        QVERIFY(!inkAt(image, curve - QPointF(0, above + 2), colours.band, 8));
        QVERIFY(!inkAt(image, curve + QPointF(0, below + 2), colours.band, 8));
        ++checked;
    }
    QVERIFY2(checked >= 4, qPrintable(QString::number(checked)));
}

void PiecesChartTest::chosenPieceSetupInTheListOfAll()
{
    machine::Setup other = kSetup;
    other.material = 30;
    record(bentFor(kSetup, {500, 800, 1200}));
    record(bentFor(other, {400, 900}));  // newest
    start(app_);
    openList();
    QCOMPARE(int(chart().chart().points.size()), 3);

    click(kList, QStringLiteral("tutti"));
    settleJournal();
    // The newest piece is chosen: the chart is of its set-up.
    QCOMPARE(int(chart().chart().points.size()), 2);
    QCOMPARE(chart().chart().points[0].radius, bentFor(other, {900})[0].radiusReached);
    QTableView* grid = control<QTableView>(kList, QStringLiteral("gridpezzi"));
    grid->setCurrentIndex(grid->model()->index(3, 0));
    settleJournal();
    QCOMPARE(int(chart().chart().points.size()), 3);

    click(kList, QStringLiteral("tutti"));  // "solo questo attrezzaggio"
    settleJournal();
    QCOMPARE(int(chart().chart().points.size()), 3);
}

void PiecesChartTest::textWithoutPiecesAndWhatAScreenReaderHears()
{
    start(app_);
    openList();
    QVERIFY(chart().chart().empty());
    QVERIFY(chart().message().startsWith(QStringLiteral("Nessun pezzo misurato")));
    QCOMPARE(picture()->accessibleName(), QStringLiteral("grafico del ritorno elastico"));
    QVERIFY2(picture()->accessibleDescription().contains(chart().message()),
             qPrintable(picture()->accessibleDescription()));
    // No mark drawn.
    const QImage image = rendered();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QVERIFY(!near(image.pixel(x, y), chartColours().used));

    // Below the list's buttons, inside the window, over no other control.
    QWidget* chartWidget = picture();
    const QRect place(chartWidget->mapTo(window(kList), QPoint()), chartWidget->size());
    QVERIFY(window(kList)->rect().contains(place));
    for (QWidget* c : controlsOf(window(kList)))
        if (c != chartWidget && c->isVisible())
            QVERIFY2(!QRect(c->mapTo(window(kList), QPoint()), c->size()).intersects(place),
                     qPrintable(c->objectName()));

    // Pieces measured meanwhile: the chart follows, and says how they count.
    click(kList, QStringLiteral("Command1"));
    stop(app_);
    record(fixture());
    start(app_);
    openList();
    QCOMPARE(picture()->accessibleDescription(),
             QStringLiteral("ritorno elastico dei pezzi sul raggio raggiunto, con la curva appresa e la sua banda: "
                            "6 pezzi: 5 usati, 1 escluso; curva appresa con la sua banda"));
}

QTEST_MAIN(PiecesChartTest)
#include "tst_pieceschart.moc"
