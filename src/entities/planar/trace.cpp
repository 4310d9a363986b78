// The trace and the 2D solid: their corners, filing in both formats, legacy record, listing and audit.

#include <kodb/database/audit/audit_checks.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/basics/real_checks.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/entities/thickness_accessors.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "entities/curves/curve/curve_audit.h"
#include "entities/curves/curve/messages.h"
#include "entities/planar/messages.h"
#include "entities/planar/trace_imp.h"

// Registers the trace and the 2D solid and moves their data between world points, files, the
// legacy record, the listing and the audit. Both public classes rest on one implementation, which
// keeps four planar corners, a shared elevation, a thickness and a normal. World points come in
// through storeWorldCorner and go out through worldCorner; both convert with the normal held at
// that moment, so a new normal has to be stored before the corners that belong to it. The two file
// readers gather a record in TraceFields and commit it only once reading has succeeded, while the
// legacy record is stored directly.
KORX_CONS_DEFINE_MEMBERS(KoDbTrace, KoDbEntity, .drawingVersion = KoDb::kZsfR12, .ztxName = u"TRACE",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbSolid, KoDbEntity, .drawingVersion = KoDb::kZsfR12, .ztxName = u"SOLID",
                         .appName = u"Plexibase Classes")

namespace {

// The four corners use consecutive group codes, 10 to 13, so a corner's index is its code minus
// this value.
constexpr std::int16_t kGroupCorner = 10;
constexpr std::int16_t kLegacyTrace = 9;
constexpr std::int16_t kLegacySolid = 11;
constexpr std::int16_t kDerivedClass = 26;
constexpr kodb::MessageId kCornerLabels[4] = {kodb::msg::listCorner1, kodb::msg::listCorner2, kodb::msg::listCorner3,
                                              kodb::msg::listCorner4};

// Holding place for a record being read, so that the entity's own fields stay untouched until the
// whole record is accepted. plusZ is used by the compact form alone.
struct TraceFields
{
    double thickness = 0.0;
    double elevation = 0.0;
    KoGePoint2d corners[4];
    bool plusZ = false;
    KoGeVector3d normal;
};

} // namespace

KoDbImpTrace::KoDbImpTrace(KoDbEntity* owner) : KoDbImpEntity(owner) {}

// The elevation supplies the third coordinate, since corners are stored flat. The result holds
// only for the current normal and elevation, so callers that change either must take their world
// points first.
KoGePoint3d KoDbImpTrace::worldCorner(int index) const
{
    KoGePoint3d point(corners[index].x, corners[index].y, elevation);
    ecs2wcs(normalVector(), point);
    return point;
}

void KoDbImpTrace::storeWorldCorner(int index, const KoGePoint3d& point)
{
    // Most shapes lie in the XY plane, whose entity system is the world's: the transform would only turn a
    // negative zero into a positive one, which adding zero does as well.
    const KoGeVector3d normal = normalVector();
    KoGePoint3d local(point.x + 0.0, point.y + 0.0, point.z + 0.0);
    // The comparison is exact: a normal that differs from +Z by the smallest amount takes the full
    // transform, which starts again from the untouched point.
    if (normal.x != 0.0 || normal.y != 0.0 || normal.z != 1.0) {
        local = point;
        wcs2ecs(normal, local);
    }
    corners[index].set(local.x, local.y);
    // The last corner stored decides the height of all four. With a +Z normal, storing points at
    // heights 0, 0, 0 and 5 in turn leaves the whole figure at elevation 5.
    elevation = local.z;
}

std::int16_t KoDbImpTrace::tcode() const
{
    // The classes are compared for identity, not for kinship, so an object of a class derived from
    // the trace or the solid falls through to the last return.
    const KoRxClass* own = publicObject()->isA();
    if (own == KoDbTrace::desc())
        return kLegacyTrace;
    if (own == KoDbSolid::desc())
        return kLegacySolid;
    return kDerivedClass;
}

// Writes thickness, elevation, corners and normal in the order zsfInFields reads them; the two
// must change together, because nothing in the stream names a field. Single write results are
// dropped and the filer's status is returned once at the end.
Tarn::ErrorStatus KoDbImpTrace::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (kodb::filesCompactly(filer)) {
        (void)kodb::writeCompactThickness(filer, *this);
        (void)filer->writeDouble(elevation);
        for (const KoGePoint2d& corner : corners)
            (void)filer->writePoint2d(corner);
        // Only a normal set to +Z takes the short form; one never set is written in full.
        const bool plusZ = normalState() == kNormalPlusZ;
        (void)filer->writeBool(plusZ);
        // The flag goes out first and tells the reader whether a vector follows, so a +Z normal
        // costs only the flag.
        if (!plusZ)
            (void)filer->writeVector3d(normalVector());
        return filer->filerStatus();
    }
    (void)filer->writeDouble(thickness());
    (void)filer->writeDouble(elevation);
    for (const KoGePoint2d& corner : corners)
        (void)filer->writePoint2d(corner);
    (void)filer->writeVector3d(normalVector());
    return filer->filerStatus();
}

