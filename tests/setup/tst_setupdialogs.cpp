// The four set-up dialogs as the operator meets them: opening and the focus,
// select-all, "OK" handing the text over unchanged, one dialog at a time and
// a fresh start after "OK". Stores are absent here, so each dialog with a
// store starts from a new empty one.
#include "shell/jobfields.h"
#include "support/storekit.h"

using namespace testkit;

namespace {

// The control with the keyboard focus, as "window/control".
QString focusName()
{
    QWidget* w = QApplication::focusWidget();
    return w ? w->window()->objectName() + QLatin1Char('/') + w->objectName() : QStringLiteral("<no focus>");
}

int windowsNamed(const QString& name)
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += w->objectName() == name;
    return n;
}
}  // namespace

class SetupDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void materialHandsOverWhatWasTyped_data();
    void materialHandsOverWhatWasTyped();
    void typingBeforeTheDialogIsActive();
    void okWithoutTyping_data();
    void okWithoutTyping();
    void reopeningStartsAfresh();
    void openingTwiceKeepsTypedText();
    void tabOrder_data();
    void tabOrder();
    void valueFieldsSelectAllOnFocus_data();
    void valueFieldsSelectAllOnFocus();
    void picturesAreDrawn_data();
    void picturesAreDrawn();

private:
    std::unique_ptr<storekit::WorkingFolder> folder;
    std::unique_ptr<Shell> app;
};

void SetupDialogsTest::init()
{
    useItalianNumbers();
    QTest::failOnWarning(QRegularExpression(QStringLiteral("no control|layout:|no window")));
    folder = std::make_unique<storekit::WorkingFolder>();
    app = startProgram();
}

void SetupDialogsTest::cleanup()
{
    app.reset();
    settle();
    folder.reset();
}

void SetupDialogsTest::materialHandsOverWhatWasTyped_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<QString>("typed");
    QTest::newRow("decimal comma") << "48,3";
    QTest::newRow("not a number") << "abc";
    QTest::newRow("negative") << "-5";
    QTest::newRow("empty") << "";
    // clang-format on
}

void SetupDialogsTest::materialHandsOverWhatWasTyped()
{
    QFETCH(QString, typed);
    click(kMain, QStringLiteral("material"));
    QVERIFY(isShown(QStringLiteral("frmm")));
    QTRY_COMPARE(focusName(), QStringLiteral("frmm/material"));
    // The "0" is selected: typing replaces it.
    QCOMPARE(field(QStringLiteral("frmm"), QStringLiteral("material"))->selectedText(), QStringLiteral("0"));
    if (typed.isEmpty())
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    else
        QTest::keyClicks(QApplication::focusWidget(), typed);

    click(QStringLiteral("frmm"), QStringLiteral("Command1"));
    QCOMPARE(text(kMain, jobfield::kMaterial), typed);
    QVERIFY(label(kMain, jobfield::kMaterialLabel)->isVisible());
    settle();
    QVERIFY(!isOpen(QStringLiteral("frmm")));
}

// The dialog becomes the active window only after the click has been
// handled; what is typed into it before then still replaces the "0".
void SetupDialogsTest::typingBeforeTheDialogIsActive()
{
    QTest::mouseClick(button(kMain, QStringLiteral("material")), Qt::LeftButton);
    QTest::keyClicks(field(QStringLiteral("frmm"), QStringLiteral("material")), QStringLiteral("48,3"));
    click(QStringLiteral("frmm"), QStringLiteral("Command1"));
    QCOMPARE(text(kMain, jobfield::kMaterial), QStringLiteral("48,3"));
}

void SetupDialogsTest::okWithoutTyping_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("material") << "material" << "frmm" << "MATERIALE" << "material" << QStringList{jobfield::kMaterial}
                              << QStringList{jobfield::kMaterialLabel};
    QTest::newRow("machine") << "maschine" << "frmmas" << "macchina" << "Command1" << QStringList{jobfield::kSpan}
                             << QStringList{jobfield::kSpanLabel};
    QTest::newRow("rolls") << "rolle" << "frmrol" << "rulli" << "Command1" << QStringList{jobfield::kRoll}
                           << QStringList{jobfield::kRollLabel};
    QTest::newRow("arc meter") << "werkzeug" << "frmwkz" << "archimetro" << "Command1"
                               << QStringList{jobfield::kChord, jobfield::kThickness} << QStringList{jobfield::kChordLabel, jobfield::kThicknessLabel};
    // clang-format on
}

void SetupDialogsTest::okWithoutTyping()
{
    QFETCH(QString, button);
    QFETCH(QString, dialog);
    QFETCH(QString, title);
    QFETCH(QString, focus);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, labels);

    click(kMain, button);
    QVERIFY(isShown(dialog));
    QCOMPARE(window(dialog)->windowTitle(), title);
    QTRY_COMPARE(focusName(), dialog + QLatin1Char('/') + focus);
    QVERIFY(storekit::storeMessage().isEmpty());
    // With the focus on "OK" the space bar confirms at once.
    if (focus == QLatin1String("Command1"))
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    else
        click(dialog, QStringLiteral("Command1"));

    for (const QString& f : fields)
        QCOMPARE(text(kMain, f), QStringLiteral("0"));
    for (const QString& l : labels)
        QVERIFY2(label(kMain, l)->isVisible(), qPrintable(l));
    QTRY_COMPARE(QApplication::activeWindow(), window(kMain));
    settle();
    QVERIFY(!isOpen(dialog));
}

