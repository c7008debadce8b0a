/*
 * Recognises material grades in freely typed text, checks the optional material inputs of a job,
 * and models the elastic return of a bent section. matchGrade() compares the forms that
 * candidates() makes of a text with the table, and readJobMaterial() uses a grade to judge a typed
 * Rp0,2. SectionShape reduces a cross-section to heights and weights in its constructor;
 * springback() then sums a MaterialLaw over them. Heights are fractions of the material's size, so
 * one shape serves different sizes with the same wall ratio.
 */
#include "core/material.h"

#include "core/steps.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Each list ends with nullptr. Spellings are compared as normalised below.
const char* const kS235[] = {"S235",    "S235JR",   "S235JRH", "S235J0",  "S235J0H", "S235J2",
                             "S235J2H", "S235JRG2", "1.0038",  "1.0039",  "1.0114",  "1.0117",
                             "Fe360",   "St37",     "St37-2",  "RSt37-2", nullptr};
const char* const kS275[] = {"S275",   "S275JR", "S275JRH", "S275J0", "S275J0H", "S275J2", "S275J2H", "1.0044",
                             "1.0149", "1.0143", "1.0145",  "Fe430",  "St44",    "St44-2", nullptr};
const char* const kS355[] = {"S355",     "S355JR", "S355JRH", "S355J0", "S355J0H", "S355J2", "S355J2H",
                             "S355J2G3", "S355K2", "1.0045",  "1.0547", "1.0553",  "1.0576", "1.0577",
                             "1.0570",   "Fe510",  "St52",    "St52-3", nullptr};
const char* const k304[] = {"304",        "304L",        "1.4301", "1.4307", "1.4306", "X5CrNi18-10",
                            "X2CrNi18-9", "X2CrNi19-11", "A2",     "V2A",    nullptr};
const char* const k316[] = {"316",
                            "316L",
                            "316Ti",
                            "1.4401",
                            "1.4404",
                            "1.4571",
                            "1.4432",
                            "X5CrNiMo17-12-2",
                            "X2CrNiMo17-12-2",
                            "X6CrNiMoTi17-12-2",
                            "A4",
                            "V4A",
                            nullptr};
const char* const k6060[] = {"6060", "AlMgSi", "AlMgSi0.5", "AlMgSi0,5", "3.3206", nullptr};
const char* const k6082[] = {"6082", "AlSi1MgMn", "AlMgSi1", "3.2315", nullptr};

// Structural steels yield along a plateau to about 12 yield strains, then
// harden; austenitic stainless steels and aluminium alloys harden from the
// start, the former strongly.
const Grade kGrades[] = {
    {"S235", 210000, 280, 12, 0.16, 0.10, kS235},     {"S275", 210000, 320, 12, 0.15, 0.10, kS275},
    {"S355", 210000, 400, 12, 0.14, 0.10, kS355},     {"AISI 304", 195000, 270, 1, 0.18, 0.10, k304},
    {"AISI 316", 195000, 290, 1, 0.18, 0.10, k316},   {"EN AW-6060", 69000, 170, 1, 0.05, 0.10, k6060},
    {"EN AW-6082", 70000, 290, 1, 0.05, 0.10, k6082},
};

// Upper case without blanks, dots, commas, dashes, slashes and underscores.
QString squeezed(const QString& text)
{
    // "St 37-2" and "ST37-2" both become ST372. The plus sign stays, because candidates() cuts the
    // text there.
    QString s;
    for (const QChar c : text.toUpper())
        if (!c.isSpace() && !QStringLiteral(".,-/_").contains(c))
            s += c;
    return s;
}

// The name left when the usual prefixes and suffixes are taken away.
QStringList candidates(const QString& text)
{
    QString s = squeezed(text);
    const int plus = s.indexOf(QLatin1Char('+'));  // delivery condition: +N, +AR, +C
    if (plus > 0)
        s.truncate(plus);
    // ENAW stands before EN so that the longer prefix is taken: "EN AW-6060 T66" gives
    // ENAW6060T66, then 6060T66 and, without the temper, 6060.
    static const QRegularExpression prefix(QStringLiteral("^(ENAW|AW|EN|AISI|WNR|INOX)"));
    static const QRegularExpression temper(QStringLiteral("T\\d{1,3}$"));
    QStringList forms{s};
    QString bare = s;
    bare.remove(prefix);
    forms << bare;
    // Loops over a copy, since forms grows inside. The uncut forms stay in the list because the
    // temper pattern also fits steel names: it would cut ST37 down to S.
    for (const QString& form : QStringList(forms)) {
        QString untempered = form;
        untempered.remove(temper);
        forms << untempered;
    }
    forms.removeAll(QString());
    return forms;
}

}  // namespace

