/*
 * Carries groups along when their members are cloned, by two separate routes. group_copy walks a
 * filled id mapping, collects the groups of each cloned entity and passes each group once to
 * copyGroup, which builds an anonymous group from the clones. If asked, it then has
 * GroupInt::xlateXdataHandles redirect the clones' extended data from the old group to the copy,
 * with handasc spelling the new handle. KoDbGroup::wblockClone serves xref bind and insert
 * instead, cloning the group object itself into a group dictionary.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/groups/group.h>
#include <kodb/objects/groups/group_records.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "objects/dictionaries/dictionary_clone.h"

#include <algorithm>
#include <vector>

namespace {

// The clones of the group's visible members; empty when one of them was not cloned.
std::vector<KoDbObjectId> clonedMembers(const KoDbGroup& group, const KoDbIdMapping& mapping)
{
    KoArray<KoDbObjectId> members;
    (void)group.allEntityIds(members);
    std::vector<KoDbObjectId> clones;
    for (int at = 0; at < members.length(); ++at) {
        KoDbIdPair pair(members[at], KoDbObjectId::kNull, false, false, false);
        // One member without a clone rejects the whole group: if A and B were cloned but C was
        // not, the result is empty rather than A and B.
        if (!mapping.compute(pair) || !pair.isCloned())
            return {};
        // A clone that has since been erased is merely left out, so the copy can have fewer
        // members than its source.
        if (!pair.value().isNull() && !pair.value().isErased())
            clones.push_back(pair.value());
    }
    return clones;
}

void copyGroup(KoDbObjectId sourceId, const KoDbIdMapping& mapping, bool translateExtendedData)
{
    KoDbObjectPointer<KoDbGroup> source(sourceId, KoDb::kForRead);
    if (source.status() != Tarn::eOk || !source->isSelectable())
        return;
    const std::vector<KoDbObjectId> clones = clonedMembers(*source.object(), mapping);
    // Covers a rejected group as well as one whose clones are all gone, so no empty group is
    // created.
    if (clones.empty())
        return;
    // The copy joins the database that the clones were made in.
    KoDbDatabase* destination = nullptr;
    // Falls back to the host's working database, then to the source group's own.
    if (mapping.destDb(destination) != Tarn::eOk || !destination) {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        destination = host ? host->workingDatabase() : nullptr;
    }
    if (!destination)
        destination = sourceId.database();
    KoDbDictionary* groups = nullptr;
    Tarn::ErrorStatus status = destination->getGroupDictionary(groups, KoDb::kForWrite);
    if (status != Tarn::eOk)
        KODB_FATAL(status);
    auto* copy = new KoDbGroup;
    KoDbObjectId copyId;
    status = groups->setAt(u"*", copy, copyId);
    (void)groups->close();
    if (status != Tarn::eOk) {
        // The dictionary did not take the new group, so it still belongs to this function.
        delete copy;
        KODB_FATAL(status);
    }
    for (const KoDbObjectId clone : clones)
        (void)copy->append(clone);
    (void)copy->setAnonymous();
    // The clones, not the originals, are told of the copy.
    if (translateExtendedData)
        for (const KoDbObjectId clone : clones)
            GroupInt::xlateXdataHandles(clone, sourceId, copyId);
    resbufPointer xdata(source->xData());
    if (xdata.get())
        (void)copy->setXData(xdata.get());
    (void)copy->close();
}

void notifyInternalServices()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr)
        internal->groupMembersChanging();
}

} // namespace

// Writes eight bytes, most significant first, as hex without leading zeros. text needs room for 17
// characters: 16 digits and the terminator.
void handasc(const std::uint8_t* handleBytes, char16_t* text)
{
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    int first = 0;
    // Stops at the last byte even if it is zero, so a zero handle gives "0" and not an empty
    // string.
    while (first < 7 && handleBytes[first] == 0)
        ++first;
    char16_t* out = text;
    for (int at = first; at < 8; ++at) {
        const std::uint8_t byte = handleBytes[at];
        // Only the first byte written may drop its high digit: bytes ending in 01 2F after zeros
        // give "12F".
        if (at != first || (byte >> 4) != 0)
            *out++ = kDigits[byte >> 4];
        *out++ = kDigits[byte & 0x0F];
    }
    *out = u'\0';
}

void GroupInt::xlateXdataHandles(KoDbObjectId entityId, KoDbObjectId oldId, KoDbObjectId newId)
{
    notifyInternalServices();
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus status = kodbForceOpenObjectOnLockedLayer(object, entityId, KoDb::kForWrite);
    if (status != Tarn::eOk)
        KODB_FATAL(status);
    resbufPointer chain(object->xData());
    std::uint8_t bytes[8] = {};
    newId.handle().copyToOldType(bytes);
    char16_t replacement[17] = {};
    handasc(bytes, replacement);
    bool changed = false;
    for (resbuf* item = chain.get(); item; item = item->rbnext) {
        if (item->restype != kodb::ztx::kXDataHandle || !item->resval.rstring)
            continue;
        // Compares handle values, not their spelling. With old group 2A and copy 5F, an item
        // holding 2A becomes 5F, and other handles stay as they are.
        if (KoDbHandle(item->resval.rstring) != oldId.handle())
            continue;
        if (koutUpdString(replacement, item->resval.rstring) == Tarn::eOk)
            changed = true;
    }
    // The edits were made in the chain, so they are set on the object, and only if some item
    // changed.
    if (changed)
        (void)object->setXData(chain.get());
    (void)object->close();
}

void group_copy(const KoDbIdMapping& mapping, bool translateExtendedData)
{
    notifyInternalServices();
    // A group turns up once for each cloned member. It is listed before copyGroup runs, so a group
    // that copyGroup turns down is not tried again either.
    std::vector<KoDbObjectId> handled;
    KoDbIdMappingIter pairs(mapping);
    for (pairs.start(); !pairs.done(); pairs.next()) {
        KoDbIdPair pair;
        if (!pairs.getMap(pair) || !pair.isCloned())
            continue;
        KoArray<KoDbObjectId> groupIds;
        {
            // The inner block ends the entity pointer's life before copyGroup opens objects of its
            // own.
            KoDbObjectPointer<KoDbEntity> entity(pair.key(), KoDb::kForRead);
            if (entity.status() != Tarn::eOk)
                continue;
            (void)entityToGroups(entity.object(), groupIds, translateExtendedData);
        }
        for (int at = 0; at < groupIds.length(); ++at) {
            const KoDbObjectId groupId = groupIds[at];
            if (std::find(handled.begin(), handled.end(), groupId) != handled.end())
                continue;
            handled.push_back(groupId);
            copyGroup(groupId, mapping, translateExtendedData);
        }
    }
}

// Success does not imply a clone: where the group is left out, the result is eOk with clone null.
Tarn::ErrorStatus KoDbGroup::wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                         bool isPrimary) const
{
    const KoDb::DeepCloneType context = idMap.deepCloneContext();
    if (context != KoDb::kCloneXrefBind && context != KoDb::kCloneXrefInsert)
        return KoDbObject::wblockClone(owner, clone, idMap, isPrimary);
    // A bound reference takes a group only once all its visible members came with it, and under a key of its own.
    clone = nullptr;
    KoDbIdPair done(objectId(), KoDbObjectId(), false, false, false);
    // A group already mapped to an object is not cloned twice.
    if ((idMap.compute(done) && !done.value().isNull()) || idMap.duplicateRecordCloning() == KoDb::kDupUnmangleName)
        return Tarn::eOk;
    KoArray<KoDbObjectId> members;
    (void)allEntityIds(members);
    for (int at = 0; at < members.length(); ++at) {
        KoDbIdPair member(members[at], KoDbObjectId(), false, false, false);
        // A single member absent from the mapping leaves the group out.
        if (!idMap.compute(member))
            return Tarn::eOk;
    }
    KoDbObjectPointer<KoDbDictionary> opened;
    KoDbDictionary* destination = nullptr;
    if (const Tarn::ErrorStatus status =
            kodb::openCloneDictionary(owner, &KoDbDatabase::groupDictionaryId, *this, idMap, opened, destination);
        status != Tarn::eOk)
        return status;
    return kodb::cloneIntoDictionary(*this, *destination, u"*", clone, idMap, isPrimary);
}
