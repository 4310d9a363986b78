#pragma once

#include <kodb/parametric/dynblocks/block_element_entity.h>
#include <kodb/parametric/dynblocks/block_parameter.h>
#include <kodb/parametric/dynblocks/param_value_set.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_class.h>

/// The authoring entity of a parameter: it shows whether the parameter's properties are shown and reaches the
/// parameter's chaining and grip count.
class KODB_API KoDbBlockParameterEntity : public KoDbBlockElementEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockParameterEntity);

public:
    ~KoDbBlockParameterEntity() override;

    virtual bool showProperties() const;
    virtual Tarn::ErrorStatus setShowProperties(bool show);
    /// Through the paired parameter.
    virtual Tarn::ErrorStatus getChainActions(bool& chain) const;
    virtual Tarn::ErrorStatus setChainActions(bool chain);
    virtual Tarn::ErrorStatus getNumberOfGrips(std::int32_t& count) const;
    virtual Tarn::ErrorStatus setNumberOfGrips(std::int32_t count);
    /// Whether no parameter of the edited block but this entity's publishes the label.
    bool isPropertyLabelUnique(const KoString& label, KoString* suggestion) const;

    Tarn::ErrorStatus sync(const KoDbBlockElement* element) override;
    KoRxClass* getRxElement() const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// The name of the kind of parameter; empty for the bases.
    KoString type() const override;
    /// Each kind's own class identifier; eNotImplementedYet for the bases.
    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    /// After the entity's common data: the kind, the name and the kind's labels, points, sizes and value sets.
    void list() const override;

protected:
    explicit KoDbBlockParameterEntity(KoDbImpEntity* imp);
};

class KODB_API KoDbBlock1PtParameterEntity : public KoDbBlockParameterEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlock1PtParameterEntity);

public:
    /// The label point: the definition point moved right by the authoring size of 12.
    Tarn::ErrorStatus getLabelPoints(KoGePoint3dArray& points) const override;
    ~KoDbBlock1PtParameterEntity() override;

    virtual KoGePoint3d definitionPoint() const;
    virtual Tarn::ErrorStatus setDefinitionPoint(const KoGePoint3d& point);

    Tarn::ErrorStatus sync(const KoDbBlockElement* element) override;
    KoRxClass* getRxElement() const override;
    KoGePoint3d anchorPoint() const override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    using KoDbEntity::getGripPoints;
    using KoDbEntity::moveGripPointsAt;
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    /// The definition point, for the node and insertion snaps.
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;

protected:
    explicit KoDbBlock1PtParameterEntity(KoDbImpEntity* imp);
};

class KODB_API KoDbBlock2PtParameterEntity : public KoDbBlockParameterEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlock2PtParameterEntity);

public:
    ~KoDbBlock2PtParameterEntity() override;

    virtual KoGePoint3d definitionBasePoint() const;
    virtual Tarn::ErrorStatus setDefinitionBasePoint(const KoGePoint3d& point);
    virtual KoGePoint3d definitionEndPoint() const;
    virtual Tarn::ErrorStatus setDefinitionEndPoint(const KoGePoint3d& point);
    virtual double definitionDistance() const;
    virtual Tarn::ErrorStatus setDefinitionDistance(double distance);
    virtual double definitionAngle() const;
    virtual Tarn::ErrorStatus setDefinitionAngle(double angle);
    virtual KoDbBlock2PtParameter::ParameterBaseLocation baseLocation() const;
    virtual Tarn::ErrorStatus setBaseLocation(KoDbBlock2PtParameter::ParameterBaseLocation location);

    Tarn::ErrorStatus sync(const KoDbBlockElement* element) override;
    KoRxClass* getRxElement() const override;
    KoGePoint3d anchorPoint() const override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;

protected:
    explicit KoDbBlock2PtParameterEntity(KoDbImpEntity* imp);
};

// The authoring entities of the parameter kinds. Each mirrors the fields of its parameter that the block editor
// shows and edits.

class KODB_API KoDbBlockLinearParameterEntity : public KoDbBlock2PtParameterEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockLinearParameterEntity);
    static void rxInit(KoRxAppNameCallback callback);

