#pragma once

// The state of the element entity manager.

#include <kodb/database/ids/object_id.h>
#include <kodb/parametric/dynblocks/block_element_entity.h>

#include <vector>

class KoDbDatabase;

class KoDbBlockElementEntityMgrImp
{
public:
    /// One pair of an element and its entity.
    struct Pair
    {
        KoDbObjectId element;
        KoDbObjectId entity;
    };

    explicit KoDbBlockElementEntityMgrImp(KoDbDatabase* database) : database(database) {}

    std::vector<Pair> pairs;
    /// The manager's record of pair changes; null until it is made.
    KoDbObjectId recordId;
    KoDbDatabase* database;
    KoDbObjectId blockTableRecordId;
    std::vector<KoDbBlockElementEntityReactor*> reactors;
};
