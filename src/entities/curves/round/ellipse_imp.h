#pragma once

#include <kodb/database/entities/grip_data.h>
#include <kodb/geometry/curves/ellip_arc3d.h>

#include "entities/splines/modeler_curve_imp.h"

#include <memory>
#include <vector>

class KoDbEllipse;

/// The application data of a grip of a full ellipse: its index (0 the center, 1 to 4 the quadrant points at
/// parameters 0, π, π/2 and 3π/2) and the axis vector that a quadrant grip dragged with the host's editor service
/// last gave.
class KoGripEllipseAppData : public KoGripAppData
{
public:
    explicit KoGripEllipseAppData(std::int32_t index) : KoGripAppData(index) {}

    KoGeVector3d axis;
};

/// The ellipse keeps no coordinates of its own: its geometry is the one elliptical curve held by the modeler-geometry
/// base, an arc of the geometry library or, in modeler mode, the modeler's curve, and every query and change goes
/// through it. A curve that the modeler holds answers through the curve protocol of the modeler curves, which asks
/// the modeler; an arc of the geometry library answers through its own closed forms.
class KoDbImpEllipse : public KoDbImpModelerCurve
{
public:
    /// The defining values as the entity reports and stores them.
    struct Parameters
    {
        KoGePoint3d center;
        KoGeVector3d normal = KoGeVector3d::kZAxis;
        KoGeVector3d majorAxis;
        double radiusRatio = 1.0;
        double startParam = 0.0;
        double endParam = 0.0;
    };

    explicit KoDbImpEllipse(KoDbEllipse* owner);

    /// Makes the dimensions of the one quadrant grip dragged follow the ellipse, the grip at the center plus its
    /// axis vector; defined with the dimensions.
    void updateGripDimensions(const KoGripEllipseAppData& grip, const KoGeVector3d& axis);

    /// The held arc; null when the ellipse is null. For a curve that the modeler holds it is the elliptical arc
    /// of the values that the modeler reports, read again on each call.
    const KoGeEllipArc3d* arc() const;
    /// The held arc to change in place: a curve of the geometry library only, null in modeler mode.
    KoGeEllipArc3d* geometryArc();
    /// The held arc, or the unit circle of a null ellipse.
    KoGeEllipArc3d arcOrDefault() const;

    /// eDegenerateGeometry when null.
    Tarn::ErrorStatus getParameters(Parameters& values) const;
    /// Makes a new curve and holds it; the old one stays on failure.
    Tarn::ErrorStatus setParameters(const Parameters& values);
    /// Sets the held arc's parameters without notification.
    void setRange(double startParam, double endParam);

    double startParam() const override;
    double endParam() const override;
    bool closed() const;

    // What the ellipse supplies to the curve protocol of the modeler curves.
    bool isClosed() const override { return closed(); }
    bool isPeriodic() const override { return true; }
    bool isPlanar() const override { return true; }
    /// The center and unit normal of the held curve.
    KoDb::Planarity planarity(KoGePoint3d& origin, KoGeVector3d& normal) const override;
    /// A line when the image is a line segment (or a point), else an ellipse of this one's form; null when the
    /// ellipse is null, the direction runs in the plane or the projection fails.
    KoDbCurve* projectOnto(const KoGePlane& plane, const KoGeVector3d* direction) const override;
    /// Removes the part between the parameters (−1e10 from the start, 1e10 to the end); the part of an arc after
    /// a cut inside it is handed out as a new ellipse.
    Tarn::ErrorStatus breakAtParams(double from, double to, KoDbEntity*& secondPiece) override;
    KoDbSpline* toSpline() const override;

    /// The parameter at a signed length from a parameter, measured over a full turn so that a length beyond the
    /// arc still finds a parameter; the arc keeps its range.
    Tarn::ErrorStatus paramAtFullTurnLength(double from, double length, double& param) const;
    /// The intersections with a line piece, a circular arc or another modeler curve; with extendThis the full
    /// ellipse meets it.
    Tarn::ErrorStatus intersectWithLine(const KoGePoint3d& first, const KoGePoint3d& second, CurveIntxnPtList& list,
                                        std::int32_t& count, bool extendThis, bool extendLine,
                                        const KoGeVector3d* normal) const override;
    Tarn::ErrorStatus intersectWithArc(double radius, const KoGePoint3d& center, const KoGeVector3d& normal,
                                       const KoGeVector3d& reference, double startAngle, double endAngle,
                                       CurveIntxnPtList& list, std::int32_t& count, bool extendThis,
                                       bool fullCircle) const override;
    Tarn::ErrorStatus intersectWithCurve(const KoDbImpModelerCurve* other, CurveIntxnPtList& list, std::int32_t& count,
                                         bool extendThis, bool extendOther) const override;
    /// The intersections with another entity, the full ellipse's when this one is extended.
    Tarn::ErrorStatus intersectExtended(const KoDbEntity* other, KoDb::Intersect type, const KoGePlane* projection,
                                        KoGePoint3dArray& points, std::int64_t thisMarker,
                                        std::int64_t otherMarker) const;
    /// Runs a query on the full ellipse: the held curve's range is a turn from the start for its time.
    template <typename Query>
    auto onFullTurn(Query&& query) const
    {
        const FullTurn turn(*this);
        return query();
    }
    double paramAtAngle(double angle) const;
    double angleAtParam(double param) const;
    Tarn::ErrorStatus setStartParam(double param);
    Tarn::ErrorStatus setEndParam(double param);

