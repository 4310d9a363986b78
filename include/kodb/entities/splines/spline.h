#pragma once

#include <kodb/entities/curves/curve.h>

class KoDbImpSpline;
class KoGeNurbCurve3d;

namespace kodb::platform {
struct Guid;
}

/// A non-uniform rational B-spline curve in 3D, given by its control-point data (degree, knots, control points,
/// optional weights) or, besides them, by fit data: the points it passes through (fit tolerance 0) or near, and
/// optional end tangents, from which the control points are computed.
///
/// The parameter is the curve's own knot parameter, from the first to the last knot. A new spline holds no curve
/// (isNull); the first query that reaches the curve of a null spline gives it the default curve, a fit spline from
/// (0, 0, 0) to (1, 0, 0). Operations that find no curve answer eDegenerateGeometry; builders whose data are
/// refused keep the old curve and answer eGeneralModelingFailure.
///
/// What it adds to the promises of the curve protocol and the entity:
/// - `getParamAtPoint`: eGeneralModelingFailure for a point farther than about 1e-6 from the curve.
/// - `getClosestPointTo`: extend is not used; with a direction, the point of the curve seen along it.
/// - `getProjectedCurve`: A spline without fit data; eGeneralModelingFailure when the direction lies in the plane.
/// - `getSplitCurves`: Splines between consecutive values; a closed periodic spline needs two values at least.
/// - `extend`: The curve runs on along itself to a parameter beyond its range, or to the foot of a point on the curve
/// run on beyond its ends (extendStart picks the end; a foot on the curve or beyond the other end gives
/// eGeneralModelingFailure). Memory that runs short answers eOutOfMemory with the spline as it was.
/// - `reverseCurve`: A fit spline is fitted again through its fit points in reverse order, its end tangents swapped
/// and turned; any other reverses its control points, weights and knot intervals. Memory that runs short answers
/// eOutOfMemory with the spline as it was.
/// - `getArea`: eNonPlanarEntity for a spline out of plane; else the area that the curve bounds with its chord.
/// - `getOffsetCurvesGivenPlaneNormal`: A positive distance offsets to the right of the direction of travel, seen
/// from the side the normal points to. A piece that cannot be made, for want of memory too (answered or thrown),
/// ends the offset with its failure: the pieces handed out before it stay in the list, the caller's to delete.
/// - `transformBy`: Any affine transform; the fit data are transformed with the control points.
/// - `getGripPoints`: The fit points (mode node), then the control points (the ends of an open spline mode end,
/// ids 1 and 2) when the spline has no fit data or the drawing shows the control frame.
/// - `moveGripPointsAt`: A fit grip refits; a control grip moves its point (the ends are fixed for a fit spline).
/// - `getOsnapPoints`: End, middle, nearest, perpendicular and tangent; other modes add nothing.
class KODB_API KoDbSpline : public KoDbCurve
{
    KORX_DECLARE_MEMBERS(KoDbSpline);

public:
    /// A null spline.
    KoDbSpline();
    /// A spline of control-point data; refused data leave it null.
    KoDbSpline(int degree, bool rational, bool closed, bool periodic, const KoGePoint3dArray& controlPoints,
               const KoGeDoubleArray& knots, const KoGeDoubleArray& weights, double controlPointTolerance = 0.0,
               double knotTolerance = 0.0);
    /// A spline through or near fit points with end tangents (a zero tangent is not given).
    KoDbSpline(const KoGePoint3dArray& fitPoints, const KoGeVector3d& startTangent, const KoGeVector3d& endTangent,
               int degree = 3, double fitTolerance = 0.0);
    KoDbSpline(const KoGePoint3dArray& fitPoints, int degree = 3, double fitTolerance = 0.0);
    /// The exact rational spline of an elliptical arc between two parameters.
    KoDbSpline(const KoGePoint3d& center, const KoGeVector3d& unitNormal, const KoGeVector3d& majorAxis,
               double radiusRatio, double startParam, double endParam);
    ~KoDbSpline() override;

    bool isNull() const;
    int degree() const;
    /// Whether the spline has weights.
    bool isRational() const;
    /// Whether the control points lie in a plane (also when there are fewer than three).
    bool isPlanar() const;

    int numControlPoints() const;
    /// eGeneralModelingFailure for an index outside the control points.
    Tarn::ErrorStatus getControlPointAt(int index, KoGePoint3d& point) const;
    int numFitPoints() const;
    /// eNotApplicable without fit data; eGeneralModelingFailure for an index outside the fit points.
    Tarn::ErrorStatus getFitPointAt(int index, KoGePoint3d& point) const;
    /// 0 without fit data.
    double fitTolerance() const;
    /// eGeneralModelingFailure without fit data.
    Tarn::ErrorStatus getFitTangents(KoGeVector3d& startTangent, KoGeVector3d& endTangent) const;
    bool hasFitData() const;
    /// eNotApplicable without fit data.
    Tarn::ErrorStatus getFitData(KoGePoint3dArray& fitPoints, int& degree, double& fitTolerance, bool& tangentsExist,
                                 KoGeVector3d& startTangent, KoGeVector3d& endTangent) const;
    /// Both tolerances are reported as 1e-10.
    Tarn::ErrorStatus getNurbsData(int& degree, bool& rational, bool& closed, bool& periodic,
                                   KoGePoint3dArray& controlPoints, KoGeDoubleArray& knots, KoGeDoubleArray& weights,
                                   double& controlPointTolerance, double& knotTolerance) const;
    /// −1 for an index outside the control points or a spline without weights.
    double weightAt(int index) const;

