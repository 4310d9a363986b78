#pragma once

#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/parametric/dynblocks/block_element.h>
#include <kodb/parametric/dynblocks/param_value_set.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbBlkParamPropertyDescriptor;
class KoDbEvalContext;
class KoDbBlockGrip;
class KoGeMatrix3d;

/// The base of every parameter of a dynamic block: a node that stands for one editable quantity (a point, a
/// distance, an angle, a flip state, a visibility state, a lookup row). Actions read its values through named
/// connections, grips drive it, and block references show its values as properties, looked up by name without
/// regard to case. Every operation that changes a parameter asserts that it is open for write.
class KODB_API KoDbBlockParameter : public KoDbBlockElement
{
    KORX_DECLARE_MEMBERS(KoDbBlockParameter);

public:
    /// Where a grip of a parameter sits: the base point, the end point, or one of the two corners between them.
    enum ParameterComponent : std::int32_t {
        kBase = 0,
        kEnd = 1,
        kBaseXEndY = 2,
        kEndXBaseY = 3,
    };

    ~KoDbBlockParameter() override;

    /// Makes a grip for the component and adds it to the graph; eNotApplicable for the base.
    virtual Tarn::ErrorStatus addGrip(ParameterComponent component, std::uint32_t& gripNodeId);
    /// Removes the component's grip node from the owning graph: the removal's status or the graph's open failure.
    virtual Tarn::ErrorStatus removeGrip(ParameterComponent component);
    /// Told that the component's grip was erased; eOk by default.
    virtual Tarn::ErrorStatus gripErased(ParameterComponent component);
    /// The number of distinct grip nodes with an edge into the parameter: eNullNodeId in no graph.
    virtual Tarn::ErrorStatus getNumberOfGrips(std::int32_t& count) const;
    /// eNotApplicable for the base; the kinds add and remove grips until the count is reached.
    virtual Tarn::ErrorStatus setNumberOfGrips(std::int32_t count);
    /// Opens the parameter's grips in the mode; the caller closes them. Empties the array and answers
    /// eNotApplicable for the base.
    virtual Tarn::ErrorStatus getGrips(KoArray<KoDbBlockGrip*>& grips, KoDb::OpenMode mode) const;
    virtual Tarn::ErrorStatus getComponentForGrip(std::uint32_t gripNodeId, ParameterComponent& component) const;
    virtual Tarn::ErrorStatus resetGrips();
    /// Moves the parameter's points by the transform; eOk and nothing for the base.
    virtual Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform);
    /// Whether a reference shows the parameter's properties; true for a new parameter.
    virtual bool showProperties() const;
    virtual Tarn::ErrorStatus setShowProperties(bool show);
    /// Whether the actions that select this parameter are chained to it and evaluated after it.
    virtual bool chainActions() const;
    /// Adds or removes the edges from this parameter to every action that selects it.
    virtual Tarn::ErrorStatus setChainActions(bool chain);
    /// Appends one descriptor for each property that the parameter publishes.
    virtual void getPropertyDescription(KoArray<KoDbBlkParamPropertyDescriptor>& descriptors) const;
    /// A property's value by name. The form with a matrix takes the reference's transform: 3D points pass through
    /// it. eKeyNotFound for a name that the parameter does not publish.
    virtual Tarn::ErrorStatus getPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                               KoDbEvalVariant& value) const;
    virtual Tarn::ErrorStatus getPropertyValue(const KoString& name, KoDbEvalVariant& value) const;
    virtual Tarn::ErrorStatus setPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                               const KoDbEvalVariant& value);
    virtual Tarn::ErrorStatus setPropertyValue(const KoString& name, const KoDbEvalVariant& value);
    /// The connection behind a property: that of the first descriptor of the name, or eKeyNotFound.
    virtual Tarn::ErrorStatus getPropertyConnectionName(const KoString& name, KoString& connectionName) const;

    /// The text of the parameter's tool tip; empty for the base.
    KoString toolTipString() const;
    /// Whether no parameter of the graph publishes the label; fills a free suggestion when given.
    static bool isPropertyLabelUnique(const KoDbEvalGraph* graph, const KoString& label, KoString* suggestion);

    void removedFromGraph(KoDbEvalGraph* graph) override;
    bool historyRequired() const override;
    Tarn::ErrorStatus sync(const KoDbBlockElementEntity* entity) override;
    void auditAlertState() override;
    KoRxClass* getRxEntity() const override;

    /// After the element: 280 show properties and 281 chain actions (readers also take 290 and 291).
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    explicit KoDbBlockParameter(KoDbImpObject* imp);

    /// Removes the component's grip node from the graph; eNotApplicable for the base.
    virtual Tarn::ErrorStatus removeGripFromGraph(KoDbEvalGraph* graph, ParameterComponent component);
    /// Appends the labels of the parameter's properties; none for the base.
    virtual void collectPropertyLabels(KoArray<KoString>& labels) const;
    /// The text of the tool tip; empty for the base.
    virtual KoString toolTipText() const;
    /// Gives a grip that the parameter just made (open for write) its authoring entity in the block being
    /// edited: eOk and nothing without an element entity manager, eNullObjectId when the manager edits no block.
    Tarn::ErrorStatus handOverGrip(KoDbBlockGrip* grip) const;
    /// Takes the property values of the one parameter that feeds this one, when exactly one does; eOk.
    Tarn::ErrorStatus pullChainedValues();
    /// Whether a new label may replace the present one: the same label without regard to case, a parameter in
    /// no graph, and a label that no parameter of the graph uses. eDuplicateKey otherwise.
    Tarn::ErrorStatus checkNewLabel(const KoString& present, const KoString& label);
    /// Whether an action of the graph is driven by this parameter.
    bool drivesAnAction() const;
};

