/*
 * Represents the actions of a dynamic block as entities that can be drawn, snapped to, moved by
 * grips and filed. The base class carries the display location, the selection and the exchange
 * with the paired element; an intermediate class adds a base point for the rotate and scale kinds,
 * and the leaf classes add the settings of their kind. Settings arrive through sync() or through
 * the setters, which return a status except for the one that shows a stretch frame. The base and
 * intermediate constructors are protected, so callers create the leaf classes.
 */
#pragma once

#include <kodb/database/ids/object_id_array.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/parametric/dynblocks/block_element_entity.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_class.h>

#include <cstdint>

/// The authoring entity of an action: a labelled marker at the action's display location that keeps a copy of
/// the action's editable settings and passes changes of the selection to the action.
class KODB_API KoDbBlockActionEntity : public KoDbBlockElementEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockActionEntity);

public:
    /// Where the name is written; the text style of action labels.
    Tarn::ErrorStatus getLabelPoints(KoGePoint3dArray& points) const override;
    Tarn::ErrorStatus getStyleRecordIds(KoDbObjectIdArray& ids) const override;
    ~KoDbBlockActionEntity() override;

    virtual KoGePoint3d displayLocation() const;
    // Changes the same point that grip 0 moves and that the node and insertion snaps report.
    virtual Tarn::ErrorStatus setDisplayLocation(const KoGePoint3d& location);
    /// The selection of the paired action.
    virtual KoDbObjectIdArray selectionSet() const;
    // Goes to the paired action, from which selectionSet() also reads, so the selection is not one
    // of the settings copied into the entity.
    virtual Tarn::ErrorStatus setSelectionSet(const KoDbObjectIdArray& selection);

    // Copies from the element into this entity: the element is const and is not changed through
    // this call. A kind that keeps further state must bring it over as well, or its copy goes
    // stale.
    Tarn::ErrorStatus sync(const KoDbBlockElement* element) override;
    KoRxClass* getRxElement() const override;
    /// The name of the kind of action.
    KoString type() const override;
    KoGePoint3d anchorPoint() const override;
    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    /// The display location, for the node and insertion snaps.
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;
    /// The display location; then the frame's vertices at its elevation (stretch kinds), or the base point of an
    /// action entity whose base point does not follow its parameter.
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    /// Grip 0 moves the display location; the stretch kinds move frame vertex k - 1 by grip k, the base point
    /// kinds their independent base point by grip 1. Another grip stops with eInvalidInput, the moves before it
    /// kept (the stretch kinds pass over it).
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    // The kinds below do not override this, nor the grip, snap, list and draw functions. What
    // differs between them, such as frame vertices or a base point, is handled behind these base
    // versions, so a new kind with geometry of its own needs support there.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    /// The kind, name, driving parameter and display location, then the settings of the kind.
    void list() const override;
    // Has to stay in step with zsfOutFields(): a field added to one must be added to the other, or
    // stored entities no longer read back as written.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;

protected:
    // The derived class supplies the implementation object, which lets each kind bring its own
    // state while sharing this interface.
    explicit KoDbBlockActionEntity(KoDbImpEntity* imp);
    bool subWorldDraw(KoGiWorldDraw* draw) override;
};

class KODB_API KoDbBlockActionEntityWithBasePt : public KoDbBlockActionEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockActionEntityWithBasePt);

public:
    ~KoDbBlockActionEntityWithBasePt() override;

    virtual KoGePoint3d basePoint() const;
    virtual Tarn::ErrorStatus setBasePoint(const KoGePoint3d& point);
    // True while the base point follows its parameter. Only an independent base point gets a grip:
    // getGripPoints() then gives two points instead of one, and grip 1 moves the second.
    virtual bool dependent() const;
    virtual Tarn::ErrorStatus setDependent(bool dependent);
    virtual KoGeVector3d basePointOffset() const;
    virtual Tarn::ErrorStatus setBasePointOffset(const KoGeVector3d& offset);

    // Overridden, like the two filing functions, because the base point and its dependence are
    // state that the base class does not have.
    Tarn::ErrorStatus sync(const KoDbBlockElement* element) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;

protected:
    explicit KoDbBlockActionEntityWithBasePt(KoDbImpEntity* imp);
};

// Has neither a frame nor a base point, so its only grip is the display location.
class KODB_API KoDbBlockMoveActionEntity : public KoDbBlockActionEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockMoveActionEntity);
    // Stands before the public label, so its access is whatever KORX_DECLARE_MEMBERS leaves in
    // force.
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockMoveActionEntity();
    KoDbBlockMoveActionEntity(const KoString& name, const KoGePoint3d& displayLocation);
    ~KoDbBlockMoveActionEntity() override;

    double distanceMultiplier() const;
    Tarn::ErrorStatus setDistanceMultiplier(double multiplier);
    double angleOffset() const;
    Tarn::ErrorStatus setAngleOffset(double angle);
    KoDbBlockActionXYType distanceType() const;
    Tarn::ErrorStatus setDistanceType(KoDbBlockActionXYType type);
};

