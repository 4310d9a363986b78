// The private entities of history nodes and surfaces, filed inside their owner's data.

#include "solids/modeler/embedded_entities.h"

#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/filer_types.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/planar/face.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/planar/trace.h>
#include <kodb/entities/splines/helix.h>
#include <kodb/solids/entities/entity_conversion.h>

#include "database/filers/binary/memory_buffer.h"
#include "database/filers/binary/memory_filer.h"
#include "entities/curves/lines/line_imp.h"
#include "entities/curves/lines/linear_curve_imp.h"
#include "entities/curves/round/round_geometry.h"
#include "entities/modeler_base/modeler_calls.h"
#include "entities/modeler_base/modeler_geometry_imp.h"
#include "entities/planar/entity_factory.h"
#include "runtime/classes/class_table.h"
#include "solids/modeler/entity_bodies.h"
#include "solids/modeler/stored_bodies.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

// The helix has no fixed object type number; its records carry this one.
constexpr std::uint32_t kHelixTypeCode = 501;
constexpr std::array<std::uint32_t, 13> kSimpleKinds{17, 18, 19, 27, 28, 31, 32, 35, 36, 40, 41, 77, kHelixTypeCode};
// The binary form hands its bytes to the filer in runs of at most this many.
constexpr std::uint32_t kLargestByteRun = 4094;
// The exchange form's binary chunks hold at most this many bytes.
constexpr std::uint32_t kLargestChunk = 127;

struct EntityDeleter
{
    void operator()(KoDbEntity* entity) const { delete entity; }
};
using OwnedEntity = std::unique_ptr<KoDbEntity, EntityDeleter>;

struct FilerVersion
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
};

// A memory filer of the version of the filer at hand, for the geometry bits of one entity.
std::unique_ptr<KoDbMemoryZsfFiler> geometryFiler(const FilerVersion& version, KoDbDatabase* database)
{
    auto filer = std::make_unique<KoDbMemoryZsfFiler>(database);
    filer->setVersion(version.version, version.maintenance);
    filer->setAllowNoDatabase(true);
    return filer;
}

// The geometry of a 3D face: each corner, then whether the edge that starts there shows.
Tarn::ErrorStatus writeFaceGeometry(const KoDbFace& face, KoDbZsfFiler& filer)
{
    for (std::int32_t corner = 0; corner < 4; ++corner) {
        KoGePoint3d point;
        bool visible = true;
        (void)face.getVertexAt(corner, point);
        (void)face.isEdgeVisibleAt(corner, visible);
        (void)filer.writePoint3d(point);
        (void)filer.writeBool(visible);
    }
    return filer.filerStatus();
}

