// The dynamic dimensions of the cylinder, cone, sphere and torus grips: what a grip measures while hovered or
// dragged, and what a value typed into one of its dimensions does to the node.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/dynamic_dimension.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/objects/open.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/history/grip_app_data.h>
#include <kodb/solids/history/history.h>
#include <kodb/solids/history/primitive_nodes.h>

#include "solids/entities/solid3d_imp.h"
#include "solids/history/primitives/primitive_grips.h"
#include "solids/history/primitives/primitive_support.h"
#include "solids/history/primitives/round_dimensions.h"

#include <cmath>
#include <functional>

using namespace kodb::history;

namespace {

// Builds the dimensions shown at a grip, applies a typed value to the node and moves the
// dimensions after a drag. Everything hangs on the dimension's kind: an odd number is the
// resulting size, the even number after it is the change in that size. measureOf derives the kind
// and the measured points from the data stored with the grip, makeDimensions creates the records
// and registers valueOf through a callback for the family, and the reposition functions hand new
// end points to placeDimensions. A cone is treated as a cylinder throughout.
constexpr double kTiny = 1e-6;
// These two tell the result and the change dimension of a hot grip apart when they are created; a
// hover dimension gets neither.
constexpr std::int32_t kResultFlag = 0x20;
constexpr std::int32_t kChangeFlag = 0x40;

// A cone has no entry of its own: it passes as kCylinder, and the code that needs the top radius
// casts to the cone itself.
enum class Family { kCylinder, kSphere, kTorus };

// What a grip's dimensions measure: their ids, the fixed point, the normal, and where the result runs.
struct Measure
{
    // The odd kind of the resulting size; makeDimensions uses id + 1 for the change.
    std::int32_t id = 0;
    KoGePoint3d fixed;
    KoGeVector3d normal;
    KoGePoint3d first;
    KoGePoint3d second;
    KoGePoint3d line;
    // True when there is no length to measure yet, so that the change dimension is left out.
    bool single = false;
};

// Works from the data captured when the grip was made, not from the live node. The family must
// match the real type of the data, because the casts below are unchecked. Returns false for a grip
// without dimensions, such as a centre grip.
bool measureOf(Family family, const ShPrimitiveAppData& data, Measure& m)
{
    GripFrame f;
    data.transform.getCoordSystem(f.origin, f.x, f.y, f.z);
    const KoGePoint3d g = data.gripPoint;
    if (family == Family::kCylinder) {
        const auto& cone = static_cast<const ConeAppData&>(data);
        // The stored centre is at mid-height, so the base is half the height below it.
        const KoGePoint3d base = cone.center - f.z * (cone.height / 2.0);
        const KoGePoint3d top = base + f.z * cone.height;
        m.normal = f.z;
        // Grips 3 to 6 measure the base radii from the base centre, 7 the top radius from the top
        // centre, 1 and 2 the height. The height kinds take Y as normal, since a dimension along Z
        // cannot lie in a plane whose normal is Z.
        switch (cone.coneGripIndex) {
        case 3: m.id = 1, m.fixed = base; break;
        case 4: m.id = 3, m.fixed = base; break;
        case 5: m.id = 5, m.fixed = base; break;
        case 6: m.id = 7, m.fixed = base; break;
        case 7: m.id = 9, m.fixed = top; break;
        case 1: m.id = 11, m.fixed = g - f.z * cone.height, m.normal = f.y; break;
        // The point is one height from the grip itself, so the span equals the height although
        // grip 2 is drawn off the base.
        case 2: m.id = 13, m.fixed = g + f.z * cone.height, m.normal = f.y; break;
        default: return false;
        }
        if (m.id >= 11) {
            m.first = m.fixed, m.second = g, m.line = m.fixed;
        } else if (m.id == 9 && std::abs(cone.topXRadius) < kTiny) {
            // A pointed cone has no top radius to span, so all three points fall on the apex.
            m.first = m.second = m.line = top;
            m.single = true;
        } else {
            m.first = g, m.second = m.fixed, m.line = g;
        }
        return true;
    }
    if (family == Family::kSphere) {
        // Indexed by grip: 2 (+X) gives 3, 3 (-X) gives 1, 4 (+Y) gives 7 and 5 (-Y) gives 5. The
        // first two entries are fillers that the range check keeps from being read.
        static const std::int32_t ids[] = {0, 0, 3, 1, 7, 5};
        if (data.gripIndex < 2 || data.gripIndex > 5)
            return false;
        m.id = ids[data.gripIndex];
        m.fixed = f.origin;
        m.normal = f.z;
        m.first = g, m.second = f.origin, m.line = g;
        return true;
    }
    const auto& torus = static_cast<const TorusAppData&>(data);
    const double minor = torus.minorRadius;
    m.normal = f.z;
    // Grips 1 to 4 lie on the tube and are measured from the tube's centre. With major radius 5
    // and minor radius 1, grip 1 is at X -6 and grip 2 at X -4, and both come back to X -5. Grips
    // 3 and 4 measure along Z and so need X as the normal.
    switch (torus.torusGripIndex) {
    case 1: m.id = 3, m.fixed = g + f.x * minor; break;
    case 2: m.id = 5, m.fixed = g - f.x * minor; break;
    case 3: m.id = 7, m.fixed = g + f.z * minor, m.normal = f.x; break;
    case 4: m.id = 9, m.fixed = g - f.z * minor, m.normal = f.x; break;
    case 5: m.id = 11, m.fixed = g + f.x * torus.majorRadius; break;
    default: return false;
    }
    m.first = m.fixed, m.second = g, m.line = m.fixed;
    return true;
}

KoGeVector3d valueOf(KoDbDimData* record, KoDbEntity* entity, double value, const KoGeVector3d& offset, Family family);

// The callback signature has no room for a family, so each family has its own small function that
// adds it.
KoGeVector3d cylinderDimensionValueCallback(KoDbDimData* r, KoDbEntity* e, double v, const KoGeVector3d& o)
{
    return valueOf(r, e, v, o, Family::kCylinder);
}

KoGeVector3d sphereDimensionValueCallback(KoDbDimData* r, KoDbEntity* e, double v, const KoGeVector3d& o)
{
    return valueOf(r, e, v, o, Family::kSphere);
}

KoGeVector3d torusDimensionValueCallback(KoDbDimData* r, KoDbEntity* e, double v, const KoGeVector3d& o)
{
    return valueOf(r, e, v, o, Family::kTorus);
}

// A cone also passes as kCylinder, because it derives from the cylinder. Callers test the node for
// null first.
bool ofFamily(const KoDbObject* node, Family family)
{
    switch (family) {
    case Family::kCylinder: return KoDbShCylinder::cast(node) != nullptr;
    case Family::kSphere: return KoDbShSphere::cast(node) != nullptr;
    default: return KoDbShTorus::cast(node) != nullptr;
    }
}

// Makes one read-only dimension for a hovered grip, or an editable result and change for a hot
// one. Nothing is added unless the solid's history ends in a node of the right family. The records
// go to the caller's array and their data to the node's own list, through which the node can find
// them again.
void makeDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale, KoArray<void*>& dimensionData,
                    bool hover, Family family)
{
    auto* data = grip ? static_cast<ShPrimitiveAppData*>(grip->appData()) : nullptr;
    Measure m;
    if (!data || !measureOf(family, *data, m))
        return;
    KoDb3dSolid* solid = nullptr;
    if (kodbOpenKoDbObject(solid, solidId, KoDb::kForRead) != Tarn::eOk)
        return;
    // The layer and the two ids are copied out here because the solid is closed before the history
    // is opened.
    const KoDbObjectId layer = solid->layerId();
    // The solid must name its history and that history's graph.
    auto* solidImp = static_cast<KoDbImp3dSolid*>(solid->imp());
    KoDbObjectId historyId;
    KoDbObjectId graphId;
    const bool named =
        solidImp->getHistoryId(historyId) == Tarn::eOk && solidImp->getHistoryGraphId(graphId) == Tarn::eOk;
    (void)solid->close();
    KoDbShHistory* history = nullptr;
    KoDbObject* node = nullptr;
    KoDbEvalGraph* graph = nullptr;
    // Each step needs the one before it, and the chain stops at the first failure; a failure
    // before getNode leaves the node null, which the test below catches.
    if (named && kodbOpenKoDbObject(history, historyId, KoDb::kForRead) == Tarn::eOk && !history->isEmpty() &&
        history->openGraph(KoDb::kForRead, graph) == Tarn::eOk)
        (void)graph->getNode(history->getSinkId(), KoDb::kForRead, node);
    // Closes in the reverse order of opening. Every way out from here on must run it.
    const auto finish = [&] {
        closeIfResident(node);
        closeIfResident(graph);
        closeIfResident(history);
    };
    if (!node || !ofFamily(node, family)) {
        finish();
        return;
    }
    // This is a reference into the open node, so it must not be used after finish has run.
    auto& attached = impAs<KoDbImpShPrimitive>(node)->dimensions;
    // The height of the dimension's plane along its normal: for normal (0, 0, 1) and fixed point
    // (2, 3, 5) it is 5.
    const double elevation = m.normal.dotProduct(m.fixed.asVector());
    const auto valueFunc = family == Family::kCylinder ? &cylinderDimensionValueCallback
                           : family == Family::kSphere ? &sphereDimensionValueCallback
                                                       : &torusDimensionValueCallback;
    if (hover) {
        // A hover dimension gets no value callback and is not stored in the grip's data, so the
        // reposition functions do not move it.
        if (KoDbDimData* record = kodbCreateDynamicAlignedDimension(m.id, solidId, m.second, m.first, m.line, m.normal,
                                                                    layer, elevation, scale, false, false, data)) {
            attached.push_back(record->appData());
            (void)dimensionData.append(record);
        }
        finish();
        return;
    }
    // Drops the records of an earlier hot grip. The list filled below is the one the grip moves
    // later hand to the reposition functions.
    data->dimensions.setLogicalLength(0);
    KoDbDimData* result = kodbCreateDynamicAlignedDimension(m.id, solidId, m.second, m.first, m.line, m.normal, layer,
                                                            elevation, scale, m.single, true, data, kResultFlag);
    // The change begins with no length, all its points at one place. That place is the fixed end
    // for a cylinder's height and the grip for everything else; placeDimensions spreads it out
    // once the grip moves.
    const KoGePoint3d start = m.id >= 11 && family == Family::kCylinder ? m.fixed : data->gripPoint;
    KoDbDimData* change =
        m.single ? nullptr
                 : kodbCreateDynamicAlignedDimension(m.id + 1, solidId, start, start, start, m.normal, layer, elevation,
                                                     scale, true, true, data, kChangeFlag);
    for (KoDbDimData* record : {result, change}) {
        // Either record can be missing: the change is null for a pointed cone, and creation may
        // yield none.
        if (!record)
            continue;
        record->setSetValueFunc(valueFunc);
        attached.push_back(record->appData());
        (void)dimensionData.append(record);
        (void)data->dimensions.append(record);
    }
    finish();
}

