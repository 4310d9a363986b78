// Lightweight polylines made from geometry: a composite curve of line segments and circular arcs.

#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/composite_curve3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>

#include "entities/curves/curve_conversion_hooks.h"
#include "entities/polylines/polyline_imp.h"

#include <cmath>
#include <vector>

namespace {

// A null piece is refused as well. The conversion relies on this list: whatever is not a circular
// arc is cast to a linear entity there, so a further type needs a branch of its own.
bool isPolylinePiece(const KoGeCurve3d* piece)
{
    return piece &&
           (piece->type() == KoGe::kLineSeg3d || piece->type() == KoGe::kLine3d || piece->type() == KoGe::kCircArc3d);
}

} // namespace

// Nothing changes unless the curve lies in a plane and is made of pieces that a polyline can carry.
Tarn::ErrorStatus KoDbImpPolyline::setFromCompositeCurve(const KoGeCompositeCurve3d& curve, const KoGeVector3d* normal,
                                                         const KoGeTol& tol)
{
    KoGeCurve3dArray pieces;
    curve.getCurveList(pieces);
    if (pieces.isEmpty())
        return Tarn::eDegenerateGeometry;
    const bool isClosedCurve = curve.isClosed(tol);
    KoGePoint3d through = curve.evalPoint(0.0);
    KoGeVector3d n = normal ? *normal : KoGeVector3d::kZAxis;
    KoGeLine3d line;
    KoGePlane plane;
    // A straight curve lies in many planes, so it fixes none: the caller's normal or the z axis is
    // used, with the curve's start as the point on the plane. Otherwise the curve must be planar,
    // and a normal from the caller still wins over the plane's own.
    if (!curve.isLinear(line, tol)) {
        if (!curve.isPlanar(plane, tol))
            return Tarn::eNonPlanarEntity;
        if (!normal)
            n = plane.normal();
        through = plane.pointOnPlane();
    }
    for (int i = 0; i < pieces.length(); ++i)
        if (!isPolylinePiece(pieces[i]))
            return Tarn::eIllegalEntityType;
    if (storeNormal(n) != Tarn::eOk)
        return Tarn::eDegenerateGeometry;

    // The stored normal is read back instead of using n, so that the transform agrees with what
    // the polyline holds.
    const KoGeVector3d unit = normalValue();
    const KoGeMatrix3d toPlane = KoGeMatrix3d::worldToPlane(unit);
    auto inPlane = [&](KoGePoint3d p) {
        p.transformBy(toPlane);
        return KoGePoint2d(p.x, p.y);
    };
    // The normal and its flag bit are saved across clearVertices and put back, so the plane chosen
    // above survives the clearing.
    const KoGeVector3d keptNormal = mNormal;
    const std::uint32_t keptNormalBit = flags & kHasNormal;
    clearVertices(false, static_cast<unsigned int>(pieces.length() + 1));
    mNormal = keptNormal;
    flags |= keptNormalBit;
    // inPlane drops z, so the plane's height is kept once as the elevation: with the z axis as
    // normal, a plane through (3, 4, 5) gives 5.
    KoGePoint3d origin = through;
    origin.transformBy(toPlane);
    storeElevation(origin.z);
    setFlag(kClosed, isClosedCurve);

    for (int i = 0; i < pieces.length(); ++i) {
        const KoGeCurve3d* piece = pieces[i];
        KoGePoint3d start;
        KoGePoint3d end;
        double bulge = 0.0;
        if (piece->type() == KoGe::kCircArc3d) {
            const auto* arc = static_cast<const KoGeCircArc3d*>(piece);
            start = arc->startPoint();
            end = arc->endPoint();
            const bool ccw = arc->normal().dotProduct(unit) > 0.0;
            // A bulge is the tangent of a quarter of the swept angle, positive when the arc runs
            // counterclockwise about the polyline's normal. A half circle gives tan(pi / 4) = 1,
            // or -1 when its own normal points the other way.
            bulge = std::tan((arc->endAng() - arc->startAng()) / 4.0) * (ccw ? 1.0 : -1.0);
        } else {
            const auto* segment = static_cast<const KoGeLinearEnt3d*>(piece);
            if (!segment->hasStartPoint(start) || !segment->hasEndPoint(end))
                return Tarn::eIllegalEntityType;
        }
        // Only the first piece adds its start; later ones begin at the vertex the previous piece
        // ended with. Vertex i therefore exists by the time its bulge is stored.
        if (i == 0)
            (void)insertVertex(0, inPlane(start), 0.0, -1.0, -1.0);
        (void)storeBulge(static_cast<unsigned int>(i), bulge);
        // The last end of a closed curve is vertex 0 again and is left out: four sides of a closed
        // square make 4 vertices, four pieces of an open chain make 5.
        if (!(isClosedCurve && i + 1 == pieces.length()))
            (void)insertVertex(numVerts(), inPlane(end), 0.0, -1.0, -1.0);
    }
    return Tarn::eOk;
}

namespace kodb {

Tarn::ErrorStatus fillPolylineFromComposite(const KoGeCompositeCurve3d& curve, KoDbCurve*& target,
                                            const KoGeVector3d* normal, const KoGeTol& tol)
{
    KoDbPolyline* polyline = nullptr;
    // A null target receives a new polyline before the conversion runs, so the caller holds it
    // even when the returned status is an error. An existing target must already be a polyline.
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
