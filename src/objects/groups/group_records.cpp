/*
 * Converts groups between their database objects and the old gp_ent record, and finds the groups
 * an object belongs to. Lookups by name start at the group dictionary of the host's working
 * database, while lookups by membership walk the object's persistent reactors. groupToRecord fills
 * a record from a group, and recordToGroup takes an edited one back: it resolves the handles,
 * writes undo data while the group still holds its old values, then replaces them. A record's
 * member list is allocated separately, so whoever holds a filled record must free that list.
 */
#include <kodb/objects/groups/group_records.h>

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/lists.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/groups/group.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/host/host_services.h>

#include "database/objects/reactor_list.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "database/core/database_imp.h"
#include "database/entities/facts/group_facts.h"
#include "objects/groups/group_imp.h"

using namespace kodb::groups;

namespace {

/// The group dictionary of the host's working database: the header's, else the named-objects dictionary's entry.
KoDbObjectId workingGroupDictionary()
{
    // Without host services, a working database or an implementation object the result is the null
    // id, and callers then fail when they open the dictionary.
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
    // Null and empty names are refused before the dictionary is opened.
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

// Unlike workingGroupDictionary, this returns an id only if it opens for reading as a dictionary;
// otherwise the result is null.
KoDbObjectId getGroupSymbolTableId()
{
    const KoDbObjectId id = workingGroupDictionary();
    KoDbObjectPointer<KoDbDictionary> groups(id, KoDb::kForRead);
    return groups.status() == Tarn::eOk ? id : KoDbObjectId::kNull;
}

// Writes a record to the group called name and creates that group if the dictionary has no such
// key. On success both id and record.groupId name the group written.
Tarn::ErrorStatus putGroup(gp_ent& record, const char16_t* name, KoDbObjectId& id, KoDb::GroupOperType operation)
{
    // Set first so that the early returns leave the caller with the id the record came with.
    id = record.groupId;
    // Opened for writing because a missing name adds an entry.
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
        // If the dictionary refuses the new group, nothing else owns it and it must be deleted
        // here. Once setAt succeeds the group belongs to the database and may only be closed,
        // never deleted.
        if (status != Tarn::eOk) {
            delete group;
            return status;
        }
        record.groupId = made;
    } else if (status != Tarn::eOk) {
        return status;
    } else if (!group) {
        (void)found->close();
        // The key holds an object of another class; getAt had opened it for writing, so it had to
        // be closed before leaving.
        return Tarn::eNotThatKindOfClass;
    }
    status = kodb::recordToGroup(*group, record, operation);
    const Tarn::ErrorStatus closed = group->close();
    id = record.groupId;
    // An error from the conversion takes precedence over the status of closing.
    return status != Tarn::eOk ? status : closed;
}

// Judges by the class known for the id, so the object itself is not opened here.
bool isItAGroupId(KoDbObjectId id)
{
    return id.isValid() && id.objectClass()->isDerivedFrom(KoDbGroup::desc());
}

bool isGroupMember(const KoDbEntity* entity, bool /*unused*/)
{
    // Reactors are stored as untyped pointers. checkedPersistentId turns an entry into an object
    // id, or into a null id that fails the group test. An entity without a reactor list is in no
    // group.
    const KoArray<void*>* reactors = entity ? entity->reactors() : nullptr;
    for (int i = 0; reactors && i < reactors->length(); ++i)
        if (isItAGroupId(KoDbReactorList::checkedPersistentId((*reactors)[i])))
            return true;
    return false;
}

// Appends to groupIds and keeps what the caller already had there. Reactors that are not groups,
// or that cannot be read, are skipped without an error.
Tarn::ErrorStatus entityToGroups(const KoDbObject* entity, KoArray<KoDbObjectId>& groupIds, bool includeNotAccessible)
{
    if (!entity)
        return Tarn::eNullObjectPointer;
    const KoArray<void*>* reactors = entity->reactors();
    // The groups go in all together or, when there is no memory for them, not at all.
    const int before = groupIds.length();
    bool room = true;
    for (int i = 0; room && reactors && i < reactors->length(); ++i) {
        const KoDbObjectId id = KoDbReactorList::checkedPersistentId((*reactors)[i]);
        if (id.isNull())
            continue;
        KoDbObject* object = nullptr;
        bool opened = false;
        // Asking for the group class makes other reactors fail here, which is what permits the
        // static_cast below. opened tells whether this call opened the object; one that was
        // already open must not be closed here.
        if (accessKoDbObjectForRead(object, id, KoDbGroup::desc(), opened, true) != Tarn::eOk)
            continue;
        if (includeNotAccessible || !static_cast<KoDbGroup*>(object)->isNotAccessible())
            room = groupIds.append(id) >= 0;
        if (opened)
            (void)object->close();
    }
    if (room)
        return Tarn::eOk;
    groupIds.setLogicalLength(before);
    return Tarn::eOutOfMemory;
}

// The variant for the old list interface. It returns -1 if the entity cannot be read or has no
// group among its reactors, and 0 once a group is found, even if that group is then filtered out.
// An entity whose single group is not accessible therefore gives 0 with an empty list when
// includeNotAccessible is false.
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
        const KoDbObjectId id = KoDbReactorList::checkedPersistentId((*reactors)[i]);
        if (!isItAGroupId(id))
            continue;
        result = 0;
        // The list is made at the first group, so it stays null when the result is -1. It starts
        // with room for eight ids of 8 bytes each.
        if (!list)
            newlst(&list, 8 * 8, 8 * 8);
        gp_ent record;
        if (getGroupAtObjectId(id, record) == Tarn::eOk && (includeNotAccessible || (record.flags & 2) == 0)) {
            // Each id goes into the list as its raw 8-byte value, so a reader must step through it
            // in units of 8 bytes.
            const std::uint64_t raw = id.asValue();
            wrlst(&list, &raw, sizeof(raw));
        }
        // Every pass fills a fresh record with its own member list, so the list is freed whether
        // or not the group was taken.
        frelst(&record.members);
    }
    if (list)
        rwdlst(&list);
    return result;
}

