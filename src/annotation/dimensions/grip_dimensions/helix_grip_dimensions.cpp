// The dimensions that a helix shows at its start grip and its arrow grips: the base radius and the start angle, the
// top radius and its change, the height and its change from the top or from the bottom. They follow a dragged grip
// and take typed values; a typed base radius or start angle is remembered and steers the next drag of the start.
//
// Kinds: 1 base radius, 2 start angle (the start grip); 3 top radius, 4 its change (the end grip); 7 height, 8 its
// change (the top center); 9 height, 10 its change (the bottom grip).

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/dynamic_dimension.h>
#include <kodb/database/core/database.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/splines/helix.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>

#include "annotation/dimensions/grip_dimensions/angular_dynamic_dimension.h"
#include "annotation/dimensions/working_database.h"
#include "database/header/dimension_variable_codes.h"
#include "entities/splines/helix_imp.h"

#include <cmath>

namespace {

// Creates the dimensions of a helix grip, moves them during a drag and turns typed values into
// changes of the helix. A hovered grip gets one dimension; a dragged one gets a pair, stored in
// the grip's application data with a callback for typed values. That application data is the
// shared state: updateGripDimensions notes in it whether the axis turned, and the callback reads
// this to choose the sign of a typed height. Typed base radii and start angles are kept there too,
// so each takes account of the other, until the next hover clears them.
constexpr double kNearZero = 1e-6;
/// A typed value is not to be remembered.
constexpr std::int32_t kForgetValue = 16;
constexpr std::int32_t kMaskValue = 32;
constexpr std::int32_t kMaskChange = 64;
constexpr std::int32_t kMaskAngle = 128;
/// The typed value is remembered.
constexpr std::int32_t kValueRemembered = 2048;

// These are the values of the grip's index. Index 2 has no entry, and the builder shows nothing
// for it.
enum Grip : std::int32_t {
    kStartGrip = 0,
    kEndGrip = 1,
    kTopCenterGrip = 3,
    kBottomGrip = 4,
};

// The parity matters: an odd kind shows a whole measure and the even kind after it the change,
// apart from 2, which is the start angle. The builder forms the second kind as the first plus 1,
// and the updater tests for odd kinds.
enum Kind : std::int32_t {
    kBaseRadius = 1,
    kStartAngle = 2,
    kTopRadius = 3,
    kTopRadiusChange = 4,
    kHeight = 7,
    kHeightChange = 8,
    kHeightFromBottom = 9,
    kHeightChangeFromBottom = 10,
};

// A zero vector is returned as it is, since it has no direction to normalize.
KoGeVector3d unit(const KoGeVector3d& v)
{
    return v.isZeroLength() ? v : v.normal();
}

KoDbImpHelix* helixImpOf(KoDbHelix& helix)
{
    return static_cast<KoDbImpHelix*>(helix.imp());
}

KoGePoint3d lastControlPoint(const KoDbHelix& helix)
{
    // The start point is the answer if the lookup leaves the point untouched.
    KoGePoint3d point = helix.startPoint();
    (void)helix.getControlPointAt(helix.numControlPoints() - 1, point);
    return point;
}

// Sets the height as though the bottom grip moved: the base slides along the axis and the top stays.
void setHeightFromBottom(KoDbHelix& helix, double height)
{
    // Taken before the height changes. Going from 10 to 12 gives dh = 2, so the base slides 2 back
    // along the axis and the top stays at its place.
    const double dh = height - helix.height();
    const KoGePoint3d axis = helix.axisPoint();
    // A start point lying on the axis point leaves the base where it is, and the height alone
    // changes.
    if (!helix.startPoint().isEqualTo(axis))
        (void)helix.setAxisPoint(axis - helix.axisVector() * dh, true);
    (void)helix.setHeight(height);
}

// The base radius typed: the start moves to that distance from the axis, in the direction of the drag or at the
// start angle typed before, and the taper keeps its proportion.
void setTypedBaseRadius(KoDbHelix& helix, KoGripHelixAppData& grip, double value, const KoGeVector3d& offset,
                        bool remember)
{
    KoDbImpHelix* h = helixImpOf(helix);
    const KoGePoint3d axis = helix.axisPoint();
    // The dragged start is projected onto the base plane first, so a drag along the axis does not
    // tilt the direction.
    KoGeVector3d direction = unit(h->projectOntoBase(helix.startPoint() + offset) - axis);
    // An angle typed before wins over the drag: the grip's original point is turned by it about
    // the axis.
    if (grip.startAngleGiven)
        direction = unit(KoGeVector3d(grip.appPoint - axis).rotateBy(grip.startAngle, helix.axisVector()));
    const double base = helix.baseRadius();
    // The proportion must be read before the start moves. Base 10 and top 5 give 0.5, so a typed
    // base of 4 goes with a top of 2. A base within the tolerance counts as 1 to avoid dividing by
    // almost nothing.
    const double k = base > h->tolerance ? helix.topRadius() / base : 1.0;
    (void)helix.setStartPoint(axis + direction * value);
    (void)helix.setTopRadius(helix.baseRadius() * k);
    (void)helix.setBaseRadius(value);
    // When the value is not to be remembered, this also clears one typed earlier.
    grip.setGivenRadius(remember, remember ? value : 0.0);
}

// The start angle typed: the start turns about the axis from where the grip was, towards the drag, at the radius of
// the drag or the one typed before.
void setTypedStartAngle(KoDbHelix& helix, KoGripHelixAppData& grip, double value, const KoGeVector3d& offset,
                        bool remember)
{
    KoDbImpHelix* h = helixImpOf(helix);
    const KoGePoint3d axis = helix.axisPoint();
    const KoGeVector3d x = helix.axisVector();
    const KoGeVector3d r = grip.appPoint - axis;
    KoGeVector3d v = r + offset;
    double length = v.length();
    // A radius typed before replaces the length of the drag. From here on v serves just to tell
    // which way to turn.
    if (grip.radiusGiven) {
        length = grip.radius;
        v = unit(h->projectOntoBase(helix.startPoint() + offset) - axis) * length - (helix.startPoint() - axis);
    }
    const double base = helix.baseRadius();
    const double k = base > h->tolerance ? helix.topRadius() / base : 1.0;
    // The typed angle has no sign, so the drag supplies it. With the axis along (0, 0, 1) and r
    // along (1, 0, 0), a drag towards (0, -1, 0) gives a positive product and a negative angle.
    const double angle = v.crossProduct(r).dotProduct(x) > 0.0 ? -value : value;
    // A copy is turned because r is needed again in the next line.
    const KoGeVector3d turned = KoGeVector3d(r).rotateBy(angle, x);
    (void)helix.setStartPoint(grip.appPoint + (turned - r));
    (void)helix.setTopRadius(k * length);
    (void)helix.setBaseRadius(length);
    // The angle is stored with its sign, so that a later base radius turns the same way.
    grip.setGivenStartAngle(remember, remember ? angle : 0.0);
}

// A typed value sets what the dimension shows; the grip keeps its offset.
KoGeVector3d setHelixGripDimensionValue(KoDbDimData* record, KoDbEntity* entity, double value,
                                        const KoGeVector3d& offset)
{
    auto* helix = KoDbHelix::cast(entity);
    // Negative values and those under 1e-6 change nothing. The direction of a change comes from
    // the drag, not from a typed sign.
    if (std::fabs(value) < kNearZero || value < 0.0 || !record || !helix || !record->appData() ||
        !record->appData()->data())
        return offset;
    auto& grip = *static_cast<KoGripHelixAppData*>(record->appData()->data());
    const bool remember = (record->bitFlags() & kForgetValue) == 0;
    // The bit mirrors the decision: flags of 32 become 2080, while flags of 48, which include 16,
    // stay 48. It is set for every kind, though the value itself is stored for the base radius and
    // start angle alone.
    record->setBitFlags(remember ? record->bitFlags() | kValueRemembered : record->bitFlags() & ~kValueRemembered);
    KoDbImpHelix* h = helixImpOf(*helix);
    double a = value;
    switch (record->appData()->kind()) {
    case kBaseRadius: setTypedBaseRadius(*helix, grip, a, offset, remember); break;
    case kStartAngle: setTypedStartAngle(*helix, grip, a, offset, remember); break;
    case kTopRadius: (void)helix->setTopRadius(a); break;
    case kTopRadiusChange: {
        // The radius that the drag points to, measured in the base plane. If it is smaller than
        // the present top radius, the typed change is a reduction: top 8, drag to 6 and 3 typed
        // give 5.
        const double r = h->projectOntoBase(lastControlPoint(*helix) + offset).distanceTo(helix->axisPoint());
        const double t = helix->topRadius();
        if (a > 0.0 && r < t)
            a = -a;
        // A reduction below zero is ignored: a top radius of 8 with 9 to take away stays 8.
        if (a >= 0.0 || t + a >= 0.0)
            (void)helix->setTopRadius(t + a);
        break;
    }
    // Once the drag has turned the axis over, a typed height counts the other way.
    case kHeight: (void)helix->setHeight(grip.axisChanged ? -a : a); break;
    case kHeightChange: {
        // A drag factor below 1 makes the change a reduction: height 10 with 3 typed gives 7.
        if (a > 0.0 && h->dragFactor(h->topCenter(), h->axisPoint, offset) < 1.0)
            a = -a;
        // A change that would leave no height at all is skipped.
        if (helix->height() + a != 0.0)
            (void)helix->setHeight(helix->height() + a);
        break;
    }
    case kHeightFromBottom: setHeightFromBottom(*helix, grip.axisChanged ? -a : a); break;
    case kHeightChangeFromBottom: {
        // The sign works the other way round here because the change is subtracted: with height 10
        // and 3 typed, a factor below 1 gives 10 - (-3) = 13, otherwise 7.
        if (a > 0.0 && h->dragFactor(h->topCenter(), h->axisPoint, offset) < 1.0)
            a = -a;
        if (helix->height() - a != 0.0)
            setHeightFromBottom(*helix, helix->height() - a);
        break;
    }
    default: break;
    }
    return offset;
}

// Reads what it needs from the helix, closes it, and creates the dimensions afterwards.
void makeHelixGripDimensions(KoDbGripData* grip, const KoDbObjectId& helixId, double s, KoArray<void*>& dimensionData,
                             bool hover)
{
    KoDbEntity* entity = nullptr;
    if (!grip || kodbOpenKoDbObject(entity, helixId, KoDb::kForRead) != Tarn::eOk)
        return;
    const auto* helix = KoDbHelix::cast(entity);
    auto* data = static_cast<KoGripHelixAppData*>(grip->appData());
    if (!helix || !data) {
        (void)entity->close();
        return;
    }
    // Reset for each new set of dimensions, so that a turn of the axis in an earlier drag does not
    // flip a height typed now.
    data->axisChanged = false;
    if (hover) {
        data->setGivenRadius(false, 0.0);
        data->setGivenStartAngle(false, 0.0);
    }
    const KoDbObjectId layer = helix->layerId();
    const KoGePoint3d a = data->appPoint;
    const KoGeVector3d x = helix->axisVector();
    const KoGePoint3d axis = helix->axisPoint();
    const double height = helix->height();
    std::int32_t kind = 0;
    KoGePoint3d from;
    KoGeVector3d normal = x;
    // Each case chooses the far end of the measure. For the heights that is the opposite end of
    // the axis, found by stepping the height from the grip, and the dimension lies across the
    // second direction instead of across the axis.
    switch (data->index()) {
    case kStartGrip: kind = kBaseRadius, from = axis; break;
    case kEndGrip: kind = kTopRadius, from = helix->axisPoint() + x * height; break;
    case kTopCenterGrip: kind = kHeight, from = a - x * height, normal = data->secondDirection; break;
    case kBottomGrip: kind = kHeightFromBottom, from = a + x * height, normal = data->secondDirection; break;
    // Other grips show no dimension, but the helix still has to be closed.
    default: (void)entity->close(); return;
    }
    (void)entity->close();
    // Depends on the normal chosen above, so it cannot be computed before the switch.
    const double elevation = KoGeVector3d(a.x, a.y, a.z).dotProduct(normal);
    const bool start = data->index() == kStartGrip;
    KoDbDimData* first = kodbCreateDynamicAlignedDimension(kind, helixId, a, from, from, normal, layer, elevation, s,
                                                           !hover && start, !hover, data, hover ? 0 : kMaskValue);
    // A hovered dimension gets no callback and is not stored, so it takes no typed value and
    // follows no drag.
    if (hover) {
        dimensionData.append(first);
        return;
    }
    // The start grip pairs its radius with the angle; the others pair kind 3, 7 or 9 with the
    // change 4, 8 or 10. A change begins with no length, all its points on the grip, and gets its
    // extent from updateGripDimensions.
    KoDbDimData* second =
        start ? kodbCreateDynamic3PointAngularDimension(kStartAngle, helixId, a, axis, axis, axis, axis, normal, layer,
                                                        elevation, s, false, true, data, kMaskAngle)
              : kodbCreateDynamicAlignedDimension(kind + 1, helixId, a, a, a, normal, layer, elevation, s, true, true,
                                                  data, kMaskChange);
    KoArray<void*>& own = data->makeDimensionData();
    // Emptied first, so that an earlier drag's records are not moved along with the new pair.
    own.removeAll();
    for (KoDbDimData* record : {first, second}) {
        record->setSetValueFunc(setHelixGripDimensionValue);
        dimensionData.append(record);
        own.append(record);
    }
}

} // namespace

