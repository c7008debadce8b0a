// An operator's old Access files in the working folder: opening the store's
// dialog imports them, lists the records and says what happened; a damaged
// file leaves the dialog usable, the program up and the file as it was.
#include "setup/storekit.h"
#include "support/jetwriter.h"

using namespace testkit;
using namespace storekit;
using jetwriter::Type;
using jetwriter::Version;

namespace {
const QString kMain = QStringLiteral("Eingang");
}

class JetDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        useItalianNumbers();
        folder = std::make_unique<WorkingFolder>();
        app = startProgram();
    }

    void cleanup()
    {
        app.reset();
        settle();
        folder.reset();
    }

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

        QTest::newRow("machines, Jet 4") << Version::Jet4 << "maschine.mdb"
                                         << jetwriter::Table{QStringLiteral("maschine"),
                                                             {{QStringLiteral("Nome"), Type::Text},
                                                              {QStringLiteral("interasse"), Type::Double}},
                                                             {{QStringLiteral("grande"), 1250.5},
                                                              {QStringLiteral("piccola"), 412.0},
                                                              {QStringLiteral("vecchia"), 300.25}}}
                                         << "maschine"
                                         << "frmmas" << QStringList{"maschine"} << QStringList{"1250,5"} << 3;
        QTest::newRow("rolls, Jet 3") << Version::Jet3 << "walzen.mdb"
                                      << jetwriter::Table{QStringLiteral("Walzen"),
                                                          {{QStringLiteral("RAGGIO"), Type::Single}},
                                                          {{80.1f}, {95.0f}}}
                                      << "rolle"
                                      << "frmrol" << QStringList{"rolle"} << QStringList{"80,1"} << 2;
        QTest::newRow("arc meters, Jet 4")
            << Version::Jet4 << "test.mdb"
            << jetwriter::Table{QStringLiteral("Tabelle1"),
                                {{QStringLiteral("corda"), Type::Currency}, {QStringLiteral("spessore"), Type::Text}},
                                {{qlonglong(2000000), QStringLiteral("2,5")}}}
            << "werkzeug"
            << "frmwkz" << QStringList{"bruecke", "abzug"} << QStringList{"200", "2,5"} << 1;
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

        const QByteArray original = jetwriter::write(version, stored);
        QFile f(folder->path(file));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(original) == original.size());
        f.close();

        click(kMain, button);
        QVERIFY(isShown(dialog));
        const QString message = storeMessage();
        QVERIFY2(message.contains(QStringLiteral("importati %1 record").arg(records))
                     && message.contains(folder->path(file + ".jet")),
                 qPrintable(message));
        QCOMPARE(gridRows(dialog), records);
        for (int i = 0; i < fields.size(); ++i)
            QCOMPARE(text(dialog, fields[i]), shown[i]);
        QCOMPARE(bytes(file + ".jet"), original);

        // The imported store is the dialog's store: a new record is kept.
        click(dialog, QStringLiteral("neu"));
        type(dialog, fields[0], QStringLiteral("77"));
        click(dialog, QStringLiteral("Command1"));
        settle();
        click(kMain, button);
        QVERIFY(isShown(dialog));
        QVERIFY2(storeMessage().isEmpty(), qPrintable(storeMessage()));
        QCOMPARE(gridRows(dialog), records + 1);
        QCOMPARE(bytes(file + ".jet"), original);
    }

    void damagedFileLeavesTheProgramUp()
    {
        const jetwriter::Table stored{
            QStringLiteral("maschine"), {{QStringLiteral("interasse"), Type::Double}}, {{1.0}}};
        QByteArray damaged = jetwriter::write(Version::Jet4, stored);
        const int size = jetwriter::pageSize(Version::Jet4);
        damaged.replace(jetwriter::kTableMapPage * size, size, QByteArray(size, '\0'));
        QFile f(folder->path(QStringLiteral("maschine.mdb")));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(damaged) == damaged.size());
        f.close();

        click(kMain, QStringLiteral("maschine"));
        QVERIFY(isShown(QStringLiteral("frmmas")));
        const QString message = storeMessage();
        QVERIFY2(message.contains(QStringLiteral("si è interrotto"))
                     && message.contains(QStringLiteral("maschine.mdb")),
                 qPrintable(message));
        QCOMPARE(gridRows(QStringLiteral("frmmas")), 0);
        type(QStringLiteral("frmmas"), QStringLiteral("maschine"), QStringLiteral("1250"));
        click(QStringLiteral("frmmas"), QStringLiteral("Command1"));
        QCOMPARE(text(kMain, QStringLiteral("txtmas")), QStringLiteral("1250"));
        QCOMPARE(bytes(QStringLiteral("maschine.mdb")), damaged);
        QCOMPARE(QDir(folder->path(QString())).entryList(QDir::Files | QDir::Hidden), QStringList{"maschine.mdb"});
    }

private:
    std::unique_ptr<WorkingFolder> folder;
    std::unique_ptr<App> app;
};

QTEST_MAIN(JetDialogsTest)
#include "tst_jetdialogs.moc"
