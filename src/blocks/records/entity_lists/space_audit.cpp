// The audits of entity lists: an entity must stand in the list of the owner it names, and a complex entity's list
// must hold readable sub-entities of its kind and end in a sequence end.

#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/strings/ko_string.h>

#include "blocks/records/entity_lists/complex_header.h"
#include "blocks/records/entity_lists/space.h"
#include "blocks/records/entity_lists/space_iterator.h"
#include "database/audit/audit_info_imp.h"

#include <string>
#include <vector>

namespace {

bool isMarker(const KoDbEntity& entity)
{
    return entity.isKindOf(KoDbBlockBegin::desc()) || entity.isKindOf(KoDbBlockEnd::desc()) ||
           entity.isKindOf(KoDbSequenceEnd::desc());
}

bool isSubObject(const KoDbEntity& entity)
{
    using namespace kodb::space;
    return isVertexEntity(&entity) || isFaceRecordEntity(&entity) || isAttributeEntity(&entity);
}

// The space that a stub stands in, when it stands in one.
KoDbSpace* spaceHolding(const KoDbStub* stub)
{
    void** slot = kodb::space::slotOf(stub);
    if (!slot || *slot != stub)
        return nullptr;
    return KoDbSpaceChunk::of(slot, stub->hasFlag(KoDbStub::kSmallListPage))->space;
}

bool isExternalBlock(const KoDbObject* object)
{
    const auto* block = KoDbBlockTableRecord::cast(object);
    return block && block->isFromExternalReference();
}

// Puts the entity into the owner's list in handle order: after the last entry whose handle is smaller, walking
// from the end; at the front when every entry's handle is larger. An entry that is the entity already stays, and
// its stub, which had lost the link to that slot, is linked to it again.
void placeByHandle(KoDbSpace& space, KoDbEntity& entity)
{
    KoDbStub* own = entity.objectId().stub();
    const KoDbHandle handle = entity.objectId().handle();
    std::vector<KoDbSpaceChunk*> chunks;
    for (KoDbSpaceChunk* chunk = space.firstChunk(); chunk; chunk = chunk->next)
        chunks.push_back(chunk);
    for (auto at = chunks.rbegin(); at != chunks.rend(); ++at) {
        KoDbSpaceChunk* chunk = *at;
        for (int index = chunk->lastUsed; index >= 0; --index) {
            auto* stub = static_cast<KoDbStub*>(chunk->slot(index));
            if (!stub || (kodb::space::effectiveFlags(stub) & KoDbStub::kLeftOnDisk) != 0)
                continue;
            if (stub == own) {
                kodb::space::linkStub(own, &chunk->slot(index), chunk->isSmall());
                return;
            }
            if (KoDbObjectId(stub).handle() < handle) {
                (void)space.insertEntityAfter(stub, &entity, false);
                return;
            }
        }
    }
    (void)space.insertEntityAfter(nullptr, &entity, false);
}

} // namespace

namespace kodb::space {

std::int32_t auditEntityOwnership(KoDbEntity& entity, KoDbAuditInfo& info)
{
    if (isMarker(entity))
        return 0;
    const bool subObject = isSubObject(entity);
    KoRxClass* ownerClass = subObject ? KoDbEntity::desc() : KoDbBlockTableRecord::desc();
    KoDbStub* stub = entity.objectId().stub();
    const KoDbObjectId recorded = entity.ownerId();
    KoDbObjectId settled;
    if (!stub || info.fetchObject(recorded, settled, ownerClass, true, false, true) != Tarn::eOk || !settled.isValid())
        return 0;
    KoDbSpace* standing = spaceHolding(stub);
    KoDbObject* settledOwner = nullptr;
    if (settled.stub()->getObject(settledOwner) != Tarn::eOk)
        settledOwner = nullptr;
    // An owner of another kind than a block (than an entity, for a sub-entity) holds no entities: the one whose
    // list holds the entity owns it. Taken as it stands, the fix would take the entity out of that list and leave
    // it in none.
    if (settledOwner && !settledOwner->isKindOf(ownerClass) && standing && standing->getHeaderStub()) {
        settled = KoDbObjectId(standing->getHeaderStub());
        if (settled.stub()->getObject(settledOwner) != Tarn::eOk)
            settledOwner = nullptr;
    }
    KoDbSpace* ownerSpace = settledOwner ? ownedSpaceOf(settledOwner) : nullptr;
    if (settled == recorded && standing && ownerSpace && standing == ownerSpace->holder())
        return 0;

    std::u16string placedIn;
    if (info.fixErrors()) {
        entity.assertWriteEnabled();
        if (standing && (!ownerSpace || standing != ownerSpace->holder())) {
            // A drawing lent by an external reference keeps its entities where they are.
            KoDbObject* standingOwner = nullptr;
            KoDbStub* header = standing->getHeaderStub();
            if (header && header->getObject(standingOwner) == Tarn::eOk && !subObject && isExternalBlock(standingOwner))
                return 0;
            (void)standing->remove(stub, false);
        }
        (void)entity.setOwnerId(settled);
        if (!settled.isNull()) {
            KoDbObjectPointer<KoDbObject> owner(settled, KoDb::kForWrite);
            if (owner.status() == Tarn::eOk) {
                if (!subObject && isExternalBlock(owner.object()))
                    return 0;
                const char16_t* name = nullptr;
                if (const auto* block = KoDbBlockTableRecord::cast(owner.object());
                    block && block->getName(name) == Tarn::eOk && name)
                    placedIn = name;
                if (KoDbSpace* space = ownedSpaceOf(owner.object()))
                    placeByHandle(*space, entity);
            }
            if (placedIn.empty()) {
                char16_t handle[KoDbHandle::kTextCapacity] = u"0";
                settled.handle().getIntoAsciiBuffer(handle);
                placedIn = handle;
            }
        }
    }
    // An entity that names its owner rightly but stood in no list is put back without a report; one that stood in
    // the list of another owner is reported as such.
    const bool inOtherList = standing != nullptr;
    if (settled == recorded && !inOtherList)
        return 0;
    const char16_t* validation =
        settled != recorded ? (recorded.isNull() ? u"Null Owner" : u"Wrong Owner") : u"Not In Owner's Space";
    KoString placed;
    if (info.fixErrors())
        placed.format(u"Placed in %s", placedIn.c_str());
    info.printError(&entity, u"", validation, info.fixErrors() ? placed.kwszPtr() : u"");
    return 1;
}

} // namespace kodb::space

