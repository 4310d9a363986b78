#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point3d.h>

#include <cstdint>

class KoDbImpModelerCurve;

namespace kodb {

/// Defined with the solid modeler's bridge. The segment tangent to two curves (either may be null, its pick point then
/// standing as a fixed end), searched from the curves' points nearest their pick points. The curves are taken in the
/// world of the first one present; a curve that the modeler holds is taken through a spline copy of it, and value goes
/// to the modeler's entry. On success the segment's ends go to start and end, and with addLine a line between them is
/// added to the working drawing's current space. eOk, changing nothing, with neither curve; eGeneralModelingFailure
/// when no tangent is found or a copy cannot be made.
Tarn::ErrorStatus lineTangentTo2Curves(const KoDbImpModelerCurve* first, const KoDbImpModelerCurve* second,
                                       const KoGePoint3d& firstPick, const KoGePoint3d& secondPick, std::int32_t value,
                                       KoGePoint3d& start, KoGePoint3d& end, bool addLine);

} // namespace kodb
