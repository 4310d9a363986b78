#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include <kodb/graphics/interface/graphics_model.h>

#include "database/core/database_imp.h"
#include "database/filers/in_process/owner_filer.h"
#include "database/objects/object_imp.h"
#include "database/objects/reactor_list.h"
#include "database/objects/space_services.h"
#include "database/undo/object_undo.h"

#include <algorithm>
#include <vector>

namespace {

// Adds, breadth first, every object that the doomed objects own and that is in memory. Nothing is deleted when
// one of them is open: the deletion is refused with eSubentitiesStillOpen.
Tarn::ErrorStatus gatherOwnedStubs(std::vector<KoDbStub*>& doomed)
{
    for (std::size_t next = 0; next < doomed.size(); ++next) {
        const KoDbObject* owner = doomed[next]->residentObject();
        if (!owner)
            continue;
        KoDbDummyZsfFiler discard;
        KoDbOwneeGathererFiler gatherer(discard);
        (void)owner->zsfOut(&gatherer); // the ids gathered are what counts, not where they went
        KoDbObjectId owned;
        while (gatherer.getNextOwnedObject(owned)) {
            if (owned.isNull() || !owned.isValid())
                continue;
            KoDbStub* stub = owned.stub()->forwarded();
            if (std::find(doomed.begin(), doomed.end(), stub) != doomed.end())
                continue;
            const KoDbObject* child = stub->residentObject();
            if (child && child->imp()->isReadEnabled())
                return Tarn::eSubentitiesStillOpen;
            doomed.push_back(stub);
        }
    }
    return Tarn::eOk;
}

// Erases, deepest first, what is not erased yet, so that its reactors and the database hear of it. An object that
// refuses stays in memory, unless it is a marker of a list, which goes with its owner; one that cannot be opened
// goes as it is.
void eraseDoomed(std::vector<KoDbStub*>& doomed)
{
    for (std::size_t at = doomed.size(); at-- > 0;) {
        KoDbStub* stub = doomed[at];
        if (stub->isErased() || !stub->residentObject())
            continue;
        KoDbObject* object = nullptr;
        if (kodbForceOpenObjectOnLockedLayer(object, KoDbObjectId(stub), KoDb::kForWrite, true) != Tarn::eOk)
            continue;
        if (object->erase(true) != Tarn::eOk && !kodb::isListMarker(*object))
            doomed.erase(doomed.begin() + static_cast<std::ptrdiff_t>(at));
        (void)object->close();
    }
}

} // namespace

Tarn::ErrorStatus KoDbStub::deleteObject()
{
    if (isForwarding()) {
        KoDbStub* target = forwarded();
        return target ? target->deleteObject() : Tarn::ePermanentlyErased;
    }
    KoDbDatabase* database = ownDatabase();
    if (KoDbTransactionManager* manager = database ? database->transactionManager() : nullptr;
        manager && manager->numActiveTransactions() > 0)
        return Tarn::eInvalidOpenState;
    if (targetWord() == 0)
        return Tarn::ePermanentlyErased;
    if (!hasFlag(kErased))
        return Tarn::eWasNotErased;
    KoDbObject* object = residentObject();
    if (!object)
        return Tarn::eOk; // it stays in the file
    if (object->imp()->isReadEnabled())
        return Tarn::eInvalidOpenState;
    // A closed object whose reactors are still being told of its close (one of them asking for this) is not done
    // with its close yet: the walk over its reactors goes on after the call returns.
    if (const KoDbReactorList* reactors = object->imp()->reactorList(); reactors && reactors->walked())
        return Tarn::eInvalidOpenState;

    // The objects to remove: the object and, breadth first, everything it owns.
    std::vector<KoDbStub*> doomed{this};
    if (const Tarn::ErrorStatus status = gatherOwnedStubs(doomed); status != Tarn::eOk)
        return status;
    eraseDoomed(doomed);

    for (auto stub = doomed.rbegin(); stub != doomed.rend(); ++stub) {
        KoDbObject* victim = (*stub)->residentObject();
        if (!victim)
            continue;
        // The whole object goes to undo, so that undoing the deletion can make it again.
        if (kodb::undo::recordDeletion(*victim->imp()) != Tarn::eOk)
            KODB_FATAL(u"the undo record of a deleted object could not be written");
        KoDbImpDatabase* databaseImp = KoDbImpDatabase::of(database);
        if (KoGsModel* model = databaseImp ? databaseImp->graphicsModel() : nullptr) {
            KoGiDrawable* drawable = victim->drawable();
            if (drawable && drawable->gsNode())
                model->onErased(drawable, victim->ownerId());
        }
        (*stub)->setFlag(kBeingFreed, true);
        victim->imp()->sayGoodbye();
        victim->imp()->detachFromStub();
        (*stub)->setFlag(kBeingFreed, false);
        delete victim;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDatabase::reclaimMemoryFromErasedObjects(const KoArray<KoDbObjectId>& erasedIds)
{
    if (erasedIds.isEmpty())
        return Tarn::eOk;
    Tarn::ErrorStatus firstFailure = Tarn::eOk;
    auto note = [&firstFailure](Tarn::ErrorStatus status) {
        if (firstFailure == Tarn::eOk && status != Tarn::eOk)
            firstFailure = status;
    };
    std::vector<KoDbObjectId> blockRecords;
    // The clean-up runs when any deletion succeeded, not only the last one.
    bool anyDeleted = false;
    for (const KoDbObjectId& id : erasedIds) {
        if (!id.isErased()) {
            note(Tarn::eWasNotErased);
            continue;
        }
        if (id.objectClass()->isDerivedFrom(KoDbEntity::desc())) {
            KoDbObject* entity = nullptr;
            const Tarn::ErrorStatus opened = kodbOpenKoDbObject(entity, id, KoDb::kForRead, true);
            if (opened == Tarn::eOk) {
                const KoDbObjectId owner = entity->ownerId();
                if (std::find(blockRecords.begin(), blockRecords.end(), owner) == blockRecords.end())
                    blockRecords.push_back(owner);
                (void)entity->close();
            } else {
                note(opened);
            }
        }
        const Tarn::ErrorStatus deleted = kodbDeleteObject(id);
        if (deleted == Tarn::eOk)
            anyDeleted = true;
        else
            note(deleted);
    }
    if (!anyDeleted)
        return firstFailure;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr)
        note(internal->objectsReclaimed(this, erasedIds.asArrayPtr(), erasedIds.length()));
    // The lists keep places for the deleted entities until they are cleaned.
    for (const KoDbObjectId block : blockRecords)
        if (!block.isNull())
            note(kodb::cleanupDeletedEntitiesOfBlock(block));
    return firstFailure;
}
