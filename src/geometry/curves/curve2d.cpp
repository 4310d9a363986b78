/*
 * Every planar curve here is a thin shell around a 3D curve that lies in the plane z = 0. The
 * shell owns that curve through mCurve: constructors create it, copying duplicates it and the base
 * destructor deletes it. A call lifts its 2D arguments to z = 0, hands them to the 3D curve and
 * drops z from what comes back, so parameters, tolerances and status codes pass through unchanged.
 * Derived classes downcast mCurve to the 3D kind their constructors gave the base, so that pairing
 * must hold for the whole life of an object.
 */
#include <kodb/geometry/curves/curve2d.h>

#include <kodb/geometry/curves/circ_arc2d.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/curve_curve_int3d.h>
#include <kodb/geometry/curves/ellip_arc3d.h>
#include <kodb/geometry/curves/line2d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/curves/nurb_curve2d.h>
#include <kodb/geometry/curves/nurb_curve3d.h>
#include <kodb/geometry/linear/matrix2d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>

#include <cmath>
#include <new>

namespace {

// With z exactly 0 on both sides, the 3D distance between two lifted points equals their 2D
// distance, so tolerances need no conversion.
KoGePoint3d lift(const KoGePoint2d& p)
{
    return {p.x, p.y, 0.0};
}

KoGeVector3d lift(const KoGeVector2d& v)
{
    return {v.x, v.y, 0.0};
}

// Dropping z loses nothing as long as the wrapped curve stays in z = 0, which is what lets results
// be returned without a check.
KoGePoint2d drop(const KoGePoint3d& p)
{
    return {p.x, p.y};
}

KoGeVector2d drop(const KoGeVector3d& v)
{
    return {v.x, v.y};
}

// Spreads the 3x3 planar transform over the 4x4 spatial one. The third row and third column are
// not written here, so z stays 0 only because a default-built KoGeMatrix3d serves as the identity
// there.
KoGeMatrix3d lift(const KoGeMatrix2d& m)
{
    KoGeMatrix3d result;
    for (int r = 0; r < 2; ++r) {
        result(r, 0) = m(r, 0);
        result(r, 1) = m(r, 1);
        // The translation moves from column 2 to column 3: a planar shift by (5, 7) has m(0, 2) =
        // 5 and m(1, 2) = 7, which become result(0, 3) and result(1, 3).
        result(r, 3) = m(r, 2);
    }
    return result;
}

// Order and count are kept, so control point i still belongs to weight i when the NURBS
// constructors pass both on.
KoGePoint3dArray lift(const KoGePoint2dArray& points)
{
    KoGePoint3dArray result;
    for (const KoGePoint2d& p : points)
        result.append(lift(p));
    return result;
}

} // namespace

// --- The base -----------------------------------------------------------------------------------------------------

KoGeCurve2d::~KoGeCurve2d()
{
    delete mCurve;
}

// The copy gets a 3D curve of its own, so deleting or changing one object cannot touch the other.
// The source must hold a curve, since mCurve is dereferenced without a test.
KoGeCurve2d::KoGeCurve2d(const KoGeCurve2d& other) : mCurve(other.mCurve->copy()) {}

KoGeCurve2d& KoGeCurve2d::operator=(const KoGeCurve2d& other)
{
    if (this != &other) {
        // The copy is made before the old curve is deleted: if copy() throws, this object still
        // holds its previous curve instead of a dangling pointer.
        KoGeCurve3d* curve = other.mCurve->copy();
        delete mCurve;
        mCurve = curve;
    }
    return *this;
}

// Each derived override tests its own kinds first and then falls through to its base, ending here.
// A segment therefore answers to kLineSeg2d, kLinearEnt2d, kCurve2d and kEntity2d.
bool KoGeCurve2d::isKindOf(KoGe::EntityId kind) const
{
    return kind == KoGe::kEntity2d || kind == KoGe::kCurve2d || kind == type();
}

// The result goes through a local 3D point, so the caller's point keeps its old value when the
// curve has no start. hasEndPoint keeps the same rule.
bool KoGeCurve2d::hasStartPoint(KoGePoint2d& point) const
{
    KoGePoint3d p;
    if (!mCurve->hasStartPoint(p))
        return false;
    point = drop(p);
    return true;
}

bool KoGeCurve2d::hasEndPoint(KoGePoint2d& point) const
{
    KoGePoint3d p;
    if (!mCurve->hasEndPoint(p))
        return false;
    point = drop(p);
    return true;
}

