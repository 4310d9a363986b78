/*
 * Holds the state that places an underlay (DGN, ZPF or PDF content) in a drawing: normal,
 * position, rotation, scale, clip boundary, display flags, contrast, fade and the id of the
 * definition that owns the content. The state lives in the implementation object reached through
 * impOf, with the position kept in the coordinate system of the normal. From it the code derives a
 * content-to-world matrix, and extents and grip points go through that matrix. The reference must
 * also be a persistent reactor of its definition; one that is not yet in a database has this put
 * off until subClose. Both file formats read into locals first and then go through the checking
 * setters. The three kinds at the end differ in defaults, class id and frame setting, and the
 * design-file kind also converts its content on close.
 */
#include <kodb/attachments/underlays/dgn_item.h>
#include <kodb/attachments/underlays/underlay_reference.h>
#include <kodb/geometry/linear/angle.h>

#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/filers/filer_types.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/geometry/curves/line2d.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>

#include "attachments/underlays/underlay_imp.h"
#include "database/filers/exchange/messages.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "foundation/basics/message.h"
#include "foundation/basics/whole_append.h"

#include <algorithm>
#include <cmath>
#include <new>

// The base is registered without a constructor, so only the three kinds below can be made by
// class. Each kind has its own ztxName, which names it in the exchange format.
KORX_NO_CONS_DEFINE_MEMBERS(KoDbUnderlayReference, KoDbEntity)
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbDgnReference, KoDbUnderlayReference,
                                           .drawingVersion = KoDb::kZsf2010Beta, .maintenanceVersion = 0,
                                           .proxyFlags = 1153, .ztxName = u"DGNUNDERLAY",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbZpfReference, KoDbUnderlayReference,
                                           .drawingVersion = KoDb::kZsf2010Beta, .maintenanceVersion = 0,
                                           .proxyFlags = 1153, .ztxName = u"ZPFUNDERLAY",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbPdfReference, KoDbUnderlayReference,
                                           .drawingVersion = KoDb::kZsf2010Beta, .maintenanceVersion = 0,
                                           .proxyFlags = 1153, .ztxName = u"PDFUNDERLAY",
                                           .appName = u"Plexibase Classes")

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

// The group codes that ztxOutFields writes and ztxInFields switches on. Both sides must use the
// same numbers, and a changed number would make files already written unreadable. kClipPoint
// repeats once for each boundary point; the others are written at most once.
enum GroupCode : std::int16_t {
    kPosition = 10,
    kClipPoint = 11,
    kScaleX = 41,
    kScaleY = 42,
    kScaleZ = 43,
    kRotation = 50,
    kNormal = 210,
    kFlags = 280,
    kContrast = 281,
    kFade = 282,
    kDefinition = 340,
};

// Gives a changeable object even for a const reference, so the compiler does not stop a const
// method from writing through it. Methods that change state call assertWriteEnabled themselves.
KoDbImpUnderlayReference* impOf(const KoDbUnderlayReference* reference)
{
    return KoDbImpUnderlayReference::of(reference);
}

// The shared body of the four flag setters. It touches only the bits in flag, so the others keep
// their values. The casts are needed because the bit operators work on int.
Tarn::ErrorStatus setFlag(KoDbUnderlayReference& reference, std::uint8_t flag, bool on)
{
    reference.assertWriteEnabled();
    std::uint8_t& flags = impOf(&reference)->flags;
    flags = on ? static_cast<std::uint8_t>(flags | flag) : static_cast<std::uint8_t>(flags & ~flag);
    return Tarn::eOk;
}

// Expects at least one point. It takes the first point that differs from points[0] as the
// direction and measures the others against it; when there is no such point, the set counts as
// colinear.
bool allColinear(const KoArray<KoGePoint2d>& points)
{
    const KoGePoint2d& a = points[0];
    int other = -1;
    for (int i = 1; i < points.length() && other < 0; ++i)
        if (!points[i].isEqualTo(a))
            other = i;
    if (other < 0)
        return true;
    const KoGeVector2d along = points[other] - a;
    for (int i = 0; i < points.length(); ++i) {
        const KoGeVector2d to = points[i] - a;
        // The cross product grows with both lengths, so the tolerance grows with them too, but
        // never drops below 1e-10. For (0,0), (1,0), (1,1) the last point gives 1*1 - 0*1 = 1, far
        // over the limit, so the points are not colinear.
        if (std::fabs(along.x * to.y - along.y * to.x) > 1e-10 * std::max(1.0, along.length() * to.length()))
            return false;
    }
    return true;
}

