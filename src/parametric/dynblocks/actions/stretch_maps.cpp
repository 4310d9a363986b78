// What the move, stretch and polar stretch actions share: the displacement and the stretch points inside a frame.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/open.h>
#include <kodb/geometry/linear/angle.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/object_context_data.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/parametric/dynblocks/block_parameter.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/text_context_data.h>

#include "parametric/dynblocks/actions/action_imp.h"
#include "parametric/dynblocks/actions/move_filing.h"
#include "parametric/dynblocks/elements/action_slots.h"
#include "parametric/dynblocks/elements/graph_access.h"
#include "text/entities/text_imp.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace kodb::dynblocks {

// Works out displacements in the plane and keeps track of which stretch points lie inside a frame.
// A rebuild tests the points of each selected object against the frame and stores the indices of
// those inside, for entities under their object id and for graph elements under their node id.
// Moving reads these maps: entities come first, through their copies in the block's
// representation, then the nodes of the graph. The indices count positions in the object's own
// list of stretch points, so they hold only as long as that list, the frame and the selection stay
// the same. The readers replace what the data held before.
KoGeVector3d planarDisplacement(double dx, double dy, KoDbBlockActionXYType type, double multiplier, double angle)
{
    // Each component is dropped only for the other axis, so kActionXY keeps both. With dx 3, dy 4,
    // kActionX, multiplier 2 and an angle of a quarter turn, (6, 0) is turned to (0, 6): the axis
    // is chosen before the turn.
    const double x = type == kActionY ? 0.0 : multiplier * dx;
    const double y = type == kActionX ? 0.0 : multiplier * dy;
    KoGeVector3d displacement(x, y, 0.0);
    return displacement.rotateBy(angle, KoGeVector3d::kZAxis);
}

double transformedAngleOffset(double angle, const KoGeMatrix3d& transform)
{
    // A mirroring transform just reverses the sense of the angle: 0.5 becomes -0.5, brought into
    // the normal range.
    if (transform.isMirroring())
        return normalizedAngle(-angle);
    // The angle is carried as a unit vector through the transform and read back in the XY plane.
    // Being a vector, it ignores translation; a quarter turn takes an angle of 0 to half of pi.
    KoGeVector3d direction(std::cos(angle), std::sin(angle), 0.0);
    direction.transformBy(transform);
    return direction.angleOnPlane(KoGePlane(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis));
}

// A linear search; the pointer leads into the list itself and holds only until the list changes.
// Null means that the entity has no inner points, or is not known.
const StretchData::Indices* StretchData::entityIndices(const KoDbObjectId& id) const
{
    for (const auto& [key, indices] : entities)
        if (key == id)
            return &indices;
    return nullptr;
}

void StretchData::addEntity(const KoDbObjectId& id, Indices indices)
{
    // The first entry for an id stays and a second one is dropped. readZtxEntityMap relies on this
    // to notice an id that comes twice.
    if (!entityIndices(id))
        entities.emplace_back(id, std::move(indices));
}

void StretchData::addNode(std::uint32_t nodeId, Indices indices)
{
    // emplace also keeps an entry that is already there for the node.
    nodes.emplace(nodeId, std::move(indices));
}

namespace {

// The winding number of the closed polygon about the point, from the signed crossings of its edges.
int windingNumber(const std::vector<KoGePoint2d>& polygon, double x, double y)
{
    // For the square (0,0), (4,0), (4,4), (0,4) and the point (1,2), the edge up at x = 4 has side
    // 12 and adds 1. The edge down at x = 0 has side 4, which is not below 0, and adds nothing.
    // The result is 1, so the point is inside.
    int winding = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const KoGePoint2d& a = polygon[i];
        // The remainder joins the last vertex to the first, so the frame need not repeat its
        // start.
        const KoGePoint2d& b = polygon[(i + 1) % polygon.size()];
        // Positive when the point lies to the left of the edge from a to b, negative to the right,
        // 0 on its line.
        const double side = (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y);
        // The lower end of an edge counts and the upper one does not, so a vertex at exactly the
        // height of the point is not counted twice by the two edges that meet there. Level edges
        // count in neither branch.
        if (a.y <= y) {
            if (b.y > y && side > 0.0)
                ++winding;
        } else if (b.y <= y && side < 0.0) {
            --winding;
        }
    }
    return winding;
}

} // namespace

