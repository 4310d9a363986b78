#pragma once

#include <kodb/database/entities/entity_types.h>
#include <kodb/entities/curves/curve.h>

#include "entities/modeler_base/modeler_geometry_imp.h"

class CurveIntxnPtList;
class KoDbSpline;
class KoGePlane;

/// The curve protocol of the curves whose geometry is one held free-form curve, written once in terms of a few
/// primitives that each class supplies: its parameter range, closedness, periodicity, planarity, projection,
/// the removal of a parameter range and the conversion to a spline. The held curve is a curve of the geometry
/// library or, in modeler mode, an entity of the solid modeler; every question goes to the curve functions of
/// both forms.
class KoDbImpModelerCurve : public KoDbImpModelerGeometry
{
public:
    explicit KoDbImpModelerCurve(KoDbEntity* owner);
    ~KoDbImpModelerCurve() override;

    // What each class supplies.
    virtual bool isClosed() const = 0;
    virtual bool isPeriodic() const = 0;
    virtual bool isPlanar() const = 0;
    virtual KoDb::Planarity planarity(KoGePoint3d& origin, KoGeVector3d& normal) const = 0;
    virtual double startParam() const = 0;
    virtual double endParam() const = 0;
    /// The curve projected onto the plane (orthogonally without a direction) as a new entity; null on failure.
    virtual KoDbCurve* projectOnto(const KoGePlane& plane, const KoGeVector3d* direction) const = 0;
    /// Removes the part between the parameters (−1e10 from the start, 1e10 to the end); a second piece that is
    /// left over goes to the caller.
    virtual Tarn::ErrorStatus breakAtParams(double from, double to, KoDbEntity*& secondPiece) = 0;
    /// A new spline of the same curve; null on failure.
    virtual KoDbSpline* toSpline() const = 0;
    /// The held curve, made first when a class gives a null entity a default one.
    virtual const ENTITY* reachCurve() const { return entity(); }

    bool modeler() const { return modelerEnabled(); }

    Tarn::ErrorStatus getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const;
    Tarn::ErrorStatus getStartParam(double& param) const;
    Tarn::ErrorStatus getEndParam(double& param) const;
    virtual KoGePoint3d startPoint() const;
    KoGePoint3d endPoint() const;
    Tarn::ErrorStatus getStartPoint(KoGePoint3d& point) const;
    Tarn::ErrorStatus getEndPoint(KoGePoint3d& point) const;
    Tarn::ErrorStatus getPointAtParam(double param, KoGePoint3d& point) const;
    Tarn::ErrorStatus getParamAtPoint(const KoGePoint3d& point, double& param) const;
    Tarn::ErrorStatus getDistAtParam(double param, double& dist) const;
    Tarn::ErrorStatus getParamAtDist(double dist, double& param) const;
    Tarn::ErrorStatus getFirstDeriv(double param, KoGeVector3d& deriv) const;
    Tarn::ErrorStatus getSecondDeriv(double param, KoGeVector3d& deriv) const;
    /// The closest point; with a direction, the point of the curve seen along it.
    Tarn::ErrorStatus closestPointAlong(const KoGePoint3d& given, const KoGeVector3d* direction,
                                        KoGePoint3d& result) const;
    Tarn::ErrorStatus getProjectedCurve(const KoGePlane& plane, const KoGeVector3d* direction,
                                        KoDbCurve*& projected) const;
    Tarn::ErrorStatus getSpline(KoDbSpline*& spline) const;
    Tarn::ErrorStatus getSplitCurves(const KoGeDoubleArray& params, KoDbVoidPtrArray& pieces) const;
    Tarn::ErrorStatus getSplitCurves(const KoGePoint3dArray& points, KoDbVoidPtrArray& pieces) const;
    /// eNonPlanarEntity for a curve out of plane, eGeneralModelingFailure when the area cannot be had.
    Tarn::ErrorStatus getArea(double& area) const;
    double curveLength() const;
    Tarn::ErrorStatus getBounds(KoGePoint3d& low, KoGePoint3d& high) const;

    Tarn::ErrorStatus evalPoint(double param, KoGePoint3d& point) const;
    Tarn::ErrorStatus evalStartPoint(KoGePoint3d& point) const { return evalPoint(startParam(), point); }
    Tarn::ErrorStatus evalEndPoint(KoGePoint3d& point) const { return evalPoint(endParam(), point); }
    bool isPlanarCurve() const { return isPlanar(); }
    /// The point and tangent at a length from the end nearer to the given point, measured into the curve.
    Tarn::ErrorStatus pointAtDistFromNearerEnd(const KoGePoint3d& given, double length, KoGePoint3d& point,
                                               KoGeVector3d& tangent) const;
    Tarn::ErrorStatus evalCurve(double param, KoGePoint3d& point, KoGeVector3d* first, KoGeVector3d* second) const;
    void closestPointAndParam(const KoGePoint3d& given, KoGePoint3d& result, double& param) const;
    Tarn::ErrorStatus paramAtLength(double from, double length, double& param) const;
    double lengthBetweenParams(double p1, double p2) const;
    Tarn::ErrorStatus perpendicularPoint(const KoGePoint3d& from, KoGePoint3d& result, double& param,
                                         bool useGuess) const;
    Tarn::ErrorStatus tangentPoint(const KoGePoint3d& from, KoGePoint3d& result, double& param, bool useGuess) const;

