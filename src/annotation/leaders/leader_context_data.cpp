// The geometry of a leader at one annotation scale, and the object-context protocol that keeps it.

#include <kodb/annotation/leaders/leader.h>
#include <kodb/annotation/leaders/leader_context_data.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "annotation/leaders/leader_imp.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "objects/scales/held_context_manager.h"

#include <cmath>
#include <utility>

// Where the class is not loaded, its objects live on as proxies that may be erased and cloned and
// that raise no warning.
KORX_CONS_DEFINE_MEMBERS(KoDbLeaderObjectContextData, KoDbAnnotScaleObjectContextData, .drawingVersion = KoDb::kZsf2010,
                         .maintenanceVersion = 0,
                         .proxyFlags = KoDbProxyFlags::kEraseAllowed | KoDbProxyFlags::kCloningAllowed |
                                       KoDbProxyFlags::kDisablesProxyWarning,
                         .ztxName = u"KODB_LEADEROBJECTCONTEXTDATA_CLASS", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbObjectContextLeaderPE, KoDbObjectContextPE)

namespace {

// Both lookups at the end of the file use this collection name.
constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";

// Writer and reader share these codes. In the reader only the vertex group adds up when repeated;
// any other repeated group overwrites the earlier value.
enum Group : std::int16_t {
    kGroupVertex = 10,
    kGroupHorizontal = 11,
    kGroupBlockOffset = 12,
    kGroupAnnotationOffset = 13,
    kGroupCount = 70,
    kGroupHookSide = 290,
};

// The bits that name a missing group.
enum Seen : std::uint32_t {
    // Powers of two, so that the required and the seen groups can each be held in one mask. A
    // missing group's bit is also the number handed to refuseMissingZtxGroup().
    kSeenCount = 1,
    kSeenHorizontal = 2,
    kSeenHookSide = 4,
    kSeenBlockOffset = 8,
    kSeenAnnotationOffset = 16,
};

// 15 degrees: a last segment closer than that to the horizontal direction needs no hook.
constexpr double kHookAngle = 0.2617993878991494;

// Reads the point member of the item's value union, so the item must carry a point or vector
// group.
KoGePoint3d pointOf(const resbuf& item)
{
    return KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
}

KoGeVector3d vectorOf(const resbuf& item)
{
    return KoGeVector3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
}

// The class version of the data decides which fields the two readers expect.
std::int32_t versionOf(const KoDbObjectContextData* data)
{
    return KoDbImpObjectContextData::of(data)->classVersion;
}

} // namespace

KoDbLeaderObjectContextData::KoDbLeaderObjectContextData()
    : KoDbAnnotScaleObjectContextData(new KoDbImpLeaderObjectContextData(this))
{}

KoDbLeaderObjectContextData::~KoDbLeaderObjectContextData() = default;

// The cast holds because the constructor above gives the base class an implementation object of
// exactly this type.
KoDbImpLeaderObjectContextData* KoDbLeaderObjectContextData::leaderImp() const
{
    return static_cast<KoDbImpLeaderObjectContextData*>(imp());
}

// A reference to the live array, not a copy: it shows later edits.
const KoGePoint3dArray& KoDbLeaderObjectContextData::furtherVertices() const
{
    return leaderImp()->vertices;
}

Tarn::ErrorStatus KoDbLeaderObjectContextData::setFurtherVertices(const KoGePoint3dArray& vertices)
{
    assertWriteEnabled();
    // A buffer too small gives way to one of exactly the source's length; when there is no memory for it, the
    // vertices stay as they were.
    KoGePoint3dArray& kept = leaderImp()->vertices;
    // A failed reservation shows only in the physical length that results, so that is measured
    // again. Once there is room, the old vertices can be overwritten.
    if (kept.physicalLength() < vertices.length() &&
        kept.setPhysicalLength(vertices.length()).physicalLength() < vertices.length())
        return Tarn::eOutOfMemory;
    (void)setModified(true);
    kept = vertices;
    return Tarn::eOk;
}

int KoDbLeaderObjectContextData::numFurtherVertices() const
{
    return leaderImp()->vertices.length();
}

