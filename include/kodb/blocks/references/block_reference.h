#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/scale3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbAttribute;
class KoDbGripData;
class KoDbImpBlockReference;
struct erstruc;
class KoDbImpMInsertBlock;
class KoDbObjectIterator;
class KoDbSequenceEnd;
class KoGeFastTransform;
class KoGeMatrix3d;

namespace kodb::platform {
struct Guid;
}

/// Places one block definition into a space or another block: at a position, scaled by three factors, turned by
/// a rotation (radians) about its normal, in the plane of that normal. A point p of the block lands at
/// T(position) R(rotation about the normal) E(normal) S(scale factors) (p - block origin), E being the arbitrary
/// axes of the normal.
///
/// The reference is on its block's list of references while both are in one database. Drawing, extents, snaps
/// and explode all carry the block's entities through the same block transform; a block that (through nested
/// references) contains itself is drawn and measured only down to the first repetition.
class KODB_API KoDbBlockReference : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockReference);

public:
    KoDbBlockReference();
    /// Fatal when the block cannot be set (a block of another database).
    KoDbBlockReference(const KoGePoint3d& position, KoDbObjectId blockTableRecordId);
    ~KoDbBlockReference() override;

    KoDbObjectId blockTableRecord() const;
    /// eNullObjectId for a null id, eWrongDatabase for a block of another database than the reference's; the
    /// reference is unchanged after either. Moves the reference from the old block's list to the new one's.
    virtual Tarn::ErrorStatus setBlockTableRecord(KoDbObjectId blockTableRecordId);

    /// The position in world coordinates.
    KoGePoint3d position() const;
    virtual Tarn::ErrorStatus setPosition(const KoGePoint3d& position);
    KoGeScale3d scaleFactors() const;
    KoGeScale3d nonAnnotationScaleFactors() const;
    /// eInvalidInput for a zero factor, eCannotScaleNonUniformly for uneven factors on a block that allows only
    /// uniform scaling; the scale is unchanged after either.
    virtual Tarn::ErrorStatus setScaleFactors(const KoGeScale3d& scale);
    double rotation() const;
    /// Stored in [0, 2 pi).
    virtual Tarn::ErrorStatus setRotation(double angle);
    KoGeVector3d normal() const;
    /// Stored as a unit vector; eDegenerateGeometry, changing nothing, when the squared length is below 1e-10.
    virtual Tarn::ErrorStatus setNormal(const KoGeVector3d& normal);

    /// The matrix that carries the block's coordinates into those of the space that holds the reference.
    KoGeMatrix3d blockTransform() const;
    KoGeMatrix3d nonAnnotationBlockTransform() const;
    /// Sets position, scale factors, rotation and normal so that blockTransform gives the matrix back.
    /// eInvalidInput for a matrix that is not scaled orthogonal; nothing changes then.
    virtual Tarn::ErrorStatus setBlockTransform(const KoGeMatrix3d& transform);

    /// Whether attributes follow the reference. The attribute entities come with text.
    bool hasAttributes() const;
    /// Appends an attribute at the end of the list. In a database it is added to the database, owned by the
    /// reference, and its id comes back; outside one the reference holds it. eIllegalEntityType for a class
    /// derived from the reference other than the multiple insert, or for an entity that is no attribute.
    Tarn::ErrorStatus appendAttribute(KoDbObjectId& id, KoDbAttribute* attribute);
    Tarn::ErrorStatus appendAttribute(KoDbAttribute* attribute);
    /// Opens one of the reference's own attributes: eNullObjectId for a null id, the open's failure, or
    /// eNotThatKindOfClass (leaving nothing open) for an object that is not an attribute of this reference.
    Tarn::ErrorStatus openAttribute(KoDbAttribute*& attribute, KoDbObjectId id, KoDb::OpenMode mode,
                                    bool openErased = false) const;
    /// A new iterator over the attributes, which the caller deletes.
    KoDbObjectIterator* attributeIterator() const;
    /// Opens the sequence end that closes the attributes: eNullObjectId without one.
    Tarn::ErrorStatus openSequenceEnd(KoDbSequenceEnd*& sequenceEnd, KoDb::OpenMode mode);
    /// A reference of exactly this class whose clip a drawing file kept as a plain boundary, with the boundary
    /// it had in the clip's round-trip record, takes its inverted clip back; eOk when there is nothing to take.
    Tarn::ErrorStatus restoreClipRoundTrip();

    /// False for a block reference.
    virtual bool treatAsKoDbBlockRefForExplode() const;
    /// Copies the block's entities, carried through the block transform, into the space that owns the
    /// reference. eNotInDatabase, eInvalidInput for a transform that is not uniformly scaled orthogonal.
    virtual Tarn::ErrorStatus explodeToOwnerSpace() const;

    /// The entity's own change; once it succeeds, the same goes to the attributes (with doSubents) and to the
    /// sequence end, whose answer is then the answer (eOk when it cannot be opened).
    Tarn::ErrorStatus setLayer(KoDbObjectId layerId, bool doSubents = true, bool allowHiddenLayer = false) override;
    Tarn::ErrorStatus setLinetype(KoDbObjectId linetypeId, bool doSubents = true) override;
    Tarn::ErrorStatus setMaterial(KoDbObjectId materialId, bool doSubents = true) override;
    Tarn::ErrorStatus setPlotStyleName(KoDb::PlotStyleNameType type, KoDbObjectId id = KoDbObjectId::kNull,
                                       bool doSubents = true) override;

    /// The entity's traits with no thickness; the reference draws as a compound object, with attributes when
    /// they follow it.
    std::uint32_t setAttributes(KoGiDrawableTraits* traits) override;

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    /// Copies the other reference's fields; the private copies of the block's entities that a reference in no
    /// database keeps are replaced by copies of the other's when the other is in no database either.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    /// The block transform; eOk.
    Tarn::ErrorStatus getCompoundObjectTransform(KoGeMatrix3d& transform) const override;
    /// The box round what the reference shows, carried through the matrix (its own coordinate system for the
    /// box); eNullExtents for an empty block.
    Tarn::ErrorStatus geomExtentsBestFit(KoDbExtents& extents, const KoGeMatrix3d& parentTransform) const;
    /// Planar, through the position with the normal.
    Tarn::ErrorStatus getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const override;
    void getEcs(KoGeMatrix3d& ecs) const override;
    /// The block's entities carried through the block transform; eNullExtents for an empty block.
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    /// eCannotScaleNonUniformly, changing nothing, for a matrix that is not uniformly scaled orthogonal.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    /// A reference of the same class transformed by the matrix. A matrix that the reference cannot take (not
    /// scaled orthogonal) gives eInvalidInput; one that it takes only entity by entity (uneven, or sheared by the
    /// block transform) is eExplodeBeforeTransform.
    Tarn::ErrorStatus getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const override;
    /// The block's entities carried through the block transform, new and outside any database. The walk goes on
    /// past an entity that fails, and the first failure is answered.
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override;
    /// Insertion (mode 7) gives the position; the other modes are asked of the block's entities with the pick
    /// and last points carried into block coordinates, and their answers carried back.
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;
    /// The position alone.
    Tarn::ErrorStatus getStretchPoints(KoGePoint3dArray& points) const override;
    Tarn::ErrorStatus moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    /// The insertion point (one per annotation scale on a layout) and, while XCLIPFRAME is on, the middle of the
    /// clip boundary's first side and its points. eOutOfMemory when the list cannot take a grip, or the block or
    /// an attribute's grips cannot be had for want of memory: the grip data handed out are deleted again and the
    /// list is as it came.
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    /// The insertion grip moves the reference; a boundary grip its point of the clip, the middle grip the whole
    /// boundary.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    void gripStatus(std::int32_t status) override;
    /// A path that names a sub-entity or nests into the block is shown through the markers of the path; any
    /// other shows the reference. An annotative reference that the host highlights for the first time is queued
    /// for regeneration, so that it shows the representations of all its scales until it is unhighlighted.
    /// eNotSupportedInZsfApi without the host's internal services.
    Tarn::ErrorStatus highlight(const KoDbFullSubentPath& path = KoDbFullSubentPath(),
                                bool highlightAll = false) const override;
    Tarn::ErrorStatus unhighlight(const KoDbFullSubentPath& path = KoDbFullSubentPath(),
                                  bool highlightAll = false) const override;
    /// A sub-entity of an entity of the block is drawn with the markers that entity gives for it: the last id of
    /// the path is asked (eIllegalEntityType when that is a reference itself).
    Tarn::ErrorStatus getGsMarkersAtSubentPath(const KoDbFullSubentPath& path,
                                               KoArray<std::int64_t>& markers) const override;
    /// With inserts, the first of them answers, or stands for the path itself when it is a reference; the other
    /// inserts lead every path.
    Tarn::ErrorStatus getSubentPathsAtGsMarker(KoDb::SubentType type, std::int64_t gsMarker,
                                               const KoGePoint3d& pickPoint, const KoGeMatrix3d& viewTransform,
                                               std::int32_t& pathCount, KoDbFullSubentPath*& paths,
                                               std::int32_t insertCount = 0,
                                               const KoDbObjectId* inserts = nullptr) const override;
    Tarn::ErrorStatus getSubentPathsAtGsMarker(KoDb::SubentType type, std::int64_t gsMarker,
                                               const KoGePoint3d& pickPoint, const KoGeFastTransform& viewTransform,
                                               std::int32_t& pathCount, KoDbFullSubentPath*& paths,
                                               std::int32_t insertCount = 0,
                                               const KoDbObjectId* inserts = nullptr) const override;
    /// A path of the reference alone whose index n is not 0 names its n-th attribute, counted from 1 in list order:
    /// its automation class, its grips (each grip's data its index among the attribute's grips, kept by the
    /// reference until subentGripStatus ends them) and the move of those grips. eInvalidInput for an index that
    /// names no attribute.
    Tarn::ErrorStatus getSubentClassId(const KoDbFullSubentPath& path, kodb::platform::Guid* classId) const override;
    Tarn::ErrorStatus getGripPointsAtSubentPath(const KoDbFullSubentPath& path, KoArray<KoDbGripData*>& grips,
                                                double viewUnitSize, std::int32_t gripSize,
                                                const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    Tarn::ErrorStatus moveGripPointsAtSubentPaths(const KoArray<KoDbFullSubentPath>& paths,
                                                  const KoArray<void*>& appData, const KoGeVector3d& offset,
                                                  std::int32_t flags) override;
    void subentGripStatus(std::int32_t status, const KoDbFullSubentPath& path) override;
    void list() const override;
    /// An attribute that changed tells its reference, whose reactors hear of it as a change of a sub-object.
    void recvPropagateModify(const KoDbObject* subObject) override;
    /// Beyond the entity's checks: in the second pass the attribute list may hold only the reference's own
    /// attributes (others go when fixing) and must end in a sequence end. In the first pass each placement per
    /// annotation scale checks itself, the normal must be of unit length (normalized when fixing, a zero one made
    /// +Z) and an annotative block scaled unevenly is pointed out; in the second the block must be a block table
    /// record that opens, the audit's replacement taken when it fixes errors. eLeftErrorsUnfixed for a block that
    /// cannot be had.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// The block by its place in the table of the host's working drawing, the placement in the plane of the
    /// normal, and the rotation, scale factors and normal.
    Tarn::ErrorStatus setFromLegacyRecord(const erstruc& record) override;
    Tarn::ErrorStatus fillLegacyRecord(erstruc& record) const override;

    KoDbImpBlockReference* referenceImp() const;

protected:
    /// The block lists follow the swap: each names its reference by the id that the reference takes.
    Tarn::ErrorStatus subSwapIdWith(KoDbObjectId otherId, bool swapXData, bool swapExtDict) override;
    explicit KoDbBlockReference(KoDbImpBlockReference* imp);
    bool subWorldDraw(KoGiWorldDraw* draw) override;
    void subViewportDraw(KoGiViewportDraw* draw) override;
    Tarn::ErrorStatus subClose() override;
};

