#pragma once

#include <kodb/platform/export.h>

/// The two tolerances that every geometric test takes: how far apart two points may lie and still be one point,
/// and how far two directions may differ (as a length between unit vectors, or as a plain length for tests of a
/// vector against zero) and still be one direction. Both are absolute; a caller working far from the origin
/// scales them to its model size.
class KODB_API KoGeTol
{
public:
    KoGeTol() = default;
    KoGeTol(double equalPoint, double equalVector) : mEqualPoint(equalPoint), mEqualVector(equalVector) {}

    double equalPoint() const { return mEqualPoint; }
    double equalVector() const { return mEqualVector; }
    void setEqualPoint(double value) { mEqualPoint = value; }
    void setEqualVector(double value) { mEqualVector = value; }

    bool operator==(const KoGeTol&) const = default;

private:
    double mEqualPoint = 1.0e-10;
    double mEqualVector = 1.0e-10;
};

/// The tolerance object that the offset and arc operations take by this name: the same two values.
using KoGeTolA = KoGeTol;