    /// Replaces the curve by the control-point data (the fit data go); tolerances not above 0 become 1e-10.
    Tarn::ErrorStatus setNurbsData(int degree, bool rational, bool closed, bool periodic,
                                   const KoGePoint3dArray& controlPoints, const KoGeDoubleArray& knots,
                                   const KoGeDoubleArray& weights, double controlPointTolerance = 0.0,
                                   double knotTolerance = 0.0);
    /// Refits through the points: eGeneralModelingFailure for fewer than two points, a degree below 1, or two equal
    /// points.
    Tarn::ErrorStatus setFitData(const KoGePoint3dArray& fitPoints, int degree, double fitTolerance,
                                 const KoGeVector3d& startTangent, const KoGeVector3d& endTangent);
    /// Moves one control point in place; eGeneralModelingFailure for an index outside them.
    Tarn::ErrorStatus setControlPointAt(int index, const KoGePoint3d& point);
    /// eNotApplicable without fit data; eInvalidInput for an index outside them. A periodic spline keeps its
    /// first and last fit points equal.
    Tarn::ErrorStatus setFitPointAt(int index, const KoGePoint3d& point);
    /// The index is clamped: a negative one inserts first, a large one appends.
    Tarn::ErrorStatus insertFitPointAt(int index, const KoGePoint3d& point);
    /// eGeneralModelingFailure below three fit points; eInvalidInput for an index outside them.
    Tarn::ErrorStatus removeFitPointAt(int index);
    /// eGeneralModelingFailure for a negative tolerance or without fit data.
    Tarn::ErrorStatus setFitTol(double tolerance);
    Tarn::ErrorStatus setFitTangents(const KoGeVector3d& startTangent, const KoGeVector3d& endTangent);
    /// eGeneralModelingFailure without fit data.
    Tarn::ErrorStatus purgeFitData();
    /// Fit points through which the curve passes are recomputed from the control points; fit data of a tolerance
    /// fit are dropped. eGeneralModelingFailure without fit data.
    Tarn::ErrorStatus updateFitData();
    /// A spline without weights first gets weight 1 everywhere. eGeneralModelingFailure, changing nothing, for a
    /// weight that is not finite or smaller in size than the point tolerance, of which no spline can be built.
    Tarn::ErrorStatus setWeightAt(int index, double weight);
    Tarn::ErrorStatus insertKnot(double param);
    /// eGeneralModelingFailure below the present degree.
    Tarn::ErrorStatus elevateDegree(int newDegree);
    virtual Tarn::ErrorStatus reverseCurve();
    /// Hands the curve to the polyline conversion of curves with its arguments (see kodbSplineToPolyline).
    Tarn::ErrorStatus toPolyline(KoDbCurve*& polyline, int precision = 10, int* precisionLimit = nullptr,
                                 std::uint32_t maxSegments = 0xFFFFFFFFu) const;

#include <kodb/entities/curves/curve_overrides.inc>

    bool isClosed() const override;
    bool isPeriodic() const override;
    Tarn::ErrorStatus getOffsetCurves(double offsetDist, KoDbVoidPtrArray& offsetCurves) const override;
    Tarn::ErrorStatus getOffsetCurvesGivenPlaneNormal(const KoGeVector3d& normal, double offsetDist,
                                                      KoDbVoidPtrArray& offsetCurves) const override;
    Tarn::ErrorStatus getSpline(KoDbSpline*& spline) const override;
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;
    /// A spline held by the modeler colours its body with it.
    Tarn::ErrorStatus setColor(const KoCmColor& color, bool doSubents = true) override;
    /// A spline held by the modeler takes the colour index or material for its body (a colour that the body carries
    /// goes); one of the geometry library as every entity does.
    Tarn::ErrorStatus setColorIndex(std::uint16_t colorIndex, bool doSubents = true) override;
    Tarn::ErrorStatus setMaterial(KoDbObjectId materialId, bool doSubents = true) override;
    /// The entities that stand for the pieces of the spline's curve, each with the spline's properties: a spline
    /// again, or the line, arc or ellipse that the curve is. eNotApplicable for a spline without a curve.
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override;
    /// The curve of the spline's one edge (index 1) as a new spline while the solid modeler holds it; null
    /// otherwise.
    KoDbEntity* subentPtr(const KoDbFullSubentPath& path) const override;

protected:
    /// For derived classes that make their own implementation.
    explicit KoDbSpline(KoDbImpSpline* imp);
    bool subWorldDraw(KoGiWorldDraw* draw) override;
    void subViewportDraw(KoGiViewportDraw* draw) override;

private:
    KoDbImpSpline* splineImp() const;
};
