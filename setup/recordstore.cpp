#include "recordstore.h"

#include "core/files.h"
#include "core/steps.h"
#include "jet/jetimport.h"
#include "recordtable.h"
#include "shell/form.h"
#include "storage/storefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

namespace {

const QString kOptions = storeConnectOptions();
const QString kReadOnly = QStringLiteral("QSQLITE_OPEN_READONLY");

const QString kNotAStore = QStringLiteral("il file non è un archivio valido");

// The reason an SQLite error on the store's file gives, in the operator's
// words; otherwise is said when the error has none of its own.
QString reasonOf(const QSqlError& error, const QString& path,
                 const QString& otherwise = QStringLiteral("il file non può essere letto"))
{
    return sqliteReason(
        error, path, otherwise,
        QStringLiteral("un salvataggio interrotto non può essere annullato perché il file può essere solo letto"));
}

// The columns of a table, in the table's order.
QStringList columnsOf(const QSqlDatabase& db, const QString& table)
{
    QStringList names;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (query.exec(QStringLiteral("PRAGMA table_info(%1)").arg(sqlName(table))))
        while (query.next())
            names << query.value(1).toString();
    return names;
}

enum class Found { Usable, Bare, Unusable };

// Whether an open file holds the table and the columns the dialog needs, or
// no table at all, found out by reading only. Sets the table's name as the
// file spells it, or the reason the file cannot be used.
Found check(const QSqlDatabase& db, QString& table, const QStringList& columns, QString& reason)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"))) {
        reason = reasonOf(query.lastError(), db.databaseName());
        return Found::Unusable;
    }
    bool anyTable = false;
    bool found = false;
    while (query.next()) {
        anyTable = true;
        const QString name = query.value(0).toString();
        if (!found && name.compare(table, Qt::CaseInsensitive) == 0) {
            table = name;
            found = true;
        }
    }
    if (!anyTable)
        return Found::Bare;
    if (!found) {
        reason = QStringLiteral("manca la tabella \"%1\"").arg(table);
        return Found::Unusable;
    }
    const QStringList present = columnsOf(db, table);
    for (const QString& column : columns) {
        if (!present.contains(column, Qt::CaseInsensitive)) {
            reason = QStringLiteral("nella tabella \"%1\" manca il campo \"%2\"").arg(table, column);
            return Found::Unusable;
        }
    }
    // The rows must be readable through their rowid, as the grid reads them.
    if (!query.exec(QStringLiteral("SELECT rowid FROM %1 LIMIT 1").arg(sqlName(table)))) {
        reason = reasonOf(query.lastError(), db.databaseName());
        return Found::Unusable;
    }
    return Found::Usable;
}

}  // namespace

// The grid of a store: one row chosen at a time, not edited in place, compact rows.
static void setUpGrid(QTableView* grid)
{
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setTabKeyNavigation(false);
    grid->verticalHeader()->hide();
    const int rowHeight = grid->fontMetrics().height() + 4;
    grid->verticalHeader()->setMinimumSectionSize(rowHeight);
    grid->verticalHeader()->setDefaultSectionSize(rowHeight);
}

// Draws every letter, digit and sign a grid may show in the fonts of its
// cells and of its headers (bold over a selected row), so that the glyphs of
// the first store's names and numbers are made now, not as it opens. Glyphs
// are kept apart by the kind of picture they are drawn into (with or without
// transparency) and by where they fall between two pixels: each is drawn at
// each of a quarter-pixel's offsets, into a picture of the kind given.
void prepareGridGlyphs(const QTableView* grid, QImage::Format format)
{
    QString glyphs;
    for (char16_t c = 0x20; c < 0x7f; ++c)
        glyphs += QChar(c);
    glyphs += QStringLiteral("àèéìòùÀÈÉÌÒÙ°…");
    QFont bold = grid->horizontalHeader()->font();
    bold.setBold(true);
    const QFontMetrics widest(bold);
    QImage image(widest.horizontalAdvance(glyphs) + 8, 2 * widest.height(), format);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (const QFont& font : {grid->font(), grid->horizontalHeader()->font(), bold}) {
        painter.setFont(font);
        for (const qreal offset : {0.0, 0.25, 0.5, 0.75})
            painter.drawText(QPointF(offset, QFontMetrics(font).ascent()), glyphs);
    }
}

