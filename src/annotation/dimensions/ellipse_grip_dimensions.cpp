// The dimensions that an ellipse shows at a quadrant grip: the radius of the grip's axis while the grip is hovered;
// while it is dragged, that radius, which follows the grip and takes a typed value, and the radius of the other axis.
//
// Quadrant grip k (1 and 2 on the major axis, 3 and 4 on the minor one) numbers its own radius k and the other
// axis's radius k + 4.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/dynamic_dimension.h>
#include <kodb/database/core/database.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>

#include "annotation/dimensions/dimension_variable_codes.h"
#include "annotation/dimensions/working_database.h"
#include "entities/curves/round/ellipse_imp.h"

#include <vector>

namespace {

constexpr std::int32_t kMaskRadius = 32;
constexpr std::int32_t kQuadrantCount = 4;

bool onMajorAxis(std::int32_t quadrant)
{
    return quadrant == 1 || quadrant == 2;
}

// The quadrant points of a full ellipse, numbered as its grips: 1 and 2 at either end of the major axis, 3 and 4
// of the minor one.
KoGePoint3d quadrantPoint(const KoDbEllipse& ellipse, std::int32_t quadrant)
{
    const KoGePoint3d center = ellipse.center();
    switch (quadrant) {
    case 1: return center + ellipse.majorAxis();
    case 2: return center - ellipse.majorAxis();
    case 3: return center + ellipse.minorAxis();
    default: return center - ellipse.minorAxis();
    }
}

// The quadrant whose radius the second dimension of grip k shows: the first one of the other axis.
std::int32_t otherAxisQuadrant(std::int32_t quadrant)
{
    return onMajorAxis(quadrant) ? 3 : 1;
}

// A typed radius for the axis of the grip's own dimension; a radius the ellipse cannot take (0 or less, or one
// that would make the minor radius the longer) leaves it as it was. The grip keeps its offset.
KoGeVector3d setEllipseGripDimensionValue(KoDbDimData* record, KoDbEntity* entity, double value,
                                          const KoGeVector3d& offset)
{
    auto* ellipse = KoDbEllipse::cast(entity);
    if (!record || !record->appData() || !ellipse || ellipse->isNull() || value <= 0.0)
        return offset;
    const std::int32_t kind = record->appData()->kind();
    if (kind < 1 || kind > kQuadrantCount)
        return offset;
    const double major = ellipse->majorAxis().length();
    const double minor = major * ellipse->radiusRatio();
    if (onMajorAxis(kind)) {
        if (value >= minor)
            (void)ellipse->set(ellipse->center(), ellipse->normal(), ellipse->majorAxis().normal() * value,
                               minor / value, ellipse->startAngle(), ellipse->endAngle());
    } else if (value <= major) {
        (void)ellipse->setRadiusRatio(value / major);
    }
    return offset;
}

void setLengthUnits(KoDbDimension* dimension, const KoDbDatabase* working)
{
    if (!working)
        return;
    (void)kodb::setOverride(dimension, kodb::dimvar::kDimdec, kodb::HeaderValue::ofInt(working->luprec()));
    (void)kodb::setOverride(dimension, kodb::dimvar::kDimlunit, kodb::HeaderValue::ofInt(working->lunits()));
}

} // namespace

void kodb::ellipseGripDimensionCallback(KoDbGripData* grip, const KoDbObjectId& ellipseId, double viewUnitSize,
                                        KoArray<void*>& dimensionData, bool hover)
{
    if (!grip || !grip->appData())
        return;
    KoDbEntity* entity = nullptr;
    if (kodbOpenKoDbObject(entity, ellipseId, KoDb::kForRead) != Tarn::eOk)
        return;
    const KoDbEllipse* ellipse = KoDbEllipse::cast(entity);
    auto* data = static_cast<KoGripAppData*>(grip->appData());
    const std::int32_t quadrant = data->index() % 5;
    if (!ellipse || ellipse->isNull() || !ellipse->isClosed() || quadrant < 1) {
        (void)entity->close();
        return;
    }
    const KoGePoint3d center = ellipse->center();
    const KoGeVector3d normal = ellipse->normal();
    const double elevation = KoGeVector3d(center.x, center.y, center.z).dotProduct(normal);
    const KoDbObjectId layer = ellipse->layerId();
    const KoGePoint3d own = quadrantPoint(*ellipse, quadrant);

    std::vector<KoDbDimData*> made;
    if (hover) {
        made.push_back(kodbCreateDynamicAlignedDimension(quadrant, ellipseId, own, center, own, normal, layer,
                                                         elevation, viewUnitSize, false, false, data));
    } else {
        made.push_back(kodbCreateDynamicAlignedDimension(quadrant, ellipseId, own, center, own, normal, layer,
                                                         elevation, viewUnitSize, true, true, data, kMaskRadius));
        made.back()->setSetValueFunc(setEllipseGripDimensionValue);
        const KoGePoint3d other = quadrantPoint(*ellipse, otherAxisQuadrant(quadrant));
        made.push_back(kodbCreateDynamicAlignedDimension(quadrant + kQuadrantCount, ellipseId, other, center, other,
                                                         normal, layer, elevation, viewUnitSize, false, false, data));
        KoArray<void*>& listed = data->makeDimensionData();
        listed.removeAll();
        for (KoDbDimData* record : made)
            listed.append(record);
    }
    for (KoDbDimData* record : made)
        dimensionData.append(record);
    (void)entity->close();
}

void KoDbImpEllipse::updateGripDimensions(const KoGripEllipseAppData& grip, const KoGeVector3d& axis)
{
    const KoArray<void*>* records = grip.dimensionData();
    const auto* ellipse = KoDbEllipse::cast(publicObject());
    if (!records || !ellipse || ellipse->isNull())
        return;
    const KoGePoint3d center = ellipse->center();
    const KoDbObjectId id = objectId();
    const KoDbDatabase* working = kodb::dimensions::workingDatabase();
    for (int i = 0; i < records->length(); ++i) {
        auto* record = static_cast<KoDbDimData*>((*records)[i]);
        if (!record || !record->appData() || (!id.isNull() && record->ownerId() != id))
            continue;
        auto* aligned = KoDbAlignedDimension::cast(record->dimension());
        const std::int32_t kind = record->appData()->kind();
        if (!aligned || kind < 1 || kind > 2 * kQuadrantCount)
            continue;
        setLengthUnits(aligned, working);
        (void)aligned->setXLine1Point(center);
        const KoGePoint3d to =
            kind <= kQuadrantCount ? center + axis : quadrantPoint(*ellipse, otherAxisQuadrant(kind - kQuadrantCount));
        (void)aligned->setXLine2Point(to);
        (void)aligned->setDimLinePoint(to);
    }
}