/// A block reference repeated in a grid of columns and rows. Cell (c, r) is the reference shifted by c column
/// spacings along its own x axis and r row spacings along its y axis, both turned by the rotation in the plane of
/// the normal and not scaled. Drawing, snaps and explode all use those cells. A count of 0 draws as 1.
class KODB_API KoDbMInsertBlock : public KoDbBlockReference
{
    KORX_DECLARE_MEMBERS(KoDbMInsertBlock);

public:
    KoDbMInsertBlock();
    KoDbMInsertBlock(const KoGePoint3d& position, KoDbObjectId blockTableRecordId, std::uint16_t columns,
                     std::uint16_t rows, double columnSpacing, double rowSpacing);
    ~KoDbMInsertBlock() override;

    std::uint16_t columns() const;
    Tarn::ErrorStatus setColumns(std::uint16_t columns);
    std::uint16_t rows() const;
    Tarn::ErrorStatus setRows(std::uint16_t rows);
    double columnSpacing() const;
    Tarn::ErrorStatus setColumnSpacing(double spacing);
    double rowSpacing() const;
    Tarn::ErrorStatus setRowSpacing(double spacing);

    /// The offset of cell (column, row) from the reference, in world coordinates.
    KoGeVector3d cellOffset(std::uint32_t column, std::uint32_t row) const;

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    /// A mirror changes the sign of the column spacing; both spacings follow the scale.
    /// The reference's copy, then the grid; eInvalidInput from anything but a multiple insert.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    /// The pieces of every cell.
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override;
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;
    void list() const override;
    /// Counts of 0 are errors, repaired to 1.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// The grid's columns, rows and spacings follow the reference's values.
    Tarn::ErrorStatus setFromLegacyRecord(const erstruc& record) override;
    Tarn::ErrorStatus fillLegacyRecord(erstruc& record) const override;

protected:
    bool subWorldDraw(KoGiWorldDraw* draw) override;

private:
    KoDbImpMInsertBlock* minsertImp() const;
};

