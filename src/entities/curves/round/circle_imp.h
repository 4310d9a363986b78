#pragma once

#include <kodb/database/entities/grip_data.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/linear/point3d.h>

#include "database/entities/entity_imp.h"
#include "entities/curves/curve/simple_entity_values.h"

#include <memory>
#include <vector>

/// Defines the accessors that a circle and an arc keep alike: the centre in the world, the radius (a radius that is
/// not positive is refused), the normal (a near-zero vector is refused; the centre stays where it is in the world), the
/// plane through the centre and the entity coordinate system. IMP is the class's accessor of its implementation.
#define KODB_ROUND_ACCESSORS(CLASS, IMP)                                                  \
    KoGePoint3d CLASS::center() const                                                     \
    {                                                                                     \
        return IMP()->worldCenter();                                                      \
    }                                                                                     \
    Tarn::ErrorStatus CLASS::setCenter(const KoGePoint3d& center)                         \
    {                                                                                     \
        assertWriteEnabled();                                                             \
        IMP()->setWorldCenter(center);                                                    \
        return Tarn::eOk;                                                                 \
    }                                                                                     \
    double CLASS::radius() const                                                          \
    {                                                                                     \
        return IMP()->radius;                                                             \
    }                                                                                     \
    Tarn::ErrorStatus CLASS::setRadius(double radius)                                     \
    {                                                                                     \
        if (!(radius > 0.0))                                                              \
            return Tarn::eDegenerateGeometry;                                             \
        assertWriteEnabled();                                                             \
        IMP()->radius = radius;                                                           \
        return Tarn::eOk;                                                                 \
    }                                                                                     \
    KoGeVector3d CLASS::normal() const                                                    \
    {                                                                                     \
        return IMP()->normalVector();                                                     \
    }                                                                                     \
    Tarn::ErrorStatus CLASS::setNormal(const KoGeVector3d& normal)                        \
    {                                                                                     \
        if (normal.lengthSqrd() < 1e-10)                                                  \
            return Tarn::eDegenerateGeometry;                                             \
        assertWriteEnabled();                                                             \
        IMP()->setNormalKeepingCenter(normal.normal());                                   \
        return Tarn::eOk;                                                                 \
    }                                                                                     \
    Tarn::ErrorStatus CLASS::getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const \
    {                                                                                     \
        planarity = KoDb::kPlanar;                                                        \
        plane = KoGePlane(center(), normal());                                            \
        return Tarn::eOk;                                                                 \
    }                                                                                     \
    void CLASS::getEcs(KoGeMatrix3d& ecs) const                                           \
    {                                                                                     \
        kodbE2WMatrix(normal(), ecs);                                                     \
    }

class KoDbCurve;
class KoDbCircle;
class KoDbExtents;
class KoGeMatrix3d;

/// What a circle attaches to each grip it hands out: which grip it is (4 the center, 0 to 3 the quadrants at
/// +a, -a, +b, -b), and after a move the grip's offset from the center and the radius before it.
class KoGripCircleAppData : public KoGripAppData
{
public:
    explicit KoGripCircleAppData(std::int32_t index) : KoGripAppData(index) {}

    KoGeVector3d offset;
    double previousRadius = 0.0;
};
class KoDbDatabase;
class KoDbZtxFiler;
struct erstruc;

/// The fields of a circle, and of the arc that builds on it: the center in the coordinate system of the normal and
/// the radius. Thickness and normal live in the entity's optional slots.
///
/// The setters here store without write enabling; the public classes write-enable first.
class KoDbImpCircle : public KoDbImpEntity
{
public:
    /// The circle's fields as a reader gathers them before anything is stored.
    struct Fields
    {
        KoGePoint3d center;
        double radius = 0.0;
        double thickness = 0.0;
        bool plusZ = false; // the compact form's reset of the normal
        KoGeVector3d normal = KoGeVector3d::kZAxis;
    };

    explicit KoDbImpCircle(KoDbCurve* curve);

