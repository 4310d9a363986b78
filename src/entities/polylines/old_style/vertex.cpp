// The vertex base and the 2D vertex: values, their place in the polyline's plane, and their records.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/geometry/linear/vector2d.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "entities/curves/curve/messages.h"
#include "entities/curves/curve/simple_entity_values.h"
#include "entities/polylines/old_style/legacy_slots.h"
#include "entities/polylines/old_style/polyline2d_imp.h"
#include "entities/polylines/old_style/vertex_groups.h"

#include <cmath>
#include <memory>

KORX_CONS_DEFINE_MEMBERS(KoDbVertex, KoDbEntity)
KORX_CONS_DEFINE_MEMBERS(KoDb2dVertex, KoDbVertex, .drawingVersion = KoDb::kZsfR12, .ztxName = u"VERTEX",
                         .appName = u"Plexibase Classes")

namespace {

// Tolerance for skipping widths when a vertex is scaled. Storage does not use it: isZero compares
// exactly.
constexpr double kZero = 1e-10;
constexpr double kTwoPi = 2.0 * M_PI;

using enum kodb::polylines::VertexGroup;

// The presence byte of the plain record.
constexpr std::uint8_t kHasStartWidth = 1;
// These bits are written to and read from the record for filers other than file filers, so writer
// and reader must agree on them. A missing end width is read as the start width, a missing value
// of the other kinds as zero.
constexpr std::uint8_t kHasEndWidth = 2;
constexpr std::uint8_t kHasBulge = 4;
constexpr std::uint8_t kHasTangent = 8;

// Exact on purpose of storage: a width of 1e-12 still takes a slot, and negative zero counts as
// zero.
bool isZero(double value)
{
    return value == 0.0;
}

// The polyline that holds a database-resident vertex, reached for reading whatever its open state. The guard
// closes it again only when it was opened here.
class OwnerAccess
{
public:
    // A vertex without an owner keeps the initial eOwnerNotSet and a null object; a failed open
    // keeps the status of that open. Callers test the pointer first and then report the status.
    explicit OwnerAccess(const KoDbObject& vertex)
    {
        if (vertex.ownerId().isNull())
            return;
        KoDbObject* object = nullptr;
        mStatus = accessKoDbObjectForRead(object, vertex.ownerId(), nullptr, mOpened, true);
        if (mStatus == Tarn::eOk)
            mObject = object;
    }
    ~OwnerAccess()
    {
        // The polyline stays accessible as long as the guard lives, so callers put the guard in an
        // inner block when they need the polyline released before they go on.
        if (mObject && mOpened && mObject->close() != Tarn::eOk)
            KODB_FATAL(u"a vertex could not close its polyline");
    }
    OwnerAccess(const OwnerAccess&) = delete;
    OwnerAccess& operator=(const OwnerAccess&) = delete;

    KoDbObject* object() const { return mObject; }
    // Null as well when the owner was reached but is another kind of object; object() is then
    // still set, and ztxOutFields tells the two cases apart by that.
    const KoDb2dPolyline* polyline() const { return KoDb2dPolyline::cast(mObject); }
    Tarn::ErrorStatus status() const { return mStatus; }

private:
    KoDbObject* mObject = nullptr;
    bool mOpened = false;
    Tarn::ErrorStatus mStatus = Tarn::eOwnerNotSet;
};

// Groups that the last "POLYLINE" record of an exchange read gave as its default widths: they are the widths of
// the "VERTEX" records that follow it and leave theirs out.
struct RememberedWidths
{
    // Compared for identity only, never followed, so that widths left by one exchange read are not
    // applied to another filer's vertices.
    const KoDbZtxFiler* filer = nullptr;
    double start = 0.0;
    double end = 0.0;
};

// Thread rule: each thread's own, for the exchange read in progress on it.
thread_local RememberedWidths tRemembered;

} // namespace

