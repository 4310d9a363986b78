// Cloning lists of objects under one owner: deepCloneObjects, wblockCloneObjects and the named wblock.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/layouts/layout.h>
#include <kodb/operations/cloning/cloning.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/process_settings.h>
#include <kodb/symbols/tables/symbol_table.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/entity_lists/space.h"
#include "database/core/database_imp.h"
#include "foundation/basics/held_exception.h"
#include "operations/cloning/clone_objects.h"
#include "operations/cloning/clone_session.h"
#include "operations/cloning/fixed_objects.h"
#include "operations/cloning/id_mapping_imp.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Thread rule: each thread's own, set around the wblock that runs on it.
thread_local bool gNamedWblock = false;

// A failed close inside the clone core breaks the object model.
void closeOrDie(KoDbObject* object)
{
    const Tarn::ErrorStatus status = object->close();
    if (status != Tarn::eOk)
        KODB_FATAL(status);
}

// The named-clone state of a map, kept over a nested call of the core.
struct NamedCloneState
{
    explicit NamedCloneState(KoDbImpIdMapping& map)
        : map(map), named(map.namedClone), unique(map.uniqueName), hasName(map.hasNamedCloneName),
          name(map.namedCloneName), id(map.namedCloneId)
    {
        map.namedClone = false;
        map.uniqueName = false;
        map.hasNamedCloneName = false;
        map.namedCloneName.clear();
        map.namedCloneId.setNull();
        ++map.depth;
    }
    ~NamedCloneState()
    {
        map.namedClone = named;
        map.uniqueName = unique;
        map.hasNamedCloneName = hasName;
        map.namedCloneName = name;
        map.namedCloneId = id;
        --map.depth;
    }
    NamedCloneState(const NamedCloneState&) = delete;
    NamedCloneState& operator=(const NamedCloneState&) = delete;

    KoDbImpIdMapping& map;
    bool named;
    bool unique;
    bool hasName;
    std::u16string name;
    KoDbObjectId id;
};

// The first entity of a block that defines an attribute makes the block say so.
void noteAttributeDefinitions(KoDbBlockTableRecord& block)
{
    KoDbBlockTableRecordIterator* iterator = nullptr;
    if (block.newIterator(iterator) != Tarn::eOk || !iterator)
        return;
    for (; !iterator->done(); iterator->step()) {
        KoDbEntity* entity = nullptr;
        if (iterator->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
            continue;
        const bool isDefinition = kodb::space::isAttributeDefinitionEntity(entity);
        (void)entity->close();
        if (isDefinition) {
            static_cast<KoDbImpBlockTableRecord*>(block.imp())->setHasAttributeDefinitions(true);
            break;
        }
    }
    delete iterator;
}

} // namespace

bool kodbNamedWblockInProgress()
{
    return gNamedWblock;
}

