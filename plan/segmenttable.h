// The grid of the plan's window, gridsegmenti: the part's segments in order
// along the bar, a row each. The part's own values are edited in their cells
// (kind, length, radius, one of angle, arc length, chord and rise, turn);
// the plan's columns show what computePlan gives for the row; the last
// column takes the reading measured on a bent arc.
#pragma once

#include "core/bendplan.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <functional>
#include <vector>

class SegmentTable : public QAbstractTableModel {
public:
    enum Column {
        Number,
        Kind,
        Length,
        Radius,
        Angle,
        ArcLength,
        Chord,
        Rise,
        TurnColumn,
        Bending,
        TurnOver,
        Setting,
        Source,
        Expected,
        StartMark,
        EndMark,
        Reading,
        Columns
    };

    explicit SegmentTable(QObject* parent = nullptr);

    // The part shown, with a reading (as typed; empty for none) for each
    // segment; and the plan of the part, whose columns follow.
    const Part& part() const { return part_; }
    const std::vector<QString>& readings() const { return readings_; }
    void setPart(const Part& part, std::vector<QString> readings = {});
    void setPlan(const BendPlan& plan);
    // The faces the part's radii are given on (setPlan follows).
    void setConventions(RadiusFace face, DrawnLine line)
    {
        part_.face = face;
        part_.line = line;
    }
    void insertSegment(int row, const Segment& segment);
    void removeSegment(int row);

    // Told after each edit of the part in a cell.
    void onEdited(std::function<void()> edited) { edited_ = std::move(edited); }
    // Why the cell cannot take the text, in the operator's words, with the
    // segment's number; empty when it can. A refusal is also told to
    // `onRefused`.
    QString refusal(const QModelIndex& index, const QString& text) const;
    void onRefused(std::function<void(int row, const QString& reason)> refused) { refused_ = std::move(refused); }
    // A reading typed for an arc: `check` says why it cannot be taken (empty
    // when it can); `take` records it, once it has been checked.
    void onReading(std::function<QString(int row, const QString& text)> check,
                   std::function<void(int row, const QString& text)> take)
    {
        readingCheck_ = std::move(check);
        readingTake_ = std::move(take);
    }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Whether the column's cells are chosen from a list (kind, turn).
    static bool isChoice(int column) { return column == Kind || column == TurnColumn; }
    static QStringList choices(int column);

private:
    QString shown(int row, int column) const;
    QString fieldRefusal(int row, int column, const QString& text) const;
    void apply(int row, int column, const QString& text);

    Part part_;
    BendPlan plan_;
    std::vector<QString> readings_;
    std::function<void()> edited_;
    std::function<void(int, const QString&)> refused_;
    std::function<QString(int, const QString&)> readingCheck_;
    std::function<void(int, const QString&)> readingTake_;
};

// Edits the grid's cells: kind and turn chosen from their lists, numbers in
// a field. Enter confirms a text the cell can take; a text it cannot take is
// refused with the reason and stays in the field to be corrected.
class SegmentDelegate : public QStyledItemDelegate {
public:
    SegmentDelegate(SegmentTable* table, QObject* parent);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* editor, QEvent* event) override;

private:
    SegmentTable* table_;
};
