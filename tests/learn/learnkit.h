// Helpers for the tests of the learning: the program of the running test,
// waiting for the journal's worker, a job set up and pieces measured through
// the real windows, and what the journal and the messages hold.
#pragma once

#include "learn/learning.h"
#include "machine.h"
#include "shell/jobfields.h"
#include "support/storekit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

namespace learnkit {

using testkit::kMain;
const QString kList = QStringLiteral("frmpezzi");
const machine::Setup kSetup{40, 300, 60, 200, 2, 0.0015};

// The program of the running test, for the waits below.
inline Shell*& program()
{
    static Shell* running = nullptr;
    return running;
}

inline void start(std::unique_ptr<Shell>& app)
{
    app = testkit::startProgram();
    program() = app.get();
}

inline void stop(std::unique_ptr<Shell>& app)
{
    program() = nullptr;
    app.reset();
    testkit::settle();
}

// Lets the journal's worker answer every request and take the pieces
// measured; false when it did not within 20 s.
inline bool settleJournal()
{
    QElapsedTimer timer;
    timer.start();
    while (program() && !journalIdle(*program()) && timer.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::usleep(200);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return !program() || journalIdle(*program());
}

inline QString number(double v) { return showNumber(Real(v)); }

inline double value(const QString& field) { return readNumber(testkit::text(kMain, field)).value(); }

inline void setUp(const machine::Setup& s, const QString& grade)
{
    testkit::fillBaseData(number(s.material), number(s.span), number(s.roll));
    testkit::chooseArcMeter(number(s.chord), number(s.thickness));
    testkit::type(kMain, QStringLiteral("txtqualita"), grade);
    settleJournal();
}

// The radius confirmed, and the journal's worker let answer.
inline void confirmRadius(double radius)
{
    testkit::confirmRadius(number(radius));
    settleJournal();
}

// A piece measured: its reading typed, the correction asked for, and the
// journal's worker let take the piece.
inline void measurePiece(const QString& reading)
{
    testkit::measure(reading);
    settleJournal();
}

// Bends a piece with the setting shown, reads it with the arc meter, types
// the reading and asks for the correction; the radius the piece reached.
inline double bendAndMeasure(const machine::Setup& s, double variation)
{
    const double reached = machine::bend(s, value(jobfield::kSetting), variation);
    measurePiece(number(machine::reading(s, reached)));
    return reached;
}

inline int piecesInJournal()
{
    if (!QFileInfo::exists(QStringLiteral("pezzi.db")))
        return 0;
    return storekit::column(QStringLiteral("pezzi.db"), QStringLiteral("SELECT count(*) FROM pezzi")).value(0).toInt();
}

// The text of a message on screen, by its name; empty when none is shown.
inline QString message(const QString& name = QStringLiteral("messaggioPezzi"))
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            return static_cast<QMessageBox*>(w)->text();
    return {};
}

inline QString status() { return testkit::label(kMain, QStringLiteral("lbstato"))->text(); }
inline QString waiting() { return testkit::label(kMain, QStringLiteral("lbattesa"))->text(); }

// A piece of the test set-up, written straight into a journal.
inline Piece piece(double radiusReached, const QString& grade = QString())
{
    Piece p;
    p.uuid = newPieceId();
    p.when = QDateTime::currentDateTimeUtc();
    p.material = kSetup.material;
    p.span = kSetup.span;
    p.roll = kSetup.roll;
    p.grade = grade;
    p.chord = kSetup.chord;
    p.thickness = kSetup.thickness;
    p.target = 500;
    p.setting = 14.6;
    p.netReading = 10;
    p.radiusReached = radiusReached;
    p.key = setupKeyOf(number(p.material), number(p.span), number(p.roll), grade);
    return p;
}

}  // namespace learnkit
