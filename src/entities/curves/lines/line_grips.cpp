// The grips and stretch points of a line. Grips 0 and 1 are the ends and 2 the midpoint; with a thickness, 3 to
// 5 are the same three raised by it.

#include "entities/curves/assoc_grip_queries.h"
#include "entities/curves/lines/line_imp.h"
#include "foundation/basics/whole_append.h"

#include <cmath>

namespace {

constexpr std::int32_t kGripStart = 0;
constexpr std::int32_t kGripEnd = 1;
constexpr std::int32_t kGripMiddle = 2;
// The step from a grip to its raised twin. An index modulo 3 gives the grip on the line itself: 4
// % 3 = 1, the end.
constexpr std::int32_t kRaisedGrips = 3;

} // namespace

// Appends three points, or six with a thickness, in the order that moveGripPointsAt decodes by
// index. The two integer arrays are left as they came.
Tarn::ErrorStatus KoDbLine::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                          KoArray<std::int32_t>&) const
{
    const KoDbImpLine* l = lineImp();
    const KoGePoint3d middle = l->start + (l->end - l->start) * 0.5;
    kodb::WholeAppend grips(points);
    grips.addAll({l->start, l->end, middle});
    const KoGeVector3d raised = l->thicknessVector();
    if (!raised.isZeroLength())
        grips.addAll({l->start + raised, l->end + raised, middle + raised});
    return grips.status();
}

// Works out first which ends move and then shifts each once, however many of the indices name it.
// With indices 0 and 2 and an offset of (1, 0, 0), both the start and the midpoint ask for the
// start, yet it moves by 1, not 2.
Tarn::ErrorStatus KoDbLine::moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    if (indices.isEmpty())
        return Tarn::eInvalidInput;
    bool moveStart = false;
    bool moveEnd = false;
    for (int i = 0; i < indices.length(); ++i) {
        const std::int32_t index = indices[i];
        // Indices outside 0 to 5 are skipped without failing the call, so a list of nothing else
        // returns eOk and moves nothing.
        if (index < 0 || index >= 2 * kRaisedGrips)
            continue;
        const std::int32_t grip = index % kRaisedGrips;
        moveStart = moveStart || grip == kGripStart || grip == kGripMiddle;
        moveEnd = moveEnd || grip == kGripEnd || grip == kGripMiddle;
    }
    KoDbImpLine* l = lineImp();
    if (moveStart)
        l->start += offset;
    if (moveEnd)
        l->end += offset;
    return Tarn::eOk;
}

// The ends come in pairs, the raised pair second, so an even index is a start and an odd one an
// end. moveStretchPointsAt depends on this order.
Tarn::ErrorStatus KoDbLine::getStretchPoints(KoGePoint3dArray& points) const
{
    const KoDbImpLine* l = lineImp();
    kodb::WholeAppend stretched(points);
    stretched.addAll({l->start, l->end});
    const KoGeVector3d raised = l->thicknessVector();
    if (!raised.isZeroLength())
        stretched.addAll({l->start + raised, l->end + raised});
    return stretched.status();
}

Tarn::ErrorStatus KoDbLine::moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    if (indices.isEmpty())
        return Tarn::eInvalidInput;
    KoDbImpLine* l = lineImp();
    // Only the points that getStretchPoints would give now are accepted: without a thickness,
    // indices 2 and 3 are skipped.
    const std::int32_t count = l->thicknessVector().isZeroLength() ? 2 : 4;
    bool moveStart = false;
    bool moveEnd = false;
    for (int i = 0; i < indices.length(); ++i) {
        const std::int32_t index = indices[i];
        if (index < 0 || index >= count)
            continue;
        // Indices 0 and 2 both name the start, 1 and 3 the end. The flags keep a point and its
        // raised twin, picked together, from shifting the end twice.
        moveStart = moveStart || index % 2 == 0;
        moveEnd = moveEnd || index % 2 == 1;
    }
    if (moveStart)
        l->start += offset;
    if (moveEnd)
        l->end += offset;
    return Tarn::eOk;
}

namespace {

constexpr std::uint32_t kGripFlag = 128;
constexpr std::int32_t kStatusGripsDone = 1;
constexpr std::int32_t kStatusDimensionsDone = 2;
/// Asks for the dimensions of the grips as the host drags them.
constexpr std::int32_t kDynamicDimensions = 4;

// Both callbacks are set only when bit 4 is among the flags: flags of 6 set them, flags of 3 do
// not.
void withDimensions(KoDbGripData& grip, std::int32_t flags)
{
    if (!(flags & kDynamicDimensions))
        return;
    grip.setHoverDimensionFunc(kodbLineHoverGripDimensions);
    grip.setHotGripDimensionFunc(kodbLineHotGripDimensions);
}

// The end that moves, the other end, and what the grip keeps: a typed length or angle, and a held point at which
// the other end stays.
void moveEnd(KoGePoint3d& moving, KoGePoint3d& fixed, const KoGeVector3d& offset, const KoGripLineAppData& data,
             bool honourConstraint)
{
    // The offset comes first, so that the typed length and angle act on the position already
    // dragged to.
    moving += offset;
    const kodb::PointConstraint kept = data.pointConstraint();
    (void)kodb::applyPointConstraint(&kept, moving, fixed);
    KoGePoint3d held;
    // The comparison uses the moving end after its constraint. If that end lies on the held point,
    // the other end keeps its place; if not, the other end is put on the held point.
    if (honourConstraint && data.constrained(held) && !held.isEqualTo(moving))
        fixed = held;
}

} // namespace

