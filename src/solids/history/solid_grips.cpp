// The grips of a 3D solid: its own grip, or the grips of its history's single primitive, and one grip on each
// face, edge or vertex asked for, which the history's nodes answer for the parts of their bodies.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/solids/entities/grip_app_data.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/history/history.h>
#include <kodb/solids/history/primitive_nodes.h>
#include <kodb/symbols/views/current_ucs.h>

#include "entities/modeler_base/modeler_calls.h"
#include "entities/modeler_base/modeler_tweak.h"
#include "foundation/basics/whole_append.h"
#include "solids/entities/drag_interrupts.h"
#include "solids/entities/grip_support.h"
#include "solids/entities/solid3d_imp.h"
#include "solids/history/history_evaluation.h"
#include "solids/history/history_graph.h"
#include "solids/history/history_imp.h"
#include "solids/modeler/modeler_wrappers.h"

#include <memory>
#include <vector>

using namespace kodb::history;

namespace {

// Between one and 179 degrees an edge is seen from the side, and its grip lies across it.
constexpr double kOneDegree = 0.017453292519943295;
constexpr double kAlmostHalfTurn = 3.12413936106985;

// Gives changeable data even for a const solid; the const grip getters rely on this to store their
// records in the solid's list.
KoDbImp3dSolid* solidImpOf(const KoDb3dSolid* solid)
{
    return static_cast<KoDbImp3dSolid*>(solid->imp());
}

/// Opens the solid's history for a while.
class OpenedHistory
{
public:
    // The constructor cannot report a failure, so callers must find status() equal to eOk before
    // they use the arrow operator, which hands out the pointer unchecked.
    OpenedHistory(const KoDb3dSolid& solid, KoDb::OpenMode mode)
    {
        mStatus = solidImpOf(&solid)->openHistory(mode, mHistory, false);
    }
    // Closes at the end of the scope, on early returns too. Several callers put the object in an
    // inner block so that the history is closed before they change the solid.
    ~OpenedHistory() { KoDbImp3dSolid::closeHistory(mHistory); }
    // A copy would close the same history a second time.
    OpenedHistory(const OpenedHistory&) = delete;
    OpenedHistory& operator=(const OpenedHistory&) = delete;

