// The learning panel and the journal window as the operator reads and uses
// them: every text of the panel fits its place at both screen scales, in
// every state the panel can be in; "applica" leaves the focus where it was;
// "esporta CSV" proposes the documents folder, then the folder used last;
// texts with "%" in them reach headings and messages unchanged.
#include "learn/learning.h"
#include "learn/pieceswindow.h"
#include "learnkit.h"
#include "shell/jobfields.h"
#include "storage/settings.h"
#include "support/faultkit.h"

#include <QApplication>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QThread>

using namespace testkit;

namespace {

using namespace learnkit;

// A piece bent with the setting shown and measured.
void bendAndMeasure(double variation) { learnkit::bendAndMeasure(kSetup, variation); }

void setUp(const QString& grade) { learnkit::setUp(kSetup, grade); }

// The panel's texts that do not fit where they are drawn: a label's text
// (wrapped where the label wraps) beyond the label's rectangle, a value
// beyond its field, a control beyond the panel.
QStringList cutTexts()
{
    QWidget* panel = window(kMain)->findChild<QWidget*>(QStringLiteral("Frame3"));
    QStringList cut;
    for (QWidget* w : panel->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        if (!panel->rect().contains(w->geometry()))
            cut << QStringLiteral("%1: outside the panel").arg(w->objectName());
        const QFontMetrics metrics(w->font());
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty()) {
            const QRect room = l->contentsRect();
            const int flags = int(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0);
            const QRect needed = metrics.boundingRect(room, flags, l->text());
            if (!room.contains(needed) || (!l->wordWrap() && metrics.horizontalAdvance(l->text()) > room.width()))
                cut << QStringLiteral("%1: \"%2\" needs %3x%4 px, has %5x%6")
                           .arg(l->objectName(), l->text(), QString::number(needed.width()),
                                QString::number(needed.height()), QString::number(room.width()),
                                QString::number(room.height()));
        }
        if (auto* f = qobject_cast<QLineEdit*>(w); f && f->isReadOnly() && !f->text().isEmpty()) {
            QStyleOptionFrame option;
            option.initFrom(f);
            option.lineWidth = f->hasFrame() ? f->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, f) : 0;
            const QRect room = f->style()->subElementRect(QStyle::SE_LineEditContents, &option, f);
            if (metrics.horizontalAdvance(f->text()) > room.width() - 4 || metrics.height() > room.height())
                cut << QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                           .arg(f->objectName(), f->text(), QString::number(metrics.horizontalAdvance(f->text())),
                                QString::number(room.width() - 4));
        }
    }
    return cut;
}

// A journal the program cannot use for want of a column.
void journalWithoutColumn()
{
    QVERIFY(storekit::execute(QStringLiteral("pezzi.db"),
                              {QStringLiteral("CREATE TABLE pezzi (id INTEGER PRIMARY KEY, quando TEXT)")}));
}

}  // namespace

class PanelTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useItalianNumbers(); }
    void init();
    void cleanup();

    void textsFit_data();
    void textsFit();
    void applyLeavesTheFocus();
    void tabPassesEmptyValuesBy();
    void exportFolderRemembered();
    void percentSignsKept_data();
    void percentSignsKept();

private:
    void restart();
    std::unique_ptr<storekit::WorkingFolder> folder_;
    std::unique_ptr<Shell> app_;
};

void PanelTest::init()
{
    folder_ = std::make_unique<storekit::WorkingFolder>();
    start(app_);
}

void PanelTest::cleanup()
{
    stop(app_);
    folder_.reset();
    setExportFileChooser({});
}

// The program started anew in another working folder.
void PanelTest::restart()
{
    stop(app_);
    folder_ = std::make_unique<storekit::WorkingFolder>();
}

void PanelTest::textsFit_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("pixelRatio");
    // A screen of 192 dpi is drawn at twice the pixels, as the screen's
    // scale 2 (Qt 6 keeps the layout in logical pixels of 96 dpi).
    QTest::newRow("scale 1") << 96 << 1;
    QTest::newRow("scale 2") << 192 << 1;
}

