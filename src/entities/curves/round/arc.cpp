// The arc: construction, its values and its identity.

#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/entities/thickness_accessors.h"
#include "entities/curves/round/arc_imp.h"

#include <cmath>
#include <numbers>

// Builds arcs, keeps their two angles and derives from them the geometry that other arc code works
// on. The public class holds no values of its own: they live in a KoDbImpArc, reached through
// arcImp(). Constructors and setters store angles reduced by normalizedArcAngle, so the stored end
// may be smaller than the start; raisedEndAngle lifts it by whole turns whenever a range is
// needed. workingArc() then packs center, normal, radius and that range into a geometry library
// arc.
KORX_CONS_DEFINE_MEMBERS(KoDbArc, KoDbCurve, .drawingVersion = KoDb::kZsfR12, .ztxName = u"ARC",
                         .appName = u"Plexibase Classes")

namespace {

constexpr double kTurn = 2.0 * std::numbers::pi;
// Angles this far apart are first reduced to single turns, so that the geometry library sees no huge values.
constexpr double kFarApart = 10.0 * kTurn;

double singleTurn(double angle)
{
    double whole = 0.0;
    return kTurn * std::modf(angle / kTurn, &whole);
}

} // namespace

namespace kodb {

// The legacy reduction, with NaN read as 0 as well.
double normalizedArcAngle(double angle)
{
    return std::isfinite(angle) ? fixangle(angle) : 0.0;
}

// Finds the circle through both points for a bulge, which must not be zero. The center lies off
// the chord's midpoint by k half chords: from (0,0) to (2,0), bulge 1 gives k = 0 and center
// (1,0), while bulge 0.5 gives k = 0.75, center (1,0.75) and radius 1.25.
void bulgeArc(double bulge, const double first[2], const double second[2], KoGePoint3d& center, double& radius,
              double& startAngle, double& endAngle)
{
    const double k = (1.0 / bulge - bulge) / 2.0;
    center.set((first[0] + second[0] - (second[1] - first[1]) * k) / 2.0,
               ((second[0] - first[0]) * k + first[1] + second[1]) / 2.0, 0.0);
    radius = std::hypot(first[0] - center.x, first[1] - center.y);
    startAngle = fixangle(tarn_atan2(first[1] - center.y, first[0] - center.x));
    endAngle = fixangle(tarn_atan2(second[1] - center.y, second[0] - center.x));
    // Arcs run counterclockwise from start to end; a negative bulge goes the other way round, so
    // the ends are exchanged.
    if (bulge < 0.0)
        std::swap(startAngle, endAngle);
}

// Whole turns are added at once rather than one by one, so that a huge gap read from a file cannot stall.
double raisedEndAngle(double start, double end)
{
    // Equal angles stay equal and mean an arc without sweep, not a full turn.
    if (!std::isfinite(start) || !std::isfinite(end) || end >= start)
        return end;
    // Start 3π/2 and end π/2 leave a gap of half a turn, which rounds up to one turn: the end
    // becomes 5π/2.
    double raised = end + std::ceil((start - end) / kTurn) * kTurn;
    // Rounding can leave it a step short; at magnitudes where a turn no longer counts, the start stands in.
    if (raised < start)
        raised += kTurn;
    return raised < start ? start : raised;
}

} // namespace kodb

KoDbImpArc::KoDbImpArc(KoDbArc* arc) : KoDbImpCircle(arc) {}

double KoDbImpArc::endParam() const
{
    return kodb::raisedEndAngle(startAngle, endAngle);
}

// The reference axis is the perpendicular vector of the normal, from which the stored angles are
// measured. With fullCircle the stored angles are ignored, which serves searches that may leave
// the arc.
KoGeCircArc3d KoDbImpArc::workingArc(bool fullCircle) const
{
    const KoGeVector3d normal = normalVector();
    if (fullCircle)
        return KoGeCircArc3d(worldCenter(), normal, normal.perpVector(), radius, 0.0, kTurn);
    return KoGeCircArc3d(worldCenter(), normal, normal.perpVector(), radius, startParam(), endParam());
}

