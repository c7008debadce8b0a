// The journal of measured pieces: an SQLite file in the working folder,
// pezzi.db, one row per piece the operator measured with the arc meter.
//
// A Journal is used by one thread only: the journal's worker (see
// journalservice.h), which alone reads and writes the file in the running
// program; the windows never wait for it.
//
// Durability: the file is made whole or not at all (built under a temporary
// name in the same folder, then renamed into place); pieces are written in
// one transaction with SQLite's rollback journal and synchronous=FULL, so a
// kill or a power loss leaves either the whole transaction or none of it,
// and SQLite rolls back what a killed write left behind when the file is
// next opened. A file under the journal's name that is not a journal
// (another kind of file, a table without our columns, a layout of a newer
// program) is never written.
//
// Identity: every piece carries a UUID made at the station when it was
// measured; a piece already in the journal under its UUID is not written
// again, so the same piece committed twice (from the spool after a kill,
// or by two programs sharing the folder) is kept once.
//
// A failed query is a failure: no list or count read in part is passed off
// as whole. A file whose pages cannot be read is damaged: it is no longer
// written, and salvage() copies the readable pieces into a new journal.
//
// Pieces are found by set-up through an index, so a journal of years of work
// answers for one set-up as quickly as a new one.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// A set-up as the learning tells set-ups apart: material size, centre
// distance and roll radius as numbers (at the four decimals the infeed reads
// them with, so "48,3" and "48.30" are one size), and the material grade
// without regard to case and surrounding blanks.
struct SetupKey {
    qint64 material = 0, span = 0, roll = 0;  // ten-thousandths of a mm
    QString grade;                            // trimmed and case-folded
    bool operator==(const SetupKey& o) const
    {
        return material == o.material && span == o.span && roll == o.roll && grade == o.grade;
    }
    bool operator!=(const SetupKey& o) const { return !(*this == o); }
};

// A text of a piece as the journal keeps it: without control characters
// (a NUL pasted with the text is taken out, a tab or a line end becomes a
// blank), the blanks around it trimmed.
QString journalText(const QString& text);

// The set-up of the texts as the main window shows them; fails the step when
// a number cannot be read or is not above 0. The grade is taken as the
// journal keeps it.
SetupKey setupKeyOf(const QString& material, const QString& span, const QString& roll, const QString& grade);

struct Piece {
    qint64 id = 0;   // the journal's row; 0 before it is in the journal
    QString uuid;    // made when the piece was measured
    QDateTime when;  // UTC
    double material = 0, span = 0, roll = 0;
    QString grade;  // as typed, trimmed (the journal keeps it through journalText())
    std::optional<double> chord, thickness;
    std::optional<double> target;   // the bending radius of the job
    std::optional<double> setting;  // the single-pass setting the piece was bent with
    double netReading = 0;          // the arc meter's reading less its thickness
    double radiusReached = 0;
    std::optional<double> correction;
    SetupKey key;
    // The material of the piece as the operator described it.
    QString section;             // one of the section choices as shown; empty: unknown
    std::optional<double> wall;  // mm; nothing: unknown
    QString lot;                 // as typed, trimmed; empty: none named
    std::optional<double> rp02;  // the lot's certificate, N/mm²
    QString station;             // where it was bent; empty: this station
};

// A set-up that has pieces in the journal, and its newest piece's id.
struct SetupSeen {
    SetupKey key;
    qint64 newest = 0;
};

// A new piece identity, as the station makes it when a piece is measured.
QString newPieceId();

// A change the workshop's sync makes in the journal: a piece of another
// station written in, or a piece changed or deleted at another station.
struct JournalEdit {
    enum class Kind { Insert, Update, Delete };
    Kind kind = Kind::Insert;
    // Insert: the piece, with its UUID; Update: the values piece `id` takes
    // (its UUID stays); Delete: the piece `id`.
    Piece piece;
    // Update, Delete: whether the piece as it is now is still what the
    // change expects; a piece changed meanwhile is left as it is.
    std::function<bool(const Piece&)> holds;
};

// Where a reader of the journal's changes stands: the journal it read (each
// journal file has an identity of its own) and the last change it saw there.
struct JournalMark {
    QString journal;  // empty: none read yet
    qint64 change = 0;
};

// The pieces changed or deleted since a mark.
struct JournalChanges {
    // Every piece of the journal: the mark was of no journal or of another
    // one (salvaged, replaced), so that changes cannot be told from it.
    bool whole = false;
    std::vector<Piece> pieces;  // changed or added since the mark (or every one)
    std::vector<qint64> gone;   // ids of the pieces deleted since the mark
    JournalMark mark;           // where the next look starts
};

// Whose the journal is: an identity of the file of its own (a salvaged or
// replaced journal is another), and the station of a workshop it belongs
// to (empty: none yet, or no workshop).
struct JournalIdentity {
    QString archive;
    QString station;
};

// Why the journal did not answer.
struct JournalFault {
    enum class Kind {
        None,
        Busy,      // another program holds the file: a later try may succeed
        Damaged,   // pages cannot be read: the file is no longer written
        Unusable,  // anything else (not a journal, no permission, disk full...)
    };
    Kind kind = Kind::None;
    QString reason;  // in the operator's words, without the file
    QString file;    // the journal, as the operator reads its name

