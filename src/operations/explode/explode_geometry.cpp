/*
 * Solves questions about points in space by finding a normal, turning the points into its plane
 * and working there in two dimensions. Input that spans no plane is reported by a false return, or
 * by the z axis from loopNormal(). The transform stack changes its current matrix only through
 * set(), which keeps the identity flag true to it, and place() relies on that flag to leave
 * entities alone.
 */
#include "operations/explode/explode_geometry.h"

#include <kodb/database/entities/entity.h>

#include <kodb/geometry/legacy/flagmat.h>
#include <kodb/geometry/legacy/intersections.h>
#include <kodb/geometry/legacy/vector_kit.h>

#include <cmath>

namespace kodb::explode {

namespace {

// The legacy kit takes arrays of three doubles, so this relies on x, y and z lying one after the
// other in the point.
const double* coords(const KoGePoint3d& p)
{
    return &p.x;
}

} // namespace

bool circleFromThreePoints(const KoGePoint3d& first, const KoGePoint3d& second, const KoGePoint3d& third,
                           ThreePointCircle& circle)
{
    double normal[3];
    // The normal of the second, third and first point turns the circle from the first through the second.
    if (pcross(normal, coords(second), coords(third), coords(first)) != 0)
        return false;
    (void)univec(normal, normal);
    flagmat toPlane{};
    flagmat toWorld{};
    (void)wtat(&toPlane, normal);
    (void)atwt(&toWorld, normal);
    double p1[3], p2[3], p3[3];
    vecxmat(p1, coords(first), &toPlane, kVecPoint);
    vecxmat(p2, coords(second), &toPlane, kVecPoint);
    vecxmat(p3, coords(third), &toPlane, kVecPoint);
    gcircle planar{};
    if (gcs3p(p1, p2, p3, &planar) == 0 || !(planar.radius > 0.0))
        return false;
    // All three points have the same z in the plane of their normal, so that of the first serves
    // for the centre.
    const double center[3] = {planar.x, planar.y, p1[2]};
    double world[3];
    vecxmat(world, center, &toWorld, kVecPoint);
    circle.center = KoGePoint3d(world[0], world[1], world[2]);
    circle.normal = KoGeVector3d(normal[0], normal[1], normal[2]);
    circle.radius = planar.radius;
    circle.startAngle = fixangle(std::atan2(p1[1] - planar.y, p1[0] - planar.x));
    const double end = fixangle(std::atan2(p3[1] - planar.y, p3[0] - planar.x));
    // From a start of 270 degrees to an end of 90 the difference is -180, which fixangle() turns
    // into a sweep of 180.
    circle.sweep = fixangle(end - circle.startAngle);
    return true;
}

bool isPlanarPointRun(const KoGePoint3d* points, std::uint32_t count, KoGeVector3d& normal)
{
    std::vector<KoGePoint3d> run;
    // Only neighbours are compared: a loop that ends on its first point keeps that point at both
    // ends.
    for (std::uint32_t i = 0; i < count; ++i)
        if (run.empty() || run.back() != points[i])
            run.push_back(points[i]);
    if (run.size() < 3)
        return false;
    bool found = false;
    for (std::size_t i = 0; i + 2 < run.size(); ++i) {
        double n[3];
        (void)pcross(n, coords(run[i]), coords(run[i + 1]), coords(run[i + 2]));
        if (univec(n, n) != 0)
            continue;
        const KoGeVector3d unit(n[0], n[1], n[2]);
        // A collinear triple gives no plane of its own and says nothing against the others.
        const KoGeVector3d a = run[i + 1] - run[i];
        const KoGeVector3d b = run[i + 2] - run[i];
        if (a.crossProduct(b).isZeroLength())
            continue;
        if (!found) {
            normal = unit;
            // Neighbouring triples share two points, so parallel normals already mean the same
            // plane and no offset needs comparing.
            found = true;
        } else if (!unit.isParallelTo(normal)) {
            return false;
        }
    }
    return found;
}

double angleInPlane(const KoGeVector3d& vector, const KoGeVector3d& normal)
{
    KoGeVector3d inPlane = vector;
    if (!normal.normal().isEqualTo(KoGeVector3d::kZAxis))
        inPlane.transformBy(KoGeMatrix3d::worldToPlane(normal));
    return fixangle(tarn_atan2(inPlane.y, inPlane.x));
}

KoGeVector3d loopNormal(const KoGePoint3d* points, const std::int32_t* indices, std::uint32_t count)
{
    // Written as i + 2 < count because count is unsigned: count - 2 would wrap round for fewer
    // than two points.
    for (std::uint32_t i = 0; i + 2 < count; ++i) {
        double n[3];
        const int failed =
            pcross(n, coords(points[indices[i]]), coords(points[indices[i + 1]]), coords(points[indices[i + 2]]));
        if (failed == 0 && n[0] * n[0] + n[1] * n[1] + n[2] * n[2] > 1e-10)
            return KoGeVector3d(n[0], n[1], n[2]).normal();
    }
    return KoGeVector3d::kZAxis;
}

bool TransformStack::place(KoDbEntity& entity) const
{
    return mIdentity || entity.transformBy(mCurrent) == Tarn::eOk;
}

void TransformStack::set(const KoGeMatrix3d& transform)
{
    mCurrent = transform;
    mIdentity = mCurrent == KoGeMatrix3d::kIdentity;
}

void TransformStack::push(const KoGeMatrix3d& transform)
{
    // The pushed transform acts on a point first, the earlier ones after it. With a current move
    // of 10 along x and a pushed scale of 2, x = 1 ends at 12.
    mSaved.push_back(mCurrent);
    set(KoGeMatrix3d(mCurrent).postMultBy(transform));
}

void TransformStack::pushNormal(const KoGeVector3d& normal)
{
    const KoGeVector3d x = normal.perpVector();
    const KoGeVector3d y = normal.crossProduct(x).normal();
    KoGeMatrix3d system;
    (void)system.setCoordSystem(KoGePoint3d::kOrigin, x, y, normal);
    push(system);
}

void TransformStack::pushCopy()
{
    mSaved.push_back(mCurrent);
}

// The saved matrix is copied by set() before pop_back() destroys it; the other order would read a
// dead element.
bool TransformStack::pop()
{
    if (mSaved.empty())
        return false;
    set(mSaved.back());
    mSaved.pop_back();
    return true;
}

void TransformStack::clear()
{
    mSaved.clear();
    set(KoGeMatrix3d::kIdentity);
}

} // namespace kodb::explode
