#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point3d.h>

class KoDbEntity;
class KoDbPoint;
class KoDbZsfFiler;

namespace kodb {

/// The elliptical definition of a circle or an arc: center, normal, major axis (the normal's arbitrary X axis
/// times the radius), ratio 1, and the angles and parameters, the ends raised by whole turns to lie past the
/// starts (equal angles describe a full turn). eInvalidInput, writing nothing, for another entity or for angles
/// that are not finite.
struct EllipseData
{
    KoGePoint3d center;
    KoGeVector3d normal;
    KoGeVector3d majorAxis;
    double radiusRatio = 1.0;
    double startAngle = 0.0;
    double endAngle = 0.0;
    double startParam = 0.0;
    double endParam = 0.0;
};
Tarn::ErrorStatus getEntityEllipseData(const KoDbEntity* entity, EllipseData& data);

/// The compact geometry records that surfaces keep of their defining curves: the circle's center (world), radius
/// and normal; the arc's circle record, then its start and end angles. The filer's status.
Tarn::ErrorStatus writeCircleGeometry(const KoDbEntity* circle, KoDbZsfFiler* filer);
Tarn::ErrorStatus writeArcGeometry(const KoDbEntity* arc, KoDbZsfFiler* filer);
/// The point's record: position, thickness, normal and the rotation of its coordinate system.
Tarn::ErrorStatus writePointGeometry(const KoDbEntity* point, KoDbZsfFiler* filer);
/// Reads an arc record into an arc; the filer's status, the arc unchanged, when a read fails.
Tarn::ErrorStatus readArcGeometry(KoDbEntity* arc, KoDbZsfFiler* filer);
/// Read a circle's and a point's records back; the filer's status, the entity unchanged, when a read fails.
Tarn::ErrorStatus readCircleGeometry(KoDbEntity* circle, KoDbZsfFiler* filer);
Tarn::ErrorStatus readPointFields(KoDbPoint* point, KoDbZsfFiler* filer);

} // namespace kodb