    /// The center and the quadrants (a full ellipse) or the center, start, middle and end (an arc); eOutOfMemory,
    /// with the list as it came, when one finds no room.
    Tarn::ErrorStatus definingPoints(KoGePoint3dArray& points) const;
    /// Replaces the held curve by the arc, recording the change; a curve that the modeler holds is made again
    /// by the modeler from the arc's values.
    void holdArc(const KoGeEllipArc3d& arc);
    /// Stores the arc's values in the held curve without notification: in geometry mode the arc itself, in
    /// modeler mode a new curve of the modeler in place of the one held. eGeneralModelingFailure when the
    /// modeler makes none.
    Tarn::ErrorStatus storeArc(const KoGeEllipArc3d& arc);
    /// Replaces the held curve by a copy of the arc of the geometry library, which also ends modeler mode.
    void setFromArc(const KoGeEllipArc3d& arc);
    /// Holds a new arc of the geometry library in place of the curve held. An ellipse made in modeler mode leaves
    /// it, so that the arc is never taken for one of the modeler's curves.
    void holdGeometryArc(KoGeEllipArc3d* made);

    /// Sets the ratio of the minor to the major radius, keeping the major radius, and makes the axes principal.
    void storeRadiusRatio(double ratio);

    /// The application data of the grips handed out, kept until the grip framework is done with them.
    mutable std::vector<std::unique_ptr<KoGripEllipseAppData>> gripAppDataList;

private:
    KoDbCurve* projectArc(const KoGePlane& plane, const KoGeVector3d* direction) const;
    KoDbCurve* projectInModeler(const KoGePlane& plane, const KoGeVector3d* direction) const;

    // Sets the held curve's range to a turn from its start, without notification, and back again.
    class FullTurn
    {
    public:
        explicit FullTurn(const KoDbImpEllipse& ellipse);
        ~FullTurn();
        FullTurn(const FullTurn&) = delete;
        FullTurn& operator=(const FullTurn&) = delete;

    private:
        KoDbImpEllipse& mEllipse;
        double mStart;
        double mEnd;
    };

    // The arc of the modeler's values, for the queries of a curve that the modeler holds.
    mutable KoGeEllipArc3d mModelerView;
};

namespace kodb {

/// A change of an ellipse's arc in place: the held arc in geometry mode; in modeler mode a working copy that is
/// stored back into the modeler's curve when the change ends, if it changed.
class EllipseArcEdit
{
public:
    explicit EllipseArcEdit(KoDbImpEllipse& ellipse);
    ~EllipseArcEdit();
    EllipseArcEdit(const EllipseArcEdit&) = delete;
    EllipseArcEdit& operator=(const EllipseArcEdit&) = delete;
    /// Null for a null ellipse.
    KoGeEllipArc3d* arc() { return mArc; }

private:
    KoDbImpEllipse& mEllipse;
    KoGeEllipArc3d* mArc = nullptr;
    KoGeEllipArc3d mWork;
    KoGeEllipArc3d mBefore;
};

/// A new elliptical arc, or null for a degenerate definition: a normal or major axis of no length, equal ends,
/// or a major axis out of the plane of the normal. The end is cut to a turn past the start.
KoGeEllipArc3d* makeEllipseArc(const KoGePoint3d& center, const KoGeVector3d& normal, const KoGeVector3d& majorAxis,
                               double ratio, double startParam, double endParam);
/// The elliptical arc about the center from p1 through p2 to p3, in the plane of the reference curve's normal;
/// eGeneralModelingFailure, with the result untouched, when the points and the center lie in no plane, the
/// points on a line, or no ellipse about the center passes through them.
Tarn::ErrorStatus fitEllipseArc(const KoGeEllipArc3d& reference, const KoGePoint3d& center, const KoGePoint3d& p1,
                                const KoGePoint3d& p2, const KoGePoint3d& p3, KoGeEllipArc3d& result);
/// A temporary ellipse of a circle's or an arc's geometry and properties; null for another entity.
std::unique_ptr<KoDbEllipse> ellipseOfRound(const KoDbEntity& round);
/// A transformed copy of a circle or an arc: a clone moved by the transform when it keeps circles, else the
/// transformed copy of its temporary ellipse. copy is null on failure.
Tarn::ErrorStatus transformedCopyOfRound(const KoDbEntity& round, const KoGeMatrix3d& transform, KoDbEntity*& copy);
/// Whether a drawing file's read takes the value of an ellipse: zero, or a normal double within ±1e100. Setting
/// the parameters refuses what it would not take, so that no saved ellipse is lost at its read.
bool ellipseFileHolds(double value);
/// Brings a parameter by whole turns into [start − 1e-7, start + 2π + 1e-7]; false for a non-finite value.
bool normaliseAgainst(double& param, double start);
/// An arc whose minor radius exceeds its major one is turned so that the axes swap.
void normaliseAxes(KoGeEllipArc3d& arc);

} // namespace kodb

namespace kodb {

/// The dynamic-dimension callback of an ellipse's quadrant grip: the radius of the grip's axis and that of the other
/// axis, each taking a typed value; while the grip is dragged (hover false) the grip keeps them and updates them.
/// Built with the dimensions.
void ellipseGripDimensionCallback(KoDbGripData* grip, const KoDbObjectId& ellipseId, double unused,
                                  KoArray<void*>& dimensionData, bool hover);

} // namespace kodb
