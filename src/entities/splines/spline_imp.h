#pragma once

#include <kodb/entities/splines/spline.h>

#include "entities/splines/modeler_curve_imp.h"

class KoDbZsfFiler;
class KoDbZtxFiler;
class KoGeNurbCurve3d;

/// The spline keeps no coordinates of its own: its geometry is the held curve of the modeler-curve base, with its
/// fit data inside it. The flags word caches what the spline asks often.
class KoDbImpSpline : public KoDbImpModelerCurve
{
public:
    /// Bits of the flags word.
    enum Flags : std::uint32_t {
        kPlanar = 0x01,
        kLinear = 0x02,
        kFitThrough = 0x04,
        kFitNear = 0x08,
        kRational = 0x10,
        kClosed = 0x20,
        kPeriodic = 0x40,
    };

    explicit KoDbImpSpline(KoDbEntity* owner);
    ~KoDbImpSpline() override;

    /// The held curve of the geometry library; null in modeler mode or when null.
    const KoGeNurbCurve3d* nurbs() const;
    KoGeNurbCurve3d* nurbs();
    /// The held curve, after giving a null spline its default curve.
    const ENTITY* reachCurve() const override;

    /// Holds the curve (null leaves the spline null) and recomputes the flags word from it. The curve goes with the
    /// spline: when reading its data runs short, answered or thrown, it is deleted and the spline keeps its own curve
    /// and flags word (eOutOfMemory).
    Tarn::ErrorStatus holdCurve(ENTITY* curve);
    Tarn::ErrorStatus recomputeFlags();
    std::uint32_t splineType() const { return mFlags; }
    void setSplineType(std::uint32_t flags) { mFlags = flags; }
    bool fitGripsOnly() const { return mFitGripsOnly != 0; }
    bool controlGripsOnly() const { return mControlGripsOnly != 0; }

    int order() const;
    int numControlPoints() const;
    /// The control points of the held curve in either form.
    KoGePoint3dArray controlPoints() const;
    int numFitPoints() const;
    bool hasFitData() const;
    Tarn::ErrorStatus getNurbsData(int& degree, bool& rational, bool& closed, bool& periodic, KoGePoint3dArray& points,
                                   KoGeDoubleArray& knots, KoGeDoubleArray& weights) const;
    Tarn::ErrorStatus getFitData(KoGePoint3dArray& points, int& degree, double& tolerance, bool& tangentsExist,
                                 KoGeVector3d& startTangent, KoGeVector3d& endTangent) const;
    Tarn::ErrorStatus setNurbsData(int degree, bool rational, bool closed, bool periodic,
                                   const KoGePoint3dArray& points, const KoGeDoubleArray& knots,
                                   const KoGeDoubleArray& weights, double controlPointTolerance, double knotTolerance);
    Tarn::ErrorStatus setFitData(const KoGePoint3dArray& points, int degree, double tolerance,
                                 const KoGeVector3d& startTangent, const KoGeVector3d& endTangent);
    Tarn::ErrorStatus setFromEllipse(const KoGePoint3d& center, const KoGeVector3d& normal,
                                     const KoGeVector3d& majorAxis, double ratio, double startParam, double endParam);
    /// Holds a copy of the curve with its fit data; the spline works with the geometry library from then on. A
    /// shortage while the copy is read for the flags leaves the spline as it was (eOutOfMemory).
    Tarn::ErrorStatus setFromNurbCurve(const KoGeNurbCurve3d& curve);
    Tarn::ErrorStatus reverseCurve();
    Tarn::ErrorStatus makePeriodic();
    Tarn::ErrorStatus undoPeriodic();
    /// −1 below the present order, 1 otherwise; 0 when the modeler lacks the entry.
    int elevateOrder(int newOrder);
    /// Joins the other spline at whichever ends meet; eGeneralModelingFailure when none do.
    Tarn::ErrorStatus concatenateWith(const KoDbImpSpline& other);
    /// The refit after a change of fit tolerance or tangents: eOutOfMemory when the fit data cannot be had whole,
    /// eGeneralModelingFailure when no curve can be fitted.
    Tarn::ErrorStatus refit();
    /// Recomputes fit points through which the curve passes from the control points; eOutOfMemory, the fit data
    /// as they were, when the new points or the old tolerance cannot be had whole.
    Tarn::ErrorStatus updateExactFitData();

    // The primitives of the modeler-curve base.
    bool isClosed() const override;
    bool isPeriodic() const override;
    bool isPlanar() const override;
    bool isLinear(KoGePoint3d& point, KoGeVector3d& direction) const;
    KoDb::Planarity planarity(KoGePoint3d& origin, KoGeVector3d& normal) const override;
    double startParam() const override;
    double endParam() const override;
    KoDbCurve* projectOnto(const KoGePlane& plane, const KoGeVector3d* direction) const override;
    Tarn::ErrorStatus breakAtParams(double from, double to, KoDbEntity*& secondPiece) override;
    KoDbSpline* toSpline() const override;

    /// Lengthens the curve to a parameter beyond an end, or at the end asked for to the foot of a point on the curve
    /// run on beyond its ends.
    Tarn::ErrorStatus extendToParam(double param);
    Tarn::ErrorStatus extendToPoint(bool atStart, const KoGePoint3d& point);

    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);
    void listSpline() const;

    // Grips.
    void getNumberOfFitAndControlGripPointsImp(int& fitCount, int& controlCount, bool fitOnly, bool controlOnly,
                                               bool useSwitches) const;
    /// The counts without the grip-mode switches.
    void getNumberOfFitAndControlGripPoints(int& fitCount, int& controlCount) const
    {
        getNumberOfFitAndControlGripPointsImp(fitCount, controlCount, false, false, false);
    }
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& modes,
                                    KoArray<std::int32_t>& ids) const;
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset);
    Tarn::ErrorStatus moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset);

private:
    /// holdCurve with a curve of the form that modeler names, which the spline takes on with it.
    Tarn::ErrorStatus holdCurveOfForm(ENTITY* curve, bool modeler);

    std::uint32_t mFlags = 0;
    std::uint8_t mFitGripsOnly = 0;
    std::uint8_t mControlGripsOnly = 0;
};

namespace kodb {

/// Whether the drawing of the entity shows control frames (its SPLFRAME).
bool showsSplineFrame(const KoDbEntity& entity);
/// The view direction of the working drawing's active viewport; the zero vector when there is none.
KoGeVector3d currentViewDirection();
/// The point tolerance of the document of the entity.
double documentPointTolerance(const KoDbEntity& entity);

} // namespace kodb