// Twice the signed area of the triangle o, a, b: positive when the turn is counterclockwise,
// negative when clockwise, zero when the three are in line. For (0,0), (1,0), (0,1) it gives 1.
double cross(const KoGePoint2d& o, const KoGePoint2d& a, const KoGePoint2d& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

/// Whether p, on the line through a and b, lies on the segment from a to b.
bool within(const KoGePoint2d& a, const KoGePoint2d& b, const KoGePoint2d& p)
{
    return p.x >= std::min(a.x, b.x) - 1e-12 && p.x <= std::max(a.x, b.x) + 1e-12 &&
           p.y >= std::min(a.y, b.y) - 1e-12 && p.y <= std::max(a.y, b.y) + 1e-12;
}

/// Edges that are not neighbours share no point in a simple outline: touching counts as meeting.
bool segmentsMeet(const KoGePoint2d& a, const KoGePoint2d& b, const KoGePoint2d& c, const KoGePoint2d& d)
{
    const double d1 = cross(c, d, a);
    const double d2 = cross(c, d, b);
    const double d3 = cross(a, b, c);
    const double d4 = cross(a, b, d);
    // A true crossing: the ends of each segment lie strictly on opposite sides of the other. For
    // (0,0)-(2,2) against (0,2)-(2,0) the four values are -4, 4, 4 and -4, so they cross.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    auto zero = [](double value) { return std::fabs(value) <= 1e-12; };
    // What is left is touching: an end that is in line with the other segment and also lies within
    // it. Being in line alone is not enough, since the end may lie beyond the segment.
    return (zero(d1) && within(c, d, a)) || (zero(d2) && within(c, d, b)) || (zero(d3) && within(a, b, c)) ||
           (zero(d4) && within(a, b, d));
}

/// Neighbouring edges meet at their shared point; they overlap only when they turn back along each other.
bool overlaps(const KoGePoint2d& a, const KoGePoint2d& b, const KoGePoint2d& c, const KoGePoint2d& d)
{
    // Unless both ends of the second edge are in line with the first, the two can share no more
    // than a point.
    if (std::fabs(cross(a, b, c)) > 1e-12 || std::fabs(cross(a, b, d)) > 1e-12)
        return false;
    const KoGeVector2d u = b - a;
    const KoGeVector2d v = d - c;
    // On one line, a negative dot product means opposite directions. For (0,0)-(2,0) followed by
    // (2,0)-(1,0) it is 2 * -1 = -2, so the second edge runs back over the first; an edge that
    // goes straight on gives a positive value.
    return u.x * v.x + u.y * v.y < 0.0;
}

// Tests each pair of edges of the closed outline, so the work grows with the square of the number
// of points. It expects at least one point.
bool selfIntersecting(const KoArray<KoGePoint2d>& points)
{
    // Points that repeat the one before are dropped, because they would make edges of no length
    // and shift which edges count as neighbours.
    std::vector<KoGePoint2d> ring{points[0]};
    for (int i = 1; i < points.length(); ++i)
        if (!points[i].isEqualTo(ring.back()))
            ring.push_back(points[i]);
    // An outline may come closed or open. A last point equal to the first is taken off here, and
    // the first is then appended once, so both forms give the same ring.
    if (ring.size() > 1 && ring.back().isEqualTo(ring.front()))
        ring.pop_back();
    ring.push_back(ring.front());
    const std::size_t m = ring.size();
    for (std::size_t i = 0; i + 1 < m; ++i)
        for (std::size_t j = i + 1; j + 1 < m; ++j) {
            // The last edge ends where edge 0 starts, so these two are neighbours as well. With
            // four corners the ring has m = 5 entries and the edges 0 to 3, and the pair (0, 3) is
            // the one where j == m - 2.
            const bool neighbours = j == i + 1 || (i == 0 && j == m - 2);
            if (neighbours ? overlaps(ring[i], ring[i + 1], ring[j], ring[j + 1])
                           : segmentsMeet(ring[i], ring[i + 1], ring[j], ring[j + 1]))
                return true;
        }
    return false;
}

} // namespace

namespace kodb {

// The rule for boundaries, applied by setClipBoundary and by both readers through takeReadClip. No
// points is valid and means there is no boundary; one point is refused; two are opposite corners
// of a rectangle; three or more are an outline that must have area and must not meet itself.
bool isValidClipBoundary(const KoArray<KoGePoint2d>& points)
{
    if (points.length() == 0)
        return true;
    if (points.length() == 1)
        return false;
    if (points.length() == 2) {
        const KoGeVector2d span = points[1] - points[0];
        // Both sides of the rectangle must be longer than 1e-6. The corners (0,0) and (5,0) are
        // refused because the height is 0; their order does not matter, since the absolute values
        // are compared.
        return std::fabs(span.x) > 1e-6 && std::fabs(span.y) > 1e-6;
    }
    return !allColinear(points) && !selfIntersecting(points);
}

} // namespace kodb

// ---- polygons of the content

std::vector<KoGePoint3d> KoDbImpUnderlayReference::clipPolygon() const
{
    // Two stored points become four corners, going round from the first point: (1,2) and (5,4)
    // give (1,2), (5,2), (5,4), (1,4). Grip numbers and the search for the opposite corner in
    // moveGripPointsAt rely on this order.
    std::vector<KoGePoint3d> polygon;
    if (clipBoundary.length() == 2) {
        const KoGePoint2d& a = clipBoundary[0];
        const KoGePoint2d& b = clipBoundary[1];
        polygon = {{a.x, a.y, 0}, {b.x, a.y, 0}, {b.x, b.y, 0}, {a.x, b.y, 0}};
    } else {
        for (int i = 0; i < clipBoundary.length(); ++i)
            polygon.emplace_back(clipBoundary[i].x, clipBoundary[i].y, 0.0);
    }
    return polygon;
}

// The rectangle of the content in the content's own coordinates, cut to the clip when clipping is
// on. Callers must set min and max beforehand, because not every path that returns eOk writes
// them.
Tarn::ErrorStatus KoDbImpUnderlayReference::frameExtents(KoGePoint2d& min, KoGePoint2d& max) const
{
    KoDbObjectPointer<KoDbUnderlayDefinition> definition(definitionId, KoDb::kForRead);
    // A definition that cannot be opened is not an error here: min and max stay as the caller set
    // them, which is (0,0) for the callers in this code.
    if (definition.status() != Tarn::eOk)
        return Tarn::eOk;
    (void)definition->isLoaded();
    // The stored load status is passed on as the error, so a caller sees why the content is not
    // there.
    if (const std::int32_t status = definition->loadStatus(); status != 0)
        return static_cast<Tarn::ErrorStatus>(status);
    const KoDbUnderlayItem* item = definition->getUnderlayItem();
    if (!item) {
        min.set(-1, -1);
        return Tarn::eOk;
    }
    if (const Tarn::ErrorStatus status = item->getExtents(min, max); status != Tarn::eOk)
        return status;
    // The flag can be set while the boundary is empty, so both are tested before polygon[0] is
    // read.
    if ((flags & kClipped) && clipBoundary.length() >= 2) {
        const std::vector<KoGePoint3d> polygon = clipPolygon();
        KoGePoint2d low(polygon[0].x, polygon[0].y);
        KoGePoint2d high = low;
        for (const KoGePoint3d& point : polygon) {
            low.set(std::min(low.x, point.x), std::min(low.y, point.y));
            high.set(std::max(high.x, point.x), std::max(high.y, point.y));
        }
        // The overlap of the two rectangles: content from 0 to 10 with a clip from 4 to 12 leaves
        // 4 to 10. An outline that is not a rectangle counts by its bounding box.
        min.set(std::max(min.x, low.x), std::max(min.y, low.y));
        max.set(std::min(max.x, high.x), std::min(max.y, high.y));
    }
    return Tarn::eOk;
}

