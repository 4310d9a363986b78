#pragma once

#include <kodb/database/core/test_hooks.h>
#include <kodb/database/entities/entity_types.h>
#include <kodb/database/ids/open_mode.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/platform/export.h>
#include <kodb/symbols/tables/symbol_table_record.h>

#include <cstdint>

class KoDbBlockBegin;
class KoDbBlockEnd;
class KoDbBlockReferenceIdIterator;
class KoDbBlockTableRecordIterator;
class KoDbEntity;
class KoDbImpBlockTableRecord;
class KoDbSortentsTable;

/// The reserved names of the two spaces of every drawing.
inline constexpr const char16_t* kodbModelSpaceName = u"*Model_Space";
inline constexpr const char16_t* kodbPaperSpaceName = u"*Paper_Space";

/// One block definition: a named, ordered list of entities with a base point, framed by a block begin and a block
/// end. Model space and every paper space are block table records too.
///
/// The record owns its entities. An entity appended while the record is in no database is held by pointer and
/// joins the database with the record. The list keeps every entity in its place: erasing one leaves it there
/// (iterators skip it when asked), unerasing brings it back, and iterators stay usable across both.
///
/// An anonymous block stores only its prefix ("*U", "*D" ...); its name as shown is the prefix followed by its
/// index in the table (*U12).
class KODB_API KoDbBlockTableRecord : public KoDbSymbolTableRecord
{
    KORX_DECLARE_MEMBERS(KoDbBlockTableRecord);

public:
    /// Whether references may scale the block unevenly.
    enum BlockScaling : std::int32_t {
        kAny = 0,
        kUniform = 1,
    };

    KoDbBlockTableRecord();
    ~KoDbBlockTableRecord() override;

    // Contents

    /// Appends an entity at the end of the list. In a database the entity gets the next handle and belongs to the
    /// database from now on; outside one the record holds it until the record is added. The record must be open
    /// for write. eNullEntityPointer, eAlreadyInDb for an entity with an id, eIllegalEntityType for the parts of
    /// complex entities and the block markers, eWasErased for an erased record.
    Tarn::ErrorStatus appendKoDbEntity(KoDbObjectId& id, KoDbEntity* entity);
    Tarn::ErrorStatus appendKoDbEntity(KoDbEntity* entity);

    /// A new iterator over the entities that the caller deletes: at the first entity (passing over an erased one
    /// with skipDeleted), or at the last one.
    Tarn::ErrorStatus newIterator(KoDbBlockTableRecordIterator*& iterator, bool atBeginning = true,
                                  bool skipDeleted = true) const;

    /// Moves entities of other blocks of the same database to the end of this one, in a transaction that a failure
    /// aborts; those here already are passed over. eNullObjectId, eNotAnEntity, eIllegalEntityType (parts of complex
    /// entities, block markers, viewports), eWrongDatabase, eNotInBlock, eInProcessOfCommitting while one ends.
    Tarn::ErrorStatus assumeOwnershipOf(const KoArray<KoDbObjectId>& entityIds);

    /// Opens the block begin or block end, making it when the record has none yet; the caller closes it.
    Tarn::ErrorStatus openBlockBegin(KoDbBlockBegin*& blockBegin, KoDb::OpenMode mode);
    Tarn::ErrorStatus openBlockEnd(KoDbBlockEnd*& blockEnd, KoDb::OpenMode mode);

    // Properties

    KoGePoint3d origin() const;
    Tarn::ErrorStatus setOrigin(const KoGePoint3d& origin);
    /// The comments; "" when there are none. The second form is a copy the caller frees with delete[].
    const char16_t* comments() const;
    Tarn::ErrorStatus comments(char16_t*& comments) const;
    /// A copy; null removes the comments.
    Tarn::ErrorStatus setComments(const char16_t* comments);
    /// The path of an external reference; "" when there is none. The second form is a copy (delete[]).
    const char16_t* pathName() const;
    Tarn::ErrorStatus pathName(char16_t*& path) const;
    Tarn::ErrorStatus setPathName(const char16_t* path);
    /// The path by which the drawing that nests this reference names it; "" when the reference came with none.
    const char16_t* pathNameFromParent() const;

