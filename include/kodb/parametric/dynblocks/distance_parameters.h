#pragma once

#include <kodb/parametric/dynblocks/block_parameter.h>
#include <kodb/parametric/dynblocks/param_value_set.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_class.h>

class KoDbBlockLinearGrip;
class KoDbBlockPolarGrip;
class KoDbBlockXYGrip;

/// A distance between two points along their line, published as one property and restricted by a value set.
class KODB_API KoDbBlockLinearParameter : public KoDbBlock2PtParameter
{
    KORX_DECLARE_MEMBERS(KoDbBlockLinearParameter);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockLinearParameter();
    /// A parameter of the element name whose base and end points, current, updated and definition, are those given.
    KoDbBlockLinearParameter(const KoString& name, const KoGePoint3d& basePoint, const KoGePoint3d& endPoint);
    ~KoDbBlockLinearParameter() override;

    KoString distanceName() const;
    Tarn::ErrorStatus setDistanceName(const KoString& name);
    KoString distanceDescription() const;
    Tarn::ErrorStatus setDistanceDescription(const KoString& description);
    Tarn::ErrorStatus setUpdatedDistance(double distance);
    /// How far the parameter's label stands off its line.
    double offset() const;
    Tarn::ErrorStatus setOffset(double offset);
    KoDbBlockParamValueSet valueSet() const;
    Tarn::ErrorStatus setValueSet(const KoDbBlockParamValueSet& valueSet);
    Tarn::ErrorStatus getAssociatedLinearGrip(ParameterComponent component, KoDbBlockLinearGrip** grip,
                                              KoDb::OpenMode mode) const;

    /// The updated points snap to the value set: a point behind the other one is ignored, and with the base
    /// location in the middle both points move symmetrically about their midpoint.
    Tarn::ErrorStatus setUpdatedBasePoint(const KoGePoint3d& point) override;
    Tarn::ErrorStatus setUpdatedEndPoint(const KoGePoint3d& point) override;
    /// The two-point setters, then the grips turn to the new line.
    Tarn::ErrorStatus setDefinitionBasePoint(const KoGePoint3d& point) override;
    Tarn::ErrorStatus setDefinitionEndPoint(const KoGePoint3d& point) override;
    /// A linear grip on the base or the end: eInvalidInput for a corner, eGraphNodeAlreadyExists for a component
    /// that has one, eNullNodeId outside a graph.
    Tarn::ErrorStatus addGrip(ParameterComponent component, std::uint32_t& gripNodeId) override;
    /// 0, 1 or 2.
    Tarn::ErrorStatus setNumberOfGrips(std::int32_t count) override;
    /// Only linear grips feed the parameter.
    Tarn::ErrorStatus connectTo(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName) override;
    Tarn::ErrorStatus disconnectFrom(const KoString& name, std::uint32_t otherNodeId,
                                     const KoString& otherName) override;
    bool connectionAllowed(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName) const override;
    /// The distance under the distance name, then the two-point parameter's.
    void getPropertyDescription(KoArray<KoDbBlkParamPropertyDescriptor>& descriptors) const override;
    Tarn::ErrorStatus getPropertyValue(const KoString& name, KoDbEvalVariant& value) const override;
    /// The distance scaled by the transform.
    Tarn::ErrorStatus getPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                       KoDbEvalVariant& value) const override;
    Tarn::ErrorStatus setPropertyValue(const KoString& name, const KoDbEvalVariant& value) override;
    Tarn::ErrorStatus setPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                       const KoDbEvalVariant& value) override;
    /// Nothing while a reference's stored values are loaded.
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    KoRxClass* getRxEntity() const override;
    /// Marks a grip that drives no action.
    void auditAlertState() override;
    Tarn::ErrorStatus sync(const KoDbBlockElementEntity* entity) override;
    /// After the two points: 305 name, 306 description, 140 offset and, after an empty 307, the value set.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    Tarn::ErrorStatus removeGripFromGraph(KoDbEvalGraph* graph, ParameterComponent component) override;
    void collectPropertyLabels(KoArray<KoString>& labels) const override;
    KoString toolTipText() const override;
};

/// Whether the object is a linear parameter itself, not one of a derived class.
KODB_API bool kodbIsABlockLinearParameter(const KoDbObject* object);
/// The distance name of a linear parameter; eInvalidInput for another object.
KODB_API Tarn::ErrorStatus kodbGetBLPDistanceName(const KoDbObject* object, KoString& name);

