#pragma once

#include <kodb/entities/curves/curve.h>
#include <kodb/geometry/linear/point3d.h>

#include "database/entities/entity_imp.h"
#include "entities/curves/lines/linear_intersection.h"

class KoDbZtxFiler;

/// The fields of a ray or a construction line: a base point and a unit direction. One body serves both classes;
/// where they differ the kind decides.
class KoDbImpLinearCurve : public KoDbImpEntity
{
public:
    enum Kind {
        kRay,
        kXline,
    };

    KoDbImpLinearCurve(KoDbCurve* curve, Kind kind) : KoDbImpEntity(curve), kind(kind) {}

    const Kind kind;
    KoGePoint3d base;
    KoGeVector3d direction = KoGeVector3d::kZAxis;

    KoDbCurve* curve() const { return static_cast<KoDbCurve*>(publicEntity()); }
    bool isRay() const { return kind == kRay; }
    /// The curve as an operand of the straight intersections; extended, the unbounded line.
    kodb::LinearOperand operand(bool extended) const;

    // The operations of both classes, which their public classes forward to.

    Tarn::ErrorStatus paramAtPoint(const KoGePoint3d& point, double& param) const;
    /// The foot of the perpendicular; bounded at the base point for a ray unless unbounded. False for a zero
    /// direction.
    bool foot(const KoGePoint3d& point, bool unbounded, KoGePoint3d& result) const;
    Tarn::ErrorStatus closestAlong(const KoGePoint3d& point, const KoGeVector3d& view, bool extend,
                                   KoGePoint3d& result) const;
    Tarn::ErrorStatus projected(const KoGePlane& plane, const KoGeVector3d& along, bool orthogonal,
                                KoDbCurve*& result) const;
    Tarn::ErrorStatus offset(const KoGeVector3d& side, double distance, KoDbVoidPtrArray& curves) const;
    Tarn::ErrorStatus split(const KoGePoint3dArray& points, KoDbVoidPtrArray& curves) const;
    Tarn::ErrorStatus intersect(const KoDbEntity* other, KoDb::Intersect type, const KoGePlane* plane,
                                KoGePoint3dArray& points, std::int64_t thisMarker, std::int64_t otherMarker) const;
    /// One tenth of the current viewport's size: the reach of the direction grips; 0 when the host has none.
    static double gripReach();
    /// Appends the grips: eOutOfMemory, with the list as it came, when one finds no room.
    Tarn::ErrorStatus gripPoints(KoGePoint3dArray& points) const;
    Tarn::ErrorStatus moveGrips(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset);
    Tarn::ErrorStatus snaps(std::int32_t mode, const KoGePoint3d& pick, const KoGePoint3d& last,
                            const KoGeMatrix3d& view, KoGePoint3dArray& points) const;
    Tarn::ErrorStatus transform(const KoGeMatrix3d& transform);
    Tarn::ErrorStatus transformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const;
    void list() const;

    Tarn::ErrorStatus zsfOut(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus zsfIn(KoDbZsfFiler* filer);
    Tarn::ErrorStatus ztxOut(KoDbZtxFiler* filer) const;
    Tarn::ErrorStatus ztxIn(KoDbZtxFiler* filer);
};

class KoDbImpRay : public KoDbImpLinearCurve
{
public:
    explicit KoDbImpRay(KoDbCurve* ray) : KoDbImpLinearCurve(ray, kRay) {}
};

class KoDbImpXline : public KoDbImpLinearCurve
{
public:
    explicit KoDbImpXline(KoDbCurve* xline) : KoDbImpLinearCurve(xline, kXline) {}
};

namespace kodb {

/// A ray's geometry in a binary filer: base point, then direction.
Tarn::ErrorStatus writeRayGeometry(const KoDbCurve* ray, KoDbZsfFiler* filer);
/// Reads it back into a ray; the filer's status, the ray unchanged, when a read fails.
Tarn::ErrorStatus readRayGeometry(KoDbCurve* ray, KoDbZsfFiler* filer);

} // namespace kodb