public:
    /// The dimension's text position; the text style of the parameter dimensions.
    Tarn::ErrorStatus getLabelPoints(KoGePoint3dArray& points) const override;
    Tarn::ErrorStatus getStyleRecordIds(KoDbObjectIdArray& ids) const override;
    KoDbBlockLinearParameterEntity();
    /// An entity of the element name spanning the definition points given.
    KoDbBlockLinearParameterEntity(const KoString& name, const KoGePoint3d& basePoint, const KoGePoint3d& endPoint);
    ~KoDbBlockLinearParameterEntity() override;

    KoString distanceName() const;
    Tarn::ErrorStatus setDistanceName(const KoString& name);
    KoString distanceDescription() const;
    Tarn::ErrorStatus setDistanceDescription(const KoString& description);
    double offset() const;
    Tarn::ErrorStatus setOffset(double offset);
    KoDbBlockParamValueSet valueSet() const;
    Tarn::ErrorStatus setValueSet(const KoDbBlockParamValueSet& valueSet);

    /// The base, the end and the point of the dimension line, which sets the offset.
    using KoDbEntity::getGripPoints;
    using KoDbEntity::moveGripPointsAt;
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    /// The insertion snap gives the base, the node snap both points.
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;
    /// Takes the state of a linear parameter.
    Tarn::ErrorStatus sync(const KoDbBlockElement* element) override;
    KoRxClass* getRxElement() const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;

protected:
    /// The distance as a dimension in the block editor's own style, with the markers of the base and end points.
    bool subWorldDraw(KoGiWorldDraw* draw) override;
    /// The marks of the allowed distances along the dimension, when the host asks for them.
    void subViewportDraw(KoGiViewportDraw* draw) override;
};

class KODB_API KoDbBlockPolarParameterEntity : public KoDbBlock2PtParameterEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockPolarParameterEntity);
    static void rxInit(KoRxAppNameCallback callback);

public:
    /// The dimension's text position; the text style of the parameter dimensions.
    Tarn::ErrorStatus getLabelPoints(KoGePoint3dArray& points) const override;
    Tarn::ErrorStatus getStyleRecordIds(KoDbObjectIdArray& ids) const override;
    KoDbBlockPolarParameterEntity();
    /// An entity of the element name spanning the definition points given.
    KoDbBlockPolarParameterEntity(const KoString& name, const KoGePoint3d& basePoint, const KoGePoint3d& endPoint);
    ~KoDbBlockPolarParameterEntity() override;

    KoString distanceName() const;
    Tarn::ErrorStatus setDistanceName(const KoString& name);
    KoString distanceDescription() const;
    Tarn::ErrorStatus setDistanceDescription(const KoString& description);
    KoString angleName() const;
    Tarn::ErrorStatus setAngleName(const KoString& name);
    KoString angleDescription() const;
    Tarn::ErrorStatus setAngleDescription(const KoString& description);
    double offset() const;
    Tarn::ErrorStatus setOffset(double offset);
    KoDbBlockParamValueSet distanceValueSet() const;
    Tarn::ErrorStatus setDistanceValueSet(const KoDbBlockParamValueSet& valueSet);
    KoDbBlockParamValueSet angleValueSet() const;
    Tarn::ErrorStatus setAngleValueSet(const KoDbBlockParamValueSet& valueSet);

    /// The base, the end and the point of the dimension line, which sets the offset.
    using KoDbEntity::getGripPoints;
    using KoDbEntity::moveGripPointsAt;
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    /// The insertion snap gives the base, the node snap both points.
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;
    /// Takes the state of a polar parameter.
    Tarn::ErrorStatus sync(const KoDbBlockElement* element) override;
    KoRxClass* getRxElement() const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;

protected:
    /// The distance as a dimension in the block editor's own style, with the markers of the base and end points.
    bool subWorldDraw(KoGiWorldDraw* draw) override;
    /// The marks of the allowed distances along the dimension, when the host asks for them.
    void subViewportDraw(KoGiViewportDraw* draw) override;
};

class KODB_API KoDbBlockXYParameterEntity : public KoDbBlock2PtParameterEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockXYParameterEntity);
    static void rxInit(KoRxAppNameCallback callback);