/// A distance and an angle about a base point, each published as a property with its own value set.
class KODB_API KoDbBlockPolarParameter : public KoDbBlock2PtParameter
{
    KORX_DECLARE_MEMBERS(KoDbBlockPolarParameter);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockPolarParameter();
    /// A parameter of the element name whose base and end points, current, updated and definition, are those given.
    KoDbBlockPolarParameter(const KoString& name, const KoGePoint3d& basePoint, const KoGePoint3d& endPoint);
    ~KoDbBlockPolarParameter() override;

    KoString distanceName() const;
    Tarn::ErrorStatus setDistanceName(const KoString& name);
    KoString angleName() const;
    Tarn::ErrorStatus setAngleName(const KoString& name);
    KoString distanceDescription() const;
    Tarn::ErrorStatus setDistanceDescription(const KoString& description);
    KoString angleDescription() const;
    Tarn::ErrorStatus setAngleDescription(const KoString& description);
    /// The point on the angle's zero direction from the base point.
    KoGePoint3d baseAnglePoint() const;
    double baseAngle() const;
    Tarn::ErrorStatus setUpdatedDistance(double distance);
    Tarn::ErrorStatus setUpdatedAngle(double angle);
    double offset() const;
    Tarn::ErrorStatus setOffset(double offset);
    KoDbBlockParamValueSet distanceValueSet() const;
    Tarn::ErrorStatus setDistanceValueSet(const KoDbBlockParamValueSet& valueSet);
    KoDbBlockParamValueSet angleValueSet() const;
    Tarn::ErrorStatus setAngleValueSet(const KoDbBlockParamValueSet& valueSet);
    Tarn::ErrorStatus getAssociatedPolarGrip(ParameterComponent component, KoDbBlockPolarGrip** grip,
                                             KoDb::OpenMode mode) const;

    /// Measured from the base-angle line, in [0, 2π).
    double angle() const override;
    double updatedAngle() const override;
    /// The updated points snap to the distance set, then to the angle set; eMustBeNonZero, nothing changed, for a
    /// point on the other one or a distance that snaps to nothing.
    Tarn::ErrorStatus setUpdatedBasePoint(const KoGePoint3d& point) override;
    Tarn::ErrorStatus setUpdatedEndPoint(const KoGePoint3d& point) override;
    /// The base-angle point follows the parameter.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    Tarn::ErrorStatus addGrip(ParameterComponent component, std::uint32_t& gripNodeId) override;
    Tarn::ErrorStatus setNumberOfGrips(std::int32_t count) override;
    /// Only polar grips feed the parameter.
    Tarn::ErrorStatus connectTo(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName) override;
    Tarn::ErrorStatus disconnectFrom(const KoString& name, std::uint32_t otherNodeId,
                                     const KoString& otherName) override;
    bool connectionAllowed(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName) const override;
    /// The distance, then the angle, then the two-point parameter's.
    void getPropertyDescription(KoArray<KoDbBlkParamPropertyDescriptor>& descriptors) const override;
    Tarn::ErrorStatus getPropertyValue(const KoString& name, KoDbEvalVariant& value) const override;
    Tarn::ErrorStatus getPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                       KoDbEvalVariant& value) const override;
    Tarn::ErrorStatus setPropertyValue(const KoString& name, const KoDbEvalVariant& value) override;
    Tarn::ErrorStatus setPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                       const KoDbEvalVariant& value) override;
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    KoRxClass* getRxEntity() const override;
    void auditAlertState() override;
    Tarn::ErrorStatus sync(const KoDbBlockElementEntity* entity) override;
    /// The two-point data, then the base-angle point.
    Tarn::ErrorStatus saveInstanceData(resbuf*& chain) const override;
    Tarn::ErrorStatus loadInstanceData(const resbuf*& chain, bool isNewest) override;
    using KoDbBlock2PtParameter::loadInstanceData;
    /// After the two points: 305 to 308 the labels, 140 the offset, the distance set after an empty 309 and the
    /// angle set after an empty 410 (readers take 310 as well).
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    Tarn::ErrorStatus setDefinitionBasePointUnchecked(const KoGePoint3d& point) override;
    Tarn::ErrorStatus removeGripFromGraph(KoDbEvalGraph* graph, ParameterComponent component) override;
    void collectPropertyLabels(KoArray<KoString>& labels) const override;
    KoString toolTipText() const override;
};

