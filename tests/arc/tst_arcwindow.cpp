// The arc calculator's window, frmarco, driven as the operator drives it:
// opened by "arco e taglio" and filled from the job, the worked cases typed
// and computed with "calcola" (figures found apart from the program), the
// two quantities typed last as those it starts from, each notice in the notice
// window with the results that depend on it emptied, Enter, the drawing of
// the arc while the window is open, and "OK" and "fine" closing it.
#include "shell/jobfields.h"
#include "support/drawingkit.h"
#include "support/testkit.h"

#include <QApplication>
#include <QPlainTextEdit>

using namespace testkit;

namespace {

const QString kArc = QStringLiteral("frmarco");

const char* const kResults[] = {"txtraggiomedio", "txtangolo", "txtsviluppo", "txtcorda", "txtfreccia", "txttaglio"};

void openCalculator()
{
    fillBaseData(QStringLiteral("40"), QStringLiteral("300"), QStringLiteral("60"));
    setText(kMain, jobfield::kRadius, QStringLiteral("500"));
    click(kMain, QStringLiteral("arco"));
    if (QWidget* w = window(kArc))
        (void)QTest::qWaitForWindowActive(w);
}

void calculate() { click(kArc, QStringLiteral("calcola")); }

QStringList results()
{
    QStringList all;
    for (const char* name : kResults)
        all << text(kArc, QString::fromLatin1(name));
    return all;
}

QString notice()
{
    if (!isShown(QStringLiteral("hinweis")))
        return {};
    return control<QPlainTextEdit>(QStringLiteral("hinweis"), QStringLiteral("hinweis"))->toPlainText();
}

}  // namespace

class ArcWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useItalianNumbers(); }
    void init();
    void cleanup();
    void opensFilledFromTheJob();
    void opensWithoutMachineOrRadius();
    void workedCases_data();
    void workedCases();
    void startsFromTheTwoQuantitiesTypedLast();
    void notices_data();
    void notices();
    void pairThatNoArcHas();
    void figuresTooLargeAreToldNotDrawn_data();
    void figuresTooLargeAreToldNotDrawn();
    void enterPressesCalcola();
    void drawingShowsTheArcWhileTheWindowIsOpen();
    void fineClosesIt();

private:
    std::unique_ptr<Shell> app;
    std::unique_ptr<QTemporaryDir> folder;
    QString previousFolder;
};

void ArcWindowTest::init()
{
    folder = std::make_unique<QTemporaryDir>();
    previousFolder = QDir::currentPath();
    QDir::setCurrent(folder->path());
    app = startProgram();
}

void ArcWindowTest::cleanup()
{
    app.reset();
    settle();
    QDir::setCurrent(previousFolder);
    folder.reset();
}

// The radius of the job, the straight ends of half the centre distance, no
// trim; the look of the set-up dialogs.
void ArcWindowTest::opensFilledFromTheJob()
{
    // "arco e taglio", a button with a picture like the main window's others.
    auto* arco = qobject_cast<Button*>(button(kMain, QStringLiteral("arco")));
    QVERIFY(arco);
    QCOMPARE(arco->text(), QStringLiteral("arco e taglio"));
    QCOMPARE(arco->geometry(),
             QRect(twipsToPixels(8040), twipsToPixels(5400), twipsToPixels(1575), twipsToPixels(1100)));
    openCalculator();
    QVERIFY(isShown(kArc));
    QWidget* w = window(kArc);
    QCOMPARE(w->windowTitle(), QStringLiteral("arco e taglio"));
    QCOMPARE(w->palette().color(QPalette::Window), QColor(128, 128, 255));
    QCOMPARE(text(kArc, QStringLiteral("txtraggioarco")), QStringLiteral("500"));
    QCOMPARE(text(kArc, QStringLiteral("txtraggiomedio")), QStringLiteral("480"));
    QCOMPARE(text(kArc, QStringLiteral("txtestremi")), QStringLiteral("150"));
    QCOMPARE(text(kArc, QStringLiteral("txtrifilo")), QStringLiteral("0"));
    for (const char* name : {"txtangolo", "txtsviluppo", "txtcorda", "txtfreccia", "txttaglio"})
        QVERIFY2(text(kArc, QString::fromLatin1(name)).isEmpty(), name);
    QCOMPARE(QApplication::focusWidget(), field(kArc, QStringLiteral("txtangolo")));
    QVERIFY(field(kArc, QStringLiteral("txtraggiomedio"))->isReadOnly());
    QVERIFY(field(kArc, QStringLiteral("txttaglio"))->isReadOnly());
    QCOMPARE(button(kArc, QStringLiteral("Command1"))->text(), QStringLiteral("OK"));
    // Typing another radius gives its centreline radius at once.
    type(kArc, QStringLiteral("txtraggioarco"), QStringLiteral("1183,6"));
    QCOMPARE(text(kArc, QStringLiteral("txtraggiomedio")), QStringLiteral("1163,6"));

    // "arco e taglio" once more brings the same window forward as it was.
    click(kMain, QStringLiteral("arco"));
    QCOMPARE(text(kArc, QStringLiteral("txtraggioarco")), QStringLiteral("1183,6"));
}

