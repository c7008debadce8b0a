// Learning from measured pieces, through the real windows: the journal of
// pieces the correction records, the suggestion panel on the main window and
// the journal window, proved on a simulated machine.
#include "core/correction.h"
#include "core/infeed.h"
#include "journal/journal.h"
#include "learn/learning.h"
#include "learn/piecetable.h"
#include "learnkit.h"
#include "shell/jobfields.h"

#include <QApplication>
#include <QComboBox>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTableView>
#include <QTextStream>
#include <QThread>

#include <unistd.h>

using namespace testkit;

namespace {

using namespace learnkit;

QTableView* list() { return control<QTableView>(kList, QStringLiteral("gridpezzi")); }

QString cell(int row, int column) { return list()->model()->index(row, column).data().toString(); }

// SQLite's rollback journal of a write under way, once it holds the pages
// the write is about to change (it starts with its magic number then).
bool hotJournal()
{
    QFile journal(QStringLiteral("pezzi.db-journal"));
    return journal.open(QIODevice::ReadOnly) && journal.read(8) == QByteArray::fromHex("d9d505f920a163d7");
}

// The child process of the kill test: writes pieces until it is killed,
// telling the parent how many are committed after each.
int writePieces()
{
    Journal journal(QDir::currentPath());
    QTextStream out(stdout);
    for (int i = 0;; ++i) {
        Piece p = piece(500 + i);
        p.netReading = 10 + i % 7;
        if (const JournalFault fault = journal.record({p}); fault.failed()) {
            qWarning("%s", qPrintable(fault.text()));
            return 1;
        }
        out << i + 1 << Qt::endl;
    }
}

}  // namespace

class LearningTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useItalianNumbers(); }
    void init();
    void cleanup();

    void panelWithoutPieces();
    void pieceRecordedOnlyFromTypedReading();
    void secondJobHitsTheTarget();
    void suggestionBeatsOneIdealPiece();
    void setupsMatchByValue_data();
    void setupsMatchByValue();
    void outlierShownNotUsed();
    void deletedPieceChangesSuggestion();
    void materialRecordedAndKept();
    void badMaterialIgnored_data();
    void badMaterialIgnored();
    void expectedReadingShown();
    void piecesCorrectedInTheirCells();
    void deletionUndone();
    void csvForTheUsersSpreadsheet_data();
    void csvForTheUsersSpreadsheet();
    void journalSurvivesKilledWrite();
    void foreignFileNeverWritten();
    void fullDiskToldToOperator();
    void leftoversOfCreationCleared();

private:
    std::unique_ptr<storekit::WorkingFolder> folder_;
    std::unique_ptr<Shell> app_;
    QString mounted_;  // a small file system the test mounted
};

void LearningTest::init()
{
    folder_ = std::make_unique<storekit::WorkingFolder>();
    start(app_);
}

void LearningTest::cleanup()
{
    stop(app_);
    if (!mounted_.isEmpty()) {
        QDir::setCurrent(QDir::tempPath());
        QProcess::execute(QStringLiteral("umount"), {mounted_});
        mounted_.clear();
    }
    folder_.reset();
}

