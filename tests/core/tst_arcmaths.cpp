// The arc calculator without its window: each worked case from each of the
// four quantities, with the centreline radius and the cut length, and each
// value it refuses with the notice that names it. The expected figures were
// worked out apart from the program (the closed forms on the centreline
// radius, in a separate tool) and are written as the window shows them.
#include "core/arcmaths.h"
#include "support/numberkit.h"

#include <QTest>

namespace {

// The expected figures in the tables have to be written as this gives them: at most two decimals,
// a comma as the mark, no trailing zeros and no thousands mark, so 237,7 and 1000, not 237,70 or
// 1.000.
QString shown(double v) { return showNumber(roundEven(Real(v), 2)); }

// Lets a row name its quantity in plain text. The match is exact; any other text gives None, which
// the row "nothing typed" uses with its empty name.
ArcGiven givenOf(const QString& name)
{
    if (name == QLatin1String("angolo"))
        return ArcGiven::Angle;
    if (name == QLatin1String("sviluppo"))
        return ArcGiven::Length;
    if (name == QLatin1String("corda"))
        return ArcGiven::Chord;
    if (name == QLatin1String("freccia"))
        return ArcGiven::Rise;
    if (name == QLatin1String("raggio"))
        return ArcGiven::Radius;
    return ArcGiven::None;
}

// The texts the calculator reads, one column each.
void addTextColumns()
{
    // The rows fill these columns by position. All six are QString, so two values swapped in a row
    // still compile and pass Qt's type check; keep this order and the order of each row together.
    for (const char* column : {"radius", "material", "given", "value", "ends", "trim"})
        QTest::addColumn<QString>(column);
}

// QFETCH declares a local variable named after the column and reads it from the row now running,
// so this works from a helper as long as the running test has these columns. The braces fill
// ArcTexts by position: ends and trim are both text and would swap without an error.
ArcTexts fetchTexts()
{
    QFETCH(QString, radius);
    QFETCH(QString, material);
    QFETCH(QString, given);
    QFETCH(QString, value);
    QFETCH(QString, ends);
    QFETCH(QString, trim);
    return {radius, material, givenOf(given), value, ends, trim};
}

// Two quantities typed, the radius not: material, the first and the second
// quantity with their texts, the ends and the trim.
void addPairColumns()
{
    for (const char* column : {"material", "first", "firstValue", "second", "secondValue", "ends", "trim"})
        QTest::addColumn<QString>(column);
}

// The first quantity travels inside the texts and the second as the two extra arguments. The
// radius text stays a null QString, so a row that does give a radius passes it as the quantity
// "raggio".
ArcResult computePair()
{
    QFETCH(QString, material);
    QFETCH(QString, first);
    QFETCH(QString, firstValue);
    QFETCH(QString, second);
    QFETCH(QString, secondValue);
    QFETCH(QString, ends);
    QFETCH(QString, trim);
    return computeArc({QString(), material, givenOf(first), firstValue, ends, trim}, givenOf(second), secondValue);
}

}  // namespace

// Qt runs each _data slot first to fill the table, then the slot of the same name once per row.
// The pairing rests on the names alone: rename both or neither.
class ArcMathsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first table is filled. The rows type and expect decimal commas, such as
    // "1183,6".
    void initTestCase() { testkit::useItalianNumbers(); }
    void workedCases_data();
    void workedCases();
    void notices_data();
    void notices();
    void fromTwo_data();
    void fromTwo();
    void fromTwoNotices_data();
    void fromTwoNotices();
};