public:
    /// The text positions of the horizontal and then the vertical dimension; the text style of the parameter
    /// dimensions.
    Tarn::ErrorStatus getLabelPoints(KoGePoint3dArray& points) const override;
    Tarn::ErrorStatus getStyleRecordIds(KoDbObjectIdArray& ids) const override;
    KoDbBlockXYParameterEntity();
    /// An entity of the element name spanning the definition points given.
    KoDbBlockXYParameterEntity(const KoString& name, const KoGePoint3d& basePoint, const KoGePoint3d& endPoint);
    ~KoDbBlockXYParameterEntity() override;

    KoString horzName() const;
    Tarn::ErrorStatus setHorzName(const KoString& name);
    KoString vertName() const;
    Tarn::ErrorStatus setVertName(const KoString& name);
    KoString horzDescription() const;
    Tarn::ErrorStatus setHorzDescription(const KoString& description);
    KoString vertDescription() const;
    Tarn::ErrorStatus setVertDescription(const KoString& description);
    double definitionHorzDistance() const;
    Tarn::ErrorStatus setDefinitionHorzDistance(double distance);
    double definitionVertDistance() const;
    Tarn::ErrorStatus setDefinitionVertDistance(double distance);
    double XOffset() const;
    Tarn::ErrorStatus setXOffset(double offset);
    double YOffset() const;
    Tarn::ErrorStatus setYOffset(double offset);
    KoDbBlockParamValueSet xValueSet() const;
    Tarn::ErrorStatus setXValueSet(const KoDbBlockParamValueSet& valueSet);
    KoDbBlockParamValueSet yValueSet() const;
    Tarn::ErrorStatus setYValueSet(const KoDbBlockParamValueSet& valueSet);

    /// Six grips: the two points, the points of the two dimension lines and the two other corners.
    using KoDbEntity::getGripPoints;
    using KoDbEntity::moveGripPointsAt;
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    /// The insertion snap gives the base, the node snap the four corners.
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;
    /// Takes the state of an XY parameter.
    Tarn::ErrorStatus sync(const KoDbBlockElement* element) override;
    KoRxClass* getRxElement() const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;

protected:
    /// The rectangle's two sides as dimensions in the block editor's own style, labelled with their names, with
    /// the markers of the base and end points.
    bool subWorldDraw(KoGiWorldDraw* draw) override;
    /// The marks of the allowed distances along both dimensions, when the host asks for them.
    void subViewportDraw(KoGiViewportDraw* draw) override;
};

/// Which dimension of an XY entity a point hits, within ten units of the current view: 1 the horizontal, 2 the
/// vertical, 0 neither, for no entity, or for one not drawn yet.
KODB_API int kodbHitTest(const KoDbBlockXYParameterEntity* entity, const KoGePoint3d& point);

class KODB_API KoDbBlockPointParameterEntity : public KoDbBlock1PtParameterEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockPointParameterEntity);
    static void rxInit(KoRxAppNameCallback callback);

public:
    /// The definition label point; the text style of the point dimensions.
    Tarn::ErrorStatus getLabelPoints(KoGePoint3dArray& points) const override;
    Tarn::ErrorStatus getStyleRecordIds(KoDbObjectIdArray& ids) const override;
    KoDbBlockPointParameterEntity();
    /// An entity of the element name at the definition point whose label ends at the label point.
    KoDbBlockPointParameterEntity(const KoString& name, const KoGePoint3d& point, const KoGePoint3d& labelPoint);
    ~KoDbBlockPointParameterEntity() override;

    KoString positionName() const;
    Tarn::ErrorStatus setPositionName(const KoString& name);
    KoString positionDescription() const;
    Tarn::ErrorStatus setPositionDescription(const KoString& description);
    KoGePoint3d definitionLabelPoint() const;
    Tarn::ErrorStatus setDefinitionLabelPoint(const KoGePoint3d& point);
    double definitionX() const;
    Tarn::ErrorStatus setDefinitionX(double x);
    double definitionY() const;
    Tarn::ErrorStatus setDefinitionY(double y);
    /// The point, then the label point.
    using KoDbEntity::getGripPoints;
    using KoDbEntity::moveGripPointsAt;
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    /// The node and insertion snaps give the label point besides the point.
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;
    /// The label point follows the point.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    /// Takes the state of its parameter.
    Tarn::ErrorStatus sync(const KoDbBlockElement* element) override;
    KoRxClass* getRxElement() const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;

protected:
    /// An ordinate dimension from the point to the label point, written with the position name, and a dot at
    /// the point.
    bool subWorldDraw(KoGiWorldDraw* draw) override;
};

