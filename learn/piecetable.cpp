/*
 * Reads measured pieces from the journal a page at a time and serves them as a Qt table model, as
 * a CSV file and through a delegate that edits cells. The table and the export both get their
 * pieces from readPage, between beginRead and endRead, each piece paired with a text on its use
 * from its set-up's analysis. The model never touches the journal itself: it asks for older rows
 * through fetch_, hands corrected pieces to edit_, and waits for its owner to call show or append.
 * Grid and file take their texts from the same cells function, so both follow the order of the
 * titles.
 */
#include "learn/piecetable.h"

#include "core/files.h"
#include "core/steps.h"

#include <QComboBox>
#include <QDir>
#include <QHash>
#include <QThread>

namespace {

// The material's columns come last, so that a spreadsheet made for an
// export of an earlier program finds its columns where they were.
const char* const kTitles[] = {"data e ora",
                               "materiale",
                               "interasse",
                               "raggio rulli",
                               "qualità",
                               "corda",
                               "spessore",
                               "raggio richiesto",
                               "impostazione",
                               "misura netta",
                               "raggio raggiunto",
                               "rettifica",
                               "ritorno elastico %",
                               "nel consiglio",
                               "sezione",
                               "parete",
                               "lotto",
                               "Rp0,2",
                               "stazione"};
// Counted from the titles, 19 here. cells() must return as many texts in the same order, and the
// column constants below are positions in it, as are the numbers in setupColumns().
constexpr int kColumns = int(sizeof(kTitles) / sizeof(kTitles[0]));
constexpr int kGradeColumn = 4, kSettingColumn = 8, kUsageColumn = 13, kSectionColumn = 14, kWallColumn = 15,
              kLotColumn = 16;
// Where the piece was measured, in a workshop of several stations; empty at
// this station.
constexpr int kStationColumn = 18;

// Decides both the alignment in the grid and, in the export, which cells may get an apostrophe; a
// numeric column listed here would have its negative values turned into text.
bool isTextColumn(int column)
{
    return column == 0 || column == kGradeColumn || column == kUsageColumn || column == kSectionColumn
           || column == kLotColumn || column == kStationColumn;
}

QString number(double v, const QLocale& locale) { return showNumber(Real(v), locale); }

// An absent value gives an empty cell, not a zero that would read as a measurement.
QString number(const std::optional<double>& v, const QLocale& locale) { return v ? number(*v, locale) : QString(); }

// A cell as a spreadsheet reads it: quoted where it holds the separator, a
// quote or a line break; a text that starts like a formula is preceded by an
// apostrophe so that it stays text.
QString csvCell(QString text, QChar separator, bool isText)
{
    // Numbers skip this step, so a correction of -0,5 stays a number while a lot "-A1" becomes
    // "'-A1". The test for empty comes first because front() needs a character.
    if (isText && !text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front()))
        text.prepend(QLatin1Char('\''));
    if (text.contains(separator) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n'))
        || text.contains(QLatin1Char('\r'))) {
        // Inner quotes are doubled before the outer pair is added, otherwise the outer pair would
        // be doubled as well.
        text.replace(QLatin1String("\""), QLatin1String("\"\""));
        text = QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

// A page of pieces, older than a piece, with each piece's use: its
// set-up's analysis is read once per set-up in `analyses`.
PiecePage readPage(Journal& journal, const std::optional<SetupKey>& setup, qint64 beforeId,
                   QHash<QString, SetupAnalysis>& analyses)
{
    PiecePage page;
    // A null set-up asks for the pieces of every set-up; a beforeId of 0 starts at the newest
    // piece.
    JournalAnswer<std::vector<Piece>> read = journal.pieces(setup ? &*setup : nullptr, beforeId, kPiecePage);
    if (!read.ok()) {
        page.fault = read.fault;
        return page;
    }
    // A page that is not full ends the list. With exactly 512 pieces the second page is still
    // full, so a third, empty page is read to find the end, and callers must accept a page without
    // pieces.
    page.last = int(read.value.size()) < kPiecePage;
    for (const Piece& piece : read.value) {
        const QString key = setupText(piece.key);
        auto it = analyses.find(key);
        if (it == analyses.end()) {
            // A list of one set-up says what its estimate uses; a list of
            // all set-ups, for speed, what each set-up's own pieces give.
            const JournalAnswer<SetupAnalysis> analysis =
                analyseSetup(journal, piece.key, std::nullopt, setup.has_value());
            // The pieces are still in read.value here, so giving up leaves page.pieces empty and
            // no partial list gets out.
            if (!analysis.ok()) {
                page.fault = analysis.fault;
                return page;
            }
            it = analyses.insert(key, analysis.value);
        }
        page.usage.push_back(it->usage(piece.id));
    }
    // Moved last, because the loop above reads from it.
    page.pieces = std::move(read.value);
    return page;
}

}  // namespace

PiecePage readPiecePage(Journal& journal, const std::optional<SetupKey>& setup, qint64 beforeId, bool withCount)
{
    PiecePage page;
    // A read that did not begin is not ended. A fault inside readPage, by contrast, comes back
    // here and still reaches endRead() below.
    if (page.fault = journal.beginRead(); page.fault.failed())
        return page;
    QHash<QString, SetupAnalysis> analyses;
    page = readPage(journal, setup, beforeId, analyses);
    if (withCount && page.fault.kind == JournalFault::Kind::None) {
        const JournalAnswer<int> count = journal.count(setup ? &*setup : nullptr);
        page.count = count.value;
        if (!count.ok()) {
            // Drops the pieces already read, so that a page with a fault carries no rows.
            page = PiecePage();
            page.fault = count.fault;
        }
    }
    journal.endRead();
    return page;
}

PieceTable::PieceTable(QObject* parent) : QAbstractTableModel(parent) {}

void PieceTable::show(const PiecePage& page)
{
    beginResetModel();
    pieces_ = page.pieces;
    usage_ = page.usage;
    shown_.clear();
    last_ = page.last;
    // A page asked for before the reset may never arrive: the window drops answers of an older
    // generation without calling append(). Clearing the flag here lets scrolling fetch again.
    fetching_ = false;
    endResetModel();
}

void PieceTable::append(const PiecePage& page)
{
    fetching_ = false;
    // Taken over before the test for an empty page, since an empty last page is what stops further
    // fetching.
    last_ = page.last;
    if (page.pieces.empty())
        return;
    // Qt wants the first and last new row, both inclusive, before the data change: 100 pieces
    // after 256 rows are announced as 256 to 355.
    beginInsertRows({}, int(pieces_.size()), int(pieces_.size() + page.pieces.size()) - 1);
    pieces_.insert(pieces_.end(), page.pieces.begin(), page.pieces.end());
    usage_.insert(usage_.end(), page.usage.begin(), page.usage.end());
    endInsertRows();
}

// Marked as the last page, so the view does not ask an emptied table for more.
void PieceTable::clear() { show(PiecePage{{}, {}, {}, 0, true}); }

int PieceTable::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(pieces_.size()); }

