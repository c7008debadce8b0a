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
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "VPZ1 <length, 8 hex digits> <CRC-32 of the text, 8 hex digits> <text>\n"
const QByteArray kMark = QByteArrayLiteral("VPZ1 ");
constexpr int kHeader = 5 + 8 + 1 + 8 + 1;

const QString kTakenMark = QStringLiteral(".preso-");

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

std::vector<Piece> spoolPieces(const QByteArray& bytes, qsizetype* whole)
{
    std::vector<Piece> pieces;
    if (whole)
        *whole = 0;
    qsizetype at = 0;
    while ((at = bytes.indexOf(kMark, at)) >= 0) {
        quint32 length = 0, checksum = 0;
        const bool framed = readHex(bytes, int(at) + 5, length) && readHex(bytes, int(at) + 14, checksum)
                            && at + kHeader + qsizetype(length) < bytes.size()
                            && bytes.at(at + kHeader + qsizetype(length)) == '\n';
        const QByteArray text = framed ? bytes.mid(at + kHeader, qsizetype(length)) : QByteArray();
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
        // Records of an earlier program have no material: it stays unknown.
        p.section = o.value(QStringLiteral("sezione")).toString();
        p.wall = optionalOf(o.value(QStringLiteral("parete")));
        p.lot = o.value(QStringLiteral("lotto")).toString();
        p.rp02 = optionalOf(o.value(QStringLiteral("rp02")));
        p.station = o.value(QStringLiteral("stazione")).toString();
        pieces.push_back(std::move(p));
        at += kHeader + qsizetype(length) + 1;
        if (whole)
            *whole = at;
    }
    return pieces;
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
    // A spool taken by a worker before or during the write is written anew;
    // more than twice only if workers take the spool over and over.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (fd_ >= 0 && !stillTheSpool())
            close();
        if (fd_ < 0) {
            // Never blocking, even on a FIFO put under the name.
            fd_ = ::open(native(path_).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
            if (fd_ < 0)
                return reasonOfError(errno, path_);
            struct stat opened {};
            if (::fstat(fd_, &opened) != 0 || !S_ISREG(opened.st_mode)) {
                close();
                return faultText(FileFault::NotAFile);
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

// Holds a taken file, locked, unless another worker holds it.
void SpoolTaker::hold(const QString& path)
{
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

std::vector<Piece> SpoolTaker::readNew()
{
    const int fd = ::open(native(path_).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        size_ = 0;
        return {};
    }
    struct stat st {};
    std::vector<Piece> pieces;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // Another spool than the one read last, or one cut back: from its beginning.
        if (quint64(st.st_dev) != device_ || quint64(st.st_ino) != inode_ || st.st_size < read_) {
            device_ = quint64(st.st_dev);
            inode_ = quint64(st.st_ino);
            read_ = 0;
        }
        size_ = st.st_size;
        QByteArray bytes(qsizetype(st.st_size - read_), Qt::Uninitialized);
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::pread(fd, bytes.data() + got, size_t(bytes.size() - got), read_ + got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        bytes.truncate(got);
        qsizetype whole = 0;
        pieces = spoolPieces(bytes, &whole);
        read_ += whole;  // a record still being written is read next time
    }
    ::close(fd);
    return pieces;
}

std::vector<Piece> SpoolTaker::take()
{
    device_ = inode_ = 0;  // the spool read so far is among what is taken
    read_ = size_ = 0;
    // The spool itself, under a name of this worker's own.
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString taken = path_ + kTakenMark;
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
    for (const Held& h : held_) {
        ::unlink(native(h.path).constData());
        ::close(h.fd);
    }
    held_.clear();
}
