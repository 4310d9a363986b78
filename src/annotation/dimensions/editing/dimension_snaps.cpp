// Snaps and extents of the dimensions. A node snap finds each kind's defining points and its text; every other
// snap and the extents come from the graphics of the current scale, placed as a reference to its block.

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/entities/entity_types.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/foundation/basics/queue.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/graphics/interface/graphics_types.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "annotation/dimensions/context_data/dimension_context_data_imp.h"
#include "annotation/dimensions/kinds/arc_dimension_imp.h"
#include "annotation/dimensions/kinds/ordinate_dimension_imp.h"
#include "annotation/dimensions/kinds/radial_dimension_imp.h"

#include "annotation/dimensions/kinds/aligned_dimension_imp.h"
#include "foundation/basics/whole_append.h"

#include <cmath>
#include <memory>

namespace {

// Extents whose height is below this share of their diagonal are flat.
constexpr double kFlatShare = 1e-8;

// A reference to the block of the current scale, placed as the dimension places it; null without a block.
std::unique_ptr<KoDbBlockReference> placedBlock(const KoDbImpDimension& d)
{
    // The block belongs to the context data of the current scale, so a dimension with no data, or
    // whose data has a null block id, has nothing to place.
    const KoDbDimensionObjectContextData* data = d.currentData();
    if (!data || data->blockIndex().isNull())
        return nullptr;
    auto reference = std::make_unique<KoDbBlockReference>();
    // The first setter that fails ends the chain and yields null, so callers receive either a
    // fully placed reference or none. The insertion point is held in the dimension's plane and
    // goes through toWorld; rotation and scale factors are passed on as stored.
    if (reference->setBlockTableRecord(data->blockIndex()) != Tarn::eOk ||
        reference->setNormal(d.normal) != Tarn::eOk ||
        reference->setPosition(d.toWorld(d.blockInsertPoint)) != Tarn::eOk ||
        reference->setRotation(d.blockRotation) != Tarn::eOk || reference->setScaleFactors(d.blockScale) != Tarn::eOk)
        return nullptr;
    return reference;
}

} // namespace

// A kind that doesn't override this offers no node snaps.
void KoDbImpDimension::nodePoints(const KoDbDimensionObjectContextData*, std::vector<KoGePoint3d>&) const {}

// The current data is passed on even when it is null, so each override must cope with that. Points
// are gathered in a local vector first and reach the caller's array in a single addAll, whose
// outcome is the status returned.
Tarn::ErrorStatus KoDbImpDimension::appendNodePoints(KoGePoint3dArray& snapPoints) const
{
    std::vector<KoGePoint3d> points;
    nodePoints(currentData(), points);
    kodb::WholeAppend snaps(snapPoints);
    snaps.addAll(points);
    return snaps.status();
}

// Node mode is answered from the defining points alone: pick point, view and selection mark play
// no part, and geometryIds is left as it came. Any other mode is handed to a temporary reference
// to the block.
Tarn::ErrorStatus KoDbDimension::getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark,
                                                const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                                const KoGeMatrix3d& viewTransform, KoGePoint3dArray& snapPoints,
                                                KoArray<std::int32_t>& geometryIds) const
{
    if (osnapMode == KoDb::kOsModeNode)
        return dimensionImp()->appendNodePoints(snapPoints);
    // Without a block there is simply nothing to snap to, which counts as success with no points
    // added, unlike getGeomExtents, which reports an error in the same case.
    const std::unique_ptr<KoDbBlockReference> block = placedBlock(*dimensionImp());
    if (!block)
        return Tarn::eOk;
    return block->getOsnapPoints(osnapMode, gsSelectionMark, pickPoint, lastPoint, viewTransform, snapPoints,
                                 geometryIds);
}

