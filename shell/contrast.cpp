#include "shell/contrast.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

bool highContrastOn = false;

// A text stands out this much from its background in high contrast.
constexpr double kTextContrast = 7.0;
// A pale background is at least this light, a deep one at most this dark
// (relative luminance): black text on the one, white on the other, stand out
// more than 15:1.
constexpr double kPale = 0.75, kDeep = 0.02;
// Backgrounds lighter than this turn pale, the others deep; texts lighter
// than kBright keep their colour on a deep background.
constexpr double kLightBackground = 0.18, kBright = 0.4;

double channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour)
{
    const QColor c = colour.toRgb();
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

QColor mix(const QColor& from, const QColor& to, double share)
{
    const auto blend = [share](int a, int b) { return int(std::lround(a + (b - a) * share)); };
    const QColor a = from.toRgb(), b = to.toRgb();
    return QColor(blend(a.red(), b.red()), blend(a.green(), b.green()), blend(a.blue(), b.blue()));
}

// The colour between from and to, nearest to from, that meets goal.
template <class Goal>
QColor towards(const QColor& from, const QColor& to, Goal goal)
{
    constexpr int kSteps = 40;
    for (int step = 0; step <= kSteps; ++step) {
        const QColor c = mix(from, to, double(step) / kSteps);
        if (goal(c))
            return c;
    }
    return to;
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool highContrast() { return highContrastOn; }

void setHighContrast(bool on)
{
    highContrastOn = on;
    if (!qApp)
        return;
    QApplication::setPalette(on ? highContrastPalette() : QApplication::style()->standardPalette());
}

QColor shownBackground(const QColor& design, const QColor& text)
{
    if (!highContrastOn || !design.isValid())
        return design;
    const bool brightText = text.isValid() && luminance(text) >= kBright;
    if (luminance(design) >= kLightBackground && !brightText)
        return towards(design, Qt::white, [](const QColor& c) { return luminance(c) >= kPale; });
    return towards(design, Qt::black, [](const QColor& c) { return luminance(c) <= kDeep; });
}

QColor shownText(const QColor& design, const QColor& background)
{
    if (!highContrastOn || !design.isValid() || !background.isValid())
        return design;
    const QColor extreme =
        contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background) ? Qt::black : Qt::white;
    const double goal = std::min(kTextContrast, contrastRatio(extreme, background));
    return towards(design, extreme, [&](const QColor& c) { return contrastRatio(c, background) >= goal; });
}

QPalette highContrastPalette()
{
    const QColor black(0, 0, 0), white(255, 255, 255), face(225, 225, 225), off(90, 90, 90);
    QPalette p(black, face, white, QColor(60, 60, 60), QColor(120, 120, 120), black, white, white, white);
    p.setColor(QPalette::AlternateBase, QColor(235, 235, 235));
    p.setColor(QPalette::Midlight, QColor(200, 200, 200));
    p.setColor(QPalette::Shadow, black);
    p.setColor(QPalette::Highlight, QColor(0, 0, 128));
    p.setColor(QPalette::HighlightedText, white);
    p.setColor(QPalette::ToolTipBase, white);
    p.setColor(QPalette::ToolTipText, black);
    p.setColor(QPalette::PlaceholderText, off);
    p.setColor(QPalette::Link, QColor(0, 0, 160));
    p.setColor(QPalette::LinkVisited, QColor(96, 0, 128));
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, off);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(60, 60, 60));
    return p;
}