// Each grip handed out carries a raw pointer to application data that the line's gripAppDataList
// owns. The grips are therefore usable only until that list is cleared, by gripStatus or by the
// next call here.
Tarn::ErrorStatus KoDbLine::getGripPoints(KoArray<KoDbGripData*>& grips, double, std::int32_t, const KoGeVector3d&,
                                          std::int32_t flags) const
{
    const KoDbImpLine* l = lineImp();
    // The array may already hold grips of other origin; the raised copies below are made only from
    // this position on.
    const int first = grips.length();
    kodb::WholeHandout handed(grips);
    l->gripAppDataList.clear();
    const KoGePoint3d points[3] = {l->start, l->end, l->start + (l->end - l->start) * 0.5};
    for (std::int32_t index = kGripStart; index <= kGripMiddle; ++index) {
        // The data must be in the list before the grip is made, because the grip borrows its
        // address. The list stores unique pointers, so later growth does not move the data.
        l->gripAppDataList.push_back(std::make_unique<KoGripLineAppData>(index));
        // Only the two ends are looked up in the associative framework and given dimensions; the
        // midpoint has neither.
        if (index != kGripMiddle) {
            KoGePoint3d held = points[index];
            const bool constrained = kodb::assocVertexConstrained(objectId(), index, held);
            l->gripAppDataList.back()->setConstrained(constrained, held);
        }
        auto* grip = new KoDbGripData(points[index], l->gripAppDataList.back().get());
        grip->setFlags(kGripFlag);
        if (index != kGripMiddle)
            withDimensions(*grip, flags);
        if (!handed.add(grip))
            return handed.status();
    }
    if (l->slots().has(KoDbImpEntity::kSlotThickness)) {
        const KoGeVector3d t = l->thicknessVector();
        // The loop appends to the array it walks, so the end is fixed beforehand; otherwise the
        // raised grips would be raised in turn.
        const int last = grips.length();
        for (int i = first; i < last; ++i) {
            const auto* source = static_cast<const KoGripLineAppData*>(grips[i]->appData());
            // A raised grip gets data of its own but with the index of its source, 0 to 2, so a
            // drag treats both alike.
            l->gripAppDataList.push_back(std::make_unique<KoGripLineAppData>(source->index()));
            KoGePoint3d held;
            const bool constrained = source->constrained(held);
            l->gripAppDataList.back()->setConstrained(constrained, held);
            auto* grip = new KoDbGripData(grips[i]->gripPoint() + t, l->gripAppDataList.back().get());
            grip->setFlags(kGripFlag);
            if (source->index() != kGripMiddle)
                withDimensions(*grip, flags);
            if (!handed.add(grip))
                return handed.status();
        }
    }
    return Tarn::eOk;
}

// Goes through the grips in the order given and moves each end at most once; the two flags carry
// what has moved from one grip to the next. With the end and then the midpoint picked, the end
// moves by its own data and the midpoint adds only the start.
Tarn::ErrorStatus KoDbLine::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset, std::int32_t)
{
    assertWriteEnabled();
    if (appData.isEmpty())
        return Tarn::eInvalidInput;
    KoDbImpLine* l = lineImp();
    // Taken before the loop, so that every grip records the ends as they were before the whole
    // move, not after an earlier grip's share of it.
    const KoGePoint3d startBefore = l->start;
    const KoGePoint3d endBefore = l->end;
    bool startMoved = false;
    bool endMoved = false;
    for (int i = 0; i < appData.length(); ++i) {
        auto* data = static_cast<KoGripLineAppData*>(appData[i]);
        if (!data)
            continue;
        data->originalStart = startBefore;
        data->originalEnd = endBefore;
        const std::int32_t grip = data->index() % kRaisedGrips;
        if (grip == kGripStart && !startMoved) {
            moveEnd(l->start, l->end, offset, *data, true);
            startMoved = true;
        } else if (grip == kGripEnd && !endMoved) {
            moveEnd(l->end, l->start, offset, *data, true);
            endMoved = true;
        } else if (grip == kGripMiddle) {
            // The start takes the plain offset and goes first, so the end's typed length and angle
            // are applied against the start's new place. Held points are ignored here, since the
            // whole line travels.
            if (!startMoved)
                l->start += offset;
            startMoved = true;
            if (!endMoved)
                moveEnd(l->end, l->start, offset, *data, false);
            endMoved = true;
        }
        if (data->dimensionData() && !data->dimensionData()->isEmpty()) {
            // Dimensions follow the line only while a single grip is dragged; with several they
            // are hidden.
            if (appData.length() > 1)
                kodbHideGripDimensions(*data);
            else
                l->updateDynamicDimensions(appData);
        }
    }
    return Tarn::eOk;
}

// Status 1 drops all the application data, after which the pointers in grips handed out earlier
// are no longer valid. Status 2 keeps the data and empties only their dimension lists. Other
// values do nothing.
void KoDbLine::gripStatus(std::int32_t status)
{
    KoDbImpLine* l = lineImp();
    if (status == kStatusGripsDone) {
        l->gripAppDataList.clear();
    } else if (status == kStatusDimensionsDone) {
        // The host deletes the dimension data it was handed; the grips let go of them.
        l->gripAppDataList.forEach([](KoGripLineAppData& data) {
            if (data.dimensionData())
                data.dimensionData()->removeAll();
        });
    }
}
