#include "journal/spool.h"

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
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "VPZ1 <length, 8 hex digits> <CRC-32 of the text, 8 hex digits> <text>\n"
const QByteArray kMark = QByteArrayLiteral("VPZ1 ");
constexpr int kHeader = 5 + 8 + 1 + 8 + 1;

const QString kTakenMark = QStringLiteral(".preso-");

quint32 crc32(const char* bytes, qint64 size)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int bit = 0; bit < 8; ++bit)
                c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xffffffffu;
    for (qint64 i = 0; i < size; ++i)
        crc = table[(crc ^ quint8(bytes[i])) & 0xffu] ^ (crc >> 8);
    return ~crc;
}

quint32 crc32(const QByteArray& bytes) { return crc32(bytes.constData(), bytes.size()); }

// The most candidate records one line is searched for, and the most one
// look reads of a spool's data (holes apart).
constexpr int kCandidatesPerLine = 8;
constexpr qint64 kLookBytes = 256LL << 20;
// The end of a line that may hold a record: the record's header and text.
constexpr qint64 kTail = kHeader + kLongestRecord;

QJsonValue optional(const std::optional<double>& v) { return v ? QJsonValue(*v) : QJsonValue(); }

std::optional<double> optionalOf(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

bool readHex(const char* from, quint32& value)
{
    value = 0;
    for (int i = 0; i < 8; ++i) {
        const char c = from[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0)
            return false;
        value = value << 4 | quint32(digit);
    }
    return true;
}

// A key's number as the journal keeps it: a whole number a double holds
// exactly; nothing for anything else (NaN, 1e300), before any cast.
std::optional<qint64> keyNumber(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    constexpr double kExact = 9007199254740992.0;  // 2^53
    if (!std::isfinite(d) || d != std::trunc(d) || d < -kExact || d > kExact)
        return std::nullopt;
    return qint64(d);
}

// A number of a piece: finite.
bool finite(const QJsonValue& v) { return v.isDouble() && std::isfinite(v.toDouble()); }
bool finiteOrNone(const QJsonValue& v) { return v.isNull() || v.isUndefined() || finite(v); }

// The piece of a record's text; nothing when it cannot be one.
std::optional<Piece> pieceOfText(const QByteArray& text)
{
    const QJsonObject o = QJsonDocument::fromJson(text).object();
    const QJsonArray key = o.value(QStringLiteral("chiave")).toArray();
    if (o.value(QStringLiteral("uuid")).toString().isEmpty() || key.size() != 4)
        return std::nullopt;
    std::optional<qint64> keys[3];
    for (int i = 0; i < 3; ++i)
        if (!(keys[i] = keyNumber(key.at(i))))
            return std::nullopt;
    for (const char* name : {"materiale", "interasse", "rulli", "misura", "raggio_raggiunto"})
        if (!finite(o.value(QLatin1String(name))))
            return std::nullopt;
    for (const char* name : {"corda", "spessore", "raggio", "impostazione", "rettifica", "parete", "rp02"})
        if (!finiteOrNone(o.value(QLatin1String(name))))
            return std::nullopt;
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
    p.key = {*keys[0], *keys[1], *keys[2], key.at(3).toString()};
    // Records of an earlier program have no material: it stays unknown.
    p.section = o.value(QStringLiteral("sezione")).toString();
    p.wall = optionalOf(o.value(QStringLiteral("parete")));
    p.lot = o.value(QStringLiteral("lotto")).toString();
    p.rp02 = optionalOf(o.value(QStringLiteral("rp02")));
    p.station = o.value(QStringLiteral("stazione")).toString();
    return p;
}

// What a read of spool bytes found.
struct Scan {
    std::vector<Piece> pieces;
    qint64 whole = 0;       // bytes of the whole lines read, from where the read began
    int refused = 0;        // well-formed records that cannot be a piece
    int oversized = 0;      // headers claiming a text longer than a record may hold
    int givenUp = 0;        // lines with more candidates than one line is searched for
    bool finished = false;  // read to the end (the look's bound not reached)
};

// The record a line (without its line end) ends with, if any. Only its last
// kTail bytes can hold one; each candidate's length must reach the line's
// end exactly before its checksum is computed.
void parseLine(const char* line, qint64 length, Scan& scan)
{
    const qint64 from = std::max<qint64>(0, length - kTail);
    int candidates = 0;
    const char* end = line + length;
    for (const char* at = line + from; at + kHeader <= end;) {
        const void* found = ::memmem(at, size_t(end - at), kMark.constData(), size_t(kMark.size()));
        if (!found)
            break;
        const char* mark = static_cast<const char*>(found);
        at = mark + 1;
        quint32 size = 0, checksum = 0;
        if (end - mark < kHeader || !readHex(mark + 5, size) || mark[13] != ' ' || !readHex(mark + 14, checksum)
            || mark[22] != ' ')
            continue;
        if (qint64(size) > kLongestRecord) {
            ++scan.oversized;
            continue;
        }
        if (mark + kHeader + qint64(size) != end)
            continue;
        if (++candidates > kCandidatesPerLine) {
            ++scan.givenUp;
            return;
        }
        if (crc32(mark + kHeader, qint64(size)) != checksum)
            continue;
        if (std::optional<Piece> p = pieceOfText(QByteArray(mark + kHeader, qsizetype(size))))
            scan.pieces.push_back(std::move(*p));
        else
            ++scan.refused;
        return;  // a line holds one record at most
    }
}

// Reads a file from `from` as a stream: line by line, the end of a long
// line kept and nothing more, the holes of a sparse file passed over, at
// most kLookBytes of data in one read.
Scan scanFile(int fd, qint64 from)
{
    Scan scan;
    std::vector<char> line;  // the current line, or its last kTail bytes
    qint64 at = from, readNow = 0;
    std::vector<char> block(1 << 20);
    for (;;) {
        // The next data, past a hole (a hole holds no line end).
        const off_t data = ::lseek(fd, off_t(at), SEEK_DATA);
        if (data < 0)
            break;  // nothing more (ENXIO), or a file system without holes: read on
        if (qint64(data) > at) {
            line.clear();
            at = qint64(data);
        }
        if (readNow >= kLookBytes)
            return scan;  // the rest at the next look
        const ssize_t n = ::pread(fd, block.data(), block.size(), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        readNow += n;
        const char* p = block.data();
        const char* stop = p + n;
        while (p < stop) {
            const char* newline = static_cast<const char*>(std::memchr(p, '\n', size_t(stop - p)));
            const char* upTo = newline ? newline : stop;
            line.insert(line.end(), p, upTo);
            if (qint64(line.size()) > kTail)
                line.erase(line.begin(), line.end() - kTail);
            if (!newline)
                break;
            parseLine(line.data(), qint64(line.size()), scan);
            line.clear();
            scan.whole = at + (newline - block.data()) + 1 - from;
            p = newline + 1;
        }
        at += n;
    }
    scan.finished = true;
    return scan;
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
        {QStringLiteral("sezione"), p.section},
        {QStringLiteral("parete"), optional(p.wall)},
        {QStringLiteral("lotto"), p.lot},
        {QStringLiteral("rp02"), optional(p.rp02)},
        {QStringLiteral("stazione"), p.station},
    };
    const QByteArray text = QJsonDocument(piece).toJson(QJsonDocument::Compact);
    char header[kHeader + 1];
    std::snprintf(header, sizeof header, "VPZ1 %08x %08x ", unsigned(text.size()), unsigned(crc32(text)));
    return QByteArray(header, kHeader) + text + '\n';
}

std::vector<Piece> spoolPieces(const QByteArray& bytes, qsizetype* whole, int* refused)
{
    Scan scan;
    const char* p = bytes.constData();
    const char* stop = p + bytes.size();
    while (p < stop) {
        const char* newline = static_cast<const char*>(std::memchr(p, '\n', size_t(stop - p)));
        if (!newline)
            break;
        parseLine(p, newline - p, scan);
        p = newline + 1;
        scan.whole = p - bytes.constData();
    }
    if (whole)
        *whole = qsizetype(scan.whole);
    if (refused)
        *refused = scan.refused;
    return std::move(scan.pieces);
}

SpoolWriter::~SpoolWriter() { close(); }

void SpoolWriter::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool SpoolWriter::stillTheSpool() const
{
    struct stat named {};
    return ::stat(native(path_).constData(), &named) == 0 && quint64(named.st_dev) == device_
           && quint64(named.st_ino) == inode_;
}

QString SpoolWriter::append(const QByteArray& record)
{
    // A record the spool would not take back is not written.
    if (record.size() > kHeader + kLongestRecord + 1)
        return faultText(FileFault::TooLarge);
    // A spool taken by a worker before or during the write is written anew;
    // more than twice only if workers take the spool over and over.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (fd_ >= 0 && !stillTheSpool())
            close();
        if (fd_ < 0) {
            // Never blocking, even on a FIFO put under the name; never through
            // a link, nor into another user's file.
            fd_ = ::open(native(path_).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW,
                         0666);
            if (fd_ < 0)
                return errno == ELOOP ? faultText(FileFault::NotAFile) : reasonOfError(errno, path_);
            struct stat opened {};
            if (::fstat(fd_, &opened) != 0 || !S_ISREG(opened.st_mode)) {
                close();
                return faultText(FileFault::NotAFile);
            }
            if (opened.st_uid != ::geteuid()) {
                close();
                return faultText(FileFault::PermissionDenied);
            }
            device_ = quint64(opened.st_dev);
            inode_ = quint64(opened.st_ino);
        }
        const ssize_t n = ::write(fd_, record.constData(), size_t(record.size()));
        if (n != ssize_t(record.size())) {  // a part written is skipped as cut short
            const int error = errno;
            close();
            return n < 0 ? reasonOfError(error, path_) : faultText(FileFault::DiskFull);
        }
        if (stillTheSpool())
            return {};
        close();
    }
    return faultText(FileFault::Busy);
}

