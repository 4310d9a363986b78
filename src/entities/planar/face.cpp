// The 3D face: vertices and edge visibility, filing in both formats, legacy record, listing, audit, drawing,
// grips, snaps, intersections and transforms.

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/point.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/shell_data.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "entities/curves/curve/curve_audit.h"
#include "entities/curves/curve/messages.h"
#include "entities/curves/curve/simple_entity_values.h"
#include "entities/planar/face_imp.h"
#include "entities/planar/messages.h"
#include "entities/planar/trace_imp.h"
#include "foundation/basics/whole_append.h"

// Keeps a 3D face as four vertices and a 16-bit mask in which a set bit hides an edge, edge i
// running from vertex i to vertex (i + 1) % 4. This state lives in KoDbImpFace, which the methods
// reach through faceImp. The filing methods let KoDbEntity handle its part first, and the binary
// and exchange readers collect into locals before they touch the face. Drawing and snapping
// respect hidden edges unless the drawing's splframe setting shows them, while extents and
// intersections ignore the mask.
KORX_CONS_DEFINE_MEMBERS(KoDbFace, KoDbEntity, .drawingVersion = KoDb::kZsfR12, .ztxName = u"3DFACE",
                         .appName = u"Plexibase Classes")

namespace {

constexpr std::int16_t kGroupVertex = 10;
constexpr std::int16_t kGroupFlags = 70;
constexpr std::int16_t kLegacyFace = 22;
constexpr std::int16_t kDerivedClass = 26;
constexpr int kLegacyFlagsSlot = 19;
// Edges own bits 0 to 3. Filing and mirroring carry higher bits along unchanged, and audit is
// where they are reported and cleared.
constexpr std::uint16_t kEdgeBits = 0x0F;
constexpr kodb::MessageId kVertexLabels[4] = {kodb::msg::listVertex1, kodb::msg::listVertex2, kodb::msg::listVertex3,
                                              kodb::msg::listVertex4};

KoDbDatabase* workingDatabase()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

} // namespace

std::int16_t KoDbImpFace::tcode() const
{
    // Only an exact KoDbFace files as 22; an object of a derived class gets 26, and
    // fillLegacyRecord passes that number on as the record's kind.
    return publicObject()->isA() == KoDbFace::desc() ? kLegacyFace : kDerivedClass;
}

const char16_t* KoDbImpFace::entityTypeName() const
{
    // The text is fetched on the first call and kept for the life of the program, so the returned
    // pointer stays valid.
    static const std::u16string name = kodb::messageText(kodb::msg::faceTypeName);
    return name.c_str();
}

KoDbFace::KoDbFace() : KoDbEntity(new KoDbImpFace(this)) {}

KoDbFace::KoDbFace(const KoGePoint3d& p0, const KoGePoint3d& p1, const KoGePoint3d& p2, const KoGePoint3d& p3, bool e0,
                   bool e1, bool e2, bool e3)
    : KoDbFace()
{
    KoDbImpFace* f = faceImp();
    const KoGePoint3d points[4] = {p0, p1, p2, p3};
    const bool visible[4] = {e0, e1, e2, e3};
    for (int i = 0; i < 4; ++i) {
        f->vertices[i] = points[i];
        // The arguments say visible but the mask stores hidden, so the sense turns here: with e1
        // and e3 false the mask becomes 2 + 8 = 10.
        if (!visible[i])
            f->invisibleEdges |= static_cast<std::uint16_t>(1u << i);
    }
}

// A triangle repeats its third point as vertex 3. Edge 2 then has no length, and the side from p2
// back to p0 is edge 3, so e3 and not e2 governs whether that side shows.
KoDbFace::KoDbFace(const KoGePoint3d& p0, const KoGePoint3d& p1, const KoGePoint3d& p2, bool e0, bool e1, bool e2,
                   bool e3)
    : KoDbFace(p0, p1, p2, p2, e0, e1, e2, e3)
{}

KoDbFace::~KoDbFace() = default;

// The cast holds because every constructor goes through the default one, which installs a
// KoDbImpFace.
KoDbImpFace* KoDbFace::faceImp() const
{
    return static_cast<KoDbImpFace*>(imp());
}