void ArcWindowTest::opensWithoutMachineOrRadius()
{
    click(kMain, QStringLiteral("arco"));
    QVERIFY(isShown(kArc));
    QCOMPARE(text(kArc, QStringLiteral("txtraggioarco")), QString());
    QCOMPARE(text(kArc, QStringLiteral("txtestremi")), QString());
    QCOMPARE(text(kArc, QStringLiteral("txtraggiomedio")), QString());
}

void ArcWindowTest::workedCases_data()
{
    QTest::addColumn<QString>("radius");
    QTest::addColumn<QString>("given");  // the field typed
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("ends");
    QTest::addColumn<QString>("trim");
    QTest::addColumn<QStringList>("expected");  // the fields of kResults
    // clang-format off
    QTest::newRow("quarter circle") << "500" << "txtangolo" << "90" << "150" << "0"
        << QStringList{"480", "90", "753,98", "678,82", "140,59", "1053,98"};
    QTest::newRow("from the arc length") << "500" << "txtsviluppo" << "1000" << "150" << "0"
        << QStringList{"480", "119,37", "1000", "828,72", "237,7", "1300"};
    QTest::newRow("from the chord, with a trim") << "500" << "txtcorda" << "500" << "150" << "10"
        << QStringList{"480", "62,78", "525,91", "500", "70,24", "835,91"};
    QTest::newRow("from the rise") << "500" << "txtfreccia" << "100" << "150" << "0"
        << QStringList{"480", "75,32", "630,97", "586,52", "100", "930,97"};
    QTest::newRow("ends pre-bent, half circle") << "500" << "txtfreccia" << "480" << "0" << "0"
        << QStringList{"480", "180", "1507,96", "960", "480", "1507,96"};
    // clang-format on
}

void ArcWindowTest::workedCases()
{
    QFETCH(QString, radius);
    QFETCH(QString, given);
    QFETCH(QString, value);
    QFETCH(QString, ends);
    QFETCH(QString, trim);
    QFETCH(QStringList, expected);
    openCalculator();
    type(kArc, QStringLiteral("txtraggioarco"), radius);
    type(kArc, QStringLiteral("txtestremi"), ends);
    type(kArc, QStringLiteral("txtrifilo"), trim);
    type(kArc, given, value);
    calculate();
    QCOMPARE(results(), expected);
    QVERIFY(!isOpen(QStringLiteral("hinweis")));
}

