#pragma once

#include <kodb/database/entities/entity_types.h>
#include <kodb/parametric/dynblocks/block_parameter.h>
#include <kodb/parametric/dynblocks/param_value_set.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_class.h>

#include <cstdint>

class KoDbBlockAlignmentGrip;
class KoDbBlockFlipGrip;
class KoDbBlockRotationGrip;
class KoDbCustomOsnapMode;
class KoGeCurve3d;

/// An angle about a base point, measured from a base angle, published as one property with a value set.
class KODB_API KoDbBlockRotationParameter : public KoDbBlock2PtParameter
{
    KORX_DECLARE_MEMBERS(KoDbBlockRotationParameter);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockRotationParameter();
    /// A parameter of the element name with its base, end and base-angle points, each as definition and current.
    KoDbBlockRotationParameter(const KoString& name, const KoGePoint3d& basePoint, const KoGePoint3d& endPoint,
                               const KoGePoint3d& baseAnglePoint);
    ~KoDbBlockRotationParameter() override;

    KoString angleName() const;
    Tarn::ErrorStatus setAngleName(const KoString& name);
    KoString angleDescription() const;
    Tarn::ErrorStatus setAngleDescription(const KoString& description);
    KoGePoint3d baseAnglePoint() const;
    /// The angle of the base-angle line, about the normal.
    double baseAngle() const;
    double definitionBaseAngle() const;
    KoGePoint3d definitionBaseAnglePoint() const;
    Tarn::ErrorStatus setDefinitionBaseAnglePoint(const KoGePoint3d& point);
    Tarn::ErrorStatus setUpdatedAngle(double angle);
    double offset() const;
    Tarn::ErrorStatus setOffset(double offset);
    KoDbBlockParamValueSet valueSet() const;
    Tarn::ErrorStatus setValueSet(const KoDbBlockParamValueSet& valueSet);
    Tarn::ErrorStatus getAssociatedRotationGrip(KoDbBlockRotationGrip** grip, KoDb::OpenMode mode) const;

    /// The angles are measured from the base-angle line, in [0, 2π).
    double angle() const override;
    double updatedAngle() const override;
    double definitionAngle() const override;
    /// The updated points turn to the nearest legal angle; eMustBePositive, nothing changed, for a point on the
    /// other one.
    Tarn::ErrorStatus setUpdatedBasePoint(const KoGePoint3d& point) override;
    Tarn::ErrorStatus setUpdatedEndPoint(const KoGePoint3d& point) override;
    /// The one rotation grip stands on the end.
    Tarn::ErrorStatus addGrip(ParameterComponent component, std::uint32_t& gripNodeId) override;
    Tarn::ErrorStatus setNumberOfGrips(std::int32_t count) override;
    /// Only rotation grips feed the parameter.
    Tarn::ErrorStatus connectTo(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName) override;
    Tarn::ErrorStatus disconnectFrom(const KoString& name, std::uint32_t otherNodeId,
                                     const KoString& otherName) override;
    bool connectionAllowed(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName) const override;
    void getPropertyDescription(KoArray<KoDbBlkParamPropertyDescriptor>& descriptors) const override;
    Tarn::ErrorStatus getPropertyValue(const KoString& name, KoDbEvalVariant& value) const override;
    Tarn::ErrorStatus getPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                       KoDbEvalVariant& value) const override;
    Tarn::ErrorStatus setPropertyValue(const KoString& name, const KoDbEvalVariant& value) override;
    Tarn::ErrorStatus setPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                       const KoDbEvalVariant& value) override;
    KoRxClass* getRxEntity() const override;
    Tarn::ErrorStatus sync(const KoDbBlockElementEntity* entity) override;
    /// The base-angle line follows both transforms.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    Tarn::ErrorStatus transformDefinitionBy(const KoGeMatrix3d& transform) override;
    /// The two-point data, then the base-angle point.
    Tarn::ErrorStatus saveInstanceData(resbuf*& chain) const override;
    Tarn::ErrorStatus loadInstanceData(const resbuf*& chain, bool isNewest) override;
    using KoDbBlock2PtParameter::loadInstanceData;
    /// After the two points: 305 name, 306 description, 1011 base-angle point, 140 offset and, after an empty
    /// 307, the value set.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    Tarn::ErrorStatus removeGripFromGraph(KoDbEvalGraph* graph, ParameterComponent component) override;
    void collectPropertyLabels(KoArray<KoString>& labels) const override;
    KoString toolTipText() const override;
};