namespace {

enum class SubEntityFault { kUnreadable, kWrongClass };

struct SubEntityFinding
{
    KoDbStub* stub;
    SubEntityFault fault;
};

std::u16string handleText(KoDbObjectId id)
{
    char16_t text[KoDbHandle::kTextCapacity] = u"0";
    id.handle().getIntoAsciiBuffer(text);
    return text;
}

} // namespace

namespace kodb {

Tarn::ErrorStatus auditSubEntities(KoDbImpComplexHeader& header, KoDbEntity& entity, KoDbAuditInfo* info,
                                   Tarn::ErrorStatus base)
{
    if (!info || !entity.database() || info->auditPass() != KoDbAuditInfo::PASS2)
        return base;
    KoDbSpace& list = header.subEntities();
    list.compact();
    // The findings are gathered first: taking an entry out would move the walk.
    std::vector<SubEntityFinding> findings;
    KoDbSpaceIterator walk;
    if (walk.setSpace(&list, false, false, space::kSkipErasedMask) == Tarn::eOk)
        for (KoDbStub* stub = walk.getStub(); stub; stub = walk.nextStub(false, true, space::kSkipErasedMask)) {
            KoDbObject* object = nullptr;
            if (stub->getObject(object) != Tarn::eOk || !object || object->ownerId() != entity.objectId())
                findings.push_back({stub, SubEntityFault::kUnreadable});
            else if (!header.isValidSubEntity(object))
                findings.push_back({stub, SubEntityFault::kWrongClass});
        }
    std::int32_t unfixed = 0;
    for (const SubEntityFinding& finding : findings) {
        info->errorsFound(1);
        const KoDbObjectId id(finding.stub);
        bool removed = false;
        if (info->fixErrors()) {
            entity.assertWriteEnabled();
            removed = header.removeSubEntityId(id) == Tarn::eOk;
        }
        if (removed) {
            info->errorsFixed(1);
            if (finding.fault == SubEntityFault::kWrongClass) {
                finding.stub->setErased(true);
                ++KoDbImpAuditInfo::coreInfo(info)->numErased;
            }
        } else {
            ++unfixed;
        }
        const char16_t* outcome = !info->fixErrors() ? u"" : removed ? u"removed" : u"not removed";
        info->printError(
            &entity, handleText(id).c_str(),
            finding.fault == SubEntityFault::kUnreadable ? u"unreadable subobject" : u"wrong subobject class", outcome);
    }
    if (base != Tarn::eOk)
        return base;
    if (findings.empty())
        return Tarn::eOk;
    return unfixed > 0 ? Tarn::eLeftErrorsUnfixed : Tarn::eFixedAllErrors;
}

Tarn::ErrorStatus auditSequenceEnd(KoDbImpComplexHeader& header, KoDbEntity& entity, KoDbAuditInfo& info,
                                   std::int64_t minimum)
{
    std::int64_t live = 0;
    KoDbSpaceIterator walk;
    if (live < minimum && walk.setSpace(&header.subEntities(), false, false, space::kSkipErasedMask) == Tarn::eOk)
        for (KoDbStub* stub = walk.getStub(); stub && live < minimum;
             stub = walk.nextStub(false, true, space::kSkipErasedMask))
            live += KoDbObjectId(stub).isValid() && !stub->isErased() ? 1 : 0;
    if (live < minimum) {
        info.errorsFound(1);
        return Tarn::eUnrecoverableErrors;
    }
    const KoDbObjectId end = header.sequenceEndId();
    if (end.isNull())
        return Tarn::eOk;
    if (end.isValid() && !end.isErased()) {
        KoDbObject* object = nullptr;
        if (end.stub()->getObject(object) == Tarn::eOk && object && object->isKindOf(KoDbSequenceEnd::desc()))
            return Tarn::eOk;
    }
    info.errorsFound(1);
    bool replaced = false;
    if (info.fixErrors()) {
        entity.assertWriteEnabled();
        header.setSequenceEndId(KoDbObjectId::kNull);
        KoDbSequenceEnd* made = nullptr;
        if (header.openSequenceEnd(made, KoDb::kForRead) == Tarn::eOk) {
            (void)made->close();
            info.errorsFixed(1);
            replaced = true;
        }
    }
    info.printError(&entity, u"", u"Sequence End Null or invalid;", replaced ? u"Replaced" : u"Not fixed");
    return replaced ? Tarn::eFixedAllErrors : Tarn::eLeftErrorsUnfixed;
}

} // namespace kodb