// "calcola" starts from the two quantities typed last, not from one it
// wrote: the radius the job filled in counts only until two others are
// typed. From the chord and the rise, as a workshop drawing gives an arc,
// the centreline radius and the bending radius (half the material more).
void ArcWindowTest::startsFromTheTwoQuantitiesTypedLast()
{
    openCalculator();
    QCOMPARE(text(kArc, QStringLiteral("txtraggioarco")), QStringLiteral("500"));
    type(kArc, QStringLiteral("txtcorda"), QStringLiteral("1200"));
    QCOMPARE(label(kArc, QStringLiteral("lbdato"))->text(),
             QStringLiteral("\"calcola\" parte dal raggio di curvatura e dalla corda."));
    type(kArc, QStringLiteral("txtfreccia"), QStringLiteral("150"));
    QCOMPARE(label(kArc, QStringLiteral("lbdato"))->text(),
             QStringLiteral("\"calcola\" parte dalla corda e dalla freccia."));
    calculate();
    QVERIFY2(notice().isEmpty(), qPrintable(notice()));
    const QStringList fromChordAndRise = {"1275", "56,14", "1249,39", "1200", "150", "1549,39"};
    QCOMPARE(results(), fromChordAndRise);
    QCOMPARE(text(kArc, QStringLiteral("txtraggioarco")), QStringLiteral("1295"));
    calculate();  // from the chord and the rise still, not from the radius it wrote
    QCOMPARE(results(), fromChordAndRise);

    // A third quantity typed: the two typed last count.
    type(kArc, QStringLiteral("txtangolo"), QStringLiteral("90"));
    calculate();
    QCOMPARE(results(), QStringList({"512,13", "90", "804,46", "724,26", "150", "1104,46"}));
    QCOMPARE(text(kArc, QStringLiteral("txtraggioarco")), QStringLiteral("532,13"));
    // The radius typed counts as typed, as the others do.
    type(kArc, QStringLiteral("txtraggioarco"), QStringLiteral("1000"));  // centreline 980
    calculate();
    QCOMPARE(text(kArc, QStringLiteral("txtcorda")), QStringLiteral("1385,93"));
    QCOMPARE(text(kArc, QStringLiteral("txtangolo")), QStringLiteral("90"));
    QCOMPARE(text(kArc, QStringLiteral("txtraggioarco")), QStringLiteral("1000"));

    // A quantity emptied counts no more.
    type(kArc, QStringLiteral("txtcorda"), QString());
    type(kArc, QStringLiteral("txtangolo"), QString());
    QCOMPARE(label(kArc, QStringLiteral("lbdato"))->text(),
             QStringLiteral("\"calcola\" parte dalla freccia e dal raggio di curvatura."));
}

