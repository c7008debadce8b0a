// The main window's drawing, rendered to images and measured: the lower rolls
// at the centre distance give the scale, and against it the central roll
// touches the material's upper side at the depth txts shows, the bend passes
// through the contact points (figures of the infeed's worked examples, found
// apart from the program), the piece of the radius reached and the arc
// meter's chord appear once a reading was turned into that radius, only what
// is known is drawn, a helix handed over is drawn in plan and elevation to
// one scale, and `disegno` sits where it belongs on a 1280 × 1024 screen and
// is painted anew after every change.
#include "core/bendgeometry.h"
#include "shell/jobfields.h"
#include "support/drawingkit.h"
#include "support/testkit.h"

#include <QApplication>
#include <climits>
#include <cmath>

using namespace testkit;

namespace {

const DrawingColours& colours() { return drawingColours(); }

bool isRoll(const QImage& image, int x, int y)
{
    return is(image, x, y, colours().roll) || is(image, x, y, colours().rollEdge);
}

bool isMaterial(const QImage& image, int x, int y)
{
    return is(image, x, y, colours().material) || is(image, x, y, colours().materialEdge);
}

// Whether a pixel of the colour lies within `radius` pixels of the point.
bool near(const QImage& image, QPointF at, const QColor& colour, int radius = 2)
{
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (is(image, qRound(at.x()) + dx, qRound(at.y()) + dy, colour))
                return true;
    return false;
}

// The lower rolls as the image shows them: the outermost pixels of any roll
// are the outer edges of the two lower rolls, L + 2r apart.
struct Machine {
    double scale = 0;        // pixels per mm
    double middle = 0;       // x midway between the lower rolls
    double rollTop = 0;      // y of the lower rolls' tops
    double rollCentreY = 0;  // y of their centres
    QPointF at(double x, double y) const { return {middle + x * scale, rollCentreY - y * scale}; }
};

std::optional<Machine> findMachine(const QImage& image, double span, double roll)
{
    int left = INT_MAX, right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isRoll(image, x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    if (right < 0)
        return std::nullopt;
    Machine m;
    m.scale = (right - left) / (span + 2 * roll);
    m.middle = (left + right) / 2.0;
    const int leftCentre = qRound(left + roll * m.scale);
    for (int y = 0; y < image.height(); ++y)
        if (isRoll(image, leftCentre, y)) {
            m.rollTop = y;
            break;
        }
    m.rollCentreY = m.rollTop + roll * m.scale;
    return m;
}

// Whether the middle column shows a roll above the bend: the central roll.
bool centralRollShown(const QImage& image, const Machine& m)
{
    for (int y = 0; y < qRound(m.rollTop); ++y)
        if (isRoll(image, qRound(m.middle), y))
            return true;
    return false;
}

QString number(double v) { return showNumber(Real(v)); }

// Counts the paintings of a widget.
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

}  // namespace

class DrawingTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useItalianNumbers(); }
    void labelsClearOfEachOtherAndOfTheContacts_data();
    void labelsClearOfEachOtherAndOfTheContacts();
    void init();
    void cleanup();
    void centralRollTouchesTheBendAtTheDepthOfTxts_data();
    void centralRollTouchesTheBendAtTheDepthOfTxts();
    void reachedArcAndGaugeOnceAReadingWasTurnedIntoTheRadius();
    void onlyWhatIsKnown_data();
    void onlyWhatIsKnown();
    void helixHandedOverInPlanAndElevation();
    void sitsRightOfTheLayoutToTheEdgeOfTheWorkArea();
    void paintedAnewAfterEveryChange_data();
    void paintedAnewAfterEveryChange();

private:
    std::unique_ptr<Shell> app;
    std::unique_ptr<QTemporaryDir> folder;
    QString previousFolder;
};

void DrawingTest::init()
{
    folder = std::make_unique<QTemporaryDir>();
    previousFolder = QDir::currentPath();
    QDir::setCurrent(folder->path());
    app = startProgram();
}

void DrawingTest::cleanup()
{
    app.reset();
    settle();
    QDir::setCurrent(previousFolder);
    folder.reset();
}

