#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/platform/export.h>

class KoDbDatabase;
class KoDbEntity;

/// The X and Y axes of a new solid or surface made from profiles: in the plane of the profiles when they have one
/// that the current view does not see edge-on; otherwise the current viewport's screen axes, or, without a
/// viewport, the profiles' or the current UCS's axes. eInvalidInput without profiles, or without host services or a
/// database when the viewport's axes are wanted.
KODB_API Tarn::ErrorStatus getDefaultAxes(const KoArray<KoDbEntity*>& profiles, const KoDbDatabase* database,
                                          KoGeVector3d& xAxis, KoGeVector3d& yAxis);

/// The same for a profile turned about an axis: the profile's plane, or, for a line, the plane it spans with the
/// axis; the database is the profile's.
KODB_API Tarn::ErrorStatus getDefaultAxes(const KoDbEntity* profile, const KoGePoint3d& axisPoint,
                                          const KoGeVector3d& axisDirection, KoGeVector3d& xAxis, KoGeVector3d& yAxis);
/// The same for a profile swept along a path: the profile's plane, or, for a line, the plane it spans with the
/// path's start direction; the database is the profile's.
KODB_API Tarn::ErrorStatus getDefaultAxes(const KoDbEntity* profile, const KoDbEntity* path, KoGeVector3d& xAxis,
                                          KoGeVector3d& yAxis);

namespace kodb {

/// The choice itself, from what the analysis of a definition gave: its status, X axis and normal.
KODB_API Tarn::ErrorStatus defaultAxesOf(Tarn::ErrorStatus analysis, KoGeVector3d x, KoGeVector3d normal,
                                         const KoDbDatabase* database, KoGeVector3d& xAxis, KoGeVector3d& yAxis);

} // namespace kodb
