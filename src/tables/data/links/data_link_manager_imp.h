#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/tables/data/data_link.h>

#include <vector>

class KoDbDatabase;

/// The state of a database's data link manager: its database, the reactors in registration order, and the tables
/// that cloning brought in and whose linked data waits for an update.
class KoDbImpDataLinkManager
{
public:
    KoDbImpDataLinkManager(KoDbDataLinkManager* owner, KoDbDatabase* database) : owner(owner), database(database) {}

    static KoDbImpDataLinkManager* of(const KoDbDataLinkManager* manager) { return manager ? manager->mImp : nullptr; }

    /// Adds a table once to the tables that wait for an update of their linked data: the deep clone of a table
    /// whose content has data links adds the clone when it stays in the source's drawing.
    void addPendingTable(const KoDbObjectId& tableId);
    /// Forgets the waiting tables.
    void clearPendingTables() { pendingTables.clear(); }

    KoDbDataLinkManager* owner;
    KoDbDatabase* database;
    std::vector<KoDbDataLinkManagerReactor*> reactors;
    std::vector<KoDbObjectId> pendingTables;
};

/// Opens the table for write and brings its linked cells up to date from their sources. Defined with the table
/// entity.
Tarn::ErrorStatus kodbUpdateTableDataLinks(const KoDbObjectId& tableId);