class KODB_API KoDbBlockBasepointParameterEntity : public KoDbBlock1PtParameterEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockBasepointParameterEntity);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockBasepointParameterEntity();
    ~KoDbBlockBasepointParameterEntity() override;

protected:
    /// A circle with a cross through the point, sized like the authoring grips.
    bool subWorldDraw(KoGiWorldDraw* draw) override;
};

class KODB_API KoDbBlockRotationParameterEntity : public KoDbBlock2PtParameterEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockRotationParameterEntity);
    static void rxInit(KoRxAppNameCallback callback);

public:
    /// The angular dimension's text position; the text style of the rotation dimensions.
    Tarn::ErrorStatus getLabelPoints(KoGePoint3dArray& points) const override;
    Tarn::ErrorStatus getStyleRecordIds(KoDbObjectIdArray& ids) const override;
    KoDbBlockRotationParameterEntity();
    /// An entity of the element name spanning the definition points given, measured from the base-angle point.
    KoDbBlockRotationParameterEntity(const KoString& name, const KoGePoint3d& basePoint, const KoGePoint3d& endPoint,
                                     const KoGePoint3d& baseAnglePoint);
    ~KoDbBlockRotationParameterEntity() override;

    KoString angleName() const;
    Tarn::ErrorStatus setAngleName(const KoString& name);
    KoString angleDescription() const;
    Tarn::ErrorStatus setAngleDescription(const KoString& description);
    double definitionBaseAngle() const;
    Tarn::ErrorStatus setDefinitionBaseAngle(double angle);
    KoGePoint3d definitionBaseAnglePoint() const;
    Tarn::ErrorStatus setDefinitionBaseAnglePoint(const KoGePoint3d& point);
    double definitionDefaultAngle() const;
    Tarn::ErrorStatus setDefinitionDefaultAngle(double angle);
    double offset() const;
    Tarn::ErrorStatus setOffset(double offset);
    double radiusOffset() const;
    Tarn::ErrorStatus setRadiusOffset(double offset);
    KoDbBlockParamValueSet valueSet() const;
    Tarn::ErrorStatus setValueSet(const KoDbBlockParamValueSet& valueSet);
    /// The base, the base-angle point and the label beyond the end.
    using KoDbEntity::getGripPoints;
    using KoDbEntity::moveGripPointsAt;
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    /// The base moves the whole parameter, the base-angle point sets the radius and the line, the label the end.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    Tarn::ErrorStatus getStretchPoints(KoGePoint3dArray& points) const override;
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;
    /// Takes the state of its parameter.
    Tarn::ErrorStatus sync(const KoDbBlockElement* element) override;
    KoRxClass* getRxElement() const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;

protected:
    /// The angle as an angular dimension, the circle of the radius, an x at the base and, when the host asks for
    /// them, the marks of the allowed angles.
    bool subWorldDraw(KoGiWorldDraw* draw) override;
};

class KODB_API KoDbBlockFlipParameterEntity : public KoDbBlock2PtParameterEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockFlipParameterEntity);
    static void rxInit(KoRxAppNameCallback callback);

public:
    /// The definition label point; the text style of the flip label.
    Tarn::ErrorStatus getLabelPoints(KoGePoint3dArray& points) const override;
    Tarn::ErrorStatus getStyleRecordIds(KoDbObjectIdArray& ids) const override;
    KoDbBlockFlipParameterEntity();
    /// An entity of the element name spanning the definition points given.
    KoDbBlockFlipParameterEntity(const KoString& name, const KoGePoint3d& basePoint, const KoGePoint3d& endPoint);
    ~KoDbBlockFlipParameterEntity() override;

    KoString flipLabel() const;
    Tarn::ErrorStatus setFlipLabel(const KoString& label);
    KoString flipLabelDescription() const;
    Tarn::ErrorStatus setFlipLabelDescription(const KoString& description);
    KoString baseStateLabel() const;
    Tarn::ErrorStatus setBaseStateLabel(const KoString& label);
    KoString flippedStateLabel() const;
    Tarn::ErrorStatus setFlippedStateLabel(const KoString& label);
    KoGePoint3d definitionLabelPoint() const;
    Tarn::ErrorStatus setDefinitionLabelPoint(const KoGePoint3d& point);
    /// The base, the end, the mirror point (the end reflected through the base) and, for a flip, the label.
    using KoDbEntity::getGripPoints;
    using KoDbEntity::moveGripPointsAt;
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    Tarn::ErrorStatus getStretchPoints(KoGePoint3dArray& points) const override;
    Tarn::ErrorStatus moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;
    /// The point reflected through the base becomes the end.
    Tarn::ErrorStatus setMirrorPoint(const KoGePoint3d& point);
    KoGePoint3d mirrorPoint() const;
    /// The label point follows the transform.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    /// Takes the state of its parameter.
    Tarn::ErrorStatus sync(const KoDbBlockElement* element) override;
    KoRxClass* getRxElement() const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;

