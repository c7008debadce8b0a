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
// that failed), it is saved as a new record. It is written only to the record
// it was typed over as that record was read: when another program has
// deleted or changed it meanwhile, what the fields show is saved as a new
// record, and the operator is told. A text that is not a number is
// not stored. A save the file refuses keeps the typed text pending and is
// reported once per cause; a row change is then taken back.
#pragma once

#include "jet/jetimport.h"

#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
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
    // What the import of a Microsoft Access file under the store's name said
    // as the store opened (its message is then the error or the notice);
    // nothing when there was no such file.
    const std::optional<jet::ImportResult>& importResult() const { return import_; }
    // Imports the records that can be read from a damaged Access file, when
    // its import offered them, and lists them; importResult() then tells how
    // it went. Fails the step when there was no such offer.
    void importReadable();

    // Receives the message, in the operator's words, when the file refuses a
    // save, an add or a delete: once per cause and store.
    void onRefusal(std::function<void(const QString& message)> report) { report_ = std::move(report); }

    // Each fails the step when it cannot be done (no open store, no current
    // record, the file refuses it).
    void update();         // saves the current record's pending changes
    void addNew();         // appends an empty record, which becomes current
    void deleteCurrent();  // deletes the current record from the file at once

    // When another part of the program has written the file (the workshop's
    // sync; storereread.cpp): the list is read again and the current record
    // stays current. When the operator has typed into it and the file now
    // holds other values for it, the record keeps the values it was read
    // with, so that what was typed is never saved silently over values the
    // operator has not seen, and the answer says what was typed and what the
    // file holds.
    struct Overtaken {
        QStringList columns;
        QStringList typed;    // the bound fields' texts
        QVariantList inFile;  // the record's values in the file
    };
    std::optional<Overtaken> reread();
    // The operator's answer: what was typed is saved over what the file now
    // holds, or dropped for it. Each fails the step without a current record.
    void keepTyped();
    void dropTyped();

private:
    struct Bound {
        Field* field;
        QString column;
        int index = -1;  // column of the table
        bool pending = false;
    };
    enum class Change { Edit, Add, Delete };

    // Opens the file (importing an Access file) and lists it in the grid, its
    // first record current; sets error() when it cannot be used.
    void list(jet::Damaged damaged);
    QString open(jet::Damaged damaged);
    void currentRowChanged(const QModelIndex& current, const QModelIndex& previous);
    int currentRow() const;
    void setCurrentRow(int row);  // -1: no current record; the fields stay as they are
    std::vector<std::pair<int, double>> numbers(bool typedOnly);
    void save(int row, bool makeCurrent);
    void showRow(int row);
    bool eventFilter(QObject* watched, QEvent* event) override;
    template <class Action>
    void attempt(Change change, Action&& action);

    QString connection_;
    QString path_;
    QString tableName_;  // as the program names it
    QString named_;      // the file, as the operator reads its name
    QString error_;
    QString notice_;
    std::optional<jet::ImportResult> import_;
    QTableView* grid_;
    std::vector<Bound> bound_;
    std::unique_ptr<RecordTable> table_;
    bool following_ = true;    // the bound fields follow the grid's current row
    bool recordLost_ = false;  // the last save found its record changed or deleted by another program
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
