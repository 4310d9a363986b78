// The dimensions that an ellipse shows at a quadrant grip: the radius of the grip's own axis and that of the other
// axis, both from the centre. Both take a typed value; the grip's own radius follows the grip as it is dragged.
//
// Quadrant grip k (1 and 2 on the major axis, 3 and 4 on the minor one) numbers its own radius k and the other
// radius k + 4, measured to the quadrant 3, 4, 1 or 2 for k = 1 to 4.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/dynamic_dimension.h>
#include <kodb/database/core/database.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>

#include "annotation/dimensions/working_database.h"
#include "database/header/dimension_variable_codes.h"
#include "entities/curves/round/ellipse_imp.h"
#include "entities/splines/curve_backend.h"

#include <vector>

namespace {

constexpr std::int32_t kMaskRadius = 32;
constexpr std::int32_t kQuadrantCount = 4;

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

// The quadrant to which the second dimension of grip k measures: the one the next but one in the grips' order.
std::int32_t otherAxisQuadrant(std::int32_t quadrant)
{
    return (quadrant + 1) % kQuadrantCount + 1;
}

// A typed value is the new half-length of the axis that the dimension shows: kinds 1, 2, 7 and 8 show the major
// axis, 3 to 6 the minor one. The axis setters leave a request they cannot take unchanged. The grip keeps its
// offset.
KoGeVector3d setEllipseGripDimensionValue(KoDbDimData* record, KoDbEntity* entity, double value,
                                          const KoGeVector3d& offset)
{
    auto* ellipse = KoDbEllipse::cast(entity);
    auto* imp = ellipse ? static_cast<KoDbImpEllipse*>(ellipse->imp()) : nullptr;
    if (!record || !imp || !record->appData())
        return offset;
    ellipse->assertWriteEnabled();
    const KoGeVector3d major = ellipse->majorAxis();
    const KoGeVector3d minor = ellipse->minorAxis();
    const bool modeler = imp->modelerEnabled();
    ENTITY* held = modeler ? imp->entity() : reinterpret_cast<ENTITY*>(imp->geometryArc());
    if (!held)
        return offset;
    switch (record->appData()->kind()) {
    case 1:
    case 2:
    case 7:
    case 8:
        imp->modified(true, false);
        kodb::modelerSetMajorAxis(held, major.normal() * value, 0, modeler);
        break;
    case 3:
    case 4:
    case 5:
    case 6:
        imp->modified(true, false);
        kodb::modelerSetMinorAxis(held, minor.normal() * value, modeler);
        break;
    default: break;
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

// The hover form hands the dimensions to the host only; the hot form also keeps them in the grip, which updates them
// as it is dragged.
void kodb::ellipseGripDimensionCallback(KoDbGripData* grip, const KoDbObjectId& ellipseId, double,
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
    const KoGePoint3d other = quadrantPoint(*ellipse, otherAxisQuadrant(quadrant));
    (void)entity->close();

    KoDbDimData* const made[] = {kodbCreateDynamicAlignedDimension(quadrant, ellipseId, own, center, own, normal, layer,
                                                                   elevation, 1.0, true, true, data, kMaskRadius),
                                 kodbCreateDynamicAlignedDimension(quadrant + kQuadrantCount, ellipseId, other, center,
                                                                   other, normal, layer, elevation, 1.0, true, false,
                                                                   data)};
    for (KoDbDimData* record : made) {
        (void)record->dimension()->setDimsah(true);
        (void)record->dimension()->setDimse1(true);
        record->setSetValueFunc(setEllipseGripDimensionValue);
        dimensionData.append(record);
    }
    if (!hover) {
        KoArray<void*>& listed = data->makeDimensionData();
        listed.removeAll();
        for (KoDbDimData* record : made)
            listed.append(record);
    }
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
