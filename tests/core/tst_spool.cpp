// The spool of pieces waiting for the journal: each record read back as it
// was written; a record cut short by a kill, or damaged, skipped without
// losing the records after it; and programs that append and take the spool
// at the same time, one of them killed while it holds what it took, lose no
// piece.
#include "journal/journalservice.h"
#include "journal/spool.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <unistd.h>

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

// CRC-32, as the spool's records carry it.
quint32 crc(const QByteArray& bytes)
{
    quint32 c = 0xffffffffu;
    for (const char b : bytes) {
        c ^= quint8(b);
        for (int bit = 0; bit < 8; ++bit)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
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
    void hostileRecords_data();
    void hostileRecords();
    void recordPastTwoGigabytes();
    void spoolNotOwnNotFollowed_data();
    void spoolNotOwnNotFollowed();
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

namespace {

// A record of any text, framed as the spool frames one.
QByteArray framed(const QByteArray& text)
{
    char header[32];
    std::snprintf(header, sizeof header, "VPZ1 %08x %08x ", unsigned(text.size()), unsigned(crc(text)));
    return QByteArray(header) + text + '\n';
}

// The process's peak resident memory, in MB.
double peakMemoryMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System); }

}  // namespace

void SpoolTest::hostileRecords_data()
{
    // A well-formed record (its checksum right) whose values cannot be a
    // piece, or a flood of headers, between two pieces.
    const QByteArray piece = spoolRecord(measured(9));
    const QByteArray text = piece.mid(23, piece.size() - 24);
    QByteArray hugeKey = text;
    hugeKey.replace("[483000,", "[1e300,");
    QByteArray notFinite = text;
    notFinite.replace("\"misura\":10.01", "\"misura\":1e999");
    // Headers back to back, each claiming a short text, over 4 MB.
    QByteArray flood;
    while (flood.size() < 4 << 20)
        flood += "VPZ1 00000010 00000000 ";
    flood += '\n';
    // Headers that each claim the rest of their line, to the line's end.
    QByteArray reaching;
    for (int i = 0; i < 2000; ++i)
        reaching.prepend(QByteArray("VPZ1 ") + QByteArray::number(quint32(reaching.size()), 16).rightJustified(8, '0')
                         + " 00000000 ");
    reaching += '\n';

    QTest::addColumn<QByteArray>("between");
    QTest::addColumn<bool>("kept");  // the taken file is kept, with what it could not take
    QTest::newRow("a key of 1e300") << framed(hugeKey) << true;
    QTest::newRow("a reading past the doubles") << framed(notFinite) << true;
    QTest::newRow("4 MB of headers") << flood << false;
    QTest::newRow("headers reaching the line's end") << reaching << true;
    QTest::newRow("a header claiming 4 GB") << QByteArray("VPZ1 ffffffff 00000000 {}\n") << true;
}

// Records no program of this kind writes: refused before anything is made
// of their values (no cast of a key out of range), bounded in what they
// cost, the pieces around them read; the taken file is not removed while it
// holds what could not be taken, but kept under a name of its own and told.
void SpoolTest::hostileRecords()
{
    QFETCH(QByteArray, between);
    QFETCH(bool, kept);
    const Piece before = measured(1), after = measured(2);
    const QByteArray bytes = spoolRecord(before) + between + spoolRecord(after);
    int refused = 0;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(idsOf(spoolPieces(bytes, nullptr, &refused)), (QSet<QString>{before.uuid, after.uuid}));
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));

    QTemporaryDir folder;
    const QString spool = spoolPath(folder.path());
    QVERIFY(writeFile(spool, bytes));
    SpoolTaker taker(spool);
    QCOMPARE(idsOf(taker.take()), (QSet<QString>{before.uuid, after.uuid}));
    taker.release();
    const QStringList left = filesIn(folder.path());
    const QStringList told = taker.problems();
    if (kept) {
        QCOMPARE(left.size(), 1);
        QVERIFY2(left[0].startsWith(QStringLiteral("pezzi.spool.non-letto-")), qPrintable(left.join(' ')));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains(left[0]), qPrintable(told.join('|')));
    } else {
        QCOMPARE(left, QStringList());
        QCOMPARE(told, QStringList());
    }
}