// Each state of the panel, at each scale (a program of its own on a screen
// of that scale), with the texts of the longest kind each state can show.
void PanelTest::textsFit()
{
    QFETCH(int, dpi);
    QFETCH(int, pixelRatio);
    if (!inChild()) {
        QTemporaryDir place;
        QFile screen(place.filePath(QStringLiteral("screen.json")));
        QVERIFY(screen.open(QIODevice::WriteOnly));
        screen.write(QStringLiteral("{\"screens\": [{\"name\": \"schermo\", \"x\": 0, \"y\": 0, \"width\": 3840,"
                                    " \"height\": 2400, \"logicalDpi\": %1, \"logicalBaseDpi\": 96, \"dpr\": %2}]}")
                         .arg(QString::number(dpi), QString::number(pixelRatio))
                         .toUtf8());
        screen.close();
        QString output;
        const int code =
            runRowInChild({QStringLiteral("QT_QPA_PLATFORM=offscreen:configfile=") + screen.fileName()}, output);
        QVERIFY2(code == 0 && output.contains(QLatin1String("PASS   : PanelTest::textsFit(")), qPrintable(output));
        return;
    }
    qInfo("%d px for 1440 twips, %g device pixels a pixel; a line of text %d px", twipsToPixels(1440),
          window(kMain)->devicePixelRatioF(), QFontMetrics(label(kMain, QStringLiteral("lbstato"))->font()).height());
    const auto fits = [](const char* state) {
        const QStringList cut = cutTexts();
        QVERIFY2(cut.isEmpty(),
                 qPrintable(QStringLiteral("%1: %2").arg(QString::fromLatin1(state), cut.join(QStringLiteral("; ")))));
    };
    fits("at start");
    setUp(QStringLiteral("S355J2H+N lotto 2024/117"));
    confirmRadius(500);
    QVERIFY(status().startsWith(QStringLiteral("Nessun pezzo")));
    fits("no pieces");
    for (const char* reading : {"21,3", "22,1"})  // two readings typed wrong, then good pieces
        measurePiece(QString::fromLatin1(reading));
    for (double variation : {-0.5, 0.2, 0.5, -0.1})
        bendAndMeasure(variation);
    confirmRadius(700);
    QVERIFY2(status().contains(QStringLiteral("2 pezzi lontani")), qPrintable(status()));
    QVERIFY(!text(kMain, QStringLiteral("txtconsiglio")).isEmpty());
    fits("suggestion with pieces left out");
    setText(kMain, jobfield::kSetting, QString());
    QVERIFY2(status().startsWith(QStringLiteral("Il consiglio appare")), qPrintable(status()));
    fits("suggestion awaiting a setting");

    // Another program holds the journal: the panel says so, and twelve
    // pieces measured meanwhile wait.
    {
        OtherProgram other(QStringLiteral("pezzi.db"),
                           {QStringLiteral("BEGIN EXCLUSIVE"), QStringLiteral("DELETE FROM pezzi WHERE id < 0")});
        QVERIFY2(other.isReady(), qPrintable(other.output()));
        confirmRadius(500);
        for (int i = 0; i < 12; ++i)
            measurePiece(QStringLiteral("12"));
        type(kMain, QStringLiteral("txtqualita"), QStringLiteral("S355J2H+N lotto 2024/118"));
        QTRY_VERIFY2(status().contains(QStringLiteral("occupato")), qPrintable(status()));
        QTRY_COMPARE(label(kMain, QStringLiteral("lbattesa"))->text(),
                     QStringLiteral("12 pezzi in attesa di registrazione"));
        fits("busy, pieces waiting");
    }

    // A journal the program cannot use, with the longest reason.
    restart();
    journalWithoutColumn();
    start(app_);
    setUp(QStringLiteral("S235"));
    QTRY_VERIFY2(status().contains(QStringLiteral("manca il campo")), qPrintable(status()));
    fits("unusable");

    // A damaged journal.
    restart();
    {
        Journal journal(QDir::currentPath());
        std::vector<Piece> pieces;
        for (int i = 0; i < 400; ++i)
            pieces.push_back(piece(545));
        QVERIFY(!journal.record(pieces).failed());
    }
    QFile file(QStringLiteral("pezzi.db"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    file.seek(4 * 4096);
    file.write(QByteArray(4096, '\xff'));
    file.close();
    start(app_);
    setUp(QString());
    QTRY_VERIFY2(status().contains(QStringLiteral("danneggiato")), qPrintable(status()));
    fits("damaged");
}

// A click on "applica" leaves the focus in the field the operator was in,
// and Space on "applica" leaves it on "applica".
void PanelTest::applyLeavesTheFocus()
{
    setUp(QString());
    confirmRadius(500);
    bendAndMeasure(0.3);
    confirmRadius(800);
    QTRY_VERIFY(button(kMain, QStringLiteral("applica"))->isEnabled());
    QLineEdit* reading = field(kMain, jobfield::kReading);
    reading->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(reading->window()));
    QTest::mouseClick(reading, Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), reading);
    click(kMain, QStringLiteral("applica"));
    QCOMPARE(text(kMain, jobfield::kSetting), text(kMain, QStringLiteral("txtconsiglio")));
    settleJournal();
    QCOMPARE(QApplication::focusWidget(), reading);

    QPushButton* apply = button(kMain, QStringLiteral("applica"));
    apply->setFocus(Qt::TabFocusReason);
    setText(kMain, jobfield::kSetting, QStringLiteral("1"));
    QTest::keyClick(apply, Qt::Key_Space);
    QCOMPARE(text(kMain, jobfield::kSetting), text(kMain, QStringLiteral("txtconsiglio")));
    settleJournal();
    QCOMPARE(QApplication::focusWidget(), apply);
}

// "esporta CSV" proposes the documents folder the first time, then the
// folder of the last export, remembered in velmora.conf for the next start.
// The controls Tab reaches on the main window, from "dati materiale" round
// to it again.
static QStringList tabCycle()
{
    QWidget* start = button(kMain, QStringLiteral("material"));
    start->setFocus(Qt::OtherFocusReason);
    QStringList visited;
    for (int i = 0; i < 200; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == start)
            break;
        visited << QApplication::focusWidget()->objectName();
    }
    return visited;
}

