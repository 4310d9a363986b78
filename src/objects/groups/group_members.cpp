// Operations that a group passes on to its members, and its audit.

#include <kodb/objects/groups/group.h>

#include <kodb/database/audit/audit_checks.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include "database/core/database_imp.h"
#include "database/entities/facts/symbol_table_facts.h"
#include "database/objects/reactor_list.h"
#include "objects/dictionaries/dictionary_imp.h"
#include "objects/groups/group_imp.h"

namespace {

/// Opens every visible member for write, locked layers notwithstanding, and applies the operation to it; the
/// first failure ends the walk.
template <class Operation>
Tarn::ErrorStatus applyToMembers(const KoDbGroup& group, Operation operation)
{
    // The ids are gathered before any member is opened, so the walk runs over its own list and not
    // over the group's entries while the operation changes members.
    KoArray<KoDbObjectId> members;
    (void)group.allEntityIds(members);
    for (int i = 0; i < members.length(); ++i) {
        KoDbObject* object = nullptr;
        // Asking for KoDbEntity::desc() is what makes the cast below valid. An object of another
        // class is reported as eNotAnEntity; other failures pass through unchanged. Members
        // handled before a failure keep their change: if the second of three cannot be opened, the
        // first is changed and the third is not reached.
        if (const Tarn::ErrorStatus opened =
                kodbOpenObjectOnLockedLayerForWrite(object, members[i], KoDbEntity::desc(), true);
            opened != Tarn::eOk)
            return opened == Tarn::eWrongObjectType ? Tarn::eNotAnEntity : opened;
        // The status is held back until the member is closed; returning at once on a failure would
        // leave it open for write.
        const Tarn::ErrorStatus status = operation(*static_cast<KoDbEntity*>(object));
        (void)object->close();
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

/// The record of the name in a symbol table of the group's database.
Tarn::ErrorStatus recordNamed(const KoDbGroup& group, KoDbObjectId (KoDbDatabase::*table)() const, const char16_t* name,
                              KoDbObjectId& id)
{
    // The table is passed as a pointer to a KoDbDatabase method, so layers and linetypes share
    // this lookup. A group outside a database has no tables to search.
    KoDbDatabase* database = group.database();
    if (!database)
        return Tarn::eNoDatabase;
    return kodb::symbolRecordNamed((database->*table)(), name, id);
}

} // namespace

Tarn::ErrorStatus KoDbGroup::audit(KoDbAuditInfo* auditInfo)
{
    const Tarn::ErrorStatus base = KoDbObject::audit(auditInfo);
    KoDbDatabase* owner = database();
    if (!auditInfo || !owner)
        return base;
    // The membership check stands first in the condition, so it runs even when the base audit has
    // already failed. The base result is returned if the check counts nothing or the base was not
    // eOk; otherwise the result tells whether the audit was allowed to fix what it found.
    if (kodbAuditDictionaryMembership(auditInfo, objectId(), nullptr, owner->groupDictionaryId()) == 0 ||
        base != Tarn::eOk)
        return base;
    return auditInfo->fixErrors() ? Tarn::eFixedAllErrors : Tarn::eLeftErrorsUnfixed;
}

Tarn::ErrorStatus KoDbGroup::setColor(const KoCmColor& color)
{
    // This checks write access to the group itself, in addition to opening the members for write
    // in the walk.
    assertWriteEnabled();
    return applyToMembers(*this, [&](KoDbEntity& entity) { return entity.setColor(color, true); });
}

Tarn::ErrorStatus KoDbGroup::setColorIndex(std::uint16_t index)
{
    return applyToMembers(*this, [&](KoDbEntity& entity) { return entity.setColorIndex(index, true); });
}

Tarn::ErrorStatus KoDbGroup::setLayer(KoDbObjectId layerId)
{
    return applyToMembers(*this, [&](KoDbEntity& entity) { return entity.setLayer(layerId, true, false); });
}

Tarn::ErrorStatus KoDbGroup::setLayer(const char16_t* layerName)
{
    KoDbObjectId layerId;
    if (const Tarn::ErrorStatus found = recordNamed(*this, &KoDbDatabase::layerTableId, layerName, layerId);
        found != Tarn::eOk)
        return found;
    // The name is resolved once, before any member is opened, so an unknown layer fails with no
    // member changed.
    return setLayer(layerId);
}

Tarn::ErrorStatus KoDbGroup::setLinetype(KoDbObjectId linetypeId)
{
    return applyToMembers(*this, [&](KoDbEntity& entity) { return entity.setLinetype(linetypeId, true); });
}

Tarn::ErrorStatus KoDbGroup::setLinetype(const char16_t* linetypeName)
{
    KoDbObjectId linetypeId;
    if (const Tarn::ErrorStatus found = recordNamed(*this, &KoDbDatabase::linetypeTableId, linetypeName, linetypeId);
        found != Tarn::eOk)
        return found;
    return setLinetype(linetypeId);
}

Tarn::ErrorStatus KoDbGroup::setLinetypeScale(double scale)
{
    return applyToMembers(*this, [&](KoDbEntity& entity) { return entity.setLinetypeScale(scale, true); });
}

Tarn::ErrorStatus KoDbGroup::setVisibility(KoDb::Visibility visibility)
{
    return applyToMembers(*this, [&](KoDbEntity& entity) { return entity.setVisibility(visibility, true); });
}

Tarn::ErrorStatus KoDbGroup::setMaterial(KoDbObjectId materialId)
{
    return applyToMembers(*this, [&](KoDbEntity& entity) { return entity.setMaterial(materialId, true); });
}

Tarn::ErrorStatus KoDbGroup::setMaterial(const char16_t* materialName)
{
    KoDbDatabase* owner = database();
    if (!owner)
        return Tarn::eNoDatabase;
    // Materials are kept in a dictionary and not in a symbol table, so recordNamed() does not
    // serve here and the name is looked up by getAt().
    KoDbObjectPointer<KoDbDictionary> materials(owner->materialDictionaryId(), KoDb::kForRead);
    if (materials.status() != Tarn::eOk)
        return materials.status();
    KoDbObjectId materialId;
    if (const Tarn::ErrorStatus found = materials->getAt(materialName, materialId); found != Tarn::eOk)
        return found;
    return setMaterial(materialId);
}

Tarn::ErrorStatus KoDbGroup::setHighlight(bool on)
{
    return applyToMembers(*this, [&](KoDbEntity& entity) {
        // Highlighting uses the same walk as the property setters, so the members are opened for
        // write here too, and the first one that refuses ends it.
        return on ? entity.highlight(KoDbFullSubentPath(), false) : entity.unhighlight(KoDbFullSubentPath(), false);
    });
}

namespace kodb {

// Takes the database's groups out of their members' reactor lists. The members are reached through
// their stubs and not opened, and failures are passed over: a group or member that cannot be had
// is skipped and the walk goes on. A null database or one without a group dictionary is left at
// once.
void removeGroupReactorsFromMembers(KoDbDatabase* database)
{
    const KoDbObjectId dictionaryId = database ? database->groupDictionaryId() : KoDbObjectId::kNull;
    if (dictionaryId.isNull())
        return;
    KoDbDictionary* dictionary = nullptr;
    if (kodbOpenKoDbObject(dictionary, dictionaryId, KoDb::kForRead) != Tarn::eOk)
        return;
    // The entries are walked in the index itself: an iterator made on the heap could fail to be had when memory
    // runs out, and this runs in the drawing's destruction, which must not throw.
    for (const auto& [key, groupId] : static_cast<const KoDbImpDictionary*>(dictionary->imp())->index()) {
        KoDbGroup* group = nullptr;
        if (groupId.isNull() || kodbOpenKoDbObject(group, groupId, KoDb::kForWrite, false) != Tarn::eOk)
            continue;
        // A group that belongs to another database is left alone but still closed below.
        if (group->database() == database) {
            const auto& imp = *static_cast<const KoDbImpGroup*>(group->imp());
            // The same entry stands for the group in all its members' lists, so it is built once
            // from the group's id.
            void* const entry = KoDbReactorList::persistentEntry(group->objectId());
            for (std::size_t at = 0; at < imp.ids.size(); ++at) {
                const KoDbObjectId member = imp.ids[at];
                KoDbObject* memberObject = nullptr;
                // The order of the tests matters: the null test must precede the use of the stub,
                // and the erased test the fetching of the object. An entry marked removed is
                // skipped, as its reactor is taken off when it is removed. The mask looks at that
                // bit alone: a state of 2, kErased, passes it and is settled by the stub's own
                // isErased(), while 1 and 3 are skipped.
                if ((imp.states[at] & groups::kRemoved) || member.isNull() || member.stub()->isErased() ||
                    member.stub()->getObject(memberObject) != Tarn::eOk || !memberObject)
                    continue;
                // A member without reactors may have no list at all, in which case there is
                // nothing to remove.
                if (KoDbReactorList* reactors = memberObject->imp()->reactorList())
                    (void)reactors->remove(entry);
            }
        }
        (void)group->close();
    }
    (void)dictionary->close();
}

} // namespace kodb