// Leaves the point untouched when there are no vertices, so the caller must test the status first.
Tarn::ErrorStatus KoDbLeaderObjectContextData::endPoint(KoGePoint3d& point) const
{
    const KoGePoint3dArray& vertices = leaderImp()->vertices;
    if (vertices.isEmpty())
        return Tarn::eDegenerateGeometry;
    point = vertices.last();
    return Tarn::eOk;
}

KoGeVector3d KoDbLeaderObjectContextData::horizontal() const
{
    return leaderImp()->horizontal;
}

Tarn::ErrorStatus KoDbLeaderObjectContextData::setHorizontal(const KoGeVector3d& direction)
{
    assertWriteEnabled();
    (void)setModified(true);
    // Stored with unit length: (3,4,0) becomes (0.6,0.8,0). hasHookLine() takes a dot product with
    // it as a cosine, and evaluating multiplies it by the gap as a distance.
    leaderImp()->horizontal = direction.normal(KoGeContext::gTol);
    return Tarn::eOk;
}

// False both for a point equal to the present last one and for a failed append; in either case the
// data is not marked as modified. Adding (5,0,0) twice in a row keeps one vertex, which avoids a
// last segment of zero length.
bool KoDbLeaderObjectContextData::addLast(const KoGePoint3d& point)
{
    assertWriteEnabled();
    KoGePoint3dArray& vertices = leaderImp()->vertices;
    if (!vertices.isEmpty() && vertices.last().isEqualTo(point))
        return false;
    // A negative index from append means that the array could not grow.
    if (vertices.append(point) < 0)
        return false;
    (void)setModified(true);
    return true;
}

void KoDbLeaderObjectContextData::removeLastVertex()
{
    assertWriteEnabled();
    KoGePoint3dArray& vertices = leaderImp()->vertices;
    if (vertices.isEmpty())
        return;
    (void)setModified(true);
    vertices.removeLast();
}

// A bad index yields the origin, which looks just like a real vertex there, so callers should
// check the count beforehand as evaluating does.
KoGePoint3d KoDbLeaderObjectContextData::getVertex(int index) const
{
    const KoGePoint3dArray& vertices = leaderImp()->vertices;
    return vertices.isValid(index) ? vertices[index] : KoGePoint3d::kOrigin;
}

// Replaces an existing vertex; the index one past the end is refused, not appended.
Tarn::ErrorStatus KoDbLeaderObjectContextData::setVertex(int index, const KoGePoint3d& point)
{
    assertWriteEnabled();
    KoGePoint3dArray& vertices = leaderImp()->vertices;
    if (!vertices.isValid(index))
        return Tarn::eInvalidInput;
    (void)setModified(true);
    vertices[index] = point;
    return Tarn::eOk;
}

void KoDbLeaderObjectContextData::clearFurtherVertices()
{
    assertWriteEnabled();
    (void)setModified(true);
    leaderImp()->vertices.removeAll();
}

// Tells whether the last segment leans far enough from the horizontal to need a hook. A segment of
// (10,1) against +X is about 5.7 degrees off and needs none; (10,10) is 45 degrees off and does.
// The point argument plays no part.
bool KoDbLeaderObjectContextData::hasHookLine(const KoGePoint3d&) const
{
    const KoGePoint3dArray& vertices = leaderImp()->vertices;
    const int n = vertices.length();
    if (n < 2)
        return false;
    const KoGeVector3d last = vertices[n - 1] - vertices[n - 2];
    // A segment without length has no direction to measure.
    if (last.isZeroLength())
        return false;
    // The absolute value treats both ways along the horizontal alike, so a segment running left is
    // judged like one running right.
    const double k = std::fabs(leaderImp()->horizontal.dotProduct(last.normal()));
    // Rounding can lift the product of two unit vectors slightly above 1, where acos gives no
    // number. Such a segment is parallel and needs no hook.
    if (k >= 1.0)
        return false;
    return std::acos(k) >= kHookAngle;
}