Tarn::ErrorStatus KoDbDimension::getGeomExtents(KoDbExtents& extents) const
{
    const std::unique_ptr<KoDbBlockReference> block = placedBlock(*dimensionImp());
    if (!block)
        return Tarn::eInvalidExtents;
    // The result is built in a local box, so the caller's extents stay untouched on every failing
    // path.
    KoDbExtents found;
    const Tarn::ErrorStatus status = block->getGeomExtents(found);
    if (status != Tarn::eOk)
        return status;
    // With corners 1000 units apart the limit is 1000 * 1e-8 = 1e-5. Heights of 5.0 and 5.000004
    // differ by less, so both become 5.000002. A dimension standing upright in the world has a
    // height that is a large share of its diagonal and keeps it.
    KoGePoint3d low = found.minPoint();
    KoGePoint3d high = found.maxPoint();
    // A dimension lies in its plane: a height that is only rounding is taken away.
    if (low.z != high.z && std::fabs(high.z - low.z) < kFlatShare * low.distanceTo(high)) {
        const double middle = (low.z + high.z) / 2.0;
        low.z = middle;
        high.z = middle;
    }
    extents = KoDbExtents(low, high);
    return Tarn::eOk;
}

void KoDbDimension::getEcs(KoGeMatrix3d& ecs) const
{
    // The system follows from the normal alone; the dimension's position and block rotation don't
    // enter into it.
    ecs = KoGeMatrix3d::planeToWorld(dimensionImp()->normal);
}

Tarn::ErrorStatus KoDbDimension::getCompoundObjectTransform(KoGeMatrix3d& transform) const
{
    // The transform is that of the placed block reference, so it matches the one used for snaps
    // and extents. Without a block a default matrix is given, still with eOk.
    const std::unique_ptr<KoDbBlockReference> block = placedBlock(*dimensionImp());
    transform = block ? block->blockTransform() : KoGeMatrix3d();
    return Tarn::eOk;
}

std::uint32_t KoDbDimension::setAttributes(KoGiDrawableTraits* traits)
{
    // The base class runs first so that the zero thickness set below is the last word on it. Of
    // its flags only the invisible one is carried over; the rest are dropped.
    const std::uint32_t flags = KoDbEntity::setAttributes(traits);
    if (traits)
        traits->setThickness(0.0);
    return kKoGiDrawableIsDimension | (flags & kKoGiDrawableIsInvisible);
}

// The node snaps of each kind, in the order the kind offers them.

namespace {

KoGePoint3d textOf(const KoDbImpDimension& d, const KoDbDimensionObjectContextData* data)
{
    // The text location is a 2D point in the dimension's plane. Without data a default point is
    // converted instead, so kinds that call this unconditionally still get a point.
    return d.toWorld(data ? data->textLocation() : KoGePoint2d());
}

} // namespace

void KoDbImpAlignedDimension::nodePoints(const KoDbDimensionObjectContextData* data,
                                         std::vector<KoGePoint3d>& points) const
{
    // The cast result is tested rather than data itself, as data may be null or belong to another
    // kind. Four points are added either way, with a default point standing in for the dimension
    // line, so their order and number stay fixed.
    const auto* aligned = KoDbAlignedDimensionObjectContextData::cast(data);
    points.insert(points.end(),
                  {xLine1Point, xLine2Point, aligned ? aligned->dimLinePoint() : KoGePoint3d(), textOf(*this, data)});
}

void KoDbImpOrdinateDimension::nodePoints(const KoDbDimensionObjectContextData* data,
                                          std::vector<KoGePoint3d>& points) const
{
    // The defining point is stored in the dimension itself and is offered even without context
    // data: one point then, four with it.
    points.push_back(definingPoint);
    if (const auto* ordinate = KoDbOrdinateDimensionObjectContextData::cast(data))
        points.insert(points.end(), {ordinate->leaderEndPoint(), ordinate->origin(), textOf(*this, data)});
}

void KoDbImp3PointAngularDimension::nodePoints(const KoDbDimensionObjectContextData* data,
                                               std::vector<KoGePoint3d>& points) const
{
    // Five points are added with or without data, the arc point always first.
    const auto* angular = KoDbAngularDimensionObjectContextData::cast(data);
    points.insert(points.end(), {angular ? angular->arcPoint() : KoGePoint3d(), xLine1Point, xLine2Point, centerPoint,
                                 textOf(*this, data)});
}

