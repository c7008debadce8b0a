// The .piano file: what is saved comes back, fields of a later program
// survive a round trip through this one, and a file that is not a plan, is
// damaged or comes from a newer version is refused with its reason.
#include "core/bendplanfile.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds one fixed plan, from which the tests write bytes, parse them and compare the result field
// by field. The round trip and the disk test expect it back unchanged, while the refusal table
// damages its text one spot at a time and expects an exact reason. No state passes from one test
// to another, since each calls for a new sample. Changing a number here can break the text
// replacements and segment numbers of the refusal rows.
PlanDocument sample()
{
    PlanDocument d;
    d.part.source = PartSource::Drawing;
    d.part.face = RadiusFace::Inner;
    d.part.line = DrawnLine::LeftSide;
    d.part.segments = {Segment::straight(312.25),
                       Segment::arc(460, ArcGiven::Angle, 92.5, Turn::Left),
                       Segment::arc(800.125, ArcGiven::Length, 400, Turn::Right),
                       Segment::arc(300, ArcGiven::Chord, 250, Turn::Right),
                       Segment::arc(300, ArcGiven::Rise, 12.0625, Turn::Left),
                       Segment::straight(1e-3)};
    d.part.segments[2].kink = -12.5;
    d.part.segments[5].kink = 0.1 + 0.2;  // a value that is not short in decimal
    d.ends = 150;
    d.trim = 4.5;
    return d;
}

// A failed check returns from this helper only, so the calling test runs on, though it is already
// marked as failed.
void compareDocuments(const PlanDocument& a, const PlanDocument& b)
{
    QCOMPARE(a.part.source, b.part.source);
    QCOMPARE(a.part.face, b.part.face);
    QCOMPARE(a.part.line, b.part.line);
    QCOMPARE(a.ends, b.ends);
    QCOMPARE(a.trim, b.trim);
    QCOMPARE(a.kept, b.kept);
    // Must come before the loop, which indexes b by the size of a; on a mismatch the macro returns
    // before anything is read past the end.
    QCOMPARE(a.part.segments.size(), b.part.segments.size());
    for (std::size_t i = 0; i < a.part.segments.size(); ++i) {
        const Segment &s = a.part.segments[i], &t = b.part.segments[i];
        QCOMPARE(s.kind, t.kind);
        // Plain == is deliberate: QCOMPARE on doubles is fuzzy and would let a value pass that
        // lost its last digits in the file, such as 0.1 + 0.2 read back as 0.3.
        QVERIFY(s.length == t.length && s.radius == t.radius && s.value == t.value && s.kink == t.kink);
        QCOMPARE(s.given, t.given);
        QCOMPARE(s.turn, t.turn);
        QCOMPARE(s.kept, t.kept);
    }
}

// The sample's bytes with `from` replaced by `to`.
QByteArray edited(const char* from, const char* to)
{
    // The search text must match the writer's spacing and number format exactly. The replacement
    // touches every occurrence, so a text found in two segments changes in both.
    QByteArray bytes = planFileBytes(sample());
    Q_ASSERT(bytes.contains(from));
    return bytes.replace(from, to);
}

}  // namespace

// Qt Test runs each private slot as a test of its own, except refused_data, which its suffix ties
// to refused as the source of its rows.
class TestPlanFile : public QObject {
    Q_OBJECT

private slots:
    void roundTrip();
    void unknownFieldsKept();
    void refused_data();
    void refused();
    void onDisk();
};

void TestPlanFile::roundTrip()
{
    const PlanDocument d = sample();
    const QByteArray bytes = planFileBytes(d);
    const PlanFileRead r = parsePlanFile(bytes);
    QVERIFY2(r.plan, qPrintable(r.reason));
    compareDocuments(*r.plan, d);
    // Writing the parsed plan again must give the same bytes, so field order and number format
    // have to be stable too.
    QCOMPARE(planFileBytes(*r.plan), bytes);

    // Without straight ends or trim they stay unset: the window then shows
    // half the centre distance and no trim.
    PlanDocument bare;
    bare.part.segments = {Segment::arc(480, ArcGiven::Angle, 180, Turn::Right)};
    const PlanFileRead b = parsePlanFile(planFileBytes(bare));
    QVERIFY(b.plan);
    QVERIFY(!b.plan->ends && !b.plan->trim);
    QCOMPARE(b.plan->part.source, PartSource::Typed);
}