class KoGiViewportDraw;

/// Draws, at a point, the arrow that shows which side of a reference's clip boundary stays visible: across the
/// boundary's first edge, towards the kept side. Its size is given in pixels; it is drawn in the host's grip
/// colour, and filled (colour 251) while FILLMODE is on unless it is drawn highlighted. Nothing is drawn for a
/// reference without a clip, or when the view looks along the boundary's plane.
KODB_API void kodbDrawClipDirectionGlyph(const KoDbBlockReference& reference, const KoGePoint3d& at,
                                         std::int32_t pixels, KoGiViewportDraw& draw, bool highlighted);
/// Turns a reference's clip inside out: eNullObjectPointer when the reference keeps no spatial filter.
KODB_API Tarn::ErrorStatus kodbToggleReferenceClip(KoDbBlockReference& reference);
/// Lists the visible properties of the parameters of a dynamic block reference, one line each, as a reference's
/// listing ends them; nothing for a reference that is not dynamic. Defined with the dynamic blocks.
KODB_API void kodbiListDynamicBlockProperties(const KoDbBlockReference& reference);
/// Whether the grip application data is one of the reference's own grip records (its insertion point, its clip
/// boundary or its attributes' grips, as its last grip query handed them out); scale then names the annotation
/// scale whose representation the grip stands for, null for a grip that stands for none.
KODB_API bool kodbIsOwnReferenceGrip(const KoDbBlockReference& reference, const void* appData, KoDbObjectId& scale);

/// The ids of the block references being drawn now, outermost first. eOutOfMemory when their stack cannot be made.
KODB_API Tarn::ErrorStatus kogiGetRegenBlockRefStack(KoArray<KoDbObjectId>& ids);