Tarn::ErrorStatus KoDbLeaderObjectContextData::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    (void)setModified(true);
    KoDbImpLeaderObjectContextData& d = *leaderImp();
    for (KoGePoint3d& vertex : d.vertices)
        vertex.transformBy(transform);
    d.horizontal.transformBy(transform);
    // Scaling stretches the direction, so it is brought back to unit length while the offsets keep
    // their new size. At a factor of 2, a horizontal of (1,0,0) goes through (2,0,0) back to
    // (1,0,0), and an offset of (3,2,0) becomes (6,4,0).
    d.horizontal = d.horizontal.normal(KoGeContext::gTol);
    d.blockInsertOffset.transformBy(transform);
    d.annotationOffset.transformBy(transform);
    return Tarn::eOk;
}

bool KoDbLeaderObjectContextData::hookLineDirSameAsHorizon() const
{
    return leaderImp()->hookLineDirSameAsHorizon;
}

// Evaluating stores here which side the leader ends on, true for the right end, and compares it
// next time to notice a change of side.
void KoDbLeaderObjectContextData::setHookLineDirSameAsHorizon(bool same)
{
    assertWriteEnabled();
    (void)setModified(true);
    leaderImp()->hookLineDirSameAsHorizon = same;
}

KoGeVector3d KoDbLeaderObjectContextData::blockInsertOffset() const
{
    return leaderImp()->blockInsertOffset;
}

// The vector from a block's insertion point to the leader's end. Attaching fills it in for each
// scale and evaluating adds it to the block's position.
void KoDbLeaderObjectContextData::setBlockInsertOffset(const KoGeVector3d& offset)
{
    assertWriteEnabled();
    (void)setModified(true);
    leaderImp()->blockInsertOffset = offset;
}

KoGeVector3d KoDbLeaderObjectContextData::annotationOffset() const
{
    return leaderImp()->annotationOffset;
}

// Added to the last vertex on each evaluation that places the end; reset to zero when the leader
// changes sides on an annotation that is not text.
void KoDbLeaderObjectContextData::setAnnotationOffset(const KoGeVector3d& offset)
{
    assertWriteEnabled();
    (void)setModified(true);
    leaderImp()->annotationOffset = offset;
}

Tarn::ErrorStatus KoDbLeaderObjectContextData::copyFrom(const KoRxObject* other)
{
    assertWriteEnabled();
    const auto* source = KoDbLeaderObjectContextData::cast(other);
    if (!source)
        return Tarn::eIllegalEntityType;
    // The geometry goes first, so that a lack of memory is reported before the base class has
    // copied anything.
    if (!leaderImp()->copyGeometry(*source->leaderImp()))
        return Tarn::eOutOfMemory;
    (void)setModified(true);
    return KoDbAnnotScaleObjectContextData::copyFrom(other);
}

// Copies all five geometry fields or none: the only step that can fail is reserving room, and it
// comes before the first assignment. The readers rely on this to take over a finished record.
bool KoDbImpLeaderObjectContextData::copyGeometry(const KoDbImpLeaderObjectContextData& other)
{
    const int count = other.vertices.length();
    if (vertices.physicalLength() < count && vertices.setPhysicalLength(count).physicalLength() < count)
        return false;
    vertices = other.vertices;
    horizontal = other.horizontal;
    hookLineDirSameAsHorizon = other.hookLineDirSameAsHorizon;
    blockInsertOffset = other.blockInsertOffset;
    annotationOffset = other.annotationOffset;
    return true;
}

// The fields carry no tags, so their order here must match zsfInFields() exactly: count, points,
// horizontal, hook side, block offset, annotation offset.
Tarn::ErrorStatus KoDbLeaderObjectContextData::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbAnnotScaleObjectContextData::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpLeaderObjectContextData& d = *leaderImp();
    (void)filer->writeUInt32(static_cast<std::uint32_t>(d.vertices.length()));
    for (const KoGePoint3d& vertex : d.vertices)
        (void)filer->writePoint3d(vertex);
    (void)filer->writeVector3d(d.horizontal);
    (void)filer->writeBool(d.hookLineDirSameAsHorizon);
    (void)filer->writeVector3d(d.blockInsertOffset);
    (void)filer->writeVector3d(d.annotationOffset);
    // The results of the single writes are dropped; the filer's own status answers for them
    // together.
    return filer->filerStatus();
}