Tarn::ErrorStatus KoDbFace::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0x8AA16DFC, 0xDFC6, 0x4B51, {0x8F, 0xA2, 0xA5, 0xD8, 0x12, 0xBE, 0x33, 0xBF}};
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbFace::getVertexAt(std::int32_t index, KoGePoint3d& point) const
{
    // The vertex and edge accessors share this range of 0 to 3 and leave the output argument
    // untouched for an index outside it.
    if (index < 0 || index > 3)
        return Tarn::eInvalidIndex;
    point = faceImp()->vertices[index];
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbFace::setVertexAt(std::int32_t index, const KoGePoint3d& point)
{
    assertWriteEnabled();
    if (index < 0 || index > 3)
        return Tarn::eInvalidIndex;
    faceImp()->vertices[index] = point;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbFace::isEdgeVisibleAt(std::int32_t index, bool& visible) const
{
    if (index < 0 || index > 3)
        return Tarn::eInvalidIndex;
    visible = faceImp()->edgeVisible(index);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbFace::makeEdgeVisibleAt(std::int32_t index)
{
    assertWriteEnabled();
    if (index < 0 || index > 3)
        return Tarn::eInvalidIndex;
    // Clears one bit and keeps the rest: a mask of 10 with index 1 becomes 8, which leaves just
    // edge 3 hidden.
    faceImp()->invisibleEdges &= static_cast<std::uint16_t>(~(1u << index));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbFace::makeEdgeInvisibleAt(std::int32_t index)
{
    assertWriteEnabled();
    if (index < 0 || index > 3)
        return Tarn::eInvalidIndex;
    faceImp()->invisibleEdges |= static_cast<std::uint16_t>(1u << index);
    return Tarn::eOk;
}

bool KoDbFace::isPlanar() const
{
    // Four free vertices need not lie in one plane, so a face never reports itself planar, not
    // even as a triangle, and getPlane agrees by declining.
    return false;
}

Tarn::ErrorStatus KoDbFace::getPlane(KoGePlane&, KoDb::Planarity&) const
{
    return Tarn::eNotApplicable;
}

bool KoDbFace::subWorldDraw(KoGiWorldDraw* draw)
{
    // Line displays leave the face unfilled, while hiding, shading and rendering need it filled to
    // cover what lies behind. Other regeneration types keep the fill setting already in the
    // traits.
    switch (draw->regenType()) {
    case kKoGiStandardDisplay:
    case kKoGiForExplode:
    case kKoGiSaveWorldDrawForProxy: draw->subEntityTraits().setFillType(kKoGiFillNever); break;
    case kKoGiHideOrShadeCommand:
    case kKoGiRenderCommand: draw->subEntityTraits().setFillType(kKoGiFillAlways); break;
    default: break;
    }
    // The drawing being displayed comes first, then the face's own database, then the working one.
    // With none of them there is no splframe or linetype to read, so nothing is drawn and the call
    // still returns true.
    KoDbDatabase* own = draw->context() ? draw->context()->database() : nullptr;
    if (!own)
        own = database() ? database() : workingDatabase();
    if (!own)
        return true;
    draw->subEntityTraits().setLineType(own->continuousLinetype());
    const KoDbImpFace* f = faceImp();
    // The mesh takes its points row by row, so vertices 3 and 2 change places; in face order the
    // second row would run backwards and the mesh would cross itself.
    const KoGePoint3d grid[4] = {f->vertices[0], f->vertices[1], f->vertices[3], f->vertices[2]};
    // The mesh's edges run 0-1, 3-2, 0-3 and 1-2: those of the face's edges 0, 2, 3 and 1. The control frame
    // shows every edge.
    const bool frame = own->splframe();
    std::uint8_t visibility[4];
    const int faceEdge[4] = {0, 2, 3, 1};
    // With a mask of 4, face edge 2 is hidden, and as faceEdge[1] is 2 it is the second mesh edge,
    // 3-2, that turns invisible.
    for (int i = 0; i < 4; ++i)
        visibility[i] = frame || !(f->invisibleEdges & (1u << faceEdge[i])) ? kKoGiVisible : kKoGiInvisible;
    KoGiEdgeData edges;
    edges.setVisibility(visibility);
    (void)draw->geometry().mesh(2, 2, grid, &edges);
    return true;
}

Tarn::ErrorStatus KoDbFace::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbEntity::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    // The face adds no object references of its own to those of the entity, so a filer that is
    // only after references needs nothing further.
    if (kodb::onlySeeksReferences(filer, false))
        return Tarn::eOk;
    const KoDbImpFace* f = faceImp();
    if (!kodb::filesCompactly(filer)) {
        for (const KoGePoint3d& v : f->vertices)
            (void)filer->writePoint3d(v);
        return filer->writeUInt16(f->invisibleEdges);
    }
    const bool allVisible = f->invisibleEdges == 0;
    // This looks at the first vertex alone. The z of the others is still written, each against the
    // vertex before it, so a face may start at z 0 and rise from there.
    const bool flat = f->vertices[0].z == 0.0;
    (void)filer->writeBool(allVisible);
    (void)filer->writeBool(flat);
    (void)kodb::writeRawDouble(filer, f->vertices[0].x);
    (void)kodb::writeRawDouble(filer, f->vertices[0].y);
    if (!flat)
        (void)kodb::writeRawDouble(filer, f->vertices[0].z);
    // Each coordinate has the previous vertex's as its default, which suits faces with shared
    // values: after (0,0,0), the vertex (5,0,0) differs from its defaults only in x. The reader
    // must go through the vertices in the same order.
    for (int i = 1; i < 4; ++i) {
        (void)kodb::writeDoubleWithDefault(filer, f->vertices[i].x, f->vertices[i - 1].x);
        (void)kodb::writeDoubleWithDefault(filer, f->vertices[i].y, f->vertices[i - 1].y);
        (void)kodb::writeDoubleWithDefault(filer, f->vertices[i].z, f->vertices[i - 1].z);
    }
    if (!allVisible)
        (void)filer->writeUInt16(f->invisibleEdges);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbFace::zsfInFields(KoDbZsfFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoDbEntity::zsfInFields(filer); status != Tarn::eOk)
        return status;
    if (kodb::onlySeeksReferences(filer, true))
        return Tarn::eOk;
    // Everything is read into locals and the filer's status is checked once at the end, so a
    // failed read leaves the vertices and mask as they were.
    KoGePoint3d read[4];
    std::uint16_t flags = 0;
    if (!kodb::filesCompactly(filer)) {
        for (KoGePoint3d& v : read)
            (void)filer->readPoint3d(&v);
        (void)filer->readUInt16(&flags);
    } else {
        bool allVisible = false;
        bool flat = false;
        (void)filer->readBool(&allVisible);
        (void)filer->readBool(&flat);
        (void)kodb::readRawDouble(filer, read[0].x);
        (void)kodb::readRawDouble(filer, read[0].y);
        // For a flat start no z was written, and read[0].z keeps its initial value, which then
        // serves as the default for the z of vertex 1.
        if (!flat)
            (void)kodb::readRawDouble(filer, read[0].z);
        for (int i = 1; i < 4; ++i) {
            (void)kodb::readDoubleWithDefault(filer, read[i].x, read[i - 1].x);
            (void)kodb::readDoubleWithDefault(filer, read[i].y, read[i - 1].y);
            (void)kodb::readDoubleWithDefault(filer, read[i].z, read[i - 1].z);
        }
        // Without the all-visible mark the mask follows; with it, flags stays 0 and no edge is
        // hidden.
        if (!allVisible)
            (void)filer->readUInt16(&flags);
    }
    if (const Tarn::ErrorStatus status = filer->filerStatus(); status != Tarn::eOk)
        return status;
    KoDbImpFace* f = faceImp();
    for (int i = 0; i < 4; ++i)
        f->vertices[i] = read[i];
    f->invisibleEdges = flags;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbFace::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    const KoDbImpFace* f = faceImp();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbFace");
    Tarn::ErrorStatus status = Tarn::eOk;
    // The vertices take groups 10 to 13, one code for each index.
    for (int i = 0; i < 4; ++i)
        status = filer->writePoint3d(static_cast<std::int16_t>(kGroupVertex + i), f->vertices[i]);
    // A mask of 0 may be left out because ztxInFields starts its flags at 0.
    if (filer->includesDefaultValues() || f->invisibleEdges != 0)
        status = filer->writeUInt16(kGroupFlags, f->invisibleEdges);
    return status;
}

// The vertices and flags are stored only after a complete record.
Tarn::ErrorStatus KoDbFace::ztxInFields(KoDbZtxFiler* filer)
{
    if (KoDbEntity::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbFace"))
        return filer->filerStatus();
    KoGePoint3d read[4];
    std::uint16_t flags = 0;
    bool seen[4] = {false, false, false, false};
    resbuf item{};
    Tarn::ErrorStatus status = Tarn::eOk;
    // Groups may come in any order, and a repeated one replaces the earlier value. Reaching the
    // end of the data is the normal way out; any other status stops the read before the face
    // changes.
    while ((status = filer->readResBuf(&item)) == Tarn::eOk) {
        const double* v = item.resval.rpoint;
        const std::int16_t code = item.restype;
        if (code >= kGroupVertex && code < kGroupVertex + 4) {
            read[code - kGroupVertex].set(v[0], v[1], v[2]);
            seen[code - kGroupVertex] = true;
        } else if (code == kGroupFlags) {
            flags = static_cast<std::uint16_t>(item.resval.rint);
        } else {
            // Only groups 10 to 13 and 70 belong here; another code refuses the record.
            return kodb::refuseZtxGroup(filer, code);
        }
    }
    if (status != Tarn::eEndOfFile)
        return status;
    for (int i = 0; i < 4; ++i) {
        // All four vertices are required, so even a triangle must carry group 13. The flags group
        // may be absent.
        if (!seen[i]) {
            return kodb::refuseMissingZtxGroup(filer, kGroupVertex + i);
        }
    }
    KoDbImpFace* f = faceImp();
    for (int i = 0; i < 4; ++i)
        f->vertices[i] = read[i];
    f->invisibleEdges = flags;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbFace::fillLegacyRecord(erstruc& record) const
{
    if (const Tarn::ErrorStatus status = KoDbEntity::fillLegacyRecord(record); status != Tarn::eOk)
        return status;
    const KoDbImpFace* f = faceImp();
    record.setKind(f->tcode());
    // Coordinates fill slots 0 to 11, three to a vertex: vertex 2 has its x, y and z in slots 6, 7
    // and 8. setFromLegacyRecord relies on the same layout.
    for (int i = 0; i < 4; ++i) {
        *record.er3dPoint(3 * i) = f->vertices[i].x;
        *record.er3dPoint(3 * i + 1) = f->vertices[i].y;
        *record.er3dPoint(3 * i + 2) = f->vertices[i].z;
    }
    *record.erInt(kLegacyFlagsSlot) = static_cast<std::int16_t>(f->invisibleEdges);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbFace::setFromLegacyRecord(const erstruc& record)
{
    if (const Tarn::ErrorStatus status = KoDbEntity::setFromLegacyRecord(record); status != Tarn::eOk)
        return status;
    // The slots are reached through a non-const reference, but they are only read here.
    auto& slots = const_cast<erstruc&>(record);
    KoDbImpFace* f = faceImp();
    for (int i = 0; i < 4; ++i)
        f->vertices[i].set(*slots.er3dPoint(3 * i), *slots.er3dPoint(3 * i + 1), *slots.er3dPoint(3 * i + 2));
    f->invisibleEdges = static_cast<std::uint16_t>(*slots.erInt(kLegacyFlagsSlot));
    return Tarn::eOk;
}

void KoDbFace::list() const
{
    KoDbEntity::list();
    for (int i = 0; i < 4; ++i) {
        const KoGePoint3d& v = faceImp()->vertices[i];
        // The conversion overwrites its input, so it works on a copy and the stored vertex keeps
        // its coordinates.
        double at[3] = {v.x, v.y, v.z};
        cvwtu(at, at);
        (void)aprintf(u"  %16s %s", kodb::messageText(kVertexLabels[i]), kodb::messageText(kodb::msg::listFaceAt));
        (void)aprintf(u"X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", at[0], at[1], at[2]);
    }
}

Tarn::ErrorStatus KoDbFace::audit(KoDbAuditInfo* auditInfo)
{
    KoDbImpFace* f = faceImp();
    const Tarn::ErrorStatus base = KoDbImpCurve::auditCurve(*f, auditInfo);
    std::int32_t count = 0;
    for (KoGePoint3d& v : f->vertices)
        if (kodb::auditPointCoordinates(auditInfo, v))
            ++count;
    // The valid bits are the lowest four, so a plain comparison finds any higher one: 0x13 exceeds
    // 0x0F and is repaired to 0x03. The error counts whether or not fixing is on, but the mask
    // changes only when it is.
    if (f->invisibleEdges > kEdgeBits) {
        ++count;
        auditInfo->printError(this, u"Visibility flag", u"Invalid bits", u"Cleared");
        if (auditInfo->fixErrors())
            f->invisibleEdges &= kEdgeBits;
    }
    return kodb::settleAudit(auditInfo, base, count, false);
}

Tarn::ErrorStatus KoDbFace::getGeomExtents(KoDbExtents& extents) const
{
    const KoDbImpFace* f = faceImp();
    // Starting the box at a vertex keeps the origin out of it when the face lies elsewhere.
    KoDbExtents box(f->vertices[0], f->vertices[0]);
    for (const KoGePoint3d& v : f->vertices)
        box.addPoint(v);
    extents = box;
    return Tarn::eOk;
}

// A mirror reverses the vertices so that the face keeps its side; the visibilities follow their edges.
Tarn::ErrorStatus KoDbFace::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    KoDbImpFace* f = faceImp();
    for (KoGePoint3d& v : f->vertices)
        v.transformBy(transform);
    // The new order is 3, 2, 1, 0. New edge 0 is thus the old edge 2 and the reverse, while edges
    // 1 and 3 keep their places: a mask of 1 becomes 4. Bits above the lowest four stay put.
    if (transform.isMirroring()) {
        std::swap(f->vertices[0], f->vertices[3]);
        std::swap(f->vertices[1], f->vertices[2]);
        const std::uint16_t old = f->invisibleEdges;
        auto bit = [old](int edge) { return static_cast<std::uint16_t>((old >> edge) & 1u); };
        f->invisibleEdges =
            static_cast<std::uint16_t>((old & ~kEdgeBits) | bit(2) | (bit(1) << 1) | (bit(0) << 2) | (bit(3) << 3));
    }
    if (!transform.isEqualTo(KoGeMatrix3d::kIdentity))
        (void)xDataTransformBy(transform);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbFace::getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const
{
    KoDbEntity* made = KoDbEntity::cast(clone());
    if (!made)
        return Tarn::eOutOfMemory;
    if (const Tarn::ErrorStatus status = made->transformBy(transform); status != Tarn::eOk) {
        // The clone still belongs to this method until it succeeds, so it is deleted here and the
        // caller's pointer stays unset; on success the caller receives it.
        delete made;
        return status;
    }
    copy = made;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbFace::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                          KoArray<std::int32_t>&) const
{
    kodb::WholeAppend grips(points);
    // Grips are added in vertex order without dropping equal ones, because moveGripPointsAt takes
    // a grip's index as its vertex index. A triangle therefore gives two grips at its third point.
    grips.addAll(faceImp()->vertices);
    return grips.status();
}

// Indices from the caller are checked before anything moves: only the four vertices exist.
Tarn::ErrorStatus KoDbFace::moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    for (int i = 0; i < indices.length(); ++i)
        if (indices[i] < 0 || indices[i] > 3)
            return Tarn::eInvalidInput;
    // An index listed twice moves its vertex by twice the offset.
    for (int i = 0; i < indices.length(); ++i)
        faceImp()->vertices[indices[i]] += offset;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbFace::getStretchPoints(KoGePoint3dArray& points) const
{
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    // Stretch points are the grips under the same numbering, which lets moveStretchPointsAt hand
    // its indices straight on.
    return getGripPoints(points, modes, ids);
}

Tarn::ErrorStatus KoDbFace::moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    return moveGripPointsAt(indices, offset);
}

Tarn::ErrorStatus KoDbFace::getOsnapPoints(std::int32_t osnapMode, std::int64_t, const KoGePoint3d& pickPoint,
                                           const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                           KoGePoint3dArray& snapPoints, KoArray<std::int32_t>&) const
{
    const KoDbDatabase* own = database() ? database() : workingDatabase();
    if (!own)
        return Tarn::eNoDatabase;
    const KoDbImpFace* f = faceImp();
    const bool frame = own->splframe();
    const int first = snapPoints.length();
    // The third row of the view transform serves as the direction along which the nearest-point
    // snap projects.
    const KoGeVector3d view(viewTransform(2, 0), viewTransform(2, 1), viewTransform(2, 2));
    // A snap that finds no room fails the request with the list as it came.
    kodb::WholeAppend snaps(snapPoints);
    if (osnapMode == KoDb::kOsModeEnd) {
        // Vertex i ends edge i - 1 and starts edge i, and (i + 3) % 4 wraps the former so that
        // vertex 0 looks at edge 3. One visible neighbour is enough for a snap.
        for (int i = 0; i < 4; ++i)
            if (frame || f->edgeVisible((i + 3) % 4) || f->edgeVisible(i))
                snaps.add(f->vertices[i]);
    } else if (osnapMode == KoDb::kOsModeMid || osnapMode == KoDb::kOsModePerp || osnapMode == KoDb::kOsModeNear) {
        for (int i = 0; i < 4; ++i) {
            if (!frame && !f->edgeVisible(i))
                continue;
            const KoGePoint3d& a = f->vertices[i];
            const KoGePoint3d& b = f->vertices[(i + 1) % 4];
            // A triangle's edge 2 has no length and would give no direction for the line below.
            if (a.isEqualTo(b))
                continue;
            if (osnapMode == KoDb::kOsModeMid)
                snaps.add(a + (b - a) * 0.5);
            else if (osnapMode == KoDb::kOsModePerp)
                snaps.add(KoGeLine3d(a, b).closestPointTo(lastPoint));
            else
                snaps.add(view.isZeroLength() ? KoGeLineSeg3d(a, b).closestPointTo(pickPoint)
                                              : KoGeLineSeg3d(a, b).projClosestPointTo(pickPoint, view));
        }
    }
    if (!snaps.whole())
        return Tarn::eOutOfMemory;
    kodb::dropAddedDuplicates(snapPoints, first);
    return Tarn::eOk;
}

namespace {

Tarn::ErrorStatus intersectFace(const KoDbImpFace& f, const KoDbEntity* other, KoDb::Intersect type,
                                const KoGePlane* plane, KoGePoint3dArray& points, std::int64_t thisMarker,
                                std::int64_t otherMarker)
{
    // A missing entity is turned away before the list is touched.
    if (!other)
        return Tarn::eInvalidInput;
    const int first = points.length();
    const KoDb::Intersect asked = kodb::neverExtendThis(type);
    for (int i = 0; i < 4; ++i) {
        const KoGePoint3d& a = f.vertices[i];
        const KoGePoint3d& b = f.vertices[(i + 1) % 4];
        Tarn::ErrorStatus status = Tarn::eOk;
        if (a.isEqualTo(b)) {
            // Later edges of no length add nothing, since their point already ends a neighbouring
            // edge. Edge 0 is the exception, so a face collapsed to a single point can still meet
            // the other entity.
            if (i != 0)
                continue;
            // A first edge of no length stands as its point.
            const KoDbPoint corner(b);
            status = plane ? corner.intersectWith(other, asked, *plane, points, thisMarker, otherMarker)
                           : corner.intersectWith(other, asked, points, thisMarker, otherMarker);
        } else {
            const KoDbLine edge(a, b);
            // The edge is a temporary line, so the caller's marker for the face is not passed on
            // and 0 takes its place.
            status = plane ? edge.intersectWith(other, asked, *plane, points, 0, otherMarker)
                           : edge.intersectWith(other, asked, points, 0, otherMarker);
        }
        // eOutOfRange from one edge does not end the search, as the remaining edges may still meet
        // the other entity.
        if (status != Tarn::eOk && status != Tarn::eOutOfRange)
            return status;
    }
    // Neighbouring edges share a vertex, so an entity through a corner is found twice. The
    // starting length tells where this call's points begin.
    kodb::dropAddedDuplicates(points, first);
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbFace::intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                          std::int64_t thisMarker, std::int64_t otherMarker) const
{
    return intersectFace(*faceImp(), other, type, nullptr, points, thisMarker, otherMarker);
}

Tarn::ErrorStatus KoDbFace::intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                          const KoGePlane& projectionPlane, KoGePoint3dArray& points,
                                          std::int64_t thisMarker, std::int64_t otherMarker) const
{
    return intersectFace(*faceImp(), other, type, &projectionPlane, points, thisMarker, otherMarker);
}
