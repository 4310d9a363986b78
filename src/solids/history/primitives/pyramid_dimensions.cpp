// The dynamic dimensions of the pyramid's grips and what a value typed into one of them does to the node.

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
#include "solids/history/primitives/pyramid_dimensions.h"

#include <cmath>
#include <numbers>

using namespace kodb::history;

namespace {

// Creates the dimensions shown at a pyramid grip, applies a number typed into one of them to the
// node, and moves them along after a drag. Each dimension carries an id: odd ids measure a size,
// and the following even id measures the change of that size. The hot-grip path stores its records
// in the grip's data, where the callback finds the grip-time geometry and repositioning finds the
// records. A typed value changes the node first, and the history is evaluated after the node is
// closed.
constexpr double kTiny = 1e-6;
constexpr std::int32_t kResultFlag = 0x20;
constexpr std::int32_t kChangeFlag = 0x40;

// A grip's first dimension: its id, the points it runs between, and its normal; single when it has no change.
struct Measure
{
    // Odd: 1 and 5 for the vertex radius, 3 and 7 for the base and top distance to an edge middle,
    // 9 and 11 for the height. The matching change dimension takes id + 1.
    std::int32_t id = 0;
    KoGePoint3d from;
    KoGePoint3d to;
    KoGeVector3d normal;
    bool single = false;
};

// Works from the sizes and transform saved in the grip, not from the node, so the points belong to
// the moment the grip was made. Returns false for an unknown grip index, and for the top grip when
// there are no sides.
bool measureOf(const PyramidAppData& grip, std::int32_t sides, Measure& m)
{
    GripFrame f;
    grip.transform.getCoordSystem(f.origin, f.x, f.y, f.z);
    const KoGePoint3d base = grip.center - f.z * (grip.height / 2.0);
    const KoGePoint3d top = base + f.z * grip.height;
    const KoGePoint3d p = grip.gripPoint;
    m.normal = f.z;
    switch (grip.pyramidGripIndex) {
    case 0: m.id = 1, m.from = base, m.to = base + f.x * grip.radius; return true;
    // The height runs along f.z, so its dimension needs a normal across the axis; f.x serves for
    // that, while the radii keep f.z.
    case 1: m.id = 9, m.from = p - f.z * grip.height, m.to = p, m.normal = f.x; return true;
    // The bottom grip sits a little below the base, so measuring up from the grip point keeps the
    // length equal to the height, though both ends are shifted by that gap.
    case 2: m.id = 11, m.from = p + f.z * grip.height, m.to = p, m.normal = f.x; return true;
    case 3: m.id = 3, m.from = base, m.to = p; return true;
    case 4: m.id = 5, m.from = base, m.to = p; return true;
    case 5:
        m.id = 7, m.from = top, m.to = p;
        // A pointed top has no radius yet: both ends fall on the apex, and no change dimension is
        // made beside it.
        if (std::abs(grip.topRadius) < kTiny)
            m.to = top, m.single = true;
        return sides > 0;
    default: return false;
    }
}

// Declared ahead because pyramidGripDimensions stores its address in the hot-grip records.
KoGeVector3d pyramidDimensionValueCallback(KoDbDimData* record, KoDbEntity* entity, double value,
                                           const KoGeVector3d& offset);

// Serves both hover and hot grips. Hover makes one dimension without a value callback and leaves
// the grip's record list alone; a hot grip refills that list with the size and, unless single, its
// change.
void pyramidGripDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale, KoArray<void*>& dimensionData,
                           bool hover)
{
    auto* data = grip ? static_cast<PyramidAppData*>(grip->appData()) : nullptr;
    if (!data)
        return;
    KoDb3dSolid* solid = nullptr;
    if (kodbOpenKoDbObject(solid, solidId, KoDb::kForRead) != Tarn::eOk)
        return;
    const KoDbObjectId layer = solid->layerId();
    KoDbShHistory* history = nullptr;
    KoDbEvalGraph* graph = nullptr;
    KoDbObject* object = nullptr;
    // A failure at any step leaves object null, so no dimension is made, yet the closing at the
    // end still runs for whatever was opened.
    if (static_cast<KoDbImp3dSolid*>(solid->imp())->openHistory(KoDb::kForRead, history, false) == Tarn::eOk &&
        !history->isEmpty() && history->openGraph(KoDb::kForRead, graph) == Tarn::eOk)
        (void)graph->getNode(data->nodeId, KoDb::kForRead, object);
    auto* node = KoDbShPyramid::cast(object);
    Measure m;
    // Grip 0 is kept out of the hot path: its ids would be 1 and 2, for which the value callback
    // has no case.
    if (node && measureOf(*data, node->sides(), m) && (hover || data->pyramidGripIndex != 0)) {
        auto& attached = impAs<KoDbImpShPrimitive>(node)->dimensions;
        // The height dimensions lie at elevation 0; the others in the base or top plane.
        const bool height = data->pyramidGripIndex == 1 || data->pyramidGripIndex == 2;
        // Distance of the dimension's plane from the world origin along the normal, taken at the
        // starting point.
        const double elevation = height ? 0.0 : m.normal.dotProduct(m.from.asVector());
        if (hover) {
            if (KoDbDimData* record = kodbCreateDynamicAlignedDimension(m.id, solidId, m.to, m.from, m.to, m.normal,
                                                                        layer, elevation, scale, false, false, data)) {
                attached.push_back(record->appData());
                (void)dimensionData.append(record);
            }
        } else {
            // Records from an earlier activation must go first, or repositioning would walk over
            // them as well.
            data->dimensions.setLogicalLength(0);
            KoDbDimData* first = kodbCreateDynamicAlignedDimension(m.id, solidId, m.to, m.from, m.to, m.normal, layer,
                                                                   elevation, scale, m.single, true, data, kResultFlag);
            // Starts with all its points at the grip, a change of zero;
            // pyramidRepositionDimensions stretches it during the drag.
            KoDbDimData* change =
                m.single ? nullptr
                         : kodbCreateDynamicAlignedDimension(m.id + 1, solidId, m.to, m.to, m.to, m.normal, layer,
                                                             elevation, scale, true, true, data, kChangeFlag);
            for (KoDbDimData* record : {first, change}) {
                if (!record)
                    continue;
                record->setSetValueFunc(&pyramidDimensionValueCallback);
                attached.push_back(record->appData());
                (void)dimensionData.append(record);
                (void)data->dimensions.append(record);
            }
        }
    }
    closeIfResident(object);
    closeIfResident(graph);
    KoDbImp3dSolid::closeHistory(history);
    (void)solid->close();
}

