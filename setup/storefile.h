// A record store's file as the file system holds it, looked at before any
// database connection opens it.
//
// classifyStoreFile() is the one place where the kind of a file under a
// store's name is decided: an SQLite file's kind as every SQLite file of the
// program is told apart (storage/), and a database of Microsoft Access from
// its first bytes.
#pragma once

#include "storage/sqlitefile.h"

#include <QString>
#include <functional>

enum class StoreFileKind {
    Missing,     // nothing under the name: the store is made afresh
    Empty,       // a file of no bytes: a store still to be set up
    Sqlite,      // an SQLite file, also one in the middle of a save
    Access,      // a database of Microsoft Access (Jet or ACE): imported
    Foreign,     // a file of any other kind
    NotAFile,    // a folder, a FIFO, a device...: never opened
    Unreadable,  // a file this user cannot read
};

StoreFileKind classifyStoreFile(const QString& path);

// Builds a new store under the name: the builder makes it in a temporary file
// of the same folder, which then takes the name only when whole, and only if
// the name is still free. Returns false when anything fails; nothing is then
// left behind.
bool createStoreFile(const QString& path, const std::function<bool(const QString& temporary)>& build);