void DrawingTest::centralRollTouchesTheBendAtTheDepthOfTxts_data()
{
    QTest::addColumn<double>("material");
    QTest::addColumn<double>("span");
    QTest::addColumn<double>("roll");
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("contactInset");  // from a lower roll's centre towards the middle
    QTest::addColumn<double>("contactRise");   // above the line of the roll centres
    QTest::newRow("R 500") << 40.0 << 300.0 << 60.0 << 500.0 << 16.0714 << 57.8075;
    QTest::newRow("R 180, deep") << 40.0 << 300.0 << 60.0 << 180.0 << 37.5 << 46.8375;
    QTest::newRow("R 1000 on another machine") << 30.0 << 400.0 << 50.0 << 1000.0 << 9.5238 << 49.0846;
}

void DrawingTest::centralRollTouchesTheBendAtTheDepthOfTxts()
{
    QFETCH(double, material);
    QFETCH(double, span);
    QFETCH(double, roll);
    QFETCH(double, radius);
    QFETCH(double, contactInset);
    QFETCH(double, contactRise);
    fillBaseData(number(material), number(span), number(roll));
    confirmRadius(number(radius));
    const double depth = readNumber(text(kMain, jobfield::kMultiPass)).value();

    const QImage image = renderDrawing(*app);
    const std::optional<Machine> m = findMachine(image, span, roll);
    QVERIFY(m);
    const double tolerance = 2.0 / m->scale;  // two pixels, in mm
    const int x = qRound(m->middle);
    // Down the middle: the central roll, right below it the material, and
    // its lower side (the bend) last.
    int rollTop = -1, rollBottom = -1, materialTop = -1, bendBottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        if (isRoll(image, x, y) && materialTop < 0) {
            if (rollTop < 0)
                rollTop = y;
            rollBottom = y;
        }
        if (isMaterial(image, x, y) && materialTop < 0)
            materialTop = y;
        if (is(image, x, y, colours().target))
            bendBottom = y;
    }
    QVERIFY(rollTop >= 0 && materialTop >= 0 && bendBottom >= 0);
    QCOMPARE(materialTop, rollBottom + 1);  // touching, not apart nor overlapping
    const auto mm = [&](double pixels) { return pixels / m->scale; };
    QVERIFY2(std::abs(mm(bendBottom - m->rollTop) - depth) < tolerance,
             qPrintable(QStringLiteral("the bend reaches %1 below the rolls' tops, txts is %2")
                            .arg(mm(bendBottom - m->rollTop))
                            .arg(depth)));
    QVERIFY(std::abs(mm(bendBottom - rollBottom) - material) < tolerance);
    QVERIFY(std::abs(mm(rollBottom - rollTop) - 2 * roll) < tolerance);

    // The bend passes through both contact points.
    for (const double side : {-1.0, 1.0}) {
        const QPointF contact = m->at(side * (span / 2 - contactInset), contactRise);
        QVERIFY2(near(image, contact, colours().target),
                 qPrintable(QStringLiteral("no bend at %1, %2").arg(contact.x()).arg(contact.y())));
    }
}

// A reading of 8 less the thickness 2 gives the radius reached 876,33: the
// piece lies 12,1 below the rolls' tops, the target 20,46.
void DrawingTest::reachedArcAndGaugeOnceAReadingWasTurnedIntoTheRadius()
{
    fillBaseData(QStringLiteral("40"), QStringLiteral("300"), QStringLiteral("60"));
    chooseArcMeter(QStringLiteral("200"), QStringLiteral("2"));
    confirmRadius(QStringLiteral("500"));
    type(kMain, jobfield::kReading, QStringLiteral("8"));
    QImage image = renderDrawing(*app);
    QCOMPARE(count(image, colours().reached), 0);  // typed, not yet turned into a radius
    QCOMPARE(count(image, colours().gauge), 0);

    click(kMain, QStringLiteral("radius"));
    QCOMPARE(text(kMain, jobfield::kRadiusReached), QStringLiteral("876,33"));
    image = renderDrawing(*app);
    const std::optional<Machine> m = findMachine(image, 300, 60);
    QVERIFY(m);
    const double reached = 876.33, d1 = reached + 60;
    const double reachedDepth = reached + 60 - std::sqrt(d1 * d1 - 150 * 150);  // 12,10
    QVERIFY(near(image, QPointF(m->middle, m->rollTop + reachedDepth * m->scale), colours().reached));
    QVERIFY(near(image, QPointF(m->middle, m->rollTop + 20.4632 * m->scale), colours().target));
    // The arc meter's feet and the tip of its stem on the piece's upper side,
    // where the figure (tested on its own) puts them, at the drawing's scale.
    BendValues v;
    v.material = 40;
    v.span = 300;
    v.roll = 60;
    v.reached = reached;
    v.chord = 200;
    const BendFigure f = bendFigure(v);
    QVERIFY(f.gauge);
    for (const Point& q : {f.gauge->leftFoot, f.gauge->rightFoot, f.gauge->tip})
        QVERIFY2(near(image, m->at(q.x, q.y), colours().gauge),
                 qPrintable(QStringLiteral("no arc meter at %1, %2").arg(q.x).arg(q.y)));

    // A new reading typed is not yet a radius reached.
    type(kMain, jobfield::kReading, QStringLiteral("9"));
    image = renderDrawing(*app);
    QCOMPARE(count(image, colours().reached), 0);
    QCOMPARE(count(image, colours().gauge), 0);
}