namespace kodb::polylines {

// Replaces whatever the previous polyline left, so the widths apply until the next call on the
// same thread.
void rememberDefaultWidths(const KoDbZtxFiler* filer, double start, double end)
{
    tRemembered = {filer, start, end};
}

} // namespace kodb::polylines

// The vertex base

KoDbVertex::KoDbVertex() : KoDbEntity(new KoDbImpVertex(this)) {}
KoDbVertex::KoDbVertex(KoDbImpVertex* imp) : KoDbEntity(imp) {}
KoDbVertex::~KoDbVertex() = default;

void KoDbVertex::xmitPropagateModify() const
{
    // A vertex that is not yet in a polyline has nobody to notify.
    const KoDbObjectId owner = ownerId();
    if (owner.isNull() || !owner.isValid())
        return;
    KoDbObject* object = nullptr;
    // The owner hears of the change whether or not someone holds it open for write; an owner that is notifying,
    // or open for notify, already hears nothing more.
    if (kodbOpenKoDbObject(object, owner, KoDb::kForNotify, true) != Tarn::eOk)
        return;
    object->recvPropagateModify(this);
    (void)object->close();
}

KoDbImpVertex* KoDbVertex::vertexImp() const
{
    // Holds because the constructors accept nothing but a KoDbImpVertex or a class derived from
    // it.
    return static_cast<KoDbImpVertex*>(imp());
}

// Writes the flag byte after the entity's own fields and before those of the derived vertex;
// zsfInFields reads in the same order. A filer that merely collects references gets no plain
// values, here or in the derived class.
Tarn::ErrorStatus KoDbVertex::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::zsfOutFields(filer);
    if (status != Tarn::eOk || kodb::onlySeeksReferences(filer, false))
        return status;
    return filer->writeUInt8(vertexImp()->vertexFlagBits());
}

Tarn::ErrorStatus KoDbVertex::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::zsfInFields(filer);
    if (status != Tarn::eOk || kodb::onlySeeksReferences(filer, true))
        return status;
    std::uint8_t flags = 0;
    // Read into a local first, so a failed read leaves the stored flags alone.
    if (const Tarn::ErrorStatus read = filer->readUInt8(&flags); read != Tarn::eOk)
        return read;
    vertexImp()->setVertexFlags(flags);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbVertex::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    return filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbVertex");
}

Tarn::ErrorStatus KoDbVertex::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxInFields(filer);
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbVertex"))
        return filer->filerStatus();
    return Tarn::eOk;
}

// The 2D vertex: values

KoGePoint3d KoDbImp2dVertex::position() const
{
    // Z lives in an optional slot and reads as 0 when the slot is absent, which spares flat
    // vertices the storage.
    return {mX, mY, slots().real(kSlotZ, 0.0)};
}

void KoDbImp2dVertex::setPosition(const KoGePoint3d& position)
{
    mX = position.x;
    mY = position.y;
    storeOptional(kSlotZ, position.z);
}

// Absent and zero mean the same for the values stored here, so zero removes the slot. The presence
// byte in zsfOutFields relies on this, since it records slots and not values.
void KoDbImp2dVertex::storeOptional(int slot, double value)
{
    if (isZero(value))
        slots().clear(slot);
    else
        slots().setReal(slot, value);
}

// The end width is kept only while it differs from the start width, so it is read before and stored again after.
void KoDbImp2dVertex::storeStartWidth(double width)
{
    // With start 2 and no end slot, the end width is 2. Setting the start to 5 without this step
    // would silently move the end to 5 too; here 2 is read first and then stored as an end width
    // of its own.
    const double end = endWidth();
    storeOptional(kSlotStartWidth, width);
    storeEndWidth(end);
}

// Does not go through storeOptional, because an absent end width means "same as the start" and not
// zero. A taper from 2 to 0 needs a real 0 in the slot. The start width must be up to date before
// this is called.
void KoDbImp2dVertex::storeEndWidth(double width)
{
    if (width == startWidth())
        slots().clear(kSlotEndWidth);
    else
        slots().setReal(kSlotEndWidth, width);
}

