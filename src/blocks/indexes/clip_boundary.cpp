// The geometry of a clip: its boundary, its plane, its front and back clips and the transforms between clip
// space and the block.

#include <kodb/blocks/indexes/clip_boundary.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/entities/extents.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/geometry/linear/vector2d.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "blocks/indexes/clip_boundary_imp.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

namespace {

// The box of the boundary is widened by this on every side, so that what lies on the border stays inside.
constexpr double kBoxMargin = 8.01e-14;
// Without a front or back clip the volume reaches this far along the clip's z.
constexpr double kOpenDepth = 1e10;

// The global tolerance is read afresh on each call, so a change to it takes effect at once. Inside
// the members of KoDbImpClipBoundaryDefinition this name is hidden by their own static one, which
// returns a point.
double tolerance()
{
    return KoGeContext::gTol.equalPoint();
}

// Each axis is compared by itself, so the points that count as equal fill a square around a, not a
// circle.
bool samePoint(const KoGePoint2d& a, const KoGePoint2d& b)
{
    return std::fabs(a.x - b.x) <= tolerance() && std::fabs(a.y - b.y) <= tolerance();
}

// This limit does not follow the global tolerance. It serves as a difference of slopes and, for a
// two-point boundary, as the least width and height of the rectangle.
constexpr double kSameSlope = 1e-6;

// Two points sharing x or y span no rectangle; more points whose segments all run in one direction span no
// polygon. The slopes say which run alike; that they lie on one line through the first point is checked as well,
// because a vertical segment and a nearly flat one have slopes that the comparison cannot tell apart.
bool isDegenerate(const KoGePoint2dArray& points)
{
    const int count = points.length();
    if (count < 2)
        return true;
    // Two points are opposite corners: (0,0) and (4,3) span a rectangle, while (0,0) and (4,0)
    // have no height and are degenerate.
    if (count == 2)
        return std::fabs(points[0].x - points[1].x) <= kSameSlope || std::fabs(points[0].y - points[1].y) <= kSameSlope;
    const double firstSlope = clipBoundarySegmentSlope(points, 1);
    for (int i = 2; i < count; ++i)
        if (std::fabs(clipBoundarySegmentSlope(points, i) - firstSlope) > kSameSlope)
            return false;
    // Take (0,0), (0,5), (10,5.000005): the slopes come out as 0 and 5e-7 and pass as equal. The
    // line through the first point runs along y, and the third point lies 10 away from it, so the
    // boundary is kept.
    const KoGePoint2d first = points[0];
    KoGeVector2d direction;
    // Leading points that coincide with the first give no direction, so the search goes on to one
    // that lies apart. If none does, the boundary is a single spot.
    for (int i = 1; i < count && direction.length() <= tolerance(); ++i)
        direction = points[i] - first;
    if (direction.length() <= tolerance())
        return true;
    // With a direction of length one, the cross product below is the distance of a point from the
    // line, which can be compared with the tolerance directly.
    direction = direction / direction.length();
    for (int i = 1; i < count; ++i)
        if (std::fabs(direction.crossProduct(points[i] - first)) > tolerance())
            return false;
    return true;
}

// Positive when p lies left of the way from a to b, negative on the right. The value is the
// distance from the line times the length of ab: for (0,0), (4,0) and p at (1,2) it is 8.
double side(const KoGePoint2d& a, const KoGePoint2d& b, const KoGePoint2d& p)
{
    return (b - a).crossProduct(p - a);
}

// This tests the segment's bounding box, not the segment, so it means something only for a point
// already found to lie on the line through a and b.
bool onSegment(const KoGePoint2d& a, const KoGePoint2d& b, const KoGePoint2d& p)
{
    return std::min(a.x, b.x) - tolerance() <= p.x && p.x <= std::max(a.x, b.x) + tolerance() &&
           std::min(a.y, b.y) - tolerance() <= p.y && p.y <= std::max(a.y, b.y) + tolerance();
}

bool segmentsMeet(const KoGePoint2d& a, const KoGePoint2d& b, const KoGePoint2d& c, const KoGePoint2d& d)
{
    // The values of side() grow with the length of the segments, so the tolerance is scaled by the
    // longer one. The floor of 1.0 keeps very short segments from shrinking it to nothing.
    const double scale = std::max({(b - a).length(), (d - c).length(), 1.0});
    const double eps = tolerance() * scale;
    const double d1 = side(a, b, c), d2 = side(a, b, d), d3 = side(c, d, a), d4 = side(c, d, b);
    // A true crossing needs the ends of each segment clearly on opposite sides of the other. For
    // (0,0)-(4,4) and (0,4)-(4,0), d1 is 16 and d2 is -16, and d3 and d4 differ in sign as well.
    if (((d1 > eps && d2 < -eps) || (d1 < -eps && d2 > eps)) && ((d3 > eps && d4 < -eps) || (d3 < -eps && d4 > eps)))
        return true;
    // What is left is touching: an end of one segment resting on the other, which also covers
    // segments that overlap along one line.
    return (std::fabs(d1) <= eps && onSegment(a, b, c)) || (std::fabs(d2) <= eps && onSegment(a, b, d)) ||
           (std::fabs(d3) <= eps && onSegment(c, d, a)) || (std::fabs(d4) <= eps && onSegment(c, d, b));
}

// Neighbouring edges share a point: they fail only when they run back along each other.
bool neighboursOverlap(const KoGePoint2d& a, const KoGePoint2d& shared, const KoGePoint2d& c)
{
    // Both vectors start at the shared point, so a positive dot product means a fold. From (0,0)
    // over (4,0) back to (2,0) it is 8 and fails; going on to (6,0) gives -8 and passes. A
    // repeated point gives a zero vector and passes too.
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
    // A two-point rectangle has no edges to cross. At the upper limit the loops below compare some
    // 8.4 million pairs.
    if (ring.size() < 3 || ring.size() > kLongestTestedBoundary)
        return false;
    // A boundary may be given open or closed. Closing a closed one again would add an edge of no
    // length and shift which edge counts as the last.
    if (!samePoint(ring.front(), ring.back()))
        ring.push_back(ring.front());
    const std::size_t edges = ring.size() - 1;
    for (std::size_t i = 0; i < edges; ++i)
        for (std::size_t j = i + 1; j < edges; ++j) {
            // Edges that share a point would be reported by segmentsMeet() for that point alone,
            // so neighbours get the fold test instead.
            if (j == i + 1) {
                if (neighboursOverlap(ring[i], ring[j], ring[j + 1]))
                    return true;
            } else if (i == 0 && j == edges - 1) {
                // The first and the last edge are neighbours as well: they share ring[0], and
                // ring[j] is where the last edge starts.
                if (neighboursOverlap(ring[1], ring[0], ring[j]))
                    return true;
            } else if (segmentsMeet(ring[i], ring[i + 1], ring[j], ring[j + 1]))
                return true;
        }
    return false;
}

} // namespace

