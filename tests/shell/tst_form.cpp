// The window toolkit on its own: a window built from a three-control layout
// table, its style words, keyboard order, select-all on focus, an unknown
// control name, and closing by the program.
#include "core/steps.h"
#include "shell/form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <memory>
#include <stdexcept>

namespace {

const FormSettings kSettings{"frmtest", QStringLiteral("PROVA"), 4800, 1800, QColor(128, 128, 255), 1440, 720};

const std::vector<Control> kControls = {
    {Kind::Label, "Label1", QStringLiteral("valore mm.:"), 120, 120, 1440, 285,
     "hidden opaque bg=255,255,192 fg=255,0,0 pt=12 bold underline wrap"},
    {Kind::Field, "value", "12,5", 1680, 120, 975, 285, "right flat selectall max=6 tab=1"},
    {Kind::Button, "Command1", "OK", 2880, 720, 855, 375, "bg=0,255,0 tab=0"},
};

QWidget* focused() { return QApplication::focusWidget(); }

}  // namespace

class FormTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { form.reset(); }
    void styleWords();
    void tabOrder();
    void selectAllOnFocus_data();
    void selectAllOnFocus();
    void unknownControlIsAProgrammingError();
    void onlyTheProgramCloses();

private:
    std::unique_ptr<Form> form;
};

void FormTest::init()
{
    form = std::make_unique<Form>(kSettings, kControls);
    form->present();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
}

void FormTest::styleWords()
{
    QCOMPARE(form->objectName(), QStringLiteral("frmtest"));
    QCOMPARE(form->windowTitle(), QStringLiteral("PROVA"));
    QCOMPARE(form->background(), QColor(128, 128, 255));

    auto* label = form->findChild<QLabel*>(QStringLiteral("Label1"));
    QVERIFY(label);
    QVERIFY(label->isHidden());
    QVERIFY(!form->isShown("Label1"));
    QVERIFY(label->autoFillBackground());
    QVERIFY(label->wordWrap());
    QCOMPARE(label->palette().color(QPalette::Window), QColor(255, 255, 192));
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QCOMPARE(label->font().pointSizeF(), 12.0);
    QVERIFY(label->font().bold());
    QVERIFY(label->font().underline());
    QCOMPARE(label->geometry(), QRect(twipsToPixels(120), twipsToPixels(120), twipsToPixels(1440), twipsToPixels(285)));
    form->show("Label1");
    QVERIFY(form->isShown("Label1"));

    Field* value = form->field("value");
    QCOMPARE(value->text(), QStringLiteral("12,5"));
    QVERIFY(value->alignment() & Qt::AlignRight);
    QVERIFY(!value->hasFrame());
    QVERIFY(!value->isReadOnly());
    QVERIFY(value->selectsAllOnFocus());
    QCOMPARE(value->maxLength(), 6);
    QCOMPARE(value->font().pointSizeF(), 8.25);
    QVERIFY(!value->font().bold());

    Button* ok = form->button("Command1");
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QCOMPARE(ok->palette().color(QPalette::Button), QColor(0, 255, 0));
    QCOMPARE(ok->focusPolicy(), Qt::StrongFocus);
}

// tab=0 comes first: the button, then the field, then round again; the label
// is never reached.
void FormTest::tabOrder()
{
    form->giveFocus("Command1");
    QCOMPARE(focused(), form->button("Command1"));
    QStringList visited;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(focused(), Qt::Key_Tab);
        visited << focused()->objectName();
    }
    QCOMPARE(visited, QStringList({"value", "Command1", "value"}));
}

void FormTest::selectAllOnFocus_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<QString>("how");
    QTest::newRow("Tab") << "tab";
    QTest::newRow("mouse click") << "click";
    QTest::newRow("by the program") << "program";
    // clang-format on
}

// However the field gains the focus, its whole text is selected, so that
// what the operator types replaces it; a field that keeps the focus gives
// the caret to a later click.
void FormTest::selectAllOnFocus()
{
    QFETCH(QString, how);
    Field* value = form->field("value");
    form->giveFocus("Command1");
    if (how == QLatin1String("tab"))
        QTest::keyClick(focused(), Qt::Key_Tab);
    else if (how == QLatin1String("click"))
        QTest::mouseClick(value, Qt::LeftButton, {}, QPoint(4, value->height() / 2));
    else
        form->giveFocus("value");
    QCOMPARE(focused(), value);
    QCOMPARE(value->selectedText(), QStringLiteral("12,5"));
    QTest::keyClicks(value, QStringLiteral("7"));
    QCOMPARE(value->text(), QStringLiteral("7"));

    value->setText(QStringLiteral("12,5"));
    QTest::mouseClick(value, Qt::LeftButton, {}, QPoint(4, value->height() / 2));
    QVERIFY(!value->hasSelectedText());
}

// A misspelt name or a control of another kind is a fault of the program:
// it is thrown past the step runner, where a failed conversion only fails
// its step.
void FormTest::unknownControlIsAProgrammingError()
{
    QVERIFY_THROWS_EXCEPTION(std::logic_error, form->text("valeu"));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, form->setText("valeu", QStringLiteral("1")));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, form->show("Label2"));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, form->field("Command1"));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, form->button("value"));

    Steps step;
    QVERIFY(!step([&] { readNumber(form->text("Label1")); }));
    QCOMPARE(step.failures(), 1);
    QVERIFY_THROWS_EXCEPTION(std::logic_error, step([&] { readNumber(form->text("valeu")); }));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, step.test([&] { return readNumber(form->text("valeu")) > Real(0); }));
    QCOMPARE(step.failures(), 1);
}

// The operator has no way to close the window; the program closes it.
void FormTest::onlyTheProgramCloses()
{
    QVERIFY(!(form->windowFlags() & Qt::WindowCloseButtonHint));
    // The request a window manager sends for the operator.
    QCloseEvent request;
    QSpontaneKeyEvent::setSpontaneous(&request);
    QApplication::instance()->notify(form.get(), &request);  // sendEvent would make it a program's request
    QVERIFY(!request.isAccepted());
    QVERIFY(form->isVisible());
    form->closeByProgram();
    QVERIFY(!form->isVisible());
}

QTEST_MAIN(FormTest)
#include "tst_form.moc"