void ArcWindowTest::notices_data()
{
    // "name=text" typed in order, the last of the four typed last.
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QStringList>("expected");  // the fields of kResults afterwards
    const QStringList arcOnly = {"480", "90", "753,98", "678,82", "140,59", ""};
    // clang-format off
    QTest::newRow("no radius") << QStringList{"txtangolo=90", "txtraggioarco="}
        << "Prego indicare il raggio di curvatura!" << QStringList{"", "90", "", "", "", ""};
    QTest::newRow("radius unreadable") << QStringList{"txtangolo=90", "txtraggioarco=5OO"}
        << "Il raggio di curvatura indicato non si può leggere come numero!" << QStringList{"", "90", "", "", "", ""};
    QTest::newRow("radius not above 0") << QStringList{"txtangolo=90", "txtraggioarco=-500"}
        << "Il raggio di curvatura deve essere maggiore di 0!" << QStringList{"", "90", "", "", "", ""};
    QTest::newRow("no material") << QStringList{"txtangolo=90"}
        << "Prego, indicare dati materiale!" << QStringList{"", "90", "", "", "", ""};
    QTest::newRow("radius within the material") << QStringList{"txtangolo=90", "txtraggioarco=40"}
        << "Raggio di curvatura troppo piccolo per il materiale!" << QStringList{"", "90", "", "", "", ""};
    QTest::newRow("nothing typed") << QStringList{"txtangolo="}
        << "Prego indicare angolo, sviluppo, corda o freccia!" << QStringList{"480", "", "", "", "", ""};
    QTest::newRow("angle unreadable") << QStringList{"txtangolo=90°"}
        << "L'angolo indicato non si può leggere come numero!" << QStringList{"480", "90°", "", "", "", ""};
    QTest::newRow("length not above 0") << QStringList{"txtsviluppo=0"}
        << "Lo sviluppo deve essere maggiore di 0!" << QStringList{"480", "", "0", "", "", ""};
    QTest::newRow("chord not above 0") << QStringList{"txtcorda=-3"}
        << "La corda deve essere maggiore di 0!" << QStringList{"480", "", "", "-3", "", ""};
    QTest::newRow("rise unreadable") << QStringList{"txtfreccia=1.000,5"}
        << "La freccia indicata non si può leggere come numero!" << QStringList{"480", "", "", "", "1.000,5", ""};
    QTest::newRow("more than a full circle") << QStringList{"txtangolo=360,01"}
        << "L'angolo è più grande di 360°!" << QStringList{"480", "360,01", "", "", "", ""};
    QTest::newRow("longer than the circumference") << QStringList{"txtsviluppo=3016"}
        << "Lo sviluppo è più lungo della circonferenza (3015,93 mm)!" << QStringList{"480", "", "3016", "", "", ""};
    QTest::newRow("chord longer than the diameter") << QStringList{"txtcorda=961"}
        << "La corda è più lunga del diametro (960 mm)!" << QStringList{"480", "", "", "961", "", ""};
    QTest::newRow("rise larger than the radius") << QStringList{"txtfreccia=480,5"}
        << "La freccia è più grande del raggio (480 mm)!" << QStringList{"480", "", "", "", "480,5", ""};
    QTest::newRow("no straight ends: the arc without the cut") << QStringList{"txtestremi=", "txtangolo=90"}
        << "Prego indicare le estremità diritte (0 se pre-piegate)!" << arcOnly;
    QTest::newRow("straight ends unreadable") << QStringList{"txtestremi=x", "txtangolo=90"}
        << "Le estremità diritte indicate non si possono leggere come numero!" << arcOnly;
    QTest::newRow("straight ends negative") << QStringList{"txtestremi=-150", "txtangolo=90"}
        << "Le estremità diritte non possono essere negative!" << arcOnly;
    QTest::newRow("no trim") << QStringList{"txtrifilo=", "txtangolo=90"}
        << "Prego indicare il rifilo (0 se non serve)!" << arcOnly;
    QTest::newRow("trim unreadable") << QStringList{"txtrifilo=x", "txtangolo=90"}
        << "Il rifilo indicato non si può leggere come numero!" << arcOnly;
    QTest::newRow("trim negative") << QStringList{"txtrifilo=-1", "txtangolo=90"}
        << "Il rifilo non può essere negativo!" << arcOnly;
    // clang-format on
}

// One quantity typed with the job's radius: a notice names the value; every
// result that depends on it is emptied, so that no field keeps a value of an
// earlier arc.
void ArcWindowTest::notices()
{
    QFETCH(QStringList, typed);
    QFETCH(QString, notice);
    QFETCH(QStringList, expected);
    openCalculator();
    type(kArc, QStringLiteral("txtangolo"), QStringLiteral("45"));
    calculate();  // an earlier arc in every field
    QVERIFY(!text(kArc, QStringLiteral("txttaglio")).isEmpty());
    // The angle emptied, the quantity typed below goes with the job's radius.
    type(kArc, QStringLiteral("txtangolo"), QString());
    if (QTest::currentDataTag() == QByteArray("no material"))
        setText(kMain, jobfield::kMaterial, QString());
    for (const QString& pair : typed)
        type(kArc, pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    calculate();
    QCOMPARE(::notice(), notice);
    QCOMPARE(results(), expected);
}

// Two quantities no arc has: the notice names them, and every result is
// emptied, the bending radius derived from them too.
void ArcWindowTest::pairThatNoArcHas()
{
    openCalculator();
    type(kArc, QStringLiteral("txtangolo"), QStringLiteral("45"));
    calculate();
    type(kArc, QStringLiteral("txtangolo"), QString());
    type(kArc, QStringLiteral("txtsviluppo"), QStringLiteral("500"));
    type(kArc, QStringLiteral("txtcorda"), QStringLiteral("500"));
    calculate();
    QCOMPARE(notice(), QStringLiteral("La corda deve essere più corta dello sviluppo!"));
    QCOMPARE(results(), QStringList({"", "", "500", "500", "", ""}));
    QCOMPARE(text(kArc, QStringLiteral("txtraggioarco")), QString());
}

void ArcWindowTest::figuresTooLargeAreToldNotDrawn_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("notice");
    QTest::newRow("straight ends") << "txtestremi"
                                   << "9e307"
                                   << "La lunghezza di taglio è troppo grande per essere calcolata!";
    QTest::newRow("radius") << "txtraggioarco"
                            << "1e308"
                            << "I valori indicati sono troppo grandi per calcolare l'arco!";
    QTest::newRow("a huge radius, still a number") << "txtraggioarco"
                                                   << "1e300"
                                                   << "";
}