    bool failed() const { return kind != Kind::None; }
    // "archivio dei pezzi "<file>": <reason>"
    QString text() const;
};

template <class T>
struct JournalAnswer {
    T value{};
    JournalFault fault;
    bool ok() const { return !fault.failed(); }
};

class Journal {
public:
    // The journal in `folder` (the working folder); nothing is opened or
    // made until it is first needed.
    explicit Journal(const QString& folder);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    static const char* fileName() { return "pezzi.db"; }
    // Where salvage() keeps a damaged journal.
    static const char* damagedName() { return "pezzi.db.danneggiato"; }
    // The layout this program writes (PRAGMA user_version).
    static constexpr int kLayout = 4;
    QString path() const { return path_; }

    // Opens the journal when it is there; a journal of an earlier layout is
    // brought to this one in one transaction, whole or not at all, its
    // pieces and their ids intact. Says why it cannot be
    // used; no fault when it can, or when there is none yet.
    JournalFault check();

    // Writes the pieces in one transaction, making the journal when there is
    // none; a piece whose UUID is in the journal already is left out.
    JournalFault record(const std::vector<Piece>& pieces);
    JournalFault remove(qint64 id);
    // Makes the edits in one transaction, whole or not at all, making the
    // journal when there is none. For each edit, the id of the piece it
    // wrote (an Insert of a UUID the journal has already: that piece's), or
    // 0 when it was left out (the piece is gone, or no longer holds what the
    // edit expects). The changes it makes are the sync's own: changes() of
    // this Journal leaves them out.
    JournalAnswer<std::vector<qint64>> edit(const std::vector<JournalEdit>& edits);
    // Writes the operator's corrections of a piece in the journal (setting,
    // grade with its set-up, section, wall, lot), found by its id.
    JournalFault update(const Piece& piece);
    // Puts a removed piece back, with its id and UUID.
    JournalFault restore(const Piece& piece);

    // Pieces newest first: of one set-up (or of all when `key` is null),
    // older than `beforeId` (0: from the newest), at most `limit`.
    JournalAnswer<std::vector<Piece>> pieces(const SetupKey* key, qint64 beforeId, int limit);
    JournalAnswer<int> count(const SetupKey* key);
    // The set-ups that have pieces. Kept between calls until the journal
    // changes (here or in another program), so that a journal of years of
    // work is not walked at every question.
    JournalAnswer<std::vector<SetupSeen>> setups();
    // The pieces changed, added or deleted since `since` by anyone but
    // edit() of this Journal, read in one state of the file; every piece
    // (whole) when `since` is of no journal or of another one. No journal
    // yet: whole, without pieces, and an empty mark.
    JournalAnswer<JournalChanges> changes(const JournalMark& since);
    // The pieces of these ids and of these UUIDs, each once.
    JournalAnswer<std::vector<Piece>> piecesOf(const std::vector<qint64>& ids, const QStringList& uuids);
    // Which of the pieces, by UUID, are in the journal.
    JournalAnswer<QStringList> present(const QStringList& uuids);

    // Whose the journal is; no journal yet: both empty.
    JournalAnswer<JournalIdentity> identity();
    // Takes the journal for the workshop's station `station` (its identity).
    // A journal of no station yet becomes this station's. A journal of
    // another station (a copy of that station's data folder) becomes an
    // archive of its own, under a new identity, and the pieces measured
    // there are named as that station's, `nameOf(its identity)`: the answer
    // is then that name, otherwise empty. No journal yet: nothing is made.
    JournalAnswer<QString> adopt(const QString& station, const std::function<QString(const QString&)>& nameOf);

    // Reads between beginRead() and endRead() see one state of the file,
    // even while another program writes.
    JournalFault beginRead();
    void endRead();

    bool damaged() const { return state_ == State::Damaged; }
    // Copies every piece that can still be read from a damaged journal into
    // a new one, which takes the journal's name; the damaged file is kept
    // beside it under damagedName() (or that name with ".2", ".3"...).
    // Returns how many pieces were saved.
    JournalAnswer<int> salvage();
    QString damagedPath() const { return damagedPath_; }

private:
    enum class State { Closed, Open, Damaged };
    JournalFault open(bool create);
    JournalFault migrate(const class QSqlRecord& record);
    QString createFile();
    JournalFault fault(JournalFault::Kind kind, const QString& reason) const;
    JournalFault queryFault(const class QSqlError& error, const QString& otherwise);
    // Runs `read` in one state of the file: a read transaction of its own,
    // unless one begun with beginRead() is open. `read` returns its query's
    // error, or none.
    JournalFault inOneRead(const std::function<class QSqlError(class QSqlQuery&)>& read);
    void close();

    QString folder_, path_, connection_, damagedPath_;
    State state_ = State::Closed;
    bool swept_ = false;  // leftovers of a creation cut short looked for
    int reading_ = 0;     // reads begun and not ended
    // The set-ups as last read, with the journal's state then: its version
    // as other programs change it, and the writes of this connection.
    std::vector<SetupSeen> setups_;
    qint64 setupsVersion_ = -1, setupsWrites_ = -1, writes_ = 0;
    // The changes edit() made, as spans (after, upTo] of change numbers, in
    // the journal of that identity; forgotten once behind every mark.
    std::vector<std::pair<qint64, qint64>> edits_;
    QString editsJournal_;
};