// Chooses between the compact and the full form by the same test as zsfOutFields, so both sides
// agree on the layout. Thickness and normal are the only fields whose encoding differs.
Tarn::ErrorStatus KoDbImpTrace::zsfInFields(KoDbZsfFiler* filer)
{
    TraceFields read;
    const bool compact = kodb::filesCompactly(filer);
    if (compact)
        (void)kodb::readCompactThickness(filer, read.thickness);
    else
        (void)filer->readDouble(&read.thickness);
    (void)filer->readDouble(&read.elevation);
    for (KoGePoint2d& corner : read.corners)
        (void)filer->readPoint2d(&corner);
    if (compact)
        (void)kodb::readCompactNormal(filer, read.plusZ, read.normal);
    else
        (void)filer->readVector3d(&read.normal);
    // One check covers all the reads above. A failure leaves here before the first store, so the
    // entity keeps its former values.
    if (const Tarn::ErrorStatus status = filer->filerStatus(); status != Tarn::eOk)
        return status;
    storeThickness(read.thickness);
    elevation = read.elevation;
    for (int i = 0; i < 4; ++i)
        corners[i] = read.corners[i];
    // The short form restores the +Z state itself rather than a vector equal to +Z, so writing the
    // entity again takes the short form again.
    if (compact && read.plusZ)
        storeNormalState(kNormalPlusZ);
    else
        kodb::storeSimpleNormal(*this, read.normal);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpTrace::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbTrace");
    // Every corner repeats the common elevation as its third coordinate; no group of its own
    // carries it. The points are in the entity's system, not in world coordinates.
    for (int i = 0; i < 4; ++i)
        (void)filer->writePoint3d(static_cast<std::int16_t>(kGroupCorner + i),
                                  KoGePoint3d(corners[i].x, corners[i].y, elevation));
    if (filer->includesDefaultValues() || thickness() != 0.0)
        (void)filer->writeDouble(kodb::ztx::kThickness, thickness());
    // The test is on the state, not on the vector: a normal that was never set is written even
    // when defaults are left out.
    if (filer->includesDefaultValues() || normalState() != kNormalPlusZ)
        (void)filer->writeVector3d(kodb::ztx::kNormal, normalVector());
    return filer->filerStatus();
}

// Every group is read before anything is stored, so that a refused record leaves the trace as it was.
Tarn::ErrorStatus KoDbImpTrace::ztxInFields(KoDbZtxFiler* filer)
{
    TraceFields read;
    // The writer may leave out a +Z normal, so a record without that group has to end up with +Z
    // and not with the normal the entity had before.
    read.normal = KoGeVector3d::kZAxis;
    read.elevation = elevation;
    bool seen[4] = {false, false, false, false};
    resbuf item{};
    Tarn::ErrorStatus status = Tarn::eOk;
    while ((status = filer->readResBuf(&item)) == Tarn::eOk) {
        const double* v = item.resval.rpoint;
        const std::int16_t code = item.restype;
        if (code >= kGroupCorner && code < kGroupCorner + 4) {
            const int i = code - kGroupCorner;
            read.corners[i].set(v[0], v[1]);
            // Each corner group overwrites the elevation, so the one read last wins. For corners
            // filed with heights 2, 2, 2 and 7 the trace ends at elevation 7.
            read.elevation = v[2];
            seen[i] = true;
        } else if (code == kodb::ztx::kNormal) {
            const KoGeVector3d n(v[0], v[1], v[2]);
            // The normal is brought to unit length, so (0, 0, 5) becomes (0, 0, 1). A zero vector
            // has no direction to scale and is replaced by +Z.
            read.normal = n.isZeroLength() ? KoGeVector3d::kZAxis : n.normal();
        } else {
            return kodb::refuseZtxGroup(filer, code);
        }
    }
    // End of file is the normal way out of the loop; any other status is an error and is passed on
    // with nothing stored.
    if (status != Tarn::eEndOfFile)
        return status;
    // All four corners are required, in whatever order they came. The first absent one is refused
    // by its group code: a record without the third corner is refused for group 12.
    for (int i = 0; i < 4; ++i) {
        if (!seen[i]) {
            return kodb::refuseMissingZtxGroup(filer, kGroupCorner + i);
        }
    }
    kodb::storeSimpleNormal(*this, read.normal);
    // The thickness comes from the filer, not from the loop, which has no branch for that group.
    storeThickness(filer->thickness());
    elevation = read.elevation;
    for (int i = 0; i < 4; ++i)
        corners[i] = read.corners[i];
    return Tarn::eOk;
}

