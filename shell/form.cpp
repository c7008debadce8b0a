#include "form.h"

#include "core/numbers.h"
#include "desktop.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <map>
#include <stdexcept>

int twipsToPixels(int twips)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    return qRound(twips * dpi / 1440.0);
}

namespace {

// The parsed style words of one control.
struct Style {
    bool hidden = false, locked = false, flat = false, opaque = false;
    bool bold = false, underline = false, wrap = false, selectAll = false;
    Qt::Alignment align = Qt::AlignLeft;
    QString background, foreground;  // "R,G,B", "window" or "form"
    double points = 0;
    int maxLength = 0;
    int tab = -1;
    bool freeText = false;
};

Style parseStyle(const char* text)
{
    Style s;
    const auto words = QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& word : words) {
        const QString key = word.section(QLatin1Char('='), 0, 0);
        const QString value = word.section(QLatin1Char('='), 1);
        // One style word a line.
        // clang-format off
        if (key == QLatin1String("hidden")) s.hidden = true;
        else if (key == QLatin1String("locked")) s.locked = true;
        else if (key == QLatin1String("flat")) s.flat = true;
        else if (key == QLatin1String("opaque")) s.opaque = true;
        else if (key == QLatin1String("bold")) s.bold = true;
        else if (key == QLatin1String("underline")) s.underline = true;
        else if (key == QLatin1String("wrap")) s.wrap = true;
        else if (key == QLatin1String("selectall")) s.selectAll = true;
        else if (key == QLatin1String("text")) s.freeText = true;
        else if (key == QLatin1String("right")) s.align = Qt::AlignRight;
        else if (key == QLatin1String("center")) s.align = Qt::AlignHCenter;
        else if (key == QLatin1String("bg")) s.background = value;
        else if (key == QLatin1String("fg")) s.foreground = value;
        else if (key == QLatin1String("pt")) s.points = value.toDouble();
        else if (key == QLatin1String("max")) s.maxLength = value.toInt();
        else if (key == QLatin1String("tab")) s.tab = value.toInt();
        else qWarning("layout: unknown style word %s", qPrintable(word));
        // clang-format on
    }
    return s;
}

QColor colourOf(const QString& words, const QColor& formBackground)
{
    if (words == QLatin1String("window"))
        return QApplication::palette().color(QPalette::Base);
    if (words == QLatin1String("windowtext"))
        return QApplication::palette().color(QPalette::Text);
    if (words == QLatin1String("form"))
        return formBackground;
    const auto parts = words.split(QLatin1Char(','));
    if (parts.size() != 3) {
        qWarning("layout: bad colour %s", qPrintable(words));
        return Qt::magenta;
    }
    return QColor(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
}

QFont baseFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("Nimbus Sans"),
                      QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    return font;
}

// A straight line between two points of its parent.
class LineWidget : public QWidget {
public:
    LineWidget(QPoint from, QPoint to, QColor colour, QWidget* parent)
        : QWidget(parent), from_(from), to_(to), colour_(colour)
    {
        const QRect box = QRect(from, to).normalized().adjusted(0, 0, 1, 1);
        setGeometry(box);
        from_ -= box.topLeft();
        to_ -= box.topLeft();
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QPen(colour_, 1));
        p.drawLine(from_, to_);
    }

private:
    QPoint from_, to_;
    QColor colour_;
};

void applyFont(QWidget* w, const Style& s)
{
    if (s.points <= 0 && !s.bold && !s.underline)
        return;
    QFont font = w->font();
    if (s.points > 0)
        font.setPointSizeF(s.points);
    font.setBold(s.bold);
    font.setUnderline(s.underline);
    w->setFont(font);
}

}  // namespace

// ---- Field -----------------------------------------------------------------

Field::Field(QWidget* parent) : QLineEdit(parent) {}

void Field::selectWholeText() { setSelection(0, int(text().size())); }

// A context menu opened over the field neither takes the focus from it nor
// gives it back: the operator has not left the field.
void Field::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (event->reason() == Qt::PopupFocusReason)
        return;
    if (selectAllOnFocus_) {
        selectWholeText();
        focusedByThisClick_ = event->reason() == Qt::MouseFocusReason;
    }
    emit gotFocus();
}

void Field::focusOutEvent(QFocusEvent* event)
{
    focusedByThisClick_ = false;
    QLineEdit::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason)
        emit lostFocus();
}

