// The dimensions that a line shows at an end grip: while the grip is hovered, its length and its angle against
// the UCS X axis; while it is dragged, the change of length, the length, the angle and the change of direction.
// The dragged ones follow the grip as it moves, and a value typed into one moves the grip.
//
// Kinds 1 to 4 belong to the start grip and 6 to 9 to the end grip; the hover dimensions number 1 to 4 as labels
// only, since they are never updated or edited.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/dynamic_dimension.h>
#include <kodb/database/core/database.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/objects/open.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/views/current_ucs.h>

#include "annotation/dimensions/grip_dimensions/angular_dynamic_dimension.h"
#include "annotation/dimensions/working_database.h"
#include "database/header/dimension_variable_codes.h"
#include "entities/curves/curve/grip_geometry.h"
#include "entities/curves/lines/line_imp.h"

#include <cmath>

namespace {

// Builds the length and angle dimensions at a line's end grip, reshapes them during a drag and
// turns a typed value back into a new end point. The hot set is kept in the grip's app data, and
// both the update and the hiding walk that list, so it must be made before either has anything to
// work on. The value setter is attached to the hot records; it moves one end and notes the fixed
// length or angle in app data, which the update reads to flag the dimensions. The end that stays
// put is the vertex of the angles.
constexpr std::int32_t kHidden = 2;
/// The value typed releases the grip's fixed length or angle instead of fixing it.
constexpr std::int32_t kReleaseValue = 16;
/// The value of the dimension is held fixed by the grip.
constexpr std::int32_t kValueFixed = 0x800;
// The four masks are separate bits, one for each hot dimension, handed over when it is created.
// Hover dimensions pass 0.
constexpr std::int32_t kMaskLength = 32;
constexpr std::int32_t kMaskLengthChange = 64;
constexpr std::int32_t kMaskAngle = 128;
constexpr std::int32_t kMaskAngleChange = 256;
constexpr double kParallelToUcs = 1e-6;

constexpr std::int32_t kSurveyorsUnits = 4;

// An end kind is its start kind plus 5, with 5 itself left out. Creation adds that base and the
// value setter subtracts it, so renumbering one group alone would break both.
enum Kind : std::int32_t {
    kStartLengthChange = 1,
    kStartLength = 2,
    kStartAngle = 3,
    kStartTurn = 4,
    kEndLengthChange = 6,
    kEndLength = 7,
    kEndAngle = 8,
    kEndTurn = 9,
};

// A zero vector comes back as it is, so a line whose ends coincide yields zero directions and its
// derived points collapse onto their base point.
KoGeVector3d unit(const KoGeVector3d& v)
{
    return v.isZeroLength() ? v : v.normal();
}

// Meant for vectors already in UCS coordinates, where dropping z projects them onto the UCS plane.
// On a world vector it would project onto the wrong plane whenever the UCS is tilted.
KoGeVector3d flat(KoGeVector3d v)
{
    v.z = 0.0;
    return v;
}

// The two matrices are inverses of each other, while x and z are unit vectors in world
// coordinates. Code that works in UCS coordinates must use its own (0, 0, 1) and not z.
struct Ucs
{
    KoGeMatrix3d toWorld;
    KoGeMatrix3d fromWorld;
    KoGeVector3d x;
    KoGeVector3d z;
};

Ucs currentUcs()
{
    Ucs ucs;
    (void)kodbUcsMatrix(ucs.toWorld, kodb::dimensions::workingDatabase());
    ucs.fromWorld = ucs.toWorld.inverse();
    KoGePoint3d origin;
    KoGeVector3d y;
    ucs.toWorld.getCoordSystem(origin, ucs.x, y, ucs.z);
    // Unit length matters: offsets such as x * (h / 16) have to be true distances, and the dot
    // product with z has to be the sine of the line's slope.
    ucs.x = unit(ucs.x);
    ucs.z = unit(ucs.z);
    return ucs;
}

// Sets the drawing's linear precision and units as overrides on this one dimension, leaving its
// style untouched. Without a working database nothing is overridden.
void takeLengthUnits(KoDbDimension* dimension)
{
    if (const KoDbDatabase* working = kodb::dimensions::workingDatabase()) {
        (void)kodb::setOverride(dimension, kodb::dimvar::kDimdec, kodb::HeaderValue::ofInt(working->luprec()));
        (void)kodb::setOverride(dimension, kodb::dimvar::kDimlunit, kodb::HeaderValue::ofInt(working->lunits()));
    }
}

// The cast checks nothing, so the record must be one that was created with line grip data.
KoGripLineAppData* lineDataOf(const KoDbDimData& record)
{
    return record.appData() ? static_cast<KoGripLineAppData*>(record.appData()->data()) : nullptr;
}

// Declared ahead because the hot dimensions register it as their setter before its body appears.
KoGeVector3d setLineGripDimensionValue(KoDbDimData* record, KoDbEntity* entity, double value,
                                       const KoGeVector3d& offset);

// Makes the dimensions of one end grip (hover or hot) and hands their records to the caller.
void makeLineGripDimensions(KoDbGripData* grip, const KoDbObjectId& lineId, double h, KoArray<void*>& dimensionData,
                            bool hover)
{
    if (!grip || !grip->appData())
        return;
    // Once the open succeeds, each way out of the function has to close the line again.
    KoDbLine* line = nullptr;
    if (kodbOpenKoDbObject(line, lineId, KoDb::kForRead) != Tarn::eOk)
        return;
    auto* data = static_cast<KoGripLineAppData*>(grip->appData());
    // A hover starts without any length or angle that an earlier typed value fixed.
    if (hover)
        data->clearFixed();
    const KoGePoint3d s = line->startPoint();
    const KoGePoint3d e = line->endPoint();
    const KoGeVector3d u = unit(e - s);
    const Ucs ucs = currentUcs();
    const bool startGrip = data->index() == 0;
    // The dimensions lie in the UCS plane, so a line that leaves it gets none. Grip indices other
    // than 0 (start) and 1 (end) are turned away too.
    if (std::abs(u.dotProduct(ucs.z)) >= kParallelToUcs || (data->index() != 0 && data->index() != 1)) {
        (void)line->close();
        return;
    }
    const KoGePoint3d m = s + (e - s) * 0.5;
    const double length = (e - s).length();
    // The side is chosen towards negative UCS X. A line drawn upwards gives (-1, 0, 0), which is
    // kept; one drawn downwards gives (1, 0, 0), which is turned round, so both show the length on
    // the left.
    KoGeVector3d p = ucs.z.crossProduct(u);
    if (p.dotProduct(ucs.x) > 0.0)
        p = -p;
    const KoGePoint3d d = m + p * (h / 2.0);
    const KoGePoint3d fixed = startGrip ? e : s;
    const KoGePoint3d moving = startGrip ? s : e;
    // Two short legs from the fixed end, one along UCS X and one along the line towards the moving
    // end. With h = 32 each is 2 units long.
    const KoGePoint3d a = fixed + ucs.x * (h / 16.0);
    const KoGePoint3d b = startGrip ? e - u * (h / 16.0) : s + u * (h / 16.0);
    KoGeVector3d half;
    // The arc point lies midway between the X axis and the line, at the line's own length from the
    // fixed end, so the arc runs through the grip.
    kodb::bisectorDirection(half, fixed, moving, fixed, a);
    const KoGePoint3d arc = fixed + half * length;

    const KoDbObjectId layer = line->layerId();
    // Height of the start point along the UCS Z axis, measured from the world origin. The end
    // point has practically the same height, since sloping lines have already been refused.
    const double elevation = KoGeVector3d(s.x, s.y, s.z).dotProduct(ucs.z);
    // The points are handed on in reverse: called with e and s, it passes s first.
    const auto aligned = [&](std::int32_t kind, const KoGePoint3d& first, const KoGePoint3d& second, bool focal,
                             std::int32_t mask) {
        return kodbCreateDynamicAlignedDimension(kind, lineId, second, first, d, ucs.z, layer, elevation, h, focal,
                                                 true, data, mask);
    };
    const auto angular = [&](std::int32_t kind, const KoGePoint3d& first, const KoGePoint3d& second,
                             const KoGePoint3d& arcPoint, std::int32_t mask) {
        return kodbCreateDynamic3PointAngularDimension(kind, lineId, fixed, first, first, second, arcPoint, ucs.z,
                                                       layer, elevation, h, false, true, data, mask);
    };

    std::vector<KoDbDimData*> made;
    if (hover) {
        made.push_back(aligned(startGrip ? 1 : 3, e, s, true, 0));
        made.push_back(angular(startGrip ? 2 : 4, a, b, arc, 0));
    } else {
        const std::int32_t base = startGrip ? 0 : 5;
        // Both points sit on the grip, so the change reads 0 until the first update moves them
        // apart. The turn below starts collapsed in the same way.
        made.push_back(aligned(base + kStartLengthChange, moving, moving, true, kMaskLengthChange));
        made.push_back(aligned(base + kStartLength, e, s, false, kMaskLength));
        made.push_back(angular(base + kStartAngle, a, m, arc, kMaskAngle));
        made.push_back(angular(base + kStartTurn, moving, moving, moving, kMaskAngleChange));
        // The list is emptied first so that updates don't reach the records of an earlier drag.
        // The hover branch leaves the list alone.
        KoArray<void*>& own = data->makeDimensionData();
        own.removeAll();
        for (KoDbDimData* record : made) {
            record->setSetValueFunc(setLineGripDimensionValue);
            if (!own.contains(record))
                own.append(record);
        }
    }
    for (KoDbDimData* record : made)
        dimensionData.append(record);
    (void)line->close();
}

// The dimension of the change of length: from the moving point a to the point at the original planar length from
// the fixed point b, in UCS coordinates, set out along p.
void updateLengthChange(KoDbDimension* dimension, const KoGePoint3d& a, const KoGePoint3d& b, const KoGeVector3d& p,
                        double originalLength, const Ucs& ucs, double h)
{
    auto* aligned = KoDbAlignedDimension::cast(dimension);
    if (!aligned)
        return;
    const KoGeVector3d along = unit(flat(b - a));
    // Steps back from the fixed end by the original length. With b at (0, 0), a at (13, 0) and an
    // original length of 10, q is (10, 0) and the dimension shows 3.
    KoGePoint3d q = b - along * originalLength;
    q.z = a.z;
    // A line that grew has its change lying over itself, so the dimension line goes to a quarter
    // of h, halfway to the length dimension at h / 2. A line that shrank has it beyond the grip,
    // where it can stay close.
    const double reach = (a - b).length() > originalLength ? 0.25 : 0.025;
    const KoGePoint3d line = a + (q - a) * 0.5 + p * (reach * h);
    takeLengthUnits(aligned);
    (void)aligned->setXLine1Point(ucs.toWorld * a);
    (void)aligned->setXLine2Point(ucs.toWorld * q);
    (void)aligned->setDimLinePoint(ucs.toWorld * line);
    (void)aligned->setDimtmove(0);
    (void)aligned->setOblique(0.0);
}

// The dimension of the length, from the moving point to the fixed one (world), its line set out along p.
void updateLength(KoDbDimension* dimension, const KoGePoint3d& moving, const KoGePoint3d& fixed, const KoGeVector3d& p,
                  double h)
{
    auto* aligned = KoDbAlignedDimension::cast(dimension);
    if (!aligned)
        return;
    takeLengthUnits(aligned);
    (void)aligned->setXLine1Point(moving);
    (void)aligned->setXLine2Point(fixed);
    (void)aligned->setDimLinePoint(moving + (fixed - moving) * 0.5 + p * (h / 2.0));
}

// The angle of the line against the UCS X axis, at the fixed point f.
void updateAngle(KoDbDimension* dimension, const KoGePoint3d& f, const KoGePoint3d& g, const KoGeVector3d& x, double h)
{
    (void)kodb::setupAngularDynamicDimensionFromDirection(dimension, kodb::dimensions::workingDatabase(), f, g, x, 0.0,
                                                          h);
}

// A typed value: moves the grip so that its dimension shows the value, and answers the grip's new offset.
KoGeVector3d setLineGripDimensionValue(KoDbDimData* record, KoDbEntity* entity, double value,
                                       const KoGeVector3d& offset)
{
    if (!record || !entity)
        return KoGeVector3d::kIdentity;
    entity->assertWriteEnabled();
    const KoDimAppData* kindRecord = record->appData();
    if (!kindRecord)
        return KoGeVector3d::kIdentity;
    KoGripLineAppData* data = lineDataOf(*record);
    // Without line data the drag's offset is answered unchanged, unlike the other early exits,
    // which answer kIdentity.
    if (!data)
        return offset;
    auto* line = KoDbLine::cast(entity);
    if (!line)
        return KoGeVector3d::kIdentity;
    const bool release = (record->bitFlags() & kReleaseValue) != 0;
    // Just the fixed bit changes: flags 0x810 with the release bit set become 0x010, and flags 0
    // become 0x800.
    record->setBitFlags(release ? record->bitFlags() & ~kValueFixed : record->bitFlags() | kValueFixed);

    const std::int32_t kind = kindRecord->kind();
    const bool movesStart = kind >= kStartLengthChange && kind <= kStartTurn;
    if (!movesStart && (kind < kEndLengthChange || kind > kEndTurn))
        return KoGeVector3d::kIdentity;
    KoGePoint3d s = line->startPoint();
    KoGePoint3d e = line->endPoint();
    // References into the local copies, so the constraint below adjusts s or e without touching
    // the line itself.
    KoGePoint3d& g = movesStart ? s : e;
    const KoGePoint3d& f = movesStart ? e : s;
    if (kind <= kEndAngle) {
        const kodb::PointConstraint kept = data->pointConstraint();
        (void)kodb::applyPointConstraint(&kept, g, f);
    }
    // Taken after the constraint, so the answer is measured from the constrained position.
    const KoGePoint3d before = g;

    const Ucs ucs = currentUcs();
    KoGePoint3d mU = ucs.fromWorld * g;
    KoGePoint3d fU = ucs.fromWorld * f;
    const KoGeVector3d offsetU = ucs.fromWorld * offset;
    const double height = mU.z;
    // Placement is worked out in the UCS plane alone. The moving end's own height is put aside
    // here and restored before the point goes back to world coordinates.
    mU.z = fU.z = 0.0;
    const KoGeVector3d zU(0.0, 0.0, 1.0);
    // u runs from the start to the end; seen from the moving end, the fixed one lies along toFixed.
    const KoGeVector3d u = unit(movesStart ? fU - mU : mU - fU);
    const KoGeVector3d toFixed = movesStart ? u : -u;
    // In both cases this equals Z crossed with toFixed. With the moving end at (0, 0) and the
    // fixed one at (10, 0) it is (0, 1), whichever end is dragged.
    const KoGeVector3d p = movesStart ? zU.crossProduct(u) : -zU.crossProduct(u);
    // A released value leaves the grip free, with 0 kept.
    const auto fixAngle = [&](double angle) {
        data->setFixedAngle(true, release ? 0.0 : angle);
        if (release)
            data->setFixedAngle(false, 0.0);
    };
    const auto fixLength = [&](double length) {
        data->setFixedLength(true, release ? 0.0 : length);
        if (release)
            data->setFixedLength(false, 0.0);
    };
    KoGePoint3d moved;
    switch (movesStart ? kind : kind - 5) {
    case kStartLengthChange: (void)kodb::placePointAtDistanceBySide(mU, fU, offsetU, value, moved); break;
    // Keeps the line's direction: with the fixed end at (10, 0), the start at (0, 0) and a value
    // of 4, the start moves to (6, 0).
    case kStartLength: moved = fU - toFixed * value; break;
    case kStartAngle:
        // The angle that the side of the drag chose is the one the grip keeps.
        (void)kodb::placePointAtAngleBySide(mU, fU, KoGeVector3d::kXAxis, zU, offsetU, value, moved);
        fixAngle(std::atan2(moved.y - fU.y, moved.x - fU.x));
        break;
    // One call does two jobs: it fills in the moved point and returns the angle to be kept.
    case kStartTurn: fixAngle(kodb::rotatePointBySide(mU, fU, p, offsetU, value, moved)); break;
    default: return KoGeVector3d::kIdentity;
    }
    moved.z = height;
    const KoGePoint3d world = ucs.toWorld * moved;
    if (movesStart)
        (void)line->setStartPoint(world);
    else
        (void)line->setEndPoint(world);
    const std::int32_t shape = movesStart ? kind : kind - 5;
    // The length kept is measured in space from the final point, not copied from the value. If 4
    // is typed and the ends differ in height by 3, the length kept is 5.
    if (shape == kStartLengthChange || shape == kStartLength) {
        fixLength((world - f).length());
    }
    return world - before;
}

} // namespace

