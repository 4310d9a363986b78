#pragma once

// The state of a solid's history and of its nodes.

#include <kodb/annotation/dimensions/dynamic_dimension.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/solids/history/grip_app_data.h>
#include <kodb/solids/history/history.h>
#include <kodb/solids/history/history_node.h>

#include "database/objects/object_imp.h"
#include "parametric/evaluation/eval_expr_imp.h"
#include "solids/entities/object_ref.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

class KoDbPersSubentManager;
class KoDbShSubentMaterial;
class KoDbZtxFiler;

class KoDbImpShHistory : public KoDbImpObject
{
public:
    explicit KoDbImpShHistory(KoDbShHistory* owner) : KoDbImpObject(owner) {}
    ~KoDbImpShHistory() override;

    KoDbShHistory* history() const { return static_cast<KoDbShHistory*>(publicObject()); }
    /// The history's database, else the host's working one.
    KoDbDatabase* workingDatabase() const;

    // Evaluation. Each activates nodes of the graph, which evaluates them and what depends on them, operands
    // first; node failures reach the callback and leave bodies missing, not the answer.
    Tarn::ErrorStatus evaluateNodes(const KoArray<std::uint32_t>& nodeIds, bool checkProxies,
                                    KoDbShEvaluateCallback* callback);
    /// The first-level nodes, or the leaves when there are none.
    Tarn::ErrorStatus evaluateFirstLevel();
    /// The same, telling a callback how each node ended; a split of the nodes that memory kept short is the answer.
    Tarn::ErrorStatus evaluateFirstLevel(KoDbShEvaluateCallback* callback);
    /// The first-level nodes (the leaves while a primitive has no body) with the key's value in the context; a
    /// callback given hears how each node ended.
    Tarn::ErrorStatus evaluateWithContextKey(void* value, const char16_t* key,
                                             KoDbShEvaluateCallback* callback = nullptr);
    /// Whether a source node is a primitive without a body.
    bool hasEmptyPrimitive() const;
    /// Evaluates, each by itself, the source primitives that have no body.
    void synchEmptyPrimitives() const;
    /// With fromSink the sink alone, else the first-level nodes; a watched node that fails or is cancelled turns
    /// eOk into eCreateFailed.
    Tarn::ErrorStatus evaluateNewNode(KoDbShHistoryNode* watched, bool fromSink);
    /// Evaluates a history that a creation has just made of one node, watching it: eCreateFailed when the node
    /// failed or was cancelled while the evaluation answered eOk.
    Tarn::ErrorStatus evaluateCreatedNode(KoDbShHistoryNode* node) { return evaluateNewNode(node, true); }
    Tarn::ErrorStatus getLeafNodeIds(KoArray<std::uint32_t>& leaves) const;
    /// Whether the history's single source is a primitive, whose grips are the solid's; a leaf list or graph that
    /// cannot be had for want of memory is eOutOfMemory, any other failure is no.
    Tarn::ErrorStatus showsEntityLevelGrips(bool& shown) const;
    /// The leaves, and the nodes that consume a leaf.
    Tarn::ErrorStatus splitLeafNodes(KoArray<std::uint32_t>& leaves, KoArray<std::uint32_t>& firstLevel) const;
    /// Hands out a node's body (a copy for a primitive).
    Tarn::ErrorStatus takeNodeBody(std::uint32_t nodeId, BODY*& body) const;
    /// The union of the leaves' bodies, or a box of their extents, or null.
    BODY* makeFallbackBody() const;
    void markPrimitivesModified() const;
    /// One stored body with nothing but sub-entity display nodes above it.
    bool isSingleBrepHistory() const;
    /// The sub-entity id, with its primitive index, of the part of a primitive's body that a part of the sink's
    /// body stands for; the null id when the part was named by no primitive of the history.
    KoDbSubentId subentIdAtEntity(ENTITY* entity) const;
    /// Makes the graph when there is none; in the history's database when it is in one.
    Tarn::ErrorStatus ensureGraph();
    /// The node ids in the graph's order.
    Tarn::ErrorStatus allNodeIds(KoArray<std::uint32_t>& ids) const;
    /// The primitive index of the node that a step made (its place in the graph's list, from 1), as
    /// KoDbShHistory::primitiveIndexAtStepId gives it: 0 for a step no node made, and the failure, with 0, when the
    /// nodes cannot be listed or opened.
    Tarn::ErrorStatus primitiveIndexOfStep(std::uint32_t stepId, std::int32_t& index) const;
    /// Holds a clone of another history's graph by pointer. eNullObjectPointer when that history has none.
    Tarn::ErrorStatus copyGraphFrom(const KoDbObjectRef& source);
    /// The ids of the brep replacement protocol: the node that a stored body replaced, and the node that took
    /// its place (-1 for none).
    void setReplacedNodeId(std::int32_t id) { replacedNodeId = id; }
    void setReplacementNodeId(std::int32_t id) { replacementNodeId = id; }
    void getReplacementNodeIds(std::int32_t& replaced, std::int32_t& replacement) const
    {
        replaced = replacedNodeId;
        replacement = replacementNodeId;
    }

