/*
 * Turns pieces into framed, checksummed text records and back, and passes them between the program
 * that appends and the worker that takes. appendToSpool writes without any lock and relies on
 * comparing file identity after the write; SpoolTaker renames the file first, then locks and reads
 * it. The two sides share only the file's name, so the order of steps on each side is what keeps a
 * record from being lost. A caller runs take(), commits the pieces, and only then calls release(),
 * which deletes the files.
 */
#include "learn/spool.h"

#include "core/files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "VPZ1 <length, 8 hex digits> <CRC-32 of the text, 8 hex digits> <text>\n"
const QByteArray kMark = QByteArrayLiteral("VPZ1 ");
// Mark, length, space, checksum, space: 23 bytes. The length therefore starts at offset 5 and the
// checksum at 14, the offsets spoolPieces reads.
constexpr int kHeader = 5 + 8 + 1 + 8 + 1;

// Used both to name a taken spool and to find abandoned ones; if it changes, files left under the
// old mark are no longer found.
const QString kTakenMark = QStringLiteral(".preso-");

// The common reflected CRC-32, bit by bit. The subtraction gives a mask of all ones when the low
// bit is set and zero otherwise, so the polynomial is applied without a branch.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A missing value becomes JSON null, so that optionalOf can tell it from a measured 0.
QJsonValue optional(const std::optional<double>& v) { return v ? QJsonValue(*v) : QJsonValue(); }

std::optional<double> optionalOf(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

bool readHex(const QByteArray& bytes, int from, quint32& value)
{
    bool ok = false;
    value = bytes.mid(from, 8).toUInt(&ok, 16);
    return ok;
}

QByteArray native(const QString& path) { return QFile::encodeName(path); }

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

QString spoolPath(const QString& folder) { return QDir(folder).absoluteFilePath(QStringLiteral("pezzi.spool")); }

QByteArray spoolRecord(const Piece& p)
{
    const QJsonObject piece{
        {QStringLiteral("uuid"), p.uuid},
        {QStringLiteral("quando"), p.when.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("materiale"), p.material},
        {QStringLiteral("interasse"), p.span},
        {QStringLiteral("rulli"), p.roll},
        {QStringLiteral("qualita"), p.grade},
        {QStringLiteral("corda"), optional(p.chord)},
        {QStringLiteral("spessore"), optional(p.thickness)},
        {QStringLiteral("raggio"), optional(p.target)},
        {QStringLiteral("impostazione"), optional(p.setting)},
        {QStringLiteral("misura"), p.netReading},
        {QStringLiteral("raggio_raggiunto"), p.radiusReached},
        {QStringLiteral("rettifica"), optional(p.correction)},
        {QStringLiteral("chiave"),
         QJsonArray{double(p.key.material), double(p.key.span), double(p.key.roll), p.key.grade}},
    };
    const QByteArray text = QJsonDocument(piece).toJson(QJsonDocument::Compact);
    char header[kHeader + 1];
    // A text of 300 bytes gives the length 0000012c and a record of 23 + 300 + 1 = 324 bytes. The
    // buffer has one byte more than the header for snprintf's terminating zero, which is not
    // copied into the record.
    std::snprintf(header, sizeof header, "VPZ1 %08x %08x ", unsigned(text.size()), unsigned(crc32(text)));
    return QByteArray(header, kHeader) + text + '\n';
}

std::vector<Piece> spoolPieces(const QByteArray& bytes)
{
    std::vector<Piece> pieces;
    qsizetype at = 0;
    while ((at = bytes.indexOf(kMark, at)) >= 0) {
        quint32 length = 0, checksum = 0;
        // The bounds test must come before the look at the line end. With a length of 300 at
        // offset 0, the line end is byte 323, so at least 324 bytes are needed.
        const bool framed = readHex(bytes, int(at) + 5, length) && readHex(bytes, int(at) + 14, checksum)
                            && at + kHeader + qsizetype(length) < bytes.size()
                            && bytes.at(at + kHeader + qsizetype(length)) == '\n';
        const QByteArray text = framed ? bytes.mid(at + kHeader, qsizetype(length)) : QByteArray();
        // A bad frame, a wrong checksum and unreadable JSON all end as an empty object, so the one
        // test below rejects them all.
        const QJsonObject o =
            framed && crc32(text) == checksum ? QJsonDocument::fromJson(text).object() : QJsonObject();
        const QJsonArray key = o.value(QStringLiteral("chiave")).toArray();
        if (o.value(QStringLiteral("uuid")).toString().isEmpty() || key.size() != 4) {
            ++at;  // not a whole record: the next one may begin inside it
            continue;
        }
        Piece p;
        p.uuid = o.value(QStringLiteral("uuid")).toString();
        p.when = QDateTime::fromString(o.value(QStringLiteral("quando")).toString(), Qt::ISODateWithMs);
        p.material = o.value(QStringLiteral("materiale")).toDouble();
        p.span = o.value(QStringLiteral("interasse")).toDouble();
        p.roll = o.value(QStringLiteral("rulli")).toDouble();
        p.grade = o.value(QStringLiteral("qualita")).toString();
        p.chord = optionalOf(o.value(QStringLiteral("corda")));
        p.thickness = optionalOf(o.value(QStringLiteral("spessore")));
        p.target = optionalOf(o.value(QStringLiteral("raggio")));
        p.setting = optionalOf(o.value(QStringLiteral("impostazione")));
        p.netReading = o.value(QStringLiteral("misura")).toDouble();
        p.radiusReached = o.value(QStringLiteral("raggio_raggiunto")).toDouble();
        p.correction = optionalOf(o.value(QStringLiteral("rettifica")));
        p.key = {qint64(key.at(0).toDouble()), qint64(key.at(1).toDouble()), qint64(key.at(2).toDouble()),
                 key.at(3).toString()};
        pieces.push_back(std::move(p));
        // Jumps over the whole record, so a mark that happens to stand inside a piece's text is
        // not taken for a new record.
        at += kHeader + qsizetype(length) + 1;
    }
    return pieces;
}

QString appendToSpool(const QString& path, const QByteArray& record)
{
    const QByteArray name = native(path);
    // A spool taken by a worker between the opening and the write is
    // written again, into the new spool; more than twice only if workers
    // take the spool over and over.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Never blocking, even on a FIFO put under the name.
        const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0)
            return reasonOfError(errno, path);
        struct stat written {};
        if (::fstat(fd, &written) != 0 || !S_ISREG(written.st_mode)) {
            ::close(fd);
            return faultText(FileFault::NotAFile);
        }
        // O_APPEND puts each write at the file's current end, so programs sharing the spool do not
        // overwrite each other.
        const ssize_t n = ::write(fd, record.constData(), size_t(record.size()));
        // Saved at once, because stat and close may change errno.
        const int error = errno;
        struct stat now {};
        // Must follow the write: if the name still leads to this file, any taking comes later and
        // its reading will see the record. Checked before the write, the file could be taken, read
        // and removed in between.
        const bool stillTheSpool = ::stat(name.constData(), &now) == 0 && sameFile(now, written);
        ::close(fd);
        if (n != ssize_t(record.size()))  // a part written is skipped as cut short
            return n < 0 ? reasonOfError(error, path) : faultText(FileFault::DiskFull);
        if (stillTheSpool)
            return {};
    }
    return faultText(FileFault::Busy);
}

