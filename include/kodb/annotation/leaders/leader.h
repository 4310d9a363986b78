#pragma once

#include <kodb/entities/curves/curve.h>
#include <kodb/foundation/colors/color.h>

class KoDbDimStyleTableRecord;
class KoDbImpLeader;
class KoGePlane;

namespace kodb::platform {
struct Guid;
}

/// The classic leader: a chain of vertices in one plane, drawn as straight segments or as one spline, with an
/// arrowhead at the first vertex and, when it points at an MText or a tolerance frame, a short hook line at the
/// last. Its looks come from dimension variables: a dimension style and the leader's own overrides.
///
/// Its vertices live per annotation scale in KoDbLeaderObjectContextData; every vertex operation works on the
/// current scale's data, made on demand (also for a leader in no drawing). Vertex i has parameter i; a point on
/// segment i has i plus the fraction of that segment. The curve operations give eDegenerateGeometry with fewer than
/// two vertices.
///
/// An attached annotation (an MText, a tolerance frame or a block reference) lists the leader among its persistent
/// reactors; its changes queue the leader with the host, which runs the update later through the command handler
/// (action 1). evaluateLeader updates it at once.
class KODB_API KoDbLeader : public KoDbCurve
{
    KORX_DECLARE_MEMBERS(KoDbLeader);

public:
    /// What the leader points at.
    enum AnnoType : std::int32_t { kMText = 0, kFcf = 1, kBlockRef = 2, kNoAnno = 3 };

    KoDbLeader();
    ~KoDbLeader() override;

    /// Moves the leader with the plane, as transformBy does, then keeps the plane.
    Tarn::ErrorStatus setPlane(const KoGePlane& plane);
    KoGeVector3d normal() const;
    int numVertices() const;
    /// Appends the point projected onto the leader's plane; false when it equals the last vertex. An attached
    /// annotation is detached.
    bool appendVertex(const KoGePoint3d& point);
    /// Removes the last vertex; an attached annotation is detached.
    void removeLastVertex();
    /// The origin when there is none.
    KoGePoint3d firstVertex() const;
    KoGePoint3d lastVertex() const;
    /// The origin for an index outside the list.
    KoGePoint3d vertexAt(int index) const;
    /// Sets the vertex to the point projected onto the plane. False, changing nothing, for an index outside the
    /// list or a point that equals a neighbour.
    bool setVertexAt(int index, const KoGePoint3d& point);

    /// Whether an arrowhead is drawn: it is on, its size is not 0, and the first segment is at least twice its size.
    bool hasArrowHead() const;
    void enableArrowHead();
    void disableArrowHead();
    /// Only straight leaders of an MText or a frame, whose last segment runs 15 degrees or more off the
    /// annotation's direction, have one.
    bool hasHookLine() const;
    void setToSplineLeader();
    void setToStraightLeader();
    bool isSplined() const;

    KoDbObjectId dimensionStyle() const;
    Tarn::ErrorStatus setDimensionStyle(KoDbObjectId style);

    /// eInvalidInput without vertices to attach (fewer than two), for a null id or while attached to another
    /// object; eNotInDatabase outside a drawing; eNotApplicable for an entity that cannot carry a leader.
    Tarn::ErrorStatus attachAnnotation(KoDbObjectId annotation);
    /// eNotApplicable when nothing is attached.
    Tarn::ErrorStatus detachAnnotation();
    KoDbObjectId annotationObjId() const;
    /// Moves the last vertex to the annotation at every scale. eNotApplicable without annotation, eInvalidInput when
    /// the annotation no longer lists the leader (it is then detached).
    Tarn::ErrorStatus evaluateLeader();
    /// The user offset of the last vertex at the current scale.
    KoGeVector3d annotationOffset() const;
    Tarn::ErrorStatus setAnnotationOffset(const KoGeVector3d& offset);
    AnnoType annoType() const;
    double annoHeight() const;
    double annoWidth() const;

    // Dimension variables: the leader's override, else its style's value.

    double dimasz() const;
    KoCmColor dimclrd() const;
    double dimgap() const;
    KoDb::LineWeight dimlwd() const;
    KoDbObjectId dimldrblk() const;
    bool dimsah() const;
    double dimscale() const;
    std::int32_t dimtad() const;
    KoDbObjectId dimtxsty() const;
    double dimtxt() const;
    Tarn::ErrorStatus setDimasz(double value);
    Tarn::ErrorStatus setDimclrd(const KoCmColor& value);
    Tarn::ErrorStatus setDimgap(double value);
    /// By the arrow's name ("" or null: the built-in arrowhead).
    Tarn::ErrorStatus setDimldrblk(const char16_t* name);
    Tarn::ErrorStatus setDimldrblk(KoDbObjectId block);
    Tarn::ErrorStatus setDimlwd(KoDb::LineWeight value);
    Tarn::ErrorStatus setDimsah(bool value);
    /// eInvalidInput for an annotative leader given any value but 0.
    Tarn::ErrorStatus setDimscale(double value);
    Tarn::ErrorStatus setDimtad(std::int32_t value);
    Tarn::ErrorStatus setDimtxsty(KoDbObjectId style);
    Tarn::ErrorStatus setDimtxt(double value);
    /// Takes the current style and variables of the drawing (else of the working drawing).
    void setDimVars();
    /// Fills the record with the effective variables: the style's under the leader's overrides.
    Tarn::ErrorStatus getDimstyleData(KoDbDimStyleTableRecord*& record) const;
    /// Makes the leader's overrides what the record differs in from its style.
    Tarn::ErrorStatus setDimstyleData(KoDbDimStyleTableRecord* record);
    Tarn::ErrorStatus setDimstyleData(KoDbObjectId style);