bool makeRehearsalStore(const QString& path, const char* table, const QStringList& columns)
{
    QStringList quoted;
    for (const QString& column : columns)
        quoted << sqlName(column);
    const QStringList values(columns.size(), QStringLiteral("-i / 8.0"));  // the same number in every column
    const QString name = QStringLiteral("velmora rehearsal");
    bool filled = false;
    {
        // Thirty records of numbers with decimals; nothing in it is worth a
        // wait for the disk.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        filled = db.open() && QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = OFF"))
                 && makeStoreTable(db, QString::fromUtf8(table), columns)
                 && QSqlQuery(db).exec(QStringLiteral("INSERT INTO %1 (%2) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                                      "SELECT i + 1 FROM n WHERE i < 30) SELECT %3 FROM n")
                                           .arg(sqlName(QString::fromUtf8(table)), quoted.join(QStringLiteral(", ")),
                                                values.join(QStringLiteral(", "))));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return filled;
}

std::unique_ptr<RecordStore> rehearseStore(QTableView* grid, const QString& path, const char* table,
                                           const std::vector<RecordStore::Binding>& bindings)
{
    return std::make_unique<RecordStore>(QFile::encodeName(path).constData(), table, grid, bindings);
}

void prepareStoreDriver()
{
    const QString name = QStringLiteral("velmora driver");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (db.open())
            QSqlQuery(db).exec(QStringLiteral("SELECT 1"));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

RecordStore::RecordStore(const char* file, const char* table, QTableView* grid, const std::vector<Binding>& bindings)
    : grid_(grid)
{
    static int opened = 0;
    connection_ = QStringLiteral("store %1 %2").arg(QString::fromUtf8(file)).arg(++opened);
    for (const Binding& b : bindings) {
        bound_.push_back({b.field, QString::fromUtf8(b.column)});
        // Only the operator's typing is an edit; texts the program shows are not.
        connect(b.field, &QLineEdit::textEdited, this, [this, i = bound_.size() - 1] { bound_[i].pending = true; });
    }

    setUpGrid(grid_);
    // What is typed while the grid has the focus goes to the current record.
    grid_->installEventFilter(this);

    path_ = QDir::current().absoluteFilePath(QString::fromUtf8(file));
    tableName_ = QString::fromUtf8(table);
    named_ = QDir::toNativeSeparators(path_);
    list(jet::Damaged::Refuse);
}

void RecordStore::list(jet::Damaged damaged)
{
    error_ = open(damaged);
    // A store imported and then found unusable is told as unusable.
    if (import_ && import_->imported && !error_.isEmpty())
        import_.reset();
    if (!table_)
        return;
    grid_->setModel(table_.get());
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &RecordStore::currentRowChanged);
    if (table_->rowCount() > 0)
        grid_->selectionModel()->setCurrentIndex(table_->index(0, 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void RecordStore::importReadable()
{
    if (table_ || !import_ || !import_->readableOffered)
        failStep();
    list(jet::Damaged::ImportReadable);
}

QString RecordStore::open(jet::Damaged damaged)
{
    const QString& path = path_;
    QStringList columns;
    for (const Bound& b : bound_)
        columns << b.column;
    QString table = tableName_;
    const auto unusable = [&](const QString& reason) {
        return QStringLiteral("Impossibile usare l'archivio \"%1\": %2.\n"
                              "L'elenco resta vuoto e il file non viene modificato.")
            .arg(named_, reason);
    };
    const QString cannotCreate = QStringLiteral("Impossibile creare l'archivio \"%1\" nella cartella di lavoro.\n"
                                                "L'elenco resta vuoto.")
                                     .arg(named_);

    removeLeftoverFiles(path);
    switch (classifyStoreFile(path)) {
    case StoreFileKind::Missing: {
        // A first start in this folder: the store begins with its empty table.
        const QString making = connection_ + QStringLiteral(" new");
        const bool made = createStoreFile(path, [&](const QString& temporary) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), making);
            db.setDatabaseName(temporary);
            const bool ok = db.open() && makeStoreTable(db, table, columns);
            db.close();
            return ok;
        });
        QSqlDatabase::removeDatabase(making);
        if (!made)
            return cannotCreate;
        break;
    }
    case StoreFileKind::Access: {
        // The operator's old list becomes an SQLite store first; one that
        // cannot be imported is left as it is.
        import_ = jet::importStore(path, table, columns, jet::readerProgram(), jet::kReaderWait, damaged);
        if (!import_->imported)
            return import_->message;
        notice_ = import_->message;
        break;
    }
    case StoreFileKind::Empty:  // a store still to be set up
    case StoreFileKind::Sqlite:
        break;
    case StoreFileKind::Foreign:
        return unusable(kNotAStore);
    case StoreFileKind::NotAFile:
        return unusable(QStringLiteral("non è un file ordinario e non può essere letto"));
    case StoreFileKind::Unreadable:
        return unusable(faultText(FileFault::PermissionDenied));
    }

    const bool writable = canWriteBeside(path);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(path);
    // A file that is there is only read until it proves usable, so that one
    // that is not is left exactly as it is. Only a save that SQLite left
    // unfinished needs a connection that may write from the start: SQLite
    // then rolls it back as it first reads, to the file's last committed state.
    bool mayWrite = writable && needsRecovery(path);
    db.setConnectOptions(mayWrite ? kOptions : kOptions + QLatin1Char(';') + kReadOnly);
    if (!db.open())
        return unusable(reasonOf(db.lastError(), path));
    QString reason;
    const Found found = check(db, table, columns, reason);
    if (found == Found::Unusable)
        return unusable(reason);
    if (writable && !mayWrite) {
        db.close();
        db.setConnectOptions(kOptions);
        if (!db.open())
            return unusable(reasonOf(db.lastError(), path));
        mayWrite = true;
    }
    if (found == Found::Bare) {
        // An empty file, or one of SQLite without any table: set up in place;
        // SQLite makes the table whole or not at all.
        if (!mayWrite || !makeStoreTable(db, table, columns))
            return cannotCreate;
    }
    if (!mayWrite) {
        notice_ =
            QStringLiteral("L'archivio \"%1\" può essere solo letto: le modifiche non verranno salvate.").arg(named_);
        const QString onlyRead = reasonFromFileSystem(path, true);
        told_.insert(onlyRead.isEmpty() ? faultText(FileFault::FileReadOnly) : onlyRead);
    }

    table_ = std::make_unique<RecordTable>(connection_, table, columnsOf(db, table));
    for (Bound& b : bound_)
        b.index = table_->columnOf(b.column);
    return {};
}

RecordStore::~RecordStore()
{
    // A change still pending is not lost when the dialog goes.
    Steps step;
    step([&] { update(); });
    following_ = false;
    grid_->removeEventFilter(this);
    grid_->setModel(nullptr);
    table_.reset();
    QSqlDatabase::database(connection_, false).close();
    QSqlDatabase::removeDatabase(connection_);
}

template <class Action>
void RecordStore::attempt(Change change, Action&& action)
{
    try {
        action();
    } catch (const StepFailure&) {
        const QSqlError error = table_ ? table_->lastError() : QSqlError();
        if (error.type() != QSqlError::NoError) {
            const QString reason = reasonOf(error, QSqlDatabase::database(connection_, false).databaseName(),
                                            QStringLiteral("il file ha rifiutato la modifica"));
            if (!told_.contains(reason) && report_) {
                told_.insert(reason);
                const QString what =
                    change == Change::Edit ? QStringLiteral("La modifica non è stata salvata nell'archivio \"%1\": %2.")
                    : change == Change::Add
                        ? QStringLiteral("Il nuovo record non è stato aggiunto all'archivio \"%1\": %2.")
                        : QStringLiteral("Il record non è stato eliminato dall'archivio \"%1\": %2.");
                report_(what.arg(named_, reason));
            }
        }
        throw;
    }
}

int RecordStore::currentRow() const
{
    const QItemSelectionModel* selection = grid_->selectionModel();
    return selection && selection->currentIndex().isValid() ? selection->currentIndex().row() : -1;
}

void RecordStore::setCurrentRow(int row)
{
    QItemSelectionModel* selection = grid_->selectionModel();
    if (!selection)
        return;
    QScopedValueRollback<bool> quiet(following_, false);
    if (row < 0) {
        // Through the grid itself, which then no longer makes its first row
        // current as it gains the focus.
        grid_->setCurrentIndex(QModelIndex());
        selection->clearSelection();
        return;
    }
    selection->setCurrentIndex(table_->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void RecordStore::currentRowChanged(const QModelIndex& /*current*/, const QModelIndex& previous)
{
    if (!following_)
        return;
    const QPersistentModelIndex left(previous);
    try {
        save(previous.isValid() ? previous.row() : -1, false);
    } catch (const StepFailure&) {
        // The record being edited stays current with what was typed (no
        // record, when it is no longer the one read); the view finishes its
        // own handling of the click or key first.
        const int back = left.isValid() && !recordLost_ ? left.row() : -1;
        QTimer::singleShot(0, this, [this, back] { setCurrentRow(back); });
        return;
    }
    Steps step;
    // The row chosen, wherever the list has moved it.
    step([&] { showRow(currentRow()); });
}

// The bound fields' texts that read as numbers, with their columns: those
// typed since the last save, or all of them. A typed text that is not a
// number is not stored: the record keeps its value.
std::vector<std::pair<int, double>> RecordStore::numbers(bool typedOnly)
{
    std::vector<std::pair<int, double>> values;
    for (Bound& b : bound_) {
        if (typedOnly && !b.pending)
            continue;
        Steps step;
        if (!step([&] { values.emplace_back(b.index, readNumber(b.field->text()).value()); }))
            b.pending = false;
    }
    return values;
}

// Saves what was typed into the bound fields: into the record of this row,
// or, with no row, as a new record, made current when asked. A record that
// another program has deleted or changed since it was read is left as that
// program left it: what the fields show is saved at once as a new record,
// and the operator is told.
void RecordStore::save(int row, bool makeCurrent)
{
    recordLost_ = false;
    std::vector<std::pair<int, double>> values = numbers(true);
    if (values.empty())
        return;
    if (row >= 0) {
        RecordTable::Outcome outcome = RecordTable::Outcome::Written;
        {
            // The list may lose the row; no other row becomes the one edited.
            QScopedValueRollback<bool> quiet(following_, false);
            attempt(Change::Edit, [&] { outcome = table_->update(row, values); });
        }
        if (outcome != RecordTable::Outcome::Written) {
            recordLost_ = true;
            if (makeCurrent)
                setCurrentRow(-1);  // what is typed from now on changes no record either
            values = numbers(false);
            row = -1;
        }
    }
    if (row < 0) {
        int added = -1;
        attempt(Change::Add, [&] { added = table_->append(values); });
        if (makeCurrent)
            setCurrentRow(added);
    }
    for (Bound& b : bound_)
        b.pending = false;
    if (recordLost_ && report_)
        report_(QStringLiteral("Archivio \"%1\": il record era stato eliminato o modificato da un altro programma: il "
                               "valore è stato salvato come nuovo record.")
                    .arg(named_));
}

void RecordStore::showRow(int row)
{
    for (Bound& b : bound_) {
        b.field->setText(showValue(table_->value(row, b.index)));
        b.pending = false;
    }
}

void RecordStore::update()
{
    if (!table_)
        failStep();
    const int row = currentRow();
    const bool typed = std::any_of(bound_.begin(), bound_.end(), [](const Bound& b) { return b.pending; });
    if (row < 0 && !typed)
        failStep();  // no record to save
    save(row, true);
}

void RecordStore::addNew()
{
    if (!table_)
        failStep();
    try {
        attempt(Change::Add, [&] {
            const QModelIndex added = table_->index(table_->append(), 0);
            grid_->selectionModel()->setCurrentIndex(added,
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            grid_->scrollTo(added);
        });
    } catch (const StepFailure&) {
        // No record is current now, so that what the operator types next
        // changes no other: it becomes a new record when it is saved. What
        // was typed and not yet saved stays in its field.
        setCurrentRow(-1);
        for (Bound& b : bound_)
            if (!b.pending)
                b.field->clear();
        throw;
    }
}

void RecordStore::deleteCurrent()
{
    const int row = currentRow();
    if (!table_ || row < 0)
        failStep();
    RecordTable::Outcome outcome = RecordTable::Outcome::Written;
    {
        // The deleted record's pending changes go with it.
        QScopedValueRollback<bool> quiet(following_, false);
        attempt(Change::Delete, [&] { outcome = table_->remove(row); });
        for (Bound& b : bound_)
            b.pending = false;
        if (currentRow() >= 0)
            grid_->selectionModel()->select(grid_->selectionModel()->currentIndex(),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // A record another program has changed since it was read stays, with
    // its new values; one it has deleted is gone all the same.
    if (outcome == RecordTable::Outcome::Changed && report_)
        report_(QStringLiteral("Il record non è stato eliminato dall'archivio \"%1\": era stato modificato da un altro "
                               "programma, e ora mostra i suoi nuovi valori.")
                    .arg(named_));
    // The bound fields follow whichever row the grid now holds as current.
    if (currentRow() >= 0)
        showRow(currentRow());
}

// Typing while the grid has the focus goes into the first value field, as
// though into the current record's cell: after "nuovo" the focus is on the
// grid and what the operator types is the new record's value.
bool RecordStore::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != grid_ || event->type() != QEvent::KeyPress || bound_.empty() || !table_)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool printable = !key->text().isEmpty() && key->text().at(0).isPrint()
                           && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!printable)
        return false;
    Field* field = bound_.front().field;
    field->setFocus(Qt::OtherFocusReason);
    QKeyEvent typed(QEvent::KeyPress, key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
    QCoreApplication::sendEvent(field, &typed);
    return true;
}