// Kinds 1 to 8 are the base radii in pairs for -X, +X, -Y and +Y, 9 and 10 the top radius, 11 and
// 12 the height with the base held, 13 and 14 the height with the top held.
void applyCylinder(KoDbShCylinder& node, std::int32_t d, double v, const KoGeVector3d& offset,
                   const ShPrimitiveAppData& grip, const Measure& m)
{
    // The node records its sizes for undo before they change.
    node.assertWriteEnabled();
    KoDbImpShCylinder& imp = *impAs<KoDbImpShCylinder>(&node);
    GripFrame f = frameOf(node);
    const bool elliptical = node.isElliptical();
    auto* cone = KoDbShCone::cast(&node);
    switch (d) {
    case 2:
    case 4:
        // The typed change takes its sign from the drag: on the -X grip a move towards +X goes
        // inward. With radius 5 and 2 typed on such a drag, v becomes -2 and then 3, and falls
        // through to be set like a typed radius.
        if ((d == 2 && offset.dotProduct(f.x) > 0.0) || (d == 4 && offset.dotProduct(f.x) < 0.0))
            v = -v;
        v += imp.xRadius;
        [[fallthrough]];
    case 1:
    case 3:
        if (v < 0.0)
            return;
        (void)node.setXRadius(v);
        // A circular base must keep both radii equal; an elliptical one changes just the radius
        // that was dragged.
        if (!elliptical)
            imp.yRadius = v;
        return;
    case 6:
    case 8:
        // The same sign rule along Y, where kind 6 belongs to the -Y grip and kind 8 to the +Y
        // grip.
        if ((d == 6 && offset.dotProduct(f.y) > 0.0) || (d == 8 && offset.dotProduct(f.y) < 0.0))
            v = -v;
        v += imp.yRadius;
        [[fallthrough]];
    case 5:
    case 7:
        if (v < 0.0)
            return;
        imp.yRadius = v;
        if (!elliptical)
            (void)node.setXRadius(v);
        return;
    case 9:
        // A plain cylinder has no top radius of its own to set, so the value is ignored for it.
        if (cone)
            (void)cone->setTopXRadius(v);
        return;
    // The top grip lies on the -X side, so a drag towards +X shrinks the radius: from 3 with 1
    // typed it becomes 2.
    case 10:
        // A change that would make the top radius negative is ignored.
        if (cone && imp.topXRadius + (offset.dotProduct(f.x) > 0.0 ? -v : v) >= 0.0)
            (void)cone->setTopXRadius(imp.topXRadius + (offset.dotProduct(f.x) > 0.0 ? -v : v));
        return;
    default: break;
    }
    double q = 1.0;
    // The height kinds need the drag ratio measured from the fixed end: below 0 the grip has
    // passed that end, below 1 the height shrinks. Without a ratio the direction is unknown and
    // nothing changes.
    if (gripDragRatioInView(m.fixed, grip.gripPoint, offset, q, true, false) != Tarn::eOk)
        return;
    const double h = imp.height;
    KoGePoint3d origin = f.origin;
    const bool baseStays = d == 11 || d == 12;
    // A typed height replaces the old one, and the origin moves by half the difference so that the
    // held end stays. From height 10 to 16 with the base held, the origin rises by 3 and the base
    // stays 5 below the old origin.
    if (d == 11 || d == 13) {
        const double sign = baseStays ? -1.0 : 1.0;
        if (q < 0.0) {
            // Past the held end the solid lies on its other side. For 10 and 16 with the base
            // held, the origin goes down by 13, which puts the solid between -21 and -5. The axis
            // is turned afterwards, since the shift is counted along the old one.
            origin += f.z * (sign * (h + v) / 2.0);
            f.z = -f.z;
        } else {
            origin += f.z * (sign * (h - v) / 2.0);
        }
        imp.height = v;
    } else {
        if (q < 1.0)
            v = -v;
        // A change that would take the height below zero is ignored.
        if (h + v < 0.0)
            return;
        imp.height = h + v;
        // Half the change keeps the held end in place: 10 plus 4 with the base held gives 14 and
        // lifts the origin by 2.
        origin += f.z * ((baseStays ? 1.0 : -1.0) * v / 2.0);
    }
    setFrame(node, origin, f);
}