/// A mirror line between two points and the state, flipped or not, about it, with a label for each state.
class KODB_API KoDbBlockFlipParameter : public KoDbBlock2PtParameter
{
    KORX_DECLARE_MEMBERS(KoDbBlockFlipParameter);
    static void rxInit(KoRxAppNameCallback callback);

public:
    enum FlipState : std::int16_t {
        kNotFlipped = 0,
        kFlipped = 1,
    };

    KoDbBlockFlipParameter();
    /// A parameter of the element name whose base and end points, current, updated and definition, are those given.
    KoDbBlockFlipParameter(const KoString& name, const KoGePoint3d& basePoint, const KoGePoint3d& endPoint);
    ~KoDbBlockFlipParameter() override;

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
    FlipState flipState() const;
    Tarn::ErrorStatus setFlipState(FlipState state);
    FlipState updatedFlipState() const;
    Tarn::ErrorStatus setUpdatedFlipState(FlipState state);
    Tarn::ErrorStatus getAssociatedFlipGrip(KoDbBlockFlipGrip** grip, KoDb::OpenMode mode) const;

    /// "Flip" and "UpdatedFlip" (16-bit integers), then the two-point parameter's. Only "UpdatedFlip" can be fed,
    /// by one flip grip.
    Tarn::ErrorStatus getConnectionNames(KoArray<KoString>& names) const override;
    bool hasConnectionNamed(const KoString& name) const override;
    Tarn::ErrorStatus getConnectionType(const KoString& name, KoDbEvalVariant::Type& type) const override;
    Tarn::ErrorStatus getConnectionValue(const KoString& name, KoDbEvalVariant& value) const override;
    Tarn::ErrorStatus connectTo(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName) override;
    Tarn::ErrorStatus disconnectFrom(const KoString& name, std::uint32_t otherNodeId,
                                     const KoString& otherName) override;
    bool connectionAllowed(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName) const override;
    /// Takes the state that the grip delivers.
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    void graphEvalEnd(bool wasActive) override;
    void adjacentNodeRemoved(std::uint32_t nodeId) override;
    /// The one flip grip stands on the base.
    Tarn::ErrorStatus addGrip(ParameterComponent component, std::uint32_t& gripNodeId) override;
    Tarn::ErrorStatus setNumberOfGrips(std::int32_t count) override;
    /// The two-point setters, then the grip turns to the new mirror line.
    Tarn::ErrorStatus setDefinitionBasePoint(const KoGePoint3d& point) override;
    Tarn::ErrorStatus setDefinitionEndPoint(const KoGePoint3d& point) override;
    /// A mirroring transform turns the grip's state over.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    /// The state under the flip label, with the allowed values 0 and 1; no other property.
    void getPropertyDescription(KoArray<KoDbBlkParamPropertyDescriptor>& descriptors) const override;
    Tarn::ErrorStatus getPropertyValue(const KoString& name, KoDbEvalVariant& value) const override;
    Tarn::ErrorStatus getPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                       KoDbEvalVariant& value) const override;
    Tarn::ErrorStatus setPropertyValue(const KoString& name, const KoDbEvalVariant& value) override;
    Tarn::ErrorStatus setPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                       const KoDbEvalVariant& value) override;
    KoRxClass* getRxEntity() const override;
    Tarn::ErrorStatus sync(const KoDbBlockElementEntity* entity) override;
    /// The two-point data, then the state.
    Tarn::ErrorStatus saveInstanceData(resbuf*& chain) const override;
    Tarn::ErrorStatus loadInstanceData(const resbuf*& chain, bool isNewest) override;
    using KoDbBlock2PtParameter::loadInstanceData;
    /// After the two points: 305 to 308 the labels, 1012 the label point, 309 and 96 the feeding node.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    Tarn::ErrorStatus removeGripFromGraph(KoDbEvalGraph* graph, ParameterComponent component) override;
    void collectPropertyLabels(KoArray<KoString>& labels) const override;
    KoString toolTipText() const override;
};

/// A direction that a reference turns to, at insertion or by its grip, to align with the geometry under it.
class KODB_API KoDbBlockAlignmentParameter : public KoDbBlock2PtParameter
{
    KORX_DECLARE_MEMBERS(KoDbBlockAlignmentParameter);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockAlignmentParameter();
    /// A parameter of the element name whose base and end points, current, updated and definition, are those given.
    KoDbBlockAlignmentParameter(const KoString& name, const KoGePoint3d& basePoint, const KoGePoint3d& endPoint);
    ~KoDbBlockAlignmentParameter() override;