    Tarn::ErrorStatus status() const { return mStatus; }
    KoDbShHistory* operator->() const { return mHistory; }

private:
    KoDbShHistory* mHistory = nullptr;
    Tarn::ErrorStatus mStatus = Tarn::eNullObjectPointer;
};

/// Whether the history shows entity-level grips: eOutOfMemory when that cannot be told for want of memory.
Tarn::ErrorStatus entityLevelGrips(const OpenedHistory& history, bool& shown)
{
    shown = false;
    // A history that cannot be opened counts as one that shows no such grips, and the answer is
    // still eOk. Only want of memory is passed on, because then the real answer is unknown.
    if (history.status() != Tarn::eOk)
        return history.status() == Tarn::eOutOfMemory ? Tarn::eOutOfMemory : Tarn::eOk;
    return impOf(history.operator->())->showsEntityLevelGrips(shown);
}

/// A sphere or torus is gripped at its centre, anything else at the bottom of its box; eOutOfMemory when the
/// source node cannot be opened for want of memory.
Tarn::ErrorStatus gripsAtCentre(const OpenedHistory& history, bool shown, bool& atCentre)
{
    atCentre = false;
    // This test also guards the use of the history below: entityLevelGrips() can set shown only
    // after the history was opened.
    if (!shown)
        return Tarn::eOk;
    const std::uint32_t source = history->getFirstSourceId();
    GraphAccess graph(*impOf(history.operator->()), KoDb::kForRead);
    if (graph.status() != Tarn::eOk)
        return graph.status() == Tarn::eOutOfMemory ? Tarn::eOutOfMemory : Tarn::eOk;
    // Declared after the graph access, so it is released first and the node is let go while the
    // graph is still open.
    NodeAccess<KoDbShHistoryNode> node(*graph, source, KoDb::kForRead);
    if (node.status() != Tarn::eOk)
        return node.status() == Tarn::eOutOfMemory ? Tarn::eOutOfMemory : Tarn::eOk;
    atCentre = KoDbShSphere::cast(node.get()) || KoDbShTorus::cast(node.get());
    return Tarn::eOk;
}

/// Two axes across a direction.
void axesAcross(const KoGeVector3d& direction, KoGeVector3d& first, KoGeVector3d& second)
{
    // The direction need not have unit length but must not be zero. Both results are unit vectors
    // square to it and to each other: for (0, 0, 1) with (1, 0, 0) as the first, the second is (0,
    // 1, 0).
    first = direction.perpVector().normal();
    second = direction.crossProduct(first).normal();
}

/// Which kind of paths a set holds: 1 history nodes only, 2 faces, edges and vertices only, 3 both, 0 neither.
int classifySubentPaths(const KoArray<KoDbFullSubentPath>& paths)
{
    // Paths of other types are passed over without a trace, so an empty set and a set of nothing
    // but unknown types both give 0.
    bool nodes = false;
    bool parts = false;
    for (std::int32_t i = 0; i < paths.length(); ++i) {
        const KoDb::SubentType type = paths[i].subentId().type();
        if (type == KoDb::kSubentOfClass)
            nodes = true;
        else if (type == KoDb::kSubentFace || type == KoDb::kSubentEdge || type == KoDb::kSubentVertex)
            parts = true;
    }
    return nodes && parts ? 3 : nodes ? 1 : parts ? 2 : 0;
}

/// Parts are always moved; history nodes only for a solid that records its history.
bool acceptsSubentPathClass(int kind, const KoDbImp3dSolid& solid)
{
    // Kinds 0 and 3 are refused for each solid, so callers that get past this test have to deal
    // with 1 and 2 only.
    return kind == 2 || (kind == 1 && solid.recordsHistory());
}

/// A point of a face, edge or vertex to grip it by, when the modeler says it has one.
bool gripPointOf(ENTITY* entity, KoGePoint3d& point)
{
    // The entity is cast to FACE whatever its real kind, so modelerHasGripPoint must agree first.
    // A false answer makes the caller hand out no grip, without an error.
    return entity && kodb::modelerHasGripPoint(entity) &&
           kodb::modelerGetPointOnFace(reinterpret_cast<FACE*>(entity), point) == Tarn::eOk;
}

// The default case stands for vertices; the caller has already turned away types other than face,
// edge and vertex.
KoDbGripViewportDrawFunc drawingOf(KoDb::SubentType type)
{
    switch (type) {
    case KoDb::kSubentFace: return &kodb::drawFaceGrip;
    case KoDb::kSubentEdge: return &kodb::drawEdgeGrip;
    default: return &kodb::drawVertexGrip;
    }
}

/// The body that the history evaluated to after an edit: taken by the solid when the edit worked (a failure to take
/// it is then the answer); one handed back beside a failure is nobody's and goes.
Tarn::ErrorStatus takeHistoryBody(KoDbImp3dSolid& imp, Tarn::ErrorStatus status, BODY* body)
{
    if (!body)
        return status;
    // eNoEvaluatedBody is not treated as a failure of the edit: a body that comes with it is
    // installed, and the status still goes back to the caller.
    if (status != Tarn::eOk && status != Tarn::eNoEvaluatedBody) {
        deleteModelerBody(body);
        return status;
    }
    const Tarn::ErrorStatus installed = imp.installHistoryBody(body);
    return installed != Tarn::eOk ? installed : status;
}

/// Hands a grip out, its record kept in the solid's list; a grip or record that finds no room goes with the other
/// and the answer is eOutOfMemory, the list as it came.
Tarn::ErrorStatus handOutGrip(KoDbImp3dSolid& imp, std::unique_ptr<KoDbGripData> grip,
                              std::unique_ptr<ShPrimitiveAppData> record, KoArray<KoDbGripData*>& grips)
{
    // Remembers the length so that a later failure can undo exactly one addition: with three
    // records kept, the new one has index 3 and dropFrom(3) removes it alone.
    const std::int32_t kept = imp.grips.length();
    if (!imp.grips.keep(record.get()))
        return Tarn::eOutOfMemory;
    // From here the solid's list owns the record. The grip holds only a plain pointer to it, so
    // the record must stay in the list for as long as the grip is in use.
    record.release();
    if (grips.append(grip.get()) < 0) {
        imp.grips.dropFrom(kept);
        return Tarn::eOutOfMemory;
    }
    // The array now holds the grip, and freeing it becomes the business of whoever asked for the
    // grips.
    grip.release();
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDb3dSolid::getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                             const KoGeVector3d& viewDirection, std::int32_t flags) const
{
    KoDbImp3dSolid* imp = solidImpOf(this);
    if (imp->history.isEmpty())
        return Tarn::eNotImplementedYet;
    const OpenedHistory history(*this, KoDb::kForRead);
    bool shown = false;
    if (const Tarn::ErrorStatus status = entityLevelGrips(history, shown); status != Tarn::eOk)
        return status;
    // Both conditions are needed before the history's nodes give their own grips. Otherwise the
    // solid goes on to make one square grip of its own from its extents.
    if (shown && fullModeler())
        return history->getGripPoints(grips, viewUnitSize, gripSize, viewDirection, flags);
    KoDbExtents box;
    if (const Tarn::ErrorStatus status = getGeomExtents(box); status != Tarn::eOk)
        return status;
    bool atCentre = false;
    if (const Tarn::ErrorStatus status = gripsAtCentre(history, shown, atCentre); status != Tarn::eOk)
        return status;
    const KoGePoint3d low = box.minPoint();
    const KoGePoint3d high = box.maxPoint();
    // Middle of the box's floor: a box from (0, 0, 0) to (4, 2, 6) is gripped at (2, 1, 0). With
    // atCentre the height moves to the middle as well, giving (2, 1, 3).
    KoGePoint3d point((low.x + high.x) / 2.0, (low.y + high.y) / 2.0, low.z);
    if (atCentre)
        point.z = (low.z + high.z) / 2.0;
    KoGeMatrix3d ucs;
    (void)kodbUcsMatrix(ucs, database());
    KoGePoint3d origin;
    KoGeVector3d x;
    KoGeVector3d y;
    KoGeVector3d z;
    ucs.getCoordSystem(origin, x, y, z);
    x.normalize();
    y.normalize();
    // The grip normally lies in the xy plane of the user's coordinate system. When that plane's
    // normal is turned down as a grip direction, axes taken from the view replace it, provided
    // that host services exist.
    if (!kodb::isGripDirectionUsable(x.crossProduct(y), true) && kodbHostApplicationServices())
        kodb::screenFrame(x, viewDirection, x, y);
    auto data = std::make_unique<ShPrimitiveAppData>();
    data->gripPoint = point;
    data->firstDirection = x;
    data->secondDirection = y;
    auto grip = std::make_unique<KoDbGripData>(point, data.get());
    grip->setViewportDraw(&kodb::drawSquareGrip);
    grip->setFlags(0x80);
    return handOutGrip(*imp, std::move(grip), std::move(data), grips);
}

// Answers for one path in three ways: a history node passes the request to the history, a part
// with a complex index is looked up in its node's body, and another part in the solid's own body.
// A part that cannot be found or has no grip point gives eOk with nothing added, so callers must
// look at the array and not only at the status.
Tarn::ErrorStatus KoDb3dSolid::getGripPointsAtSubentPath(const KoDbFullSubentPath& path, KoArray<KoDbGripData*>& grips,
                                                         double viewUnitSize, std::int32_t gripSize,
                                                         const KoGeVector3d& viewDirection, std::int32_t flags) const
{
    const KoDbSubentId& id = path.subentId();
    const KoDb::SubentType type = id.type();
    if (type == KoDb::kSubentOfClass) {
        const OpenedHistory history(*this, KoDb::kForRead);
        if (history.status() != Tarn::eOk)
            return Tarn::eInvalidInput;
        return history->getGripPointsAtSubentPath(static_cast<std::int32_t>(id.index()), grips, viewUnitSize, gripSize,
                                                  viewDirection, flags);
    }
    if (type != KoDb::kSubentFace && type != KoDb::kSubentEdge && type != KoDb::kSubentVertex)
        return Tarn::eInvalidInput;
    KoDbImp3dSolid* imp = solidImpOf(this);
    auto record = std::make_unique<ShPrimitiveAppData>();
    // subentGripStatus drops records by this same index once the grips are done.
    record->gripIndex = static_cast<std::uint32_t>(id.index());
    ENTITY* entity = nullptr;
    if (KoDbShHistory::isComplexIndex(id)) {
        const OpenedHistory history(*this, KoDb::kForRead);
        if (history.status() != Tarn::eOk)
            return history.status();
        KoDbShHistoryNode* node = nullptr;
        // A complex index carries both the node and the part within its body. The node half is
        // turned into a path of its own, which is what getNodeAtSubentPath takes.
        const KoDbSubentId nodeId(KoDb::kSubentOfClass, KoDbShHistory::primitiveIndex(id));
        if (const Tarn::ErrorStatus status = history->getNodeAtSubentPath(nodeId, KoDb::kForRead, node);
            status != Tarn::eOk)
            return status;
        const auto* primitive = KoDbShPrimitive::cast(node);
        entity = primitive ? primitive->acisSubentPtr(id) : nullptr;
        // Comes before the null test so that the node is closed whether or not the part was found.
        closeIfResident(node);
        if (!entity)
            return Tarn::eOk;
    } else {
        entity = imp->acisSubentPtr(id);
    }
    KoGePoint3d point;
    KoGeVector3d first;
    KoGeVector3d second;
    // A missing view direction is taken as looking straight down, because the axes below cannot be
    // built from a zero vector.
    KoGeVector3d view = viewDirection.isZeroLength() ? KoGeVector3d(0, 0, -1) : viewDirection;
    if (type == KoDb::kSubentFace) {
        KoGeVector3d normal;
        // The order matters: the normal is asked for at the point found first, and each test runs
        // only if the ones before it held. If one fails, as on a curved face, the grip is laid
        // across the view instead.
        const bool planar = entity &&
                            kodb::modelerGetPointOnFace(reinterpret_cast<FACE*>(entity), point) == Tarn::eOk &&
                            kodb::isPlanarFace(reinterpret_cast<FACE*>(entity)) != 0 &&
                            kodb::modelerGetFaceNormal(reinterpret_cast<FACE*>(entity), point, normal) == Tarn::eOk &&
                            !normal.isZeroLength();
        axesAcross(planar ? normal : view, first, second);
    } else if (type == KoDb::kSubentEdge) {
        // Starting from the view makes the angle below zero, so an edge without a usable curve
        // falls through to axes across the view.
        KoGeVector3d along = view;
        // The curve belongs to this block, which deletes it once its end points have been read.
        if (ENTITY* curve = entity ? kodb::modelerGetEdgeCurve(entity) : nullptr) {
            KoGePoint3d start;
            KoGePoint3d end;
            kodb::modelerGetCurveEndPoints(curve, start, end);
            (void)kodb::modelerDeleteEntity(curve);
            // A closed edge starts and ends at one point and has no chord to follow, so the view
            // stays as the direction.
            if (!start.isEqualTo(end))
                along = end - start;
        }
        const double angle = view.angleTo(along);
        // Close to 0 or 180 degrees the cross product nearly vanishes and its direction means
        // little. In between, a view of (0, 0, -1) and an edge along (1, 0, 0) give (0, -1, 0)
        // across the edge and (-1, 0, 0) along it.
        if (angle > kOneDegree && angle < kAlmostHalfTurn) {
            first = view.crossProduct(along).normal();
            second = view.crossProduct(first).normal();
        } else {
            axesAcross(view, first, second);
        }
    } else {
        axesAcross(view, first, second);
    }
    // Runs for all three types and overwrites the point that the face branch may have found.
    if (!gripPointOf(entity, point))
        return Tarn::eOk;
    record->gripPoint = point;
    record->firstDirection = first;
    record->secondDirection = second;
    // The path is rebuilt from the part's id and this solid's own id. moveGripPointsAtSubentPaths
    // later reads it back from the record to learn which part to move.
    record->path.subentId() = id;
    if (record->path.objectIds().append(objectId()) < 0)
        return Tarn::eOutOfMemory;
    auto grip = std::make_unique<KoDbGripData>(point, record.get());
    grip->setViewportDraw(drawingOf(type));
    grip->setToolTipFunc(&kodb::subentGripToolTip);
    grip->setFlags(0x80);
    return handOutGrip(*imp, std::move(grip), std::move(record), grips);
}

// For history nodes the indices in the paths say what moves. For faces, edges and vertices the
// paths only settle the kind, and the parts that move are those named in the grip records.
Tarn::ErrorStatus KoDb3dSolid::moveGripPointsAtSubentPaths(const KoArray<KoDbFullSubentPath>& paths,
                                                           const KoArray<void*>& appData, const KoGeVector3d& offset,
                                                           std::int32_t flags)
{
    assertWriteEnabled();
    KoDbImp3dSolid* imp = solidImpOf(this);
    const int kind = classifySubentPaths(paths);
    if (!acceptsSubentPathClass(kind, *imp))
        return Tarn::eInvalidInput;
    if (kind == 1) {
        // An index or path left out for want of memory would move the others alone.
        KoArray<std::int64_t> indices;
        kodb::WholeAppend listed(indices);
        for (std::int32_t i = 0; i < paths.length(); ++i)
            if (paths[i].subentId().type() == KoDb::kSubentOfClass)
                (void)listed.add(paths[i].subentId().index());
        // One test after the loop is enough, as the helper remembers whether an addition failed.
        if (!listed.whole())
            return Tarn::eOutOfMemory;
        BODY* body = nullptr;
        Tarn::ErrorStatus status = Tarn::eOk;
        {
            // The block closes the history before takeHistoryBody puts the new body into the
            // solid.
            const OpenedHistory history(*this, KoDb::kForWrite);
            if (history.status() != Tarn::eOk)
                return history.status();
            status = history->moveGripPointsAtSubentPaths(indices, appData, offset, flags, body);
        }
        return takeHistoryBody(*imp, status, body);
    }
    if (appData.isEmpty())
        return Tarn::eInvalidInput;
    KoArray<KoDbFullSubentPath> moved;
    kodb::WholeAppend listed(moved);
    for (std::int32_t i = 0; i < appData.length(); ++i) {
        // All records are gathered before anything moves, so a null record refuses the whole
        // request and leaves the solid untouched.
        const auto* record = static_cast<const ShPrimitiveAppData*>(appData[i]);
        if (!record)
            return Tarn::eInvalidInput;
        if (!listed.add(record->path))
            return Tarn::eOutOfMemory;
    }
    // Hands over to the general transform, which checks the gathered paths again and answers eOk
    // at once for a zero offset.
    return transformSubentPathsBy(moved, KoGeMatrix3d::translation(offset));
}

Tarn::ErrorStatus KoDb3dSolid::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                                std::int32_t flags)
{
    assertWriteEnabled();
    KoDbImp3dSolid* imp = solidImpOf(this);
    if (imp->history.isEmpty())
        return Tarn::eNotImplementedYet;
    BODY* body = nullptr;
    Tarn::ErrorStatus status = Tarn::eOk;
    {
        const OpenedHistory history(*this, KoDb::kForRead);
        bool shown = false;
        if (const Tarn::ErrorStatus told = entityLevelGrips(history, shown); told != Tarn::eOk)
            return told;
        // The single grip that getGripPoints makes stands for the whole solid, so dragging it
        // moves everything. The two conditions must match the ones there, or a grip would be moved
        // by the wrong side.
        if (!shown || !fullModeler())
            return transformBy(KoGeMatrix3d::translation(offset));
        status = history->moveGripPointsAt(appData, offset, flags, body);
    }
    // Stricter than takeHistoryBody: a body that comes with any status but eOk is deleted,
    // eNoEvaluatedBody included.
    if (status != Tarn::eOk && body) {
        deleteModelerBody(body);
        return status;
    }
    return takeHistoryBody(*imp, status, body);
}

