// A record store's file as the file system holds it, looked at before any
// database connection opens it.
//
// classifyStoreFile() is the one place where the kind of a file under a
// store's name is decided: from what the name stands for and from the file's
// first bytes. It never waits: a FIFO or a device is never opened for
// reading, and the file itself is opened without blocking.
#pragma once

#include <QString>
#include <functional>

enum class StoreFileKind {
    Missing,     // nothing under the name: the store is made afresh
    Empty,       // a file of no bytes: a store still to be set up
    Sqlite,      // a file that begins with SQLite's header, or one with SQLite's
                 // rollback journal beside it (a save cut short before the
                 // header was written)
    Access,      // a database of Microsoft Access (Jet or ACE): imported
    Foreign,     // a file of any other kind
    NotAFile,    // a folder, a FIFO, a device...: never opened
    Unreadable,  // a file this user cannot read
};

StoreFileKind classifyStoreFile(const QString& path);

// Whether SQLite left a rollback journal or a write-ahead log with content
// beside the file: a save was cut short, and only a connection that may
// write can bring the file back to its last committed state.
bool needsRecovery(const QString& path);

// Whether this user may change the file and make files beside it, as saving
// a record needs (SQLite writes its journal beside the file).
bool canWriteBeside(const QString& path);

// Builds a new store under the name: the builder makes it in a temporary file
// of the same folder, which then takes the name only when whole, and only if
// the name is still free. Returns false when anything fails; nothing is then
// left behind.
bool createStoreFile(const QString& path, const std::function<bool(const QString& temporary)>& build);