    /// Whether the reference turns perpendicular to the geometry rather than along it.
    bool alignPerpendicular() const;
    Tarn::ErrorStatus setAlignPerpendicular(bool perpendicular);
    Tarn::ErrorStatus getAssociatedAlignmentGrip(KoDbBlockAlignmentGrip** grip, KoDb::OpenMode mode) const;

    /// The two-point setters, then the grip follows the base and turns to the line.
    Tarn::ErrorStatus setDefinitionBasePoint(const KoGePoint3d& point) override;
    Tarn::ErrorStatus setDefinitionEndPoint(const KoGePoint3d& point) override;
    /// The one alignment grip stands on the base; the grip reads the parameter and feeds nothing back.
    Tarn::ErrorStatus addGrip(ParameterComponent component, std::uint32_t& gripNodeId) override;
    Tarn::ErrorStatus setNumberOfGrips(std::int32_t count) override;
    /// Erasing the grip erases the parameter.
    Tarn::ErrorStatus gripErased(ParameterComponent component) override;
    /// A mirroring transform turns the grip's alignment over.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    void removedFromGraph(KoDbEvalGraph* graph) override;
    /// No properties: every name is eInvalidInput.
    void getPropertyDescription(KoArray<KoDbBlkParamPropertyDescriptor>& descriptors) const override;
    Tarn::ErrorStatus getPropertyValue(const KoString& name, KoDbEvalVariant& value) const override;
    Tarn::ErrorStatus getPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                       KoDbEvalVariant& value) const override;
    Tarn::ErrorStatus setPropertyValue(const KoString& name, const KoDbEvalVariant& value) override;
    Tarn::ErrorStatus setPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                       const KoDbEvalVariant& value) override;
    bool historyRequired() const override;
    HistoryCompression historyCompression() const override;
    /// Only the element's check: an alignment parameter drives no action by design.
    void auditAlertState() override;
    KoRxClass* getRxEntity() const override;
    Tarn::ErrorStatus sync(const KoDbBlockElementEntity* entity) override;
    /// After the two points: 280 align perpendicular (readers take 290 as well).
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    Tarn::ErrorStatus removeGripFromGraph(KoDbEvalGraph* graph, ParameterComponent component) override;
    KoString toolTipText() const override;
};

/// One input point of a block reference that aligns with the geometry under the cursor: among the candidate
/// entities (narrowed to the one that gave the last alignment while it is among them) the nearest point whose
/// direction lies in the plane of the normal, first at the input point (unless the override snaps are set) and
/// then at the computed point, refined on a polyline's segments by the candidates' graphics markers. The result
/// point is the computed point (the found one when the candidates were narrowed) and the result direction keeps
/// its sense while the alignment stays on the same reference, entity and marker. Flag 0x80000 asks for the
/// direction of the last alignment once. eInvalidInput when there is no point, no candidate or curve and an
/// alignment is remembered; eAmbiguousInput when nothing is found; eSelfReference when a candidate is open for
/// write or the reference would align with itself. The paths lead from an outer reference to each entity that
/// may be asked inside a block; the points and snaps that are not named here are not read.
KODB_API Tarn::ErrorStatus kodbAlignmentInputPoint(
    const KoDbObjectId& referenceId, bool pointComputed, std::int32_t flags, const KoGePoint3d& lastPoint,
    const KoGePoint3d& inputPoint, const KoGePoint3d& grippedPoint, const KoGePoint3d& snappedPoint,
    const KoGePoint3d& cartesianPoint, KoDb::OsnapMask osnapMask, const KoArray<KoDbCustomOsnapMode*>& customOsnapModes,
    KoDb::OsnapMask osnapOverrides, const KoArray<KoDbCustomOsnapMode*>& customOsnapOverrides,
    const KoArray<KoDbObjectId>& candidates, const KoArray<KoArray<KoDbObjectId>>& paths,
    const KoArray<std::int64_t>& markers, const KoArray<KoGeCurve3d*>& curves, const KoGePoint3d& computedPoint,
    const KoGeVector3d& normal, KoGePoint3d& resultPoint, KoGeVector3d& resultDirection);