void LearningTest::panelWithoutPieces()
{
    setUp(kSetup, QString());
    confirmRadius(500);
    QVERIFY(text(kMain, QStringLiteral("txtconsiglio")).isEmpty());
    QVERIFY(text(kMain, QStringLiteral("txtpezzi")).isEmpty());
    QVERIFY(label(kMain, QStringLiteral("lbstato"))->text().startsWith(QStringLiteral("Nessun pezzo misurato")));
    QVERIFY(!button(kMain, QStringLiteral("applica"))->isEnabled());
    QVERIFY(!QFileInfo::exists(QStringLiteral("pezzi.db")));  // nothing is made before a piece
    QVERIFY(!QFileInfo::exists(QStringLiteral("pezzi.spool")));
    // The new controls come after the existing ones in the keyboard order.
    QWidget* next = button(kMain, QStringLiteral("ende"))->nextInFocusChain();
    while (!(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    QCOMPARE(next, field(kMain, QStringLiteral("txtqualita")));
    // A grade of the table gives a theoretical suggestion, still without a
    // journal.
    type(kMain, QStringLiteral("txtqualita"), QStringLiteral("s235jr"));
    settleJournal();
    QVERIFY(!text(kMain, QStringLiteral("txtconsiglio")).isEmpty());
    QCOMPARE(text(kMain, QStringLiteral("txtpezzi")), QStringLiteral("0"));
    QVERIFY2(
        status().startsWith(QStringLiteral("Nessun pezzo di questo attrezzaggio: stima teorica dalla qualità S235.")),
        qPrintable(status()));
    QVERIFY(button(kMain, QStringLiteral("applica"))->isEnabled());
    QVERIFY(!QFileInfo::exists(QStringLiteral("pezzi.db")));
    // "NUOVO" keeps the grade.
    click(kMain, QStringLiteral("Command1"));
    QCOMPARE(text(kMain, QStringLiteral("txtqualita")), QStringLiteral("s235jr"));
}

void LearningTest::pieceRecordedOnlyFromTypedReading()
{
    setUp(kSetup, QStringLiteral(" S235 "));
    confirmRadius(500);
    click(kMain, QStringLiteral("radius"));  // on the expected reading
    settleJournal();
    QCOMPARE(piecesInJournal(), 0);
    type(kMain, jobfield::kRadiusReached, QStringLiteral("600"));
    click(kMain, QStringLiteral("messwert"));  // "indicazione freccia"
    click(kMain, QStringLiteral("radius"));
    settleJournal();
    QCOMPARE(piecesInJournal(), 0);

    type(kMain, jobfield::kReading, QStringLiteral("12"));
    click(kMain, QStringLiteral("radius"));
    click(kMain, QStringLiteral("radius"));  // again, without a new reading
    settleJournal();
    QCOMPARE(piecesInJournal(), 1);
    const QVariantList row =
        storekit::rows(QStringLiteral("pezzi.db"),
                       QStringLiteral("SELECT materiale, interasse, rulli, qualita, corda, spessore,"
                                      " raggio, impostazione, misura, raggio_raggiunto, rettifica"
                                      " FROM pezzi"))
            .value(0);
    QCOMPARE(row, (QVariantList{40.0, 300.0, 60.0, QStringLiteral("S235"), 200.0, 2.0, 500.0, 14.6, 10.0, 545.0, 1.1}));
    QCOMPARE(text(kMain, QStringLiteral("txtpezzi")), QStringLiteral("1"));
}

// Job 1 bends with the geometric setting; job 2, on another radius, with
// the suggestion, and its first piece reaches the target.
void LearningTest::secondJobHitsTheTarget()
{
    setUp(kSetup, QStringLiteral("S235"));
    confirmRadius(500);
    const double first = bendAndMeasure(kSetup, 0.3);
    QVERIFY2(std::abs(first - 500) > 15, qPrintable(number(first)));  // the geometric setting misses

    confirmRadius(800);
    const double geometric = value(jobfield::kSetting);
    QVERIFY(!text(kMain, QStringLiteral("txtconsiglio")).isEmpty());
    click(kMain, QStringLiteral("applica"));
    QCOMPARE(text(kMain, jobfield::kSetting), text(kMain, QStringLiteral("txtconsiglio")));
    const double suggested = value(jobfield::kSetting);
    QVERIFY(suggested > geometric);
    QVERIFY(!machine::hits(kSetup, geometric, -0.2, 800));
    QVERIFY(machine::hits(kSetup, suggested, -0.2, 800));
    // The expected radius and its band.
    const double expected = value(QStringLiteral("txtatteso"));
    QVERIFY2(std::abs(expected - 800) < 8, qPrintable(number(expected)));
    QVERIFY(text(kMain, QStringLiteral("txtbanda")).startsWith(QStringLiteral("± ")));
    // The piece of job 2 is recorded with the setting it was bent with.
    bendAndMeasure(kSetup, -0.2);
    QCOMPARE(
        storekit::column(QStringLiteral("pezzi.db"), QStringLiteral("SELECT impostazione FROM pezzi ORDER BY id DESC"))
            .value(0)
            .toDouble(),
        suggested);
    QCOMPARE(text(kMain, QStringLiteral("txtpezzi")), QStringLiteral("2"));
}

// Over random set-ups the program's suggestion meets the band as often as a
// learner that knows the first piece's springback as the gauge measured it.
void LearningTest::suggestionBeatsOneIdealPiece()
{
    QRandomGenerator random(20261216);
    const auto uniform = [&](double low, double high) { return low + (high - low) * random.generateDouble(); };
    const auto tenth = [](double v) { return std::nearbyint(v * 10) / 10; };
    const int cases = 200;
    int program = 0, ideal = 0, geometric = 0;
    for (int i = 0; i < cases; ++i) {
        machine::Setup s{};
        double radius[2];
        // Set-ups and radii where the infeed computes, the arc meter fits and
        // the springback is 2 % to 15 % of the target curvature.
        for (bool fits = false; !fits;) {
            s = {tenth(uniform(20, 60)),   tenth(uniform(200, 600)), tenth(uniform(40, 80)),
                 tenth(uniform(100, 300)), tenth(uniform(0, 3)),     uniform(0.0008, 0.0025)};
            fits = true;
            for (double& R : radius) {
                R = tenth(uniform(3, 30) * s.material);
                const double share = machine::springback(s, 1 / R) * R;
                const Infeed infeed = computeInfeed(number(R), number(s.roll), number(s.span));
                fits = fits && infeed.complete() && R - s.material > s.chord / 2 + 1 && share > 0.02 && share < 0.15;
            }
        }
        setUp(s, QStringLiteral("lotto %1").arg(i));
        confirmRadius(radius[0]);
        const double setting1 = value(jobfield::kSetting);
        const double reached1 = machine::bend(s, setting1, uniform(-1, 1));
        const double reading = machine::reading(s, reached1);
        type(kMain, jobfield::kReading, number(reading));
        click(kMain, QStringLiteral("radius"));

        // The ideal learner of one piece.
        const double measured =
            measuredRadius(Real(s.material), Real(s.chord), netReading(Real(reading), Real(s.thickness))).value();
        const double springback = 1 / machine::geometricRadius(s, setting1) - 1 / measured;
        const Infeed idealInfeed =
            computeInfeed(number(1 / (1 / radius[1] + springback)), number(s.roll), number(s.span));

        confirmRadius(radius[1]);
        const double plain = value(jobfield::kSetting);
        click(kMain, QStringLiteral("applica"));
        const double suggested = value(jobfield::kSetting);
        const double variation = uniform(-1, 1);
        program += machine::hits(s, suggested, variation, radius[1]);
        ideal += machine::hits(s, idealInfeed.p.toDouble(), variation, radius[1]);
        geometric += machine::hits(s, plain, variation, radius[1]);
    }
    qInfo("in the band: program %d, ideal one-piece learner %d, geometric setting %d of %d", program, ideal, geometric,
          cases);
    // This machine's springback is the same at every radius, which the
    // one-piece learner takes for granted and the program does not.
    QVERIFY(program >= ideal - 0.10 * cases);
    QVERIFY(program > geometric + 0.3 * cases);
}

void LearningTest::setupsMatchByValue_data()
{
    QTest::addColumn<QString>("material");
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QString>("grade");
    QTest::addColumn<QString>("used");
    QTest::addColumn<QString>("source");
    // clang-format off
    QTest::newRow("same values written otherwise") << "40,00" << "300,0" << "  s235 " << "1"
        << "Stima da 1 pezzo di questo attrezzaggio.";
    QTest::newRow("another grade")                 << "40"    << "300"   << "S355"    << "0"
        << "Nessun pezzo di questo attrezzaggio: stima teorica dalla qualità S355.";
    QTest::newRow("no grade")                      << "40"    << "300"   << ""        << ""
        << "Nessun pezzo misurato per questo attrezzaggio";
    QTest::newRow("another material")              << "42,4"  << "300"   << "S235"    << "1"
        << "Nessun pezzo di questo attrezzaggio: stima da 1 pezzo di altri attrezzaggi.";
    QTest::newRow("another machine")               << "40"    << "300,1" << "S235"    << "1"
        << "Nessun pezzo di questo attrezzaggio: stima da 1 pezzo di altri attrezzaggi.";
    // clang-format on
}

// A set-up is told apart by its values; a piece of another set-up of the
// grade serves a set-up without pieces, the grade table one without such
// pieces, and nothing one without a grade.
void LearningTest::setupsMatchByValue()
{
    QFETCH(QString, material);
    QFETCH(QString, machine);
    QFETCH(QString, grade);
    QFETCH(QString, used);
    QFETCH(QString, source);
    setUp(kSetup, QStringLiteral("S235"));
    confirmRadius(500);
    bendAndMeasure(kSetup, 0);
    fillBaseData(material, machine, QStringLiteral("60"));
    type(kMain, QStringLiteral("txtqualita"), grade);
    confirmRadius(700);
    QCOMPARE(!text(kMain, QStringLiteral("txtconsiglio")).isEmpty(), !used.isEmpty());
    QCOMPARE(text(kMain, QStringLiteral("txtpezzi")), used);
    QVERIFY2(status().startsWith(source), qPrintable(status()));
}

void LearningTest::outlierShownNotUsed()
{
    setUp(kSetup, QString());
    confirmRadius(500);
    for (double variation : {-0.5, 0.2, 0.5})
        bendAndMeasure(kSetup, variation);
    confirmRadius(700);
    const QString withoutOutlier = text(kMain, QStringLiteral("txtatteso"));
    // A reading typed wrong: far from what the others showed.
    confirmRadius(500);
    type(kMain, jobfield::kReading, QStringLiteral("21,3"));
    click(kMain, QStringLiteral("radius"));
    settleJournal();
    QCOMPARE(piecesInJournal(), 4);
    confirmRadius(700);
    QCOMPARE(text(kMain, QStringLiteral("txtpezzi")), QStringLiteral("3"));
    QVERIFY(label(kMain, QStringLiteral("lbstato"))->text().contains(QStringLiteral("1 pezzo lontano")));
    QCOMPARE(text(kMain, QStringLiteral("txtatteso")), withoutOutlier);
    click(kMain, QStringLiteral("pezzi"));
    settleJournal();
    QCOMPARE(list()->model()->rowCount(), 4);
    QCOMPARE(cell(0, 9), QStringLiteral("19,3"));  // the newest first, its net reading
    QCOMPARE(cell(0, 13), QStringLiteral("escluso"));
    QCOMPARE(cell(1, 13), QStringLiteral("sì"));
}

void LearningTest::deletedPieceChangesSuggestion()
{
    setUp(kSetup, QString());
    confirmRadius(500);
    bendAndMeasure(kSetup, -1);
    bendAndMeasure(kSetup, 1);
    confirmRadius(900);
    QCOMPARE(text(kMain, QStringLiteral("txtpezzi")), QStringLiteral("2"));
    const QString expected = text(kMain, QStringLiteral("txtatteso"));
    const QString band = text(kMain, QStringLiteral("txtbanda"));

    click(kMain, QStringLiteral("pezzi"));
    settleJournal();
    QVERIFY(isShown(kList));
    QCOMPARE(list()->model()->rowCount(), 2);
    list()->setCurrentIndex(list()->model()->index(0, 0));
    click(kList, QStringLiteral("elimina"));
    settleJournal();
    QCOMPARE(piecesInJournal(), 1);
    QCOMPARE(list()->model()->rowCount(), 1);
    QCOMPARE(text(kMain, QStringLiteral("txtpezzi")), QStringLiteral("1"));
    QVERIFY(text(kMain, QStringLiteral("txtatteso")) != expected || text(kMain, QStringLiteral("txtbanda")) != band);
    list()->setCurrentIndex(list()->model()->index(0, 0));
    click(kList, QStringLiteral("elimina"));
    settleJournal();
    QVERIFY(text(kMain, QStringLiteral("txtconsiglio")).isEmpty());
    QVERIFY(label(kMain, QStringLiteral("lbstato"))->text().startsWith(QStringLiteral("Nessun pezzo misurato")));
}

// The material typed in "MATERIALE" is recorded with each piece, and kept
// by "NUOVO" for the pieces to come; the status says with which setting
// the piece was recorded.
void LearningTest::materialRecordedAndKept()
{
    setUp(kSetup, QStringLiteral("S235"));
    choose(kMain, QStringLiteral("cmbsezione"), QStringLiteral("tubo tondo"));
    type(kMain, QStringLiteral("txtparete"), QStringLiteral("3,5"));
    type(kMain, QStringLiteral("txtlotto"), QStringLiteral(" colata 24/118 "));
    type(kMain, QStringLiteral("txtrp02"), QStringLiteral("301,5"));
    confirmRadius(500);
    const QString setting = text(kMain, jobfield::kSetting);
    bendAndMeasure(kSetup, 0.2);
    QTRY_VERIFY2(status().endsWith(QStringLiteral("Pezzo registrato con impostazione %1 mm.").arg(setting)),
                 qPrintable(status()));
    QCOMPARE(
        storekit::rows(QStringLiteral("pezzi.db"), QStringLiteral("SELECT sezione, parete, lotto, rp02 FROM pezzi")),
        (QList<QVariantList>{{QStringLiteral("tubo tondo"), 3.5, QStringLiteral("colata 24/118"), 301.5}}));
    click(kMain, QStringLiteral("Command1"));
    QCOMPARE(control<QComboBox>(kMain, QStringLiteral("cmbsezione"))->currentText(), QStringLiteral("tubo tondo"));
    QCOMPARE(text(kMain, QStringLiteral("txtparete")), QStringLiteral("3,5"));
    QCOMPARE(text(kMain, QStringLiteral("txtlotto")), QStringLiteral(" colata 24/118 "));
    QCOMPARE(text(kMain, QStringLiteral("txtrp02")), QStringLiteral("301,5"));
    QVERIFY2(!status().contains(QStringLiteral("Pezzo registrato")), qPrintable(status()));
}

void LearningTest::badMaterialIgnored_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("wall");
    QTest::addColumn<QString>("rp02");
    QTest::addColumn<QString>("told");
    // clang-format off
    QTest::newRow("unreadable wall")   << "tubo tondo"  << "3,x" << ""    << "Lo spessore parete non si legge come numero";
    QTest::newRow("wall of half size") << "tubo tondo"  << "20"  << ""    << "Lo spessore parete non è tra 0 e metà del materiale";
    QTest::newRow("wall of a bar")     << "tondo pieno" << "3"   << ""    << "Lo spessore parete vale solo per un tubo";
    QTest::newRow("unreadable Rp0,2")  << ""            << ""    << "2x0" << "L'Rp0,2 non si legge come numero";
    QTest::newRow("Rp0,2 of another grade") << ""       << ""    << "900" << "L'Rp0,2 è lontano da quello della qualità S235";
    // clang-format on
}

// A field that cannot be used is ignored for the estimate and the status
// says why; its text stays, and the piece is recorded without it.
void LearningTest::badMaterialIgnored()
{
    QFETCH(QString, section);
    QFETCH(QString, wall);
    QFETCH(QString, rp02);
    QFETCH(QString, told);
    setUp(kSetup, QStringLiteral("S235"));
    confirmRadius(500);
    const QString plain = text(kMain, QStringLiteral("txtconsiglio"));
    choose(kMain, QStringLiteral("cmbsezione"), section);
    type(kMain, QStringLiteral("txtparete"), wall);
    type(kMain, QStringLiteral("txtrp02"), rp02);
    settleJournal();
    QVERIFY2(status().contains(told + QStringLiteral(": non è usato per la stima.")), qPrintable(status()));
    if (section.isEmpty())  // nothing else differs from the set-up as it was
        QCOMPARE(text(kMain, QStringLiteral("txtconsiglio")), plain);
    bendAndMeasure(kSetup, 0);
    QCOMPARE(text(kMain, QStringLiteral("txtparete")), wall);
    QCOMPARE(text(kMain, QStringLiteral("txtrp02")), rp02);
    QCOMPARE(storekit::rows(QStringLiteral("pezzi.db"),
                            QStringLiteral("SELECT sezione, parete IS NULL, rp02 IS NULL FROM pezzi")),
             (QList<QVariantList>{{section, 1, 1}}));
}

// "lettura attesa" shows the reading the arc meter gives on a piece of the
// expected radius, as "indicazione freccia" shows it for that radius, and
// its band.
void LearningTest::expectedReadingShown()
{
    setUp(kSetup, QStringLiteral("S235"));
    confirmRadius(500);
    bendAndMeasure(kSetup, 0.3);
    confirmRadius(800);
    const QString shown = text(kMain, QStringLiteral("txtlettura"));
    const QRegularExpression form(
        QStringLiteral("^(\\d+(,\\d{1,2})?) ± (0,\\d[1-9]?|0,0[1-9]|[1-9]\\d*(,\\d{1,2})?)$"));
    const QRegularExpressionMatch parts = form.match(shown);
    QVERIFY2(parts.hasMatch(), qPrintable(shown));
    type(kMain, jobfield::kRadiusReached, text(kMain, QStringLiteral("txtatteso")));
    click(kMain, QStringLiteral("messwert"));
    QCOMPARE(parts.captured(1), text(kMain, jobfield::kReading));
}

// A piece's setting, grade, section, wall and lot are corrected in their
// cells; each correction is written and analysed at once. A text a cell
// cannot take changes nothing.
void LearningTest::piecesCorrectedInTheirCells()
{
    setUp(kSetup, QStringLiteral("S235"));
    confirmRadius(500);
    for (double variation : {-0.5, 0.2, 0.5})
        bendAndMeasure(kSetup, variation);
    confirmRadius(700);
    const QString expected = text(kMain, QStringLiteral("txtatteso"));
    click(kMain, QStringLiteral("pezzi"));
    settleJournal();
    QCOMPARE(list()->model()->rowCount(), 3);
    const auto edit = [](int column, const QString& typed) {
        QTableView* grid = list();
        grid->setCurrentIndex(grid->model()->index(0, column));
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_F2);
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(editor && editor->parentWidget() && editor->parentWidget()->parentWidget() == grid);
        if (auto* choice = qobject_cast<QComboBox*>(editor)) {
            choice->setCurrentIndex(choice->findText(typed));
            QTest::keyClick(choice, Qt::Key_Return);
        } else {
            QVERIFY(qobject_cast<QLineEdit*>(editor));
            static_cast<QLineEdit*>(editor)->setText(typed);
            QTest::keyClick(editor, Qt::Key_Return);
        }
        settleJournal();
    };
    const QString newest = QStringLiteral("SELECT impostazione, qualita, chiave_qualita, sezione, parete, lotto"
                                          " FROM pezzi ORDER BY id DESC LIMIT 1");
    const QList<QVariantList> before = storekit::rows(QStringLiteral("pezzi.db"), newest);
    edit(15, QStringLiteral("3,x"));  // refused
    QCOMPARE(storekit::rows(QStringLiteral("pezzi.db"), newest), before);
    edit(8, QStringLiteral("13,2"));
    QTRY_VERIFY(text(kMain, QStringLiteral("txtatteso")) != expected);  // analysed again
    edit(14, QStringLiteral("tubo quadro/rettangolare"));
    QCOMPARE(cell(0, 14), QStringLiteral("tubo quadro/rettangolare"));
    edit(15, QStringLiteral("2,5"));
    edit(16, QStringLiteral("L-2"));
    QCOMPARE(cell(0, 8), QStringLiteral("13,2"));
    QCOMPARE(storekit::rows(QStringLiteral("pezzi.db"), newest),
             (QList<QVariantList>{{13.2, QStringLiteral("S235"), QStringLiteral("s235"),
                                   QStringLiteral("tubo quadro/rettangolare"), 2.5, QStringLiteral("L-2")}}));
    // Another grade moves the piece to another set-up: it leaves this list.
    edit(4, QStringLiteral("S355"));
    QTRY_COMPARE(list()->model()->rowCount(), 2);
    QCOMPARE(storekit::rows(QStringLiteral("pezzi.db"), newest).value(0).mid(1, 2),
             (QVariantList{QStringLiteral("S355"), QStringLiteral("s355")}));
    QTRY_COMPARE(text(kMain, QStringLiteral("txtpezzi")), QStringLiteral("2"));  // of another grade: not used
}