// Corners fill consecutive scalar slots, x before y: corner 0 takes slots 0 and 1, corner 3 takes
// slots 6 and 7. They stay in the entity's system, so elevation and extrusion are needed to place
// them.
void KoDbImpTrace::fillLegacyRecord(erstruc& record) const
{
    record.setKind(tcode());
    for (int i = 0; i < 4; ++i) {
        *record.erPoint(2 * i) = corners[i].x;
        *record.erPoint(2 * i + 1) = corners[i].y;
    }
    record.elevation = elevation;
    record.thickness = thickness();
    const KoGeVector3d n = normalVector();
    record.extrusion[0] = n.x;
    record.extrusion[1] = n.y;
    record.extrusion[2] = n.z;
}

void KoDbImpTrace::setFromLegacyRecord(const erstruc& record)
{
    // The cast only gives access to erPoint; the slots are read and the caller's record is not
    // changed.
    auto& slots = const_cast<erstruc&>(record);
    for (int i = 0; i < 4; ++i)
        corners[i].set(*slots.erPoint(2 * i), *slots.erPoint(2 * i + 1));
    elevation = record.elevation;
    storeThickness(record.thickness);
    kodb::storeSimpleNormal(*this, KoGeVector3d(record.extrusion[0], record.extrusion[1], record.extrusion[2]));
}

// Prints the corners in stored order, 0 to 3, not in the order the outline visits them. Each is
// taken to world coordinates first and then converted for display.
void KoDbImpTrace::list() const
{
    const KoGeVector3d n = normalVector();
    for (int i = 0; i < 4; ++i) {
        double at[3] = {corners[i].x, corners[i].y, elevation};
        double world[3] = {at[0], at[1], at[2]};
        KoGePoint3d p(at[0], at[1], at[2]);
        ecs2wcs(n, p);
        world[0] = p.x;
        world[1] = p.y;
        world[2] = p.z;
        cvwtu(world, world);
        (void)aprintf(u"  %16s ", kodb::messageText(kCornerLabels[i]));
        (void)aprintf(u"%sX=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", kodb::messageText(kodb::msg::listTraceAt), world[0],
                      world[1], world[2]);
    }
    double normal[3] = {n.x, n.y, n.z};
    cvwtlv(normal, normal);
    cvltuv(normal, normal);
    const double plusZ[3] = {0.0, 0.0, 1.0};
    // The extrusion is printed only when the converted normal and +Z do not count as the same
    // plane, so the usual flat case lists just its corners.
    if (!sameplane(normal, plusZ)) {
        (void)aprintf(kodb::messageText(kodb::msg::listTraceExtrusion), u"");
        (void)aprintf(u"X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", normal[0], normal[1], normal[2]);
    }
}

// The curve audit runs first and its status goes to settleAudit with the count of errors found
// here. Thickness and normal are changed only when the caller asked for fixes.
Tarn::ErrorStatus KoDbImpTrace::audit(KoDbAuditInfo* info)
{
    const Tarn::ErrorStatus base = KoDbImpCurve::auditCurve(*this, info);
    const KoDbObject* object = publicObject();
    std::int32_t count = 0;
    double height = thickness();
    if (auditThickness(info, height, object)) {
        ++count;
        if (info->fixErrors())
            storeThickness(0.0);
    }
    KoGeVector3d n = normalVector();
    if (auditUnitVector(info, n, database()) && info->fixErrors())
        kodb::storeSimpleNormal(*this, n);
    // Each corner with a bad coordinate counts once, and the elevation once.
    for (KoGePoint2d& corner : corners) {
        bool bad = false;
        for (double* value : {&corner.x, &corner.y}) {
            // The check works on a copy, so the report shows the value as stored. A corner with
            // both coordinates bad gives two reports, one for X and one for Y, but adds one to the
            // count.
            double checked = *value;
            if (!VerifyReal::impCheckScalar(checked, nullptr)) {
                auditNamedValue(info, value == &corner.x ? u"X" : u"Y", *value, 0.0);
                bad = true;
            }
        }
        if (bad)
            ++count;
    }
    double checked = elevation;
    if (!VerifyReal::impCheckScalar(checked, nullptr)) {
        auditNamedValue(info, u"Elevation", elevation, 0.0);
        ++count;
    }
    return kodb::settleAudit(info, base, count, false);
}

