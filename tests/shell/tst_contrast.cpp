// High contrast: with every window open and every control shown, each text
// the program paints stands out at least 4.5:1 from what it is painted on.
// The contrast is measured on the painted window: drawn with the control's
// text and without it, the pixels that differ are the text, in the text's
// colour (drawn without smoothing), over the background drawn without it.
#include "drawing/drawing.h"
#include "shell/contrast.h"
#include "support/testkit.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTableView>

using namespace testkit;

namespace {

struct Measure {
    double ratio = 0;
    QColor text, background;
};

// The text of a label, field, memo or button, read and replaced without
// running what a change of text runs.
QString textOf(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* field = qobject_cast<QLineEdit*>(w))
        return field->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
        return memo->toPlainText();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    return {};
}

void setTextOf(QWidget* w, const QString& text)
{
    const QSignalBlocker quiet(w);
    if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(text);
    else if (auto* field = qobject_cast<QLineEdit*>(w))
        field->setText(text);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
        memo->setPlainText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(text);
}

bool hasText(QWidget* w)
{
    return qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)
           || qobject_cast<QAbstractButton*>(w);
}

// The control as its window paints it, scrolled into view where the window
// is larger than the test's screen.
QImage drawn(QWidget* control)
{
    QWidget* window = control->window();
    if (auto* form = qobject_cast<Form*>(window))
        form->bringIntoView(control);
    const QRect place(control->mapTo(window, QPoint(0, 0)), control->size());
    return window->grab(place).toImage().convertToFormat(QImage::Format_RGB32);
}

// The control's text as painted in its window; an empty control is given a
// sample text for the measure.
Measure paintedContrast(QWidget* control)
{
    const QString text = textOf(control);
    const QFont font = control->font();
    QFont sharp = font;
    sharp.setStyleStrategy(QFont::NoAntialias);
    control->setFont(sharp);
    if (auto* field = qobject_cast<QLineEdit*>(control))
        field->deselect();
    setTextOf(control, text.trimmed().isEmpty() ? QStringLiteral("Misura 0123,45") : text);
    const QImage with = drawn(control);
    setTextOf(control, QString());
    const QImage without = drawn(control);
    setTextOf(control, text);
    control->setFont(font);

    QHash<QRgb, int> behind;
    QList<QPoint> textPixels;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y)) {
                textPixels << QPoint(x, y);
                ++behind[without.pixel(x, y)];
            }
    Measure m;
    if (textPixels.isEmpty())
        return m;
    m.background = QColor(std::max_element(behind.cbegin(), behind.cend()).key());
    for (const QPoint& p : std::as_const(textPixels)) {
        const QColor c(with.pixel(p));
        if (contrastRatio(c, m.background) > m.ratio) {
            m.ratio = contrastRatio(c, m.background);
            m.text = c;
        }
    }
    return m;
}

QString describe(const QString& where, const Measure& m)
{
    return QStringLiteral("%1: %2 on %3, %4:1").arg(where, m.text.name(), m.background.name()).arg(m.ratio, 0, 'f', 2);
}

}  // namespace

class ContrastTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void everyTextStandsOut();
    void qtOwnControlsStandOut();
    void theMeasureSeesTheNormalColours();
    void theDrawingsInksStandOut();
    void noUnlabelledBoxAtStart_data();
    void noUnlabelledBoxAtStart();

private:
    void start(bool highContrast);
    QStringList lowContrast();

    std::unique_ptr<WorkingFolder> folder;
    std::unique_ptr<Shell> app;
};

void ContrastTest::cleanup()
{
    app.reset();
    settle();
    folder.reset();
    setHighContrast(false);
}

void ContrastTest::start(bool highContrast)
{
    setHighContrast(highContrast);
    folder = std::make_unique<WorkingFolder>();
    app = startProgram();
    openEveryWindow(*app);
}

// Every painted text under 4.5:1, with the window and control it is on.
// Each control is measured shown and on top of the controls it may overlap,
// also those shown only at times, and a button also disabled.
QStringList ContrastTest::lowContrast()
{
    QStringList faults;
    for (const QString& name : app->windows().names()) {
        for (QWidget* w : controlsOf(window(name))) {
            if (!hasText(w))
                continue;
            const bool hidden = w->isHidden();
            w->show();
            w->raise();
            // A button also as it shows while it cannot be pressed.
            for (const bool enabled : {true, false}) {
                if (!enabled && !qobject_cast<QAbstractButton*>(w))
                    continue;
                const bool wasEnabled = w->isEnabled();
                w->setEnabled(enabled);
                const Measure m = paintedContrast(w);
                w->setEnabled(wasEnabled);
                const QString where =
                    name + QLatin1Char('/') + w->objectName() + (enabled ? QString() : QStringLiteral(" (disabled)"));
                if (!m.text.isValid())
                    faults << where + QStringLiteral(": no text painted");
                else if (m.ratio < 4.5)
                    faults << describe(where, m);
            }
            w->setHidden(hidden);
        }
    }
    return faults;
}

