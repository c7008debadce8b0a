// The spool, pezzi.spool beside the journal: pieces measured and not yet in
// the journal.
//
// The correction's handler appends each piece as one record, in one write,
// and returns without waiting for the disk: a kill cannot lose the piece
// from then on (the system keeps what was written, also when the program is
// killed). The window thread keeps the spool open, so that an append makes
// no file and renames none, and never waits for the folder. The journal's
// worker reads the records appended since it last looked and commits them
// by their UUID; the spool is emptied (taken, as below) once it has grown
// past a few dozen kilobytes, and at every start, when whatever an earlier
// run left is committed. A record found again later is written once all
// the same.
//
// Records are self-delimiting: a mark, the length and a checksum of the
// piece's text, the text and a line end (the text, JSON, holds no line
// end); a record cut short by a kill in the middle of its write is skipped,
// and so is any damaged one, without losing the records after it.
//
// No file is trusted: a spool is read as a stream, a few megabytes held at a
// time, at 64-bit offsets, the holes of a sparse file passed over; what one
// record may cost is bounded (its text at most kLongestRecord bytes, a few
// candidate records a line), and so is what one look reads (the rest is
// read at the next look); a record whose values cannot be a piece (a key
// past the numbers a key holds, a number that is not finite) is refused
// before anything is made of it. A taken file with anything it could not
// take (a record refused or too long, a line given up) is not removed: it
// is kept under a name of its own (pezzi.spool.non-letto-...) and told.
// pezzi.spool is opened without following a symbolic link and used only
// when this user owns it; a spool that is a link, another user's, or that
// cannot be read is kept as it is, and told.
//
// Two programs may share a data folder and so the spool. A worker takes the
// spool by renaming it to a name of its own (pezzi.spool.preso-...), which
// it locks for as long as it holds it; the next piece then starts a new
// spool. A program that appended checks after its write that its file is
// still the spool; when the spool was taken meanwhile it appends once more
// to the new spool, so that nothing it wrote can be taken and removed
// unseen. A piece may so reach the spool twice, and is committed once all
// the same, by its UUID. A file a program that ended left taken is taken by
// the next worker that finds it unlocked. No one ever waits for a lock held
// by another program.
#pragma once

#include "journal/journal.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// The spool beside the journal of a folder.
QString spoolPath(const QString& folder);

// A piece as one record of the spool.
QByteArray spoolRecord(const Piece& piece);

// The longest text of a record the spool takes (a piece's is some hundred
// bytes); a longer piece is not spooled but handed to the journal's worker.
constexpr qint64 kLongestRecord = 1 << 20;

// The pieces of a spool's bytes, in order; a record cut short, or damaged,
// is skipped. `whole` receives how many bytes the whole lines read take,
// up to the end of the last one; `refused`, how many well-formed records
// could not be a piece.
std::vector<Piece> spoolPieces(const QByteArray& bytes, qsizetype* whole = nullptr, int* refused = nullptr);

// The window thread's end of the spool: appends records, keeping the file
// open between two pieces.
class SpoolWriter {
public:
    explicit SpoolWriter(const QString& path) : path_(path) {}
    ~SpoolWriter();
    SpoolWriter(const SpoolWriter&) = delete;
    SpoolWriter& operator=(const SpoolWriter&) = delete;

    // Appends a record in one write, without waiting for the disk or for
    // another program. Returns why it could not be written whole, in the
    // operator's words; empty when it was.
    QString append(const QByteArray& record);

private:
    bool stillTheSpool() const;
    void close();

    QString path_;
    int fd_ = -1;
    quint64 device_ = 0, inode_ = 0;  // of the file open
};

// One record appended by a writer of its own.
QString appendToSpool(const QString& path, const QByteArray& record);

// The spool as the journal's worker takes it.
class SpoolTaker {
public:
    explicit SpoolTaker(const QString& path);
    ~SpoolTaker();  // what is still held stays, for the next worker
    SpoolTaker(const SpoolTaker&) = delete;
    SpoolTaker& operator=(const SpoolTaker&) = delete;

    // The pieces of the whole records appended to the spool since the last
    // look, the spool left in place.
    std::vector<Piece> readNew();
    // The spool's size at the last look.
    qint64 size() const { return size_; }

    // Takes the spool, and every spool another program left taken, and
    // returns the pieces of everything held (of a file too large for one
    // look, what this look read: unfinished() then says so).
    std::vector<Piece> take();
    bool unfinished() const;
    // The pieces held are in the journal: the files read to their end go
    // (or are kept under a name of their own, with what they could not
    // take).
    void release();

    // What was found wrong with the spool's files since the last call, in
    // the operator's words.
    QStringList problems();

private:
    struct Held {
        QString path;
        int fd;
        qint64 read = 0;    // up to where it was read
        bool done = false;  // read to its end
        bool kept = false;  // holds something that could not be taken
    };
    void hold(const QString& path);
    void tell(const QString& problem);
    // The spool under its name, opened to be read: not a link, a regular
    // file of this user; -1 otherwise (told).
    int openSpool();

    QString path_;
    std::vector<Held> held_;
    quint64 device_ = 0, inode_ = 0;  // the spool read last
    qint64 read_ = 0;                 // up to where its whole lines were read
    qint64 size_ = 0;
    QStringList problems_, told_;
};