/// A horizontal and a vertical distance between two points, each with its own name, value set and label offset.
class KODB_API KoDbBlockXYParameter : public KoDbBlock2PtParameter
{
    KORX_DECLARE_MEMBERS(KoDbBlockXYParameter);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockXYParameter();
    /// A parameter of the element name whose base and end points, current, updated and definition, are those given.
    KoDbBlockXYParameter(const KoString& name, const KoGePoint3d& basePoint, const KoGePoint3d& endPoint);
    ~KoDbBlockXYParameter() override;

    KoString horzName() const;
    Tarn::ErrorStatus setHorzName(const KoString& name);
    KoString vertName() const;
    Tarn::ErrorStatus setVertName(const KoString& name);
    KoString horzDescription() const;
    Tarn::ErrorStatus setHorzDescription(const KoString& description);
    KoString vertDescription() const;
    Tarn::ErrorStatus setVertDescription(const KoString& description);
    double horzDistance() const;
    Tarn::ErrorStatus setHorzDistance(double distance);
    double vertDistance() const;
    Tarn::ErrorStatus setVertDistance(double distance);
    double updatedHorzDistance() const;
    Tarn::ErrorStatus setUpdatedHorzDistance(double distance);
    double updatedVertDistance() const;
    Tarn::ErrorStatus setUpdatedVertDistance(double distance);
    double definitionHorzDistance() const;
    Tarn::ErrorStatus setDefinitionHorzDistance(double distance);
    double definitionVertDistance() const;
    Tarn::ErrorStatus setDefinitionVertDistance(double distance);
    /// The offsets of the two labels; 0 for a new parameter.
    double XOffset() const;
    Tarn::ErrorStatus setXOffset(double offset);
    double YOffset() const;
    Tarn::ErrorStatus setYOffset(double offset);
    KoDbBlockParamValueSet xValueSet() const;
    Tarn::ErrorStatus setXValueSet(const KoDbBlockParamValueSet& valueSet);
    KoDbBlockParamValueSet yValueSet() const;
    Tarn::ErrorStatus setYValueSet(const KoDbBlockParamValueSet& valueSet);
    Tarn::ErrorStatus getAssociatedXYGrip(ParameterComponent component, KoDbBlockXYGrip** grip,
                                          KoDb::OpenMode mode) const;

    /// Each definition distance stays above 1e-10: eMustBePositive for a point that would make one 0.
    Tarn::ErrorStatus setDefinitionBasePoint(const KoGePoint3d& point) override;
    Tarn::ErrorStatus setDefinitionEndPoint(const KoGePoint3d& point) override;
    /// Each coordinate snaps to its value set; a point against the parameter's direction is ignored.
    Tarn::ErrorStatus setUpdatedBasePoint(const KoGePoint3d& point) override;
    Tarn::ErrorStatus setUpdatedEndPoint(const KoGePoint3d& point) override;
    /// An XY grip at any of the four corners.
    Tarn::ErrorStatus addGrip(ParameterComponent component, std::uint32_t& gripNodeId) override;
    /// Only XY grips feed the parameter.
    Tarn::ErrorStatus connectTo(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName) override;
    Tarn::ErrorStatus disconnectFrom(const KoString& name, std::uint32_t otherNodeId,
                                     const KoString& otherName) override;
    bool connectionAllowed(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName) const override;
    /// The horizontal, then the vertical distance, then the two-point parameter's.
    void getPropertyDescription(KoArray<KoDbBlkParamPropertyDescriptor>& descriptors) const override;
    Tarn::ErrorStatus getPropertyValue(const KoString& name, KoDbEvalVariant& value) const override;
    Tarn::ErrorStatus getPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                       KoDbEvalVariant& value) const override;
    Tarn::ErrorStatus setPropertyValue(const KoString& name, const KoDbEvalVariant& value) override;
    Tarn::ErrorStatus setPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                       const KoDbEvalVariant& value) override;
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    KoRxClass* getRxEntity() const override;
    void auditAlertState() override;
    Tarn::ErrorStatus sync(const KoDbBlockElementEntity* entity) override;
    /// After the two points: 305 to 308 the labels, 141 and 140 the offsets, the y set after an empty 309 and
    /// the x set after an empty 410 (readers take 310 as well).
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    void collectPropertyLabels(KoArray<KoString>& labels) const override;
    KoString toolTipText() const override;
};