const QStringList& sectionTexts()
{
    // The place of a text is the number of its Section, so the order must follow the enum. The
    // empty text at place 0 stands for Unknown.
    static const QStringList texts{QString(),
                                   QStringLiteral("tubo tondo"),
                                   QStringLiteral("tondo pieno"),
                                   QStringLiteral("tubo quadro/rettangolare"),
                                   QStringLiteral("quadro/piatto pieno"),
                                   QStringLiteral("profilo")};
    return texts;
}

QString sectionText(Section section) { return sectionTexts().value(int(section)); }

Section sectionFromText(const QString& text)
{
    // A text not in the list gives -1 and a blank one 0; both become Unknown. Upper and lower case
    // count.
    const int index = sectionTexts().indexOf(text.trimmed());
    return index > 0 ? Section(index) : Section::Unknown;
}

bool isHollow(Section section) { return section == Section::RoundTube || section == Section::HollowRect; }

const Grade* matchGrade(const QString& text)
{
    // Whole names are compared, not beginnings, and the first matching grade in the table wins.
    // Blank text leaves no forms and so matches nothing. The pointer returned leads into the
    // static table and stays valid.
    const QStringList forms = candidates(text);
    for (const Grade& grade : kGrades) {
        QStringList names{squeezed(QString::fromLatin1(grade.name))};
        for (const char* const* s = grade.spellings; *s; ++s)
            names << squeezed(QString::fromLatin1(*s));
        for (const QString& form : forms)
            if (names.contains(form))
                return &grade;
    }
    return nullptr;
}

int gradeCount() { return int(std::size(kGrades)); }

// The index must lie between 0 and gradeCount() - 1; it is not checked here.
const Grade& gradeAt(int index) { return kGrades[index]; }

std::optional<double> usableWall(Section section, std::optional<double> wall, double size)
{
    // The negated comparisons also refuse values that are not numbers. Half the size itself is
    // refused: at size 40, a wall of 19.9 passes and 20 does not.
    if (!isHollow(section) || !wall || !(*wall > 0) || !(*wall < size / 2))
        return std::nullopt;
    return wall;
}

JobMaterial readJobMaterial(const MaterialTexts& texts, double size, const Grade* grade)
{
    JobMaterial m;
    m.section = sectionFromText(texts.section);
    m.lot = texts.lot.trimmed();
    Steps step;
    // A blank text is no mistake and adds no notice. A value that fails a test adds one notice and
    // is not stored. Reading comes first, since the other tests need the number.
    if (!texts.wall.trimmed().isEmpty()) {
        double wall = 0;
        if (!step([&] { wall = readNumber(texts.wall).value(); }))
            m.ignored << QStringLiteral("Lo spessore parete non si legge come numero: non è usato per la stima.");
        else if (!isHollow(m.section))
            m.ignored << QStringLiteral("Lo spessore parete vale solo per un tubo: non è usato per la stima.");
        else if (!usableWall(m.section, wall, size))
            m.ignored << QStringLiteral(
                "Lo spessore parete non è tra 0 e metà del materiale: non è usato per la stima.");
        else
            m.wall = wall;
    }
    if (!texts.rp02.trimmed().isEmpty()) {
        double rp02 = 0;
        // A grade with a yield of 280 accepts 140 to 560, both ends included.
        const double low = grade ? grade->yield / 2 : 50, high = grade ? grade->yield * 2 : 2000;
        if (!step([&] { rp02 = readNumber(texts.rp02).value(); }))
            m.ignored << QStringLiteral("L'Rp0,2 non si legge come numero: non è usato per la stima.");
        else if (!(rp02 >= low && rp02 <= high))
            m.ignored << (grade ? QStringLiteral(
                                      "L'Rp0,2 è lontano da quello della qualità %1: non è usato per la stima.")
                                      .arg(QString::fromLatin1(grade->name))
                                : QStringLiteral("L'Rp0,2 non è tra 50 e 2000 N/mm²: non è usato per la stima."));
        else
            m.rp02 = rp02;
    }
    return m;
}