KoGePoint2d KoGeCurve2d::evalPoint(double param) const
{
    return drop(mCurve->evalPoint(param));
}

// Entry 0 of derivArray is the first derivative, not the point, which is the return value. The
// array may come back shorter than numDeriv: the default 3D evaluator stops at two derivatives.
KoGePoint2d KoGeCurve2d::evalPoint(double param, int numDeriv, KoGeVector2dArray& derivArray) const
{
    KoGeVector3dArray derivatives;
    const KoGePoint3d point = mCurve->evalPoint(param, numDeriv, derivatives);
    derivArray.removeAll();
    for (const KoGeVector3d& d : derivatives)
        derivArray.append(drop(d));
    return drop(point);
}

// The parameter found on the 3D curve is valid here as it stands, because evalPoint passes its
// argument to the same curve.
double KoGeCurve2d::paramOf(const KoGePoint2d& point, const KoGeTol& tol) const
{
    return mCurve->paramOf(lift(point), tol);
}

bool KoGeCurve2d::isOn(const KoGePoint2d& point, const KoGeTol& tol) const
{
    return mCurve->isOn(lift(point), tol);
}

bool KoGeCurve2d::isOn(const KoGePoint2d& point, double& param, const KoGeTol& tol) const
{
    return mCurve->isOn(lift(point), param, tol);
}

KoGePoint2d KoGeCurve2d::closestPointTo(const KoGePoint2d& point, const KoGeTol& tol) const
{
    return drop(mCurve->closestPointTo(lift(point), tol));
}

KoGePoint2d KoGeCurve2d::closestPointTo(const KoGePoint2d& point, double& param, const KoGeTol& tol) const
{
    return drop(mCurve->closestPointTo(lift(point), param, tol));
}

double KoGeCurve2d::distanceTo(const KoGePoint2d& point, const KoGeTol& tol) const
{
    return mCurve->distanceTo(lift(point), tol);
}

double KoGeCurve2d::length(double fromParam, double toParam, double tol) const
{
    return mCurve->length(fromParam, toParam, tol);
}

double KoGeCurve2d::paramAtLength(double datumParam, double length, bool posParamDir, double tol) const
{
    return mCurve->paramAtLength(datumParam, length, posParamDir, tol);
}

// The sign follows the plane's +Z axis: an outline run counter-clockwise as seen from +Z counts
// positive. The 3D measure is signed about whichever normal isPlanar finds, and that may point
// either way.
Tarn::ErrorStatus KoGeCurve2d::area(double startParam, double endParam, double& value, const KoGeTol& tol) const
{
    const Tarn::ErrorStatus status = mCurve->area(startParam, endParam, value, tol);
    // The plane found for the curve may face down; the plane's own orientation is +Z.
    if (status == Tarn::eOk) {
        // The same tolerance must be used as in the area call, so that isPlanar finds the same
        // plane again. With a normal of (0, 0, -1), a counter-clockwise unit circle comes back as
        // about -3.14 and is turned to +3.14.
        KoGePlane plane;
        if (mCurve->isPlanar(plane, tol) && plane.normal().z < 0.0)
            value = -value;
    }
    return status;
}

// Both corners are written only on eOk; after a failure, as for an unbounded curve with the
// default 3D extents, the caller's points are unchanged.
Tarn::ErrorStatus KoGeCurve2d::getGeomExtents(KoGePoint2d& minPoint, KoGePoint2d& maxPoint) const
{
    KoGePoint3d low, high;
    const Tarn::ErrorStatus status = mCurve->getGeomExtents(low, high);
    if (status == Tarn::eOk) {
        minPoint = drop(low);
        maxPoint = drop(high);
    }
    return status;
}

// The 3D curve fills params directly while the points are converted one by one in the same order,
// so points[i] and params[i] describe the same sample.
void KoGeCurve2d::getSamplePoints(double fromParam, double toParam, double approxEps, KoGePoint2dArray& points,
                                  KoGeDoubleArray& params) const
{
    KoGePoint3dArray samples;
    mCurve->getSamplePoints(fromParam, toParam, approxEps, samples, params);
    points.removeAll();
    for (const KoGePoint3d& p : samples)
        points.append(drop(p));
}

void KoGeCurve2d::getSamplePoints(int numSample, KoGePoint2dArray& points) const
{
    KoGePoint3dArray samples;
    mCurve->getSamplePoints(numSample, samples);
    points.removeAll();
    for (const KoGePoint3d& p : samples)
        points.append(drop(p));
}