// Makes display-only dimensions: they get no value setter and are not stored with the grip, so
// later updates pass them by.
void kodbLineHoverGripDimensions(KoDbGripData* grip, const KoDbObjectId& lineId, double viewUnitSize,
                                 KoArray<void*>& dimensionData)
{
    makeLineGripDimensions(grip, lineId, viewUnitSize, dimensionData, true);
}

// Makes the editable set and replaces the list stored with the grip, besides appending the records
// to dimensionData.
void kodbLineHotGripDimensions(KoDbGripData* grip, const KoDbObjectId& lineId, double viewUnitSize,
                               KoArray<void*>& dimensionData)
{
    makeLineGripDimensions(grip, lineId, viewUnitSize, dimensionData, false);
}

// Adds the hidden bit and keeps the other flags. Updates change just the fixed bit, so a hidden
// dimension stays hidden through them.
void kodbHideGripDimensions(const KoGripAppData& data)
{
    if (const KoArray<void*>* records = data.dimensionData())
        for (int i = 0; i < records->length(); ++i)
            if (auto* record = static_cast<KoDbDimData*>((*records)[i]))
                record->setBitFlags(record->bitFlags() | kHidden);
}

// Acts for a single grip; with several dragged together, the dimensions stay as they are.
void KoDbImpLine::updateDynamicDimensions(const KoArray<void*>& appData)
{
    if (appData.length() != 1 || !appData[0])
        return;
    auto* data = static_cast<KoGripLineAppData*>(appData[0]);
    const KoArray<void*>* records = data->dimensionData();
    if (!records || records->isEmpty())
        return;
    const KoGePoint3d os = data->originalStart;
    const KoGePoint3d oe = data->originalEnd;
    const Ucs ucs = currentUcs();
    // Two original lengths are needed: the planar one for the change of length, which is worked
    // out in the UCS plane, and the spatial one as the arc radius of the turn.
    const double originalLength = flat(ucs.fromWorld * (oe - os)).length();
    const double spatialLength = (oe - os).length();
    const KoGeVector3d zU(0.0, 0.0, 1.0);
    const KoGeVector3d p0 = zU.crossProduct(unit(ucs.fromWorld * (oe - os)));
    const KoGePoint3d sU = ucs.fromWorld * start;
    const KoGePoint3d eU = ucs.fromWorld * end;
    KoGeVector3d p = zU.crossProduct(unit(flat(eU - sU)));
    // The original line decides the side, by the same rule as at creation. Testing the current
    // direction instead would make the dimensions jump across the line when the drag passes the
    // vertical.
    if (p0.x > 0.0)
        p = -p;
    const KoGeVector3d pWorld = ucs.toWorld * p;
    const KoDbObjectId lineId = objectId();
    for (int i = 0; i < records->length(); ++i) {
        auto* record = static_cast<KoDbDimData*>((*records)[i]);
        // Records owned by another line are skipped. When this line has no object id there is
        // nothing to compare, and the owner is not checked.
        if (!record || !record->appData() || (!lineId.isNull() && record->ownerId() != lineId))
            continue;
        const double h = record->appData()->value();
        KoDbDimension* dimension = record->dimension();
        const std::int32_t kind = record->appData()->kind();
        switch (kind) {
        case kStartLengthChange: updateLengthChange(dimension, sU, eU, p, originalLength, ucs, h); break;
        case kEndLengthChange: updateLengthChange(dimension, eU, sU, p, originalLength, ucs, h); break;
        case kStartLength: updateLength(dimension, start, end, pWorld, h); break;
        case kEndLength: updateLength(dimension, end, start, pWorld, h); break;
        case kStartAngle: updateAngle(dimension, end, start, ucs.x, h); break;
        case kEndAngle: updateAngle(dimension, start, end, ucs.x, h); break;
        case kStartTurn:
            (void)kodb::setupAngularDynamicDimension(dimension, kodb::dimensions::workingDatabase(), end, start, os,
                                                     spatialLength, h);
            break;
        case kEndTurn:
            (void)kodb::setupAngularDynamicDimension(dimension, kodb::dimensions::workingDatabase(), start, end, oe,
                                                     spatialLength, h);
            break;
        // Continues the loop, not just the switch, so a record of an unknown kind keeps its flags
        // too.
        default: continue;
        }
        const bool lengthKind =
            kind == kStartLengthChange || kind == kStartLength || kind == kEndLengthChange || kind == kEndLength;
        // The flag is taken afresh from the grip data at each update, so fixing the length marks
        // both the length and its change, and fixing the angle marks both the angle and the turn.
        const bool held = lengthKind ? data->hasFixedLength() : data->hasFixedAngle();
        record->setBitFlags(held ? record->bitFlags() | kValueFixed : record->bitFlags() & ~kValueFixed);
    }
}

