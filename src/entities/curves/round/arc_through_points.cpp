#include <kodb/blocks/records/block_services.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/legacy/intersections.h>
#include <kodb/geometry/legacy/legacy_state.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/vector3d.h>

void postArcThrough3Points(const KoGePoint3d& start, const KoGePoint3d& middle, const KoGePoint3d& end)
{
    double s[3] = {start.x, start.y, start.z};
    double m[3] = {middle.x, middle.y, middle.z};
    double e[3] = {end.x, end.y, end.z};
    double ls[3];
    double lm[3];
    double le[3];
    cvwtl(s, ls);
    cvwtl(m, lm);
    cvwtl(e, le);
    gcircle circle{};
    if (!gcs3p(ls, lm, le, &circle))
        return;
    // The centre lies in the plane of the points, at their elevation in the current coordinate system.
    const double localCentre[3] = {circle.x, circle.y, ls[2]};
    double worldCentre[3];
    cvltw(localCentre, worldCentre);
    // The turn from the start through the middle to the end decides the way round, so that the arc passes
    // through the middle point; the normal is the plane's, which a half circle has too.
    const double turn = (lm[0] - ls[0]) * (le[1] - ls[1]) - (lm[1] - ls[1]) * (le[0] - ls[0]);
    const double localNormal[3] = {0.0, 0.0, turn >= 0.0 ? 1.0 : -1.0};
    double normal[3];
    cvltwv(localNormal, normal);
    const KoGeVector3d n = KoGeVector3d(normal[0], normal[1], normal[2]).normal();
    double reference[3];
    const double nn[3] = {n.x, n.y, n.z};
    (void)arbaxis(reference, nn);
    const KoGeVector3d xDir(reference[0], reference[1], reference[2]);
    const KoGeVector3d yDir = n.crossProduct(xDir);
    const KoGePoint3d centre(worldCentre[0], worldCentre[1], worldCentre[2]);
    auto angleOf = [&](const KoGePoint3d& point) {
        const KoGeVector3d u = point - centre;
        return fixangle(tarn_atan2(u.dotProduct(yDir), u.dotProduct(xDir)));
    };
    auto* arc = new KoDbArc(centre, n, circle.radius, angleOf(start), angleOf(end));
    (void)arc->setThickness(0.0);
    if (postToDb(arc) != Tarn::eOk)
        delete arc;
}
