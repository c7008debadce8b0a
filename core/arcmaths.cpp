#include "core/arcmaths.h"

#include "core/steps.h"

#include <cmath>
#include <functional>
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
const Naming kAngle{"Prego indicare l'angolo!", "L'angolo indicato non si può leggere come numero!",
                    "L'angolo deve essere maggiore di 0!"};
const Naming kLength{"Prego indicare lo sviluppo!", "Lo sviluppo indicato non si può leggere come numero!",
                     "Lo sviluppo deve essere maggiore di 0!"};
const Naming kChord{"Prego indicare la corda!", "La corda indicata non si può leggere come numero!",
                    "La corda deve essere maggiore di 0!"};
const Naming kRise{"Prego indicare la freccia!", "La freccia indicata non si può leggere come numero!",
                   "La freccia deve essere maggiore di 0!"};
const Naming kEnds{"Prego indicare le estremità diritte (0 se pre-piegate)!",
                   "Le estremità diritte indicate non si possono leggere come numero!",
                   "Le estremità diritte non possono essere negative!"};
const Naming kTrim{"Prego indicare il rifilo (0 se non serve)!", "Il rifilo indicato non si può leggere come numero!",
                   "Il rifilo non può essere negativo!"};

const QString kMaterialMissing = QStringLiteral("Prego, indicare dati materiale!");
const QString kNothingGiven = QStringLiteral("Prego indicare angolo, sviluppo, corda o freccia!");
const QString kTooSmall = QStringLiteral("Raggio di curvatura troppo piccolo per il materiale!");
const QString kTooLarge = QStringLiteral("I valori indicati sono troppo grandi per calcolare l'arco!");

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
    case ArcGiven::Radius:
        return kRadius;
    default:
        return kRise;
    }
}

// The root of a function that falls (or, `rising`, climbs) through `target`
// between two points, by halving the interval: to the last bit, as the
// closed forms elsewhere.
template <class F>
double rootBetween(F f, double target, double from, double to, bool rising)
{
    for (int i = 0; i < 200 && from < to; ++i) {
        const double middle = from + (to - from) / 2;
        if (middle <= from || middle >= to)
            break;
        ((f(middle) < target) == rising ? from : to) = middle;
    }
    return from + (to - from) / 2;
}

// The half angle and the centreline radius of the arc that two of its
// quantities (not the radius) give, each above 0; or the notice of a pair no
// arc has.
struct HalfArc {
    double half = 0;  // half the angle, radians
    double rc = 0;    // the centreline radius
};

std::optional<HalfArc> arcOfTwo(ArcGiven a, double va, ArcGiven b, double vb, QString& notice)
{
    const double pi = ::pi().value();
    // In a fixed order: angle, length, chord, rise.
    if (int(a) > int(b)) {
        std::swap(a, b);
        std::swap(va, vb);
    }
    if (a == ArcGiven::Angle) {
        if (va > 360) {
            notice = QStringLiteral("L'angolo è più grande di 360°!");
            return std::nullopt;
        }
        const double half = va * pi / 360;
        switch (b) {
        case ArcGiven::Length:
            return HalfArc{half, vb / (2 * half)};
        case ArcGiven::Chord:
            if (va >= 360) {
                notice = QStringLiteral("Un cerchio intero non ha corda: indicare un'altra grandezza!");
                return std::nullopt;
            }
            return HalfArc{half, vb / (2 * std::sin(half))};
        default:  // rise = 2 rc sin²(half / 2)
            return HalfArc{half, vb / (2 * std::pow(std::sin(half / 2), 2))};
        }
    }
    if (a == ArcGiven::Length && b == ArcGiven::Chord) {
        // chord / length = sin(half) / half, which falls from 1 to 0 as the
        // arc grows to a full circle.
        if (vb >= va) {
            notice = QStringLiteral("La corda deve essere più corta dello sviluppo!");
            return std::nullopt;
        }
        const double half = rootBetween([](double h) { return std::sin(h) / h; }, vb / va, 0, pi, false);
        return HalfArc{half, va / (2 * half)};
    }
    if (a == ArcGiven::Length) {
        // rise / length = sin²(half / 2) / half climbs from 0 to its highest
        // where half · sin(half) = 1 - cos(half), and falls after it; the
        // flatter arc lies before.
        const auto ratio = [](double h) { return std::pow(std::sin(h / 2), 2) / h; };
        const double top = rootBetween([](double h) { return h * std::sin(h) - 2 * std::pow(std::sin(h / 2), 2); }, 0,
                                       pi / 2, pi, false);
        if (vb / va > ratio(top)) {
            notice = QStringLiteral("La freccia è troppo grande per lo sviluppo indicato!");
            return std::nullopt;
        }
        const double half = rootBetween(ratio, vb / va, 0, top, true);
        return HalfArc{half, va / (2 * half)};
    }
    // Chord and rise: tan(half / 2) = 2 rise / chord, and
    // rc = (chord² / 4 + rise²) / (2 rise).
    return HalfArc{2 * std::atan(2 * vb / va), va * va / (8 * vb) + vb / 2};
}

bool finite(std::initializer_list<double> values)
{
    for (const double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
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
    case ArcGiven::Radius:
        break;
    }
    notice = kNothingGiven;
    return std::nullopt;
}

}  // namespace