KORX_NO_CONS_DEFINE_MEMBERS(KoDbAbstractClipBoundaryDefinition, KoGiDrawable)
KORX_CONS_DEFINE_MEMBERS(KoDbClipBoundaryDefinition, KoDbAbstractClipBoundaryDefinition)

KoDbAbstractClipBoundaryDefinition::~KoDbAbstractClipBoundaryDefinition() = default;

// The zero normal marks no plane at all; it stays until set() succeeds. The legacy matrices begin
// as all zeros and are made identities here.
KoDbImpClipBoundaryDefinition::KoDbImpClipBoundaryDefinition() : normal(0, 0, 0)
{
    unimat(&legacyClipSpace);
    unimat(&legacyInverseClipSpace);
    unimat(&legacyBlock);
}

// The order matters: each legacy matrix needs its elements and then its flags before its 4-by-4
// form is made, and the inverse is worked out from the finished clip matrix. The result of the
// inversion is not examined, so the caller must rule out a singular clip transform first, as set()
// does.
void KoDbImpClipBoundaryDefinition::setTransforms(const flagmat& clipXform, const flagmat* blockXform)
{
    if (blockXform) {
        std::copy(std::begin(blockXform->m), std::end(blockXform->m), std::begin(legacyBlock.m));
        setFlagsNonOrtho(&legacyBlock);
    } else {
        unimat(&legacyBlock);
        legacyBlock.flags = kodb::flagbits::kElements;
    }
    block = flagmatToGemat(legacyBlock);
    std::copy(std::begin(clipXform.m), std::end(clipXform.m), std::begin(legacyClipSpace.m));
    setFlagsNonOrtho(&legacyClipSpace);
    clipSpace = flagmatToGemat(legacyClipSpace);
    invmat(&legacyInverseClipSpace, &legacyClipSpace);
    setFlagsNonOrtho(&legacyInverseClipSpace);
    clipSpaceInverse = flagmatToGemat(legacyInverseClipSpace);
}

