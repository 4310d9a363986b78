// The polylines as curves of the geometry library.

#include <kodb/entities/curves/curve_conversion.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/curves/composite_curve3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/context.h>

#include "entities/curves/curve/curve_conversion_hooks.h"
#include "entities/polylines/lightweight/polyline_imp.h"
#include "entities/polylines/old_style/polyline3d_imp.h"

#include <memory>
#include <vector>

namespace {

// A fitted polyline is the curve of its spline.
template <typename Polyline>
Tarn::ErrorStatus splineCurve(const Polyline& polyline, KoGeCurve3d*& result)
{
    KoDbSpline* made = nullptr;
    if (polyline.getSpline(made) != Tarn::eOk || !made)
        return Tarn::eInvalidInput;
    const std::unique_ptr<KoDbSpline> spline(made);
    return kodbConvertKoDbCurveToGelibCurve(spline.get(), result, KoGeContext::gTol);
}

// A simple 3D polyline: one segment from each point to the next, a closed one back to its first.
Tarn::ErrorStatus segmentsCurve(const KoDb3dPolyline& polyline, KoGeCurve3d*& result)
{
    std::vector<KoGePoint3d> points;
    const Tarn::ErrorStatus read = polyline.poly3dImp()->curvePoints(points, true);
    if (read == Tarn::eIllegalEntityType)
        return Tarn::eCannotExplodeEntity;
    if (read != Tarn::eOk)
        return read;
    if (points.size() < 2)
        return Tarn::eInvalidInput;
    const std::size_t count = polyline.isClosed() ? points.size() : points.size() - 1;
    KoGeCurve3dArray pieces;
    for (std::size_t i = 0; i < count; ++i) {
        const KoGePoint3d& from = points[i];
        const KoGePoint3d& to = points[(i + 1) % points.size()];
        // A repeated point makes no piece: a composite's pieces have a length.
        if (!from.isEqualTo(to))
            pieces.append(new KoGeLineSeg3d(from, to));
    }
    if (pieces.isEmpty())
        return Tarn::eInvalidInput;
    result = new KoGeCompositeCurve3d(pieces);
    return Tarn::eOk;
}

} // namespace

namespace kodb {

bool polylineGeCurve(const KoDbCurve& curve, KoGeCurve3d*& result, Tarn::ErrorStatus& status)
{
    if (const KoDbPolyline* polyline = KoDbPolyline::cast(&curve)) {
        status = static_cast<const KoDbImpPolyline*>(polyline->imp())->getGeCurve(result);
        return true;
    }
    if (const KoDb3dPolyline* polyline = KoDb3dPolyline::cast(&curve)) {
        status = polyline->polyType() == KoDb::k3dSimplePoly ? segmentsCurve(*polyline, result)
                                                             : splineCurve(*polyline, result);
        return true;
    }
    if (const KoDb2dPolyline* polyline = KoDb2dPolyline::cast(&curve)) {
        const KoDb::Poly2dType type = polyline->polyType();
        if (type == KoDb::k2dQuadSplinePoly || type == KoDb::k2dCubicSplinePoly) {
            status = splineCurve(*polyline, result);
            return true;
        }
        // Its vertices as a lightweight polyline, which leaves the 2D polyline as it is.
        KoDbPolyline temporary;
        auto* source = const_cast<KoDb2dPolyline*>(polyline);
        auto* imp = static_cast<KoDbImpPolyline*>(temporary.imp());
        status = imp->convertFrom(source, false, true, false);
        if (status == Tarn::eOk)
            status = imp->getGeCurve(result);
        return true;
    }
    return false;
}

} // namespace kodb