/// A parameter with one point, which its one grip (component kBase) moves. The point is kept three times: as the
/// definition placed it, as the current reference has it, and as the last evaluation left it.
class KODB_API KoDbBlock1PtParameter : public KoDbBlockParameter
{
    KORX_DECLARE_MEMBERS(KoDbBlock1PtParameter);

public:
    ~KoDbBlock1PtParameter() override;

    virtual KoGePoint3d point() const;
    virtual Tarn::ErrorStatus setPoint(const KoGePoint3d& point);
    virtual KoGePoint3d updatedPoint() const;
    virtual Tarn::ErrorStatus setUpdatedPoint(const KoGePoint3d& point);
    virtual KoGePoint3d definitionPoint() const;
    virtual Tarn::ErrorStatus setDefinitionPoint(const KoGePoint3d& point);
    /// Opens the parameter's grip in the mode; the caller closes it.
    Tarn::ErrorStatus getAssociatedGrip(KoDbBlockGrip** grip, KoDb::OpenMode mode) const;

    // The connections of the points (names compared without regard to case). Only the updated coordinates can
    // be fed, each by one node at a time: the value that a feeding node delivers moves the point by that much.
    Tarn::ErrorStatus getConnectionNames(KoArray<KoString>& names) const override;
    bool hasConnectionNamed(const KoString& name) const override;
    Tarn::ErrorStatus getConnectionType(const KoString& name, KoDbEvalVariant::Type& type) const override;
    Tarn::ErrorStatus getConnectionValue(const KoString& name, KoDbEvalVariant& value) const override;
    Tarn::ErrorStatus connectTo(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName) override;
    Tarn::ErrorStatus disconnectFrom(const KoString& name, std::uint32_t otherNodeId,
                                     const KoString& otherName) override;
    bool connectionAllowed(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName) const override;
    /// Adds what the feeding nodes deliver to the points as they stood before the evaluation.
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    /// The updated points become the current ones.
    void graphEvalEnd(bool wasActive) override;
    void adjacentNodeRemoved(std::uint32_t nodeId) override;
    void removedFromGraph(KoDbEvalGraph* graph) override;

    Tarn::ErrorStatus getNumberOfGrips(std::int32_t& count) const override;
    /// The status of the first grip that could not be added or removed.
    Tarn::ErrorStatus setNumberOfGrips(std::int32_t count) override;
    Tarn::ErrorStatus getGrips(KoArray<KoDbBlockGrip*>& grips, KoDb::OpenMode mode) const override;
    Tarn::ErrorStatus getComponentForGrip(std::uint32_t gripNodeId, ParameterComponent& component) const override;
    Tarn::ErrorStatus resetGrips() override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    Tarn::ErrorStatus transformDefinitionBy(const KoGeMatrix3d& transform) override;
    Tarn::ErrorStatus getStretchPoints(KoGePoint3dArray& points) const override;
    Tarn::ErrorStatus moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    /// The points are kept in a reference.
    bool hasInstanceData() const override;
    Tarn::ErrorStatus saveInstanceData(resbuf*& chain) const override;
    /// With isNewest the current points take the values read as well.
    Tarn::ErrorStatus loadInstanceData(const resbuf*& chain, bool isNewest) override;
    using KoDbBlockElement::loadInstanceData;
    Tarn::ErrorStatus sync(const KoDbBlockElementEntity* entity) override;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    explicit KoDbBlock1PtParameter(KoDbImpObject* imp);

    Tarn::ErrorStatus removeGripFromGraph(KoDbEvalGraph* graph, ParameterComponent component) override;
};

/// A parameter between a base point and an end point, with up to four grips (the components).
class KODB_API KoDbBlock2PtParameter : public KoDbBlockParameter
{
    KORX_DECLARE_MEMBERS(KoDbBlock2PtParameter);

public:
    /// Which point stays where it is when the other is moved: the base, or the middle of the two.
    enum ParameterBaseLocation : std::int16_t {
        kBaseLocationStart = 0,
        kBaseLocationMiddle = 1,
    };

    ~KoDbBlock2PtParameter() override;