// The result is written into the member, so calling this changes the object, and what the member
// held before is replaced.
flagmat* KoDbImpClipBoundaryDefinition::clipXformLegacy()
{
    return gematToFlagmat(&legacyClipSpace, clipSpace);
}

flagmat* KoDbImpClipBoundaryDefinition::inverseClipXformLegacy()
{
    KoGeMatrix3d inverse;
    // If the current clip transform cannot be inverted, the inverse stored by setTransforms()
    // stands in.
    if (clipSpace.inverse(inverse) != Tarn::eOk)
        inverse = clipSpaceInverse;
    return gematToFlagmat(&legacyInverseClipSpace, inverse);
}

flagmat* KoDbImpClipBoundaryDefinition::blockXformLegacy()
{
    return gematToFlagmat(&legacyBlock, block);
}

bool KoDbImpClipBoundaryDefinition::boundingRectangle(KoGePoint2d& maxCorner, KoGePoint2d& minCorner) const
{
    return extentsOfPoints(points, maxCorner.x, maxCorner.y, minCorner.x, minCorner.y);
}

bool KoDbImpClipBoundaryDefinition::getClipBox(KoGePoint3d& maxCorner, KoGePoint3d& minCorner) const
{
    KoGePoint2d high, low;
    if (!boundingRectangle(high, low))
        return false;
    // With a front clip at 5 and no back clip, z runs from -1e10 to 5. The corners are handed out
    // maximum first, as in boundingRectangle().
    maxCorner.set(high.x, high.y, frontOn ? front : kOpenDepth);
    minCorner.set(low.x, low.y, backOn ? back : -kOpenDepth);
    return true;
}

KoGePoint2d KoDbImpClipBoundaryDefinition::tolerance()
{
    return KoGePoint2d(kBoxMargin, kBoxMargin);
}

KoDbClipBoundaryDefinition::KoDbClipBoundaryDefinition() : mImp(std::make_unique<KoDbImpClipBoundaryDefinition>()) {}
KoDbClipBoundaryDefinition::~KoDbClipBoundaryDefinition() = default;
// A copy of the points that finds no memory comes out empty: the copy lets the shortage out rather than stand as a
// definition without its boundary, and an assignment leaves the definition as it was.
KoDbClipBoundaryDefinition::KoDbClipBoundaryDefinition(const KoDbClipBoundaryDefinition& other)
    : KoDbAbstractClipBoundaryDefinition(), mImp(std::make_unique<KoDbImpClipBoundaryDefinition>(*other.mImp))
{
    // Throwing here is enough to clean up: mImp is already built and is destroyed with the failed
    // construction.
    if (mImp->points.length() != other.mImp->points.length())
        throw std::bad_alloc();
}

KoDbClipBoundaryDefinition& KoDbClipBoundaryDefinition::operator=(const KoDbClipBoundaryDefinition& other)
{
    if (this == &other)
        return *this;
    // All that can run short of memory happens on this local copy, before anything of this
    // definition is touched.
    KoDbImpClipBoundaryDefinition copy(*other.mImp);
    if (copy.points.length() != other.mImp->points.length())
        throw std::bad_alloc();
    *mImp = std::move(copy);
    return *this;
}

