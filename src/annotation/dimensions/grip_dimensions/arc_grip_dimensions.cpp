// The dimensions that an arc shows at a grip: the radius to the grip's point, and its angle from the UCS X axis
// (for the middle grips the included angle). The dragged ones follow the arc after a one-grip move.
//
// Kinds: 0 to 2 and 4 to 6 are the radius dimensions of the grip of that kind; 7 to 9 and 10 to 12 the angle
// dimensions of the start, middle and end grips and of their arrows.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/dynamic_dimension.h>
#include <kodb/database/core/database.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/views/current_ucs.h>

#include "annotation/dimensions/grip_dimensions/assoc_grip_value.h"
#include "annotation/dimensions/working_database.h"
#include "database/header/dimension_variable_codes.h"
#include "entities/curves/round/arc_imp.h"

namespace {

// Builds, keeps and re-places the radius and angle dimensions of an arc's grips. The hover and hot
// entry points share one builder, which opens the arc for reading, derives its key points and
// hands new records to the host. The hot form also stores the same records in the grip's
// application data, where updateGripDimensions finds them after a move. The kind given to a record
// at creation decides later which points it gets, so the numbering has to match in the builder and
// the updater.
constexpr std::int32_t kCenterGrip = 3;
// Grip indices are reduced modulo this number, so index 9 is handled as kind 2.
constexpr std::int32_t kKinds = 7;
constexpr std::int32_t kMiddle = 1;
constexpr std::int32_t kFirstAngleKind = 7;
constexpr std::int32_t kMaskRadius = 512;
constexpr std::int32_t kMaskAngle = 128;
constexpr std::int32_t kSurveyorsUnits = 4;

// A zero vector comes back unchanged instead of being normalized, which anglePoints needs when two
// directions cancel out or the grip sits on the center.
KoGeVector3d unit(const KoGeVector3d& v)
{
    return v.isZeroLength() ? v : v.normal();
}

// The point that a grip kind stands on: 0 start, 1 middle, 2 end, the arrows likewise.
const KoGePoint3d& pointOf(const kodb::ArcKeyPoints& key, std::int32_t kind)
{
    // Kinds 4, 5 and 6 fold onto 0, 1 and 2. Kind 3 would come out as the end point, so callers
    // turn the center grip away first.
    const std::int32_t k = kind % 4;
    return k == 0 ? key.start : (k == 1 ? key.middle : key.end);
}

// The ends of the two legs and the point that the dimension arc passes through.
struct AnglePoints
{
    KoGePoint3d first;
    KoGePoint3d second;
    KoGePoint3d arc;
};

// The angle at the center O of the grip point G from the UCS X axis, or of the included angle for a middle grip;
// S is the dimension scale.
AnglePoints anglePoints(const kodb::ArcKeyPoints& key, const KoGePoint3d& g, bool included, double s)
{
    const KoGePoint3d& o = key.center;
    // The leg along the UCS X axis is a stub of a sixteenth of the scale: 1 unit for a scale of
    // 16.
    const KoGePoint3d x = o + ucsXDir() * (s / 16.0);
    AnglePoints points;
    points.first = included ? key.start : x;
    points.second = included ? key.end : o + (g - o) * 0.5;
    // The arc point leaves G by half the scale along the bisector of the X direction and the
    // direction to G. With O at the origin, X along (1, 0), G at (0, 10) and S = 2 it is about
    // (0.71, 10.71). If G lies exactly opposite X, the sum is zero and the arc passes through G
    // itself.
    points.arc = g + unit(unit(g - o) + unit(x - o)) * (s / 2.0);
    return points;
}

// Without a working drawing the overrides stay as they are.
void takeUnits(KoDbDimension* dimension, bool angular)
{
    const KoDbDatabase* working = kodb::dimensions::workingDatabase();
    if (!working)
        return;
    if (angular) {
        const std::int32_t units = working->aunits() == kSurveyorsUnits ? 0 : working->aunits();
        (void)kodb::setOverride(dimension, kodb::dimvar::kDimadec, kodb::HeaderValue::ofInt(working->auprec()));
        (void)kodb::setOverride(dimension, kodb::dimvar::kDimaunit, kodb::HeaderValue::ofInt(units));
    } else {
        (void)kodb::setOverride(dimension, kodb::dimvar::kDimdec, kodb::HeaderValue::ofInt(working->luprec()));
        (void)kodb::setOverride(dimension, kodb::dimvar::kDimlunit, kodb::HeaderValue::ofInt(working->lunits()));
    }
}

// Every return after the arc has been opened must close it again.
void makeArcGripDimensions(KoDbGripData* grip, const KoDbObjectId& arcId, double s, KoArray<void*>& dimensionData,
                           bool hover)
{
    if (!grip || !grip->appData())
        return;
    auto* data = static_cast<KoGripArcAppData*>(grip->appData());
    // Hovering drops the radius and angles typed in an earlier drag, so they do not steer the next
    // one.
    if (hover) {
        data->setGivenRadius(false, 0.0);
        data->setGivenStartAngle(false, 0.0);
        data->setGivenEndAngle(false, 0.0);
    }
    KoDbEntity* entity = nullptr;
    if (kodbOpenKoDbObject(entity, arcId, KoDb::kForRead) != Tarn::eOk)
        return;
    const KoDbArc* arc = KoDbArc::cast(entity);
    // The remainder keeps the sign of the index, hence the test for a negative kind below.
    const std::int32_t kind = data->index() % kKinds;
    if (!arc || kind < 0 || kind == kCenterGrip) {
        (void)entity->close();
        return;
    }
    const kodb::ArcKeyPoints key = kodb::arcKeyPoints(*static_cast<const KoDbImpArc*>(arc->imp()));
    const KoGeVector3d normal = arc->normal();
    // The height of the arc's plane along its normal: a center of (1, 2, 5) with normal (0, 0, 1)
    // gives 5.
    const double elevation = KoGeVector3d(key.center.x, key.center.y, key.center.z).dotProduct(normal);
    const KoDbObjectId layer = arc->layerId();
    const bool arrow = kind > kCenterGrip;
    const bool middle = kind % 4 == kMiddle;
    const KoGePoint3d& g = pointOf(key, kind);

    std::vector<KoDbDimData*> made;
    // The middle arrow is the focal one; the other arrows are editable.
    made.push_back(kodbCreateDynamicAlignedDimension(kind, arcId, g, key.center, g, normal, layer, elevation, s,
                                                     arrow && middle, arrow, data, kMaskRadius));
    // A constrained middle grip shows its radius alone.
    if (!(middle && data->constrained)) {
        const AnglePoints angle = anglePoints(key, g, middle, s);
        // Subtracting 1 for the arrows closes the gap left by the center kind 3: kinds 4, 5 and 6
        // become 10, 11 and 12, right after 7, 8 and 9.
        const std::int32_t angleKind = kFirstAngleKind + (arrow ? kind - 1 : kind);
        made.push_back(kodbCreateDynamic3PointAngularDimension(angleKind, arcId, key.center, angle.first, angle.first,
                                                               angle.second, angle.arc, normal, layer, elevation, s,
                                                               arrow && !middle, arrow && !middle, data, kMaskAngle));
    }
    if (!hover) {
        // The grip's own list is emptied first so that records of an earlier drag are not updated
        // again. It then holds the same pointers as the host's list, not copies.
        KoArray<void*>& own = data->makeDimensionData();
        own.removeAll();
        for (KoDbDimData* record : made) {
            record->setSetValueFunc(kodb::assocArcGripDimensionValue);
            own.append(record);
        }
    }
    for (KoDbDimData* record : made)
        dimensionData.append(record);
    (void)entity->close();
}

// Sets the dimensions after a move; collapsed, every point is the center.
void updateArcGripDimensions(const KoDbImpArc& arc, const KoArray<void*>& records, bool collapsed)
{
    kodb::ArcKeyPoints key = kodb::arcKeyPoints(arc);
    if (collapsed)
        key.start = key.middle = key.end = key.center;
    const KoDbObjectId id = arc.objectId();
    for (int i = 0; i < records.length(); ++i) {
        auto* record = static_cast<KoDbDimData*>(records[i]);
        // Records of another owner are passed over; an arc without an object id takes them
        // whatever their owner.
        if (!record || !record->appData() || (!id.isNull() && record->ownerId() != id))
            continue;
        const std::int32_t kind = record->appData()->kind();
        if (kind < kFirstAngleKind) {
            auto* aligned = KoDbAlignedDimension::cast(record->dimension());
            if (!aligned || kind == kCenterGrip)
                continue;
            (void)aligned->setXLine1Point(key.center);
            (void)aligned->setXLine2Point(pointOf(key, kind));
            (void)aligned->setDimLinePoint(pointOf(key, kind));
            takeUnits(aligned, false);
            continue;
        }
        auto* angular = KoDb3PointAngularDimension::cast(record->dimension());
        if (!angular || kind > kFirstAngleKind + 5)
            continue;
        // Undoes the numbering of the builder: kind 11 gives (11 - 7) % 3 = 1, the middle grip.
        const std::int32_t grip = (kind - kFirstAngleKind) % 3;
        (void)angular->setCenterPoint(key.center);
        // Collapsed, kinds 7 to 9 shrink to the center. The arrow kinds 10 to 12 still go through
        // anglePoints, whose stubs depend on the scale and not on the arc.
        if (collapsed && kind < kFirstAngleKind + 3) {
            (void)angular->setXLine1Point(key.center);
            (void)angular->setXLine2Point(key.center);
            (void)angular->setArcPoint(key.center);
        } else {
            // The value kept in the record is the dimension scale it was created with, so the
            // proportions stay the same during the drag.
            const AnglePoints points =
                anglePoints(key, pointOf(key, grip), grip == kMiddle, record->appData()->value());
            (void)angular->setXLine1Point(points.first);
            (void)angular->setXLine2Point(points.second);
            (void)angular->setArcPoint(points.arc);
        }
        takeUnits(angular, true);
    }
}

} // namespace

