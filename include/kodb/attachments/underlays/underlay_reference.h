#pragma once

#include <kodb/attachments/underlays/underlay_definition.h>
#include <kodb/database/entities/entity.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/scale3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <cstdint>

/// A placed underlay: the content of one underlay definition shown at a position, scaled, turned about the normal,
/// optionally clipped by a boundary in the content's own plane, with its display settings. The content is never
/// copied into the drawing: the definition's item draws it. The reference is a persistent reactor of its
/// definition. Setters assert write access; a refused value changes nothing.
class KODB_API KoDbUnderlayReference : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbUnderlayReference);

public:
    ~KoDbUnderlayReference() override;

    static std::uint8_t contrastLowerLimit() { return 0; }
    static std::uint8_t contrastUpperLimit() { return 100; }
    static std::uint8_t contrastDefault() { return 75; }
    static std::uint8_t fadeLowerLimit() { return 0; }
    static std::uint8_t fadeUpperLimit() { return 80; }
    static std::uint8_t fadeDefault() { return 25; }

    /// In world coordinates.
    KoGePoint3d position() const;
    Tarn::ErrorStatus setPosition(const KoGePoint3d& position);
    KoGeScale3d scaleFactors() const;
    /// A component of 0 gives eInvalidInput.
    Tarn::ErrorStatus setScaleFactors(const KoGeScale3d& scale);
    double rotation() const;
    /// Kept in [0, 2 pi).
    Tarn::ErrorStatus setRotation(double rotation);
    KoGeVector3d normal() const;
    Tarn::ErrorStatus setNormal(const KoGeVector3d& normal);
    KoDbObjectId definitionId() const;
    /// Moves the reactor from the old definition to the new one; a failure to open either changes nothing.
    Tarn::ErrorStatus setDefinitionId(KoDbObjectId id);
    const KoArray<KoGePoint2d>& clipBoundary() const;
    /// Empty, two corners of a rectangle, or a polygon that neither lies on one line nor crosses itself; else
    /// eInvalidInput; eOutOfMemory, the boundary as it was, when there is no memory for it.
    Tarn::ErrorStatus setClipBoundary(const KoArray<KoGePoint2d>& boundary);
    bool isClipped() const;
    Tarn::ErrorStatus setIsClipped(bool clipped);
    bool isOn() const;
    Tarn::ErrorStatus setIsOn(bool on);
    bool isMonochrome() const;
    Tarn::ErrorStatus setIsMonochrome(bool monochrome);
    bool isAdjustedForBackground() const;
    Tarn::ErrorStatus setIsAdjustedForBackground(bool adjusted);
    std::uint8_t contrast() const;
    /// 0 to 100, else eOutOfRange.
    Tarn::ErrorStatus setContrast(std::uint8_t contrast);
    std::uint8_t fade() const;
    /// 0 to 80, else eOutOfRange.
    Tarn::ErrorStatus setFade(std::uint8_t fade);

    /// From the content's coordinates into the drawing: scaled, turned into the plane of the normal, rotated and
    /// moved to the position.
    KoGeMatrix3d transform() const;
    /// eInvalidInput, changing nothing, for a matrix that gives no usable scale (singular).
    Tarn::ErrorStatus setTransform(const KoGeMatrix3d& transform);
    /// The kind's frame header variable: 1 or 2 shows the frame, 1 also plots it; true without a working drawing.
    virtual bool isFrameVisible() const;
    virtual bool isFramePlottable() const;

    /// The layers of the definition's content; 0 while it is not loaded. A new PDF reference takes the page's own
    /// layer states as its overrides on the first count.
    std::uint32_t underlayLayerCount() const;
    /// The content layer with its state in this reference. eInvalidIndex outside 0 to underlayLayerCount() - 1,
    /// eNullPtr without the content, or the definition's load status.
    Tarn::ErrorStatus getUnderlayLayer(int index, KoUnderlayLayer& layer) const;
    /// Turns the layer of that name off or on for this reference only.
    Tarn::ErrorStatus setUnderlayLayer(int index, const KoUnderlayLayer& layer);
    /// The layers this reference turns off (names compared with case), kept in its extended data.
    bool hasLayerOverride(const KoString& name) const;
    Tarn::ErrorStatus addLayerOverride(const KoString& name);
    Tarn::ErrorStatus removeLayerOverride(const KoString& name);
    /// A new list of new layers, all off, ended by null, which the caller owns; null without overrides.
    Tarn::ErrorStatus getLayerOverrides(KoUnderlayLayer**& layers) const;

    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    void getEcs(KoGeMatrix3d& ecs) const override;
    using KoDbEntity::getGripPoints;
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    using KoDbEntity::moveGripPointsAt;
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;

    /// Snaps to the frame (marker 32767) and, with the insertion mode, to the position; then to the content when
    /// the host lets underlays be snapped to.
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                    std::int64_t thisMarker = 0, std::int64_t otherMarker = 0) const override;
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, const KoGePlane& projectionPlane,
                                    KoGePoint3dArray& points, std::int64_t thisMarker = 0,
                                    std::int64_t otherMarker = 0) const override;
    using KoDbEntity::getSubentPathsAtGsMarker;
    Tarn::ErrorStatus getSubentPathsAtGsMarker(KoDb::SubentType type, std::int64_t gsMarker,
                                               const KoGePoint3d& pickPoint, const KoGeMatrix3d& viewTransform,
                                               std::int32_t& pathCount, KoDbFullSubentPath*& paths,
                                               std::int32_t insertCount = 0,
                                               const KoDbObjectId* inserts = nullptr) const override;
    Tarn::ErrorStatus getGsMarkersAtSubentPath(const KoDbFullSubentPath& path,
                                               KoArray<std::int64_t>& markers) const override;
    Tarn::ErrorStatus highlight(const KoDbFullSubentPath& path = KoDbFullSubentPath(),
                                bool highlightAll = false) const override;
    KoDbEntity* subentPtr(const KoDbFullSubentPath& path) const override;
    Tarn::ErrorStatus getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const override;
    /// The item's own transform under the reference's.
    Tarn::ErrorStatus getCompoundObjectTransform(KoGeMatrix3d& transform) const override;
    Tarn::ErrorStatus getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const override;
    /// Inserted into another drawing, the reference takes its definition along, or uses the definition of the same
    /// entry name there.
    Tarn::ErrorStatus deepClone(KoDbObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                bool isPrimary) const override;
    /// Reports (and, fixing, sets right) a position, scale, rotation or normal that is no number, a contrast or fade
    /// beyond its limit, an invalid clip boundary, and a definition that is gone (not fixed).
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;
    /// The kind, the entity's common lines, the definition's entry name, position, scale, rotation or normal,
    /// fade, contrast, monochrome, on, the frame's corners and the clip boundary, in the current UCS.
    void list() const override;
    /// Whether the host lets the kind's content be snapped to.
    virtual bool isContentSnappable() const;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    explicit KoDbUnderlayReference(KoDbImpEntity* imp);
    /// The value of the kind's frame header variable (DGNFRAME, ZPFFRAME, PDFFRAME) in the drawing.
    virtual std::int32_t frameSetting(const KoDbDatabase& database) const = 0;
    /// Draws the content through the definition's item under the transform and clip boundary, and the frame.
    Tarn::ErrorStatus drawContent(KoGiWorldDraw* worldDraw, KoGiViewportDraw* viewportDraw) const;
    bool subWorldDraw(KoGiWorldDraw* draw) override;
    void subViewportDraw(KoGiViewportDraw* draw) override;
    /// Makes the reference a reactor of a definition it was given before it had an id.
    Tarn::ErrorStatus subClose() override;
};