    KoGePoint3d ecsCenter;
    double radius = 0.0;
    /// The application data of the grips handed out, kept until the grip framework is done with them.
    mutable std::vector<std::unique_ptr<KoGripAppData>> gripAppDataList;

    KoGeVector3d normalVector() const { return kodb::storedNormal(*this); }
    KoGeVector3d thicknessVector() const { return normalVector() * thickness(); }
    KoGePoint3d worldCenter() const;

    /// Makes the dimensions of a quadrant grip follow after that one grip moved; defined with the dimensions.
    virtual void updateGripDimensions(const KoArray<void*>& appData);
    /// Stores a world point as the center in the coordinate system of the current normal.
    void setWorldCenter(const KoGePoint3d& center);
    /// A negative radius is ignored.
    void storeRadius(double value)
    {
        if (value >= 0.0)
            radius = value;
    }
    /// Stores the normal and keeps the world center where it was.
    void setNormalKeepingCenter(const KoGeVector3d& normal);

    /// The circle as the geometry library's full circle: parameter 0 along the normal's arbitrary X axis.
    KoGeCircArc3d workingCircle() const;
    /// The extents of the entity's curve (its working circle or arc), grown by its copy raised by the thickness.
    Tarn::ErrorStatus extentsOf(KoGeCircArc3d curve, KoDbExtents& extents) const;
    /// Scales the radius and the thickness as the transform scales them.
    void scaleSizes(const KoGeMatrix3d& transform);

    /// The working circle (an arc's working arc) as a new curve of the geometry library, which the caller owns.
    virtual Tarn::ErrorStatus getGeCurve(KoGeCurve3d*& curve) const;
    /// 3 for a circle itself, 26 for an object of a class derived from it (the arc has its own).
    virtual std::int16_t tcode() const;

    // The fields of the circle, filed after the entity's; the arc files its own after these.
    // The readers store nothing; storeFields takes what they read.
    Tarn::ErrorStatus zsfOutCircle(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus zsfInCircle(KoDbZsfFiler* filer, Fields& read) const;
    Tarn::ErrorStatus ztxOutCircle(KoDbZtxFiler* filer) const;
    Tarn::ErrorStatus ztxInCircle(KoDbZtxFiler* filer, Fields& read) const;
    void storeFields(const Fields& read);
    void fillLegacyCircle(erstruc& record) const;
    void setFromLegacyCircle(const erstruc& record);
};

namespace kodb {

/// The parameter brought into 0 to 2π by whole turns (2π itself stays); non-finite values are refused.
bool wrapCircleParam(double& param);
/// The point of the circle closest to the given one, and its diametrical opposite; false, with the list as it came,
/// when the list cannot take both.
bool appendPerpendicularPoints(const KoGeCircArc3d& circle, const KoGePoint3d& from, KoGePoint3dArray& points);
/// The quadrant axes of a circle of the normal, each of the radius's length: along the line where the plane meets
/// the current user system's XY plane when the two are not parallel, else the axes of the normal's own system.
void ucsAlignedPlaneAxes(const KoDbDatabase* database, const KoGeVector3d& normal, double radius, KoGeVector3d& a,
                         KoGeVector3d& b);
/// The two callbacks that show the radius dimensions of a circle's quadrant grip while it is hovered and while it
/// is dragged; they are built with the dimensions.
void circleHoverGripDimensions(KoDbGripData* grip, const KoDbObjectId& circleId, double viewUnitSize,
                               KoArray<void*>& dimensionData);
void circleHotGripDimensions(KoDbGripData* grip, const KoDbObjectId& circleId, double viewUnitSize,
                             KoArray<void*>& dimensionData);
/// The two tangent points from a point in the circle's plane (none from inside), in the order of θ + α, θ − α; false,
/// with the list as it came, when the list cannot take both.
bool appendTangentPoints(const KoGePoint3d& ecsCenter, double radius, const KoGeVector3d& normal,
                         const KoGePoint3d& from, KoGePoint3dArray& points);

} // namespace kodb
