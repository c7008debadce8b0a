// Helpers for the set-up dialog tests: a temporary working folder, store
// files written and read behind the program's back, and the dialog's grid
// driven with mouse and keyboard.
#pragma once

#include "support/testkit.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>

namespace storekit {

using testkit::WorkingFolder;

// Each store test case: the program started in a fresh working folder, with
// any warning about a control, a layout, a fixture or SQL failing the case;
// and afterwards the program ended and the folder removed.
inline void startInFreshFolder(std::unique_ptr<WorkingFolder>& folder, std::unique_ptr<Shell>& app)
{
    testkit::useItalianNumbers();
    QTest::failOnWarning(QRegularExpression(QStringLiteral("no control|layout:|no window|fixture:|QSql")));
    folder = std::make_unique<WorkingFolder>();
    app = testkit::startProgram();
}

inline void endAndRemoveFolder(std::unique_ptr<WorkingFolder>& folder, std::unique_ptr<Shell>& app)
{
    app.reset();
    testkit::settle();
    folder.reset();
}

// Runs statements on a store file through a connection of the test's own.
inline bool execute(const QString& file, const QStringList& statements)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(QDir::current().absoluteFilePath(file));
        ok = db.open();
        for (const QString& s : statements) {
            QSqlQuery q(db);
            if (ok && !q.exec(s)) {
                qWarning("fixture: %s: %s", qPrintable(s), qPrintable(q.lastError().text()));
                ok = false;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    return ok;
}

// The rows a query gives on a store file, each as its list of values.
inline QList<QVariantList> rows(const QString& file, const QString& select)
{
    QList<QVariantList> result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(QDir::current().absoluteFilePath(file));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            if (!q.exec(select))
                qWarning("fixture: %s: %s", qPrintable(select), qPrintable(q.lastError().text()));
            while (q.next()) {
                QVariantList row;
                for (int i = 0; i < q.record().count(); ++i)
                    row << q.value(i);
                result << row;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    return result;
}

// One column of a store table, top to bottom.
inline QVariantList column(const QString& file, const QString& select)
{
    QVariantList values;
    for (const QVariantList& row : rows(file, select))
        values << row.value(0);
    return values;
}

inline QByteArray bytes(const QString& file)
{
    QFile f(QDir::current().absoluteFilePath(file));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

inline QTableView* grid(const QString& dialog)
{
    return testkit::control<QTableView>(dialog, QStringLiteral("DataGrid1"));
}

inline int gridRows(const QString& dialog)
{
    QTableView* g = grid(dialog);
    return g && g->model() ? g->model()->rowCount() : 0;
}

inline QString cell(const QString& dialog, int row, int column)
{
    QTableView* g = grid(dialog);
    return g && g->model() ? g->model()->index(row, column).data().toString() : QStringLiteral("<no grid>");
}

inline QStringList headings(const QString& dialog)
{
    QStringList names;
    QTableView* g = grid(dialog);
    for (int c = 0; g && g->model() && c < g->model()->columnCount(); ++c)
        names << g->model()->headerData(c, Qt::Horizontal).toString();
    return names;
}

// Clicks a row of the dialog's grid.
inline void chooseRow(const QString& dialog, int row)
{
    QTableView* g = grid(dialog);
    const QModelIndex index = g->model()->index(row, 0);
    g->scrollTo(index);
    g->window()->activateWindow();
    (void)QTest::qWaitForWindowActive(g->window(), 1000);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(index).center());
}

inline int currentRow(const QString& dialog)
{
    QTableView* g = grid(dialog);
    return g && g->selectionModel() ? g->selectionModel()->currentIndex().row() : -1;
}

// The message shown about a store that cannot be used, if any.
inline QString storeMessage()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box->text();
    return {};
}

}  // namespace storekit
