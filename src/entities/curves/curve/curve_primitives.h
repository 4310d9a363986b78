#pragma once

#include <kodb/database/entities/entity_types.h>
#include <kodb/geometry/linear/arrays.h>

#include <memory>
#include <vector>

class CurveIntxnPtList;
class KoGeCurve3d;

namespace kodb {

/// Whether points lie on a line (kLinear), in a plane (kPlanar) or neither, with a point and a normal of what they
/// span: for a line, +Z when the line is perpendicular to it, else the line's perpendicular vector. No point is
/// kNonPlanar.
KoDb::Planarity planarityOfPoints(std::int32_t count, const double* coordinates, double point[3], double normal[3]);
KoDb::Planarity planarityOfPoints(const KoGePoint3dArray& points, double point[3], double normal[3]);

/// The curves of an intersection, shifted near the origin when one of them lies farther out than the threshold,
/// so that the intersector works where doubles resolve well. It owns the shifted copies, which stand in the
/// caller's array in place of the curves given, and deletes them when it ends.
class RecenteredCurves
{
public:
    RecenteredCurves(std::vector<const KoGeCurve3d*>& curves, double threshold);
    ~RecenteredCurves();
    RecenteredCurves(const RecenteredCurves&) = delete;
    RecenteredCurves& operator=(const RecenteredCurves&) = delete;

    bool shifted() const { return mShifted; }
    /// What was taken off the curves; add it to points found on the copies.
    const KoGeVector3d& shift() const { return mShift; }

private:
    KoGeVector3d mShift;
    bool mShifted = false;
    std::vector<std::unique_ptr<KoGeCurve3d>> mCopies;
};

/// Appends the intersections of two curves (the same curve for its self-intersections) to the list: the point,
/// the parameters on both, and, with a reference vector, the sides of the first curve before and after the point.
/// The entry's value is whether the two curves are equal as geometry. Answers the number of intersections.
std::int32_t intersectCurveCurve(const KoGeCurve3d& first, const KoGeCurve3d& second, CurveIntxnPtList& list,
                                 const KoGeVector3d* reference);

/// The kind of line that clipLineToBox cuts.
enum class ClipKind : std::int32_t {
    kUnbounded = 0,
    kRay = 1,
    kSegment = 2,
};

/// The part of point + t × direction inside an axis-aligned box: hit false when there is none.
void clipLineToBox(const KoGeVector3d& direction, const KoGePoint3d& point, const KoGePoint3d& boxMinimum,
                   ClipKind kind, const KoGePoint3d& boxMaximum, KoGePoint3d& start, KoGePoint3d& end, bool& hit);
/// The same for a caller that needs only where the line enters the box: the exit point is not given back.
void clipLineToBox(const KoGeVector3d& direction, const KoGePoint3d& point, const KoGePoint3d& boxMinimum,
                   ClipKind kind, const KoGePoint3d& boxMaximum, KoGePoint3d& start, bool& hit);

/// The angle from u to v about the axis, in [0, 2π].
double angleAboutAxis(const KoGeVector3d& axis, const KoGeVector3d& u, const KoGeVector3d& v);

} // namespace kodb