// The centreline is the radius less half the material: 500 - 40/2 = 480. From it and 90° follow
// the length 480·π/2 = 753,98, the chord 2·480·sin 45° = 678,82 and the rise 480·(1 - cos 45°) =
// 140,59. The straight ends count twice and the trim once in the cut: 753,98 + 2·150 + 0 =
// 1053,98.
void ArcMathsTest::workedCases_data()
{
    addTextColumns();
    // centreline, angle, length, chord, rise, cut: as shown, two decimals
    QTest::addColumn<QStringList>("expected");
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::newRow("quarter circle from the angle") << "500" << "40" << "angolo" << "90" << "150" << "0"
        << QStringList{"480", "90", "753,98", "678,82", "140,59", "1053,98"};
    QTest::newRow("from the arc length") << "500" << "40" << "sviluppo" << "1000" << "150" << "0"
        << QStringList{"480", "119,37", "1000", "828,72", "237,7", "1300"};
    // A chord fits two arcs of the same circle, here 62,78° and 297,22°; the smaller is expected.
    // The trim shows in the cut: 525,91 + 300 + 10 = 835,91.
    QTest::newRow("from the chord, with a trim") << "500" << "40" << "corda" << "500" << "150" << "10"
        << QStringList{"480", "62,78", "525,91", "500", "70,24", "835,91"};
    QTest::newRow("from the rise") << "500" << "40" << "freccia" << "100" << "150" << "0"
        << QStringList{"480", "75,32", "630,97", "586,52", "100", "930,97"};
    // The upper limit for a chord is itself accepted: 960 = 2·480. The notices table refuses
    // 960,01.
    QTest::newRow("chord as long as the diameter: a half circle") << "500" << "40" << "corda" << "960" << "150" << "0"
        << QStringList{"480", "180", "1507,96", "960", "480", "1807,96"};
    // Ends of "0" are a value, unlike an empty text, and leave the cut equal to the arc length.
    QTest::newRow("rise as large as the radius, ends pre-bent") << "500" << "40" << "freccia" << "480" << "0" << "0"
        << QStringList{"480", "180", "1507,96", "960", "480", "1507,96"};
    // Here the ends of the arc meet, so the chord is 0 and the rise is the whole diameter, 960.
    QTest::newRow("a full circle") << "500" << "40" << "angolo" << "360" << "150" << "0"
        << QStringList{"480", "360", "3015,93", "0", "960", "3315,93"};
    // Past 180° the rise exceeds the centreline radius, 1980,73 against 1159,45. That is fine when
    // it follows from an angle, though a rise typed with the radius may not go so far.
    QTest::newRow("helix radius, decimals typed") << "1183,6" << "48,3" << "angolo" << "270,2" << "150" << "5"
        << QStringList{"1159,45", "270,2", "5467,83", "1636,85", "1980,73", "5772,83"};
    QTest::newRow("large radius from the chord") << "2000" << "60" << "corda" << "1200" << "200" << "0"
        << QStringList{"1970", "35,46", "1219,37", "1200", "93,59", "1619,37"};
    // The cosine of the half angle is 1 - 0,01/480, so close to 1 that a careless formula loses
    // digits here.
    QTest::newRow("a very small rise") << "500" << "40" << "freccia" << "0,01" << "150" << "0"
        << QStringList{"480", "0,74", "6,2", "6,2", "0,01", "306,2"};
    // clang-format on
}

// Each value from the unrounded others, the cut length rounded once: from
// the angle as shown (62,78°) the chord case would cut 835,94, from the
// length as shown the length case 1300, and the large radius 1619,22.
void ArcMathsTest::workedCases()
{
    QFETCH(QStringList, expected);
    const ArcResult r = computeArc(fetchTexts());
    // Checked first because a failing check leaves the slot at once: an unexpected notice is then
    // printed as the reason, rather than a bare false flag.
    QVERIFY2(r.notice.isEmpty(), qPrintable(r.notice));
    QVERIFY(r.centrelineKnown && r.arcKnown && r.cutKnown);
    const QStringList actual{shown(r.centreline), shown(r.angle), shown(r.length),
                             shown(r.chord),      shown(r.rise),  shown(r.cut)};
    QCOMPARE(actual, expected);
}

