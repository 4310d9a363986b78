#pragma once

#include <kodb/database/entities/entity_types.h>
#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoCmColor;
class KoDbEntity;

/// A walk over the visible members of a group, on the live group.
class KODB_API KoDbGroupIterator : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbGroupIterator);

public:
    ~KoDbGroupIterator() override;
    virtual Tarn::ErrorStatus getObject(KoDbObject*& object, KoDb::OpenMode mode) = 0;
    virtual KoDbObjectId objectId() const = 0;
    virtual bool done() = 0;
    virtual bool next() = 0;

protected:
    KoDbGroupIterator() = default;
};

/// An ordered collection of entities of one database. Members keep the group's id among their persistent
/// reactors; a removed member stays in the group's lists, marked, so that undo puts it back in its place.
/// Queries and indexes speak of visible members: neither removed nor erased.
class KODB_API KoDbGroup : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbGroup);

public:
    KoDbGroup();
    explicit KoDbGroup(const char16_t* description, bool selectable = true);
    ~KoDbGroup() override;

    KoDbGroupIterator* newIterator();

    const char16_t* description() const;
    Tarn::ErrorStatus setDescription(const char16_t* description);
    bool isSelectable() const;
    Tarn::ErrorStatus setSelectable(bool selectable);
    bool isAnonymous() const;
    bool isNotAccessible() const;

    /// The group's key in its dictionary, kept by the group until the next call; null outside a database.
    const char16_t* name() const;
    /// A copy of the key (new[]) that the caller deletes: eNotInDatabase, or the lookup's status.
    Tarn::ErrorStatus getName(char16_t*& name) const;
    /// Renames the group's entry; "*" or the empty name makes the group anonymous under a fresh key.
    Tarn::ErrorStatus setName(const char16_t* name);
    Tarn::ErrorStatus setAnonymous();

    /// The inserts and replace refuse, once the group is in a database, an entity of another one with
    /// eWrongDatabase; a list is then taken in whole or not at all.
    Tarn::ErrorStatus append(KoDbObjectId id);
    Tarn::ErrorStatus append(const KoArray<KoDbObjectId>& ids);
    Tarn::ErrorStatus prepend(KoDbObjectId id);
    Tarn::ErrorStatus prepend(const KoArray<KoDbObjectId>& ids);
    Tarn::ErrorStatus insertAt(std::uint32_t index, KoDbObjectId id);
    Tarn::ErrorStatus insertAt(std::uint32_t index, const KoArray<KoDbObjectId>& ids);
    Tarn::ErrorStatus remove(KoDbObjectId id);
    Tarn::ErrorStatus removeAt(std::uint32_t index);
    Tarn::ErrorStatus remove(const KoArray<KoDbObjectId>& ids);
    /// Removes the listed members, each of which must stand at or after the raw position `index`.
    Tarn::ErrorStatus removeAt(std::uint32_t index, const KoArray<KoDbObjectId>& ids);
    Tarn::ErrorStatus replace(KoDbObjectId oldId, KoDbObjectId newId);
    Tarn::ErrorStatus transfer(std::uint32_t fromIndex, std::uint32_t toIndex, std::uint32_t numItems);
    Tarn::ErrorStatus clear();
    Tarn::ErrorStatus reverse();

    /// Each applies one entity operation, sub-entities included, to every visible member in order, locked layers
    /// notwithstanding; the group itself does not change. The first failure ends the walk and is answered
    /// (eNotAnEntity for a member that is no entity); members done before keep the change. The name forms look the
    /// record up in the group's database first (eNoDatabase outside one, or the lookup's status).
    Tarn::ErrorStatus setColor(const KoCmColor& color);
    Tarn::ErrorStatus setColorIndex(std::uint16_t index);
    Tarn::ErrorStatus setLayer(KoDbObjectId layerId);
    Tarn::ErrorStatus setLayer(const char16_t* layerName);
    Tarn::ErrorStatus setLinetype(KoDbObjectId linetypeId);
    Tarn::ErrorStatus setLinetype(const char16_t* linetypeName);
    Tarn::ErrorStatus setLinetypeScale(double scale);
    Tarn::ErrorStatus setVisibility(KoDb::Visibility visibility);
    Tarn::ErrorStatus setMaterial(KoDbObjectId materialId);
    Tarn::ErrorStatus setMaterial(const char16_t* materialName);
    /// Highlights every visible member, or takes the highlight away.
    Tarn::ErrorStatus setHighlight(bool on);

    std::uint32_t numEntities() const;
    bool has(const KoDbEntity* entity) const;
    std::uint32_t allEntityIds(KoArray<KoDbObjectId>& ids) const;
    Tarn::ErrorStatus getIndex(KoDbObjectId id, std::uint32_t& index) const;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;
    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    /// The clone into another drawing; binding an external reference, or inserting one, takes the group only when
    /// every visible member is mapped already, into the destination's group dictionary under an anonymous key.
    Tarn::ErrorStatus wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                  bool isPrimary) const override;
    /// The object's audit, then, in a database, that the group stands in the drawing's group dictionary.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;

    void erased(const KoDbObject* object, bool erasing = true) override;
    void goodbye(const KoDbObject* object) override;

    /// The raw entries, removed and erased ones included, with their state words (1 removed, 2 erased); for the
    /// library's own filing and checks.
    std::uint32_t rawEntryCount() const;
    std::uint32_t rawState(std::uint32_t position) const;

protected:
    Tarn::ErrorStatus subErase(bool erasing) override;
    /// The first close of a group new in its database gives every member the group's reactor.
    Tarn::ErrorStatus subClose() override;
};
