/*
 * Holds the knots of a spline curve together with the tolerance under which two knots count as the
 * same value. The queries that group knots or read the ends take the list to be in non-decreasing
 * order; append does not enforce this, and isNonDecreasing lets a caller test it. setRange and
 * reverse re-map the whole list while keeping the proportions of its spans.
 */
#include <kodb/geometry/curves/knot_vector.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

KoGeKnotVector::KoGeKnotVector(double tolerance) : mTolerance(tolerance) {}

KoGeKnotVector::KoGeKnotVector(int count, const double* knots, double tolerance) : mTolerance(tolerance)
{
    for (int i = 0; i < count; ++i)
        mKnots.append(knots[i]);
}

KoGeKnotVector::KoGeKnotVector(const KoArray<double>& knots, double tolerance) : mKnots(knots), mTolerance(tolerance) {}

KoGeKnotVector& KoGeKnotVector::setTolerance(double tolerance)
{
    mTolerance = tolerance;
    return *this;
}

int KoGeKnotVector::multiplicityAt(double param) const
{
    int count = 0;
    for (double knot : mKnots)
        if (std::abs(knot - param) <= mTolerance)
            ++count;
    return count;
}

// An int argument selects this overload and is taken as a position, while a double is taken as a
// knot value. An invalid index gives 0.
int KoGeKnotVector::multiplicityAt(int index) const
{
    if (!mKnots.isValid(index))
        return 0;
    return multiplicityAt(mKnots[index]);
}

int KoGeKnotVector::numIntervals() const
{
    KoArray<double> values;
    getDistinctKnots(values);
    return values.length();
}

void KoGeKnotVector::getDistinctKnots(KoArray<double>& values, KoArray<int>* multiplicities) const
{
    values.removeAll();
    if (multiplicities != nullptr)
        multiplicities->removeAll();
    for (int i = 0; i < mKnots.length(); ++i) {
        // Compares with the first knot of the current group, not with the previous knot, so a
        // chain of close knots cannot drift into one value: with tolerance 0.1, knots 0, 0.08,
        // 0.16 give 0 twice and 0.16 once.
        if (!values.isEmpty() && std::abs(mKnots[i] - values.last()) <= mTolerance) {
            if (multiplicities != nullptr)
                ++multiplicities->last();
            continue;
        }
        // Lists left short, or out of step, would give a value without its multiplicity.
        if (values.append(mKnots[i]) < 0 || (multiplicities != nullptr && multiplicities->append(1) < 0))
            throw std::bad_alloc();
    }
}

bool KoGeKnotVector::isNonDecreasing() const
{
    for (int i = 1; i < mKnots.length(); ++i)
        if (mKnots[i] < mKnots[i - 1])
            return false;
    return true;
}

bool KoGeKnotVector::contains(double param) const
{
    return !mKnots.isEmpty() && param >= mKnots.first() - mTolerance && param <= mKnots.last() + mTolerance;
}

KoGeKnotVector& KoGeKnotVector::append(double knot)
{
    mKnots.append(knot);
    return *this;
}

KoGeKnotVector& KoGeKnotVector::insert(double knot)
{
    int index = mKnots.length();
    // Stops behind equal knots, so inserting 2 into 1, 2, 2, 3 puts it at index 3 and the order is
    // kept.
    while (index > 0 && mKnots[index - 1] > knot)
        --index;
    mKnots.insertAt(index, knot);
    return *this;
}

KoGeKnotVector& KoGeKnotVector::setLogicalLength(int length)
{
    mKnots.setLogicalLength(std::max(length, 0));
    return *this;
}

Tarn::ErrorStatus KoGeKnotVector::setRange(double lower, double upper)
{
    if (mKnots.isEmpty() || !(upper > lower))
        return Tarn::eInvalidInput;
    const double first = mKnots.first(), span = mKnots.last() - first;
    if (!(span > 0.0))
        return Tarn::eInvalidInput;
    for (double& knot : mKnots)
        knot = lower + (knot - first) / span * (upper - lower);
    // Rounding in the mapping could miss the upper end slightly, so the last knot is set exactly.
    // Knots 0, 0, 1, 2, 2 mapped to 10..20 become 10, 10, 15, 20, 20.
    mKnots.last() = upper;
    return Tarn::eOk;
}

KoGeKnotVector& KoGeKnotVector::reverse()
{
    const int k = mKnots.length();
    if (k < 2)
        return *this;
    // A knot that found no room would leave a vector of another curve, or none to read on from: the shortage is
    // thrown, the vector left as it was.
    KoArray<double> reversed;
    if (reversed.append(mKnots[0]) < 0)
        throw std::bad_alloc();
    // Lays the spans out in opposite order from the same first knot: 0, 0, 1, 3, 3 becomes 0, 0,
    // 2, 3, 3.
    for (int i = 1; i < k; ++i)
        if (reversed.append(reversed.last() + mKnots[k - i] - mKnots[k - i - 1]) < 0)
            throw std::bad_alloc();
    mKnots = std::move(reversed);
    return *this;
}

bool KoGeKnotVector::operator==(const KoGeKnotVector& other) const
{
    if (mKnots.length() != other.mKnots.length())
        return false;
    // Taking the larger of the two tolerances makes a == b and b == a agree.
    for (int i = 0; i < mKnots.length(); ++i)
        if (std::abs(mKnots[i] - other.mKnots[i]) > std::max(mTolerance, other.mTolerance))
            return false;
    return true;
}
