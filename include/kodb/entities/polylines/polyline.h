#pragma once

#include <kodb/entities/curves/curve.h>

#include <cstdint>

class KoDb2dPolyline;
class KoDbImpPolyline;
class KoGeCircArc2d;
class KoGeCircArc3d;
class KoGeLineSeg2d;
class KoGeLineSeg3d;
class KoGePoint2d;

namespace kodb::platform {
struct Guid;
}

/// A planar polyline that holds all its vertices in one object. Each vertex is a 2D point in the polyline's own
/// coordinate system (the plane of the normal, raised by the elevation along it), with a bulge (the signed tangent
/// of a quarter of the included angle of the arc that starts at the vertex; positive turns counter-clockwise) and
/// a start and end width for the segment that starts at it.
///
/// Parameters: vertex k lies at parameter k; the end parameter is n - 1 for an open polyline of n vertices and n
/// for a closed one, whose parameter n is vertex 0 again. Within an arc segment the angle about its centre is
/// linear in the parameter; derivatives are taken with respect to the parameter.
///
/// Tolerances: a bulge counts as zero below 1e-6 in magnitude, a width, elevation or thickness below 1e-10.
/// Widths are either one constant width for the whole polyline or a pair per vertex; setting a constant width
/// drops the pairs, and a pair that differs from the constant width makes pairs for every vertex.
///
/// On a clockwise arc segment the second derivative points away from the centre, like the negated first
/// derivative; callers that need the curvature direction take it from the bulge's sign.
class KODB_API KoDbPolyline : public KoDbCurve
{
    KORX_DECLARE_MEMBERS(KoDbPolyline);

public:
    /// The kind of the segment that starts at a vertex.
    enum SegType : std::int32_t {
        kLineSegment = 0,
        kArcSegment = 1,
        /// Its two ends are equal within the global tolerance, whatever its bulge.
        kCoincidentSegment = 2,
        /// The index one past the last segment: the end vertex of an open polyline.
        kPointSegment = 3,
        /// An empty polyline, or an index further on.
        kEmptySegment = 4,
    };

    KoDbPolyline();
    /// An empty polyline with room for that many vertices.
    explicit KoDbPolyline(unsigned int reserved);
    ~KoDbPolyline() override;

    /// Removes every vertex. Without reuse the polyline also becomes open, without linetype generation, and its
    /// elevation, thickness, normal and constant width return to their defaults; with reuse they stay.
    void reset(bool reuse, unsigned int reserved);

    unsigned int numVerts() const;
    SegType segType(unsigned int index) const;

    /// eInvalidIndex unless index < numVerts.
    Tarn::ErrorStatus getPointAt(unsigned int index, KoGePoint2d& point) const;
    /// The vertex in world coordinates; eInvalidIndex unless index < numVerts.
    Tarn::ErrorStatus getPointAt(unsigned int index, KoGePoint3d& point) const;
    Tarn::ErrorStatus getBulgeAt(unsigned int index, double& bulge) const;
    /// Without per-vertex widths every index answers the constant width; with them eInvalidIndex past the end.
    Tarn::ErrorStatus getWidthsAt(unsigned int index, double& startWidth, double& endWidth) const;
    /// eInvalidInput, writing nothing, when the polyline has per-vertex widths.
    Tarn::ErrorStatus getConstantWidth(double& width) const;

    /// Inserts a vertex before index (numVerts appends). A negative start width inserts it without widths of its
    /// own: it takes the constant width, or 0 and 0 when there are per-vertex widths. eInvalidIndex past the end.
    Tarn::ErrorStatus addVertexAt(unsigned int index, const KoGePoint2d& point, double bulge = 0.0,
                                  double startWidth = -1.0, double endWidth = -1.0);
    /// eDegenerateGeometry when fewer than two vertices are left: the last vertex never goes this way.
    Tarn::ErrorStatus removeVertexAt(unsigned int index);
    Tarn::ErrorStatus setPointAt(unsigned int index, const KoGePoint2d& point);
    Tarn::ErrorStatus setBulgeAt(unsigned int index, double bulge);
    Tarn::ErrorStatus setWidthsAt(unsigned int index, double startWidth, double endWidth);
    /// Every vertex gets that width; eInvalidInput, changing nothing, for a negative width or one that is no valid
    /// real (NaN, an infinity, a denormal, beyond ±1e100), which a drawing file's read would not keep.
    Tarn::ErrorStatus setConstantWidth(double width);

