// The import of record stores kept by Microsoft Access: Jet 3 and Jet 4 files
// written by the tests' own writer are read by the reader program in a child
// process and become SQLite stores; the original is kept under NAME.jet with
// its bytes unchanged, whatever happens; a file that cannot be imported is
// left as it was and the message says why.
#include "jet/jetimport.h"
#include "storage/storefile.h"
#include "support/jetwriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using jetwriter::Column;
using jetwriter::Table;
using jetwriter::Type;
using jetwriter::Version;

namespace {

// A file that is missing or can't be opened gives an empty array, so comparing the result with a
// non-empty original also fails when the file isn't there.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly empties an existing file first, and a short write counts as failure. The file is
// closed when the function returns, so a program started afterwards finds all its bytes on disk.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The rows of the store's table, each its bound fields in order: a number, or
// an invalid QVariant for an empty value.
QList<QVariantList> storeRows(const QString& path, const QString& table, const QStringList& fields)
{
    // The list stays empty when the database can't be opened or the query fails. The callers
    // notice this because they compare the number of rows or the rows themselves.
    QList<QVariantList> rows;
    {
        // The connection and the query live in a block of their own. Qt wants both gone before
        // removeDatabase() drops the name "check", and the name must be free again for the next
        // call.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(path);
        // Opened for reading only, SQLite doesn't create an empty database when the store is
        // missing, so the check can't add a file to the folder whose entries are counted.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            // Table and field names can't be bound as query values, so they are put into the text.
            // The order by rowid gives the records in the order of their insertion, which is what
            // lets the tests compare them by position.
            QSqlQuery q(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(fields.join(QLatin1Char(',')), table),
                        db);
            while (q.next()) {
                QVariantList row;
                for (int i = 0; i < fields.size(); ++i)
                    row << (q.value(i).isNull() ? QVariant() : QVariant(q.value(i).toDouble()));
                rows << row;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return rows;
}

// These two build the expected values: a valid QVariant for a number, an invalid one for an empty
// field or a refused text.
QVariant num(double d) { return QVariant(d); }
QVariant none() { return QVariant(); }

}  // namespace

// Qt Test calls initTestCase() once, then init() and cleanup() around each data row, and pairs
// each test with the _data slot of the same name. The rows share the one folder dir_, so each
// relies on cleanup() having emptied it.
class TestJetImport : public QObject {
    Q_OBJECT

private slots:
    // The variable is set before a reader is started, because a child process takes over the
    // environment as it stands at its start.
    void initTestCase()
    {
        // The reader must give stored values whatever the locale says of
        // numbers (libmdb's own text of a number would read "412,5" here).
        qputenv("LC_ALL", "it_IT.UTF-8");
        // A failure here stops the whole run, so a reader that wasn't built is reported once with
        // its path and not as a failure of each import.
        QVERIFY2(QFileInfo(jet::readerProgram()).isExecutable(), qPrintable(jet::readerProgram()));
    }

    // With the temporary folder as the current one, a file written under a relative name lands
    // where the tests list the entries and would be noticed.
    void init() { QDir::setCurrent(dir_.path()); }

    // Rows use the same file names again and several tests count what is in the folder, so nothing
    // may remain from the row before. Hidden files go too, since the counts include them.
    // Subfolders are not removed.
    void cleanup()
    {
        QDir d(dir_.path());
        for (const QString& f : d.entryList(QDir::Files | QDir::Hidden))
            d.remove(f);
    }

    void recognisesTheFormatByItsFirstBytes_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("engine");
        // Builds a file head of 4 fixed bytes, 16 bytes of engine name and the version byte at
        // offset 20, followed by 100 zeros. The name is taken with its length, so its closing zero
        // is part of the 16 bytes.
        auto access = [](const char* engine, char version) {
            // The length is given because the literal starts with a zero byte, and as a plain C
            // string it would be empty.
            QByteArray b("\x00\x01\x00\x00", 4);
            b += QByteArray(engine, 16);
            b += version;
            return b + QByteArray(100, '\0');
        };
        QTest::newRow("Jet 3") << access("Standard Jet DB\0", 0) << "Jet 3";
        QTest::newRow("Jet 4") << access("Standard Jet DB\0", 1) << "Jet 4";
        QTest::newRow("ACE 2007") << access("Standard ACE DB\0", 2) << "ACE";
        QTest::newRow("ACE 2016") << access("Standard ACE DB\0", 5) << "ACE";
        // Ties the tests' writer to the recogniser: a table without columns or rows must already
        // carry a head that is taken for Jet 4.
        QTest::newRow("written by the writer")
            << jetwriter::write(Version::Jet4, {QStringLiteral("t"), {}, {}}) << "Jet 4";
        QTest::newRow("SQLite") << QByteArray("SQLite format 3\0", 16) + QByteArray(100, '\0') << QString();
        QTest::newRow("other engine") << access("MSISAM Database\0", 1) << QString();
        // All 21 bytes are there and only the first differs from a good head, so the refusal comes
        // from that byte and not from the length.
        QTest::newRow("wrong magic") << QByteArray("\x01\x01\x00\x00Standard Jet DB\0\x01", 21) << QString();
        // Twenty bytes are the fixed start and the engine name without the version byte, one byte
        // too few to tell the versions apart.
        QTest::newRow("cut short") << QByteArray("\x00\x01\x00\x00Standard Jet DB\0", 20) << QString();
        QTest::newRow("empty") << QByteArray() << QString();
    }

    void recognisesTheFormatByItsFirstBytes()
    {
        QFETCH(QByteArray, head);
        QFETCH(QString, engine);
        // A head that isn't recognised gives no value, which is turned into a null string here so
        // that one column can hold both outcomes.
        QCOMPARE(accessEngineOf(head).value_or(QString()), engine);
    }

    void readsNumbersKeptAsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("comma") << "412,5" << num(412.5);
        QTest::newRow("dot") << "412.5" << num(412.5);
        QTest::newRow("whole") << "1250" << num(1250);
        QTest::newRow("signs and spaces") << " -3,25 " << num(-3.25);
        QTest::newRow("plus") << "+7.1" << num(7.1);
        // Four digits after the separator can't be a group of thousands, so the text has one
        // reading. The same goes for one or two digits.
        QTest::newRow("four decimals") << "12,3456" << num(12.3456);
        QTest::newRow("two decimals") << "0.25" << num(0.25);
        QTest::newRow("no whole part") << ",5" << num(0.5);
        // One separator followed by exactly three digits may mark thousands or decimals: "1.234"
        // is 1234 or 1.234. Such a text is refused rather than guessed.
        QTest::newRow("dot and three digits") << "1.234" << none();
        QTest::newRow("comma and three digits") << "1,234" << none();
        // The rule looks at the number of digits alone. A leading zero doesn't rescue the text,
        // though 0.125 would hardly be meant as thousands.
        QTest::newRow("three decimals are three digits") << "0.125" << none();
        QTest::newRow("both separators") << "1.234,5" << none();
        QTest::newRow("both the other way") << "1,234.5" << none();
        QTest::newRow("two dots") << "1.2.3" << none();
        QTest::newRow("exponent") << "1e3" << none();
        QTest::newRow("unit") << "412 mm" << none();
        QTest::newRow("word") << "abc" << none();
        QTest::newRow("sign alone") << "-" << none();
        QTest::newRow("separator alone") << "," << none();
    }

