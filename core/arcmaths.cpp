#include "core/arcmaths.h"

#include "core/steps.h"

#include <cmath>
#include <optional>

namespace {

// How the notices name each value.
struct Naming {
    const char* asked;       // "Prego indicare ..."
    const char* unreadable;  // "... non si può leggere come numero!"
    const char* notPositive;
};

const Naming kRadius{"Prego indicare il raggio di curvatura!",
                     "Il raggio di curvatura indicato non si può leggere come numero!",
                     "Il raggio di curvatura deve essere maggiore di 0!"};
const Naming kAngle{"", "L'angolo indicato non si può leggere come numero!", "L'angolo deve essere maggiore di 0!"};
const Naming kLength{"", "Lo sviluppo indicato non si può leggere come numero!",
                     "Lo sviluppo deve essere maggiore di 0!"};
const Naming kChord{"", "La corda indicata non si può leggere come numero!", "La corda deve essere maggiore di 0!"};
const Naming kRise{"", "La freccia indicata non si può leggere come numero!", "La freccia deve essere maggiore di 0!"};
const Naming kEnds{"Prego indicare le estremità diritte (0 se pre-piegate)!",
                   "Le estremità diritte indicate non si possono leggere come numero!",
                   "Le estremità diritte non possono essere negative!"};
const Naming kTrim{"Prego indicare il rifilo (0 se non serve)!", "Il rifilo indicato non si può leggere come numero!",
                   "Il rifilo non può essere negativo!"};

const QString kMaterialMissing = QStringLiteral("Prego, indicare dati materiale!");
const QString kNothingGiven = QStringLiteral("Prego indicare angolo, sviluppo, corda o freccia!");

// A value read from its text, or the notice that says why it cannot be used.
struct Reading {
    double value = 0;
    QString notice;
};

// `positive`: the value must be above 0; otherwise it must not be below 0.
Reading readValue(const QString& text, const Naming& naming, bool positive)
{
    Reading r;
    if (text.trimmed().isEmpty()) {
        r.notice = QString::fromUtf8(naming.asked);
        return r;
    }
    Steps step;
    if (!step([&] { r.value = readNumber(text).value(); }))
        r.notice = QString::fromUtf8(naming.unreadable);
    else if (positive ? !(r.value > 0) : r.value < 0)
        r.notice = QString::fromUtf8(naming.notPositive);
    return r;
}

QString mm(double v) { return showNumber(roundEven(Real(v), 2)); }

const Naming& namingOf(ArcGiven given)
{
    switch (given) {
    case ArcGiven::Angle:
        return kAngle;
    case ArcGiven::Length:
        return kLength;
    case ArcGiven::Chord:
        return kChord;
    default:
        return kRise;
    }
}

// Half the angle the arc spans, in radians, from the given quantity on the
// centreline radius rc; or the notice of a quantity no arc can have.
std::optional<double> halfAngle(ArcGiven given, double v, double rc, QString& notice)
{
    const double pi = ::pi().value();
    switch (given) {
    case ArcGiven::Angle:
        if (v > 360) {
            notice = QStringLiteral("L'angolo è più grande di 360°!");
            return std::nullopt;
        }
        return v * pi / 360;
    case ArcGiven::Length:
        if (v > 2 * pi * rc) {
            notice = QStringLiteral("Lo sviluppo è più lungo della circonferenza (%1 mm)!").arg(mm(2 * pi * rc));
            return std::nullopt;
        }
        return v / (2 * rc);
    case ArcGiven::Chord:
        if (v > 2 * rc) {
            notice = QStringLiteral("La corda è più lunga del diametro (%1 mm)!").arg(mm(2 * rc));
            return std::nullopt;
        }
        return std::asin(v / (2 * rc));
    case ArcGiven::Rise:
        if (v > rc) {
            notice = QStringLiteral("La freccia è più grande del raggio (%1 mm)!").arg(mm(rc));
            return std::nullopt;
        }
        // rise = rc (1 - cos a) = 2 rc sin²(a / 2): exact also for a small rise.
        return 2 * std::asin(std::sqrt(v / (2 * rc)));
    case ArcGiven::None:
        break;
    }
    notice = kNothingGiven;
    return std::nullopt;
}

}  // namespace

ArcResult computeArc(const ArcTexts& texts)
{
    ArcResult r;
    const Reading radius = readValue(texts.radius, kRadius, true);
    if (!radius.notice.isEmpty()) {
        r.notice = radius.notice;
        return r;
    }
    Steps step;
    double material = 0;
    if (!step([&] { material = readNumber(texts.material).value(); }) || !(material > 0)) {
        r.notice = kMaterialMissing;
        return r;
    }
    if (!(radius.value > material)) {
        r.notice = QStringLiteral("Raggio di curvatura troppo piccolo per il materiale!");
        return r;
    }
    r.radius = radius.value;
    r.material = material;
    r.centreline = radius.value - material / 2;
    r.centrelineKnown = true;

    if (texts.given == ArcGiven::None || texts.value.trimmed().isEmpty()) {
        r.notice = kNothingGiven;
        return r;
    }
    const Reading given = readValue(texts.value, namingOf(texts.given), true);
    if (!given.notice.isEmpty()) {
        r.notice = given.notice;
        return r;
    }
    const double rc = r.centreline;
    const std::optional<double> half = halfAngle(texts.given, given.value, rc, r.notice);
    if (!half)
        return r;
    const double pi = ::pi().value();
    // The given quantity stays exactly as typed; the others follow from the
    // half angle, never from a rounded value.
    r.angle = texts.given == ArcGiven::Angle ? given.value : *half * 360 / pi;
    r.length = texts.given == ArcGiven::Length ? given.value : 2 * *half * rc;
    r.chord = texts.given == ArcGiven::Chord ? given.value : 2 * rc * std::sin(*half);
    r.rise = texts.given == ArcGiven::Rise ? given.value : 2 * rc * std::pow(std::sin(*half / 2), 2);
    r.arcKnown = true;

    const Reading ends = readValue(texts.ends, kEnds, false);
    const Reading trim = readValue(texts.trim, kTrim, false);
    if (!ends.notice.isEmpty() || !trim.notice.isEmpty()) {
        r.notice = ends.notice.isEmpty() ? trim.notice : ends.notice;
        return r;
    }
    r.ends = ends.value;
    r.trim = trim.value;
    r.cut = r.length + 2 * r.ends + r.trim;
    r.cutKnown = true;
    return r;
}
