#include "learn/analysis.h"

bool SetupAnalysis::outlier(qint64 id) const
{
    for (size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].id == id)
            return learned.outlier[i];
    return false;
}

bool SetupAnalysis::used(qint64 id) const
{
    for (size_t i = 0; i < pieces.size() && i < size_t(springbackRules::kWindow); ++i)
        if (pieces[i].id == id)
            return !learned.outlier[i];
    return false;
}

QString SetupAnalysis::usage(qint64 id) const
{
    if (outlier(id))
        return QStringLiteral("escluso");
    return used(id) ? QStringLiteral("sì") : QString();
}

std::optional<double> springbackOf(const Piece& piece)
{
    if (!piece.setting)
        return std::nullopt;
    return pieceSpringback(*piece.setting, piece.radiusReached, piece.roll, piece.span);
}

JournalAnswer<SetupAnalysis> analyseSetup(Journal& journal, const SetupKey& key)
{
    JournalAnswer<SetupAnalysis> answer;
    // Pieces without a springback (no readable setting) are skipped; a few
    // more are read so that the window is usually full.
    JournalAnswer<std::vector<Piece>> read = journal.pieces(&key, 0, 2 * springbackRules::kWindow);
    if (!read.ok()) {
        answer.fault = read.fault;
        return answer;
    }
    SetupAnalysis& analysis = answer.value;
    std::vector<SpringbackPiece> values;
    for (Piece& piece : read.value) {
        const std::optional<double> springback = springbackOf(piece);
        if (!springback)
            continue;
        values.push_back(
            {*springback, piece.chord ? gaugeResolution(piece.material, *piece.chord, piece.netReading) : 0});
        analysis.pieces.push_back(std::move(piece));
        if (int(values.size()) == springbackRules::kWindow)
            break;
    }
    analysis.learned = combineSpringback(values);
    return answer;
}

QString setupText(const SetupKey& key)
{
    return QStringLiteral("%1|%2|%3|%4")
        .arg(QString::number(key.material), QString::number(key.span), QString::number(key.roll), key.grade);
}
