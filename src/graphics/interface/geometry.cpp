/*
 * Registers the geometry classes and builds two drawing calls on top of polyline, so an
 * implementation of polyline serves them too.
 */
#include <kodb/graphics/interface/geometry.h>

#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/runtime/classes/rx_registration.h>

KORX_NO_CONS_DEFINE_MEMBERS(KoGiGeometry, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiWorldGeometry, KoGiGeometry)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiViewportGeometry, KoGiGeometry)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiWorldGeometry2, KoGiWorldGeometry)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiViewportGeometry2, KoGiViewportGeometry)

bool KoGiGeometry::lineInWorld(const KoGePoint3d points[2])
{
    KoGeMatrix3d worldToModel;
    getWorldToModelTransform(worldToModel);
    // A copy is transformed, leaving the caller's points in world coordinates.
    KoGePoint3d line[2] = {points[0], points[1]};
    line[0].transformBy(worldToModel);
    line[1].transformBy(worldToModel);
    return polyline(2, line, nullptr, -1);
}

bool KoGiGeometry::points(std::uint32_t count, const KoGePoint3d* positions, const KoGeVector3d* normals,
                          const std::int64_t* subEntityMarkers) const
{
    for (std::uint32_t i = 0; i < count; ++i) {
        // A dot is drawn as a segment of zero length, with its own normal and marker if given;
        // without markers it gets -1.
        const KoGePoint3d dot[2] = {positions[i], positions[i]};
        const std::int64_t marker = subEntityMarkers ? subEntityMarkers[i] : -1;
        // A true result from polyline ends the loop at once and is passed on, so later points are
        // not drawn.
        if (polyline(2, dot, normals ? &normals[i] : nullptr, marker))
            return true;
    }
    return false;
}
