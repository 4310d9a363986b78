#pragma once

// The implementation side of constrained geometry: the shape in plane coordinates, the kit handle, and the
// reading of the entity's shape and the writing back of the solved one. Each public class has its implementation
// class of the same name with the prefix KoImp.

#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/curves/nurb_curve3d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/constraints/constrained_curves.h>

#include "parametric/constraints/node_imp.h"

struct DCM_g_node;
class KoImpConstrainedImplicitPoint;
class KoImpGeomConstraint;

/// What reading an entity gave: the shape taken whole, in part, or not at all.
enum ReadResult : int {
    kTakenWhole = 0,
    kTakenInPart = 1,
    kNothingTaken = 2,
};

class KoImpConstrainedGeometry : public KoImpConstraintGroupNode
{
public:
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    virtual bool isReadOnly() const { return false; }
    virtual bool hasFixedConstraint() const;
    virtual void setModified(bool yesNo) { modified = yesNo; }
    virtual int kitGeometryType() const = 0;
    virtual bool transformBy(const KoGeMatrix3d& matrix) = 0;
    virtual int updateFromDependency(const KoGeMatrix3d& worldToPlane) = 0;
    virtual bool updateDependency(const KoGeMatrix3d& planeToWorld) = 0;

    /// The top-level constraints on the geometry, a composite once for its parts.
    std::vector<KoImpGeomConstraint*> connectedConstraints() const;
    /// The other geometries that share a constraint with this one.
    Tarn::ErrorStatus connectedGeometries(std::vector<KoImpConstrainedGeometry*>& out) const;

    KoDbObjectId geomDependency;
    DCM_g_node* kitGeometry = nullptr;
    bool modified = false;
    std::uint32_t owningRigidSet = 0;
};

class KoImpConstrainedPoint : public KoImpConstrainedGeometry
{
public:
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    int kitGeometryType() const override;
    bool transformBy(const KoGeMatrix3d& matrix) override;
    int updateFromDependency(const KoGeMatrix3d& worldToPlane) override;
    bool updateDependency(const KoGeMatrix3d& planeToWorld) override;
    virtual KoGePoint3d point() const { return position; }
    virtual void setPoint(const KoGePoint3d& p);

    KoGePoint3d position;
};

class KoImpConstrainedCurve;

class KoImpConstrainedImplicitPoint : public KoImpConstrainedPoint
{
public:
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    void setModified(bool yesNo) override;
    int updateFromDependency(const KoGeMatrix3d&) override { return kTakenWhole; }
    bool updateDependency(const KoGeMatrix3d&) override { return false; }
    KoGePoint3d point() const override;
    void setPoint(const KoGePoint3d& p) override;
    KoImpConstrainedCurve* curve() const;

    std::uint8_t type = KoConstrainedImplicitPoint::kStartImplicit;
    std::int32_t index = -1;
    std::uint32_t curveId = 0;
};

class KoImpConstrainedCurve : public KoImpConstrainedGeometry
{
public:
    virtual bool isBounded() const { return false; }
    virtual bool isPointOn(const KoGePoint3d& point) const = 0;
    virtual KoGePoint3d startPoint() const { return KoGePoint3d::kOrigin; }
    virtual KoGePoint3d endPoint() const { return KoGePoint3d::kOrigin; }
    virtual KoGePoint3d midPoint() const { return KoGePoint3d::kOrigin; }
    virtual KoGePoint3d centerPoint() const { return KoGePoint3d::kOrigin; }
    virtual KoGePoint3d definePointAt(int) const { return KoGePoint3d::kOrigin; }
    virtual void setStartPoint(const KoGePoint3d&) {}
    virtual void setEndPoint(const KoGePoint3d&) {}
    virtual void setMidPoint(const KoGePoint3d&) {}
    virtual void setDefinePointAt(const KoGePoint3d&, int) {}
    virtual void getConstrainedImplicitPoints(std::vector<KoImpConstrainedImplicitPoint*>& points) const;
    /// The implicit point of a type (and define index), or null.
    KoImpConstrainedImplicitPoint* implicitPoint(std::uint8_t type, int index = -1) const;
};

class KoImpConstrainedLine : public KoImpConstrainedCurve
{
public:
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    int kitGeometryType() const override;
    bool transformBy(const KoGeMatrix3d& matrix) override;
    int updateFromDependency(const KoGeMatrix3d& worldToPlane) override;
    bool updateDependency(const KoGeMatrix3d& planeToWorld) override;
    bool isPointOn(const KoGePoint3d& point) const override;
    KoGePoint3d pointOnLine() const { return line.pointOnLine(); }
    KoGeVector3d direction() const { return line.direction(); }

    KoGeLine3d line{KoGePoint3d::kOrigin, KoGeVector3d::kXAxis};
};

class KoImpConstrainedBoundedLine : public KoImpConstrainedLine
{
public:
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    int updateFromDependency(const KoGeMatrix3d& worldToPlane) override;
    bool updateDependency(const KoGeMatrix3d& planeToWorld) override;
    bool isBounded() const override { return true; }
    KoGePoint3d startPoint() const override { return start; }
    KoGePoint3d endPoint() const override { return end; }
    KoGePoint3d midPoint() const override;
    void setStartPoint(const KoGePoint3d& p) override;
    void setEndPoint(const KoGePoint3d& p) override;

