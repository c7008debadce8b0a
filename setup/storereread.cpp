// A record store whose file another part of the program has written: the
// list read again, the current record kept, and what the operator typed
// never saved over values the operator has not seen.
#include "core/steps.h"
#include "recordstore.h"
#include "recordtable.h"
#include "shell/form.h"

#include <QScopedValueRollback>
#include <QTableView>
#include <algorithm>
#include <limits>

qint64 RecordTable::rowidAt(int row) const
{
    return row >= 0 && row < rowCount() ? records_[std::size_t(row)].rowid : -1;
}

int RecordTable::rowOf(qint64 rowid) const
{
    for (std::size_t r = 0; r < records_.size(); ++r)
        if (records_[r].rowid == rowid)
            return int(r);
    return -1;
}

void RecordTable::reread()
{
    const int listedRows = rowCount();
    beginResetModel();
    records_.clear();
    fetched_ = 0;
    nextRowid_ = std::numeric_limits<qint64>::min();
    untilRowid_ = std::numeric_limits<qint64>::max();
    exhausted_ = false;
    endResetModel();
    do
        fetchMore({});
    while (rowCount() < listedRows && canFetchMore({}));
}

void RecordTable::refresh(int row)
{
    if (row < 0 || row >= rowCount())
        failStep();
    Record& record = records_[std::size_t(row)];
    record = read(record.rowid);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

QVariantList RecordTable::listed(int row) const
{
    return row >= 0 && row < rowCount() ? records_[std::size_t(row)].values : QVariantList();
}

void RecordTable::setListed(int row, const QVariantList& values)
{
    if (row < 0 || row >= rowCount() || values.size() != columnCount())
        failStep();
    records_[std::size_t(row)].values = values;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

std::optional<RecordStore::Overtaken> RecordStore::reread()
{
    if (!table_)
        return std::nullopt;
    const int row = currentRow();
    const qint64 rowid = table_->rowidAt(row);
    const bool typed = std::any_of(bound_.begin(), bound_.end(), [](const Bound& b) { return b.pending; });
    const QVariantList asRead = table_->listed(row);
    QScopedValueRollback<bool> quiet(following_, false);
    table_->reread();
    // A record gone from the file is no longer current: what was typed into
    // it is saved as a new record. A list that had no current record, and
    // nothing typed, starts at its first row, as when the dialog opens.
    int now = rowid >= 0 ? table_->rowOf(rowid) : -1;
    if (row < 0 && !typed && table_->rowCount() > 0)
        now = 0;
    setCurrentRow(now);
    if (now < 0)
        return std::nullopt;
    if (!typed) {
        showRow(now);
        return std::nullopt;
    }
    const QVariantList inFile = table_->listed(now);
    if (inFile == asRead)
        return std::nullopt;
    table_->setListed(now, asRead);
    Overtaken overtaken;
    for (const Bound& b : bound_) {
        overtaken.columns << b.column;
        overtaken.typed << b.field->text();
        overtaken.inFile << inFile.value(b.index);
    }
    return overtaken;
}

void RecordStore::keepTyped()
{
    const int row = currentRow();
    if (!table_ || row < 0)
        failStep();
    table_->refresh(row);
    update();
}

void RecordStore::dropTyped()
{
    const int row = currentRow();
    if (!table_ || row < 0)
        failStep();
    table_->refresh(row);
    showRow(row);
}
