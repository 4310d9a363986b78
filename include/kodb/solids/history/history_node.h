#pragma once

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/evaluation/eval_expr.h>
#include <kodb/platform/export.h>
#include <kodb/solids/modeler/pers_subent_manager.h>

#include <cstdint>

class KoDbEntity;
class KoDbExtents;
class KoDbFullSubentPath;
class KoDbGripData;
class KoDbShSubents;
class KoDbSubentId;
class KoGiViewportDraw;
class KoGiWorldDraw;

/// A change of the look of a sub-entity as the display bookkeeping of an evaluation keeps it: the node that made
/// it, the persistent id of its sub-entity, the modeler's part (when one is known), the kind of value (1 colour,
/// 2 material, 3 material mapper), and two marks (the first: selected for removal).
struct ShSubentDisplayRecord
{
    std::uint32_t nodeId = 0;
    std::uint32_t persSubentId = 0;
    ENTITY* entity = nullptr;
    std::uint32_t kind = 0;
    bool selected = false;
    bool second = false;
};

/// One modelling step of a solid's history: a node of the history's evaluation graph that keeps the body its last
/// evaluation made (owned), the placement of the step, the colour and material given to the faces it makes, and
/// the step id under which the drawing's persistent sub-entity manager names those faces. The body is never
/// filed except by the stored-body node; evaluation makes it anew.
class KODB_API KoDbShHistoryNode : public KoDbEvalExpr
{
    KORX_DECLARE_MEMBERS(KoDbShHistoryNode);

public:
    ~KoDbShHistoryNode() override;

    /// The filing version of every class of the history, and the pair a node read last (32766, 126 for a node
    /// that was never read, which compares as newer than any stored one).
    static constexpr std::uint32_t kFilingMajor = 27;
    static constexpr std::uint32_t kFilingMinor = 53;
    std::int32_t filedMajorVersion() const;
    std::int32_t filedMinorVersion() const;
    /// Whether the filed pair is at least (26, minor).
    bool filedAtLeast(std::int32_t minor) const;

    /// The placement of the node's body; the setter stores it as given (the body stays where it is) and answers
    /// eOk.
    KoGeMatrix3d transform() const;
    Tarn::ErrorStatus setTransform(const KoGeMatrix3d& transform);
    /// Records an undo record of the transformation and transforms the body held; the transform field is the
    /// classes' own to change.
    virtual Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform);

    /// Hands the body to the caller, who owns it; this base is left without one. Primitives hand out a copy.
    virtual BODY* bodyForTaking();
    /// Takes the body over; one already held is not deleted (the stored-body node copies instead).
    virtual Tarn::ErrorStatus setBody(BODY* body);
    /// The body held, still owned by the node.
    BODY* bodyForSharing() const;
    /// A modeler copy of the body, or null; the caller owns it.
    BODY* copyOfBody() const;
    bool isEmptyBody() const;
    /// Deletes the body held.
    void deleteBody();
    /// eNotInitializedYet without a body.
    Tarn::ErrorStatus getSubentPathGeomExtents(KoDbExtents& extents) const;

    /// The colour of the node's faces; the base's setter stores it and answers eOk.
    KoCmColor color() const;
    virtual Tarn::ErrorStatus setColor(const KoCmColor& color);
    /// The material; a node without one takes the drawing's global material, else its current one, and keeps
    /// it when it is in a database.
    KoDbObjectId nodeMaterialId();
    Tarn::ErrorStatus setNodeMaterialId(KoDbObjectId materialId);

    /// The id of the modelling step under which the persistent sub-entity manager names what the node makes; the
    /// setter stores it and answers eOk.
    std::uint32_t stepId() const;
    Tarn::ErrorStatus setStepId(std::uint32_t stepId);
    /// Gives the step id back to the persistent sub-entity manager; nothing when the manager does not open.
    virtual void releaseStepId();
    /// Lets the persistent sub-entity manager name the faces, edges and vertices of a new body for this step.
    /// Nothing in this base.
    virtual Tarn::ErrorStatus nameBodySubents(BODY* body);
    /// Appends the step id (when there is one) to the first array; the operation nodes add the persistent ids
    /// of the sub-entities they work on to the second.
    virtual void collectPersSubentNamingData(KoArray<std::uint32_t>& stepIds, KoArray<std::uint32_t>& otherIds) const;
    /// In a copy made into another drawing: takes the cloner's image of the step id and lets the cloner carry the
    /// names of the body over; the operation nodes replace the persistent ids they work on too.
    virtual void clonePersSubentNamingData(KoDbPersSubentManager::KoCloner* cloner);
    /// What a node does once its evaluation is done; nothing in this base.
    virtual void evaluationDone(const KoDbEvalContext* context);
    /// Hands a display record to the table that the evaluation context holds ("SolidHistoryEvalCleanupDisplay",
    /// else "SolidHistoryEvalInsertedDisplay"; nothing without either) and marks the parts changed with its
    /// position in their "clean_display" attribute.
    void updateSubentDisplay(const ShSubentDisplayRecord& record, const KoDbEvalContext* context,
                             const KoArray<ENTITY*>& entities) const;

    /// Sixteen zero bytes; eNotImplementedYet.
    Tarn::ErrorStatus getClassId(void* classId) const;

    /// eNotImplementedYet in this base; primitives hand out the grips that change their parameters.
    virtual Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                            const KoGeVector3d& viewDirection, std::int32_t flags) const;
    virtual Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                               std::int32_t flags);
    virtual Tarn::ErrorStatus getGripEntityUCS(const KoArray<void*>* appData, KoGeVector3d& normal, KoGePoint3d& origin,
                                               KoGeVector3d& xAxis) const;
    virtual void gripStatus(std::int32_t status);

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;
    /// A copy with a copy of the body, the colour, the transform and the material; no step id.
    KoRxObject* clone() const override;