// Takes a boundary as read from a file. An invalid one does not fail the read: its points are
// kept, but the clipped bit is cleared in the caller's flags. The caller must therefore store its
// flags after this call, not before.
void KoDbImpUnderlayReference::takeReadClip(const KoArray<KoGePoint2d>& clip, std::uint8_t& readFlags)
{
    if (!kodb::isValidClipBoundary(clip))
        readFlags &= static_cast<std::uint8_t>(~kClipped);
    clipBoundary = clip;
}

// The outline in content coordinates: the clip polygon when clipping is on and has points, else
// the rectangle of the content. The clip polygon is given as it stands, not cut to the content. On
// failure points is left alone.
Tarn::ErrorStatus KoDbImpUnderlayReference::outline(std::vector<KoGePoint3d>& points) const
{
    if ((flags & kClipped) && clipBoundary.length() >= 1) {
        points = clipPolygon();
        return Tarn::eOk;
    }
    KoGePoint2d min(0, 0);
    KoGePoint2d max(0, 0);
    if (const Tarn::ErrorStatus status = frameExtents(min, max); status != Tarn::eOk)
        return status;
    points = {{min.x, min.y, 0}, {max.x, min.y, 0}, {max.x, max.y, 0}, {min.x, max.y, 0}};
    return Tarn::eOk;
}

// ---- the public class

KoDbUnderlayReference::KoDbUnderlayReference(KoDbImpEntity* imp) : KoDbEntity(imp) {}

KoDbUnderlayReference::~KoDbUnderlayReference() = default;

// The stored position is relative to the plane of the normal, while callers see world coordinates,
// so it is converted on the way out and by setPosition on the way in.
KoGePoint3d KoDbUnderlayReference::position() const
{
    const KoDbImpUnderlayReference* imp = impOf(this);
    return KoGeMatrix3d::planeToWorld(imp->normal) * imp->position;
}

Tarn::ErrorStatus KoDbUnderlayReference::setPosition(const KoGePoint3d& position)
{
    assertWriteEnabled();
    KoDbImpUnderlayReference* imp = impOf(this);
    // The conversion uses the normal as it is now, so when both are to change, the normal has to
    // be set first.
    imp->position = KoGeMatrix3d::worldToPlane(imp->normal) * position;
    return Tarn::eOk;
}

KoGeScale3d KoDbUnderlayReference::scaleFactors() const
{
    return impOf(this)->scale;
}

// A zero factor would flatten the content and leave transform() without an inverse, which
// moveGripPointsAt needs. Negative factors are accepted and mirror the content.
Tarn::ErrorStatus KoDbUnderlayReference::setScaleFactors(const KoGeScale3d& scale)
{
    if (scale.sx == 0.0 || scale.sy == 0.0 || scale.sz == 0.0)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    impOf(this)->scale = scale;
    return Tarn::eOk;
}

double KoDbUnderlayReference::rotation() const
{
    return impOf(this)->rotation;
}

Tarn::ErrorStatus KoDbUnderlayReference::setRotation(double rotation)
{
    assertWriteEnabled();
    impOf(this)->rotation = kodb::normalizedAngle(rotation);
    return Tarn::eOk;
}

KoGeVector3d KoDbUnderlayReference::normal() const
{
    return impOf(this)->normal;
}

// Any length but zero is accepted, and the unit vector is stored. The stored position is not
// converted, so a new normal also moves the reference in world coordinates.
Tarn::ErrorStatus KoDbUnderlayReference::setNormal(const KoGeVector3d& normal)
{
    if (normal.isZeroLength())
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    impOf(this)->normal = normal.normal();
    return Tarn::eOk;
}

KoDbObjectId KoDbUnderlayReference::definitionId() const
{
    return impOf(this)->definitionId;
}

// Changes the definition and keeps the reactors in step: the new definition gets this reference as
// a persistent reactor and the old one loses it. A null id takes the definition away.
Tarn::ErrorStatus KoDbUnderlayReference::setDefinitionId(KoDbObjectId id)
{
    assertWriteEnabled();
    KoDbImpUnderlayReference* imp = impOf(this);
    // Without an object id of its own the reference cannot be entered as a reactor yet. The id is
    // stored and reactorPending leaves the entry to subClose.
    if (objectId().isNull()) {
        imp->definitionId = id;
        imp->reactorPending = !id.isNull();
        return Tarn::eOk;
    }
    // The same definition again returns early; going on would open one object for write twice.
    if (id == imp->definitionId)
        return Tarn::eOk;
    // Both definitions are opened before either changes, so that a failure leaves the reactors as they were.
    KoDbObjectPointer<KoDbUnderlayDefinition> added;
    if (!id.isNull()) {
        (void)added.open(id, KoDb::kForWrite);
        if (added.status() != Tarn::eOk)
            return added.status();
    }
    KoDbObjectPointer<KoDbUnderlayDefinition> removed;
    if (!imp->definitionId.isNull()) {
        (void)removed.open(imp->definitionId, KoDb::kForWrite);
        if (removed.status() != Tarn::eOk)
            return removed.status();
    }
    // The new definition takes the reference first: one whose reactor list has no room for it refuses it with
    // nothing changed.
    if (added.object()) {
        try {
            added->addPersistentReactor(objectId());
        } catch (const std::bad_alloc&) {
            return Tarn::eOutOfMemory;
        }
    }
    // Nothing after this point returns an error, so the old definition lets go only once the new
    // one has taken the reference.
    if (removed.object())
        (void)removed->removePersistentReactor(objectId());
    imp->definitionId = id;
    imp->reactorPending = false;
    return Tarn::eOk;
}

const KoArray<KoGePoint2d>& KoDbUnderlayReference::clipBoundary() const
{
    return impOf(this)->clipBoundary;
}

