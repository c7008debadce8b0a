#include "learn/analysis.h"

#include "core/springback.h"

#include <QHash>
#include <algorithm>

namespace {

int indexOf(const std::vector<Piece>& pieces, qint64 id)
{
    for (size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].id == id)
            return int(i);
    return -1;
}

std::vector<MeasuredPiece> measured(const std::vector<Piece>& pieces)
{
    std::vector<MeasuredPiece> result;
    result.reserve(pieces.size());
    for (const Piece& p : pieces)
        result.push_back(measuredPiece(p));
    return result;
}

// The job of a set-up whose material the operator has not described: as
// its newest piece was, or unknown without pieces.
SetupJob jobOfSetup(const SetupKey& key, const std::vector<Piece>& newestFirst)
{
    SetupJob job;
    if (newestFirst.empty()) {
        job.material = double(key.material) / 1e4;
        job.span = double(key.span) / 1e4;
        job.roll = double(key.roll) / 1e4;
        job.grade = key.grade;
        return job;
    }
    const Piece& p = newestFirst.front();
    job.material = p.material;
    job.span = p.span;
    job.roll = p.roll;
    job.grade = p.grade;
    job.fields.section = sectionFromText(p.section);
    job.fields.wall = usableWall(job.fields.section, p.wall, p.material);
    job.fields.lot = p.lot;
    job.fields.rp02 = p.rp02;
    return job;
}

}  // namespace

bool SetupAnalysis::outlier(qint64 id) const
{
    const int i = indexOf(pieces, id);
    return i >= 0 && size_t(i) < estimate.outlier.size() && estimate.outlier[size_t(i)];
}

bool SetupAnalysis::used(qint64 id) const
{
    const int i = indexOf(pieces, id);
    return i >= 0 && size_t(i) < estimate.used.size() && estimate.used[size_t(i)];
}

QString SetupAnalysis::usage(qint64 id) const
{
    if (outlier(id))
        return QStringLiteral("escluso");
    return used(id) ? QStringLiteral("sì") : QString();
}

MeasuredPiece measuredPiece(const Piece& p)
{
    MeasuredPiece m;
    m.setting = p.setting;
    m.radiusReached = p.radiusReached;
    m.material = p.material;
    m.span = p.span;
    m.roll = p.roll;
    m.chord = p.chord;
    m.netReading = p.netReading;
    m.grade = p.grade;
    m.section = sectionFromText(p.section);
    m.wall = p.wall;
    m.lot = p.lot;
    m.rp02 = p.rp02;
    m.station = p.station;
    return m;
}

std::optional<double> springbackOf(const Piece& piece)
{
    if (!piece.setting)
        return std::nullopt;
    return pieceSpringback(*piece.setting, piece.radiusReached, piece.roll, piece.span);
}

JournalAnswer<SetupAnalysis> analyseSetup(Journal& journal, const SetupKey& key, const std::optional<SetupJob>& job,
                                          bool withOthers)
{
    using namespace springbackModel;
    JournalAnswer<SetupAnalysis> answer;
    // Pieces without a springback (no readable setting) are skipped by the
    // estimate; a few more are read so that its window is usually full.
    JournalAnswer<std::vector<Piece>> read = journal.pieces(&key, 0, 2 * kWindow);
    if (!read.ok()) {
        answer.fault = read.fault;
        return answer;
    }
    SetupAnalysis& analysis = answer.value;
    // Pieces of this set-up that other stations bent count as another
    // set-up's: their machine is not this one.
    std::vector<Piece> others;
    for (Piece& p : read.value)
        (p.station.isEmpty() ? analysis.pieces : others).push_back(std::move(p));
    const SetupJob asked = job ? *job : jobOfSetup(key, analysis.pieces);

    // The other set-ups of the grade: this machine's first, then the most
    // recently bent; a few more than the estimate takes, since some may be
    // of another section.
    const QString family = withOthers ? gradeFamily(asked.grade) : QString();
    if (!family.isEmpty()) {
        const JournalAnswer<std::vector<SetupSeen>> setups = journal.setups();
        if (!setups.ok()) {
            answer.fault = setups.fault;
            answer.value = {};
            return answer;
        }
        // Set-ups share a few grade texts: each is matched once.
        QHash<QString, bool> ofFamily;
        std::vector<SetupSeen> candidates;
        for (const SetupSeen& s : setups.value) {
            auto known = ofFamily.find(s.key.grade);
            if (known == ofFamily.end())
                known = ofFamily.insert(s.key.grade, gradeFamily(s.key.grade) == family);
            if (*known && s.key != key)
                candidates.push_back(s);
        }
        const auto sameMachine = [&key](const SetupSeen& s) {
            return s.key.span == key.span && s.key.roll == key.roll;
        };
        std::sort(candidates.begin(), candidates.end(), [&](const SetupSeen& a, const SetupSeen& b) {
            if (sameMachine(a) != sameMachine(b))
                return sameMachine(a);
            return a.newest > b.newest;
        });
        if (candidates.size() > size_t(3 * kOtherSetups))
            candidates.resize(size_t(3 * kOtherSetups));
        for (const SetupSeen& s : candidates) {
            JournalAnswer<std::vector<Piece>> theirs = journal.pieces(&s.key, 0, 2 * kOtherPieces);
            if (!theirs.ok()) {
                answer.fault = theirs.fault;
                answer.value = {};
                return answer;
            }
            for (Piece& p : theirs.value)
                others.push_back(std::move(p));
        }
        std::stable_sort(others.begin(), others.end(), [](const Piece& a, const Piece& b) { return a.id > b.id; });
    }
    analysis.estimate = estimateSpringback(asked, measured(analysis.pieces), measured(others));
    return answer;
}

QString setupText(const SetupKey& key)
{
    return QStringLiteral("%1|%2|%3|%4")
        .arg(QString::number(key.material), QString::number(key.span), QString::number(key.roll), key.grade);
}
