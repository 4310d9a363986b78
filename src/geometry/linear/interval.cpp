/*
 * Models a range of real numbers in which either end may be missing. Each bound is a value with a
 * flag, and the value counts as a limit only while its flag is set. The setters put two present
 * bounds in order, and intersection, merging and subtraction build new intervals through them.
 * Comparisons between two intervals use the tolerance of the object they are called on, so
 * exchanging the operands can change the answer.
 */
#include <kodb/geometry/linear/interval.h>

#include <algorithm>
#include <cmath>

KoGeInterval::KoGeInterval(double tolerance) : mTolerance(tolerance) {}

KoGeInterval::KoGeInterval(double lower, double upper, double tolerance) : mTolerance(tolerance)
{
    set(lower, upper);
}

KoGeInterval::KoGeInterval(bool boundedAbove, double bound, double tolerance) : mTolerance(tolerance)
{
    set(boundedAbove, bound);
}

void KoGeInterval::set(double lower, double upper)
{
    // Reversed arguments are accepted: set(5, 2) gives [2, 5].
    mLower = std::min(lower, upper);
    mUpper = std::max(lower, upper);
    mBoundedBelow = mBoundedAbove = true;
}

void KoGeInterval::set(bool boundedAbove, double bound)
{
    // Both values take the bound but one flag is set: set(true, 5) is everything up to 5,
    // set(false, 5) everything from 5 up.
    mLower = mUpper = bound;
    mBoundedAbove = boundedAbove;
    mBoundedBelow = !boundedAbove;
}

void KoGeInterval::set()
{
    mLower = mUpper = 0.0;
    mBoundedBelow = mBoundedAbove = false;
}

void KoGeInterval::setLower(double lower)
{
    mLower = lower;
    mBoundedBelow = true;
    // A lower bound past the upper one swaps them, so setLower(8) on [2, 5] gives [5, 8] and not
    // an empty interval.
    if (mBoundedAbove && mUpper < mLower)
        std::swap(mLower, mUpper);
}

void KoGeInterval::setUpper(double upper)
{
    mUpper = upper;
    mBoundedAbove = true;
    if (mBoundedBelow && mUpper < mLower)
        std::swap(mLower, mUpper);
}

double KoGeInterval::element() const
{
    if (isBounded())
        return mLower + (mUpper - mLower) / 2.0;
    if (mBoundedBelow)
        return mLower;
    return mBoundedAbove ? mUpper : 0.0;
}

double KoGeInterval::length() const
{
    // Ordered bounds can't give a negative length, so -1 marks a range that lacks a bound.
    return isBounded() ? mUpper - mLower : -1.0;
}

bool KoGeInterval::isSingleton() const
{
    return isBounded() && mUpper - mLower <= mTolerance;
}

bool KoGeInterval::contains(double value) const
{
    return (!mBoundedBelow || value >= mLower - mTolerance) && (!mBoundedAbove || value <= mUpper + mTolerance);
}

bool KoGeInterval::contains(const KoGeInterval& other) const
{
    // A bounded side can only contain a range that is bounded there too; an open side accepts
    // anything.
    if (mBoundedBelow && (!other.mBoundedBelow || other.mLower < mLower - mTolerance))
        return false;
    return !mBoundedAbove || (other.mBoundedAbove && other.mUpper <= mUpper + mTolerance);
}

bool KoGeInterval::isDisjoint(const KoGeInterval& other) const
{
    // The gap must exceed the tolerance: at 0.1, [0, 1] and [1.05, 2] still meet.
    if (mBoundedAbove && other.mBoundedBelow && other.mLower > mUpper + mTolerance)
        return true;
    return mBoundedBelow && other.mBoundedAbove && other.mUpper < mLower - mTolerance;
}

