#pragma once

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <array>
#include <cstdint>
#include <vector>

class Darray;
class KoDbObject;
class KoDbObjectId;
class KoRxIterator;
class KoRxSet;
class KoDbEntity;
class KoGeVector3d;
class KoDbRegion;

namespace kodb {

/// Why a loop of curves made no region.
enum class LoopErrorStatus : std::int32_t {
    kNone = 0,
    /// Two edges cross, meet away from their ends, or meet in three points or more.
    kCrossing = 1,
    /// A loop of two edges that lie on each other.
    kOverlappingPair = 2,
    /// More than two other edges touch one edge at its ends.
    kCrowdedEnds = 3,
    /// The closed wire did not become a region.
    kNotRegion = 4,
    /// The modeler failed to make the region or to turn its normal.
    kModelerFailure = 5,
    /// An edge could not be copied or joined into the wire.
    kJoinFailure = 6,
};

/// Covers a loop with a region, the caller's: the loop's edges (copied) joined into one wire, tested for crossings,
/// turned into a region and oriented. A single closed curve faces the way of its own normal unless its plane is
/// the UCS's; otherwise the region faces up in the UCS (or along its Y or X axis when seen edge-on). loopStatus says
/// why no region was made; eGeneralModelingFailure or the modeler's status then.
Tarn::ErrorStatus createRegionFromLoop(Darray& loopEdges, bool singleClosedCurve, const KoGeVector3d& curveNormal,
                                       KoDbRegion*& region, LoopErrorStatus& loopStatus);
/// The same from a closed wire of the loop already made, which the function takes over.
Tarn::ErrorStatus createRegionFromWire(BODY* wire, bool singleClosedCurve, const KoGeVector3d& curveNormal,
                                       KoDbRegion*& region, LoopErrorStatus& loopStatus);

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

/// Marks the region building of this process as called from the programming interface, or not. While it is, the
/// curves that go into regions are never erased; before, with the drawing's delete-used-objects setting on, they are
/// (on a locked layer too). Clear at start.
KODB_API void setIsCalledFromApi(std::int32_t flag);
bool isCalledFromApi();

/// A region for each loop that the curves form: closed planar curves alone, open ones through the region graph.
/// The regions are new and the caller's. eNonCoplanarGeometry when the curves leave the plane of the first one
/// (nothing made); eInvalidInput when a loop made no region or none was made. With report, the numbers made are
/// printed. The closed curves that became regions are appended to usedSources when it is given.
Tarn::ErrorStatus createRegionsFromEntities(const std::vector<const KoDbEntity*>& entities, bool report,
                                            std::vector<KoDbRegion*>& regions,
                                            std::vector<const KoDbEntity*>* usedSources = nullptr);

/// The same for the curve entities of a set, taken in the set's order.
Tarn::ErrorStatus createRegionsFromEntities(const KoRxSet* entities, bool report, std::vector<KoDbRegion*>& regions,
                                            std::vector<const KoDbEntity*>* usedSources = nullptr);

/// One step of a walk over a set of objects: while the iterator stands on an object, that object and its id, and
/// the iterator moved on; false, changing neither, for a null set, a walk at its end or a member that is no object.
KODB_API bool kodbiNextSetEntity(const KoRxSet* set, KoRxIterator* iterator, KoDbObjectId& id, KoDbObject*& object);

// convertEntity2Region, the region of one closed curve, is declared with the public region.

} // namespace kodb