// "annulla eliminazione" puts the piece deleted last back, as it was, and
// the suggestion with it.
void LearningTest::deletionUndone()
{
    setUp(kSetup, QStringLiteral("S235"));
    confirmRadius(500);
    for (double variation : {-0.5, 0.5})
        bendAndMeasure(kSetup, variation);
    confirmRadius(700);
    const QString expected = text(kMain, QStringLiteral("txtatteso"));
    const QString all = QStringLiteral("SELECT * FROM pezzi ORDER BY id");
    const QList<QVariantList> before = storekit::rows(QStringLiteral("pezzi.db"), all);
    click(kMain, QStringLiteral("pezzi"));
    settleJournal();
    QVERIFY(!button(kList, QStringLiteral("annulla"))->isEnabled());
    list()->setCurrentIndex(list()->model()->index(0, 0));
    click(kList, QStringLiteral("elimina"));
    settleJournal();
    QCOMPARE(piecesInJournal(), 1);
    QTRY_VERIFY(text(kMain, QStringLiteral("txtatteso")) != expected);
    QVERIFY(button(kList, QStringLiteral("annulla"))->isEnabled());
    click(kList, QStringLiteral("annulla"));
    settleJournal();
    QCOMPARE(storekit::rows(QStringLiteral("pezzi.db"), all), before);
    QTRY_COMPARE(list()->model()->rowCount(), 2);
    QTRY_COMPARE(text(kMain, QStringLiteral("txtatteso")), expected);
    QVERIFY(!button(kList, QStringLiteral("annulla"))->isEnabled());
}

