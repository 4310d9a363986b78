#pragma once

// Loops from boundary objects, and the hatch's place among their persistent reactors.

#include <kodb/database/ids/object_id.h>
#include <kodb/entities/hatches/hatch_loop.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point2d.h>

#include <vector>

class KoDbEntity;
class KoDbHatch;
class KoDbImpHatch;
class KoDbObject;

namespace kodb {

/// The one closed loop that the objects form in the hatch plane: a closed polyline or curve alone, or curves whose
/// ends meet. `openAlready` is an object among them that the caller holds open (a boundary object reporting its
/// change). eInvalidInput when they form no single closed loop or one of them is no curve the loop can take.
Tarn::ErrorStatus loopFromObjects(const KoDbImpHatch& hatch, const KoArray<KoDbObjectId>& ids,
                                  KoHatchBoundaryLoop& loop, const KoDbObject* openAlready = nullptr);
/// The edges of one curve entity in the hatch plane; eInvalidInput for an entity that is no such curve.
Tarn::ErrorStatus edgesOfEntity(const KoDbImpHatch& hatch, const KoDbEntity& entity, KoHatchEdgeList& edges);
/// The loop of the smallest region around the seed point that the objects' curves bound, where they touch or cross,
/// and with `islands` the outlines of the groups of curves that lie directly inside it. eInvalidInput when the
/// curves enclose no region around the point.
Tarn::ErrorStatus traceLoops(const KoDbImpHatch& hatch, const KoArray<KoDbObjectId>& ids, const KoGePoint2d& seed,
                             bool islands, std::vector<KoHatchBoundaryLoop>& loops);
/// Adds the hatch to (or removes it from) the persistent reactors of each object; objects that do not open are
/// left as they are.
void attachToBoundary(const KoDbHatch& hatch, const KoArray<KoDbObjectId>& ids, bool add);

} // namespace kodb
