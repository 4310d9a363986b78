/*
 * Finds where a chain of straight segments meets an arc, a segment or a line. Each public function
 * first settles the other curve, turning an arc into its full circle or a segment into its line
 * when the mode extends it, and then hands it to walk. That goes through the chain pair by pair
 * and lets appendMeetings add the points to the caller's array. Two unrelated class casts close
 * the code.
 */
#include "entities/curves/curve/chain_intersection.h"

#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/curve_curve_int3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/objects/visual_styles/visual_style.h>

#include <numbers>

namespace kodb {
namespace {

bool extendsOther(std::int32_t mode)
{
    return mode == 2 || mode == 3;
}

// A failed intersection adds nothing and is not reported, so the callers still answer eOk. With a
// plane its normal is the viewing direction, and each point is dropped onto the plane before it is
// appended.
void appendMeetings(const KoGeCurve3d& piece, const KoGeCurve3d& curve, const KoGePlane* plane,
                    KoGePoint3dArray& result)
{
    const KoGeCurveCurveInt3d meetings(piece, curve, plane ? plane->normal() : KoGeVector3d::kIdentity);
    if (meetings.status() != Tarn::eOk)
        return;
    for (int i = 0; i < meetings.numIntPoints(); ++i) {
        const KoGePoint3d point = meetings.intPoint(i);
        result.append(plane ? point.orthoProject(*plane) : point);
    }
}

// A chain of fewer than two points yields nothing. Results are not compared with each other, so a
// meeting at a shared vertex can be appended by both neighbouring segments.
void walk(const KoGePoint3dArray& chain, const KoGeCurve3d& curve, const KoGePlane* plane, KoGePoint3dArray& result)
{
    for (int i = 0; i + 1 < chain.length(); ++i) {
        if (chain[i].isEqualTo(chain[i + 1]))
            continue;
        appendMeetings(KoGeLineSeg3d(chain[i], chain[i + 1]), curve, plane, result);
    }
}

} // namespace

Tarn::ErrorStatus intersectChainWithArc(const KoGePoint3dArray& chain, const KoGeCircArc3d& arc, std::int32_t mode,
                                        const KoGePlane* plane, KoGePoint3dArray& result)
{
    if (extendsOther(mode)) {
        const KoGeCircArc3d circle(arc.center(), arc.normal(), arc.refVec(), arc.radius(), 0.0, 2.0 * std::numbers::pi);
        walk(chain, circle, plane, result);
    } else {
        walk(chain, arc, plane, result);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus intersectChainWithArcOnPlane(const KoGePoint3dArray& chain, const KoGeCircArc3d& arc,
                                               const KoGePlane* plane, KoGePoint3dArray& result)
{
    return intersectChainWithArc(chain, arc, 0, plane, result);
}

Tarn::ErrorStatus intersectChainWithSegment(KoGePoint3dArray& chain, const KoGeLineSeg3d& segment, std::int32_t mode,
                                            const KoGePlane* plane, KoGePoint3dArray& result)
{
    if (segment.startPoint().isEqualTo(segment.endPoint()))
        return Tarn::eOk;
    // Going backwards keeps the indices still to be visited valid after a removal: A, A, A, B
    // loses index 2, then index 1, and ends as A, B.
    for (int i = chain.length() - 1; i > 0; --i)
        if (chain[i].isEqualTo(chain[i - 1]))
            chain.removeAt(i);
    if (extendsOther(mode))
        walk(chain, KoGeLine3d(segment.startPoint(), segment.endPoint()), plane, result);
    else
        walk(chain, segment, plane, result);
    return Tarn::eOk;
}

Tarn::ErrorStatus intersectChainWithLine(const KoGePoint3dArray& chain, const KoGeLine3d& line,
                                         KoGePoint3dArray& result)
{
    if (line.direction().isZeroLength())
        return Tarn::eOk;
    walk(chain, line, nullptr, result);
    return Tarn::eOk;
}

Tarn::ErrorStatus intersectChainWithLineEntity(KoGePoint3dArray& chain, const KoDbLine* line, std::int32_t mode,
                                               const KoGePlane* plane, KoGePoint3dArray& result)
{
    if (!line)
        return Tarn::eInvalidInput;
    return intersectChainWithSegment(chain, KoGeLineSeg3d(line->startPoint(), line->endPoint()), mode, plane, result);
}

} // namespace kodb

KoDb3dPolyline* kodbCast3dPolyline(KoRxObject* object)
{
    return KoDb3dPolyline::cast(object);
}

KoDbVisualStyle* kodbCastVisualStyle(KoRxObject* object)
{
    return KoDbVisualStyle::cast(object);
}
