#pragma once

// What the grips of curves ask of the associative framework, which defines these with its network utilities.

#include <kodb/database/ids/object_id.h>

class KoDbArc;
class KoGePoint3d;

namespace kodb {

/// Whether the host's network utilities hold vertex 0 (start) or 1 (end) of a curve, and where; false without
/// utilities.
bool assocVertexConstrained(KoDbObjectId curveId, int vertexIndex, KoGePoint3d& point);
/// Whether the arc is driven by the associative framework; `noGrips` set asks that it hands out none. False, and
/// `noGrips` clear, without utilities.
bool assocArcConstrained(const KoDbArc* arc, bool& noGrips);

} // namespace kodb