protected:
    explicit KoDbShHistoryNode(KoDbImpObject* imp);
    /// An erase that is not an undo gives the step id back.
    Tarn::ErrorStatus subErase(bool erasing) override;
};

/// The base of the nodes that make a body from parameters of their own (and of the stored-body node): beside the
/// body it keeps the modeler's display cache and sub-entity map of that body, and the application data of the
/// grips it handed out.
class KODB_API KoDbShPrimitive : public KoDbShHistoryNode
{
    KORX_DECLARE_MEMBERS(KoDbShPrimitive);

public:
    ~KoDbShPrimitive() override;

    using KoDbShHistoryNode::modified;
    using KoDbShHistoryNode::viewportDraw;
    using KoDbShHistoryNode::worldDraw;

    /// A copy of the body; the node keeps its own.
    BODY* bodyForTaking() override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    /// With a step id, names the body's sub-entities for the step and refreshes the caches.
    Tarn::ErrorStatus nameBodySubents(BODY* body) override;
    /// Evaluates this node alone, outside an evaluation of the whole history; eOk doing nothing while the host
    /// runs a reduced modeler.
    Tarn::ErrorStatus synch();
    /// Refreshes the display cache and the sub-entity map after the body changed.
    void modified();
    /// The frame of the node for a grip: one or two grips give the transform's Z axis, origin and X axis;
    /// eNotApplicable for none or four, eInvalidInput for a null array or another count.
    Tarn::ErrorStatus getGripEntityUCS(const KoArray<void*>* appData, KoGeVector3d& normal, KoGePoint3d& origin,
                                       KoGeVector3d& xAxis) const override;
    /// 1 ends the grips handed out, 2 their dimensions.
    void gripStatus(std::int32_t status) override;
    /// Appends a plain grip at the point, with neither drawing nor flags; its record carries the node id, the grip
    /// index, the matrix and both points, and stays with the node until the grips are done.
    Tarn::ErrorStatus addGenericGripPoint(KoArray<KoDbGripData*>& grips, const KoGeMatrix3d& transform,
                                          const KoGePoint3d& point, const KoGePoint3d& secondPoint,
                                          std::uint32_t gripIndex) const;

    /// The modeler's entity of a sub-entity id that carries a primitive index; null for another id.
    ENTITY* acisSubentPtr(const KoDbSubentId& id) const;
    /// The sub-entity id of a part of the body: type 5 (the node) when it is not found.
    KoDbSubentId acisSubentId(ENTITY* entity) const;
    /// A new database entity of the part a plain sub-entity id names in the body; null without caches or body.
    KoDbEntity* subentPtr(const KoDbSubentId& id) const;
    /// The part of the body under a graphics marker; null for a marker the modeler does not know.
    ENTITY* getEntityAtGsMarker(std::uint64_t marker) const;
    /// Stores the body and its sub-entity map into a set of sub-entities that resolves to this node.
    void resolve(KoDbShSubents& subents) const;
    /// The markers of a path's sub-entity: a face's with those of its edges, every part's for the node itself.
    /// eInvalidInput before the caches are made.
    Tarn::ErrorStatus getGsMarkersAtSubentPath(const KoDbFullSubentPath& path, KoArray<std::int64_t>& markers,
                                               std::int32_t primitiveIndex) const;
    /// Prints the primitive's kind, place and parameters; nothing for this base.
    virtual void list() const;
    /// True when drawn or there is nothing to draw.
    bool worldDraw(KoGiWorldDraw* draw, std::int32_t flags);
    void viewportDraw(KoGiViewportDraw* draw, std::int32_t flags);

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    explicit KoDbShPrimitive(KoDbImpObject* imp);
};