// A count is believed only as far as the record holds points: the first failed read ends it.
Tarn::ErrorStatus KoDbLeaderObjectContextData::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbAnnotScaleObjectContextData::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    // Fields are read into this local object and taken over only at the end, so a record that
    // breaks off leaves the present geometry as it was. The base class has already read its part
    // by then.
    KoDbImpLeaderObjectContextData read;
    // Starting from the present values lets fields that an older version lacks keep what they
    // held.
    if (!read.copyGeometry(*leaderImp()))
        return Tarn::eOutOfMemory;
    const std::int32_t version = versionOf(this);
    std::uint32_t count = 0;
    if (const Tarn::ErrorStatus counted = filer->readUInt32(&count); counted != Tarn::eOk)
        return counted;
    read.vertices.removeAll();
    for (std::uint32_t i = 0; i < count; ++i) {
        KoGePoint3d vertex;
        // With a count of 5 and only three points in the record, the fourth read fails and the
        // whole read ends with an error. The filer's status goes before the single read's result.
        if (const Tarn::ErrorStatus got = filer->readPoint3d(&vertex); got != Tarn::eOk)
            return filer->filerStatus() != Tarn::eOk ? filer->filerStatus() : got;
        if (read.vertices.append(vertex) < 0)
            return Tarn::eOutOfMemory;
    }
    (void)filer->readVector3d(&read.horizontal);
    // Version 1 ends after the horizontal direction, version 2 adds the hook side, and version 3
    // adds the two offsets. Reading a field the record lacks would shift what follows.
    if (version > 1)
        (void)filer->readBool(&read.hookLineDirSameAsHorizon);
    if (version >= 3) {
        (void)filer->readVector3d(&read.blockInsertOffset);
        (void)filer->readVector3d(&read.annotationOffset);
    }
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    if (!leaderImp()->copyGeometry(read))
        return Tarn::eOutOfMemory;
    (void)setModified(true);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLeaderObjectContextData::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbAnnotScaleObjectContextData::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpLeaderObjectContextData& d = *leaderImp();
    (void)filer->writeInt16(kGroupCount, static_cast<std::int16_t>(d.vertices.length()));
    for (const KoGePoint3d& vertex : d.vertices)
        (void)filer->writePoint3d(kGroupVertex, vertex);
    (void)filer->writeVector3d(kGroupHorizontal, d.horizontal);
    (void)filer->writeBool(kGroupHookSide, d.hookLineDirSameAsHorizon);
    (void)filer->writeVector3d(kGroupBlockOffset, d.blockInsertOffset);
    (void)filer->writeVector3d(kGroupAnnotationOffset, d.annotationOffset);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbLeaderObjectContextData::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus base = KoDbAnnotScaleObjectContextData::ztxInFields(filer);
    if (base != Tarn::eOk)
        return base;
    // As in the binary reader, the object itself changes only after the whole record has been
    // accepted.
    KoDbImpLeaderObjectContextData read;
    if (!read.copyGeometry(*leaderImp()))
        return Tarn::eOutOfMemory;
    KoGePoint3dArray points;
    bool room = true;
    std::int32_t count = 0;
    std::uint32_t seen = 0;
    resbuf item{};
    // Groups may come in any order. The loop ends at the first item that cannot be read, which is
    // also how the end of the data shows itself; an unknown group refuses the record at once.
    while (filer->readResBuf(&item) == Tarn::eOk) {
        switch (item.restype) {
        // After one failed append the remaining points are still read past but no longer stored.
        // The shortage is reported after the check for missing groups.
        case kGroupVertex: room = room && points.append(pointOf(item)) >= 0; break;
        case kGroupHorizontal:
            read.horizontal = vectorOf(item);
            seen |= kSeenHorizontal;
            break;
        case kGroupBlockOffset:
            read.blockInsertOffset = vectorOf(item);
            seen |= kSeenBlockOffset;
            break;
        case kGroupAnnotationOffset:
            read.annotationOffset = vectorOf(item);
            seen |= kSeenAnnotationOffset;
            break;
        case kGroupCount:
            count = item.resval.rint;
            seen |= kSeenCount;
            break;
        case kGroupHookSide:
            read.hookLineDirSameAsHorizon = item.resval.rint != 0;
            seen |= kSeenHookSide;
            break;
        default: return kodb::refuseZtxGroup(filer, item.restype);
        }
    }
    const std::int32_t version = versionOf(this);
    // Version 1 requires 1 + 2 = 3, version 2 requires 7 and version 3 requires 31. A version 2
    // record without the hook side has seen 3, so bit 4 is reported missing.
    std::uint32_t required = kSeenCount | kSeenHorizontal;
    if (version >= 2)
        required |= kSeenHookSide;
    if (version >= 3)
        required |= kSeenBlockOffset | kSeenAnnotationOffset;
    // The first missing group in this order is the one reported.
    for (const std::uint32_t bit :
         {kSeenCount, kSeenHorizontal, kSeenHookSide, kSeenBlockOffset, kSeenAnnotationOffset})
        if ((required & bit) != 0 && (seen & bit) == 0)
            return kodb::refuseMissingZtxGroup(filer, static_cast<std::int32_t>(bit));
    if (!room)
        return Tarn::eOutOfMemory;
    // The count serves only as a yes or no: with 3 points present, a count of 5 keeps those 3, and
    // a count of 0 drops them.
    read.vertices = count != 0 ? std::move(points) : KoGePoint3dArray();
    if (!leaderImp()->copyGeometry(read))
        return Tarn::eOutOfMemory;
    (void)setModified(true);
    return filer->filerStatus();
}