    /// The intersections with another entity; the roles of the two are those of KoDbEntity::intersectWith.
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, const KoGePlane* projection,
                                    KoGePoint3dArray& points, std::int64_t thisMarker, std::int64_t otherMarker) const;
    /// The intersections with the segment between two points (with extendLine the line through them, cut to this
    /// curve's box) into the list; count is what was found. With a normal, the curve must lie in a plane square to
    /// it (eGeneralModelingFailure otherwise). extendThis is not used here; a curve that extends (the ellipse)
    /// reads it.
    virtual Tarn::ErrorStatus intersectWithLine(const KoGePoint3d& first, const KoGePoint3d& second,
                                                CurveIntxnPtList& list, std::int32_t& count, bool extendThis,
                                                bool extendLine, const KoGeVector3d* normal) const;
    /// The intersections with a circular arc (the whole circle when asked); an arc of no reference direction
    /// stands for its center. extendThis is read as for the line.
    virtual Tarn::ErrorStatus intersectWithArc(double radius, const KoGePoint3d& center, const KoGeVector3d& normal,
                                               const KoGeVector3d& reference, double startAngle, double endAngle,
                                               CurveIntxnPtList& list, std::int32_t& count, bool extendThis,
                                               bool fullCircle) const;
    /// The intersections with another modeler curve; the first parameter of each entry is this curve's. A curve of
    /// the other form is brought into this one's for the time of the call.
    virtual Tarn::ErrorStatus intersectWithCurve(const KoDbImpModelerCurve* other, CurveIntxnPtList& list,
                                                 std::int32_t& count, bool extendThis, bool extendOther) const;
    /// The intersections of a curve held by the modeler with an entity of another kind, without projection.
    Tarn::ErrorStatus intersectInModeler(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points) const;
    /// The intersections seen along the projection plane, when this curve or the other is the modeler's: in this
    /// curve's own plane unless the plane's normal sees it edge-on or it lies in none, else in the projection
    /// plane; the points lie on this curve. eGeneralModelingFailure when a projection or a conversion fails.
    Tarn::ErrorStatus intersectAlongPlane(const KoDbEntity* other, KoDb::Intersect type, const KoGePlane& projection,
                                          KoGePoint3dArray& points, std::int64_t thisMarker,
                                          std::int64_t otherMarker) const;
    /// An entity of a kind this folder does not know answers with the roles exchanged; its points are brought
    /// onto this curve along the plane's normal.
    Tarn::ErrorStatus intersectByOther(const KoDbEntity* other, KoDb::Intersect type, const KoGePlane& projection,
                                       KoGePoint3dArray& points, std::int64_t thisMarker,
                                       std::int64_t otherMarker) const;
    /// The point of this curve that its image on a plane, seen along the sight, shows at the point seen with the
    /// image's parameter: the point at that parameter when it projects onto the point seen, else the first of this
    /// curve's points on the line of sight through it; the point seen when there is none.
    KoGePoint3d pointSeenAt(const KoGePoint3d& seen, double param, const KoGeVector3d& sight,
                            const KoGePlane& image) const;
    Tarn::ErrorStatus getOsnapPoints(std::int32_t mode, const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                     const KoGeMatrix3d& viewTransform, KoGePoint3dArray& snapPoints) const;
    /// A curve that the modeler holds is drawn by the modeler, as modeler geometry (world or viewport draw). A curve
    /// of the geometry library draws its samples and, for a spline of a drawing that shows it, the control frame.
    /// Answers as a world draw does.
    bool drawCurve(KoGiWorldDraw* worldDraw, KoGiViewportDraw* viewportDraw);
    /// The listing rows of every modeler curve: the area of a closed planar one and the length.
    void listCommon() const;
    /// The colour index and the material: for a curve that the modeler holds, those of its body; otherwise the
    /// plain entity's.
    Tarn::ErrorStatus setCurveColorIndex(std::uint16_t index, bool doSubents);
    Tarn::ErrorStatus setCurveMaterial(KoDbObjectId material, bool doSubents);
    /// The entity of a sub-entity of a curve that the modeler holds; null for a curve of the geometry library.
    KoDbEntity* curveSubentPtr(const KoDbFullSubentPath& path) const;
};

namespace kodb {

/// The modeler curve of an ellipse or a spline; null for another entity.
const KoDbImpModelerCurve* freeFormCurveOf(const KoDbEntity* entity);

/// The measures that the listing of a free-form curve starts with after the entity's own rows: the area when asked
/// and known, and the length (the circumference of a closed curve); both are kept in the document.
void listCurveMeasures(const KoDbCurve& curve, bool withArea, bool closed, double length);

} // namespace kodb