// Old contents of points are discarded first, so an empty array on return means that no crossing
// was found. Failure to store one is reported by an exception instead.
void KoGeCurve2d::intersectWith(const KoGeCurve2d& other, KoGePoint2dArray& points, const KoGeTol& tol) const
{
    points.removeAll();
    const KoGeCurveCurveInt3d crossings(*mCurve, *other.mCurve, KoGeVector3d::kIdentity, tol);
    // A crossing left out for want of room would pass for curves that do not meet there: the shortage goes out.
    for (int i = 0; i < crossings.numIntPoints(); ++i)
        if (points.append(drop(crossings.intPoint(i))) < 0) {
            points.removeAll();
            throw std::bad_alloc();
        }
}

// The wrapped curve is changed in place and must remain of its kind, since the accessors downcast
// it. A refusal is therefore passed on as a status, without the change to NURBS form that
// KoGeCurve3d::transformedCopy makes.
Tarn::ErrorStatus KoGeCurve2d::transformBy(const KoGeMatrix2d& xform)
{
    return mCurve->transformBy(lift(xform));
}

// The type test comes first, so a segment and a NURBS curve tracing the same points are unequal.
bool KoGeCurve2d::isEqualTo(const KoGeCurve2d& other, const KoGeTol& tol) const
{
    return other.type() == type() && mCurve->isEqualTo(*other.mCurve, tol);
}

// --- Straight curves ----------------------------------------------------------------------------------------------

bool KoGeLinearEnt2d::isKindOf(KoGe::EntityId kind) const
{
    return kind == KoGe::kLinearEnt2d || KoGeCurve2d::isKindOf(kind);
}

// The downcast relies on the line, segment and ray constructors, each of which gives the base a 3D
// curve of the linear family. A new linear kind must do the same.
KoGePoint2d KoGeLinearEnt2d::pointOnLine() const
{
    return drop(static_cast<const KoGeLinearEnt3d*>(mCurve)->pointOnLine());
}

KoGeVector2d KoGeLinearEnt2d::direction() const
{
    return drop(static_cast<const KoGeLinearEnt3d*>(mCurve)->direction());
}

bool KoGeLinearEnt2d::isParallelTo(const KoGeLinearEnt2d& other, const KoGeTol& tol) const
{
    return static_cast<const KoGeLinearEnt3d*>(mCurve)->isParallelTo(*static_cast<const KoGeLinearEnt3d*>(other.mCurve),
                                                                     tol);
}

bool KoGeLinearEnt2d::isColinearTo(const KoGeLinearEnt2d& other, const KoGeTol& tol) const
{
    return static_cast<const KoGeLinearEnt3d*>(mCurve)->isColinearTo(*static_cast<const KoGeLinearEnt3d*>(other.mCurve),
                                                                     tol);
}

// This takes a linear entity and yields at most one point, unlike the general intersectWith, which
// fills an array. On false, point is left as it was.
bool KoGeLinearEnt2d::intersectWith(const KoGeLinearEnt2d& other, KoGePoint2d& point, const KoGeTol& tol) const
{
    KoGePoint3d p;
    if (!static_cast<const KoGeLinearEnt3d*>(mCurve)->intersectWith(*static_cast<const KoGeLinearEnt3d*>(other.mCurve),
                                                                    p, tol))
        return false;
    point = drop(p);
    return true;
}

KoGeLine2d::KoGeLine2d() : KoGeLinearEnt2d(new KoGeLine3d(KoGePoint3d::kOrigin, KoGeVector3d::kXAxis)) {}

KoGeLine2d::KoGeLine2d(const KoGePoint2d& point, const KoGeVector2d& direction)
    : KoGeLinearEnt2d(new KoGeLine3d(lift(point), lift(direction)))
{}

KoGeLine2d::KoGeLine2d(const KoGePoint2d& point1, const KoGePoint2d& point2)
    : KoGeLinearEnt2d(new KoGeLine3d(lift(point1), lift(point2)))
{}

// Changes the existing 3D line rather than replacing it, so mCurve keeps its address.
KoGeLine2d& KoGeLine2d::set(const KoGePoint2d& point, const KoGeVector2d& direction)
{
    static_cast<KoGeLine3d*>(mCurve)->set(lift(point), lift(direction));
    return *this;
}

bool KoGeLine2d::isKindOf(KoGe::EntityId kind) const
{
    return kind == KoGe::kLine2d || KoGeLinearEnt2d::isKindOf(kind);
}