    bool hasBulges() const;
    bool hasWidth() const;
    bool isOnlyLines() const;
    bool hasPlinegen() const;
    void setPlinegen(bool on);
    void setClosed(bool closed);

    double elevation() const;
    /// An elevation that is no valid real (NaN, an infinity, a denormal, beyond ±1e100), which a drawing file's read
    /// would not keep, changes nothing.
    void setElevation(double elevation);
    double thickness() const;
    Tarn::ErrorStatus setThickness(double thickness);
    /// Only with a thickness above 0, and when the entity casts shadows at all.
    bool castShadows() const override;
    bool receiveShadows() const override;
    KoGeVector3d normal() const;
    /// Stored as a unit vector; eInvalidInput, changing nothing, for the zero vector.
    Tarn::ErrorStatus setNormal(const KoGeVector3d& normal);

    /// Releases unused room and folds per-vertex widths that are all alike into a constant width.
    Tarn::ErrorStatus minimizeMemory();
    Tarn::ErrorStatus maximizeMemory();

    /// The chord of segment index, whatever its kind; eInvalidIndex past the last segment.
    Tarn::ErrorStatus getLineSegAt(unsigned int index, KoGeLineSeg2d& segment) const;
    Tarn::ErrorStatus getLineSegAt(unsigned int index, KoGeLineSeg3d& segment) const;
    /// The arc of segment index; eInvalidIndex past the last segment, eInvalidInput for a straight one.
    Tarn::ErrorStatus getArcSegAt(unsigned int index, KoGeCircArc2d& arc) const;
    Tarn::ErrorStatus getArcSegAt(unsigned int index, KoGeCircArc3d& arc) const;
    /// Appends every parameter at which the point lies on the polyline, each once; eDegenerateGeometry when empty.
    Tarn::ErrorStatus getParamsAtPoint(const KoGePoint3d& point, KoGeDoubleArray& params) const;

    /// Whether a point of the polyline's plane lies on segment index, and its parameter there (0 when not).
    virtual bool onSegAt(unsigned int index, const KoGePoint2d& point, double& param) const;

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;

    /// A new simple 2D polyline of the same curve, widths, thickness, normal and properties, which the caller owns.
    /// With transferIdentity this polyline hands its id and handle to the new one and answers eObjectToBeDeleted:
    /// the caller then deletes this polyline. A failed hand-over leaves no new polyline.
    Tarn::ErrorStatus convertTo(KoDb2dPolyline*& polyline2d, bool transferIdentity = true);
    /// Fills this polyline, which must be in no database (eAlreadyInDb), from a simple or curve-fit 2D polyline
    /// (eIllegalEntityType for another entity, eNotApplicable for a spline fit). With transferIdentity the 2D
    /// polyline hands its id and handle over and is deleted, and the pointer becomes null.
    Tarn::ErrorStatus convertFrom(KoDbEntity*& entity, bool transferIdentity = true);

    // Curve protocol