    /// Whether the component drives the action (a binding of the action reads it).
    virtual bool parameterComponentHasAction(ParameterComponent component, const KoDbBlockElement* action) const;
    bool parameterComponentDrivesAction(ParameterComponent component, const KoDbBlockElement* action) const;
    virtual KoGePoint3d basePoint() const;
    virtual KoGePoint3d endPoint() const;
    virtual Tarn::ErrorStatus setBasePoint(const KoGePoint3d& point);
    virtual Tarn::ErrorStatus setEndPoint(const KoGePoint3d& point);
    virtual double distance() const;
    virtual double angle() const;
    virtual ParameterBaseLocation baseLocation() const;
    virtual Tarn::ErrorStatus setBaseLocation(ParameterBaseLocation location);
    virtual KoGePoint3d updatedBasePoint() const;
    virtual KoGePoint3d updatedEndPoint() const;
    virtual Tarn::ErrorStatus setUpdatedBasePoint(const KoGePoint3d& point);
    virtual Tarn::ErrorStatus setUpdatedEndPoint(const KoGePoint3d& point);
    virtual double updatedDistance() const;
    virtual double updatedAngle() const;
    virtual KoGePoint3d definitionBasePoint() const;
    virtual KoGePoint3d definitionEndPoint() const;
    virtual Tarn::ErrorStatus setDefinitionBasePoint(const KoGePoint3d& point);
    virtual Tarn::ErrorStatus setDefinitionEndPoint(const KoGePoint3d& point);
    virtual double definitionDistance() const;
    virtual double definitionAngle() const;
    virtual KoGeVector3d normal() const;
    /// Opens the grip of the component in the mode; the caller closes it.
    Tarn::ErrorStatus getAssociatedGrip(ParameterComponent component, KoDbBlockGrip** grip, KoDb::OpenMode mode) const;

    // The connections of the points (names compared without regard to case). Only the updated coordinates can
    // be fed, each by one node at a time: the value that a feeding node delivers moves the point by that much.
    Tarn::ErrorStatus getConnectionNames(KoArray<KoString>& names) const override;
    bool hasConnectionNamed(const KoString& name) const override;
    Tarn::ErrorStatus getConnectionType(const KoString& name, KoDbEvalVariant::Type& type) const override;
    Tarn::ErrorStatus getConnectionValue(const KoString& name, KoDbEvalVariant& value) const override;
    Tarn::ErrorStatus connectTo(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName) override;
    Tarn::ErrorStatus disconnectFrom(const KoString& name, std::uint32_t otherNodeId,
                                     const KoString& otherName) override;
    bool connectionAllowed(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName) const override;
    /// Adds what the feeding nodes deliver to the points as they stood before the evaluation.
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    /// The updated points become the current ones.
    void graphEvalEnd(bool wasActive) override;
    void adjacentNodeRemoved(std::uint32_t nodeId) override;
    void removedFromGraph(KoDbEvalGraph* graph) override;

    Tarn::ErrorStatus getNumberOfGrips(std::int32_t& count) const override;
    /// The status of the first grip that could not be added or removed.
    Tarn::ErrorStatus setNumberOfGrips(std::int32_t count) override;
    Tarn::ErrorStatus getGrips(KoArray<KoDbBlockGrip*>& grips, KoDb::OpenMode mode) const override;
    Tarn::ErrorStatus getComponentForGrip(std::uint32_t gripNodeId, ParameterComponent& component) const override;
    Tarn::ErrorStatus resetGrips() override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    Tarn::ErrorStatus transformDefinitionBy(const KoGeMatrix3d& transform) override;
    Tarn::ErrorStatus getStretchPoints(KoGePoint3dArray& points) const override;
    Tarn::ErrorStatus moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    /// The points are kept in a reference.
    bool hasInstanceData() const override;
    Tarn::ErrorStatus saveInstanceData(resbuf*& chain) const override;
    /// With isNewest the current points take the values read as well.
    Tarn::ErrorStatus loadInstanceData(const resbuf*& chain, bool isNewest) override;
    using KoDbBlockElement::loadInstanceData;
    Tarn::ErrorStatus sync(const KoDbBlockElementEntity* entity) override;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// Removes the grips that stand on the erased one's place; eOk.
    Tarn::ErrorStatus gripErased(ParameterComponent component) override;
    /// Besides the kind's properties, "Origin": the updated base point, which moves the updated points along.
    void getPropertyDescription(KoArray<KoDbBlkParamPropertyDescriptor>& descriptors) const override;
    Tarn::ErrorStatus getPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                       KoDbEvalVariant& value) const override;
    Tarn::ErrorStatus setPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                       const KoDbEvalVariant& value) override;
    using KoDbBlockParameter::getPropertyValue;
    using KoDbBlockParameter::setPropertyValue;

protected:
    explicit KoDbBlock2PtParameter(KoDbImpObject* imp);

    Tarn::ErrorStatus removeGripFromGraph(KoDbEvalGraph* graph, ParameterComponent component) override;
    /// The definition base point set without the check that it differs from the end point, as a transform of the
    /// definition and the binary reader set it.
    virtual Tarn::ErrorStatus setDefinitionBasePointUnchecked(const KoGePoint3d& point);
    /// Whether a connection belongs to the component: its values follow that grip.
    static bool connectionBelongsTo(ParameterComponent component, const KoString& name);
};