void kodb::helixHoverGripDimensions(KoDbGripData* grip, const KoDbObjectId& helixId, double dimensionScale,
                                    KoArray<void*>& dimensionData)
{
    makeHelixGripDimensions(grip, helixId, dimensionScale, dimensionData, true);
}

void kodb::helixHotGripDimensions(KoDbGripData* grip, const KoDbObjectId& helixId, double dimensionScale,
                                  KoArray<void*>& dimensionData)
{
    makeHelixGripDimensions(grip, helixId, dimensionScale, dimensionData, false);
}

// The measure before the drag, a top radius or a height, locates the fixed end of a dimension from
// the grip's original point. The helix must already have its new radius or height, as the moving
// end is taken from it.
void KoDbImpHelix::updateGripDimensions(KoGripHelixAppData& grip, double before, const KoGeVector3d& offset,
                                        bool axisTurned)
{
    const KoArray<void*>* records = grip.dimensionData();
    if (!records || records->isEmpty())
        return;
    // Kept for setHelixGripDimensionValue, which negates a typed height when the axis has turned.
    grip.axisChanged = axisTurned;
    const KoGePoint3d a = grip.appPoint;
    const KoGeVector3d d1 = grip.firstDirection;
    const KoGeVector3d d2 = grip.secondDirection;
    const KoGeVector3d x = axisVector;
    const KoDbObjectId id = objectId();
    const KoDbDatabase* database = kodb::dimensions::workingDatabase();
    for (int i = 0; i < records->length(); ++i) {
        auto* record = static_cast<KoDbDimData*>((*records)[i]);
        if (!record || !record->appData() || (!id.isNull() && record->ownerId() != id))
            continue;
        const std::int32_t kind = record->appData()->kind();
        // This is the scale given at creation; the height of the helix is height().
        const double h = record->appData()->value();
        // The angle runs from the grip's original point round to the dragged one, with its arc at
        // the original distance from the axis.
        if (kind == kStartAngle) {
            (void)kodb::setupAngularDynamicDimension(record->dimension(), database, axisPoint, a + offset, a,
                                                     axisPoint.distanceTo(a), h);
            continue;
        }
        auto* aligned = KoDbAlignedDimension::cast(record->dimension());
        if (!aligned)
            continue;
        KoGePoint3d p1;
        KoGePoint3d p2;
        switch (kind) {
        case kBaseRadius: p1 = axisPoint, p2 = a + offset; break;
        // Steps back from the grip by the old radius to the axis, then out by the new one. With
        // the grip at (8, 0, 0), d1 = (1, 0, 0), an old radius of 8 and a new one of 5, the points
        // are the origin and (5, 0, 0).
        case kTopRadius:
        case kTopRadiusChange: p1 = a - d1 * before, p2 = p1 + d1 * topRadius; break;
        // The base is the fixed end. A turned axis already points the other way, so the old height
        // is then added instead of subtracted to reach the same base.
        case kHeight:
        case kHeightChange: p1 = axisTurned ? a + x * before : a - x * before, p2 = p1 + x * height(); break;
        // Here the top is fixed: with the grip at height 0, an old height of 10 and a new one of
        // 12, the points lie at 10 and -2 along the axis.
        case kHeightFromBottom:
        case kHeightChangeFromBottom: p1 = a + x * before, p2 = p1 - x * height(); break;
        // Goes on with the next record, leaving the dimension of an unknown kind untouched.
        default: continue;
        }
        // A whole measure runs from p1 to p2. A change runs from the grip's original point to p2,
        // with its line half the scale to the side and its second extension line suppressed while
        // both points coincide.
        if (kind % 2 == 1) {
            (void)aligned->setXLine1Point(p1);
            (void)aligned->setXLine2Point(p2);
            (void)aligned->setDimLinePoint(p2);
        } else {
            (void)aligned->setXLine1Point(a);
            (void)aligned->setXLine2Point(p2);
            (void)aligned->setDimLinePoint(p2 + x.crossProduct(d2) * (h / 2.0));
            (void)kodb::setOverride(aligned, kodb::dimvar::kDimse2, kodb::HeaderValue::ofInt(a.isEqualTo(p2) ? 1 : 0));
        }
        // Read anew at each update, so the text follows the working drawing's present precision
        // and units.
        if (database) {
            (void)kodb::setOverride(aligned, kodb::dimvar::kDimdec, kodb::HeaderValue::ofInt(database->luprec()));
            (void)kodb::setOverride(aligned, kodb::dimvar::kDimlunit, kodb::HeaderValue::ofInt(database->lunits()));
        }
    }
}
