#pragma once

#include <kodb/entities/curves/curve.h>
#include <kodb/entities/polylines/vertex.h>
#include <kodb/foundation/basics/array.h>

#include <cstdint>

class KoDbImp2dPolyline;
class KoGePoint2d;
class KoDbObjectIterator;
class KoDbSequenceEnd;
class KoDbSpline;

namespace kodb::platform {
struct Guid;
}

namespace KoDb {

/// How the vertices of a 2D polyline are joined: as given, through a curve fit, or by a spline fit of the given
/// order over a frame of control vertices.
enum Poly2dType : std::int32_t {
    k2dSimplePoly = 0,
    k2dFitCurvePoly = 1,
    k2dQuadSplinePoly = 2,
    k2dCubicSplinePoly = 3,
};

} // namespace KoDb

/// The older planar polyline, whose vertices are entities of their own (KoDb2dVertex) in a list that a sequence
/// end closes. The vertices lie in the plane of the normal at the elevation; each holds the bulge and widths of
/// the segment that starts at it.
///
/// Outside a database the polyline owns the vertex objects it was given; when it joins a database they join with
/// it, in list order, and are opened by id from then on. Every query walks the vertices afresh.
///
/// Parameters run over the path vertices: every vertex but the control vertices of a spline fit. Vertex k of the
/// path lies at parameter k; a closed polyline's closing segment runs from n - 1 to n. On a line segment the first
/// derivative is the chord vector; on an arc it is taken with respect to the arc's angle, so that its length is
/// the radius, and on a clockwise arc both derivatives are negated to follow the polyline's direction.
///
/// A bulge counts as zero below 1e-10 in magnitude here (the lightweight polyline uses 1e-6).
///
/// What it adds to the promises of the curve protocol and the entity:
/// - `getStartPoint`, `getEndPoint`: eDegenerateGeometry without a path vertex.
/// - `getParamAtDist`: the whole length gives the end parameter.
/// - `extend(double)`: eNotApplicable.
/// - `getPlane`: planar, through the elevation with the normal, whatever the vertices.
/// - `transformBy`: eCannotScaleNonUniformly, changing nothing, for a transform that is not a uniform scaling.
/// - `getGripPoints`: vertex by vertex (the control vertices of a spline fit), each arc's midpoint before the vertex
///   that ends it, each point followed by its twin raised by the thickness when there is one.
/// - `explode`: a line or an arc per path segment, with the polyline's properties and thickness.
class KODB_API KoDb2dPolyline : public KoDbCurve
{
    KORX_DECLARE_MEMBERS(KoDb2dPolyline);

public:
    KoDb2dPolyline();
    /// A polyline through the points, each vertex taking the default widths and the bulge of its index. A count
    /// of bulges other than the number of points makes no vertices. A type other than simple converts the
    /// polyline to it; a refusal leaves it as far as it got.
    KoDb2dPolyline(KoDb::Poly2dType type, const KoArray<KoGePoint3d>& vertices, double elevation = 0.0,
                   bool closed = false, double defaultStartWidth = 0.0, double defaultEndWidth = 0.0,
                   const KoArray<double>* bulges = nullptr);
    ~KoDb2dPolyline() override;

    KoDb::Poly2dType polyType() const;
    /// Changes only the flags and the curve type, never the vertices. eInvalidInput, changing nothing, for an
    /// unknown type.
    Tarn::ErrorStatus setPolyType(KoDb::Poly2dType type);

    Tarn::ErrorStatus makeOpen();
    Tarn::ErrorStatus makeClosed();
    bool isLinetypeGenerationOn() const;
    Tarn::ErrorStatus setLinetypeGenerationOn();
    Tarn::ErrorStatus setLinetypeGenerationOff();
    double defaultStartWidth() const;
    /// eInvalidInput, changing nothing, for a negative width.
    Tarn::ErrorStatus setDefaultStartWidth(double width);
    double defaultEndWidth() const;
    Tarn::ErrorStatus setDefaultEndWidth(double width);
    double elevation() const;
    Tarn::ErrorStatus setElevation(double elevation);
    double thickness() const;
    Tarn::ErrorStatus setThickness(double thickness);
    KoGeVector3d normal() const;
    /// Stored as a unit vector; eDegenerateGeometry, changing nothing, for a vector shorter than 1e-5.
    Tarn::ErrorStatus setNormal(const KoGeVector3d& normal);
    /// The world position of a vertex: its x and y at the polyline's elevation.
    KoGePoint3d vertexPosition(const KoDb2dVertex& vertex) const;

