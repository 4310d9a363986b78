/*
 * Keeps an axis-aligned box as two corners that grow to take in points, other boxes and shifts. An
 * empty box is one whose low corner lies above its high one, and isValid tells the two apart.
 * transformBy and the expandBy that takes a distance return at once on an empty box.
 */
#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/extents.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <algorithm>

namespace {
// An empty box runs from the far corner to the near one, so that the first point added becomes the box.
constexpr double kHuge = 1e20;
} // namespace

KoDbExtents::KoDbExtents() : mMin(kHuge, kHuge, kHuge), mMax(-kHuge, -kHuge, -kHuge) {}

KoDbExtents::KoDbExtents(const KoGePoint3d& minPoint, const KoGePoint3d& maxPoint) : KoDbExtents()
{
    // Corners out of order leave the box empty.
    (void)set(minPoint, maxPoint);
}

bool KoDbExtents::isValid() const
{
    return mMin.x <= mMax.x && mMin.y <= mMax.y && mMin.z <= mMax.z;
}

// The stored value comes first in each comparison, so a NaN coordinate leaves its axis as it was.
void KoDbExtents::addPoint(const KoGePoint3d& point)
{
    mMin.set(std::min(mMin.x, point.x), std::min(mMin.y, point.y), std::min(mMin.z, point.z));
    mMax.set(std::max(mMax.x, point.x), std::max(mMax.y, point.y), std::max(mMax.z, point.z));
}

void KoDbExtents::addExt(const KoDbExtents& other)
{
    // The corners of an empty box are real numbers near 1e20 and would stretch this box over
    // everything.
    if (!other.isValid())
        return;
    addPoint(other.mMin);
    addPoint(other.mMax);
}

void KoDbExtents::transformBy(const KoGeMatrix3d& transform)
{
    if (!isValid())
        return;
    const KoGePoint3d low = mMin;
    const KoGePoint3d high = mMax;
    *this = KoDbExtents();
    // Each bit of the counter picks low or high on one axis: corner 5 (binary 101) is high x, low
    // y, high z. All eight are needed, as a rotation can make any of them the new extreme.
    for (int corner = 0; corner < 8; ++corner) {
        KoGePoint3d point((corner & 1) ? high.x : low.x, (corner & 2) ? high.y : low.y, (corner & 4) ? high.z : low.z);
        addPoint(point.transformBy(transform));
    }
}

void KoDbExtents::expandBy(double distance)
{
    if (!isValid())
        return;
    mMin.set(mMin.x - distance, mMin.y - distance, mMin.z - distance);
    mMax.set(mMax.x + distance, mMax.y + distance, mMax.z + distance);
    // A negative distance can turn the box inside out: 0 to 4 shrunk by 3 gives 3 to 1. It then
    // becomes the standard empty box, so that later points start afresh.
    if (!isValid())
        *this = KoDbExtents();
}

Tarn::ErrorStatus KoDbExtents::set(const KoGePoint3d& minPoint, const KoGePoint3d& maxPoint)
{
    // Equal corners pass, so a single point or a flat box is valid. A refusal leaves the box
    // unchanged.
    if (maxPoint.x < minPoint.x || maxPoint.y < minPoint.y || maxPoint.z < minPoint.z)
        return Tarn::eInvalidInput;
    mMin = minPoint;
    mMax = maxPoint;
    return Tarn::eOk;
}

void KoDbExtents::expandBy(const KoGeVector3d& shift)
{
    // Both shifted corners are worked out before addPoint moves mMin and mMax. The box covers its
    // old and new places: 0 to 2 shifted by 3 gives 0 to 5.
    const KoGePoint3d low = mMin + shift;
    const KoGePoint3d high = mMax + shift;
    addPoint(low);
    addPoint(high);
}