// Stores only the points. Clipping is switched on separately with setIsClipped, and an empty
// boundary is accepted and takes the clip away. An invalid boundary is refused before anything
// changes.
Tarn::ErrorStatus KoDbUnderlayReference::setClipBoundary(const KoArray<KoGePoint2d>& boundary)
{
    if (!kodb::isValidClipBoundary(boundary))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    // A buffer too small gives way to a larger one; when there is no memory for it, the boundary stays as it was.
    KoArray<KoGePoint2d>& kept = impOf(this)->clipBoundary;
    if (kept.physicalLength() < boundary.length() &&
        kept.setPhysicalLength(boundary.length()).physicalLength() < boundary.length())
        return Tarn::eOutOfMemory;
    kept = boundary;
    return Tarn::eOk;
}

bool KoDbUnderlayReference::isClipped() const
{
    return (impOf(this)->flags & KoDbImpUnderlayReference::kClipped) != 0;
}

Tarn::ErrorStatus KoDbUnderlayReference::setIsClipped(bool clipped)
{
    return setFlag(*this, KoDbImpUnderlayReference::kClipped, clipped);
}

bool KoDbUnderlayReference::isOn() const
{
    return (impOf(this)->flags & KoDbImpUnderlayReference::kOn) != 0;
}

Tarn::ErrorStatus KoDbUnderlayReference::setIsOn(bool on)
{
    return setFlag(*this, KoDbImpUnderlayReference::kOn, on);
}

bool KoDbUnderlayReference::isMonochrome() const
{
    return (impOf(this)->flags & KoDbImpUnderlayReference::kMonochrome) != 0;
}

Tarn::ErrorStatus KoDbUnderlayReference::setIsMonochrome(bool monochrome)
{
    return setFlag(*this, KoDbImpUnderlayReference::kMonochrome, monochrome);
}

bool KoDbUnderlayReference::isAdjustedForBackground() const
{
    return (impOf(this)->flags & KoDbImpUnderlayReference::kAdjustedForBackground) != 0;
}

Tarn::ErrorStatus KoDbUnderlayReference::setIsAdjustedForBackground(bool adjusted)
{
    return setFlag(*this, KoDbImpUnderlayReference::kAdjustedForBackground, adjusted);
}

std::uint8_t KoDbUnderlayReference::contrast() const
{
    return impOf(this)->contrast;
}

Tarn::ErrorStatus KoDbUnderlayReference::setContrast(std::uint8_t contrast)
{
    // Both limits are themselves allowed values. The check comes before the write assertion, so a
    // refused value touches nothing.
    if (contrast < contrastLowerLimit() || contrast > contrastUpperLimit())
        return Tarn::eOutOfRange;
    assertWriteEnabled();
    impOf(this)->contrast = contrast;
    return Tarn::eOk;
}

std::uint8_t KoDbUnderlayReference::fade() const
{
    return impOf(this)->fade;
}

Tarn::ErrorStatus KoDbUnderlayReference::setFade(std::uint8_t fade)
{
    if (fade < fadeLowerLimit() || fade > fadeUpperLimit())
        return Tarn::eOutOfRange;
    assertWriteEnabled();
    impOf(this)->fade = fade;
    return Tarn::eOk;
}

// Decided by the frame setting of the host's working database, not of the database the reference
// is in. Settings 1 and 2 show the frame, others hide it; without a host or a working database it
// is shown. moveGripPointsAt depends on this answer too.
bool KoDbUnderlayReference::isFrameVisible() const
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
    if (!working)
        return true;
    const int value = frameSetting(*working);
    return value == 1 || value == 2;
}

bool KoDbUnderlayReference::isFramePlottable() const
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
    // Only setting 1 plots the frame, so with 2 it is seen on screen but not plotted.
    return !working || frameSetting(*working) == 1;
}

// Finishes what setDefinitionId put off: once the reference has an object id, it is entered as a
// reactor of its definition. The result is that of the base class; failing to enter the reactor is
// not reported.
Tarn::ErrorStatus KoDbUnderlayReference::subClose()
{
    const Tarn::ErrorStatus status = KoDbEntity::subClose();
    KoDbImpUnderlayReference* imp = impOf(this);
    if (imp->reactorPending && !imp->definitionId.isNull() && !isErased() && !objectId().isNull()) {
        KoDbObjectPointer<KoDbUnderlayDefinition> definition(imp->definitionId, KoDb::kForWrite);
        // If the definition cannot be opened for write, or its ids are in flux, reactorPending
        // stays set and a later close tries again.
        if (definition.status() == Tarn::eOk && !definition->isKoDbObjectIdsInFlux()) {
            definition->addPersistentReactor(objectId());
            imp->reactorPending = false;
        }
    }
    return status;
}

// ---- geometry

KoGeMatrix3d KoDbUnderlayReference::transform() const
{
    const KoDbImpUnderlayReference* imp = impOf(this);
    const KoGeVector3d n = imp->normal;
    // The direction that rotation 0 points to. setTransform measures its angle from the same
    // vector, so the two must be changed together.
    const KoGeVector3d p = n.perpVector().normal();
    KoGeMatrix3d scale;
    scale.setCoordSystem(KoGePoint3d::kOrigin, KoGeVector3d::kXAxis * imp->scale.sx,
                         KoGeVector3d::kYAxis * imp->scale.sy, KoGeVector3d::kZAxis * imp->scale.sz);
    KoGeMatrix3d plane;
    plane.setCoordSystem(KoGePoint3d::kOrigin, p, n.crossProduct(p), n);
    const KoGeMatrix3d turn = KoGeMatrix3d::rotation(imp->rotation, n);
    const KoGeMatrix3d move = KoGeMatrix3d::translation(position() - KoGePoint3d::kOrigin);
    return move * turn * plane * scale;
}