QString appendToSpool(const QString& path, const QByteArray& record) { return SpoolWriter(path).append(record); }

SpoolTaker::SpoolTaker(const QString& path) : path_(path) {}

SpoolTaker::~SpoolTaker()
{
    for (const Held& h : held_)
        ::close(h.fd);
}

void SpoolTaker::tell(const QString& problem)
{
    if (told_.contains(problem))
        return;
    told_ << problem;
    problems_ << problem;
}

QStringList SpoolTaker::problems()
{
    QStringList found = problems_;
    problems_.clear();
    return found;
}

namespace {

// Whether an opened file can be taken as a spool: a regular file of this
// user; why not, otherwise.
QString notASpool(int fd, const QString& path)
{
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))
        return QStringLiteral("la coda dei pezzi \"%1\" non è un file: resta com'è")
            .arg(QDir::toNativeSeparators(path));
    if (opened.st_uid != ::geteuid())
        return QStringLiteral("la coda dei pezzi \"%1\" è di un altro utente: non viene letta e resta com'è")
            .arg(QDir::toNativeSeparators(path));
    return {};
}

QString unreadable(int error, const QString& path)
{
    return error == ELOOP ? QStringLiteral("la coda dei pezzi \"%1\" è un collegamento: non viene seguito e resta "
                                           "com'è")
                                .arg(QDir::toNativeSeparators(path))
                          : QStringLiteral("la coda dei pezzi \"%1\" non può essere letta (%2): resta com'è")
                                .arg(QDir::toNativeSeparators(path), reasonOfError(error, path));
}

}  // namespace