// Takes the group off the reactors of the entity with this handle; the group's own member list is
// not changed here. The status tells whether the group could be opened, not whether a reactor was
// removed.
Tarn::ErrorStatus removeGroupReactor(KoDbObjectId groupId, const std::uint8_t handle[8])
{
    // The dictionary is opened just as a check: without a group dictionary the call ends here.
    KoDbObjectPointer<KoDbDictionary> groups(workingGroupDictionary(), KoDb::kForRead);
    if (groups.status() != Tarn::eOk)
        return groups.status();
    KoDbObjectPointer<KoDbGroup> group(groupId, KoDb::kForWrite);
    if (group.status() == Tarn::eOk)
        (void)GroupInt::eraseMember(group, handle);
    return group.status();
}

namespace GroupInt {

// Works on the entity's side of the link alone: it resolves the old 8-byte handle in the group's
// database and removes the group from that entity's persistent reactors.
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
    // An id that resolves into another database is left alone, and this counts as success.
    if (id.database() != database)
        return Tarn::eOk;
    KoDbObjectPointer<KoDbObject> entity(id, KoDb::kForWrite);
    if (entity.status() != Tarn::eOk)
        return entity.status();
    // An entity that does not carry the reactor also counts as success, so a repeated call does no
    // harm.
    if (entity->hasPersistentReactor(group->objectId()))
        (void)entity->removePersistentReactor(group->objectId());
    return Tarn::eOk;
}

} // namespace GroupInt

Tarn::ErrorStatus renameGroup(const char16_t* oldName, const char16_t* newName)
{
    if (!oldName || !newName)
        return Tarn::eInvalidKey;
    // A leading asterisk marks an anonymous entry, so a new name such as *A1 is refused. The old
    // name is not tested this way.
    if (newName[0] == u'*')
        return Tarn::eAnonymousEntry;
    KoDbObjectPointer<KoDbDictionary> groups(workingGroupDictionary(), KoDb::kForWrite);
    if (groups.status() != Tarn::eOk)
        return groups.status();
    KoDbObject* group = nullptr;
    // Opening the group first confirms that the old name exists, and holds the group for writing
    // while its key changes.
    if (const Tarn::ErrorStatus opened = groups->getAt(oldName, group, KoDb::kForWrite); opened != Tarn::eOk)
        return opened;
    const bool renamed = groups->setName(oldName, newName);
    (void)group->close();
    return renamed ? Tarn::eOk : Tarn::eKeyNotFound;
}

namespace kodb {

// Gives the names of the accessible groups an object is in. If collecting the ids runs out of
// memory, entityToGroups leaves the array empty and so the result is empty too.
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
        // The text is copied into its own string before the group is closed. A group without a
        // name adds nothing, so there can be fewer names than ids.
        if (const char16_t* name = static_cast<KoDbGroup*>(group)->name())
            names.emplace_back(name);
        if (opened)
            (void)group->close();
    }
    return names;
}

} // namespace kodb

// The record of a group: its members and states as the old interface lays them out

