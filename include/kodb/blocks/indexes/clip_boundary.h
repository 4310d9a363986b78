#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/platform/export.h>

#include <memory>

class KoDbBlockReference;
class KoDbExtents;

/// The geometry of one clip: a closed boundary of 2D points in clip space (two points are the opposite corners
/// of a rectangle, more a polygon), the plane it lies in, optional front and back clip distances along z of clip
/// space, the transform from the coordinates in which the clip was drawn into clip space, and the inverse of the
/// block transform of the reference at that time, which carries the clip into the block's coordinates.
class KODB_API KoDbClipBoundaryDefinition
{
public:
    /// Empty: zero normal and origin, no points, identity transforms, both clips off.
    KoDbClipBoundaryDefinition();
    ~KoDbClipBoundaryDefinition();
    KoDbClipBoundaryDefinition(const KoDbClipBoundaryDefinition& other);
    KoDbClipBoundaryDefinition& operator=(const KoDbClipBoundaryDefinition& other);

    /// Takes the boundary and both transforms and switches both clips off. eDegenerateGeometry for fewer than two
    /// points, a rectangle without width or height, or points on one line; eInvalidInput for a polygon that
    /// crosses itself. A refused boundary leaves the definition empty of points.
    Tarn::ErrorStatus set(const KoGePoint2dArray& points, const KoGeVector3d& normal, const KoGePoint3d& origin,
                          const KoGeMatrix3d& clipSpace, const KoGeMatrix3d* inverseBlock);

    const KoGePoint2dArray& points() const { return mPoints; }
    KoGeVector3d normal() const { return mNormal; }
    KoGePoint3d origin() const { return mOrigin; }
    const KoGeMatrix3d& clipSpaceTransform() const { return mClipSpace; }
    const KoGeMatrix3d& inverseBlockTransform() const { return mInverseBlock; }
    /// At least two points.
    bool hasBoundary() const { return mPoints.length() >= 2; }

    bool frontClipOn() const { return mFrontOn; }
    bool backClipOn() const { return mBackOn; }
    double frontClipDistance() const { return mFront; }
    double backClipDistance() const { return mBack; }
    /// eOutOfRange, changing nothing, when the back clip is on and the distance is not above it.
    Tarn::ErrorStatus setFrontClip(double distance);
    /// eOutOfRange, changing nothing, when the front clip is on and the distance is not below it.
    Tarn::ErrorStatus setBackClip(double distance);
    void clearFrontClip() { mFrontOn = false; }
    void clearBackClip() { mBackOn = false; }

    std::int32_t mode() const { return mMode; }
    void setMode(std::int32_t mode) { mMode = mode; }
    bool isEnabled() const { return mEnabled; }
    void setEnabled(bool enabled) { mEnabled = enabled; }

    /// The boundary's points in the coordinates in which the clip was drawn, appended.
    void getPolygonPoints(KoGePoint3dArray& points) const;
    /// The four corners of the boundary's bounding rectangle, from the minimum corner counter-clockwise.
    void getRectanglePoints(KoGePoint3dArray& points) const;
    /// The clip volume in the block's coordinates, or through a reference's block transform in its space. The
    /// box holds all eight corners. False, leaving the extents, without a boundary.
    bool getExtents(KoDbExtents& extents, const KoDbBlockReference* reference = nullptr) const;
    /// A view along the clip's normal at the boundary's rectangle, in the block's coordinates: the eye one unit
    /// behind the target, the up direction, and the rectangle's width and height.
    bool getViewVolume(KoGePoint3d& from, KoGePoint3d& to, KoGeVector3d& up, KoGeVector2d& field) const;
    /// A new, empty definition that carries only this one's transforms.
    std::unique_ptr<KoDbClipBoundaryDefinition> cloneTransforms() const;
    /// Replaces the inverse block transform, which places the clip in a block.
    void setInverseBlockTransform(const KoGeMatrix3d& inverseBlock) { mInverseBlock = inverseBlock; }

private:
    bool clipBox(KoGePoint3d& low, KoGePoint3d& high) const;

    KoGeVector3d mNormal;
    KoGePoint3d mOrigin;
    KoGePoint2dArray mPoints;
    KoGeMatrix3d mClipSpace;
    KoGeMatrix3d mClipSpaceInverse;
    KoGeMatrix3d mInverseBlock;
    bool mFrontOn = false;
    bool mBackOn = false;
    double mFront = 0.0;
    double mBack = 0.0;
    std::int32_t mMode = 0;
    bool mEnabled = true;
};

/// A new, empty definition that the caller owns.
KODB_API std::unique_ptr<KoDbClipBoundaryDefinition> kodbAllocateClipBoundaryDefinition();