    bool isAnonymous() const;
    bool isFromExternalReference() const;
    bool isFromOverlayReference() const;
    bool isUnloaded() const;
    Tarn::ErrorStatus setIsUnloaded(bool unloaded);
    bool hasAttributeDefinitions() const;
    bool hasPreviewIcon() const;
    /// Copies the icon's bytes.
    Tarn::ErrorStatus getPreviewIcon(KoArray<std::uint8_t>& icon) const;
    /// An empty array removes the icon.
    Tarn::ErrorStatus setPreviewIcon(const KoArray<std::uint8_t>& icon);

    /// The layout of a space block; null for other blocks.
    KoDbObjectId getLayoutId() const;
    Tarn::ErrorStatus setLayoutId(KoDbObjectId layoutId);
    bool isLayout() const;

    bool explodable() const;
    Tarn::ErrorStatus setExplodable(bool explodable);
    BlockScaling blockScaling() const;
    Tarn::ErrorStatus setBlockScaling(BlockScaling scaling);
    KoDb::UnitsValue blockInsertUnits() const;
    Tarn::ErrorStatus setBlockInsertUnits(KoDb::UnitsValue units);

    // References

    /// The references that place this block: directly, or (directOnly false) also those that place blocks
    /// holding such references, each once. eSomeInputDataLeftUnread while a file of an old format that keeps no
    /// reference lists is still being read (the record's own id then stands alone in ids) unless forceValidity
    /// reads the rest first.
    Tarn::ErrorStatus getBlockReferenceIds(KoArray<KoDbObjectId>& ids, bool directOnly = true,
                                           bool forceValidity = false) const;
    /// Appends at most `most` of the direct references whose objects are not erased, the first in the order that
    /// getBlockReferenceIds gives them; without walking the rest, so that asking whether a block has more than one
    /// reference costs the same however many it has. Fails as getBlockReferenceIds does.
    Tarn::ErrorStatus getFirstBlockReferenceIds(KoArray<KoDbObjectId>& ids, int most) const;
    /// Appends the references whose objects are erased.
    Tarn::ErrorStatus getErasedBlockReferenceIds(KoArray<KoDbObjectId>& ids) const;
    /// A new iterator over the direct references that the caller deletes.
    Tarn::ErrorStatus newBlockReferenceIdIterator(KoDbBlockReferenceIdIterator*& iterator) const;
    bool hasBlockReferences() const;

    /// The status of an external reference: not one (0), resolved (1), unloaded (2), unreferenced (3), file not
    /// found (4), unresolved (5).
    std::int32_t xrefStatus() const;
    /// The database of a resolved external reference (with includeUnresolved also an unresolved one that lends
    /// its list); null for other blocks.
    KoDbDatabase* xrefDatabase(bool includeUnresolved = false) const;

    /// Gives every direct reference of the block the annotation scales in use (the current one and those of the
    /// layouts' viewports); with scaleReferences also scales each reference by the scale in force (of the space,
    /// or of the current viewport on a layout).
    Tarn::ErrorStatus addAnnoScalestoBlkRefs(bool scaleReferences);
    /// Turns the content of an annotative block into plain content: references that show annotative content are
    /// exploded to plain entities, annotative entities become plain and lose their paper orientation, and with
    /// scaleContent everything is scaled by the current annotation scale. `count` tells how many entities were,
    /// or with countOnly would be, changed. eInvalidInput for a block that is not annotative; eNotApplicable,
    /// leaving the block plain, when a dimension's block uses it.
    Tarn::ErrorStatus postProcessAnnotativeBTR(int& count, bool countOnly = false, bool scaleContent = false);

    /// The draw-order table of the block, opened; the caller closes it. eNullObjectId without one.
    Tarn::ErrorStatus getSortentsTable(KoDbSortentsTable*& table, KoDb::OpenMode mode, bool createIfNecessary = false);

    /// The graphics system's node of the block, kept but not owned.
    KoGsNode* gsNode() const override;
    void setGsNode(KoGsNode* node) override;

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;
    /// Checks, after the record's common audit, the block begin and end (second pass), that the anonymous flag
    /// agrees with the name (both passes), the link between a layout's block, its layout and the layout
    /// dictionary, and the draw-order table (second pass); repairs when the audit fixes errors. A record of an
    /// external reference, or one whose name has a '|', is not checked.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;
    /// Keeps what an older format lacks in stores it has; the record itself is saved, null.
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;
    /// Draws every entity of the block; true.
    bool worldDraw(KoGiWorldDraw* draw) override;
    std::uint32_t setAttributes(KoGiDrawableTraits* traits) override;

