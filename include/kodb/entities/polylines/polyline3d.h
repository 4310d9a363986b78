#pragma once

#include <kodb/entities/curves/curve.h>
#include <kodb/entities/polylines/vertex.h>
#include <kodb/foundation/basics/array.h>

#include <cstdint>

class KoDbImp3dPolyline;
class KoDbObjectIterator;
class KoDbSequenceEnd;
class KoDbSpline;

namespace kodb::platform {
struct Guid;
}

namespace KoDb {

/// How the vertices of a 3D polyline are joined: straight, or by a spline fit over a frame of control vertices.
enum Poly3dType : std::int32_t {
    k3dSimplePoly = 0,
    k3dQuadSplinePoly = 1,
    k3dCubicSplinePoly = 2,
};

} // namespace KoDb

/// A chain of straight segments through vertices in space (KoDb3dPolylineVertex), kept in a list that a sequence
/// end closes. A spline fit keeps the user's vertices as its frame and adds the vertices it samples; the curve
/// runs through the fit vertices then, and through every vertex otherwise.
///
/// Parameters: curve point k lies at parameter k, linearly between them; a closed polyline's parameter n is point
/// 0 again. The second derivative is zero.
///
/// What it adds to the promises of the curve protocol and the entity:
/// - every query: eIllegalEntityType for vertices of the wrong kind for the poly type, eNullExtents for none.
/// - `getStartPoint`, `getEndPoint`: the first (last) vertex that is no control vertex; eWasErased without one.
/// - `getOffsetCurves`: eNotApplicable. `extend(double)`: eNotApplicable.
/// - `extend(atStart, point)`: adds a vertex there (a control vertex of a fit, which is then made again).
/// - `getOrthoProjectedCurve`, `getProjectedCurve`: a simple 2D polyline through the projected points.
/// - `getArea`: eInvalidInput for points that lie in no plane.
/// - `getGripPoints`, `getStretchPoints`: the control vertices of a fit, else every vertex.
/// - `transformBy`: any matrix, vertex by vertex; `getTransformedCopy`: eNotImplementedYet for one that is not
///   a uniform scaling, so that the caller explodes instead.
/// - `explode`: a line per segment.
class KODB_API KoDb3dPolyline : public KoDbCurve
{
    KORX_DECLARE_MEMBERS(KoDb3dPolyline);

public:
    KoDb3dPolyline();
    /// A polyline through the points, converted to the type (a fit needs a drawing for its settings; without one
    /// the polyline stays simple).
    KoDb3dPolyline(KoDb::Poly3dType type, const KoArray<KoGePoint3d>& vertices, bool closed = false);
    ~KoDb3dPolyline() override;

    KoDb::Poly3dType polyType() const;
    /// Only relabels; eInvalidInput, changing nothing, for an unknown type.
    Tarn::ErrorStatus setPolyType(KoDb::Poly3dType type);
    /// Straightens for simple, fits a spline otherwise (with the drawing's SPLINESEGS).
    Tarn::ErrorStatus convertToPolyType(KoDb::Poly3dType type);
    /// Takes the fit vertices away and makes the control vertices simple.
    Tarn::ErrorStatus straighten();
    /// Fits with the drawing's SPLINETYPE and SPLINESEGS.
    Tarn::ErrorStatus splineFit();
    /// Samples the spline of the type over the vertices as its frame, |segments| points per span.
    /// eInvalidInput for a segment count of 0 or a simple type; eNotApplicable, changing nothing, for fewer than
    /// three vertices.
    Tarn::ErrorStatus splineFit(KoDb::Poly3dType type, std::int16_t segments);

    Tarn::ErrorStatus makeOpen();
    Tarn::ErrorStatus makeClosed();

    /// As for the 2D polyline; a fitted polyline is fitted again after an append to it in a database and after
    /// an insertion.
    Tarn::ErrorStatus appendVertex(KoDbObjectId& vertexId, KoDb3dPolylineVertex* vertex);
    Tarn::ErrorStatus appendVertex(KoDb3dPolylineVertex* vertex);
    Tarn::ErrorStatus insertVertexAt(KoDbObjectId& newVertexId, const KoDbObjectId& indexVertexId,
                                     KoDb3dPolylineVertex* newVertex);
    Tarn::ErrorStatus insertVertexAt(const KoDb3dPolylineVertex* indexVertex, KoDb3dPolylineVertex* newVertex);
    Tarn::ErrorStatus openVertex(KoDb3dPolylineVertex*& vertex, KoDbObjectId vertexId, KoDb::OpenMode mode,
                                 bool openErased = false) const;
    /// A new iterator over the vertices, which the caller deletes.
    KoDbObjectIterator* vertexIterator() const;
    Tarn::ErrorStatus openSequenceEnd(KoDbSequenceEnd*& sequenceEnd, KoDb::OpenMode mode);

    /// Makes this polyline a copy of another 3D polyline, reusing its own vertices. eIllegalEntityType for
    /// another class.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    /// Turns the polyline's direction; a fit is taken away first and made again after.
    Tarn::ErrorStatus reverseCurve();
    /// A spline through the frame (the control vertices of a fit, else every vertex), of the fit's degree.
    Tarn::ErrorStatus getSpline(KoDbSpline*& spline) const override;
    Tarn::ErrorStatus getOffsetCurves(double offsetDist, KoDbVoidPtrArray& offsetCurves) const override;
    bool isPlanar() const;

    bool isClosed() const override;
    bool isPeriodic() const override;
#include <kodb/entities/curves/curve_overrides.inc>
#include <kodb/entities/polylines/complex_property_overrides.inc>
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override;
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    /// The old entity record: the flags (3D, spline fit, closed) and the curve type that say the poly type.
    Tarn::ErrorStatus fillLegacyRecord(erstruc& record) const override;
    Tarn::ErrorStatus setFromLegacyRecord(const erstruc& record) override;

    KoDbImp3dPolyline* poly3dImp() const;

protected:
    explicit KoDb3dPolyline(KoDbImp3dPolyline* imp);
    bool subWorldDraw(KoGiWorldDraw* draw) override;
};
