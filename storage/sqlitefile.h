// The rules every SQLite file of the program follows: the record stores of
// the set-up dialogs, the journal of measured pieces and the store an import
// writes. What a file under the name is, looked at before any connection
// opens it; why SQLite refused it, in the operator's words; names quoted for
// SQL.
#pragma once

#include <QByteArray>
#include <QString>

class QSqlError;
class QVariant;

enum class SqliteFileKind {
    Missing,     // nothing under the name
    Empty,       // a file of no bytes: a file still to be set up
    Sqlite,      // a file that begins with SQLite's header, or one with SQLite's
                 // rollback journal beside it (a save cut short before the
                 // header was written)
    Other,       // a file of any other kind
    NotAFile,    // a folder, a FIFO, a device...: never opened
    Unreadable,  // a file this user cannot read
};

// Decides the kind of the file under the name from what the name stands for
// and from the file's first bytes, without ever waiting: a FIFO or a device
// is never opened for reading, and the file itself is opened without
// blocking. For a file of another kind, `firstBytes` (when given) receives
// its first bytes, enough to tell another engine's header.
SqliteFileKind classifySqliteFile(const QString& path, QByteArray* firstBytes = nullptr);

// Whether SQLite left a rollback journal or a write-ahead log with content
// beside the file: a save was cut short, and only a connection that may
// write can bring the file back to its last committed state.
bool needsRecovery(const QString& path);

// Whether this user may change the file and make files beside it, as saving
// needs (SQLite writes its journal beside the file).
bool canWriteBeside(const QString& path);

// Removes a file that was never given its final name, and the journal SQLite
// may have left beside it.
void discardSqliteFile(const QString& path);

// The cause of an SQLite error on the file at path, in the operator's words
// (one wording for each cause, as core/files.h gives it): a read-only file
// told from a read-only folder and a file gone by looking at the file
// system; "occupato da un altro programma" only for a file another
// connection holds. `otherwise` is said for an error without a cause of its
// own; `cannotUndo`, when given, for a save cut short that cannot be rolled
// back because the file may only be read.
QString sqliteReason(const QSqlError& error, const QString& path, const QString& otherwise,
                     const QString& cannotUndo = {});

// Whether SQLite found the file damaged (pages that cannot be read).
bool isDamage(const QSqlError& error);

// Whether another connection (another program) holds the file.
bool isBusy(const QSqlError& error);

// A name of a table or column as SQLite reads it whatever it holds: in double
// quotes, each double quote inside doubled.
QString sqlName(const QString& name);

// Whether a value read from a file is a number (an integer or a real), as
// opposed to a text, a blob or nothing.
bool isNumber(const QVariant& value);

// A mark of an SQLite file's state that changes with every transaction
// committed to it: the file's identity, size and time, its rollback
// journal's, and the change counter SQLite keeps in the file's header (the
// file's time alone can stay the same across two quick commits). Empty
// when there is no file.
QByteArray sqliteFileStamp(const QString& path);