namespace {

// One item is an 8-byte handle followed by a 4-byte state; itemsOf and groupToRecord both depend
// on this layout.
constexpr std::uint32_t kItemSize = 12;
// The longest description, in characters, that is copied into a record.
constexpr std::size_t kRecordDescription = 512;

struct RecordItem
{
    KoDbHandle handle;
    std::int32_t state = 0;
};

// Turns a group's entry state into the record's. Erased wins and sets both record bits, removed
// sets one, and a live member is 0.
std::int32_t recordState(std::uint32_t entryState)
{
    if ((entryState & kErased) != 0)
        return kGroupRecordRemoved | kGroupRecordErased;
    return (entryState & kRemoved) != 0 ? kGroupRecordRemoved : 0;
}

// The inverse of recordState. Both bits give kErased, the removed bit alone gives kRemoved, and
// the erased bit alone counts as a live member.
std::uint32_t entryState(std::int32_t itemState)
{
    if ((itemState & kGroupRecordRemoved) != 0 && (itemState & kGroupRecordErased) != 0)
        return kErased;
    return (itemState & kGroupRecordRemoved) != 0 ? kRemoved : 0u;
}

std::vector<RecordItem> itemsOf(const gp_ent& record)
{
    std::vector<RecordItem> items;
    if (!record.members)
        return items;
    // The list functions take the address of the list pointer, so they get a local copy and the
    // const record keeps its own.
    lstdsc* list = record.members;
    // end also counts the list's descriptor. With three items it is the descriptor size plus 36,
    // and 36 / 12 gives 3; a partial item at the end is dropped by the division.
    const std::uint32_t bytes = list->end - static_cast<std::uint32_t>(sizeof(lstdsc));
    for (std::uint32_t i = 0; i < bytes / kItemSize; ++i) {
        const auto* item = static_cast<const std::uint8_t*>(lstgetnth(list, kItemSize, i));
        if (!item)
            break;
        RecordItem entry;
        entry.handle.copyFromOldType(item);
        std::memcpy(&entry.state, item + 8, sizeof(entry.state));
        items.push_back(entry);
    }
    rwdlst(&list);
    return items;
}

} // namespace

