#pragma once

#include <kodb/blocks/references/block_reference.h>
#include <kodb/blocks/references/block_reference_context.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "blocks/records/entity_lists/complex_header.h"
#include "blocks/records/entity_lists/space.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class KoDbBlockTableRecord;
class KoDbExtents;
struct flagmat;
class KoGiCommonDraw;
class KoGiGeometry;
class KoGiViewportDraw;
class KoGiWorldDraw;

/// The fields of a block reference. The setters here store without write enabling; the public class
/// write-enables first.
class KoDbImpBlockReference : public KoDbImpComplexHeader
{
public:
    explicit KoDbImpBlockReference(KoDbBlockReference* reference);
    ~KoDbImpBlockReference() override;

    KoDbBlockReference* reference() const { return static_cast<KoDbBlockReference*>(publicEntity()); }

    KoDbSpace& subEntities() override { return mAttributes; }
    /// A reference in no database holds its attributes itself: they leave the list and are deleted.
    void cleanUpNDBRAttributes();
    /// Attributes only. The attribute class comes with text; until then nothing is accepted.
    bool isValidSubEntity(const KoDbObject* object) const override;
    bool hasSubEntities() const override { return mHasAttributes; }

    KoDbObjectId blockId() const { return mBlock; }
    /// Stores the id and keeps the block lists up to date; no checks.
    void storeBlock(KoDbObjectId id);

    /// The placement that applies now: that of the current annotation scale when the reference keeps placements
    /// per scale, else its own. Taking it for change marks the scale's placement as changed.
    KoDbBlockPlacement& placement();
    const KoDbBlockPlacement& placement() const;
    /// The reference's own placement, which files carry.
    KoDbBlockPlacement& defaultPlacement() { return mPlacement; }
    const KoDbBlockPlacement& defaultPlacement() const { return mPlacement; }
    /// The manager of the placements per scale; the reference owns it.
    KoDbObjectContextDataManager* contextManager() const { return mContextManager; }
    void setContextManager(KoDbObjectContextDataManager* manager);
    KoGeVector3d normal() const { return mNormal; }
    /// Normalized; the zero vector gives +Z.
    void storeNormal(const KoGeVector3d& normal);

    KoGePoint3d worldPosition() const;
    void storeWorldPosition(const KoGePoint3d& point);
    /// A zero factor gives eInvalidInput, uneven factors on a uniform-only block eCannotScaleNonUniformly.
    Tarn::ErrorStatus checkScale(const KoGeScale3d& scale) const;

    /// Sets normal, position, rotation and scale so that blockTransform gives the matrix: eInvalidInput, changing
    /// nothing, for a matrix that is not scaled orthogonal or that has a zero scale.
    Tarn::ErrorStatus storeBlockTransform(const KoGeMatrix3d& transform);
    /// Applies a matrix to the placements: for the reference's own and for that of each annotation scale, the new
    /// block transform is the matrix times the old one. The multiple insert carries its cells along.
    virtual Tarn::ErrorStatus applyTransform(const KoGeMatrix3d& transform);

    /// T(position) R(rotation) E(normal) S(scale) T(-origin).
    KoGeMatrix3d blockTransform() const;
    /// The same without the block's origin: where the block's own coordinates relative to its origin land.
    KoGeMatrix3d transformWithoutOrigin() const;
    /// The block transform in the legacy matrix form, a zero z scale taken as 1. False, with the matrix
    /// untouched, when the block is null, erased or cannot be read.
    bool getBlockRefXform(flagmat* matrix) const;
    /// The block's origin, or the world origin when the block cannot be read.
    KoGePoint3d blockOrigin() const;

    bool hasAttributes() const { return mHasAttributes; }
    void setHasAttributes(bool has);

    /// 14 for a block reference itself, 26 for an object of a class derived from it.
    std::int16_t tcode() const;

