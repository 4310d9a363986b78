#pragma once

#include <kodb/database/entities/subent_path.h>
#include <kodb/database/objects/object.h>
#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/solids/modeler/pers_subent_manager.h>

#include <cstdint>

class KoCmColor;
class KoDbEntity;
class KoDbEvalGraph;
class KoDbExtents;
class KoDbGripData;
class KoDbShHistory;
class KoDbShHistoryNode;
class KoDbShSubentDisplayData;
class KoDbShSubents;
class KoDbSubentId;
class KoDbLoftOptions;
class KoDbRevolveOptions;
class KoDbSweepOptions;
class KoGeMatrix3d;
class KoGePoint3d;
class KoGeVector3d;
class KoGiViewportDraw;
class KoGiWorldDraw;

/// What a caller of an evaluation hears of it, node by node. The defaults do nothing; beginNode answers 0.
class KODB_API KoDbShEvaluateCallback
{
public:
    /// What beginNode answers: go on, cancel the node, or mark it skipped.
    static constexpr std::int32_t kGoOn = 0;
    static constexpr std::int32_t kCancelNode = 1;
    static constexpr std::int32_t kSkipNode = 2;

    virtual ~KoDbShEvaluateCallback();
    /// A node's evaluation begins, and how it ended; by default the evaluation goes on and nothing else happens.
    virtual std::int32_t beginNode(KoDbShHistoryNode* node);
    virtual void nodeSucceeded(KoDbShHistoryNode* node);
    virtual void nodeCancelled(KoDbShHistoryNode* node);
    virtual void nodeFailed(KoDbShHistoryNode* node);
    /// A node (null for the whole evaluation, once at its end) that recorded a status.
    virtual void reportStatus(KoDbShHistoryNode* node, Tarn::ErrorStatus status);
    /// A notification of the modeler while the node evaluates, its values passed on unchanged.
    virtual void modelerNotify(KoDbShHistoryNode* node, std::int32_t code, std::intptr_t first, std::intptr_t second,
                               std::uint8_t flag, std::intptr_t third, std::int32_t fourth);
};

/// Walks the nodes of a history in the graph's order, or backwards. With leavesOnly it walks only the source
/// nodes (those without incoming edges, or whose edges cannot be read are left out); a graph of fewer than two
/// nodes is walked whole. The graph stays open while the walk lives and is closed by close or the destructor.
class KODB_API KoDbShNodeIterator
{
public:
    KoDbShNodeIterator(const KoDbShHistory* history, KoDb::OpenMode mode, bool leavesOnly = false,
                       bool openErased = false);
    ~KoDbShNodeIterator();
    KoDbShNodeIterator(const KoDbShNodeIterator&) = delete;
    KoDbShNodeIterator& operator=(const KoDbShNodeIterator&) = delete;

    /// The status of opening the graph: eNullObjectPointer without a history or a graph.
    Tarn::ErrorStatus status() const { return mStatus; }
    void start(bool backwards = false);
    void step(bool backwards = false);
    bool done() const;
    /// 0 when done, after a failed open, or while the graph is erased.
    std::uint32_t currentId() const;
    /// Opens the current node, which the caller closes when it is in a database. eInvalidInput when done or
    /// unusable, eWrongObjectType (the object closed) for one that is no history node.
    Tarn::ErrorStatus openCurrentNode(KoDb::OpenMode mode, KoDbShHistoryNode*& node) const;
    void close();

private:
    KoDbEvalGraph* mGraph = nullptr;
    Tarn::ErrorStatus mStatus = Tarn::eNullObjectPointer;
    std::int32_t mPosition = -1;
    KoArray<std::uint32_t> mIds;
};

/// How a 3D solid was modelled: an evaluation graph of history nodes (primitives and stored bodies as sources,
/// booleans, fillets and chamfers above them) whose sink carries the body that the solid shows. The solid owns
/// its history; the history owns its graph, which owns the nodes. Each is held by id while it is in a database
/// and by pointer while it is not; adding the solid to a database adds them all.
///
/// Bodies handed out through an out argument belong to the caller. Nothing is evaluated unless the host runs the
/// full modeler: the operations then answer eOk and hand out no body.
class KODB_API KoDbShHistory : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbShHistory);
    /// Registers the class with a callback that names its application.
    static void rxInit(KoRxAppNameCallback callback);

