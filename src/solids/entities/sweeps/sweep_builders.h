#pragma once

// The builders that turn profiles, paths, guides and cross sections into modeler bodies: shared by the surfaces,
// the 3D solid and the history of solids. Each hands out new modeler objects that the caller owns and leaves none
// behind when it fails.

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include "entities/modeler_base/modeler_calls.h"

#include <memory>
#include <vector>

class KoDbEntity;
class KoDbImpLoftOptions;
class KoDbImpRevolveOptions;
class KoDbImpSweepOptions;

namespace kodb {

/// One modeler entity (wire or body) for a profile, path or guide; reverse runs a curve the other way first.
/// eInvalidInput when the entity gives none.
Tarn::ErrorStatus makeProfileWire(const KoDbEntity* entity, ENTITY*& wire, bool reverse);
/// Whether the wire of a profile or path curve crosses itself; false when it gives no wire.
bool profileCrossesItself(const KoDbEntity* entity, bool closed);

/// Revolves the profile. A wanted copy of the profile's wire is handed out beside the body.
Tarn::ErrorStatus buildRevolvedBody(const KoDbImpRevolveOptions& options, const KoDbEntity* profile,
                                    const KoGePoint3d& axisPoint, const KoGeVector3d& axisVector, double angle,
                                    BODY*& body, ENTITY** profileWireCopy = nullptr);

/// Where a sweep moves its profile's and its path's wires so that the profile stands where the path starts: the
/// identity for the one that stays.
struct SweepPlacement
{
    KoGeMatrix3d profile;
    KoGeMatrix3d path;
};

/// The profile's wire for a sweep, mitred at the closing corner of a closed path whose ends meet at an angle, and
/// what the modeler needs to know of profile and path. May set the options' miter option. The mitre is found where
/// the placement will put profile and path; the wire stays where the profile lies, for the placement to move.
Tarn::ErrorStatus prepareSweepProfile(KoDbImpSweepOptions& options, const KoDbEntity* profile, const KoDbEntity* path,
                                      ENTITY*& wire, ModelerSweepInfo& info,
                                      const SweepPlacement& placement = SweepPlacement());

/// Sweeps the profile along the path, or along the vector without one. With a path transform set, a non-zero
/// align-angle change turns the profile first; checkPath lets the options check the path. A sweep of a closed
/// profile that fails mitred is tried once more rounded, and the options keep the rounding.
Tarn::ErrorStatus buildSweptBody(KoDbImpSweepOptions& options, KoDbEntity* profile, const KoDbEntity* path,
                                 const KoGeVector3d& vector, BODY*& body, bool checkIntersections,
                                 double alignAngleChange, bool checkPath, ENTITY** profileWireCopy = nullptr,
                                 ENTITY** pathWire = nullptr);

/// The wires of a loft's cross sections (a region gives its outer boundary), guides and path.
Tarn::ErrorStatus makeLoftWires(const KoArray<KoDbEntity*>& crossSections, const KoArray<KoDbEntity*>& guides,
                                const KoDbEntity* path, std::vector<ENTITY*>& crossSectionWires,
                                std::vector<ENTITY*>& guideWires, ENTITY*& pathWire);

/// Lofts through two or more cross sections, built near the origin and at a moderate size when the input lies
/// far away or is large and curved, and moved back. Wanted cross-section wires are handed out in order.
Tarn::ErrorStatus buildLoftedBody(const KoDbImpLoftOptions& options, const KoArray<KoDbEntity*>& crossSections,
                                  const KoArray<KoDbEntity*>& guides, const KoDbEntity* path, BODY*& body,
                                  std::vector<ENTITY*>* crossSectionWires = nullptr);

/// Deletes a modeler entity and clears the pointer; nothing for null.
void deleteModelerEntity(ENTITY*& entity);

/// Deletes the modeler entity it holds when it goes, so that a shortage let out on the way leaves none behind.
struct ModelerEntityDeleter
{
    void operator()(ENTITY* entity) const;
};
using OwnedModelerEntity = std::unique_ptr<ENTITY, ModelerEntityDeleter>;

} // namespace kodb