// A refusal leaves no boundary and both clips off, while normal, origin and transforms keep their
// earlier values. Mode and the enabled state are not touched in any case. Front and back clips
// must therefore be set after this call, not before it.
Tarn::ErrorStatus KoDbClipBoundaryDefinition::set(const KoGePoint2dArray& points, const KoGeVector3d& normal,
                                                  const KoGePoint3d& origin, const KoGeMatrix3d& clipSpace,
                                                  const KoGeMatrix3d* inverseBlock)
{
    KoDbImpClipBoundaryDefinition& d = *mImp;
    d.points.setLogicalLength(0);
    d.frontOn = false;
    d.backOn = false;
    if (isDegenerate(points))
        return Tarn::eDegenerateGeometry;
    if (crossesItself(points))
        return Tarn::eInvalidInput;
    // The transform has to be invertible, because setTransforms() derives the inverse that carries
    // boundary points out of clip space.
    if (clipSpace.isSingular())
        return Tarn::eDegenerateGeometry;
    d.points = points;
    // A copy that finds no memory comes out empty: the definition has no boundary, as after the refusals above.
    if (d.points.length() != points.length())
        return Tarn::eOutOfMemory;
    d.normal = normal;
    d.origin = origin;
    // The flag words of these temporaries do not matter, since setTransforms() takes the elements
    // and works the flags out again.
    flagmat clip{}, block{};
    gematToFlagmat(&clip, clipSpace);
    if (inverseBlock)
        gematToFlagmat(&block, *inverseBlock);
    d.setTransforms(clip, inverseBlock ? &block : nullptr);
    return Tarn::eOk;
}

const KoGePoint2dArray& KoDbClipBoundaryDefinition::points() const
{
    return mImp->points;
}

KoGeVector3d KoDbClipBoundaryDefinition::normal() const
{
    return mImp->normal;
}

KoGePoint3d KoDbClipBoundaryDefinition::origin() const
{
    return mImp->origin;
}

KoGeMatrix3d KoDbClipBoundaryDefinition::clipSpaceTransform() const
{
    return mImp->clipSpace;
}

KoGeMatrix3d KoDbClipBoundaryDefinition::inverseBlockTransform() const
{
    return mImp->block;
}

// Two points are enough, as they stand for a rectangle. After a refused set() this is false.
bool KoDbClipBoundaryDefinition::hasBoundary() const
{
    return mImp->points.length() >= 2;
}

bool KoDbClipBoundaryDefinition::frontClipOn() const
{
    return mImp->frontOn;
}

bool KoDbClipBoundaryDefinition::backClipOn() const
{
    return mImp->backOn;
}

// The distance means something only while frontClipOn() is true; clearing the clip leaves the old
// number here.
double KoDbClipBoundaryDefinition::frontClipDistance() const
{
    return mImp->front;
}

double KoDbClipBoundaryDefinition::backClipDistance() const
{
    return mImp->back;
}

// The front must lie above the back by more than the tolerance: with the back at 2, a front of 2
// or 1 is refused and 5 is taken. To move clips from 0 and 5 up to 10 and 20, set the front first,
// or the back at 10 would be refused against the front at 5.
Tarn::ErrorStatus KoDbClipBoundaryDefinition::setFrontClip(double distance)
{
    KoDbImpClipBoundaryDefinition& d = *mImp;
    if (d.backOn && (std::fabs(distance - d.back) <= tolerance() || distance < d.back))
        return Tarn::eOutOfRange;
    d.front = distance;
    d.frontOn = true;
    return Tarn::eOk;
}

// The mirror of setFrontClip(): to move both clips down past their present range, set the back
// first. A refusal leaves the earlier distance and switch as they were.
Tarn::ErrorStatus KoDbClipBoundaryDefinition::setBackClip(double distance)
{
    KoDbImpClipBoundaryDefinition& d = *mImp;
    if (d.frontOn && (std::fabs(distance - d.front) <= tolerance() || distance > d.front))
        return Tarn::eOutOfRange;
    d.back = distance;
    d.backOn = true;
    return Tarn::eOk;
}

