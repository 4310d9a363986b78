// Lightweight polylines made from geometry: a composite curve of line segments and circular arcs.

#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/composite_curve3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/curves/offset_curve3d.h>
#include <kodb/geometry/linear/interval.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>

#include "entities/curves/curve/curve_conversion_hooks.h"
#include "entities/polylines/lightweight/polyline_imp.h"

#include <cmath>
#include <vector>

namespace {

bool isPolylinePiece(const KoGeCurve3d* piece)
{
    if (piece && piece->type() == KoGe::kOffsetCurve3d)
        piece = static_cast<const KoGeOffsetCurve3d*>(piece)->curve();
    return piece &&
           (piece->type() == KoGe::kLineSeg3d || piece->type() == KoGe::kLine3d || piece->type() == KoGe::kCircArc3d);
}

// An offset of a segment is a segment, an offset of an arc an arc through its ends and its middle.
double offsetPieceBulge(const KoGeOffsetCurve3d& piece, const KoGeMatrix3d& toPlane, KoGePoint3d& start,
                        KoGePoint3d& end)
{
    KoGeInterval range;
    piece.getInterval(range, start, end);
    if (piece.curve()->type() != KoGe::kCircArc3d)
        return 0.0;
    KoGePoint3d middle = piece.evalPoint((range.lowerBound() + range.upperBound()) / 2.0);
    KoGePoint3d a = start;
    KoGePoint3d c = end;
    for (KoGePoint3d* p : {&a, &middle, &c})
        p->transformBy(toPlane);
    const KoGeVector2d chord(c.x - a.x, c.y - a.y);
    const KoGeVector2d toMiddle(middle.x - a.x, middle.y - a.y);
    const double length = chord.length();
    if (length == 0.0)
        return 0.0;
    // The height of the middle above the chord, against half the chord, is the bulge.
    const double height = chord.crossProduct(toMiddle) / length;
    return -2.0 * height / length;
}

} // namespace

// Nothing changes unless the curve lies in a plane and is made of pieces that a polyline can carry.
Tarn::ErrorStatus KoDbImpPolyline::setFromCompositeCurve(const KoGeCompositeCurve3d& curve, const KoGeVector3d* normal,
                                                         const KoGeTol& tol)
{
    // The pieces are read where the composite keeps them, since a list of them can come out short.
    const int count = curve.numCurves();
    if (count == 0)
        return Tarn::eDegenerateGeometry;
    // A loop whose pieces end where they began is closed, also where the composite does not say so itself.
    KoGePoint3d first;
    KoGePoint3d last;
    const bool isClosedCurve =
        curve.isClosed(tol) || (curve.curveAt(0)->hasStartPoint(first) && curve.curveAt(count - 1)->hasEndPoint(last) &&
                                first.isEqualTo(last, tol));
    KoGePoint3d through = curve.evalPoint(0.0);
    KoGeVector3d n = normal ? *normal : KoGeVector3d::kZAxis;
    KoGeLine3d line;
    KoGePlane plane;
    if (!curve.isLinear(line, tol)) {
        if (!curve.isPlanar(plane, tol))
            return Tarn::eNonPlanarEntity;
        if (!normal)
            n = plane.normal();
        through = plane.pointOnPlane();
    }
    for (int i = 0; i < count; ++i)
        if (!isPolylinePiece(curve.curveAt(i)))
            return Tarn::eIllegalEntityType;
    if (storeNormal(n) != Tarn::eOk)
        return Tarn::eDegenerateGeometry;

    const KoGeVector3d unit = normalValue();
    const KoGeMatrix3d toPlane = KoGeMatrix3d::worldToPlane(unit);
    auto inPlane = [&](KoGePoint3d p) {
        p.transformBy(toPlane);
        return KoGePoint2d(p.x, p.y);
    };
    const KoGeVector3d keptNormal = mNormal;
    const std::uint32_t keptNormalBit = flags & kHasNormal;
    clearVertices(false, static_cast<unsigned int>(count + 1));
    mNormal = keptNormal;
    flags |= keptNormalBit;
    KoGePoint3d origin = through;
    origin.transformBy(toPlane);
    // A plane through the origin within the tolerance keeps the polyline at elevation 0.
    storeElevation(std::fabs(origin.z) <= tol.equalPoint() ? 0.0 : origin.z);
    setFlag(kClosed, isClosedCurve);
    KoDbPolyline* entity = polyline();
    if (entity->color().isNone() || entity->colorIndex() == kColorIndexNotSet)
        (void)entity->setColorIndex(256, true);

    for (int i = 0; i < count; ++i) {
        const KoGeCurve3d* piece = curve.curveAt(i);
        KoGePoint3d start;
        KoGePoint3d end;
        double bulge = 0.0;
        if (piece->type() == KoGe::kOffsetCurve3d) {
            bulge = offsetPieceBulge(*static_cast<const KoGeOffsetCurve3d*>(piece), toPlane, start, end);
        } else if (piece->type() == KoGe::kCircArc3d) {
            const auto* arc = static_cast<const KoGeCircArc3d*>(piece);
            start = arc->startPoint();
            end = arc->endPoint();
            const bool ccw = arc->normal().dotProduct(unit) > 0.0;
            bulge = std::tan((arc->endAng() - arc->startAng()) / 4.0) * (ccw ? 1.0 : -1.0);
        } else {
            const auto* segment = static_cast<const KoGeLinearEnt3d*>(piece);
            if (!segment->hasStartPoint(start) || !segment->hasEndPoint(end))
                return Tarn::eIllegalEntityType;
        }
        if (i == 0)
            (void)insertVertex(0, inPlane(start), 0.0, -1.0, -1.0);
        (void)storeBulge(static_cast<unsigned int>(i), bulge);
        // The end of an arc carries its bulge too until the next piece sets its own.
        if (!(isClosedCurve && i + 1 == count))
            (void)insertVertex(numVerts(), inPlane(end), bulge, -1.0, -1.0);
    }
    return Tarn::eOk;
}

namespace kodb {

Tarn::ErrorStatus fillPolylineFromComposite(const KoGeCompositeCurve3d& curve, KoDbCurve*& target,
                                            const KoGeVector3d* normal, const KoGeTol& tol)
{
    KoDbPolyline* polyline = nullptr;
    if (!target) {
        polyline = new KoDbPolyline;
        target = polyline;
    } else {
        polyline = KoDbPolyline::cast(target);
        if (!polyline)
            return Tarn::eWrongObjectType;
        polyline->assertWriteEnabled();
    }
    return static_cast<KoDbImpPolyline*>(polyline->imp())->setFromCompositeCurve(curve, normal, tol);
}

} // namespace kodb