bool StretchData::contains(const KoGePoint3d& point) const
{
    // With no vertex or only one there is no area; this also guards the use of frame[0] below.
    if (frame.size() < 2)
        return false;
    double minX = frame[0].x;
    double maxX = frame[0].x;
    double minY = frame[0].y;
    double maxY = frame[0].y;
    for (const KoGePoint2d& vertex : frame) {
        minX = std::min(minX, vertex.x);
        maxX = std::max(maxX, vertex.x);
        minY = std::min(minY, vertex.y);
        maxY = std::max(maxY, vertex.y);
    }
    // Points on the border of the box pass. The height z plays no part: the test is made in the
    // plane.
    if (point.x < minX || point.x > maxX || point.y < minY || point.y > maxY)
        return false;
    // Two vertices are opposite corners of a rectangle, which the box test has already settled:
    // (0,4) and (4,0) contain (4,4). With more vertices any winding other than 0 is inside, so a
    // frame drawn clockwise, with -1, works as well.
    return frame.size() == 2 || windingNumber(frame, point.x, point.y) != 0;
}

namespace {

// The results are positions in the given array, in rising order.
StretchData::Indices indicesInside(const StretchData& data, const KoGePoint3dArray& points)
{
    StretchData::Indices inside;
    for (int i = 0; i < points.length(); ++i)
        if (data.contains(points[i]))
            inside.push_back(i);
    return inside;
}

} // namespace