class KODB_API KoDbBlockStretchActionEntity : public KoDbBlockActionEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockStretchActionEntity);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockStretchActionEntity();
    KoDbBlockStretchActionEntity(const KoString& name, const KoGePoint3d& displayLocation);
    ~KoDbBlockStretchActionEntity() override;

    double distanceMultiplier() const;
    Tarn::ErrorStatus setDistanceMultiplier(double multiplier);
    double angleOffset() const;
    Tarn::ErrorStatus setAngleOffset(double angle);
    KoDbBlockActionXYType distanceType() const;
    Tarn::ErrorStatus setDistanceType(KoDbBlockActionXYType type);
    KoGePoint2dArray stretchFrame() const;
    // The vertex count sets the grip range. With four vertices, grips 1 to 4 belong to the frame:
    // grip 3 moves vertex 2, and grip 5 is passed over without an error.
    Tarn::ErrorStatus setStretchFrame(const KoGePoint2dArray& frame);
    bool showStretchFrame() const;
    void setShowStretchFrame(bool show);
};

class KODB_API KoDbBlockPolarStretchActionEntity : public KoDbBlockActionEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockPolarStretchActionEntity);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockPolarStretchActionEntity();
    KoDbBlockPolarStretchActionEntity(const KoString& name, const KoGePoint3d& displayLocation);
    ~KoDbBlockPolarStretchActionEntity() override;

    double distanceMultiplier() const;
    Tarn::ErrorStatus setDistanceMultiplier(double multiplier);
    double angleOffset() const;
    Tarn::ErrorStatus setAngleOffset(double angle);
    KoGePoint2dArray stretchFrame() const;
    Tarn::ErrorStatus setStretchFrame(const KoGePoint2dArray& frame);
    // A second list beside the inherited selectionSet(); read both rather than assume that one
    // contains the other.
    KoDbObjectIdArray rotateOnlySelectionSet() const;
    Tarn::ErrorStatus setRotateOnlySelectionSet(const KoDbObjectIdArray& selection);
    bool showStretchFrame() const;
    void setShowStretchFrame(bool show);
};

class KODB_API KoDbBlockRotateActionEntity : public KoDbBlockActionEntityWithBasePt
{
    KORX_DECLARE_MEMBERS(KoDbBlockRotateActionEntity);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockRotateActionEntity();
    // Both points have the same type, so swapping them still compiles: the marker's place comes
    // first, the base point second.
    KoDbBlockRotateActionEntity(const KoString& name, const KoGePoint3d& displayLocation, const KoGePoint3d& basePoint);
    ~KoDbBlockRotateActionEntity() override;
};

// Shares the base point handling of the rotate kind and adds only the scale type.
class KODB_API KoDbBlockScaleActionEntity : public KoDbBlockActionEntityWithBasePt
{
    KORX_DECLARE_MEMBERS(KoDbBlockScaleActionEntity);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockScaleActionEntity();
    KoDbBlockScaleActionEntity(const KoString& name, const KoGePoint3d& displayLocation, const KoGePoint3d& basePoint);
    ~KoDbBlockScaleActionEntity() override;

    KoDbBlockActionXYType scaleType() const;
    Tarn::ErrorStatus setScaleType(KoDbBlockActionXYType type);
};

class KODB_API KoDbBlockFlipActionEntity : public KoDbBlockActionEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockFlipActionEntity);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockFlipActionEntity();
    KoDbBlockFlipActionEntity(const KoString& name, const KoGePoint3d& displayLocation);
    ~KoDbBlockFlipActionEntity() override;
};

// The row and column offsets are its only settings beyond the base class; neither has a grip, so
// they change through the setters or sync().
class KODB_API KoDbBlockArrayActionEntity : public KoDbBlockActionEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockArrayActionEntity);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockArrayActionEntity();
    KoDbBlockArrayActionEntity(const KoString& name, const KoGePoint3d& displayLocation);
    ~KoDbBlockArrayActionEntity() override;

    double rowOffset() const;
    Tarn::ErrorStatus setRowOffset(double offset);
    double columnOffset() const;
    Tarn::ErrorStatus setColumnOffset(double offset);
};

// Adds no accessors to the base class; it gives the lookup kind a runtime class of its own.
class KODB_API KoDbBlockLookupActionEntity : public KoDbBlockActionEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockLookupActionEntity);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockLookupActionEntity();
    KoDbBlockLookupActionEntity(const KoString& name, const KoGePoint3d& displayLocation);
    ~KoDbBlockLookupActionEntity() override;
};
