/*
 * Turns a plan document into indented JSON bytes and back, and moves those bytes to and from disk.
 * Writing starts from the unknown fields kept at the last read and lays the known ones over them,
 * so both survive a round trip. Reading runs in a fixed order: size, JSON and format name,
 * version, conventions, straight ends and trim, then the segments. The first failure ends it with
 * a reason in Italian, and a plan is handed over only once everything has passed. The two path
 * functions add only file handling around the byte functions.
 */
#include "core/bendplanfile.h"

#include "core/files.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <cerrno>
#include <cmath>

namespace {

const QString kFormat = QStringLiteral("velmora piano di curvatura");
constexpr qint64 kLargest = 16 * 1024 * 1024;  // far more than any part has segments for

// The keys this version knows, at the top and in a segment.
const QStringList kTopKeys = {"formato", "versione", "origine", "riferimento", "lato", "estremita", "rifilo", "tratti"};
// A key read or written below must also stand in these lists. Were "angolo" missing here, it would
// also land in the segment's kept fields, and an arc later changed to a chord would be written
// with both keys, which parsePlanFile refuses.
const QStringList kSegmentKeys = {"tipo",   "lunghezza", "raggio", "verso",  "spigolo",
                                  "angolo", "sviluppo",  "corda",  "freccia"};

// Pairs each way of giving an arc with its key. Writer and reader both walk this one table, so the
// two directions cannot drift apart.
struct GivenKey {
    ArcGiven given;
    const char* key;
};
const GivenKey kGiven[] = {{ArcGiven::Angle, "angolo"},
                           {ArcGiven::Length, "sviluppo"},
                           {ArcGiven::Chord, "corda"},
                           {ArcGiven::Rise, "freccia"}};

// Copies the fields whose key is not in the known list; their values, nested ones included, pass
// through untouched.
QJsonObject kept(const QJsonObject& o, const QStringList& known)
{
    QJsonObject out;
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!known.contains(it.key()))
            out.insert(it.key(), it.value());
    return out;
}

// A number of the file: finite, and above 0 or (with `zero`) not below it.
std::optional<double> number(const QJsonValue& v, bool zero)
{
    // A number written as text, such as "200" in quotes, is refused here and not converted.
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || (zero ? d < 0 : !(d > 0)))
        return std::nullopt;
    return d;
}

QString damaged(const QString& what) { return faultText(FileFault::Damaged) + QStringLiteral(": ") + what; }

}  // namespace

