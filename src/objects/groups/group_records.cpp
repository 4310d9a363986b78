#include <kodb/objects/groups/group_records.h>

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/lists.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/groups/group.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/host/host_services.h>

#include <string>
#include <vector>

#include "database/core/database_imp.h"
#include "database/entities/group_facts.h"

namespace {

/// The group dictionary of the host's working database: the header's, else the named-objects dictionary's entry.
KoDbObjectId workingGroupDictionary()
{
    KoDbHostApplicationServices* services = kodbHostApplicationServices();
    KoDbDatabase* database = services ? services->workingDatabase() : nullptr;
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    if (!imp)
        return KoDbObjectId::kNull;
    const KoDbObjectId recorded = imp->header().filedObject(KoDbHeader::FiledObject::kGroupDictionary);
    if (!recorded.isNull())
        return recorded;
    KoDbObjectPointer<KoDbDictionary> named(imp->namedObjectsDictionaryId(), KoDb::kForRead);
    KoDbObjectId id;
    if (named.status() == Tarn::eOk)
        (void)named->getAt(u"TARN_GROUP", id);
    return id;
}

} // namespace

Tarn::ErrorStatus getGroupAtName(const char16_t* name, gp_ent& record)
{
    if (!name || !*name)
        return Tarn::eInvalidKey;
    KoDbObjectPointer<KoDbDictionary> groups(workingGroupDictionary(), KoDb::kForRead);
    if (groups.status() != Tarn::eOk)
        return groups.status();
    KoDbObjectId id;
    const Tarn::ErrorStatus found = groups->getAt(name, id);
    if (found == Tarn::eOk) {
        KoDbObjectPointer<KoDbGroup> group(id, KoDb::kForRead);
        if (group.status() == Tarn::eOk)
            kodb::groupToRecord(*group.object(), record);
    }
    return found;
}

KoDbObjectId getGroupSymbolTableId()
{
    const KoDbObjectId id = workingGroupDictionary();
    KoDbObjectPointer<KoDbDictionary> groups(id, KoDb::kForRead);
    return groups.status() == Tarn::eOk ? id : KoDbObjectId::kNull;
}

Tarn::ErrorStatus putGroup(gp_ent& record, const char16_t* name, KoDbObjectId& id, KoDb::GroupOperType operation)
{
    id = record.groupId;
    KoDbObjectPointer<KoDbDictionary> groups(workingGroupDictionary(), KoDb::kForWrite);
    if (groups.status() != Tarn::eOk)
        return groups.status();
    KoDbObject* found = nullptr;
    Tarn::ErrorStatus status = groups->getAt(name, found, KoDb::kForWrite);
    KoDbGroup* group = KoDbGroup::cast(found);
    if (status == Tarn::eKeyNotFound) {
        group = new KoDbGroup;
        KoDbObjectId made;
        status = groups->setAt(name, group, made);
        if (status != Tarn::eOk) {
            delete group;
            return status;
        }
        record.groupId = made;
    } else if (status != Tarn::eOk) {
        return status;
    } else if (!group) {
        (void)found->close();
        return Tarn::eNotThatKindOfClass;
    }
    status = kodb::recordToGroup(*group, record, operation);
    const Tarn::ErrorStatus closed = group->close();
    id = record.groupId;
    return status != Tarn::eOk ? status : closed;
}

bool isItAGroupId(KoDbObjectId id)
{
    return id.isValid() && id.objectClass()->isDerivedFrom(KoDbGroup::desc());
}

Tarn::ErrorStatus entityToGroups(const KoDbObject* entity, KoArray<KoDbObjectId>& groupIds, bool includeNotAccessible)
{
    if (!entity)
        return Tarn::eNullObjectPointer;
    const KoArray<void*>* reactors = entity->reactors();
    for (int i = 0; reactors && i < reactors->length(); ++i) {
        const auto value = reinterpret_cast<std::uintptr_t>((*reactors)[i]);
        if ((value & 1u) == 0)
            continue;
        const KoDbObjectId id = KoDbObjectId::fromCheckedValue(value & ~std::uintptr_t{1});
        KoDbObject* object = nullptr;
        bool opened = false;
        if (accessKoDbObjectForRead(object, id, KoDbGroup::desc(), opened, true) != Tarn::eOk)
            continue;
        if (includeNotAccessible || !static_cast<KoDbGroup*>(object)->isNotAccessible())
            groupIds.append(id);
        if (opened)
            (void)object->close();
    }
    return Tarn::eOk;
}