// Called when a value is typed into a dimension. It finds the node, applies the value by family
// and rebuilds the solid. The offset is returned unaltered on every path; it serves here to tell
// which way the grip was being dragged.
KoGeVector3d valueOf(KoDbDimData* record, KoDbEntity* entity, double value, const KoGeVector3d& offset, Family family)
{
    auto* solid = KoDb3dSolid::cast(entity);
    const KoDimAppData* dimension = record ? record->appData() : nullptr;
    auto* grip = dimension ? static_cast<ShPrimitiveAppData*>(dimension->data()) : nullptr;
    Measure m;
    if (!solid || !grip || !measureOf(family, *grip, m))
        return offset;
    const std::int32_t d = dimension->kind();
    if (family == Family::kCylinder) {
        // Zero is allowed for the top radius alone, as it makes the cone pointed. A negative value
        // is allowed just for the height changes 12 and 14: -1 passes for kind 12 and is refused
        // for kind 2.
        if ((std::abs(value) < kTiny && d != 9 && d != 10) || (value < 0.0 && (d < 12 || d == 13)))
            return offset;
    } else if (std::abs(value) < kTiny || value < 0.0) {
        return offset;
    }
    auto* imp = static_cast<KoDbImp3dSolid*>(solid->imp());
    KoDbShHistoryNode* node = nullptr;
    (void)imp->getNodeAtSubentPath(KoDbSubentId(KoDb::kSubentOfClass, 0), KoDb::kForWrite, node);
    const bool fits = node && ofFamily(node, family);
    if (fits && family == Family::kCylinder) {
        applyCylinder(*KoDbShCylinder::cast(node), d, value, offset, *grip, m);
    } else if (fits && family == Family::kSphere) {
        auto* sphere = KoDbShSphere::cast(node);
        const GripFrame f = frameOf(*sphere);
        double v = value;
        // Even kinds are changes. Kinds up to 4 run along X and the rest along Y; 2 and 6 belong
        // to the negative sides, where a positive move goes inward. With radius 5 and kind 4,
        // typing 2 on a drag towards -X gives 3.
        if (d % 2 == 0) {
            const double along = d <= 4 ? offset.dotProduct(f.x) : offset.dotProduct(f.y);
            if ((d == 2 || d == 6) ? along > 0.0 : along < 0.0)
                v = -v;
            v += sphere->radius();
        }
        // A change that would make the radius negative is ignored.
        if (v >= 0.0)
            (void)sphere->setRadius(v);
    } else if (fits) {
        auto* torus = KoDbShTorus::cast(node);
        double q = 1.0;
        const auto* data = static_cast<const TorusAppData*>(grip);
        // The ratio is taken from the centre of the torus, not of the tube, so it tells whether
        // the drag went outward or inward. If it cannot be found, even a typed radius is not
        // applied.
        if (gripDragRatioInView(data->center, grip->gripPoint, offset, q, true, false) == Tarn::eOk) {
            const double v = value;
            // A change that would make a radius negative is ignored.
            const auto changed = [](double now) { return now >= 0.0; };
            if (d == 11) {
                (void)torus->setMajorRadius(v);
            } else if (d == 12) {
                if (const double now = torus->majorRadius() + (q < 1.0 ? -v : v); changed(now))
                    (void)torus->setMajorRadius(now);
            } else if (d % 2 == 0) {
                // Kind 6 is the grip on the inner side of the tube, where moving away from the
                // torus centre goes into the tube. With minor radius 1, ratio 1.2 and 0.25 typed,
                // it becomes 0.75; the other minor kinds shrink below ratio 1.
                const bool inward = d == 6 ? q > 1.0 : q < 1.0;
                if (const double now = torus->minorRadius() + (inward ? -v : v); changed(now))
                    (void)torus->setMinorRadius(now);
            } else {
                (void)torus->setMinorRadius(v);
            }
        }
    }
    // The node was opened for write, so it is closed before the history is evaluated again.
    closeIfResident(node);
    if (fits)
        (void)imp->reevaluateHistory(true, nullptr);
    return offset;
}

void cylinderGripDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale,
                            KoArray<void*>& dimensionData, bool hover)
{
    makeDimensions(grip, solidId, scale, dimensionData, hover, Family::kCylinder);
}

void sphereGripDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale, KoArray<void*>& dimensionData,
                          bool hover)
{
    makeDimensions(grip, solidId, scale, dimensionData, hover, Family::kSphere);
}

void torusGripDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale, KoArray<void*>& dimensionData,
                         bool hover)
{
    makeDimensions(grip, solidId, scale, dimensionData, hover, Family::kTorus);
}

// Where the two dimensions of a moved grip now run: the resulting value from the fixed point to the moving end,
// the change from its start to the moving end, its line beside the other's along the side direction.
struct Ends
{
    KoGePoint3d fixed;
    KoGePoint3d moving;
    KoGePoint3d start;
    // May have any length; placeDimensions scales it, and a zero vector means no sideways shift.
    KoGeVector3d side;
    // When false, the line of the change goes through the middle between start and moving end.
    bool changeLineAtMovingEnd = false;
};

// Declared here and defined at the end, after the functions that use it. The callback returns
// false for a kind it does not handle, and that dimension is then left as it is.
void placeDimensions(const KoArray<KoDbDimData*>& dimensions, const std::function<bool(std::int32_t, Ends&)>& endsOf);

} // namespace

