// What measured pieces teach about a set-up: read from the journal on its
// worker, used by the panel, the journal window and the export.
#pragma once

#include "core/springbackmodel.h"
#include "journal/journal.h"

#include <optional>
#include <vector>

// A set-up's estimate and the pieces it was made from.
struct SetupAnalysis {
    std::vector<Piece> pieces;    // the set-up's own pieces, newest first
    SpringbackEstimate estimate;  // used and outlier flags in the order of `pieces`
    bool outlier(qint64 id) const;
    bool used(qint64 id) const;
    // What the journal window and the export say of a piece of the set-up:
    // "sì" when the estimate uses it, "escluso" when it is left out as far
    // from the set-up's curve at its radius, nothing when it is too old to
    // count.
    QString usage(qint64 id) const;
};

// The estimate for a set-up from its own pieces and from the pieces of the
// other set-ups of its grade, read in one read of the journal. `job` gives
// the material of the pieces to come (the main window's fields); without
// it, the set-up's newest piece describes them. Without `withOthers` only
// the set-up's own pieces are read (a list of many set-ups).
JournalAnswer<SetupAnalysis> analyseSetup(Journal& journal, const SetupKey& key,
                                          const std::optional<SetupJob>& job = std::nullopt, bool withOthers = true);

// A piece as the springback model sees it.
MeasuredPiece measuredPiece(const Piece& piece);

// The springback one piece shows, in 1/mm; nothing when its setting or its
// radius cannot give one.
std::optional<double> springbackOf(const Piece& piece);

// A set-up as one text, to find its analysis by.
QString setupText(const SetupKey& key);
