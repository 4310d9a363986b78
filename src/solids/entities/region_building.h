#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <array>
#include <cstdint>
#include <vector>

class KoDbEntity;
class KoDbRegion;

namespace kodb {

/// Why a loop of curves made no region.
enum class LoopErrorStatus : std::int32_t {
    kNone = 0,
    /// The modeler made no wire of the loop's curves.
    kModelerFailure = 1,
    /// The wire could not be covered by a face: it is open, crosses itself or leaves its plane.
    kNotCovered = 2,
    /// The face encloses no area.
    kNoArea = 3,
};

/// The kinds of loop that regions are made from, as the report counts them.
enum LoopKind : std::size_t {
    /// One closed curve.
    kClosedCurveLoop = 1,
    /// Open curves that meet end to end.
    kJoinedCurvesLoop = 2,
};

/// Prints how many regions were made (counts[0]) and, in lines of their own, how many from each kind of loop
/// (counts[1] to counts[6], the first two kinds on one line); nothing when none was made. The first value is not
/// used.
void reportRegionCreation(std::int32_t loopCount, const std::array<std::int32_t, 7>& counts, const char16_t* singular,
                          const char16_t* plural);

/// A region for each loop that the curves form: closed planar curves alone, open ones through the region graph.
/// The regions are new and the caller's. eNonCoplanarGeometry when the curves leave the plane of the first one
/// (nothing made); eInvalidInput when a loop made no region or none was made. With report, the numbers made are
/// printed.
Tarn::ErrorStatus createRegionsFromEntities(const std::vector<const KoDbEntity*>& entities, bool report,
                                            std::vector<KoDbRegion*>& regions);

} // namespace kodb
