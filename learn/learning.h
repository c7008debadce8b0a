// Learning from measured pieces: the journal of pieces, the panel on the main
// window that proposes a single-pass setting allowing for the set-up's
// springback, and the journal window frmpezzi.
#pragma once

#include "core/springback.h"
#include "learn/journal.h"

#include <QString>
#include <optional>
#include <vector>

class App;
class QWidget;

// A set-up's newest pieces and what they teach.
struct SetupAnalysis {
    std::vector<Piece> pieces;  // newest first, each with a springback
    LearnedSpringback learned;  // outlier flags in the order of `pieces`
    bool outlier(qint64 id) const;
    bool used(qint64 id) const;
};
SetupAnalysis analyseSetup(Journal& journal, const SetupKey& key);

// The springback one piece shows, in 1/mm; nothing when its setting or its
// radius cannot give one.
std::optional<double> springbackOf(const Piece& piece);

// Puts the panel on the main window, makes the journal window known and
// connects their handlers. The journal lives in the working folder.
void installLearning(App& app);

// The correction found the radius reached from a reading the operator typed:
// the piece goes into the journal with the main window's data.
void recordPiece(App& app, double netReading, double radiusReached);

// The journal of the running program.
Journal& journalOf(App& app);

// The main window's set-up, when its data can be read.
std::optional<SetupKey> currentSetup(App& app);

// What the panel shows for the job: the material grade typed, and the
// suggested setting with the radius it is expected to reach (both empty when
// the learning gave none).
struct JobAdvice {
    QString grade;
    QString setting;
    QString expectedRadius;
};
JobAdvice jobAdvice(App& app);

// Tells the operator about a fault of the journal, without waiting for an
// answer; a later fault replaces the text of a message still open.
void tellJournalFault(QWidget* parent, const QString& text);
