#pragma once

#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/graphics/interface/geometry.h>

#include <cstdint>
#include <memory>
#include <vector>

class KoDbEntity;

// What both explodes need of the geometry: circles and arcs through three points, the plane of a run of points,
// angles in the plane of a normal, and the stack of model transforms that a draw pushes and pops.

namespace kodb::explode {

struct ThreePointCircle
{
    KoGePoint3d center;
    KoGeVector3d normal;
    double radius = 0.0;
    /// For an arc: the angle of the first point about the centre, in the plane of the normal, and the angle
    /// swept from it counter-clockwise to the third point.
    double startAngle = 0.0;
    double sweep = 0.0;
};

/// The circle through three points, turning from the first through the second to the third about its normal.
/// False when the points coincide or lie on one line.
bool circleFromThreePoints(const KoGePoint3d& first, const KoGePoint3d& second, const KoGePoint3d& third,
                           ThreePointCircle& circle);

/// Whether a run of points lies in one plane, and the unit normal of that plane. Repeated points are dropped;
/// fewer than three points, or none of their triples that spans a plane, is not planar.
bool isPlanarPointRun(const KoGePoint3d* points, std::uint32_t count, KoGeVector3d& normal);

/// The angle of a vector about a normal, measured in the plane of the normal from its own x axis, in [0, 2π).
double angleInPlane(const KoGeVector3d& vector, const KoGeVector3d& normal);

/// The unit normal of the first three consecutive points that span a plane; (0, 0, 1) when none does.
KoGeVector3d loopNormal(const KoGePoint3d* points, const std::int32_t* indices, std::uint32_t count);

/// The model transforms of one draw: the current one, whether it is the identity, and the saved ones below it.
class TransformStack
{
public:
    const KoGeMatrix3d& current() const { return mCurrent; }
    bool isIdentity() const { return mIdentity; }
    void set(const KoGeMatrix3d& transform);
    /// Saves the current transform and multiplies the given one onto it from the right.
    void push(const KoGeMatrix3d& transform);
    /// Pushes the coordinate system at the origin whose axes are the normal's perpendicular vector, the normal
    /// crossed with it and the normal itself.
    void pushNormal(const KoGeVector3d& normal);
    /// Saves the current transform unchanged, for a pop to come.
    void pushCopy();
    /// Restores the last saved transform; false when none is saved.
    bool pop();
    void clear();
    /// Moves an entity made in the model's coordinates by the current transform; false when it refuses the move.
    bool place(KoDbEntity& entity) const;

private:
    KoGeMatrix3d mCurrent;
    bool mIdentity = true;
    std::vector<KoGeMatrix3d> mSaved;
};

/// A world geometry whose model transforms are a transform stack, as both explodes' geometries are; what a pop
/// answers is each one's own.
template <class Geometry>
class StackedWorldGeometry : public Geometry
{
public:
    void getModelToWorldTransform(KoGeMatrix3d& transform) const override { transform = mTransforms.current(); }
    void getWorldToModelTransform(KoGeMatrix3d& transform) const override
    {
        transform = mTransforms.current().inverse();
    }
    bool pushModelTransform(const KoGeVector3d& normal) override
    {
        mTransforms.pushNormal(normal);
        return false;
    }
    bool pushModelTransform(const KoGeMatrix3d& transform) override
    {
        mTransforms.push(transform);
        return false;
    }

protected:
    mutable TransformStack mTransforms;
};

} // namespace kodb::explode