// This and the five functions below are stored in the grips as callbacks, so their parameters must
// all stay the same.
void cylinderHoverDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale,
                             KoArray<void*>& dimensionData)
{
    cylinderGripDimensions(grip, solidId, scale, dimensionData, true);
}

void cylinderHotGripDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale,
                               KoArray<void*>& dimensionData)
{
    cylinderGripDimensions(grip, solidId, scale, dimensionData, false);
}

void sphereHoverDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale, KoArray<void*>& dimensionData)
{
    sphereGripDimensions(grip, solidId, scale, dimensionData, true);
}

void sphereHotGripDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale,
                             KoArray<void*>& dimensionData)
{
    sphereGripDimensions(grip, solidId, scale, dimensionData, false);
}

void torusHoverDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale, KoArray<void*>& dimensionData)
{
    torusGripDimensions(grip, solidId, scale, dimensionData, true);
}

void torusHotGripDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale,
                            KoArray<void*>& dimensionData)
{
    torusGripDimensions(grip, solidId, scale, dimensionData, false);
}

namespace {

// Leaves the output untouched when it returns false.
bool fixedPointOf(Family family, const ShPrimitiveAppData& grip, KoGePoint3d& fixed)
{
    Measure m;
    if (!measureOf(family, grip, m))
        return false;
    fixed = m.fixed;
    return true;
}

} // namespace

