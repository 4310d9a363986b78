#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/graphics/interface/drawable.h>
#include <kodb/platform/export.h>

#include <memory>

class KoDbBlockReference;
class KoDbExtents;
class KoDbImpClipBoundaryDefinition;

/// The geometry of one clip: a closed boundary of 2D points in clip space (two points are the opposite corners
/// of a rectangle, more a polygon), the plane it lies in, optional front and back clip distances along z of clip
/// space, the transform from the coordinates in which the clip was drawn into clip space, and the inverse of the
/// block transform of the reference at that time, which carries the clip into the block's coordinates.
///
/// The library's own is `KoDbClipBoundaryDefinition`; a host with a graphics system may give its own rectangular
/// and polygonal ones (KoDbHostApplicationServices::newClipBoundaryRectangular and newClipBoundaryPolygonal),
/// which it may also draw. Whoever asked for a definition owns it.
class KODB_API KoDbAbstractClipBoundaryDefinition : public KoGiDrawable
{
    KORX_DECLARE_MEMBERS(KoDbAbstractClipBoundaryDefinition);

public:
    ~KoDbAbstractClipBoundaryDefinition() override;

    /// A state word whose meaning is its callers'.
    virtual void setMode(std::int32_t mode) = 0;
    virtual std::int32_t mode() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    virtual KoGeVector3d normal() const = 0;
    virtual KoGePoint3d origin() const = 0;
    virtual KoGeMatrix3d inverseBlockTransform() const = 0;
    virtual KoGeMatrix3d clipSpaceTransform() const = 0;
    /// The clip volume in the block's coordinates, or through a reference's block transform in its space. The
    /// box holds all eight corners. False, leaving the extents, without a boundary.
    virtual bool getExtents(KoDbExtents& extents, const KoDbBlockReference* reference = nullptr) const = 0;
    /// A view along the clip's normal at the boundary's rectangle, in the block's coordinates: the eye one unit
    /// behind the target, the up direction, and the rectangle's width and height.
    virtual bool getViewVolume(KoGePoint3d& from, KoGePoint3d& to, KoGeVector3d& up, KoGeVector2d& field) const = 0;
    /// Takes the boundary and both transforms and switches both clips off. eDegenerateGeometry for fewer than two
    /// points, a rectangle without width or height, or points on one line; eInvalidInput for a polygon that
    /// crosses itself; eOutOfMemory when there is no memory for the points. A refused boundary leaves the
    /// definition empty of points.
    virtual Tarn::ErrorStatus set(const KoGePoint2dArray& points, const KoGeVector3d& normal, const KoGePoint3d& origin,
                                  const KoGeMatrix3d& clipSpace, const KoGeMatrix3d* inverseBlock) = 0;
    virtual const KoGePoint2dArray& points() const = 0;
    /// The boundary's points in the coordinates in which the clip was drawn, appended.
    virtual void getPolygonPoints(KoGePoint3dArray& points) const = 0;
    /// The four corners of the boundary's bounding rectangle, from the minimum corner counter-clockwise.
    virtual void getRectanglePoints(KoGePoint3dArray& points) const = 0;
    virtual bool frontClipOn() const = 0;
    virtual bool backClipOn() const = 0;
    virtual double frontClipDistance() const = 0;
    virtual double backClipDistance() const = 0;
    /// eOutOfRange, changing nothing, when the back clip is on and the distance is not above it.
    virtual Tarn::ErrorStatus setFrontClip(double distance) = 0;
    /// eOutOfRange, changing nothing, when the front clip is on and the distance is not below it.
    virtual Tarn::ErrorStatus setBackClip(double distance) = 0;
    virtual void clearFrontClip() = 0;
    virtual void clearBackClip() = 0;
    /// A new, empty definition that carries only this one's transforms; the caller owns it.
    virtual KoDbAbstractClipBoundaryDefinition* cloneTransforms() const = 0;
    /// At least two points.
    virtual bool hasBoundary() const = 0;

protected:
    KoDbAbstractClipBoundaryDefinition() = default;
};

/// The library's clip boundary definition. It does not draw.
class KODB_API KoDbClipBoundaryDefinition : public KoDbAbstractClipBoundaryDefinition
{
    KORX_DECLARE_MEMBERS(KoDbClipBoundaryDefinition);

public:
    /// Empty: zero normal and origin, no points, identity transforms, both clips off.
    KoDbClipBoundaryDefinition();
    ~KoDbClipBoundaryDefinition() override;
    KoDbClipBoundaryDefinition(const KoDbClipBoundaryDefinition& other);
    KoDbClipBoundaryDefinition& operator=(const KoDbClipBoundaryDefinition& other);

    Tarn::ErrorStatus set(const KoGePoint2dArray& points, const KoGeVector3d& normal, const KoGePoint3d& origin,
                          const KoGeMatrix3d& clipSpace, const KoGeMatrix3d* inverseBlock) override;

    const KoGePoint2dArray& points() const override;
    KoGeVector3d normal() const override;
    KoGePoint3d origin() const override;
    KoGeMatrix3d clipSpaceTransform() const override;
    KoGeMatrix3d inverseBlockTransform() const override;
    bool hasBoundary() const override;

    bool frontClipOn() const override;
    bool backClipOn() const override;
    double frontClipDistance() const override;
    double backClipDistance() const override;
    Tarn::ErrorStatus setFrontClip(double distance) override;
    Tarn::ErrorStatus setBackClip(double distance) override;
    void clearFrontClip() override;
    void clearBackClip() override;

    std::int32_t mode() const override;
    void setMode(std::int32_t mode) override;
    bool isEnabled() const override;
    void setEnabled(bool enabled) override;

    void getPolygonPoints(KoGePoint3dArray& points) const override;
    void getRectanglePoints(KoGePoint3dArray& points) const override;
    bool getExtents(KoDbExtents& extents, const KoDbBlockReference* reference = nullptr) const override;
    bool getViewVolume(KoGePoint3d& from, KoGePoint3d& to, KoGeVector3d& up, KoGeVector2d& field) const override;
    /// Only the three transforms in their legacy form travel; the points, the plane, the clips and the 4-by-4
    /// forms stay those of an empty definition.
    KoDbAbstractClipBoundaryDefinition* cloneTransforms() const override;

    KoDbImpClipBoundaryDefinition* imp() const { return mImp.get(); }

private:
    std::unique_ptr<KoDbImpClipBoundaryDefinition> mImp;
};

/// A new, empty definition of the library's that the caller owns; null when memory runs out.
KODB_API KoDbAbstractClipBoundaryDefinition* kodbAllocateClipBoundaryDefinition();

/// The bounds of a boundary's points: false, writing nothing, for fewer than two points.
KODB_API bool getClipBoundaryExtents(const KoDbAbstractClipBoundaryDefinition& definition, double& maxX, double& maxY,
                                     double& minX, double& minY);
/// The slope of the segment that ends at point `index` (at least 1) of a boundary: dy / dx, 0.0 for a vertical
/// segment and 1e10 for a horizontal one (a difference below 1e-6 counts as none).
KODB_API double clipBoundarySegmentSlope(const KoGePoint2dArray& points, std::int32_t index);
