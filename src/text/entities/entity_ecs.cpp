/*
 * Gives an entity's coordinate system together with one point that stands for where it is. The
 * public method takes the matrix from the entity itself and the point from a chain of type tests,
 * which falls back to the centre of the extents and then to the origin. No failure inside reaches
 * the caller as an error.
 */
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/entities/ecs_pe.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/extents.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/curve.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/multilines/mline.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/planar/shape.h>
#include <kodb/entities/splines/helix.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

namespace {

// The first cast that succeeds decides. Line, arc, circle and helix are tested ahead of the
// general curve branch, which would answer with a start point for those it accepts.
KoGePoint3d representativePoint(const KoDbEntity& entity)
{
    if (const auto* line = KoDbLine::cast(&entity)) {
        const KoGePoint3d a = line->startPoint();
        const KoGePoint3d b = line->endPoint();
        return KoGePoint3d((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
    }
    if (const auto* arc = KoDbArc::cast(&entity))
        return arc->center();
    if (const auto* circle = KoDbCircle::cast(&entity))
        return circle->center();
    // Half way up the axis: from (0, 0, 0) along (0, 0, 1) with a height of 10 this is (0, 0, 5).
    if (const auto* helix = KoDbHelix::cast(&entity))
        return helix->axisPoint() + helix->axisVector() * (helix->height() / 2);
    if (const auto* curve = KoDbCurve::cast(&entity)) {
        // Preset because the status of the call below is ignored: a curve that gives no start
        // point leaves the origin.
        KoGePoint3d start = KoGePoint3d::kOrigin;
        (void)curve->getStartPoint(start);
        return start;
    }
    if (const auto* reference = KoDbBlockReference::cast(&entity))
        return reference->position();
    if (const auto* text = KoDbText::cast(&entity))
        return text->position();
    if (const auto* mtext = KoDbMText::cast(&entity))
        return mtext->location();
    if (const auto* shape = KoDbShape::cast(&entity))
        return shape->position();
    if (const auto* point = KoDbPoint::cast(&entity))
        return point->position();
    if (const auto* mline = KoDbMline::cast(&entity))
        return mline->numVertices() > 0 ? mline->vertexAt(0) : KoGePoint3d::kOrigin;
    // The centre of the extents; extents of one point (a section of one vertex) give that point, and empty ones
    // (a section without vertices) the origin.
    KoDbExtents extents;
    if (entity.getGeomExtents(extents) != Tarn::eOk)
        return KoGePoint3d::kOrigin;
    const KoGePoint3d lo = extents.minPoint();
    const KoGePoint3d hi = extents.maxPoint();
    if (lo.x > hi.x || lo.y > hi.y || lo.z > hi.z)
        return KoGePoint3d::kOrigin;
    return KoGePoint3d((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
}

} // namespace

// Both results are set before the entity is looked at, so a null entity yields the origin and the
// identity with eOk.
Tarn::ErrorStatus KoDbEntityEcsPE::getEntityEcs(KoDbEntity* entity, KoGePoint3d& origin, KoGeMatrix3d& ecs)
{
    origin = KoGePoint3d::kOrigin;
    ecs.setToIdentity();
    if (!entity)
        return Tarn::eOk;
    entity->getEcs(ecs);
    origin = representativePoint(*entity);
    return Tarn::eOk;
}
