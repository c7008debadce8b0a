// The pieces of the journal as the journal window lists them and as they are
// exported: of one set-up or of all, newest first, read a page at a time as
// the grid scrolls.
#pragma once

#include "learn/learning.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QLocale>
#include <optional>
#include <vector>

class PieceTable : public QAbstractTableModel {
public:
    // `setup`: the set-up whose pieces are listed; all pieces without one.
    PieceTable(Journal& journal, std::optional<SetupKey> setup, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;  // rows read so far
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    const Piece& piece(int row) const { return pieces_[size_t(row)]; }

    // The column titles and a piece's cells as text under `locale`. For a
    // file, dates are written in full and numbers to their last digit.
    static QStringList titles();
    // The columns that tell set-ups apart: material, centre distance, rolls, grade.
    static std::vector<int> setupColumns() { return {1, 2, 3, 4}; }
    QStringList cells(const Piece& piece, bool forFile, const QLocale& locale = QLocale()) const;

    static constexpr int kPage = 256;

private:
    QString usage(const Piece& piece) const;

    Journal& journal_;
    std::optional<SetupKey> setup_;
    std::vector<Piece> pieces_;
    mutable std::vector<QStringList> shown_;  // each row's cells, once they were asked for
    bool exhausted_ = false;
    // What each set-up's pieces teach, found once per set-up listed.
    mutable QHash<QString, SetupAnalysis> analyses_;
};

// Writes the pieces of one set-up (or of all) into a CSV file for a
// spreadsheet: UTF-8 with a byte-order mark, fields separated by ";" where
// the decimal separator is a comma and by "," otherwise, a text cell that a
// spreadsheet could take for a formula written as plain text. The file is
// replaced whole or not at all. Returns why it could not be written, in the
// operator's words; empty when it was.
QString exportPieces(Journal& journal, const std::optional<SetupKey>& setup, const QString& path,
                     const QLocale& locale = QLocale());