// A whole record past 2 GiB of a spool (a sparse file: the hole is not
// written) is read, by reads of a few megabytes, and the file goes only
// once it has been read to its end.
void SpoolTest::recordPastTwoGigabytes()
{
    QTemporaryDir folder;
    const QString spool = spoolPath(folder.path());
    const Piece first = measured(1), far = measured(2);
    QVERIFY(writeFile(spool, spoolRecord(first)));
    {
        QFile f(spool);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize((qint64(5) << 29) + 17));  // 2.5 GiB, a hole
        QVERIFY(f.seek(f.size()));
        QVERIFY(f.write(spoolRecord(far)) > 0);
    }
    SpoolTaker taker(spool);
    QSet<QString> read = idsOf(taker.readNew());
    int looks = 1;
    for (; looks < 40 && !read.contains(far.uuid); ++looks)
        read += idsOf(taker.readNew());
    QCOMPARE(read, (QSet<QString>{first.uuid, far.uuid}));
    QSet<QString> taken = idsOf(taker.take());
    while (taker.unfinished()) {
        taker.release();  // a file not read to its end stays
        QVERIFY(QFileInfo::exists(QDir(folder.path()).filePath(filesIn(folder.path()).value(0))));
        taken += idsOf(taker.take());
    }
    QCOMPARE(taken, (QSet<QString>{first.uuid, far.uuid}));
    taker.release();
    QCOMPARE(filesIn(folder.path()), QStringList());
    // Read by a few megabytes at a time, never whole.
    const double peakMb = peakMemoryMb();
    qInfo("read in %d looks, peak memory %.0f MB", looks, peakMb);
    QVERIFY(peakMb > 0 && peakMb < 300);
}

void SpoolTest::spoolNotOwnNotFollowed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a link to another file") << QStringLiteral("link");
    QTest::newRow("another user's, or unreadable") << QStringLiteral("foreign");
    QTest::newRow("left taken, another user's, or unreadable") << QStringLiteral("foreign taken");
}

// pezzi.spool that is a symbolic link, or another user's, is neither
// written through nor read: the piece goes to the journal's worker in
// memory, the file stays as it is, and the journal's worker says why.
void SpoolTest::spoolNotOwnNotFollowed()
{
    QFETCH(QString, kind);
    QTemporaryDir folder, elsewhere;
    const QString spool = spoolPath(folder.path());
    const QString target = QDir(elsewhere.path()).filePath(QStringLiteral("bersaglio"));
    const QByteArray inside = spoolRecord(measured(5));
    QVERIFY(writeFile(target, inside));
    const QString named = kind == QLatin1String("foreign taken") ? spool + QStringLiteral(".preso-abc") : spool;
    if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(target, spool));
    } else {
        QVERIFY(QFile::copy(target, named));
        if (::geteuid() == 0)
            QCOMPARE(::chown(QFile::encodeName(named).constData(), 65534, 65534), 0);
        else
            QVERIFY(QFile::setPermissions(named, {}));
    }
    const QStringList before = filesIn(folder.path());
    if (kind != QLatin1String("foreign taken"))
        QVERIFY(!appendToSpool(spool, spoolRecord(measured(6))).isEmpty());
    SpoolTaker taker(spool);
    QCOMPARE(taker.readNew().size(), std::size_t(0));
    QCOMPARE(taker.take().size(), std::size_t(0));
    taker.release();
    QCOMPARE(filesIn(folder.path()), before);
    QFile t(target);
    QVERIFY(t.open(QIODevice::ReadOnly));
    QCOMPARE(t.readAll(), inside);
    const QStringList told = taker.problems();
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].contains(QFileInfo(named).fileName())
                 && (told[0].contains(QStringLiteral("collegamento"))
                     || told[0].contains(QStringLiteral("altro utente"))
                     || told[0].contains(QStringLiteral("non può essere letta"))),
             qPrintable(told[0]));

    // The journal's worker tells it, once.
    JournalService service(folder.path());
    QSignalSpy said(&service, &JournalService::cannotRecord);
    service.start();
    QTRY_VERIFY(said.size() >= 1);
    QVERIFY(said.first().first().value<JournalFault>().reason.contains(QFileInfo(named).fileName()));
    QTest::qWait(300);
    QCOMPARE(said.size(), 1);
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
