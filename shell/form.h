// Windows built from a layout table.
//
// Each window lists its controls as data: kind, name (the control's object
// name), caption or initial text, position and size in twips, and a short
// style string. One function builds the widgets from that table, so a window's
// class holds only its handlers.
//
// Style words (space separated):
//   hidden            not visible at start
//   locked            a field that can be focused and selected but not edited
//   flat              a field without border
//   right, center     text alignment (left by default)
//   opaque            a label that paints its own background (transparent by default)
//   bg=R,G,B          background colour; bg=window for the system window colour,
//                     bg=form for the window's own background
//   fg=R,G,B          text colour; fg=windowtext for the system text colour
//   pt=N              font size in points (the default font is 8.25 pt)
//   bold, underline   font style
//   wrap              a label whose caption wraps over several lines
//   max=N             a field that takes at most N characters
//   text              a field that takes free text, not a number: the keypad's
//                     decimal key types its own character there
//   tab=N             place in the keyboard order (lower first); a picture
//                     with a place is reached by Tab
//   selectall         a field that selects its whole text whenever it gains the focus
//   skipempty         a locked field that Tab passes by while it is empty (a
//                     value the program shows only once it has one)
//   label=NAME        the label that names a field or a choice for a screen
//                     reader, where it is not the label on the control's row
//                     left of it (which names it by default)
//   enter=NAME        Enter in the field moves the focus to the button NAME, as
//                     a click would, and presses it
//
// What a screen reader says of each control (its accessible name, role and
// description) follows from the table: a label, a button and a field say
// their text, their caption and their label's text; a grid, a picture and a
// panel the text the table gives them (a grid without one the window's
// caption, a panel without one its heading). A control's tooltip, or the
// table's `about`, describes it further.
//
// A window whose layout does not fit the screen's work area (a small screen,
// a large scale factor) shows the part that fits and scrolls to the rest,
// also to the control that takes the focus.
#pragma once

#include <QColor>
#include <QHash>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class PictureMemoryReading;
class QComboBox;
class QLabel;
class QPainter;
class QScrollBar;
class QTableView;

// A Combo is a choice from a fixed list: its text gives the choices,
// separated by "|" (an empty choice first where the list starts with "|").
// A Browser shows pages of rich text with links between them (a read-only
// QTextBrowser); its text is what a screen reader calls it. A List shows
// lines the program writes, one entry a line, that the operator can choose
// but not edit (a QListWidget); its text is what a screen reader calls it.
enum class Kind { Panel, Label, Field, Memo, Button, Picture, Grid, Line, Combo, Browser, List };

struct Control {
    Kind kind;
    const char* name;
    QString text;                  // caption or initial text
    int left, top, width, height;  // twips; a line gives x1, y1, x2, y2
    const char* style = "";
    const char* parent = "";  // the panel or picture that holds the control
    QString tip = {};         // tooltip
    QString about = {};       // what a screen reader says of the control beyond its name
};

struct FormSettings {
    const char* name;
    QString caption;
    int width, height;  // client area, twips
    QColor background;
    int left = -1, top = -1;  // client area on the screen, twips; -1 lets the system choose
    bool maximised = false;   // covers the work area, controls keeping their design places
};

// Draws a picture into the given rectangle; pictures are vector drawings so
// that they stay crisp at any screen scale.
using Art = std::function<void(QPainter&, const QRectF&)>;

// Twips (1440 per inch) to pixels at the screen's logical resolution.
int twipsToPixels(int twips);

// Makes a grid of a layout one whose cells the operator edits: one cell (or,
// with `wholeRows`, one row) chosen at a time; a key typed, F2 or a double
// click opens the cell; Tab leaves the grid; rows a line of text high,
// without their numbers.
void makeEditableGrid(QTableView* grid, bool wholeRows);

// Gives Qt's own texts (its dialogs and menus) the windows' font family, at
// their own size. A start then loads one font only: a text field lays out
// its text once in the application's font, before it takes its window's.
void useWindowFontFamily();

