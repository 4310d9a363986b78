#pragma once

#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/date.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/platform/export.h>

#include <memory>

class KoDbBlockChangeIterator;
class KoDbBlockReference;
class KoDbAbstractClipBoundaryDefinition;
class KoDbBlockTableRecord;
class KoDbFilter;
class KoDbFilterStack;
class KoDbImpSpatialFilter;
class KoDbImpSpatialIndex;

/// Walks the ids of a block's entities that a filter may accept. The caller deletes it.
class KODB_API KoDbFilteredBlockIterator
{
public:
    virtual ~KoDbFilteredBlockIterator();
    virtual Tarn::ErrorStatus start() = 0;
    /// The id at the position; null when the walk is over.
    virtual KoDbObjectId id() const = 0;
    virtual Tarn::ErrorStatus next() = 0;
    /// Moves to an id of the walk: eKeyNotFound when the walk does not hold it.
    virtual Tarn::ErrorStatus seek(KoDbObjectId id) = 0;
    /// The fraction of the block that the walk is expected to visit.
    virtual double estimatedHitFraction() const = 0;
    virtual Tarn::ErrorStatus accepts(KoDbObjectId id, bool& accepted) const = 0;
    /// Whether the walk can take the ids of a leading walk and answer only those it also holds.
    virtual bool buffersForComposition() const { return false; }
    /// Offers one id of a leading walk; eNotApplicable for a walk that does not buffer.
    virtual Tarn::ErrorStatus addToBuffer(KoDbObjectId) { return Tarn::eNotApplicable; }
};

/// A persistent index of the entities of one block table record, kept in the record's extension dictionary.
class KODB_API KoDbIndex : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbIndex);

public:
    ~KoDbIndex() override;
    /// A walk over the entities that the filter may accept; null for a filter this index cannot serve. Every
    /// kind of index gives its own: the base's stops the program.
    virtual KoDbFilteredBlockIterator* newIterator(const KoDbFilter* filter) const;
    /// Builds the index anew from the entities of its record; the index must be open for write. The base's stops
    /// the program.
    virtual Tarn::ErrorStatus rebuildFull();
    /// Brings the index up to date with the changed entities of its record. An index that has nothing to start
    /// from, or needs a full rebuild, is rebuilt in full. The base's stops the program.
    virtual Tarn::ErrorStatus rebuildModified(KoDbBlockChangeIterator& changes);
    /// The block table record that owns the index (through its extension dictionary); null when there is none.
    KoDbObjectId objectBeingIndexedId() const;
    /// The time of the last successful update, in universal or in local time; the zero date before.
    KoDbDate lastUpdatedAtU() const { return mUpdatedAt; }
    KoDbDate lastUpdatedAt() const;
    void setLastUpdatedAtU(const KoDbDate& date);
    void setLastUpdatedAt(const KoDbDate& localDate);
    /// Whether the index was stamped at the database's last update time (TDUUPDATE).
    bool isUptoDate() const;
    /// Set when the index was read from a file of another format or through a copy or undo filer: the next
    /// incremental update becomes a full rebuild.
    bool needsFullRebuild() const { return mNeedsFullRebuild; }
    void setNeedsFullRebuild(bool needed);

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// The stamp as a Julian date in local time; an index read from an exchange file needs a full rebuild.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    KoDbIndex();
    /// Forgets what the index holds, so that it is built again from nothing.
    virtual void reset() {}

private:
    KoDbDate mUpdatedAt;
    bool mNeedsFullRebuild = false;
};

/// A persistent restriction of what a block reference shows of its block, kept in the reference's extension
/// dictionary.
class KODB_API KoDbFilter : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbFilter);

public:
    ~KoDbFilter() override;
    /// The class of the index that serves the filter. Every kind of filter names its own: the base's stops the
    /// program.
    virtual KoRxClass* indexClass() const;

protected:
    KoDbFilter() = default;
};

/// The extents of a block's entities in a tree of quantized boxes, so that a query for a volume visits only the
/// entities near it. The index answers for the entities as they were at its last rebuild.
class KODB_API KoDbSpatialIndex : public KoDbIndex
{
    KORX_DECLARE_MEMBERS(KoDbSpatialIndex);

public:
    KoDbSpatialIndex();
    ~KoDbSpatialIndex() override;

    /// A new `KoDbSpatialIndexIterator` for a spatial filter; null for any other filter.
    KoDbFilteredBlockIterator* newIterator(const KoDbFilter* filter) const override;
    /// eBufferTooSmall, leaving the index empty, when more than 5000 entities have no box to place.
    Tarn::ErrorStatus rebuildFull() override;
    Tarn::ErrorStatus rebuildModified(KoDbBlockChangeIterator& changes) override;
    /// Builds the index from a record directly, which need not own it (the record is open for read).
    Tarn::ErrorStatus rebuildFrom(const KoDbBlockTableRecord& record);
    /// A walk over exactly the entities whose extents meet the volume. Entities whose boxes lie inside it are
    /// taken as they are; only those on its border are opened and asked.
    std::unique_ptr<KoDbFilteredBlockIterator> query(const KoDbExtents& volume) const;
    /// A walk over the entities whose quantized boxes meet the volume: all that meet it and a few more.
    std::unique_ptr<KoDbFilteredBlockIterator> candidates(const KoDbExtents& volume) const;
    /// The number of entities indexed.
    std::int32_t entityCount() const;
    /// What the index spans.
    KoDbExtents extents() const;

