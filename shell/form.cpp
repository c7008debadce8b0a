#include "form.h"

#include "core/numbers.h"
#include "shell/contrast.h"
#include "shell/desktop.h"
#include "shell/firstframe.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QBackingStore>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QWheelEvent>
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
    bool bold = false, underline = false, wrap = false, selectAll = false, skipEmpty = false;
    Qt::Alignment align = Qt::AlignLeft;
    QString background, foreground;  // "R,G,B", "window" or "form"
    double points = 0;
    int maxLength = 0;
    int tab = -1;
    bool freeText = false;
    QString label, enter;  // names of other controls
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
        else if (key == QLatin1String("skipempty")) s.skipEmpty = true;
        else if (key == QLatin1String("text")) s.freeText = true;
        else if (key == QLatin1String("right")) s.align = Qt::AlignRight;
        else if (key == QLatin1String("center")) s.align = Qt::AlignHCenter;
        else if (key == QLatin1String("bg")) s.background = value;
        else if (key == QLatin1String("fg")) s.foreground = value;
        else if (key == QLatin1String("pt")) s.points = value.toDouble();
        else if (key == QLatin1String("max")) s.maxLength = value.toInt();
        else if (key == QLatin1String("tab")) s.tab = value.toInt();
        else if (key == QLatin1String("label")) s.label = value;
        else if (key == QLatin1String("enter")) s.enter = value;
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

// The colour a control's text is drawn on where the control paints no
// background of its own: that of the panel, picture or window below it.
QColor backgroundBehind(const QWidget* w)
{
    for (; w; w = w->parentWidget()) {
        if (qobject_cast<const PictureBox*>(w))
            return shownBackground(Qt::white);
        if (w->autoFillBackground() || w->isWindow())
            return w->palette().color(w->backgroundRole());
    }
    return QApplication::palette().color(QPalette::Window);
}

// What a screen reader is told a control is, where Qt would not know: a
// panel, a picture, a line.
const char* const kRole = "velmoraRole";

// The icon of a message, which Qt leaves unnamed, says what kind of message
// it is, whichever part of the program shows it.
class MessageIcon : public QAccessibleWidget {
public:
    explicit MessageIcon(QWidget* icon) : QAccessibleWidget(icon, QAccessible::Graphic) {}
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        const auto* message = qobject_cast<const QMessageBox*>(widget()->window());
        switch (message ? message->icon() : QMessageBox::NoIcon) {
        case QMessageBox::Warning:
            return QStringLiteral("avviso");
        case QMessageBox::Critical:
            return QStringLiteral("errore");
        case QMessageBox::Question:
            return QStringLiteral("domanda");
        default:
            return QStringLiteral("informazione");
        }
    }
};

QAccessibleInterface* accessibleControl(const QString& className, QObject* object)
{
    // Asked once for each class of the object's ancestry, most derived first.
    if (!object->isWidgetType() || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (object->objectName() == QLatin1String("qt_msgboxex_icon_label") && qobject_cast<QMessageBox*>(widget->window()))
        return new MessageIcon(widget);
    const QVariant role = object->property(kRole);
    if (!role.isValid())
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Role(role.toInt()));
}

bool showsText(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w)
           || qobject_cast<const QComboBox*>(w);
}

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

