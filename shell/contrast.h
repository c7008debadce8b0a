// High contrast, for an operator who needs it.
//
// In the normal mode every colour of the layout tables is shown as designed.
// In high contrast, switched on for the whole run before the first window is
// built, each colour passes through the two functions below: a background
// keeps its hue and turns pale (a light colour) or deep (a dark one), and a
// text keeps its hue, darkened or lightened until it stands out at least
// 7:1 from the background it is drawn on (never less than 4.5:1, whatever
// the background). Drawings that write text take its colour from shownText
// as well.
#pragma once

#include <QColor>
#include <QPalette>

// Switches high contrast on or off; also gives the application the
// high-contrast palette (Qt's own controls, messages, grids, tooltips) or
// the style's own back.
void setHighContrast(bool on);
bool highContrast();

// The colour a background of the given design colour is shown in. A text
// of a bright colour (yellow, green) written on it keeps its colour: the
// background turns deep instead of pale.
QColor shownBackground(const QColor& design, const QColor& text = QColor());

// The colour a text of the given design colour is shown in on background,
// the colour the background is shown in.
QColor shownText(const QColor& design, const QColor& background);

// The contrast ratio of two colours, 1 to 21, as the accessibility
// guidelines (WCAG 2) define it from their relative luminance.
double contrastRatio(const QColor& a, const QColor& b);

// The palette of Qt's own controls in high contrast: black on white, a deep
// blue selection, dark grey for what is disabled.
QPalette highContrastPalette();
