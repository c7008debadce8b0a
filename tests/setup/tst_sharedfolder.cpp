// Two programs on one data folder: program A has a record on screen while
// program B deletes or changes it, or deletes it and adds one that takes its
// row id. A's edit is written only to the record it was read from; otherwise
// it becomes a new record and A is told. Each program is a process of its
// own, driven like the operator drives it.
#include "shell/jobfields.h"
#include "support/programprocess.h"
#include "support/storekit.h"

#include <QTemporaryDir>

using testkit::ProgramProcess;

namespace {

using testkit::kMain;
const QString kDialog = QStringLiteral("frmmas");
const QString kGrid = QStringLiteral("DataGrid1");
const QString kField = QStringLiteral("maschine");
const QString kLost = QStringLiteral(
    "il record era stato eliminato o modificato da un altro programma: il valore è stato salvato come nuovo record");
const QString kKept = QStringLiteral("Il record non è stato eliminato");

}  // namespace

class SharedFolderTest : public QObject {
    Q_OBJECT
private slots:
    void editMeetsTheOtherProgram_data()
    {
        QTest::addColumn<QString>("other");      // what B does
        QTest::addColumn<int>("row");            // the row A edits
        QTest::addColumn<QString>("typed");      // what A types over it
        QTest::addColumn<QString>("then");       // how A leaves the record
        QTest::addColumn<QVariantList>("kept");  // the store afterwards, by row id
        QTest::addColumn<QString>("handed");     // what A's "OK" hands to the main window
        QTest::addColumn<QString>("told");       // what A is told

        const auto list = [](std::initializer_list<double> values) {
            QVariantList l;
            for (double v : values)
                l << v;
            return l;
        };
        QTest::newRow("nothing: the edit lands in place") << "nothing" << 0 << "333"
                                                          << "OK" << list({333, 400, 500}) << "333" << QString();
        QTest::newRow("deleted") << "delete first" << 0 << "333"
                                 << "OK" << list({400, 500, 333}) << "333" << kLost;
        QTest::newRow("changed") << "change first" << 0 << "333"
                                 << "OK" << list({310, 400, 500, 333}) << "333" << kLost;
        QTest::newRow("deleted, its row id reused") << "replace last" << 2 << "555"
                                                    << "OK" << list({300, 400, 600, 555}) << "555" << kLost;
        QTest::newRow("deleted, then another row chosen") << "delete first" << 0 << "333"
                                                          << "row 1" << list({400, 500, 333}) << "400" << kLost;
        QTest::newRow("changed, then deleted here")
            << "change first" << 0 << QString() << "eliminare" << list({310, 400, 500}) << "310" << kKept;
    }

    void editMeetsTheOtherProgram()
    {
        QFETCH(QString, other);
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(QString, then);
        QFETCH(QVariantList, kept);
        QFETCH(QString, handed);
        QFETCH(QString, told);

        QTemporaryDir folder;
        const QString store = folder.filePath(QStringLiteral("maschine.mdb"));
        QVERIFY(storekit::execute(store, {QStringLiteral("CREATE TABLE maschine (interasse REAL)"),
                                          QStringLiteral("INSERT INTO maschine VALUES (300), (400), (500)")}));
        ProgramProcess a(folder.path()), b(folder.path());
        QVERIFY2(a.start(), qPrintable(a.lastError()));
        QVERIFY2(b.start(), qPrintable(b.lastError()));

        // A reads the records and has one on screen.
        QVERIFY(a.click(kMain, QStringLiteral("maschine")));
        QVERIFY(a.wait(100));
        QCOMPARE(a.rows(kDialog, kGrid), 3);
        QVERIFY(a.selectRow(kDialog, kGrid, row));

        // B works on the same store and closes its dialog.
        QVERIFY(b.click(kMain, QStringLiteral("maschine")));
        QVERIFY(b.wait(100));
        if (other == QLatin1String("delete first")) {
            QVERIFY(b.selectRow(kDialog, kGrid, 0));
            QVERIFY(b.click(kDialog, QStringLiteral("loeschen")));
        } else if (other == QLatin1String("change first")) {
            QVERIFY(b.selectRow(kDialog, kGrid, 0));
            QVERIFY(b.type(kDialog, kField, QStringLiteral("310")));
        } else if (other == QLatin1String("replace last")) {
            QVERIFY(b.selectRow(kDialog, kGrid, 2));
            QVERIFY(b.click(kDialog, QStringLiteral("loeschen")));
            QVERIFY(b.click(kDialog, QStringLiteral("neu")));
            QVERIFY(b.type(kDialog, kField, QStringLiteral("600")));
        }
        QVERIFY(b.click(kDialog, QStringLiteral("Command1")));
        QVERIFY(b.wait(100));
        QVERIFY(!b.windows().contains(kDialog));

        // A goes on with what it has on screen.
        if (!typed.isEmpty())
            QVERIFY(a.type(kDialog, kField, typed));
        if (then == QLatin1String("row 1"))
            QVERIFY(a.selectRow(kDialog, kGrid, 1));
        else if (then == QLatin1String("eliminare"))
            QVERIFY(a.click(kDialog, QStringLiteral("loeschen")));
        QVERIFY(a.wait(100));
        // Told at once: above the dialog, which takes the message with it as
        // it closes, or, told as it closes, above the main window.
        QStringList messages = a.messages();
        QVERIFY(a.click(kDialog, QStringLiteral("Command1")));
        QVERIFY(a.waitForText(kMain, jobfield::kSpan, [](const QString& t) { return !t.isEmpty(); }));
        QCOMPARE(a.text(kMain, jobfield::kSpan), handed);
        QVERIFY(!a.windows().contains(kDialog));

        QCOMPARE(storekit::column(store, QStringLiteral("SELECT interasse FROM maschine ORDER BY rowid")), kept);
        messages += a.messages();
        if (told.isEmpty()) {
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
        } else {
            QCOMPARE(messages.size(), 1);
            QVERIFY2(messages[0].contains(told) && messages[0].contains(QStringLiteral("maschine.mdb")),
                     qPrintable(messages[0]));
        }
        QVERIFY(a.quit());
        QVERIFY(b.quit());
    }
};

VELMORA_TEST_MAIN(SharedFolderTest)
#include "tst_sharedfolder.moc"