void KoDb3dSolid::gripStatus(std::int32_t status)
{
    KoDbImp3dSolid* imp = solidImpOf(this);
    if (imp->history.isEmpty())
        return;
    const OpenedHistory history(*this, KoDb::kForRead);
    // When the history shows grips of its own, their records are kept by its nodes, so the status
    // goes there and the solid's list is left alone.
    if (history.status() == Tarn::eOk && history->showEntityLevelGrips()) {
        history->gripStatus(status);
        return;
    }
    // Clearing the list ends the records that the grips point to, so it has to wait until the
    // grips are done.
    if (status == kGripsDone)
        imp->grips.clear();
}

void KoDb3dSolid::subentGripStatus(std::int32_t status, const KoDbFullSubentPath& path)
{
    const KoDbSubentId& id = path.subentId();
    if (id.type() == KoDb::kSubentOfClass) {
        const OpenedHistory history(*this, KoDb::kForRead);
        if (history.status() == Tarn::eOk)
            history->subentGripStatus(status, path);
        return;
    }
    // Parts with a complex index are not dropped from the solid's list here, and for the rest only
    // the end of the grips matters.
    if (KoDbShHistory::isComplexIndex(id) || status != kGripsDone)
        return;
    if (id.type() == KoDb::kSubentFace || id.type() == KoDb::kSubentEdge || id.type() == KoDb::kSubentVertex)
        solidImpOf(this)->grips.removeIndex(static_cast<std::uint32_t>(id.index()));
}

