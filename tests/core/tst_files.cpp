// Files written whole or not at all, on the file system the program runs on
// (Linux here, Windows under Wine in the Windows build): the new bytes take
// the name only when finished, an older file stays whole until then, a taken
// name is not taken again, the leftovers of a run that died are cleared and
// those of a run that goes on are not, and the causes read off the file
// system. Everything happens in a folder whose name has a letter outside
// ASCII, as a user's folder may (C:\Users\Niccolò).
#include "core/files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class FilesTest : public QObject {
    Q_OBJECT

    QTemporaryDir top_;
    QString folder_;

    QString at(const QString& name) const { return folder_ + QLatin1Char('/') + name; }

    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    }

    static void put(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    // Every name in the folder: what a step left behind shows here.
    QStringList names() const { return QDir(folder_).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // The id of a process that has ended: this test program, started to
    // list its functions.
    static qint64 endedProcess()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-functions")});
        if (!child.waitForStarted())
            return 0;
        const qint64 id = child.processId();
        return child.waitForFinished() ? id : 0;
    }

private slots:
    void init()
    {
        QVERIFY(top_.isValid());
        folder_ = top_.path() + QStringLiteral("/Niccolò perché");
        QDir(folder_).removeRecursively();
        QVERIFY(QDir().mkpath(folder_));
    }

    void wholeFileReplacesOnlyWhenFinished()
    {
        const QString path = at(QStringLiteral("pezzi è.txt"));
        put(path, "old");
        {
            WholeFile file(path);
            QVERIFY(file.write("new "));
            QVERIFY(file.write(QByteArray(100000, 'x')));
            QCOMPARE(contents(path), QByteArray("old"));  // still the older file
            QCOMPARE(file.finish(), QString());
        }
        QCOMPARE(contents(path), QByteArray("new ") + QByteArray(100000, 'x'));
        QCOMPARE(names(), QStringList{QStringLiteral("pezzi è.txt")});
    }

    void unfinishedFileLeavesNothing()
    {
        const QString path = at(QStringLiteral("pezzi.txt"));
        put(path, "old");
        {
            WholeFile file(path);
            QVERIFY(file.write("half"));
        }
        QCOMPARE(contents(path), QByteArray("old"));
        QCOMPARE(names(), QStringList{QStringLiteral("pezzi.txt")});
    }

    void wholeFileInAMissingFolder()
    {
        WholeFile file(at(QStringLiteral("manca/pezzi.txt")));
        QVERIFY(!file.write("x"));
        QCOMPARE(file.finish(), faultText(FileFault::FolderGone));
        QVERIFY(!QFile::exists(at(QStringLiteral("manca"))));
    }

    void publishTakesOnlyAFreeName()
    {
        const QString path = at(QStringLiteral("negozio.db"));
        const QString first = reserveTemporaryFile(path);
        QVERIFY(!first.isEmpty());
        QVERIFY(QFileInfo(first).fileName().startsWith(QStringLiteral("negozio.db.velmora-")));
        put(first, "first");
        QVERIFY(publishFile(first, path, false));
        QVERIFY(!QFile::exists(first));

        const QString second = reserveTemporaryFile(path);
        put(second, "second");
        QVERIFY(!publishFile(second, path, false));  // the name is taken
        QCOMPARE(contents(path), QByteArray("first"));
        QCOMPARE(contents(second), QByteArray("second"));  // left to the caller
        QVERIFY(publishFile(second, path, true));
        QCOMPARE(contents(path), QByteArray("second"));
        QCOMPARE(names(), QStringList{QStringLiteral("negozio.db")});
    }

    void leftoversOfEndedRunsOnly()
    {
        const QString path = at(QStringLiteral("giornale.db"));
        const qint64 ended = endedProcess();
        QVERIFY(ended > 0);
        const QString mine = reserveTemporaryFile(path);  // this run's: still in the making
        const QString dead = path + QStringLiteral(".velmora-%1-AbC123").arg(ended);
        const QString journal = dead + QStringLiteral("-journal");  // SQLite's file beside it
        const QString other = at(QStringLiteral("giornale.db.bak"));
        for (const QString& name : {dead, journal, other})
            put(name, "x");
        removeLeftoverFiles(path);
        QVERIFY(QFile::exists(mine));
        QVERIFY(!QFile::exists(dead));
        QVERIFY(!QFile::exists(journal));
        QVERIFY(QFile::exists(other));
    }

    void reasonsFromTheFileSystem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("forWriting");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a file to read that is not there")
            << QStringLiteral("manca.db") << false << faultText(FileFault::Gone);
        QTest::newRow("a file to make in a folder that takes it") << QStringLiteral("manca.db") << true << QString();
        QTest::newRow("a folder that is not there")
            << QStringLiteral("manca/negozio.db") << true << faultText(FileFault::FolderGone);
        QTest::newRow("a folder in place of the file")
            << QStringLiteral("cartella") << false << faultText(FileFault::NotAFile);
        QTest::newRow("a file that can be read and changed") << QStringLiteral("negozio.db") << true << QString();
    }

    void reasonsFromTheFileSystem()
    {
        QFETCH(QString, name);
        QFETCH(bool, forWriting);
        QFETCH(QString, reason);
        QVERIFY(QDir(folder_).mkdir(QStringLiteral("cartella")));
        put(at(QStringLiteral("negozio.db")), "x");
        QCOMPARE(reasonFromFileSystem(at(name), forWriting), reason);
    }
};

QTEST_GUILESS_MAIN(FilesTest)
#include "tst_files.moc"
