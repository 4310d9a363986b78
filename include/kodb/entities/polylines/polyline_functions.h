#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDb2dPolyline;
class KoDb3dPolyline;
class KoDbEntity;
class KoDbVertex;
class KoGeMatrix3d;

/// A new simple 2D polyline outside any database through the points, normal +Z; the caller owns it. eOk, also for
/// no points.
KODB_API Tarn::ErrorStatus kodbMakePline(const KoArray<KoGePoint3d>& points, KoDb2dPolyline*& polyline);
/// The same in the plane of the matrix: the points are taken out of it, and the normal is its z axis.
KODB_API Tarn::ErrorStatus kodbMakePline(const KoArray<KoGePoint3d>& points, const KoGeMatrix3d& plane,
                                         KoDb2dPolyline*& polyline);
/// A new simple 3D polyline through the points.
KODB_API Tarn::ErrorStatus kodbMakePline(const KoArray<KoGePoint3d>& points, KoDb3dPolyline*& polyline);
/// 2D polylines with a bulge per point. eInvalidInput, with a null polyline, for another number of bulges.
KODB_API Tarn::ErrorStatus kodbMakePline(const KoArray<KoGePoint3d>& points, const KoArray<double>& bulges,
                                         KoDb2dPolyline*& polyline);
KODB_API Tarn::ErrorStatus kodbMakePline(const KoArray<KoGePoint3d>& points, const KoArray<double>& bulges,
                                         const KoGeMatrix3d& plane, KoDb2dPolyline*& polyline);

/// The walk of getNextVertex: backwards, only vertices that are not control vertices, only control vertices,
/// and round from the end to the start of a closed curve.
enum KoDbNextVertexFlags : std::int32_t {
    kNextVertexBackward = 1,
    kNextVertexNotControl = 4,
    kNextVertexControlOnly = 8,
    kNextVertexWrap = 16,
};

/// The vertex after a vertex (or the first of a polyline or mesh given itself), opened for read; the caller closes
/// it. eIteratorDone at the end, eTooFewVertices back at the start, eInvalidInput for an entity without id or the
/// flags 4 and 8 together, eWrongObjectType for an entity without vertices, eNullObjectId for an empty list.
/// With flag 16 bit 1 of the status word tells that the end of the list was reached.
KODB_API Tarn::ErrorStatus getNextVertex(const KoDbEntity* start, KoDbVertex*& vertex, std::int32_t flags,
                                         std::int32_t* status = nullptr);

/// The position and the file flags of a vertex; a face record answers its flags alone.
KODB_API std::uint8_t getVertexPositionAndFlags(const KoDbVertex* vertex, KoGePoint3d& position);