namespace kodb::cloning {

namespace {

// Whether a clone under a name that must not change can go into its owner: a block table or, for a layout, a
// dictionary, neither of which holds the name yet.
Tarn::ErrorStatus checkNamedCloneOwner(KoDbSymbolTable* ownerTable, KoDbDictionary* ownerDictionary,
                                       const char16_t* name, KoDbObjectId objectId)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    if (ownerTable) {
        if (!KoDbBlockTable::cast(ownerTable))
            status = Tarn::eInvalidInput;
        else if (ownerTable->has(name))
            status = Tarn::eDuplicateRecordName;
    } else if (ownerDictionary) {
        if (ownerDictionary->has(name))
            status = Tarn::eDuplicateRecordName;
        else if (!objectId.isValid() || !objectId.objectClass()->isDerivedFrom(KoDbLayout::desc()))
            status = Tarn::eWrongObjectType;
    } else {
        status = Tarn::eWrongObjectType;
    }
    return status;
}

// Begins a clone into the destination with the rule, or joins the one that the map runs already, which must have
// the same destination and rule.
Tarn::ErrorStatus startOrJoinClone(KoDbImpDatabase& here, KoDbIdMapping& idMap, KoDbDatabase* destination,
                                   KoDb::DuplicateRecordCloning drc, bool deep)
{
    KoDbImpIdMapping& map = *idMap.imp();
    if (!map.inUse) {
        const bool allowed = deep ? drc == KoDb::kDupNotApplicable
                                  : (drc == KoDb::kDupIgnore || drc == KoDb::kDupReplace ||
                                     drc == KoDb::kDupMangleName || drc == KoDb::kDupUnmangleName);
        if (!allowed)
            return Tarn::eInvalidInput;
        map.rule = drc;
        return here.beginDeepClone(idMap, deep ? KoDb::kCloneObjects : KoDb::kCloneWblockObjects, nullptr, destination);
    }
    KoDbDatabase* running = nullptr;
    Tarn::ErrorStatus status = idMap.destDb(running);
    if (status == Tarn::eOk && running != destination)
        status = Tarn::eWrongDatabase;
    if (status == Tarn::eOk && map.rule != drc)
        status = Tarn::eInvalidInput;
    return status;
}

// Wblock-clones one object of another database. The insertion rule joins the source's markers to the
// destination's or vetoes them; the first object of each source maps that source's fixed objects and tells the
// reactors that its objects come.
Tarn::ErrorStatus wblockCloneFromSource(KoDbObject& object, KoDbObject* owner, KoDbIdMapping& idMap,
                                        KoDbDatabase* destination, std::vector<KoDbDatabase*>& metSources,
                                        KoDbObject*& clone)
{
    KoDbDatabase* source = object.database();
    if (source == destination)
        return Tarn::eWrongDatabase;
    Tarn::ErrorStatus status = Tarn::eOk;
    KoDbImpDatabase* from = KoDbImpDatabase::of(source);
    KoDbImpDatabase* to = KoDbImpDatabase::of(destination);
    if (kodbGetInsertionRule() == 0)
        kodbiMergeMarkerFlags(*destination, *source);
    else if (kodbGetInsertionRule() == 1 && (from->markerFlags() & ~to->markerFlags()) != 0)
        status = Tarn::eVetoed;
    if (status == Tarn::eOk && std::find(metSources.begin(), metSources.end(), source) == metSources.end()) {
        metSources.push_back(source);
        if (!idMap.imp()->find(from->modelSpaceId())) {
            status = kodbiMapFixedObjects(*from, idMap, owner, &object);
            if (status == Tarn::eOk)
                if (KoDbEventImp* events = KoDbEventImp::koDbEventObj())
                    events->sendBeginWblockObjects(source, idMap);
        }
    }
    if (status == Tarn::eOk)
        status = object.wblockClone(owner, clone, idMap, true);
    return status;
}

// Puts a clone that came out without an owner into the owner of the clone: a block appends it as an entity; a
// dictionary (null where the clone's end names the entry) takes a layout under its layout name and any other
// object under an anonymous entry, as the dictionary refuses an empty name.
Tarn::ErrorStatus adoptClone(KoDbObject& clone, KoDbBlockTableRecord* ownerBlock, KoDbDictionary* ownerDictionary)
{
    if (ownerBlock) {
        auto* entity = KoDbEntity::cast(&clone);
        return entity ? ownerBlock->appendKoDbEntity(entity) : Tarn::eIllegalEntityType;
    }
    if (!ownerDictionary)
        return Tarn::eOk;
    const auto* layout = KoDbLayout::cast(&clone);
    const char16_t* key = layout && layout->getLayoutName() ? layout->getLayoutName() : u"*";
    KoDbObjectId added;
    return ownerDictionary->setAt(key, &clone, added);
}

// Clones each object in turn under the owner, which the caller holds open for write, until one fails or a host's
// exception is held. Every object that this opens is closed again, also when an exception passes.
Tarn::ErrorStatus cloneEach(const KoArray<KoDbObjectId>& objectIds, KoDbObject* owner, KoDbBlockTableRecord* ownerBlock,
                            KoDbDictionary* ownerDictionary, KoDbIdMapping& idMap, KoDbDatabase* destination, bool deep,
                            const kodb::HeldForOperation& held)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    std::vector<KoDbDatabase*> metSources;
    for (int index = 0; index < objectIds.length() && status == Tarn::eOk && !held.holds(); ++index) {
        KoDbObjectPointer<KoDbObject> object(objectIds[index], KoDb::kForRead);
        status = object.status();
        if (status != Tarn::eOk)
            break;
        KoDbObject* made = nullptr;
        KoDbDatabase* source = object->database();
        if (deep) {
            status = source == destination ? object->deepClone(owner, made, idMap, true) : Tarn::eWrongDatabase;
        } else {
            status = wblockCloneFromSource(*object, owner, idMap, destination, metSources, made);
        }
        // The clone is held from here: an insert may hand out the object itself, which is then held once.
        KoDbObjectPointer<KoDbObject> clone;
        if (made && made != object.object())
            (void)clone.acquire(made);
        const KoDbObjectId objectId = object->objectId();
        // An entry of the source's named-objects dictionary cloned into the destination's is named by the rule
        // when the clone ends.
        const bool namedByTheEnd = !deep && ownerDictionary && source &&
                                   object->ownerId() == KoDbImpDatabase::of(source)->namedObjectsDictionaryId() &&
                                   ownerDictionary->objectId() == destination->namedObjectsDictionaryId();
        const KoDbObjectId sourceModelSpace = source ? KoDbImpDatabase::of(source)->modelSpaceId() : KoDbObjectId();
        // Only a clone of the source's model space takes its base point.
        const bool ofModelSpace = objectId == sourceModelSpace;
        const KoGePoint3d base = source && ofModelSpace ? source->insbase() : KoGePoint3d();
        KoDbObject* closed = nullptr;
        (void)object.release(closed);
        closeOrDie(closed);
        if (status != Tarn::eOk || !clone)
            continue;
        if (clone->ownerId().isNull())
            status = adoptClone(*clone, ownerBlock, namedByTheEnd ? nullptr : ownerDictionary);
        if (status == Tarn::eOk && ofModelSpace)
            if (auto* block = KoDbBlockTableRecord::cast(clone.object())) {
                noteAttributeDefinitions(*block);
                status = block->setOrigin(base);
            }
    }
    return status;
}

