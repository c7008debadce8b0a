// The pieces of the journal as the journal window lists them and as they are
// exported: of one set-up or of all, newest first, read a page at a time on
// the journal's worker.
#pragma once

#include "learn/analysis.h"

#include <QAbstractTableModel>
#include <QLocale>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>
#include <vector>

// A page of the list as the worker reads it, in one read of the journal:
// its pieces, what the list says of each piece's use in its set-up's
// suggestion, and (when asked) how many pieces the whole list has. A page
// that could not be read whole has no pieces, only its fault.
struct PiecePage {
    JournalFault fault;
    std::vector<Piece> pieces;
    std::vector<QString> usage;  // in the order of `pieces`
    int count = 0;
    bool last = false;  // no older pieces
};
constexpr int kPiecePage = 256;
PiecePage readPiecePage(Journal& journal, const std::optional<SetupKey>& setup, qint64 beforeId, bool withCount);

class PieceTable : public QAbstractTableModel {
public:
    explicit PieceTable(QObject* parent = nullptr);

    // The first page, replacing every row; and a further page after the rows.
    void show(const PiecePage& page);
    void append(const PiecePage& page);
    void clear();
    // Asked for when the grid wants the rows after the last one; show() or
    // append() follows.
    void onFetch(std::function<void(qint64 beforeId)> fetch) { fetch_ = std::move(fetch); }

    int rowCount(const QModelIndex& parent = {}) const override;  // rows read so far
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The operator corrects a piece's setting, grade, section, wall or lot
    // in its cell; the corrected piece goes to `onEdit`, which writes it.
    // A text a cell cannot take is refused and the cell keeps its value.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    void onEdit(std::function<void(const Piece&)> edit) { edit_ = std::move(edit); }
    static bool isEditable(int column);
    // The piece with the text typed in a column; nothing when the column
    // cannot take it.
    static std::optional<Piece> corrected(const Piece& piece, int column, const QString& typed);
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    const Piece& piece(int row) const { return pieces_[size_t(row)]; }

    // The column titles and a piece's cells as text under `locale`. For a
    // file, dates are written in full and numbers to their last digit.
    static QStringList titles();
    // The columns that tell set-ups apart: material, centre distance, rolls, grade.
    static std::vector<int> setupColumns() { return {1, 2, 3, 4}; }
    static QStringList cells(const Piece& piece, const QString& usage, bool forFile, const QLocale& locale = QLocale());

private:
    std::vector<Piece> pieces_;
    std::vector<QString> usage_;
    mutable std::vector<QStringList> shown_;  // each row's cells, once they were asked for
    bool last_ = true;
    bool fetching_ = false;
    std::function<void(qint64)> fetch_;
    std::function<void(const Piece&)> edit_;
};

// Writes the pieces of one set-up (or of all) into a CSV file for a
// spreadsheet: UTF-8 with a byte-order mark, fields separated by ";" where
// the decimal separator is a comma and by "," otherwise, a text cell that a
// spreadsheet could take for a formula written as plain text. The pieces are
// read in one read of the journal, and the file written whole or not at all
// (core/files.h, WholeFile): a list that cannot be read whole, or a write
// that fails, leaves an older file untouched. Returns why it could not be
// written, in the operator's words; empty when it was. `rows` receives how
// many pieces were written.
QString exportPieces(Journal& journal, const std::optional<SetupKey>& setup, const QString& path,
                     const QLocale& locale = QLocale(), int* rows = nullptr);

// Edits the list's cells: the section is chosen from its list.
class PieceDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};