// The reverse of transform(): takes a matrix apart into normal, position, rotation and scale. A
// matrix it cannot take apart is refused with eInvalidInput before any field is changed.
Tarn::ErrorStatus KoDbUnderlayReference::setTransform(const KoGeMatrix3d& transform)
{
    if (transform.isSingular())
        return Tarn::eInvalidInput;
    // removeScale takes the scale out of the matrix it is given, so it works on a copy and leaves
    // axes that can be measured.
    KoGeMatrix3d copy = transform;
    KoGeScale3d scale;
    scale.removeScale(copy);
    if (scale.sx == 0.0 || scale.sy == 0.0 || scale.sz == 0.0)
        return Tarn::eInvalidInput;
    KoGePoint3d origin;
    KoGeVector3d x;
    KoGeVector3d y;
    KoGeVector3d z;
    copy.getCoordSystem(origin, x, y, z);
    if (z.isZeroLength() || x.isZeroLength())
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    const KoGeVector3d n = z.normal();
    const KoGeVector3d p = n.perpVector().normal();
    const double k = p.dotProduct(x.normal());
    // Rounding can push the cosine of two parallel unit vectors just past 1 or -1, where acos
    // gives no number, so both ends are handled apart.
    double angle = k >= 1.0 ? 0.0 : k <= -1.0 ? kPi : std::acos(k);
    // acos only reaches from 0 to pi, so the side of p on which x lies decides the rest. With x a
    // three-quarter turn from p, k is 0 and acos gives pi/2; the product with n is negative, so
    // the angle becomes 2*pi - pi/2 = 3*pi/2.
    if (k > -1.0 && k < 1.0 && n.dotProduct(p.crossProduct(x)) < 0.0)
        angle = kTwoPi - angle;
    KoDbImpUnderlayReference* imp = impOf(this);
    imp->normal = n;
    // The origin is in world coordinates and is stored relative to the new normal, not the one
    // held before.
    imp->position = KoGeMatrix3d::worldToPlane(n) * origin;
    imp->rotation = kodb::normalizedAngle(angle);
    imp->scale = scale;
    return Tarn::eOk;
}

// Works on the fields rather than on a product of matrices: the scaled axes are sent through the
// matrix, their new lengths become the scale factors, and the direction of the x axis becomes the
// rotation. Everything that can be refused is checked before the first field is changed.
Tarn::ErrorStatus KoDbUnderlayReference::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    KoDbImpUnderlayReference* imp = impOf(this);
    const KoGeScale3d old = imp->scale;
    // Both in-plane axes turn with the rotation before they are measured, so that a rotated reference keeps its
    // scales under a matrix that scales unevenly.
    KoGeVector3d ex(old.sx, 0, 0);
    KoGeVector3d ey(0, old.sy, 0);
    const KoGeVector3d ez(0, 0, old.sz);
    if (std::fabs(imp->rotation) > 1e-10) {
        ex.rotateBy(imp->rotation, KoGeVector3d::kZAxis);
        ey.rotateBy(imp->rotation, KoGeVector3d::kZAxis);
    }
    const KoGeMatrix3d toWorld = KoGeMatrix3d::planeToWorld(imp->normal);
    // Takes an axis from the plane of the old normal to the world and then through the matrix. It
    // is a vector, so a translation in the matrix has no effect on it.
    auto mapped = [&](const KoGeVector3d& axis) {
        KoGeVector3d world = axis;
        world.transformBy(toWorld);
        world.transformBy(transform);
        return world;
    };
    const KoGeVector3d wx = mapped(ex);
    const KoGeVector3d wy = mapped(ey);
    const KoGeVector3d wz = mapped(ez);
    // Pulls a length within 1e-6 of 1 to exactly 1, so that rounding in repeated moves and turns
    // does not creep into the scale: 0.9999998 becomes 1.0.
    auto snap = [](double value) { return std::fabs(value - 1.0) < 1e-6 ? 1.0 : value; };
    double sx = snap(wx.length());
    // A length has no sign, so y and z take theirs from the old factors. The sign of x is settled
    // further down, where the determinant tells whether the matrix mirrors.
    const double sy = snap(std::copysign(wy.length(), old.sy));
    const double sz = snap(std::copysign(wz.length(), old.sz));
    if (sx == 0.0 || sy == 0.0 || sz == 0.0)
        return Tarn::eInvalidInput;
    // position() reads the stored normal, so this must come before the new normal is stored.
    const KoGePoint3d moved = transform * position();
    KoGeVector3d normal = imp->normal;
    normal.transformBy(transform);
    if (normal.isZeroLength())
        return Tarn::eInvalidInput;
    imp->normal = normal.normal();
    imp->position = KoGeMatrix3d::worldToPlane(imp->normal) * moved;
    // The new rotation is the direction of the mapped x axis, seen in the plane of the new normal.
    KoGeVector3d inPlane = wx;
    inPlane.transformBy(KoGeMatrix3d::worldToPlane(imp->normal));
    double rotation = kodb::normalizedAngle(std::atan2(inPlane.y, inPlane.x));
    const double determinant = transform.det();
    // The factor for x must be negative when the old one was or when the matrix mirrors, but not
    // when both hold. The axis then points backwards, so the rotation gets half a turn. Mirroring
    // x with scale 2 and rotation 0 sends the axis to (-2,0,0): the angle read is pi, and it ends
    // as a full turn with sx = -2.
    if ((old.sx < 0.0 && determinant > 0.0) || (old.sx >= 0.0 && determinant < 0.0)) {
        rotation = kodb::normalizedAngle(rotation + kPi);
        sx = -sx;
    }
    imp->rotation = rotation;
    imp->scale = KoGeScale3d(sx, sy, sz);
    return Tarn::eOk;
}

// Only the plane of the normal: rotation, scale and position are not part of it.
void KoDbUnderlayReference::getEcs(KoGeMatrix3d& ecs) const
{
    ecs = KoGeMatrix3d::planeToWorld(impOf(this)->normal);
}

Tarn::ErrorStatus KoDbUnderlayReference::getGeomExtents(KoDbExtents& extents) const
{
    KoGePoint2d min(0, 0);
    KoGePoint2d max(0, 0);
    if (const Tarn::ErrorStatus status = impOf(this)->frameExtents(min, max); status != Tarn::eOk)
        return status;
    // The four corners are placed one by one, because a turned or tilted rectangle needs all of
    // them for its world box. The result is built in a local, so extents is left alone when the
    // content's rectangle cannot be had.
    const KoGeMatrix3d placed = transform();
    KoDbExtents box;
    for (const KoGePoint3d& corner : {KoGePoint3d(min.x, min.y, 0), KoGePoint3d(max.x, min.y, 0),
                                      KoGePoint3d(max.x, max.y, 0), KoGePoint3d(min.x, max.y, 0)})
        box.addPoint(placed * corner);
    extents = box;
    return Tarn::eOk;
}

