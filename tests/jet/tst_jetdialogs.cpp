// An operator's old Access files in the working folder: opening the store's
// dialog imports them, lists the records and says what happened; a damaged
// file leaves the dialog usable, the program up and the file as it was.
#include "shell/jobfields.h"
#include "support/jetwriter.h"
#include "support/storekit.h"

#include <QPointer>

using namespace testkit;
using namespace storekit;
using jetwriter::Type;
using jetwriter::Version;

// Drives the real program through its main window against Access files that jetwriter builds in
// memory. Each test gets a fresh folder and program from init(), puts its file in place before the
// click that opens the dialog, since the opening starts the import, and then waits for the message
// box named importMessage. The outcome is read from outside: the dialog's rows and fields, the
// values in the main window, and the bytes and names of the files left in the folder.
Q_DECLARE_METATYPE(QMessageBox::Icon)

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The import's message shown now, if any.
QMessageBox* shownImportMessage()
{
    // The boxes belong to the program and are found by object name; the visibility check passes
    // over one that is closed but not yet deleted.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("importMessage") && w->isVisible())
            return qobject_cast<QMessageBox*>(w);
    return nullptr;
}

// The import's message, once it has come up in front of its dialog.
QMessageBox* importMessage()
{
    (void)QTest::qWaitFor([] { return shownImportMessage() != nullptr; });
    return shownImportMessage();
}

// A key pressed as the operator presses it: it goes to the window that has
// the keyboard, through the toolkit's own handling of blocked windows.
void pressKey(Qt::Key key)
{
    QWindow* focus = QGuiApplication::focusWindow();
    QVERIFY(focus);
    QTest::keyClick(focus, key);
}

}  // namespace

class JetDialogsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and each data row. The expected texts, such as "1250,5", have a
    // decimal comma, so the number format is set before the program starts, and the folder is made
    // before it too.
    void init()
    {
        useItalianNumbers();
        folder = std::make_unique<WorkingFolder>();
        app = startProgram();
    }

    void cleanup()
    {
        // The reverse of init(): the program goes first and its pending events are handled, so
        // that nothing of it is still at work when the folder goes.
        app.reset();
        settle();
        folder.reset();
    }

    // Each row streams its values in the order of the columns below. The lists "fields" and
    // "shown" run in parallel: entry i of the second is what field i of the first must display.
    void importsWhenTheDialogOpens_data()
    {
        QTest::addColumn<Version>("version");
        QTest::addColumn<QString>("file");
        QTest::addColumn<jetwriter::Table>("stored");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QStringList>("fields");  // the dialog's value fields
        QTest::addColumn<QStringList>("shown");   // what they show for the first record
        QTest::addColumn<int>("records");
        QTest::addColumn<QMessageBox::Icon>("icon");

        QTest::newRow("machines, Jet 4") << Version::Jet4 << "maschine.mdb"
                                         << jetwriter::Table{QStringLiteral("maschine"),
                                                             {{QStringLiteral("Nome"), Type::Text},
                                                              {QStringLiteral("interasse"), Type::Double}},
                                                             {{QStringLiteral("grande"), 1250.5},
                                                              {QStringLiteral("piccola"), 412.0},
                                                              {QStringLiteral("vecchia"), 300.25}}}
                                         << "maschine"
                                         << "frmmas" << QStringList{"maschine"} << QStringList{"1250,5"} << 3
                                         << QMessageBox::Information;
        // A Single holds 80.1 only as about 80.0999985, and the field must still show "80,1", not
        // the digits of the conversion to double.
        QTest::newRow("rolls, Jet 3") << Version::Jet3 << "walzen.mdb"
                                      << jetwriter::Table{QStringLiteral("Walzen"),
                                                          {{QStringLiteral("RAGGIO"), Type::Single}},
                                                          {{80.1f}, {95.0f}}}
                                      << "rolle"
                                      << "frmrol" << QStringList{"rolle"} << QStringList{"80,1"} << 2
                                      << QMessageBox::Information;
        // Currency is stored as a whole number of ten-thousandths: 2000000 / 10000 = 200, shown in
        // "bruecke". The text "2,5" goes to "abzug".
        QTest::newRow("arc meters, Jet 4")
            << Version::Jet4 << "test.mdb"
            << jetwriter::Table{QStringLiteral("Tabelle1"),
                                {{QStringLiteral("corda"), Type::Currency}, {QStringLiteral("spessore"), Type::Text}},
                                {{qlonglong(2000000), QStringLiteral("2,5")}}}
            << "werkzeug"
            << "frmwkz" << QStringList{"bruecke", "abzug"} << QStringList{"200", "2,5"} << 1
            << QMessageBox::Information;
        // A number that could be read two ways is left out: a warning.
        QTest::newRow("arc meters, a value left out")
            << Version::Jet4 << "test.mdb"
            << jetwriter::Table{QStringLiteral("Tabelle1"),
                                {{QStringLiteral("corda"), Type::Double}, {QStringLiteral("spessore"), Type::Text}},
                                {{200.0, QStringLiteral("1.250")}}}
            << "werkzeug"
            << "frmwkz" << QStringList{"bruecke", "abzug"} << QStringList{"200", ""} << 1 << QMessageBox::Warning;
    }

    void importsWhenTheDialogOpens()
    {
        QFETCH(Version, version);
        QFETCH(QString, file);
        QFETCH(jetwriter::Table, stored);
        QFETCH(QString, button);
        QFETCH(QString, dialog);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, shown);
        QFETCH(int, records);
        QFETCH(QMessageBox::Icon, icon);

        // Kept to compare with the renamed file byte for byte, after the import and again after a
        // record is added.
        const QByteArray original = jetwriter::write(version, stored);
        QVERIFY(writeFile(folder->path(file), original));

        click(kMain, button);
        QVERIFY(isShown(dialog));
        QMessageBox* message = importMessage();
        QVERIFY(message);
        QVERIFY2(message->text().contains(QStringLiteral("importati %1 record").arg(records))
                     && message->text().contains(folder->path(file + ".jet")),
                 qPrintable(message->text()));
        QCOMPARE(message->icon(), icon);
        // The message holds the keyboard: the dialog's Enter cannot reach
        // the dialog, and the first key closes the message, not the dialog.
        QTest::keyClick(window(dialog)->windowHandle(), Qt::Key_Return);
        QVERIFY(isShown(dialog));
        QVERIFY(message->isVisible());
        // Activation comes asynchronously from the window system; a key pressed earlier could go
        // to another window, or find none with the focus.
        QTRY_COMPARE(QApplication::activeWindow(), message);
        pressKey(Qt::Key_Space);
        QTRY_VERIFY(!shownImportMessage());
        QVERIFY(isShown(dialog));
        QCOMPARE(gridRows(dialog), records);
        for (int i = 0; i < fields.size(); ++i)
            QCOMPARE(text(dialog, fields[i]), shown[i]);
        QCOMPARE(bytes(file + ".jet"), original);

        // The imported store is the dialog's store: a new record is kept.
        click(dialog, QStringLiteral("neu"));
        // One value is enough for a record here. Opening the dialog again further down shows that
        // it was stored and not just listed: three machines become four rows.
        type(dialog, fields[0], QStringLiteral("77"));
        click(dialog, QStringLiteral("Command1"));
        settle();
        click(kMain, button);
        QVERIFY(isShown(dialog));
        settle();
        QVERIFY2(storeMessage().isEmpty(), qPrintable(storeMessage()));
        QCOMPARE(gridRows(dialog), records + 1);
        QCOMPARE(bytes(file + ".jet"), original);
    }

    // The operator must be able to go on by hand after the failed import: a span typed in the
    // empty dialog still reaches the main window.
    void damagedFileLeavesTheProgramUp()
    {
        const jetwriter::Table stored{
            QStringLiteral("maschine"), {{QStringLiteral("interasse"), Type::Double}}, {{1.0}}};
        QByteArray damaged = jetwriter::write(Version::Jet4, stored);
        const int size = jetwriter::pageSize(Version::Jet4);
        // The page number times the page size is the page's byte offset. As many zeros go in as
        // bytes come out, so the other pages keep their places and the file its length.
        damaged.replace(jetwriter::kTableMapPage * size, size, QByteArray(size, '\0'));
        QVERIFY(writeFile(folder->path(QStringLiteral("maschine.mdb")), damaged));

        click(kMain, QStringLiteral("maschine"));
        QVERIFY(isShown(QStringLiteral("frmmas")));
        QMessageBox* message = importMessage();
        QVERIFY(message);
        QVERIFY2(message->text().contains(QStringLiteral("si è interrotto"))
                     && message->text().contains(QStringLiteral("maschine.mdb")),
                 qPrintable(message->text()));
        QCOMPARE(message->icon(), QMessageBox::Critical);
        QCOMPARE(message->buttons().size(), 1);  // nothing to offer
        message->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(!shownImportMessage());
        QCOMPARE(gridRows(QStringLiteral("frmmas")), 0);
        type(QStringLiteral("frmmas"), QStringLiteral("maschine"), QStringLiteral("1250"));
        click(QStringLiteral("frmmas"), QStringLiteral("Command1"));
        QCOMPARE(text(kMain, jobfield::kSpan), QStringLiteral("1250"));
        QCOMPARE(bytes(QStringLiteral("maschine.mdb")), damaged);
        // Hidden files are listed too, so a temporary file, a renamed copy or a half-made store
        // left behind would show here.
        QCOMPARE(QDir(folder->path(QString())).entryList(QDir::Files | QDir::Hidden), QStringList{"maschine.mdb"});
    }

    // A table that declares more records than it holds: refused, the file
    // left alone, until the operator asks for its readable records; these
    // are then listed and the store is said to be partial.
    void damagedTableOffersItsReadableRecords()
    {
        jetwriter::Table stored{QStringLiteral("walzen"),
                                {{QStringLiteral("ID"), Type::Long}, {QStringLiteral("raggio"), Type::Double}},
                                {{1, 80.0}, {2, 95.5}, {3, 120.0}}};
        // Written to the file in place of the true count, so the table claims 5 records with only
        // 3 present.
        stored.declaredRows = 5;
        const QByteArray original = jetwriter::write(Version::Jet4, stored);
        QVERIFY(writeFile(folder->path(QStringLiteral("walzen.mdb")), original));
        const QString dialog = QStringLiteral("frmrol");

        // Closed with its "OK": nothing imported, nothing renamed.
        click(kMain, QStringLiteral("rolle"));
        QMessageBox* message = importMessage();
        QVERIFY(message);
        QVERIFY2(message->text().contains(QStringLiteral("dichiara 5 record e se ne possono leggere 3")),
                 qPrintable(message->text()));
        QCOMPARE(message->icon(), QMessageBox::Critical);
        // With OK as the default, an Enter pressed without reading refuses the partial import.
        QCOMPARE(message->defaultButton(), message->button(QMessageBox::Ok));
        pressKey(Qt::Key_Return);
        QTRY_VERIFY(!shownImportMessage());
        QCOMPARE(gridRows(dialog), 0);
        // Command1 on the empty dialog must not make a store either: the old file has to remain
        // the only one in the folder.
        click(dialog, QStringLiteral("Command1"));
        settle();
        QCOMPARE(bytes(QStringLiteral("walzen.mdb")), original);
        QCOMPARE(QDir(folder->path(QString())).entryList(QDir::Files | QDir::Hidden), QStringList{"walzen.mdb"});

        // Offered again at the next opening, and taken.
        click(kMain, QStringLiteral("rolle"));
        message = importMessage();
        QVERIFY(message);
        auto* readable = message->findChild<QPushButton*>(QStringLiteral("importaLeggibili"));
        QVERIFY(readable);
        QCOMPARE(readable->text(), QStringLiteral("importa i record leggibili"));
        QVERIFY(!readable->toolTip().isEmpty());
        // The next message has the same object name. This pointer turns null once the first box is
        // deleted, and from then on importMessage() cannot return the old one.
        const QPointer<QMessageBox> refusal = message;
        QTest::mouseClick(readable, Qt::LeftButton);
        QTRY_VERIFY(!refusal);
        message = importMessage();
        QVERIFY(message);
        QVERIFY2(message->text().contains(QStringLiteral("importati i 3 record che si potevano leggere, dei 5 che la "
                                                         "tabella dichiara. L'archivio importato è parziale.")),
                 qPrintable(message->text()));
        QCOMPARE(message->icon(), QMessageBox::Warning);
        QCOMPARE(gridRows(dialog), 3);
        QCOMPARE(text(dialog, QStringLiteral("rolle")), QStringLiteral("80"));
        // The file is renamed only now that its records have been taken; after the refusal it
        // still had its own name.
        QCOMPARE(bytes(QStringLiteral("walzen.mdb.jet")), original);
        message->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(!shownImportMessage());
        click(dialog, QStringLiteral("Command1"));
        QCOMPARE(text(kMain, jobfield::kRoll), QStringLiteral("80"));
    }

private:
    // Declared before the program, so that it is destroyed after it if cleanup() has not already
    // released both.
    std::unique_ptr<WorkingFolder> folder;
    std::unique_ptr<Shell> app;
};

QTEST_MAIN(JetDialogsTest)
#include "tst_jetdialogs.moc"
