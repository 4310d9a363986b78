// The grips and stretch points of a line. Grips 0 and 1 are the ends and 2 the midpoint; with a thickness, 3 to
// 5 are the same three raised by it.

#include "entities/curves/line_imp.h"

namespace {

constexpr std::int32_t kGripStart = 0;
constexpr std::int32_t kGripEnd = 1;
constexpr std::int32_t kGripMiddle = 2;
// The count of grips in one set, and so the step from a grip to its raised twin: index 4 is 4 % 3
// = 1, the raised end.
constexpr std::int32_t kRaisedGrips = 3;

} // namespace

// The order of the appends is what moveGripPointsAt decodes, so the two must change together. The
// raised three are listed only when the thickness vector is not zero.
Tarn::ErrorStatus KoDbLine::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                          KoArray<std::int32_t>&) const
{
    const KoDbImpLine* l = lineImp();
    const KoGePoint3d middle = l->start + (l->end - l->start) * 0.5;
    points.append(l->start);
    points.append(l->end);
    points.append(middle);
    const KoGeVector3d raised = l->thicknessVector();
    if (!raised.isZeroLength()) {
        points.append(l->start + raised);
        points.append(l->end + raised);
        points.append(middle + raised);
    }
    return Tarn::eOk;
}

// The indices only set flags and the ends move after the loop, so an end named by several grips
// moves once. Indices 0, 2 and 3 together shift the start by one offset, not three.
Tarn::ErrorStatus KoDbLine::moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    if (indices.isEmpty())
        return Tarn::eInvalidInput;
    bool moveStart = false;
    bool moveEnd = false;
    for (int i = 0; i < indices.length(); ++i) {
        const std::int32_t index = indices[i];
        // This test must come before the remainder: -3 % 3 is 0 and would otherwise pass for the
        // start grip.
        if (index < 0 || index >= 2 * kRaisedGrips)
            continue;
        const std::int32_t grip = index % kRaisedGrips;
        // The midpoint sets both flags, which carries the whole line along without changing its
        // length or direction.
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

// Starts stand at even indices and ends at odd ones, and moveStretchPointsAt relies on that.
Tarn::ErrorStatus KoDbLine::getStretchPoints(KoGePoint3dArray& points) const
{
    const KoDbImpLine* l = lineImp();
    points.append(l->start);
    points.append(l->end);
    const KoGeVector3d raised = l->thicknessVector();
    if (!raised.isZeroLength()) {
        points.append(l->start + raised);
        points.append(l->end + raised);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLine::moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    if (indices.isEmpty())
        return Tarn::eInvalidInput;
    KoDbImpLine* l = lineImp();
    // Indices 2 and 3 count only while getStretchPoints would list raised points.
    const std::int32_t count = l->thicknessVector().isZeroLength() ? 2 : 4;
    bool moveStart = false;
    bool moveEnd = false;
    for (int i = 0; i < indices.length(); ++i) {
        const std::int32_t index = indices[i];
        if (index < 0 || index >= count)
            continue;
        moveStart = moveStart || index % 2 == 0;
        moveEnd = moveEnd || index % 2 == 1;
    }
    if (moveStart)
        l->start += offset;
    if (moveEnd)
        l->end += offset;
    return Tarn::eOk;
}