KoDb::Vertex2dType KoDbImp2dVertex::vertexType() const
{
    // Several type bits may be set at once; control wins over spline fit, and spline fit over
    // curve fit.
    if (mFlags & kSplineControl)
        return KoDb::k2dSplineCtlVertex;
    if (mFlags & kSplineFitVertex)
        return KoDb::k2dSplineFitVertex;
    if (mFlags & kCurveFitExtra)
        return KoDb::k2dCurveFitVertex;
    return KoDb::k2dVertex;
}

void KoDbImp2dVertex::setVertexType(KoDb::Vertex2dType type)
{
    // Keeps the tangent bit and drops all others, so the former type cannot survive beside the new
    // one.
    std::uint8_t flags = mFlags & kTangentUsed;
    switch (type) {
    case KoDb::k2dSplineCtlVertex: flags |= kSplineControl; break;
    case KoDb::k2dSplineFitVertex: flags |= kSplineFitVertex; break;
    case KoDb::k2dCurveFitVertex: flags |= kCurveFitExtra; break;
    default: break;
    }
    mFlags = flags;
}

// Carries the vertex from its old plane to world, through the transform, and into the plane of the
// new normal. The caller decides on the mirroring and supplies both normals. The scaling check
// comes before any change, so a refused transform leaves the vertex untouched.
Tarn::ErrorStatus KoDbImp2dVertex::transformInPolylinePlane(const KoGeMatrix3d& transform,
                                                            const KoGeVector3d& oldNormal,
                                                            const KoGeVector3d& newNormal, double elevation,
                                                            bool mirror)
{
    if (!transform.isUniScaledOrtho(KoGeContext::gTol))
        return Tarn::eCannotScaleNonUniformly;
    // A mirrored arc turns the other way in its plane, which the sign of the bulge expresses; its
    // size is kept because uniform scaling does not alter it.
    if (mirror && bulge() != 0.0)
        storeBulge(-bulge());
    // The polyline's elevation takes the place of the vertex's own z, which is then overwritten
    // with the result.
    KoGePoint3d place(mX, mY, elevation);
    place.transformBy(KoGeMatrix3d::planeToWorld(oldNormal));
    place.transformBy(transform);
    place.transformBy(KoGeMatrix3d::worldToPlane(newNormal));
    setPosition(place);
    const double scale = transform.scale();
    // Both widths are read before either is stored. Start 2 with an equal end, scaled by 3:
    // storing 6 as the start first keeps the end at 2, then storing 6 as the end makes them equal
    // again and clears the slot.
    const double start = startWidth();
    const double end = endWidth();
    if (std::fabs(start) > kZero)
        storeStartWidth(start * scale);
    if (std::fabs(end) > kZero)
        storeEndWidth(end * scale);
    // A tangent that is not in use is not turned, so its stored angle stays as it was.
    if (tangentUsed()) {
        // The tangent turns with the plane's x axis.
        KoGeVector3d xAxis = KoGeVector3d::kXAxis;
        xAxis.transformBy(KoGeMatrix3d::planeToWorld(oldNormal));
        xAxis.transformBy(transform);
        xAxis.transformBy(KoGeMatrix3d::worldToPlane(newNormal));
        // The angle of the transformed x axis is the turn of the plane. A tangent of 300 degrees
        // turned by 90 gives 390, which fmod brings back to 30; the tests for negative values keep
        // the result from dropping below zero.
        double turn = std::atan2(xAxis.y, xAxis.x);
        if (turn < 0.0)
            turn += kTwoPi;
        double turned = std::fmod(tangent() + turn, kTwoPi);
        if (turned < 0.0)
            turned += kTwoPi;
        storeTangent(turned);
    }
    return Tarn::eOk;
}

KoDb2dVertex::KoDb2dVertex() : KoDbVertex(new KoDbImp2dVertex(this)) {}

