// The dimensions that a circle shows at a quadrant grip: its radius while the grip is hovered; the radius and the
// change of radius while it is dragged, which follow the grip and take a typed value.
//
// Quadrant i numbers its radius dimension 2i + 1 and its change of radius 2i + 2.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/dynamic_dimension.h>
#include <kodb/database/core/database.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>

#include "annotation/dimensions/working_database.h"
#include "database/header/dimension_variable_codes.h"
#include "entities/curves/round/circle_imp.h"

namespace {

// Shows the radius of a circle at its quadrant grips and, during a drag, the change of radius too.
// One builder serves the hover and hot entry points; the hot form attaches the callback for typed
// values and stores the records in the grip's application data. updateGripDimensions later walks
// that stored list and moves each dimension to the dragged point. Builder, callback and updater
// all tell the two dimensions apart by the parity of the kind, so radius kinds must stay odd and
// change kinds even.
constexpr std::int32_t kMaskRadius = 32;
constexpr std::int32_t kMaskRadiusChange = 64;
constexpr std::int32_t kCenterGrip = 4;

// A typed radius (odd kinds) or change of radius (even kinds, outward when the grip was dragged beyond the radius);
// the grip keeps its offset.
KoGeVector3d setCircleGripDimensionValue(KoDbDimData* record, KoDbEntity* entity, double value,
                                         const KoGeVector3d& offset)
{
    // Without a circle or application data nothing is set, and the offset still goes back to the
    // caller.
    auto* circle = KoDbCircle::cast(entity);
    if (!record || !record->appData() || !circle)
        return offset;
    const std::int32_t kind = record->appData()->kind();
    const double radius = circle->radius();
    // With a radius of 10 and 3 typed into the change, an offset of length 12 gives 13 and one of
    // length 8 gives 7. An offset exactly as long as the radius counts as inward.
    const double next = kind % 2 == 1 ? value : (offset.length() > radius ? radius + value : radius - value);
    // A radius of 0 or less is refused by the circle and leaves it as it was.
    (void)circle->setRadius(next);
    return offset;
}

// Records are created while the circle is open for reading, and each path after the opening closes
// it.
void makeCircleGripDimensions(KoDbGripData* grip, const KoDbObjectId& circleId, double h, KoArray<void*>& dimensionData,
                              bool hover)
{
    if (!grip || !grip->appData())
        return;
    KoDbEntity* entity = nullptr;
    if (kodbOpenKoDbObject(entity, circleId, KoDb::kForRead) != Tarn::eOk)
        return;
    const KoDbCircle* circle = KoDbCircle::cast(entity);
    auto* data = static_cast<KoGripAppData*>(grip->appData());
    // Index 7 is handled as 2. A negative index stays negative and is refused below together with
    // the center grip.
    const std::int32_t index = data->index() % 5;
    if (!circle || index < 0 || index == kCenterGrip) {
        (void)entity->close();
        return;
    }
    const KoGePoint3d center = circle->center();
    const KoGeVector3d normal = circle->normal();
    // The quadrants where the grips stand.
    KoGeVector3d a;
    KoGeVector3d b;
    kodb::ucsAlignedPlaneAxes(circle->database(), normal, circle->radius(), a, b);
    // The order ties grip indices to quadrants: 0 and 1 are opposite ends of one axis, 2 and 3 of
    // the other. Index 4 must not get this far, as it would read past the array.
    const KoGeVector3d axes[4] = {a, -a, b, -b};
    const KoGePoint3d quadrant = center + axes[index];
    const double elevation = KoGeVector3d(center.x, center.y, center.z).dotProduct(normal);
    const KoDbObjectId layer = circle->layerId();
    // Quadrant 2, for instance, gets kind 5 for its radius and 6 for its change.
    const std::int32_t radiusKind = 2 * index + 1;

    std::vector<KoDbDimData*> made;
    // The hovered radius is neither focal nor editable, and it is not stored in the grip, so no
    // drag updates it.
    if (hover) {
        made.push_back(kodbCreateDynamicAlignedDimension(radiusKind, circleId, center, quadrant, quadrant, normal,
                                                         layer, elevation, h, false, false, data));
    } else {
        made.push_back(kodbCreateDynamicAlignedDimension(radiusKind, circleId, center, quadrant, quadrant, normal,
                                                         layer, elevation, h, true, true, data, kMaskRadius));
        // The change starts with no length, both ends on the quadrant; updateGripDimensions
        // spreads it once the grip moves.
        made.push_back(kodbCreateDynamicAlignedDimension(radiusKind + 1, circleId, quadrant, quadrant, quadrant, normal,
                                                         layer, elevation, h, false, true, data, kMaskRadiusChange));
        KoArray<void*>& own = data->makeDimensionData();
        // Records of an earlier drag leave the list before the new ones enter, or they would be
        // updated as well.
        own.removeAll();
        for (KoDbDimData* record : made) {
            record->setSetValueFunc(setCircleGripDimensionValue);
            own.append(record);
        }
    }
    for (KoDbDimData* record : made)
        dimensionData.append(record);
    (void)entity->close();
}

} // namespace

