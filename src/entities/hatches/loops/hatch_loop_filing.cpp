// The filed forms of hatch loops and patterns. Counts from a file are checked before anything is allocated, and a
// loop is stored only when all of it was read.

#include "entities/hatches/loops/hatch_loop_filing.h"

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/geometry/curves/circ_arc2d.h>
#include <kodb/geometry/curves/line2d.h>
#include <kodb/geometry/curves/nurb_curve2d.h>
#include <kodb/geometry/linear/angle.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/ztx_refusals.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 2.0 * kPi;
// Handed along with each real, point and vector the exchange writers put out.
constexpr int kFullPrecision = 16;
// Room reserved ahead of the values: enough for ordinary loops, never more than a lying count makes us take.
constexpr int kReserveLimit = 4096;
// Beyond this a spline's degree is no spline of a drawing.
constexpr std::int32_t kMaxDegree = 25;

// Several codes have more than one meaning: 72 is an edge kind or the bulge mark, 73 is closed,
// counter-clockwise or rational, and 40 also carries an ellipse's ratio. Only the position in the
// sequence tells them apart, so readers must ask for groups in exactly the order the writers use.
enum GroupCode : std::int16_t {
    kGroupPoint = 10,
    kGroupSecondPoint = 11,
    kGroupRadius = 40,
    kGroupKnot = 40,
    kGroupBulge = 42,
    kGroupWeight = 42,
    kGroupStartAngle = 50,
    kGroupEndAngle = 51,
    kGroupEdgeKind = 72,
    kGroupHasBulges = 72,
    kGroupClosed = 73,
    kGroupCounterClockwise = 73,
    kGroupRational = 73,
    kGroupPeriodic = 74,
    kGroupCount = 93,
    kGroupDegree = 94,
    kGroupKnotCount = 95,
    kGroupControlCount = 96,
    kGroupPatternAngle = 53,
    kGroupBaseX = 43,
    kGroupBaseY = 44,
    kGroupOffsetX = 45,
    kGroupOffsetY = 46,
    kGroupDash = 49,
    kGroupLineCount = 78,
    kGroupDashCount = 79,
};

// A counter-clockwise arc's start angle from the x axis.
double angleFromXAxis(const KoGeCircArc2d& arc, double param)
{
    // An arc's parameter is measured from its reference vector in its own turning sense. With the
    // reference at 90 degrees, parameter 30 lies at 120 degrees on a counter-clockwise arc and at
    // 60 on a clockwise one.
    const double reference = arc.refVec().angle();
    return arc.isClockWise() ? reference - param : reference + param;
}

// Marks the filer as damaged unless it already carries an error, so the first cause is kept. The
// status comes back so that a reader can refuse and return in one statement.
Tarn::ErrorStatus refuseRecord(KoDbZsfFiler* filer)
{
    if (filer->filerStatus() == Tarn::eOk)
        filer->setFilerStatus(Tarn::eZsfNeedsRecovery);
    return filer->filerStatus();
}

// The kind decides the cast, so it must match the curve's real class. The order of fields is the
// one zsfInLoopGeometry reads back; a change to one needs the same change in the other.
void writeEdge(KoDbZsfFiler* filer, std::int32_t kind, const KoGeCurve2d& curve)
{
    (void)filer->writeUInt8(static_cast<std::uint8_t>(kind));
    switch (kind) {
    case KoDbHatch::kLine: {
        const auto& line = static_cast<const KoGeLineSeg2d&>(curve);
        (void)filer->writePoint2d(line.startPoint());
        (void)filer->writePoint2d(line.endPoint());
        break;
    }
    case KoDbHatch::kCirArc: {
        // A clockwise arc with its reference at 90 degrees and start 30 begins at 60 degrees from
        // the x axis and is stored as -60, which turned clockwise from the x axis is that same
        // direction. The end is the start plus the sweep, so the sweep is kept as it is and not
        // wrapped.
        const auto& arc = static_cast<const KoGeCircArc2d&>(curve);
        (void)filer->writePoint2d(arc.center());
        (void)filer->writeDouble(arc.radius());
        // Stored from the x axis in the arc's own turning sense.
        const double start =
            arc.isClockWise() ? -angleFromXAxis(arc, arc.startAng()) : angleFromXAxis(arc, arc.startAng());
        (void)filer->writeDouble(start);
        (void)filer->writeDouble(start + (arc.endAng() - arc.startAng()));
        (void)filer->writeBoolean(arc.isClockWise() ? 0 : 1);
        break;
    }
    case KoDbHatch::kEllArc: {
        // The major axis is stored as a vector whose length is the major radius, and the minor
        // radius as a ratio to it. The angles go out as the curve's own parameters, unlike in the
        // exchange form. The turning sense is the sign of the cross product: major (1,0) with
        // minor (0,-1) gives -1 and is stored as 0, clockwise.
        const auto& arc = static_cast<const KoGeEllipArc2d&>(curve);
        const KoGeVector2d major = arc.majorAxis();
        const KoGeVector2d minor = arc.minorAxis();
        (void)filer->writePoint2d(arc.center());
        (void)filer->writeVector2d(major.normal() * arc.majorRadius());
        (void)filer->writeDouble(arc.majorRadius() > 0.0 ? arc.minorRadius() / arc.majorRadius() : 0.0);
        (void)filer->writeDouble(arc.startAng());
        (void)filer->writeDouble(arc.endAng());
        (void)filer->writeBoolean(major.x * minor.y - major.y * minor.x >= 0.0 ? 1 : 0);
        break;
    }
    // Any kind other than the three above is written as a spline. The counts go ahead of the
    // values so that the reader can check them before it takes any.
    default: {
        const KoGeNurbCurve2d* nurbs = static_cast<const KoGeNurbCurve2d*>(&curve);
        int degree = 0;
        bool rational = false;
        bool periodic = false;
        KoGeKnotVector knots;
        KoGePoint2dArray points;
        KoGeDoubleArray weights;
        nurbs->getDefinitionData(degree, rational, periodic, knots, points, weights);
        (void)filer->writeInt32(degree);
        (void)filer->writeBoolean(rational ? 1 : 0);
        (void)filer->writeBoolean(periodic ? 1 : 0);
        (void)filer->writeInt32(knots.length());
        (void)filer->writeInt32(points.length());
        for (int i = 0; i < knots.length(); ++i)
            (void)filer->writeDouble(knots[i]);
        for (int i = 0; i < points.length(); ++i) {
            (void)filer->writePoint2d(points[i]);
            // Each weight follows its own control point. One is written for each point even if the
            // weights run short, because the reader expects as many weights as points.
            if (rational)
                (void)filer->writeDouble(i < weights.length() ? weights[i] : 1.0);
        }
        break;
    }
    }
}

} // namespace

