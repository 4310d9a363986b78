#pragma once

#include <kodb/database/ids/object_id_array.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/parametric/dynblocks/block_element.h>
#include <kodb/parametric/dynblocks/lookup_table.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_class.h>

#include <cstdint>

class KoDbBlockParameter;
class KoGeMatrix3d;

/// Which components of a distance an action applies: both, only x or only y.
enum KoDbBlockActionXYType : std::int16_t {
    kActionXY = 0,
    kActionX = 1,
    kActionY = 2,
};

/// The base of the elements that change geometry. When the graph evaluates a reference, an action downstream of a
/// changed parameter reads the parameter's values through its connection slots, builds a transform (or, for a
/// lookup, picks a row) and applies it to the copies of its selected entities in the reference's representation.
class KODB_API KoDbBlockAction : public KoDbBlockElement
{
    KORX_DECLARE_MEMBERS(KoDbBlockAction);

public:
    ~KoDbBlockAction() override;

    /// Where the action's authoring entity is shown while its block is edited.
    virtual KoGePoint3d displayLocation() const;
    virtual Tarn::ErrorStatus setDisplayLocation(const KoGePoint3d& location);
    /// The definition entities and block elements that the action changes.
    virtual KoDbObjectIdArray selectionSet() const;
    /// Replaces the selection; the elements found in it make the element selection set, and their graph edges
    /// follow.
    virtual Tarn::ErrorStatus setSelectionSet(const KoDbObjectIdArray& selection);
    /// The node ids of the block elements in the selection.
    virtual KoArray<std::uint32_t> elementSelectionSet() const;
    /// Opens the parameter that drives the action in the mode; the caller closes it.
    virtual Tarn::ErrorStatus getAssociatedParameter(KoDbBlockParameter** parameter, KoDb::OpenMode mode) const;
    /// The node of the parameter that drives the action; 0 for none.
    virtual std::uint32_t drivingParameterNodeId() const;
    virtual Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform);
    /// Whether the action moves the element with its whole selection rather than by its points.
    virtual bool transformsElementWhole(std::uint32_t nodeId) const;
    /// Applies a transform of the definition to the copies, in the reference's representation, of the entities
    /// listed, and to the block elements of the element selection set. The context names the reference and its
    /// representation.
    virtual Tarn::ErrorStatus transformSelectionSet(const KoGeMatrix3d& transform, const KoDbObjectIdArray& ids,
                                                    const KoDbEvalContext* context);
    /// The ids of the block elements in the selection, from the last selected to the first.
    KoDbObjectIdArray elementSelectionIds() const;

    bool isActivatable() override;
    void addedToGraph(KoDbEvalGraph* graph) override;
    void adjacentEdgeAdded(std::uint32_t fromId, std::uint32_t toId, bool invertible) override;
    void adjacentNodeRemoved(std::uint32_t nodeId) override;
    Tarn::ErrorStatus sync(const KoDbBlockElementEntity* entity) override;
    void auditAlertState() override;
    Tarn::ErrorStatus transformDefinitionBy(const KoGeMatrix3d& transform) override;
    /// An action has no stretch points of its own: eOk with the list as it came.
    Tarn::ErrorStatus getStretchPoints(KoGePoint3dArray& points) const override;

    /// The connections are the kind's slots, picked by their local names with case: "BaseX", "BaseY" and
    /// those of the kind. A slot connects to a connection of another node of the graph that has the slot's type.
    Tarn::ErrorStatus getConnectionNames(KoArray<KoString>& names) const override;
    bool hasConnectionNamed(const KoString& name) const override;
    Tarn::ErrorStatus getConnectionType(const KoString& name, KoDbEvalVariant::Type& type) const override;
    /// The value that a slot read in the last evaluation.
    Tarn::ErrorStatus getConnectionValue(const KoString& name, KoDbEvalVariant& value) const override;
    Tarn::ErrorStatus getConnectedObjects(const KoString& name, KoArray<std::uint32_t>& nodeIds) const override;
    Tarn::ErrorStatus getConnectedNames(const KoString& name, std::uint32_t otherNodeId,
                                        KoArray<KoString>& names) const override;
    /// eNullNodeId outside a graph; eInvalidInput for an unknown slot or a connection of another type;
    /// eIllegalReplacement for a slot in use.
    Tarn::ErrorStatus connectTo(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName) override;
    Tarn::ErrorStatus disconnectFrom(const KoString& name, std::uint32_t otherNodeId,
                                     const KoString& otherName) override;
    bool connectionAllowed(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName) const override;

    /// After the element: the display location, the selection set and the element selection set.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// The marker "KoDbBlockAction", 1010 (display location), 70 and 91 (selection), 71 and 330 (elements).
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    explicit KoDbBlockAction(KoDbImpObject* imp);

    /// Recomputes the alert state when write access can be had.
    void refreshAlertState();
};