SpoolTaker::SpoolTaker(const QString& path) : path_(path) {}

SpoolTaker::~SpoolTaker()
{
    // Closing also drops the lock, which lets another worker take the file.
    for (const Held& h : held_)
        ::close(h.fd);
}

// Holds a taken file, locked, unless another worker holds it.
void SpoolTaker::hold(const QString& path)
{
    // The directory scan in take() meets files already held, including the one just renamed.
    for (const Held& h : held_)
        if (h.path == path)
            return;
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat opened {
    }, named{};
    // Locked, and still under its name: its holder did not remove it meanwhile.
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0
        || ::stat(native(path).constData(), &named) != 0 || !sameFile(opened, named)) {
        ::close(fd);
        return;
    }
    held_.push_back({path, fd});
}

std::vector<Piece> SpoolTaker::take()
{
    // The spool itself, under a name of this worker's own.
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString taken = path_ + kTakenMark;
    // The array's size counts its terminating zero, hence the minus one: indexes run from 0 to 61.
    // The name has to be unique because rename silently replaces an existing file.
    for (int i = 0; i < 12; ++i)
        taken += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)]);
    if (::rename(native(path_).constData(), native(taken).constData()) == 0)
        hold(taken);
    // Spools that programs which ended left taken.
    const QFileInfo spool(path_);
    const QString beginning = spool.fileName() + kTakenMark;
    QDirIterator names(spool.absolutePath(), QDir::Files);  // no name filter: no regular expression engine
    while (names.hasNext()) {
        const QString name = names.next();
        if (QFileInfo(name).fileName().startsWith(beginning))
            hold(name);
    }

    std::vector<Piece> pieces;
    // Files held since an earlier take() without a release() are read again from the start, so
    // their pieces are returned again.
    for (const Held& h : held_) {
        QByteArray bytes;
        char block[65536];
        ssize_t n = 0;
        ::lseek(h.fd, 0, SEEK_SET);
        while ((n = ::read(h.fd, block, sizeof block)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                bytes.append(block, n);
        for (Piece& p : spoolPieces(bytes))
            pieces.push_back(std::move(p));
    }
    return pieces;
}

void SpoolTaker::release()
{
    // The name is removed while the lock is still held; a worker that opened the file earlier and
    // then gets the lock finds the name gone in hold() and lets go.
    for (const Held& h : held_) {
        ::unlink(native(h.path).constData());
        ::close(h.fd);
    }
    held_.clear();
}