    bool ray = false;
    KoGePoint3d start;
    KoGePoint3d end;
};

class KoImpConstrainedConstructionLine : public KoImpConstrainedLine
{
public:
    virtual bool isUnused() const = 0;
    /// The number of solver dimensions on the line.
    int kitDimensionCount() const;
};

class KoImpConstrainedDatumLine : public KoImpConstrainedConstructionLine
{
public:
    bool isReadOnly() const override { return true; }
    bool hasFixedConstraint() const override { return true; }
    bool isUnused() const override { return kitDimensionCount() == 0; }
};

class KoImpConstrained2PointsConstructionLine : public KoImpConstrainedConstructionLine
{
public:
    bool isUnused() const override { return kitDimensionCount() < 3; }
};

class KoImpConstrainedCircle : public KoImpConstrainedCurve
{
public:
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    int kitGeometryType() const override;
    bool transformBy(const KoGeMatrix3d& matrix) override;
    int updateFromDependency(const KoGeMatrix3d& worldToPlane) override;
    bool updateDependency(const KoGeMatrix3d& planeToWorld) override;
    bool isPointOn(const KoGePoint3d& point) const override;
    KoGePoint3d centerPoint() const override { return circle.center(); }
    void setRadius(double radius);

    KoGeCircArc3d circle{KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, 1.0};
};

class KoImpConstrainedArc : public KoImpConstrainedCircle
{
public:
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    int updateFromDependency(const KoGeMatrix3d& worldToPlane) override;
    bool updateDependency(const KoGeMatrix3d& planeToWorld) override;
    bool isBounded() const override { return true; }
    KoGePoint3d startPoint() const override { return start; }
    KoGePoint3d endPoint() const override { return end; }
    KoGePoint3d midPoint() const override;
    void setStartPoint(const KoGePoint3d& p) override;
    void setEndPoint(const KoGePoint3d& p) override;

    KoGePoint3d start;
    KoGePoint3d end;
};

class KoImpConstrainedEllipse : public KoImpConstrainedCurve
{
public:
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    int kitGeometryType() const override;
    bool transformBy(const KoGeMatrix3d& matrix) override;
    int updateFromDependency(const KoGeMatrix3d& worldToPlane) override;
    bool updateDependency(const KoGeMatrix3d& planeToWorld) override;
    bool isPointOn(const KoGePoint3d& point) const override;
    KoGePoint3d centerPoint() const override { return center; }
    /// The full ellipse that the fields stand for, its normal +z.
    KoGeEllipArc3d fullEllipse() const;
    double majorRadius() const;
    double minorRadius() const;
    void setMajorRadius(double radius);
    void setMinorRadius(double radius);

    KoGePoint3d center;
    KoGeVector3d axis;
    double ratio = 0.0;
};

class KoImpConstrainedBoundedEllipse : public KoImpConstrainedEllipse
{
public:
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    int updateFromDependency(const KoGeMatrix3d& worldToPlane) override;
    bool updateDependency(const KoGeMatrix3d& planeToWorld) override;
    bool isBounded() const override { return true; }
    KoGePoint3d startPoint() const override { return start; }
    KoGePoint3d endPoint() const override { return end; }
    void setStartPoint(const KoGePoint3d& p) override;
    void setEndPoint(const KoGePoint3d& p) override;

    KoGePoint3d start;
    KoGePoint3d end;
};

class KoImpConstrainedSpline : public KoImpConstrainedCurve
{
public:
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    int kitGeometryType() const override;
    bool transformBy(const KoGeMatrix3d& matrix) override;
    int updateFromDependency(const KoGeMatrix3d& worldToPlane) override;
    bool updateDependency(const KoGeMatrix3d& planeToWorld) override;
    bool isBounded() const override;
    bool isPointOn(const KoGePoint3d& point) const override;
    KoGePoint3d definePointAt(int index) const override;
    void setDefinePointAt(const KoGePoint3d& p, int index) override;
    void getConstrainedImplicitPoints(std::vector<KoImpConstrainedImplicitPoint*>& points) const override;
    /// Takes the define points once, when their number fits the curve.
    void setDefinePoints(const std::vector<std::uint32_t>& ids);
    /// The number of define points the curve needs: its control points, less one when it is closed.
    int definePointCount() const;

    KoGeNurbCurve3d spline;
    std::vector<std::uint32_t> definePoints;
};

class KoImpConstrainedRigidSet : public KoImpConstrainedGeometry
{
public:
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    int kitGeometryType() const override;
    bool transformBy(const KoGeMatrix3d& matrix) override;
    int updateFromDependency(const KoGeMatrix3d&) override { return kTakenWhole; }
    bool updateDependency(const KoGeMatrix3d& planeToWorld) override;

    KoGeMatrix3d transform;
    bool scalable = false;
    std::vector<std::uint32_t> members;
};
