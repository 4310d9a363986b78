#pragma once

#include <kodb/geometry/linear/arrays.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/parametric/dynblocks/block_element_entity.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_class.h>

#include <cstdint>

/// The authoring entity of a grip: a small glyph at the grip's display location whose shape tells the kind.
class KODB_API KoDbBlockGripEntity : public KoDbBlockElementEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockGripEntity);

public:
    ~KoDbBlockGripEntity() override;

    /// The name of the parameter that owns the grip.
    virtual KoString parameterName() const;
    virtual double baseOffsetX() const;
    virtual Tarn::ErrorStatus setBaseOffsetX(double offset);
    virtual double baseOffsetY() const;
    virtual Tarn::ErrorStatus setBaseOffsetY(double offset);
    virtual KoGePoint3d displayLocation() const;
    virtual Tarn::ErrorStatus setDisplayLocation(const KoGePoint3d& location);
    virtual bool insertionCycling() const;
    virtual Tarn::ErrorStatus setInsertionCycling(bool cycling);
    virtual std::int32_t insertionCyclingWeight() const;
    virtual Tarn::ErrorStatus setInsertionCyclingWeight(std::int32_t weight);

    /// Takes the grip's display location, insertion cycling and weight (and the orientation of the kinds that
    /// have one). eInvalidInput for a null grip or one of another kind, eNotOpenForRead for one not open.
    Tarn::ErrorStatus sync(const KoDbBlockElement* element) override;
    /// The grip class that the kind pairs with.
    KoRxClass* getRxElement() const override;
    KoString type() const override;
    KoGePoint3d anchorPoint() const override;
    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    void list() const override;
    /// The display location, for the node and insertion snaps.
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;
    /// One grip, at the display location.
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    /// Index 0 moves the display location; any other stops with eInvalidInput, the moves before it kept.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    /// The display location, insertion cycling and weight after the element entity's fields.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;

protected:
    explicit KoDbBlockGripEntity(KoDbImpEntity* imp);
    /// The kind's glyph, filled in the authoring colour of grips and outlined in colour 7.
    bool subWorldDraw(KoGiWorldDraw* draw) override;
};

class KODB_API KoDbBlockXYGripEntity : public KoDbBlockGripEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockXYGripEntity);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockXYGripEntity();
    KoDbBlockXYGripEntity(const KoString& name, const KoGePoint3d& location);
    ~KoDbBlockXYGripEntity() override;
};

/// The grip entities that draw an arrow keep its direction.
class KODB_API KoDbBlockLinearGripEntity : public KoDbBlockGripEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockLinearGripEntity);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockLinearGripEntity();
    KoDbBlockLinearGripEntity(const KoString& name, const KoGePoint3d& location);
    ~KoDbBlockLinearGripEntity() override;

    KoGeVector3d orientation() const;
    Tarn::ErrorStatus setOrientation(const KoGeVector3d& orientation);
    /// The orientation after the grip entity's fields.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
};

class KODB_API KoDbBlockPolarGripEntity : public KoDbBlockGripEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockPolarGripEntity);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockPolarGripEntity();
    KoDbBlockPolarGripEntity(const KoString& name, const KoGePoint3d& location);
    ~KoDbBlockPolarGripEntity() override;
};

class KODB_API KoDbBlockRotationGripEntity : public KoDbBlockGripEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockRotationGripEntity);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockRotationGripEntity();
    KoDbBlockRotationGripEntity(const KoString& name, const KoGePoint3d& location);
    ~KoDbBlockRotationGripEntity() override;
};

class KODB_API KoDbBlockFlipGripEntity : public KoDbBlockGripEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockFlipGripEntity);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockFlipGripEntity();
    KoDbBlockFlipGripEntity(const KoString& name, const KoGePoint3d& location);
    ~KoDbBlockFlipGripEntity() override;

    KoGeVector3d orientation() const;
    Tarn::ErrorStatus setOrientation(const KoGeVector3d& orientation);
    /// The orientation after the grip entity's fields.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
};

class KODB_API KoDbBlockAlignmentGripEntity : public KoDbBlockGripEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockAlignmentGripEntity);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockAlignmentGripEntity();
    KoDbBlockAlignmentGripEntity(const KoString& name, const KoGePoint3d& location);
    ~KoDbBlockAlignmentGripEntity() override;

    KoGeVector3d orientation() const;
    Tarn::ErrorStatus setOrientation(const KoGeVector3d& orientation);
    /// The orientation after the grip entity's fields.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
};

class KODB_API KoDbBlockVisibilityGripEntity : public KoDbBlockGripEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockVisibilityGripEntity);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockVisibilityGripEntity();
    KoDbBlockVisibilityGripEntity(const KoString& name, const KoGePoint3d& location);
    ~KoDbBlockVisibilityGripEntity() override;
};

class KODB_API KoDbBlockLookupGripEntity : public KoDbBlockGripEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockLookupGripEntity);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockLookupGripEntity();
    KoDbBlockLookupGripEntity(const KoString& name, const KoGePoint3d& location);
    ~KoDbBlockLookupGripEntity() override;
};