double MaterialLaw::stress(double strain, double* slope) const
{
    // Stress is counted in units of the elastic modulus, so below yield it equals the strain. The
    // curve is worked out for the positive side and the sign put back at the end.
    const double e = std::abs(strain);
    double s = 0, ds = 0;
    if (e <= yieldStrain) {
        s = e;
    } else if (e <= plateau * yieldStrain) {
        s = ds = yieldStrain;
    } else {
        // At the end of the plateau the power is 1, so the curve goes on without a jump. With
        // yieldStrain 0.001, plateau 12 and hardening 0.16, a strain of 0.024 gives 0.001 *
        // 2^0.16, about 0.00112.
        s = yieldStrain * std::pow(e / (plateau * yieldStrain), hardening);
        ds = s * (1 - hardening);
    }
    // What slope receives is the stress less the strain times its derivative: 0 below yield, the
    // whole stress on the plateau, and the share 1 - hardening beyond it.
    if (slope)
        *slope = strain < 0 ? -ds : ds;
    return strain < 0 ? -s : s;
}

SectionShape::SectionShape(Section section, std::optional<double> wallRatio)
{
    if (section == Section::Unknown) {
        section = Section::RoundTube;
        wallRatio = 0.10;
    } else if (section == Section::Profile) {
        section = Section::HollowRect;
        wallRatio = 0.08;
    }
    // A solid section gets a wall of half its size, so inner is 0. The lower limit keeps a hollow
    // one from having no area, which would make second 0 and the weights a division by zero.
    const double wall = isHollow(section) ? std::clamp(wallRatio.value_or(0.10), 1e-3, 0.5) : 0.5;
    const double inner = 0.5 - wall;  // inner half height over the size
    double area[kNodes] = {};
    if (section == Section::RoundTube || section == Section::SolidRound) {
        // Rings of the annulus at Gauss points (exact for the powers of the
        // radius a section's moments are made of) times angles of a
        // quarter by the midpoint rule: smooth where the width of a circle
        // is not.
        constexpr double point[] = {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563, 0.8611363115940526};
        constexpr double weight[] = {0.3478548451374538, 0.6521451548625461, 0.6521451548625461, 0.3478548451374538};
        constexpr int rings = 4, angles = kNodes / rings;
        for (int i = 0; i < rings; ++i) {
            // Maps the points from -1..1 onto inner..0.5. With a wall of 0.10, inner is 0.4 and
            // the first ring lies at 0.45 - 0.05 * 0.861, about 0.407.
            const double rho = (0.5 + inner) / 2 + (0.5 - inner) / 2 * point[i];
            const double dRho = (0.5 - inner) / 2 * weight[i];
            for (int j = 0; j < angles; ++j) {
                const double phi = (j + 0.5) * (M_PI / 2) / angles;
                height_[count_] = rho * std::sin(phi);
                area[count_] = rho * dRho * (M_PI / 2) / angles;
                ++count_;
            }
        }
    } else {
        // Webs (two walls) below the inner face, the flange above it.
        const int webNodes = section == Section::SolidRect ? kNodes : kNodes / 2;
        const int flangeNodes = kNodes - webNodes;
        for (int i = 0; i < webNodes; ++i) {
            const double top = section == Section::SolidRect ? 0.5 : inner;
            height_[count_] = top * (i + 0.5) / webNodes;
            // The outer width is taken as 1, equal to the height, whatever the real proportions of
            // the material are.
            area[count_] = (section == Section::SolidRect ? 1 : 2 * wall) * top / webNodes;
            ++count_;
        }
        for (int i = 0; i < flangeNodes; ++i) {
            height_[count_] = inner + wall * (i + 0.5) / flangeNodes;
            area[count_] = wall / flangeNodes;
            ++count_;
        }
    }
    // Nodes cover a part of the section on one side of the middle; that is enough, as a factor
    // common to the areas cancels in the division. The weights times their heights add up to 1, so
    // springback(x) equals x while no node has yielded.
    double second = 0;
    for (int i = 0; i < count_; ++i)
        second += height_[i] * height_[i] * area[i];
    for (int i = 0; i < count_; ++i)
        weight_[i] = height_[i] * area[i] / second;
}

double SectionShape::springback(double x, const MaterialLaw& law, double* slope) const
{
    double sum = 0, slopeSum = 0;
    for (int i = 0; i < count_; ++i) {
        double ds = 0;
        sum += weight_[i] * law.stress(x * height_[i], &ds);
        slopeSum += weight_[i] * ds;
    }
    if (slope)
        *slope = slopeSum;
    return sum;
}

double SectionShape::plasticFactor() const
{
    // With every node on the plateau, springback() is this sum times yieldStrain. A solid
    // rectangle gives about 3.
    double sum = 0;
    for (int i = 0; i < count_; ++i)
        sum += weight_[i];
    return sum;
}