void ContrastTest::everyTextStandsOut()
{
    start(true);
    const QStringList faults = lowContrast();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// What Qt paints from the palette alone: the grids' cells and headings, a
// selection, tooltips, what is disabled, Qt's messages.
void ContrastTest::qtOwnControlsStandOut()
{
    start(true);
    QStringList faults;
    const auto check = [&](const QString& where, const QPalette& p, QPalette::ColorGroup group,
                           QPalette::ColorRole text, QPalette::ColorRole background) {
        const double ratio = contrastRatio(p.color(group, text), p.color(group, background));
        if (ratio < 4.5)
            faults << QStringLiteral("%1: %2 on %3, %4:1")
                          .arg(where, p.color(group, text).name(), p.color(group, background).name())
                          .arg(ratio, 0, 'f', 2);
    };
    std::vector<std::pair<QString, QPalette>> palettes = {{QStringLiteral("application"), QApplication::palette()}};
    for (const QString& name : app->windows().names())
        for (QWidget* w : controlsOf(window(name)))
            if (qobject_cast<QTableView*>(w) || qobject_cast<QComboBox*>(w))
                palettes.emplace_back(name + QLatin1Char('/') + w->objectName(), w->palette());
    for (const auto& [where, p] : palettes) {
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            check(where, p, group, QPalette::Text, QPalette::Base);
            check(where, p, group, QPalette::ButtonText, QPalette::Button);
            check(where, p, group, QPalette::WindowText, QPalette::Window);
            check(where, p, group, QPalette::ToolTipText, QPalette::ToolTipBase);
            check(where, p, group, QPalette::PlaceholderText, QPalette::Base);
        }
        check(where, p, QPalette::Active, QPalette::HighlightedText, QPalette::Highlight);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// The normal mode keeps the layouts' colours, some of which stand out less
// than 4.5:1 (the single-pass setting's yellow on light blue): the measure
// finds them.
void ContrastTest::theMeasureSeesTheNormalColours()
{
    start(false);
    const QStringList faults = lowContrast();
    QVERIFY2(faults.contains(QStringLiteral("Eingang/txtdz: #ffff00 on #c0c0ff, 1.60:1")),
             qPrintable(faults.join(QLatin1Char('\n'))));
}

// The job's drawing writes its labels and lines in its own inks on its own
// background: in high contrast each stands out as the windows' texts do, and
// the normal mode keeps the design's (the arc meter's green under 4.5:1).
void ContrastTest::theDrawingsInksStandOut()
{
    for (const bool contrast : {true, false}) {
        start(contrast);
        const DrawingColours& c = drawingColours();
        QStringList faults;
        for (const QColor& ink :
             {c.text, c.rollEdge, c.materialEdge, c.target, c.reached, c.gauge, c.dimension, c.straightEnds})
            if (contrastRatio(ink, c.background) < 4.5)
                faults << ink.name();
        if (contrast)
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char(' '))));
        else
            QVERIFY2(faults.contains(designColours().gauge.name()), qPrintable(faults.join(QLatin1Char(' '))));
        cleanup();
    }
}

void ContrastTest::noUnlabelledBoxAtStart_data()
{
    QTest::addColumn<bool>("contrast");
    QTest::newRow("high contrast") << true;
    QTest::newRow("normal colours") << false;
}

// The main window as it opens: every field that shows as a box (painted
// otherwise than what lies behind it) has a label shown beside it that
// names it. A field without its value yet, whose label the program shows
// with the value, shows no box.
void ContrastTest::noUnlabelledBoxAtStart()
{
    QFETCH(bool, contrast);
    setHighContrast(contrast);
    folder = std::make_unique<WorkingFolder>();
    app = startProgram();
    QWidget* main = window(kMain);
    QVERIFY(QTest::qWaitForWindowExposed(main));
    QStringList boxes;
    for (QLineEdit* field : main->findChildren<QLineEdit*>()) {
        if (!field->isVisible() || field->objectName().isEmpty())
            continue;
        const QImage painted = drawn(field);
        const QColor behind = field->parentWidget()->palette().color(field->parentWidget()->backgroundRole());
        bool box = false;
        for (int y = 0; y < painted.height() && !box; ++y)
            for (int x = 0; x < painted.width() && !box; ++x)
                box = QColor(painted.pixel(x, y)) != behind;
        if (!box)
            continue;
        bool named = false;
        for (QLabel* label : main->findChildren<QLabel*>())
            named = named
                    || (label->isVisible() && !label->text().isEmpty()
                        && (label->buddy() == field || label->text() == field->accessibleName()));
        if (!named)
            boxes << field->objectName();
    }
    QVERIFY2(boxes.isEmpty(), qPrintable(QStringLiteral("boxes without a label: ") + boxes.join(QLatin1Char(' '))));
}

QTEST_MAIN(ContrastTest)
#include "tst_contrast.moc"
