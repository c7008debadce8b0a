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
#include <QStringList>
#include <functional>

class QSqlDatabase;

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

// Makes a store's table, one column of real numbers for each name, in the
// open file; SQLite makes it whole or not at all.
bool makeStoreTable(const QSqlDatabase& db, const QString& table, const QStringList& columns);

// The options every connection to a store opens with: a store locked by
// another program is waited for a second, no longer, so that a dialog still
// opens at once and a save says soon that it failed.
QString storeConnectOptions();
