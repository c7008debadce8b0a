// Learning from measured pieces: the journal of pieces, the panel on the main
// window that proposes a single-pass setting allowing for the set-up's
// springback, and the journal window frmpezzi.
#pragma once

#include "journal/journalservice.h"
#include "learn/analysis.h"

#include <QMessageBox>
#include <QString>
#include <optional>

class Shell;
class QWidget;

// Puts the panel on the main window, makes the journal window known and
// connects their handlers. The journal lives in the working folder; its
// worker starts once the main window has been painted.
void installLearning(Shell& shell);

// The correction found the radius reached from a reading the operator typed:
// the piece, with the main window's data and a new UUID, goes into the spool
// at once and from there into the journal.
void recordPiece(Shell& shell, double netReading, double radiusReached);

// The journal of the running program.
JournalService& journalOf(Shell& shell);

// Whether the journal has answered every request and taken every piece
// measured (into the journal, or to wait).
bool journalIdle(Shell& shell);

// The main window's set-up, when its data can be read.
std::optional<SetupKey> currentSetup(Shell& shell);

// What the panel shows for the job: the material grade typed, and the
// suggested setting with the radius it is expected to reach (both empty when
// the learning gave none).
struct JobAdvice {
    QString grade;
    QString setting;
    QString expectedRadius;
};
JobAdvice jobAdvice(Shell& shell);

// Tells the operator about the journal, without waiting for an answer; a
// later text replaces the text of a message still open.
void tellJournalFault(QWidget* parent, const QString& text, QMessageBox::Icon icon = QMessageBox::Warning);

// Says that the journal is damaged and offers to copy its readable pieces
// into a new journal ("recupera i pezzi leggibili"); the operator is then
// told how many were saved and where the damaged file is kept.
void offerSalvage(Shell& shell, QWidget* parent);