namespace kodb {

// Overwrites the whole record. The old member list is freed first, so record.members must not be a
// stale pointer.
void groupToRecord(const KoDbGroup& group, gp_ent& record)
{
    const KoDbImpGroup* imp = impOf(&group);
    frelst(&record.members);
    // The size is never zero, so an empty group gets a list as well. Three members ask for 36
    // bytes.
    newlst(&record.members, static_cast<std::uint32_t>(std::max<std::size_t>(imp->ids.size(), 1)) * kItemSize,
           kItemSize);
    std::int32_t visible = 0;
    for (std::size_t i = 0; i < imp->ids.size(); ++i) {
        std::uint8_t item[kItemSize] = {};
        // The redirection is applied to a copy, so the group's stored id stays as it is.
        KoDbObjectId id = imp->ids[i];
        id.convertToRedirectedId();
        id.handle().copyToOldType(item);
        const std::int32_t state = recordState(imp->states[i]);
        std::memcpy(item + 8, &state, sizeof(state));
        wrlst(&record.members, item, kItemSize);
        // Removed and erased entries stay in the list but are not counted. Three entries with one
        // removed make a list of 36 bytes and a memberCount of 2.
        if (state == 0)
            ++visible;
    }
    rwdlst(&record.members);
    record.memberCount = visible;
    // Clearing the whole field ends a shorter description with nulls and wipes text left from an
    // earlier use of the record.
    std::fill(std::begin(record.description), std::end(record.description), u'\0');
    if (imp->description.size() <= kRecordDescription)
        std::copy(imp->description.begin(), imp->description.end(), record.description);
    record.flags = static_cast<std::int32_t>(imp->flags);
    record.selectable = imp->selectable ? 1 : 0;
    record.groupId = group.objectId();
}

// Replaces the group's values with those of the record. operation selects the undo data and
// whether members are linked, but ids, states, description, flags and selectability are taken over
// whichever operation is given.
Tarn::ErrorStatus recordToGroup(KoDbGroup& group, const gp_ent& record, KoDb::GroupOperType operation)
{
    KoDbImpGroup* imp = impOf(&group);
    gp_ent current;
    groupToRecord(group, current);
    const std::vector<RecordItem> before = itemsOf(current);
    frelst(&current.members);
    // Unchanged flags end the call before the group is touched, so no undo data is written; other
    // differences in the record are then ignored.
    if (operation == KoDb::kGroupFlags && record.flags == current.flags)
        return Tarn::eOk;
    KoDbDatabase* database = group.database();
    const std::vector<RecordItem> after = itemsOf(record);
    std::vector<KoDbObjectId> ids;
    std::vector<std::uint32_t> states;
    for (const RecordItem& item : after) {
        KoDbObjectId id;
        // Every handle must resolve before anything changes, so one bad handle leaves the group as
        // it was.
        if (!database || database->getKoDbObjectId(id, false, item.handle) != Tarn::eOk)
            return Tarn::eInvalidInput;
        ids.push_back(id);
        states.push_back(entryState(item.state));
    }
    group.assertWriteEnabled(0, 0);
    auto stateAt = [](const std::vector<RecordItem>& items, std::size_t i) {
        return i < items.size() ? items[i].state : kGroupRecordRemoved;
    };
    // These branches must run before the values are replaced further down, because they file the
    // old ones. A null filer means that no undo data is written.
    switch (operation) {
    case KoDb::kGroupMembersAdded:
    case KoDb::kGroupMembersRemoved:
        if (KoDbZsfFiler* filer =
                imp->undo(operation == KoDb::kGroupMembersAdded ? kUndoSetRemovedList : kUndoClearRemovedList)) {
            std::vector<KoDbObjectId> changed;
            for (std::size_t i = 0; i < after.size(); ++i) {
                // Entries are compared by position, so the record must keep existing entries in
                // their places. If the old states are live and removed and the new list has three
                // live entries, an addition records the second and the third.
                const bool wasMember = i < before.size() && stateAt(before, i) == 0;
                const bool isMember = after[i].state == 0;
                if (operation == KoDb::kGroupMembersAdded ? (isMember && !wasMember) : (wasMember && !isMember))
                    changed.push_back(ids[i]);
            }
            imp->writeIds(filer, changed);
        }
        break;
    case KoDb::kGroupMembersRewritten:
        if (KoDbZsfFiler* filer = imp->undo(kUndoEntries)) {
            // A rewrite can reorder everything, so the complete old ids and states are filed.
            imp->writeIds(filer, imp->ids);
            for (const std::uint32_t state : imp->states)
                (void)filer->writeInt16(static_cast<std::int16_t>(state));
        }
        break;
    case KoDb::kGroupDescription:
        if (KoDbZsfFiler* filer = imp->undo(kUndoDescription))
            (void)filer->writeString(imp->description.c_str());
        break;
    case KoDb::kGroupSelectable:
        if (KoDbZsfFiler* filer = imp->undo(kUndoSelectable))
            (void)filer->writeInt16(imp->selectable ? 1 : 0);
        break;
    case KoDb::kGroupFlags: {
        // The exclusive or leaves the bits that differ. kAnonymous is looked at first, and the
        // value filed is the one the group has before the change.
        const std::uint32_t changed = static_cast<std::uint32_t>(record.flags) ^ imp->flags;
        const std::uint32_t bit = (changed & kAnonymous) != 0 ? kAnonymous : kNotAccessible;
        if ((changed & bit) != 0)
            if (KoDbZsfFiler* filer = imp->undo(bit == kAnonymous ? kUndoAnonymous : kUndoNotAccessible))
                (void)filer->writeInt16((imp->flags & bit) != 0 ? 1 : 0);
        break;
    }
    default: break;
    }
    if (operation == KoDb::kGroupMembersAdded || operation == KoDb::kGroupNew) {
        // Must come before ids is moved away. Entries that are merely removed are skipped, but an
        // erased one carries both bits and is linked too.
        for (std::size_t i = 0; i < after.size(); ++i)
            if (after[i].state != kGroupRecordRemoved)
                (void)imp->link(ids[i], true, false);
    }
    imp->ids = std::move(ids);
    imp->states = std::move(states);
    // A description too long for the record comes back empty: unless the caller wrote one, the group keeps its own.
    const std::u16string given(record.description);
    // If 600 characters are stored, the current record reads empty; an untouched empty field then
    // keeps them, while any text written replaces them. A stored text of 100 characters can be
    // cleared, because it fits the record.
    if (given != std::u16string(current.description) || imp->description.size() <= kRecordDescription)
        imp->description = given;
    imp->flags = static_cast<std::uint32_t>(record.flags);
    imp->selectable = record.selectable != 0;
    return Tarn::eOk;
}

} // namespace kodb

Tarn::ErrorStatus getGroupAtObjectId(KoDbObjectId groupId, gp_ent& record)
{
    KoDbGroup* group = nullptr;
    // The caller of this function sees eIllegalEntityType for an id of another class; other
    // failures to open are passed on unchanged.
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(group, groupId, KoDb::kForRead);
    if (opened == Tarn::eNotThatKindOfClass)
        return Tarn::eIllegalEntityType;
    if (opened != Tarn::eOk)
        return opened;
    kodb::groupToRecord(*group, record);
    return group->close();
}
