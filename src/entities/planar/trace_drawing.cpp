// How a trace or a 2D solid draws, where it lies, how it moves, its edges, grips, snaps and intersections.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/shell_data.h>
#include <kodb/graphics/interface/traits.h>

#include "entities/planar/trace_imp.h"
#include "foundation/basics/whole_append.h"

#include <string_view>

namespace {

// The outline visits the corners in this order.
constexpr int kOutline[4] = {0, 1, 3, 2};
constexpr std::uint32_t kSolidFill = 16;
constexpr std::uint32_t kEdgeStyleMask = 4;

// Whether the entity lies in an anonymous block of a dimension or a table ("*D..." or "*T...").
bool inFilledBlock(const KoDbEntity& entity)
{
    KoDbObject* owner = nullptr;
    // An entity without an owner, or whose owner cannot be opened for reading, counts as not being
    // in such a block. Nothing has been opened on this path, so there is nothing to close.
    if (entity.ownerId().isNull() || kodbOpenKoDbObject(owner, entity.ownerId(), KoDb::kForRead) != Tarn::eOk)
        return false;
    bool filled = false;
    if (const KoDbBlockTableRecord* block = KoDbBlockTableRecord::cast(owner)) {
        const char16_t* name = nullptr;
        if (block->isAnonymous() && block->getName(name) == Tarn::eOk && name) {
            const std::u16string_view text(name);
            // At least one character must follow the two-character prefix: "*D1" qualifies and a
            // bare "*D" does not. The name is examined before the record is closed.
            filled = text.size() >= 3 && text[0] == u'*' && (text[1] == u'D' || text[1] == u'T');
        }
    }
    (void)owner->close();
    return filled;
}

} // namespace

// Edge numbers start at 1 and follow the outline order, not the corner order. They match the
// markers that draw gives its shells, so a picked marker can be passed straight in. Edges 5 to 12
// exist only with a thickness, and from and to are left alone when the edge does not exist.
Tarn::ErrorStatus KoDbImpTrace::edgeEnds(std::int64_t edge, KoGePoint3d& from, KoGePoint3d& to) const
{
    const KoGeVector3d t = normalVector() * thickness();
    const bool raised = thickness() != 0.0;
    if (edge >= 1 && edge <= 4) {
        from = worldCorner(kOutline[edge - 1]);
        // The remainder closes the loop: edge 4 runs from kOutline[3], corner 2, back to
        // kOutline[0], corner 0.
        to = worldCorner(kOutline[edge % 4]);
        return Tarn::eOk;
    }
    if (raised && edge >= 5 && edge <= 8) {
        from = worldCorner(kOutline[edge - 5]) + t;
        // The same wrap for the raised outline: edge 5 ends at kOutline[1], and edge 8 gives 4 % 4
        // = 0 and ends above corner 0.
        to = worldCorner(kOutline[(edge - 4) % 4]) + t;
        return Tarn::eOk;
    }
    if (raised && edge >= 9 && edge <= 12) {
        from = worldCorner(kOutline[edge - 9]);
        to = from + t;
        return Tarn::eOk;
    }
    return Tarn::eInvalidInput;
}