    bool isClosed() const override;
    /// The same as isClosed.
    bool isPeriodic() const override;
    Tarn::ErrorStatus getStartParam(double& param) const override;
    /// eDegenerateGeometry for an empty polyline, as for every query of points, parameters and distances.
    Tarn::ErrorStatus getEndParam(double& param) const override;
    Tarn::ErrorStatus getStartPoint(KoGePoint3d& point) const override;
    Tarn::ErrorStatus getEndPoint(KoGePoint3d& point) const override;
    /// eInvalidInput more than 1e-6 outside the parameter range.
    Tarn::ErrorStatus getPointAtParam(double param, KoGePoint3d& point) const override;
    /// eInvalidInput for a point off the polyline; where two segments meet the earlier one answers.
    Tarn::ErrorStatus getParamAtPoint(const KoGePoint3d& point, double& param) const override;
    Tarn::ErrorStatus getDistAtParam(double param, double& dist) const override;
    Tarn::ErrorStatus getParamAtDist(double dist, double& param) const override;
    Tarn::ErrorStatus getDistAtPoint(const KoGePoint3d& point, double& dist) const override;
    Tarn::ErrorStatus getPointAtDist(double dist, KoGePoint3d& point) const override;
    Tarn::ErrorStatus getFirstDeriv(const KoGePoint3d& point, KoGeVector3d& deriv) const override;
    Tarn::ErrorStatus getFirstDeriv(double param, KoGeVector3d& deriv) const override;
    Tarn::ErrorStatus getSecondDeriv(const KoGePoint3d& point, KoGeVector3d& deriv) const override;
    Tarn::ErrorStatus getSecondDeriv(double param, KoGeVector3d& deriv) const override;
    /// The result always lies on the polyline: extend has no effect.
    Tarn::ErrorStatus getClosestPointTo(const KoGePoint3d& givenPoint, const KoGeVector3d& direction,
                                        KoGePoint3d& pointOnCurve, bool extend = false) const override;
    Tarn::ErrorStatus getClosestPointTo(const KoGePoint3d& givenPoint, KoGePoint3d& pointOnCurve,
                                        bool extend = false) const override;
    /// The enclosed area, also of an open polyline (closed by a straight chord); 0 for an empty one. eOk.
    Tarn::ErrorStatus getArea(double& area) const override;

    /// Pieces between the points, taken in the order given along the polyline; a closed polyline's last and first
    /// pieces join through vertex 0. eInvalidInput for an empty list or a point off the polyline.
    Tarn::ErrorStatus getSplitCurves(const KoGePoint3dArray& points, KoDbVoidPtrArray& curveSegments) const override;
    Tarn::ErrorStatus getSplitCurves(const KoGeDoubleArray& params, KoDbVoidPtrArray& curveSegments) const override;
    /// Moves the first (param < 0) or last vertex of an open polyline outward by that multiple of its end segment.
    /// eInvalidInput for a closed polyline or an end segment that is neither straight nor an arc.
    Tarn::ErrorStatus extend(double param) override;
    /// Moves the first or last vertex to a point on the prolongation of its end segment; eInvalidInput for a
    /// point off it, or inside the segment.
    Tarn::ErrorStatus extend(bool extendStart, const KoGePoint3d& toPoint) override;

    /// The curves at that distance beside the polyline, trimmed where they cross and with the loops that come too
    /// near the polyline cut away; corners that open up are closed by prolonging their segments. A positive
    /// distance lies to the right, seen from the tip of the normal along the polyline. The failure of the
    /// geometry or of a conversion is answered with what was made so far; eOk for an offset that is truly empty.
    Tarn::ErrorStatus getOffsetCurves(double offsetDist, KoDbVoidPtrArray& offsetCurves) const override;

    /// Reverses the order of the vertices; the bulges change sign and follow their segments. Widths stay at
    /// their vertex indices.
    Tarn::ErrorStatus reverseCurve();

    // Entity protocol