Tarn::ErrorStatus KoDbImpTrace::getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const
{
    // The plane's origin is the point of the normal's axis at the elevation, not a corner. With a
    // +Z normal and elevation 5 it is (0, 0, 5), and it stays there when the corners move
    // sideways.
    KoGePoint3d origin(0.0, 0.0, elevation);
    ecs2wcs(normalVector(), origin);
    (void)plane.set(origin, normalVector());
    planarity = KoDb::kPlanar;
    return Tarn::eOk;
}

namespace kodb {

void dropAddedDuplicates(KoGePoint3dArray& points, int first)
{
    // Walking backwards lets a point be removed without shifting those still to be visited. With
    // first = 2, the list A, B, C, D, C loses its last C; an added point equal to A stays, because
    // points before first are not compared.
    for (int i = points.length() - 1; i > first; --i)
        for (int j = first; j < i; ++j)
            if (points[i].isEqualTo(points[j])) {
                points.removeAt(i);
                break;
            }
}

// Only the two types that would extend this entity are changed; the others pass through as they
// are.
KoDb::Intersect neverExtendThis(KoDb::Intersect type)
{
    if (type == KoDb::kExtendThis)
        return KoDb::kOnBothOperands;
    if (type == KoDb::kExtendBoth)
        return KoDb::kExtendArg;
    return type;
}

} // namespace kodb

KoDbTrace::KoDbTrace() : KoDbEntity(new KoDbImpTrace(this)) {}

KoDbTrace::KoDbTrace(const KoGePoint3d& p0, const KoGePoint3d& p1, const KoGePoint3d& p2, const KoGePoint3d& p3)
    : KoDbTrace()
{
    // The delegated constructor has already made the implementation, so its normal is there for
    // the conversion. Points of unequal height are flattened to the height of p3.
    const KoGePoint3d points[4] = {p0, p1, p2, p3};
    for (int i = 0; i < 4; ++i)
        traceImp()->storeWorldCorner(i, points[i]);
}

Tarn::ErrorStatus KoDbTrace::getClassID(kodb::platform::Guid* classId) const
{
    // A null pointer is accepted: nothing is written and the call still succeeds.
    if (classId)
        *classId = kodb::platform::Guid{0x071339A1, 0x1946, 0x44B2, {0xB6, 0x3E, 0x50, 0x45, 0x9B, 0x15, 0xDB, 0x86}};
    return Tarn::eOk;
}

bool KoDbTrace::isPlanar() const
{
    return true;
}

Tarn::ErrorStatus KoDbTrace::getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const
{
    return traceImp()->getPlane(plane, planarity);
}

KoDbSolid::KoDbSolid() : KoDbEntity(new KoDbImpSolid(this)) {}

KoDbSolid::KoDbSolid(const KoGePoint3d& p0, const KoGePoint3d& p1, const KoGePoint3d& p2, const KoGePoint3d& p3)
    : KoDbSolid()
{
    const KoGePoint3d points[4] = {p0, p1, p2, p3};
    for (int i = 0; i < 4; ++i)
        traceImp()->storeWorldCorner(i, points[i]);
}

// A triangle is kept as four corners with the third repeated. The outline visits 0, 1, 3, 2, so
// its edge from corner 3 to corner 2 has no length, and code that walks the edges has to expect
// that.
KoDbSolid::KoDbSolid(const KoGePoint3d& p0, const KoGePoint3d& p1, const KoGePoint3d& p2) : KoDbSolid(p0, p1, p2, p2) {}

Tarn::ErrorStatus KoDbSolid::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0xA6A3D586, 0x44CF, 0x44C2, {0xA9, 0x2C, 0x62, 0x0B, 0xB7, 0x13, 0xB4, 0xF2}};
    return Tarn::eOk;
}

bool KoDbSolid::isPlanar() const
{
    return false;
}

Tarn::ErrorStatus KoDbSolid::getPlane(KoGePlane&, KoDb::Planarity&) const
{
    return Tarn::eNotApplicable;
}

// The same include is expanded twice, with TRACE_CLASS naming first the trace and then the solid,
// so an edit to it reaches both classes.
#define TRACE_CLASS KoDbTrace
#include "entities/planar/trace_members.inc"
#undef TRACE_CLASS

#define TRACE_CLASS KoDbSolid
#include "entities/planar/trace_members.inc"
#undef TRACE_CLASS