bool dimensionFixedPoint(const ConeAppData& grip, KoGePoint3d& fixed)
{
    return fixedPointOf(Family::kCylinder, grip, fixed);
}

bool dimensionFixedPoint(const TorusAppData& grip, KoGePoint3d& fixed)
{
    return fixedPointOf(Family::kTorus, grip, fixed);
}

void cylinderRepositionDimensions(KoDbShCylinder& node, double valueAtGripTime, const KoGeVector3d& toNewPosition,
                                  const KoArray<KoDbDimData*>& dimensions, const ConeAppData& grip, bool axisTurned)
{
    // The frame is that of the node after the move, while the grip point and the old value come
    // from grip time; the change dimension shows the difference between the two.
    const GripFrame f = frameOf(node);
    const KoGePoint3d base = f.origin - f.z * (node.height() / 2.0);
    const KoGePoint3d top = base + f.z * node.height();
    const KoGePoint3d g = grip.gripPoint;
    placeDimensions(dimensions, [&](std::int32_t id, Ends& e) {
        if (id >= 1 && id <= 10) {
            // The resulting value ends where the grip was dragged to, seen from the fixed point as it is now.
            e.fixed = id >= 9 ? top : base;
            e.moving = e.fixed + toNewPosition;
            KoGeVector3d u = toNewPosition;
            // A drag that ends on the fixed point has no direction, and normalising it would fail,
            // so the grip's own axis is used: Y for kinds 5 to 8, X for the others.
            if (u.isZeroLength())
                u = id <= 4 || id >= 9 ? f.x : f.y;
            u.normalize();
            // With the base centre at the origin, an old radius of 5 and a grip dragged to (0, 8,
            // 0), the start is (0, 5, 0) and the change spans 3.
            e.start = e.fixed + u * valueAtGripTime;
            e.side = f.z.crossProduct(u);
            return true;
        }
        if (id >= 11 && id <= 14) {
            // The end that stayed, found from the grip along the axis as it is now (which a drag past the fixed
            // end turned over), and the moving end at the new height from it.
            const bool topMoves = id <= 12;
            // Once the axis has turned, the way back to the held end has the opposite sign. For a
            // top grip at Z 10 with height 10 dragged to Z -4, the axis is now -Z, so back leads
            // down by 10 to Z 0, and the new height of 4 puts the moving end at -4.
            const KoGeVector3d back = (topMoves != axisTurned ? -f.z : f.z) * valueAtGripTime;
            e.fixed = g + back;
            e.moving = e.fixed + (topMoves ? f.z : -f.z) * node.height();
            e.start = g;
            e.side = f.z.crossProduct(f.x);
            e.changeLineAtMovingEnd = true;
            return true;
        }
        return false;
    });
}