protected:
    /// The line from the mirror point to the end point and the flip label at the label point.
    bool subWorldDraw(KoGiWorldDraw* draw) override;
};

class KODB_API KoDbBlockAlignmentParameterEntity : public KoDbBlock2PtParameterEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockAlignmentParameterEntity);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockAlignmentParameterEntity();
    /// An entity of the element name spanning the definition points given.
    KoDbBlockAlignmentParameterEntity(const KoString& name, const KoGePoint3d& basePoint, const KoGePoint3d& endPoint);
    ~KoDbBlockAlignmentParameterEntity() override;

    bool alignPerpendicular() const;
    Tarn::ErrorStatus setAlignPerpendicular(bool perpendicular);
    /// The base, the end, the mirror point (the end reflected through the base) and, for a flip, the label.
    using KoDbEntity::getGripPoints;
    using KoDbEntity::moveGripPointsAt;
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    Tarn::ErrorStatus getStretchPoints(KoGePoint3dArray& points) const override;
    Tarn::ErrorStatus moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;
    /// The point reflected through the base becomes the end.
    Tarn::ErrorStatus setMirrorPoint(const KoGePoint3d& point);
    KoGePoint3d mirrorPoint() const;
    /// Takes the state of an alignment parameter.
    Tarn::ErrorStatus sync(const KoDbBlockElement* element) override;
    KoRxClass* getRxElement() const override;

protected:
    /// An x at the base point and the line from the end point to the mirror point.
    bool subWorldDraw(KoGiWorldDraw* draw) override;
};

class KODB_API KoDbBlockVisibilityParameterEntity : public KoDbBlock1PtParameterEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockVisibilityParameterEntity);
    static void rxInit(KoRxAppNameCallback callback);

public:
    /// The text style of the label.
    Tarn::ErrorStatus getStyleRecordIds(KoDbObjectIdArray& ids) const override;
    KoDbBlockVisibilityParameterEntity();
    /// An entity of the element name at the definition point.
    KoDbBlockVisibilityParameterEntity(const KoString& name, const KoGePoint3d& point);
    ~KoDbBlockVisibilityParameterEntity() override;

    KoString visibilityName() const;
    Tarn::ErrorStatus setVisibilityName(const KoString& name);
    KoString visibilityDescription() const;
    Tarn::ErrorStatus setVisibilityDescription(const KoString& description);
    /// Takes the state of its parameter.
    Tarn::ErrorStatus sync(const KoDbBlockElement* element) override;
    KoRxClass* getRxElement() const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;

protected:
    /// The label beside a dot at the point.
    bool subWorldDraw(KoGiWorldDraw* draw) override;
};

class KODB_API KoDbBlockLookupParameterEntity : public KoDbBlock1PtParameterEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockLookupParameterEntity);
    static void rxInit(KoRxAppNameCallback callback);

public:
    /// The text style of the label.
    Tarn::ErrorStatus getStyleRecordIds(KoDbObjectIdArray& ids) const override;
    KoDbBlockLookupParameterEntity();
    /// An entity of the element name at the definition point.
    KoDbBlockLookupParameterEntity(const KoString& name, const KoGePoint3d& point);
    ~KoDbBlockLookupParameterEntity() override;

    KoString lookupName() const;
    Tarn::ErrorStatus setLookupName(const KoString& name);
    KoString lookupDescription() const;
    Tarn::ErrorStatus setLookupDescription(const KoString& description);
    /// Takes the state of its parameter.
    Tarn::ErrorStatus sync(const KoDbBlockElement* element) override;
    KoRxClass* getRxElement() const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;

protected:
    /// The label beside a dot at the point.
    bool subWorldDraw(KoGiWorldDraw* draw) override;
};