QByteArray planFileBytes(const PlanDocument& plan)
{
    // Inserting under an existing key replaces its value, so the plan's own values win over
    // anything kept.
    QJsonObject top = plan.kept;
    top.insert(QStringLiteral("formato"), kFormat);
    top.insert(QStringLiteral("versione"), kPlanFileVersion);
    top.insert(QStringLiteral("origine"),
               plan.part.source == PartSource::Drawing ? QStringLiteral("disegno") : QStringLiteral("digitato"));
    top.insert(QStringLiteral("riferimento"), faceName(plan.part.face));
    top.insert(QStringLiteral("lato"), lineName(plan.part.line));
    // An absent key and a 0 differ: absent means half the centre distance, 0 means no straight end
    // at all.
    if (plan.ends)
        top.insert(QStringLiteral("estremita"), *plan.ends);
    if (plan.trim)
        top.insert(QStringLiteral("rifilo"), *plan.trim);
    QJsonArray segments;
    for (const Segment& s : plan.part.segments) {
        QJsonObject o = s.kept;
        if (s.kind == SegmentKind::Straight) {
            o.insert(QStringLiteral("tipo"), kindName(s.kind));
            o.insert(QStringLiteral("lunghezza"), s.length);
        } else {
            o.insert(QStringLiteral("tipo"), kindName(s.kind));
            o.insert(QStringLiteral("raggio"), s.radius);
            // Writes the one key that matches the arc's given value; the reader insists on exactly
            // one.
            for (const GivenKey& g : kGiven)
                if (g.given == s.given)
                    o.insert(QString::fromLatin1(g.key), s.value);
            o.insert(QStringLiteral("verso"), turnName(s.turn));
        }
        // A corner of 0 is left out, and reads back as 0 from the segment's default.
        if (s.kink != 0)
            o.insert(QStringLiteral("spigolo"), s.kink);
        segments.append(o);
    }
    top.insert(QStringLiteral("tratti"), segments);
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

PlanFileRead parsePlanFile(const QByteArray& bytes)
{
    PlanFileRead r;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    const QJsonObject top = doc.object();
    // For bytes that are no JSON object, top is empty, so its lookups are harmless. The format's
    // name found in the raw bytes then tells a damaged plan from some other file.
    if (error.error != QJsonParseError::NoError || !doc.isObject()
        || top.value(QStringLiteral("formato")).toString() != kFormat) {
        // A plan cut short or changed by hand still names its format.
        r.reason = bytes.contains(kFormat.toUtf8()) ? damaged(QStringLiteral("il piano è incompleto o alterato"))
                                                    : QStringLiteral("il file non è un piano di curvatura");
        return r;
    }
    const QJsonValue version = top.value(QStringLiteral("versione"));
    // A missing or non-numeric version becomes -1 and is refused, as is a fraction such as 1.5.
    // The version is judged before other fields, so that a newer file asks for an update of the
    // program and is not reported as damaged.
    const double v = version.toDouble(-1);
    if (!version.isDouble() || v < 1 || v != std::floor(v)) {
        r.reason = damaged(QStringLiteral("la versione del piano non si può leggere"));
        return r;
    }
    if (v > kPlanFileVersion) {
        r.reason = QStringLiteral("il piano è stato salvato da una versione più recente del programma (formato %1; "
                                  "questa legge fino al formato %2): aggiornare il programma per aprirlo")
                       .arg(qint64(v))
                       .arg(kPlanFileVersion);
        return r;
    }

    PlanDocument plan;
    // An absent convention falls back to its default, typed radii on the centreline; a text that
    // names no convention refuses the file.
    const QString origin = top.value(QStringLiteral("origine")).toString(QStringLiteral("digitato"));
    const std::optional<RadiusFace> face = faceNamed(top.value(QStringLiteral("riferimento")).toString("asse"));
    const std::optional<DrawnLine> line = lineNamed(top.value(QStringLiteral("lato")).toString("asse"));
    if ((origin != QLatin1String("digitato") && origin != QLatin1String("disegno")) || !face || !line) {
        r.reason = damaged(QStringLiteral("le convenzioni delle quote non si possono leggere"));
        return r;
    }
    plan.part.source = origin == QLatin1String("disegno") ? PartSource::Drawing : PartSource::Typed;
    plan.part.face = *face;
    plan.part.line = *line;
    // Here null counts as absent, and 0 is accepted. The key's first letter picks both the message
    // and the field to fill.
    for (const char* key : {"estremita", "rifilo"}) {
        const QJsonValue value = top.value(QString::fromLatin1(key));
        if (value.isUndefined() || value.isNull())
            continue;
        const std::optional<double> d = number(value, true);
        if (!d) {
            r.reason = damaged(key[0] == 'e' ? QStringLiteral("le estremità diritte non si possono leggere")
                                             : QStringLiteral("il rifilo non si può leggere"));
            return r;
        }
        (key[0] == 'e' ? plan.ends : plan.trim) = d;
    }

    const QJsonValue list = top.value(QStringLiteral("tratti"));
    // The list must be there but may be empty: a part without segments is still a readable plan.
    if (!list.isArray()) {
        r.reason = damaged(QStringLiteral("mancano i tratti del pezzo"));
        return r;
    }
    const QJsonArray segments = list.toArray();
    for (int i = 0; i < segments.size(); ++i) {
        const QJsonObject o = segments[i].toObject();
        const std::optional<SegmentKind> kind = kindNamed(o.value(QStringLiteral("tipo")).toString());
        const std::optional<Turn> turn = turnNamed(o.value(QStringLiteral("verso")).toString());
        Segment s;
        // Each check below only clears this flag, with stand-by values filled in meanwhile, so
        // that one place reports the segment, numbered from 1 as the operator counts.
        bool good = segments[i].isObject() && kind;
        if (kind == SegmentKind::Straight) {
            const std::optional<double> length = number(o.value(QStringLiteral("lunghezza")), false);
            good = good && length;
            s.length = length.value_or(0);
        } else if (kind == SegmentKind::Arc) {
            const std::optional<double> radius = number(o.value(QStringLiteral("raggio")), false);
            int given = 0;
            for (const GivenKey& g : kGiven) {
                const QJsonValue value = o.value(QString::fromLatin1(g.key));
                if (value.isUndefined())
                    continue;
                // Counts every key present, even one whose value is unusable. An arc with "angolo"
                // 90 and "corda" 700 reaches 2 and is refused, since the two could contradict each
                // other; one with neither stays at 0 and is refused too.
                ++given;
                s.given = g.given;
                const std::optional<double> d = number(value, false);
                good = good && d;
                s.value = d.value_or(0);
            }
            good = good && radius && given == 1 && turn;
            s.kind = SegmentKind::Arc;
            s.radius = radius.value_or(0);
            s.turn = turn.value_or(Turn::Left);
        }
        const QJsonValue kink = o.value(QStringLiteral("spigolo"));
        if (!kink.isUndefined()) {
            // A corner may be negative (to the right) but must stay strictly between -180 and 180
            // degrees.
            good = good && kink.isDouble() && std::isfinite(kink.toDouble()) && std::abs(kink.toDouble()) < 180;
            s.kink = kink.toDouble();
        }
        if (!good) {
            r.reason = damaged(QStringLiteral("il tratto %1 non si può leggere").arg(i + 1));
            return r;
        }
        s.kept = kept(o, kSegmentKeys);
        plan.part.segments.push_back(s);
    }
    plan.kept = kept(top, kTopKeys);
    // Set only here, so every earlier return leaves the result without a plan.
    r.plan = plan;
    return r;
}

QString writePlanFile(const QString& path, const PlanDocument& plan)
{
    WholeFile file(path);
    file.write(planFileBytes(plan));
    return file.finish();
}

PlanFileRead readPlanFile(const QString& path)
{
    PlanFileRead r;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Saved at once, because the file system check that follows may change errno.
        const int error = errno;
        const QString seen = reasonFromFileSystem(path, false);
        r.reason = seen.isEmpty() ? reasonOfError(error, path) : seen;
        return r;
    }
    // Checked before reading, so an oversized file is never loaded; the read itself is bounded as
    // well.
    if (file.size() > kLargest) {
        r.reason = faultText(FileFault::TooLarge);
        return r;
    }
    const QByteArray bytes = file.read(kLargest + 1);
    // A failed read can still return some bytes. Without this check they would be parsed and
    // reported as a damaged plan, hiding the disk error.
    if (file.error() != QFileDevice::NoError) {
        r.reason = faultText(FileFault::DiskError);
        return r;
    }
    return parsePlanFile(bytes);
}