    void readsNumbersKeptAsText()
    {
        QFETCH(QString, text);
        QFETCH(QVariant, value);
        const std::optional<double> read = jet::readStoredText(text);
        // Whether there is a value is compared first. A mismatch leaves the function here, so the
        // optional is read below only when a number was expected as well.
        QCOMPARE(read.has_value(), value.isValid());
        if (read)
            QCOMPARE(*read, value.toDouble());
    }

    // Each store in both versions, its bound fields typed as an operator's
    // file may have them, among columns that are not imported; names differ
    // from the program's in case.
    void importsEachStore_data()
    {
        QTest::addColumn<Version>("version");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<Table>("stored");
        QTest::addColumn<QList<QVariantList>>("expected");
        QTest::addColumn<QStringList>("leftOut");

        // The table and its field are spelled "Maschine" and "INTERASSE" while the import asks for
        // "maschine" and "interasse". One record lacks the name and another the number, so an
        // empty value must stay in its own column.
        const Table machines{QStringLiteral("Maschine"),
                             {{QStringLiteral("ID"), Type::Long},
                              {QStringLiteral("Nome"), Type::Text},
                              {QStringLiteral("INTERASSE"), Type::Double}},
                             {{1, QStringLiteral("Piegatrice grande"), 1250.0},
                              {2, QStringLiteral("Piccola"), 412.5},
                              {3, QVariant(), 0.1},
                              {4, QStringLiteral("senza valore"), QVariant()}}};
        // A Single holds 0.1 only roughly, and widened to double it is about 0.1000000015. The
        // expected value is 0.1, and QCOMPARE on doubles is too strict to let that difference
        // pass, so the import has to give the short decimal number.
        const Table rolls{QStringLiteral("walzen"),
                          {{QStringLiteral("raggio"), Type::Single}, {QStringLiteral("Nota"), Type::Text}},
                          {{412.5f, QStringLiteral("a")}, {0.1f, QVariant()}, {-3.3f, QStringLiteral("c")}}};
        // Currency is handed to the writer as a whole number of ten-thousandths: 2000000 is 200,
        // 1234567 is 123.4567 and -1 is -0.0001. The second field is text, with a comma in one
        // record and a dot in another.
        const Table arcMeters{QStringLiteral("tabelle1"),
                              {{QStringLiteral("Corda"), Type::Currency},
                               {QStringLiteral("spessore"), Type::Text},
                               {QStringLiteral("Stato"), Type::Byte}},
                              {{qlonglong(2000000), QStringLiteral("2,5"), 1},
                               {qlonglong(1234567), QStringLiteral("0.75"), 2},
                               {qlonglong(-1), QStringLiteral(""), 3},
                               {QVariant(), QStringLiteral("12"), 4}}};
        // -32768 is the lowest 16-bit value, so a wrong sign or width would show at once.
        const Table integers{QStringLiteral("WALZEN"),
                             {{QStringLiteral("Raggio"), Type::Integer}, {QStringLiteral("x"), Type::Long}},
                             {{-32768, 1}, {250, 2}}};
        // 2147483647 is the highest 32-bit value and -5 checks the sign.
        const Table longs{
            QStringLiteral("maschine"), {{QStringLiteral("interasse"), Type::Long}}, {{2147483647}, {-5}}};
        // 255 must not come out as -1, and the zeros must arrive as zeros and not as empty values.
        // 1e-7 must arrive too, although readStoredText() refuses an exponent in a text field.
        const Table bytes{QStringLiteral("tabelle1"),
                          {{QStringLiteral("corda"), Type::Byte}, {QStringLiteral("spessore"), Type::Double}},
                          {{255, 1e-7}, {0, 0.0}}};

        // The same tables are written in both formats with the same expected rows. The tag keeps
        // the row names apart.
        for (Version v : {Version::Jet3, Version::Jet4}) {
            const QString tag = v == Version::Jet3 ? QStringLiteral("Jet 3 ") : QStringLiteral("Jet 4 ");
            QTest::newRow(qPrintable(tag + "maschine, Double"))
                << v << "maschine.mdb"
                << "maschine" << QStringList{"interasse"} << machines
                << QList<QVariantList>{{num(1250)}, {num(412.5)}, {num(0.1)}, {none()}} << QStringList{"ID", "Nome"};
            QTest::newRow(qPrintable(tag + "walzen, Single"))
                << v << "walzen.mdb"
                << "walzen" << QStringList{"raggio"} << rolls
                << QList<QVariantList>{{num(412.5)}, {num(0.1)}, {num(-3.3)}} << QStringList{"Nota"};
            QTest::newRow(qPrintable(tag + "Tabelle1, Currency and Text"))
                << v << "test.mdb"
                << "Tabelle1" << QStringList{"corda", "spessore"} << arcMeters
                << QList<QVariantList>{{num(200), num(2.5)},
                                       {num(123.4567), num(0.75)},
                                       {num(-0.0001), none()},
                                       {none(), num(12)}}
                << QStringList{"Stato"};
            QTest::newRow(qPrintable(tag + "walzen, Integer"))
                << v << "walzen.mdb"
                << "walzen" << QStringList{"raggio"} << integers << QList<QVariantList>{{num(-32768)}, {num(250)}}
                << QStringList{"x"};
            QTest::newRow(qPrintable(tag + "maschine, Long"))
                << v << "maschine.mdb"
                << "maschine" << QStringList{"interasse"} << longs << QList<QVariantList>{{num(2147483647)}, {num(-5)}}
                << QStringList{};
            QTest::newRow(qPrintable(tag + "Tabelle1, Byte and Double"))
                << v << "test.mdb"
                << "Tabelle1" << QStringList{"corda", "spessore"} << bytes
                << QList<QVariantList>{{num(255), num(1e-7)}, {num(0), num(0)}} << QStringList{};
        }
    }

