// What a screen reader is told of the program's controls, as Qt hands it to
// the platform: a field's name is the text of its label (the one on its row,
// or the one its layout names), a button's its caption, a grid, a picture and
// a panel a name of their own; the role fits the kind of control; a tooltip
// or the layout's words describe it further.
#include "shell/jobfields.h"
#include "support/testkit.h"

#include <QAccessible>

using namespace testkit;

// Checks, inside the test's own process, what Qt's accessibility interface reports for selected
// controls. The program is started and its windows opened once. Each table row then names one
// control by window and object name, and the role, name and description Qt gives for it are
// compared with the row. All rows share that one running program and only read from it, so a row
// does not depend on those before it. The metatype declaration lets the role be a column of the
// table.
Q_DECLARE_METATYPE(QAccessible::Role)

class AccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test pairs this with told() by the _data suffix: it fills the table once, then told()
    // runs once for each row.
    void told_data();
    void told();

private:
    // Declared before app, so it exists before the program starts and is destroyed after it.
    WorkingFolder folder;
    std::unique_ptr<Shell> app;
};

void AccessibilityTest::initTestCase()
{
    app = startProgram();
    // told() opens nothing itself, so every window that a row names has to be open from here on.
    openEveryWindow(*app);
}

void AccessibilityTest::cleanupTestCase()
{
    // Destroyed here rather than with the test object, so that settle() runs once the program is
    // gone.
    app.reset();
    settle();
}

void AccessibilityTest::told_data()
{
    // clang-format off
    QTest::addColumn<QString>("window");
    // Object names repeat between windows: "material" is a button in Eingang but a field in frmm,
    // so it takes both columns to find a control.
    QTest::addColumn<QString>("control");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    // An empty text is an expectation too: the row fails if any description is told.
    QTest::addColumn<QString>("description");
    const QString main = QStringLiteral("Eingang");
    QTest::newRow("field, label on its row") << main << jobfield::kMaterial << QAccessible::EditableText << "materiale mm.:" << "";
    QTest::newRow("field, taller label") << main << jobfield::kMultiPass << QAccessible::EditableText << "impostazione passata multipla mm.:" << "";
    QTest::newRow("field, two labels on its row") << main << jobfield::kRotationLength << QAccessible::EditableText << "lunghezza / mm.:" << "";
    QTest::newRow("field, described by its label's tooltip") << main << jobfield::kReading << QAccessible::EditableText << "misura rilevata / mm.:"
        << "inserire il valore misurato con il calibro e cliccare su \"rettifica discesa rullo centrale\"";
    QTest::newRow("picture button") << main << "material" << QAccessible::Button << "dati materiale" << "";
    QTest::newRow("button with a tooltip") << main << "messwert" << QAccessible::Button << "indicazione freccia"
        << "inserire raggio desiderato per ottenere la misura della freccia";
    QTest::newRow("button described by the layout") << main << "ende" << QAccessible::Button << "fine"
        << "chiude tutte le finestre e termina il programma";
    QTest::newRow("label") << main << jobfield::kRadiusReachedLabel << QAccessible::StaticText << "raggio con misura attuale:" << "";
    QTest::newRow("panel, named after its heading") << main << "Frame2" << QAccessible::Grouping << "RISULTATO" << "";
    QTest::newRow("set-up value") << "frmm" << "material" << QAccessible::EditableText << "diametro tubo / altezza profilato mm.:" << "";
    QTest::newRow("set-up value, wrapped label") << "frmmas" << "maschine" << QAccessible::EditableText
        << "prego indicare l'interasse (mm) tra i due rulli inferiori (da centro a centro rulli):" << "";
    QTest::newRow("record list") << "frmrol" << "DataGrid1" << QAccessible::Table << "elenco dei rulli" << "";
    QTest::newRow("picture") << "frmwkz" << "Picture1" << QAccessible::Graphic
        << "disegno della corda e dello spessore dell'archimetro" << "";
    QTest::newRow("list's button") << "frmwkz" << "loeschen" << QAccessible::Button << "eliminare"
        << "elimina dall'archivio la riga scelta nell'elenco";
    QTest::newRow("second value of a dialog") << "frmwkz" << "abzug" << QAccessible::EditableText
        << "spessore da dedurre, se eventualemente la misurazione inizia sopra lo 0" << "";
    QTest::newRow("radius") << "frmradius" << "radius" << QAccessible::EditableText << "raggio di curvatura mm.:" << "";
    QTest::newRow("helix, label above") << "FRMWENDEL" << "R" << QAccessible::EditableText << "raggio elicoide (R) mm.:" << "";
    QTest::newRow("helix, label above, result") << "FRMWENDEL" << "stw" << QAccessible::EditableText << "angolo gradino (Y) in gradi°:" << "";
    QTest::newRow("helix, label beside") << "FRMWENDEL" << "sh" << QAccessible::EditableText << "altezza gradino (S) mm.:" << "";
    // The one row that expects no name: a line is told by its role alone.
    QTest::newRow("helix line") << "FRMWENDEL" << "Line2" << QAccessible::Separator << "" << "";
    QTest::newRow("sheet, label named by the layout") << "frmdruck" << "abzug" << QAccessible::EditableText << "archimetro"
        << "spessore dell'archimetro";
    QTest::newRow("notice, named after its window") << "hinweis" << "hinweis" << QAccessible::EditableText << "messagio" << "";
    QTest::newRow("page browser, named by the layout") << "frmguida" << "pagina" << QAccessible::StaticText << "manuale dell'operatore" << "";
    QTest::newRow("grid, named after its window") << "frmpezzi" << "gridpezzi" << QAccessible::Table << "pezzi misurati" << "";
    // clang-format on
}

void AccessibilityTest::told()
{
    // The fetched variables must match the columns in name and type.
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    QFETCH(QString, description);
    // Qualified because the local QString control hides the function of that name.
    QWidget* w = testkit::control<QWidget>(window, control);
    // A failed check leaves only this row, so a missing control is reported instead of
    // dereferenced below.
    QVERIFY(w);
    // Qt owns the interface, so it is not deleted here.
    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(w);
    QVERIFY(told);
    QCOMPARE(told->role(), role);
    QCOMPARE(told->text(QAccessible::Name), name);
    QCOMPARE(told->text(QAccessible::Description), description);
}

// Creates the QApplication that widgets need. The moc output is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
