// The spool of pieces waiting for the journal: each record read back as it
// was written; a record cut short by a kill, or damaged, skipped without
// losing the records after it; and programs that append and take the spool
// at the same time, one of them killed while it holds what it took, lose no
// piece.
#include "journal/spool.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

const char* const kAppender = "VELMORA_TEST_APPEND";
const char* const kTaker = "VELMORA_TEST_TAKE";

Piece measured(int i, const QString& grade = QStringLiteral("S235"))
{
    Piece p;
    p.uuid = newPieceId();
    p.when = QDateTime(QDate(2025, 3, 4), QTime(8, 30, 15, 250), Qt::UTC).addSecs(i);
    p.material = 48.3;
    p.span = 300;
    p.roll = 60.5;
    p.grade = grade;
    p.chord = 200;
    p.thickness = 2.5;
    p.target = 500 + i;
    p.setting = 14.6123;
    p.netReading = 10.01;
    p.radiusReached = 545.123456789012;
    p.key = {483000, 3000000, 605000, grade.toCaseFolded()};
    return p;
}

// Appends records to the spool as fast as it can, naming each piece, as
// the program does: through one writer that keeps the spool open.
int appender(const QString& spool, int count)
{
    SpoolWriter writer(spool);
    for (int i = 0; i < count; ++i) {
        const Piece p = measured(i);
        if (!writer.append(spoolRecord(p)).isEmpty())
            return 1;
        std::printf("%s\n", qPrintable(p.uuid));
    }
    return 0;
}

QSet<QString> idsOf(const std::vector<Piece>& pieces)
{
    QSet<QString> ids;
    for (const Piece& p : pieces)
        ids.insert(p.uuid);
    return ids;
}

}  // namespace

class SpoolTest : public QObject {
    Q_OBJECT
private slots:
    void recordReadBack_data();
    void recordReadBack();
    void cutOrDamagedRecordSkipped_data();
    void cutOrDamagedRecordSkipped();
    void appendAndTakeAtOnce();
    void takenByAProgramKilled();
};

void SpoolTest::recordReadBack_data()
{
    QTest::addColumn<QString>("grade");
    QTest::addColumn<bool>("optionals");
    QTest::newRow("plain") << "S235" << true;
    QTest::newRow("without the optional values") << "" << false;
    QTest::newRow("a grade that looks like a record")
        << QStringLiteral("VPZ1 00000010 00000000 {\"a\"}\nriga \"2\" è ù %1") << true;
}

void SpoolTest::recordReadBack()
{
    QFETCH(QString, grade);
    QFETCH(bool, optionals);
    Piece p = measured(1, grade);
    if (!optionals) {
        p.chord = p.thickness = p.target = p.setting = p.correction = std::nullopt;
    } else {
        p.correction = -0.0001;
        p.section = QStringLiteral("tubo quadro/rettangolare");
        p.wall = 3.25;
        p.lot = grade;  // any text, as the grade
        p.rp02 = 287.5;
        p.station = QStringLiteral("piegatrice 2");
    }
    const std::vector<Piece> back = spoolPieces(spoolRecord(p) + spoolRecord(measured(2)));
    QCOMPARE(back.size(), size_t(2));
    const Piece& r = back.front();
    QCOMPARE(r.uuid, p.uuid);
    QCOMPARE(r.when, p.when);
    QCOMPARE(r.grade, p.grade);
    QCOMPARE(r.key.grade, p.key.grade);
    QCOMPARE(r.key.material, p.key.material);
    QCOMPARE(r.key.span, p.key.span);
    QCOMPARE(r.key.roll, p.key.roll);
    for (const auto& [read, written] :
         {std::pair{r.material, p.material}, std::pair{r.span, p.span}, std::pair{r.roll, p.roll},
          std::pair{r.netReading, p.netReading}, std::pair{r.radiusReached, p.radiusReached}})
        QCOMPARE(read, written);  // to the last bit
    for (const auto& [read, written] :
         {std::pair{r.chord, p.chord}, std::pair{r.thickness, p.thickness}, std::pair{r.target, p.target},
          std::pair{r.setting, p.setting}, std::pair{r.correction, p.correction}, std::pair{r.wall, p.wall},
          std::pair{r.rp02, p.rp02}})
        QCOMPARE(read, written);
    QCOMPARE(r.section, p.section);
    QCOMPARE(r.lot, p.lot);
    QCOMPARE(r.station, p.station);
}