void TestPlanFile::unknownFieldsKept()
{
    // A later program's file: fields at the top and in a segment that this
    // version does not know, of its own version number.
    QJsonObject top = QJsonDocument::fromJson(planFileBytes(sample())).object();
    top.insert("materiale", QJsonObject{{"qualità", "S235JR"}, {"lotti", QJsonArray{1, 2}}});
    top.insert("note", "tubo 40x2");
    // Qt's JSON arrays and objects are values: the changed arc has to go back into the array, and
    // the array into top, or the edit would stay in a copy.
    QJsonArray segments = top.value("tratti").toArray();
    QJsonObject arc = segments[1].toObject();
    arc.insert("passate", 3);
    segments[1] = arc;
    top.insert("tratti", segments);
    // The version number is still 1 here, so unknown fields alone must not lead to a refusal.
    const PlanFileRead r = parsePlanFile(QJsonDocument(top).toJson());
    QVERIFY2(r.plan, qPrintable(r.reason));
    QCOMPARE(r.plan->kept.value("note").toString(), QString("tubo 40x2"));
    QCOMPARE(r.plan->part.segments[1].kept.value("passate").toInt(), 3);

    // Edited here (a segment put in front) and written back:
    // each field stays with its own segment.
    PlanDocument d = *r.plan;
    // The arc moves from index 1 to 2, and index 1 now holds the old first straight. Fields kept
    // by position instead of with their segment would fail the two checks on "passate" below.
    d.part.segments.insert(d.part.segments.begin(), Segment::straight(50));
    const QJsonObject again = QJsonDocument::fromJson(planFileBytes(d)).object();
    QCOMPARE(again.value("materiale"), top.value("materiale"));
    QCOMPARE(again.value("note"), top.value("note"));
    QCOMPARE(again.value("tratti").toArray()[2].toObject().value("passate").toInt(), 3);
    QVERIFY(!again.value("tratti").toArray()[1].toObject().contains("passate"));
}

void TestPlanFile::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QByteArray whole = planFileBytes(sample());
    QTest::newRow("newer version") << edited("\"versione\": 1", "\"versione\": 2")
                                   << "il piano è stato salvato da una versione più recente del programma (formato 2; "
                                      "questa legge fino al formato 1): aggiornare il programma per aprirlo";
    QTest::newRow("not JSON") << QByteArray("0\nSECTION\n") << "il file non è un piano di curvatura";
    // Valid JSON with a readable version is still not enough to count as a plan.
    QTest::newRow("another JSON file") << QByteArray("{\"versione\": 1}") << "il file non è un piano di curvatura";
    // Half the text is no longer complete JSON, yet it must be reported as damaged, not as some
    // other kind of file.
    QTest::newRow("cut short") << whole.left(whole.size() / 2)
                               << "il file è danneggiato: il piano è incompleto o alterato";
    QTest::newRow("version unreadable") << edited("\"versione\": 1", "\"versione\": \"1\"")
                                        << "il file è danneggiato: la versione del piano non si può leggere";
    QTest::newRow("unknown face") << edited("\"interno\"", "\"sotto\"")
                                  << "il file è danneggiato: le convenzioni delle quote non si possono leggere";
    // Reasons count segments from 1: radius 460 belongs to segments[1], hence "tratto 2".
    QTest::newRow("negative radius") << edited("\"raggio\": 460", "\"raggio\": -460")
                                     << "il file è danneggiato: il tratto 2 non si può leggere";
    // An unknown name is accepted by itself, so what is refused here is an arc left with no
    // quantity besides its radius.
    QTest::newRow("arc without its angle")
        << edited("\"angolo\": 92.5", "\"nulla\": 92.5") << "il file è danneggiato: il tratto 2 non si può leggere";
    QTest::newRow("two quantities of one arc") << edited("\"sviluppo\": 400", "\"sviluppo\": 400, \"angolo\": 5")
                                               << "il file è danneggiato: il tratto 3 non si può leggere";
    // Both straight segments, the first and the sixth, become unknown; the reason names the first.
    QTest::newRow("unknown kind") << edited("\"diritto\"", "\"spirale\"")
                                  << "il file è danneggiato: il tratto 1 non si può leggere";
    QTest::newRow("negative trim") << edited("\"rifilo\": 4.5", "\"rifilo\": -4.5")
                                   << "il file è danneggiato: il rifilo non si può leggere";
}

void TestPlanFile::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const PlanFileRead r = parsePlanFile(bytes);
    QVERIFY(!r.plan);
    QCOMPARE(r.reason, reason);
}

void TestPlanFile::onDisk()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("arco.piano");
    // An empty string means the write succeeded; otherwise it returns the reason.
    QCOMPARE(writePlanFile(path, sample()), QString());
    PlanFileRead r = readPlanFile(path);
    QVERIFY2(r.plan, qPrintable(r.reason));
    compareDocuments(*r.plan, sample());

    // Saved again over it: the new plan, and nothing left beside it.
    PlanDocument shorter = sample();
    // The second plan is shorter on purpose: a tail of the first left in the file would spoil the
    // reading.
    shorter.part.segments.resize(2);
    QCOMPARE(writePlanFile(path, shorter), QString());
    r = readPlanFile(path);
    QVERIFY(r.plan);
    QCOMPARE(r.plan->part.segments.size(), std::size_t(2));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"arco.piano"});

    QCOMPARE(readPlanFile(dir.filePath("nessuno.piano")).reason, QString("il file non si trova più"));
    // The folder "manca" was never made, and the writer must report that instead of creating it.
    QCOMPARE(writePlanFile(dir.filePath("manca/arco.piano"), sample()), QString("la cartella non si trova più"));
}

QTEST_GUILESS_MAIN(TestPlanFile)
#include "tst_planfile.moc"