    KoDbObjectRef graph;
    std::uint32_t sinkId = 0;
    bool showHistory = false;
    bool recordHistory = false;
    // The brep replacement protocol's ids; not filed.
    std::int32_t replacedNodeId = -1;
    std::int32_t replacementNodeId = -1;
    /// Set when the fields were last read by an undo filer: drawing refreshes the primitives first.
    bool restoredByUndo = false;
};

class KoDbImpShHistoryNode : public KoDbImpEvalExpr
{
public:
    explicit KoDbImpShHistoryNode(KoDbShHistoryNode* owner);
    ~KoDbImpShHistoryNode() override;

    KoDbShHistoryNode* node() const { return static_cast<KoDbShHistoryNode*>(publicObject()); }
    /// The node's database, else the host's working one.
    KoDbDatabase* workingDatabase() const;

    std::int32_t filedMajorVersion = 32766;
    std::int32_t filedMinorVersion = 126;
    KoGeMatrix3d transform;
    BODY* body = nullptr;
    KoCmColor color;
    std::uint32_t stepId = 0;
    KoDbObjectId materialId;
};

/// The modeler's caches of a primitive's body and the application data of the grips it handed out.
class KoDbImpShPrimitive : public KoDbImpShHistoryNode
{
public:
    explicit KoDbImpShPrimitive(KoDbShPrimitive* owner) : KoDbImpShHistoryNode(owner) {}
    ~KoDbImpShPrimitive() override;

    void* displayCache = nullptr;
    void* subentMap = nullptr;
    std::vector<std::unique_ptr<ShPrimitiveAppData>> grips;
    /// The records of the plain grips handed out.
    std::vector<std::unique_ptr<ShGenericGripAppData>> genericGrips;
    /// The application objects of the dimensions shown for those grips; their records own them.
    std::vector<KoDimAppData*> dimensions;
};

/// The three lengths of a box or a wedge.
class KoDbImpShBox : public KoDbImpShPrimitive
{
public:
    using KoDbImpShPrimitive::KoDbImpShPrimitive;
    double length = 0.0;
    double width = 0.0;
    double height = 0.0;
};

/// A wedge keeps a box's three lengths.
class KoDbImpShWedge : public KoDbImpShBox
{
public:
    using KoDbImpShBox::KoDbImpShBox;
};

/// A stored body needs nothing beyond the primitive's caches: its body is the node's.
class KoDbImpShBrep : public KoDbImpShPrimitive
{
public:
    using KoDbImpShPrimitive::KoDbImpShPrimitive;
};

class KoDbImpShPyramid : public KoDbImpShPrimitive
{
public:
    using KoDbImpShPrimitive::KoDbImpShPrimitive;
    double height = 0.0;
    std::int32_t sides = 0;
    double radius = 0.0;
    double topRadius = 0.0;
};

/// A cylinder's or a cone's parameters; the top y radius follows from the base's.
class KoDbImpShCylinder : public KoDbImpShPrimitive
{
public:
    using KoDbImpShPrimitive::KoDbImpShPrimitive;
    double height = 0.0;
    double xRadius = 0.0;
    double yRadius = 0.0;
    double topXRadius = 0.0;
};

/// A cone's top radius is its own; a cylinder's follows its base's.
class KoDbImpShCone : public KoDbImpShCylinder
{
public:
    using KoDbImpShCylinder::KoDbImpShCylinder;
};

