/*
 * Stores meeting points in order of arrival, first in the inline array and then in a heap array
 * that replaces it. entries() picks the current one, so the other methods need not know which is
 * in use.
 */
#include "entities/curves/curve/curve_intersection_list.h"

#include <algorithm>
#include <new>

namespace {

// Has to equal the size of mInline, as growth starts when the count reaches it.
constexpr std::int32_t kStep = 4;

} // namespace

std::int32_t CurveIntxnPtList::capacity() const
{
    return mCount <= kStep ? kStep : ((mCount + kStep - 1) / kStep) * kStep;
}

void CurveIntxnPtList::addPoint(double x, double y, double z, double param1, double param2,
                                const CurveSegIntType* types1, const CurveSegIntType* types2, std::int32_t value)
{
    // True only when the storage is full: at 4 entries room for 8 is made, at 8 room for 12.
    if (mCount > 0 && mCount % kStep == 0) {
        std::unique_ptr<CurveIntxnPoint[]> grown(new (std::nothrow) CurveIntxnPoint[mCount + kStep]);
        if (!grown) {
            mShort = true;
            return;
        }
        // Copied before the move, because entries() turns to the new array once mHeap is set.
        std::copy(entries(), entries() + mCount, grown.get());
        mHeap = std::move(grown);
    }
    CurveIntxnPoint& entry = entries()[mCount];
    entry = CurveIntxnPoint{};
    entry.x = x;
    entry.y = y;
    entry.z = z;
    entry.param1 = param1;
    entry.param2 = param2;
    if (types1)
        std::copy(types1, types1 + 2, entry.types1);
    if (types2)
        std::copy(types2, types2 + 2, entry.types2);
    entry.value = value;
    ++mCount;
}

CurveIntxnPoint& CurveIntxnPtList::operator[](std::int32_t index)
{
    if (index < 0 || index >= mCount)
        return entries()[0];
    return entries()[index];
}

void CurveIntxnPtList::sort(bool byFirst)
{
    auto key = [byFirst](const CurveIntxnPoint& entry) { return byFirst ? entry.param1 : entry.param2; };
    std::stable_sort(entries(), entries() + mCount,
                     [&](const CurveIntxnPoint& a, const CurveIntxnPoint& b) { return key(a) < key(b); });
}