// A negative width means "not given" and leaves the width at its initial state. Start 3 with end
// -1 gives a taper to 0, because storeStartWidth preserves the earlier end width.
KoDb2dVertex::KoDb2dVertex(const KoGePoint3d& position, double bulge, double startWidth, double endWidth,
                           double tangent)
    : KoDb2dVertex()
{
    KoDbImp2dVertex* v = vertex2dImp();
    v->setPosition(position);
    v->storeBulge(bulge);
    if (startWidth >= 0.0)
        v->storeStartWidth(startWidth);
    if (endWidth >= 0.0)
        v->storeEndWidth(endWidth);
    v->storeTangent(tangent);
}

KoDb2dVertex::KoDb2dVertex(KoDbImp2dVertex* imp) : KoDbVertex(imp) {}
KoDb2dVertex::~KoDb2dVertex() = default;

KoDbImp2dVertex* KoDb2dVertex::vertex2dImp() const
{
    // Valid because the constructors of this class pass on a KoDbImp2dVertex.
    return static_cast<KoDbImp2dVertex*>(imp());
}

KoDb::Vertex2dType KoDb2dVertex::vertexType() const
{
    return vertex2dImp()->vertexType();
}

KoGePoint3d KoDb2dVertex::position() const
{
    return vertex2dImp()->position();
}

Tarn::ErrorStatus KoDb2dVertex::setPosition(const KoGePoint3d& position)
{
    assertWriteEnabled();
    vertex2dImp()->setPosition(position);
    return Tarn::eOk;
}

double KoDb2dVertex::startWidth() const
{
    return vertex2dImp()->startWidth();
}

Tarn::ErrorStatus KoDb2dVertex::setStartWidth(double width)
{
    // Refused before the write check, so an invalid width does not touch the object at all.
    if (width < 0.0)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    vertex2dImp()->storeStartWidth(width);
    return Tarn::eOk;
}

double KoDb2dVertex::endWidth() const
{
    return vertex2dImp()->endWidth();
}

Tarn::ErrorStatus KoDb2dVertex::setEndWidth(double width)
{
    if (width < 0.0)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    vertex2dImp()->storeEndWidth(width);
    return Tarn::eOk;
}

double KoDb2dVertex::bulge() const
{
    return vertex2dImp()->bulge();
}

Tarn::ErrorStatus KoDb2dVertex::setBulge(double bulge)
{
    assertWriteEnabled();
    vertex2dImp()->storeBulge(bulge);
    return Tarn::eOk;
}

bool KoDb2dVertex::isTangentUsed() const
{
    return vertex2dImp()->tangentUsed();
}