// Tab passes the panel's values by while they are empty, so that the
// operator does not stop on nothing to see; once they show a value it stops
// there to read it out.
void PanelTest::tabPassesEmptyValuesBy()
{
    const QStringList values = {"txtconsiglio", "txtpezzi", "txtatteso", "txtbanda", "txtlettura"};
    for (const QString& name : values)
        QCOMPARE(text(kMain, name), QString());
    QStringList visited = tabCycle();
    QVERIFY2(visited.contains(QStringLiteral("txtqualita")) && visited.contains(QStringLiteral("pezzi")),
             qPrintable(visited.join(QLatin1Char(' '))));
    for (const QString& name : values)
        QVERIFY2(!visited.contains(name),
                 qPrintable(name + QStringLiteral(" reached: ") + visited.join(QLatin1Char(' '))));
    // The base data of the main window are reached, empty as they are.
    QVERIFY(visited.contains(QString::fromLatin1(jobfield::kMaterial)));

    setText(kMain, QStringLiteral("txtconsiglio"), QStringLiteral("14,6"));
    visited = tabCycle();
    QVERIFY2(visited.contains(QStringLiteral("txtconsiglio")), qPrintable(visited.join(QLatin1Char(' '))));
    QVERIFY(!visited.contains(QStringLiteral("txtpezzi")));
}

void PanelTest::exportFolderRemembered()
{
    QStringList proposed;
    QString chosen;
    setExportFileChooser([&](QWidget*, const QString& path) {
        proposed << path;
        return chosen;
    });
    setUp(QString());
    confirmRadius(500);
    measurePiece(QStringLiteral("12"));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString elsewhere = QDir::current().absoluteFilePath(QStringLiteral("esportazioni"));
    QVERIFY(QDir().mkpath(elsewhere));

    click(kMain, QStringLiteral("pezzi"));
    settleJournal();
    chosen = QDir(elsewhere).absoluteFilePath(QStringLiteral("giugno.csv"));
    click(kList, QStringLiteral("esporta"));
    settleJournal();
    QVERIFY2(QFileInfo::exists(chosen), qPrintable(message()));
    chosen.clear();  // the operator cancels
    click(kList, QStringLiteral("esporta"));
    QCOMPARE(proposed, (QStringList{QDir(documents).absoluteFilePath(QStringLiteral("pezzi.csv")),
                                    QDir(elsewhere).absoluteFilePath(QStringLiteral("pezzi.csv"))}));
    QCOMPARE(readSetting(QStringLiteral("esportazione"), QStringLiteral("cartella")).toString(), elsewhere);
    QVERIFY(storekit::bytes(QStringLiteral("velmora.conf")).contains("[esportazione]"));

    stop(app_);
    start(app_);
    click(kMain, QStringLiteral("pezzi"));
    settleJournal();
    click(kList, QStringLiteral("esporta"));
    QCOMPARE(proposed.last(), QDir(elsewhere).absoluteFilePath(QStringLiteral("pezzi.csv")));
}

void PanelTest::percentSignsKept_data()
{
    QTest::addColumn<QString>("grade");
    QTest::addColumn<QString>("folder");
    QTest::newRow("a grade with %1") << "S%1"
                                     << "officina";
    QTest::newRow("a grade with %%") << "S%%"
                                     << "officina";
    QTest::newRow("signs in grade and folder") << "%2 lotto 50%1"
                                               << "lotto %1 al 100%%";
}

// A "%" typed or in a folder's name is shown as it is: in the journal
// window's heading, in the exported file, and in the messages that name a
// file.
void PanelTest::percentSignsKept()
{
    QFETCH(QString, grade);
    QFETCH(QString, folder);
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).absoluteFilePath(QStringLiteral("pezzi.csv"));
    setExportFileChooser([&](QWidget*, const QString&) { return path; });
    setUp(grade);
    confirmRadius(500);
    measurePiece(QStringLiteral("12"));
    click(kMain, QStringLiteral("pezzi"));
    settleJournal();
    QCOMPARE(label(kList, QStringLiteral("lbelenco"))->text(),
             QStringLiteral("Pezzi di questo attrezzaggio (materiale 40, interasse 300, rulli 60, qualità ") + grade
                 + QStringLiteral("): 1"));
    click(kList, QStringLiteral("esporta"));
    settleJournal();
    QCOMPARE(message(),
             QStringLiteral("1 pezzo esportato in \"") + QDir::toNativeSeparators(path) + QStringLiteral("\"."));
    QVERIFY(QString::fromUtf8(storekit::bytes(path)).contains(QLatin1Char(';') + grade + QLatin1Char(';')));
}

int main(int argc, char** argv)
{
    if (isOtherProgram())
        return otherProgram(argc, argv);
    QApplication application(argc, argv);
    PanelTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_panel.moc"