void KoDbImpTrace::draw(KoGiGeometry& geometry, KoGiSubEntityTraits& traits, KoDbDatabase* database, bool alongNormal,
                        bool dragging, KoGiRegenType regen) const
{
    const KoDbEntity& entity = *KoDbEntity::cast(publicObject());
    // The database's fill mode is a condition in every case. With it on, one of three things is
    // enough: a view along the normal, dragging, or lying in such an anonymous block. The block is
    // opened only when the first two fail.
    const bool filled = database->fillmode() && (alongNormal || dragging || inFilledBlock(entity));
    traits.setFillType(filled ? kKoGiFillAlways : kKoGiFillNever);
    traits.setLineType(database->continuousLinetype());
    (void)traits.setEdgeStyleOverride(kEdgeStyleMask);
    const std::uint32_t savedFlags = traits.drawFlags();
    if (filled)
        (void)traits.setDrawFlags(kSolidFill);
    traits.setSelectionMarker(-1);
    // Each shell's edges carry the trace's edge numbers as their markers: 1 to 4 the outline, 5 to 8 the top,
    // 9 to 12 the sides.
    auto shell = [&geometry](const KoGePoint3d* corners, std::int64_t a, std::int64_t b, std::int64_t c,
                             std::int64_t d) {
        // The face list is a vertex count followed by that many vertex indices, hence five entries
        // for one four-sided face.
        static const std::int32_t face[5] = {4, 0, 1, 2, 3};
        static const std::uint8_t visible[4] = {kKoGiVisible, kKoGiVisible, kKoGiVisible, kKoGiVisible};
        const std::int64_t markers[4] = {a, b, c, d};
        KoGiEdgeData edges;
        edges.setVisibility(visible);
        edges.setSelectionMarkers(markers);
        (void)geometry.shell(4, corners, 5, face, &edges);
    };
    KoGePoint3d bottom[4];
    for (int i = 0; i < 4; ++i)
        bottom[i] = worldCorner(kOutline[i]);
    shell(bottom, 1, 2, 3, 4);
    if (thickness() != 0.0) {
        // The base is already drawn with its own fill choice. From here on the top and the sides
        // are filled only for a hide or shade command, so a thick trace otherwise shows them as
        // edges.
        traits.setFillType(regen == kKoGiHideOrShadeCommand ? kKoGiFillAlways : kKoGiFillNever);
        const KoGeVector3d t = normalVector() * thickness();
        KoGePoint3d top[4];
        for (int i = 0; i < 4; ++i)
            top[i] = bottom[i] + t;
        shell(top, 5, 6, 7, 8);
        for (int k = 0; k < 4; ++k) {
            const KoGePoint3d side[4] = {bottom[k], bottom[(k + 1) % 4], bottom[(k + 1) % 4] + t, bottom[k] + t};
            // The markers follow the side's vertices around: base edge, far upright, top edge,
            // near upright. Side 0 gets 1, 10, 5, 9. On side 3 the far upright is the first one
            // again, so it gets 4, 9, 8, 12 and not 13.
            shell(side, k + 1, k == 3 ? 9 : k + 10, k + 5, k + 9);
        }
    }
    // The flags were changed only for a filled trace, so only then are the saved ones put back.
    if (filled)
        (void)traits.setDrawFlags(savedFlags);
}

