// The measured pieces a workshop shares: the journal pezzi.db as a table of
// the sync (the server's table "pezzi").
//
// A piece keeps the UUID its station made when it was measured: on the
// server it is the record's id, so that a piece sent again (after a kill, or
// by a station that joins with its journal) is kept once. The server numbers
// the pieces in the order it receives them and keeps the station that
// measured each; in the journal a piece of this station has an empty
// station, a piece of another station that station's name.
//
// The journal is read and written from the sync's thread through a Journal
// of its own, under the journal's rules: one transaction, whole or not at
// all, a piece by its UUID once, a damaged journal or one of a newer layout
// never written.
#pragma once

#include "journal/journal.h"
#include "sync/table.h"

#include <QString>
#include <memory>

// The server's table of pieces and the columns that travel.
TableLayout piecesLayout();

// A piece's values in the order of piecesLayout(), its station named (a piece
// of this station carries `station`).
QVariantList pieceValues(const Piece& piece, const QString& station);
// The piece those values describe; a piece of `station` gets an empty station.
Piece pieceOfValues(const QVariantList& values, const QString& station);

// The journal of a data folder as the local side of the pieces.
class JournalSide : public LocalSide {
public:
    JournalSide(const QString& folder, const QString& station);
    ~JournalSide() override;
    QByteArray stamp() override;
    LocalRead read() override;
    // From the journal's record of changes; the mark names the journal and
    // its last change seen ("<identity> <number>").
    LocalRead changes(const QByteArray& mark) override;
    std::optional<LocalRead> find(const std::vector<qint64>& keys, const QList<QUuid>& ids) override;
    LocalOutcome write(const std::vector<LocalChange>& changes) override;
    std::optional<Adoption> adopt(const QString& station,
                                  const std::function<QString(const QString&)>& nameOf) override;

private:
    Journal& journal();
    LocalRow rowOf(const Piece& piece) const;

    QString folder_, station_;
    std::unique_ptr<Journal> journal_;  // made in the thread that uses it
};

// The catalogues and the pieces of the data folder, as the sync worker takes
// them; `station` is this station's name in the workshop.
SyncedTables workshopTables(const QString& folder, const QString& station);
