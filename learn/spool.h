// The spool, pezzi.spool beside the journal: pieces measured and not yet in
// the journal.
//
// The correction's handler appends each piece as one record, in one write,
// and returns without waiting for the disk: a kill cannot lose the piece
// from then on (the system keeps what was written, also when the program is
// killed). The journal's worker then takes the spool, commits its pieces by
// their UUID and removes what it took; at start, a spool left by an earlier
// run is taken the same way.
//
// Records are self-delimiting: a mark, the length and a checksum of the
// piece's text, the text and a line end; a record cut short by a kill in
// the middle of its write is skipped, and so is any damaged one, without
// losing the records after it.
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

#include "learn/journal.h"

#include <QByteArray>
#include <QString>
#include <vector>

// The spool beside the journal of a folder.
QString spoolPath(const QString& folder);

// A piece as one record of the spool.
QByteArray spoolRecord(const Piece& piece);

// The pieces of a spool's bytes, in order; a record cut short, or damaged,
// is skipped.
std::vector<Piece> spoolPieces(const QByteArray& bytes);

// Appends a record to the spool in one write, without waiting for the disk
// or for another program. Returns why it could not be written whole, in the
// operator's words; empty when it was.
QString appendToSpool(const QString& path, const QByteArray& record);

// The spool as the journal's worker takes it.
class SpoolTaker {
public:
    explicit SpoolTaker(const QString& path);
    ~SpoolTaker();  // what is still held stays, for the next worker
    SpoolTaker(const SpoolTaker&) = delete;
    SpoolTaker& operator=(const SpoolTaker&) = delete;

    // Takes the spool, and every spool another program left taken, and
    // returns the pieces of everything held.
    std::vector<Piece> take();
    // The pieces held are in the journal: their files go.
    void release();

private:
    struct Held {
        QString path;
        int fd;
    };
    void hold(const QString& path);

    QString path_;
    std::vector<Held> held_;
};