// The new curve is a copy that the caller takes over.
Tarn::ErrorStatus KoDbImpArc::getGeCurve(KoGeCurve3d*& curve) const
{
    curve = new KoGeCircArc3d(workingArc());
    return Tarn::eOk;
}

KoGePoint3d KoDbImpArc::startPoint() const
{
    double start = startAngle;
    double end = endAngle;
    // Dropping whole turns from both angles leaves the points they stand for in place.
    if (std::fabs(end - start) > kFarApart) {
        start = singleTurn(start);
        end = singleTurn(end);
    }
    const KoGeVector3d normal = normalVector();
    return KoGeCircArc3d(worldCenter(), normal, normal.perpVector(), radius, start, end).startPoint();
}

KoGePoint3d KoDbImpArc::endPoint() const
{
    double start = startAngle;
    double end = endAngle;
    if (std::fabs(end - start) > kFarApart) {
        start = singleTurn(start);
        end = singleTurn(end);
    }
    const KoGeVector3d normal = normalVector();
    // The reduction can put the end below the start, so it is raised again: 0.5 and 11.25 turns
    // become 0.5 and 0.25, then 0.5 and 1.25.
    const KoGeCircArc3d arc(worldCenter(), normal, normal.perpVector(), radius, start,
                            kodb::raisedEndAngle(start, end));
    return arc.endPoint();
}

std::int16_t KoDbImpArc::tcode() const
{
    // The comparison is with the exact class, so an object of a derived class gets 26.
    return publicObject()->isA() == KoDbArc::desc() ? 8 : 26;
}

KoDbArc::KoDbArc() : KoDbCurve(new KoDbImpArc(this)) {}

KoDbArc::KoDbArc(const KoGePoint3d& center, double radius, double startAngle, double endAngle) : KoDbArc()
{
    KoDbImpArc* a = arcImp();
    a->setWorldCenter(center);
    a->storeRadius(radius);
    a->startAngle = kodb::normalizedArcAngle(startAngle);
    a->endAngle = kodb::normalizedArcAngle(endAngle);
}

KoDbArc::KoDbArc(const KoGePoint3d& center, const KoGeVector3d& normal, double radius, double startAngle,
                 double endAngle)
    : KoDbArc()
{
    KoDbImpArc* a = arcImp();
    // The normal goes in before the center, as the center is a world point and has to hold under
    // the new normal.
    a->setNormalKeepingCenter(normal.normal());
    a->setWorldCenter(center);
    a->storeRadius(radius);
    a->startAngle = kodb::normalizedArcAngle(startAngle);
    a->endAngle = kodb::normalizedArcAngle(endAngle);
}

KoDbArc::KoDbArc(KoDbImpArc* imp) : KoDbCurve(imp) {}

KoDbArc::~KoDbArc() = default;

KoDbImpArc* KoDbArc::arcImp() const
{
    // The cast relies on the constructors, which give the base class a KoDbImpArc.
    return static_cast<KoDbImpArc*>(imp());
}

double KoDbArc::startAngle() const
{
    return arcImp()->startAngle;
}

// A non-finite angle is stored as 0 and still reported as eOk. The end angle is not touched; its
// raised value is worked out anew when asked for.
Tarn::ErrorStatus KoDbArc::setStartAngle(double angle)
{
    assertWriteEnabled();
    arcImp()->startAngle = kodb::normalizedArcAngle(angle);
    return Tarn::eOk;
}

double KoDbArc::endAngle() const
{
    return arcImp()->endAngle;
}

Tarn::ErrorStatus KoDbArc::setEndAngle(double angle)
{
    assertWriteEnabled();
    arcImp()->endAngle = kodb::normalizedArcAngle(angle);
    return Tarn::eOk;
}

KODB_ENTITY_THICKNESS(KoDbArc, arcImp)

KODB_ROUND_ACCESSORS(KoDbArc, arcImp)

Tarn::ErrorStatus KoDbArc::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0xEF01D98A, 0x747B, 0x4522, {0xAD, 0x70, 0x99, 0x1B, 0x90, 0x85, 0x5D, 0xBF}};
    return Tarn::eOk;
}

double KoDbArc::drawnThickness() const
{
    return arcImp()->thickness();
}

KODB_ENTITY_SHADOWS_NEED_THICKNESS(KoDbArc)