void DrawingTest::onlyWhatIsKnown_data()
{
    // The main window's texts, "name=text".
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("rolls");
    QTest::addColumn<bool>("bend");
    QTest::addColumn<bool>("material");
    QTest::addColumn<bool>("centralRoll");
    const QStringList all = {"txtmat=40", "txtmas=300", "txtrolle=60", "txtradius=500", "txts=20,5", "txtdz=14,6"};
    const auto without = [&](const QString& name, const QString& text) {
        QStringList texts = all;
        for (QString& t : texts)
            if (t.startsWith(name + QLatin1Char('=')))
                t = name + QLatin1Char('=') + text;
        return texts;
    };
    QTest::newRow("everything") << all << true << true << true << true;
    QTest::newRow("nothing") << QStringList() << false << false << false << false;
    QTest::newRow("base data only") << QStringList{"txtmat=40", "txtmas=300", "txtrolle=60"} << true << false << false
                                    << false;
    QTest::newRow("rolls unreadable") << without(jobfield::kRoll, QStringLiteral("6O")) << false << false << false
                                      << false;
    QTest::newRow("no machine") << without(jobfield::kSpan, QString()) << false << false << false << false;
    QTest::newRow("no material") << without(jobfield::kMaterial, QString()) << true << true << false << false;
    QTest::newRow("depth unreadable") << without(jobfield::kMultiPass, QStringLiteral("x")) << true << true << true
                                      << false;
    QTest::newRow("radius too small for the machine")
        << without(jobfield::kRadius, QStringLiteral("20")) << true << false << false << true;
    QTest::newRow("radius unreadable") << without(jobfield::kRadius, QStringLiteral("5OO")) << true << false << false
                                       << true;
}