// The first grip is the position, and the corners of the clip polygon follow in order.
// moveGripPointsAt counts on this: index 0 moves the reference and index i moves corner i - 1. A
// two-point clip gives five grips.
Tarn::ErrorStatus KoDbUnderlayReference::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                                       KoArray<std::int32_t>&) const
{
    const KoDbImpUnderlayReference* imp = impOf(this);
    kodb::WholeAppend grips(points);
    // Points and snap modes go in step: mode 7 for the position and 1 for a corner.
    kodb::WholeAppend snapped(snapModes);
    (void)(grips.add(position()) && snapped.add(7));
    if (isFrameVisible() && isClipped() && imp->clipBoundary.length() >= 1) {
        const KoGeMatrix3d placed = transform();
        for (const KoGePoint3d& corner : imp->clipPolygon())
            if (!grips.add(placed * corner) || !snapped.add(1))
                break;
    }
    return kodb::finishAll(grips, snapped);
}

// Only the first index is used. Index 0 moves the whole reference; a higher one moves a single
// corner of the clip, and the reference itself stays where it is.
Tarn::ErrorStatus KoDbUnderlayReference::moveGripPointsAt(const KoArray<std::int32_t>& indices,
                                                          const KoGeVector3d& offset)
{
    assertWriteEnabled();
    if (indices.length() == 0 || offset.isZeroLength())
        return Tarn::eOk;
    const int index = indices[0];
    if (index == 0)
        return transformBy(KoGeMatrix3d::translation(offset));
    KoDbImpUnderlayReference* imp = impOf(this);
    const std::vector<KoGePoint3d> polygon = imp->clipPolygon();
    // The corner grips exist under the same conditions as in getGripPoints, so an index is refused
    // when such a grip would not have been offered.
    if (!isFrameVisible() || !isClipped() || polygon.empty() || index < 1 || index > static_cast<int>(polygon.size()))
        return Tarn::eInvalidInput;
    // The clip is switched off for this one call so that frameExtents gives the whole content;
    // otherwise a clip could only shrink and never be dragged outwards again. The bit is put back
    // before the status is looked at, so an error does not leave clipping off.
    imp->flags &= static_cast<std::uint8_t>(~KoDbImpUnderlayReference::kClipped);
    KoGePoint2d low(0, 0);
    KoGePoint2d high(0, 0);
    const Tarn::ErrorStatus extents = imp->frameExtents(low, high);
    imp->flags |= KoDbImpUnderlayReference::kClipped;
    if (extents != Tarn::eOk)
        return extents;
    const KoGeMatrix3d placed = transform();
    const KoGeMatrix3d back = placed.inverse();
    // Brings a world point back into content coordinates and holds it inside the content's
    // rectangle, so a corner dragged too far stops at the edge.
    auto clamped = [&](const KoGePoint3d& world) {
        const KoGePoint3d local = back * world;
        return KoGePoint2d(std::clamp(local.x, low.x, high.x), std::clamp(local.y, low.y, high.y));
    };
    KoArray<KoGePoint2d> boundary;
    // An outline keeps its number of points, and only the dragged one takes the offset.
    // setClipBoundary then checks the result, so a drag that makes the outline cross itself is
    // refused and the old boundary stays.
    if (imp->clipBoundary.length() >= 3) {
        for (int i = 0; i < static_cast<int>(polygon.size()); ++i) {
            KoGePoint3d world = placed * polygon[static_cast<std::size_t>(i)];
            if (i + 1 == index)
                world += offset;
            (void)boundary.append(clamped(world));
        }
        return setClipBoundary(boundary);
    }
    // The corner across the rectangle, counted from 1: index 1 gives (1+1) % 4 + 1 = 3, and 2, 3
    // and 4 give 4, 1 and 2. It stays in place while the dragged corner moves.
    const int opposite = (index + 1) % 4 + 1;
    const KoGePoint2d a = clamped(placed * polygon[static_cast<std::size_t>(index - 1)] + offset);
    const KoGePoint2d b = clamped(placed * polygon[static_cast<std::size_t>(opposite - 1)]);
    // Sorted into low and high corners, so a drag past the opposite corner still gives a proper
    // rectangle: (8,1) and (3,5) become (3,1) and (8,5).
    const KoGePoint2d from(std::min(a.x, b.x), std::min(a.y, b.y));
    const KoGePoint2d to(std::max(a.x, b.x), std::max(a.y, b.y));
    if (to.x - from.x <= 1e-10 || to.y - from.y <= 1e-10)
        return Tarn::eInvalidInput;
    (void)boundary.append(from);
    (void)boundary.append(to);
    return setClipBoundary(boundary) == Tarn::eOk ? Tarn::eOk : Tarn::eInvalidInput;
}

// ---- filing

