#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/platform/export.h>

class KoDbBlockTableRecord;
class KoDbEntity;
class KoGeMatrix3d;
class KoGeVector3d;

/// An axis-aligned box in world coordinates. A new box is empty (its minimum above its maximum), and grows by the
/// points and boxes added to it.
class KODB_API KoDbExtents
{
public:
    /// The empty box: from (1e20, 1e20, 1e20) down to (-1e20, -1e20, -1e20).
    KoDbExtents();
    /// The box from min to max; the empty box unless max is at least min on every axis.
    KoDbExtents(const KoGePoint3d& minPoint, const KoGePoint3d& maxPoint);

    KoGePoint3d minPoint() const { return mMin; }
    KoGePoint3d maxPoint() const { return mMax; }
    /// Whether some point was added: the minimum lies at or below the maximum on every axis.
    bool isValid() const;

    /// Makes the box exactly min to max; eInvalidInput, changing nothing, unless max is at least min on every
    /// axis.
    Tarn::ErrorStatus set(const KoGePoint3d& minPoint, const KoGePoint3d& maxPoint);

    void addPoint(const KoGePoint3d& point);
    /// An empty box adds nothing.
    void addExt(const KoDbExtents& other);
    /// The box of the eight corners of this box transformed.
    void transformBy(const KoGeMatrix3d& transform);
    /// Moves every side outward by the distance (inward when negative); an empty box stays empty.
    void expandBy(double distance);
    /// Adds the two corners moved by the vector, so that the box reaches as far as its shifted copy.
    void expandBy(const KoGeVector3d& shift);
    /// Adds the extents of the block's entities, in the block's own coordinates; the status of
    /// kodbiAddBlockExtents with nothing left out.
    Tarn::ErrorStatus addBlockExt(KoDbBlockTableRecord* block);

private:
    KoGePoint3d mMin;
    KoGePoint3d mMax;
};

/// The extents of an entity from the pieces it explodes into, carried through the transform: a block reference
/// among them adds the extents of its own pieces through its coordinate system, any other piece its own extents
/// (pieces without extents are passed over). eInvalidExtents, leaving the box, when the entity does not explode,
/// when no piece added a box, or when a block reference among them failed.
KODB_API Tarn::ErrorStatus kodbGetExtentsByExplode(const KoDbEntity& entity, const KoGeMatrix3d& transform,
                                                   KoDbExtents& extents);
