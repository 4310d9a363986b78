// The geometry of a clip: its boundary, its plane, its front and back clips and the transforms between clip
// space and the block.

#include <kodb/blocks/indexes/clip_boundary.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/entities/extents.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/geometry/linear/vector2d.h>

#include <algorithm>
#include <cmath>

namespace {

// The box of the boundary is widened by this on every side, so that what lies on the border stays inside.
constexpr double kBoxMargin = 8.01e-14;
// Without a front or back clip the volume reaches this far along the clip's z.
constexpr double kOpenDepth = 1e10;

double tolerance()
{
    return KoGeContext::gTol.equalPoint();
}

bool samePoint(const KoGePoint2d& a, const KoGePoint2d& b)
{
    return std::fabs(a.x - b.x) <= tolerance() && std::fabs(a.y - b.y) <= tolerance();
}

// Two points sharing x or y span no rectangle; more points on one line through the first span no polygon.
bool isDegenerate(const KoGePoint2dArray& points)
{
    const int count = points.length();
    if (count < 2)
        return true;
    if (count == 2)
        return std::fabs(points[0].x - points[1].x) <= tolerance() ||
               std::fabs(points[0].y - points[1].y) <= tolerance();
    const KoGePoint2d first = points[0];
    KoGeVector2d direction;
    for (int i = 1; i < count && direction.length() <= tolerance(); ++i)
        direction = points[i] - first;
    if (direction.length() <= tolerance())
        return true;
    direction = direction / direction.length();
    for (int i = 1; i < count; ++i)
        if (std::fabs(direction.crossProduct(points[i] - first)) > tolerance())
            return false;
    return true;
}

double side(const KoGePoint2d& a, const KoGePoint2d& b, const KoGePoint2d& p)
{
    return (b - a).crossProduct(p - a);
}

bool onSegment(const KoGePoint2d& a, const KoGePoint2d& b, const KoGePoint2d& p)
{
    return std::min(a.x, b.x) - tolerance() <= p.x && p.x <= std::max(a.x, b.x) + tolerance() &&
           std::min(a.y, b.y) - tolerance() <= p.y && p.y <= std::max(a.y, b.y) + tolerance();
}

bool segmentsMeet(const KoGePoint2d& a, const KoGePoint2d& b, const KoGePoint2d& c, const KoGePoint2d& d)
{
    const double scale = std::max({(b - a).length(), (d - c).length(), 1.0});
    const double eps = tolerance() * scale;
    const double d1 = side(a, b, c), d2 = side(a, b, d), d3 = side(c, d, a), d4 = side(c, d, b);
    if (((d1 > eps && d2 < -eps) || (d1 < -eps && d2 > eps)) && ((d3 > eps && d4 < -eps) || (d3 < -eps && d4 > eps)))
        return true;
    return (std::fabs(d1) <= eps && onSegment(a, b, c)) || (std::fabs(d2) <= eps && onSegment(a, b, d)) ||
           (std::fabs(d3) <= eps && onSegment(c, d, a)) || (std::fabs(d4) <= eps && onSegment(c, d, b));
}

// Neighbouring edges share a point: they fail only when they run back along each other.
bool neighboursOverlap(const KoGePoint2d& a, const KoGePoint2d& shared, const KoGePoint2d& c)
{
    const KoGeVector2d back = a - shared;
    const KoGeVector2d on = c - shared;
    const double eps = tolerance() * std::max({back.length(), on.length(), 1.0});
    return std::fabs(back.crossProduct(on)) <= eps && back.dotProduct(on) > 0.0;
}

// Every pair of edges is tested; a boundary too long for that (a damaged file can give 65535 points) is taken as
// it is, so that reading it cannot take minutes.
constexpr std::size_t kLongestTestedBoundary = 4096;

bool crossesItself(const KoGePoint2dArray& given)
{
    std::vector<KoGePoint2d> ring(given.begin(), given.end());
    if (ring.size() < 3 || ring.size() > kLongestTestedBoundary)
        return false;
    if (!samePoint(ring.front(), ring.back()))
        ring.push_back(ring.front());
    const std::size_t edges = ring.size() - 1;
    for (std::size_t i = 0; i < edges; ++i)
        for (std::size_t j = i + 1; j < edges; ++j) {
            if (j == i + 1) {
                if (neighboursOverlap(ring[i], ring[j], ring[j + 1]))
                    return true;
            } else if (i == 0 && j == edges - 1) {
                if (neighboursOverlap(ring[1], ring[0], ring[j]))
                    return true;
            } else if (segmentsMeet(ring[i], ring[i + 1], ring[j], ring[j + 1]))
                return true;
        }
    return false;
}

} // namespace

KoDbClipBoundaryDefinition::KoDbClipBoundaryDefinition() : mNormal(0, 0, 0) {}
KoDbClipBoundaryDefinition::~KoDbClipBoundaryDefinition() = default;
KoDbClipBoundaryDefinition::KoDbClipBoundaryDefinition(const KoDbClipBoundaryDefinition& other) = default;
KoDbClipBoundaryDefinition& KoDbClipBoundaryDefinition::operator=(const KoDbClipBoundaryDefinition& other) = default;

