/*
 * Boxes an xline or a ray by its point at parameter 0 and the point one unit along its direction,
 * whatever the length of the derivative. Other entities and failed curve calls answer false and
 * leave the box as it was.
 */
#include <kodb/database/entities/extents.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include "blocks/records/block_table/curve_facts.h"

bool kodb::constructionLineBox(const KoDbEntity& entity, KoDbExtents& box)
{
    const KoDbCurve* curve = KoDbXline::cast(&entity);
    if (!curve)
        curve = KoDbRay::cast(&entity);
    KoGePoint3d base;
    KoGeVector3d direction;
    if (!curve || curve->getPointAtParam(0.0, base) != Tarn::eOk || curve->getFirstDeriv(0.0, direction) != Tarn::eOk)
        return false;
    box = KoDbExtents();
    box.addPoint(base);
    box.addPoint(base + (direction.isZeroLength() ? direction : direction.normal()));
    return true;
}
