#pragma once

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/error_status.h>

class KoDb2dPolyline;
class KoDb3dPolyline;

namespace kodb {

// The modeler wires of the polylines with vertex entities, in world coordinates; the caller owns the body, which
// is null after any failure. The wire of a lightweight polyline is modelerWireFromPolyline.

/// A simple or curve-fit polyline passes through a lightweight polyline of the same vertices; a spline-fit one
/// gives the wire of its spline. eGeneralModelingFailure when the modeler makes no wire.
Tarn::ErrorStatus modelerWireFrom2dPolyline(const KoDb2dPolyline& polyline, BODY*& body);

/// A simple polyline's wire runs through its vertices, repeated points dropped, a closed one back to its first
/// point (eDegenerateGeometry for fewer than two distinct points); a spline-fit one gives the wire of its spline.
/// eGeneralModelingFailure when the modeler makes no wire; a vertex that cannot be opened gives its status.
Tarn::ErrorStatus modelerWireFrom3dPolyline(const KoDb3dPolyline& polyline, BODY*& body);

} // namespace kodb