// The colours of the style words, shown as the mode asks. In high contrast
// every text of the control, coloured by the layout or not, is made to stand
// out from what it is drawn on.
void applyColours(QWidget* w, const Style& s, const QColor& formBackground)
{
    const QColor designBackground = s.background.isEmpty() ? QColor() : colourOf(s.background, formBackground);
    const QColor designText = s.foreground.isEmpty() ? QColor() : colourOf(s.foreground, formBackground);
    QPalette palette = w->palette();
    if (designBackground.isValid()) {
        const QColor bg = shownBackground(designBackground, designText);
        palette.setColor(QPalette::Base, bg);
        palette.setColor(QPalette::Window, bg);
        palette.setColor(QPalette::Button, bg);
        if (auto* button = qobject_cast<Button*>(w))
            button->setFace(bg);
        // In high contrast a flat field may get a deep background for its
        // bright text where the design has it in the colour of what lies
        // behind it: while empty it shows that, not an empty box.
        auto* field = qobject_cast<Field*>(w);
        const QColor plain = shownBackground(designBackground);
        if (field && !field->hasFrame() && bg != plain && plain == backgroundBehind(w->parentWidget()))
            field->setEmptyBackground(plain);
    }
    if (highContrast()) {
        const QColor behindLabel =
            w->autoFillBackground() ? palette.color(QPalette::Window) : backgroundBehind(w->parentWidget());
        const std::pair<QPalette::ColorRole, QColor> texts[] = {
            {QPalette::Text, palette.color(QPalette::Base)},
            {QPalette::WindowText, behindLabel},
            {QPalette::ButtonText, palette.color(QPalette::Button)}};
        for (const auto& [role, behind] : texts)
            palette.setColor(role, shownText(designText.isValid() ? designText : palette.color(role), behind));
    } else if (designText.isValid()) {
        palette.setColor(QPalette::Text, designText);
        palette.setColor(QPalette::WindowText, designText);
    }
    w->setPalette(palette);
}

}  // namespace

// ---- Field -----------------------------------------------------------------

Field::Field(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, [this] { followText(); });
}

void Field::selectWholeText() { setSelection(0, int(text().size())); }

void Field::setSkippedWhileEmpty(bool on)
{
    skippedWhileEmpty_ = on;
    setFocusPolicy(Qt::StrongFocus);
    followText();
}

void Field::followText()
{
    if (skippedWhileEmpty_)
        setFocusPolicy(text().isEmpty() ? Qt::ClickFocus : Qt::StrongFocus);
}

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
//
// Enter, in a field that has a button for it, does what a click on that
// button would: the focus moves to the button first, so that the field's
// lost focus and the button's got focus run in the toolkit's order, and
// then the button is pressed. Holding the key down presses it once. Where
// the button is not ready for it yet, Enter moves on to the next control.
void Field::keyPressEvent(QKeyEvent* event)
{
    if (enterButton_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        QPointer<QPushButton> button = enterButton_;
        if (event->isAutoRepeat() || !button->isVisible() || !button->isEnabled())
            return;
        if (enterReady_ && !enterReady_()) {
            focusNextChild();
            return;
        }
        button->setFocus(Qt::MouseFocusReason);
        // What the focus ran may have closed the window or hidden the button.
        if (button && button->isVisible() && button->isEnabled())
            button->click();
        return;
    }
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
    if (emptyBackground_.isValid() && text().isEmpty() && !hasFocus()) {
        QPainter p(this);
        p.fillRect(rect(), emptyBackground_);
        return;
    }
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
    p.setPen(shownText(isEnabled() ? QColor(Qt::black) : QColor(Qt::gray), face));
    p.drawText(inner, Qt::AlignCenter | Qt::TextWordWrap, text());
    if (hasFocus())
        drawFocusMark(p, r.adjusted(1, 1, -1, -1));  // inside the black outline, clear of the caption
}

// ---- PictureBox ------------------------------------------------------------

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {}

void PictureBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), shownBackground(Qt::white));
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

void makeEditableGrid(QTableView* grid, bool wholeRows)
{
    grid->setSelectionBehavior(wholeRows ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                          | QAbstractItemView::AnyKeyPressed);
    grid->setTabKeyNavigation(false);
    grid->setFocusPolicy(Qt::StrongFocus);
    grid->verticalHeader()->hide();
    const int rowHeight = grid->fontMetrics().height() + 4;
    grid->verticalHeader()->setMinimumSectionSize(rowHeight);
    grid->verticalHeader()->setDefaultSectionSize(rowHeight);
}

void useWindowFontFamily()
{
    QFont font = QApplication::font();
    font.setFamilies(baseFont().families());
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);
}

