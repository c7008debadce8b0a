// The bending plan's part from a DXF drawing, imported from the window and
// from the command line. "importa DXF" reads off the window thread: the
// drawing's part in its unit, the unit asked (millimetres proposed) where the
// drawing says none, the path chosen among several (the longest first), what
// was ignored listed under the grid; a damaged, cut-short or non-DXF file is
// refused with the reason and nothing of it is imported. A start with a file
// opens it, before the base data are set showing the part and saying which
// data the plan waits for; a later start with a file (two processes) hands
// the file to the running program, which opens it, and ends with status 0.
// The drawings are written by Debian's ezdxf at the start.
#include "app/laterstarts.h"
#include "app/wiring.h"
#include "core/bendplanfile.h"
#include "plan/plandialogs.h"
#include "plankit.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using namespace testkit;
using namespace plankit;

namespace {

// What the dialogs were asked, and how they answer.
struct Asked {
    QString unitQuestion;
    std::optional<dxf::Unit> unit = dxf::Unit::Millimetre;
    QStringList paths;
    int path = 0;
};
Asked& asked()
{
    static Asked a;
    return a;
}

// The arch every drawing holds: a leg of 300, a half circle of radius 480
// turning right, a leg of 300.
const QStringList kArchKinds = {"diritto", "arco", "diritto"};
const QStringList kArchRadii = {"", "480", ""};

}  // namespace

class PlanStartTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void importFromTheWindow_data();
    void importFromTheWindow();
    void refusedDrawings_data();
    void refusedDrawings();
    void startBeforeTheBaseData();
    void laterStartHandsOver_data();
    void laterStartHandsOver();
    void programTakesLaterStarts();

private:
    QString fixture(const QString& name) const { return QDir(fixtures_).filePath(name); }
    void import(const QString& file);
    QTemporaryDir dir_;
    QString fixtures_;
    std::unique_ptr<WorkingFolder> folder_;
    std::unique_ptr<Shell> app_;
};

void PlanStartTest::initTestCase()
{
    useItalianNumbers();
    QVERIFY(dir_.isValid());
    // A runtime folder of the test's own: the socket of later starts.
    QDir(dir_.path()).mkdir(QStringLiteral("run"));
    QFile::setPermissions(dir_.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.filePath(QStringLiteral("run"))));
    fixtures_ = dir_.filePath(QStringLiteral("dxf"));
    QProcess python;
    python.start(QStringLiteral(VELMORA_PYTHON), {QStringLiteral(VELMORA_DXF_FIXTURES), fixtures_});
    QVERIFY(python.waitForFinished(120000));
    QVERIFY2(python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0,
             python.readAllStandardError().constData());
    PlanDialogs dialogs;
    dialogs.file = [](QWidget*, const QString&, const QString&, const QString&, bool) { return QString(); };
    dialogs.unit = [](QWidget*, const QString& question) {
        asked().unitQuestion = question;
        return asked().unit;
    };
    dialogs.path = [](QWidget*, const QStringList& paths) {
        asked().paths = paths;
        return asked().path;
    };
    setPlanDialogs(dialogs);
}

void PlanStartTest::init()
{
    asked() = Asked();
    folder_ = std::make_unique<WorkingFolder>();
    app_ = startProgram();
}

void PlanStartTest::cleanup()
{
    app_.reset();
    settle();
    folder_.reset();
}

// "importa DXF" with the file chosen; waits for the reading aside to end.
void PlanStartTest::import(const QString& file)
{
    PlanDialogs dialogs = planDialogs();
    dialogs.file = [file](QWidget*, const QString&, const QString&, const QString&, bool) { return file; };
    setPlanDialogs(dialogs);
    click(kPlan, QStringLiteral("importa"));
    QTRY_VERIFY(button(kPlan, QStringLiteral("importa"))->isEnabled());
}