int PieceTable::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

bool PieceTable::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !last_ && !fetching_ && fetch_;
}

void PieceTable::fetchMore(const QModelIndex& parent)
{
    // The view may call this without asking canFetchMore() first, and back() needs at least one
    // row.
    if (!canFetchMore(parent) || pieces_.empty())
        return;
    // Set before the call, so that repeated requests while the answer is on its way do not append
    // the same page twice.
    fetching_ = true;
    fetch_(pieces_.back().id);
}

QStringList PieceTable::titles()
{
    QStringList result;
    for (const char* t : kTitles)
        result << QString::fromUtf8(t);
    return result;
}

QStringList PieceTable::cells(const Piece& p, const QString& usage, bool forFile, const QLocale& locale)
{
    const QDateTime local = p.when.toLocalTime();
    QString springback;
    if (const std::optional<double> value = springbackOf(p)) {
        // The springback is a difference of curvatures, 1/r - 1/R, so the radius r before
        // springback follows from the reached radius R. With R = 1000 and a value of 0.00025, r is
        // 800 and the share is 0.00025 * 800 * 100 = 20 percent.
        const double geometric = 1 / (1 / p.radiusReached + *value);
        springback = showNumber(roundEven(Real(*value * geometric * 100), forFile ? 4 : 1), locale);
    }
    return {forFile ? local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                    : locale.toString(local, QLocale::ShortFormat),
            number(p.material, locale),
            number(p.span, locale),
            number(p.roll, locale),
            p.grade,
            number(p.chord, locale),
            number(p.thickness, locale),
            number(p.target, locale),
            number(p.setting, locale),
            number(p.netReading, locale),
            number(p.radiusReached, locale),
            number(p.correction, locale),
            springback,
            usage,
            p.section,
            number(p.wall, locale),
            p.lot,
            number(p.rp02, locale),
            p.station};
}

