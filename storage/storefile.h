// The record stores of the set-up dialogs as files: which there are, a
// store's file as the file system holds it, looked at before any database
// connection opens it, and a store made afresh. No windows: the dialogs
// (setup/) and the workshop's sync (workshop/) both keep these files.
//
// classifyStoreFile() is the one place where the kind of a file under a
// store's name is decided: an SQLite file's kind as every SQLite file of the
// program is told apart (sqlitefile.h), and a database of Microsoft Access
// from its first bytes.
#pragma once

#include "storage/sqlitefile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QSqlDatabase;

// A record store's file in the working folder, its table and its columns,
// in the order of its dialog's value fields (nullptr after the last).
struct RecordStoreFile {
    const char* file;
    const char* table;
    const char* columns[2];
};
inline constexpr RecordStoreFile kMachineStore{"maschine.mdb", "maschine", {"interasse", nullptr}};
inline constexpr RecordStoreFile kRollStore{"walzen.mdb", "walzen", {"raggio", nullptr}};
inline constexpr RecordStoreFile kArcMeterStore{"test.mdb", "Tabelle1", {"corda", "spessore"}};

// For a part that keeps the record stores in step with other stations (the
// workshop's sync), which writes their files from outside the dialogs.
struct StoreShape {
    QString file;         // in the working folder
    QString table;        // as the program names it
    QStringList columns;  // the program's columns, in the dialog's order
};
std::vector<StoreShape> recordStoreShapes();

// The engine an Access file's first bytes name ("Jet 3", "Jet 4", "ACE"), or
// nothing when they are not those of an Access database. Needs 0x15 bytes.
std::optional<QString> accessEngineOf(const QByteArray& firstBytes);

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
