// The material of a job as the springback model sees it: the section's
// kind, its wall, the grade (a built-in table of common grades and their
// physical behaviour), the lot and its certificate, and how a section of a
// grade gives back curvature when it leaves the rolls.
//
// No windows and no files here.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The kinds of section the operator can choose; Unknown is the empty choice.
enum class Section { Unknown, RoundTube, SolidRound, HollowRect, SolidRect, Profile };

// The choices as the operator reads them, the empty one (Unknown) first:
// "", "tubo tondo", "tondo pieno", "tubo quadro/rettangolare",
// "quadro/piatto pieno", "profilo".
const QStringList& sectionTexts();
QString sectionText(Section section);
// Unknown for any other text.
Section sectionFromText(const QString& text);
bool isHollow(Section section);

// A grade of the built-in table. Yields are those of delivered material
// (what a certificate usually states), not the standard's minimum.
struct Grade {
    const char* name;              // as the status shows it: "S235", "AISI 304", "EN AW-6060"
    double modulus;                // N/mm²
    double yield;                  // Rp0,2, N/mm²
    double plateau;                // end of the yield plateau in yield strains (1: none)
    double hardening;              // exponent of the power law beyond the plateau
    double lotSpread;              // lot-to-lot yield, ± this fraction
    const char* const* spellings;  // other names it is known by, ending with nullptr
};

// The grade a text names, without regard to case, blanks, dots and dashes,
// a leading "EN", "AW", "EN AW", "AISI" or "W.Nr." and a trailing temper or
// delivery condition ("T6", "+N"); nullptr when the table has none.
// "S235JRH", "1.0038", "x5crni18-10", "6060 T5" all find their grade.
const Grade* matchGrade(const QString& text);

// The table itself, for the list in doc/springback.md and the tests.
int gradeCount();
const Grade& gradeAt(int index);

// The material fields of the job as typed: section, wall, lot and the lot's
// certificate.
struct MaterialTexts {
    QString section, wall, lot, rp02;
};

// What the estimate uses of them. A field that is ignored keeps its text on
// the screen; `ignored` says why, in the operator's words.
struct JobMaterial {
    Section section = Section::Unknown;
    std::optional<double> wall;  // mm, of a hollow section, below half the size
    QString lot;                 // trimmed
    std::optional<double> rp02;  // N/mm²
    QStringList ignored;
};

// `size` is the material size (txtmat); `grade` the table grade, if any, by
// which an Rp0,2 is judged plausible (half to twice its yield; without a
// grade 50 to 2000 N/mm²). Numbers are read as the fields read them.
JobMaterial readJobMaterial(const MaterialTexts& texts, double size, const Grade* grade);

// A wall that the estimate can use for a section of that kind and size;
// nothing for a solid or unknown section, or a wall not between 0 and half
// the size.
std::optional<double> usableWall(Section section, std::optional<double> wall, double size);

// The stress-strain law of a grade in yield strains: elastic to the yield
// strain, a plateau to `plateau` times it, then a power law of exponent
// `hardening`.
struct MaterialLaw {
    double yieldStrain = 0;  // yield stress over modulus
    double plateau = 1;
    double hardening = 0;
    // The stress over the modulus at a strain, and (when asked) how it
    // changes with the log of the yield strain: the yield's share of it.
    double stress(double strain, double* slope = nullptr) const;
};

// A section's shape in the bending plane, for its moment.
class SectionShape {
public:
    // `wallRatio`: wall over size for a hollow section; an unknown section is
    // taken as a round tube of wall 10 %, a profile as a rectangular tube of
    // wall 8 %, a hollow section without a wall as one of wall 10 %.
    SectionShape(Section section, std::optional<double> wallRatio);

    // The curvature the section gives back when it leaves the rolls, times
    // the size, after being bent to curvature × size `x` (the largest strain
    // is x / 2): its bending moment over its elastic stiffness, times the size.
    // `slope`, when given, receives its derivative by the log of the yield strain.
    double springback(double x, const MaterialLaw& law, double* slope = nullptr) const;

    // Fully plastic springback over the yield strain (the section's k):
    // 3.0 for a flat bar, 3.4 for a solid round, about 2.5 for a thin tube.
    double plasticFactor() const;

private:
    static constexpr int kNodes = 64;
    int count_ = 0;
    double height_[kNodes] = {};  // fibre heights over the size, 0 to 0.5
    double weight_[kNodes] = {};  // height × area, over the second moment of area
};