void KoDbClipBoundaryDefinition::clearFrontClip()
{
    mImp->frontOn = false;
}

void KoDbClipBoundaryDefinition::clearBackClip()
{
    mImp->backOn = false;
}

std::int32_t KoDbClipBoundaryDefinition::mode() const
{
    return mImp->mode;
}

void KoDbClipBoundaryDefinition::setMode(std::int32_t mode)
{
    mImp->mode = mode;
}

bool KoDbClipBoundaryDefinition::isEnabled() const
{
    return mImp->enabled;
}

void KoDbClipBoundaryDefinition::setEnabled(bool enabled)
{
    mImp->enabled = enabled;
}

namespace {

// The clip box widened by the tolerance on every side, so that what lies on the border stays inside.
bool widenedClipBox(const KoDbImpClipBoundaryDefinition& d, KoGePoint3d& low, KoGePoint3d& high)
{
    // getClipBox() takes the maximum first, the reverse of this function's own order. Only x and y
    // are widened below; z stays where the clips put it.
    if (!d.getClipBox(high, low))
        return false;
    const KoGePoint2d margin = KoDbImpClipBoundaryDefinition::tolerance();
    low.x -= margin.x;
    low.y -= margin.y;
    high.x += margin.x;
    high.y += margin.y;
    return true;
}

} // namespace

// Points are appended, so what the array already holds stays. They are placed on z = 0 of clip
// space and carried out by the inverse clip transform; the block transform is not applied, unlike
// in getExtents().
void KoDbClipBoundaryDefinition::getPolygonPoints(KoGePoint3dArray& points) const
{
    for (const KoGePoint2d& p : mImp->points)
        points.append(mImp->clipSpaceInverse * KoGePoint3d(p.x, p.y, 0.0));
}

void KoDbClipBoundaryDefinition::getRectanglePoints(KoGePoint3dArray& points) const
{
    KoGePoint2d high, low;
    if (!getClipBoundaryExtents(*this, high.x, high.y, low.x, low.y))
        return;
    // The corners run counterclockwise in clip space from the lowest one, and the first is not
    // repeated at the end.
    for (const KoGePoint2d& corner : {KoGePoint2d(low.x, low.y), KoGePoint2d(high.x, low.y),
                                      KoGePoint2d(high.x, high.y), KoGePoint2d(low.x, high.y)})
        points.append(mImp->clipSpaceInverse * KoGePoint3d(corner.x, corner.y, 0.0));
}

// All eight corners of the box are carried, so that a turned clip or reference loses no part of its volume.
bool KoDbClipBoundaryDefinition::getExtents(KoDbExtents& extents, const KoDbBlockReference* reference) const
{
    KoGePoint3d low, high;
    if (!widenedClipBox(*mImp, low, high))
        return false;
    // The product acts from right to left: out of clip space, then through the block transform,
    // and last through the reference's own transform when one is given.
    KoGeMatrix3d toBlock = mImp->block * mImp->clipSpaceInverse;
    if (reference)
        toBlock = reference->blockTransform() * toBlock;
    // A fresh box is filled, so the caller's extents are replaced, not enlarged. With a clip off,
    // the corners reach 1e10 along the clip's z, and the extents grow to match.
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
    if (!widenedClipBox(*mImp, low, high))
        return false;
    // Out of clip space first, then through the inverse block transform into the block.
    const KoGeMatrix3d toBlock = mImp->block * mImp->clipSpaceInverse;
    // For a rectangle from (0,0) to (4,2) the target is (2,1,0) and the camera (2,1,-1), both
    // still to be carried into the block. The field, about 4 by 2, stays in clip space units. The
    // depth of the box plays no part.
    const double cx = (low.x + high.x) / 2;
    const double cy = (low.y + high.y) / 2;
    to = toBlock * KoGePoint3d(cx, cy, 0.0);
    from = toBlock * KoGePoint3d(cx, cy, -1.0);
    up = toBlock * KoGeVector3d::kYAxis;
    field = KoGeVector2d(high.x - low.x, high.y - low.y);
    return true;
}

