// The catalogues a workshop shares: the three record stores (machines,
// rolls, arc meters), each a table of the server with the store's own
// columns, and their local side, which reads and writes the store file the
// way its dialog does.
#pragma once

#include "sync/table.h"

#include <QString>
#include <QStringList>
#include <vector>

struct CatalogueStore {
    QString server;       // the server's table: macchine, rulli, archimetri
    QString file;         // the store: maschine.mdb, walzen.mdb, test.mdb
    QString table;        // the store's table
    QStringList columns;  // the same names on the server and in the store
};
std::vector<CatalogueStore> catalogueStores();

// The catalogues of the data folder, as the sync worker takes them.
SyncedTables catalogueTables(const QString& folder);

// One store file's table as a local side of the sync: read whole, written in
// one transaction after a short wait for a store another program holds,
// made whole when it is missing. A store kept by Microsoft Access waits
// until its dialog has imported it; any file that is not a usable store is
// never written.
class StoreSide : public LocalSide {
public:
    StoreSide(const QString& path, const QString& table, const QStringList& columns);
    QByteArray stamp() override;
    LocalRead read() override;
    LocalOutcome write(const std::vector<LocalChange>& changes) override;

private:
    QString path_, table_;
    QStringList columns_;
};
