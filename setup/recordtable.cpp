#include "recordtable.h"

#include "core/numbers.h"
#include "storage/sqlitefile.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <limits>

QString cutForDisplay(const QString& text)
{
    return text.size() <= kShownCharacters ? text : text.left(kShownCharacters) + QChar(0x2026);
}

// Runs one statement with its values bound as parameters; a statement the
// file refuses fails the step.
QSqlQuery RecordTable::run(const QString& statement, const QVariantList& values)
{
    lastError_ = {};
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.setForwardOnly(true);
    if (!query.prepare(statement)) {
        lastError_ = query.lastError();
        failStep();
    }
    for (const QVariant& v : values)
        query.addBindValue(v);
    if (!query.exec()) {
        lastError_ = query.lastError();
        failStep();
    }
    return query;
}

QString showValue(const QVariant& value)
{
    if (value.isNull())
        return {};
    if (isNumber(value)) {
        try {
            return showNumber(Real(value.toDouble()));
        } catch (const StepFailure&) {
            // an infinity stored by another program: shown as the file holds it
        }
    }
    return cutForDisplay(value.toString());
}

RecordTable::RecordTable(const QString& connection, const QString& table, const QStringList& columns, QObject* parent)
    : QAbstractTableModel(parent), connection_(connection), columns_(columns),
      nextRowid_(std::numeric_limits<qint64>::min()), untilRowid_(std::numeric_limits<qint64>::max())
{
    table_ = sqlName(table);
    fetchMore({});
}

// Every column; a text or blob only as far as a cell shows it, so that a
// huge one is neither read whole nor laid out.
QStringList RecordTable::columnReads() const
{
    QStringList read;
    for (const QString& c : columns_)
        read << QStringLiteral("CASE WHEN typeof(%1) IN ('text', 'blob') THEN substr(%1, 1, %2) ELSE %1 END")
                    .arg(sqlName(c))
                    .arg(kShownCharacters + 1);
    return read;
}

QString RecordTable::columnList() const { return columnReads().join(QStringLiteral(", ")); }

int RecordTable::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(records_.size()); }

int RecordTable::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

QVariant RecordTable::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const QVariant& v = records_[std::size_t(index.row())].values[index.column()];
    if (role == Qt::DisplayRole)
        return showValue(v);
    if (role == Qt::TextAlignmentRole && isNumber(v))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant RecordTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns_.size())
        return cutForDisplay(columns_[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool RecordTable::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && !exhausted_; }

void RecordTable::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || exhausted_)
        return;
    std::vector<Record> page;
    try {
        QSqlQuery query = run(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid >= ? AND rowid <= ? "
                                             "ORDER BY rowid LIMIT %3")
                                  .arg(columnList(), table_)
                                  .arg(kPage),
                              {nextRowid_, untilRowid_});
        while (query.next()) {
            Record r{query.value(0).toLongLong(), {}};
            for (int c = 0; c < columns_.size(); ++c)
                r.values << query.value(c + 1);
            page.push_back(std::move(r));
        }
    } catch (const StepFailure&) {
        exhausted_ = true;  // a file that cannot be read further shows what it gave
        return;
    }
    if (page.size() < std::size_t(kPage) || page.back().rowid == untilRowid_)
        exhausted_ = true;
    else
        nextRowid_ = page.back().rowid + 1;
    if (page.empty())
        return;
    beginInsertRows({}, fetched_, fetched_ + int(page.size()) - 1);
    records_.insert(records_.begin() + fetched_, std::make_move_iterator(page.begin()),
                    std::make_move_iterator(page.end()));
    fetched_ += int(page.size());
    endInsertRows();
}

int RecordTable::columnOf(const QString& name) const
{
    for (int c = 0; c < columns_.size(); ++c)
        if (columns_[c].compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

QVariant RecordTable::value(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        failStep();
    return records_[std::size_t(row)].values[column];
}

RecordTable::Record RecordTable::read(qint64 rowid)
{
    QSqlQuery query = run(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(columnList(), table_), {rowid});
    if (!query.next()) {
        lastError_ = query.lastError();  // none when there is no such record
        failStep();
    }
    Record r{rowid, {}};
    for (int c = 0; c < columns_.size(); ++c)
        r.values << query.value(c);
    return r;
}

// Runs an UPDATE or DELETE statement, ending in a WHERE clause still to be
// completed, on the record of this row alone, and only while the file holds
// it as it was read: the same rowid and every value the same, read the same
// way. When it does not, nothing is written and the row is brought up to
// date. This is the one place where a change meets another program's.
RecordTable::Outcome RecordTable::write(int row, const QString& statement, QVariantList values)
{
    const Record& record = records_[std::size_t(row)];
    QStringList same{QStringLiteral("rowid = ?")};
    values << record.rowid;
    const QStringList reads = columnReads();
    for (int c = 0; c < reads.size(); ++c) {
        same << QStringLiteral("(%1) IS ?").arg(reads[c]);
        values << record.values[c];
    }
    const QSqlQuery query = run(statement + same.join(QStringLiteral(" AND ")), values);
    if (query.numRowsAffected() > 0)
        return Outcome::Written;
    try {
        const Record now = read(record.rowid);
        records_[std::size_t(row)] = now;
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        return Outcome::Changed;
    } catch (const StepFailure&) {
        if (lastError_.type() != QSqlError::NoError)
            throw;  // the file could not be read: nothing is known of the record
    }
    takeOut(row);
    return Outcome::Gone;
}

RecordTable::Outcome RecordTable::update(int row, const std::vector<std::pair<int, double>>& values)
{
    if (row < 0 || row >= rowCount() || values.empty())
        failStep();
    QStringList assignments;
    QVariantList bound;
    for (const auto& [column, v] : values) {
        assignments << sqlName(columns_.at(column)) + QStringLiteral(" = ?");
        bound << v;
    }
    const Outcome outcome = write(
        row, QStringLiteral("UPDATE %1 SET %2 WHERE ").arg(table_, assignments.join(QStringLiteral(", "))), bound);
    if (outcome == Outcome::Written) {
        // The grid shows what the file now holds.
        Record& record = records_[std::size_t(row)];
        record = read(record.rowid);
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
    return outcome;
}

int RecordTable::append(const std::vector<std::pair<int, double>>& values)
{
    QStringList names;
    QStringList marks;
    QVariantList bound;
    for (const auto& [column, v] : values) {
        names << sqlName(columns_.at(column));
        marks << QStringLiteral("?");
        bound << v;
    }
    const QSqlQuery query =
        values.empty() ? run(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table_), {})
                       : run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(table_, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                             bound);
    const qint64 rowid = query.lastInsertId().toLongLong();
    // Rows still to be read lie before the new one: reading stops short of it.
    if (!exhausted_ && untilRowid_ == std::numeric_limits<qint64>::max())
        untilRowid_ = rowid - 1;
    Record record = read(rowid);
    const int row = rowCount();
    beginInsertRows({}, row, row);
    records_.push_back(std::move(record));
    endInsertRows();
    return row;
}

RecordTable::Outcome RecordTable::remove(int row)
{
    if (row < 0 || row >= rowCount())
        failStep();
    const Outcome outcome = write(row, QStringLiteral("DELETE FROM %1 WHERE ").arg(table_), {});
    if (outcome == Outcome::Written)
        takeOut(row);
    return outcome;
}

// The row leaves the list; the file no longer holds its record.
void RecordTable::takeOut(int row)
{
    beginRemoveRows({}, row, row);
    records_.erase(records_.begin() + row);
    if (row < fetched_)
        --fetched_;
    endRemoveRows();
}
