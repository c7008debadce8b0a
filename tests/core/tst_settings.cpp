// The settings file velmora.conf: read without being made, written whole,
// and a refusal told.
#include "storage/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Exercises the settings functions on a real file in a temporary folder. The tests expect the
// file's path to follow the current directory, so init moves the process into an emptied folder
// before each test and cleanup moves it back; no test sees a file another one left.
class tst_settings : public QObject {
    Q_OBJECT
    QTemporaryDir folder_;
    QString previous_;

private slots:
    void init()
    {
        previous_ = QDir::currentPath();
        // Deletes the folder itself along with its contents, hence the mkpath before setCurrent.
        QDir(folder_.path()).removeRecursively();
        QDir().mkpath(folder_.path());
        QDir::setCurrent(folder_.path());
    }
    void cleanup() { QDir::setCurrent(previous_); }

    void readingMakesNoFile()
    {
        // The fallback is true because an invalid QVariant would convert to false.
        QCOMPARE(readSetting(QStringLiteral("aspetto"), QStringLiteral("contrasto"), true).toBool(), true);
        QVERIFY(!QFile::exists(settingsPath()));
    }

    void writtenValuesReadBack()
    {
        const QString folder = QStringLiteral("/home/operatore/Documenti/lavori \"2026\"; città");
        QCOMPARE(writeSetting(QStringLiteral("esportazione"), QStringLiteral("cartella"), folder), QString());
        QCOMPARE(writeSetting(QStringLiteral("aspetto"), QStringLiteral("contrasto"), true), QString());
        QCOMPARE(readSetting(QStringLiteral("esportazione"), QStringLiteral("cartella")).toString(), folder);
        QCOMPARE(readSetting(QStringLiteral("aspetto"), QStringLiteral("contrasto")).toBool(), true);
        // Nothing writes this key, so the fallback must come back even though the file now exists.
        QCOMPARE(readSetting(QStringLiteral("officina"), QStringLiteral("host"), QStringLiteral("-")).toString(),
                 QStringLiteral("-"));
        QCOMPARE(settingsPath(), QDir(folder_.path()).absoluteFilePath(QStringLiteral("velmora.conf")));
    }

    // A name that cannot take the file (here a folder in its place) is told,
    // not passed off as written.
    void refusalIsTold()
    {
        // A folder blocks the write even for root, whom file permissions would not stop.
        QVERIFY(QDir().mkdir(settingsPath()));
        const QString reason = writeSetting(QStringLiteral("aspetto"), QStringLiteral("contrasto"), true);
        QVERIFY2(reason.contains(QStringLiteral("non può essere scritto")), qPrintable(reason));
    }
};

QTEST_GUILESS_MAIN(tst_settings)
#include "tst_settings.moc"