int SpoolTaker::openSpool()
{
    const int fd = ::open(native(path_).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno != ENOENT)
            tell(unreadable(errno, path_));
        return -1;
    }
    if (const QString why = notASpool(fd, path_); !why.isEmpty()) {
        ::close(fd);
        tell(why);
        return -1;
    }
    return fd;
}

// Holds a taken file, locked, unless another worker holds it.
void SpoolTaker::hold(const QString& path)
{
    for (const Held& h : held_)
        if (h.path == path)
            return;
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        tell(unreadable(errno, path));
        return;
    }
    if (const QString why = notASpool(fd, path); !why.isEmpty()) {
        ::close(fd);
        tell(why);
        return;
    }
    struct stat opened {
    }, named{};
    // Locked, and still under its name: its holder did not remove it meanwhile.
    if (::fstat(fd, &opened) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0
        || ::lstat(native(path).constData(), &named) != 0 || !sameFile(opened, named)) {
        ::close(fd);
        return;
    }
    held_.push_back({path, fd});
}

std::vector<Piece> SpoolTaker::readNew()
{
    const int fd = openSpool();
    if (fd < 0) {
        size_ = 0;
        return {};
    }
    struct stat st {};
    std::vector<Piece> pieces;
    if (::fstat(fd, &st) == 0) {
        // Another spool than the one read last, or one cut back: from its beginning.
        if (quint64(st.st_dev) != device_ || quint64(st.st_ino) != inode_ || st.st_size < read_) {
            device_ = quint64(st.st_dev);
            inode_ = quint64(st.st_ino);
            read_ = 0;
        }
        size_ = st.st_size;
        Scan scan = scanFile(fd, read_);
        read_ += scan.whole;  // a record still being written is read next time
        pieces = std::move(scan.pieces);
    }
    ::close(fd);
    return pieces;
}

