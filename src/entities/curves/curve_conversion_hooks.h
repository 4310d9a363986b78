#pragma once

#include <kodb/foundation/basics/error_status.h>

class KoDbCurve;
class KoGeCompositeCurve3d;
class KoGeTol;
class KoGeVector3d;

namespace kodb {

/// Fills a lightweight polyline (made when target is null) from a composite of line segments and circular arcs
/// in one plane; eWrongObjectType for a target of another class, eNonPlanarEntity, eIllegalEntityType for other
/// pieces. Defined by the polylines.
Tarn::ErrorStatus fillPolylineFromComposite(const KoGeCompositeCurve3d& curve, KoDbCurve*& target,
                                            const KoGeVector3d* normal, const KoGeTol& tol);

} // namespace kodb
