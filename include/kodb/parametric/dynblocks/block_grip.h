#pragma once

#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/parametric/dynblocks/block_element.h>
#include <kodb/parametric/dynblocks/block_parameter.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_class.h>

#include <cstdint>

class KoDbBlockAlignmentParameter;
class KoDbBlockFlipParameter;
class KoDbBlockLinearParameter;
class KoDbBlockLookupParameter;
class KoDbBlockPointParameter;
class KoDbBlockPolarParameter;
class KoDbBlockRotationParameter;
class KoDbBlockXYParameter;
class KoDbGripData;

/// One coordinate of a grip, as a node of the grip's graph: its value is read from a named connection of the
/// grip's parameter, so that evaluating the graph moves the grip with its parameter.
class KODB_API KoDbBlockGripExpr : public KoDbEvalExpr
{
    KORX_DECLARE_MEMBERS(KoDbBlockGripExpr);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockGripExpr();
    /// A component that reads the connection of the parameter node.
    KoDbBlockGripExpr(std::uint32_t parameterNodeId, const KoString& connectionName);
    ~KoDbBlockGripExpr() override;

    std::uint32_t parameterNodeId() const;
    KoString connectionName() const;
    Tarn::ErrorStatus setConnection(std::uint32_t parameterNodeId, const KoString& connectionName);
    /// Replace the value by a 16-bit integer (a flip state) or a real (a coordinate).
    virtual void setValue(std::int16_t value);
    virtual void setValue(double value);

    /// Reads the parameter's connection into the value.
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// The marker "KoDbBlockGripExpr", 91 (parameter node) and 300 (connection name).
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

private:
    std::uint32_t mParameterNodeId = 0;
    KoString mConnectionName;
};

/// The base of the grips of a dynamic block: the element that a user drags, clicks or opens on a reference to
/// change a parameter. In a graph its X and Y come from two grip expressions; it keeps where it is shown in the
/// definition, its offset from its parameter's point and where a user dragged it.
class KODB_API KoDbBlockGrip : public KoDbBlockElement
{
    KORX_DECLARE_MEMBERS(KoDbBlockGrip);

public:
    ~KoDbBlockGrip() override;

    virtual KoGePoint3d location() const;
    virtual KoGePoint3d updatedLocation() const;
    virtual Tarn::ErrorStatus setUpdatedLocation(const KoGePoint3d& location);
    virtual KoGeVector3d definitionGripOffset() const;
    virtual KoGeVector3d gripOffset() const;
    virtual KoGePoint3d displayLocation() const;
    virtual Tarn::ErrorStatus setDisplayLocation(const KoGePoint3d& location);
    /// Whether the grip is offered as an insertion point when the block is inserted.
    virtual bool insertionCycling() const;
    virtual Tarn::ErrorStatus setInsertionCycling(bool cycling);
    virtual std::int32_t insertionCyclingWeight() const;
    virtual Tarn::ErrorStatus setInsertionCyclingWeight(std::int32_t weight);
    /// Gives the host's grip data the callbacks of this grip kind.
    virtual Tarn::ErrorStatus setGripDataCallbacks(KoDbGripData* gripData) const;
    /// The parameter component whose point the grip sits on.
    virtual Tarn::ErrorStatus getAssociatedParameterComponent(KoDbBlockParameter::ParameterComponent& component) const;

    /// Opens the grip's parameter in the mode; the caller closes it.
    Tarn::ErrorStatus getAssociatedParameter(KoDbBlockParameter** parameter, KoDb::OpenMode mode) const;
    /// The point of the parameter that the grip belongs to.
    KoGePoint3d paramBasePoint() const;
    KoString toolTipString() const;

    /// Makes the X and Y grip expressions in the graph, or takes them out of it.
    void addedToGraph(KoDbEvalGraph* graph) override;
    void removedFromGraph(KoDbEvalGraph* graph) override;
    /// The grip entity class of the kind.
    KoRxClass* getRxEntity() const override;
    /// Takes the entity's name, insertion cycling, weight and display location (and the orientation of the kinds
    /// that have one). eInvalidInput for a null entity or one of another kind, eNotOpenForRead for one not open.
    Tarn::ErrorStatus sync(const KoDbBlockElementEntity* entity) override;
    Tarn::ErrorStatus getConnectionNames(KoArray<KoString>& names) const override;
    bool hasConnectionNamed(const KoString& name) const override;
    Tarn::ErrorStatus getConnectionType(const KoString& name, KoDbEvalVariant::Type& type) const override;
    Tarn::ErrorStatus getConnectionValue(const KoString& name, KoDbEvalVariant& value) const override;
    Tarn::ErrorStatus connectTo(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName) override;
    Tarn::ErrorStatus disconnectFrom(const KoString& name, std::uint32_t otherNodeId,
                                     const KoString& otherName) override;
    bool connectionAllowed(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName) const override;
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    void graphEvalEnd(bool wasActive) override;
    void graphEvalAbort(bool wasActive) override;
    bool hasInstanceData() const override;
    Tarn::ErrorStatus loadInstanceData(const resbuf*& chain, bool isNewest) override;
    Tarn::ErrorStatus saveInstanceData(resbuf*& chain) const override;

    /// After the element: the X and Y expression nodes, the display location and the insertion cycling; then the
    /// flip grip's flip expression node and the orientation of linear, alignment and flip grips.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// The marker "KoDbBlockGrip", 91, 92, 1010, 280 (or 290) and 93; then the kind's marker, the orientation
    /// (140, 141, 142) and the flip grip's flip expression node (93).
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    explicit KoDbBlockGrip(KoDbImpObject* imp);

private:
    Tarn::ErrorStatus ztxInKindFields(KoDbZtxFiler* filer);
};

