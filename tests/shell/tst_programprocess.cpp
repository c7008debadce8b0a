// A second running program driven by a test: what the tests of two programs
// on one data folder, and of several stations, rely on.
#include "shell/jobfields.h"
#include "support/programprocess.h"

#include <QTemporaryDir>

using testkit::ProgramProcess;

class ProgramProcessTest : public QObject {
    Q_OBJECT
private slots:
    void drivenLikeTheOperator()
    {
        QTemporaryDir folder;
        ProgramProcess program(folder.path());
        QVERIFY2(program.start(), qPrintable(program.lastError()));
        // A text with a tab, a line end and a quote passes unchanged.
        const QString odd = QStringLiteral("a\tb\n\"c\" %41");
        QVERIFY(program.setText(QStringLiteral("Eingang"), jobfield::kMaterial, odd));
        QCOMPARE(program.text(QStringLiteral("Eingang"), jobfield::kMaterial), odd);
        QVERIFY(program.click(QStringLiteral("Eingang"), QStringLiteral("material")));
        QVERIFY(program.type(QStringLiteral("frmm"), QStringLiteral("material"), QStringLiteral("48,3")));
        QVERIFY(program.windows().contains(QStringLiteral("frmm")));
        QVERIFY(program.click(QStringLiteral("frmm"), QStringLiteral("Command1")));
        QVERIFY(program.waitForText(QStringLiteral("Eingang"), jobfield::kMaterial,
                                    [](const QString& t) { return t == QStringLiteral("48,3"); }));
        // A name the window does not have is refused, not taken as empty.
        QVERIFY(!program.click(QStringLiteral("Eingang"), QStringLiteral("nessuno")));
        QVERIFY(program.lastError().contains(QStringLiteral("nessuno")));
        program.kill();
        QVERIFY(!program.isRunning());
    }
};

VELMORA_TEST_MAIN(ProgramProcessTest)
#include "tst_programprocess.moc"
