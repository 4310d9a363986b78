#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbIdMapping;
class KoDbEntity;
class KoDbGroup;
class KoDbObject;
struct lstdsc;

/// A whole group as one record of the older group interface. Its member list holds 12-byte items: the member's
/// handle in the old 8-byte form, most significant byte first, and a 32-bit state (0 member, 4 removed, 12
/// erased). The record owns the list; filling a record frees the list it held.
struct gp_ent
{
    std::int32_t flags = 0; ///< bit 0 anonymous, bit 1 not accessible
    lstdsc* members = nullptr;
    std::int32_t memberCount = 0; ///< the visible members
    std::uint8_t selectable = 1;
    char16_t description[513] = {}; ///< at most 512 characters; empty for a longer description
    KoDbObjectId groupId;
};

namespace KoDb {

/// What a record stored back with putGroup changed; the group records the matching undo step.
enum GroupOperType : std::int32_t {
    kGroupAnyChange = 0,
    kGroupMembersAdded = 1,
    kGroupMembersRemoved = 2,
    kGroupMembersRewritten = 4,
    kGroupDescription = 5,
    kGroupSelectable = 6,
    kGroupNew = 7,
    kGroupFlags = 10,
};

} // namespace KoDb

/// The member states of a record's items.
inline constexpr std::int32_t kGroupRecordRemoved = 4;
inline constexpr std::int32_t kGroupRecordErased = 8;

/// Whether the id is valid and its object is a group.
KODB_API bool isItAGroupId(KoDbObjectId id);
/// Whether one of the entity's persistent reactors is a group, accessible or not; false for a null entity. The flag
/// is not used.
KODB_API bool isGroupMember(const KoDbEntity* entity, bool flag);
/// Appends the ids of the groups among the object's persistent reactors, not-accessible groups only when asked;
/// erased groups count. eNullObjectPointer for a null object; eOutOfMemory, the list as it was, when it cannot grow.
KODB_API Tarn::ErrorStatus entityToGroups(const KoDbObject* entity, KoArray<KoDbObjectId>& groupIds,
                                          bool includeNotAccessible);

/// After entities were copied with a layout: every selectable group all of whose visible members were cloned
/// gets an anonymous copy in the group dictionary of the mapping's destination database, holding the clones, with
/// the source group's extended data. With translateExtendedData the clones' extended data that named the source
/// group names the copy; the originals stay as they were. Each group is copied once per call. A failure to add a
/// copy is fatal.
KODB_API void group_copy(const KoDbIdMapping& mapping, bool translateExtendedData);

/// Writes 8 handle bytes (most significant first) as upper-case hexadecimal text ending in a zero: leading zero
/// bytes and a zero high digit of the first byte written are left out, so the handle 0 gives "0". `text` must
/// have room for 17 units.
KODB_API void handasc(const std::uint8_t* handleBytes, char16_t* text);

/// Renames a group of the working database's group dictionary: eInvalidKey for a null name, eAnonymousEntry for
/// a new name that begins with "*", eKeyNotFound when the entry cannot take the name, or an open's status.
KODB_API Tarn::ErrorStatus renameGroup(const char16_t* oldName, const char16_t* newName);

/// Fills the record from the group of the id, opened for read: the open's status, or eIllegalEntityType for an
/// object that is no group.
KODB_API Tarn::ErrorStatus getGroupAtObjectId(KoDbObjectId groupId, gp_ent& record);
/// Fills the record from the group of the name in the working database's group dictionary: eInvalidKey for a
/// null or empty name, the dictionary's open status, else the status of the look-up.
KODB_API Tarn::ErrorStatus getGroupAtName(const char16_t* name, gp_ent& record);
/// The id of the working database's group dictionary; null when it cannot be opened.
KODB_API KoDbObjectId getGroupSymbolTableId();
/// Stores the record as the group of the name in the working database's group dictionary, making the group when
/// the name is new (a name beginning with "*" gets an anonymous key); `id` receives the group's id. A description
/// left as the record got it keeps a longer one of the group.
KODB_API Tarn::ErrorStatus putGroup(gp_ent& record, const char16_t* name, KoDbObjectId& id,
                                    KoDb::GroupOperType operation);
/// The ids of the entity's groups (8-byte items) in a new list, not-accessible groups only when asked: 0 when
/// the entity has a group, -1 when it has none or cannot be opened.
KODB_API int entityToGroups(KoDbObjectId entityId, lstdsc*& list, bool includeNotAccessible);
/// Takes the group's reactor off the entity of the old-form handle: the status of opening the group.
KODB_API Tarn::ErrorStatus removeGroupReactor(KoDbObjectId groupId, const std::uint8_t handle[8]);

namespace GroupInt {

/// The same on an open group: the handle's lookup or the entity's open status.
KODB_API Tarn::ErrorStatus eraseMember(KoDbGroup* group, const std::uint8_t handle[8]);
/// Rewrites every handle item (group code 1005) of the entity's extended data that names oldId to the handle of
/// newId. The entity is opened for write even on a locked layer; a failure to open it is fatal.
KODB_API void xlateXdataHandles(KoDbObjectId entityId, KoDbObjectId oldId, KoDbObjectId newId);

} // namespace GroupInt

namespace kodb {

/// The two steps behind the record interface: a record of the group, and a record applied to the group (open for
/// write) with the undo step of the operation. A handle of the record that the group's database lacks is
/// refused with eInvalidInput and nothing changes.
KODB_API void groupToRecord(const KoDbGroup& group, gp_ent& record);
KODB_API Tarn::ErrorStatus recordToGroup(KoDbGroup& group, const gp_ent& record, KoDb::GroupOperType operation);

} // namespace kodb
