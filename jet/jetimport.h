// Bringing a record store kept by Microsoft Access (a Jet or ACE database
// under the store's own file name) into the program's SQLite form.
//
// The Access file is read by the reader program velmora-jetread, in a child
// process ended after a timeout, since the reading library can crash or hang
// on a damaged file. The new store is written beside it under a temporary
// name in one transaction; then the original gets a second name
// (NAME.jet, NAME.jet.2, ...: a hard link, or a copy checked byte by byte
// where the folder allows no links) and the new store is renamed over NAME.
// A kill at any moment leaves either the original or the new store under
// NAME, and the original is always kept. The original's bytes are never
// written.
//
// Qt Core and Qt Sql only: no windows.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace jet {

// A number kept as text in an Access column: a comma or a dot before the
// decimals. Nothing for any other text, and for a text whose separator could
// also group thousands (followed by exactly three digits, or both a comma and
// a dot): the program does not guess at a digit.
std::optional<double> readStoredText(const QString& text);

struct ImportResult {
    bool imported = false;
    QString message;  // for the operator, in Italian: what happened, or why not
    // Imported with every record the table declares and every value of the
    // fields; columns that are not fields are left out as a matter of course.
    bool whole = false;
    // Refused because the table declares more or fewer records than could be
    // read (a file cut short or damaged): the readable ones can be imported
    // all the same, with Damaged::ImportReadable. The message then offers it.
    bool readableOffered = false;
};

// What becomes of a table whose records cannot all be read.
enum class Damaged {
    Refuse,          // nothing is imported; the file is left as it is
    ImportReadable,  // the records that could be read are, and the message says the store is partial
};

// How long the reader may take, in milliseconds, unless told otherwise.
constexpr int kReaderWait = 5000;

// Imports the Access file at path, whose table and fields are the store's
// fixed names, found without regard to case. Only the fields are imported;
// every record is, and the reader makes sure that the records read are as
// many as the table declares. reader is the reader program; waitMs how long
// its reading may take.
ImportResult importStore(const QString& path, const QString& table, const QStringList& fields, const QString& reader,
                         int waitMs = kReaderWait, Damaged damaged = Damaged::Refuse);

// The reader program beside the running program.
QString readerProgram();

}  // namespace jet