// A click that brings the focus into a select-all field would otherwise place
// the caret and undo the selection; the selection made on focus stands.
void Field::mousePressEvent(QMouseEvent* event)
{
    QLineEdit::mousePressEvent(event);
    if (focusedByThisClick_)
        selectWholeText();
}

void Field::mouseMoveEvent(QMouseEvent* event)
{
    if (!focusedByThisClick_)
        QLineEdit::mouseMoveEvent(event);
}

void Field::mouseReleaseEvent(QMouseEvent* event)
{
    QLineEdit::mouseReleaseEvent(event);
    if (focusedByThisClick_) {
        selectWholeText();
        focusedByThisClick_ = false;
    }
}

// The keypad's decimal key types the decimal separator of the user's
// settings, whatever the keyboard layout puts on it, as in spreadsheets: a
// number typed on the keypad is then read as the operator meant it.
void Field::keyPressEvent(QKeyEvent* event)
{
    const bool keypadDecimal =
        (event->modifiers() & Qt::KeypadModifier) && (event->key() == Qt::Key_Period || event->key() == Qt::Key_Comma);
    if (keypadDecimal && takesNumbers_ && !isReadOnly()) {
        insert(QLocale().decimalPoint());
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// A field without a border shows no frame when it has the focus, and a
// locked one no caret either: every field draws the focus mark along its
// edge, as the buttons and pictures do.
void Field::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    if (hasFocus()) {
        QPainter p(this);
        drawFocusMark(p, rect());
    }
}

// ---- Button ----------------------------------------------------------------

Button::Button(QWidget* parent) : QPushButton(parent)
{
    setAutoDefault(false);
    setDefault(false);
}

void Button::focusInEvent(QFocusEvent* event)
{
    QPushButton::focusInEvent(event);
    emit gotFocus();
}

// Enter presses the button that has the focus, as Space does.
void Button::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        event->accept();
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void Button::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    const QColor face = face_.isValid() ? face_ : palette().color(QPalette::Button);
    p.fillRect(r, face);
    const bool down = isDown();
    const QColor light = down ? Qt::darkGray : Qt::white;
    const QColor dark = down ? Qt::white : Qt::darkGray;
    p.setPen(light);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(dark);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.setPen(Qt::black);
    p.drawRect(r.adjusted(0, 0, -1, -1));

    const int shift = down ? 1 : 0;
    QRect inner = r.adjusted(3 + shift, 3 + shift, -3 + shift, -2 + shift);
    const QFontMetrics metrics(font());
    if (art_) {
        const QRect textBox = metrics.boundingRect(inner, Qt::AlignHCenter | Qt::TextWordWrap, text());
        const int textHeight = std::min(textBox.height(), inner.height() * 3 / 5);
        QRect picture = inner.adjusted(0, 0, 0, -textHeight - 2);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        art_(p, QRectF(picture));
        p.restore();
        inner.setTop(picture.bottom() + 2);
    }
    p.setPen(isEnabled() ? Qt::black : Qt::gray);
    p.drawText(inner, Qt::AlignCenter | Qt::TextWordWrap, text());
    if (hasFocus())
        drawFocusMark(p, r.adjusted(1, 1, -1, -1));  // inside the black outline, clear of the caption
}

// ---- PictureBox ------------------------------------------------------------

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {}

void PictureBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (art_) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        art_(p, QRectF(rect()).adjusted(2, 2, -2, -2));
        p.restore();
    }
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (hasFocus())
        drawFocusMark(p, rect().adjusted(1, 1, -1, -1));
}

// ---- Form ------------------------------------------------------------------

Form::Form(const FormSettings& settings, const std::vector<Control>& controls, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QString::fromUtf8(settings.name));
    setWindowTitle(settings.caption);
    setFont(baseFont());
    setAutoFillBackground(true);
    setBackground(settings.background);

    maximised_ = settings.maximised;
    // No window can be resized: each keeps the size of its layout, and the
    // main window the size of the work area it covers.
    setFixedSize(twipsToPixels(settings.width), twipsToPixels(settings.height));
    if (settings.left >= 0) {
        pinned_ = QPoint(twipsToPixels(settings.left), twipsToPixels(settings.top));
        move(pinned_);
    }

    addControls(controls);
}

