// The journal of measured pieces: an SQLite file in the working folder,
// pezzi.db, one row per piece the operator measured with the arc meter.
//
// Durability: the file is made whole or not at all (built under a temporary
// name in the same folder, then renamed into place); each piece is written in
// one transaction, so a kill or a power loss leaves either the whole piece or
// none of it, and SQLite rolls back what a killed write left behind when the
// file is next opened. A file under the journal's name that is not a journal
// (another kind of file, or a table without our columns) is never written.
//
// Pieces are found by set-up through an index, so a journal of years of work
// answers for one set-up as quickly as a new one.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>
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
};

// The set-up of the texts as the main window shows them; fails the step when
// a number cannot be read or is not above 0.
SetupKey setupKeyOf(const QString& material, const QString& span, const QString& roll, const QString& grade);

struct Piece {
    qint64 id = 0;
    QDateTime when;  // UTC
    double material = 0, span = 0, roll = 0;
    QString grade;  // as typed, trimmed
    std::optional<double> chord, thickness;
    std::optional<double> target;   // the bending radius of the job
    std::optional<double> setting;  // the single-pass setting the piece was bent with
    double netReading = 0;          // the arc meter's reading less its thickness
    double radiusReached = 0;
    std::optional<double> correction;
    SetupKey key;
};

class Journal : public QObject {
    Q_OBJECT
public:
    // The journal in `folder` (the working folder); nothing is opened or
    // made until it is first needed.
    explicit Journal(const QString& folder, QObject* parent = nullptr);
    ~Journal() override;

    static const char* fileName() { return "pezzi.db"; }
    QString path() const { return path_; }

    // Why the journal cannot be used, in the operator's words; empty when it can.
    QString error();

    // Writes the piece in one transaction and gives it its id. Returns why
    // it could not be written, in the operator's words; empty when it was.
    QString record(Piece& piece);
    QString remove(qint64 id);

    // Pieces newest first: of one set-up (or of all when `key` is null),
    // older than `beforeId` (0: from the newest), at most `limit`.
    std::vector<Piece> pieces(const SetupKey* key, qint64 beforeId, int limit);
    int count(const SetupKey* key);

signals:
    void changed();  // a piece was written or removed

private:
    enum class State { Closed, Missing, Open, Unusable };
    State openExisting(bool create);
    QString createFile();
    QString setUp();

    QString folder_, path_, connection_;
    State state_ = State::Closed;
    QString error_;
};