void PlanStartTest::importFromTheWindow_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("unitAsked");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<QStringList>("radii");
    QTest::addColumn<QString>("notice");
    QTest::newRow("LWPOLYLINE with bulges, R2000 in mm")
        << "lwpolyline_R2000.dxf" << false << true << kArchKinds << kArchRadii
        << "Disegno \"lwpolyline_R2000.dxf\" importato: 3 tratti, 2107,96 mm, letto in millimetri.";
    QTest::newRow("LINE and ARC in R12: the unit asked, millimetres")
        << "lines_R12_none.dxf" << true << true << kArchKinds << kArchRadii
        << "Disegno \"lines_R12_none.dxf\" importato: 3 tratti, 2107,96 mm, letto in millimetri.";
    QTest::newRow("the unit asked, cancelled")
        << "lines_R12_none.dxf" << true << false << QStringList() << QStringList()
        << "Importazione del disegno \"lines_R12_none.dxf\" annullata.";
    QTest::newRow("R2018 in inch") << "lines_R2018_inch.dxf" << false << true << kArchKinds << kArchRadii
                                   << "letto in pollici.";
    QTest::newRow("what the plan cannot use") << "ignored_R2018.dxf" << false << true << kArchKinds << kArchRadii
                                              << "Ignorati perché il piano non li usa: 3 elementi 3D, 1 punto, 1 "
                                                 "quota, 1 elemento dello spazio carta, 3 testi, 1 tratteggio.";
    QTest::newRow("several paths: the longest first")
        << "paths_R2018.dxf" << false << true << QStringList({"diritto", "arco"}) << QStringList({"", "200"})
        << "percorso 1 di ";
}

void PlanStartTest::importFromTheWindow()
{
    QFETCH(QString, file);
    QFETCH(bool, unitAsked);
    QFETCH(bool, answered);
    QFETCH(QStringList, kinds);
    QFETCH(QStringList, radii);
    QFETCH(QString, notice);
    if (!answered)
        asked().unit = std::nullopt;
    openPlan();
    import(fixture(file));
    QCOMPARE(!asked().unitQuestion.isEmpty(), unitAsked);
    if (unitAsked)
        QVERIFY(asked().unitQuestion.contains(QStringLiteral("millimetri")));
    QCOMPARE(column(TypeColumn), kinds);
    QCOMPARE(column(Radius), radii);
    QVERIFY2(noticeSays(notice), qPrintable(notices().join('\n')));
    if (!kinds.isEmpty()) {
        QCOMPARE(label(kPlan, QStringLiteral("lbfile"))->text(), QStringLiteral("disegno: ") + fixture(file));
        // A drawing's radii are those of the line it shows.
        QVERIFY(!control<QComboBox>(kPlan, QStringLiteral("cmbriferimento"))->isEnabled());
        QVERIFY(control<QComboBox>(kPlan, QStringLiteral("cmblato"))->isEnabled());
    }
    if (file.startsWith(QLatin1String("paths"))) {
        QVERIFY(asked().paths.size() > 1);
        QVERIFY(asked().paths.first().startsWith(QStringLiteral("percorso 1: 1028,32 mm")));
    } else {
        QVERIFY(asked().paths.isEmpty());
    }
}

void PlanStartTest::refusedDrawings_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("cut short") << "cut.dxf"
                               << "il disegno DXF è incompleto: il file finisce prima della sua fine";
    QTest::newRow("damaged") << "damaged.dxf"
                             << "il disegno DXF è danneggiato: la libreria DXF non riesce a leggerlo";
    QTest::newRow("not DXF") << "text.dxf"
                             << "il file non è un disegno DXF";
}

// Nothing of a file that cannot be read is imported: the part typed stays.
void PlanStartTest::refusedDrawings()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    openPlan();
    QVERIFY(typePart(QStringLiteral("S400 A600L90 S400")));
    import(fixture(file));
    QVERIFY2(
        notices().value(0).startsWith(QStringLiteral("Il disegno \"%1\" non è stato importato: %2").arg(file, reason)),
        qPrintable(notices().join('\n')));
    QCOMPARE(column(Radius), QStringList({"", "600", ""}));
    QCOMPARE(label(kPlan, QStringLiteral("lbfile"))->text(), QStringLiteral("pezzo digitato"));
}