Tarn::ErrorStatus KoDb3dSolid::getGripEntityUCS(const void* gripAppData, KoGeVector3d& normal, KoGePoint3d& origin,
                                                KoGeVector3d& xAxis) const
{
    if (solidImpOf(this)->history.isEmpty())
        return Tarn::eNotImplementedYet;
    const OpenedHistory history(*this, KoDb::kForRead);
    // A history that cannot be opened gives the same answer as a solid without one.
    if (history.status() != Tarn::eOk)
        return Tarn::eNotImplementedYet;
    return history->getGripEntityUCS(gripAppData, normal, origin, xAxis);
}

// The history's side.

void KoDbShHistory::subentGripStatus(std::int32_t status, const KoDbFullSubentPath& path)
{
    std::uint32_t nodeId = 0;
    // Paths carry a primitive's index while the graph works with node ids, so one is translated
    // into the other first. Nothing is returned, so failures here and below simply end the call.
    if (nodeIdAtPrimitiveIndex(static_cast<std::int32_t>(path.subentId().index()), nodeId) != Tarn::eOk)
        return;
    GraphAccess graph(*impOf(this), KoDb::kForRead);
    if (graph.status() != Tarn::eOk)
        return;
    NodeAccess<KoDbShHistoryNode> node(*graph, nodeId, KoDb::kForRead);
    if (node.status() == Tarn::eOk && node.get())
        node->gripStatus(status);
}