Tarn::ErrorStatus KoDbImpTrace::getGeomExtents(KoDbExtents& extents) const
{
    // The box starts from a real corner, so it never takes in a point that is not part of the
    // figure.
    KoDbExtents box(worldCorner(0), worldCorner(0));
    const KoGeVector3d t = normalVector() * thickness();
    for (int i = 0; i < 4; ++i) {
        box.addPoint(worldCorner(i));
        if (thickness() != 0.0)
            box.addPoint(worldCorner(i) + t);
    }
    extents = box;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpTrace::getGripPoints(KoGePoint3dArray& points) const
{
    kodb::WholeAppend grips(points);
    // Grips go out in corner order, base first and raised corners after. moveGripPointsAt relies
    // on this, as index % 4 has to give the corner.
    for (int i = 0; i < 4; ++i)
        grips.add(worldCorner(i));
    if (thickness() != 0.0) {
        const KoGeVector3d t = normalVector() * thickness();
        for (int i = 0; i < 4; ++i)
            grips.add(worldCorner(i) + t);
    }
    return grips.status();
}

// Every index is checked before anything moves.
Tarn::ErrorStatus KoDbImpTrace::moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    if (indices.isEmpty())
        return Tarn::eInvalidInput;
    const std::int32_t last = thickness() != 0.0 ? 7 : 3;
    for (int i = 0; i < indices.length(); ++i)
        if (indices[i] < 0 || indices[i] > last)
            return Tarn::eInvalidInput;
    // The offset arrives in world coordinates and the corners live in the entity's system, so it
    // is turned into that system first. The copy keeps the caller's vector unchanged.
    const KoGeVector3d local = KoGeVector3d(offset).transformBy(KoGeMatrix3d::worldToPlane(normalVector()));
    bool moved[4] = {false, false, false, false};
    // Marking before moving lets a corner move once however often it is named. Indices 1 and 5 are
    // the base and raised grip of corner 1, and both together shift it by one offset.
    for (int i = 0; i < indices.length(); ++i)
        moved[indices[i] % 4] = true;
    for (int i = 0; i < 4; ++i)
        if (moved[i])
            corners[i] += KoGeVector2d(local.x, local.y);
    // The part along the normal lifts the whole figure, even when one grip was moved, because the
    // four corners share one elevation.
    elevation += local.z;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpTrace::getOsnapPoints(std::int32_t mode, std::int64_t marker, const KoGePoint3d& pickPoint,
                                               const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                               KoGePoint3dArray& snapPoints) const
{
    KoGePoint3d from;
    KoGePoint3d to;
    // Snap modes that have no meaning for an edge succeed without adding a point, and this is
    // decided before the marker is looked at.
    if (mode != KoDb::kOsModeEnd && mode != KoDb::kOsModeMid && mode != KoDb::kOsModePerp && mode != KoDb::kOsModeNear)
        return Tarn::eOk;
    if (const Tarn::ErrorStatus status = edgeEnds(marker, from, to); status != Tarn::eOk)
        return status;
    // A triangle's repeated corner gives an edge without length. It has no direction to build a
    // line from, so the modes that need one treat it apart.
    const bool single = from.isEqualTo(to);
    // A snap that finds no room fails the request with the list as it came.
    kodb::WholeAppend snaps(snapPoints);
    switch (mode) {
    case KoDb::kOsModeEnd: snaps.addAll({from, to}); break;
    case KoDb::kOsModeMid: snaps.add(from + (to - from) * 0.5); break;
    // The perpendicular is dropped on the endless line through the edge, so the point may lie
    // beyond its ends. The nearest snap below uses a bounded segment instead.
    case KoDb::kOsModePerp: snaps.add(single ? lastPoint : KoGeLine3d(from, to).closestPointTo(lastPoint)); break;
    default: {
        if (single) {
            snaps.add(from);
            break;
        }
        const KoGeVector3d view(viewTransform(2, 0), viewTransform(2, 1), viewTransform(2, 2));
        const KoGeLineSeg3d edge(from, to);
        // With a view direction, taken from the third row of the view transform, nearest means
        // nearest as seen along that direction. Without one it is the plain closest point in
        // space.
        snaps.add(view.isZeroLength() ? edge.closestPointTo(pickPoint) : edge.projClosestPointTo(pickPoint, view));
        break;
    }
    }
    return snaps.status();
}

// Each outline edge meets the other entity as a line; the trace itself is never extended.
Tarn::ErrorStatus KoDbImpTrace::intersectWith(const KoDbEntity* other, KoDb::Intersect type, const KoGePlane* plane,
                                              KoGePoint3dArray& points, std::int64_t otherMarker) const
{
    if (!other)
        return Tarn::eInvalidInput;
    // The caller's list may already hold points. Its length is kept so that the clean-up at the
    // end touches only what this call adds.
    const int first = points.length();
    const KoDb::Intersect asked = kodb::neverExtendThis(type);
    for (int i = 0; i < 4; ++i) {
        const KoGePoint3d from = worldCorner(kOutline[i]);
        const KoGePoint3d to = worldCorner(kOutline[(i + 1) % 4]);
        // The zero-length edge of a triangle is skipped, since a line needs two distinct ends.
        if (from.isEqualTo(to))
            continue;
        const KoDbLine edge(from, to);
        const Tarn::ErrorStatus status = plane ? edge.intersectWith(other, asked, *plane, points, 0, otherMarker)
                                               : edge.intersectWith(other, asked, points, 0, otherMarker);
        // An edge answering eOutOfRange does not stop the search; the remaining edges are still
        // tried. Other failures end it at once.
        if (status != Tarn::eOk && status != Tarn::eOutOfRange)
            return status;
    }
    // Neighbouring edges share a corner, so a crossing exactly there is found twice and is reduced
    // to one point here.
    kodb::dropAddedDuplicates(points, first);
    return Tarn::eOk;
}

// The corners are carried in world coordinates; the thickness scales with the normal.
Tarn::ErrorStatus KoDbImpTrace::transformBy(const KoGeMatrix3d& transform)
{
    // All world corners are taken before anything is stored, because worldCorner depends on the
    // normal and the elevation, which both change below.
    KoGePoint3d world[4];
    for (int i = 0; i < 4; ++i)
        world[i] = worldCorner(i).transformBy(transform);
    const KoGeVector3d v = normalVector().transformBy(transform);
    // Scaling by 2 turns a normal of (0, 0, 1) into (0, 0, 2), so a thickness of 3 becomes 6, and
    // the normal is then stored at unit length. A zero vector is passed on as it is, since it
    // cannot be normalized.
    storeThickness(thickness() * v.length());
    kodb::storeSimpleNormal(*this, v.isZeroLength() ? v : v.normal());
    // This has to follow the storing of the normal, which storeWorldCorner uses to bring each
    // point into the new entity system.
    for (int i = 0; i < 4; ++i)
        storeWorldCorner(i, world[i]);
    return Tarn::eOk;
}