class KoDbImpShSphere : public KoDbImpShPrimitive
{
public:
    using KoDbImpShPrimitive::KoDbImpShPrimitive;
    double radius = 0.0;
};

class KoDbImpShTorus : public KoDbImpShPrimitive
{
public:
    using KoDbImpShPrimitive::KoDbImpShPrimitive;
    double majorRadius = 0.0;
    double minorRadius = 0.0;
};

class KoDbImpShBoolean : public KoDbImpShHistoryNode
{
public:
    using KoDbImpShHistoryNode::KoDbImpShHistoryNode;
    std::int32_t operation = 0;
    std::uint32_t firstOperandId = 0;
    std::uint32_t secondOperandId = 0;
};

class KoDbImpShBlend : public KoDbImpShHistoryNode
{
public:
    using KoDbImpShHistoryNode::KoDbImpShHistoryNode;
    KoArray<std::uint32_t> edges;
    std::uint32_t operandId = 0;
};

class KoDbImpShFillet : public KoDbImpShBlend
{
public:
    using KoDbImpShBlend::KoDbImpShBlend;
    KoArray<double> radii;
    KoArray<double> startSetbacks;
    KoArray<double> endSetbacks;
};

class KoDbImpShChamfer : public KoDbImpShBlend
{
public:
    using KoDbImpShBlend::KoDbImpShBlend;
    std::uint32_t face = 0;
    double baseDistance = 0.0;
    double otherDistance = 0.0;
};

namespace kodb::history {

inline KoDbImpShHistory* impOf(const KoDbShHistory* history)
{
    return static_cast<KoDbImpShHistory*>(history->imp());
}

inline KoDbImpShHistoryNode* impOf(const KoDbShHistoryNode* node)
{
    return static_cast<KoDbImpShHistoryNode*>(node->imp());
}

template <typename Imp>
Imp* impAs(const KoDbObject* object)
{
    return static_cast<Imp*>(object->imp());
}

/// Whether the host runs the full modeler (or there is no host to ask).
bool fullModeler();
/// The drawing's persistent sub-entity manager of an object's database (the host's working one outside a
/// database), opened in a mode and made when asked; null without one or while the host runs a reduced modeler.
KoDbPersSubentManager* openPersSubentManager(const KoDbObject* object, KoDb::OpenMode mode, bool create = false);
/// The markers of the parts of a body that a step named, in the drawing's manager (the host's working drawing when
/// none is given); eInvalidInput for step 0, a reduced modeler, no manager or no such part. The parts that the
/// step's operation made from the parts of the persistent ids given (a blend's rounds of its edges) count as the
/// step's too.
Tarn::ErrorStatus gsMarkersOfStep(KoDbDatabase* database, std::uint32_t stepId, KoArray<std::int64_t>& markers,
                                  BODY* body, const KoArray<std::uint32_t>& madeFrom = KoArray<std::uint32_t>());
/// Gives a material node the id that stands for no material, so that it stamps the mapper it holds.
void setMapperOnlyMaterial(KoDbShSubentMaterial& node, const KoDbObjectId& id);
/// The first of the required exchange groups not seen, refused with eMissingZtxField; eOk when all were.
Tarn::ErrorStatus refuseFirstMissing(KoDbZtxFiler* filer, std::initializer_list<std::pair<std::int16_t, bool>> groups);
/// Closes an object that lives in a database; one held by pointer is left alone.
void closeIfResident(KoDbObject* object);

/// A name manager that was opened, closed again when it goes out of scope: a change of it that throws
/// std::bad_alloc leaves it closed.
class ManagerAccess
{
public:
    explicit ManagerAccess(KoDbPersSubentManager* manager) : mManager(manager) {}
    ~ManagerAccess() { (void)close(); }
    ManagerAccess(const ManagerAccess&) = delete;
    ManagerAccess& operator=(const ManagerAccess&) = delete;

    KoDbPersSubentManager* get() const { return mManager; }
    KoDbPersSubentManager* operator->() const { return mManager; }
    /// Closes the manager now, with the status of its close.
    Tarn::ErrorStatus close();

private:
    KoDbPersSubentManager* mManager = nullptr;
};

} // namespace kodb::history