// Both formats file the position as it is stored, in the reference's own coordinate system, and both readers
// store it back as it is: a tilted reference stays where it was through any number of saves.
Tarn::ErrorStatus KoDbUnderlayReference::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    // The fields go out without any tags, so zsfInFields has to read them in exactly this order
    // and with these types. The number of clip points comes before the points, because nothing
    // else marks their end.
    const KoDbImpUnderlayReference* imp = impOf(this);
    (void)filer->writeVector3d(imp->normal);
    (void)filer->writePoint3d(imp->position);
    (void)filer->writeDouble(imp->rotation);
    (void)filer->writeScale3d(imp->scale);
    (void)filer->writeHardPointerId(imp->definitionId);
    (void)filer->writeUInt8(imp->flags);
    (void)filer->writeUInt8(imp->contrast);
    (void)filer->writeUInt8(imp->fade);
    (void)filer->writeInt32(imp->clipBoundary.length());
    for (int i = 0; i < imp->clipBoundary.length(); ++i)
        (void)filer->writePoint2d(imp->clipBoundary[i]);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbUnderlayReference::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbEntity::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    // The values are read into locals, so a read that stops in the middle of them leaves the
    // fields of this class as they were.
    KoDbImpUnderlayReference* imp = impOf(this);
    KoGeVector3d normal;
    KoGePoint3d position;
    double rotation = 0.0;
    KoGeScale3d scale;
    KoDbHardPointerId definition;
    std::uint8_t flags = 0;
    std::uint8_t contrast = 0;
    std::uint8_t fade = 0;
    std::int32_t count = 0;
    (void)filer->readVector3d(&normal);
    (void)filer->readPoint3d(&position);
    (void)filer->readDouble(&rotation);
    (void)filer->readScale3d(&scale);
    (void)filer->readHardPointerId(&definition);
    (void)filer->readUInt8(&flags);
    (void)filer->readUInt8(&contrast);
    (void)filer->readUInt8(&fade);
    if (filer->readInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    if (count < 0)
        return Tarn::eInvalidInput;
    KoArray<KoGePoint2d> clip;
    // The array grows with the points that are really read instead of being sized from count, so a
    // wrong count ends at the first read that fails.
    for (std::int32_t i = 0; i < count; ++i) {
        KoGePoint2d point;
        if (filer->readPoint2d(&point) != Tarn::eOk)
            return filer->filerStatus();
        (void)clip.append(point);
    }
    // The setters check what was read. The list is built before the loop starts, so all five run,
    // in this order, and then the first failure is returned. Clip, position, definition and flags
    // are stored only when the five have accepted their values.
    for (const Tarn::ErrorStatus set :
         {setNormal(normal), setRotation(rotation), setScaleFactors(scale), setContrast(contrast), setFade(fade)})
        if (set != Tarn::eOk)
            return set;
    // Must come before the flags are stored, since it may clear the clipped bit in them.
    imp->takeReadClip(clip, flags);
    // Stored directly: setPosition would take the value for world coordinates and convert it a
    // second time.
    imp->position = position;
    imp->definitionId = definition;
    imp->flags = flags;
    // A page read from a file or copied keeps the overrides it came with.
    const KoDb::FilerType type = filer->filerType();
    // With overridesSetUp set, underlayLayerCount no longer fills the override list of a PDF
    // reference from the layer states of the page. Other filers leave the mark as it was.
    if (type == KoDb::kFileFiler || type == KoDb::kDeepCloneFiler)
        imp->overridesSetUp = true;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbUnderlayReference::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpUnderlayReference* imp = impOf(this);
    // Values equal to the defaults are left out unless the filer asks for them. The reader keeps
    // what the object already holds for a missing group, so what is left out here must match what
    // a new reference starts with.
    const bool all = filer->includesDefaultValues();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbUnderlayReference");
    (void)filer->writeObjectId(kDefinition, imp->definitionId);
    (void)filer->writePoint3d(kPosition, imp->position);
    const GroupCode scales[] = {kScaleX, kScaleY, kScaleZ};
    // A factor within 1e-6 of 1 is left out: 1.0000004 is not written, 1.5 is.
    for (unsigned int i = 0; i < 3; ++i)
        if (all || std::fabs(imp->scale[i] - 1.0) >= 1e-6)
            (void)filer->writeDouble(scales[i], imp->scale[i]);
    if (all || imp->rotation != 0.0)
        (void)filer->writeDouble(kRotation, imp->rotation);
    if (all || !imp->normal.isEqualTo(KoGeVector3d::kZAxis))
        (void)filer->writeVector3d(kNormal, imp->normal);
    if (all || imp->flags != 11)
        (void)filer->writeUInt8(kFlags, imp->flags);
    if (all || imp->contrast != imp->defaultContrast)
        (void)filer->writeUInt8(kContrast, imp->contrast);
    if (all || imp->fade != imp->defaultFade)
        (void)filer->writeUInt8(kFade, imp->fade);
    // No count is written; the reader gathers the repeated groups in the order they come, which is
    // the order of the corners.
    for (int i = 0; i < imp->clipBoundary.length(); ++i)
        (void)filer->writePoint2d(kClipPoint, imp->clipBoundary[i]);
    return filer->filerStatus();
}

// Reads groups in any order until the object ends. Nothing of this class is stored before the loop
// is over and the definition has been found.
Tarn::ErrorStatus KoDbUnderlayReference::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (KoDbEntity::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbUnderlayReference"))
        return filer->filerStatus();
    KoDbImpUnderlayReference* imp = impOf(this);
    // The locals start from the present values, so a group that the file leaves out keeps its
    // default.
    KoGePoint3d position = imp->position;
    KoGeScale3d scale = imp->scale;
    double rotation = imp->rotation;
    KoGeVector3d normal = imp->normal;
    std::uint8_t flags = imp->flags;
    std::uint8_t contrast = imp->contrast;
    std::uint8_t fade = imp->fade;
    KoArray<KoGePoint2d> clip;
    KoDbObjectId definition;
    bool haveDefinition = false;
    while (!filer->atEndOfObject()) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        const KoResbufValue& value = item.resval;
        // A factor of zero is read as 1, because setScaleFactors would refuse it and the whole
        // reference with it.
        auto nonZero = [](double v) { return v == 0.0 ? 1.0 : v; };
        switch (item.restype) {
        case kPosition: position.set(value.rpoint[0], value.rpoint[1], value.rpoint[2]); break;
        case kClipPoint: (void)clip.append(KoGePoint2d(value.rpoint[0], value.rpoint[1])); break;
        case kScaleX: scale.sx = nonZero(value.rreal); break;
        case kScaleY: scale.sy = nonZero(value.rreal); break;
        case kScaleZ: scale.sz = nonZero(value.rreal); break;
        case kRotation: rotation = value.rreal; break;
        case kNormal: {
            const KoGeVector3d read(value.rpoint[0], value.rpoint[1], value.rpoint[2]);
            // A normal of no length becomes the z axis, for the same reason: setNormal would
            // refuse it.
            normal = read.isZeroLength() ? KoGeVector3d::kZAxis : read;
            break;
        }
        // Only the low eight bits are kept, so 257 is read as 1. Contrast and fade are cut the
        // same way and then checked against their limits by the setters.
        case kFlags: flags = static_cast<std::uint8_t>(value.rint & 0xFF); break;
        case kContrast: contrast = static_cast<std::uint8_t>(value.rint & 0xFF); break;
        case kFade: fade = static_cast<std::uint8_t>(value.rint & 0xFF); break;
        // A handle that cannot be turned into an object id counts as no definition at all, and the
        // check after the loop reports it.
        case kDefinition: haveDefinition = kodbGetObjectId(definition, value.rlname) == Tarn::eOk; break;
        // An unknown group ends the read with an error that names its code; the item is handed
        // back to the filer first.
        default:
            (void)filer->pushBackItem();
            filer->setError(Tarn::eInvalidResBuf, kodb::messageText(kodb::msg::ztxUnexpectedGroup),
                            static_cast<int>(item.restype));
            return Tarn::eInvalidZtxCode;
        }
    }
    // The definition is the one group that must be there, since it has no default to fall back on.
    if (!haveDefinition) {
        filer->setError(Tarn::eMissingZtxField, kodb::messageText(kodb::msg::ztxMissingGroup),
                        static_cast<int>(kDefinition));
        return Tarn::eMissingZtxField;
    }
    imp->definitionId = definition;
    // As in zsfInFields, the five setters have all run before the first status is looked at.
    for (const Tarn::ErrorStatus set :
         {setNormal(normal), setScaleFactors(scale), setRotation(rotation), setContrast(contrast), setFade(fade)})
        if (set != Tarn::eOk)
            return set;
    imp->takeReadClip(clip, flags);
    imp->position = position;
    imp->flags = flags;
    return filer->filerStatus();
}