    /// Checks that every entity the tree holds is there and still lies in the box it was placed by (widened by a
    /// few cells). A tree that fails is one error: fixing empties the index; either way it needs a full rebuild.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;

    /// Drawing files carry the tree as its byte stream; copy and undo filers do not, and the next update builds
    /// the index again.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// Exchange files carry the tree in binary chunks; a read keeps none of it.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    KoDbImpSpatialIndex* spatialImp() const { return mImp.get(); }

protected:
    void reset() override;

private:
    std::unique_ptr<KoDbImpSpatialIndex> mImp;
};

/// A clip volume of a block reference: a boundary in a clip plane (a rectangle by two corners, or a polygon), with
/// front and back clipping along the plane's normal, kept as a clip boundary definition. New filters clip to
/// (0, 0) - (1, 1) in the XY plane. A filter kept with a reference remembers where the reference placed its block
/// when the boundary was set, so that the clip stays with the block.
class KODB_API KoDbSpatialFilter : public KoDbFilter
{
    KORX_DECLARE_MEMBERS(KoDbSpatialFilter);

public:
    KoDbSpatialFilter();
    ~KoDbSpatialFilter() override;

    /// Sets the boundary (at least two points), the plane's normal and elevation, and the clips (a clip given as
    /// 1e300 is off). eInvalidInput, keeping the old definition, for a boundary the definition refuses, a zero
    /// normal, or a clip pair that it refuses (front not above back).
    Tarn::ErrorStatus setDefinition(const KoGePoint2dArray& points, const KoGeVector3d& normal, double elevation,
                                    double frontClip, double backClip, bool enabled);
    /// eNullObjectPointer without a definition. A clip that is off is given as 1e300.
    Tarn::ErrorStatus getDefinition(KoGePoint2dArray& points, KoGeVector3d& normal, double& elevation,
                                    double& frontClip, double& backClip, bool& enabled) const;
    /// The clip volume in the coordinates of the block; with a reference, carried by its block transform into
    /// the reference's space. The box holds every corner of the volume; (0, 0, 0) - (1, 1, 1) without a
    /// definition.
    Tarn::ErrorStatus queryBounds(KoDbExtents& extents, const KoDbBlockReference* reference = nullptr) const;
    /// The definition; null without one.
    const KoDbAbstractClipBoundaryDefinition* definition() const;
    /// Inverted: the part inside the boundary is hidden instead of the part outside. While the host's clip
    /// boundaries are in use, the host keeps the state of a definition; a boundary kept for a file that cannot
    /// hold the state counts as inverted until it is taken back.
    bool isInverted() const;
    /// Without the host's clip boundaries, a filter whose boundary is kept for a file keeps its state.
    Tarn::ErrorStatus setInverted(bool inverted);
    bool hasPerspectiveCamera() const;
    Tarn::ErrorStatus setPerspectiveCamera(const KoGePoint3d& camera);
    /// The definition's inverse block transform, and the inverse of its clip-space transform; the given matrix
    /// without a definition.
    KoGeMatrix3d getOriginalInverseBlockXform(const KoGeMatrix3d& given) const;
    KoGeMatrix3d getClipSpaceToWCSMatrix(const KoGeMatrix3d& given) const;
    /// The view of the clip: eNullObjectPointer without a definition. With a perspective camera, the camera is
    /// the eye.
    Tarn::ErrorStatus getVolume(KoGePoint3d& from, KoGePoint3d& to, KoGeVector3d& up, KoGeVector2d& field) const;
    /// A new filter in no database whose clip is this one carried through the matrix: a rectangle by two corners
    /// becomes its four corners. eInvalidInput without a definition or for a singular matrix; otherwise what
    /// setting the new definition answers. The caller owns the copy.
    Tarn::ErrorStatus getTransformedCopy(const KoGeMatrix3d& xform, KoDbSpatialFilter*& copy) const;
    /// Whether a box in the block's coordinates can meet the clip volume; true without a boundary.
    bool clipVolumeIntersectsExtents(const KoDbExtents& extents) const;
    KoRxClass* indexClass() const override;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    KoDbImpSpatialFilter* filterImp() const { return mImp.get(); }

private:
    std::unique_ptr<KoDbImpSpatialFilter> mImp;
};

