#pragma once

#include <kodb/database/entities/entity_types.h>
#include <kodb/geometry/curves/curve3d.h>
#include <kodb/geometry/linear/arrays.h>

#include <memory>

class KoDbEntity;
class KoGePlane;

namespace kodb {

/// A geometry-library copy of an entity that the curves of this folder know (line, circle, arc), which the caller
/// owns; extended, the unbounded line or the full circle. Null for any other entity, and for a line of no length.
std::unique_ptr<KoGeCurve3d> geCurveOf(const KoDbEntity* entity, bool extended);

/// The type of an intersection asked of the other operand: 1 and 2 exchanged.
KoDb::Intersect exchangedIntersect(KoDb::Intersect type);
/// Whether the type extends this operand, or the other one.
bool extendsThis(KoDb::Intersect type);
bool extendsOther(KoDb::Intersect type);

/// Appends the points where two curves cross or touch; stretches where they coincide give none. With a plane,
/// the curves are seen along its normal and the points lie on the first curve. The points are appended all, or
/// none with eOutOfMemory when the list finds no room for one.
Tarn::ErrorStatus appendCrossings(const KoGeCurve3d& first, const KoGeCurve3d& second, const KoGePlane* plane,
                                  KoGePoint3dArray& points);

/// When the other entity is a point entity: appends its position where it lies on the curve, or with a plane the
/// points where the line through it along the plane's normal meets the curve, sets status to what the meeting
/// answers (eOutOfMemory, with the list as it came, when the list finds no room) and answers true.
bool meetPointEntity(const KoGeCurve3d& curve, const KoDbEntity* other, const KoGePlane* plane,
                     KoGePoint3dArray& points, Tarn::ErrorStatus& status);

/// Asks the other entity for its intersection with this curve's entity, the roles exchanged. Seen along a plane
/// the other answers with points on itself; each is carried back onto this curve along the plane's normal.
Tarn::ErrorStatus askExchanged(const KoDbEntity* self, const KoGeCurve3d& curve, const KoDbEntity* other,
                               KoDb::Intersect type, const KoGePlane* plane, KoGePoint3dArray& points,
                               std::int64_t thisMarker, std::int64_t otherMarker);

/// The intersection of a circular curve of this folder with another entity: through the geometry of both when
/// the other is a curve of this folder, else by asking the other with the roles exchanged.
Tarn::ErrorStatus intersectRound(const KoDbEntity& self, const KoDbEntity* other, KoDb::Intersect type,
                                 const KoGePlane* plane, KoGePoint3dArray& points, std::int64_t thisMarker,
                                 std::int64_t otherMarker);

} // namespace kodb