QVariant PieceTable::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::TextAlignmentRole)
        return int((isTextColumn(index.column()) ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // The cache grows here rather than in append(), so it can be shorter than pieces_ until a cell
    // is asked for. An empty entry means the row's texts are not built yet.
    if (shown_.size() < pieces_.size())
        shown_.resize(pieces_.size());
    QStringList& row = shown_[size_t(index.row())];
    if (row.isEmpty())
        row = cells(piece(index.row()), usage_[size_t(index.row())], false);
    return row.value(index.column());
}

Qt::ItemFlags PieceTable::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && isEditable(index.column()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool PieceTable::isEditable(int column)
{
    return column == kSettingColumn || column == kGradeColumn || column == kSectionColumn || column == kWallColumn
           || column == kLotColumn;
}

bool PieceTable::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rowCount() || !edit_)
        return false;
    const std::optional<Piece> edited = corrected(piece(index.row()), index.column(), value.toString());
    if (!edited)
        return false;
    // Shown at once, and the next correction of the piece builds on it.
    pieces_[size_t(index.row())] = *edited;
    // The row may lie beyond the cache if none of its cells was asked for since it was appended.
    if (size_t(index.row()) < shown_.size())
        shown_[size_t(index.row())].clear();
    // The whole row is announced because its texts are rebuilt together from the corrected piece.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), kColumns - 1));
    edit_(*edited);
    return true;
}

std::optional<Piece> PieceTable::corrected(const Piece& piece, int column, const QString& typed)
{
    Piece p = piece;
    const QString text = typed.trimmed();
    // An optional number: empty for none; a text that is not one is refused.
    const auto number = [&](std::optional<double>& into) {
        if (text.isEmpty()) {
            into.reset();
            return true;
        }
        Steps step;
        double v = 0;
        // Written as a negated comparison so that a NaN is refused along with zero and negative
        // numbers; `into` keeps its old value then.
        if (!step([&] { v = readNumber(text).value(); }) || !(v > 0))
            return false;
        into = v;
        return true;
    };
    switch (column) {
    case kSettingColumn:
        if (!number(p.setting))
            return std::nullopt;
        break;
    case kWallColumn:
        if (!number(p.wall))
            return std::nullopt;
        break;
    case kGradeColumn:
        p.grade = text;
        // The key holds the case-folded grade, so "S355" and "s355" give the same key while the
        // cell shows what was typed. A changed grade can therefore move the piece to another
        // set-up.
        p.key.grade = text.toCaseFolded();
        break;
    case kSectionColumn:
        if (!text.isEmpty() && sectionFromText(text) == Section::Unknown)
            return std::nullopt;
        // Stores the standard spelling of the recognised section instead of the typed text.
        p.section = sectionText(sectionFromText(text));
        break;
    case kLotColumn:
        p.lot = text;
        break;
    // The cases above must match isEditable(), or a cell would open for editing and refuse every
    // text.
    default:
        return std::nullopt;
    }
    return p;
}