namespace {

// The angle precision and units of the drawing; surveyor's units become decimal degrees.
void takeAngularUnits(KoDbDimension* dimension, const KoDbDatabase* database)
{
    if (!database)
        return;
    const std::int32_t units = database->aunits() == kSurveyorsUnits ? 0 : database->aunits();
    (void)kodb::setOverride(dimension, kodb::dimvar::kDimadec, kodb::HeaderValue::ofInt(database->auprec()));
    (void)kodb::setOverride(dimension, kodb::dimvar::kDimaunit, kodb::HeaderValue::ofInt(units));
}

} // namespace

// Measures from the given direction to the line from o to p. The direction should be of unit
// length, as it is scaled directly into a leg. False means another type of dimension, left
// unchanged.
bool kodb::setupAngularDynamicDimensionFromDirection(KoDbDimension* dimension, const KoDbDatabase* database,
                                                     const KoGePoint3d& o, const KoGePoint3d& p,
                                                     const KoGeVector3d& direction, double /*unused*/, double gripSize)
{
    auto* angular = KoDb3PointAngularDimension::cast(dimension);
    if (!angular)
        return false;
    const double stub = gripSize * 0.0625;
    KoGeVector3d half;
    kodb::bisectorDirection(half, o, p, o, o + direction);
    // With no bisector to use, the arc point goes a quarter turn from the direction: for (1, 0, 0)
    // and a normal of (0, 0, 1) that is (0, 1, 0).
    if (half.isZeroLength())
        half = angular->normal().crossProduct(direction);
    (void)angular->setCenterPoint(o);
    (void)angular->setXLine1Point(o + direction * stub);
    (void)angular->setXLine2Point(o + unit(p - o) * stub);
    (void)angular->setArcPoint(o + half * p.distanceTo(o));
    takeAngularUnits(angular, database);
    return true;
}

// Measures the turn at o from p2, the position before the drag, to p1, the present one. arcOffset
// is the radius at which the arc is drawn; callers pass the segment's original length. Polyline
// grips use it as well.
bool kodb::setupAngularDynamicDimension(KoDbDimension* dimension, const KoDbDatabase* database, const KoGePoint3d& o,
                                        const KoGePoint3d& p1, const KoGePoint3d& p2, double arcOffset, double gripSize)
{
    auto* angular = KoDb3PointAngularDimension::cast(dimension);
    if (!angular)
        return false;
    const KoGeVector3d u = unit(p2 - o);
    // Before any movement there is no angle to span, so the second leg and the arc point stay on
    // the grip itself instead of being set out from o.
    const bool still = p1.isEqualTo(p2);
    KoGeVector3d half;
    kodb::bisectorDirection(half, o, p1, o, p2);
    if (half.isZeroLength())
        half = angular->normal().crossProduct(u);
    (void)angular->setCenterPoint(o);
    (void)angular->setXLine1Point(p1);
    (void)angular->setXLine2Point(still ? p2 : o + u * (gripSize / 16.0));
    (void)angular->setArcPoint(still ? p1 : o + half * arcOffset);
    takeAngularUnits(angular, database);
    return true;
}
