// The vertices of the two meshes and the face record of the polyface mesh.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "entities/curves/curve/messages.h"
#include "entities/curves/curve/simple_entity_values.h"
#include "entities/meshes/mesh_vertices_imp.h"
#include "entities/polylines/old_style/legacy_slots.h"
#include "entities/polylines/old_style/vertex_groups.h"

#include <cstdlib>

// Keeps, copies and files the point vertices of the two meshes and the face record. The data sit
// in the implementation object: a position and flags for a point vertex, four signed numbers for a
// face record, reached through pointImp and faceImp. The two point vertices share their work
// through templates and one macro, and differ in their mark and their legacy records. In a face
// record the size of a number names a vertex, a minus sign hides the edge and the first 0 ends the
// face. Its readers take in the entity part first and then clear what follows that 0.
KORX_CONS_DEFINE_MEMBERS(KoDbPolygonMeshVertex, KoDbVertex, .drawingVersion = KoDb::kZsfR12, .ztxName = u"VERTEX",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbPolyFaceMeshVertex, KoDbVertex, .drawingVersion = KoDb::kZsfR12, .ztxName = u"VERTEX",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbFaceRecord, KoDbVertex, .drawingVersion = KoDb::kZsfR12, .ztxName = u"VERTEX",
                         .appName = u"Plexibase Classes")

namespace {

using enum kodb::polylines::VertexGroup;

// The marks overlap: a polygon mesh vertex has 64, a polyface mesh vertex 64 + 128 = 192 and a
// face record 128 alone. Testing the 128 bit by itself therefore cannot tell a polyface mesh
// vertex from a face record; the 64 bit does.
constexpr std::uint8_t kPolygonMeshMark = 64;
constexpr std::uint8_t kPolyFaceMeshMark = 64 | 128;

// What both mesh vertices do alike, by their point fields.
template <typename Vertex>
Tarn::ErrorStatus transformedCopy(const Vertex& vertex, const KoGeMatrix3d& transform, KoDbEntity*& copy)
{
    // Cleared before anything can fail, so a caller that gets eCopyFailed holds null and not a
    // stale pointer.
    copy = nullptr;
    auto* made = Vertex::cast(vertex.clone());
    if (!made)
        return Tarn::eCopyFailed;
    (void)made->setPropertiesFrom(&vertex, true);
    // The copy is handed out before it is transformed. When transformBy fails, the caller gets the
    // error together with an untransformed copy, and still has to dispose of it.
    copy = made;
    return made->transformBy(transform);
}

template <typename Vertex>
Tarn::ErrorStatus copyPoint(Vertex& vertex, const KoRxObject* other)
{
    // The class is checked before write access is asserted, so an object of another class leaves
    // the vertex wholly unchanged.
    const auto* source = Vertex::cast(other);
    if (!source)
        return Tarn::eWrongObjectType;
    vertex.assertWriteEnabled();
    (void)vertex.setPropertiesFrom(source, false);
    vertex.pointImp()->setPosition(source->position());
    vertex.pointImp()->setVertexFlags(source->pointImp()->storedFlags());
    return Tarn::eOk;
}

template <typename Vertex>
Tarn::ErrorStatus fileOut(const Vertex& vertex, KoDbZsfFiler* filer)
{
    // The qualified call goes straight to the KoDbEntity fields and passes KoDbVertex by. fileIn
    // must take the same path, or the values would be read out of step with how they were written.
    const Tarn::ErrorStatus status = vertex.KoDbEntity::zsfOutFields(filer);
    // For a filer that only seeks references the point data are skipped, and the answer is the eOk
    // of the entity part.
    if (status != Tarn::eOk || kodb::onlySeeksReferences(filer, false))
        return status;
    return vertex.pointImp()->zsfOutFields(filer);
}

template <typename Vertex>
Tarn::ErrorStatus fileIn(Vertex& vertex, KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = vertex.KoDbEntity::zsfInFields(filer);
    // The mirror of fileOut: the same early return, with the flag turned to true for reading.
    // Position and flags then keep their present values.
    if (status != Tarn::eOk || kodb::onlySeeksReferences(filer, true))
        return status;
    return vertex.pointImp()->zsfInFields(filer);
}

} // namespace

