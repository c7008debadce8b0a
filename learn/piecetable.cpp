#include "learn/piecetable.h"

#include "core/springback.h"
#include "core/steps.h"

#include <QDir>
#include <QSaveFile>

namespace {

const char* const kTitles[] = {
    "data e ora",         "materiale",        "interasse",    "raggio rulli", "qualità",          "corda",
    "spessore",           "raggio richiesto", "impostazione", "misura netta", "raggio raggiunto", "rettifica",
    "ritorno elastico %", "nel consiglio"};
constexpr int kColumns = int(sizeof(kTitles) / sizeof(kTitles[0]));
constexpr int kGradeColumn = 4;

QString keyText(const SetupKey& key)
{
    return QStringLiteral("%1|%2|%3|%4").arg(key.material).arg(key.span).arg(key.roll).arg(key.grade);
}

QString number(double v, const QLocale& locale) { return showNumber(Real(v), locale); }

QString number(const std::optional<double>& v, const QLocale& locale) { return v ? number(*v, locale) : QString(); }

// A cell as a spreadsheet reads it: quoted where it holds the separator, a
// quote or a line break; a text that starts like a formula is preceded by an
// apostrophe so that it stays text.
QString csvCell(QString text, QChar separator, bool isText)
{
    if (isText && !text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front()))
        text.prepend(QLatin1Char('\''));
    if (text.contains(separator) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n'))
        || text.contains(QLatin1Char('\r'))) {
        text.replace(QLatin1String("\""), QLatin1String("\"\""));
        text = QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

}  // namespace

PieceTable::PieceTable(Journal& journal, std::optional<SetupKey> setup, QObject* parent)
    : QAbstractTableModel(parent), journal_(journal), setup_(std::move(setup))
{
    fetchMore({});
}

int PieceTable::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(pieces_.size()); }

int PieceTable::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

bool PieceTable::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && !exhausted_; }

void PieceTable::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || exhausted_)
        return;
    const qint64 before = pieces_.empty() ? 0 : pieces_.back().id;
    std::vector<Piece> page = journal_.pieces(setup_ ? &*setup_ : nullptr, before, kPage);
    exhausted_ = int(page.size()) < kPage;
    if (page.empty())
        return;
    beginInsertRows({}, int(pieces_.size()), int(pieces_.size() + page.size()) - 1);
    for (Piece& p : page)
        pieces_.push_back(std::move(p));
    endInsertRows();
}

QStringList PieceTable::titles()
{
    QStringList result;
    for (const char* t : kTitles)
        result << QString::fromUtf8(t);
    return result;
}

QString PieceTable::usage(const Piece& piece) const
{
    const QString key = keyText(piece.key);
    auto it = analyses_.find(key);
    if (it == analyses_.end())
        it = analyses_.insert(key, analyseSetup(journal_, piece.key));
    if (it->outlier(piece.id))
        return QStringLiteral("escluso");
    return it->used(piece.id) ? QStringLiteral("sì") : QString();
}

QStringList PieceTable::cells(const Piece& p, bool forFile, const QLocale& locale) const
{
    const QDateTime local = p.when.toLocalTime();
    QString springback;
    if (const std::optional<double> value = springbackOf(p)) {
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
            usage(p)};
}

QVariant PieceTable::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::TextAlignmentRole)
        return int((index.column() == kGradeColumn || index.column() == kColumns - 1 ? Qt::AlignLeft : Qt::AlignRight)
                   | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    if (shown_.size() < pieces_.size())
        shown_.resize(pieces_.size());
    QStringList& row = shown_[size_t(index.row())];
    if (row.isEmpty())
        row = cells(piece(index.row()), false);
    return row.value(index.column());
}

QVariant PieceTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns)
        return {};
    return QString::fromUtf8(kTitles[section]);
}

QString exportPieces(Journal& journal, const std::optional<SetupKey>& setup, const QString& path, const QLocale& locale)
{
    const QChar separator = locale.decimalPoint() == QStringLiteral(",") ? QLatin1Char(';') : QLatin1Char(',');
    PieceTable table(journal, setup);
    while (table.canFetchMore({}))
        table.fetchMore({});

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Impossibile scrivere \"%1\": %2.")
            .arg(QDir::toNativeSeparators(path), file.errorString());
    const auto line = [&](const QStringList& cells, bool header) {
        QStringList out;
        for (int i = 0; i < cells.size(); ++i) {
            // The date, the grade and the use are text; the rest are numbers.
            const bool isText = header || i == 0 || i == kGradeColumn || i == kColumns - 1;
            out << csvCell(cells[i], separator, isText);
        }
        return (out.join(separator) + QStringLiteral("\r\n")).toUtf8();
    };
    file.write("\xEF\xBB\xBF");
    file.write(line(PieceTable::titles(), true));
    for (int row = 0; row < table.rowCount(); ++row)
        file.write(line(table.cells(table.piece(row), true, locale), false));
    if (!file.commit())
        return QStringLiteral("Impossibile scrivere \"%1\": %2.")
            .arg(QDir::toNativeSeparators(path), file.errorString());
    return {};
}