KoGeLineSeg2d::KoGeLineSeg2d() : KoGeLinearEnt2d(new KoGeLineSeg3d) {}

KoGeLineSeg2d::KoGeLineSeg2d(const KoGePoint2d& start, const KoGePoint2d& end)
    : KoGeLinearEnt2d(new KoGeLineSeg3d(lift(start), lift(end)))
{}

KoGeLineSeg2d::KoGeLineSeg2d(const KoGePoint2d& point, const KoGeVector2d& vector)
    : KoGeLinearEnt2d(new KoGeLineSeg3d(lift(point), lift(vector)))
{}

KoGeLineSeg2d& KoGeLineSeg2d::set(const KoGePoint2d& start, const KoGePoint2d& end)
{
    static_cast<KoGeLineSeg3d*>(mCurve)->set(lift(start), lift(end));
    return *this;
}

bool KoGeLineSeg2d::isKindOf(KoGe::EntityId kind) const
{
    return kind == KoGe::kLineSeg2d || KoGeLinearEnt2d::isKindOf(kind);
}

KoGePoint2d KoGeLineSeg2d::startPoint() const
{
    return drop(static_cast<const KoGeLineSeg3d*>(mCurve)->startPoint());
}

KoGePoint2d KoGeLineSeg2d::endPoint() const
{
    return drop(static_cast<const KoGeLineSeg3d*>(mCurve)->endPoint());
}

KoGePoint2d KoGeLineSeg2d::midPoint() const
{
    return drop(static_cast<const KoGeLineSeg3d*>(mCurve)->midPoint());
}

// Overwrites the given line with the perpendicular through the middle of the segment.
void KoGeLineSeg2d::getBisector(KoGeLine2d& line) const
{
    // Turning (x, y) into (-y, x) is a quarter turn counter-clockwise. For a segment from (0, 0)
    // to (4, 0) the chord is (4, 0), so the bisector passes through (2, 0) with direction (0, 4).
    // A segment of zero length gives a zero direction.
    const KoGeVector2d chord = endPoint() - startPoint();
    line.set(midPoint(), KoGeVector2d(-chord.y, chord.x));
}

KoGeRay2d::KoGeRay2d() : KoGeLinearEnt2d(new KoGeRay3d(KoGePoint3d::kOrigin, KoGeVector3d::kXAxis)) {}

KoGeRay2d::KoGeRay2d(const KoGePoint2d& point, const KoGeVector2d& direction)
    : KoGeLinearEnt2d(new KoGeRay3d(lift(point), lift(direction)))
{}

bool KoGeRay2d::isKindOf(KoGe::EntityId kind) const
{
    return kind == KoGe::kRay2d || KoGeLinearEnt2d::isKindOf(kind);
}

// --- Arcs ---------------------------------------------------------------------------------------------------------

// A clockwise arc is the counter-clockwise arc about -Z: its angles then run clockwise in the plane.
KoGeCircArc2d::KoGeCircArc2d() : KoGeCurve2d(new KoGeCircArc3d) {}

// A default 3D arc has to exist before the body runs, because set() writes into mCurve instead of
// creating it.
KoGeCircArc2d::KoGeCircArc2d(const KoGePoint2d& center, double radius, double startAngle, double endAngle,
                             const KoGeVector2d& refVec, bool isClockWise)
    : KoGeCurve2d(new KoGeCircArc3d)
{
    set(center, radius, startAngle, endAngle, refVec, isClockWise);
}

KoGeCircArc2d::KoGeCircArc2d(const KoGePoint2d& start, const KoGePoint2d& middle, const KoGePoint2d& end)
    : KoGeCurve2d(new KoGeCircArc3d(lift(start), lift(middle), lift(end)))
{}

// Only the normal carries the sense of rotation; the angles are passed on as given. With refVec
// (1, 0), the angle pi/2 lies at (0, r) from the centre about +Z and at (0, -r) about -Z.
KoGeCircArc2d& KoGeCircArc2d::set(const KoGePoint2d& center, double radius, double startAngle, double endAngle,
                                  const KoGeVector2d& refVec, bool isClockWise)
{
    static_cast<KoGeCircArc3d*>(mCurve)->set(lift(center), isClockWise ? -KoGeVector3d::kZAxis : KoGeVector3d::kZAxis,
                                             lift(refVec), radius, startAngle, endAngle);
    return *this;
}

