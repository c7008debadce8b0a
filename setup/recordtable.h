// The rows of one table of a record store, as a model for a grid.
//
// Rows are read in the table's own order (by rowid) a page at a time, as the
// grid scrolls, so a table of any length opens at once. Every column of the
// table is listed, headed by its name. A row is written back only to the
// record it was read from: its rowid, and every value as it was read. So
// changing or deleting one record never touches another that happens to hold
// the same values, nor one that another program has changed meanwhile or put
// under the rowid of a record it deleted. Texts are read only as far as a
// cell shows them.
#pragma once

#include <QAbstractTableModel>
#include <QSqlError>
#include <QStringList>
#include <QVariant>
#include <vector>

class QSqlQuery;

class RecordTable : public QAbstractTableModel {
public:
    // connection: an open database connection; table and columns as the
    // database names them. Reads the first page.
    RecordTable(const QString& connection, const QString& table, const QStringList& columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;  // rows read so far
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    int columnOf(const QString& name) const;  // -1 when the table has no such column
    QVariant value(int row, int column) const;

    // What became of a change to a record: written; or not written because
    // the file no longer holds the record as it was read, and the row then
    // shows what the file holds now (Changed) or is gone from the list (Gone).
    enum class Outcome { Written, Changed, Gone };

    // Each of these fails the step when the file refuses it; lastError()
    // then says why.
    Outcome update(int row, const std::vector<std::pair<int, double>>& values);
    // A new record at the end holding these values (empty without any);
    // returns its row.
    int append(const std::vector<std::pair<int, double>>& values = {});
    Outcome remove(int row);
    QSqlError lastError() const { return lastError_; }

    static constexpr int kPage = 256;

    // When another part of the program has written the file (storereread.cpp).
    qint64 rowidAt(int row) const;  // -1 for a row not listed
    int rowOf(qint64 rowid) const;  // -1 for a rowid not listed
    // Lists the file again from its first row, at least as many rows as were listed.
    void reread();
    // Reads one row again from the file; fails the step when it is gone.
    void refresh(int row);
    // What the list holds for a row, and setting it without writing the file.
    QVariantList listed(int row) const;
    void setListed(int row, const QVariantList& values);

private:
    struct Record {
        qint64 rowid;
        QVariantList values;
    };

    QStringList columnReads() const;
    QString columnList() const;
    Record read(qint64 rowid);
    Outcome write(int row, const QString& statement, QVariantList values);
    void takeOut(int row);
    QSqlQuery run(const QString& statement, const QVariantList& values);

    QString connection_;
    QString table_;  // escaped for statements
    QStringList columns_;
    std::vector<Record> records_;
    // The first fetched_ records were read from the file in rowid order;
    // records after them were appended in this session. Reading goes on
    // from nextRowid_ and stops at untilRowid_, before the first appended
    // record.
    int fetched_ = 0;
    qint64 nextRowid_;
    qint64 untilRowid_;
    bool exhausted_ = false;
    QSqlError lastError_;
};

// A stored value as a field or a cell shows it: numbers under the user's
// number format, anything else as it is but cut to kShownCharacters, nothing
// for an empty value.
QString showValue(const QVariant& value);
constexpr int kShownCharacters = 1000;
QString cutForDisplay(const QString& text);