// Finds the grip through the data pointer given at creation, and writes the value to the pyramid
// node according to the dimension's id. The offset tells only which way the user was dragging; it
// is returned unchanged on every path.
KoGeVector3d pyramidDimensionValueCallback(KoDbDimData* record, KoDbEntity* entity, double value,
                                           const KoGeVector3d& offset)
{
    auto* solid = KoDb3dSolid::cast(entity);
    const KoDimAppData* dimension = record ? record->appData() : nullptr;
    auto* grip = dimension ? static_cast<PyramidAppData*>(dimension->data()) : nullptr;
    if (!solid || !grip)
        return offset;
    const std::int32_t id = dimension->kind();
    // Zero is accepted only for the top distance, where it makes the pyramid pointed. Negative
    // numbers are refused for the radii.
    if ((id != 7 && id != 8 && std::abs(value) < kTiny) || (id <= 8 && value < 0.0))
        return offset;
    auto* imp = static_cast<KoDbImp3dSolid*>(solid->imp());
    KoDbShHistoryNode* opened = nullptr;
    (void)imp->getNodeAtSubentPath(KoDbSubentId(KoDb::kSubentOfClass, 0), KoDb::kForWrite, opened);
    auto* node = KoDbShPyramid::cast(opened);
    bool evaluate = node != nullptr;
    if (node) {
        KoDbImpShPyramid& pyramid = *impAs<KoDbImpShPyramid>(node);
        GripFrame f = frameOf(*node);
        GripFrame at;
        grip->transform.getCoordSystem(at.origin, at.x, at.y, at.z);
        const KoGePoint3d base = grip->center - at.z * (grip->height / 2.0);
        // The point the drag is measured from: for the two height sizes one full height from the
        // grip, otherwise the base centre.
        const KoGePoint3d reference = id == 9    ? grip->gripPoint - at.z * grip->height
                                      : id == 11 ? grip->gripPoint + at.z * grip->height
                                                 : base;
        double r = 1.0;
        // A ratio r below 1 means the drag went toward the reference, below 0 that it passed it.
        // Without a ratio the node stays as it is and nothing is evaluated.
        if (gripDragRatioInView(reference, grip->gripPoint, offset, r, true, true) != Tarn::eOk) {
            evaluate = false;
        } else {
            // The node records its sizes for undo before they change.
            node->assertWriteEnabled();
            // Ratio of the distance to an edge middle to the distance to a vertex. The node stores
            // vertex radii, so edge values are divided by it: with 4 sides c is about 0.707, and a
            // typed 5 becomes a radius of about 7.07.
            const double c = pyramid.sides > 0 ? std::cos(std::numbers::pi / pyramid.sides) : 1.0;
            double v = value;
            KoGePoint3d origin = f.origin;
            switch (id) {
            case 3: pyramid.radius = v / c; break;
            case 4:
                // The typed change is a magnitude and the drag gives its sign. With 3 sides (c =
                // 0.5) and radius 10, the edge distance is 5; typing 2 on an outward drag gives 7
                // / 0.5 = 14. A result below zero is dropped.
                if (r < 1.0)
                    v = -v;
                if (pyramid.radius * c + v >= 0.0)
                    pyramid.radius = (pyramid.radius * c + v) / c;
                break;
            case 5: pyramid.radius = v; break;
            case 6:
                if (r < 1.0)
                    v = -v;
                if (pyramid.radius + v >= 0.0)
                    pyramid.radius += v;
                break;
            case 7: pyramid.topRadius = v / c; break;
            case 8:
                if (v > 0.0 && f.x.dotProduct(offset) > 0.0)
                    v = -v;
                if (pyramid.topRadius * c + v >= 0.0)
                    pyramid.topRadius = (pyramid.topRadius * c + v) / c;
                break;
            case 9:
            case 11: {
                // The opposite end must stay put while the centre moves. For id 9, height 10 and a
                // typed 4 move the centre by -(10 - 4) / 2 = -3 along f.z, so the base stays at -5
                // from the old centre.
                const double sign = id == 9 ? -1.0 : 1.0;
                // The drag crossed the fixed end, so the pyramid is turned over: its centre goes
                // to the other side of that end and the axis is reversed.
                if (r < 0.0) {
                    origin += f.z * (sign * (pyramid.height + v) / 2.0);
                    f.z = -f.z;
                } else {
                    origin += f.z * (sign * (pyramid.height - v) / 2.0);
                }
                pyramid.height = v;
                setFrame(*node, origin, f);
                break;
            }
            case 10:
            case 12:
                if (r < 1.0)
                    v = -v;
                if (pyramid.height + v >= 0.0) {
                    pyramid.height += v;
                    // Half the change goes to the centre, which holds the other end still: a
                    // height grown by 4 shifts it by 2, upward for id 10 and downward for id 12.
                    origin += f.z * ((id == 10 ? 1.0 : -1.0) * v / 2.0);
                    setFrame(*node, origin, f);
                }
                break;
            default: break;
            }
        }
    }
    // Closed before the evaluation, which would otherwise meet the node still open for writing
    // here. It runs even when a case above dropped the change.
    closeIfResident(opened);
    if (evaluate)
        (void)imp->reevaluateHistory(true, nullptr);
    return offset;
}

} // namespace

void pyramidHoverDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale,
                            KoArray<void*>& dimensionData)
{
    pyramidGripDimensions(grip, solidId, scale, dimensionData, true);
}

void pyramidHotGripDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale,
                              KoArray<void*>& dimensionData)
{
    pyramidGripDimensions(grip, solidId, scale, dimensionData, false);
}

// After a drag of one grip its dimensions measure the moved pyramid: each from the base or top centre along the
// grip's direction, the change from the value at grip time (the grip point, for the radii) to the new value.
void pyramidRepositionDimensions(KoDbShPyramid& node, const PyramidAppData& grip)
{
    // The list is filled only by the hot-grip path, so a drag without dimensions ends here.
    if (grip.dimensions.isEmpty())
        return;
    const GripFrame f = frameOf(node);
    const double c = node.sides() > 0 ? std::cos(std::numbers::pi / node.sides()) : 1.0;
    const KoGePoint3d base = f.origin - f.z * (node.height() / 2.0);
    const KoGePoint3d top = base + f.z * node.height();
    // The geometry at grip time gives the old centres and the direction of the radii; the node
    // gives the new sizes.
    GripFrame old;
    grip.transform.getCoordSystem(old.origin, old.x, old.y, old.z);
    const KoGePoint3d oldBase = grip.center - old.z * (grip.height / 2.0);
    const KoGePoint3d oldTop = oldBase + old.z * grip.height;
    const KoDbDatabase* database = nullptr;
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
        database = host->workingDatabase();
    for (std::int32_t i = 0; i < grip.dimensions.length(); ++i) {
        KoDbDimData* record = grip.dimensions[i];
        auto* dimension = record ? KoDbAlignedDimension::cast(record->dimension()) : nullptr;
        if (!dimension || !record->appData())
            continue;
        const std::int32_t id = record->appData()->kind();
        // These ids start from the top centre; the rest start from the base centre.
        const bool onTop = id == 7 || id == 8 || id == 11 || id == 12;
        const KoGePoint3d centre = onTop ? top : base;
        // Left at zero for the radii, which is the sign further down to take the direction from
        // the grip point instead.
        KoGeVector3d along;
        double now = 0.0;
        double before = 0.0;
        switch (id) {
        case 9:
        case 10: along = f.z, now = node.height(), before = grip.height; break;
        case 11:
        case 12: along = -f.z, now = node.height(), before = grip.height; break;
        case 3:
        case 4: now = node.radius() * c, before = grip.radius * c; break;
        case 5:
        case 6: now = node.radius(), before = grip.radius; break;
        case 7:
        case 8: now = node.topRadius() * c, before = grip.topRadius * c; break;
        default: continue;
        }
        if (along.isZeroLength()) {
            // Measured between grip-time points, so the direction does not depend on how far the
            // drag has gone. f.x stands in when the grip lay on the centre itself.
            const KoGeVector3d out = grip.gripPoint - (onTop ? oldTop : oldBase);
            along = out.isZeroLength() ? f.x.normal() : out.normal();
        }
        const KoGePoint3d to = centre + along * now;
        const bool change = id % 2 == 0;
        if (!change) {
            (void)dimension->setXLine1Point(centre);
            (void)dimension->setXLine2Point(to);
            (void)dimension->setDimLinePoint(to);
        } else {
            // Ids 4 and 8 start at the grip point; 6, 10 and 12 start at the old size laid off
            // from the present centre. With a height of 10 dragged to 14, id 10 spans from 10 to
            // 14 above the base.
            const KoGePoint3d from = id == 4 || id == 8 ? grip.gripPoint : centre + along * before;
            // The change's dimension line is pushed sideways so that it does not lie on the size's
            // line. Along the axis the cross product vanishes, so f.x supplies the direction.
            const KoGeVector3d side = f.z.crossProduct(along).isZeroLength() ? f.z.crossProduct(f.x.normal())
                                                                             : f.z.crossProduct(along).normal();
            (void)dimension->setXLine1Point(from);
            (void)dimension->setXLine2Point(to);
            (void)dimension->setDimLinePoint(from + (to - from) / 2.0 + side * (dimension->dimscale() / 2.0));
            (void)dimension->setDimse2(from.isEqualTo(to));
        }
        // Without a host or working database the dimensions keep the number format they have.
        if (database) {
            (void)dimension->setDimdec(database->luprec());
            (void)dimension->setDimlunit(database->lunits());
        }
    }
}
