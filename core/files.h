// Files that appear whole or not at all: written under a temporary name in
// the folder of their final name, then given that name in one step. And why
// a file could not be used, in the operator's words: one wording for each
// cause, the same for every file of the program (the journal of pieces, an
// export, the record stores).
#pragma once

#include <QByteArray>
#include <QString>

// Makes an empty temporary file beside path, named after it with the
// program's own mark, and returns its name; empty when the folder refuses it.
QString reserveTemporaryFile(const QString& path);

// Gives a finished temporary file its final name, with the permissions any
// new file of this user gets, and makes the name durable. Replaces a file
// already under the name only when told to; false when the name cannot be
// given (the temporary file is then left for the caller).
bool publishFile(const QString& temporary, const QString& path, bool replace);

// Removes temporary files of the program's own naming beside path, left by
// a run that ended before it could give them their name; those another
// program that runs is still making are left to it.
void removeLeftoverFiles(const QString& path);

// The causes a file can fail for, each with its one wording.
enum class FileFault {
    PermissionDenied,  // "permesso negato"
    Gone,              // "il file non si trova più"
    Busy,              // "occupato da un altro programma"
    DiskFull,          // "il disco è pieno"
    FileReadOnly,      // "il file è di sola lettura"
    FolderReadOnly,    // "la cartella è di sola lettura"
    Damaged,           // "il file è danneggiato"
    FolderGone,        // "la cartella non si trova più"
    DiskError,         // "errore di lettura o scrittura sul disco"
    TooLarge,          // "il file supera la dimensione consentita"
    NotAFile,          // "non è un file"
};
QString faultText(FileFault fault);

// Why the file at path cannot be read (or, with forWriting, changed, with
// the files made beside it), as the file system shows it: the file or its
// folder gone, not readable, or only readable. Empty when the file system
// shows nothing wrong.
QString reasonFromFileSystem(const QString& path, bool forWriting);

// The cause of a failed system call (its errno) on the file at path, in the
// operator's words; the file system is looked at to tell a file that may
// only be read from a folder that may only be read.
QString reasonOfError(int error, const QString& path);

// A file written whole or not at all, every step checked: its bytes go to a
// temporary file beside it, each write and the final size are checked, the
// bytes are synced to the disk, and only then does the file take its name,
// in place of an older file, which stays untouched when anything fails. (A
// QSaveFile cannot be trusted for this: Qt 6.4's commit() misses a failed
// last write.)
class WholeFile {
public:
    explicit WholeFile(const QString& path);
    ~WholeFile();  // discards a file that was not finished
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // False once any write failed; the next writes are then skipped.
    bool write(const QByteArray& bytes);
    // Gives the file its name. Returns why it could not be written, in the
    // operator's words; empty when it was.
    QString finish();

private:
    void fail(const QString& reason);

    QString path_, temporary_, reason_;
    int fd_ = -1;
    qint64 written_ = 0;
};
