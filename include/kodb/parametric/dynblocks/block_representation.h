#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/ids/object_id_array.h>
#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>
#include <kodb/runtime/classes/rx_protocol_reactor.h>

class KoDbBlockReference;
class KoDbBlockTableRecord;
class KoDbDictionary;
class KoDbEntity;
class KoDbIdMapping;
class KoDbImpBlockRepresentation;
class KoDbImpBlockRepresentationContext;

/// The data that ties a representation to its dynamic definition: a hard pointer to a block table record.
class KODB_API KoDbBlockRepresentationData : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbBlockRepresentationData);

public:
    KoDbBlockRepresentationData();
    ~KoDbBlockRepresentationData() override;

    KoDbObjectId blockTableRecordId() const;
    Tarn::ErrorStatus setBlockTableRecordId(KoDbObjectId blockId);

    /// Version 1, then the record as a hard pointer.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// The marker "KoDbBlockRepresentationData", 70 (version) and 340 (record).
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    explicit KoDbBlockRepresentationData(KoDbImpObject* imp);
};

/// Keeps a dynamic block and its representations from being purged while a drawing holds them anonymously.
class KODB_API KoDbDynamicBlockPurgePreventer : public KoDbBlockRepresentationData
{
    KORX_DECLARE_MEMBERS(KoDbDynamicBlockPurgePreventer);

public:
    KoDbDynamicBlockPurgePreventer();
    ~KoDbDynamicBlockPurgePreventer() override;

    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
};

/// The working state of one reference's representation while actions change it: the entities that stand for
/// each definition entity, found by their tags.
class KODB_API KoDbBlockRepresentationContext : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbBlockRepresentationContext);

public:
    KoDbBlockRepresentationContext();
    explicit KoDbBlockRepresentationContext(KoDbBlockReference* reference);
    ~KoDbBlockRepresentationContext() override;
    KoDbBlockRepresentationContext(const KoDbBlockRepresentationContext&) = delete;
    KoDbBlockRepresentationContext& operator=(const KoDbBlockRepresentationContext&) = delete;

    KoDbBlockReference* blockReference() const;
    /// Opens every entity of the representation and every attribute of the reference in the mode; erased ones
    /// only when asked. The caller closes them.
    Tarn::ErrorStatus getAllEntities(KoDb::OpenMode mode, bool openErased, KoArray<KoDbEntity*>& entities);
    /// Opens the entities that stand for one entity of the definition.
    Tarn::ErrorStatus getEntitiesForObject(KoDbObjectId originalId, KoDb::OpenMode mode, bool openErased,
                                           KoArray<KoDbEntity*>& entities);
    /// The ids of the entities that stand for one entity of the definition, opening none: eNoDatabase for a
    /// representation outside a database, eKeyNotFound when none stands for it.
    Tarn::ErrorStatus getMappedEntityIds(KoDbObjectId originalId, KoArray<KoDbObjectId>& ids);
    /// Appends a new entity to the representation as standing for the original.
    Tarn::ErrorStatus addEntityForObject(KoDbEntity* entity, KoDbObjectId originalId);
    /// Deep-clones the source into the representation as standing for the original.
    Tarn::ErrorStatus deepCloneEntityForObject(KoDbObjectId sourceId, KoDbEntity*& entity, KoDbIdMapping& idMap,
                                               KoDbObjectId originalId);
    Tarn::ErrorStatus removeEntity(KoDbEntity* entity);
    /// The definition entity that a representation entity stands for; eKeyNotFound for none.
    Tarn::ErrorStatus getOriginalEntity(KoDbObjectId entityId, KoDbObjectId& originalId) const;
    /// Rewrite a path of ids through nested references between definition and representation.
    Tarn::ErrorStatus originalPathToRepresentationPath(KoDbObjectIdArray& path) const;
    Tarn::ErrorStatus representationPathToOriginalPath(KoDbObjectIdArray& path) const;
    bool containsProxies() const;
    bool containsZombies() const;
    bool cacheBuilt() const;
    bool reverseMapBuilt() const;

    KoDbImpBlockRepresentationContext* imp() const;

private:
    KoDbImpBlockRepresentationContext* mImp;
};

/// The protocol of block references that show a dynamic block through an anonymous copy of it: one instance is
/// attached to KoDbBlockReference. It makes, shares, refreshes, severs and removes the representations.
class KODB_API KoDbBlockRepresentation : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbBlockRepresentation);

