#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/geometry/linear/arrays.h>

class KoDbImpTrace;
class KoGePlane;

namespace kodb::platform {
struct Guid;
}

/// A flat four-cornered area: four corners in the plane of its normal at a common elevation, optionally extruded
/// by its thickness along the normal. Corners are numbered 0 to 3, but the outline runs 0, 1, 3, 2 and back to 0;
/// corners 0 and 3 are opposite. The drawing fills the area when the drawing's FILLMODE is on and the view looks
/// along the normal.
///
/// What it adds to the promises of the entity:
/// - `getPlane`: The plane of the corners, planarity kPlanar (the 2D solid answers eNotApplicable).
/// - `transformBy`: Any transform of the corners; the thickness scales with the normal.
/// - `getGripPoints`: The four corners, and the four raised by the thickness when there is one.
/// - `moveGripPointsAt`: eInvalidInput for an empty list or an index outside the grips, moving nothing.
/// - `getOsnapPoints`: End, middle, perpendicular and nearest of the edge that the selection marker names (1 to 4
/// the outline; 5 to 12 the top and the sides of an extruded one).
/// - `intersectWith`: Each outline edge as a line, never extended.
/// - `explode`: eNotApplicable.
class KODB_API KoDbTrace : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbTrace);

public:
    KoDbTrace();
    KoDbTrace(const KoGePoint3d& p0, const KoGePoint3d& p1, const KoGePoint3d& p2, const KoGePoint3d& p3);

#define TRACE_CLASS_NAME KoDbTrace
#include <kodb/entities/planar/trace_members.inc>
#undef TRACE_CLASS_NAME
};
