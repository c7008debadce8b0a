// How the program's windows behave on the operator's desktop: what the window
// manager may do with them, how the keyboard focus shows, Qt's own texts in
// the operator's language, and the high-contrast colours.
#pragma once

#include <QColor>
#include <QLocale>
#include <QPalette>
#include <QRect>

#include <functional>
#include <thread>

class QPaintDevice;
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

// The screen area a window may cover: the screen less panels and docks.
QRect workArea(const QWidget* window);

// The mark of the keyboard focus, drawn along the inside of rect: a dashed
// black line over a white one, so that it shows on every background the
// layouts use, light or dark.
void drawFocusMark(QPainter& p, const QRect& rect);

// Loads Qt's own translations (the printer dialog, context menus) for the
// locale. Returns whether a translation was found.
bool loadQtTranslations(const QLocale& locale = QLocale());

// Work begun on a thread of its own while the window thread goes on.
// ready() waits for it to end, as does the destructor.
class WorkAhead {
public:
    explicit WorkAhead(std::function<void()> work);
    ~WorkAhead() { ready(); }
    WorkAhead(const WorkAhead&) = delete;
    WorkAhead& operator=(const WorkAhead&) = delete;

    void ready();

private:
    std::thread thread_;
};

// Reads the system's font configuration (fontconfig's files, some 60 of
// them on a Debian desktop) on a thread of its own, begun before the
// QApplication, so that the reading overlaps the connection to the display
// instead of holding up the first text of the first window. Call ready()
// once the QApplication exists and before the first window is built, so
// that Qt never reads the configuration a second time alongside.
class FontConfigReading : public WorkAhead {
public:
    FontConfigReading();
};

// A window's picture is memory the system hands out fresh, one page at a
// time as drawing first writes into it, and each such fault costs about as
// much as drawing the page (on a virtual machine several times more). Asks
// in one call for the pages of the rows of area (in the window's own
// coordinates) of the picture behind device instead, where it is a picture
// in memory and the system can (Linux 5.14 and later); otherwise the pages
// come as before. The picture does not change: a page already in place is
// left as it is. A few microseconds once the pages are there.
void takePictureMemory(QPaintDevice* device, const QRect& area);

// Makes a whole picture's memory ready on a thread of its own: takes its
// pages (as above) and touches each once, which on a virtual machine costs
// some microseconds a page even once the system has handed it out. Nothing
// in the picture changes. The picture must stay where it is and nothing may
// draw into it until ready() has returned.
class PictureMemoryReading : public WorkAhead {
public:
    explicit PictureMemoryReading(QPaintDevice* device);
};

// ---- High contrast ---------------------------------------------------------
//
// In the normal mode every colour of the layout tables is shown as designed.
// In high contrast, switched on for the whole run before the first window is
// built, each colour passes through the two functions below: a background
// keeps its hue and turns pale (a light colour) or deep (a dark one), and a
// text keeps its hue, darkened or lightened until it stands out at least
// 7:1 from the background it is drawn on (never less than 4.5:1, whatever
// the background). Drawings that write text take its colour from shownText
// as well.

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
