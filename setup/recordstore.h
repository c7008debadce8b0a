// A dialog's record store: one table of an SQLite file in the working folder,
// listed in the dialog's grid, its current row shown in the bound value fields.
//
// The file is opened when the store is made and closed when it is discarded.
// A missing file is created with its empty table. A file that exists but
// cannot be used is only ever read: the store then stays empty and says why
// in error().
//
// What the operator types into a bound field is pending until it is saved:
// by update(), when another row becomes current, or when the store is
// discarded. A text that is not a number is not stored.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class Field;
class QModelIndex;
class QTableView;
class RecordTable;

class RecordStore : public QObject {
public:
    struct Binding {
        Field* field;
        const char* column;
    };

    // file: the store's file name in the working folder; table and the
    // bound columns are fixed names of the program.
    RecordStore(const char* file, const char* table, QTableView* grid, const std::vector<Binding>& bindings);
    ~RecordStore() override;

    // Why the store could not be used, in the operator's words; empty when it is open.
    QString error() const { return error_; }
    // What the operator should know about a store that opened, such as its
    // import from an old file; empty when there is nothing to say.
    QString notice() const { return notice_; }

    // Each fails the step when it cannot be done (no open store, no current
    // record, the file refuses it).
    void update();         // saves the current record's pending changes
    void addNew();         // appends an empty record, which becomes current
    void deleteCurrent();  // deletes the current record from the file at once

private:
    struct Bound {
        Field* field;
        QString column;
        int index = -1;  // column of the table
        bool pending = false;
    };

    QString open(const QString& path, const QString& table);
    void currentRowChanged(const QModelIndex& current, const QModelIndex& previous);
    int currentRow() const;
    void save(int row);
    void showRow(int row);

    QString connection_;
    QString error_;
    QString notice_;
    QTableView* grid_;
    std::vector<Bound> bound_;
    std::unique_ptr<RecordTable> table_;
    bool following_ = true;  // the bound fields follow the grid's current row
};
