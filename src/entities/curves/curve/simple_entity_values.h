#pragma once

#include <kodb/geometry/linear/vector3d.h>

#include "database/entities/entity_imp.h"
#include "database/filers/binary/filer_reads.h"
#include "database/filers/binary/filer_writes.h"

#include <bit>

class KoDbZsfFiler;

namespace kodb {

// The thickness and normal that the simple entities (line, arc, circle, point ...) keep in their optional slots,
// and the compact codes with which drawing files of format 22 and later carry their values.

/// The normal as the simple entities read it: +Z when never set or set to +Z, the zero vector when set so.
KoGeVector3d storedNormal(const KoDbImpEntity& entity);
/// The normal setter of the simple entities: the zero vector and +Z (within the global tolerance) by their
/// states, any other vector made a unit vector and stored.
void storeSimpleNormal(KoDbImpEntity& entity, const KoGeVector3d& normal);
/// After an extrusion bit of 1: +Z by its state unless a vector is stored, which is then replaced by +Z.
void resetSimpleNormal(KoDbImpEntity& entity);

/// Whether the filer wants the compact form: a file filer of format version 22 or later. Asked at every filing of
/// a simple entity, so it stands in line.
inline bool filesCompactly(const KoDbZsfFiler* filer)
{
    constexpr std::int32_t kVersionCompact = 22;
    if (!filer->isFileFiler())
        return false;
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    if (filer->zsfVersion(version, maintenance) != Tarn::eOk)
        return true;
    return version >= kVersionCompact;
}
/// Whether the filer only looks for references (id translation, owned ids, purge): the simple entities, which
/// refer to nothing of their own, then file nothing after their base.
inline bool onlySeeksReferences(const KoDbZsfFiler* filer, bool reading)
{
    const KoDb::FilerType type = filer->filerType();
    if (reading)
        return type == KoDb::kIdXlateFiler;
    return type == KoDb::kIdXlateFiler || type == KoDb::kIdFiler || type == KoDb::kPurgeFiler;
}

// Bit-stream values of the compact form. Each answers the filer's status after its last operation.

Tarn::ErrorStatus writeRawDouble(KoDbZsfFiler* filer, double value);
Tarn::ErrorStatus readRawDouble(KoDbZsfFiler* filer, double& value);
/// A double against a default that the reader knows: a two-bit code (equal, low 4 bytes differ, bytes 4 and 5
/// and the low 4 differ, all 8 follow), then the bytes that differ.
Tarn::ErrorStatus writeDoubleWithDefault(KoDbZsfFiler* filer, double value, double defaultValue);
Tarn::ErrorStatus readDoubleWithDefault(KoDbZsfFiler* filer, double& value, double defaultValue);

/// The thickness: one bit, set for 0, and after a clear bit the filer's double.
Tarn::ErrorStatus writeCompactThickness(KoDbZsfFiler* filer, const KoDbImpEntity& entity);
/// Reads into thickness (0 after a set bit); stores nothing, so that a caller can keep a failed read out.
Tarn::ErrorStatus readCompactThickness(KoDbZsfFiler* filer, double& thickness);
/// The normal: one bit, set for a normal set to +Z, and after a clear bit the filer's vector.
Tarn::ErrorStatus writeCompactNormal(KoDbZsfFiler* filer, const KoDbImpEntity& entity);
/// Reads whether the normal is +Z and, when not, the vector; stores nothing.
Tarn::ErrorStatus readCompactNormal(KoDbZsfFiler* filer, bool& plusZ, KoGeVector3d& normal);
/// Stores what readCompactNormal read.
void storeCompactNormal(KoDbImpEntity& entity, bool plusZ, const KoGeVector3d& normal);

// The writes above over either form of kodb::FilerWrites, for writers that pick the form once.

template <class Writes>
Tarn::ErrorStatus writeRawDouble(Writes& out, double value)
{
    return out.writeLowBytes(std::bit_cast<std::uint64_t>(value), 8);
}

template <class Writes>
Tarn::ErrorStatus writeDoubleWithDefault(Writes& out, double value, double defaultValue)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto base = std::bit_cast<std::uint64_t>(defaultValue);
    if (bits == base) {
        (void)out.writeBool(false);
        return out.writeBool(false);
    }
    if ((bits >> 32) == (base >> 32)) {
        (void)out.writeBool(false);
        (void)out.writeBool(true);
        return out.writeLowBytes(bits, 4);
    }
    if ((bits >> 48) == (base >> 48)) {
        (void)out.writeBool(true);
        (void)out.writeBool(false);
        (void)out.writeLowBytes(bits >> 32, 2);
        return out.writeLowBytes(bits, 4);
    }
    (void)out.writeBool(true);
    (void)out.writeBool(true);
    return out.writeLowBytes(bits, 8);
}

template <class Writes>
Tarn::ErrorStatus writeCompactThickness(Writes& out, const KoDbImpEntity& entity)
{
    const bool none = !entity.slots().has(KoDbImpEntity::kSlotThickness);
    const Tarn::ErrorStatus status = out.writeBool(none);
    if (none)
        return status;
    return out.writeDouble(entity.thickness());
}

template <class Writes>
Tarn::ErrorStatus writeCompactNormal(Writes& out, const KoDbImpEntity& entity)
{
    const bool plusZ = entity.normalState() == KoDbImpEntity::kNormalPlusZ;
    const Tarn::ErrorStatus status = out.writeBool(plusZ);
    if (plusZ)
        return status;
    return out.writeVector3d(storedNormal(entity));
}

// The reads above over either form of kodb::FilerReads, for readers that pick the form once.

template <class Reads>
Tarn::ErrorStatus readRawDouble(Reads& in, double& value)
{
    std::uint64_t bits = 0;
    const Tarn::ErrorStatus status = in.readLowBytes(bits, 8);
    if (status == Tarn::eOk)
        value = std::bit_cast<double>(bits);
    return status;
}

template <class Reads>
Tarn::ErrorStatus readDoubleWithDefault(Reads& in, double& value, double defaultValue)
{
    bool high = false;
    bool low = false;
    (void)in.readBool(&high);
    if (const Tarn::ErrorStatus status = in.readBool(&low); status != Tarn::eOk)
        return status;
    const auto base = std::bit_cast<std::uint64_t>(defaultValue);
    std::uint64_t bits = base;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (!high && low) {
        std::uint64_t part = 0;
        status = in.readLowBytes(part, 4);
        bits = (base & 0xFFFFFFFF00000000ull) | part;
    } else if (high && !low) {
        std::uint64_t middle = 0;
        std::uint64_t part = 0;
        (void)in.readLowBytes(middle, 2);
        status = in.readLowBytes(part, 4);
        bits = (base & 0xFFFF000000000000ull) | (middle << 32) | part;
    } else if (high && low) {
        status = in.readLowBytes(bits, 8);
    }
    if (status == Tarn::eOk)
        value = std::bit_cast<double>(bits);
    return status;
}

template <class Reads>
Tarn::ErrorStatus readCompactThickness(Reads& in, double& thickness)
{
    bool none = false;
    if (const Tarn::ErrorStatus status = in.readBool(&none); status != Tarn::eOk)
        return status;
    thickness = 0.0;
    if (none)
        return Tarn::eOk;
    return in.readDouble(&thickness);
}

template <class Reads>
Tarn::ErrorStatus readCompactNormal(Reads& in, bool& plusZ, KoGeVector3d& normal)
{
    if (const Tarn::ErrorStatus status = in.readBool(&plusZ); status != Tarn::eOk || plusZ)
        return status;
    return in.readVector3d(&normal);
}

} // namespace kodb