// Rows go by how far the calculation got. A bad radius or material leaves nothing, a bad quantity
// leaves the centreline, bad ends or trim leave the whole arc. Apart from "nothing typed", a row
// spoils a single value, so which notice wins among several is not pinned down here.
void ArcMathsTest::notices_data()
{
    addTextColumns();
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("known");  // what was still computed: nothing, centreline, arc
    // clang-format off
    QTest::newRow("no radius") << "" << "40" << "angolo" << "90" << "150" << "0"
        << "Prego indicare il raggio di curvatura!" << "nothing";
    // The text holds two capital letters O, not zeros; "correcting" it would turn the row into a
    // valid case.
    QTest::newRow("radius not a number") << "5OO" << "40" << "angolo" << "90" << "150" << "0"
        << "Il raggio di curvatura indicato non si può leggere come numero!" << "nothing";
    QTest::newRow("radius not above 0") << "-500" << "40" << "angolo" << "90" << "150" << "0"
        << "Il raggio di curvatura deve essere maggiore di 0!" << "nothing";
    QTest::newRow("no material") << "500" << "" << "angolo" << "90" << "150" << "0"
        << "Prego, indicare dati materiale!" << "nothing";
    // The centreline would still be 40 - 40/2 = 20, above 0, yet the radius is refused: a positive
    // centreline is not enough.
    QTest::newRow("radius within the material") << "40" << "40" << "angolo" << "90" << "150" << "0"
        << "Raggio di curvatura troppo piccolo per il materiale!" << "nothing";
    QTest::newRow("nothing typed") << "500" << "40" << "" << "" << "150" << "0"
        << "Prego indicare angolo, sviluppo, corda o freccia!" << "centreline";
    QTest::newRow("angle not a number") << "500" << "40" << "angolo" << "90°" << "150" << "0"
        << "L'angolo indicato non si può leggere come numero!" << "centreline";
    QTest::newRow("length not above 0") << "500" << "40" << "sviluppo" << "0" << "150" << "0"
        << "Lo sviluppo deve essere maggiore di 0!" << "centreline";
    QTest::newRow("chord not above 0") << "500" << "40" << "corda" << "-3" << "150" << "0"
        << "La corda deve essere maggiore di 0!" << "centreline";
    // A point as thousands mark makes the text unreadable; it is not skipped.
    QTest::newRow("rise not a number") << "500" << "40" << "freccia" << "1.000,5" << "150" << "0"
        << "La freccia indicata non si può leggere come numero!" << "centreline";
    QTest::newRow("more than a full circle") << "500" << "40" << "angolo" << "360,01" << "150" << "0"
        << "L'angolo è più grande di 360°!" << "centreline";
    // The circumference is 2·π·480 = 3015,93, so 3016 is just over. The limit in the notice is
    // written in the same number format as the results.
    QTest::newRow("longer than the circumference") << "500" << "40" << "sviluppo" << "3016" << "150" << "0"
        << "Lo sviluppo è più lungo della circonferenza (3015,93 mm)!" << "centreline";
    QTest::newRow("chord longer than the diameter") << "500" << "40" << "corda" << "960,01" << "150" << "0"
        << "La corda è più lunga del diametro (960 mm)!" << "centreline";
    QTest::newRow("rise larger than the radius") << "500" << "40" << "freccia" << "480,01" << "150" << "0"
        << "La freccia è più grande del raggio (480 mm)!" << "centreline";
    QTest::newRow("no straight ends") << "500" << "40" << "angolo" << "90" << "" << "0"
        << "Prego indicare le estremità diritte (0 se pre-piegate)!" << "arc";
    QTest::newRow("negative straight ends") << "500" << "40" << "angolo" << "90" << "-150" << "0"
        << "Le estremità diritte non possono essere negative!" << "arc";
    QTest::newRow("trim not a number") << "500" << "40" << "angolo" << "90" << "150" << "x"
        << "Il rifilo indicato non si può leggere come numero!" << "arc";
    // A lone space counts as nothing typed, hence the request for a value and not the notice about
    // an unreadable number.
    QTest::newRow("no trim") << "500" << "40" << "angolo" << "90" << "150" << " "
        << "Prego indicare il rifilo (0 se non serve)!" << "arc";
    QTest::newRow("negative trim") << "500" << "40" << "angolo" << "90" << "150" << "-1"
        << "Il rifilo non può essere negativo!" << "arc";
    // clang-format on
}

void ArcMathsTest::notices()
{
    QFETCH(QString, notice);
    QFETCH(QString, known);
    const ArcResult r = computeArc(fetchTexts());
    QCOMPARE(r.notice, notice);
    // The levels build on each other: "arc" implies the centreline too, so that flag is expected
    // for whatever is not "nothing". The cut is unknown in each row, since a notice stands in its
    // way.
    QCOMPARE(r.centrelineKnown, known != QLatin1String("nothing"));
    QCOMPARE(r.arcKnown, known == QLatin1String("arc"));
    QVERIFY(!r.cutKnown);
}