void LearningTest::csvForTheUsersSpreadsheet_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("netReading");
    QTest::addColumn<QString>("wall");
    QTest::addColumn<QString>("rp02Title");
    QTest::newRow("comma decimals") << QLocale(QLocale::Italian, QLocale::Italy) << ";"
                                    << "10,5"
                                    << "3,2"
                                    << "Rp0,2";
    QTest::newRow("point decimals") << QLocale(QLocale::English, QLocale::UnitedStates) << ","
                                    << "10.5"
                                    << "3.2"
                                    << "\"Rp0,2\"";
}

void LearningTest::csvForTheUsersSpreadsheet()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, separator);
    QFETCH(QString, netReading);
    QFETCH(QString, wall);
    QFETCH(QString, rp02Title);
    setUp(kSetup, QStringLiteral("=1+2"));
    confirmRadius(500);
    type(kMain, jobfield::kReading, QStringLiteral("12,5"));
    click(kMain, QStringLiteral("radius"));
    type(kMain, QStringLiteral("txtqualita"), QStringLiteral("S235; \"fine\""));
    choose(kMain, QStringLiteral("cmbsezione"), QStringLiteral("tubo tondo"));
    type(kMain, QStringLiteral("txtparete"), QStringLiteral("3,2"));
    type(kMain, QStringLiteral("txtlotto"), QStringLiteral("-L7"));
    type(kMain, QStringLiteral("txtrp02"), QStringLiteral("290"));
    type(kMain, jobfield::kReading, QStringLiteral("12"));
    click(kMain, QStringLiteral("radius"));
    settleJournal();

    const QString path = QDir::current().absoluteFilePath(QStringLiteral("esportati.csv"));
    Journal journal(QDir::currentPath());
    int rows = 0;
    QCOMPARE(exportPieces(journal, std::nullopt, path, locale, &rows), QString());
    QCOMPARE(rows, 2);
    const QByteArray bytes = storekit::bytes(QStringLiteral("esportati.csv"));
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    // The material's columns and the station come last, after the columns
    // of older exports; this station's pieces name none.
    QStringList titles = PieceTable::titles();
    QCOMPARE(titles.mid(13), (QStringList{"nel consiglio", "sezione", "parete", "lotto", "Rp0,2", "stazione"}));
    titles[titles.size() - 2] = rp02Title;
    QCOMPARE(lines[0], titles.join(separator));
    QCOMPARE(lines[1].split(separator).mid(lines[1].split(separator).size() - 5),
             (QStringList{"tubo tondo", wall, "'-L7", "290", ""}));
    // The newest first; a cell holding the separator or quotes is quoted.
    QCOMPARE(lines[1].section(separator, 4, 4 + separator.count(QLatin1Char(';'))),
             QStringLiteral("\"S235; \"\"fine\"\"\""));
    const QStringList older = lines[2].split(separator);
    QCOMPARE(older.size(), PieceTable::titles().size());
    QCOMPARE(older[4], QStringLiteral("'=1+2"));  // stays text
    QCOMPARE(older[9], netReading);
    QCOMPARE(older.mid(14), (QStringList{"", "", "", "", ""}));  // no material described
    QVERIFY(QDateTime::fromString(older[0], QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid());
}

