// What a set-up's measured pieces teach: read from the journal on its
// worker, used by the panel, the journal window and the export.
#pragma once

#include "core/springback.h"
#include "learn/journal.h"

#include <optional>
#include <vector>

// A set-up's newest pieces and what they teach.
struct SetupAnalysis {
    std::vector<Piece> pieces;  // newest first, each with a springback
    LearnedSpringback learned;  // outlier flags in the order of `pieces`
    bool outlier(qint64 id) const;
    bool used(qint64 id) const;
    // What the journal window and the export say of a piece of the set-up:
    // "sì" when it is used, "escluso" when it is left out as far from the
    // others, nothing when it is too old to count.
    QString usage(qint64 id) const;
};
JournalAnswer<SetupAnalysis> analyseSetup(Journal& journal, const SetupKey& key);

// The springback one piece shows, in 1/mm; nothing when its setting or its
// radius cannot give one.
std::optional<double> springbackOf(const Piece& piece);

// A set-up as one text, to find its analysis by.
QString setupText(const SetupKey& key);