// No radius is typed, so it comes from the pair. For chord c and rise h the centreline is c²/(8h)
// + h/2: 1200²/1200 + 75 = 1275, and half the material makes the bending radius 1295.
void ArcMathsTest::fromTwo_data()
{
    addPairColumns();
    // bending radius, centreline, angle, length, chord, rise, cut: as shown
    QTest::addColumn<QStringList>("expected");
    // clang-format off
    QTest::newRow("chord and rise, as a workshop drawing gives an arc")
        << "40" << "corda" << "1200" << "freccia" << "150" << "150" << "0"
        << QStringList{"1295", "1275", "56,14", "1249,39", "1200", "150", "1549,39"};
    QTest::newRow("chord and rise of a half circle") << "40" << "freccia" << "480" << "corda" << "960" << "150" << "0"
        << QStringList{"500", "480", "180", "1507,96", "960", "480", "1807,96"};
    // The rise 300 is above the centreline radius 216,67, which marks an arc past the half circle.
    // The arcsine of the chord alone would give 134,76°, the rest of the circle, instead of
    // 225,24°.
    QTest::newRow("chord and rise beyond a half circle") << "40" << "corda" << "400" << "freccia" << "300" << "150" << "0"
        << QStringList{"236,67", "216,67", "225,24", "851,75", "400", "300", "1151,75"};
    QTest::newRow("angle and length") << "40" << "angolo" << "90" << "sviluppo" << "1000" << "150" << "0"
        << QStringList{"656,62", "636,62", "90", "1000", "900,32", "186,46", "1300"};
    QTest::newRow("chord and angle") << "40" << "corda" << "1000" << "angolo" << "120" << "150" << "0"
        << QStringList{"597,35", "577,35", "120", "1209,2", "1000", "288,68", "1509,2"};
    QTest::newRow("angle and rise") << "40" << "angolo" << "60" << "freccia" << "20" << "150" << "0"
        << QStringList{"169,28", "149,28", "60", "156,33", "149,28", "20", "456,33"};
    // No closed form here: the half angle x, in radians, solves sin x / x = chord / length = 0,9,
    // giving x = 0,787 and an angle of 90,15°.
    QTest::newRow("length and chord") << "40" << "sviluppo" << "1000" << "corda" << "900" << "150" << "0"
        << QStringList{"655,58", "635,58", "90,15", "1000", "900", "186,73", "1300"};
    QTest::newRow("length and rise") << "40" << "sviluppo" << "1000" << "freccia" << "250" << "150" << "0"
        << QStringList{"470,8", "450,8", "127,1", "1000", "807,21", "250", "1300"};
    // Length and rise can fit two arcs. With half angle x, (1 - cos x)/x = 2·350/1000 = 0,7 has
    // one root at 110,46° and another beyond 133,6°, where the ratio peaks. The first is expected,
    // doubled to 220,91°.
    QTest::newRow("length and rise of an arc beyond a half circle: the flatter")
        << "40" << "freccia" << "350" << "sviluppo" << "1000" << "150" << "0"
        << QStringList{"279,37", "259,37", "220,91", "1000", "486,03", "350", "1300"};
    // Must agree with the quarter circle of the first table, which reaches the same figures with
    // the radius typed in its own field.
    QTest::newRow("the radius as one of the two") << "40" << "angolo" << "90" << "raggio" << "500" << "150" << "0"
        << QStringList{"500", "480", "90", "753,98", "678,82", "140,59", "1053,98"};
    // clang-format on
}

// Both quantities stay as typed; the bending radius is the centreline's
// plus half the material. Figures worked out apart from the program (closed
// forms, and the roots of the length's equations found separately to 40
// digits).
void ArcMathsTest::fromTwo()
{
    QFETCH(QStringList, expected);
    const ArcResult r = computePair();
    QVERIFY2(r.notice.isEmpty(), qPrintable(r.notice));
    QVERIFY(r.centrelineKnown && r.arcKnown && r.cutKnown);
    // Seven figures, not six: the bending radius comes first, as it is a result here. The order
    // must match the rows.
    const QStringList actual{shown(r.radius), shown(r.centreline), shown(r.angle), shown(r.length),
                             shown(r.chord),  shown(r.rise),       shown(r.cut)};
    QCOMPARE(actual, expected);
}

