#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

/// The knots of a B-spline: a non-decreasing sequence of parameters. Two knots within the tolerance count as one
/// value of a higher multiplicity.
class KODB_API KoGeKnotVector
{
public:
    explicit KoGeKnotVector(double tolerance = 1.0e-9);
    KoGeKnotVector(int count, const double* knots, double tolerance = 1.0e-9);
    KoGeKnotVector(const KoArray<double>& knots, double tolerance = 1.0e-9);

    int length() const { return mKnots.length(); }
    bool isEmpty() const { return mKnots.isEmpty(); }
    double operator[](int i) const { return mKnots[i]; }
    double& operator[](int i) { return mKnots[i]; }
    const double* asArrayPtr() const { return mKnots.asArrayPtr(); }
    const KoArray<double>& knots() const { return mKnots; }
    double startParam() const { return mKnots.isEmpty() ? 0.0 : mKnots.first(); }
    double endParam() const { return mKnots.isEmpty() ? 0.0 : mKnots.last(); }
    double tolerance() const { return mTolerance; }
    KoGeKnotVector& setTolerance(double tolerance);

    /// The number of knots equal to the value within the tolerance.
    int multiplicityAt(double param) const;
    /// The multiplicity of the knot at the index: how many knots around it share its value.
    int multiplicityAt(int index) const;
    /// The number of distinct knot values.
    int numIntervals() const;
    /// The distinct values and their multiplicities.
    void getDistinctKnots(KoArray<double>& values, KoArray<int>* multiplicities = nullptr) const;
    /// True when every knot is at least the one before it.
    bool isNonDecreasing() const;
    /// True when the value lies within [first, last].
    bool contains(double param) const;

    KoGeKnotVector& append(double knot);
    /// Inserts the value where it keeps the order.
    KoGeKnotVector& insert(double knot);
    KoGeKnotVector& setLogicalLength(int length);
    /// Maps the knots linearly onto [lower, upper]. Fails with eInvalidInput for an empty vector, one whose knots
    /// are all equal, or lower >= upper.
    Tarn::ErrorStatus setRange(double lower, double upper);
    /// Reverses the sequence of knot intervals, keeping the first value: new[i] = new[i-1] + old[k-i] - old[k-i-1].
    KoGeKnotVector& reverse();

    bool operator==(const KoGeKnotVector& other) const;
    bool operator!=(const KoGeKnotVector& other) const { return !(*this == other); }

private:
    KoArray<double> mKnots;
    double mTolerance;
};