void Form::addControls(const std::vector<Control>& controls)
{
    std::multimap<int, QWidget*> tabOrder;
    for (const Control& c : controls) {
        QWidget* w = build(c);
        const int tab = parseStyle(c.style).tab;
        if (tab >= 0)
            tabOrder.emplace(tab, w);
    }
    for (const auto& [tab, w] : tabOrder) {
        if (lastInTabOrder_)
            QWidget::setTabOrder(lastInTabOrder_, w);
        lastInTabOrder_ = w;
    }
}

QWidget* Form::build(const Control& c)
{
    const Style s = parseStyle(c.style);
    QWidget* parent = this;
    if (*c.parent) {
        parent = controls_.value(QString::fromUtf8(c.parent), nullptr);
        if (!parent) {
            qWarning("layout: %s has no parent %s", c.name, c.parent);
            parent = this;
        }
    }
    const QRect box(twipsToPixels(c.left), twipsToPixels(c.top), twipsToPixels(c.width), twipsToPixels(c.height));
    QWidget* w = nullptr;

    switch (c.kind) {
    case Kind::Panel: {
        auto* panel = new QFrame(parent);
        panel->setFrameShape(QFrame::NoFrame);
        panel->setAutoFillBackground(true);
        w = panel;
        break;
    }
    case Kind::Label: {
        auto* label = new QLabel(c.text, parent);
        label->setAlignment(s.align | Qt::AlignTop);
        label->setWordWrap(s.wrap);
        label->setAutoFillBackground(s.opaque || !s.background.isEmpty());
        label->setTextFormat(Qt::PlainText);
        w = label;
        break;
    }
    case Kind::Field: {
        auto* field = new Field(parent);
        field->setText(c.text);
        field->setAlignment(s.align | Qt::AlignVCenter);
        field->setReadOnly(s.locked);
        field->setFrame(!s.flat);
        field->setSelectAllOnFocus(s.selectAll);
        field->setTakesNumbers(!s.freeText);
        if (s.maxLength > 0)
            field->setMaxLength(s.maxLength);
        w = field;
        break;
    }
    case Kind::Memo: {
        auto* memo = new QPlainTextEdit(c.text, parent);
        memo->setReadOnly(s.locked);
        memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        w = memo;
        break;
    }
    case Kind::Button: {
        auto* button = new Button(parent);
        button->setText(c.text);
        button->setFocusPolicy(Qt::StrongFocus);
        w = button;
        break;
    }
    case Kind::Picture:
        w = new PictureBox(parent);
        if (s.tab >= 0)  // a picture with a place in the keyboard order is reached by Tab
            w->setFocusPolicy(Qt::TabFocus);
        break;
    case Kind::Grid: {
        auto* grid = new QTableView(parent);
        grid->setFocusPolicy(Qt::ClickFocus);
        w = grid;
        break;
    }
    case Kind::Line: {
        const QColor colour = s.foreground.isEmpty() ? QColor(Qt::black) : colourOf(s.foreground, background_);
        w = new LineWidget(QPoint(twipsToPixels(c.left), twipsToPixels(c.top)),
                           QPoint(twipsToPixels(c.width), twipsToPixels(c.height)), colour, parent);
        break;
    }
    }

    const QString fullName = QString::fromUtf8(c.name);
    const int bracket = int(fullName.indexOf(QLatin1Char('(')));
    if (bracket > 0) {  // one member of a control array, "Name(index)"
        w->setObjectName(fullName.left(bracket));
        w->setProperty("index", fullName.mid(bracket + 1).chopped(1).toInt());
    } else {
        w->setObjectName(fullName);
    }
    if (c.kind != Kind::Line)
        w->setGeometry(box);
    applyFont(w, s);

    QPalette palette = w->palette();
    if (!s.background.isEmpty()) {
        const QColor bg = colourOf(s.background, background_);
        palette.setColor(QPalette::Base, bg);
        palette.setColor(QPalette::Window, bg);
        palette.setColor(QPalette::Button, bg);
        if (auto* button = qobject_cast<Button*>(w))
            button->setFace(bg);
    }
    if (!s.foreground.isEmpty() && c.kind != Kind::Line) {
        const QColor fg = colourOf(s.foreground, background_);
        palette.setColor(QPalette::Text, fg);
        palette.setColor(QPalette::WindowText, fg);
    }
    w->setPalette(palette);
    if (!c.tip.isEmpty())
        w->setToolTip(c.tip);
    if (s.hidden)
        w->setVisible(false);
    controls_.insert(fullName, w);
    return w;
}

