#pragma once

#include <kodb/geometry/linear/point3d.h>
#include <kodb/platform/export.h>

class KoGeMatrix3d;

/// An axis-aligned box in world coordinates. A new box is empty (its minimum above its maximum), and grows by the
/// points and boxes added to it.
class KODB_API KoDbExtents
{
public:
    KoDbExtents();
    KoDbExtents(const KoGePoint3d& minPoint, const KoGePoint3d& maxPoint);

    KoGePoint3d minPoint() const { return mMin; }
    KoGePoint3d maxPoint() const { return mMax; }
    /// Whether some point was added: the minimum lies at or below the maximum on every axis.
    bool isValid() const;

    void addPoint(const KoGePoint3d& point);
    /// An empty box adds nothing.
    void addExt(const KoDbExtents& other);
    /// The box of the eight corners of this box transformed.
    void transformBy(const KoGeMatrix3d& transform);
    /// Moves every side outward by the distance (inward when negative); an empty box stays empty.
    void expandBy(double distance);

private:
    KoGePoint3d mMin;
    KoGePoint3d mMax;
};