// The program started with a drawing before any base data: the plan's
// window shows the part and lists what the plan waits for; once the data
// come, the plan follows.
void PlanStartTest::startBeforeTheBaseData()
{
    takeFiles(*app_, fixture(QStringLiteral("lwpolyline_R2018.dxf")));
    QTRY_COMPARE(rows(), 3);
    QVERIFY(isShown(kPlan));
    QCOMPARE(column(Radius), kArchRadii);
    for (const QString& waits :
         {QStringLiteral("Prego, indicare dati materiale!"), QStringLiteral("Prego indicare macchina!"),
          QStringLiteral("Prego indicare rulli!"), QStringLiteral("Prego indicare archimetro!")})
        QVERIFY2(notices().contains(waits), qPrintable(notices().join('\n')));
    QCOMPARE(text(kPlan, QStringLiteral("txttaglio")), QString());
    QVERIFY(!isShown(QStringLiteral("hinweis")));
    fillBaseData(QStringLiteral("40"), QStringLiteral("300"), QStringLiteral("60"));
    chooseArcMeter(QStringLiteral("200"), QStringLiteral("2"));
    QVERIFY(!noticeSays(QStringLiteral("Prego")));
    QCOMPARE(text(kPlan, QStringLiteral("txttaglio")), QStringLiteral("2107,96"));
}

void PlanStartTest::laterStartHandsOver_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("segments");
    QTest::newRow("--piano with a drawing") << QStringList({"--piano", "lwpolyline_R2000.dxf"}) << 3;
    QTest::newRow("a drawing alone, as \"Apri con\" gives it") << QStringList({"polyline_R2018.dxf"}) << 3;
    QTest::newRow("a plan file alone") << QStringList({"pezzo.piano"}) << 2;
}

// The test's program takes later starts as the program does; another
// process started with a file gives it to it and ends at once with status 0,
// without a window of its own; the file opens in the plan's window.
void PlanStartTest::laterStartHandsOver()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, segments);
    PlanDocument plan;
    plan.part.segments = {Segment::straight(500), Segment::arc(700, ArcGiven::Angle, 45, Turn::Left)};
    QCOMPARE(writePlanFile(fixture(QStringLiteral("pezzo.piano")), plan), QString());
    takeFiles(*app_, std::nullopt);
    QVERIFY(!isOpen(kPlan));

    QProcess later;
    later.setWorkingDirectory(fixtures_);  // the file named relative to where the start is
    later.start(QStringLiteral(VELMORA_PROGRAM), arguments);
    QVERIFY(later.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(later.state(), QProcess::NotRunning, 20000);
    QCOMPARE(later.exitStatus(), QProcess::NormalExit);
    QCOMPARE(later.exitCode(), 0);
    QTRY_COMPARE(rows(), segments);
    QVERIFY(label(kPlan, QStringLiteral("lbfile"))->text().endsWith(fixture(arguments.last())));
}

// The program itself, started with a plan file, takes the later starts of
// the user; a start after it with a drawing hands the drawing over and ends.
void PlanStartTest::programTakesLaterStarts()
{
    PlanDocument plan;
    plan.part.segments = {Segment::straight(500)};
    QCOMPARE(writePlanFile(folder_->path(QStringLiteral("primo.piano")), plan), QString());
    QProcess first;
    first.setWorkingDirectory(folder_->path(QString()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(VELMORA_PROGRAM), {QStringLiteral("--piano"), QStringLiteral("primo.piano")});
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(laterStartsSocket()), 20000);

    QProcess later;
    later.start(QStringLiteral(VELMORA_PROGRAM), {fixture(QStringLiteral("lwpolyline_R2000.dxf"))});
    QVERIFY(later.waitForFinished(20000));
    QCOMPARE(later.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);
    first.terminate();
    if (!first.waitForFinished(10000)) {
        first.kill();
        first.waitForFinished();
    }
}

QTEST_MAIN(PlanStartTest)
#include "tst_planstart.moc"