// Switches the use of the tangent separately from its angle, which setTangent stores. The switch
// matters to transformBy, which turns the angle only while it is in use.
Tarn::ErrorStatus KoDb2dVertex::useTangent()
{
    assertWriteEnabled();
    vertex2dImp()->setTangentUsed(true);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb2dVertex::ignoreTangent()
{
    assertWriteEnabled();
    vertex2dImp()->setTangentUsed(false);
    return Tarn::eOk;
}

double KoDb2dVertex::tangent() const
{
    return vertex2dImp()->tangent();
}

Tarn::ErrorStatus KoDb2dVertex::setTangent(double tangent)
{
    assertWriteEnabled();
    vertex2dImp()->storeTangent(tangent);
    return Tarn::eOk;
}

// Without an owning 2D polyline the matrix keeps what the caller put in, so callers should
// initialise it.
void KoDb2dVertex::getEcs(KoGeMatrix3d& ecs) const
{
    OwnerAccess owner(*this);
    if (const KoDb2dPolyline* polyline = owner.polyline())
        polyline->getEcs(ecs);
}

double KoDb2dVertex::drawnThickness() const
{
    OwnerAccess owner(*this);
    const KoDb2dPolyline* polyline = owner.polyline();
    return polyline ? polyline->thickness() : 0.0;
}

// Transforms the vertex alone: the polyline's plane is read and left unchanged, which is why the
// same normal is passed as old and new and a negative determinant is what marks a mirror.
Tarn::ErrorStatus KoDb2dVertex::transformBy(const KoGeMatrix3d& transform)
{
    KoGeVector3d normal;
    double elevation = 0.0;
    {
        // The inner block closes the polyline before the vertex is modified; the two values needed
        // later are copied out.
        OwnerAccess owner(*this);
        const KoDb2dPolyline* polyline = owner.polyline();
        if (!polyline)
            return owner.status() != Tarn::eOk ? owner.status() : Tarn::eOwnerNotSet;
        normal = polyline->normal();
        elevation = polyline->elevation();
    }
    assertWriteEnabled();
    const Tarn::ErrorStatus status =
        vertex2dImp()->transformInPolylinePlane(transform, normal, normal, elevation, transform.det() < 0.0);
    if (status != Tarn::eOk)
        return status;
    // Extended data follows only after the vertex itself was transformed, and an identity
    // transform skips it.
    if (!transform.isEqualTo(KoGeMatrix3d::kIdentity))
        (void)xDataTransformBy(transform);
    return Tarn::eOk;
}

namespace kodb::polylines {

// A point meets a curve where the curve passes through it, seen in the projection plane when there is one.
Tarn::ErrorStatus intersectAsPoint(const KoGePoint3d& world, const KoDbEntity* other, const KoGePlane* plane,
                                   KoGePoint3dArray& points)
{
    // Something that is not a curve yields eOk with no points, so "no intersection" is not
    // reported as an error. A failed closest-point search is treated the same way.
    const KoDbCurve* curve = KoDbCurve::cast(other);
    if (!curve)
        return Tarn::eOk;
    KoGePoint3d closest;
    if (plane) {
        // The search runs along the plane's normal, and both points are projected before they are
        // compared, so points at different heights over the plane can meet. The point appended is
        // the vertex's own, not its projection.
        if (curve->getClosestPointTo(world, plane->normal(), closest) == Tarn::eOk &&
            closest.orthoProject(*plane).isEqualTo(world.orthoProject(*plane)))
            points.append(world);
        return Tarn::eOk;
    }
    if (curve->getClosestPointTo(world, closest) == Tarn::eOk && closest.isEqualTo(world))
        points.append(world);
    return Tarn::eOk;
}

} // namespace kodb::polylines

Tarn::ErrorStatus KoDb2dVertex::intersectWith(const KoDbEntity* other, KoDb::Intersect, KoGePoint3dArray& points,
                                              std::int64_t, std::int64_t) const
{
    // The vertex's world position depends on the polyline, so the owner must be reachable. The
    // kind of intersection and the two markers do not affect a point.
    OwnerAccess owner(*this);
    const KoDb2dPolyline* polyline = owner.polyline();
    if (!polyline)
        return Tarn::eOwnerNotSet;
    return kodb::polylines::intersectAsPoint(polyline->vertexPosition(*this), other, nullptr, points);
}

Tarn::ErrorStatus KoDb2dVertex::intersectWith(const KoDbEntity* other, KoDb::Intersect, const KoGePlane& plane,
                                              KoGePoint3dArray& points, std::int64_t, std::int64_t) const
{
    OwnerAccess owner(*this);
    const KoDb2dPolyline* polyline = owner.polyline();
    if (!polyline)
        return Tarn::eOwnerNotSet;
    return kodb::polylines::intersectAsPoint(polyline->vertexPosition(*this), other, &plane, points);
}

Tarn::ErrorStatus KoDb2dVertex::copyFrom(const KoRxObject* other)
{
    // The type is checked before the write check, so a wrong source leaves this vertex alone.
    const KoDb2dVertex* source = KoDb2dVertex::cast(other);
    if (!source)
        return Tarn::eWrongObjectType;
    assertWriteEnabled();
    (void)setPropertiesFrom(source, false);
    KoDbImp2dVertex* v = vertex2dImp();
    const KoDbImp2dVertex* s = source->vertex2dImp();
    v->setPosition(s->position());
    v->storeBulge(s->bulge());
    // Start before end: storeEndWidth compares with the start width already stored.
    v->storeStartWidth(s->startWidth());
    v->storeEndWidth(s->endWidth());
    v->storeTangent(s->tangent());
    // Set after the values, so that the flags end up equal to the source's, the tangent bit
    // included.
    v->setVertexFlags(s->vertexFlags());
    return Tarn::eOk;
}

// The 2D vertex: records

Tarn::ErrorStatus KoDbImp2dVertex::zsfOutFields(KoDbZsfFiler* filer) const
{
    // Widths are written as magnitudes because in the file record a minus sign has a meaning of
    // its own. Two zero widths cannot use it, so they go out as two separate zeros.
    const double start = std::fabs(startWidth());
    const double end = std::fabs(endWidth());
    if (filer->isFileFiler()) {
        (void)filer->writeDouble(mX);
        (void)filer->writeDouble(mY);
        (void)filer->writeDouble(slots().real(kSlotZ, 0.0));
        // Equal widths travel as one negative value.
        if (start > 0.0 && start == end) {
            (void)filer->writeDouble(-start);
        } else {
            (void)filer->writeDouble(start);
            (void)filer->writeDouble(end);
        }
        (void)filer->writeDouble(bulge());
        (void)filer->writeDouble(tangent());
        return filer->filerStatus();
    }
    (void)filer->writePoint3d(position());
    // Each bit mirrors the presence of a slot, and the values follow in the order of the bits.
    // Start 3 with an equal end writes the byte 1 and one width; start 3 with end 0 writes the
    // byte 3 and both.
    std::uint8_t present = 0;
    if (slots().has(kSlotStartWidth))
        present |= kHasStartWidth;
    if (slots().has(kSlotEndWidth))
        present |= kHasEndWidth;
    if (slots().has(kSlotBulge))
        present |= kHasBulge;
    if (slots().has(kSlotTangent))
        present |= kHasTangent;
    (void)filer->writeUInt8(present);
    if (present & kHasStartWidth)
        (void)filer->writeDouble(start);
    if (present & kHasEndWidth)
        (void)filer->writeDouble(end);
    if (present & kHasBulge)
        (void)filer->writeDouble(bulge());
    if (present & kHasTangent)
        (void)filer->writeDouble(tangent());
    return filer->filerStatus();
}

// Values are read into locals and stored only when all arrived.
Tarn::ErrorStatus KoDbImp2dVertex::zsfInFields(KoDbZsfFiler* filer)
{
    KoGePoint3d place;
    double start = 0.0;
    double end = 0.0;
    double readBulge = 0.0;
    double readTangent = 0.0;
    if (filer->isFileFiler()) {
        (void)filer->readDouble(&place.x);
        (void)filer->readDouble(&place.y);
        (void)filer->readDouble(&place.z);
        (void)filer->readDouble(&start);
        // -2.5 stands for start and end both 2.5, and no end width follows in the record; reading
        // one here would shift the bulge and tangent that come next.
        if (start < 0.0) {
            start = -start;
            end = start;
        } else {
            (void)filer->readDouble(&end);
        }
        (void)filer->readDouble(&readBulge);
        (void)filer->readDouble(&readTangent);
    } else {
        (void)filer->readPoint3d(&place);
        std::uint8_t present = 0;
        (void)filer->readUInt8(&present);
        if (present & kHasStartWidth)
            (void)filer->readDouble(&start);
        // Set before the end bit is tested, since a missing end width means that it equals the
        // start.
        end = start;
        if (present & kHasEndWidth)
            (void)filer->readDouble(&end);
        if (present & kHasBulge)
            (void)filer->readDouble(&readBulge);
        if (present & kHasTangent)
            (void)filer->readDouble(&readTangent);
    }
    // One check covers the reads above, whose own results are discarded.
    if (const Tarn::ErrorStatus status = filer->filerStatus(); status != Tarn::eOk)
        return status;
    setPosition(place);
    // Stored directly and not through storeStartWidth, because the old end width need not be kept:
    // the next line replaces it. The order matters, as storeEndWidth compares with the new start.
    storeOptional(kSlotStartWidth, start);
    storeEndWidth(end);
    storeBulge(readBulge);
    storeTangent(readTangent);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb2dVertex::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbVertex::zsfOutFields(filer);
    if (status != Tarn::eOk || kodb::onlySeeksReferences(filer, false))
        return status;
    return vertex2dImp()->zsfOutFields(filer);
}

Tarn::ErrorStatus KoDb2dVertex::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbVertex::zsfInFields(filer);
    if (status != Tarn::eOk || kodb::onlySeeksReferences(filer, true))
        return status;
    return vertex2dImp()->zsfInFields(filer);
}