void kodb::arcHoverGripDimensions(KoDbGripData* grip, const KoDbObjectId& arcId, double viewUnitSize,
                                  KoArray<void*>& dimensionData)
{
    makeArcGripDimensions(grip, arcId, viewUnitSize, dimensionData, true);
}

void kodb::arcHotGripDimensions(KoDbGripData* grip, const KoDbObjectId& arcId, double viewUnitSize,
                                KoArray<void*>& dimensionData)
{
    makeArcGripDimensions(grip, arcId, viewUnitSize, dimensionData, false);
}

void kodb::collapseArcGripDimensions(const KoDbImpArc& arc, const KoArray<void*>& dimensionData)
{
    updateArcGripDimensions(arc, dimensionData, true);
}

void KoDbImpArc::updateGripDimensions(const KoArray<void*>& appData)
{
    // The dimensions follow the drag of a single grip; with several grips they are left alone.
    if (appData.length() != 1 || !appData[0])
        return;
    const auto* data = static_cast<const KoGripArcAppData*>(appData[0]);
    const KoArray<void*>* records = data->dimensionData();
    // Moving the center leaves the dimensions where they are, even if another moved flag is set.
    if (!records || records->isEmpty() || data->centerMoved)
        return;
    if (data->startMoved || data->middleMoved || data->endMoved)
        updateArcGripDimensions(*this, *records, false);
}