bool KoGeInterval::intersectWith(const KoGeInterval& other, KoGeInterval& result) const
{
    if (isDisjoint(other))
        return false;
    KoGeInterval common(mTolerance);
    if (mBoundedBelow || other.mBoundedBelow)
        common.setLower(mBoundedBelow && other.mBoundedBelow ? std::max(mLower, other.mLower)
                                                             : (mBoundedBelow ? mLower : other.mLower));
    if (mBoundedAbove || other.mBoundedAbove) {
        double upper = mBoundedAbove && other.mBoundedAbove ? std::min(mUpper, other.mUpper)
                                                            : (mBoundedAbove ? mUpper : other.mUpper);
        // Bounds that touch within the tolerance make a single value, not a reversed interval.
        if (common.mBoundedBelow && upper < common.mLower)
            upper = common.mLower;
        // Without the raise above, [0, 1] and [1.05, 2] would arrive here with upper 1 and be
        // swapped into [1, 1.05].
        common.setUpper(upper);
    }
    result = common;
    return true;
}

KoGeInterval KoGeInterval::getMerge(const KoGeInterval& other) const
{
    KoGeInterval merged(mTolerance);
    // A side stays bounded only if both are bounded there. Gaps are filled: [0, 1] and [3, 4]
    // merge into [0, 4].
    if (mBoundedBelow && other.mBoundedBelow)
        merged.setLower(std::min(mLower, other.mLower));
    if (mBoundedAbove && other.mBoundedAbove)
        merged.setUpper(std::max(mUpper, other.mUpper));
    return merged;
}

int KoGeInterval::subtract(const KoGeInterval& other, KoGeInterval& left, KoGeInterval& right) const
{
    if (isDisjoint(other)) {
        left = *this;
        return 1;
    }
    int count = 0;
    // Pieces are built aside, so left and right may alias the operands. [0, 10] minus [3, 5] gives
    // [0, 3] and [5, 10]; a lone upper piece goes to left, and a count of 0 leaves both outputs
    // untouched.
    KoGeInterval pieces[2]{KoGeInterval(mTolerance), KoGeInterval(mTolerance)};
    // What lies below the other's lower bound.
    if (other.mBoundedBelow && (!mBoundedBelow || mLower < other.mLower - mTolerance)) {
        KoGeInterval& piece = pieces[count++];
        if (mBoundedBelow)
            piece.set(mLower, other.mLower);
        else
            piece.set(true, other.mLower);
    }
    // What lies above the other's upper bound.
    if (other.mBoundedAbove && (!mBoundedAbove || mUpper > other.mUpper + mTolerance)) {
        KoGeInterval& piece = pieces[count++];
        if (mBoundedAbove)
            piece.set(other.mUpper, mUpper);
        else
            piece.set(false, other.mUpper);
    }
    if (count > 0)
        left = pieces[0];
    if (count > 1)
        right = pieces[1];
    return count;
}

bool KoGeInterval::isPeriodicallyOn(double period, double& value) const
{
    // The negated test also refuses a NaN period. On any failure value keeps what it held.
    if (!(period > 0.0) || !std::isfinite(value))
        return false;
    // Whole periods are removed, counted from the lower bound if there is one, else from the
    // upper. On [0, 6] with period 6, 14 becomes 2 and -1 becomes 5.
    double shifted = value;
    if (mBoundedBelow)
        shifted = value - std::floor((value - mLower) / period) * period;
    else if (mBoundedAbove)
        shifted = value - std::ceil((value - mUpper) / period) * period;
    if (!contains(shifted)) {
        // Rounding may leave the value one period too high or low.
        if (contains(shifted - period))
            shifted -= period;
        else if (contains(shifted + period))
            shifted += period;
        else
            return false;
    }
    value = shifted;
    return true;
}

bool KoGeInterval::isEqualAtLower(const KoGeInterval& other) const
{
    // Two missing bounds count as equal, a missing and a present one do not.
    if (mBoundedBelow != other.mBoundedBelow)
        return false;
    return !mBoundedBelow || std::fabs(mLower - other.mLower) <= mTolerance;
}

bool KoGeInterval::isEqualAtUpper(const KoGeInterval& other) const
{
    if (mBoundedAbove != other.mBoundedAbove)
        return false;
    return !mBoundedAbove || std::fabs(mUpper - other.mUpper) <= mTolerance;
}

bool KoGeInterval::isEqualAtLower(double value) const
{
    return mBoundedBelow && std::fabs(mLower - value) <= mTolerance;
}

bool KoGeInterval::isEqualAtUpper(double value) const
{
    return mBoundedAbove && std::fabs(mUpper - value) <= mTolerance;
}
