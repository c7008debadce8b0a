#include "learn/pieceswindow.h"

#include "core/steps.h"
#include "learn/learning.h"
#include "learn/pieceschart.h"
#include "learn/piecetable.h"
#include "shell/form.h"
#include "shell/jobfields.h"
#include "shell/shell.h"
#include "storage/settings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>

namespace {

const FormSettings kSettings{"frmpezzi", QStringLiteral("pezzi misurati"), 11520, 9840, QColor(128, 128, 255), 180,
                             840};

const std::vector<Control> kControls = {
    {Kind::Label, "lbelenco", "", 120, 120, 11280, 255, "bold"},
    {Kind::Grid, "gridpezzi", "", 120, 480, 11280, 4920, "tab=0"},
    {Kind::Button, "tutti", "tutti i pezzi", 120, 5640, 2175, 375, "bg=window tab=1"},
    {Kind::Button, "elimina", "elimina pezzo", 2400, 5640, 1575, 375, "bg=window tab=2", "",
     QStringLiteral("elimina dall'archivio il pezzo scelto nell'elenco")},
    {Kind::Button, "esporta", "esporta CSV", 4080, 5640, 1575, 375, "bg=window tab=3", "",
     QStringLiteral("salva l'elenco in un file per un foglio di calcolo")},
    {Kind::Button, "recupera", "recupera pezzi leggibili", 5760, 5640, 2175, 375, "hidden bg=window tab=4", "",
     QStringLiteral("copia i pezzi ancora leggibili dell'archivio danneggiato in un nuovo archivio")},
    {Kind::Button, "annulla", "annulla eliminazione", 8040, 5640, 2175, 375, "bg=window tab=5", "",
     QStringLiteral("rimette nell'archivio l'ultimo pezzo eliminato")},
    {Kind::Button, "Command1", "OK", 10440, 5640, 855, 375, "bg=0,255,0 tab=6"},
    {Kind::Picture, "graficopezzi", "grafico del ritorno elastico", 120, 6120, 11280, 3600, "", "", "",
     QStringLiteral("ritorno elastico dei pezzi sul raggio raggiunto, con la curva appresa e la sua banda")},
};

// The setting that remembers the folder of the last export.
const QString kExportGroup = QStringLiteral("esportazione");
const QString kExportFolder = QStringLiteral("cartella");

ExportFileChooser& chooser()
{
    static ExportFileChooser chosen = [](QWidget* parent, const QString& proposed) {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("esporta i pezzi"), proposed,
                                            QStringLiteral("file CSV (*.csv);;tutti i file (*)"), nullptr,
                                            QFileDialog::DontUseNativeDialog);
    };
    return chosen;
}