Tarn::ErrorStatus cloneObjectsHolding(KoDbDatabase& database, const KoArray<KoDbObjectId>& objectIds,
                                      KoDbObjectId ownerId, const char16_t* name, std::int32_t uniqueName,
                                      KoDbIdMapping& idMap, KoDb::DuplicateRecordCloning drc, bool deep,
                                      bool deferXlation, const kodb::HeldForOperation& held)
{
    KoDbImpDatabase& here = *KoDbImpDatabase::of(&database);
    KoDbImpIdMapping& map = *idMap.imp();
    if (name) {
        if (deep || (uniqueName != 0 && uniqueName != 1) || objectIds.length() != 1)
            return Tarn::eInvalidInput;
    } else if (uniqueName != 0) {
        return Tarn::eInvalidInput;
    }

    KoDbObject* owner = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(owner, ownerId, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    auto* ownerBlock = KoDbBlockTableRecord::cast(owner);
    auto* ownerDictionary = KoDbDictionary::cast(owner);
    auto* ownerTable = KoDbSymbolTable::cast(owner);
    if (!ownerBlock && !ownerDictionary && !(ownerTable && !deep)) {
        closeOrDie(owner);
        return Tarn::eInvalidOwnerObject;
    }

    NamedCloneState kept(map);
    if (name) {
        if (uniqueName == 0) {
            status = checkNamedCloneOwner(ownerTable, ownerDictionary, name, objectIds[0]);
            if (status != Tarn::eOk) {
                closeOrDie(owner);
                return status;
            }
        }
        map.namedClone = true;
        map.hasNamedCloneName = true;
        map.namedCloneName = name;
        map.uniqueName = uniqueName == 1;
        map.namedCloneId = objectIds[0];
    }

    KoDbDatabase* destination = owner->database();
    const bool joining = map.inUse;
    try {
        status = startOrJoinClone(here, idMap, destination, drc, deep);
    } catch (...) {
        closeOrDie(owner);
        throw;
    }
    if (status != Tarn::eOk) {
        closeOrDie(owner);
        if (joining)
            here.abortDeepClone(idMap);
        return status;
    }

    // An exception on the way (a failed allocation) takes the clone back as a failure would, once every object
    // of this loop is closed, and then goes on.
    try {
        status = cloneEach(objectIds, owner, ownerBlock, ownerDictionary, idMap, destination, deep, held);
    } catch (...) {
        closeOrDie(owner);
        here.abortDeepClone(idMap);
        throw;
    }
    closeOrDie(owner);
    if (status == Tarn::eOk && held.holds())
        status = Tarn::eVetoed;
    if (status == Tarn::eOk) {
        if (!deferXlation)
            status = here.endDeepClone(idMap, true);
        // The clone stands; what its end could not complete is this operation's answer.
        if (status == Tarn::eOk && !deferXlation)
            status = takeDrcReplaceFailure(idMap);
    } else {
        here.abortDeepClone(idMap);
    }
    return status;
}

} // namespace

