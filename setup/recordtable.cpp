#include "recordtable.h"

#include "core/numbers.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <limits>

namespace {

// Runs one statement with its values bound as parameters; a statement the
// file refuses fails the step.
QSqlQuery run(const QString& connection, const QString& statement, const QVariantList& values)
{
    QSqlQuery query(QSqlDatabase::database(connection, false));
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        failStep();
    for (const QVariant& v : values)
        query.addBindValue(v);
    if (!query.exec())
        failStep();
    return query;
}

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

}  // namespace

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
    return value.toString();
}

RecordTable::RecordTable(const QString& connection, const QString& table, const QStringList& columns, QObject* parent)
    : QAbstractTableModel(parent), connection_(connection), columns_(columns),
      nextRowid_(std::numeric_limits<qint64>::min()), untilRowid_(std::numeric_limits<qint64>::max())
{
    const QSqlDriver* driver = QSqlDatabase::database(connection_, false).driver();
    table_ = driver->escapeIdentifier(table, QSqlDriver::TableName);
    fetchMore({});
}

QString RecordTable::columnList() const
{
    const QSqlDriver* driver = QSqlDatabase::database(connection_, false).driver();
    QStringList escaped;
    for (const QString& c : columns_)
        escaped << driver->escapeIdentifier(c, QSqlDriver::FieldName);
    return escaped.join(QStringLiteral(", "));
}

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
        return columns_[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool RecordTable::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && !exhausted_; }

void RecordTable::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || exhausted_)
        return;
    std::vector<Record> page;
    try {
        QSqlQuery query = run(connection_,
                              QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid >= ? AND rowid <= ? "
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

RecordTable::Record RecordTable::read(qint64 rowid) const
{
    QSqlQuery query =
        run(connection_, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(columnList(), table_), {rowid});
    if (!query.next())
        failStep();
    Record r{rowid, {}};
    for (int c = 0; c < columns_.size(); ++c)
        r.values << query.value(c);
    return r;
}

void RecordTable::update(int row, const std::vector<std::pair<int, double>>& values)
{
    if (row < 0 || row >= rowCount() || values.empty())
        failStep();
    const QSqlDriver* driver = QSqlDatabase::database(connection_, false).driver();
    QStringList assignments;
    QVariantList bound;
    for (const auto& [column, v] : values) {
        assignments << driver->escapeIdentifier(columns_.at(column), QSqlDriver::FieldName) + QStringLiteral(" = ?");
        bound << v;
    }
    Record& record = records_[std::size_t(row)];
    bound << record.rowid;
    run(connection_,
        QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(table_, assignments.join(QStringLiteral(", "))), bound);
    // The grid shows what the file now holds.
    record = read(record.rowid);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int RecordTable::append()
{
    const QSqlQuery query = run(connection_, QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table_), {});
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

void RecordTable::remove(int row)
{
    if (row < 0 || row >= rowCount())
        failStep();
    run(connection_, QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(table_), {records_[std::size_t(row)].rowid});
    beginRemoveRows({}, row, row);
    records_.erase(records_.begin() + row);
    if (row < fetched_)
        --fetched_;
    endRemoveRows();
}