    /// Puts the reference on its block's list of references, or takes it off.
    Tarn::ErrorStatus addToBlockList(KoDbObjectId blockId) const;
    Tarn::ErrorStatus removeFromBlockList(KoDbObjectId blockId) const;

    /// The block transform of every cell drawn: one for a reference, one per cell for a multiple insert.
    virtual std::vector<KoGeMatrix3d> cellTransforms() const;
    /// Draws the block once per cell; true.
    /// Draws the block in every cell through the reference's filters and clip: with a world draw by the block's
    /// own drawing, else as a drawable of the geometry.
    bool drawCells(KoGiCommonDraw* draw, KoGiGeometry& geometry, KoGiWorldDraw* worldDraw) const;
    /// Draws the attributes in every cell.
    void drawAttributes(KoGiCommonDraw* draw, KoGiGeometry& geometry, KoGiWorldDraw* worldDraw) const;
    /// Whether the reference draws per annotation scale: it is annotative and keeps placements per scale.
    bool drawsPerScale() const;
    /// Draws with the placement of the data, as if its scale were current.
    void drawWith(KoDbBlkRefObjectContextData* data, KoGiViewportDraw* draw);
    /// The snaps of the block's entities in every cell, the insertion point first, repeated points dropped.
    Tarn::ErrorStatus collectSnaps(std::int32_t mode, std::int64_t marker, const KoGePoint3d& pick,
                                   const KoGePoint3d& last, const KoGeMatrix3d& view, KoGePoint3dArray& points,
                                   KoArray<std::int32_t>& ids) const;

    void attachToStub(KoDbStub* stub, bool newObject) override;
    /// A clone joins the list of the block it shows once its references are translated: its copy is made before
    /// it knows its block. A block copied by the same clone lists it already, through the translated list of its
    /// source; any other takes it without a search, so that copying many references of one block stays linear.
    Tarn::ErrorStatus xlateReferences(const KoDbIdMapping& idMap) override;

