// The dynamic dimensions of the box and wedge grips: what each grip shows while hovered or dragged, where the
// dimensions move after a drag, and what a value typed into one of them does to the node.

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
#include "solids/history/primitives/box_dimensions.h"
#include "solids/history/primitives/primitive_grips.h"
#include "solids/history/primitives/primitive_support.h"

#include <cmath>

using namespace kodb::history;

namespace {

// Turns a grip's index into one or two dynamic dimensions, and turns a typed value back into new
// lengths and a new origin for the node. The dimension id links the two directions: dimensionsOf
// assigns it, the record carries it, and boxDimensionValue switches on it to find the length and
// the side that stays fixed. Hot grips keep their records in the grip's app data, where
// boxWedgeRepositionDimensions finds them after a drag. Boxes and wedges share this code, with a
// flag for the node's class.
constexpr double kTiny = 1e-6;
// The flags of a dimension record beside the editable and focal ones: a resulting length, and a change.
constexpr std::int32_t kResultFlag = 0x20;
constexpr std::int32_t kChangeFlag = 0x40;

// Where a grip's first and second dimension (or its change dimension) start, and their normals.
struct GripDimensions
{
    // Ids from 11 up come in pairs: the odd one is a whole length, the even one after it the
    // change of that length. Ids below 11 are odd and have no partner.
    std::int32_t first = 0;
    // Zero means that there is no second dimension, as for grip 0.
    std::int32_t second = 0;
    // True for grips 5 to 10. The second dimension is then a change, and secondFar and
    // secondNormal stay at their defaults, so they must not be used.
    bool change = false;
    KoGePoint3d firstFar;
    KoGeVector3d firstNormal;
    KoGePoint3d secondFar;
    KoGeVector3d secondNormal;
};

// Works out the far ends from the grip point p by walking along the frame's axes by the given
// lengths. Grip 0 has one dimension, the corners 1 to 4 have a length and a width, and grips 5 to
// 10 have one extent and its change. Returns false for any other index.
bool dimensionsOf(std::uint32_t grip, const KoGePoint3d& p, const GripFrame& f, double l, double w, double h,
                  GripDimensions& d)
{
    const auto set = [&](std::int32_t first, const KoGePoint3d& far, const KoGeVector3d& normal) {
        d.first = first;
        d.firstFar = far;
        d.firstNormal = normal;
    };
    const auto second = [&](std::int32_t id, const KoGePoint3d& far) {
        d.second = id;
        d.secondFar = far;
        d.secondNormal = f.z;
    };
    switch (grip) {
    case 0: set(1, p + f.z * h, f.x); return true;
    case 1: set(3, p + f.x * l, f.z), second(9, p + f.y * w); return true;
    case 2: set(3, p - f.x * l, f.z), second(5, p + f.y * w); return true;
    case 3: set(5, p - f.y * w, f.z), second(7, p - f.x * l); return true;
    case 4: set(9, p - f.y * w, f.z), second(7, p + f.x * l); return true;
    case 5: set(11, p - f.z * h, f.x); break;
    case 6: set(13, p + f.z * h, f.x); break;
    case 7: set(15, p + f.x * l, f.z); break;
    case 8: set(17, p - f.x * l, f.z); break;
    case 9: set(19, p + f.y * w, f.z); break;
    case 10: set(21, p - f.y * w, f.z); break;
    default: return false;
    }
    // Grips 5 to 10 get here, the others have returned. Grip 7, for example, has 15 for the length
    // and 16 for its change.
    d.second = d.first + 1;
    d.change = true;
    return true;
}

// The solid of a grip and the box or wedge node the grip belongs to, open for read while this lives.
struct GripOwner
{
    // Gives up at the first step that fails and leaves node null, so callers need to test node
    // alone. A node that was found also means that solid is open.
    GripOwner(const KoDbObjectId& solidId, std::uint32_t nodeId)
    {
        if (kodbOpenKoDbObject(solid, solidId, KoDb::kForRead) != Tarn::eOk)
            return;
        auto* imp = static_cast<KoDbImp3dSolid*>(solid->imp());
        if (imp->openHistory(KoDb::kForRead, history, false) != Tarn::eOk || history->isEmpty())
            return;
        if (history->openGraph(KoDb::kForRead, graph) != Tarn::eOk)
            return;
        KoDbObject* object = nullptr;
        if (graph->getNode(nodeId, KoDb::kForRead, object) == Tarn::eOk)
            node = object;
    }
    ~GripOwner()
    {
        // Closes in the reverse order of opening: the node before its graph, the graph before the
        // history, and the solid last.
        closeIfResident(node);
        closeIfResident(graph);
        KoDbImp3dSolid::closeHistory(history);
        if (solid)
            (void)solid->close();
    }
    GripOwner(const GripOwner&) = delete;
    GripOwner& operator=(const GripOwner&) = delete;