/// Takes write access to an object for the time of a scope: upgrades from notify or from read and undoes exactly
/// that upgrade when it ends. A caller tests isWriteEnabled after making it.
class KODB_API KoDbBlockActionWriteGuard
{
public:
    explicit KoDbBlockActionWriteGuard(KoDbObject* object);
    ~KoDbBlockActionWriteGuard();
    KoDbBlockActionWriteGuard(const KoDbBlockActionWriteGuard&) = delete;
    KoDbBlockActionWriteGuard& operator=(const KoDbBlockActionWriteGuard&) = delete;

    bool isWriteEnabled() const;

private:
    KoDbObject* mObject;
    bool mUpgradedFromNotify = false;
    bool mUpgradedFromRead = false;
    bool mWasWritable = false;
};

/// An action about a base point that either depends on its parameter's point or stands at its own offset.
class KODB_API KoDbBlockActionWithBasePt : public KoDbBlockAction
{
    KORX_DECLARE_MEMBERS(KoDbBlockActionWithBasePt);

public:
    ~KoDbBlockActionWithBasePt() override;

    virtual KoGePoint3d basePoint() const;
    virtual Tarn::ErrorStatus setBasePoint(const KoGePoint3d& point);
    /// Whether the base point follows the parameter.
    virtual bool dependent() const;
    virtual Tarn::ErrorStatus setDependent(bool dependent);
    virtual KoGeVector3d basePointOffset() const;
    virtual Tarn::ErrorStatus setBasePointOffset(const KoGeVector3d& offset);

    /// The base point is the one stretch point, index 0.
    Tarn::ErrorStatus getStretchPoints(KoGePoint3dArray& points) const override;
    Tarn::ErrorStatus moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    Tarn::ErrorStatus sync(const KoDbBlockElementEntity* entity) override;
    /// A dependent base point takes "BaseX" and "BaseY" in every evaluation.
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    bool hasInstanceData() const override;
    Tarn::ErrorStatus loadInstanceData(const resbuf*& chain, bool isNewest) override;
    Tarn::ErrorStatus saveInstanceData(resbuf*& chain) const override;
    Tarn::ErrorStatus transformDefinitionBy(const KoGeMatrix3d& transform) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    explicit KoDbBlockActionWithBasePt(KoDbImpObject* imp);
};

/// Moves its selection by the change of a parameter's point, in the direction and by the share that it is given.
class KODB_API KoDbBlockMoveAction : public KoDbBlockAction
{
    KORX_DECLARE_MEMBERS(KoDbBlockMoveAction);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockMoveAction();
    KoDbBlockMoveAction(const KoString& name, const KoGePoint3d& displayLocation);
    ~KoDbBlockMoveAction() override;

    KoDbBlockActionXYType distanceType() const;
    Tarn::ErrorStatus setDistanceType(KoDbBlockActionXYType type);
    double distanceMultiplier() const;
    Tarn::ErrorStatus setDistanceMultiplier(double multiplier);
    double angleOffset() const;
    Tarn::ErrorStatus setAngleOffset(double angle);

    std::uint32_t drivingParameterNodeId() const override;
    Tarn::ErrorStatus sync(const KoDbBlockElementEntity* entity) override;
    KoRxClass* getRxEntity() const override;
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// A mirror negates the angle offset; another transform turns it with the definition.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    /// The instance data holds the angle offset, one real after the element's header.
    bool hasInstanceData() const override;
    Tarn::ErrorStatus loadInstanceData(const resbuf*& chain, bool isNewest) override;
    Tarn::ErrorStatus saveInstanceData(resbuf*& chain) const override;
};

