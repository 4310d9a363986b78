#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <memory>

class KoDbEntity;
class KoDbObject;
class KoDbSpaceIterator;

/// Walks the entities that one object owns in order: the vertices of a polyline or mesh, the attributes of a block
/// reference. Over an owner in a database it gives ids (entity() is null); over one in no database it gives the
/// entity objects (objectId() is null). The walk passes over erased entries when asked to.
class KODB_API KoDbObjectIterator : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbObjectIterator);

public:
    /// An iterator over what the owner holds, standing on its first entry.
    explicit KoDbObjectIterator(const KoDbObject* owner);
    ~KoDbObjectIterator() override;
    KoDbObjectIterator(const KoDbObjectIterator&) = delete;
    KoDbObjectIterator& operator=(const KoDbObjectIterator&) = delete;

    /// Stands on the first entry, or on the last with atEnd.
    void start(bool atEnd = false, bool skipErased = true);
    /// One entry forward, or back with backward.
    void step(bool backward = false, bool skipErased = true);
    bool done() const;
    KoDbObjectId objectId() const;
    KoDbEntity* entity() const;

private:
    const KoDbObject* mOwner;
    std::unique_ptr<KoDbSpaceIterator> mWalk;
    bool mInDatabase = false;
};