// The members of a vertex that is a point alone, the same for both kinds of mesh: each hands its work to the
// shared point-vertex routines above.
#define KODB_POINT_VERTEX_MEMBERS(CLASS)                                                                          \
    KoGePoint3d CLASS::position() const                                                                           \
    {                                                                                                             \
        return pointImp()->position();                                                                            \
    }                                                                                                             \
    Tarn::ErrorStatus CLASS::setPosition(const KoGePoint3d& position)                                             \
    {                                                                                                             \
        assertWriteEnabled();                                                                                     \
        pointImp()->setPosition(position);                                                                        \
        return Tarn::eOk;                                                                                         \
    }                                                                                                             \
    Tarn::ErrorStatus CLASS::transformBy(const KoGeMatrix3d& transform)                                           \
    {                                                                                                             \
        return kodb::polylines::transformPointVertex(*this, transform);                                           \
    }                                                                                                             \
    Tarn::ErrorStatus CLASS::getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const           \
    {                                                                                                             \
        return transformedCopy(*this, transform, copy);                                                           \
    }                                                                                                             \
    Tarn::ErrorStatus CLASS::intersectWith(const KoDbEntity* other, KoDb::Intersect type, const KoGePlane& plane, \
                                           KoGePoint3dArray& points, std::int64_t thisMarker,                     \
                                           std::int64_t otherMarker) const                                        \
    {                                                                                                             \
        return kodb::polylines::intersectPointVertex(*this, other, type, plane, points, thisMarker, otherMarker); \
    }                                                                                                             \
    Tarn::ErrorStatus CLASS::copyFrom(const KoRxObject* other)                                                    \
    {                                                                                                             \
        return copyPoint(*this, other);                                                                           \
    }                                                                                                             \
    Tarn::ErrorStatus CLASS::zsfOutFields(KoDbZsfFiler* filer) const                                              \
    {                                                                                                             \
        return fileOut(*this, filer);                                                                             \
    }                                                                                                             \
    Tarn::ErrorStatus CLASS::zsfInFields(KoDbZsfFiler* filer)                                                     \
    {                                                                                                             \
        return fileIn(*this, filer);                                                                              \
    }                                                                                                             \
    Tarn::ErrorStatus CLASS::ztxOutFields(KoDbZtxFiler* filer) const                                              \
    {                                                                                                             \
        const Tarn::ErrorStatus status = KoDbVertex::ztxOutFields(filer);                                         \
        return status != Tarn::eOk ? status : pointImp()->ztxOutFields(filer, u"" #CLASS);                        \
    }                                                                                                             \
    Tarn::ErrorStatus CLASS::ztxInFields(KoDbZtxFiler* filer)                                                     \
    {                                                                                                             \
        const Tarn::ErrorStatus status = KoDbVertex::ztxInFields(filer);                                          \
        if (status != Tarn::eOk)                                                                                  \
            return status;                                                                                        \
        assertWriteEnabled();                                                                                     \
        return pointImp()->ztxInFields(filer, u"" #CLASS);                                                        \
    }

// The polygon mesh vertex

KoDbPolygonMeshVertex::KoDbPolygonMeshVertex() : KoDbVertex(new KoDbImpPointVertex(this, kPolygonMeshMark)) {}
KoDbPolygonMeshVertex::KoDbPolygonMeshVertex(const KoGePoint3d& position) : KoDbPolygonMeshVertex()
{
    // The delegated constructor has already made the implementation object with its mark, so
    // pointImp is valid here and only the position is left to set.
    pointImp()->setPosition(position);
}
KoDbPolygonMeshVertex::~KoDbPolygonMeshVertex() = default;

KoDbImpPointVertex* KoDbPolygonMeshVertex::pointImp() const
{
    // The cast is unchecked. It holds because the constructors of this class install a
    // KoDbImpPointVertex; another implementation class put here would be read as the wrong type.
    return static_cast<KoDbImpPointVertex*>(imp());
}

KoDb::Vertex3dType KoDbPolygonMeshVertex::vertexType() const
{
    return pointImp()->vertexType();
}

// The macro also turns the class name into the string given to the ztx routines, here
// u"KoDbPolygonMeshVertex". Renaming the class would thus change the name used when filing, and
// drawings written before would no longer match it.
KODB_POINT_VERTEX_MEMBERS(KoDbPolygonMeshVertex)

// The polyface mesh vertex

KoDbPolyFaceMeshVertex::KoDbPolyFaceMeshVertex() : KoDbVertex(new KoDbImpPointVertex(this, kPolyFaceMeshMark)) {}
KoDbPolyFaceMeshVertex::KoDbPolyFaceMeshVertex(const KoGePoint3d& position) : KoDbPolyFaceMeshVertex()
{
    pointImp()->setPosition(position);
}
KoDbPolyFaceMeshVertex::~KoDbPolyFaceMeshVertex() = default;

KoDbImpPointVertex* KoDbPolyFaceMeshVertex::pointImp() const
{
    return static_cast<KoDbImpPointVertex*>(imp());
}

KODB_POINT_VERTEX_MEMBERS(KoDbPolyFaceMeshVertex)

// The face record

int KoDbImpFaceRecord::cornerCount() const
{
    int count = 0;
    // The count is tested before the array is indexed, so a full face stops at 4 without reading
    // past the end. {5, -6, 7, 0} gives 3, and {1, 0, 3, 4} gives 1, since nothing after the first
    // 0 counts.
    while (count < 4 && numbers[static_cast<std::size_t>(count)] != 0)
        ++count;
    return count;
}

KoDbObjectId KoDbImpFaceRecord::ownerBlockId() const
{
    // Without a database or an owner there is no mesh to open, so the search ends before the
    // pointer is made.
    if (!database() || ownerId().isNull())
        return KoDbObjectId::kNull;
    // The block is two steps up: the face record is owned by its mesh, and the mesh by the block.
    // The mesh is opened for read only while its owner is fetched; the pointer gives it back on
    // return.
    KoDbSmartObjectPointer<KoDbEntity> mesh(ownerId(), KoDb::kForRead, true);
    return mesh.status() == Tarn::eOk ? mesh->ownerId() : KoDbObjectId::kNull;
}

void KoDbImpFaceRecord::clearAfterFirstZero()
{
    // Starts at the first 0 itself: {3, 0, 8, 9} becomes {3, 0, 0, 0}. With four numbers in use
    // the start is already 4 and nothing is touched.
    for (std::size_t i = static_cast<std::size_t>(cornerCount()); i < numbers.size(); ++i)
        numbers[i] = 0;
}

KoDbFaceRecord::KoDbFaceRecord() : KoDbVertex(new KoDbImpFaceRecord(this)) {}

KoDbFaceRecord::KoDbFaceRecord(std::int16_t vertex0, std::int16_t vertex1, std::int16_t vertex2, std::int16_t vertex3)
    : KoDbFaceRecord()
{
    // The numbers are stored as given, signs included. No trimming takes place here, unlike in the
    // methods that read a record from a filer or a legacy record.
    faceImp()->numbers = {vertex0, vertex1, vertex2, vertex3};
}

KoDbFaceRecord::~KoDbFaceRecord() = default;

KoDbImpFaceRecord* KoDbFaceRecord::faceImp() const
{
    return static_cast<KoDbImpFaceRecord*>(imp());
}

Tarn::ErrorStatus KoDbFaceRecord::getVertexAt(std::uint16_t corner, std::int16_t& vertexNumber) const
{
    // Corners run from 0 to 3. The index is unsigned, so the upper bound is the only test needed,
    // and on the error vertexNumber keeps what the caller had in it.
    if (corner > 3)
        return Tarn::eInvalidFaceVertexIndex;
    // The number comes back with its sign, so a caller that wants the vertex itself must take the
    // absolute value.
    vertexNumber = faceImp()->numbers[corner];
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbFaceRecord::setVertexAt(std::uint16_t corner, std::int16_t vertexNumber)
{
    assertWriteEnabled();
    if (corner > 3)
        return Tarn::eInvalidFaceVertexIndex;
    // Any value is accepted, and the other corners stay as they are. Setting corner 1 of {1, 2, 3,
    // 4} to 0 leaves 3 and 4 stored, yet cornerCount then answers 1.
    faceImp()->numbers[corner] = vertexNumber;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbFaceRecord::isEdgeVisibleAt(std::uint16_t corner, bool& visible) const
{
    if (corner > 3)
        return Tarn::eInvalidFaceVertexIndex;
    // An unused corner holds 0 and is reported as not visible, with eOk; a false answer alone does
    // not mean that a hidden edge exists.
    visible = faceImp()->numbers[corner] > 0;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbFaceRecord::makeEdgeVisibleAt(std::uint16_t corner)
{
    assertWriteEnabled();
    if (corner > 3)
        return Tarn::eInvalidFaceVertexIndex;
    std::int16_t& number = faceImp()->numbers[corner];
    // Only a negative number is turned round, so -7 becomes 7, while 7 stays and an unused 0 stays
    // unused. Repeating the call changes nothing.
    if (number < 0)
        number = static_cast<std::int16_t>(-number);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbFaceRecord::makeEdgeInvisibleAt(std::uint16_t corner)
{
    assertWriteEnabled();
    if (corner > 3)
        return Tarn::eInvalidFaceVertexIndex;
    std::int16_t& number = faceImp()->numbers[corner];
    // The test keeps this from working as a toggle: 7 becomes -7, and an edge that is already
    // hidden stays hidden. A 0 has no sign to carry the mark, so the call answers eOk without
    // effect.
    if (number > 0)
        number = static_cast<std::int16_t>(-number);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbFaceRecord::copyFrom(const KoRxObject* other)
{
    const auto* source = KoDbFaceRecord::cast(other);
    if (!source)
        return Tarn::eWrongObjectType;
    assertWriteEnabled();
    (void)setPropertiesFrom(source, false);
    // All four numbers are copied as they stand, hidden-edge signs and anything behind a 0
    // included.
    faceImp()->numbers = source->faceImp()->numbers;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbFaceRecord::audit(KoDbAuditInfo* auditInfo)
{
    // The numbers are the mesh's to check: it knows how many vertices it has.
    return KoDbEntity::audit(auditInfo);
}

Tarn::ErrorStatus KoDbFaceRecord::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::zsfOutFields(filer);
    if (status != Tarn::eOk || kodb::onlySeeksReferences(filer, false))
        return status;
    // Four numbers are written whatever the face uses, zeros too, because zsfInFields reads
    // exactly four. The single writes are not checked; the filer's status after the loop answers
    // for them.
    for (const std::int16_t number : faceImp()->numbers)
        (void)filer->writeInt16(number);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbFaceRecord::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::zsfInFields(filer);
    if (status != Tarn::eOk || kodb::onlySeeksReferences(filer, true))
        return status;
    // The numbers are gathered aside and stored only after the filer reports success, so a read
    // that breaks off leaves the old numbers in place. The entity part has been read by then.
    std::array<std::int16_t, 4> numbers{};
    for (std::int16_t& number : numbers)
        (void)filer->readInt16(&number);
    if (const Tarn::ErrorStatus read = filer->filerStatus(); read != Tarn::eOk)
        return read;
    faceImp()->numbers = numbers;
    faceImp()->clearAfterFirstZero();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbFaceRecord::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    // Position and flags are written in any case, as the origin and the face record's mark. The
    // zero widths, bulge and tangent are added only when the filer asks for default values.
    const bool defaults = filer->includesDefaultValues();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbFaceRecord");
    (void)filer->writePoint3d(kVertexPoint, KoGePoint3d::kOrigin);
    if (defaults)
        for (const std::int16_t code : {kVertexStartWidth, kVertexEndWidth, kVertexBulge})
            (void)filer->writeDouble(code, 0.0);
    (void)filer->writeInt16(kVertexFlags, KoDbImpFaceRecord::kMark);
    if (defaults)
        (void)filer->writeDouble(kVertexTangent, 0.0);
    // The group code carries the corner, so a 0 can be left out: {1, -2, 3, 0} writes the codes
    // for corners 0, 1 and 2, and the reader's array supplies the missing 0.
    for (std::size_t i = 0; i < 4; ++i) {
        const std::int16_t number = faceImp()->numbers[i];
        if (defaults || number != 0)
            (void)filer->writeInt16(static_cast<std::int16_t>(kVertexFirstFaceIndex + i), number);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbFaceRecord::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxInFields(filer);
    // Both a failed entity part and an absent subclass section end here with the filer's own
    // status; the numbers are left as they were.
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbFaceRecord"))
        return filer->filerStatus();
    std::array<std::int16_t, 4> numbers{};
    resbuf item{};
    Tarn::ErrorStatus read = Tarn::eOk;
    while ((read = filer->readResBuf(&item)) == Tarn::eOk) {
        switch (item.restype) {
        case kVertexFirstFaceIndex:
        case kVertexSecondFaceIndex:
        case kVertexThirdFaceIndex:
        case kVertexLastFaceIndex:
            // The index is the distance from the first code, as in ztxOutFields, so the four codes
            // must stay consecutive. A code that occurs twice keeps its last value, and the order
            // of the groups does not matter.
            numbers[static_cast<std::size_t>(item.restype - kVertexFirstFaceIndex)] = item.resval.rint;
            break;
        // These groups are accepted and dropped, since a face record has no place for them and
        // writes fixed values in their stead. Without these cases a record written by ztxOutFields
        // would be refused at its own position.
        case kVertexPoint:
        case kVertexStartWidth:
        case kVertexEndWidth:
        case kVertexBulge:
        case kVertexTangent:
        case kVertexFlags: break;
        default: return kodb::refuseZtxGroup(filer, item.restype);
        }
    }
    // The loop ends only on a status other than eOk, and eEndOfFile is the regular one. Any other
    // status returns before the numbers are stored, as a refused group does.
    if (read != Tarn::eEndOfFile)
        return read;
    faceImp()->numbers = numbers;
    faceImp()->clearAfterFirstZero();
    return Tarn::eOk;
}

// The old entity records of the vertices and the face record: all of the old vertex kind.

Tarn::ErrorStatus KoDbPolygonMeshVertex::fillLegacyRecord(erstruc& record) const
{
    const Tarn::ErrorStatus status = KoDbEntity::fillLegacyRecord(record);
    if (status == Tarn::eOk)
        pointImp()->fillLegacyVertex(record, pointImp()->vertexFlags());
    return status;
}

Tarn::ErrorStatus KoDbPolygonMeshVertex::setFromLegacyRecord(const erstruc& record)
{
    const Tarn::ErrorStatus status = KoDbEntity::setFromLegacyRecord(record);
    // Passes the fit and control bits along, the two that the listing also tells apart; the
    // polyface mesh vertex passes 0 in the same place.
    if (status == Tarn::eOk)
        pointImp()->setFromLegacyVertex(record, KoDbImpPointVertex::kFitVertex | KoDbImpPointVertex::kControlVertex);
    return status;
}

// A polyface mesh vertex carries nothing but its mark.
Tarn::ErrorStatus KoDbPolyFaceMeshVertex::fillLegacyRecord(erstruc& record) const
{
    const Tarn::ErrorStatus status = KoDbEntity::fillLegacyRecord(record);
    if (status == Tarn::eOk)
        pointImp()->fillLegacyVertex(record, kPolyFaceMeshMark);
    return status;
}

Tarn::ErrorStatus KoDbPolyFaceMeshVertex::setFromLegacyRecord(const erstruc& record)
{
    const Tarn::ErrorStatus status = KoDbEntity::setFromLegacyRecord(record);
    if (status == Tarn::eOk)
        pointImp()->setFromLegacyVertex(record, 0);
    return status;
}

Tarn::ErrorStatus KoDbFaceRecord::fillLegacyRecord(erstruc& record) const
{
    namespace legacy = kodb::polylines::legacy;
    const Tarn::ErrorStatus status = KoDbEntity::fillLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    record.setKind(legacy::kVertexKind);
    // A face record has no position of its own, so the point slots are set to zero rather than
    // left with whatever the record held before.
    for (int i = 0; i < 3; ++i)
        *record.er3dPoint(legacy::kPosition + i) = 0.0;
    *record.erInt(legacy::kVertexFlags) = KoDbImpFaceRecord::kMark;
    for (int i = 0; i < 4; ++i)
        *record.erInt(legacy::kFaceNumber + i) = faceImp()->numbers[static_cast<std::size_t>(i)];
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbFaceRecord::setFromLegacyRecord(const erstruc& record)
{
    namespace legacy = kodb::polylines::legacy;
    const Tarn::ErrorStatus status = KoDbEntity::setFromLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    // erInt is called on a non-const record, hence the cast; the slots are only read here, and the
    // caller's record is not changed.
    auto& slots = const_cast<erstruc&>(record);
    KoDbImpFaceRecord* face = faceImp();
    for (int i = 0; i < 4; ++i)
        face->numbers[static_cast<std::size_t>(i)] = *slots.erInt(legacy::kFaceNumber + i);
    // Legacy slots can hold numbers behind a 0, as fillLegacyRecord copies all four unchanged.
    // Clearing them here gives the same form as the other readers: slots 4, 5, 0, 9 end as {4, 5,
    // 0, 0}.
    face->clearAfterFirstZero();
    return Tarn::eOk;
}