KoDbAbstractClipBoundaryDefinition* KoDbClipBoundaryDefinition::cloneTransforms() const
{
    auto* copy = new (std::nothrow) KoDbClipBoundaryDefinition;
    if (!copy)
        return nullptr;
    copy->mImp->legacyClipSpace = mImp->legacyClipSpace;
    copy->mImp->legacyInverseClipSpace = mImp->legacyInverseClipSpace;
    copy->mImp->legacyBlock = mImp->legacyBlock;
    return copy;
}

// The caller owns the new definition, which has no boundary until set() succeeds.
KoDbAbstractClipBoundaryDefinition* kodbAllocateClipBoundaryDefinition()
{
    return new (std::nothrow) KoDbClipBoundaryDefinition;
}

// The points are fetched through the abstract interface, so this serves any kind of definition,
// not just the library's own.
bool getClipBoundaryExtents(const KoDbAbstractClipBoundaryDefinition& definition, double& maxX, double& maxY,
                            double& minX, double& minY)
{
    return extentsOfPoints(definition.points(), maxX, maxY, minX, minY);
}

bool extentsOfPoints(const KoGePoint2dArray& points, double& maxX, double& maxY, double& minX, double& minY)
{
    const int count = points.length();
    if (count < 2)
        return false;
    // Starting both limits from a real point keeps the maximum at or above the minimum, so a value
    // that raises one cannot also lower the other, and the else branches lose nothing.
    maxX = minX = points[0].x;
    maxY = minY = points[0].y;
    for (int i = count - 1; i >= 1; --i) {
        const KoGePoint2d& p = points[i];
        if (p.x > maxX)
            maxX = p.x;
        else if (p.x < minX)
            minX = p.x;
        if (p.y > maxY)
            maxY = p.y;
        else if (p.y < minY)
            minY = p.y;
    }
    return true;
}

// The index names the segment's end point, so the first segment is 1; an index outside the
// boundary gives 0.0. Direction is lost: steps of (1,1) and (-1,-1) both give 1.
double clipBoundarySegmentSlope(const KoGePoint2dArray& points, std::int32_t index)
{
    constexpr double kNone = 1e-6;
    if (index < 1 || index >= points.length())
        return 0.0;
    const double dx = points[index].x - points[index - 1].x;
    const double dy = points[index].y - points[index - 1].y;
    // This comes before the division and keeps dx away from zero. It also catches a repeated
    // point, so 0.0 stands for no run in x, while a segment with no rise gives 1e10. Both are
    // marks for comparing segments.
    if (dx > -kNone && dx < kNone)
        return 0.0;
    if (dy > -kNone && dy < kNone)
        return 1e10;
    return dy / dx;
}

Tarn::ErrorStatus kodb::indexes::copyDefinition(const KoDbAbstractClipBoundaryDefinition& from,
                                                KoDbAbstractClipBoundaryDefinition& to, const KoGePoint2dArray* points,
                                                const KoGeMatrix3d* inverseBlock)
{
    // The transform is passed on explicitly even when the source was given none; in that case it
    // is the identity.
    const KoGeMatrix3d block = inverseBlock ? *inverseBlock : from.inverseBlockTransform();
    Tarn::ErrorStatus status =
        to.set(points ? *points : from.points(), from.normal(), from.origin(), from.clipSpaceTransform(), &block);
    // The clips follow set(), which switches them off. With the back off, the front has nothing to
    // be measured against, and the back is then checked against the new front.
    if (status == Tarn::eOk && from.frontClipOn())
        status = to.setFrontClip(from.frontClipDistance());
    if (status == Tarn::eOk && from.backClipOn())
        status = to.setBackClip(from.backClipDistance());
    // If a clip is refused, the target already has the new boundary and transforms but keeps its
    // own mode and enabled state.
    if (status != Tarn::eOk)
        return status;
    to.setEnabled(from.isEnabled());
    to.setMode(from.mode());
    return Tarn::eOk;
}