    // Curve protocol

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    Tarn::ErrorStatus getStartParam(double& param) const override;
    Tarn::ErrorStatus getEndParam(double& param) const override;
    Tarn::ErrorStatus getStartPoint(KoGePoint3d& point) const override;
    Tarn::ErrorStatus getEndPoint(KoGePoint3d& point) const override;
    Tarn::ErrorStatus getPointAtParam(double param, KoGePoint3d& point) const override;
    Tarn::ErrorStatus getParamAtPoint(const KoGePoint3d& point, double& param) const override;
    Tarn::ErrorStatus getDistAtParam(double param, double& dist) const override;
    Tarn::ErrorStatus getParamAtDist(double dist, double& param) const override;
    Tarn::ErrorStatus getDistAtPoint(const KoGePoint3d& point, double& dist) const override;
    Tarn::ErrorStatus getPointAtDist(double dist, KoGePoint3d& point) const override;
    /// eInvalidInput, for a point off the leader or a parameter outside 0 to the end parameter.
    Tarn::ErrorStatus getFirstDeriv(const KoGePoint3d& point, KoGeVector3d& deriv) const override;
    Tarn::ErrorStatus getFirstDeriv(double param, KoGeVector3d& deriv) const override;
    Tarn::ErrorStatus getClosestPointTo(const KoGePoint3d& givenPoint, const KoGeVector3d& direction,
                                        KoGePoint3d& pointOnCurve, bool extend = false) const override;
    Tarn::ErrorStatus getClosestPointTo(const KoGePoint3d& givenPoint, KoGePoint3d& pointOnCurve,
                                        bool extend = false) const override;
    /// eNotApplicable for a straight leader; a new spline through the drawn vertices otherwise.
    Tarn::ErrorStatus getSpline(KoDbSpline*& spline) const override;

    // Entity protocol

    Tarn::ErrorStatus getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const override;
    /// Every scale's data, then the plane.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    /// eExplodeBeforeTransform for a matrix that is not uniformly scaled and orthogonal.
    Tarn::ErrorStatus getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const override;
    /// The vertices of the current scale, without arrowhead and hook line.
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    /// A solid or a block reference for the arrowhead, the spline or a lightweight polyline for the path, a second
    /// polyline for the frame or underline of an MText. The annotation no longer lists the leader afterwards.
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override;
    /// Grip i is vertex i of the current scale.
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    /// eInvalidInput, moving nothing, when an index names no vertex.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    /// The grips of every annotation scale of an annotative object in a layout, of its current one in model space;
    /// eNotImplementedYet for one that is not annotative.
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    /// Only the grips of the current scale move.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    /// 1: the grips' records go.
    void gripStatus(std::int32_t status) override;
    Tarn::ErrorStatus getStretchPoints(KoGePoint3dArray& points) const override;
    Tarn::ErrorStatus moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    /// End and mid points, perpendicular and nearest of the segment that the marker names: 4 + i for segment i of
    /// the path, then the segments of the frame or underline.
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                    std::int64_t thisMarker = 0, std::int64_t otherMarker = 0) const override;
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, const KoGePlane& projectionPlane,
                                    KoGePoint3dArray& points, std::int64_t thisMarker = 0,
                                    std::int64_t otherMarker = 0) const override;

    /// An annotative leader in a drawing, while the host highlights, shows every scale until it is unhighlighted.
    Tarn::ErrorStatus highlight(const KoDbFullSubentPath& path = KoDbFullSubentPath(),
                                bool highlightAll = false) const override;
    Tarn::ErrorStatus unhighlight(const KoDbFullSubentPath& path = KoDbFullSubentPath(),
                                  bool highlightAll = false) const override;
    void list() const override;
    /// Reports an annotation id that does not name an object of the annotation's kind ("Bad mtext id", "Bad fcf
    /// id", "Bad blkref id") or that a leader without annotation keeps ("Not null"); fixing detaches the leader.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;

    // Filing

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// Without group 10 the leader keeps no vertex and the read fails with eInvalidInput.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// Before version 22 the leader's arrow becomes its override of the style's first arrow.
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;

    // Notifications of the annotation

    void modified(const KoDbObject* object) override;
    void erased(const KoDbObject* object, bool erasing = true) override;
    void goodbye(const KoDbObject* object) override;
    void copied(const KoDbObject* object, const KoDbObject* copy) override;

    KoDbImpLeader* leaderImp() const;

protected:
    bool subWorldDraw(KoGiWorldDraw* draw) override;
    void subViewportDraw(KoGiViewportDraw* draw) override;
    /// A changed object hands its scales' data to its extension dictionary and, when not annotative, keeps the scale
    /// that DIMSCALE 0 stands for now.
    Tarn::ErrorStatus subClose() override;
};

/// Runs a queued leader's deferred work: action 1 updates it (or detaches it from an erased annotation), actions 2
/// and 3 drop a pending detach. The leader must be open for write.
KODB_API void KoDbEdCommandHandler(std::int32_t action, KoDbLeader* leader);
