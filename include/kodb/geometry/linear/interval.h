#pragma once

#include <kodb/platform/export.h>

/// A range of parameters on the real line, bounded at either end or not. Comparisons of bounds allow the
/// interval's own tolerance (1e-12 unless set).
class KODB_API KoGeInterval
{
public:
    /// Unbounded at both ends.
    explicit KoGeInterval(double tolerance = 1.0e-12);
    /// Bounded by the two values, in either order.
    KoGeInterval(double lower, double upper, double tolerance = 1.0e-12);
    /// Bounded at one end only: bounded above by the value when boundedAbove, else below.
    KoGeInterval(bool boundedAbove, double bound, double tolerance = 1.0e-12);

    void set(double lower, double upper);
    void set(bool boundedAbove, double bound);
    /// Unbounded at both ends.
    void set();
    void setLower(double lower);
    void setUpper(double upper);
    void setTolerance(double tolerance) { mTolerance = tolerance; }

    double lowerBound() const { return mLower; }
    double upperBound() const { return mUpper; }
    void getBounds(double& lower, double& upper) const
    {
        lower = mLower;
        upper = mUpper;
    }
    /// The middle of a bounded interval, else the one bound, else 0.
    double element() const;
    /// upper - lower for a bounded interval, -1 for one that is not.
    double length() const;
    double tolerance() const { return mTolerance; }

    bool isBounded() const { return mBoundedBelow && mBoundedAbove; }
    bool isBoundedAbove() const { return mBoundedAbove; }
    bool isBoundedBelow() const { return mBoundedBelow; }
    bool isUnBounded() const { return !mBoundedBelow && !mBoundedAbove; }
    /// Bounded, with its two bounds equal within the tolerance.
    bool isSingleton() const;

    bool contains(double value) const;
    bool contains(const KoGeInterval& other) const;
    bool isDisjoint(const KoGeInterval& other) const;
    /// The common part; false, leaving the result alone, when the two are disjoint.
    bool intersectWith(const KoGeInterval& other, KoGeInterval& result) const;
    /// The smallest interval that holds both.
    KoGeInterval getMerge(const KoGeInterval& other) const;
    /// What remains of this interval without the other: none, one or two pieces; returns their number.
    int subtract(const KoGeInterval& other, KoGeInterval& left, KoGeInterval& right) const;
    /// Moves the value by whole periods into the interval; false, leaving it alone, when no shift brings it in
    /// or the period is not positive.
    bool isPeriodicallyOn(double period, double& value) const;

    bool isEqualAtLower(const KoGeInterval& other) const;
    bool isEqualAtUpper(const KoGeInterval& other) const;
    bool isEqualAtLower(double value) const;
    bool isEqualAtUpper(double value) const;
    bool operator==(const KoGeInterval& other) const { return isEqualAtLower(other) && isEqualAtUpper(other); }
    bool operator!=(const KoGeInterval& other) const { return !(*this == other); }

private:
    double mLower = 0.0;
    double mUpper = 0.0;
    double mTolerance = 1.0e-12;
    bool mBoundedBelow = false;
    bool mBoundedAbove = false;
};