Tarn::ErrorStatus KoDbShHistory::getGripEntityUCS(const void* gripAppData, KoGeVector3d& normal, KoGePoint3d& origin,
                                                  KoGeVector3d& xAxis) const
{
    const KoDbImpShHistory* imp = impOf(this);
    const auto* grip = static_cast<const ShPrimitiveAppData*>(gripAppData);
    // A node id of 0 means that the record names no node, and a null record is treated the same
    // way. The history must then show entity-level grips and have exactly one leaf, which stands
    // in; with two leaves the choice would be open and the answer is eNotImplementedYet.
    std::uint32_t nodeId = grip ? grip->nodeId : 0;
    if (nodeId == 0) {
        if (!showEntityLevelGrips())
            return Tarn::eNotApplicable;
        KoArray<std::uint32_t> leaves;
        if (imp->getLeafNodeIds(leaves) != Tarn::eOk || leaves.length() != 1)
            return Tarn::eNotImplementedYet;
        nodeId = leaves[0];
    }
    GraphAccess graph(*imp, KoDb::kForRead);
    if (graph.status() != Tarn::eOk)
        return Tarn::eNotImplementedYet;
    NodeAccess<KoDbShPrimitive> node(*graph, nodeId, KoDb::kForRead);
    if (node.status() != Tarn::eOk || !node.get())
        return Tarn::eNotImplementedYet;
    // Wraps the one record in the array that the node's version expects. A null record still makes
    // an array of length one, so KoDbShCylinder's test for an empty array does not catch it.
    KoArray<void*> appData;
    (void)appData.append(const_cast<void*>(gripAppData));
    return node->getGripEntityUCS(&appData, normal, origin, xAxis);
}