namespace kodb {

// Converts an ellipse parameter to the true angle seen from the centre. With ratio 0.5, parameter
// pi/4 gives atan2(0.354, 0.707), about 0.464 radians.
double ellipseAngleOfParameter(double parameter, double ratio)
{
    double angle = std::atan2(ratio * std::sin(parameter), std::cos(parameter));
    // atan2 only answers within one turn, so whole turns are added or taken off until the angle is
    // within half a turn of the parameter. The end of a full ellipse, parameter 2 pi, comes out
    // near 0 and is lifted back to 2 pi; otherwise its sweep would collapse.
    while (angle <= parameter - kPi)
        angle += kTwoPi;
    while (angle > parameter + kPi)
        angle -= kTwoPi;
    return angle;
}

// The inverse of ellipseAngleOfParameter: with ratio 0.5, an angle of about 0.464 gives back pi/4.
// The same shift by whole turns keeps sweeps longer than half a turn.
double ellipseParameterOfAngle(double angle, double ratio)
{
    double parameter = std::atan2(std::sin(angle), ratio * std::cos(angle));
    while (parameter <= angle - kPi)
        parameter += kTwoPi;
    while (parameter > angle + kPi)
        parameter -= kTwoPi;
    return parameter;
}

// Tells whether the rest of the record could hold count values, so that a false count is caught
// before the loop that reads them. A filer that is not a memory filer cannot be measured and gets
// true; there the filer status is what ends the reading.
bool zsfRecordHolds(KoDbZsfFiler* filer, std::uint64_t count)
{
    KoDbMemoryZsfFiler* memory = KoDbMemoryZsfFiler::cast(filer);
    if (!memory)
        return true;
    const KoDbMemoryBuffer& data = memory->data();
    // An end set on the filer takes precedence over the end of the buffer. With 100 bits left a
    // count of 100 passes and 101 fails; at or past the end only 0 passes.
    const std::uint64_t end = memory->dataEndBits() != 0 ? memory->dataEndBits() : data.bitEnd();
    // Every value takes at least one bit.
    return end > data.bitPosition() ? count <= end - data.bitPosition() : count == 0;
}

// Loops

void zsfOutLoopGeometry(KoDbZsfFiler* filer, const KoHatchBoundaryLoop& loop)
{
    if ((loop.type() & KoDbHatch::kPolyline) != 0) {
        // A loop typed as a polyline but holding none is written as an empty one, so the record
        // still has the fields its type promises.
        static const KoHatchPolyline kEmpty;
        const KoHatchPolyline& polyline = loop.polyline() ? *loop.polyline() : kEmpty;
        const bool bulged = polyline.hasBulges();
        (void)filer->writeBoolean(bulged ? 1 : 0);
        (void)filer->writeBool(polyline.closed);
        (void)filer->writeInt32(polyline.vertices.length());
        for (int i = 0; i < polyline.vertices.length(); ++i) {
            (void)filer->writePoint2d(polyline.vertices[i]);
            // One bulge goes out per vertex, with 0.0 where the array is shorter, because the
            // reader takes a bulge after each point.
            if (bulged)
                (void)filer->writeDouble(i < polyline.bulges.length() ? polyline.bulges[i] : 0.0);
        }
        return;
    }
    const KoHatchEdgeList* edges = loop.edges();
    const int count = edges ? edges->numEdges() : 0;
    (void)filer->writeInt32(count);
    for (int i = 0; i < count; ++i)
        writeEdge(filer, edges->kinds[i], *edges->edges[i]);
}

// Turns an open polyline that ends where it began into a closed one without the repeated vertex:
// (0,0), (4,0), (4,3), (0,0) becomes three vertices with closed set.
void settleReadPolyline(KoHatchPolyline& polyline)
{
    KoGePoint2dArray& v = polyline.vertices;
    KoGeDoubleArray& b = polyline.bulges;
    // A closed polyline stays as it was read: its first vertex put again at its end would only be taken off again,
    // and a copy that found no room would take off a vertex or a bulge of its own.
    if (polyline.closed)
        return;
    if (v.length() >= 2 && v[0].isEqualTo(v[v.length() - 1])) {
        v.removeLast();
        // The bulge list is shortened along with the vertices so that the remaining bulges stay
        // paired with their vertices.
        if (b.length() > 1)
            b.removeLast();
        polyline.closed = true;
    }
}

namespace {

// A spline is made only of data that fit together: a degree, enough control points, knots that do not fall.
KoGeCurve2d* makeSpline(std::int32_t degree, bool rational, bool periodic, const KoGeDoubleArray& knots,
                        const KoGePoint2dArray& points, const KoGeDoubleArray& weights)
{
    // The degree is limited first, so the sums with degree below stay small. Null means the data
    // do not fit, and both readers turn that into a refusal.
    if (degree < 1 || degree > kMaxDegree || points.length() < degree + 1)
        return nullptr;
    // A spline that is not periodic has exactly points + degree + 1 knots: 4 control points of
    // degree 3 need 8. A periodic one is only held to a minimum here.
    if (!periodic && knots.length() != points.length() + degree + 1)
        return nullptr;
    if (periodic && knots.length() < points.length() + 1)
        return nullptr;
    // Written as a negated comparison so that a knot that is not a number is refused along with
    // one that falls. The weight test below works the same way and also refuses zero.
    for (int i = 1; i < knots.length(); ++i)
        if (!(knots[i] >= knots[i - 1]))
            return nullptr;
    for (int i = 0; i < weights.length(); ++i)
        if (!(weights[i] > 0.0))
            return nullptr;
    auto spline =
        rational ? std::make_unique<KoGeNurbCurve2d>(degree, KoGeKnotVector(knots, 1e-9), points, weights, periodic)
                 : std::make_unique<KoGeNurbCurve2d>(degree, KoGeKnotVector(knots, 1e-9), points, periodic);
    // The geometry class has the last word on validity. A rejected spline is freed by its
    // unique_ptr; an accepted one belongs to the caller.
    return spline->isValid() ? spline.release() : nullptr;
}

KoGeCurve2d* makeArc(const KoGePoint2d& center, double radius, double start, double end, bool counterClockwise)
{
    // The angles count from the x axis in the arc's own turning sense, as both writers store them,
    // so the reference vector is fixed at (1,0). The last argument asks for clockwise, hence the
    // negation.
    return new KoGeCircArc2d(center, radius, start, end, KoGeVector2d(1.0, 0.0), !counterClockwise);
}

KoGeCurve2d* makeEllipse(const KoGePoint2d& center, const KoGeVector2d& major, double ratio, double start, double end,
                         bool counterClockwise)
{
    const double radius = major.length();
    // The negated tests also refuse a radius or ratio that is not a number. The radius has to be
    // above zero before the division below.
    if (!(radius > 0.0) || !(ratio > 0.0))
        return nullptr;
    const KoGeVector2d direction = major / radius;
    // The side on which the minor axis lies carries the turning sense, which is what the writers'
    // cross product test recovers.
    const KoGeVector2d minor = counterClockwise ? direction.perpVector() : -direction.perpVector();
    return new KoGeEllipArc2d(center, direction, minor, radius, radius * ratio, start, end);
}

} // namespace

// The type given by the caller, not the data, decides which layout is read. Until the last
// statements the geometry is held by a unique_ptr, so an early return frees it and leaves the loop
// as it was.
Tarn::ErrorStatus zsfInLoopGeometry(KoDbZsfFiler* filer, std::int32_t type, KoHatchBoundaryLoop& loop)
{
    if ((type & KoDbHatch::kPolyline) != 0) {
        std::int32_t bulged = 0;
        bool closed = false;
        std::int32_t count = 0;
        (void)filer->readBoolean(&bulged);
        (void)filer->readBool(&closed);
        (void)filer->readInt32(&count);
        if (filer->filerStatus() != Tarn::eOk)
            return filer->filerStatus();
        // A bulged vertex is at least two values, so 10 of them need room for 20. The product is
        // formed in 64 bits because a large 32-bit count could overflow when doubled.
        if (count < 0 || !zsfRecordHolds(filer, std::uint64_t(count) * (bulged ? 2 : 1)))
            return refuseRecord(filer);
        auto polyline = std::make_unique<KoHatchPolyline>();
        polyline->closed = closed;
        // A filer that cannot be measured lets any count through the check above, so the
        // reservation has its own cap. A count of 1000000 reserves 4096, and the array grows only
        // as points really arrive.
        polyline->vertices.setPhysicalLength(std::min(count, kReserveLimit));
        for (std::int32_t i = 0; i < count && filer->filerStatus() == Tarn::eOk; ++i) {
            KoGePoint2d point;
            (void)filer->readPoint2d(&point);
            // A false answer only leaves the loop; the status check after it decides whether the
            // polyline is kept.
            if (!appendOrFail(filer, polyline->vertices, point))
                break;
            if (bulged) {
                double bulge = 0.0;
                (void)filer->readDouble(&bulge);
                if (!appendOrFail(filer, polyline->bulges, bulge))
                    break;
            }
        }
        if (filer->filerStatus() != Tarn::eOk)
            return filer->filerStatus();
        // Has to run before the polyline is handed over, so the loop receives it already in its
        // closed form.
        settleReadPolyline(*polyline);
        loop.setPolyline(polyline.release());
        loop.setType(type);
        return Tarn::eOk;
    }
    std::int32_t count = 0;
    (void)filer->readInt32(&count);
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    if (count < 0 || !zsfRecordHolds(filer, std::uint64_t(count)))
        return refuseRecord(filer);
    auto edges = std::make_unique<KoHatchEdgeList>();
    for (std::int32_t i = 0; i < count && filer->filerStatus() == Tarn::eOk; ++i) {
        std::uint8_t kind = 0;
        (void)filer->readUInt8(&kind);
        KoGeCurve2d* curve = nullptr;
        switch (kind) {
        // Lines and circular arcs are built before the filer status is looked at, so the curve may
        // hold half-read values. The test at the end of the loop deletes it in that case.
        case KoDbHatch::kLine: {
            KoGePoint2d a, b;
            (void)filer->readPoint2d(&a);
            (void)filer->readPoint2d(&b);
            curve = new KoGeLineSeg2d(a, b);
            break;
        }
        case KoDbHatch::kCirArc: {
            KoGePoint2d center;
            double radius = 0.0, start = 0.0, end = 0.0;
            std::int32_t ccw = 1;
            (void)filer->readPoint2d(&center);
            (void)filer->readDouble(&radius);
            (void)filer->readDouble(&start);
            (void)filer->readDouble(&end);
            (void)filer->readBoolean(&ccw);
            curve = makeArc(center, radius, start, end, ccw != 0);
            break;
        }
        case KoDbHatch::kEllArc: {
            KoGePoint2d center;
            KoGeVector2d major;
            double ratio = 0.0, start = 0.0, end = 0.0;
            std::int32_t ccw = 1;
            (void)filer->readPoint2d(&center);
            (void)filer->readVector2d(&major);
            (void)filer->readDouble(&ratio);
            (void)filer->readDouble(&start);
            (void)filer->readDouble(&end);
            (void)filer->readBoolean(&ccw);
            // After a failed read the break leaves curve null, and the status check after the loop
            // reports the failure. makeEllipse therefore sees only values that were really read.
            if (filer->filerStatus() != Tarn::eOk)
                break;
            curve = makeEllipse(center, major, ratio, start, end, ccw != 0);
            if (!curve)
                return refuseRecord(filer);
            break;
        }
        case KoDbHatch::kSpline: {
            std::int32_t degree = 0, rational = 0, periodic = 0, knotCount = 0, pointCount = 0;
            (void)filer->readInt32(&degree);
            (void)filer->readBoolean(&rational);
            (void)filer->readBoolean(&periodic);
            (void)filer->readInt32(&knotCount);
            (void)filer->readInt32(&pointCount);
            if (filer->filerStatus() != Tarn::eOk)
                break;
            // A control point is two reals, or three values with its weight: 8 knots and 4
            // rational points need room for at least 20. The sum is taken in 64 bits so that large
            // counts cannot wrap.
            if (knotCount < 0 || pointCount < 0 ||
                !zsfRecordHolds(filer, std::uint64_t(knotCount) + std::uint64_t(pointCount) * (rational ? 3 : 2)))
                return refuseRecord(filer);
            KoGeDoubleArray knots;
            KoGePoint2dArray points;
            KoGeDoubleArray weights;
            for (std::int32_t k = 0; k < knotCount && filer->filerStatus() == Tarn::eOk; ++k) {
                double knot = 0.0;
                (void)filer->readDouble(&knot);
                (void)appendOrFail(filer, knots, knot);
            }
            for (std::int32_t k = 0; k < pointCount && filer->filerStatus() == Tarn::eOk; ++k) {
                KoGePoint2d point;
                (void)filer->readPoint2d(&point);
                (void)appendOrFail(filer, points, point);
                // Weights are gathered only for a rational spline, one per point. Otherwise the
                // array stays empty and makeSpline uses the constructor without weights.
                if (rational) {
                    double weight = 1.0;
                    (void)filer->readDouble(&weight);
                    (void)appendOrFail(filer, weights, weight);
                }
            }
            if (filer->filerStatus() != Tarn::eOk)
                break;
            curve = makeSpline(degree, rational != 0, periodic != 0, knots, points, weights);
            if (!curve)
                return refuseRecord(filer);
            break;
        }
        // The length of an unknown kind cannot be known, so nothing after it could be read in step
        // and the whole record is refused.
        default: return refuseRecord(filer);
        }
        // The list takes over a good curve. When the filer has failed the curve was never handed
        // on and has to be deleted here.
        if (curve && filer->filerStatus() == Tarn::eOk)
            edges->append(kind, curve);
        else
            delete curve;
    }
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    loop.setEdges(edges.release());
    loop.setType(type);
    return Tarn::eOk;
}

// The layout is the line count, then for each line five reals, a dash count and the dashes.
// zsfInPattern reads the same order.
void zsfOutPattern(KoDbZsfFiler* filer, const KoHatchPattern& pattern)
{
    (void)filer->writeUInt16(static_cast<std::uint16_t>(pattern.length()));
    for (int i = 0; i < pattern.length(); ++i) {
        const KoHatchPatLine& line = pattern[i];
        (void)filer->writeDouble(line.angle);
        (void)filer->writeDouble(line.baseX);
        (void)filer->writeDouble(line.baseY);
        (void)filer->writeDouble(line.offsetX);
        (void)filer->writeDouble(line.offsetY);
        (void)filer->writeUInt16(static_cast<std::uint16_t>(line.dashes.length()));
        for (int j = 0; j < line.dashes.length(); ++j)
            (void)filer->writeDouble(line.dashes[j]);
    }
}

namespace {

// An absolute limit, used both for offsets in drawing units and for angles in radians.
constexpr double kDegenerateOffset = 1e-10;

// A line whose offset runs along it, or that has no offset, repeats itself and would never end: an audit drops it.
bool repeatsItself(const KoHatchPatLine& line)
{
    // The angle is brought into one turn first and compared with both 0 and a full turn, because
    // an angle a hair below the full turn is also horizontal.
    const double turn = 2.0 * std::numbers::pi;
    const double angle = kodb::normalizedAngle(line.angle);
    const auto near = [&angle](double a) { return std::fabs(angle - a) < kDegenerateOffset; };
    const bool noX = std::fabs(line.offsetX) < kDegenerateOffset;
    const bool noY = std::fabs(line.offsetY) < kDegenerateOffset;
    // A horizontal line with offset (5, 0) lands on itself with each repeat and is caught here; a
    // vertical line with offset (0, 5) is caught by the next test.
    if (noY && (near(0.0) || near(std::numbers::pi) || near(turn)))
        return true;
    if (noX && (near(std::numbers::pi / 2.0) || near(1.5 * std::numbers::pi)))
        return true;
    return noX && noY;
}

} // namespace

Tarn::ErrorStatus zsfInPattern(KoDbZsfFiler* filer, KoHatchPattern& pattern)
{
    std::uint16_t count = 0;
    (void)filer->readUInt16(&count);
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    // Each line has at least six values, five reals and the dash count, so 10 lines need room for
    // 60.
    if (!zsfRecordHolds(filer, std::uint64_t(count) * 6))
        return refuseRecord(filer);
    // The lines collect in a separate pattern, so a record that fails halfway leaves the caller's
    // pattern unchanged.
    KoHatchPattern read;
    for (int i = 0; i < count && filer->filerStatus() == Tarn::eOk; ++i) {
        KoHatchPatLine line;
        (void)filer->readDouble(&line.angle);
        (void)filer->readDouble(&line.baseX);
        (void)filer->readDouble(&line.baseY);
        (void)filer->readDouble(&line.offsetX);
        (void)filer->readDouble(&line.offsetY);
        std::uint16_t dashes = 0;
        (void)filer->readUInt16(&dashes);
        if (filer->filerStatus() != Tarn::eOk)
            break;
        if (!zsfRecordHolds(filer, dashes))
            return refuseRecord(filer);
        for (int j = 0; j < dashes && filer->filerStatus() == Tarn::eOk; ++j) {
            double dash = 0.0;
            (void)filer->readDouble(&dash);
            (void)appendOrFail(filer, line.dashes, dash);
        }
        if (filer->filerStatus() != Tarn::eOk)
            break;
        // Lines are dropped only while an audit is under way, and each one is counted as both
        // found and fixed. The check comes after the dashes are read so that the filer already
        // stands at the next line. In an ordinary read such a line is kept.
        if (KoDbAuditInfo* audit = filer->getAuditInfo(); audit && repeatsItself(line)) {
            audit->errorsFound(1);
            audit->errorsFixed(1);
            continue;
        }
        (void)appendOrFail(filer, read, line);
    }
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    pattern = std::move(read);
    return Tarn::eOk;
}

// The exchange form

ZtxSequence::ZtxSequence(KoDbZtxFiler* filer) : mFiler(filer), mItem(new resbuf{}) {}

// One resbuf serves the whole sequence and is refilled by each read. What item gives out refers to
// that buffer, so it has to be used before the next peek or next, and it ends with this object.
ZtxSequence::~ZtxSequence()
{
    delete mItem;
}

// Tests for an optional group. On a match the item stays current and its value can be taken at
// once, without a call to next; on a mismatch it is pushed back for whoever reads next. Neither a
// mismatch nor a failed read changes the status.
bool ZtxSequence::peek(std::int16_t code)
{
    if (mStatus != Tarn::eOk)
        return false;
    if (mFiler->readResBuf(mItem) != Tarn::eOk)
        return false;
    if (mItem->restype == code)
        return true;
    (void)mFiler->pushBackItem();
    return false;
}

// Demands a group. Once the sequence has failed, each further call answers false without reading,
// so the first failure is the one that is kept.
bool ZtxSequence::next(std::int16_t code)
{
    if (mStatus != Tarn::eOk)
        return false;
    const Tarn::ErrorStatus read = mFiler->readResBuf(mItem);
    // A group that could not be read and a group with another code are reported separately, both
    // naming the code that was expected here.
    if (read != Tarn::eOk) {
        mStatus = kodb::refuseMissingZtxGroup(mFiler, code);
        return false;
    }
    if (mItem->restype != code) {
        mStatus = kodb::refuseZtxGroup(mFiler, code);
        return false;
    }
    return true;
}

// For values that were read but make no sense. An earlier failure is not overwritten, and the
// answer is false so that readers can write return in.refuse().
bool ZtxSequence::refuse()
{
    if (mStatus == Tarn::eOk) {
        mFiler->setError(Tarn::eInvalidResBuf, u"");
        mStatus = Tarn::eInvalidZtxCode;
    }
    return false;
}

// The accessors do not check the item's type. The values share one union in a resbuf, so the
// caller must pick the accessor that fits the code it has just read.
std::int16_t ZtxSequence::int16() const
{
    return mItem->resval.rint;
}

std::int32_t ZtxSequence::int32() const
{
    return mItem->resval.rlong;
}

double ZtxSequence::real() const
{
    return mItem->resval.rreal;
}

KoGePoint2d ZtxSequence::point2d() const
{
    return {mItem->resval.rpoint[0], mItem->resval.rpoint[1]};
}

KoGePoint3d ZtxSequence::point3d() const
{
    return {mItem->resval.rpoint[0], mItem->resval.rpoint[1], mItem->resval.rpoint[2]};
}

const char16_t* ZtxSequence::text() const
{
    // A string item may carry a null pointer; callers get an empty string instead and need no
    // check of their own.
    return mItem->resval.rstring ? mItem->resval.rstring : u"";
}

const resbuf& ZtxSequence::item() const
{
    return *mItem;
}

// ztxInLoopGeometry asks for each group by its code in turn, so the order of the writes is part of
// the format and cannot be changed on one side only.
void ztxOutLoopGeometry(KoDbZtxFiler* filer, const KoHatchBoundaryLoop& loop)
{
    if ((loop.type() & KoDbHatch::kPolyline) != 0) {
        static const KoHatchPolyline kEmpty;
        const KoHatchPolyline& polyline = loop.polyline() ? *loop.polyline() : kEmpty;
        const bool bulged = polyline.hasBulges();
        (void)filer->writeInt16(kGroupHasBulges, bulged ? 1 : 0);
        (void)filer->writeInt16(kGroupClosed, polyline.closed ? 1 : 0);
        (void)filer->writeInt32(kGroupCount, polyline.vertices.length());
        for (int i = 0; i < polyline.vertices.length(); ++i) {
            (void)filer->writePoint2d(kGroupPoint, polyline.vertices[i], kFullPrecision);
            // As in the binary form, a vertex past the end of the bulges still gets a bulge of
            // 0.0, since the reader demands one after each point.
            if (bulged)
                (void)filer->writeDouble(kGroupBulge, i < polyline.bulges.length() ? polyline.bulges[i] : 0.0,
                                         kFullPrecision);
        }
        return;
    }
    const KoHatchEdgeList* edges = loop.edges();
    const int count = edges ? edges->numEdges() : 0;
    (void)filer->writeInt32(kGroupCount, count);
    for (int i = 0; i < count; ++i) {
        const std::int32_t kind = edges->kinds[i];
        const KoGeCurve2d& curve = *edges->edges[i];
        (void)filer->writeInt16(kGroupEdgeKind, static_cast<std::int16_t>(kind));
        switch (kind) {
        case KoDbHatch::kLine: {
            const auto& line = static_cast<const KoGeLineSeg2d&>(curve);
            (void)filer->writePoint2d(kGroupPoint, line.startPoint(), kFullPrecision);
            (void)filer->writePoint2d(kGroupSecondPoint, line.endPoint(), kFullPrecision);
            break;
        }
        case KoDbHatch::kCirArc: {
            // The start is worked out as in writeEdge, so makeArc can rebuild the arc from either
            // form.
            const auto& arc = static_cast<const KoGeCircArc2d&>(curve);
            const double start =
                arc.isClockWise() ? -angleFromXAxis(arc, arc.startAng()) : angleFromXAxis(arc, arc.startAng());
            (void)filer->writePoint2d(kGroupPoint, arc.center(), kFullPrecision);
            (void)filer->writeDouble(kGroupRadius, arc.radius(), kFullPrecision);
            (void)filer->writeDouble(kGroupStartAngle, start, kFullPrecision);
            (void)filer->writeDouble(kGroupEndAngle, start + (arc.endAng() - arc.startAng()), kFullPrecision);
            (void)filer->writeInt16(kGroupCounterClockwise, arc.isClockWise() ? 0 : 1);
            break;
        }
        case KoDbHatch::kEllArc: {
            // The exchange form carries true angles, while the curve and the binary form use
            // parameters. Both ends are converted with the same ratio that is written, and the
            // reader undoes it with that ratio.
            const auto& arc = static_cast<const KoGeEllipArc2d&>(curve);
            const KoGeVector2d major = arc.majorAxis();
            const KoGeVector2d minor = arc.minorAxis();
            // A major radius of zero gives ratio 0, which avoids the division; makeEllipse refuses
            // such an ellipse when it is read.
            const double ratio = arc.majorRadius() > 0.0 ? arc.minorRadius() / arc.majorRadius() : 0.0;
            (void)filer->writePoint2d(kGroupPoint, arc.center(), kFullPrecision);
            (void)filer->writeVector2d(kGroupSecondPoint, major.normal() * arc.majorRadius(), kFullPrecision);
            (void)filer->writeDouble(kGroupRadius, ratio, kFullPrecision);
            (void)filer->writeDouble(kGroupStartAngle, ellipseAngleOfParameter(arc.startAng(), ratio), kFullPrecision);
            (void)filer->writeDouble(kGroupEndAngle, ellipseAngleOfParameter(arc.endAng(), ratio), kFullPrecision);
            (void)filer->writeInt16(kGroupCounterClockwise, major.x * minor.y - major.y * minor.x >= 0.0 ? 1 : 0);
            break;
        }
        default: {
            const auto& nurbs = static_cast<const KoGeNurbCurve2d&>(curve);
            int degree = 0;
            bool rational = false;
            bool periodic = false;
            KoGeKnotVector knots;
            KoGePoint2dArray points;
            KoGeDoubleArray weights;
            nurbs.getDefinitionData(degree, rational, periodic, knots, points, weights);
            (void)filer->writeInt32(kGroupDegree, degree);
            (void)filer->writeInt16(kGroupRational, rational ? 1 : 0);
            (void)filer->writeInt16(kGroupPeriodic, periodic ? 1 : 0);
            (void)filer->writeInt32(kGroupKnotCount, knots.length());
            (void)filer->writeInt32(kGroupControlCount, points.length());
            // The knots go out together first, then each control point with its weight directly
            // after it.
            for (int k = 0; k < knots.length(); ++k)
                (void)filer->writeDouble(kGroupKnot, knots[k], kFullPrecision);
            for (int k = 0; k < points.length(); ++k) {
                (void)filer->writePoint2d(kGroupPoint, points[k], kFullPrecision);
                if (rational)
                    (void)filer->writeDouble(kGroupWeight, k < weights.length() ? weights[k] : 1.0, kFullPrecision);
            }
            break;
        }
        }
    }
}

// False means the sequence has failed and in holds the reason. The loop gets its new geometry and
// type only in the last statements of each branch.
bool ztxInLoopGeometry(ZtxSequence& in, std::int32_t type, KoHatchBoundaryLoop& loop)
{
    if ((type & KoDbHatch::kPolyline) != 0) {
        if (!in.next(kGroupHasBulges))
            return false;
        const bool bulged = in.int16() != 0;
        if (!in.next(kGroupClosed))
            return false;
        auto polyline = std::make_unique<KoHatchPolyline>();
        // The value has to be taken before the next call to next, which reads into the same item.
        polyline->closed = in.int16() != 0;
        if (!in.next(kGroupCount))
            return false;
        const std::int32_t count = in.int32();
        if (count < 0)
            return in.refuse();
        // Nothing is reserved for the count. Each entry needs groups of its own, so a count that
        // is too large ends at the first missing group instead of in a large allocation.
        for (std::int32_t i = 0; i < count; ++i) {
            if (!in.next(kGroupPoint))
                return false;
            if (!in.take(polyline->vertices, in.point2d()))
                return false;
            if (bulged) {
                // The order inside the condition matters: the bulge is taken only once next has
                // confirmed that the current item is one.
                if (!in.next(kGroupBulge) || !in.take(polyline->bulges, in.real()))
                    return false;
            }
        }
        settleReadPolyline(*polyline);
        loop.setPolyline(polyline.release());
        loop.setType(type);
        return true;
    }
    if (!in.next(kGroupCount))
        return false;
    const std::int32_t count = in.int32();
    if (count < 0)
        return in.refuse();
    auto edges = std::make_unique<KoHatchEdgeList>();
    for (std::int32_t i = 0; i < count; ++i) {
        if (!in.next(kGroupEdgeKind))
            return false;
        const std::int16_t kind = in.int16();
        KoGeCurve2d* curve = nullptr;
        switch (kind) {
        case KoDbHatch::kLine: {
            if (!in.next(kGroupPoint))
                return false;
            const KoGePoint2d a = in.point2d();
            if (!in.next(kGroupSecondPoint))
                return false;
            curve = new KoGeLineSeg2d(a, in.point2d());
            break;
        }
        case KoDbHatch::kCirArc: {
            if (!in.next(kGroupPoint))
                return false;
            const KoGePoint2d center = in.point2d();
            if (!in.next(kGroupRadius))
                return false;
            const double radius = in.real();
            if (!in.next(kGroupStartAngle))
                return false;
            const double start = in.real();
            if (!in.next(kGroupEndAngle))
                return false;
            const double end = in.real();
            if (!in.next(kGroupCounterClockwise))
                return false;
            curve = makeArc(center, radius, start, end, in.int16() != 0);
            break;
        }
        case KoDbHatch::kEllArc: {
            if (!in.next(kGroupPoint))
                return false;
            const KoGePoint2d center = in.point2d();
            if (!in.next(kGroupSecondPoint))
                return false;
            // This is a vector from the centre, although it is read as a point: with centre (5,5)
            // and a major axis three units along x, the group holds (3,0) and not (8,5).
            const KoGePoint2d majorEnd = in.point2d();
            if (!in.next(kGroupRadius))
                return false;
            // The ratio comes ahead of the angles in the file, and it must, because turning an
            // angle back into a parameter needs it.
            const double ratio = in.real();
            if (!in.next(kGroupStartAngle))
                return false;
            const double start = ellipseParameterOfAngle(in.real(), ratio);
            if (!in.next(kGroupEndAngle))
                return false;
            const double end = ellipseParameterOfAngle(in.real(), ratio);
            if (!in.next(kGroupCounterClockwise))
                return false;
            curve = makeEllipse(center, KoGeVector2d(majorEnd.x, majorEnd.y), ratio, start, end, in.int16() != 0);
            if (!curve)
                return in.refuse();
            break;
        }
        case KoDbHatch::kSpline: {
            if (!in.next(kGroupDegree))
                return false;
            const std::int32_t degree = in.int32();
            if (!in.next(kGroupRational))
                return false;
            const bool rational = in.int16() != 0;
            if (!in.next(kGroupPeriodic))
                return false;
            const bool periodic = in.int16() != 0;
            if (!in.next(kGroupKnotCount))
                return false;
            const std::int32_t knotCount = in.int32();
            if (!in.next(kGroupControlCount))
                return false;
            const std::int32_t pointCount = in.int32();
            // Negative counts are refused here; otherwise the loops below would simply not run and
            // the spline would be judged on empty arrays.
            if (knotCount < 0 || pointCount < 0)
                return in.refuse();
            KoGeDoubleArray knots;
            KoGePoint2dArray points;
            KoGeDoubleArray weights;
            for (std::int32_t k = 0; k < knotCount; ++k) {
                if (!in.next(kGroupKnot) || !in.take(knots, in.real()))
                    return false;
            }
            for (std::int32_t k = 0; k < pointCount; ++k) {
                if (!in.next(kGroupPoint) || !in.take(points, in.point2d()))
                    return false;
                if (rational) {
                    if (!in.next(kGroupWeight) || !in.take(weights, in.real()))
                        return false;
                }
            }
            // Checks the same rules for a spline as the binary reader does, so neither form can
            // bring in one the other would refuse.
            curve = makeSpline(degree, rational, periodic, knots, points, weights);
            if (!curve)
                return in.refuse();
            break;
        }
        default: return in.refuse();
        }
        // Each case above either leaves a curve or returns, so the list is never given a null one.
        edges->append(kind, curve);
    }
    loop.setEdges(edges.release());
    loop.setType(type);
    return true;
}

// The line count comes first even when it is 0. For each line the five reals follow in the order
// of the codes array in ztxInPattern, then the dash count and the dashes.
void ztxOutPattern(KoDbZtxFiler* filer, const KoHatchPattern& pattern)
{
    (void)filer->writeInt16(kGroupLineCount, static_cast<std::int16_t>(pattern.length()));
    for (int i = 0; i < pattern.length(); ++i) {
        const KoHatchPatLine& line = pattern[i];
        (void)filer->writeDouble(kGroupPatternAngle, line.angle, kFullPrecision);
        (void)filer->writeDouble(kGroupBaseX, line.baseX, kFullPrecision);
        (void)filer->writeDouble(kGroupBaseY, line.baseY, kFullPrecision);
        (void)filer->writeDouble(kGroupOffsetX, line.offsetX, kFullPrecision);
        (void)filer->writeDouble(kGroupOffsetY, line.offsetY, kFullPrecision);
        (void)filer->writeInt16(kGroupDashCount, static_cast<std::int16_t>(line.dashes.length()));
        for (int j = 0; j < line.dashes.length(); ++j)
            (void)filer->writeDouble(kGroupDash, line.dashes[j], kFullPrecision);
    }
}

bool ztxInPattern(ZtxSequence& in, KoHatchPattern& pattern)
{
    // Without a count the hatch has no pattern lines; the item is the next reader's.
    if (!in.peek(kGroupLineCount)) {
        // The old pattern is emptied as well. The status then tells a missing pattern, which is a
        // success, from a sequence that had already failed.
        pattern = KoHatchPattern();
        return in.status() == Tarn::eOk;
    }
    // peek has already made the count the current item; a call to next here would read past it.
    const std::int16_t count = in.int16();
    if (count < 0)
        return in.refuse();
    KoHatchPattern read;
    for (int i = 0; i < count; ++i) {
        KoHatchPatLine line;
        // Entry k of the codes belongs to entry k of the values. A new field needs a place in both
        // arrays, the loop limit raised and a matching write at the same position in
        // ztxOutPattern.
        const std::int16_t codes[5] = {kGroupPatternAngle, kGroupBaseX, kGroupBaseY, kGroupOffsetX, kGroupOffsetY};
        double* values[5] = {&line.angle, &line.baseX, &line.baseY, &line.offsetX, &line.offsetY};
        for (int k = 0; k < 5; ++k) {
            if (!in.next(codes[k]))
                return false;
            *values[k] = in.real();
        }
        if (!in.next(kGroupDashCount))
            return false;
        const std::int16_t dashes = in.int16();
        // Zero dashes is valid and leaves the list empty; only a negative count is refused.
        if (dashes < 0)
            return in.refuse();
        for (int j = 0; j < dashes; ++j) {
            if (!in.next(kGroupDash) || !in.take(line.dashes, in.real()))
                return false;
        }
        if (!in.take(read, line))
            return false;
    }
    // Reached only when each line was read, so any failure above leaves the caller's pattern as it
    // was.
    pattern = std::move(read);
    return true;
}

} // namespace kodb
