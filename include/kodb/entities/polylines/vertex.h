#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/geometry/linear/point3d.h>

#include <cstdint>

class KoDbImpPointVertex;
class KoDbImpVertex;
class KoDbImp2dVertex;

namespace KoDb {

/// What a vertex of a 2D polyline stands for, derived from its flags.
enum Vertex2dType : std::int32_t {
    k2dVertex = 0,
    /// A corner of the frame that a spline fit runs through; not on the drawn path.
    k2dSplineCtlVertex = 1,
    /// A vertex that a spline fit made.
    k2dSplineFitVertex = 2,
    /// A vertex that a curve fit made.
    k2dCurveFitVertex = 3,
};

/// What a vertex of a 3D polyline or a polygon mesh stands for, derived from its flags.
enum Vertex3dType : std::int32_t {
    k3dSimpleVertex = 0,
    /// A point of the frame that a fit runs through.
    k3dControlVertex = 1,
    /// A vertex that a fit made.
    k3dFitVertex = 2,
};

} // namespace KoDb

/// The base of every vertex of the old-style polylines and meshes. A vertex belongs to the list of one polyline or
/// mesh: it joins a database with it and has it as its owner there.
class KODB_API KoDbVertex : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbVertex);

public:
    KoDbVertex();
    ~KoDbVertex() override;

    /// Layer, linetype, material and colour must be those of the owner: each difference is an error, and a
    /// fixing audit gives the vertex the owner's value.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// A changed vertex tells its owner, erased or not, unless the owner is notifying already.
    void xmitPropagateModify() const override;

    KoDbImpVertex* vertexImp() const;

protected:
    explicit KoDbVertex(KoDbImpVertex* imp);
};

/// A vertex of a 2D polyline: a position in the polyline's plane (its z is kept but the polyline draws at its own
/// elevation), the widths and bulge of the segment that starts here, and a curve-fit tangent that counts only
/// while the tangent flag is set. Widths are never negative; the end width follows the start width until it is set
/// apart from it.
class KODB_API KoDb2dVertex : public KoDbVertex
{
    KORX_DECLARE_MEMBERS(KoDb2dVertex);

public:
    KoDb2dVertex();
    KoDb2dVertex(const KoGePoint3d& position, double bulge = 0.0, double startWidth = 0.0, double endWidth = 0.0,
                 double tangent = 0.0);
    ~KoDb2dVertex() override;

    KoDb::Vertex2dType vertexType() const;

    KoGePoint3d position() const;
    Tarn::ErrorStatus setPosition(const KoGePoint3d& position);
    double startWidth() const;
    /// eInvalidInput, changing nothing, for a negative width. The end width keeps its value.
    Tarn::ErrorStatus setStartWidth(double width);
    double endWidth() const;
    /// eInvalidInput, changing nothing, for a negative width.
    Tarn::ErrorStatus setEndWidth(double width);
    double bulge() const;
    Tarn::ErrorStatus setBulge(double bulge);
    /// Whether the tangent counts; setting a tangent does not set it.
    bool isTangentUsed() const;
    Tarn::ErrorStatus useTangent();
    Tarn::ErrorStatus ignoreTangent();
    /// In radians.
    double tangent() const;
    Tarn::ErrorStatus setTangent(double tangent);

    /// The polyline's: eOk without one, leaving the matrix as it was.
    void getEcs(KoGeMatrix3d& ecs) const override;
    double drawnThickness() const override;
    /// Moves the vertex within its polyline's plane. eOwnerNotSet for a vertex without a polyline,
    /// eCannotScaleNonUniformly for a transform that is not a uniform scaling.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    /// The vertex acts as a point at its place in the world; eOwnerNotSet without a polyline.
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                    std::int64_t thisMarker = 0, std::int64_t otherMarker = 0) const override;
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, const KoGePlane& projectionPlane,
                                    KoGePoint3dArray& points, std::int64_t thisMarker = 0,
                                    std::int64_t otherMarker = 0) const override;
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    void list() const override;
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// The old entity record: position, widths, bulge, tangent and flags; read back, only the kinds of vertex
    /// and the tangent switch of the flags stay.
    Tarn::ErrorStatus fillLegacyRecord(erstruc& record) const override;
    Tarn::ErrorStatus setFromLegacyRecord(const erstruc& record) override;

    KoDbImp2dVertex* vertex2dImp() const;

protected:
    explicit KoDb2dVertex(KoDbImp2dVertex* imp);
};

/// A vertex of a 3D polyline: a point in the world. Its type is set by the spline fit of its polyline.
class KODB_API KoDb3dPolylineVertex : public KoDbVertex
{
    KORX_DECLARE_MEMBERS(KoDb3dPolylineVertex);

public:
    KoDb3dPolylineVertex();
    explicit KoDb3dPolylineVertex(const KoGePoint3d& position);
    ~KoDb3dPolylineVertex() override;

    KoDb::Vertex3dType vertexType() const;
#include <kodb/entities/polylines/point_vertex_members.inc>

protected:
    explicit KoDb3dPolylineVertex(KoDbImpPointVertex* imp);
};