    // Filing of the reference's own fields, after the entity's.
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    /// The exchange workers; the multiple insert passes its counts and spacings, the reference zeros and nulls.
    Tarn::ErrorStatus ztxOutWorker(KoDbZtxFiler* filer, std::uint16_t columns, std::uint16_t rows, double columnSpacing,
                                   double rowSpacing) const;
    Tarn::ErrorStatus ztxInWorker(KoDbZtxFiler* filer, std::uint16_t* columns, std::uint16_t* rows,
                                  double* columnSpacing, double* rowSpacing);

private:
    Tarn::ErrorStatus writeScale(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus readScale(KoDbZsfFiler* filer, KoGeScale3d& scale) const;

    KoDbObjectId mBlock;
    /// Set when the reference joins a database before it can join its block's list (a clone, made before it reads
    /// its block, or an object moved from another drawing): the end of the clone adds it. Never filed.
    mutable bool mAwaitsBlockList = false;
    /// The block that such a reference named before the clone translated it.
    KoDbObjectId mUntranslatedBlock;
    KoGeVector3d mNormal = KoGeVector3d::kZAxis;
    KoDbAttributeSpace mAttributes;
    bool mHasAttributes = false;
    KoDbBlockPlacement mPlacement;
    KoDbObjectContextDataManager* mContextManager = nullptr;
    mutable bool mSeekingScaleData = false;
    /// While set, the placement that placement() hands out whatever the current scale.
    KoDbBlockPlacement* mPlacementInUse = nullptr;
    KoDbBlkRefObjectContextData* mDrawingData = nullptr;

public:
    /// What a grip handed out stands for, kept until the grip framework is done with it.
    struct Grip
    {
        std::int32_t index = 0; // -1 the insertion point, -2 the middle of the clip boundary, else its point n
        KoGePoint3d point;
        std::uint32_t flags = 0; // 1 made for an annotation scale, 2 a point of the clip boundary, 4 of an attribute
        const KoDbBlockReference* owner = nullptr;
        KoDbObjectId scale;              // the annotation scale of a grip of flag 1
        KoDbObjectId attribute;          // the attribute of a grip of flag 4
        std::int32_t attributeGrip = -1; // and its own index of the grip
    };
    std::vector<std::unique_ptr<Grip>> mGrips;
    void releaseGrips();
    /// The data of the grips of attributes handed out by sub-entity path: each the grip's index in its attribute.
    std::vector<std::unique_ptr<std::int32_t>> mSubentGrips;

    /// The private copies of the block's entities that a reference in no database walks instead of its block;
    /// absent until filled.
    std::optional<std::vector<std::unique_ptr<KoDbEntity>>> mPrivateCopies;
    /// Fills the private copies from the block, once: eWrongDatabase for a reference in a database; nothing for a
    /// null block id. A proxy that may not be copied leaves no copies and gives eNotAllowedForThisProxy.
    Tarn::ErrorStatus fillPrivateCopies();
    /// Empties the private copies and fills them again from the block given, the reference's own when it is null,
    /// pairing each original's id with its copy in the map: eWrongDatabase for a reference in a database. Failures
    /// are those of the filling.
    Tarn::ErrorStatus refillPrivateCopies(KoDbObjectId block, std::map<KoDbObjectId, KoDbEntity*>& idMap);
    /// Adds an entity that is in no database to what the reference shows: to its block in a database (closed
    /// there), else to its private copies, which own it. eNullObjectId for a null block id, eWrongDatabase for an
    /// entity in a database.
    Tarn::ErrorStatus addToBlockContents(KoDbEntity* entity);
    /// Takes one of the private copies out of what the reference shows and hands it to the caller; null when the
    /// reference holds no such copy.
    std::unique_ptr<KoDbEntity> takeFromBlockContents(const KoDbEntity* entity);
    /// Takes copies of the other's private copies when this reference has none: eWrongDatabase in a database.
    Tarn::ErrorStatus copyPrivateCopiesFrom(const KoDbImpBlockReference& other);

    /// The reference this one was last copied from (that one's own source when it had one); never filed.
    KoDbObjectId mSourceReference;
    /// The index filters made for drawing the reference's block, by id; absent until first asked. Never filed.
    mutable std::optional<std::vector<KoDbObjectId>> mFilterCache;

    /// Set while a highlighted annotative reference shows the representations of all its scales, with the
    /// viewport that was current then. Never filed; every read clears them.
    bool mRegenQueued = false;
    /// Set while the reference draws in a viewport that shows every annotation scale.
    bool mDrawsAllScales = false;
    KoDbObjectId mRegenViewport;

private:
    KoDbBlkRefObjectContextData* scaleData() const;
};

/// The grid of a multiple insert.
class KoDbImpMInsertBlock : public KoDbImpBlockReference
{
public:
    explicit KoDbImpMInsertBlock(KoDbMInsertBlock* reference) : KoDbImpBlockReference(reference) {}

    std::uint16_t columns = 0;
    std::uint16_t rows = 0;
    double columnSpacing = 0.0;
    double rowSpacing = 0.0;

    std::uint32_t drawnColumns() const { return columns == 0 ? 1u : columns; }
    std::uint32_t drawnRows() const { return rows == 0 ? 1u : rows; }
    /// The offset of a cell in world coordinates: turned by the normal's axes and the rotation, not scaled.
    KoGeVector3d cellOffset(std::uint32_t column, std::uint32_t row) const;
    std::vector<KoGeMatrix3d> cellTransforms() const override;
    Tarn::ErrorStatus applyTransform(const KoGeMatrix3d& transform) override;
};

namespace kodb::references {

/// False for a reference drawn as it is, never per annotation scale: its extended data of "TARN" say "_DRAW_ANNO".
/// Neither it nor its attributes are annotative then.
bool drawsAnnotatively(const KoDbBlockReference& reference);

/// Keeps a block open for read (or reached while another holds it open) for a scope.
class BlockAccess
{
public:
    explicit BlockAccess(KoDbObjectId blockId);
    ~BlockAccess();
    BlockAccess(const BlockAccess&) = delete;
    BlockAccess& operator=(const BlockAccess&) = delete;