namespace {

/// The primitive indices of paths that name history nodes.
KoArray<std::int64_t> primitiveIndicesOf(const KoArray<KoDbFullSubentPath>& paths)
{
    KoArray<std::int64_t> indices;
    // Keeps the order of the paths and leaves out those that name anything but a history node.
    for (std::int32_t i = 0; i < paths.length(); ++i)
        if (paths[i].subentId().type() == KoDb::kSubentOfClass)
            (void)indices.append(paths[i].subentId().index());
    return indices;
}

} // namespace

// Moves whole history nodes, parts of a leaf node's body, or parts of the solid's own body,
// depending on the kind of the paths and on whether the solid has a history. The first two ways
// give a newly evaluated body to install, while the last changes the solid's body in place.
Tarn::ErrorStatus KoDb3dSolid::transformSubentPathsBy(const KoArray<KoDbFullSubentPath>& paths,
                                                      const KoGeMatrix3d& xform)
{
    KoDbImp3dSolid* imp = solidImpOf(this);
    const int kind = classifySubentPaths(paths);
    if (!acceptsSubentPathClass(kind, *imp))
        return Tarn::eInvalidInput;
    // Tested after the paths, so a mixed set is refused even when nothing would move, and before
    // the write check, so an identity transform does not need the solid open for writing.
    if (xform.isEqualTo(KoGeMatrix3d::kIdentity))
        return Tarn::eOk;
    assertWriteEnabled();
    BODY* body = nullptr;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (kind == 1) {
        {
            const OpenedHistory history(*this, KoDb::kForWrite);
            if (history.status() != Tarn::eOk)
                return history.status();
            status = history->transformSubentPathsBy(primitiveIndicesOf(paths), xform, body);
        }
        return takeHistoryBody(*imp, status, body);
    }
    bool verticesOnly = true;
    // One path of another type is enough to make this false. The set cannot be empty here, since
    // an empty one has kind 0 and was refused above.
    for (std::int32_t i = 0; i < paths.length(); ++i)
        verticesOnly = verticesOnly && paths[i].subentId().type() == KoDb::kSubentVertex;
    const KoDbGlobals* globals = getGlobalsOf(database() ? database() : imp->workingDatabase());
    // Without globals the setting counts as 0, which keeps extend true and gives mode 2 for
    // vertices and mode 0 for the rest.
    const std::int32_t drag = globals ? globals->GetSubentDragMode(verticesOnly) : 0;
    bool extend = true;
    std::int32_t mode = 0;
    // Vertices choose between two behaviours and other parts among three, hence the different
    // remainders. A setting of 4 gives vertices mode 2 with extend true, as 4 % 2 is 0, but gives
    // edges extend false with mode 0, as 4 % 3 is 1.
    if (verticesOnly) {
        if (drag % 2 != 0)
            extend = false;
        else
            mode = 2;
    } else if (drag % 3 == 1) {
        extend = false;
    } else if (drag % 3 == 2) {
        mode = 2;
    }
    if (imp->hasHistory()) {
        // Only the first path is looked at. A solid with a history needs a complex index here, and
        // the branch for solids without one refuses it.
        if (paths.isEmpty() || !KoDbShHistory::isComplexIndex(paths[0].subentId()))
            return Tarn::eInvalidInput;
        bool singleBrep = false;
        {
            const OpenedHistory history(*this, KoDb::kForWrite);
            if (history.status() != Tarn::eOk)
                return history.status();
            const kodb::DragInterrupts interrupts(globals);
            status = history->tweakLeafNode(paths, extend, xform, mode, interrupts.mode(), 0, 0, body);
            // Read while the history is open, because it is needed after the block has closed it.
            singleBrep = impOf(history.operator->())->isSingleBrepHistory();
        }
        // Taken from the edit's status before the next line replaces it, so a body that could not
        // be installed still counts as a move. eNoEvaluatedBody counts as one too.
        const bool moved = status == Tarn::eOk || status == Tarn::eNoEvaluatedBody;
        status = takeHistoryBody(*imp, status, body);
        // A move the modeler refused leaves the history to the solid.
        if (singleBrep && moved)
            imp->dropHistoryRecording();
        return status;
    }
    if (paths.isEmpty() || KoDbShHistory::isComplexIndex(paths[0].subentId()))
        return Tarn::eInvalidInput;
    std::vector<ModelerTweakRecord> records;
    for (std::int32_t i = 0; i < paths.length(); ++i) {
        ENTITY* part = imp->acisSubentPtr(paths[i].subentId());
        // A single missing part refuses the whole set, and this happens before the modeler has
        // touched the body.
        if (!part)
            return Tarn::eNullObjectPointer;
        records.push_back({part, xform, extend ? 1 : 0});
    }
    // The list holds the addresses of the records, so it is filled only after the vector is
    // complete. A later push_back could move the records and leave these pointers hanging.
    Darray list;
    for (ModelerTweakRecord& record : records)
        (void)list.add(&record);
    {
        // Lives just as long as the modeler call that uses its mode.
        const kodb::DragInterrupts interrupts(globals);
        status = kodb::modelerTweakEntities(list, mode, interrupts.mode(), 0, 0);
    }
    // A refused tweak leaves the body as it was, and the history with it.
    if (status != Tarn::eOk)
        return status;
    // The body was edited directly, so a recorded history would no longer lead to this shape. It
    // is dropped first and the solid is then marked as changed.
    imp->dropHistoryRecording();
    imp->modified(true, false);
    return Tarn::eOk;
}

