#pragma once

#include <kodb/geometry/curves/curve3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/vector2d.h>

class KoGeMatrix2d;

/// A curve in the plane. It is held as the same curve in the XY plane of space, so that every query of
/// KoGeCurve3d answers here too, with its accuracy; points and vectors come back as their x and y.
class KODB_API KoGeCurve2d
{
public:
    virtual ~KoGeCurve2d();

    virtual KoGe::EntityId type() const = 0;
    virtual bool isKindOf(KoGe::EntityId kind) const;
    virtual KoGeCurve2d* copy() const = 0;
    /// The curve in the XY plane of space.
    const KoGeCurve3d& curve3d() const { return *mCurve; }

    void getInterval(KoGeInterval& range) const { mCurve->getInterval(range); }
    Tarn::ErrorStatus setInterval(const KoGeInterval& range) { return mCurve->setInterval(range); }
    void reverseParam() { mCurve->reverseParam(); }
    bool isClosed(const KoGeTol& tol = KoGeContext::gTol) const { return mCurve->isClosed(tol); }
    bool hasStartPoint(KoGePoint2d& point) const;
    bool hasEndPoint(KoGePoint2d& point) const;

    KoGePoint2d evalPoint(double param) const;
    /// The point and numDeriv (at most 2) derivatives, appended to derivArray after emptying it.
    KoGePoint2d evalPoint(double param, int numDeriv, KoGeVector2dArray& derivArray) const;
    double paramOf(const KoGePoint2d& point, const KoGeTol& tol = KoGeContext::gTol) const;
    bool isOn(const KoGePoint2d& point, const KoGeTol& tol = KoGeContext::gTol) const;
    bool isOn(const KoGePoint2d& point, double& param, const KoGeTol& tol = KoGeContext::gTol) const;
    bool isOn(double param, const KoGeTol& tol = KoGeContext::gTol) const { return mCurve->isOn(param, tol); }
    KoGePoint2d closestPointTo(const KoGePoint2d& point, const KoGeTol& tol = KoGeContext::gTol) const;
    KoGePoint2d closestPointTo(const KoGePoint2d& point, double& param, const KoGeTol& tol = KoGeContext::gTol) const;
    double distanceTo(const KoGePoint2d& point, const KoGeTol& tol = KoGeContext::gTol) const;

    double length(double fromParam, double toParam, double tol = 1.0e-10) const;
    double length(double tol = 1.0e-10) const { return mCurve->length(tol); }
    double paramAtLength(double datumParam, double length, bool posParamDir = true, double tol = 1.0e-10) const;
    /// The area between the curve and its chord, positive for a counter-clockwise run.
    Tarn::ErrorStatus area(double startParam, double endParam, double& value,
                           const KoGeTol& tol = KoGeContext::gTol) const;
    Tarn::ErrorStatus getGeomExtents(KoGePoint2d& minPoint, KoGePoint2d& maxPoint) const;
    void getSamplePoints(double fromParam, double toParam, double approxEps, KoGePoint2dArray& points,
                         KoGeDoubleArray& params) const;
    void getSamplePoints(int numSample, KoGePoint2dArray& points) const;

    /// The points where the two curves cross or touch; a tangency is one point, an overlap gives none here. A list
    /// that cannot take them all is left empty and std::bad_alloc thrown.
    void intersectWith(const KoGeCurve2d& other, KoGePoint2dArray& points,
                       const KoGeTol& tol = KoGeContext::gTol) const;
    /// Maps the curve through the matrix; eNotApplicable, changing nothing, when the image is not of this kind.
    Tarn::ErrorStatus transformBy(const KoGeMatrix2d& xform);
    bool isEqualTo(const KoGeCurve2d& other, const KoGeTol& tol = KoGeContext::gTol) const;

protected:
    /// Takes over the curve in space, which must lie in the XY plane.
    explicit KoGeCurve2d(KoGeCurve3d* curve) : mCurve(curve) {}
    KoGeCurve2d(const KoGeCurve2d& other);
    KoGeCurve2d& operator=(const KoGeCurve2d& other);

    KoGeCurve3d* mCurve;
};