    void importsEachStore()
    {
        QFETCH(Version, version);
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFETCH(QStringList, fields);
        QFETCH(Table, stored);
        QFETCH(QList<QVariantList>, expected);
        QFETCH(QStringList, leftOut);

        const QByteArray original = jetwriter::write(version, stored);
        const QString path = dir_.filePath(file);
        QVERIFY(writeFile(path, original));

        // The wait and the treatment of damaged files are left at their defaults here. The tests
        // of failing readers and damaged tables pass their own.
        const jet::ImportResult result = jet::importStore(path, table, fields, jet::readerProgram());
        QVERIFY2(result.imported, qPrintable(result.message));
        // The two checks belong together: the original bytes have moved to the .jet name and the
        // old name now holds an SQLite store, so the program goes on opening the same path.
        QCOMPARE(bytesOf(path + ".jet"), original);
        QVERIFY(bytesOf(path).startsWith("SQLite format 3"));

        const QList<QVariantList> rows = storeRows(path, table, fields);
        // The sizes must agree before the loops, which run over the rows read and use the same
        // index in the expected ones.
        QCOMPARE(rows.size(), expected.size());
        for (int r = 0; r < rows.size(); ++r)
            for (int f = 0; f < fields.size(); ++f) {
                const QVariant got = rows[r][f];
                const QVariant want = expected[r][f];
                // Emptiness is compared on its own because a null converts to 0, so a lost value
                // would pass where 0 is expected.
                QVERIFY2(got.isNull() == want.isNull(), qPrintable(QStringLiteral("record %1").arg(r + 1)));
                if (!want.isNull())
                    QCOMPARE(got.toDouble(), want.toDouble());
            }

        // The count takes in records whose field is empty: the four machines are announced as
        // four, though one has no number.
        QVERIFY2(result.message.contains(QStringLiteral("importati %1 record").arg(expected.size())),
                 qPrintable(result.message));
        QVERIFY2(result.message.contains(QDir::toNativeSeparators(path + ".jet")), qPrintable(result.message));
        QVERIFY(result.message.contains(version == Version::Jet3 ? "Jet 3" : "Jet 4"));
        for (const QString& c : leftOut)
            QVERIFY2(result.message.contains(QStringLiteral("\"%1\"").arg(c)), qPrintable(result.message));
        // The heading about columns appears exactly when something was left out, so a table with
        // only imported fields gives no such notice.
        QCOMPARE(result.message.contains(QStringLiteral("Colonne non importate")), !leftOut.isEmpty());
        QVERIFY(!result.message.contains(QStringLiteral("Valori non importati")));
        // A store counts as whole even when columns were left out. Only missing records or refused
        // values take that away, as the next two tests show.
        QVERIFY(result.whole);
        QVERIFY(!result.readableOffered);
        // Nothing else is left in the folder.
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // A text that could be read two ways, or is no number, is not taken: the
    // record comes with the field empty and the message names it.
    void namesTheRecordsWhoseTextIsNotImported()
    {
        // Records 1 and 3 have one reading each. Record 2 has three digits after its only
        // separator, record 4 has both separators and record 5 is a word, so these three must come
        // out empty.
        const Table stored{QStringLiteral("maschine"),
                           {{QStringLiteral("interasse"), Type::Text}},
                           {{QStringLiteral("1250")},
                            {QStringLiteral("1.250")},
                            {QStringLiteral("412,5")},
                            {QStringLiteral("1.234,5")},
                            {QStringLiteral("grande")}}};
        const QByteArray original = jetwriter::write(Version::Jet4, stored);
        const QString path = dir_.filePath(QStringLiteral("maschine.mdb"));
        QVERIFY(writeFile(path, original));

        const jet::ImportResult result =
            jet::importStore(path, QStringLiteral("maschine"), {QStringLiteral("interasse")}, jet::readerProgram());
        QVERIFY2(result.imported, qPrintable(result.message));
        QVERIFY(!result.whole);  // values were left out
        QCOMPARE(bytesOf(path + ".jet"), original);
        const QList<QVariantList> rows = storeRows(path, QStringLiteral("maschine"), {QStringLiteral("interasse")});
        // The expected list stands in extra parentheses because the preprocessor would otherwise
        // take the commas between its braces for separate macro arguments.
        QCOMPARE(rows, (QList<QVariantList>{{1250.0}, {QVariant()}, {412.5}, {QVariant()}, {QVariant()}}));
        QVERIFY2(result.message.contains(QStringLiteral("importati 5 record")), qPrintable(result.message));
        // Records are counted from 1 in the order of the file, and the text is quoted as it was
        // stored, so the operator can find the record and type the number in again.
        QVERIFY2(result.message.contains(QStringLiteral("record 2, campo \"interasse\": \"1.250\"")),
                 qPrintable(result.message));
        QVERIFY2(result.message.contains(QStringLiteral("record 4, campo \"interasse\": \"1.234,5\"")),
                 qPrintable(result.message));
        QVERIFY2(result.message.contains(QStringLiteral("record 5, campo \"interasse\": \"grande\"")),
                 qPrintable(result.message));
        QVERIFY(!result.message.contains(QStringLiteral("record 1,")));
        QVERIFY(!result.message.contains(QStringLiteral("record 3,")));
    }

    // The name NAME.jet is taken: the original goes to the first free
    // NAME.jet.N, and what held the taken names is not touched.
    void keepsTheOriginalUnderAFreeName()
    {
        const Table stored{QStringLiteral("walzen"), {{QStringLiteral("raggio"), Type::Double}}, {{80.0}}};
        for (Version v : {Version::Jet3, Version::Jet4}) {
            // Qt Test runs cleanup() around the whole function, not around each turn of this loop.
            // Without this call the .jet.3 of the first turn would still be there, and the second
            // original would have to take another number.
            cleanup();
            const QByteArray original = jetwriter::write(v, stored);
            const QString path = dir_.filePath(QStringLiteral("walzen.mdb"));
            QVERIFY(writeFile(path, original));
            // With NAME.jet and NAME.jet.2 both taken, the original has to go to NAME.jet.3. The
            // numbering starts at 2, the bare name counting as the first.
            QVERIFY(writeFile(path + ".jet", "an earlier list"));
            QVERIFY(writeFile(path + ".jet.2", "another one"));

            const jet::ImportResult result =
                jet::importStore(path, QStringLiteral("walzen"), {QStringLiteral("raggio")}, jet::readerProgram());
            QVERIFY2(result.imported, qPrintable(result.message));
            QCOMPARE(bytesOf(path + ".jet"), QByteArray("an earlier list"));
            QCOMPARE(bytesOf(path + ".jet.2"), QByteArray("another one"));
            QCOMPARE(bytesOf(path + ".jet.3"), original);
            // The message must give the name actually used, since the operator would otherwise
            // look for the original in NAME.jet, which holds something else.
            QVERIFY2(result.message.contains(QDir::toNativeSeparators(path + ".jet.3")), qPrintable(result.message));
            QCOMPARE(storeRows(path, QStringLiteral("walzen"), {QStringLiteral("raggio")}),
                     (QList<QVariantList>{{80.0}}));
        }
    }

    // A table whose file was cut short, or whose definition declares another
    // number of records than its pages hold, is never taken as whole: it is
    // refused with both counts and the file left alone; the records that can
    // be read are offered, and imported on request as a partial store, the
    // original kept under its second name.
    void refusesATableWithRecordsMissing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("declared");  // -1: the definition cannot be read
        QTest::addColumn<int>("readable");

        const int page = jetwriter::pageSize(Version::Jet4);
        Table machines{QStringLiteral("maschine"),
                       {{QStringLiteral("ID"), Type::Long}, {QStringLiteral("interasse"), Type::Double}},
                       {}};
        // Record n holds 99 + n, so the value of the last record read tells how far the reading
        // went: record 1440 holds 1539.
        for (int i = 0; i < 2000; ++i)
            machines.rows.push_back({i + 1, 100.0 + i});
        const QByteArray big = jetwriter::write(Version::Jet4, machines);
        // Twelve pages hold the six pages of rows 1 to 1440, 240 a page. A
        // page cut short is read as far as it goes: its rows count as
        // readable, the torn one with empty values.
        const int firstRowsPages = 12 * page;
        Table three{QStringLiteral("maschine"), {{QStringLiteral("interasse"), Type::Double}}, {{1.0}, {2.0}, {3.0}}};
        // Written before declaredRows is changed below, so this file declares the three records it
        // really holds. The later rows change the same table and write it anew.
        const QByteArray small = jetwriter::write(Version::Jet4, three);

        // The cut falls 100 bytes into the page of the table definition, so neither the columns
        // nor the number of records can be known and nothing can be offered.
        QTest::newRow("cut inside the table definition") << small.left(jetwriter::kTablePage * page + 100) << -1 << 0;
        // The definition is complete and declares 3 records, but the file ends where the first
        // data page would begin, so none can be read.
        QTest::newRow("cut right after the table's usage maps")
            << small.left(jetwriter::kFirstDataPage * page) << 3 << 0;
        QTest::newRow("cut at a data page") << big.left(firstRowsPages) << 2000 << 1440;
        // One page more than the case above, less its last ten bytes: seven pages of 240 rows make
        // 1680 readable records.
        QTest::newRow("cut in the middle of a row") << big.left(firstRowsPages + page - 10) << 2000 << 1680;
        three.declaredRows = 5;
        QTest::newRow("declares more records than it holds") << jetwriter::write(Version::Jet4, three) << 5 << 3;
        // Too many records are refused just as too few are, because either way the definition and
        // the pages disagree.
        three.declaredRows = 2;
        QTest::newRow("declares fewer records than it holds") << jetwriter::write(Version::Jet4, three) << 2 << 3;
        three.declaredRows = 2;
        QTest::newRow("Jet 3 declares fewer") << jetwriter::write(Version::Jet3, three) << 2 << 3;
    }