/// The walk that a spatial filter gets from the spatial index of the block it clips. It hands out the entities
/// without a box first, then those of the tree's nodes that meet the clip; when the clip covers most of the block,
/// or is inverted, every entity of the block instead. Only candidates: the caller tests each entity itself. The
/// index and the filter must outlive the walk; those in a database are held open for read by it.
class KODB_API KoDbSpatialIndexIterator : public KoDbFilteredBlockIterator
{
public:
    enum class Mode : std::int32_t {
        kNothing,      // the indexed block does not open
        kOverflowOnly, // the clip is flat or the tree empty
        kQuery,        // a walk over the tree's nodes
        kFullScan,     // every entity of the block
    };

    KoDbSpatialIndexIterator(const KoDbSpatialIndex* index, const KoDbSpatialFilter* filter);
    ~KoDbSpatialIndexIterator() override;
    KoDbSpatialIndexIterator(const KoDbSpatialIndexIterator&) = delete;
    KoDbSpatialIndexIterator& operator=(const KoDbSpatialIndexIterator&) = delete;

    Tarn::ErrorStatus start() override;
    KoDbObjectId id() const override;
    Tarn::ErrorStatus next() override;
    Tarn::ErrorStatus seek(KoDbObjectId id) override;
    double estimatedHitFraction() const override;
    Tarn::ErrorStatus accepts(KoDbObjectId id, bool& accepted) const override;
    Mode mode() const;
    /// Whether the tree walk tests nodes against the clip volume itself rather than against its box.
    bool testsClipVolume() const;

    class Imp;

private:
    std::unique_ptr<Imp> mImp;
};

/// The clip of a block reference being drawn: its own spatial filter, opened for read; else, when the level on top
/// of the stack (the reference that draws it) holds a spatial filter, a new filter in no database that carries
/// that clip into the reference's block; else null. The caller closes or deletes it. The stack's clip box becomes
/// that of the reference's block: the box of the level that draws it, cut by the reference's own clip and carried
/// into the block; none without a clip.
KODB_API KoDbSpatialFilter* acquireSpatialFilter(const KoDbBlockReference* reference, KoDbFilterStack* stack);
/// Whether a filter open for read with a boundary is inverted; false for anything else.
KODB_API bool kodbiIsFilterInverted(const KoDbSpatialFilter* filter);
/// Inverts a filter open for write that has a boundary and is not inverted yet; nothing otherwise.
KODB_API void kodbiSetFilterInverted(KoDbSpatialFilter* filter);

/// Keeps indexes in the "TARN_INDEX" dictionary of a block table record's extension dictionary, and filters in
/// the "TARN_FILTER" dictionary of a block reference's.
class KODB_API KoDbIndexFilterManager
{
public:
    /// The owner open for write and the index or filter new: it joins the owner's database and is closed. An entry
    /// of the same class is replaced.
    static Tarn::ErrorStatus addIndex(KoDbBlockTableRecord* record, KoDbIndex* index);
    static Tarn::ErrorStatus addFilter(KoDbBlockReference* reference, KoDbFilter* filter);
    static std::int32_t numIndexes(const KoDbBlockTableRecord* record);
    static std::int32_t numFilters(const KoDbBlockReference* reference);
    /// Opens the first index or filter of the class (or one derived from it); eKeyNotFound when there is none.
    static Tarn::ErrorStatus getIndex(const KoDbBlockTableRecord* record, const KoRxClass* cls, KoDb::OpenMode mode,
                                      KoDbIndex*& index);
    static Tarn::ErrorStatus getFilter(const KoDbBlockReference* reference, const KoRxClass* cls, KoDb::OpenMode mode,
                                       KoDbFilter*& filter);
    /// Opens the entry at a position of the dictionary (0 first). eInvalidInput for a null owner or a negative
    /// position, eKeyNotFound past the end, eWrongObjectType for an entry that is no index or filter.
    static Tarn::ErrorStatus getIndex(const KoDbBlockTableRecord* record, std::int32_t position, KoDb::OpenMode mode,
                                      KoDbIndex*& index);
    static Tarn::ErrorStatus getFilter(const KoDbBlockReference* reference, std::int32_t position, KoDb::OpenMode mode,
                                       KoDbFilter*& filter);
    /// Erases the entry of the class (or one derived from it); the dictionary goes when it is left empty. eOk
    /// when there is none; eInvalidInput for a null owner or class.
    static Tarn::ErrorStatus removeIndex(KoDbBlockTableRecord* record, const KoRxClass* cls);
    static Tarn::ErrorStatus removeFilter(KoDbBlockReference* reference, const KoRxClass* cls);
    /// Brings the indexes of the database up to date with what changed since the last update: incrementally when
    /// little changed, else in full. The index control (INDEXCTL) says which indexes large blocks get; blocks
    /// that already have indexes keep being updated. eInvalidInput for a null database; the first failure is
    /// answered, and every object is then taken as changed for the next update.
    static Tarn::ErrorStatus updateIndexes(KoDbDatabase* database);
};