// No sense of rotation is passed in: isClockWise() reads it afterwards from the normal of the
// resulting 3D arc.
Tarn::ErrorStatus KoGeCircArc2d::set(const KoGePoint2d& start, const KoGePoint2d& middle, const KoGePoint2d& end)
{
    return static_cast<KoGeCircArc3d*>(mCurve)->set(lift(start), lift(middle), lift(end));
}

// The fixed +Z normal settles from which side the sign of the bulge is read.
Tarn::ErrorStatus KoGeCircArc2d::setFromBulge(const KoGePoint2d& start, const KoGePoint2d& end, double bulge)
{
    return static_cast<KoGeCircArc3d*>(mCurve)->setFromBulge(lift(start), lift(end), bulge, KoGeVector3d::kZAxis);
}

bool KoGeCircArc2d::isValid() const
{
    return static_cast<const KoGeCircArc3d*>(mCurve)->isValid();
}

KoGePoint2d KoGeCircArc2d::center() const
{
    return drop(static_cast<const KoGeCircArc3d*>(mCurve)->center());
}

double KoGeCircArc2d::radius() const
{
    return static_cast<const KoGeCircArc3d*>(mCurve)->radius();
}

double KoGeCircArc2d::startAng() const
{
    return static_cast<const KoGeCircArc3d*>(mCurve)->startAng();
}

double KoGeCircArc2d::endAng() const
{
    return static_cast<const KoGeCircArc3d*>(mCurve)->endAng();
}

KoGeVector2d KoGeCircArc2d::refVec() const
{
    return drop(static_cast<const KoGeCircArc3d*>(mCurve)->refVec());
}

// The sense is not stored apart but read from the normal, so it follows whatever set or
// transformBy does to the 3D arc.
bool KoGeCircArc2d::isClockWise() const
{
    return static_cast<const KoGeCircArc3d*>(mCurve)->normal().z < 0.0;
}

// Angles double as curve parameters on an arc, so the start is found by evaluating at startAng().
// endPoint does the same with endAng().
KoGePoint2d KoGeCircArc2d::startPoint() const
{
    return evalPoint(startAng());
}

KoGePoint2d KoGeCircArc2d::endPoint() const
{
    return evalPoint(endAng());
}

bool KoGeCircArc2d::isKindOf(KoGe::EntityId kind) const
{
    return kind == KoGe::kCircArc2d || kind == KoGe::kConic2d || KoGeCurve2d::isKindOf(kind);
}

KoGeEllipArc2d::KoGeEllipArc2d() : KoGeCurve2d(new KoGeEllipArc3d) {}

KoGeEllipArc2d::KoGeEllipArc2d(const KoGePoint2d& center, const KoGeVector2d& majorAxis, const KoGeVector2d& minorAxis,
                               double majorRadius, double minorRadius, double startAngle, double endAngle)
    : KoGeCurve2d(new KoGeEllipArc3d(lift(center), lift(majorAxis), lift(minorAxis), majorRadius, minorRadius,
                                     startAngle, endAngle))
{}

// The circular arc's constructors wrap a KoGeCircArc3d, which makes this cast valid. The ellipse
// is built as a new object and the source arc keeps its own curve.
KoGeEllipArc2d::KoGeEllipArc2d(const KoGeCircArc2d& arc)
    : KoGeCurve2d(new KoGeEllipArc3d(static_cast<const KoGeCircArc3d&>(arc.curve3d())))
{}

KoGePoint2d KoGeEllipArc2d::center() const
{
    return drop(static_cast<const KoGeEllipArc3d*>(mCurve)->center());
}

KoGeVector2d KoGeEllipArc2d::majorAxis() const
{
    return drop(static_cast<const KoGeEllipArc3d*>(mCurve)->majorAxis());
}

KoGeVector2d KoGeEllipArc2d::minorAxis() const
{
    return drop(static_cast<const KoGeEllipArc3d*>(mCurve)->minorAxis());
}

double KoGeEllipArc2d::majorRadius() const
{
    return static_cast<const KoGeEllipArc3d*>(mCurve)->majorRadius();
}

double KoGeEllipArc2d::minorRadius() const
{
    return static_cast<const KoGeEllipArc3d*>(mCurve)->minorRadius();
}

double KoGeEllipArc2d::startAng() const
{
    return static_cast<const KoGeEllipArc3d*>(mCurve)->startAng();
}

double KoGeEllipArc2d::endAng() const
{
    return static_cast<const KoGeEllipArc3d*>(mCurve)->endAng();
}