/// Stretches the part of its selection that lies inside its frame and moves what lies wholly inside.
class KODB_API KoDbBlockStretchAction : public KoDbBlockAction
{
    KORX_DECLARE_MEMBERS(KoDbBlockStretchAction);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockStretchAction();
    KoDbBlockStretchAction(const KoString& name, const KoGePoint3d& displayLocation);
    ~KoDbBlockStretchAction() override;

    /// The vertices of the stretch frame.
    virtual KoGePoint2dArray stretchFrame() const;
    virtual Tarn::ErrorStatus setStretchFrame(const KoGePoint2dArray& frame);
    KoDbBlockActionXYType distanceType() const;
    Tarn::ErrorStatus setDistanceType(KoDbBlockActionXYType type);
    double distanceMultiplier() const;
    Tarn::ErrorStatus setDistanceMultiplier(double multiplier);
    double angleOffset() const;
    Tarn::ErrorStatus setAngleOffset(double angle);

    std::uint32_t drivingParameterNodeId() const override;
    Tarn::ErrorStatus sync(const KoDbBlockElementEntity* entity) override;
    KoRxClass* getRxEntity() const override;
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// A mirror negates the angle offset; another transform turns it with the definition.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    /// The instance data holds the angle offset, one real after the element's header.
    bool hasInstanceData() const override;
    Tarn::ErrorStatus loadInstanceData(const resbuf*& chain, bool isNewest) override;
    Tarn::ErrorStatus saveInstanceData(resbuf*& chain) const override;
    /// The stretch maps follow the selection, the frame and the end of an edit or the start of a save.
    Tarn::ErrorStatus setSelectionSet(const KoDbObjectIdArray& selection) override;
    bool transformsElementWhole(std::uint32_t nodeId) const override;
    Tarn::ErrorStatus transformDefinitionBy(const KoGeMatrix3d& transform) override;
    void OnEndEditStarted(KoDbObjectId blockId, KoDbObjectId otherId) override;
    void OnBeginSaveStarted(KoDbObjectId blockId, KoDbObjectId otherId) override;
    void adjacentNodeRemoved(std::uint32_t nodeId) override;
    /// Rebuilds the stretch maps from the frame and the selection now.
    Tarn::ErrorStatus rebuildStretchMaps();
};

/// Stretches about a polar parameter's base point and turns what it selects to turn only.
class KODB_API KoDbBlockPolarStretchAction : public KoDbBlockAction
{
    KORX_DECLARE_MEMBERS(KoDbBlockPolarStretchAction);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockPolarStretchAction();
    KoDbBlockPolarStretchAction(const KoString& name, const KoGePoint3d& displayLocation);
    ~KoDbBlockPolarStretchAction() override;

    virtual KoGePoint2dArray stretchFrame() const;
    virtual Tarn::ErrorStatus setStretchFrame(const KoGePoint2dArray& frame);
    /// The entities that are turned but not stretched.
    virtual KoDbObjectIdArray rotateOnlySelectionSet() const;
    virtual Tarn::ErrorStatus setRotateOnlySelectionSet(const KoDbObjectIdArray& selection);
    virtual KoArray<std::uint32_t> rotateOnlyElementSelectionSet() const;
    /// The object ids of the block elements in the rotate-only set, from the last selected to the first.
    KoDbObjectIdArray rotateOnlyElementSelectionIds() const;
    double distanceMultiplier() const;
    Tarn::ErrorStatus setDistanceMultiplier(double multiplier);
    double angleOffset() const;
    Tarn::ErrorStatus setAngleOffset(double angle);

    std::uint32_t drivingParameterNodeId() const override;
    Tarn::ErrorStatus sync(const KoDbBlockElementEntity* entity) override;
    KoRxClass* getRxEntity() const override;
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// A mirror negates the angle offset; another transform turns it with the definition.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    /// The instance data holds the angle offset, one real after the element's header.
    bool hasInstanceData() const override;
    Tarn::ErrorStatus loadInstanceData(const resbuf*& chain, bool isNewest) override;
    Tarn::ErrorStatus saveInstanceData(resbuf*& chain) const override;
    /// The stretch maps follow the selection, the frame and the end of an edit or the start of a save.
    Tarn::ErrorStatus setSelectionSet(const KoDbObjectIdArray& selection) override;
    bool transformsElementWhole(std::uint32_t nodeId) const override;
    Tarn::ErrorStatus transformDefinitionBy(const KoGeMatrix3d& transform) override;
    void OnEndEditStarted(KoDbObjectId blockId, KoDbObjectId otherId) override;
    void OnBeginSaveStarted(KoDbObjectId blockId, KoDbObjectId otherId) override;
    void adjacentNodeRemoved(std::uint32_t nodeId) override;
    /// Rebuilds the stretch maps from the frame and the selection now.
    Tarn::ErrorStatus rebuildStretchMaps();
    void auditAlertState() override;
};

