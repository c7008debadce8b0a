#include "recordstore.h"

#include "core/steps.h"
#include "jet/jetimport.h"
#include "recordtable.h"
#include "shell/form.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>

namespace {

// A store locked by another program is waited for this long, no longer, so
// that the dialog still opens at once.
const QString kOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000");
const QString kReadOnly = QStringLiteral("QSQLITE_OPEN_READONLY");

// The reason an SQLite error gives, in the operator's words.
QString reasonOf(const QSqlError& error)
{
    switch (error.nativeErrorCode().toInt() & 0xff) {
    case 5:  // busy
    case 6:  // locked
        return QStringLiteral("il file è bloccato da un altro programma");
    case 11:  // corrupt
    case 26:  // not a database
        return QStringLiteral("il file non è un archivio valido");
    default:
        return QStringLiteral("il file non può essere letto");
    }
}

// Whether an existing file holds the table and the columns the dialog needs,
// found out by reading only. Returns the reason it cannot be used, or nothing;
// sets the table's name as the file spells it.
QString check(const QSqlDatabase& db, QString& table, const QStringList& columns)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE")))
        return reasonOf(query.lastError());
    query.addBindValue(table);
    if (!query.exec())
        return reasonOf(query.lastError());
    if (!query.next())
        return QStringLiteral("manca la tabella \"%1\"").arg(table);
    table = query.value(0).toString();
    const QSqlRecord record = db.record(table);
    for (const QString& column : columns)
        if (record.indexOf(column) < 0)
            return QStringLiteral("nella tabella \"%1\" manca il campo \"%2\"").arg(table, column);
    // The first row must be readable through its rowid, as the grid reads it.
    if (!query.exec(QStringLiteral("SELECT rowid, * FROM %1 LIMIT 1")
                        .arg(db.driver()->escapeIdentifier(table, QSqlDriver::TableName))))
        return reasonOf(query.lastError());
    return {};
}

}  // namespace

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

    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setTabKeyNavigation(false);
    grid_->verticalHeader()->hide();
    // Compact rows, as a list of records reads best.
    const int rowHeight = grid_->fontMetrics().height() + 4;
    grid_->verticalHeader()->setMinimumSectionSize(rowHeight);
    grid_->verticalHeader()->setDefaultSectionSize(rowHeight);

    const QString path = QDir::current().absoluteFilePath(QString::fromUtf8(file));
    error_ = open(path, QString::fromUtf8(table));
    if (!table_)
        return;
    grid_->setModel(table_.get());
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &RecordStore::currentRowChanged);
    if (table_->rowCount() > 0)
        grid_->selectionModel()->setCurrentIndex(table_->index(0, 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QString RecordStore::open(const QString& path, const QString& wanted)
{
    QStringList columns;
    for (const Bound& b : bound_)
        columns << b.column;
    QString table = wanted;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(path);
    const QString named = QDir::toNativeSeparators(path);

    if (!QFileInfo::exists(path)) {
        // A first start in this folder: the store begins with its empty table.
        db.setConnectOptions(kOptions);
        QStringList definitions;
        for (const QString& c : columns)
            definitions << db.driver()->escapeIdentifier(c, QSqlDriver::FieldName) + QStringLiteral(" REAL");
        QSqlQuery create(db);
        if (!db.open()
            || !create.exec(QStringLiteral("CREATE TABLE %1 (%2)")
                                .arg(db.driver()->escapeIdentifier(table, QSqlDriver::TableName),
                                     definitions.join(QStringLiteral(", ")))))
            return QStringLiteral("Impossibile creare l'archivio \"%1\" nella cartella di lavoro.\n"
                                  "L'elenco resta vuoto.")
                .arg(named);
    } else {
        // A store kept by Microsoft Access becomes an SQLite store first; one
        // that cannot be imported is left as it is.
        QFile head(path);
        if (head.open(QIODevice::ReadOnly) && jet::engineOf(head.read(0x15))) {
            head.close();
            const jet::ImportResult imported = jet::importStore(path, table, columns, jet::readerProgram());
            if (!imported.imported)
                return imported.message;
            notice_ = imported.message;
        }
        // A file that is there is first only read: one that cannot be used
        // is left exactly as it is.
        db.setConnectOptions(kOptions + QLatin1Char(';') + kReadOnly);
        QString reason = db.open() ? check(db, table, columns) : reasonOf(db.lastError());
        db.close();
        if (reason.isEmpty()) {
            db.setConnectOptions(kOptions);
            if (!db.open())
                reason = reasonOf(db.lastError());
        }
        if (!reason.isEmpty())
            return QStringLiteral("Impossibile usare l'archivio \"%1\": %2.\n"
                                  "L'elenco resta vuoto e il file non viene modificato.")
                .arg(named, reason);
    }

    QStringList all;
    const QSqlRecord record = db.record(table);
    for (int i = 0; i < record.count(); ++i)
        all << record.fieldName(i);
    table_ = std::make_unique<RecordTable>(connection_, table, all);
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
    grid_->setModel(nullptr);
    table_.reset();
    QSqlDatabase::database(connection_, false).close();
    QSqlDatabase::removeDatabase(connection_);
}

int RecordStore::currentRow() const
{
    const QItemSelectionModel* selection = grid_->selectionModel();
    return selection && selection->currentIndex().isValid() ? selection->currentIndex().row() : -1;
}

void RecordStore::currentRowChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (!following_)
        return;
    Steps step;
    if (previous.isValid())
        step([&] { save(previous.row()); });
    step([&] { showRow(current.row()); });
}

void RecordStore::save(int row)
{
    std::vector<std::pair<int, double>> values;
    for (Bound& b : bound_) {
        if (!b.pending)
            continue;
        b.pending = false;
        // A text that is not a number is not stored: the record keeps its value.
        Steps step;
        step([&] { values.emplace_back(b.index, readNumber(b.field->text()).value()); });
    }
    if (!values.empty())
        table_->update(row, values);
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
    const int row = currentRow();
    if (!table_ || row < 0)
        failStep();
    save(row);
}

void RecordStore::addNew()
{
    if (!table_)
        failStep();
    const QModelIndex added = table_->index(table_->append(), 0);
    grid_->selectionModel()->setCurrentIndex(added, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid_->scrollTo(added);
}

void RecordStore::deleteCurrent()
{
    const int row = currentRow();
    if (!table_ || row < 0)
        failStep();
    {
        // The deleted record's pending changes go with it.
        QScopedValueRollback<bool> quiet(following_, false);
        table_->remove(row);
        for (Bound& b : bound_)
            b.pending = false;
        if (currentRow() >= 0)
            grid_->selectionModel()->select(grid_->selectionModel()->currentIndex(),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // The bound fields follow whichever row the grid now holds as current.
    if (currentRow() >= 0)
        showRow(currentRow());
}
