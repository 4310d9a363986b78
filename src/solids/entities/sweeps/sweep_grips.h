#pragma once

// The grips of what is made by sweeping, revolving or lofting: the surfaces of those kinds and the history nodes
// that rebuild such bodies. The grips are made here and kept by the options until the host is done with them;
// a move changes the inputs, and the caller builds the body again from them.

#include <kodb/database/entities/grip_data.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <cstdint>

class KoDbDatabase;
class KoDbEntity;
class KoDbImpLoftOptions;
class KoDbImpRevolveOptions;
class KoDbImpSweepOptions;
struct ShPrimitiveAppData;

namespace kodb {

/// The grips of a sweep or extrusion: one per grip point of the profile, one per grip point of the path and,
/// for an extrusion without a path, the height grip at the end of the sweep vector when the view allows it. The
/// records are appended to grips; their application data go to the options' list. A profile or path that gives no
/// grip points ends the request with its status, the grips made so far staying appended; a grip or record that
/// finds no room, or a profile or path short of memory, answers eOutOfMemory with none handed out.
Tarn::ErrorStatus buildSweepGrips(KoDbImpSweepOptions& options, KoArray<KoDbGripData*>& grips, double viewUnitSize,
                                  std::int32_t gripSize, const KoGeVector3d& viewDirection, std::int32_t flags,
                                  const KoDbEntity* profile, const KoDbEntity* path, const KoGeVector3d& sweepVector,
                                  std::uint32_t nodeId);

/// The grips of a revolve: one per grip point of the profile, then the axis grip at the axis point. The loft's too
/// answer eOutOfMemory with none handed out when memory runs short. The grips of a curve are drawn in the frame of
/// its plane, else of the current user coordinate system for a curve in no plane, else, for an entity in the
/// database given, in the current view's screen directions.
Tarn::ErrorStatus buildRevolveGrips(KoDbImpRevolveOptions& options, KoArray<KoDbGripData*>& grips,
                                    const KoDbEntity* profile, const KoGePoint3d& axisPoint,
                                    const KoGeVector3d& axisVector, std::uint32_t nodeId, const KoDbDatabase* database);

/// The grips of a loft: one per grip point of each cross section, then one per grip point of the path.
Tarn::ErrorStatus buildLoftGrips(KoDbImpLoftOptions& options, KoArray<KoDbGripData*>& grips,
                                 const KoArray<KoDbEntity*>& crossSections, const KoArray<KoDbEntity*>& guides,
                                 const KoDbEntity* path, std::uint32_t nodeId, const KoDbDatabase* database);

/// The frame a revolve's grips are edited in: that of the profile's plane, or, for a straight profile, the plane
/// through the axis and the profile's middle.
Tarn::ErrorStatus revolveGripFrame(const KoDbEntity* profile, const KoGePoint3d& axisPoint,
                                   const KoGeVector3d& axisVector, KoGeVector3d& normal, KoGePoint3d& origin,
                                   KoGeVector3d& xAxis);
/// The frame a loft's grip is edited in: that of the plane of the curve it belongs to.
Tarn::ErrorStatus loftGripFrame(const ShPrimitiveAppData& grip, const KoArray<KoDbEntity*>& crossSections,
                                const KoArray<KoDbEntity*>& guides, const KoDbEntity* path, KoGeVector3d& normal,
                                KoGePoint3d& origin, KoGeVector3d& xAxis);

/// Moves the profile grips of a revolve by the offset, else the point that its axis grip stands for; a direction
/// of about unit length or more keeps the move in the plane across it. eInvalidInput for grips of neither kind;
/// a move of no length changes nothing.
Tarn::ErrorStatus moveProfileGrips(const KoGeVector3d& direction, const KoArray<void*>& appData,
                                   const KoGeVector3d& offset, std::int32_t flags, KoDbEntity* profile,
                                   KoGePoint3d& point);
/// Moves a loft's grips on the curves they belong to; eInvalidInput when none belongs to a curve the loft has.
Tarn::ErrorStatus moveLoftGrips(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                KoArray<KoDbEntity*>& crossSections, KoArray<KoDbEntity*>& guides, KoDbEntity* path);

} // namespace kodb