void ArcMathsTest::fromTwoNotices_data()
{
    addPairColumns();
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("known");  // what was still computed: nothing, arc
    // clang-format off
    QTest::newRow("chord as long as the length") << "40" << "sviluppo" << "500" << "corda" << "500" << "150" << "0"
        << "La corda deve essere più corta dello sviluppo!" << "nothing";
    // The rise peaks at about 0,3623 of the length, so 362,3 for 1000; 363 fits no arc, while the
    // 350 of the other table does.
    QTest::newRow("rise too large for the length") << "40" << "sviluppo" << "1000" << "freccia" << "363" << "150" << "0"
        << "La freccia è troppo grande per lo sviluppo indicato!" << "nothing";
    // The sine of half of 360° is 0, so no radius can give a chord of 100.
    QTest::newRow("a full circle and a chord") << "40" << "angolo" << "360" << "corda" << "100" << "150" << "0"
        << "Un cerchio intero non ha corda: indicare un'altra grandezza!" << "nothing";
    QTest::newRow("more than a full circle") << "40" << "sviluppo" << "1000" << "angolo" << "400" << "150" << "0"
        << "L'angolo è più grande di 360°!" << "nothing";
    QTest::newRow("no material") << "" << "corda" << "1200" << "freccia" << "150" << "150" << "0"
        << "Prego, indicare dati materiale!" << "nothing";
    QTest::newRow("chord emptied") << "40" << "corda" << "" << "freccia" << "150" << "150" << "0"
        << "Prego indicare la corda!" << "nothing";
    QTest::newRow("rise unreadable") << "40" << "corda" << "1200" << "freccia" << "15O" << "150" << "0"
        << "La freccia indicata non si può leggere come numero!" << "nothing";
    // Chord 10 and rise 5 make a half circle of centreline 5. The bending radius is 5 + 20 = 25,
    // positive but below the material's 40.
    QTest::newRow("an arc tighter than the material") << "40" << "corda" << "10" << "freccia" << "5" << "150" << "0"
        << "Raggio di curvatura troppo piccolo per il materiale!" << "nothing";
    // Both texts are readable; the radius, 1e306 divided by 0,001° in radians, is about 5,7e310
    // and passes the largest double, about 1,797e308.
    QTest::newRow("a radius too large to compute") << "40" << "angolo" << "0,001" << "sviluppo" << "1e306" << "150" << "0"
        << "I valori indicati sono troppo grandi per calcolare l'arco!" << "nothing";
    // The typed radius still fits a double, so the centreline is known; 2·π times it does not.
    QTest::newRow("a length too large to compute") << "40" << "raggio" << "1e308" << "angolo" << "360" << "150" << "0"
        << "I valori indicati sono troppo grandi per calcolare l'arco!" << "centreline";
    // One end fits a double, but twice 9e307 is 1,8e308, just too large. The arc does not depend
    // on the ends and stays known.
    QTest::newRow("straight ends too long to cut") << "40" << "angolo" << "90" << "raggio" << "500" << "9e307" << "0"
        << "La lunghezza di taglio è troppo grande per essere calcolata!" << "arc";
    // clang-format on
}

void ArcMathsTest::fromTwoNotices()
{
    QFETCH(QString, notice);
    QFETCH(QString, known);
    const ArcResult r = computePair();
    QCOMPARE(r.notice, notice);
    QCOMPARE(r.centrelineKnown, known != QLatin1String("nothing"));
    QCOMPARE(r.arcKnown, known == QLatin1String("arc"));
    QVERIFY(!r.cutKnown);
}

// The tests run without an application object, so code under test that needs one would require
// another main macro. The generated moc file is included below because the Q_OBJECT class is
// declared in this source file and not in a header.
QTEST_APPLESS_MAIN(ArcMathsTest)
#include "tst_arcmaths.moc"
