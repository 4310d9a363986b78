#pragma once

#include <kodb/runtime/classes/rx_class.h>
#include <kodb/solids/history/history_node.h>

#include <cstdint>

class Darray;

/// Combines the bodies of two operand nodes: the second (the tool) is united with, intersected with or
/// subtracted from the first. The graph has an edge from each operand to the node.
class KODB_API KoDbShBoolean : public KoDbShHistoryNode
{
    KORX_DECLARE_MEMBERS(KoDbShBoolean);
    /// Registers the class with a callback that names its application.
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbShBoolean();
    ~KoDbShBoolean() override;

    /// Union, intersection or subtraction of the operands.
    KoDb::BoolOperType operation() const;
    /// Stored as given.
    Tarn::ErrorStatus setOperation(KoDb::BoolOperType operation);
    std::uint32_t firstOperandId() const;
    std::uint32_t secondOperandId() const;
    /// Adds the edges from both operands to this node and keeps their ids; the graph's failure is the answer (an
    /// edge added before it stays).
    Tarn::ErrorStatus connectOperands(std::uint32_t firstId, std::uint32_t secondId);

    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    void remappedNodeIds(const KoDbEvalIdMap& idMap) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
};

/// What a fillet and a chamfer share: one operand, and the edges they blend kept as persistent sub-entity ids of
/// the drawing's persistent sub-entity manager, which find the edges again in a body made anew. It is no class of
/// its own to the class system: each blend registers as a history node.
class KODB_API KoDbShBlend : public KoDbShHistoryNode
{
public:
    ~KoDbShBlend() override;

    /// The node whose body is blended, 0 before one is connected.
    std::uint32_t operandId() const;
    /// Adds the edge from the operand to this node and keeps its id; the graph's failure leaves the id as it was.
    Tarn::ErrorStatus connectOperand(std::uint32_t operandId);
    /// Names the edges of a body for the node, in place of those it had. eNullObjectPointer without a manager.
    Tarn::ErrorStatus setEdges(const BODY* body, Darray& edges);
    const KoArray<std::uint32_t>& edgeIds() const;

    void remappedNodeIds(const KoDbEvalIdMap& idMap) override;
    void collectPersSubentNamingData(KoArray<std::uint32_t>& stepIds, KoArray<std::uint32_t>& otherIds) const override;
    void clonePersSubentNamingData(KoDbPersSubentManager::KoCloner* cloner) override;
    void releaseStepId() override;

protected:
    explicit KoDbShBlend(KoDbImpObject* imp);
    /// Takes the operand's body as its own and finds the named parts in it; the common start of an evaluation.
    /// eOk with proceed false when there is nothing more to do.
    Tarn::ErrorStatus takeOperandBody(KoCmColor& operandColor, KoDbObjectId& operandMaterial, bool& proceed);
};

/// Rounds edges of its operand's body, each with its own radius and setbacks.
class KODB_API KoDbShFillet : public KoDbShBlend
{
    KORX_DECLARE_MEMBERS(KoDbShFillet);
    /// Registers the class with a callback that names its application.
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbShFillet();
    ~KoDbShFillet() override;

    /// The radius of each edge and the setbacks at its start and end, one value an edge in the order of the edge
    /// ids. The setters need the node open for write, store the lists as given and answer eOk; the getters copy out
    /// or hand out the node's own list. A copy that finds no memory answers eOutOfMemory, the list it was to fill as
    /// it was.
    Tarn::ErrorStatus setRadiuses(const KoArray<double>& radii);
    Tarn::ErrorStatus getRadiuses(KoArray<double>& radii) const;
    Tarn::ErrorStatus setStartSetbacks(const KoArray<double>& setbacks);
    Tarn::ErrorStatus setEndSetbacks(const KoArray<double>& setbacks);
    const KoArray<double>& startSetbacks() const;
    const KoArray<double>& endSetbacks() const;
    /// The edges of the body that the stored ids name, with the values of their ids. eInvalidInput when a value
    /// list is shorter than the edge list.
    Tarn::ErrorStatus resolveEdges(const BODY* body, Darray& edges, KoArray<double>& radii,
                                   KoArray<double>& startSetbacks, KoArray<double>& endSetbacks) const;

    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
};

/// Bevels edges of its operand's body by a distance on a base face and one on the other face.
class KODB_API KoDbShChamfer : public KoDbShBlend
{
    KORX_DECLARE_MEMBERS(KoDbShChamfer);
    /// Registers the class with a callback that names its application.
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbShChamfer();
    ~KoDbShChamfer() override;

    /// Names the base face of a body for the node.
    Tarn::ErrorStatus setFace(const BODY* body, const FACE* face);
    std::uint32_t faceId() const;
    Tarn::ErrorStatus getBaseDistance(double& distance) const;
    Tarn::ErrorStatus setBaseDistance(double distance);
    Tarn::ErrorStatus getOtherDistance(double& distance) const;
    Tarn::ErrorStatus setOtherDistance(double distance);
    /// Appends the parts of a body that persistent ids name, each once, through the manager of the node's drawing;
    /// eNullObjectPointer without a manager.
    Tarn::ErrorStatus resolvePersSubents(const KoArray<std::uint32_t>& ids, const BODY* body, Darray& entities) const;

    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    void collectPersSubentNamingData(KoArray<std::uint32_t>& stepIds, KoArray<std::uint32_t>& otherIds) const override;
    void clonePersSubentNamingData(KoDbPersSubentManager::KoCloner* cloner) override;
    void releaseStepId() override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
};