// A process killed in the middle of writing a piece leaves every piece it
// had committed, and a journal the program goes on using.
void LearningTest::journalSurvivesKilledWrite()
{
    stop(app_);
    bool caughtInWrite = false;
    int committed = 0;
    for (int attempt = 0; attempt < 30 && !caughtInWrite; ++attempt) {
        QProcess writer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELMORA_TEST_JOURNAL_WRITER"), QStringLiteral("1"));
        writer.setProcessEnvironment(environment);
        writer.setWorkingDirectory(QDir::currentPath());
        writer.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(writer.waitForStarted());
        QByteArray output;
        while (output.count('\n') < 3 && writer.waitForReadyRead(5000))
            output += writer.readAllStandardOutput();
        QVERIFY2(output.count('\n') >= 3, "the writer commits pieces");
        // Killed as soon as a write is under way.
        QElapsedTimer timer;
        timer.start();
        while (!hotJournal() && timer.elapsed() < 2000) {
        }
        writer.kill();
        writer.waitForFinished();
        output += writer.readAllStandardOutput();
        const QList<QByteArray> counts = output.trimmed().split('\n');
        committed = counts.last().toInt();
        caughtInWrite = hotJournal();
    }
    QVERIFY2(caughtInWrite, "a kill caught a write under way");

    Journal journal(QDir::currentPath());
    QCOMPARE(journal.check().text(), JournalFault().text());
    const int count = journal.count(nullptr).value;
    QVERIFY2(count == committed || count == committed + 1, qPrintable(QString::number(count)));
    const JournalAnswer<std::vector<Piece>> newest = journal.pieces(nullptr, 0, 1);
    QVERIFY(newest.ok() && !newest.value.empty());
    QCOMPARE(newest.value.front().id, qint64(count));  // none lost on the way
    QCOMPARE(storekit::column(QStringLiteral("pezzi.db"), QStringLiteral("PRAGMA integrity_check")).value(0).toString(),
             QStringLiteral("ok"));
    QVERIFY(!QFileInfo::exists(QStringLiteral("pezzi.db-journal")));
    Piece next = newest.value.front();
    next.uuid = newPieceId();
    QVERIFY(!journal.record({next}).failed());
    QCOMPARE(journal.count(nullptr).value, count + 1);
}