// Removes history nodes, parts of a leaf node's body or parts of the solid's own body. The last
// way drops the recorded history, while the first two let the history produce the new body.
Tarn::ErrorStatus KoDb3dSolid::deleteSubentPaths(const KoArray<KoDbFullSubentPath>& paths)
{
    assertWriteEnabled();
    KoDbImp3dSolid* imp = solidImpOf(this);
    const int kind = classifySubentPaths(paths);
    if (!acceptsSubentPathClass(kind, *imp))
        return Tarn::eInvalidInput;
    BODY* body = nullptr;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (kind == 1) {
        {
            const OpenedHistory history(*this, KoDb::kForWrite);
            if (history.status() != Tarn::eOk)
                return history.status();
            status = history->deleteSubentPaths(primitiveIndicesOf(paths), body);
        }
        return takeHistoryBody(*imp, status, body);
    }
    {
        const OpenedHistory history(*this, KoDb::kForWrite);
        // A history that cannot be opened is no error here; the call goes on to remove the parts
        // from the solid's own body. So does an empty history, or one that shows entity-level
        // grips.
        if (history.status() == Tarn::eOk && !history->isEmpty() && !history->showEntityLevelGrips()) {
            if (paths.isEmpty() || !KoDbShHistory::isComplexIndex(paths[0].subentId()))
                return Tarn::eInvalidInput;
            status = history->deleteAtLeafNode(paths, body);
            return takeHistoryBody(*imp, status, body);
        }
    }
    Darray parts;
    for (std::int32_t i = 0; i < paths.length(); ++i)
        if (ENTITY* part = imp->acisSubentPtr(paths[i].subentId()))
            (void)parts.add(part);
    if (parts.length() == 0)
        return Tarn::eInvalidInput;
    status = kodb::modelerRemoveEntities(imp->solidBody(), parts);
    // A refused removal keeps the recorded history and does not mark the solid as changed.
    if (status == Tarn::eOk) {
        imp->dropHistoryRecording();
        imp->modified(true, false);
    }
    return status;
}