namespace {

// The material size, above 0; nothing, with the notice in the result, when
// it is missing.
std::optional<double> materialOf(const ArcTexts& texts, ArcResult& r)
{
    Steps step;
    double material = 0;
    if (!step([&] { material = readNumber(texts.material).value(); }) || !(material > 0)) {
        r.notice = kMaterialMissing;
        return std::nullopt;
    }
    return material;
}

// The lengths to cut: the arc's length, a straight end at each side and the
// trim; told when they cannot be used.
void addCut(ArcResult& r, const ArcTexts& texts)
{
    const Reading ends = readValue(texts.ends, kEnds, false);
    const Reading trim = readValue(texts.trim, kTrim, false);
    if (!ends.notice.isEmpty() || !trim.notice.isEmpty()) {
        r.notice = ends.notice.isEmpty() ? trim.notice : ends.notice;
        return;
    }
    const double cut = r.length + 2 * ends.value + trim.value;
    if (!std::isfinite(cut)) {
        r.notice = QStringLiteral("La lunghezza di taglio è troppo grande per essere calcolata!");
        return;
    }
    r.ends = ends.value;
    r.trim = trim.value;
    r.cut = cut;
    r.cutKnown = true;
}

// The angle, length, chord and rise of the arc of that half angle on the
// centreline radius rc, and its cut: a quantity given stays exactly as
// typed (`given` tells its value); the others follow from the half angle,
// never from a rounded value.
void completeArc(ArcResult& r, double half, double rc, const ArcTexts& texts,
                 const std::function<std::optional<double>(ArcGiven)>& given)
{
    const double pi = ::pi().value();
    r.angle = given(ArcGiven::Angle).value_or(half * 360 / pi);
    r.length = given(ArcGiven::Length).value_or(2 * half * rc);
    r.chord = given(ArcGiven::Chord).value_or(2 * rc * std::sin(half));
    r.rise = given(ArcGiven::Rise).value_or(2 * rc * std::pow(std::sin(half / 2), 2));
    if (!finite({r.angle, r.length, r.chord, r.rise})) {
        r.notice = kTooLarge;
        return;
    }
    r.arcKnown = true;
    addCut(r, texts);
}

// The arc from two of angle, length, chord and rise, without the radius.
ArcResult arcFromTwo(const ArcTexts& texts, ArcGiven secondGiven, const QString& secondValue)
{
    ArcResult r;
    const Reading first = readValue(texts.value, namingOf(texts.given), true);
    const Reading second = readValue(secondValue, namingOf(secondGiven), true);
    if (!first.notice.isEmpty() || !second.notice.isEmpty()) {
        r.notice = first.notice.isEmpty() ? second.notice : first.notice;
        return r;
    }
    const std::optional<double> material = materialOf(texts, r);
    if (!material)
        return r;
    const std::optional<HalfArc> arc = arcOfTwo(texts.given, first.value, secondGiven, second.value, r.notice);
    if (!arc)
        return r;
    if (!finite({arc->half, arc->rc, arc->rc + *material / 2})) {
        r.notice = kTooLarge;
        return r;
    }
    if (!(arc->rc > *material / 2)) {
        r.notice = kTooSmall;
        return r;
    }
    r.material = *material;
    r.centreline = arc->rc;
    r.radius = arc->rc + *material / 2;
    r.centrelineKnown = true;
    completeArc(r, arc->half, arc->rc, texts, [&](ArcGiven q) -> std::optional<double> {
        if (q == texts.given)
            return first.value;
        if (q == secondGiven)
            return second.value;
        return std::nullopt;
    });
    return r;
}

}  // namespace

ArcResult computeArc(const ArcTexts& texts, ArcGiven second, const QString& secondValue)
{
    if (second == ArcGiven::None || texts.given == ArcGiven::None || second == texts.given)
        return computeArc(texts);
    if (second != ArcGiven::Radius && texts.given != ArcGiven::Radius)
        return arcFromTwo(texts, second, secondValue);
    // The radius as one of the two: the arc from it and the other.
    const bool radiusFirst = texts.given == ArcGiven::Radius;
    ArcTexts withRadius = texts;
    withRadius.radius = radiusFirst ? texts.value : secondValue;
    withRadius.given = radiusFirst ? second : texts.given;
    withRadius.value = radiusFirst ? secondValue : texts.value;
    return computeArc(withRadius);
}

ArcResult computeArc(const ArcTexts& texts)
{
    ArcResult r;
    const Reading radius = readValue(texts.radius, kRadius, true);
    if (!radius.notice.isEmpty()) {
        r.notice = radius.notice;
        return r;
    }
    const std::optional<double> material = materialOf(texts, r);
    if (!material)
        return r;
    if (!(radius.value > *material)) {
        r.notice = kTooSmall;
        return r;
    }
    r.radius = radius.value;
    r.material = *material;
    r.centreline = radius.value - *material / 2;
    r.centrelineKnown = true;

    if (texts.given == ArcGiven::None || texts.given == ArcGiven::Radius || texts.value.trimmed().isEmpty()) {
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
    completeArc(r, *half, rc, texts, [&](ArcGiven q) -> std::optional<double> {
        return q == texts.given ? std::optional<double>(given.value) : std::nullopt;
    });
    return r;
}