    KoDbImpBlockTableRecord* blockImp() const;

protected:
    Tarn::ErrorStatus subSwapIdWith(KoDbObjectId otherId, bool swapXData, bool swapExtDict) override;
};

/// Walks the entities of a block table record. Erased entities stay in the list: step and start pass over them
/// with skipDeleted.
class KODB_API KoDbBlockTableRecordIterator
{
public:
    virtual ~KoDbBlockTableRecordIterator();
    KoDbBlockTableRecordIterator(const KoDbBlockTableRecordIterator&) = delete;
    KoDbBlockTableRecordIterator& operator=(const KoDbBlockTableRecordIterator&) = delete;

    void start(bool atBeginning = true, bool skipDeleted = true);
    bool done() const;
    void step(bool forward = true, bool skipDeleted = true);
    /// eIteratorDone when done.
    Tarn::ErrorStatus getEntityId(KoDbObjectId& id) const;
    /// Opens the entity at the position; the caller closes it. eIteratorDone, eNullObjectId, eNotAnEntity, or the
    /// open's status. In a record that is in no database the held entity itself is handed out, not opened.
    Tarn::ErrorStatus getEntity(KoDbEntity*& entity, KoDb::OpenMode mode, bool openErased = false) const;
    /// Moves to an entity of this block: eNotInBlock for one of another.
    Tarn::ErrorStatus seek(KoDbObjectId id);
    Tarn::ErrorStatus seek(const KoDbEntity* entity);
    /// The record walked.
    const KoDbBlockTableRecord* blockTableRecord() const;

    class Imp;
    Imp* imp() const { return mImp; }

private:
    friend class KoDbBlockTableRecord;
    explicit KoDbBlockTableRecordIterator(Imp* imp);
    Imp* mImp;
};

/// Walks the direct references of a block, as they were when it was made.
class KODB_API KoDbBlockReferenceIdIterator
{
public:
    ~KoDbBlockReferenceIdIterator();
    KoDbBlockReferenceIdIterator(const KoDbBlockReferenceIdIterator&) = delete;
    KoDbBlockReferenceIdIterator& operator=(const KoDbBlockReferenceIdIterator&) = delete;

    void start() { mPosition = 0; }
    bool done() const { return mPosition >= mIds.length(); }
    void step() { ++mPosition; }
    /// eIteratorDone when done.
    Tarn::ErrorStatus getBlockReferenceId(KoDbObjectId& id) const;
    Tarn::ErrorStatus getDatabase(KoDbDatabase*& database) const;
    /// Opens the reference at the position; the caller closes it.
    Tarn::ErrorStatus getBlockReference(KoDbEntity*& reference, KoDb::OpenMode mode, bool openErased = false) const;
    /// eKeyNotFound when the id is not listed.
    Tarn::ErrorStatus seek(KoDbObjectId id);

private:
    friend class KoDbBlockTableRecord;
    KoDbBlockReferenceIdIterator() = default;
    std::int32_t mPosition = 0;
    KoArray<KoDbObjectId> mIds{0, 8};
};

/// Views of the inner state of records, for tests and diagnosis.
/// The block references that are being regenerated, innermost last; made on first use.
using RegenBlockRefIdStack = KoArray<KoDbObjectId>;
KODB_API RegenBlockRefIdStack* regenBlockRefIdStack();

/// The block table record that holds an object, walking up its owners without opening them. eInvalidInput for a
/// null object, eOwnerNotSet, eNotInBlock when an owner cannot be reached.
KODB_API Tarn::ErrorStatus kodbGetBlockTableRecordId(KoDbObject* object, KoDbObjectId& id);
/// Marks a block as coming from an external reference, or not (its overlay mark stays); nothing for a null block.
KODB_API void kodbSetBlockTableRecordIsFromExternalReference(KoDbBlockTableRecord* block, bool on);
/// Opens a block record for write and drops the holes its list keeps for entities deleted from memory.
KODB_API Tarn::ErrorStatus kodbCleanupDeletedObjectsInBTR(KoDbObjectId blockId);
/// Whether a file of the version writes the block as an anonymous block "*U": a named dynamic block definition
/// (a block with an evaluation graph that is no layout) saved to a format that knows no dynamic blocks, unless
/// the block was prepared for a round trip through such a format (it keeps a purge preventer). Defined with the
/// dynamic blocks.
KODB_API bool kodbiSavesAsAnonymousRepresentation(const KoDbBlockTableRecord* block, bool fileFiler,
                                                  std::int32_t version);
