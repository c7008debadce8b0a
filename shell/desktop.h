// How the program's windows behave on the operator's desktop: what the window
// manager may do with them, how the keyboard focus shows, and Qt's own texts
// in the operator's language. The high-contrast colours are in contrast.h,
// what makes the first frames quick in firstframe.h.
#pragma once

#include <QLocale>
#include <QRect>

class QPainter;
class QWidget;

// What the window manager may offer for a window. No window can be resized or
// maximised; a window with a fixed place cannot be moved either.
struct WindowRules {
    bool movable = false;
};

// Writes the rules as Motif window-manager hints on the shown window, which
// managers such as openbox honour for moving, resizing and maximising (Qt's
// own hints always allow moving and resizing). Does nothing on a platform
// other than X11.
void applyWindowRules(QWidget* window, WindowRules rules);

// Keeps `window` in front of `owner` (the window manager stacks it above its
// owner and moves it with it), as a notice belongs to the window it tells
// about; both stay usable. Also for a window already shown: on X11 the
// owner is written at once.
void keepInFrontOf(QWidget* window, QWidget* owner);
// Names the window's owner (keepInFrontOf) to the window manager, once the
// window has been shown. Does nothing on a platform other than X11.
void applyOwner(QWidget* window);

// The screen area a window may cover: the screen less panels and docks.
QRect workArea(const QWidget* window);

// The mark of the keyboard focus, drawn along the inside of rect: a dashed
// black line over a white one, so that it shows on every background the
// layouts use, light or dark.
void drawFocusMark(QPainter& p, const QRect& rect);

// Loads Qt's own translations (the printer dialog, context menus) for the
// locale. Returns whether a translation was found.
bool loadQtTranslations(const QLocale& locale = QLocale());