Tarn::ErrorStatus readFaceFields(KoDbFace& face, KoDbZsfFiler& filer)
{
    for (std::int32_t corner = 0; corner < 4; ++corner) {
        KoGePoint3d point;
        bool visible = true;
        if (const Tarn::ErrorStatus status = filer.readPoint3d(&point); status != Tarn::eOk)
            return status;
        if (const Tarn::ErrorStatus status = filer.readBool(&visible); status != Tarn::eOk)
            return status;
        if (const Tarn::ErrorStatus status = face.setVertexAt(corner, point); status != Tarn::eOk)
            return status;
        if (const Tarn::ErrorStatus status =
                visible ? face.makeEdgeVisibleAt(corner) : face.makeEdgeInvisibleAt(corner);
            status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

// The geometry of a 2D solid or trace: the elevation (corner 0's height), then the four corners. A thickness or a
// normal other than the default follows them, so that records of flat ones in the plan view stay as they always
// were and readers that stop after the corners still read the rest.
template <typename Planar>
Tarn::ErrorStatus writeCornerGeometry(const Planar& planar, KoDbZsfFiler& filer)
{
    KoGePoint3d corners[4];
    for (std::int32_t corner = 0; corner < 4; ++corner)
        (void)planar.getPointAt(corner, corners[corner]);
    (void)filer.writeDouble(corners[0].z);
    for (const KoGePoint3d& corner : corners)
        (void)filer.writePoint3d(corner);
    if (planar.thickness() != 0.0 || planar.normal() != KoGeVector3d::kZAxis) {
        (void)filer.writeDouble(planar.thickness());
        (void)filer.writeVector3d(planar.normal());
    }
    return filer.filerStatus();
}

// The corners carry their own heights; the elevation before them repeats corner 0's. A record that goes on after
// the corners carries the thickness and the normal, which are set first: the corners lie in the normal's plane.
template <typename Planar>
Tarn::ErrorStatus readSolidFields(Planar& planar, KoDbMemoryZsfFiler& filer)
{
    double elevation = 0.0;
    if (const Tarn::ErrorStatus status = filer.readDouble(&elevation); status != Tarn::eOk)
        return status;
    KoGePoint3d corners[4];
    for (KoGePoint3d& corner : corners)
        if (const Tarn::ErrorStatus status = filer.readPoint3d(&corner); status != Tarn::eOk)
            return status;
    if (filer.data().bitPosition() < filer.data().bitEnd()) {
        double thickness = 0.0;
        KoGeVector3d normal;
        if (const Tarn::ErrorStatus status = filer.readDouble(&thickness); status != Tarn::eOk)
            return status;
        if (const Tarn::ErrorStatus status = filer.readVector3d(&normal); status != Tarn::eOk)
            return status;
        if (const Tarn::ErrorStatus status = planar.setNormal(normal); status != Tarn::eOk)
            return status;
        if (const Tarn::ErrorStatus status = planar.setThickness(thickness); status != Tarn::eOk)
            return status;
    }
    for (std::int32_t corner = 0; corner < 4; ++corner)
        if (const Tarn::ErrorStatus status = planar.setPointAt(corner, corners[corner]); status != Tarn::eOk)
            return status;
    return Tarn::eOk;
}

// Lines, rays, arcs, circles, points, faces, 2D solids and traces have compact records of their own; the other
// simple kinds file their own fields.
Tarn::ErrorStatus writeGeometry(const KoDbEntity& entity, KoDbZsfFiler& filer)
{
    if (KoDbLine::cast(&entity))
        return kodb::writeLineGeometry(&entity, &filer);
    if (const KoDbRay* ray = KoDbRay::cast(&entity))
        return kodb::writeRayGeometry(ray, &filer);
    if (KoDbArc::cast(&entity))
        return kodb::writeArcGeometry(&entity, &filer);
    if (KoDbCircle::cast(&entity))
        return kodb::writeCircleGeometry(&entity, &filer);
    if (KoDbPoint::cast(&entity))
        return kodb::writePointGeometry(&entity, &filer);
    if (const KoDbFace* face = KoDbFace::cast(&entity))
        return writeFaceGeometry(*face, filer);
    if (const KoDbSolid* solid = KoDbSolid::cast(&entity))
        return writeCornerGeometry(*solid, filer);
    if (const KoDbTrace* trace = KoDbTrace::cast(&entity))
        return writeCornerGeometry(*trace, filer);
    return entity.zsfOutFields(&filer);
}

Tarn::ErrorStatus readGeometry(KoDbEntity& entity, KoDbMemoryZsfFiler& filer)
{
    if (KoDbLine* line = KoDbLine::cast(&entity))
        return kodb::readLineGeometry(line, &filer);
    if (KoDbRay* ray = KoDbRay::cast(&entity))
        return kodb::readRayGeometry(ray, &filer);
    if (KoDbArc::cast(&entity))
        return kodb::readArcGeometry(&entity, &filer);
    if (KoDbCircle::cast(&entity))
        return kodb::readCircleGeometry(&entity, &filer);
    if (KoDbPoint* point = KoDbPoint::cast(&entity))
        return kodb::readPointFields(point, &filer);
    if (KoDbFace* face = KoDbFace::cast(&entity))
        return readFaceFields(*face, filer);
    if (KoDbSolid* solid = KoDbSolid::cast(&entity))
        return readSolidFields(*solid, filer);
    if (KoDbTrace* trace = KoDbTrace::cast(&entity))
        return readSolidFields(*trace, filer);
    return entity.zsfInFields(&filer);
}

// The geometry of a simple kind as bytes, the last one carrying the final bits in its leading positions.
Tarn::ErrorStatus writeGeometryBits(const KoDbEntity& entity, const FilerVersion& version,
                                    std::vector<std::uint8_t>& bytes, std::uint32_t& bits)
{
    auto filer = geometryFiler(version, entity.database());
    if (const Tarn::ErrorStatus status = writeGeometry(entity, *filer); status != Tarn::eOk)
        return status;
    KoDbMemoryBuffer& data = filer->data();
    if (data.status() != Tarn::eOk)
        return data.status();
    if (data.bitEnd() > 0xFFFFFFFFu)
        return Tarn::eOutOfRange;
    bits = static_cast<std::uint32_t>(data.bitEnd());
    bytes.assign((bits + 7) / 8, 0);
    (void)data.seekBits(0);
    if (const Tarn::ErrorStatus status = data.readBytes(bytes.data(), bits / 8); status != Tarn::eOk)
        return status;
    if (const int rest = static_cast<int>(bits % 8); rest != 0)
        bytes.back() = static_cast<std::uint8_t>(data.readBits(rest) << (8 - rest));
    return Tarn::eOk;
}

// Restores a simple kind's geometry from the bits collected in its geometry filer.
Tarn::ErrorStatus readGeometryBits(KoDbEntity& entity, KoDbMemoryZsfFiler& filer)
{
    KoDbMemoryBuffer& data = filer.data();
    if (data.status() != Tarn::eOk)
        return data.status();
    (void)data.seekBits(0);
    return readGeometry(entity, filer);
}

FilerVersion versionOf(const KoDbZsfFiler& filer)
{
    FilerVersion version;
    (void)filer.zsfVersion(version.version, version.maintenance);
    return version;
}

FilerVersion versionOf(const KoDbZtxFiler& filer)
{
    FilerVersion version;
    (void)filer.zsfVersion(version.version, version.maintenance);
    return version;
}

// The entity of a slot for a type code: the held one when it is of that kind, else a new one (the held one goes).
Tarn::ErrorStatus prepareSlot(KoDbEntity*& entity, std::uint32_t typeCode)
{
    if (entity && entityKindNumber(entity) == typeCode)
        return Tarn::eOk;
    KoDbEntity* made = nullptr;
    if (const Tarn::ErrorStatus status = createEntityByTypeCode(typeCode, made); status != Tarn::eOk)
        return status;
    delete entity;
    entity = made;
    return Tarn::eOk;
}

Tarn::ErrorStatus convertEntityFromFiler(KoDbZsfFiler* filer, std::uint16_t objectType, KoDbEntity*& entity)
{
    return convertEntityFromZsfFiler(filer, objectType, entity);
}

Tarn::ErrorStatus convertEntityFromFiler(KoDbZtxFiler* filer, std::uint16_t objectType, KoDbEntity*& entity)
{
    return convertEntityFromZtxFiler(filer, objectType, entity);
}

// Whether the entity keeps a modeler body, which the body read for it becomes.
bool keepsBody(const KoDbEntity& entity)
{
    return dynamic_cast<KoDbImpModelerGeometry*>(entity.imp()) != nullptr;
}

Tarn::ErrorStatus takeBody(KoDbEntity& entity, ENTITY* body)
{
    auto* geometry = static_cast<KoDbImpModelerGeometry*>(entity.imp());
    geometry->takeMode(true);
    geometry->setEntity(body);
    return Tarn::eOk;
}

// A kind that keeps no body, such as an older polyline, comes back as the entity that its body converts to.
template <class Filer>
Tarn::ErrorStatus convertedInto(KoDbEntity*& entity, Filer* filer, std::uint32_t typeCode)
{
    KoDbEntity* made = nullptr;
    const Tarn::ErrorStatus status =
        convertEntityFromFiler(filer, typeCode <= 0xFFFF ? static_cast<std::uint16_t>(typeCode) : 0, made);
    if (status != Tarn::eOk)
        return status;
    delete entity;
    entity = made;
    return Tarn::eOk;
}

// The body that stands for an entity of a kind that is not simple, and the save version that it is written in.
class BodyToFile
{
public:
    BodyToFile(const KoDbEntity& entity, std::int32_t saveVersion) : mBody(convertEntityToWire(&entity))
    {
        (void)kodb::modelerSetSaveVersion(saveVersion);
    }
    ~BodyToFile()
    {
        (void)kodb::modelerSetSaveVersion(0);
        if (mBody)
            (void)kodb::modelerDeleteEntity(mBody);
    }
    BodyToFile(const BodyToFile&) = delete;
    BodyToFile& operator=(const BodyToFile&) = delete;

    ENTITY* body() const { return mBody; }

private:
    ENTITY* mBody;
};

} // namespace

Tarn::ErrorStatus createEntityByTypeCode(std::uint32_t typeCode, KoDbEntity*& entity)
{
    entity = nullptr;
    // The curves and planar entities come from their own factory; the kinds stored as modeler data (solids,
    // regions, bodies, the older polylines) are made by their classes.
    if (typeCode <= 0xFFFF) {
        const Tarn::ErrorStatus made = kodb::newEntityOfObjectType(static_cast<std::int32_t>(typeCode), entity);
        if (made != Tarn::eInvalidInput)
            return made;
    }
    KoRxClass* aClass = nullptr;
    if (typeCode != 0 && typeCode <= 0xFFFF)
        aClass = kodb::classOfObjectType(static_cast<std::uint16_t>(typeCode));
    if (!aClass || !aClass->isDerivedFrom(KoDbEntity::desc()))
        return Tarn::eWrongObjectType;
    KoRxObject* made = aClass->create();
    entity = KoDbEntity::cast(made);
    if (!entity) {
        delete made;
        return Tarn::eWrongObjectType;
    }
    return Tarn::eOk;
}

std::uint32_t entityKindNumber(const KoDbEntity* entity)
{
    if (!entity)
        return 0;
    if (const std::uint16_t fixed = kodb::objectTypeOf(entity->isA()); fixed != 0)
        return fixed;
    return entity->isKindOf(KoDbHelix::desc()) ? kHelixTypeCode : 0;
}

Tarn::ErrorStatus checkEmbeddableKind(std::uint32_t typeCode)
{
    return std::find(kSimpleKinds.begin(), kSimpleKinds.end(), typeCode) != kSimpleKinds.end() ? Tarn::eOk
                                                                                               : Tarn::eWrongObjectType;
}

Tarn::ErrorStatus writeEmbeddedEntity(const KoDbEntity* entity, KoDbZsfFiler* filer)
{
    if (!filer)
        return Tarn::eInvalidInput;
    const std::uint32_t typeCode = entityKindNumber(entity);
    if (entity && typeCode == 0)
        return Tarn::eNotThatKindOfClass;
    if (const Tarn::ErrorStatus status = filer->writeUInt32(typeCode); status != Tarn::eOk || !entity)
        return status;
    if (checkEmbeddableKind(typeCode) == Tarn::eOk) {
        std::vector<std::uint8_t> bytes;
        std::uint32_t bits = 0;
        if (const Tarn::ErrorStatus status = writeGeometryBits(*entity, versionOf(*filer), bytes, bits);
            status != Tarn::eOk)
            return status;
        if (const Tarn::ErrorStatus status = filer->writeUInt32(bits); status != Tarn::eOk)
            return status;
        for (std::size_t at = 0; at < bytes.size(); at += kLargestByteRun) {
            const auto run = static_cast<std::uint32_t>(std::min<std::size_t>(kLargestByteRun, bytes.size() - at));
            if (const Tarn::ErrorStatus status = filer->writeBytes(bytes.data() + at, run); status != Tarn::eOk)
                return status;
        }
        return filer->filerStatus();
    }
    const BodyToFile body(*entity, selectModelerSaveVersion(filer, true));
    return kodbAcisSaveEntityToZsfFiler2(filer, body.body(), entity->database());
}

Tarn::ErrorStatus writeEmbeddedEntity(const KoDbEntity* entity, KoDbZtxFiler* filer, std::int16_t typeGroup,
                                      std::int16_t chunkGroup, std::int16_t bitCountGroup)
{
    if (!filer)
        return Tarn::eInvalidInput;
    const std::uint32_t typeCode = entityKindNumber(entity);
    if (entity && typeCode == 0)
        return Tarn::eNotThatKindOfClass;
    if (const Tarn::ErrorStatus status = filer->writeInt32(typeGroup, static_cast<std::int32_t>(typeCode));
        status != Tarn::eOk || !entity)
        return status;
    if (checkEmbeddableKind(typeCode) == Tarn::eOk) {
        std::vector<std::uint8_t> bytes;
        std::uint32_t bits = 0;
        if (const Tarn::ErrorStatus status = writeGeometryBits(*entity, versionOf(*filer), bytes, bits);
            status != Tarn::eOk)
            return status;
        if (const Tarn::ErrorStatus status = filer->writeInt32(bitCountGroup, static_cast<std::int32_t>(bits));
            status != Tarn::eOk)
            return status;
        for (std::size_t at = 0; at < bytes.size(); at += kLargestChunk) {
            kds_binary chunk{};
            chunk.clen = static_cast<std::int16_t>(std::min<std::size_t>(kLargestChunk, bytes.size() - at));
            chunk.buf = reinterpret_cast<char*>(bytes.data() + at);
            if (const Tarn::ErrorStatus status = filer->writeBChunk(chunkGroup, chunk); status != Tarn::eOk)
                return status;
        }
        return Tarn::eOk;
    }
    const BodyToFile body(*entity, selectModelerSaveVersion(*filer));
    return kodbAcisSaveEntityToZtxFiler(filer, body.body(), entity->database());
}

Tarn::ErrorStatus readEmbeddedEntity(KoDbEntity*& entity, KoDbZsfFiler* filer)
{
    if (!filer)
        return Tarn::eInvalidInput;
    std::uint32_t typeCode = 0;
    if (const Tarn::ErrorStatus status = filer->readUInt32(&typeCode); status != Tarn::eOk)
        return status;
    if (typeCode == 0) {
        delete entity;
        entity = nullptr;
        return Tarn::eOk;
    }
    if (const Tarn::ErrorStatus status = prepareSlot(entity, typeCode); status != Tarn::eOk)
        return status;
    if (checkEmbeddableKind(typeCode) != Tarn::eOk) {
        if (!keepsBody(*entity))
            return convertedInto(entity, filer, typeCode);
        ENTITY* body = nullptr;
        if (const Tarn::ErrorStatus status = kodbAcisRestoreEntityFromZsfFiler(filer, body); status != Tarn::eOk)
            return status;
        return takeBody(*entity, body);
    }
    auto geometry = geometryFiler(versionOf(*filer), entity->database());
    if (const Tarn::ErrorStatus status = readBitBlob(geometry->data(), filer); status != Tarn::eOk)
        return status;
    return readGeometryBits(*entity, *geometry);
}

Tarn::ErrorStatus readEmbeddedEntity(KoDbEntity*& entity, KoDbZtxFiler* filer, std::uint32_t typeCode,
                                     std::int16_t chunkGroup, std::int16_t bitCountGroup)
{
    if (!filer)
        return Tarn::eInvalidInput;
    if (typeCode == 0) {
        delete entity;
        entity = nullptr;
        return Tarn::eOk;
    }
    if (const Tarn::ErrorStatus status = prepareSlot(entity, typeCode); status != Tarn::eOk)
        return status;
    if (checkEmbeddableKind(typeCode) != Tarn::eOk) {
        if (!keepsBody(*entity))
            return convertedInto(entity, filer, typeCode);
        ENTITY* body = nullptr;
        if (const Tarn::ErrorStatus status = kodbAcisRestoreEntityFromZtxFiler(filer, body); status != Tarn::eOk)
            return status;
        return takeBody(*entity, body);
    }
    resbuf item{};
    if (const Tarn::ErrorStatus status = filer->readResBuf(&item); status != Tarn::eOk)
        return status;
    if (item.restype != bitCountGroup) {
        (void)filer->pushBackItem();
        return Tarn::eMissingZtxField;
    }
    const auto bits = static_cast<std::uint32_t>(item.resval.rlong);
    auto geometry = geometryFiler(versionOf(*filer), entity->database());
    item.restype = chunkGroup;
    if (const Tarn::ErrorStatus status = readBitBlob(item, geometry->data(), filer, bits); status != Tarn::eOk)
        return status;
    return readGeometryBits(*entity, *geometry);
}

Tarn::ErrorStatus readBitBlob(KoDbMemoryBuffer& buffer, KoDbZsfFiler* filer)
{
    if (!filer)
        return Tarn::eInvalidInput;
    std::uint32_t bits = 0;
    if (const Tarn::ErrorStatus status = filer->readUInt32(&bits); status != Tarn::eOk)
        return status;
    // The bytes are taken in runs, so that a bit count that the data does not bear fails at its end.
    std::array<std::uint8_t, kLargestByteRun> run{};
    for (std::uint32_t done = 0; done < bits / 8;) {
        const std::uint32_t size = std::min(kLargestByteRun, bits / 8 - done);
        if (const Tarn::ErrorStatus status = filer->readBytes(run.data(), size); status != Tarn::eOk)
            return status;
        buffer.writeBytes(run.data(), size);
        done += size;
    }
    if (const int rest = static_cast<int>(bits % 8); rest != 0) {
        std::int8_t last = 0;
        if (const Tarn::ErrorStatus status = filer->readInt8(&last); status != Tarn::eOk)
            return status;
        buffer.writeBits(static_cast<std::uint8_t>(last) >> (8 - rest), rest);
    }
    return buffer.status();
}

Tarn::ErrorStatus readBitBlob(resbuf& item, KoDbMemoryBuffer& buffer, KoDbZtxFiler* filer, std::uint32_t bitCount)
{
    if (!filer)
        return Tarn::eInvalidInput;
    const std::int16_t group = item.restype;
    std::uint32_t written = 0;
    while (written < bitCount) {
        if (const Tarn::ErrorStatus status = filer->readResBuf(&item); status != Tarn::eOk)
            return status;
        if (item.restype != group) {
            (void)filer->pushBackItem();
            return Tarn::eBadZtxSequence;
        }
        if (item.resval.rbinary.clen <= 0 || !item.resval.rbinary.buf)
            continue;
        const auto* from = reinterpret_cast<const std::uint8_t*>(item.resval.rbinary.buf);
        const std::uint32_t take =
            std::min<std::uint32_t>(bitCount - written, 8u * static_cast<std::uint32_t>(item.resval.rbinary.clen));
        buffer.writeBytes(from, take / 8);
        if (const int rest = static_cast<int>(take % 8); rest != 0)
            buffer.writeBits(from[take / 8] >> (8 - rest), rest);
        written += take;
    }
    return buffer.status();
}