// ---- the kinds

KoDbDgnReference::KoDbDgnReference() : KoDbUnderlayReference(new KoDbImpUnderlayReference(this, 75, 25)) {}

KoDbDgnReference::~KoDbDgnReference() = default;

Tarn::ErrorStatus KoDbDgnReference::getClassID(kodb::platform::Guid* classId) const
{
    // A null pointer is accepted: nothing is written and the result is still eOk. Each of the
    // three kinds has its own fixed value.
    if (classId)
        *classId = kodb::platform::Guid{0x11EC23A0, 0x50D1, 0x4129, {0x8D, 0x37, 0x8D, 0x11, 0x48, 0xB8, 0x00, 0xDE}};
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDgnReference::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbUnderlayReference::zsfInFields(filer);
    // Done only after the whole reference was read, and only from a file, so copying or undoing
    // does not touch the layers of the drawing.
    if (status == Tarn::eOk && filer->isFileFiler())
        ensureDgnPlaceholderLayers(database(), true);
    return status;
}

Tarn::ErrorStatus KoDbDgnReference::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbUnderlayReference::ztxInFields(filer);
    // Remembered for subClose, which passes the opposite of it to ensureDgnPlaceholderLayers when
    // the new object is closed.
    if (status == Tarn::eOk && filer->filerType() == KoDb::kFileFiler)
        impOf(this)->readFromExchange = true;
    return status;
}

// Adds its bit to what the base class returns, so the attributes set there are kept.
std::uint32_t KoDbDgnReference::setAttributes(KoGiDrawableTraits* traits)
{
    return KoDbUnderlayReference::setAttributes(traits) | kKoGiDrawableIsCompoundObject;
}

// The base class goes first, so a pending reactor is entered before the content is looked at; if
// it fails, nothing more is done.
Tarn::ErrorStatus KoDbDgnReference::subClose()
{
    if (const Tarn::ErrorStatus status = KoDbUnderlayReference::subClose(); status != Tarn::eOk)
        return status;
    const KoDbImpUnderlayReference* imp = impOf(this);
    // The work below is for closes that may have changed the reference itself. Closes after a
    // read, an undo or a change of extended data, which is where the layer overrides are kept, end
    // here.
    if (!isWriteEnabled() || imp->definitionId.isNull() || isModifiedXData() || isUndoing())
        return Tarn::eOk;
    if (isNewObject())
        ensureDgnPlaceholderLayers(database(), !imp->readFromExchange);
    KoDbObjectPointer<KoDbUnderlayDefinition> definition(imp->definitionId, KoDb::kForRead);
    // isDgnItem must be asked before the cast, which checks nothing itself. The result of convert
    // is dropped, so content that cannot be converted does not make the close fail.
    if (definition.status() == Tarn::eOk && !definition->isKoDbObjectIdsInFlux())
        if (const KoDbUnderlayItem* item = definition->getUnderlayItem(); isDgnItem(item))
            (void)static_cast<const KoDbDgnItem*>(item)->convert();
    return Tarn::eOk;
}

// The one point where the kinds differ in showing their frames: isFrameVisible and
// isFramePlottable call it with the working database, and each kind reads its own setting.
std::int32_t KoDbDgnReference::frameSetting(const KoDbDatabase& database) const
{
    return database.dgnframe();
}

KoDbZpfReference::KoDbZpfReference() : KoDbUnderlayReference(new KoDbImpUnderlayReference(this, 75, 25)) {}

KoDbZpfReference::~KoDbZpfReference() = default;

Tarn::ErrorStatus KoDbZpfReference::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0x0D0CFF77, 0x1350, 0x4902, {0x9A, 0xE0, 0x8C, 0x9A, 0x3C, 0x22, 0xEE, 0x34}};
    return Tarn::eOk;
}

std::int32_t KoDbZpfReference::frameSetting(const KoDbDatabase& database) const
{
    return database.zpfframe();
}

// This kind starts from 100 and 0 where the other two pass 75 and 25. ztxOutFields compares with
// the defaults held by the object, so what it leaves out depends on the kind.
KoDbPdfReference::KoDbPdfReference() : KoDbUnderlayReference(new KoDbImpUnderlayReference(this, 100, 0)) {}

KoDbPdfReference::~KoDbPdfReference() = default;

Tarn::ErrorStatus KoDbPdfReference::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0x1799D328, 0x5FBC, 0x4FD6, {0x9A, 0x38, 0x79, 0xEE, 0xB3, 0xCE, 0xDC, 0xCE}};
    return Tarn::eOk;
}

std::int32_t KoDbPdfReference::frameSetting(const KoDbDatabase& database) const
{
    return database.pdfframe();
}