class KODB_API KoDbDgnReference : public KoDbUnderlayReference
{
    KORX_DECLARE_MEMBERS(KoDbDgnReference);

public:
    /// Registers the class as rxInit() does, with the callback that names its application.
    static void rxInit(KoRxAppNameCallback callback);
    KoDbDgnReference();
    ~KoDbDgnReference() override;
    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    /// A read from a drawing file makes the drawing's placeholder layers of design content.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    /// Drawn as a compound object.
    std::uint32_t setAttributes(KoGiDrawableTraits* traits) override;

protected:
    std::int32_t frameSetting(const KoDbDatabase& database) const override;
    /// A new reference makes the drawing's placeholder layers; a changed one converts its definition's item.
    Tarn::ErrorStatus subClose() override;
};

class KODB_API KoDbZpfReference : public KoDbUnderlayReference
{
    KORX_DECLARE_MEMBERS(KoDbZpfReference);

public:
    /// Registers the class as rxInit() does, with the callback that names its application.
    static void rxInit(KoRxAppNameCallback callback);
    KoDbZpfReference();
    ~KoDbZpfReference() override;
    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;

protected:
    std::int32_t frameSetting(const KoDbDatabase& database) const override;
};

/// A PDF page: contrast 100 and fade 0 by default.
class KODB_API KoDbPdfReference : public KoDbUnderlayReference
{
    KORX_DECLARE_MEMBERS(KoDbPdfReference);

public:
    /// Registers the class as rxInit() does, with the callback that names its application.
    static void rxInit(KoRxAppNameCallback callback);
    KoDbPdfReference();
    ~KoDbPdfReference() override;
    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;

protected:
    std::int32_t frameSetting(const KoDbDatabase& database) const override;
};