void DrawingTest::onlyWhatIsKnown()
{
    QFETCH(QStringList, texts);
    QFETCH(bool, rolls);
    QFETCH(bool, bend);
    QFETCH(bool, material);
    QFETCH(bool, centralRoll);
    for (const QString& pair : texts)
        setText(kMain, pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    const QImage image = renderDrawing(*app);
    const std::optional<Machine> m = findMachine(image, 300, 60);
    QCOMPARE(bool(m), rolls);
    QCOMPARE(count(image, colours().target) > 0, bend);
    QCOMPARE(count(image, colours().material) > 0, material);
    QCOMPARE(m && centralRollShown(image, *m), centralRoll);
}

// The helix of R 800, H 2800 and 14 steps, handed over: the plan as wide as
// the helix's diameter, the elevation as high as H, to one scale.
void DrawingTest::helixHandedOverInPlanAndElevation()
{
    fillBaseData(QStringLiteral("40"), QStringLiteral("300"), QStringLiteral("60"));
    click(kMain, QStringLiteral("wendel"));
    for (const auto& [name, value] : {std::pair{"R", "800"}, {"uw", "270"}, {"gh", "2800"}, {"ast", "14"}})
        type(QStringLiteral("FRMWENDEL"), QString::fromLatin1(name), QString::fromLatin1(value));
    click(QStringLiteral("FRMWENDEL"), QStringLiteral("Command1"));
    settle();
    QCOMPARE(text(kMain, jobfield::kRadius), QStringLiteral("1183,6"));

    QImage image = renderDrawing(*app, QSize(900, 700));
    QCOMPARE(count(image, colours().material), 0);  // no bend of the machine's side view
    // The helix's own pixels, left (plan) and right (elevation) of the
    // middle between the two views.
    const int split = image.width() * 0.45;
    const QRect plan = pixels(image, colours().target, QRect(0, 0, split, image.height())).box;
    const QRect elevation = pixels(image, colours().target, QRect(split, 0, image.width() - split, image.height())).box;
    QVERIFY(plan.isValid() && elevation.isValid());
    const double scale = (plan.width() - 2) / 1600.0;  // the helix's line is 2 pixels wide
    QVERIFY2(std::abs((elevation.height() - 2) / scale - 2800) < 2800 * 0.02,
             qPrintable(QStringLiteral("elevation %1 high").arg((elevation.height() - 2) / scale)));
    QVERIFY(std::abs((elevation.width() - 2) / scale - 1600) < 1600 * 0.02);

    // A radius confirmed on its own is no longer the helix's.
    click(QStringLiteral("frmradius"), QStringLiteral("Command1"));
    settle();
    QVERIFY(jobDrawing(*app, {}).helix);  // the dialog's OK confirms the helix's radius
    confirmRadius(QStringLiteral("600"));
    QVERIFY(!jobDrawing(*app, {}).helix);
    image = renderDrawing(*app);
    QVERIFY(findMachine(image, 300, 60));
    QVERIFY(count(image, colours().material) > 0);
}

// On a 1280 × 1024 screen the main window covers the work area; the drawing
// spans from x = 11,900 twips to its right edge and from y = 120 to 8,000.
void DrawingTest::sitsRightOfTheLayoutToTheEdgeOfTheWorkArea()
{
    QWidget* main = window(kMain);
    QWidget* drawing = main->findChild<QWidget*>(QStringLiteral("disegno"));
    QVERIFY(drawing && drawing->isVisible());
    QCOMPARE(main->frameGeometry().width(), 1280);
    QCOMPARE(drawing->x(), twipsToPixels(11900));
    QCOMPARE(drawing->y(), twipsToPixels(120));
    QCOMPARE(drawing->y() + drawing->height(), twipsToPixels(8000));
    QCOMPARE(drawing->x() + drawing->width(), main->width());
    // Clear of every control of the layout, the buttons added beside it too.
    for (QWidget* w : drawing->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w != drawing && w->isVisible())
            QVERIFY2(!w->geometry().intersects(drawing->geometry()), qPrintable(w->objectName()));
}

void DrawingTest::paintedAnewAfterEveryChange_data()
{
    QTest::addColumn<QString>("field");
    for (const char* name :
         {jobfield::kMaterial, jobfield::kSpan, jobfield::kRoll, jobfield::kRadius, jobfield::kMultiPass,
          jobfield::kSetting, jobfield::kRadiusReached, jobfield::kReading, jobfield::kChord})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Each change is painted with the next frame, and what is painted is the
// drawing of the job as it now stands.
void DrawingTest::paintedAnewAfterEveryChange()
{
    QFETCH(QString, field);
    fillBaseData(QStringLiteral("40"), QStringLiteral("300"), QStringLiteral("60"));
    setText(kMain, jobfield::kRadius, QStringLiteral("500"));
    settle();
    QWidget* drawing = window(kMain)->findChild<QWidget*>(QStringLiteral("disegno"));
    PaintCounter counter(drawing);
    setText(kMain, field, QStringLiteral("123"));
    QCoreApplication::processEvents();
    QVERIFY(counter.paints >= 1);

    // The widget shows what the painter draws for the job.
    QImage expected(drawing->size(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    {
        QPainter p(&expected);
        p.setFont(drawing->font());
        p.setRenderHint(QPainter::Antialiasing);
        paintDrawing(p, QRectF(expected.rect()).adjusted(2, 2, -2, -2), jobDrawing(*app, {}));
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::black);
        p.drawRect(expected.rect().adjusted(0, 0, -1, -1));
    }
    QCOMPARE(drawing->grab().toImage().convertToFormat(QImage::Format_RGB32), expected);
}

void DrawingTest::labelsClearOfEachOtherAndOfTheContacts_data()
{
    QTest::addColumn<QString>("radius");
    QTest::addColumn<QString>("reading");  // measured on the piece; empty: none
    QTest::addColumn<QString>("angle");    // of the arc calculator's arc; empty: none
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("shown");  // labels that must be there
    const QSize screen(700, 520), narrow(467, 525), page(760, 470);
    // clang-format off
    QTest::newRow("shallow: R 1500") << "1500" << "" << "" << screen << QStringList{"discesa 7,2", "r 60", "interasse 300"};
    QTest::newRow("shallow, measured") << "1500" << "4" << "" << screen << QStringList{"discesa 7,2", "lettura 2", "corda 200"};
    QTest::newRow("shallow, narrow") << "1500" << "4" << "" << narrow << QStringList{"discesa 7,2", "lettura 2"};
    QTest::newRow("shallow, on the page") << "1500" << "4" << "" << page << QStringList{"discesa 7,2", "lettura 2"};
    QTest::newRow("R 500, measured") << "500" << "12" << "" << screen << QStringList{"discesa 20,5", "lettura 10"};
    QTest::newRow("deep: R 180, measured") << "180" << "12" << "" << screen << QStringList{"discesa 52,6", "lettura 10"};
    QTest::newRow("deep, narrow") << "180" << "12" << "" << narrow << QStringList{"discesa 52,6", "passata unica 37,6"};
    QTest::newRow("with an arc below") << "500" << "12" << "90" << screen << QStringList{"discesa 20,5", "freccia 140,59"};
    QTest::newRow("a flat arc below") << "1500" << "4" << "5" << narrow << QStringList{"discesa 7,2", "freccia 1,41"};
    // clang-format on
}

// Every label of the drawing lies inside it, clear of every other label and
// of the points where the bend or the arc meter touches and the heads of
// the dimensions' arrows: at a shallow setting the depth's label goes beside
// its short dimension, with a leader line.
void DrawingTest::labelsClearOfEachOtherAndOfTheContacts()
{
    QFETCH(QString, radius);
    QFETCH(QString, reading);
    QFETCH(QString, angle);
    QFETCH(QSize, size);
    QFETCH(QStringList, shown);
    fillBaseData(QStringLiteral("40"), QStringLiteral("300"), QStringLiteral("60"));
    chooseArcMeter(QStringLiteral("200"), QStringLiteral("2"));
    confirmRadius(radius);
    if (!reading.isEmpty())
        measure(reading);
    if (!angle.isEmpty()) {
        click(kMain, QStringLiteral("arco"));
        type(QStringLiteral("frmarco"), QStringLiteral("txtangolo"), angle);
        click(QStringLiteral("frmarco"), QStringLiteral("calcola"));
        QVERIFY(arcOnScreen(*app));
    }
    DrawingMarks marks;
    const QImage image = renderDrawing(*app, size, &marks);
    QStringList texts, faults;
    for (std::size_t i = 0; i < marks.labels.size(); ++i) {
        const auto& [text, box] = marks.labels[i];
        texts << text;
        if (!QRectF(image.rect()).contains(box))
            faults << QStringLiteral("\"%1\" beyond the drawing").arg(text);
        for (std::size_t j = i + 1; j < marks.labels.size(); ++j)
            if (box.intersects(marks.labels[j].second))
                faults << QStringLiteral("\"%1\" over \"%2\"").arg(text, marks.labels[j].first);
        for (const QRectF& clear : marks.keptClear)
            if (box.intersects(clear))
                faults << QStringLiteral("\"%1\" over a contact or an arrow at %2, %3")
                              .arg(text)
                              .arg(clear.center().x())
                              .arg(clear.center().y());
    }
    for (const QString& label : shown)
        QVERIFY2(texts.contains(label),
                 qPrintable(label + QStringLiteral(" not in ") + texts.join(QStringLiteral(", "))));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

int main(int argc, char** argv)
{
    useOperatorScreen();
    QApplication application(argc, argv);
    DrawingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_drawing.moc"