void SpoolTest::cutOrDamagedRecordSkipped_data()
{
    QTest::addColumn<int>("cut");      // bytes of the middle record kept; -1: all
    QTest::addColumn<int>("damaged");  // byte of the middle record changed; -1: none
    QTest::addColumn<bool>("more");    // a record appended after it
    // clang-format off
    QTest::newRow("cut in its mark, the last")      << 3  << -1 << false;
    QTest::newRow("cut in its length, the last")    << 9  << -1 << false;
    QTest::newRow("cut in its text, the last")      << 60 << -1 << false;
    QTest::newRow("cut before its line end")        << -2 << -1 << false;
    QTest::newRow("cut in its text, one after it")  << 60 << -1 << true;
    QTest::newRow("cut in its mark, one after it")  << 2  << -1 << true;
    QTest::newRow("a byte of its text changed")     << -1 << 80 << true;
    QTest::newRow("a byte of its length changed")   << -1 << 7  << true;
    // clang-format on
}

// A record cut short (a kill in the middle of its write) or damaged is
// skipped; the records before and after it are read.
void SpoolTest::cutOrDamagedRecordSkipped()
{
    QFETCH(int, cut);
    QFETCH(int, damaged);
    QFETCH(bool, more);
    const Piece first = measured(1), middle = measured(2), after = measured(3);
    QByteArray record = spoolRecord(middle);
    if (cut == -2)
        record.chop(1);
    else if (cut >= 0)
        record.truncate(cut);
    if (damaged >= 0)
        record[damaged] = char(record[damaged] ^ 0x21);
    const QByteArray bytes = spoolRecord(first) + record + (more ? spoolRecord(after) : QByteArray());
    QSet<QString> expected{first.uuid};
    if (more)
        expected.insert(after.uuid);
    QCOMPARE(idsOf(spoolPieces(bytes)), expected);
}

// Three programs append to one spool while this one reads what they
// appended and, every other look, takes the spool: every piece appended is
// read, and nothing is left.
void SpoolTest::appendAndTakeAtOnce()
{
    QTemporaryDir folder;
    const QString spool = spoolPath(folder.path());
    std::vector<std::unique_ptr<QProcess>> appenders;
    for (int i = 0; i < 3; ++i) {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kAppender), spool);
        child->setProcessEnvironment(environment);
        child->start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child->waitForStarted());
        appenders.push_back(std::move(child));
    }
    QSet<QString> taken;
    int rounds = 0;
    const auto running = [&] {
        for (const auto& child : appenders)
            if (child->state() != QProcess::NotRunning)
                return true;
        return false;
    };
    SpoolTaker taker(spool);
    do {
        taken += idsOf(++rounds % 2 ? taker.readNew() : taker.take());
        taker.release();
        QCoreApplication::processEvents();
    } while (running());
    taken += idsOf(taker.take());
    taker.release();

    QSet<QString> appended;
    for (const auto& child : appenders) {
        QCOMPARE(child->exitCode(), 0);
        for (const QByteArray& line : child->readAllStandardOutput().split('\n'))
            if (!line.isEmpty())
                appended.insert(QString::fromLatin1(line));
    }
    qInfo("%lld pieces appended, read in %d looks", qint64(appended.size()), rounds);
    QCOMPARE(appended.size(), 3 * 400);
    QCOMPARE(QSet<QString>(appended).subtract(taken), QSet<QString>());  // none lost
    QCOMPARE(taken.size(), appended.size());
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A program that took the spool is killed before the pieces it took are in
// the journal: the next taker finds them in the file it left taken.
void SpoolTest::takenByAProgramKilled()
{
    QTemporaryDir folder;
    const QString spool = spoolPath(folder.path());
    const Piece piece = measured(1);
    QCOMPARE(appendToSpool(spool, spoolRecord(piece)), QString());
    QProcess taker;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kTaker), spool);
    taker.setProcessEnvironment(environment);
    taker.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(taker.waitForReadyRead(20000));
    QCOMPARE(taker.readAllStandardOutput().trimmed(), piece.uuid.toLatin1());
    {
        SpoolTaker alive(spool);  // held by the taker while it runs
        QCOMPARE(alive.take().size(), size_t(0));
    }
    taker.kill();
    taker.waitForFinished();
    SpoolTaker next(spool);
    QCOMPARE(idsOf(next.take()), QSet<QString>{piece.uuid});
    next.release();
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(kAppender))
        return appender(qEnvironmentVariable(kAppender), 400);
    if (qEnvironmentVariableIsSet(kTaker)) {
        // Takes the spool, says what it took and waits to be killed.
        SpoolTaker taker(qEnvironmentVariable(kTaker));
        for (const Piece& p : taker.take())
            std::printf("%s\n", qPrintable(p.uuid));
        std::fflush(stdout);
        for (;;)
            QTest::qSleep(1000);
    }
    QCoreApplication application(argc, argv);
    SpoolTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_spool.moc"