// Figures too large for the program: told in the notice, and neither shown
// nor drawn as numbers that are not; the drawing is painted all the same.
void ArcWindowTest::figuresTooLargeAreToldNotDrawn()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, notice);
    openCalculator();
    type(kArc, QStringLiteral("txtangolo"), QStringLiteral("90"));
    type(kArc, field, value);
    calculate();
    QCOMPARE(::notice(), notice);
    for (const QString& shown : results())
        QVERIFY2(!shown.contains(QLatin1String("inf"), Qt::CaseInsensitive)
                     && !shown.contains(QLatin1String("nan"), Qt::CaseInsensitive),
                 qPrintable(shown));
    const QImage image = renderDrawing(*app, QSize(700, 700));
    QVERIFY(!image.isNull());
    QVERIFY(isShown(kArc));
}

// Enter in a value field moves the focus to "calcola" and presses it.
void ArcWindowTest::enterPressesCalcola()
{
    openCalculator();
    type(kArc, QStringLiteral("txtcorda"), QStringLiteral("500"));
    QTest::keyClick(field(kArc, QStringLiteral("txtcorda")), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), button(kArc, QStringLiteral("calcola")));
    QCOMPARE(text(kArc, QStringLiteral("txtangolo")), QStringLiteral("62,78"));
    QVERIFY(isShown(kArc));
}

// While the window is open the drawing shows its arc below the machine: the
// centreline arc as wide as its chord and as high as its rise. A value
// changed takes the arc away until the next "calcola"; the printed page keeps
// the last arc also once the window is closed, until "NUOVO".
void ArcWindowTest::drawingShowsTheArcWhileTheWindowIsOpen()
{
    openCalculator();
    QVERIFY(!arcOnScreen(*app));
    type(kArc, QStringLiteral("txtangolo"), QStringLiteral("90"));
    calculate();
    QVERIFY(arcOnScreen(*app));
    QCOMPARE(arcOnScreen(*app)->chord, lastArc(*app)->chord);

    const QImage image = renderDrawing(*app, QSize(900, 900));
    const QRect lower(0, 900 * 0.55 + 2, 900, 900 - 900 * 0.55 - 2);
    const QRect arc = pixels(image, drawingColours().target, lower).box;
    QVERIFY(arc.isValid());
    const double ratio = (arc.width() - 2) / double(arc.height() - 2);  // a line 2 pixels wide
    QVERIFY2(std::abs(ratio - 678.82 / 140.59) < 0.05 * 678.82 / 140.59, qPrintable(QString::number(ratio)));
    QVERIFY(pixels(image, drawingColours().straightEnds, lower).count > 0);

    type(kArc, QStringLiteral("txtrifilo"), QStringLiteral("5"));
    QVERIFY(!arcOnScreen(*app));
    QVERIFY(lastArc(*app));
    calculate();
    QVERIFY(arcOnScreen(*app));
    QCOMPARE(lastArc(*app)->cut, 753.9822368615503 + 305);

    click(kArc, QStringLiteral("Command1"));
    settle();
    QVERIFY(!isOpen(kArc));
    QVERIFY(!arcOnScreen(*app));
    QVERIFY(lastArc(*app));
    click(kMain, QStringLiteral("Command1"));  // "NUOVO"
    QVERIFY(!lastArc(*app));
}

void ArcWindowTest::fineClosesIt()
{
    openCalculator();
    QVERIFY(app->windows().closingOrder().indexOf(kArc) < app->windows().closingOrder().indexOf(kMain));
    click(kMain, QStringLiteral("ende"));
    settle();
    QVERIFY(!isOpen(kArc));
    QVERIFY(!isOpen(kMain));
}

QTEST_MAIN(ArcWindowTest)
#include "tst_arcwindow.moc"
