// What the object layer asks of the entity lists; declared with the objects.

#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/entity_lists/space.h"
#include "database/core/database_imp.h"
#include "database/objects/space_services.h"

namespace kodb {

void releaseSpaceEntry(KoDbStub& stub)
{
    void** slot = space::slotOf(&stub);
    if (!slot)
        return;
    // The slot is emptied only while it still holds this stub. A slot that has come to hold
    // something else keeps its value, and the stub is unlinked in both cases.
    if (*slot == &stub)
        *slot = nullptr;
    space::unlinkStub(&stub);
}

void noteSpaceHandOver(KoDbStub& stub)
{
    KoDbSpace* holder = stub.space();
    // The flag goes to the stub of the list's owner, not to the entry passed in. A stub in no
    // list, or a list without a header stub, leaves everything as it was.
    if (KoDbStub* owner = holder ? holder->getHeaderStub() : nullptr)
        owner->setFlag(KoDbStub::kModified, true);
}

Tarn::ErrorStatus cleanupDeletedEntitiesOfBlock(KoDbObjectId blockId)
{
    KoDbObject* object = nullptr;
    // A null id, an object that cannot be got and an object that is no block record all count as
    // nothing to clean up, hence eOk. The null test has to come first, because the id's stub is
    // used right after it.
    if (blockId.isNull() || blockId.stub()->getObject(object) != Tarn::eOk || !blockRecordImpOf(object))
        return Tarn::eOk;
    return kodbCleanupDeletedObjectsInBTR(blockId);
}

Tarn::ErrorStatus xrefDatabaseOfBlock(KoDbObjectId blockId, KoDbDatabase*& database)
{
    // Cleared first, so that a caller finds null after a failed open instead of its old value.
    database = nullptr;
    KoDbBlockTableRecord* record = nullptr;
    if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(record, blockId, KoDb::kForRead); status != Tarn::eOk)
        return status;
    database = record->xrefDatabase(false);
    if (record->close() != Tarn::eOk)
        KODB_FATAL(u"Failed KoDbObject::close()");
    return Tarn::eOk;
}

bool isPaperSpaceBlock(KoDbObjectId blockId)
{
    const KoDbDatabase* database = blockId.database();
    if (!database || blockId.isNull())
        return false;
    if (blockId == database->imp()->paperSpaceId())
        return true;
    // Model space is ruled out before the layout test below, since a layout on its own record
    // would otherwise make it answer true. The two ids the database knows also settle the common
    // cases without getting the object.
    if (blockId == database->imp()->modelSpaceId())
        return false;
    KoDbObject* object = nullptr;
    if (blockId.stub()->getObject(object) != Tarn::eOk)
        return false;
    const KoDbImpBlockTableRecord* record = blockRecordImpOf(object);
    return record && !record->layoutId().isNull();
}

bool entityNeighbours(const KoDbStub& stub, KoDbObjectId& previous, KoDbObjectId& next)
{
    // Both answers are nulled before the list is looked up, so false comes with two null ids. In a
    // list A, B, C with B erased, the neighbour before C is A.
    previous.setNull();
    next.setNull();
    void** slot = space::slotOf(&stub);
    KoDbSpace* holder = const_cast<KoDbStub&>(stub).space();
    if (!slot || !holder)
        return false;
    // What a drawing file leaves out is no neighbour.
    constexpr std::uint32_t kNotWritten = KoDbStub::kErased | KoDbStub::kUnappended;
    previous = holder->stubBefore(slot, kNotWritten);
    next = holder->stubAfter(slot, kNotWritten);
    return true;
}

void makeBlockScaleUniformly(KoDbObject* object)
{
    // A record that is not open for write is left alone, and the caller is not told.
    if (auto* record = KoDbBlockTableRecord::cast(object); record && record->isWriteEnabled())
        (void)record->setBlockScaling(KoDbBlockTableRecord::kUniform);
}

bool isBlockDefinition(const KoDbObject* object)
{
    return KoDbBlockTableRecord::cast(object) != nullptr;
}

void noteEntityLinks(const KoDbStub& stub, KoDbObjectId previous, KoDbObjectId next)
{
    space::noteEntityLinks(&stub, previous, next);
}

bool isListMarker(const KoDbObject& object)
{
    // isKindOf also accepts classes derived from the three markers.
    return object.isKindOf(KoDbBlockBegin::desc()) || object.isKindOf(KoDbBlockEnd::desc()) ||
           object.isKindOf(KoDbSequenceEnd::desc());
}

} // namespace kodb