/// Turns its selection about its base point by the change of a rotation parameter's angle.
class KODB_API KoDbBlockRotateAction : public KoDbBlockActionWithBasePt
{
    KORX_DECLARE_MEMBERS(KoDbBlockRotateAction);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockRotateAction();
    KoDbBlockRotateAction(const KoString& name, const KoGePoint3d& displayLocation, const KoGePoint3d& basePoint);
    ~KoDbBlockRotateAction() override;
    /// The kind's own connections come before "BaseX" and "BaseY".
    Tarn::ErrorStatus getConnectionNames(KoArray<KoString>& names) const override;

    std::uint32_t drivingParameterNodeId() const override;
    Tarn::ErrorStatus sync(const KoDbBlockElementEntity* entity) override;
    KoRxClass* getRxEntity() const override;
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
};

/// Scales its selection about its base point by the ratio of a parameter's distances.
class KODB_API KoDbBlockScaleAction : public KoDbBlockActionWithBasePt
{
    KORX_DECLARE_MEMBERS(KoDbBlockScaleAction);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockScaleAction();
    KoDbBlockScaleAction(const KoString& name, const KoGePoint3d& displayLocation, const KoGePoint3d& basePoint);
    ~KoDbBlockScaleAction() override;

    KoDbBlockActionXYType scaleType() const;
    Tarn::ErrorStatus setScaleType(KoDbBlockActionXYType type);
    /// The kind's own connections come before "BaseX" and "BaseY".
    Tarn::ErrorStatus getConnectionNames(KoArray<KoString>& names) const override;

    std::uint32_t drivingParameterNodeId() const override;
    Tarn::ErrorStatus sync(const KoDbBlockElementEntity* entity) override;
    KoRxClass* getRxEntity() const override;
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
};

/// Mirrors its selection about a flip parameter's line.
class KODB_API KoDbBlockFlipAction : public KoDbBlockAction
{
    KORX_DECLARE_MEMBERS(KoDbBlockFlipAction);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockFlipAction();
    KoDbBlockFlipAction(const KoString& name, const KoGePoint3d& displayLocation);
    ~KoDbBlockFlipAction() override;

    std::uint32_t drivingParameterNodeId() const override;
    Tarn::ErrorStatus sync(const KoDbBlockElementEntity* entity) override;
    KoRxClass* getRxEntity() const override;
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
};

/// Copies its selection in rows and columns over the distances of a parameter.
class KODB_API KoDbBlockArrayAction : public KoDbBlockAction
{
    KORX_DECLARE_MEMBERS(KoDbBlockArrayAction);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockArrayAction();
    KoDbBlockArrayAction(const KoString& name, const KoGePoint3d& displayLocation);
    ~KoDbBlockArrayAction() override;

    double rowOffset() const;
    double columnOffset() const;
    /// eInvalidInput for 0; otherwise the absolute value is kept.
    Tarn::ErrorStatus setRowOffset(double offset);
    Tarn::ErrorStatus setColumnOffset(double offset);

    std::uint32_t drivingParameterNodeId() const override;
    Tarn::ErrorStatus sync(const KoDbBlockElementEntity* entity) override;
    KoRxClass* getRxEntity() const override;
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    /// The number n of offsets in a length: floor(length / offset), one more when the rest lies within 1e-6 of
    /// a whole offset. 0 for an offset that is not a positive finite number.
    static std::uint32_t offsetsIn(double length, double offset);

    /// While its block is edited the action shows its copies in the block, tagged: they go when an edit begins or
    /// a save has ended, and come back when the edit ends or a save starts.
    void OnBeginEditEnded(KoDbObjectId blockId, KoDbObjectId otherId) override;
    void OnEndEditStarted(KoDbObjectId blockId, KoDbObjectId otherId) override;
    void OnBeginSaveStarted(KoDbObjectId blockId, KoDbObjectId otherId) override;
    void OnBeginSaveEnded(KoDbObjectId blockId, KoDbObjectId otherId) override;
    /// Copies the selection into the block over the parameter's definition points, tagged for the editor.
    /// eNullNodeId outside a graph or with an unbound point, eInvalidInput without a connection name.
    Tarn::ErrorStatus makeEditorCopies(KoDbObjectId blockId);
};