    KoDb3dSolid* solid = nullptr;
    KoDbShHistory* history = nullptr;
    KoDbEvalGraph* graph = nullptr;
    KoDbObject* node = nullptr;
};

KoGeVector3d boxDimensionValue(KoDbDimData* record, KoDbEntity* entity, double value, const KoGeVector3d& offset,
                               bool wedge);

// The record takes a plain function, which has no room for the wedge flag. The choice between this
// function and its wedge twin carries the flag instead.
KoGeVector3d boxDimensionValueCallback(KoDbDimData* record, KoDbEntity* entity, double value,
                                       const KoGeVector3d& offset)
{
    return boxDimensionValue(record, entity, value, offset, false);
}

KoGeVector3d wedgeDimensionValueCallback(KoDbDimData* record, KoDbEntity* entity, double value,
                                         const KoGeVector3d& offset)
{
    return boxDimensionValue(record, entity, value, offset, true);
}

void makeDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale, KoArray<void*>& dimensionData,
                    bool hover, bool wedge);

void boxGripDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale, KoArray<void*>& dimensionData,
                       bool hover)
{
    makeDimensions(grip, solidId, scale, dimensionData, hover, false);
}

void wedgeGripDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale, KoArray<void*>& dimensionData,
                         bool hover)
{
    makeDimensions(grip, solidId, scale, dimensionData, hover, true);
}

// Hovering only shows lengths. For a hot grip the records also get the value callback and are kept
// in the grip's app data, so that they can be edited and moved. Does nothing when the grip has no
// app data, or when its node is not of the class that the flag asks for.
void makeDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale, KoArray<void*>& dimensionData,
                    bool hover, bool wedge)
{
    auto* data = grip ? static_cast<BoxAppData*>(grip->appData()) : nullptr;
    if (!data)
        return;
    GripOwner owner(solidId, data->nodeId);
    KoDbShPrimitive* node = wedge ? static_cast<KoDbShPrimitive*>(KoDbShWedge::cast(owner.node))
                                  : static_cast<KoDbShPrimitive*>(KoDbShBox::cast(owner.node));
    if (!node)
        return;
    GripFrame f;
    data->transform.getCoordSystem(f.origin, f.x, f.y, f.z);
    GripDimensions d;
    if (!dimensionsOf(data->boxGripIndex, data->gripPoint, f, data->first, data->second, data->third, d))
        return;
    const KoDbObjectId layer = owner.solid->layerId();
    const KoGePoint3d p = data->gripPoint;
    auto& dimensions = impAs<KoDbImpShPrimitive>(node)->dimensions;
    // A record that could not be created is dropped. The app data of each other one is also noted
    // in the primitive, beside the list that goes back to the caller.
    const auto made = [&](KoDbDimData* record) {
        if (!record)
            return;
        (void)dimensionData.append(record);
        dimensions.push_back(record->appData());
    };
    if (hover) {
        made(kodbCreateDynamicAlignedDimension(d.first, solidId, p, d.firstFar, d.firstFar, d.firstNormal, layer, 0.0,
                                               scale, false, false, data));
        // Only corners show a second dimension on hover; a change has no length until the grip is
        // dragged.
        if (d.second != 0 && !d.change)
            made(kodbCreateDynamicAlignedDimension(d.first, solidId, p, d.secondFar, d.secondFar, d.secondNormal, layer,
                                                   0.0, scale, false, false, data));
        return;
    }
    // Grip 0 shows its dimension while hovered, but has nothing to edit when hot.
    if (data->boxGripIndex == 0)
        return;
    const bool corner = !d.change;
    KoDbDimData* first = kodbCreateDynamicAlignedDimension(d.first, solidId, p, d.firstFar, d.firstFar, d.firstNormal,
                                                           layer, 0.0, scale, corner, true, data, kResultFlag);
    // A corner's second dimension spans its other side. A change starts with all its points at the
    // grip and so measures zero; boxWedgeRepositionDimensions pulls it open during the drag.
    KoDbDimData* second =
        corner ? kodbCreateDynamicAlignedDimension(d.second, solidId, p, d.secondFar, d.secondFar, d.secondNormal,
                                                   layer, 0.0, scale, false, true, data, kResultFlag)
               : kodbCreateDynamicAlignedDimension(d.second, solidId, p, p, p, d.firstNormal, layer, 0.0, scale, true,
                                                   true, data, kChangeFlag);
    // Emptied first, so that the records of an earlier call are not moved along with the new ones.
    data->dimensions.setLogicalLength(0);
    for (KoDbDimData* record : {first, second}) {
        if (!record)
            continue;
        record->setSetValueFunc(wedge ? &wedgeDimensionValueCallback : &boxDimensionValueCallback);
        (void)data->dimensions.append(record);
        made(record);
    }
}

