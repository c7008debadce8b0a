#include "learn/pieceswindow.h"

#include "core/steps.h"
#include "learn/learning.h"
#include "learn/piecetable.h"
#include "shell/app.h"
#include "shell/form.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QTableView>

namespace {

const FormSettings kSettings{"frmpezzi", QStringLiteral("pezzi misurati"), 11520, 6240, QColor(128, 128, 255), 180,
                             840};

const std::vector<Control> kControls = {
    {Kind::Label, "lbelenco", "", 120, 120, 11280, 255, "bold"},
    {Kind::Grid, "gridpezzi", "", 120, 480, 11280, 4920, "tab=0"},
    {Kind::Button, "tutti", "tutti i pezzi", 120, 5640, 2175, 375, "bg=window tab=1"},
    {Kind::Button, "elimina", "elimina pezzo", 2400, 5640, 1575, 375, "bg=window tab=2", "",
     QStringLiteral("elimina dall'archivio il pezzo scelto nell'elenco")},
    {Kind::Button, "esporta", "esporta CSV", 4080, 5640, 1575, 375, "bg=window tab=3", "",
     QStringLiteral("salva l'elenco in un file per un foglio di calcolo")},
    {Kind::Button, "Command1", "OK", 10440, 5640, 855, 375, "bg=0,255,0 tab=4"},
};

class PiecesWindow : public Form {
public:
    explicit PiecesWindow(App& app) : Form(kSettings, kControls), app_(app)
    {
        QTableView* grid = this->grid("gridpezzi");
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setTabKeyNavigation(false);
        grid->setFocusPolicy(Qt::StrongFocus);
        grid->verticalHeader()->hide();
        const int rowHeight = grid->fontMetrics().height() + 4;
        grid->verticalHeader()->setMinimumSectionSize(rowHeight);
        grid->verticalHeader()->setDefaultSectionSize(rowHeight);
        const auto handle = [this](void (PiecesWindow::*handler)()) {
            return [this, handler] {
                Steps step;
                step([&] { (this->*handler)(); });
            };
        };
        connect(button("tutti"), &QPushButton::clicked, this, handle(&PiecesWindow::switchList));
        connect(button("elimina"), &QPushButton::clicked, this, handle(&PiecesWindow::deleteCurrent));
        connect(button("esporta"), &QPushButton::clicked, this, handle(&PiecesWindow::exportList));
        connect(button("Command1"), &QPushButton::clicked, this,
                [this] { app_.windows().close(QStringLiteral("frmpezzi")); });
        connect(&journalOf(app_), &Journal::changed, this, handle(&PiecesWindow::reload));
        reload();
    }

    // Lists the main window's set-up anew when it is not the one listed.
    void follow()
    {
        if (!all_ && !(currentSetup(app_) == setup_))
            reload();
    }

private:
    // "tutti i pezzi" and back to "solo questo attrezzaggio".
    void switchList()
    {
        all_ = !all_;
        Steps step;
        step([&] {
            button("tutti")->setText(all_ ? QStringLiteral("solo questo attrezzaggio")
                                          : QStringLiteral("tutti i pezzi"));
        });
        step([&] { reload(); });
    }

    // The list from the journal, the selection kept at its row.
    void reload()
    {
        QTableView* grid = this->grid("gridpezzi");
        const int row = grid->currentIndex().isValid() ? grid->currentIndex().row() : 0;
        setup_ = currentSetup(app_);
        const bool all = all_ || !setup_;
        auto* table = new PieceTable(journalOf(app_), all ? std::nullopt : setup_, this);
        QAbstractItemModel* old = grid->model();
        grid->setModel(table);
        delete old;
        // Widths from the titles and the widest number a cell usually shows,
        // not from reading every row.
        const QFontMetrics metrics(grid->font());
        const int number = metrics.horizontalAdvance(QStringLiteral("0000,00")) + 10;
        for (int c = 0; c < table->columnCount(); ++c)
            grid->setColumnWidth(
                c, std::max(number,
                            metrics.horizontalAdvance(table->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString())
                                + 10));
        grid->setColumnWidth(0, metrics.horizontalAdvance(QStringLiteral("00/00/00, 00:00")) + 16);
        // The set-up's own data stand in the heading when one set-up is listed.
        for (int c : PieceTable::setupColumns())
            grid->setColumnHidden(c, !all);
        const int count = journalOf(app_).count(all ? nullptr : &*setup_);
        QString heading =
            all ? QStringLiteral("Tutti i pezzi misurati: %1").arg(count)
                : QStringLiteral("Pezzi di questo attrezzaggio (materiale %1, interasse %2, rulli %3%4): %5")
                      .arg(app_.main().text("txtmat"), app_.main().text("txtmas"), app_.main().text("txtrolle"),
                           setup_->grade.isEmpty()
                               ? QString()
                               : QStringLiteral(", qualità %1").arg(app_.main().text("txtqualita").trimmed()))
                      .arg(count);
        setText("lbelenco", heading);
        if (table->rowCount() > 0)
            grid->setCurrentIndex(table->index(std::min(row, table->rowCount() - 1), 0));
    }

    PieceTable* table() const { return static_cast<PieceTable*>(grid("gridpezzi")->model()); }

    // "elimina pezzo": the chosen piece leaves the journal at once; the
    // suggestion on the main window follows.
    void deleteCurrent()
    {
        const QModelIndex current = grid("gridpezzi")->currentIndex();
        if (!current.isValid())
            return;
        const QString fault = journalOf(app_).remove(table()->piece(current.row()).id);
        if (!fault.isEmpty())
            tellJournalFault(this, QStringLiteral("Il pezzo non è stato eliminato dall'%1.").arg(fault));
    }

    // "esporta CSV": to a file the operator chooses.
    void exportList()
    {
        const QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("esporta i pezzi"), QStringLiteral("pezzi.csv"),
            QStringLiteral("file CSV (*.csv);;tutti i file (*)"), nullptr, QFileDialog::DontUseNativeDialog);
        if (path.isEmpty())
            return;
        const bool all = all_ || !setup_;
        QApplication::setOverrideCursor(Qt::WaitCursor);  // years of pieces take a few seconds
        const QString fault = exportPieces(journalOf(app_), all ? std::nullopt : setup_, path);
        QApplication::restoreOverrideCursor();
        if (!fault.isEmpty())
            tellJournalFault(this, fault);
    }

    App& app_;
    bool all_ = false;
    std::optional<SetupKey> setup_;
};

}  // namespace

void definePiecesWindow(App& app)
{
    app.windows().define(QStringLiteral("frmpezzi"), [&app] { return new PiecesWindow(app); });
}

void openPiecesWindow(App& app)
{
    Steps step;
    step([&] { app.windows().open(QStringLiteral("frmpezzi")); });
    step([&] { app.windows().get(QStringLiteral("frmpezzi"))->giveFocus("gridpezzi"); });
}

void followSetup(App& app)
{
    Steps step;
    if (app.windows().isOpen(QStringLiteral("frmpezzi")))
        step([&] { static_cast<PiecesWindow*>(app.windows().get(QStringLiteral("frmpezzi")))->follow(); });
}