Tarn::ErrorStatus StretchData::rebuild(const KoDbObjectIdArray& selection)
{
    // Emptied before the frame is looked at: without a usable frame the maps stay empty, and
    // everything in the selection then moves whole.
    clearMaps();
    if (frame.size() < 2)
        return Tarn::eOk;
    for (int i = 0; i < selection.length(); ++i) {
        // Null ids get no entry.
        if (selection[i].isNull())
            continue;
        KoGePoint3dArray points;
        Tarn::ErrorStatus status = Tarn::eOk;
        std::uint32_t nodeId = 0;
        KoDbEntity* entity = nullptr;
        KoDbBlockElement* element = nullptr;
        // An id is tried as an entity first and as a graph element only if that fails.
        const bool isEntity = kodbOpenKoDbObject(entity, selection[i], KoDb::kForRead) == Tarn::eOk;
        if (isEntity) {
            // The status is kept and looked at only after the object is closed, so a failure
            // leaves nothing open.
            status = entity->getStretchPoints(points);
            (void)entity->close();
        } else if (kodbOpenKoDbObject(element, selection[i], KoDb::kForRead) == Tarn::eOk) {
            // Of the elements only parameters and the actions about a base point have stretch points.
            const bool stretches = KoDbBlockParameter::cast(element) || KoDbBlockActionWithBasePt::cast(element);
            if (stretches) {
                status = element->getStretchPoints(points);
                // Taken while the element is open; the node map is keyed by this number and not by
                // the object id.
                nodeId = element->nodeId();
            }
            (void)element->close();
            // Other elements are passed over, but only after they have been closed.
            if (!stretches)
                continue;
        } else {
            // An object that cannot be opened as either kind is skipped and does not fail the
            // rebuild.
            continue;
        }
        // Ends the whole rebuild; entries made for earlier objects stay in the maps.
        if (status != Tarn::eOk)
            return status;
        Indices inside = indicesInside(*this, points);
        // No entry is made for an empty result, because the lack of one is what marks an object as
        // moving whole.
        if (inside.empty())
            continue;
        if (isEntity)
            addEntity(selection[i], std::move(inside));
        else
            addNode(nodeId, std::move(inside));
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus StretchData::wholeMoveList(const KoDbObjectIdArray& selection, KoDbObjectIdArray& whole) const
{
    // A negative result of append means no memory. The list is then cut short and the caller must
    // not use it. Graph elements have no entry among the entities, so their ids are listed as
    // well.
    for (int i = 0; i < selection.length(); ++i)
        if (!entityIndices(selection[i]) && whole.append(selection[i]) < 0)
            return Tarn::eOutOfMemory;
    return Tarn::eOk;
}

KoGePoint2dArray StretchData::frameArray() const
{
    KoGePoint2dArray vertices;
    for (const KoGePoint2d& vertex : frame)
        vertices.append(vertex);
    return vertices;
}

// The answer tells the caller whether the maps have to be rebuilt. Vertices are compared in order,
// so the same outline begun at another corner counts as a new frame.
bool StretchData::replaceFrame(const KoGePoint2dArray& vertices)
{
    std::vector<KoGePoint2d> replaced(vertices.begin(), vertices.end());
    if (replaced == frame)
        return false;
    frame = std::move(replaced);
    return true;
}

// The frame itself is not changed. Each vertex is taken at z = 0 and the z that results is
// dropped, so the new frame lies in the plane again.
KoGePoint2dArray StretchData::transformedFrame(const KoGeMatrix3d& transform) const
{
    KoGePoint2dArray vertices;
    for (const KoGePoint2d& vertex : frame) {
        KoGePoint3d point(vertex.x, vertex.y, 0.0);
        point.transformBy(transform);
        vertices.append(KoGePoint2d(point.x, point.y));
    }
    return vertices;
}

namespace {

KoArray<std::int32_t> asArray(const StretchData::Indices& indices)
{
    KoArray<std::int32_t> array;
    for (const std::int32_t index : indices)
        array.append(index);
    return array;
}

bool isAnnotative(const KoDbObject* object)
{
    const KoDbAnnotativeObjectPE* annotation = KoDbAnnotativeObjectPE::of(object);
    // The cast is there because annotative wants an object it could change. An object without the
    // extension counts as not annotative.
    return annotation && annotation->annotative(const_cast<KoDbObject*>(object));
}

// The scale of an annotation-scale context; 0 for none.
double scaleOf(const KoDbObjectContext* context)
{
    // A context of another class and a scale that cannot be read also give 0, so callers test for
    // a value above 0.
    const auto* scale = KoDbAnnotationScale::cast(context);
    double value = 0.0;
    return scale && scale->getScale(value) == Tarn::eOk ? value : 0.0;
}

// May be null, so each caller checks before it asks for contexts.
const KoDbContextDataSubManager* annotationScales(const KoDbObject* object)
{
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(object);
    return pe ? pe->getContextDataSubManager(object, u"KODB_ANNOTATIONSCALES", false, false) : nullptr;
}

// An attribute shown at several annotation scales is moved at each: by the world offset, scaled for an annotative
// reference by the reference's current scale over the scale of the attribute's representation.
Tarn::ErrorStatus moveAtEveryScale(KoDbAttribute* attribute, const KoGeVector3d& worldOffset, double referenceScale)
{
    const KoDbContextDataSubManager* scales = annotationScales(attribute);
    auto* text = static_cast<KoDbImpText*>(attribute->imp());
    // Stays true until a representation has really been moved; those skipped below do not use it
    // up.
    bool first = true;
    for (int i = 0; scales && i < scales->numContexts(false); ++i) {
        auto* data = KoDbTextObjectContextData::cast(scales->getContextData(i, false));
        // Data of another class than text is passed over.
        if (!data)
            continue;
        double factor = 1.0;
        // A reference scale of 0 asks for the plain offset. Otherwise, with a reference scale of 2
        // and an attribute scale of 0.5, the factor is 4 and an offset of (1, 0, 0) becomes (4, 0,
        // 0).
        if (referenceScale > 0.0) {
            // The context is handed over to be owned, so it is released at the end of each pass.
            const std::unique_ptr<KoDbObjectContext> context(data->context());
            const double own = scaleOf(context.get());
            // Avoids a division by 0 when the representation has no usable scale.
            const double attributeScale = own > 0.0 ? own : 1.0;
            factor = referenceScale / attributeScale;
        }
        const Tarn::ErrorStatus moved =
            text->transformData(KoGeMatrix3d::translation(worldOffset * factor), data, first);
        // Representations moved before a failure stay moved.
        if (moved != Tarn::eOk)
            return moved;
        first = false;
    }
    return Tarn::eOk;
}

// The scale of the reference's current annotation scale; 1 when it has none that is above 0.
double currentReferenceScale(const KoDbBlockReference* reference)
{
    const KoDbContextDataSubManager* scales = annotationScales(reference);
    // An empty pointer when there are no scales; scaleOf then gives 0.
    const std::unique_ptr<KoDbObjectContext> current(scales ? scales->currentContext(reference) : nullptr);
    const double scale = scaleOf(current.get());
    // The result is above 0 in every case, so moveAtEveryScale does not mistake it for the 0 that
    // asks for the plain offset.
    return scale > 0.0 ? scale : 1.0;
}

// Moves the stretch points of one copy; attributes of the reference stand in world coordinates.
Tarn::ErrorStatus moveCopyPoints(KoDbEntity* copy, const KoArray<std::int32_t>& indices, const KoGeVector3d& offset,
                                 const KoGeVector3d& worldOffset, const KoDbBlockReference* reference,
                                 bool keepDefinitions)
{
    if (auto* attribute = KoDbAttribute::cast(copy)) {
        // An attribute that keeps its place is a success with nothing moved.
        if (keepsItsPlace(copy))
            return Tarn::eOk;
        // An attribute without representations of its own scales moves as it stands.
        const KoDbContextDataSubManager* scales = annotationScales(attribute);
        const bool perScale = scales && scales->numContexts(false) > 0;
        // The reference is asked first: if both it and the attribute are annotative, the offset is
        // scaled. With only the attribute annotative each representation takes the offset
        // unscaled, and with neither the points are moved directly.
        if (perScale && isAnnotative(reference))
            return moveAtEveryScale(attribute, worldOffset, currentReferenceScale(reference));
        if (perScale && isAnnotative(attribute))
            return moveAtEveryScale(attribute, worldOffset, 0.0);
        return copy->moveStretchPointsAt(indices, worldOffset);
    }
    // Definitions stay put only if the caller asks for it and they keep their place; in all other
    // cases they move like any entity.
    if (keepDefinitions && KoDbAttributeDefinition::cast(copy) && keepsItsPlace(copy))
        return Tarn::eOk;
    // All but attributes take the offset in the block's own coordinates.
    return copy->moveStretchPointsAt(indices, offset);
}

Tarn::ErrorStatus moveEntityPoints(const StretchData& data, const KoGeVector3d& offset, const KoDbEvalContext* context,
                                   bool keepDefinitions)
{
    // Leaving early also means that a stretch of graph elements alone needs no reference in the
    // context.
    if (data.entities.empty())
        return Tarn::eOk;
    void* referenceValue = nullptr;
    Tarn::ErrorStatus status = contextValue(context, u"TARN_ENHANCEDBLOCK_REFERENCE", referenceValue);
    if (status != Tarn::eOk)
        return status;
    // The value comes as a bare pointer; the cast by class after it yields null for anything other
    // than a block reference.
    const auto* reference = KoDbBlockReference::cast(static_cast<KoRxObject*>(referenceValue));
    if (!reference)
        return Tarn::eNullObjectPointer;
    // Only the reference's attributes move by the offset in world coordinates: it is worked out for the first.
    std::optional<KoGeVector3d> worldOffset;
    // The evaluation's values stay as they are while the entities move: the representation is asked for once.
    void* representationValue = nullptr;
    status = contextValue(context, u"TARN_ENHANCEDBLOCK", representationValue);
    if (status != Tarn::eOk)
        return status;
    auto* representation = KoDbBlockRepresentationContext::cast(static_cast<KoRxObject*>(representationValue));
    // One list of copies and one of point indices serve every entity in turn.
    KoArray<KoDbEntity*> copies;
    KoArray<std::int32_t> points;
    for (const auto& [id, indices] : data.entities) {
        // Without a representation no entity is moved and the result is still eOk.
        if (id.isNull() || !representation)
            continue;
        // The lists are emptied but used again, so nothing of the entity before is left in them.
        copies.setLogicalLength(0);
        // An entity whose copies cannot be listed for want of memory would be left where it was by a stretch that
        // answers eOk.
        if (const Tarn::ErrorStatus listed = representation->getEntitiesForObject(id, KoDb::kForWrite, false, copies);
            listed != Tarn::eOk) {
            if (listed == Tarn::eOutOfMemory)
                return listed;
            // Any other failure to list the copies skips this entity and lets the rest go on.
            continue;
        }
        points.setLogicalLength(0);
        Tarn::ErrorStatus moved = Tarn::eOk;
        // A failure is only noted here. The copies are already open, and returning at once would
        // leave them so.
        for (const std::int32_t index : indices)
            if (points.append(index) < 0)
                moved = Tarn::eOutOfMemory;
        // Runs over all copies even after a failure, because each has to be closed; only the
        // moving stops.
        for (int i = 0; i < copies.length(); ++i) {
            // A vector takes no translation from the block transform, only its turn and scale.
            // Until the first attribute turns up, value_or passes on the plain offset, which
            // moveCopyPoints does not use for other entities.
            if (moved == Tarn::eOk && !worldOffset && KoDbAttribute::cast(copies[i])) {
                worldOffset = offset;
                worldOffset->transformBy(reference->blockTransform());
            }
            if (moved == Tarn::eOk)
                moved =
                    moveCopyPoints(copies[i], points, offset, worldOffset.value_or(offset), reference, keepDefinitions);
            closeResident(copies[i]);
        }
        if (moved != Tarn::eOk)
            return moved;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus moveElementPoints(const KoDbBlockAction* action, const StretchData& data, const KoGeVector3d& offset)
{
    for (const auto& [nodeId, indices] : data.nodes) {
        // Entries under node id 0 are passed over.
        if (nodeId == 0)
            continue;
        // The node is declared outside the inner block so that it stays open after the graph is
        // closed. The element is then moved with the graph no longer held.
        OpenedNode node;
        {
            OpenedGraph graph;
            const Tarn::ErrorStatus opened = graph.open(action, KoDb::kForRead);
            if (opened != Tarn::eOk)
                return opened;
            const Tarn::ErrorStatus status = node.open(graph.get(), nodeId, KoDb::kForWrite);
            // A node that is no longer in the graph is skipped; any other failure ends the move.
            if (status == Tarn::eKeyNotFound)
                continue;
            if (status != Tarn::eOk)
                return status;
        }
        // A node that is not a block element is left alone.
        if (auto* element = node.as<KoDbBlockElement>()) {
            const Tarn::ErrorStatus moved = element->moveStretchPointsAt(asArray(indices), offset);
            if (moved != Tarn::eOk)
                return moved;
        }
    }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus moveStretchPoints(KoDbBlockAction* action, const StretchData& data, const KoGeVector3d& offset,
                                    const KoDbEvalContext* context, bool keepDefinitions)
{
    // Entities go first. If they fail the nodes are not touched, and entities already moved are
    // not put back.
    const Tarn::ErrorStatus status = moveEntityPoints(data, offset, context, keepDefinitions);
    return status != Tarn::eOk ? status : moveElementPoints(action, data, offset);
}

} // namespace kodb::dynblocks

// Filing

namespace kodb::dynblocks {

void writeStretchFrame(KoDbZsfFiler* filer, const StretchData& data)
{
    (void)filer->writeUInt32(static_cast<std::uint32_t>(data.frame.size()));
    // The count in front is what tells the reader where the vertices end.
    for (const KoGePoint2d& vertex : data.frame)
        (void)filer->writePoint2d(vertex);
}

void readStretchFrame(KoDbZsfFiler* filer, StretchData& data)
{
    // Cleared first, so a count that cannot be read leaves an empty frame and not the old one.
    data.frame.clear();
    std::uint32_t count = 0;
    if (filer->readUInt32(&count) != Tarn::eOk)
        return;
    // The filer's status is tested at each pass, so a count larger than what is there stops at the
    // first failed read.
    for (std::uint32_t i = 0; i < count && filer->filerStatus() == Tarn::eOk; ++i) {
        KoGePoint2d vertex;
        if (filer->readPoint2d(&vertex) == Tarn::eOk)
            data.frame.push_back(vertex);
    }
}

namespace {

void writeIndices(KoDbZsfFiler* filer, const StretchData::Indices& indices)
{
    (void)filer->writeUInt32(static_cast<std::uint32_t>(indices.size()));
    // Indices are signed but filed unsigned. The cast back in readIndices restores the value: -1
    // goes out as 4294967295 and comes in as -1.
    for (const std::int32_t index : indices)
        (void)filer->writeUInt32(static_cast<std::uint32_t>(index));
}

/// The most entries that a list read takes room for before it reads them.
constexpr std::uint32_t kReservedAtOnce = 16;

StretchData::Indices readIndices(KoDbZsfFiler* filer)
{
    StretchData::Indices indices;
    std::uint32_t count = 0;
    if (filer->readUInt32(&count) != Tarn::eOk)
        return indices;
    // A short list takes its room at once; a count from a file sizes no more than that.
    indices.reserve(std::min<std::uint32_t>(count, kReservedAtOnce));
    // As with the frame, a failed read ends the list early; what was read until then is returned
    // and the caller sees the failure in the filer.
    for (std::uint32_t i = 0; i < count && filer->filerStatus() == Tarn::eOk; ++i) {
        std::uint32_t index = 0;
        if (filer->readUInt32(&index) == Tarn::eOk)
            indices.push_back(static_cast<std::int32_t>(index));
    }
    return indices;
}

} // namespace

void writeStretchMaps(KoDbZsfFiler* filer, const StretchData& data)
{
    (void)filer->writeUInt32(static_cast<std::uint32_t>(data.entities.size()));
    // Entities go out in the order they were added, each with its own count and indices right
    // behind the id.
    for (const auto& [id, indices] : data.entities) {
        (void)filer->writeSoftPointerId(id);
        writeIndices(filer, indices);
    }
    (void)filer->writeUInt32(static_cast<std::uint32_t>(data.nodes.size()));
    // The node map always follows the entities here, even if it is empty.
    for (const auto& [nodeId, indices] : data.nodes) {
        (void)filer->writeUInt32(nodeId);
        writeIndices(filer, indices);
    }
}

void readStretchMaps(KoDbZsfFiler* filer, StretchData& data, bool softIds, bool withNodes)
{
    // Both maps are emptied, so a drawing without a node map leaves that one empty.
    data.clearMaps();
    std::uint32_t count = 0;
    if (filer->readUInt32(&count) != Tarn::eOk)
        return;
    data.entities.reserve(std::min<std::uint32_t>(count, kReservedAtOnce));
    for (std::uint32_t i = 0; i < count && filer->filerStatus() == Tarn::eOk; ++i) {
        KoDbObjectId id;
        // Either kind ends up as a plain object id. As the writer knows soft ids only, a map read
        // with hard ones is written back with soft ones.
        if (softIds) {
            KoDbSoftPointerId read;
            (void)filer->readSoftPointerId(&read);
            id = read;
        } else {
            KoDbHardPointerId read;
            (void)filer->readHardPointerId(&read);
            id = read;
        }
        // The indices are read before the id is judged: those of a null id still have to be taken
        // from the filer, or the next entry would begin in the wrong place.
        StretchData::Indices indices = readIndices(filer);
        if (!id.isNull())
            data.addEntity(id, std::move(indices));
    }
    // The order of the test matters. Without a node map nothing may be read here, since the next
    // number already belongs to what is filed behind the maps.
    if (!withNodes || filer->readUInt32(&count) != Tarn::eOk)
        return;
    for (std::uint32_t i = 0; i < count && filer->filerStatus() == Tarn::eOk; ++i) {
        std::uint32_t nodeId = 0;
        (void)filer->readUInt32(&nodeId);
        StretchData::Indices indices = readIndices(filer);
        data.addNode(nodeId, std::move(indices));
    }
}

// Takes the first number of rlname as the address of the stub that an object id wraps; the second
// number is not used.
KoDbObjectId groupId(const resbuf& item)
{
    // The filer hands out the ids it made from the handles of the file.
    return KoDbObjectId(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(item.resval.rlname[0])));
}

namespace {

void writeZtxIndices(KoDbZtxFiler* filer, const StretchData::Indices& indices, std::int16_t countCode,
                     std::int16_t indexCode, bool wide)
{
    (void)filer->writeInt16(countCode, static_cast<std::int16_t>(indices.size()));
    // The width chosen here has to be the one the reader uses, because it decides which member of
    // the group's value is filled.
    for (const std::int32_t index : indices) {
        if (wide)
            (void)filer->writeInt32(indexCode, index);
        else
            (void)filer->writeInt16(indexCode, static_cast<std::int16_t>(index));
    }
}

// The next group, which must have the code; eBadZtxSequence with the group given back otherwise.
Tarn::ErrorStatus expectGroup(KoDbZtxFiler* filer, std::int16_t code, resbuf& item)
{
    // A failed read and a wrong code are treated alike.
    if (filer->readResBuf(&item) != Tarn::eOk || item.restype != code) {
        (void)filer->pushBackItem();
        return Tarn::eBadZtxSequence;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus readZtxIndices(KoDbZtxFiler* filer, std::int16_t countCode, std::int16_t indexCode, bool wide,
                                 StretchData::Indices& indices)
{
    resbuf item{};
    Tarn::ErrorStatus status = expectGroup(filer, countCode, item);
    if (status != Tarn::eOk)
        return status;
    const std::int32_t count = item.resval.rint;
    // A negative count is refused; 0 is valid and gives an empty list.
    if (count < 0)
        return Tarn::eBadZtxSequence;
    // Indices are added to the end, so the caller has to pass an empty list.
    for (std::int32_t i = 0; i < count; ++i) {
        status = expectGroup(filer, indexCode, item);
        if (status != Tarn::eOk)
            return status;
        // A 32-bit index is taken whole.
        indices.push_back(wide ? item.resval.rlong : item.resval.rint);
    }
    return Tarn::eOk;
}

} // namespace

void writeZtxStretchMaps(KoDbZtxFiler* filer, const StretchData& data, const StretchMapCodes& codes)
{
    (void)filer->writeInt16(codes.entityCount, static_cast<std::int16_t>(data.entities.size()));
    // The groups of one entry stay together: id, number of indices, indices. The readers accept no
    // other order within the map.
    for (const auto& [id, indices] : data.entities) {
        (void)filer->writeObjectId(codes.entityId, id);
        writeZtxIndices(filer, indices, codes.entityIndexCount, codes.entityIndex, codes.wideIndices);
    }
    (void)filer->writeInt16(codes.nodeCount, static_cast<std::int16_t>(data.nodes.size()));
    for (const auto& [nodeId, indices] : data.nodes) {
        (void)filer->writeUInt32(codes.nodeId, nodeId);
        writeZtxIndices(filer, indices, codes.nodeIndexCount, codes.nodeIndex, codes.wideIndices);
    }
}

Tarn::ErrorStatus readZtxEntityMap(KoDbZtxFiler* filer, std::int32_t count, StretchData& data,
                                   const StretchMapCodes& codes, bool softIds)
{
    // Only the entities are cleared. The node map comes under a count of its own and may already
    // have been read.
    data.entities.clear();
    resbuf item{};
    for (std::int32_t i = 0; i < count; ++i) {
        // Only one of the two codes is accepted, depending on the release; an id under the other
        // one ends the read with eBadZtxSequence.
        Tarn::ErrorStatus status = expectGroup(filer, softIds ? codes.entityId : codes.entityIdOld, item);
        if (status != Tarn::eOk)
            return status;
        const KoDbObjectId id = groupId(item);
        StretchData::Indices indices;
        status = readZtxIndices(filer, codes.entityIndexCount, codes.entityIndex, codes.wideIndices, indices);
        if (status != Tarn::eOk)
            return status;
        data.addEntity(id, std::move(indices));
    }
    // An id that comes twice is stored once, so a count of 3 with one repeat leaves 2 entries and
    // is refused. A negative count skips the loop and fails here too, as the map is then empty.
    return static_cast<std::int32_t>(data.entities.size()) == count ? Tarn::eOk : Tarn::eBadZtxSequence;
}

Tarn::ErrorStatus readZtxNodeMap(KoDbZtxFiler* filer, std::int32_t count, StretchData& data,
                                 const StretchMapCodes& codes)
{
    // The counterpart of the entity reader: the entities, read on their own, are left alone.
    data.nodes.clear();
    resbuf item{};
    for (std::int32_t i = 0; i < count; ++i) {
        Tarn::ErrorStatus status = expectGroup(filer, codes.nodeId, item);
        if (status != Tarn::eOk)
            return status;
        const auto nodeId = static_cast<std::uint32_t>(item.resval.rlong);
        StretchData::Indices indices;
        status = readZtxIndices(filer, codes.nodeIndexCount, codes.nodeIndex, codes.wideIndices, indices);
        if (status != Tarn::eOk)
            return status;
        data.addNode(nodeId, std::move(indices));
    }
    // Catches node ids that come twice, since addNode keeps only the first of them.
    return static_cast<std::int32_t>(data.nodes.size()) == count ? Tarn::eOk : Tarn::eBadZtxSequence;
}

Tarn::ErrorStatus readZtxFrame(KoDbZtxFiler* filer, std::int32_t count, StretchData& data)
{
    // The old frame goes even if a later group fails; the vertices read until then remain.
    data.frame.clear();
    resbuf item{};
    for (std::int32_t i = 0; i < count; ++i) {
        const Tarn::ErrorStatus status = expectGroup(filer, kGroupFrameVertex, item);
        if (status != Tarn::eOk)
            return status;
        // Just x and y are taken. Every pass adds exactly one vertex, so no count is compared at
        // the end as it is for the maps.
        data.frame.emplace_back(item.resval.rpoint[0], item.resval.rpoint[1]);
    }
    return Tarn::eOk;
}

} // namespace kodb::dynblocks