    /// Adds a vertex at the end. In a database it gets the next handle (its id comes back); outside one the
    /// polyline takes it over. eNoDatabase, eNullEntityPointer, eAlreadyInDb, eOwnerNotInDatabase for a vertex
    /// with an id outside a database, eIllegalEntityType. A spline fit is made again afterwards.
    Tarn::ErrorStatus appendVertex(KoDbObjectId& vertexId, KoDb2dVertex* vertex);
    Tarn::ErrorStatus appendVertex(KoDb2dVertex* vertex);
    /// Places a new vertex directly after another (null: first); the by-id form needs a database, the by-object
    /// form a polyline outside one (eNotApplicable otherwise, eKeyNotFound for an index that is not in the list).
    Tarn::ErrorStatus insertVertexAt(KoDbObjectId& newVertexId, const KoDbObjectId& indexVertexId,
                                     KoDb2dVertex* newVertex);
    Tarn::ErrorStatus insertVertexAt(const KoDb2dVertex* indexVertex, KoDb2dVertex* newVertex);
    /// eNullObjectId for a null id; otherwise the open's status. It does not check that the vertex is this one's.
    Tarn::ErrorStatus openVertex(KoDb2dVertex*& vertex, KoDbObjectId vertexId, KoDb::OpenMode mode,
                                 bool openErased = false) const;
    /// A new iterator over the vertices, which the caller deletes.
    KoDbObjectIterator* vertexIterator() const;
    /// Opens the sequence end, making it first when there is none. eNoDatabase outside a database.
    Tarn::ErrorStatus openSequenceEnd(KoDbSequenceEnd*& sequenceEnd, KoDb::OpenMode mode);

    /// Turns the polyline into another kind: straightens it for simple, fits a curve or a spline otherwise.
    Tarn::ErrorStatus convertToPolyType(KoDb::Poly2dType type);
    /// Takes every generated vertex away and makes the control vertices ordinary ones again; the polyline becomes
    /// simple. The bulges of the remaining vertices are zeroed when a spline fit is taken away.
    Tarn::ErrorStatus straighten();
    /// Fits two arcs between each pair of vertices, with the tangents the vertices carry or the ones the fit
    /// chooses. eNotApplicable, changing nothing, for fewer than two vertices.
    Tarn::ErrorStatus curveFit();
    /// Fits a spline over the vertices as its frame, with the drawing's spline type and segment count.
    /// eNotApplicable, changing nothing, for fewer than three vertices.
    Tarn::ErrorStatus splineFit();
    /// The same with a type (quadratic or cubic) and a number of segments per frame span.
    Tarn::ErrorStatus splineFit(KoDb::Poly2dType splineType, std::int16_t segments);

    /// Makes this polyline a copy of another 2D polyline: properties, values and vertices, reusing its own
    /// vertices in order. eInvalidInput for another class.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;

    /// A spline over the frame (the control vertices of a spline fit, else every vertex), of the fit's degree or
    /// the drawing's SPLINETYPE. eDegenerateGeometry without a vertex, eInvalidInput for a single one.
    Tarn::ErrorStatus getSpline(KoDbSpline*& spline) const override;
    /// Turns the polyline's direction: positions and tangents swap ends, bulges follow their segments with the
    /// other sign, widths and vertex types stay at their places. A fit is taken away first and made again after.
    Tarn::ErrorStatus reverseCurve();

    bool isClosed() const override;
    bool isPeriodic() const override;
#include <kodb/entities/curves/curve_overrides.inc>
#include <kodb/entities/polylines/complex_property_overrides.inc>
    /// The curves at that distance beside the polyline, as 2D polylines. The failure of the geometry or of a
    /// conversion is answered; eOk for an offset that is truly empty.
    Tarn::ErrorStatus getOffsetCurves(double offsetDist, KoDbVoidPtrArray& offsetCurves) const override;
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override;
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    /// Before a save a polyline of fewer than two vertices gains them; it is never replaced.
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;
    void getEcs(KoGeMatrix3d& ecs) const override;
    double drawnThickness() const override;
    /// The old entity record: flags, curve type, default widths, thickness, elevation and normal, stored back
    /// as they stand.
    Tarn::ErrorStatus fillLegacyRecord(erstruc& record) const override;
    Tarn::ErrorStatus setFromLegacyRecord(const erstruc& record) override;

    KoDbImp2dPolyline* poly2dImp() const;

protected:
    explicit KoDb2dPolyline(KoDbImp2dPolyline* imp);
    bool subWorldDraw(KoGiWorldDraw* draw) override;

private:
    Tarn::ErrorStatus extendFrame(bool extendStart, const KoGePoint2d& toPoint);
};
