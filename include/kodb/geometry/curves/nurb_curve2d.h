#pragma once

#include <kodb/geometry/curves/curve2d.h>
#include <kodb/geometry/curves/knot_vector.h>

/// A NURBS curve in the plane, with the rules and forms of KoGeNurbCurve3d.
class KODB_API KoGeNurbCurve2d : public KoGeCurve2d
{
public:
    KoGeNurbCurve2d();
    KoGeNurbCurve2d(int degree, const KoGeKnotVector& knots, const KoGePoint2dArray& controlPoints,
                    bool isPeriodic = false);
    KoGeNurbCurve2d(int degree, const KoGeKnotVector& knots, const KoGePoint2dArray& controlPoints,
                    const KoGeDoubleArray& weights, bool isPeriodic = false);
    /// The fit curve through the points; closed points without tangents give a periodic curve.
    explicit KoGeNurbCurve2d(const KoGePoint2dArray& fitPoints, const KoGeTol& fitTolerance = KoGeContext::gTol);
    /// The curve as a NURBS, exact for straight curves, arcs and splines, else within tol.
    explicit KoGeNurbCurve2d(const KoGeCurve2d& curve, double tol = 1.0e-9);

    bool isValid() const;
    int degree() const;
    bool isRational() const;
    int numControlPoints() const;
    KoGePoint2d controlPointAt(int index) const;
    double weightAt(int index) const;
    int numKnots() const;
    double knotAt(int index) const;
    void getDefinitionData(int& degree, bool& rational, bool& periodic, KoGeKnotVector& knots,
                           KoGePoint2dArray& controlPoints, KoGeDoubleArray& weights) const;
    Tarn::ErrorStatus insertKnot(double param, int times = 1);
    Tarn::ErrorStatus elevateDegree(int plusDegree);

    KoGe::EntityId type() const override { return KoGe::kNurbCurve2d; }
    bool isKindOf(KoGe::EntityId kind) const override;
    KoGeNurbCurve2d* copy() const override { return new KoGeNurbCurve2d(*this); }
};