std::vector<Piece> SpoolTaker::take()
{
    device_ = inode_ = 0;  // the spool read so far is among what is taken
    read_ = size_ = 0;
    // The spool itself, under a name of this worker's own; not a link, nor
    // another user's file.
    struct stat named {};
    if (::lstat(native(path_).constData(), &named) == 0) {
        if (S_ISLNK(named.st_mode))
            tell(unreadable(ELOOP, path_));
        else if (named.st_uid != ::geteuid())
            tell(QStringLiteral("la coda dei pezzi \"%1\" è di un altro utente: non viene letta e resta com'è")
                     .arg(QDir::toNativeSeparators(path_)));
        else {
            static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
            QString taken = path_ + kTakenMark;
            for (int i = 0; i < 12; ++i)
                taken += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)]);
            if (::rename(native(path_).constData(), native(taken).constData()) == 0)
                hold(taken);
        }
    }
    // Spools that programs which ended left taken.
    const QFileInfo spool(path_);
    const QString beginning = spool.fileName() + kTakenMark;
    QDirIterator names(spool.absolutePath(),
                       QDir::Files | QDir::System);  // no name filter: no regular expression engine
    while (names.hasNext()) {
        const QString name = names.next();
        if (QFileInfo(name).fileName().startsWith(beginning))
            hold(name);
    }

    std::vector<Piece> pieces;
    for (Held& h : held_) {
        if (h.done)
            continue;
        Scan scan = scanFile(h.fd, h.read);
        h.read += scan.whole;
        h.done = scan.finished;
        h.kept = h.kept || scan.refused > 0 || scan.oversized > 0 || scan.givenUp > 0;
        for (Piece& p : scan.pieces)
            pieces.push_back(std::move(p));
    }
    return pieces;
}

bool SpoolTaker::unfinished() const
{
    return std::any_of(held_.begin(), held_.end(), [](const Held& h) { return !h.done; });
}

void SpoolTaker::release()
{
    std::vector<Held> still;
    for (Held& h : held_) {
        if (!h.done) {
            still.push_back(h);
            continue;
        }
        if (h.kept) {
            // What it could not take stays, under a name no worker takes again.
            QString kept = path_ + QStringLiteral(".non-letto-") + h.path.section(kTakenMark, -1);
            if (::rename(native(h.path).constData(), native(kept).constData()) == 0)
                tell(QStringLiteral("la coda dei pezzi aveva dati che non sono pezzi leggibili: il file è "
                                    "conservato come \"%1\"")
                         .arg(QDir::toNativeSeparators(kept)));
        } else {
            ::unlink(native(h.path).constData());
        }
        ::close(h.fd);
    }
    held_ = std::move(still);
}