// The protocol

KoDbObjectContextData* KoDbObjectContextLeaderPE::createContextData(const KoDbObject* object, const KoString&,
                                                                    const KoDbObjectContext* context,
                                                                    KoDbObjectContextData* templateData,
                                                                    const KoDbContextDataSubManager* subManager) const
{
    // Only leaders are served, and the submanager is needed as the source of the default data.
    if (!KoDbLeader::cast(object) || !subManager)
        return nullptr;
    // A template of the right class is preferred, then the default scale's data. Without either,
    // or when cloning yields nothing usable, a blank object is made.
    const KoDbObjectContextData* source = KoDbLeaderObjectContextData::cast(templateData);
    if (!source)
        source = subManager->getDefaultContextData();
    // The source is cloned, so that edits at the new scale do not reach the data it came from.
    KoDbObjectContextData* made = source ? KoDbObjectContextData::cast(source->clone()) : nullptr;
    if (!made)
        made = new KoDbLeaderObjectContextData;
    // The clone brings the source's scale with it and must be given its own.
    if (context)
        (void)made->setContext(*context);
    return made;
}

// With update set, the data is refreshed before the manager is handed out; a leader without a
// manager gives null and nothing is refreshed.
KoDbObjectContextDataManager* KoDbObjectContextLeaderPE::contextDataManager(const KoDbObject* object, bool update) const
{
    KoDbObjectContextDataManager* manager = kodb::heldContextManager<KoDbLeader>(object, &KoDbLeader::leaderImp);
    if (update && manager)
        (void)updateContextData(object, manager);
    return manager;
}

Tarn::ErrorStatus KoDbObjectContextLeaderPE::saveContextDataManager(KoDbObject* object,
                                                                    KoDbObjectContextDataManager* manager) const
{
    return kodb::storeHeldContextManager<KoDbLeader>(object, manager, &KoDbLeader::leaderImp);
}

// Null when there is no leader, when its class has no object-context protocol, or when the data
// found is not a leader's. Callers have to check.
KoDbLeaderObjectContextData* getLeaderAnnoScaleDefaultContextData(const KoDbLeader* leader)
{
    const KoDbObjectContextPE* pe = leader ? KoDbObjectContextPE::getObjectContextPE(leader) : nullptr;
    if (!pe)
        return nullptr;
    return KoDbLeaderObjectContextData::cast(pe->getDefaultContextData(leader, kAnnotationScales, true));
}

// The same lookup and the same null cases as above, but for the current scale instead of the
// default one.
KoDbLeaderObjectContextData* getLeaderAnnoScaleCurrentContextData(const KoDbLeader* leader)
{
    const KoDbObjectContextPE* pe = leader ? KoDbObjectContextPE::getObjectContextPE(leader) : nullptr;
    if (!pe)
        return nullptr;
    return KoDbLeaderObjectContextData::cast(pe->getCurrentContextData(leader, kAnnotationScales, true));
}
