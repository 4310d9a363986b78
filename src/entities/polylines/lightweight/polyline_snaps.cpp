// The object snaps of a lightweight polyline, segment by segment; the 2D polyline snaps through it.

#include <kodb/database/entities/entity_types.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "entities/polylines/lightweight/bulge_segment.h"
#include "entities/polylines/lightweight/polyline_imp.h"
#include "foundation/basics/whole_append.h"

#include <memory>
#include <vector>

// Answers a snap request by walking the segments in order and appending the points found to the
// caller's array. A selection mark within the segment count narrows the walk to one segment. End,
// middle and centre points are computed here from the stored vertices and bulges and go through
// the snaps guard, while quadrant, perpendicular, tangent and nearest snaps are left to temporary
// line and arc entities that append to the same array. With a thickness, the outline raised along
// the normal is searched as well. A mode outside these adds nothing and is no error.
Tarn::ErrorStatus KoDbPolyline::getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark,
                                               const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                               const KoGeMatrix3d& viewTransform, KoGePoint3dArray& snapPoints,
                                               KoArray<std::int32_t>& geometryIds) const
{
    const KoDbImpPolyline* p = plineImp();
    const unsigned int segments = p->segmentCount();
    const double height = p->thicknessValue();
    const KoGeVector3d lift = p->normalValue() * height;
    const bool raised = height != 0.0;
    unsigned int first = 0;
    unsigned int last = segments;
    // Marks count from 1, segments from 0: mark 3 gives first 2 and last 3, so segment 2 alone is
    // searched. Mark 0, or one above the count, keeps the full range.
    if (gsSelectionMark >= 1 && gsSelectionMark <= static_cast<std::int64_t>(segments)) {
        first = static_cast<unsigned int>(gsSelectionMark - 1);
        last = first + 1;
    }
    // A snap that finds no room fails the request with the list as it came; a segment that cannot answer ends the
    // search with its failure and leaves the points found before it.
    kodb::WholeAppend snaps(snapPoints);
    // Stops at the first point that cannot be added, so the raised twin is tried only after its
    // base point went in.
    auto both = [&](const KoGePoint3d& point) { return snaps.add(point) && (!raised || snaps.add(point + lift)); };
    for (unsigned int i = first; i < last && snaps.whole(); ++i) {
        const SegType kind = p->segType(i);
        const KoGePoint2d& from = p->points[i];
        const KoGePoint2d& to = p->points[p->nextIndex(i)];
        const KoGePoint3d start = p->toWorld(from);
        const KoGePoint3d end = p->toWorld(to);
        const bool arc = kind == kArcSegment;
        // A coincident segment passes and is handled as a line whose ends meet.
        if (!arc && kind != kLineSegment && kind != kCoincidentSegment)
            return Tarn::eInvalidInput;
        switch (osnapMode) {
        case KoDb::kOsModeEnd:
            if (both(start))
                both(end);
            break;
        case KoDb::kOsModeMid: {
            const KoGeVector2d middle = kodb::polylines::evaluateSegment(from, to, p->bulgeAt(i), 0.5, 0);
            const KoGePoint3d mid = p->toWorld(KoGePoint2d(middle.x, middle.y));
            // With a thickness there are four middles: those of the lower and upper edges and
            // those of the two vertical edges, which lie at half the lift, so at 5 for a thickness
            // of 10.
            if (snaps.add(mid) && raised)
                snaps.addAll({mid + lift, start + lift / 2.0, end + lift / 2.0});
            break;
        }
        case KoDb::kOsModeCen: {
            kodb::polylines::BulgeArc round;
            if (arc && kodb::polylines::arcOfBulge(from, to, p->bulgeAt(i), round) == Tarn::eOk)
                both(p->toWorld(round.centre));
            break;
        }
        case KoDb::kOsModeQuad:
        case KoDb::kOsModePerp:
        case KoDb::kOsModeTan:
        case KoDb::kOsModeNear: {
            // The segment answers as a line or an arc of its own, lifted too, with its vertical edges.
            std::vector<std::unique_ptr<KoDbCurve>> pieces;
            kodb::polylines::BulgeArc round;
            // An arc segment whose bulge yields no arc falls to the other branch and answers as
            // its chord.
            if (arc && kodb::polylines::arcOfBulge(from, to, p->bulgeAt(i), round) == Tarn::eOk) {
                // A clockwise segment has its angles swapped, because the arc entity sweeps
                // counterclockwise about the normal: one running from 90 down to 0 degrees becomes
                // an arc from 0 to 90.
                const double a0 = round.ccw ? round.startAngle : round.endAngle;
                const double a1 = round.ccw ? round.endAngle : round.startAngle;
                pieces.push_back(
                    std::make_unique<KoDbArc>(p->toWorld(round.centre), p->normalValue(), round.radius, a0, a1));
                if (raised)
                    pieces.push_back(std::make_unique<KoDbArc>(p->toWorld(round.centre) + lift, p->normalValue(),
                                                               round.radius, a0, a1));
            } else {
                pieces.push_back(std::make_unique<KoDbLine>(start, end));
                if (raised)
                    pieces.push_back(std::make_unique<KoDbLine>(start + lift, end + lift));
            }
            if (raised) {
                pieces.push_back(std::make_unique<KoDbLine>(start, start + lift));
                pieces.push_back(std::make_unique<KoDbLine>(end, end + lift));
            }
            // The pieces write straight to snapPoints, past the guard, so running out of memory in
            // one needs an explicit undo here.
            for (const std::unique_ptr<KoDbCurve>& piece : pieces)
                if (const Tarn::ErrorStatus status = piece->getOsnapPoints(osnapMode, i + 1, pickPoint, lastPoint,
                                                                           viewTransform, snapPoints, geometryIds);
                    status != Tarn::eOk) {
                    if (status == Tarn::eOutOfMemory)
                        snaps.undo();
                    return status;
                }
            break;
        }
        default: break;
        }
    }
    return snaps.status();
}