    /// Planarity kPlanar, the plane through vertex 0 (the origin when empty) with the normal.
    Tarn::ErrorStatus getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const override;
    void getEcs(KoGeMatrix3d& ecs) const override;
    /// eInvalidExtents for an empty polyline.
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    /// Segment by segment; the open ends extend only for the first and last segment of an open polyline. The first
    /// failure of a segment is answered.
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                    std::int64_t thisMarker = 0, std::int64_t otherMarker = 0) const override;
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, const KoGePlane& projectionPlane,
                                    KoGePoint3dArray& points, std::int64_t thisMarker = 0,
                                    std::int64_t otherMarker = 0) const override;
    /// A line for each straight segment (a coincident one gives one of no length) and an arc for each bulged one,
    /// with the polyline's properties, thickness and normal; a polyline of one vertex gives a point. Widths are
    /// not kept. eOutOfMemory, keeping the pieces made, when one cannot be made.
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override;
    using KoDbEntity::getSubentPathsAtGsMarker;
    /// The segment that marker m names is segment m - 1: one edge path with index m, led by the inserts (the
    /// polyline's own id without them), whatever kind was asked for. eInvalidInput for a marker outside 1 to the
    /// number of segments.
    Tarn::ErrorStatus getSubentPathsAtGsMarker(KoDb::SubentType type, std::int64_t gsMarker,
                                               const KoGePoint3d& pickPoint, const KoGeMatrix3d& viewTransform,
                                               std::int32_t& pathCount, KoDbFullSubentPath*& paths,
                                               std::int32_t insertCount = 0,
                                               const KoDbObjectId* inserts = nullptr) const override;
    /// A new line or arc for the segment of an edge path, as explode makes it; null for any other path.
    KoDbEntity* subentPtr(const KoDbFullSubentPath& path) const override;
    /// Vertex by vertex: the vertex, its copy raised by the thickness when there is one, and for an arc segment
    /// the arc's midpoint (raised too with a thickness).
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    /// The same grips as grip data, each knowing its vertex, whether it is an arc's midpoint and whether it is
    /// the raised copy.
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    /// Moves the listed grips in the polyline's plane: an arc keeps passing through its unmoved points and the
    /// dragged ones. eInvalidInput for an empty list.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    /// The same for grips handed out as grip data; a grip moved alone keeps the offset.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    /// Status 1 lets go of the application data of the grips handed out.
    void gripStatus(std::int32_t status) override;
    /// Moves the listed stretch points; an arc keeps its height above its chord, and moving every vertex along the
    /// normal changes the elevation. eInvalidInput for an empty list.
    Tarn::ErrorStatus moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    /// The vertices, each followed by its copy raised by the thickness when there is one.
    Tarn::ErrorStatus getStretchPoints(KoGePoint3dArray& points) const override;
    /// Segment by segment (only the marked one for a marker from 1 to the segment count): end points, middles,
    /// arc centres, and through lines and arcs of their own the quadrant, perpendicular, tangent and nearest
    /// points; each raised by the thickness too. Other modes add nothing.
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;
    /// eCannotScaleNonUniformly, changing nothing, for a transform that is not a uniform scaling.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    /// A new polyline transformed as transformBy would; eExplodeBeforeTransform for a transform that is not a
    /// uniform scaling, eOutOfMemory when the copy cannot be made.
    Tarn::ErrorStatus getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const override;

    /// Closed or open, thickness, constant width, extrusion, area and length, then every vertex with its widths
    /// and the arc of its bulge.
    void list() const override;
    /// The curve's checks, then every vertex, bulge and width that is not a number (a bad width becomes 1, the
    /// others 0) and, in the first pass, the elevation; a fixing audit also lets go of stored values that are back
    /// at their defaults.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;

    // Filing

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// Replays a step of the vertex editing through the operation that undoes it (which records the step back);
    /// an unknown step is skipped. Steps of other classes go to the entity.
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;

    double drawnThickness() const override;
    /// For a lightweight save the polyline is handed whole to the graphics side, for a proxy it draws as always;
    /// a flat save draws nothing.
    void saveAs(KoGiWorldDraw* draw, KoDb::SaveType saveType) override;

protected:
    explicit KoDbPolyline(KoDbImpPolyline* imp);
    bool subWorldDraw(KoGiWorldDraw* draw) override;
    void subViewportDraw(KoGiViewportDraw* draw) override;

private:
    KoDbImpPolyline* plineImp() const;
    /// Takes back an added vertex in an undo, also the only one.
    Tarn::ErrorStatus removeAddedVertex(unsigned int index);
    /// Removes an existing vertex, recording the step that adds it again.
    Tarn::ErrorStatus removeRecordedVertex(unsigned int index);
};