// A file under the journal's name that is not a journal is left as it is,
// and the operator is told when a piece cannot be recorded.
void LearningTest::foreignFileNeverWritten()
{
    QFile file(QStringLiteral("pezzi.db"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("pezzi del 2019\n");
    file.close();
    setUp(kSetup, QString());
    confirmRadius(500);
    QVERIFY(label(kMain, QStringLiteral("lbstato"))->text().contains(QStringLiteral("non può essere usato")));
    type(kMain, jobfield::kReading, QStringLiteral("12"));
    click(kMain, QStringLiteral("radius"));
    QCOMPARE(text(kMain, jobfield::kRadiusReached), QStringLiteral("545"));  // the correction itself is done
    settleJournal();
    QVERIFY2(message().startsWith(QStringLiteral("Il pezzo misurato non è stato registrato")), qPrintable(message()));
    QCOMPARE(storekit::bytes(QStringLiteral("pezzi.db")), QByteArray("pezzi del 2019\n"));
    // The piece waits in the spool, and the panel says so.
    QTRY_COMPARE(label(kMain, QStringLiteral("lbattesa"))->text(),
                 QStringLiteral("1 pezzo in attesa di registrazione"));
    QVERIFY(!QDir::current().entryList({QStringLiteral("pezzi.spool*")}, QDir::Files).isEmpty());
}

// A piece that cannot be written for a full disk is told to the operator;
// the pieces written before stay, and writing goes on once there is room.
void LearningTest::fullDiskToldToOperator()
{
    if (geteuid() != 0)
        QSKIP("mounting a small file system needs root (CI runs as root)");
    stop(app_);
    const QString disk = QDir::current().absoluteFilePath(QStringLiteral("disco"));
    QVERIFY(QDir().mkpath(disk));
    QCOMPARE(
        QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                    QStringLiteral("size=256k"), QStringLiteral("tmpfs"), disk}),
        0);
    mounted_ = disk;
    QDir::setCurrent(disk);
    start(app_);
    setUp(kSetup, QString());
    confirmRadius(500);
    bendAndMeasure(kSetup, 0);
    QCOMPARE(piecesInJournal(), 1);

    QFile filler(QStringLiteral("riempitivo"));
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) {
    }
    filler.close();
    bendAndMeasure(kSetup, 0.5);
    QVERIFY2(message().contains(QStringLiteral("il disco è pieno")), qPrintable(message()));
    QCOMPARE(piecesInJournal(), 1);

    // Once there is room, the piece that waited is written too.
    QVERIFY(filler.remove());
    bendAndMeasure(kSetup, -0.5);
    QCOMPARE(piecesInJournal(), 3);
}

// A journal whose creation was cut short: the empty file is set up, the
// temporary file of the creation removed.
void LearningTest::leftoversOfCreationCleared()
{
    for (const char* name : {"pezzi.db", "pezzi.db.velmora-a1B2c3", "pezzi.db.velmora-a1B2c3-journal"}) {
        QFile f(QString::fromLatin1(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    setUp(kSetup, QString());
    confirmRadius(500);
    type(kMain, jobfield::kReading, QStringLiteral("12"));
    click(kMain, QStringLiteral("radius"));
    settleJournal();
    QCOMPARE(piecesInJournal(), 1);
    QCOMPARE(QDir::current().entryList({QStringLiteral("pezzi.db*")}, QDir::Files),
             QStringList{QStringLiteral("pezzi.db")});
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("VELMORA_TEST_JOURNAL_WRITER")) {
        QCoreApplication application(argc, argv);
        return writePieces();
    }
    QApplication application(argc, argv);
    LearningTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_learning.moc"