void SetupDialogsTest::reopeningStartsAfresh()
{
    click(kMain, QStringLiteral("material"));
    QTRY_COMPARE(focusName(), QStringLiteral("frmm/material"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("12"));
    click(QStringLiteral("frmm"), QStringLiteral("Command1"));
    settle();
    click(kMain, QStringLiteral("material"));
    QCOMPARE(text(QStringLiteral("frmm"), QStringLiteral("material")), QStringLiteral("0"));
    QCOMPARE(text(kMain, jobfield::kMaterial), QStringLiteral("12"));
}

void SetupDialogsTest::openingTwiceKeepsTypedText()
{
    click(kMain, QStringLiteral("material"));
    QTRY_COMPARE(focusName(), QStringLiteral("frmm/material"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7,5"));
    click(kMain, QStringLiteral("material"));  // the main window comes forward first
    QCOMPARE(windowsNamed(QStringLiteral("frmm")), 1);
    QTRY_COMPARE(focusName(), QStringLiteral("frmm/material"));
    QLineEdit* value = field(QStringLiteral("frmm"), QStringLiteral("material"));
    QCOMPARE(value->text(), QStringLiteral("7,5"));
    QCOMPARE(value->selectedText(), QStringLiteral("7,5"));
}

void SetupDialogsTest::tabOrder_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QStringList>("order");  // from "OK" on
    QTest::newRow("material") << "material" << "frmm" << QStringList{"material", "Command1"};
    QTest::newRow("machine") << "maschine" << "frmmas"
                             << QStringList{"maschine", "Picture1", "neu", "loeschen", "Command1"};
    QTest::newRow("rolls") << "rolle" << "frmrol" << QStringList{"rolle", "Picture1", "neu", "loeschen", "Command1"};
    QTest::newRow("arc meter") << "werkzeug" << "frmwkz"
                               << QStringList{"bruecke", "abzug", "Picture1", "loeschen", "neu", "Command1"};
    // clang-format on
}

void SetupDialogsTest::tabOrder()
{
    QFETCH(QString, button);
    QFETCH(QString, dialog);
    QFETCH(QStringList, order);
    click(kMain, button);
    QTRY_VERIFY(QApplication::activeWindow() == window(dialog));
    testkit::button(dialog, QStringLiteral("Command1"))->setFocus(Qt::OtherFocusReason);
    QStringList reached;
    for (int i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << focusName().section(QLatin1Char('/'), 1);
        QVERIFY(focusName().startsWith(dialog));
    }
    QCOMPARE(reached, order);
}

void SetupDialogsTest::valueFieldsSelectAllOnFocus_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("name");
    QTest::newRow("material") << "material" << "frmm" << "material";
    QTest::newRow("machine") << "maschine" << "frmmas" << "maschine";
    QTest::newRow("rolls") << "rolle" << "frmrol" << "rolle";
    QTest::newRow("chord") << "werkzeug" << "frmwkz" << "bruecke";
    QTest::newRow("thickness") << "werkzeug" << "frmwkz" << "abzug";
    // clang-format on
}

void SetupDialogsTest::valueFieldsSelectAllOnFocus()
{
    QFETCH(QString, button);
    QFETCH(QString, dialog);
    QFETCH(QString, name);
    click(kMain, button);
    QTRY_VERIFY(QApplication::activeWindow() == window(dialog));
    testkit::button(dialog, QStringLiteral("Command1"))->setFocus(Qt::OtherFocusReason);
    QLineEdit* f = field(dialog, name);
    f->setText(QStringLiteral("545,25"));
    QTest::mouseClick(f, Qt::LeftButton, {}, QPoint(3, f->height() / 2));
    QVERIFY(f->hasFocus());
    QCOMPARE(f->selectedText(), QStringLiteral("545,25"));
    QTest::keyClicks(f, QStringLiteral("8"));
    QCOMPARE(f->text(), QStringLiteral("8"));
}

void SetupDialogsTest::picturesAreDrawn_data()
{
    // The cases are laid out by hand, one a line.
    // clang-format off
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("machine") << "maschine" << "frmmas";
    QTest::newRow("rolls") << "rolle" << "frmrol";
    QTest::newRow("arc meter") << "werkzeug" << "frmwkz";
    // clang-format on
}

// Each picture draws black lines on white inside its frame, at its own size
// and at three times that size.
void SetupDialogsTest::picturesAreDrawn()
{
    QFETCH(QString, button);
    QFETCH(QString, dialog);
    click(kMain, button);
    QWidget* picture = control<QWidget>(dialog, QStringLiteral("Picture1"));
    QVERIFY(picture);
    const QSize size = picture->size();
    for (int scale : {1, 3}) {
        picture->resize(size * scale);
        const QImage image = picture->grab().toImage();
        int dark = 0, light = 0;
        for (int y = 3; y < image.height() - 3; ++y)
            for (int x = 3; x < image.width() - 3; ++x)
                (qGray(image.pixel(x, y)) < 96 ? dark : light) += 1;
        QVERIFY2(dark > 20 * scale, qPrintable(QStringLiteral("%1 dark pixels at scale %2").arg(dark).arg(scale)));
        QVERIFY(light > dark);
    }
}

QTEST_MAIN(SetupDialogsTest)
#include "tst_setupdialogs.moc"