    KoDbBlockTableRecord* block() const { return mBlock; }
    Tarn::ErrorStatus status() const { return mStatus; }

private:
    KoDbBlockTableRecord* mBlock = nullptr;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
    bool mOpened = false;
};

/// Marks a block as being walked through a reference for a scope; a block that is walked already (a block that
/// contains itself through nested references) is refused, so that such a walk ends. So is a block nested more than
/// kMaxNesting deep, which only a damaged drawing holds: the walks through references recurse, and the nesting of
/// a file must not exhaust the stack. A refused block shows nothing to the walk.
class NestingGuard
{
public:
    static constexpr std::size_t kMaxNesting = 1024;
    explicit NestingGuard(KoDbObjectId blockId);
    ~NestingGuard();
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    bool entered() const { return mEntered; }

private:
    KoDbObjectId mBlock;
    bool mEntered = false;
};

/// The entities of the block that the reference's own filters (those of the host: neither its clip nor a layer
/// filter) let through, erased ones left out, in the order of the index that serves them. Left without a value,
/// with eOk, when the reference has no such filter or no up-to-date index of the block serves them: the whole
/// block then counts. A failure of the walk is answered.
Tarn::ErrorStatus hostFilteredEntityIds(const KoDbImpBlockReference& reference, const KoDbBlockTableRecord* block,
                                        std::optional<std::vector<KoDbObjectId>>& ids);
/// Adds the extents of what the reference shows, carried through outer, to extents; eNullExtents when it
/// shows nothing.
Tarn::ErrorStatus referenceExtents(const KoDbImpBlockReference& reference, const KoGeMatrix3d& outer,
                                   KoDbExtents& extents);
/// The extents of what the reference shows with the entities of frozen or off layers and invisible entities left
/// out as asked (its block measured entity by entity, nested references in the same way), then its attributes
/// under the same rules; eNullExtents when nothing counted.
Tarn::ErrorStatus flaggedReferenceExtents(const KoDbBlockReference& reference, bool skipFrozen, bool skipOff,
                                          bool skipInvisible, KoDbExtents& extents);

/// The block's entities of every cell carried through the cell's transform. The walk goes on past an entity
/// that fails, and the first failure is answered. A caller that guards the block itself says so.
Tarn::ErrorStatus explodeCells(const KoDbImpBlockReference& reference, KoArray<KoDbEntity*>& pieces, bool guarded);

/// The ids of the entities of a block that are not erased, in list order; none when the block cannot be walked,
/// and then, when asked, why (eOutOfMemory for a walk that found no memory).
std::vector<KoDbObjectId> blockEntityIds(const KoDbBlockTableRecord* block, Tarn::ErrorStatus* failure = nullptr);

/// The grips of the block's entities, which count among the reference's own while the host asks for them: appended
/// carried through the block transform (nested references through theirs), attribute definitions left out, each
/// with the geometry id -1. The number appended; none while the host does not ask. A block, an entity or a grip that
/// memory ran short for gives none, with the lists as they came, and then, when asked, eOutOfMemory in failure (else
/// eOk).
std::int32_t blockGrips(const KoDbBlockReference& reference, KoGePoint3dArray& points, KoArray<std::int32_t>& modes,
                        KoArray<std::int32_t>& ids, Tarn::ErrorStatus* failure = nullptr);

/// A copy of an entity that a reference in no database owns: a clone that keeps the entity's extended data, which
/// the tags of dynamic blocks live in; null when the clone is no entity.
std::unique_ptr<KoDbEntity> privateCopyOf(const KoDbEntity& entity);

} // namespace kodb::references

/// Tells the dynamic blocks that a reference in no database goes, so that nothing they keep for its address
/// outlives it. Defined with the dynamic blocks.
void kodbiUnplacedReferenceGoes(const KoDbObject* reference);