Tarn::ErrorStatus KoDb2dVertex::ztxOutFields(KoDbZtxFiler* filer) const
{
    Tarn::ErrorStatus status = KoDbVertex::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    // These stay zero for a vertex without an owner, which then writes its nonzero widths.
    double elevation = 0.0;
    double defaultStart = 0.0;
    double defaultEnd = 0.0;
    {
        OwnerAccess owner(*this);
        if (owner.object()) {
            const KoDb2dPolyline* polyline = owner.polyline();
            // An owner of another kind is refused, while a missing owner is accepted. The fallback
            // makes sure that an error is returned even if the filer does not report one after
            // setError.
            if (!polyline) {
                filer->setError(Tarn::eWrongSubentityType, u"A 2D vertex belongs to an object that is no 2D polyline");
                return filer->filerStatus() != Tarn::eOk ? filer->filerStatus() : Tarn::eWrongSubentityType;
            }
            elevation = polyline->elevation();
            defaultStart = polyline->defaultStartWidth();
            defaultEnd = polyline->defaultEndWidth();
        }
    }
    const bool defaults = filer->includesDefaultValues();
    const KoDbImp2dVertex* v = vertex2dImp();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDb2dVertex");
    // The z written is the polyline's elevation and not the vertex's own.
    const KoGePoint3d place = v->position();
    (void)filer->writePoint3d(kVertexPoint, KoGePoint3d(place.x, place.y, elevation));
    // A width is left out when it equals the polyline's default, not when it is zero. Under a
    // default of 2, a width of 0 must be written, or reading the record back would give 2.
    if (defaults || v->startWidth() != defaultStart)
        (void)filer->writeDouble(kVertexStartWidth, v->startWidth());
    if (defaults || v->endWidth() != defaultEnd)
        (void)filer->writeDouble(kVertexEndWidth, v->endWidth());
    // The remaining values have no default in the polyline; a missing group is read back as zero.
    if (defaults || v->bulge() != 0.0)
        (void)filer->writeDouble(kVertexBulge, v->bulge());
    if (defaults || v->vertexFlags() != 0)
        (void)filer->writeInt16(kVertexFlags, static_cast<std::int16_t>(v->vertexFlags()));
    if (defaults || v->tangent() != 0.0)
        (void)filer->writeDouble(kVertexTangent, v->tangent());
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDb2dVertex::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbVertex::ztxInFields(filer);
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDb2dVertex"))
        return filer->filerStatus();
    KoGePoint3d place;
    bool havePoint = false;
    double start = 0.0;
    double end = 0.0;
    // Applies the default widths only in a file read, and only when they came from this very
    // filer. A width group in the record overrides its own value and leaves the other at the
    // default.
    if (filer->filerType() == KoDb::kFileFiler && tRemembered.filer == filer) {
        start = tRemembered.start;
        end = tRemembered.end;
    }
    double readBulge = 0.0;
    double readTangent = 0.0;
    std::int16_t flags = 0;
    resbuf item{};
    Tarn::ErrorStatus read = Tarn::eOk;
    // Values gather in locals until the record ends, so a read error, an unknown group or a
    // missing point returns before the vertex is changed.
    while ((read = filer->readResBuf(&item)) == Tarn::eOk) {
        switch (item.restype) {
        case kVertexPoint:
            place.set(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
            havePoint = true;
            break;
        case kVertexStartWidth: start = item.resval.rreal; break;
        case kVertexEndWidth: end = item.resval.rreal; break;
        case kVertexBulge: readBulge = item.resval.rreal; break;
        case kVertexTangent: readTangent = item.resval.rreal; break;
        case kVertexFlags: flags = item.resval.rint; break;
        default: return kodb::refuseZtxGroup(filer, item.restype);
        }
    }
    // End of file is the normal way out of the loop; any other status is a failure.
    if (read != Tarn::eEndOfFile)
        return read;
    // The point is the one group without a usable default.
    if (!havePoint) {
        return kodb::refuseMissingZtxGroup(filer, kVertexPoint);
    }
    assertWriteEnabled();
    KoDbImp2dVertex* v = vertex2dImp();
    v->setPosition(place);
    // The group carries 16 bits and the vertex keeps the low 8.
    v->setVertexFlags(static_cast<std::uint8_t>(flags));
    // Start first: storing it preserves the earlier end width, which the next line then replaces
    // with the one that was read.
    v->storeStartWidth(start);
    v->storeEndWidth(end);
    v->storeBulge(readBulge);
    v->storeTangent(readTangent);
    return Tarn::eOk;
}

// The record's thickness and elevation are its polyline's and stay as they were.
Tarn::ErrorStatus KoDb2dVertex::fillLegacyRecord(erstruc& record) const
{
    namespace legacy = kodb::polylines::legacy;
    // Held aside across the base class's fill, which works on the same record, and put back
    // afterwards.
    const double thickness = record.thickness;
    const double elevation = record.elevation;
    const Tarn::ErrorStatus status = KoDbEntity::fillLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    record.thickness = thickness;
    record.elevation = elevation;
    const KoDbImp2dVertex* v = vertex2dImp();
    record.setKind(legacy::kVertexKind);
    const KoGePoint3d at = v->position();
    // The record addresses the coordinates one by one, at consecutive positions from kPosition.
    const double values[3] = {at.x, at.y, at.z};
    for (int i = 0; i < 3; ++i)
        *record.er3dPoint(legacy::kPosition + i) = values[i];
    *record.erFloat(legacy::kStartWidth) = v->startWidth();
    *record.erFloat(legacy::kEndWidth) = v->endWidth();
    *record.erFloat(legacy::kBulge) = v->bulge();
    *record.erReal(legacy::kTangent) = v->tangent();
    *record.erInt(legacy::kVertexFlags) = v->vertexFlags();
    // The face numbers mean nothing for a 2D vertex; zeroing them keeps earlier contents of the
    // record from showing through.
    for (int i = 0; i < 4; ++i)
        *record.erInt(legacy::kFaceNumber + i) = 0;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb2dVertex::setFromLegacyRecord(const erstruc& record)
{
    namespace legacy = kodb::polylines::legacy;
    const Tarn::ErrorStatus status = KoDbEntity::setFromLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    // The record's accessors are used here through a non-const reference, but nothing is written
    // to it.
    auto& slots = const_cast<erstruc&>(record);
    KoDbImp2dVertex* v = vertex2dImp();
    v->setPosition(KoGePoint3d(*slots.er3dPoint(legacy::kPosition), *slots.er3dPoint(legacy::kPosition + 1),
                               *slots.er3dPoint(legacy::kPosition + 2)));
    // The same order as in the other readers: start width, then end width, and the flags after the
    // values.
    v->storeStartWidth(*slots.erFloat(legacy::kStartWidth));
    v->storeEndWidth(*slots.erFloat(legacy::kEndWidth));
    v->storeBulge(*slots.erFloat(legacy::kBulge));
    v->storeTangent(*slots.erReal(legacy::kTangent));
    v->setVertexFlags(static_cast<std::uint8_t>(*slots.erInt(legacy::kVertexFlags)));
    return Tarn::eOk;
}