public:
    KoDbShHistory();
    ~KoDbShHistory() override;

    using KoDbObject::worldDraw;

    // Each creation purges the history and starts it again with one primitive node, which it evaluates. A node
    // whose parameters its class refuses leaves an empty history and answers eCreateFailed.
    Tarn::ErrorStatus createBox(double length, double width, double height, BODY*& body);
    /// A cylinder node when the top x radius is within 1e-6 of the x radius, else a cone node.
    Tarn::ErrorStatus createFrustum(double height, double xRadius, double yRadius, double topXRadius, BODY*& body);
    Tarn::ErrorStatus createCone(double height, double xRadius, double yRadius, double topXRadius, BODY*& body);
    Tarn::ErrorStatus createPyramid(double height, std::int32_t sides, double radius, double topRadius, BODY*& body);
    Tarn::ErrorStatus createSphere(double radius, BODY*& body);
    Tarn::ErrorStatus createTorus(double majorRadius, double minorRadius, BODY*& body);
    Tarn::ErrorStatus createWedge(double xLength, double yLength, double zLength, BODY*& body);
    /// An extrusion along the direction without a path, else a sweep along the path. The node keeps its own copies
    /// of profile and path; the caller's options are brought in line with them and handed back so.
    Tarn::ErrorStatus createSweptSolid(const KoDbEntity* profile, const KoDbEntity* path, const KoGeVector3d& direction,
                                       KoDbSweepOptions& options, BODY*& body);
    /// The profile is turned by the start angle about the axis before it is revolved by the revolve angle.
    Tarn::ErrorStatus createRevolvedSolid(const KoDbEntity* profile, const KoGePoint3d& axisPoint,
                                          const KoGeVector3d& axisDirection, double revolveAngle, double startAngle,
                                          KoDbRevolveOptions& options, BODY*& body);
    Tarn::ErrorStatus createLoftedSolid(const KoArray<KoDbEntity*>& crossSections, const KoArray<KoDbEntity*>& guides,
                                        const KoDbEntity* path, KoDbLoftOptions& options, BODY*& body);
    /// Starts the history with a stored copy of a body, without evaluating; the caller keeps the body.
    Tarn::ErrorStatus createBrep(const KoCmColor& color, KoDbObjectId materialId, BODY* body);

    /// Gives every node the step and persistent ids that a cloning of the naming data made for the copy; a node
    /// that does not open is passed over.
    Tarn::ErrorStatus clonePersSubentNamingData(KoDbPersSubentManager::KoCloner* cloner);
    /// Transforms every node; the first failure ends the walk and is the answer.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform);
    /// Gives every node the colour; a stored body loses the colours of its own faces.
    Tarn::ErrorStatus setColor(const KoCmColor& color);
    Tarn::ErrorStatus setMaterial(KoDbObjectId materialId);

    /// Combines this history with another solid's: the other graph is copied in and a boolean node of the two
    /// sinks becomes the sink. The operand bodies are the solids' own, read only. A failed evaluation takes the
    /// new nodes out again and answers the failure, leaving the history as it was.
    Tarn::ErrorStatus booleanOper(BODY* first, BODY* second, KoDb::BoolOperType operation, KoDbShHistory* other,
                                  BODY*& body);
    /// Appends a fillet of edges of the solid's body after the sink. Every value list holds one value per edge
    /// (else eInvalidInput). A fillet the modeler cannot make is taken out again: eFailedToBlend.
    Tarn::ErrorStatus filletEdges(KoDbShSubents& edges, const KoArray<double>& radii,
                                  const KoArray<double>& startSetbacks, const KoArray<double>& endSetbacks,
                                  BODY*& body);
    /// Appends a chamfer of edges beside a base face; as the fillet.
    /// Records a colour or material given to the set's first part as a node after the sink, and hands out the
    /// new body. A failed evaluation takes the node out again and answers eAmbiguousInput. A set of a history
    /// node's own parts (shown history) is stamped on a stored body or recorded by a node after that node; an empty
    /// value only tidies earlier changes of the parts away.
    Tarn::ErrorStatus setSubentDisplay(KoDbShSubents& subents, const KoDbShSubentDisplayData& data, BODY*& body);
    /// Records as nodes after the sink the material mappers that the faces of a body carry, in the body's face
    /// order, without evaluating; the sub-entity map is the body's. The last node's status (a face the map does not
    /// know is passed over with its status).
    Tarn::ErrorStatus addPostrioMappers(BODY* body, void* subentMap);
    /// Stamps the colour and material nodes that follow each stored-body source node straight on its body and takes
    /// them out, up to the first node of another kind; a stored body whose run ended the history becomes the sink.
    /// The status of the last source's handling.
    Tarn::ErrorStatus replaceDisplayNodesAfterBreps();
    /// Reads into the data the look that the solid's body gives the part a set of a history node's own parts
    /// names: eNotApplicable for a set of the solid's own parts or when no such part carries a value of the kind,
    /// eDeletedEntry when the body no longer has the part.
    Tarn::ErrorStatus getSubentDisplay(KoDbShSubents& subents, KoDbShSubentDisplayData& data, bool forRead) const;
    /// Resolves a set of a history node's own parts to the primitive it names, through this history: eOk for an
    /// empty set, eInvalidInput for a set of the solid's own parts or of a node that is no primitive.
    Tarn::ErrorStatus resolveSubents(KoDbShSubents& subents) const;
    Tarn::ErrorStatus chamferEdges(KoDbShSubents& edges, KoDbShSubents& faces, double baseDistance,
                                   double otherDistance, BODY*& body);

    /// Evaluates the whole history and hands out the sink's body. With checkProxies, a history that holds a proxy
    /// node is refused with eAmbiguousInput. When the sink has no body a substitute made of the sources' bodies
    /// (or a box of their extents, or null) is handed out with eNoEvaluatedBody.
    Tarn::ErrorStatus reevaluate(BODY*& body, bool checkProxies, KoDbShEvaluateCallback* callback);

    /// Opens the graph: eNullObjectPointer while there is none. One held by pointer is handed out as it is.
    Tarn::ErrorStatus openGraph(KoDb::OpenMode mode, KoDbEvalGraph*& graph, bool openErased = false) const;
    /// The graph's id (null while the graph is held by pointer); eOk.
    Tarn::ErrorStatus getGraph(KoDbObjectId& graphId) const;
    std::uint32_t getSinkId() const;
    /// The node id of the first source node, 0 without one.
    std::uint32_t getFirstSourceId() const;
    /// Removes and erases every node; the sink becomes 0.
    Tarn::ErrorStatus purgeGraph();
    std::int32_t numNodes() const;
    bool isEmpty() const;
    /// Whether a stored body of the history carries material mappings of its faces.
    bool hasMaterialMapper() const;
    /// Whether a node is a proxy, which cannot be evaluated.
    bool hasProxies() const;
    bool isEvaluable() const;

    /// Whether the steps that change the solid are recorded as nodes.
    bool recordHistory() const;
    /// Switching recording on makes the graph.
    Tarn::ErrorStatus setRecordHistory(bool record);
    bool showHistory() const;
    Tarn::ErrorStatus setShowHistory(bool show);

    /// The 1-based position of a node among all nodes of the graph is its primitive index: the value that a
    /// sub-entity id of the solid carries in bits 24 to 31 of its index. 0 when the node is not found.
    std::int32_t primitiveIndexOfNode(std::uint32_t nodeId) const;
    /// The node id at a primitive index: eInvalidInput for an index outside 1 to the number of nodes.
    Tarn::ErrorStatus nodeIdAtPrimitiveIndex(std::int32_t primitiveIndex, std::uint32_t& nodeId) const;
    /// The node ids at primitive indices, of the nodes that open: the status of the last open (eOk when none was
    /// tried), eInvalidInput when an index lies outside 1 to the number of nodes.
    Tarn::ErrorStatus nodeIdsAtPrimitiveIndices(const KoArray<std::int64_t>& primitiveIndices,
                                                KoArray<std::uint32_t>& nodeIds) const;
    /// The primitive indices of every primitive node.
    void getAllPrimitiveIndices(KoArray<std::int64_t>& indices) const;
    /// Opens the node that a sub-entity id names through its primitive index.
    Tarn::ErrorStatus getNodeAtSubentPath(const KoDbSubentId& id, KoDb::OpenMode mode, KoDbShHistoryNode*& node) const;
    // The parts of the solid that belong to its nodes.

    /// The path of the part under a graphics marker: a face, edge or vertex of the node at the marker's primitive
    /// index, or (type 5) the node itself. The count is 0 and the answer eWrongSubentityType when the marker is
    /// of another type or names no node; the paths, allocated here, belong to the caller.
    Tarn::ErrorStatus getSubentPathsAtGsMarker(KoDb::SubentType type, std::int64_t marker, std::int32_t& count,
                                               KoDbFullSubentPath*& paths) const;
    /// The markers of a path's part, made by the node at the path's primitive index: a primitive's own, or for
    /// another node those of the parts of the body that the node's step named (eInvalidInput for a node without a
    /// step, or when its step named no part of the body).
    Tarn::ErrorStatus getGsMarkersAtSubentPath(const KoDbFullSubentPath& path, KoArray<std::int64_t>& markers,
                                               BODY* body = nullptr) const;
    /// The markers of the parts of the body that the step of the node at a type-5 path's primitive index named.
    /// eWrongSubentityType for another type; eInvalidInput for index 0, an index past the nodes, a node without a
    /// step or a step that named no part of the body.
    Tarn::ErrorStatus getGsMarkersFromStepId(const KoDbFullSubentPath& path, KoArray<std::int64_t>& markers,
                                             BODY* body) const;
    /// The 1-based position of the node with a step id; 0 when none has it.
    std::int32_t primitiveIndexAtStepId(std::uint32_t stepId) const;
    Tarn::ErrorStatus getSubentPathGeomExtents(std::int32_t primitiveIndex, KoDbExtents& extents) const;
    Tarn::ErrorStatus getSubentClassId(std::int32_t primitiveIndex, void* classId) const;
    /// A new entity of a part of a primitive named by a complex id; null otherwise. The caller owns it.
    KoDbEntity* subentPtr(const KoDbFullSubentPath& path) const;
    /// The modeler's part that a complex id names, or the body of the node a type-5 id names; not owned.
    void* internalSubentPtr(const KoDbSubentId& id) const;
    /// Transforms the nodes at the primitive indices and evaluates again.
    Tarn::ErrorStatus transformSubentPathsBy(const KoArray<std::int64_t>& primitiveIndices,
                                             const KoGeMatrix3d& transform, BODY*& body);
    /// Removes faces of a stored-body node and evaluates again; the modeler's failure is the answer, without an
    /// evaluation. eOk doing nothing for the parts of another kind of node.
    Tarn::ErrorStatus deleteAtLeafNode(const KoArray<KoDbFullSubentPath>& paths, BODY*& body);

    /// Takes the nodes at the primitive indices out of the history, each operation left with one operand going
    /// with it, and evaluates again. Taking every source away is refused: eCannotBeErasedByCaller.
    Tarn::ErrorStatus deleteSubentPaths(const KoArray<std::int64_t>& primitiveIndices, BODY*& body);
    /// Puts a stored body in the place of each primitive that the paths' indices name, and evaluates again; the
    /// last refusal (eIllegalReplacement for a node that is not a primitive) is the answer.
    Tarn::ErrorStatus convertToBrepAtSubentPaths(const KoArray<KoDbFullSubentPath>& paths, BODY*& body);

    /// Moves faces of one node by a matrix, the paths all carrying that node's primitive index: a primitive gives
    /// way to a stored body first, whose faces then move (extend: their neighbours follow), and the history is
    /// evaluated again. mode, interruptMode, reserved and text go to the modeler's tweak; its status is the answer
    /// (eNoEvaluatedBody when the sink then has no body). eInvalidInput for paths of several nodes or of a node that
    /// is no primitive, eNullObjectPointer for a path whose part the node does not have.
    Tarn::ErrorStatus tweakLeafNode(const KoArray<KoDbFullSubentPath>& paths, bool extend,
                                    const KoGeMatrix3d& transform, std::int32_t mode, std::int32_t interruptMode,
                                    std::int32_t reserved, std::int64_t text, BODY*& body);
    /// Moves the grips of primitive nodes, each named by the primitive index of its grips, and evaluates again.
    /// The grips' failure, else the evaluation's.
    Tarn::ErrorStatus moveGripPointsAtSubentPaths(const KoArray<std::int64_t>& primitiveIndices,
                                                  const KoArray<void*>& appData, const KoGeVector3d& offset,
                                                  std::int32_t flags, BODY*& body);
    /// The grips of the solid's single primitive: eNotImplementedYet unless the history has exactly one source and
    /// it is a primitive.
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const;
    /// The grips of the node at a primitive index.
    Tarn::ErrorStatus getGripPointsAtSubentPath(std::int32_t primitiveIndex, KoArray<KoDbGripData*>& grips,
                                                double viewUnitSize, std::int32_t gripSize,
                                                const KoGeVector3d& viewDirection, std::int32_t flags) const;
    /// Moves the grips of the single primitive and evaluates it alone; the sink's body is handed out.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset, std::int32_t flags,
                                       BODY*& body);
    /// Told by the host that the grips of the single primitive (1) or their dimensions (2) are done.
    void gripStatus(std::int32_t status);
    /// The same for the grips of the node at the primitive index of the path's sub-entity index.
    void subentGripStatus(std::int32_t status, const KoDbFullSubentPath& path);
    /// The frame of a grip: that of the node the grip names, else of the single primitive. eNotApplicable when
    /// the history shows no entity-level grips, eNotImplementedYet for a node that cannot be opened or is none.
    Tarn::ErrorStatus getGripEntityUCS(const void* gripAppData, KoGeVector3d& normal, KoGePoint3d& origin,
                                       KoGeVector3d& xAxis) const;
    /// Whether the solid's own grips are those of a single primitive.
    bool showEntityLevelGrips() const;
    /// Draws the source shapes: every primitive, or those at the listed primitive indices.
    bool worldDraw(KoGiWorldDraw* draw, const KoArray<std::int64_t>* primitiveIndices) const;
    /// Draws the primitives' source shapes in a viewport.
    void viewportDraw(KoGiViewportDraw* draw) override;
    /// Adds a history that is in no database, with its graph and nodes, to a database, open for write.
    Tarn::ErrorStatus postInDatabase(KoDbObjectId& id, KoDbDatabase* database);
    /// The step ids of the nodes and the persistent ids of the sub-entities they work on.
    void collectPersSubentNamingData(KoArray<std::uint32_t>& stepIds, KoArray<std::uint32_t>& otherIds) const;

    // How the history packs the primitive index of a node into a sub-entity index: bits 24 to 31 of its low 32
    // bits, read as a signed 8-bit value.
    static void addPrimitiveIndex(KoDbSubentId& subentId, std::int32_t primitiveIndex);
    static void stripPrimitiveIndex(KoDbSubentId& subentId);
    static bool isComplexIndex(const KoDbSubentId& subentId);
    static std::int32_t primitiveIndex(const KoDbSubentId& subentId);

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// A copy that holds its own copy of the graph, by pointer.
    KoRxObject* clone() const override;

protected:
    Tarn::ErrorStatus subErase(bool erasing) override;
};