public:
    KoDbBlockRepresentation();
    ~KoDbBlockRepresentation() override;
    KoDbBlockRepresentation(const KoDbBlockRepresentation&) = delete;
    KoDbBlockRepresentation& operator=(const KoDbBlockRepresentation&) = delete;

    /// Whether the reference's representation data names an original block table record.
    bool hasRepresentation(const KoDbBlockReference* reference) const;
    KoDbObjectId originalBlockTableRecord(const KoDbBlockReference* reference) const;
    bool hasRepresentationDataCache(const KoDbBlockReference* reference) const;
    Tarn::ErrorStatus openRepresentationDataCache(KoDbBlockReference* reference, KoDb::OpenMode mode,
                                                  KoDbDictionary*& cache) const;
    /// Points the reference at a representation of its definition, shared with equivalent references.
    Tarn::ErrorStatus createRepresentation(KoDbBlockReference* reference);
    /// Points the reference at a representation of its own.
    Tarn::ErrorStatus createUniqueRepresentation(KoDbBlockReference* reference);
    /// Builds the reference's representation again from the definition and its instance data.
    Tarn::ErrorStatus refreshRepresentation(KoDbBlockReference* reference);
    /// Refreshes every reference of the original's representations; erased references are passed over.
    Tarn::ErrorStatus refreshAllRepresentations(KoDbObjectId originalId);
    /// Points the reference back at its dynamic definition.
    Tarn::ErrorStatus destroyRepresentation(KoDbBlockReference* reference);
    /// Gives the reference a block of its own that no longer follows the definition, named when a name is given.
    Tarn::ErrorStatus severRepresentation(KoDbBlockReference* reference, const KoString& name);
    /// Gives the targets the source's representation and values.
    Tarn::ErrorStatus copyRepresentation(KoDbBlockReference* source, const KoDbObjectIdArray& targets);
    /// Merges representations that have become equal.
    Tarn::ErrorStatus compactRepresentation(KoDbBlockReference* reference);
    /// Appends every anonymous record whose tag names the original; eNullObjectId for a null original.
    Tarn::ErrorStatus getRepresentations(KoDbObjectId originalId, KoDbObjectIdArray& representations) const;
    /// The representation context of the reference; null when it has none.
    KoDbBlockRepresentationContext* getContext(KoDbBlockReference* reference);

    KoDbImpBlockRepresentation* imp() const;

private:
    KoDbImpBlockRepresentation* mImp;
};

/// What the representation code asks of every equivalence reactor of KoDbBlockReference.
class KODB_API KoDbBlockRepresentationEquivalence : public KoRxProtocolReactor
{
    KORX_DECLARE_MEMBERS(KoDbBlockRepresentationEquivalence);

public:
    ~KoDbBlockRepresentationEquivalence() override;

    /// Whether the two references may share one representation.
    virtual bool isEquivalent(const KoDbBlockReference* first, const KoDbBlockReference* second) const = 0;
    /// Evaluates the reference again after its representation was rebuilt.
    virtual Tarn::ErrorStatus checkReplacement(KoDbBlockReference* reference) = 0;
    /// Whether the reference still needs a representation.
    virtual bool isApplicable(const KoDbBlockReference* reference) const = 0;

protected:
    KoDbBlockRepresentationEquivalence();
};

/// Gives every entity of the block a tag of its own, by which the copies in representations are found, keeping
/// the tags that entities had and recording the next free tag on the block. eNullObjectId for a null id,
/// eInvalidKey for a malformed tag record of the block, or the status of opening it.
KODB_API Tarn::ErrorStatus kodbBlockRepresentationTagBlockEntities(KoDbObjectId blockId);
/// Tags an entity of a representation block with its number and its own handle (the null handle for an attribute
/// definition); eNullEntityPointer for none, eInvalidKey for a negative number.
KODB_API Tarn::ErrorStatus kodbiSetBlockRepETag(KoDbEntity* entity, std::int32_t tag);
/// The number with which an entity of a representation block is tagged, and the object its handle names (null
/// for the null handle or outside a drawing); eNullEntityPointer for none, eInvalidKey for an entity without a
/// well-formed tag, which leaves the number as it was.
KODB_API Tarn::ErrorStatus kodbiGetBlockRepETag(const KoDbEntity* entity, std::int32_t& tag, KoDbObjectId& id);
/// Prepares a dynamic definition for a round trip through a program that does not know dynamic blocks: it keeps
/// its name as its true name, a new GUID and a purge preventer that names it. eOk, writing nothing, for a block
/// that is no ordinary definition of a drawing; eWrongObjectType for an anonymous block or one without a graph.
KODB_API Tarn::ErrorStatus kodbiCreateSmartBlockRoundTripData(KoDbBlockTableRecord* block);