Form::Form(const FormSettings& settings, const std::vector<Control>& controls, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), canvas_(new QWidget(this))
{
    static const bool roles = (QAccessible::installFactory(&accessibleControl), true);
    Q_UNUSED(roles);
    setObjectName(QString::fromUtf8(settings.name));
    setWindowTitle(settings.caption);
    setFont(baseFont());
    setAutoFillBackground(true);
    // The window fills its own background: see paintEvent.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setBackground(settings.background);

    maximised_ = settings.maximised;
    // The main window is a screen reader's frame, the others its dialogs.
    setProperty(kRole, int(maximised_ ? QAccessible::Window : QAccessible::Dialog));
    // No window can be resized: each keeps the size of its layout, and the
    // main window the size of the work area it covers.
    design_ = QSize(twipsToPixels(settings.width), twipsToPixels(settings.height));
    setFixedSize(design_);
    canvas_->resize(design_);
    if (settings.left >= 0) {
        designPlace_ = pinned_ = QPoint(twipsToPixels(settings.left), twipsToPixels(settings.top));
        move(pinned_);
    }

    if (maximised_)
        readyPictureAhead();
    addControls(controls);
}

// A window being discarded runs no handler of its own: the focus leaving
// its field as it goes would run one on controls already gone.
Form::~Form()
{
    for (Field* f : canvas_->findChildren<Field*>())
        f->blockSignals(true);
}

// A window that covers the work area draws its first frame into a picture
// as large as the screen, whose fresh memory costs a good part of that
// frame. The picture is made now, at the size the window will be shown at,
// and its memory made ready on a thread of its own while the controls are
// built; showing the window waits for it, before the window can draw.
void Form::readyPictureAhead()
{
    create();
    coverWorkArea();
    QBackingStore* store = backingStore();
    if (!store || size().isEmpty())
        return;
    store->resize(size());
    store->beginPaint(QRegion());
    pictureAhead_ = std::make_unique<PictureMemoryReading>(store->paintDevice());
    store->endPaint();
}

void Form::addControls(const std::vector<Control>& controls)
{
    std::multimap<int, QWidget*> tabOrder;
    std::vector<std::pair<const Control*, QWidget*>> built;
    for (const Control& c : controls) {
        QWidget* w = build(c);
        built.emplace_back(&c, w);
        const int tab = parseStyle(c.style).tab;
        if (tab >= 0)
            tabOrder.emplace(tab, w);
    }
    for (const auto& [tab, w] : tabOrder) {
        if (lastInTabOrder_)
            QWidget::setTabOrder(lastInTabOrder_, w);
        lastInTabOrder_ = w;
    }
    describe(built);
    arrangeScrolling();
}