template <class T>
T* Form::typed(const char* name) const
{
    // A name the window does not have, or a control of another kind, is a
    // fault of the program, not of the operator's data: it is thrown past the
    // step runner instead of failing a step.
    QWidget* c = controls_.value(QString::fromUtf8(name), nullptr);
    if (!c)
        throw std::logic_error(objectName().toStdString() + ": no control " + name);
    T* w = qobject_cast<T*>(c);
    if (!w)
        throw std::logic_error(objectName().toStdString() + ": " + name + " is not of the kind asked for");
    return w;
}

QWidget* Form::control(const char* name) const { return typed<QWidget>(name); }
Field* Form::field(const char* name) const { return typed<Field>(name); }
Button* Form::button(const char* name) const { return typed<Button>(name); }
QTableView* Form::grid(const char* name) const { return typed<QTableView>(name); }

QString Form::text(const char* name) const
{
    QWidget* w = control(name);
    if (auto* field = qobject_cast<QLineEdit*>(w))
        return field->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
        return memo->toPlainText();
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    failStep();
}

void Form::setText(const char* name, const QString& text)
{
    QWidget* w = control(name);
    if (auto* field = qobject_cast<QLineEdit*>(w))
        field->setText(text);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
        memo->setPlainText(text);
    else if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(text);
    else
        failStep();
}

void Form::show(const char* name) { control(name)->setVisible(true); }
void Form::hide(const char* name) { control(name)->setVisible(false); }
bool Form::isShown(const char* name) const { return !control(name)->isHidden(); }

void Form::setPicture(const char* name, Art art)
{
    QWidget* w = control(name);
    if (auto* picture = qobject_cast<PictureBox*>(w))
        picture->setArt(std::move(art));
    else if (auto* button = qobject_cast<Button*>(w))
        button->setArt(std::move(art));
}

void Form::giveFocus(const char* name)
{
    QWidget* w = control(name);
    w->setFocus(Qt::OtherFocusReason);
    if (auto* f = qobject_cast<Field*>(w); f && f->selectsAllOnFocus())
        f->selectWholeText();
}

void Form::setBackground(const QColor& colour)
{
    background_ = colour;
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
}

void Form::present()
{
    if (maximised_)
        coverWorkArea();
    if (isMinimized())  // minimised by the operator through the window manager
        setWindowState(windowState() & ~Qt::WindowMinimized);
    QWidget::show();
    raise();
    activateWindow();
}

// The window and its frame cover the work area with a fixed geometry. A
// window manager would take a maximised state away from a window that cannot
// be resized, and without one there is no maximised state at all. The frame
// is known once the manager has framed the window; the window then fits again.
void Form::coverWorkArea()
{
    const QRect area = workArea(this);
    if (area.isEmpty())
        return;
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    const QSize size = area.size().shrunkBy(margins);
    if (size != this->size())
        setFixedSize(size);
    if (frame.topLeft() != area.topLeft())
        move(area.topLeft());
}

void Form::closeByProgram()
{
    closingByProgram_ = true;
    close();
}

void Form::closeEvent(QCloseEvent* event)
{
    // Without a system menu the operator has no way to close a window; a
    // close request from the keyboard is refused so that no work is lost.
    if (!closingByProgram_ && event->spontaneous())
        event->ignore();
    else
        event->accept();
}

void Form::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (maximised_ && isVisible())
        QTimer::singleShot(0, this, [this] { coverWorkArea(); });
    // Windows with a fixed place cannot be moved by the operator.
    if (pinned_.x() >= 0 && isVisible() && geometry().topLeft() != pinned_) {
        QTimer::singleShot(0, this, [this] {
            if (geometry().topLeft() != pinned_)
                move(pinned_ + (pos() - geometry().topLeft()));
        });
    }
}

void Form::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window manager learns what it may do with the window before the
    // window appears: a window with a fixed place, or one that covers the work
    // area, cannot be moved; none can be resized or maximised.
    applyWindowRules(this, {pinned_.x() < 0 && !maximised_});
    if (maximised_)
        coverWorkArea();  // with the frame the platform knows by now
}

void Form::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // A window keeps its size: a maximised or full-screen state that a
    // window manager grants all the same is given back.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        QTimer::singleShot(0, this,
                           [this] { setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen)); });
    // The main window has no minimise button; where the window manager still
    // offers one, a minimised main window comes straight back, since nothing
    // else would bring it back.
    if (maximised_ && isMinimized())
        QTimer::singleShot(0, this, [this] { present(); });
}
