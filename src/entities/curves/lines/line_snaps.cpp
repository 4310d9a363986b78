// The object snaps of a line. "Raised" points lie on the copy of the line lifted by its thickness.

#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/fast_transform.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "entities/curves/lines/line_imp.h"
#include "foundation/basics/whole_append.h"

namespace {

// The point of an unbounded line through two points closest to a pick seen along the view; the first point for
// a line of no length.
KoGePoint3d nearestOnCarrier(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& pick,
                             const KoGeVector3d& view)
{
    if (a.isEqualTo(b))
        return a;
    const KoGeLine3d line(a, b);
    KoGePoint3d result = a;
    double param = 0.0;
    if (line.projClosestPointTo(pick, view, result, param) != Tarn::eOk)
        return line.closestPointTo(pick);
    return result;
}

} // namespace

Tarn::ErrorStatus KoDbLine::getOsnapPoints(std::int32_t osnapMode, std::int64_t, const KoGePoint3d& pickPoint,
                                           const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                           KoGePoint3dArray& snapPoints, KoArray<std::int32_t>&) const
{
    const KoDbImpLine* l = lineImp();
    const KoGeVector3d t = l->thicknessVector();
    const bool raised = !t.isZeroLength();
    // A snap that finds no room fails the request with the list as it came.
    kodb::WholeAppend snaps(snapPoints);
    switch (osnapMode) {
    case KoDb::kOsModeEnd:
        snaps.add(l->start);
        snaps.add(l->end);
        if (raised) {
            snaps.add(l->start + t);
            snaps.add(l->end + t);
        }
        break;
    case KoDb::kOsModeMid: {
        const KoGePoint3d middle((l->start.x + l->end.x) / 2.0, (l->start.y + l->end.y) / 2.0,
                                 (l->start.z + l->end.z) / 2.0);
        snaps.add(middle);
        if (raised) {
            snaps.add(middle + t);
            snaps.add(l->start + t / 2.0);
            snaps.add(l->end + t / 2.0);
        }
        break;
    }
    case KoDb::kOsModePerp: {
        KoGePoint3d foot = l->start;
        if (!l->start.isEqualTo(l->end))
            foot = KoGeLine3d(l->start, l->end).closestPointTo(lastPoint);
        snaps.add(foot);
        if (raised)
            snaps.add(foot + t);
        break;
    }
    case KoDb::kOsModeNear: {
        const KoGeVector3d view(viewTransform.entry[2][0], viewTransform.entry[2][1], viewTransform.entry[2][2]);
        KoGePoint3d nearest;
        if (getClosestPointTo(pickPoint, view, nearest, false) == Tarn::eOk)
            snaps.add(nearest);
        if (raised) {
            snaps.add(nearestOnCarrier(l->start + t, l->end + t, pickPoint, view));
            snaps.add(nearestOnCarrier(l->start, l->start + t, pickPoint, view));
            snaps.add(nearestOnCarrier(l->end, l->end + t, pickPoint, view));
        }
        break;
    }
    default: break;
    }
    return snaps.status();
}

Tarn::ErrorStatus KoDbLine::getOsnapPoints(std::int32_t, std::int64_t, const KoGePoint3d&, const KoGePoint3d&,
                                           const KoGeFastTransform&, KoGePoint3dArray&, KoArray<std::int32_t>&) const
{
    return Tarn::eNotImplementedYet;
}
