// How quickly the suggestion and the journal window answer on a journal of
// years of work: 100,000 pieces over 2,000 set-ups, one of them with 5,000,
// measured at the 20 stations of a workshop.
// The journal is built in a temporary working folder, then the main window's
// set-up is changed, the suggestion refreshed and the journal window opened
// several times through the real windows.
//
//   QT_QPA_PLATFORM=offscreen build/tests/bench_journal [pieces]
#include "learn/learning.h"
#include "learn/piecetable.h"
#include "shell/jobfields.h"
#include "support/storekit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <cstdio>

using namespace testkit;

namespace {

// The first piece through the program (which makes the file), the rest in
// one transaction of the benchmark's own.
bool buildJournal(int pieces)
{
    Journal journal(QDir::currentPath());
    Piece first;
    first.uuid = newPieceId();
    first.when = QDateTime::currentDateTimeUtc();
    first.material = 40;
    first.span = 300;
    first.roll = 60;
    first.key = setupKeyOf(QStringLiteral("40"), QStringLiteral("300"), QStringLiteral("60"), QStringLiteral("S235"));
    first.grade = QStringLiteral("S235");
    first.setting = 14.6;
    first.netReading = 10;
    first.radiusReached = 545;
    if (journal.record({first}).failed())
        return false;

    QStringList statements{QStringLiteral("BEGIN")};
    QRandomGenerator random(7);
    const QDateTime start = QDateTime::currentDateTimeUtc().addYears(-5);
    for (int i = 1; i < pieces; ++i) {
        // One piece in twenty on the set-up measured below, the rest spread.
        const int setup = i % 20 == 0 ? 0 : 1 + int(random.bounded(1999));
        const double material = setup == 0 ? 40 : 20 + setup % 40;
        const double span = setup == 0 ? 300 : 200 + (setup / 40) * 8;
        const double roll = 60;
        const QString grade = setup == 0 ? QStringLiteral("S235") : QStringLiteral("S%1").arg(235 + setup % 3 * 120);
        const SetupKey key = setupKeyOf(QString::number(material), QString::number(span), QString::number(roll), grade);
        const double reached = 400 + random.bounded(600);
        statements << QStringLiteral(
                          "INSERT INTO pezzi (quando, materiale, interasse, rulli, qualita, corda, spessore,"
                          " raggio, impostazione, misura, raggio_raggiunto, rettifica, chiave_materiale,"
                          " chiave_interasse, chiave_rulli, chiave_qualita, uuid, stazione) VALUES ('%1', %2,"
                          " %3, %4, '%5', 200, 2, %6, %7, %8, %9, 0.3, %10, %11, %12, '%13', '%14', '%15')")
                          .arg(start.addSecs(qint64(i) * 1500).toString(Qt::ISODate))
                          .arg(material)
                          .arg(span)
                          .arg(roll)
                          .arg(grade)
                          .arg(reached - 30)
                          .arg(14.6)
                          .arg(5000.0 / (reached - material), 0, 'f', 2)
                          .arg(reached)
                          .arg(key.material)
                          .arg(key.span)
                          .arg(key.roll)
                          .arg(key.grade)
                          .arg(newPieceId())
                          // A workshop's journal: the pieces of 20 stations, one in
                          // twenty of this one.
                          .arg(i % 20 == 1 ? QString() : QStringLiteral("S%1").arg(i % 20));
    }
    statements << QStringLiteral("COMMIT");
    return storekit::execute(QString::fromLatin1(Journal::fileName()), statements);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double milliseconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

// Until the journal's worker has answered: the windows show its answer.
void untilAnswered(Shell& app)
{
    while (!journalIdle(app)) {
        QCoreApplication::processEvents();
        QThread::usleep(100);
    }
    QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int pieces = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int repeat = argc > 2 ? std::atoi(argv[2]) : 7;  // openings of the journal window
    useItalianNumbers();
    storekit::WorkingFolder folder;

    QElapsedTimer timer;
    timer.start();
    if (!buildJournal(pieces)) {
        std::fprintf(stderr, "could not build the journal\n");
        return 1;
    }
    std::printf("journal of %d pieces built in %.0f ms (%.1f MB)\n", pieces, double(timer.elapsed()),
                double(QFileInfo(folder.path(QString::fromLatin1(Journal::fileName()))).size()) / 1e6);

    auto app = startProgram();
    while (!app->startupDone())
        QCoreApplication::processEvents();
    Form& main = app->main();
    setText(kMain, QStringLiteral("txtqualita"), QStringLiteral("S235"));
    fillBaseData(QStringLiteral("40"), QStringLiteral("300"), QStringLiteral("60"));
    setText(kMain, jobfield::kRadius, QStringLiteral("500"));
    untilAnswered(*app);

    // The suggestion follows every change of the setting: each change below
    // runs the expected reading and the panel, as typing in txtdz does. The
    // window thread's part, and the time until the panel shows the answer.
    std::vector<double> suggestion, otherSetup, otherSetupShown;
    for (int run = 0; run < 9; ++run) {
        timer.start();
        main.setText(jobfield::kSetting, run % 2 ? QStringLiteral("14,6") : QStringLiteral("14,7"));
        suggestion.push_back(milliseconds(timer));
    }
    // Between the big set-up and one of about fifty pieces.
    for (int run = 0; run < 10; ++run) {
        timer.start();
        main.setText(jobfield::kMaterial, run % 2 ? QStringLiteral("40") : QStringLiteral("41"));
        otherSetup.push_back(milliseconds(timer));
        untilAnswered(*app);
        otherSetupShown.push_back(milliseconds(timer));
    }
    // A key typed in a field the panel follows, to the panel drawn anew: in
    // "lotto / colata" the journal is asked and the estimate made again on
    // the worker; in the radius the estimate at hand gives the suggestion.
    main.setText(jobfield::kSetting, QStringLiteral("14,6"));
    untilAnswered(*app);
    std::vector<double> lotKey, radiusKey;
    QLineEdit* lot = field(kMain, QStringLiteral("txtlotto"));
    QLineEdit* radius = field(kMain, jobfield::kRadius);
    for (int run = 0; run < 21; ++run) {
        const QString before = main.text("lbstato");
        timer.start();
        QTest::keyClick(lot, run % 2 ? Qt::Key_Backspace : Qt::Key_A);
        untilAnswered(*app);
        lotKey.push_back(milliseconds(timer));
        if (main.text("lbstato") == before && run > 0)
            std::printf("the panel did not change for a key in the lot\n");
        timer.start();
        QTest::keyClick(radius, run % 2 ? Qt::Key_Backspace : Qt::Key_1);
        untilAnswered(*app);
        radiusKey.push_back(milliseconds(timer));
    }
    std::printf(
        "a key typed to the panel drawn, medians of 21: in the lot %.2f ms (worst %.2f), in the radius %.2f ms\n",
        median(lotKey), *std::max_element(lotKey.begin(), lotKey.end()), median(radiusKey));

    const SetupKey measured = *currentSetup(*app);
    Journal journal(QDir::currentPath());
    std::printf("pieces of the set-up: %d; suggestion %s, pieces used %s\n", journal.count(&measured).value,
                qPrintable(main.text("txtconsiglio")), qPrintable(main.text("txtpezzi")));
    std::printf("setting changed, reading and suggestion, median of 9: %.2f ms (first %.2f ms)\n", median(suggestion),
                suggestion.front());
    std::printf("set-up changed: window thread %.2f ms, suggestion shown after %.2f ms (medians of 10)\n",
                median(otherSetup), median(otherSetupShown));

    std::vector<double> open, shown, again;
    for (int run = 0; run < repeat; ++run) {
        timer.start();
        main.button("pezzi")->click();
        open.push_back(milliseconds(timer));
        untilAnswered(*app);
        (void)window(QStringLiteral("frmpezzi"))->grab();  // the first picture, grid rows included
        shown.push_back(milliseconds(timer));
        timer.start();
        (void)window(QStringLiteral("frmpezzi"))->grab();
        again.push_back(milliseconds(timer));
        app->windows().close(QStringLiteral("frmpezzi"));
        settle();
    }
    std::printf("journal window of the set-up, open, median of %d:       %.2f ms (first %.2f ms)\n", repeat,
                median(open), open.front());
    std::printf("journal window of the set-up, listed and painted:      %.2f ms\n", median(shown));
    std::printf("journal window painted once more (its cells known):   %.2f ms\n", median(again));

    main.button("pezzi")->click();
    untilAnswered(*app);
    std::vector<double> all;
    for (int run = 0; run < 6; ++run) {
        timer.start();
        button(QStringLiteral("frmpezzi"), QStringLiteral("tutti"))->click();
        untilAnswered(*app);
        (void)window(QStringLiteral("frmpezzi"))->grab();
        all.push_back(milliseconds(timer));
    }
    std::printf("switching between the set-up and all pieces, painted:   %.2f ms (median of 6)\n", median(all));

    auto* grid = control<QTableView>(QStringLiteral("frmpezzi"), QStringLiteral("gridpezzi"));
    timer.start();
    while (grid->model()->canFetchMore({}) || !journalIdle(*app)) {
        grid->scrollToBottom();
        QCoreApplication::processEvents();
    }
    std::printf("scrolling to the last of %d rows: %.0f ms\n", grid->model()->rowCount(), double(timer.elapsed()));

    timer.start();
    exportPieces(journal, measured, folder.path(QStringLiteral("attrezzaggio.csv")));
    std::printf("CSV of the set-up's pieces: %.0f ms\n", double(timer.elapsed()));
    timer.start();
    exportPieces(journal, std::nullopt, folder.path(QStringLiteral("tutti.csv")));
    std::printf("CSV of all pieces: %.0f ms (%.1f MB)\n", double(timer.elapsed()),
                double(QFileInfo(folder.path(QStringLiteral("tutti.csv"))).size()) / 1e6);

    Piece piece = journal.pieces(nullptr, 0, 1).value.front();
    std::vector<double> record;
    for (int run = 0; run < 5; ++run) {
        piece.uuid = newPieceId();
        timer.start();
        journal.record({piece});
        record.push_back(milliseconds(timer));
    }
    std::printf("committing a piece on the worker (one transaction, synced), median of 5: %.2f ms\n", median(record));
    app.reset();
    settle();
    return 0;
}
