#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/platform/export.h>

class KoDbArc;
class KoGeCurve2d;
class KoGeVector3d;

/// The circular arc of a bulged segment from p1 to p2 (the bulge is the tangent of a quarter of the included angle;
/// negative turns clockwise): its centre, radius and the angles from the centre to p1 and p2.
///
/// With `normalized`, a clockwise arc has both angles mirrored (2 pi minus each) and is reported clockwise, and the
/// end angle is raised by 2 pi when it lies below the start; without it, a clockwise arc has its two angles swapped
/// and is reported counter-clockwise, so that it always runs counter-clockwise from start to end. eInvalidInput,
/// nothing written, for a bulge of 0.
KODB_API Tarn::ErrorStatus getArcDataFromBulge(const KoGePoint2d& p1, const KoGePoint2d& p2, double bulge,
                                               bool normalized, KoGePoint2d& center, double& radius, double& startAngle,
                                               double& endAngle, bool& isClockwise);

/// The same for a bulge the caller knows is not 0: a clockwise arc has both angles mirrored, and the end angle is
/// raised by 2 pi until it is not below the start. Always eOk.
KODB_API Tarn::ErrorStatus getArcDataFromBulge(KoGePoint2d p1, KoGePoint2d p2, double bulge, KoGePoint2d& center,
                                               double& radius, double& startAngle, double& endAngle, bool& isClockwise);

/// A new arc entity, in no database, for the bulged segment from p1 to p2 of the plane of the normal at the
/// elevation; null for a bulge of 0.
KODB_API KoDbArc* makeArcFromBulge(const KoGeVector3d& normal, double elevation, const KoGePoint2d& p1,
                                   const KoGePoint2d& p2, double bulge);

/// Deletes every curve of the array and leaves null in its place; the length stays.
KODB_API void deleteDbVoidPtrArrayContents(KoArray<KoGeCurve2d*>& curves);