QVariant PieceTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns)
        return {};
    return QString::fromUtf8(kTitles[section]);
}

QString exportPieces(Journal& journal, const std::optional<SetupKey>& setup, const QString& path, const QLocale& locale,
                     int* rows)
{
    const QString shown = QDir::toNativeSeparators(path);
    const auto refused = [&](const QString& reason) {
        return QStringLiteral(
                   "Il file \"%1\" non è stato scritto: %2. Un file già presente con quel nome resta com'era.")
            .arg(shown, reason);
    };
    const auto unread = [&](const JournalFault& fault) {
        return refused(QStringLiteral("l'archivio dei pezzi \"%1\" non può essere letto per intero (%2)")
                           .arg(fault.file, fault.reason));
    };
    // Where the decimal sign is a comma, a comma between fields would split 12,5 into two cells.
    const QChar separator = locale.decimalPoint() == QStringLiteral(",") ? QLatin1Char(';') : QLatin1Char(',');
    const auto line = [&](const QStringList& cells, bool header) {
        QStringList out;
        for (int i = 0; i < cells.size(); ++i) {
            // The date, the grade and the use are text; the rest are numbers.
            const bool isText = header || isTextColumn(i);
            out << csvCell(cells[i], separator, isText);
        }
        return (out.join(separator) + QStringLiteral("\r\n")).toUtf8();
    };

    WholeFile file(path);
    file.write("\xEF\xBB\xBF");
    file.write(line(PieceTable::titles(), true));
    if (const JournalFault fault = journal.beginRead(); fault.failed())
        return unread(fault);
    // Kept across the pages, so each set-up is analysed once for the whole export.
    QHash<QString, SetupAnalysis> analyses;
    int written = 0;
    for (qint64 before = 0;;) {
        // Checked once per page, so a closing program waits for at most 256 pieces. Returning
        // without finish() abandons the file.
        if (QThread::currentThread()->isInterruptionRequested()) {
            journal.endRead();
            return refused(QStringLiteral("il programma si è chiuso prima della fine"));
        }
        const PiecePage page = readPage(journal, setup, before, analyses);
        if (page.fault.failed()) {
            journal.endRead();
            return unread(page.fault);
        }
        QByteArray bytes;
        for (size_t i = 0; i < page.pieces.size(); ++i)
            bytes += line(PieceTable::cells(page.pieces[i], page.usage[i], true, locale), false);
        // A failed write leaves the loop without returning, so the read is still ended and
        // finish() supplies the reason.
        if (!file.write(bytes))
            break;
        written += int(page.pieces.size());
        if (page.last)
            break;
        // The oldest piece of this page is the limit for the next. A page that is not the last is
        // full, so back() is valid.
        before = page.pieces.back().id;
    }
    journal.endRead();
    if (const QString reason = file.finish(); !reason.isEmpty())
        return refused(reason);
    if (rows)
        *rows = written;
    return {};
}

QWidget* PieceDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    if (index.column() != kSectionColumn)
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto* choice = new QComboBox(parent);
    choice->setObjectName(QStringLiteral("sceltasezione"));
    choice->addItems(sectionTexts());
    return choice;
}

void PieceDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* choice = qobject_cast<QComboBox*>(editor)) {
        // findText() gives -1 for a text missing from the list; the first entry is chosen then.
        choice->setCurrentIndex(std::max(0, int(choice->findText(index.data(Qt::EditRole).toString()))));
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void PieceDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* choice = qobject_cast<QComboBox*>(editor)) {
        // Goes through setData(), so a chosen section passes the same check as a typed one.
        model->setData(index, choice->currentText(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}
