// A dialog's record store: one table of an SQLite file in the working folder,
// listed in the dialog's grid, its current row shown in the bound value fields.
//
// The file is opened when the store is made and closed when it is discarded.
// A missing file is made with its empty table, whole or not at all; an empty
// file, or an SQLite file without any table, gets its table. A file that
// SQLite left with an unfinished save is first brought back to its last
// committed state by SQLite itself. Any other file that cannot be used is
// only ever read: the store then stays empty and says why in error(). A file
// this user may only read is listed, and notice() says so.
//
// What the operator types into a bound field is pending until it is saved:
// by update(), when another row becomes current, or when the store is
// discarded. Typed without a current record (an empty store, or after an add
// that failed), it is saved as a new record. A text that is not a number is
// not stored. A save the file refuses keeps the typed text pending and is
// reported once per cause; a row change is then taken back.
#pragma once

#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class Field;
class QModelIndex;
class QTableView;
class QWidget;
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
    // What the operator should know about a store that is open; empty if nothing.
    QString notice() const { return notice_; }

    // Receives the message, in the operator's words, when the file refuses a
    // save, an add or a delete: once per cause and store.
    void onRefusal(std::function<void(const QString& message)> report) { report_ = std::move(report); }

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
    enum class Change { Edit, Add, Delete };

    QString open(const QString& path, const QString& table);
    void currentRowChanged(const QModelIndex& current, const QModelIndex& previous);
    int currentRow() const;
    void setCurrentRow(int row);  // -1: no current record; the fields stay as they are
    void save(int row, bool makeCurrent);
    void showRow(int row);
    bool eventFilter(QObject* watched, QEvent* event) override;
    template <class Action>
    void attempt(Change change, Action&& action);

    QString connection_;
    QString named_;  // the file, as the operator reads its name
    QString error_;
    QString notice_;
    QTableView* grid_;
    std::vector<Bound> bound_;
    std::unique_ptr<RecordTable> table_;
    bool following_ = true;  // the bound fields follow the grid's current row
    std::function<void(const QString&)> report_;
    QSet<QString> told_;  // causes already reported
};

// What a first store dialog of the process would do, done beforehand in
// steps, none of which touches the working folder:

// Loads the database driver and starts SQLite, over a database in memory.
void prepareStoreDriver();

// Makes a store of the table and columns with thirty records under `path`
// (a temporary folder of the caller's), to rehearse a first store on; false
// when it could not be made.
bool makeRehearsalStore(const QString& path, const char* table, const QStringList& columns);

// A rehearsal store listed in the grid of a window that is never shown:
// the first reading a store dialog would otherwise do as it opens. Drawing
// the window off screen then does its first painting.
std::unique_ptr<RecordStore> rehearseStore(QTableView* grid, const QString& path, const char* table,
                                           const std::vector<RecordStore::Binding>& bindings);

// Draws every letter, digit and sign a grid may show in the fonts of its
// cells and headers into a picture of the format, so that their glyphs
// for pictures of that kind are made now.
void prepareGridGlyphs(const QTableView* grid, QImage::Format format);