// A single-line field that reports gaining and losing the focus, at once and
// in the toolkit's order (the field's loss before the next control's gain).
class Field : public QLineEdit {
    Q_OBJECT
public:
    explicit Field(QWidget* parent = nullptr);
    void setSelectAllOnFocus(bool on) { selectAllOnFocus_ = on; }
    bool selectsAllOnFocus() const { return selectAllOnFocus_; }
    void selectWholeText();
    // A field that takes numbers (the default) types the decimal separator of
    // the user's settings for the keypad's decimal key.
    void setTakesNumbers(bool on) { takesNumbers_ = on; }
    // The colour the field shows instead of its background while it is empty
    // and has not the focus: a field whose background stands out only for
    // the sake of its text's colour shows no empty box. None by default.
    void setEmptyBackground(const QColor& colour)
    {
        emptyBackground_ = colour;
        update();
    }
    // Whether Tab passes the field by while it is empty; a click still
    // gives it the focus.
    void setSkippedWhileEmpty(bool on);
    // The button that Enter in the field presses; none by default.
    void setEnterButton(QPushButton* button) { enterButton_ = button; }
    // What must hold for Enter to press that button; while it does not,
    // Enter moves the focus on to the next control, as Tab does.
    void setEnterWhen(std::function<bool()> ready) { enterReady_ = std::move(ready); }

signals:
    void gotFocus();
    void lostFocus();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void followText();

    bool selectAllOnFocus_ = false;
    bool skippedWhileEmpty_ = false;
    QColor emptyBackground_;
    bool focusedByThisClick_ = false;
    bool takesNumbers_ = true;
    QPushButton* enterButton_ = nullptr;
    std::function<bool()> enterReady_;
};

// A graphical button: it shows its background colour and, when it has one,
// a picture above its caption. Enter presses it while it has the focus.
class Button : public QPushButton {
    Q_OBJECT
public:
    explicit Button(QWidget* parent = nullptr);
    void setFace(const QColor& face)
    {
        face_ = face;
        update();
    }
    void setArt(Art art)
    {
        art_ = std::move(art);
        update();
    }

signals:
    void gotFocus();

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QColor face_;
    Art art_;
};

// A picture box that draws its picture with an Art function.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);
    void setArt(Art art)
    {
        art_ = std::move(art);
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Art art_;
};

class Form : public QWidget {
    Q_OBJECT
public:
    Form(const FormSettings& settings, const std::vector<Control>& controls, QWidget* parent = nullptr);
    ~Form() override;

    // Adds the controls of a further layout table to the built window, so
    // that a part of the program can place its own controls on another
    // part's window. Their places in the keyboard order (tab=N, counted
    // within the table) come after every control placed before.
    void addControls(const std::vector<Control>& controls);

    // Controls by name. A name that the window does not have, or a control of
    // another kind, is a programming error: it throws std::logic_error, which
    // the step runner does not catch.
    QWidget* control(const char* name) const;
    Field* field(const char* name) const;
    Button* button(const char* name) const;
    QTableView* grid(const char* name) const;
    QComboBox* combo(const char* name) const;

    // The text of a field, memo or label, and setting it; of a choice, the
    // text chosen, and choosing the choice of that text (failing the step
    // when it has none); of a list, its lines, one entry a line.
    QString text(const char* name) const;
    void setText(const char* name, const QString& text);
    void show(const char* name);
    void hide(const char* name);
    bool isShown(const char* name) const;  // the control's own visibility
    void setPicture(const char* name, Art art);
    // Gives a control the focus. The window may become active only after the
    // handler; a field that selects its text on focus has it selected at
    // once, so that what the operator types replaces it.
    void giveFocus(const char* name);

    QColor background() const { return background_; }
    void setBackground(const QColor& colour);
    // Writes a field's or a label's text in the given colour (in high contrast
    // the colour that stands out from its background); an invalid colour
    // gives the usual text colour back.
    void setTextColour(const char* name, const QColor& colour);

    // Scrolls the layout so that the control is in view, where the window
    // shows only part of it.
    void bringIntoView(QWidget* control);

    // Shows the window without blocking and brings it to the front, also
    // when the operator had minimised it.
    void present();

    // Lets the program close the window; the operator cannot (no system menu).
    void closeByProgram();

    using QWidget::hide;
    using QWidget::show;

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* build(const Control& c);
    void describe(const std::vector<std::pair<const Control*, QWidget*>>& built);
    QLabel* labelBeside(const QWidget* control) const;
    void coverWorkArea();
    void readyPictureAhead();
    void fitToScreen();
    QMargins frameMargins() const;
    QSize layoutSize() const;
    void arrangeScrolling();
    template <class T>
    T* typed(const char* name) const;

    QHash<QString, QWidget*> controls_;
    QWidget* canvas_;               // holds the controls at their places in the layout
    QScrollBar* across_ = nullptr;  // made when the layout does not fit the screen
    QScrollBar* down_ = nullptr;
    QColor background_;
    QWidget* lastInTabOrder_ = nullptr;
    QSize design_;
    QPoint designPlace_{-1, -1};
    QPoint pinned_{-1, -1};
    bool closingByProgram_ = false;
    bool maximised_ = false;
    std::unique_ptr<PictureMemoryReading> pictureAhead_;  // while the controls are built
};
