#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/groups/group.h>
#include <kodb/objects/groups/group_records.h>
#include <kodb/runtime/host/host_services.h>

#include <algorithm>
#include <vector>

namespace {

// Handles of the old group that a member's extended data names become those of the new one.
void translateHandles(KoDbObjectId member, KoDbObjectId oldGroup, KoDbObjectId newGroup)
{
    KoDbObjectPointer<KoDbObject> object(member, KoDb::kForWrite);
    if (object.status() != Tarn::eOk)
        return;
    resbufPointer chain(object->xData());
    bool changed = false;
    char16_t replacement[24] = {};
    newGroup.handle().getIntoAsciiBuffer(replacement);
    for (resbuf* item = chain.get(); item; item = item->rbnext) {
        if (item->restype != 1005 || !item->resval.rstring)
            continue;
        if (KoDbHandle(item->resval.rstring) != oldGroup.handle())
            continue;
        if (koutUpdString(replacement, item->resval.rstring) == Tarn::eOk)
            changed = true;
    }
    if (changed)
        (void)object->setXData(chain.get());
}

// The clones of the group's visible members; empty when one of them was not cloned.
std::vector<KoDbObjectId> clonedMembers(const KoDbGroup& group, const KoDbIdMapping& mapping)
{
    KoArray<KoDbObjectId> members;
    (void)group.allEntityIds(members);
    std::vector<KoDbObjectId> clones;
    for (int at = 0; at < members.length(); ++at) {
        KoDbIdPair pair(members[at], KoDbObjectId::kNull, false, false, false);
        if (!mapping.compute(pair) || !pair.isCloned())
            return {};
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
    if (clones.empty())
        return;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
    if (!working)
        working = sourceId.database();
    KoDbDictionary* groups = nullptr;
    Tarn::ErrorStatus status = working->getGroupDictionary(groups, KoDb::kForWrite);
    if (status != Tarn::eOk)
        KODB_FATAL(status);
    auto* copy = new KoDbGroup;
    KoDbObjectId copyId;
    status = groups->setAt(u"*", copy, copyId);
    (void)groups->close();
    if (status != Tarn::eOk) {
        delete copy;
        KODB_FATAL(status);
    }
    for (const KoDbObjectId clone : clones)
        (void)copy->append(clone);
    (void)copy->setAnonymous();
    if (translateExtendedData) {
        KoArray<KoDbObjectId> members;
        (void)source->allEntityIds(members);
        for (int at = 0; at < members.length(); ++at)
            translateHandles(members[at], sourceId, copyId);
    }
    resbufPointer xdata(source->xData());
    if (xdata.get())
        (void)copy->setXData(xdata.get());
    (void)copy->close();
}

} // namespace

void group_copy(const KoDbIdMapping& mapping, bool translateExtendedData)
{
    std::vector<KoDbObjectId> handled;
    KoDbIdMappingIter pairs(mapping);
    for (pairs.start(); !pairs.done(); pairs.next()) {
        KoDbIdPair pair;
        if (!pairs.getMap(pair) || !pair.isCloned())
            continue;
        KoArray<KoDbObjectId> groupIds;
        {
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