int entityToGroups(KoDbObjectId entityId, lstdsc*& list, bool includeNotAccessible)
{
    list = nullptr;
    if (entityId.isNull())
        return -1;
    KoDbObjectPointer<KoDbObject> entity(entityId, KoDb::kForRead);
    if (entity.status() != Tarn::eOk)
        return -1;
    int result = -1;
    const KoArray<void*>* reactors = entity->reactors();
    for (int i = 0; reactors && i < reactors->length(); ++i) {
        const auto value = reinterpret_cast<std::uintptr_t>((*reactors)[i]);
        // Persistent reactors are ids with bit 0 set.
        if ((value & 1u) == 0)
            continue;
        const KoDbObjectId id = KoDbObjectId::fromCheckedValue(value & ~std::uintptr_t{1});
        if (!isItAGroupId(id))
            continue;
        result = 0;
        if (!list)
            newlst(&list, 8 * 8, 8 * 8);
        gp_ent record;
        if (getGroupAtObjectId(id, record) == Tarn::eOk && (includeNotAccessible || (record.flags & 2) == 0)) {
            const std::uint64_t raw = id.asValue();
            wrlst(&list, &raw, sizeof(raw));
        }
        frelst(&record.members);
    }
    if (list)
        rwdlst(&list);
    return result;
}

Tarn::ErrorStatus removeGroupReactor(KoDbObjectId groupId, const std::uint8_t handle[8])
{
    KoDbObjectPointer<KoDbDictionary> groups(workingGroupDictionary(), KoDb::kForRead);
    if (groups.status() != Tarn::eOk)
        return groups.status();
    KoDbObjectPointer<KoDbGroup> group(groupId, KoDb::kForWrite);
    if (group.status() == Tarn::eOk)
        (void)GroupInt::eraseMember(group, handle);
    return group.status();
}

namespace GroupInt {

Tarn::ErrorStatus eraseMember(KoDbGroup* group, const std::uint8_t handle[8])
{
    if (!group || !handle)
        return Tarn::eNullObjectPointer;
    KoDbHandle value;
    value.copyFromOldType(handle);
    KoDbDatabase* database = group->database();
    if (!database)
        return Tarn::eNoDatabase;
    KoDbObjectId id;
    if (const Tarn::ErrorStatus found = database->getKoDbObjectId(id, false, value); found != Tarn::eOk)
        return found;
    if (id.database() != database)
        return Tarn::eOk;
    KoDbObjectPointer<KoDbObject> entity(id, KoDb::kForWrite);
    if (entity.status() != Tarn::eOk)
        return entity.status();
    if (entity->hasPersistentReactor(group->objectId()))
        (void)entity->removePersistentReactor(group->objectId());
    return Tarn::eOk;
}

} // namespace GroupInt

Tarn::ErrorStatus renameGroup(const char16_t* oldName, const char16_t* newName)
{
    if (!oldName || !newName)
        return Tarn::eInvalidKey;
    if (newName[0] == u'*')
        return Tarn::eAnonymousEntry;
    KoDbObjectPointer<KoDbDictionary> groups(workingGroupDictionary(), KoDb::kForWrite);
    if (groups.status() != Tarn::eOk)
        return groups.status();
    KoDbObject* group = nullptr;
    if (const Tarn::ErrorStatus opened = groups->getAt(oldName, group, KoDb::kForWrite); opened != Tarn::eOk)
        return opened;
    const bool renamed = groups->setName(oldName, newName);
    (void)group->close();
    return renamed ? Tarn::eOk : Tarn::eKeyNotFound;
}

namespace kodb {

std::vector<std::u16string> listedGroupNames(const KoDbObject& object)
{
    std::vector<std::u16string> names;
    KoArray<KoDbObjectId> ids;
    (void)entityToGroups(&object, ids, false);
    for (const KoDbObjectId id : ids) {
        KoDbObject* group = nullptr;
        bool opened = false;
        if (accessKoDbObjectForRead(group, id, KoDbGroup::desc(), opened, true) != Tarn::eOk)
            continue;
        if (const char16_t* name = static_cast<KoDbGroup*>(group)->name())
            names.emplace_back(name);
        if (opened)
            (void)group->close();
    }
    return names;
}

} // namespace kodb