Tarn::ErrorStatus cloneObjects(KoDbDatabase& database, const KoArray<KoDbObjectId>& objectIds, KoDbObjectId ownerId,
                               const char16_t* name, std::int32_t uniqueName, KoDbIdMapping& idMap,
                               KoDb::DuplicateRecordCloning drc, bool deep, bool deferXlation)
{
    // An exception of the host's while the objects are cloned takes the clone back, as a failure would; it goes on
    // once both drawings are as they were.
    kodb::HeldForOperation held;
    const Tarn::ErrorStatus status =
        cloneObjectsHolding(database, objectIds, ownerId, name, uniqueName, idMap, drc, deep, deferXlation, held);
    held.rethrow();
    return status;
}

} // namespace kodb::cloning

Tarn::ErrorStatus KoDbDatabase::deepCloneObjects(const KoArray<KoDbObjectId>& objectIds, const KoDbObjectId& owner,
                                                 KoDbIdMapping& idMap, bool deferXlation)
{
    return kodb::cloning::cloneObjects(*this, objectIds, owner, nullptr, 0, idMap, KoDb::kDupNotApplicable, true,
                                       deferXlation);
}

Tarn::ErrorStatus KoDbDatabase::wblockCloneObjects(const KoArray<KoDbObjectId>& objectIds, const KoDbObjectId& owner,
                                                   KoDbIdMapping& idMap, KoDb::DuplicateRecordCloning drc,
                                                   bool deferXlation)
{
    // The clone begins on the database that holds the objects.
    KoDbDatabase* holder = this;
    if (objectIds.length() > 0 && objectIds[0].database())
        holder = objectIds[0].database();
    const Tarn::ErrorStatus status =
        kodb::cloning::cloneObjects(*holder, objectIds, owner, nullptr, 0, idMap, drc, false, deferXlation);
    // The host hears of objects that arrived in the drawing it works on.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (status == Tarn::eOk && host && owner.database() && owner.database() == host->workingDatabase())
        host->objectsArrived(owner.database());
    return status;
}

Tarn::ErrorStatus kodbWblockCloneNamedObject(KoDbDatabase* sourceDb, KoDbObjectId objectId, KoDbObjectId owner,
                                             const char16_t* name, std::int32_t uniqueName, KoDbIdMapping& idMap,
                                             KoDb::DuplicateRecordCloning drc, bool deferXlation)
{
    if (!sourceDb)
        return Tarn::eNoDatabase;
    KoArray<KoDbObjectId> ids;
    ids.append(objectId);
    // Set for as long as the clone runs, whichever way it ends.
    struct NamedWblock
    {
        bool previous = std::exchange(gNamedWblock, true);
        NamedWblock() = default;
        NamedWblock(const NamedWblock&) = delete;
        NamedWblock& operator=(const NamedWblock&) = delete;
        ~NamedWblock() { gNamedWblock = previous; }
    } named;
    return kodb::cloning::cloneObjects(*sourceDb, ids, owner, name, uniqueName, idMap, drc, false, deferXlation);
}