void sphereRepositionDimensions(KoDbShSphere& node, double gripDistance, const KoGeVector3d& toNewPosition,
                                const KoArray<KoDbDimData*>& dimensions)
{
    const GripFrame f = frameOf(node);
    placeDimensions(dimensions, [&](std::int32_t id, Ends& e) {
        if (id < 1 || id > 8)
            return false;
        e.fixed = f.origin;
        e.moving = f.origin + toNewPosition;
        // A drag onto the centre leaves no direction to follow, so X stands in for it before
        // normalising.
        KoGeVector3d u = toNewPosition.isZeroLength() ? f.x : toNewPosition;
        u.normalize();
        e.start = f.origin + u * gripDistance;
        e.side = f.z.crossProduct(u);
        return true;
    });
}

void torusRepositionDimensions(KoDbShTorus& node, double valueAtGripTime, const KoArray<KoDbDimData*>& dimensions,
                               const KoGePoint3d& gripPoint, const KoGePoint3d& fixedPoint)
{
    const GripFrame f = frameOf(node);
    const KoGeVector3d towardsFixed = fixedPoint - gripPoint;
    // With a zero value at grip time the grip and the fixed point coincide and give no direction;
    // the dimensions then stay where they are.
    if (towardsFixed.isZeroLength())
        return;
    const KoGeVector3d direction = towardsFixed.normal();
    placeDimensions(dimensions, [&](std::int32_t id, Ends& e) {
        if (id < 3 || id > 12)
            return false;
        // The fixed point rebuilt from the grip and the value it measured; the moving end as far back along the
        // grip's direction as the parameter is now.
        e.fixed = gripPoint + direction * valueAtGripTime;
        // The major radius can be negative, and what is drawn is its size. For the grip at X -6
        // with fixed point -5 and a new minor radius of 2, the moving end is at X -7.
        e.moving = e.fixed - direction * (id >= 11 ? std::abs(node.majorRadius()) : node.minorRadius());
        e.start = gripPoint;
        e.side = f.z.crossProduct(f.x);
        e.changeLineAtMovingEnd = true;
        return true;
    });
}

namespace {

void placeDimensions(const KoArray<KoDbDimData*>& dimensions, const std::function<bool(std::int32_t, Ends&)>& endsOf)
{
    const KoDbDatabase* database = nullptr;
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
        database = host->workingDatabase();
    for (std::int32_t i = 0; i < dimensions.length(); ++i) {
        KoDbDimData* record = dimensions[i];
        // Records without an aligned dimension or without data are passed over.
        auto* dimension = record ? KoDbAlignedDimension::cast(record->dimension()) : nullptr;
        if (!dimension || !record->appData())
            continue;
        const std::int32_t id = record->appData()->kind();
        Ends e;
        if (!endsOf(id, e))
            continue;
        // The shift is half the dimension's scale. A zero vector is kept as it is, because it
        // cannot be normalised.
        const KoGeVector3d side = e.side.isZeroLength() ? e.side : e.side.normal() * (dimension->dimscale() / 2.0);
        // Even kinds are the change, set aside from the result so that the two lines do not
        // coincide. When start and moving end are equal, the second extension line is suppressed,
        // as it would lie on the first.
        if (id % 2 == 0) {
            (void)dimension->setXLine1Point(e.start);
            (void)dimension->setXLine2Point(e.moving);
            (void)dimension->setDimLinePoint(
                (e.changeLineAtMovingEnd ? e.moving : e.start + (e.moving - e.start) / 2.0) + side);
            (void)dimension->setDimse2(e.start.isEqualTo(e.moving));
        } else {
            (void)dimension->setXLine1Point(e.fixed);
            (void)dimension->setXLine2Point(e.moving);
            (void)dimension->setDimLinePoint(e.moving);
        }
        // The numbers follow the linear precision and units of the working drawing; without one
        // the dimension keeps its own settings.
        if (database) {
            (void)dimension->setDimdec(database->luprec());
            (void)dimension->setDimlunit(database->lunits());
        }
    }
}

} // namespace
