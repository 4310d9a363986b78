// Polylines handed to the solid modeler as wires.

#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/splines/spline.h>

#include "entities/modeler_base/modeler_calls.h"
#include "entities/polylines/conversion/polyline_wires.h"
#include "entities/polylines/lightweight/polyline_imp.h"
#include "entities/polylines/old_style/polyline2d_imp.h"
#include "entities/polylines/old_style/polyline3d_imp.h"
#include "entities/polylines/old_style/vertex_list.h"
#include "entities/splines/modeler_bridge.h"

#include <memory>
#include <vector>

namespace kodb {
namespace {

// A fitted polyline's wire follows its spline.
template <typename Polyline>
Tarn::ErrorStatus wireOfSpline(const Polyline& polyline, BODY*& body)
{
    // The spline is needed only while the body is built and is deleted on return.
    KoDbSpline* made = nullptr;
    if (const Tarn::ErrorStatus status = polyline.getSpline(made); status != Tarn::eOk)
        return status;
    const std::unique_ptr<KoDbSpline> spline(made);
    // A status of eOk may still come without a spline.
    if (!spline)
        return Tarn::eGeneralModelingFailure;
    return splineToModelerBody(*spline, false, body);
}

} // namespace

// Spline-fitted types take the wire of their spline. The others are copied into a temporary
// lightweight polyline, whose wire is answered.
Tarn::ErrorStatus modelerWireFrom2dPolyline(const KoDb2dPolyline& polyline, BODY*& body)
{
    body = nullptr;
    const KoDb::Poly2dType type = polyline.polyType();
    if (type == KoDb::k2dQuadSplinePoly || type == KoDb::k2dCubicSplinePoly)
        return wireOfSpline(polyline, body);
    // The vertices' extended data do not matter to a wire, and the 2D polyline stays as it is.
    KoDbPolyline temporary;
    // convertFrom takes a non-const pointer by reference, since it can delete the source and null
    // the pointer. That happens only when identity is transferred, which the first false rules
    // out. The true skips extended data; otherwise a vertex carrying some would end the conversion
    // with eNotApplicable.
    auto* source = const_cast<KoDb2dPolyline*>(&polyline);
    if (const Tarn::ErrorStatus converted =
            static_cast<KoDbImpPolyline*>(temporary.imp())->convertFrom(source, false, true, false);
        converted != Tarn::eOk)
        return converted;
    return modelerWireFromPolyline(temporary, body);
}

// A simple polyline becomes a wire of straight segments through its vertex positions; a fitted one
// follows its spline. The body stays null unless a wire was made.
Tarn::ErrorStatus modelerWireFrom3dPolyline(const KoDb3dPolyline& polyline, BODY*& body)
{
    body = nullptr;
    if (polyline.polyType() != KoDb::k3dSimplePoly)
        return wireOfSpline(polyline, body);
    KoGePoint3dArray points;
    const Tarn::ErrorStatus walked = polylines::forEachVertex(
        *polyline.poly3dImp(), KoDb::kForRead,
        [&](KoDbEntity& entity, KoDbObjectId) {
            if (const KoDb3dPolylineVertex* vertex = KoDb3dPolylineVertex::cast(&entity)) {
                const KoGePoint3d position = vertex->position();
                // A point equal to the one before it would give a segment without length, so A, A,
                // B becomes A, B.
                if (points.isEmpty() || !position.isEqualTo(points.last()))
                    points.append(position);
            }
            return true;
        },
        false);
    if (walked != Tarn::eOk)
        return walked;
    // Tested after repeats are dropped, so a polyline whose vertices all coincide ends here too.
    if (points.length() < 2)
        return Tarn::eDegenerateGeometry;
    // Closing needs the first point again at the end: a square's 4 points become 5, for 4
    // segments. If the last vertex already lies on the first, nothing is added.
    if (polyline.isClosed() && !points.first().isEqualTo(points.last()))
        points.append(points.first());
    // One zero bulge per point keeps each segment straight; sized after the closing point is
    // added, so the two arrays match.
    const std::vector<double> bulges(static_cast<std::size_t>(points.length()), 0.0);
    BODY* wire = nullptr;
    if (const Tarn::ErrorStatus made = modelerMakeWire(points.length(), points.asArrayPtr(), bulges.data(), wire);
        made != Tarn::eOk)
        return made;
    if (!wire)
        return Tarn::eGeneralModelingFailure;
    body = wire;
    return Tarn::eOk;
}

} // namespace kodb
