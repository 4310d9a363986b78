#pragma once

#include <kodb/foundation/basics/error_status.h>

class KoDbCurve;
class KoGeCompositeCurve3d;
class KoGeCurve3d;
class KoGeTol;
class KoGeVector3d;

namespace kodb {

/// Fills a lightweight polyline (made when target is null) from a composite of line segments and circular arcs
/// in one plane; eWrongObjectType for a target of another class, eNonPlanarEntity, eIllegalEntityType for other
/// pieces. Defined by the polylines.
Tarn::ErrorStatus fillPolylineFromComposite(const KoGeCompositeCurve3d& curve, KoDbCurve*& target,
                                            const KoGeVector3d* normal, const KoGeTol& tol);

/// When the curve is a polyline of one of the three kinds: its curve in the geometry library into result, which the
/// caller owns, the status in status, and true. False, touching nothing, for any other curve. Defined by the
/// polylines.
bool polylineGeCurve(const KoDbCurve& curve, KoGeCurve3d*& result, Tarn::ErrorStatus& status);

} // namespace kodb