/// The grip of an XY or a point parameter.
class KODB_API KoDbBlockXYGrip : public KoDbBlockGrip
{
    KORX_DECLARE_MEMBERS(KoDbBlockXYGrip);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockXYGrip();
    KoDbBlockXYGrip(const KoString& name, const KoGePoint3d& location);
    ~KoDbBlockXYGrip() override;

    Tarn::ErrorStatus getAssociatedXYParameter(KoDbBlockXYParameter** parameter, KoDb::OpenMode mode) const;
    Tarn::ErrorStatus getAssociatedPointParameter(KoDbBlockPointParameter** parameter, KoDb::OpenMode mode) const;
};

/// The grip of a linear parameter, drawn as an arrow along its orientation.
class KODB_API KoDbBlockLinearGrip : public KoDbBlockGrip
{
    KORX_DECLARE_MEMBERS(KoDbBlockLinearGrip);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockLinearGrip();
    KoDbBlockLinearGrip(const KoString& name, const KoGePoint3d& location);
    ~KoDbBlockLinearGrip() override;

    KoGeVector3d orientation() const;
    Tarn::ErrorStatus setOrientation(const KoGeVector3d& orientation);
    Tarn::ErrorStatus getAssociatedLinearParameter(KoDbBlockLinearParameter** parameter, KoDb::OpenMode mode) const;
};

class KODB_API KoDbBlockPolarGrip : public KoDbBlockGrip
{
    KORX_DECLARE_MEMBERS(KoDbBlockPolarGrip);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockPolarGrip();
    KoDbBlockPolarGrip(const KoString& name, const KoGePoint3d& location);
    ~KoDbBlockPolarGrip() override;

    Tarn::ErrorStatus getAssociatedPolarParameter(KoDbBlockPolarParameter** parameter, KoDb::OpenMode mode) const;
};

class KODB_API KoDbBlockRotationGrip : public KoDbBlockGrip
{
    KORX_DECLARE_MEMBERS(KoDbBlockRotationGrip);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockRotationGrip();
    KoDbBlockRotationGrip(const KoString& name, const KoGePoint3d& location);
    ~KoDbBlockRotationGrip() override;

    Tarn::ErrorStatus getAssociatedRotationParameter(KoDbBlockRotationParameter** parameter, KoDb::OpenMode mode) const;
};

/// The grip of a flip parameter: a click flips the state. Its third connection "Flip" carries the state.
class KODB_API KoDbBlockFlipGrip : public KoDbBlockGrip
{
    KORX_DECLARE_MEMBERS(KoDbBlockFlipGrip);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockFlipGrip();
    KoDbBlockFlipGrip(const KoString& name, const KoGePoint3d& location);
    ~KoDbBlockFlipGrip() override;

    std::uint32_t flipState() const;
    Tarn::ErrorStatus setFlipState(std::uint32_t state);
    std::uint32_t updatedFlipState() const;
    Tarn::ErrorStatus setUpdatedFlipState(std::uint32_t state);
    /// Sets the updated state to the other state.
    Tarn::ErrorStatus cycleFlipState();
    KoGeVector3d orientation() const;
    Tarn::ErrorStatus setOrientation(const KoGeVector3d& orientation);
    Tarn::ErrorStatus getAssociatedFlipParameter(KoDbBlockFlipParameter** parameter, KoDb::OpenMode mode) const;
};

class KODB_API KoDbBlockAlignmentGrip : public KoDbBlockGrip
{
    KORX_DECLARE_MEMBERS(KoDbBlockAlignmentGrip);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockAlignmentGrip();
    KoDbBlockAlignmentGrip(const KoString& name, const KoGePoint3d& location);
    ~KoDbBlockAlignmentGrip() override;

    KoGeVector3d orientation() const;
    Tarn::ErrorStatus setOrientation(const KoGeVector3d& orientation);
    Tarn::ErrorStatus getAssociatedAlignmentParameter(KoDbBlockAlignmentParameter** parameter,
                                                      KoDb::OpenMode mode) const;
};

/// The grip of a visibility parameter: it opens the list of states.
class KODB_API KoDbBlockVisibilityGrip : public KoDbBlockGrip
{
    KORX_DECLARE_MEMBERS(KoDbBlockVisibilityGrip);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockVisibilityGrip();
    KoDbBlockVisibilityGrip(const KoString& name, const KoGePoint3d& location);
    ~KoDbBlockVisibilityGrip() override;

    Tarn::ErrorStatus getValueList(KoArray<KoDbEvalVariant>& values) const;
    bool showGrip() const;
};

/// The grip of a lookup parameter: it opens the list of the table's rows.
class KODB_API KoDbBlockLookupGrip : public KoDbBlockGrip
{
    KORX_DECLARE_MEMBERS(KoDbBlockLookupGrip);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockLookupGrip();
    KoDbBlockLookupGrip(const KoString& name, const KoGePoint3d& location);
    ~KoDbBlockLookupGrip() override;

    Tarn::ErrorStatus getValueList(KoArray<KoDbEvalVariant>& values) const;
    bool showGrip() const;
    Tarn::ErrorStatus getAssociatedLookupParameter(KoDbBlockLookupParameter** parameter, KoDb::OpenMode mode) const;
};