void KoDbImp2LineAngularDimension::nodePoints(const KoDbDimensionObjectContextData* data,
                                              std::vector<KoGePoint3d>& points) const
{
    const auto* angular = KoDbAngularDimensionObjectContextData::cast(data);
    if (!angular)
        return;
    // Here the arc point is read as plane coordinates: its x and y go through toWorld and its z is
    // ignored. The three-point and arc kinds use theirs unconverted.
    const KoGePoint3d arc = angular->arcPoint();
    points.insert(points.end(), {toWorld(KoGePoint2d(arc.x, arc.y)), xLine1Start, xLine1End, xLine2Start, xLine2End,
                                 textOf(*this, data)});
}

void KoDbImpArcDimension::nodePoints(const KoDbDimensionObjectContextData* data, std::vector<KoGePoint3d>& points) const
{
    // Arc dimensions share the angular context data and give the same five points in the same
    // order as the three-point kind.
    const auto* angular = KoDbAngularDimensionObjectContextData::cast(data);
    points.insert(points.end(), {angular ? angular->arcPoint() : KoGePoint3d(), xLine1Point, xLine2Point, centerPoint,
                                 textOf(*this, data)});
}

void KoDbImpRadialDimension::nodePoints(const KoDbDimensionObjectContextData* data,
                                        std::vector<KoGePoint3d>& points) const
{
    // Nothing is added without radial data, not even the center, although that is stored in the
    // dimension.
    if (const auto* radial = KoDbRadialDimensionObjectContextData::cast(data))
        points.insert(points.end(), {center, radial->chordPoint(), textOf(*this, data)});
}

void KoDbImpDiametricDimension::nodePoints(const KoDbDimensionObjectContextData* data,
                                           std::vector<KoGePoint3d>& points) const
{
    // Both ends of the diameter come from the context data, so without it there are no points.
    if (const auto* diametric = KoDbDiametricDimensionObjectContextData::cast(data))
        points.insert(points.end(), {diametric->chordPoint(), diametric->farChordPoint(), textOf(*this, data)});
}

void KoDbImpRadialDimensionLarge::nodePoints(const KoDbDimensionObjectContextData* data,
                                             std::vector<KoGePoint3d>& points) const
{
    // All points but the text are read from this kind's own data; when the cast fails the list
    // stays as it was.
    if (const auto* large = KoDbRadialDimensionLargeObjectContextData::cast(data))
        points.insert(points.end(),
                      {large->chordPoint(), large->overrideCenter(), large->jogPoint(), textOf(*this, data)});
}

Tarn::ErrorStatus KoDbDimension::highlight(const KoDbFullSubentPath& path, bool highlightAll) const
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    if (!internal)
        return Tarn::eNotSupportedInZsfApi;
    KoDbImpDimension& d = *dimensionImp();
    // An annotative dimension in a database is queued for regeneration when highlighting is active
    // and this path isn't highlighted yet. The flag keeps repeated calls from queueing it again
    // while it is set; this method only sets it.
    if (!d.queuedForHighlight && internal->isHighlightActive() && !internal->isPathHighlighted(path) && database()) {
        auto* self = const_cast<KoDbDimension*>(this);
        const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(self);
        if (annotative && annotative->annotative(self)) {
            d.queuedForHighlight = true;
            // A failure to queue is ignored, and the highlighting below goes ahead regardless.
            const KoDbObjectId id = objectId();
            (void)kodbQueueForRegen(&id, 1);
        }
    }
    // What is still pending shows first, the regeneration just queued included.
    internal->flushGraphics();
    const std::int64_t context = highlightAll ? internal->highlightContext() : 0;
    const KoArray<KoDbObjectId>& ids = path.objectIds();
    // The whole entity is highlighted only for a path with no subentity and at most one id. A path
    // of three nested ids takes the marker branch even when its subentity type is none.
    if (path.subentId().type() == KoDb::kSubentNone && ids.length() <= 1)
        (void)internal->highlightEntity(true, objectId(), context);
    else {
        // The call takes an array of markers, so the single index is kept in a local and passed by
        // address with a count of 1.
        const std::int64_t index = path.subentId().index();
        (void)internal->highlightMarkers(true, ids.length(), ids.asArrayPtr(), 1, &index, context);
    }
    return Tarn::eOk;
}