    void refusesATableWithRecordsMissing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, declared);
        QFETCH(int, readable);
        const QString path = dir_.filePath(QStringLiteral("maschine.mdb"));
        QVERIFY(writeFile(path, bytes));
        const QStringList fields{QStringLiteral("interasse")};

        // The reader itself fails, its last line naming both counts.
        QProcess reader;
        // The reader is run directly first, which checks what it prints and its exit code apart
        // from what the import makes of them.
        reader.start(jet::readerProgram(), {path, QStringLiteral("maschine")});
        QVERIFY(reader.waitForFinished(10000));
        // The exit code means something only after a normal exit, so a crash must be ruled out
        // before the 2 is looked at.
        QCOMPARE(reader.exitStatus(), QProcess::NormalExit);
        QCOMPARE(reader.exitCode(), 2);
        // The output ends in a line break, which is trimmed so that the last piece of the split is
        // the error line and not an empty one. Lines printed before it don't matter here.
        const QByteArray lastLine = reader.readAllStandardOutput().trimmed().split('\n').last();
        // The fields are separated by tabs, the declared count before the readable one: a file cut
        // at a data page gives "error", "count", "2000", "1440".
        QCOMPARE(lastLine, declared < 0 ? QByteArray("error\tcolumns")
                                        : QStringLiteral("error\tcount\t%1\t%2").arg(declared).arg(readable).toUtf8());

        const jet::ImportResult refused =
            jet::importStore(path, QStringLiteral("maschine"), fields, jet::readerProgram());
        QVERIFY2(!refused.imported, qPrintable(refused.message));
        QVERIFY(!refused.whole);
        QVERIFY2(refused.message.contains(QStringLiteral("non viene modificato")), qPrintable(refused.message));
        if (declared < 0)
            QVERIFY2(refused.message.contains(QStringLiteral("la definizione della tabella \"maschine\" non può "
                                                             "essere letta")),
                     qPrintable(refused.message));
        else
            QVERIFY2(refused.message.contains(QStringLiteral("il file è danneggiato (la tabella \"maschine\" dichiara "
                                                             "%1 record e se ne possono leggere %2)")
                                                  .arg(declared)
                                                  .arg(readable)),
                     qPrintable(refused.message));
        // Importing the rest is offered only when there is at least one record to read, and the
        // flag and the message must say the same.
        QCOMPARE(refused.readableOffered, readable > 0);
        QCOMPARE(refused.message.contains(QStringLiteral("importa i record leggibili")), readable > 0);
        QCOMPARE(bytesOf(path), bytes);
        // The refusal leaves no .jet copy and no half-made store. The second import below depends
        // on this, since it works on the same path.
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"maschine.mdb"});
        if (readable == 0)
            return;

        // The reader's wait is passed at its usual value only to reach the last argument, which
        // asks for the readable records despite the damage.
        const jet::ImportResult taken = jet::importStore(path, QStringLiteral("maschine"), fields, jet::readerProgram(),
                                                         jet::kReaderWait, jet::Damaged::ImportReadable);
        QVERIFY2(taken.imported, qPrintable(taken.message));
        // Imported but not whole: the caller can use the store, yet is told that it is partial.
        QVERIFY(!taken.whole);
        // Here the readable count comes first and the declared one second, the reverse of the
        // refusal. With fewer declared than held, the message speaks of 3 records out of 2.
        QVERIFY2(taken.message.contains(QStringLiteral("importati i %1 record che si potevano leggere, dei %2 che la "
                                                       "tabella dichiara. L'archivio importato è parziale.")
                                            .arg(readable)
                                            .arg(declared)),
                 qPrintable(taken.message));
        QCOMPARE(bytesOf(path + ".jet"), bytes);
        const QList<QVariantList> rows = storeRows(path, QStringLiteral("maschine"), fields);
        QCOMPARE(rows.size(), readable);
        // A declared count of 2000 marks the large table, which starts at 100. The small ones hold
        // 1 to 3.
        QCOMPARE(rows.front().front().toDouble(), declared == 2000 ? 100.0 : 1.0);
        // For the file cut within a row the last value must be 100 + 1680 - 1 = 1779, so the
        // record torn by the cut may not be the last one, nor may it shift those after it.
        QCOMPARE(rows.back().front().toDouble(), declared == 2000 ? 100.0 + readable - 1 : 3.0);
    }

    // Files that cannot be imported stay exactly as they were, alone in the
    // folder, and the message says why.
    void leavesAFileThatCannotBeImported_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("why");

        const Table other{QStringLiteral("Macchine"), {{QStringLiteral("interasse"), Type::Double}}, {{1.0}}};
        // The column "inter" is only the beginning of the name asked for, and must not be taken
        // for "interasse".
        const Table noField{QStringLiteral("maschine"), {{QStringLiteral("inter"), Type::Double}}, {{1.0}}};
        const Table good{QStringLiteral("maschine"), {{QStringLiteral("interasse"), Type::Double}}, {{1.0}, {2.0}}};
        for (Version v : {Version::Jet3, Version::Jet4}) {
            const QString tag = v == Version::Jet3 ? QStringLiteral("Jet 3 ") : QStringLiteral("Jet 4 ");
            QTest::newRow(qPrintable(tag + "table missing"))
                << jetwriter::write(v, other) << QString() << "manca la tabella \"maschine\"";
            QTest::newRow(qPrintable(tag + "field missing"))
                << jetwriter::write(v, noField) << QString()
                << "nella tabella \"maschine\" manca il campo \"interasse\"";
            // A zeroed usage-map page makes libmdb crash.
            QByteArray damaged = jetwriter::write(v, good);
            const int size = jetwriter::pageSize(v);
            // The replacement is as long as the page it covers, so the file keeps its size and the
            // other pages stay in place.
            damaged.replace(jetwriter::kTableMapPage * size, size, QByteArray(size, '\0'));
            QTest::newRow(qPrintable(tag + "reader crashes"))
                << damaged << QString() << "il programma di lettura si è interrotto";
        }
        // The last two cases use a file that is in order, so the failure can come only from the
        // program that is given to read it.
        const QByteArray good4 = jetwriter::write(Version::Jet4, good);
        QTest::newRow("reader hangs") << good4 << "hang"
                                      << "la lettura non è finita entro";
        QTest::newRow("reader missing") << good4 << "missing"
                                        << "manca il programma di lettura";
    }

    void leavesAFileThatCannotBeImported()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reader);
        QFETCH(QString, why);

        QString program = jet::readerProgram();
        QTemporaryDir tools;
        if (reader == QLatin1String("hang")) {
            program = tools.filePath(QStringLiteral("hanging-reader"));
            // With exec the sleep takes the place of the shell, so ending the child ends the sleep
            // itself and leaves no grandchild behind holding the output open.
            QVERIFY(writeFile(program, "#!/bin/sh\nexec sleep 30\n"));
            // The system needs the right to execute the script and the shell the right to read it.
            // This comes after the writing because it takes the right to write away.
            QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
        } else if (reader == QLatin1String("missing")) {
            // Nothing is ever created under this name, so the program can't be started.
            program = tools.filePath(QStringLiteral("velmora-jetread"));
        }
        const QString path = dir_.filePath(QStringLiteral("maschine.mdb"));
        QVERIFY(writeFile(path, bytes));

        QElapsedTimer clock;
        clock.start();
        // The short wait of 1000 is there for the reader that hangs. The other cases pass it as
        // well and end for their own reasons.
        const jet::ImportResult result =
            jet::importStore(path, QStringLiteral("maschine"), {QStringLiteral("interasse")}, program, 1000);
        // The hanging reader sleeps for 30 seconds, so staying under 10 shows that the import gave
        // up on it and didn't wait for its end.
        QVERIFY(clock.elapsed() < 10000);
        QVERIFY(!result.imported);
        // Even when the reader crashes or is stopped midway, records are not offered, unlike with
        // a table whose records were counted.
        QVERIFY(!result.readableOffered);
        QVERIFY2(result.message.contains(why), qPrintable(result.message));
        QVERIFY2(result.message.contains(QStringLiteral("non viene modificato")), qPrintable(result.message));
        QCOMPARE(bytesOf(path), bytes);
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"maschine.mdb"});
    }

private:
    // Created once with the test object and deleted with it. init() makes it the current folder
    // and cleanup() empties it between rows.
    QTemporaryDir dir_;
};

// Gives the test an application object without a window system, so it can start processes and load
// the SQLite driver on a machine without a display.
QTEST_GUILESS_MAIN(TestJetImport)
#include "tst_jetimport.moc"