void kodb::circleHoverGripDimensions(KoDbGripData* grip, const KoDbObjectId& circleId, double viewUnitSize,
                                     KoArray<void*>& dimensionData)
{
    makeCircleGripDimensions(grip, circleId, viewUnitSize, dimensionData, true);
}

void kodb::circleHotGripDimensions(KoDbGripData* grip, const KoDbObjectId& circleId, double viewUnitSize,
                                   KoArray<void*>& dimensionData)
{
    makeCircleGripDimensions(grip, circleId, viewUnitSize, dimensionData, false);
}

void KoDbImpCircle::updateGripDimensions(const KoArray<void*>& appData)
{
    // Nothing follows the drag when several grips move together.
    if (appData.length() != 1 || !appData[0])
        return;
    const auto* data = static_cast<const KoGripCircleAppData*>(appData[0]);
    const KoArray<void*>* records = data->dimensionData();
    if (!records || records->isEmpty())
        return;
    const KoGeVector3d normal = normalVector();
    // A zero offset has no direction and stays zero, which makes perp zero as well.
    const KoGeVector3d u = data->offset.isZeroLength() ? data->offset : data->offset.normal();
    // Lies in the circle's plane at right angles to the drag, to push the dimension line of the
    // change aside.
    const KoGeVector3d perp = normal.crossProduct(u);
    const KoGePoint3d center = worldCenter();
    // The offset counts from the center, not from the quadrant where the grip stood.
    const KoGePoint3d moved = center + data->offset;
    const KoDbObjectId id = objectId();
    const KoDbDatabase* working = kodb::dimensions::workingDatabase();
    for (int i = 0; i < records->length(); ++i) {
        auto* record = static_cast<KoDbDimData*>((*records)[i]);
        // A circle without an object id accepts records of any owner.
        if (!record || !record->appData() || (!id.isNull() && record->ownerId() != id))
            continue;
        auto* aligned = KoDbAlignedDimension::cast(record->dimension());
        if (!aligned)
            continue;
        if (record->appData()->kind() % 2 == 0) {
            // The change runs from the old radius to the dragged point, both along the drag. With
            // the center at the origin, normal (0, 0, 1), previous radius 5, offset (8, 0, 0) and
            // a stored scale of 2, it spans (5, 0, 0) to (8, 0, 0) with its line through (6.5, 1,
            // 0). When both ends coincide the second extension line is suppressed.
            const KoGePoint3d before = center + u * data->previousRadius;
            (void)aligned->setXLine1Point(before);
            (void)aligned->setXLine2Point(moved);
            (void)aligned->setDimLinePoint(before + (moved - before) * 0.5 + perp * (record->appData()->value() / 2));
            (void)kodb::setOverride(aligned, kodb::dimvar::kDimse2,
                                    kodb::HeaderValue::ofInt(before.isEqualTo(moved) ? 1 : 0));
        } else {
            (void)aligned->setXLine1Point(center);
            (void)aligned->setXLine2Point(moved);
            (void)aligned->setDimLinePoint(moved);
        }
        // Precision and units are taken again at each update, so they follow the working drawing
        // as it is now.
        if (working) {
            (void)kodb::setOverride(aligned, kodb::dimvar::kDimdec, kodb::HeaderValue::ofInt(working->luprec()));
            (void)kodb::setOverride(aligned, kodb::dimvar::kDimlunit, kodb::HeaderValue::ofInt(working->lunits()));
        }
    }
}