/// A table whose input columns follow parameters and whose output columns drive lookup parameters: the first row
/// that matches every input offers its outputs.
class KODB_API KoDbBlockLookupAction : public KoDbBlockAction
{
    KORX_DECLARE_MEMBERS(KoDbBlockLookupAction);
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbBlockLookupAction();
    KoDbBlockLookupAction(const KoString& name, const KoGePoint3d& displayLocation);
    ~KoDbBlockLookupAction() override;

    std::uint32_t numberOfRows() const;
    std::uint32_t numberOfInputColumns() const;
    std::uint32_t numberOfOutputColumns() const;
    /// The cells row by row and a copy of each column's description; the caller deletes the descriptions.
    Tarn::ErrorStatus getLookupTable(KoArray<KoDbEvalVariant>& cells, KoArray<KoDbLookupColumnDesc*>& columns) const;
    /// Replaces the table. No descriptions give an empty table (eInvalidInput when cells were given); cells that
    /// are no whole number of rows give eInvalidInput.
    Tarn::ErrorStatus setLookupTable(const KoArray<KoDbEvalVariant>& cells,
                                     const KoArray<KoDbLookupColumnDesc*>& columns);
    /// The checks of a table before it is used; each answers whether the fault is there.
    bool nullsInInputColumns() const;
    bool duplicateCellsInLookupColumn(std::uint32_t column) const;
    bool duplicateRowsOverInputColumns() const;
    bool nonSingletonRangeInInputColumns() const;

    /// The lookup action drives values, not geometry: it is the one action that can be activated.
    bool isActivatable() override;
    /// The first output column that is invertible; 0 for none.
    std::uint32_t drivingParameterNodeId() const override;
    KoRxClass* getRxEntity() const override;
    /// Until its columns are connected the action offers no connection. Then each column offers one, named by
    /// the column's connection name, a blank and its node id; a name resolves at its last blank.
    Tarn::ErrorStatus getConnectionNames(KoArray<KoString>& names) const override;
    bool hasConnectionNamed(const KoString& name) const override;
    Tarn::ErrorStatus getConnectionType(const KoString& name, KoDbEvalVariant::Type& type) const override;
    Tarn::ErrorStatus getConnectionValue(const KoString& name, KoDbEvalVariant& value) const override;
    Tarn::ErrorStatus getConnectedObjects(const KoString& name, KoArray<std::uint32_t>& nodeIds) const override;
    Tarn::ErrorStatus getConnectedNames(const KoString& name, std::uint32_t otherNodeId,
                                        KoArray<KoString>& names) const override;
    /// Ties the action to a column's parameter: an edge from an input column's node to the action, one from the
    /// action to an output column's node. eInvalidInput once the columns are tied, for an empty name, for a node
    /// and name that no column holds, or when the node does not offer the column's connection with its type;
    /// eNullNodeId outside a graph. Untying: eKeyNotFound while the columns are not tied.
    Tarn::ErrorStatus connectTo(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName) override;
    Tarn::ErrorStatus disconnectFrom(const KoString& name, std::uint32_t otherNodeId,
                                     const KoString& otherName) override;
    bool connectionAllowed(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName) const override;
    /// The columns bound to a node that leaves the graph leave the table; the last one takes the table with it.
    void adjacentNodeRemoved(std::uint32_t nodeId) override;
    /// Bit 2: no output column; bit 8: no rows.
    void auditAlertState() override;
    /// Takes the data of a lookup action entity; eInvalidInput for another kind.
    Tarn::ErrorStatus sync(const KoDbBlockElementEntity* entity) override;
    /// Reads the table the way the evaluation flows. When an input parameter changed, the input columns take
    /// their parameters' values and the first row that matches them all gives the output columns theirs; when an
    /// invertible output column's parameter changed, its value picks the row that gives every other column its
    /// value. Without a matching row a text column offers its unmatched value. A table of outputs only that is
    /// brought back with its reference and holds no values starts from its first row.
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
};