Tarn::ErrorStatus KoDbClipBoundaryDefinition::set(const KoGePoint2dArray& points, const KoGeVector3d& normal,
                                                  const KoGePoint3d& origin, const KoGeMatrix3d& clipSpace,
                                                  const KoGeMatrix3d* inverseBlock)
{
    mPoints.setLogicalLength(0);
    mFrontOn = false;
    mBackOn = false;
    if (isDegenerate(points))
        return Tarn::eDegenerateGeometry;
    if (crossesItself(points))
        return Tarn::eInvalidInput;
    KoGeMatrix3d inverse;
    if (clipSpace.inverse(inverse) != Tarn::eOk)
        return Tarn::eDegenerateGeometry;
    mPoints = points;
    mNormal = normal;
    mOrigin = origin;
    mClipSpace = clipSpace;
    mClipSpaceInverse = inverse;
    mInverseBlock = inverseBlock ? *inverseBlock : KoGeMatrix3d();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbClipBoundaryDefinition::setFrontClip(double distance)
{
    if (mBackOn && (std::fabs(distance - mBack) <= tolerance() || distance < mBack))
        return Tarn::eOutOfRange;
    mFront = distance;
    mFrontOn = true;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbClipBoundaryDefinition::setBackClip(double distance)
{
    if (mFrontOn && (std::fabs(distance - mFront) <= tolerance() || distance > mFront))
        return Tarn::eOutOfRange;
    mBack = distance;
    mBackOn = true;
    return Tarn::eOk;
}

bool KoDbClipBoundaryDefinition::clipBox(KoGePoint3d& low, KoGePoint3d& high) const
{
    if (!hasBoundary())
        return false;
    low.set(mPoints[0].x, mPoints[0].y, mBackOn ? mBack : -kOpenDepth);
    high.set(mPoints[0].x, mPoints[0].y, mFrontOn ? mFront : kOpenDepth);
    for (const KoGePoint2d& p : mPoints) {
        low.x = std::min(low.x, p.x);
        low.y = std::min(low.y, p.y);
        high.x = std::max(high.x, p.x);
        high.y = std::max(high.y, p.y);
    }
    low.x -= kBoxMargin;
    low.y -= kBoxMargin;
    high.x += kBoxMargin;
    high.y += kBoxMargin;
    return true;
}

void KoDbClipBoundaryDefinition::getPolygonPoints(KoGePoint3dArray& points) const
{
    for (const KoGePoint2d& p : mPoints)
        points.append(mClipSpaceInverse * KoGePoint3d(p.x, p.y, 0.0));
}

void KoDbClipBoundaryDefinition::getRectanglePoints(KoGePoint3dArray& points) const
{
    KoGePoint3d low, high;
    if (!clipBox(low, high))
        return;
    low.x += kBoxMargin;
    low.y += kBoxMargin;
    high.x -= kBoxMargin;
    high.y -= kBoxMargin;
    for (const KoGePoint2d& corner : {KoGePoint2d(low.x, low.y), KoGePoint2d(high.x, low.y),
                                      KoGePoint2d(high.x, high.y), KoGePoint2d(low.x, high.y)})
        points.append(mClipSpaceInverse * KoGePoint3d(corner.x, corner.y, 0.0));
}

// All eight corners of the box are carried, so that a turned clip or reference loses no part of its volume.
bool KoDbClipBoundaryDefinition::getExtents(KoDbExtents& extents, const KoDbBlockReference* reference) const
{
    KoGePoint3d low, high;
    if (!clipBox(low, high))
        return false;
    KoGeMatrix3d toBlock = mInverseBlock * mClipSpaceInverse;
    if (reference)
        toBlock = reference->blockTransform() * toBlock;
    KoDbExtents box;
    for (const double x : {low.x, high.x})
        for (const double y : {low.y, high.y})
            for (const double z : {low.z, high.z})
                box.addPoint(toBlock * KoGePoint3d(x, y, z));
    extents = box;
    return true;
}

bool KoDbClipBoundaryDefinition::getViewVolume(KoGePoint3d& from, KoGePoint3d& to, KoGeVector3d& up,
                                               KoGeVector2d& field) const
{
    KoGePoint3d low, high;
    if (!clipBox(low, high))
        return false;
    const KoGeMatrix3d toBlock = mClipSpaceInverse * mInverseBlock;
    const double cx = (low.x + high.x) / 2;
    const double cy = (low.y + high.y) / 2;
    to = toBlock * KoGePoint3d(cx, cy, 0.0);
    from = toBlock * KoGePoint3d(cx, cy, -1.0);
    up = toBlock * KoGeVector3d::kYAxis;
    field = KoGeVector2d(high.x - low.x, high.y - low.y);
    return true;
}

std::unique_ptr<KoDbClipBoundaryDefinition> KoDbClipBoundaryDefinition::cloneTransforms() const
{
    auto copy = kodbAllocateClipBoundaryDefinition();
    copy->mClipSpace = mClipSpace;
    copy->mClipSpaceInverse = mClipSpaceInverse;
    copy->mInverseBlock = mInverseBlock;
    return copy;
}

std::unique_ptr<KoDbClipBoundaryDefinition> kodbAllocateClipBoundaryDefinition()
{
    return std::make_unique<KoDbClipBoundaryDefinition>();
}
