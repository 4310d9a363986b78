#include <kodb/parametric/dynblocks/context_outline.h>

#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/database/entities/entity.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/text/entities/mtext.h>

#include <array>
#include <cmath>

namespace {

// On the segment from `start` to `end`: within the tolerance of the line through them, between the two ends.
bool onSegment(const KoGePoint3d& point, const KoGePoint3d& start, const KoGePoint3d& end, double tolerance)
{
    const KoGeVector3d along = end - start;
    const double squared = along.dotProduct(along);
    if (squared <= 0.0)
        return point.distanceTo(start) <= tolerance;
    const double parameter = (point - start).dotProduct(along) / squared;
    const double slack = tolerance / std::sqrt(squared);
    if (parameter < -slack || parameter > 1.0 + slack)
        return false;
    return point.distanceTo(start + along * parameter) <= tolerance;
}

// Inside the polygon in the XY plane, by the crossings of a ray along +x.
bool insidePolygon(const KoGePoint3d& point, const std::array<KoGePoint3d, 4>& corners)
{
    bool inside = false;
    for (std::size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
        const KoGePoint3d& a = corners[i];
        const KoGePoint3d& b = corners[j];
        if ((a.y > point.y) != (b.y > point.y) && point.x < a.x + (point.y - a.y) * (b.x - a.x) / (b.y - a.y))
            inside = !inside;
    }
    return inside;
}

bool holds(const KoDbEntity* object, const KoGePoint3d& point, double tolerance)
{
    if (const auto* line = KoDbLine::cast(object))
        return onSegment(point, line->startPoint(), line->endPoint(), tolerance);
    if (const auto* text = KoDbMText::cast(object)) {
        // The box's corners come top left, top right, bottom left, bottom right.
        KoGePoint3dArray box;
        if (text->getBoundingPoints(box) != Tarn::eOk || box.length() < 4)
            return false;
        return insidePolygon(point, {box[0], box[1], box[3], box[2]});
    }
    if (const auto* solid = KoDbSolid::cast(object)) {
        std::array<KoGePoint3d, 3> corners;
        for (std::int32_t i = 0; i < 3; ++i)
            if (solid->getPointAt(i, corners[i]) != Tarn::eOk)
                return false;
        return onSegment(point, corners[0], corners[1], tolerance) ||
               onSegment(point, corners[1], corners[2], tolerance) ||
               onSegment(point, corners[2], corners[0], tolerance);
    }
    return false;
}

} // namespace

bool isPointOnContextOutline(const KoDbEntity* entity, const KoGePoint3d& point, double tolerance)
{
    if (!entity)
        return false;
    KoArray<KoDbEntity*> objects;
    bool opened = false;
    if (getAnnotationScaleEntities(entity, objects, opened) != Tarn::eOk) {
        for (int i = 0; opened && i < objects.length(); ++i)
            (void)objects[i]->close();
        return false;
    }
    KoGeMatrix3d ecs;
    entity->getEcs(ecs);
    const KoGePoint3d local = ecs.inverse() * point;
    bool found = false;
    for (int i = 0; i < objects.length(); ++i) {
        if (!found)
            found = holds(objects[i], local, tolerance);
        if (opened)
            (void)objects[i]->close();
    }
    return found;
}