// A typed value: the length it names becomes the value, or changes by it, and the solid evaluates its history.
KoGeVector3d boxDimensionValue(KoDbDimData* record, KoDbEntity* entity, double value, const KoGeVector3d& offset,
                               bool wedge)
{
    // The offset is handed back unchanged on every path. Values smaller than 1e-6 in size are
    // ignored, before anything is opened.
    auto* solid = KoDb3dSolid::cast(entity);
    const KoDimAppData* dimension = record ? record->appData() : nullptr;
    auto* grip = dimension ? static_cast<BoxAppData*>(dimension->data()) : nullptr;
    if (!solid || !grip || std::abs(value) < kTiny)
        return offset;
    const std::int32_t id = dimension->kind();
    // Picks out the even ids 12 to 22. A change may be negative, since -2 shortens by 2, but a
    // whole length may not.
    const bool change = id >= 12 && id % 2 == 0;
    if (value < 0.0 && !change)
        return offset;
    auto* imp = static_cast<KoDbImp3dSolid*>(solid->imp());
    KoDbShHistoryNode* opened = nullptr;
    const bool found =
        imp->getNodeAtSubentPath(KoDbSubentId(KoDb::kSubentOfClass, 0), KoDb::kForWrite, opened) == Tarn::eOk;
    KoDbShPrimitive* node = !found  ? nullptr
                            : wedge ? static_cast<KoDbShPrimitive*>(KoDbShWedge::cast(opened))
                                    : static_cast<KoDbShPrimitive*>(KoDbShBox::cast(opened));
    // Every exit after this goes through here, so the node opened for write is closed, and closed
    // before the history is evaluated again.
    const auto done = [&](bool evaluate) {
        closeIfResident(opened);
        if (evaluate)
            (void)imp->reevaluateHistory(true, nullptr);
        return offset;
    };
    if (!node)
        return done(false);
    // A wedge's lengths are reached through the box's implementation type as well, so the two have
    // to keep sharing it.
    KoDbImpShBox& box = *impAs<KoDbImpShBox>(node);
    GripFrame f = frameOf(*node);
    const double h0 = grip->third;
    double ratio = 1.0;
    if (id >= 11 && id <= 14) {
        // The fixed point is the end opposite the grip: below it for ids 11 and 12, above it for
        // 13 and 14. It uses the height stored with the grip, which belongs to the stored grip
        // point.
        const KoGePoint3d fixed = id <= 12 ? grip->gripPoint - f.z * h0 : grip->gripPoint + f.z * h0;
        if (gripDragRatioInView(fixed, grip->gripPoint, offset, ratio, true, true) != Tarn::eOk)
            return done(false);
    }
    // The node records its lengths for undo before they change.
    node->assertWriteEnabled();
    const std::uint32_t index = grip->boxGripIndex;
    KoGePoint3d origin = f.origin;
    double v = value;
    switch (id) {
    // The origin is the centre, so it moves by half the difference to keep the far side in place.
    // With length 10, value 6 and grip 1, it moves by +2 along x: the ends go from -5 and 5 to -1
    // and 5. From grip 2 the sign turns and -5 stays. The origin has to be computed first, while
    // box.length still holds the old value.
    case 3: origin += f.x * ((index == 1 ? 1.0 : -1.0) * (box.length - v) / 2.0), box.length = v; break;
    case 5: origin += f.y * ((index == 2 ? 1.0 : -1.0) * (box.width - v) / 2.0), box.width = v; break;
    case 7: origin += f.x * ((index == 4 ? 1.0 : -1.0) * (box.length - v) / 2.0), box.length = v; break;
    case 9: origin += f.y * ((index == 1 ? 1.0 : -1.0) * (box.width - v) / 2.0), box.width = v; break;
    case 11:
    case 13: {
        const double sign = id == 11 ? -1.0 : 1.0;
        // A negative ratio puts the new height on the other side of the fixed face. With height
        // 10, value 6 and id 11, the origin moves by -8, so the body spans -11 to -5 where it
        // spanned -5 to 5, and the z axis is turned round. A positive ratio moves the origin by -2
        // and gives -5 to 1.
        if (ratio < 0.0) {
            origin += f.z * (sign * (box.height + v) / 2.0);
            f.z = -f.z;
        } else {
            origin += f.z * (sign * (box.height - v) / 2.0);
        }
        box.height = v;
        break;
    }
    case 12:
    case 14: {
        // A positive number takes its direction from the drag: a ratio below 1 means the height
        // got smaller, so 2 becomes -2. A number typed as negative shortens whatever the drag did.
        if (v > 0.0 && ratio < 1.0)
            v = -v;
        // A change that would take the height below zero is dropped; the node keeps its lengths
        // and the history is still evaluated.
        if (box.height + v < 0.0)
            return done(true);
        box.height += v;
        // With height 10 and a change of -2 for id 12, the height becomes 8 and the centre moves
        // by -1, so the bottom stays at -5. Id 14 moves the centre the other way and keeps the
        // top.
        origin += f.z * ((id == 12 ? 1.0 : -1.0) * v / 2.0);
        break;
    }
    // These four ids belong to the side grips 7 to 10. Each id has one fixed side, so the sign is
    // written out instead of being chosen by the grip's index.
    case 15: origin += f.x * ((box.length - v) / 2.0), box.length = v; break;
    case 17: origin -= f.x * ((box.length - v) / 2.0), box.length = v; break;
    case 19: origin += f.y * ((box.width - v) / 2.0), box.width = v; break;
    case 21: origin -= f.y * ((box.width - v) / 2.0), box.width = v; break;
    case 16:
    case 18:
    case 20:
    case 22: {
        const bool alongX = id == 16 || id == 18;
        const KoGeVector3d axis = alongX ? f.x : f.y;
        const double along = axis.dotProduct(offset);
        // Grips 7 and 9 (ids 16 and 20) stand on the negative side, so a drag along the positive
        // axis shortens the body; for ids 18 and 22 it is the opposite drag.
        if (v > 0.0 && ((id == 16 || id == 20) ? along > 0.0 : along < 0.0))
            v = -v;
        // A reference, so that the sum below is written into the node's own length or width.
        double& extent = alongX ? box.length : box.width;
        if (extent + v < 0.0)
            return done(true);
        extent += v;
        // Half the change moves the centre towards the grip. With extent 10 and a change of 3 for
        // id 16, the extent is 13 and the centre moves by -1.5, so the far end stays at 5.
        origin += axis * ((id == 16 || id == 20 ? -1.0 : 1.0) * v / 2.0);
        break;
    }
    default: return done(true);
    }
    // The frame is written once, after the switch, because the origin and a turned z axis have to
    // go in together.
    setFrame(*node, origin, f);
    return done(true);
}

} // namespace

void boxHoverDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale, KoArray<void*>& dimensionData)
{
    boxGripDimensions(grip, solidId, scale, dimensionData, true);
}

void boxHotGripDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale, KoArray<void*>& dimensionData)
{
    boxGripDimensions(grip, solidId, scale, dimensionData, false);
}

void wedgeHoverDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale, KoArray<void*>& dimensionData)
{
    wedgeGripDimensions(grip, solidId, scale, dimensionData, true);
}

void wedgeHotGripDimensions(KoDbGripData* grip, const KoDbObjectId& solidId, double scale,
                            KoArray<void*>& dimensionData)
{
    wedgeGripDimensions(grip, solidId, scale, dimensionData, false);
}

// Expects the node in its dragged state and the grip's app data still holding the point where the
// drag began. The grip's present place is worked out from the node's lengths, and the kept
// dimensions are stretched to it.
void boxWedgeRepositionDimensions(KoDbShPrimitive& node, const BoxAppData& grip)
{
    const KoDbImpShBox& box = *impAs<KoDbImpShBox>(&node);
    const GripFrame f = frameOf(node);
    // The frame's origin is the middle of the primitive, so the base lies half the height below
    // it.
    const KoGePoint3d base = f.origin - f.z * (box.height / 2.0);
    // A wedge's height grips stand at its high edge, a box's over its centre.
    const KoGePoint3d under = KoDbShWedge::cast(&node) ? base - f.x * (box.length / 2.0) : base;
    // Where the grip stands now on the moved primitive.
    KoGePoint3d now = base;
    // The positions follow the same numbering as dimensionsOf. With length 10 and width 4, grip 3
    // stands 5 along x and 2 along y from the centre of the base, and grip 1 at the opposite
    // corner. Grip 0 stays at the centre.
    switch (grip.boxGripIndex) {
    case 1: now = base + (-f.x * box.length - f.y * box.width) / 2.0; break;
    case 2: now = base + (f.x * box.length - f.y * box.width) / 2.0; break;
    case 3: now = base + (f.x * box.length + f.y * box.width) / 2.0; break;
    case 4: now = base + (-f.x * box.length + f.y * box.width) / 2.0; break;
    case 5: now = under + f.z * box.height; break;
    case 6: now = under; break;
    case 7: now = base - f.x * (box.length / 2.0); break;
    case 8: now = base + f.x * (box.length / 2.0); break;
    case 9: now = base - f.y * (box.width / 2.0); break;
    case 10: now = base + f.y * (box.width / 2.0); break;
    default: break;
    }
    GripDimensions d;
    // Takes the node's current lengths, not those stored with the grip, so that the far ends lie
    // on the dragged shape.
    if (!dimensionsOf(grip.boxGripIndex, now, f, box.length, box.width, box.height, d))
        return;
    const KoDbDatabase* database = nullptr;
    // Without a host or a working database the dimensions are still moved, and only their number
    // format is left as it was.
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
        database = host->workingDatabase();
    for (std::int32_t i = 0; i < grip.dimensions.length(); ++i) {
        KoDbDimData* record = grip.dimensions[i];
        auto* dimension = record ? KoDbAlignedDimension::cast(record->dimension()) : nullptr;
        if (!dimension || !record->appData())
            continue;
        const std::int32_t id = record->appData()->kind();
        const bool isChange = d.change && id == d.second;
        // A change is measured from where the grip stood before the drag. It has to be tested
        // first, because secondFar is not set for such grips.
        const KoGePoint3d far = isChange ? grip.gripPoint : id == d.first ? d.firstFar : d.secondFar;
        (void)dimension->setXLine1Point(far);
        (void)dimension->setXLine2Point(now);
        (void)dimension->setDimLinePoint(far);
        // While the grip has not moved, both ends of the change coincide, and its second extension
        // line is suppressed.
        if (isChange)
            (void)dimension->setDimse2(far.isEqualTo(now));
        if (database) {
            (void)dimension->setDimdec(database->luprec());
            (void)dimension->setDimlunit(database->lunits());
        }
    }
}