// The folder an export is proposed in: the one last used while it is
// there, otherwise the user's documents.
QString exportFolder()
{
    const QString last = readSetting(kExportGroup, kExportFolder).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

struct Exported {
    QString fault;
    int rows = 0;
};

class PiecesWindow : public Form {
public:
    explicit PiecesWindow(Shell& shell) : Form(kSettings, kControls), shell_(shell)
    {
        QTableView* grid = this->grid("gridpezzi");
        // Setting, grade, section, wall and lot are corrected in their cells.
        makeEditableGrid(grid, true);
        table_ = new PieceTable(this);
        chart_ = new PiecesChart(shell_, *this);
        table_->onFetch([this](qint64 before) { fetchAfter(before); });
        table_->onEdit([this](const Piece& piece) { correct(piece); });
        grid->setModel(table_);
        grid->setItemDelegate(new PieceDelegate(grid));
        button("annulla")->setEnabled(false);
        setColumnWidths();
        again_.setSingleShot(true);
        connect(&again_, &QTimer::timeout, this, [this] { reload(); });

        connect(button("tutti"), &QPushButton::clicked, this, asStep(this, &PiecesWindow::switchList));
        connect(button("elimina"), &QPushButton::clicked, this, asStep(this, &PiecesWindow::deleteCurrent));
        connect(button("esporta"), &QPushButton::clicked, this, asStep(this, &PiecesWindow::exportList));
        connect(button("annulla"), &QPushButton::clicked, this, asStep(this, &PiecesWindow::undoDeletion));
        connect(button("recupera"), &QPushButton::clicked, this, [this] { offerSalvage(shell_, this); });
        connect(button("Command1"), &QPushButton::clicked, this,
                [this] { shell_.windows().close(QStringLiteral("frmpezzi")); });
        connect(&journalOf(shell_), &JournalService::changed, this, asStep(this, &PiecesWindow::reload));
        connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
            if (all_)
                showChart(false);
        });
        reload();
    }

    // Lists the main window's set-up anew when it is not the one listed.
    void follow()
    {
        if (!all_ && !(currentSetup(shell_) == setup_))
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

    // Widths from the titles and the widest number a cell usually shows,
    // not from reading every row.
    void setColumnWidths()
    {
        QTableView* grid = this->grid("gridpezzi");
        const QFontMetrics metrics(grid->font());
        const int number = metrics.horizontalAdvance(QStringLiteral("0000,00")) + 10;
        for (int c = 0; c < table_->columnCount(); ++c)
            grid->setColumnWidth(
                c, std::max(number,
                            metrics.horizontalAdvance(table_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString())
                                + 10));
        grid->setColumnWidth(0, metrics.horizontalAdvance(QStringLiteral("00/00/00, 00:00")) + 16);
    }

    // The list from the journal; the window keeps what it showed until the
    // list has come, then the selection is kept at its row.
    void reload()
    {
        setup_ = currentSetup(shell_);
        const std::optional<SetupKey> listed = all_ || !setup_ ? std::nullopt : setup_;
        const int generation = ++generation_;
        journalOf(shell_).ask<PiecePage>(
            listing_, this, [listed](Journal& journal) { return readPiecePage(journal, listed, 0, true); },
            [this, generation, listed](const PiecePage& page) { showList(generation, listed, page); });
    }

    void showList(int generation, const std::optional<SetupKey>& listed, const PiecePage& page)
    {
        if (generation != generation_)
            return;
        QTableView* grid = this->grid("gridpezzi");
        if (!showFault(page.fault)) {
            const int row = grid->currentIndex().isValid() ? grid->currentIndex().row() : 0;
            table_->show(page);
            if (table_->rowCount() > 0)
                grid->setCurrentIndex(table_->index(std::min(row, table_->rowCount() - 1), 0));
            setText("lbelenco", heading(listed, page.count));
        }
        showChart();
        // The set-up's own data stand in the heading when one set-up is listed.
        for (int c : PieceTable::setupColumns())
            grid->setColumnHidden(c, listed.has_value());
    }

    // A list that could not be read is not shown in part: the window says
    // why instead, and asks again while another program holds the journal.
    bool showFault(const JournalFault& fault)
    {
        button("recupera")->setVisible(fault.kind == JournalFault::Kind::Damaged);
        if (!fault.failed())
            return false;
        table_->clear();
        setText("lbelenco", QStringLiteral("L'elenco non può essere mostrato: %1.").arg(fault.text()));
        if (fault.kind == JournalFault::Kind::Busy)
            again_.start(1000);
        if (fault.kind == JournalFault::Kind::Damaged)
            offerSalvage(shell_, this);
        return true;
    }

    // The chart of the set-up listed; of the chosen piece's in the list of
    // all. Read again when the list was, otherwise only for another set-up.
    void showChart(bool again = true)
    {
        const QModelIndex current = grid("gridpezzi")->currentIndex();
        const bool chosen = all_ && current.isValid();
        const std::optional<SetupKey> shown = chosen ? std::optional(table_->piece(current.row()).key) : setup_;
        again ? chart_->show(shown, chosen) : chart_->follow(shown, chosen);
    }

    QString heading(const std::optional<SetupKey>& listed, int count) const
    {
        if (!listed)
            return QStringLiteral("Tutti i pezzi misurati: %1").arg(count);
        const Form& main = shell_.main();
        const QString grade = main.text("txtqualita").trimmed();
        // One pass over the pattern: a "%" in the data stays as it is.
        return QStringLiteral("Pezzi di questo attrezzaggio (materiale %1, interasse %2, rulli %3%4): %5")
            .arg(main.text(jobfield::kMaterial), main.text(jobfield::kSpan), main.text(jobfield::kRoll),
                 listed->grade.isEmpty() ? QString() : QStringLiteral(", qualità ") + grade, QString::number(count));
    }

    // The rows after the last one, as the grid scrolls to them.
    void fetchAfter(qint64 before)
    {
        const std::optional<SetupKey> listed = all_ || !setup_ ? std::nullopt : setup_;
        const int generation = generation_;
        journalOf(shell_).ask<PiecePage>(
            paging_, this, [listed, before](Journal& journal) { return readPiecePage(journal, listed, before, false); },
            [this, generation](const PiecePage& page) {
                if (generation != generation_)
                    return;
                if (!showFault(page.fault))
                    table_->append(page);
            });
    }

    // "elimina pezzo": the chosen piece leaves the journal; the list and the
    // suggestion on the main window follow.
    void deleteCurrent()
    {
        const QModelIndex current = grid("gridpezzi")->currentIndex();
        if (!current.isValid())
            return;
        const Piece piece = table_->piece(current.row());
        journalOf(shell_).remove(piece.id, this, [this, piece](const JournalFault& fault) {
            if (fault.failed()) {
                tellJournalFault(this, QStringLiteral("Il pezzo non è stato eliminato dall'%1.").arg(fault.text()));
                return;
            }
            deleted_ = piece;
            button("annulla")->setEnabled(true);
        });
    }

    // "annulla eliminazione": the piece deleted last back into the journal,
    // with its id and identity.
    void undoDeletion()
    {
        if (!deleted_)
            return;
        const Piece piece = *deleted_;
        journalOf(shell_).change(
            [piece](Journal& journal) { return journal.restore(piece); }, this,
            [this](const JournalFault& fault) {
                if (fault.failed()) {
                    tellJournalFault(this, QStringLiteral("Il pezzo non è stato rimesso nell'%1.").arg(fault.text()));
                    return;
                }
                deleted_.reset();
                button("annulla")->setEnabled(false);
            });
    }

    // A piece corrected in its cell, written by the worker; the list and the
    // panel follow once it is in the journal.
    void correct(const Piece& piece)
    {
        journalOf(shell_).change(
            [piece](Journal& journal) { return journal.update(piece); }, this,
            [this](const JournalFault& fault) {
                if (fault.failed())
                    tellJournalFault(this, QStringLiteral("Il pezzo non è stato corretto nell'%1.").arg(fault.text()));
            });
    }

    // "esporta CSV": to a file the operator chooses, proposed in the folder
    // used last (remembered in velmora.conf), the first time in the user's
    // documents. The worker writes it; the window stays usable meanwhile.
    void exportList()
    {
        const QString path = chooser()(this, QDir(exportFolder()).absoluteFilePath(QStringLiteral("pezzi.csv")));
        if (path.isEmpty())
            return;
        if (const QString fault = writeSetting(kExportGroup, kExportFolder, QFileInfo(path).absolutePath());
            !fault.isEmpty())
            qWarning("%s", qPrintable(fault));
        const std::optional<SetupKey> listed = all_ || !setup_ ? std::nullopt : setup_;
        const QLocale locale;
        button("esporta")->setEnabled(false);
        JournalService::Channel own;
        journalOf(shell_).ask<Exported>(
            own, this,
            [listed, path, locale](Journal& journal) {
                Exported result;
                result.fault = exportPieces(journal, listed, path, locale, &result.rows);
                return result;
            },
            [this, path](const Exported& result) {
                button("esporta")->setEnabled(true);
                if (!result.fault.isEmpty()) {
                    tellJournalFault(this, result.fault);
                    return;
                }
                tellJournalFault(this,
                                 (result.rows == 1 ? QStringLiteral("1 pezzo esportato")
                                                   : QStringLiteral("%1 pezzi esportati").arg(result.rows))
                                     + QStringLiteral(" in \"%1\".").arg(QDir::toNativeSeparators(path)),
                                 QMessageBox::Information);
            });
    }

    Shell& shell_;
    PieceTable* table_ = nullptr;
    PiecesChart* chart_ = nullptr;
    JournalService::Channel listing_, paging_;
    QTimer again_;  // lists again while another program holds the journal
    int generation_ = 0;
    bool all_ = false;
    std::optional<SetupKey> setup_;
    std::optional<Piece> deleted_;  // the piece "annulla eliminazione" puts back
};

}  // namespace

void definePiecesWindow(Shell& shell)
{
    shell.windows().define(QStringLiteral("frmpezzi"), [&shell] { return new PiecesWindow(shell); });
}

void openPiecesWindow(Shell& shell)
{
    Steps step;
    step([&] { shell.windows().open(QStringLiteral("frmpezzi")); });
    step([&] { shell.windows().get(QStringLiteral("frmpezzi"))->giveFocus("gridpezzi"); });
}

void followSetup(Shell& shell)
{
    Steps step;
    if (shell.windows().isOpen(QStringLiteral("frmpezzi")))
        step([&] { static_cast<PiecesWindow*>(shell.windows().get(QStringLiteral("frmpezzi")))->follow(); });
}

void setExportFileChooser(ExportFileChooser chooser_) { chooser() = std::move(chooser_); }
