// Learning from measured pieces: the journal of pieces, the panel on the main
// window that proposes a single-pass setting allowing for the set-up's
// springback, and the journal window frmpezzi.
#pragma once

#include "journal/journalservice.h"
#include "learn/analysis.h"

#include <QMessageBox>
#include <QString>
#include <functional>
#include <optional>

class Shell;
class QWidget;

// Puts the panel on the main window, makes the journal window known and
// connects their handlers. The journal lives in the working folder; its
// worker starts once the main window has been painted.
void installLearning(Shell& shell);

// A piece measured from a reading the operator typed: what the reading gave,
// and what the piece was bent for and with.
struct MeasuredBend {
    double netReading = 0;  // the reading less the arc meter's thickness
    double radiusReached = 0;
    std::optional<double> target;   // the bending radius
    std::optional<double> setting;  // the single-pass setting it was bent with
    std::optional<double> correction;
};

// The piece, with the main window's set-up and material and a new UUID,
// goes into the spool at once and from there into the journal.
void recordPiece(Shell& shell, const MeasuredBend& bend);

// The correction found the radius reached from a reading the operator typed:
// the piece, bent for the main window's bending radius with its single-pass
// setting, and its correction, as recordPiece above.
void recordPiece(Shell& shell, double netReading, double radiusReached);

// The springback estimate for the main window's set-up and the material of
// its job, the one the panel's suggestion comes from: given to `done` on the
// window thread, from the answer at hand or else from the journal's worker;
// nothing when the set-up cannot be read or the journal could not answer.
// An answer is dropped when `receiver` has gone or asked again meanwhile.
using EstimateAnswer = std::function<void(const std::optional<SpringbackEstimate>&)>;
void askEstimate(Shell& shell, QObject* receiver, EstimateAnswer done);

// Calls `changed`, while `receiver` lives, whenever what askEstimate answers
// may have changed: the set-up or the material of the job, or pieces
// committed to or removed from the journal.
void whenEstimateMayChange(Shell& shell, QObject* receiver, std::function<void()> changed);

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