bool KoGeEllipArc2d::isKindOf(KoGe::EntityId kind) const
{
    return kind == KoGe::kEllipArc2d || kind == KoGe::kConic2d || KoGeCurve2d::isKindOf(kind);
}

// --- NURBS --------------------------------------------------------------------------------------------------------

KoGeNurbCurve2d::KoGeNurbCurve2d() : KoGeCurve2d(new KoGeNurbCurve3d) {}

KoGeNurbCurve2d::KoGeNurbCurve2d(int degree, const KoGeKnotVector& knots, const KoGePoint2dArray& controlPoints,
                                 bool isPeriodic)
    : KoGeCurve2d(new KoGeNurbCurve3d(degree, knots, lift(controlPoints), isPeriodic))
{}

// Weights travel beside the points and not multiplied into them, so lifting the points to z = 0
// leaves the weights alone.
KoGeNurbCurve2d::KoGeNurbCurve2d(int degree, const KoGeKnotVector& knots, const KoGePoint2dArray& controlPoints,
                                 const KoGeDoubleArray& weights, bool isPeriodic)
    : KoGeCurve2d(new KoGeNurbCurve3d(degree, knots, lift(controlPoints), weights, isPeriodic))
{}

KoGeNurbCurve2d::KoGeNurbCurve2d(const KoGePoint2dArray& fitPoints, const KoGeTol& fitTolerance)
    : KoGeCurve2d(new KoGeNurbCurve3d(lift(fitPoints), fitTolerance))
{}

// Works for any planar kind, because the conversion reads the wrapped 3D curve and needs no case
// for each 2D class.
KoGeNurbCurve2d::KoGeNurbCurve2d(const KoGeCurve2d& curve, double tol)
    : KoGeCurve2d(new KoGeNurbCurve3d(curve.curve3d(), tol))
{}

bool KoGeNurbCurve2d::isValid() const
{
    return static_cast<const KoGeNurbCurve3d*>(mCurve)->isValid();
}

int KoGeNurbCurve2d::degree() const
{
    return static_cast<const KoGeNurbCurve3d*>(mCurve)->degree();
}

bool KoGeNurbCurve2d::isRational() const
{
    return static_cast<const KoGeNurbCurve3d*>(mCurve)->isRational();
}

int KoGeNurbCurve2d::numControlPoints() const
{
    return static_cast<const KoGeNurbCurve3d*>(mCurve)->numControlPoints();
}

KoGePoint2d KoGeNurbCurve2d::controlPointAt(int index) const
{
    return drop(static_cast<const KoGeNurbCurve3d*>(mCurve)->controlPointAt(index));
}

double KoGeNurbCurve2d::weightAt(int index) const
{
    return static_cast<const KoGeNurbCurve3d*>(mCurve)->weightAt(index);
}

int KoGeNurbCurve2d::numKnots() const
{
    return static_cast<const KoGeNurbCurve3d*>(mCurve)->numKnots();
}

double KoGeNurbCurve2d::knotAt(int index) const
{
    return static_cast<const KoGeNurbCurve3d*>(mCurve)->knotAt(index);
}

// Knots, weights and flags go straight into the caller's variables; only the control points need a
// 3D stand-by array, since their type differs. Former contents of controlPoints are dropped.
void KoGeNurbCurve2d::getDefinitionData(int& degree, bool& rational, bool& periodic, KoGeKnotVector& knots,
                                        KoGePoint2dArray& controlPoints, KoGeDoubleArray& weights) const
{
    KoGePoint3dArray points;
    static_cast<const KoGeNurbCurve3d*>(mCurve)->getDefinitionData(degree, rational, periodic, knots, points, weights);
    controlPoints.removeAll();
    for (const KoGePoint3d& p : points)
        controlPoints.append(drop(p));
}

Tarn::ErrorStatus KoGeNurbCurve2d::insertKnot(double param, int times)
{
    return static_cast<KoGeNurbCurve3d*>(mCurve)->insertKnot(param, times);
}

Tarn::ErrorStatus KoGeNurbCurve2d::elevateDegree(int plusDegree)
{
    return static_cast<KoGeNurbCurve3d*>(mCurve)->elevateDegree(plusDegree);
}

// A NURBS curve answers to the broader kSplineEnt2d as well, just as circular and elliptical arcs
// both answer to kConic2d.
bool KoGeNurbCurve2d::isKindOf(KoGe::EntityId kind) const
{
    return kind == KoGe::kNurbCurve2d || kind == KoGe::kSplineEnt2d || KoGeCurve2d::isKindOf(kind);
}