QWidget* Form::build(const Control& c)
{
    const Style s = parseStyle(c.style);
    QWidget* parent = canvas_;
    if (*c.parent) {
        parent = controls_.value(QString::fromUtf8(c.parent), nullptr);
        if (!parent) {
            qWarning("layout: %s has no parent %s", c.name, c.parent);
            parent = canvas_;
        }
    }
    const QRect box(twipsToPixels(c.left), twipsToPixels(c.top), twipsToPixels(c.width), twipsToPixels(c.height));
    QWidget* w = nullptr;

    switch (c.kind) {
    case Kind::Panel: {
        auto* panel = new QFrame(parent);
        panel->setFrameShape(QFrame::NoFrame);
        panel->setAutoFillBackground(true);
        panel->setProperty(kRole, int(QAccessible::Grouping));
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
        if (s.skipEmpty)
            field->setSkippedWhileEmpty(true);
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
        w->setProperty(kRole, int(QAccessible::Graphic));
        if (s.tab >= 0)  // a picture with a place in the keyboard order is reached by Tab
            w->setFocusPolicy(Qt::TabFocus);
        break;
    case Kind::Grid: {
        auto* grid = new QTableView(parent);
        grid->setFocusPolicy(Qt::ClickFocus);
        w = grid;
        break;
    }
    case Kind::Combo: {
        auto* combo = new QComboBox(parent);
        combo->addItems(c.text.split(QLatin1Char('|')));
        combo->setFocusPolicy(Qt::StrongFocus);
        w = combo;
        break;
    }
    case Kind::Browser: {
        auto* browser = new QTextBrowser(parent);
        browser->setTabChangesFocus(true);  // Tab goes on to the next control, as everywhere
        w = browser;
        break;
    }
    case Kind::List: {
        auto* list = new QListWidget(parent);
        list->setFocusPolicy(Qt::StrongFocus);
        list->setWordWrap(true);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        w = list;
        break;
    }
    case Kind::Line: {
        const QColor design = s.foreground.isEmpty() ? QColor(Qt::black) : colourOf(s.foreground, background_);
        w = new LineWidget(QPoint(twipsToPixels(c.left), twipsToPixels(c.top)),
                           QPoint(twipsToPixels(c.width), twipsToPixels(c.height)),
                           shownText(design, backgroundBehind(parent)), parent);
        w->setProperty(kRole, int(QAccessible::Separator));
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
    if (c.kind != Kind::Line)
        applyColours(w, s, background_);
    if (!c.tip.isEmpty())
        w->setToolTip(c.tip);
    if (s.hidden)
        w->setVisible(false);
    controls_.insert(fullName, w);
    return w;
}

// Names, descriptions and roles for a screen reader, and the buttons Enter
// presses, once a table's controls are all built.
void Form::describe(const std::vector<std::pair<const Control*, QWidget*>>& built)
{
    for (const auto& [c, w] : built) {
        const Style s = parseStyle(c->style);
        if (!c->about.isEmpty())
            w->setAccessibleDescription(c->about);
        if (!s.enter.isEmpty()) {
            auto* button = qobject_cast<QPushButton*>(controls_.value(s.enter));
            auto* field = qobject_cast<Field*>(w);
            if (button && field)
                field->setEnterButton(button);
            else
                qWarning("layout: Enter in %s presses no button %s", c->name, qPrintable(s.enter));
        }

        if (showsText(w)) {
            // A field or a choice says its label's text; the label also tells
            // what the field is for when its tooltip does.
            QLabel* label = s.label.isEmpty() ? labelBeside(w) : qobject_cast<QLabel*>(controls_.value(s.label));
            if (!s.label.isEmpty() && !label)
                qWarning("layout: %s has no label %s", c->name, qPrintable(s.label));
            if (label && label->parentWidget() == w->parentWidget() && !label->buddy())
                label->setBuddy(w);  // the name follows the label's text
            else if (label)
                w->setAccessibleName(label->text());
            else if (!c->tip.isEmpty())
                w->setAccessibleName(c->tip);
            else if (qobject_cast<QPlainTextEdit*>(w))
                w->setAccessibleName(windowTitle());
            if (label && c->tip.isEmpty() && c->about.isEmpty() && !label->toolTip().isEmpty())
                w->setAccessibleDescription(label->toolTip());
        } else if (qobject_cast<QAbstractItemView*>(w)) {
            w->setAccessibleName(c->text.isEmpty() ? windowTitle() : c->text);
        } else if (c->kind == Kind::Browser) {
            w->setAccessibleName(c->text);
        } else if (c->kind == Kind::Picture) {
            w->setAccessibleName(!c->text.isEmpty() ? c->text : !c->tip.isEmpty() ? c->tip : QStringLiteral("disegno"));
        } else if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->text().isEmpty()) {
            w->setAccessibleName(c->tip);
        }
    }
    // A panel is named after its heading, the topmost label on it.
    for (const auto& [c, w] : built) {
        if (c->kind != Kind::Panel)
            continue;
        QLabel* heading = nullptr;
        for (QLabel* label : w->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (!heading || label->y() < heading->y())
                heading = label;
        if (!c->text.isEmpty())
            w->setAccessibleName(c->text);
        else if (heading)
            w->setAccessibleName(heading->text());
    }
}

// The label that names a control by default: on the same panel and the same
// row (overlapping at least half the height of the lower of the two), left
// of the control and nearest to it.
QLabel* Form::labelBeside(const QWidget* control) const
{
    const QRect place = control->geometry();
    QLabel* nearest = nullptr;
    for (QWidget* w : controls_) {
        auto* label = qobject_cast<QLabel*>(w);
        if (!label || label->parentWidget() != control->parentWidget() || label->text().isEmpty())
            continue;
        const QRect l = label->geometry();
        const int overlap = std::min(l.bottom(), place.bottom()) - std::max(l.top(), place.top()) + 1;
        if (2 * overlap < std::min(l.height(), place.height()) || l.center().x() >= place.left())
            continue;
        if (!nearest || l.left() > nearest->x())
            nearest = label;
    }
    return nearest;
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
QComboBox* Form::combo(const char* name) const { return typed<QComboBox>(name); }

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
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    if (auto* list = qobject_cast<QListWidget*>(w)) {
        QStringList lines;
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text();
        return lines.join(QLatin1Char('\n'));
    }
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
    else if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->findText(text) >= 0)
        combo->setCurrentIndex(combo->findText(text));
    else if (auto* list = qobject_cast<QListWidget*>(w)) {
        list->clear();
        if (!text.isEmpty())
            list->addItems(text.split(QLatin1Char('\n')));
    } else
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

// The background, drawn as Qt would, once the pages of the window's picture
// it covers have been taken in one call: the first frame of a window draws
// into a picture of fresh memory, and on a full-screen window page faults
// would make up a good part of it.
void Form::paintEvent(QPaintEvent* event)
{
    if (QBackingStore* store = backingStore())
        takePictureMemory(store->paintDevice(), event->rect());
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.fillRect(event->rect(), palette().brush(backgroundRole()));
}

void Form::setBackground(const QColor& colour)
{
    background_ = colour;
    QPalette p = palette();
    p.setColor(QPalette::Window, shownBackground(colour));
    setPalette(p);
}

void Form::setTextColour(const char* name, const QColor& colour)
{
    QWidget* w = control(name);
    const QPalette::ColorRole role = showsText(w) ? QPalette::Text : QPalette::WindowText;
    QPalette p = w->palette();
    const QColor behind = role == QPalette::Text ? p.color(QPalette::Base) : backgroundBehind(w);
    p.setColor(role, shownText(colour.isValid() ? colour : QApplication::palette(w).color(role), behind));
    w->setPalette(p);
}

void Form::present()
{
    fitToScreen();
    if (isMinimized())  // minimised by the operator through the window manager
        setWindowState(windowState() & ~Qt::WindowMinimized);
    QWidget::show();
    applyOwner(this);  // once Qt has shown it, which names no owner of a plain window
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
    const QSize size = area.size().shrunkBy(frameMargins());
    if (size != this->size())
        setFixedSize(size);
    if (frameGeometry().topLeft() != area.topLeft())
        move(area.topLeft());
}

// The window's frame as the window manager draws it; until the window is
// framed, the frame of the last window that was (none where no window
// manager frames the windows).
QMargins Form::frameMargins() const
{
    static QMargins lastFramed;
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    if (margins.isNull())
        return lastFramed;
    lastFramed = margins;
    return margins;
}

// A window keeps its layout's size and place where they fit the screen's work
// area. One that does not fit shows what fits, with scroll bars for the rest,
// and moves as little as it must to lie inside the work area.
void Form::fitToScreen()
{
    if (maximised_) {
        coverWorkArea();
        return;
    }
    const QRect area = workArea(this);
    if (area.isEmpty())
        return;
    const QMargins frame = frameMargins();
    const QSize room = area.size().shrunkBy(frame);
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    QSize client = design_;
    bool across = false, down = false;
    for (int pass = 0; pass < 2; ++pass) {  // a bar taken for one direction may call for the other
        if (!down && client.height() > room.height()) {
            down = true;
            client.rwidth() += bar;
        }
        if (!across && client.width() > room.width()) {
            across = true;
            client.rheight() += bar;
        }
    }
    client = client.boundedTo(room);
    if (client != size())
        setFixedSize(client);
    if (designPlace_.x() < 0) {
        // Placed by the window manager: moved inside the work area where the
        // manager put it across an edge.
        const QRect placed(pos(), client.grownBy(frame));
        const QPoint inside(std::clamp(placed.x(), area.left(), area.right() + 1 - placed.width()),
                            std::clamp(placed.y(), area.top(), area.bottom() + 1 - placed.height()));
        if (isVisible() && inside != placed.topLeft())
            move(inside);
        return;
    }
    const QPoint place(
        std::clamp(designPlace_.x(), area.left() + frame.left(), area.right() + 1 - frame.right() - client.width()),
        std::clamp(designPlace_.y(), area.top() + frame.top(), area.bottom() + 1 - frame.bottom() - client.height()));
    if (place != pinned_) {  // the window is kept at its place by moveEvent
        pinned_ = place;
        // Before the window is made, its position is its frame's.
        move(testAttribute(Qt::WA_WState_Created) ? pinned_ + (pos() - geometry().topLeft())
                                                  : pinned_ - QPoint(frame.left(), frame.top()));
    }
}

// The size of the layout: the design's, or more where controls reach beyond.
QSize Form::layoutSize() const
{
    QRect extent(QPoint(0, 0), design_);
    for (const QWidget* w : canvas_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        extent |= w->geometry();
    return QSize(extent.right() + 1, extent.bottom() + 1);
}

// Shows the layout whole where the window is large enough, and otherwise
// scroll bars along the edges the layout goes beyond.
void Form::arrangeScrolling()
{
    const QSize content = layoutSize();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    QSize view = size();
    bool across = false, down = false;
    for (int pass = 0; pass < 2; ++pass) {
        if (!down && content.height() > view.height()) {
            down = true;
            view.rwidth() -= bar;
        }
        if (!across && content.width() > view.width()) {
            across = true;
            view.rheight() -= bar;
        }
    }
    canvas_->resize(content.expandedTo(view));
    if (!across && !down && !across_)
        return;
    if (!across_) {
        across_ = new QScrollBar(Qt::Horizontal, this);
        down_ = new QScrollBar(Qt::Vertical, this);
        across_->setAccessibleName(QStringLiteral("scorrimento orizzontale"));
        down_->setAccessibleName(QStringLiteral("scorrimento verticale"));
        connect(across_, &QScrollBar::valueChanged, this, [this](int x) { canvas_->move(-x, canvas_->y()); });
        connect(down_, &QScrollBar::valueChanged, this, [this](int y) { canvas_->move(canvas_->x(), -y); });
        // The control that takes the focus, by Tab, Enter or the program,
        // comes into view.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now && canvas_->isAncestorOf(now))
                bringIntoView(now);
        });
    }
    const auto place = [&](QScrollBar* b, bool shown, const QRect& where, int range, int page) {
        b->setVisible(shown);
        b->setGeometry(where);
        b->setRange(0, shown ? range : 0);
        b->setPageStep(page);
        b->setSingleStep(twipsToPixels(240));
        b->raise();
    };
    place(across_, across, QRect(0, view.height(), view.width(), bar), content.width() - view.width(), view.width());
    place(down_, down, QRect(view.width(), 0, bar, view.height()), content.height() - view.height(), view.height());
    canvas_->move(-across_->value(), -down_->value());
}

void Form::bringIntoView(QWidget* control)
{
    if (!across_ || !canvas_->isAncestorOf(control))
        return;
    const QRect r(control->mapTo(canvas_, QPoint(0, 0)), control->size());
    const auto scroll = [](QScrollBar* b, int from, int to, int view) {
        if (!b->isVisible())
            return;
        // A little room around the control where it leaves some; one larger
        // than the view shows from its start.
        const int margin = std::clamp((view - (to - from)) / 2, 0, twipsToPixels(60));
        if (to + margin > b->value() + view)
            b->setValue(to + margin - view);
        if (from - margin < b->value())
            b->setValue(from - margin);
    };
    const int viewWidth = down_->isVisible() ? down_->x() : width();
    const int viewHeight = across_->isVisible() ? across_->y() : height();
    scroll(across_, r.left(), r.right() + 1, viewWidth);
    scroll(down_, r.top(), r.bottom() + 1, viewHeight);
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
    // Once the window manager has framed the window, the frame may ask for
    // another size or place.
    if (isVisible())
        QTimer::singleShot(0, this, [this] { fitToScreen(); });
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
    pictureAhead_.reset();  // before the first paint can use or resize the picture
    QWidget::showEvent(event);
    // The window manager learns what it may do with the window before the
    // window appears: a window with a fixed place, or one that covers the work
    // area, cannot be moved; none can be resized or maximised.
    applyWindowRules(this, {pinned_.x() < 0 && !maximised_});
    fitToScreen();  // with the frame the platform knows by now
}

void Form::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrangeScrolling();
}

// The wheel scrolls a layout that does not fit the window.
void Form::wheelEvent(QWheelEvent* event)
{
    for (QScrollBar* bar : {down_, across_}) {
        if (bar && bar->isVisible()) {
            QApplication::sendEvent(bar, event);
            return;
        }
    }
    QWidget::wheelEvent(event);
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
