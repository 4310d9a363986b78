/*
 * Keeps an entity's normal in its simplest state, and reads and writes doubles, thicknesses and
 * normals in a short form that leaves out what equals a default. A short value starts with one or
 * two flags that tell how much follows, so flags and bytes must be read in the order they were
 * written. The readers here wrap the filer in a FilerReads and hand over to the overloads for that
 * type.
 */
#include "entities/curves/simple_entity_values.h"

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/geometry/linear/context.h>

#include <bit>

namespace kodb {
namespace {

constexpr std::int32_t kVersionCompact = 22;

// Bytes go to the stream least significant first, whatever the machine.
Tarn::ErrorStatus writeLowBytes(KoDbZsfFiler* filer, std::uint64_t bits, int count)
{
    // Room for eight bytes, so count must not exceed 8. Higher bits are cut off, which lets
    // callers pass a whole pattern to write its low half.
    std::uint8_t bytes[8];
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return filer->writeBytes(bytes, static_cast<std::uint32_t>(count));
}

} // namespace

KoGeVector3d storedNormal(const KoDbImpEntity& entity)
{
    KoGeVector3d normal;
    entity.normal(normal.x, normal.y, normal.z);
    return normal;
}

void storeSimpleNormal(KoDbImpEntity& entity, const KoGeVector3d& normal)
{
    // The zero vector is taken out first, as it has no direction to normalise.
    if (normal.isEqualTo(KoGeVector3d::kIdentity)) {
        entity.storeNormalState(KoDbImpEntity::kNormalZero);
        return;
    }
    if (normal.isEqualTo(KoGeVector3d::kZAxis)) {
        entity.storeNormalState(KoDbImpEntity::kNormalPlusZ);
        return;
    }
    const KoGeVector3d unit = normal.normal();
    entity.storeNormal(unit.x, unit.y, unit.z);
}

void resetSimpleNormal(KoDbImpEntity& entity)
{
    // Either way the state ends as kNormalPlusZ; a stored vector gets there through the +Z test of
    // storeSimpleNormal.
    if (entity.normalState() != KoDbImpEntity::kNormalStored)
        entity.storeNormalState(KoDbImpEntity::kNormalPlusZ);
    else
        storeSimpleNormal(entity, KoGeVector3d::kZAxis);
}

bool filesCompactly(const KoDbZsfFiler* filer)
{
    if (!filer->isFileFiler())
        return false;
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    // A filer that cannot tell its version counts as compact.
    if (filer->zsfVersion(version, maintenance) != Tarn::eOk)
        return true;
    return version >= kVersionCompact;
}

bool onlySeeksReferences(const KoDbZsfFiler* filer, bool reading)
{
    const KoDb::FilerType type = filer->filerType();
    // The id and purge filers count only when writing; a read through them gets false.
    if (reading)
        return type == KoDb::kIdXlateFiler;
    return type == KoDb::kIdXlateFiler || type == KoDb::kIdFiler || type == KoDb::kPurgeFiler;
}

Tarn::ErrorStatus writeRawDouble(KoDbZsfFiler* filer, double value)
{
    return writeLowBytes(filer, std::bit_cast<std::uint64_t>(value), 8);
}

Tarn::ErrorStatus writeDoubleWithDefault(KoDbZsfFiler* filer, double value, double defaultValue)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto base = std::bit_cast<std::uint64_t>(defaultValue);
    // Bit patterns are compared, not values, so −0.0 against a default of 0.0 is written in full.
    if (bits == base) {
        (void)filer->writeBool(false);
        return filer->writeBool(false);
    }
    if ((bits >> 32) == (base >> 32)) {
        (void)filer->writeBool(false);
        (void)filer->writeBool(true);
        return writeLowBytes(filer, bits, 4);
    }
    // The upper 16 bits match, so six bytes do: against 1.0, the value 1.03125
    // (0x3FF0800000000000) sends 0x8000, then four zero bytes. The middle pair goes before the low
    // four, so this is not one six-byte write.
    if ((bits >> 48) == (base >> 48)) {
        (void)filer->writeBool(true);
        (void)filer->writeBool(false);
        (void)writeLowBytes(filer, bits >> 32, 2);
        return writeLowBytes(filer, bits, 4);
    }
    (void)filer->writeBool(true);
    (void)filer->writeBool(true);
    return writeLowBytes(filer, bits, 8);
}

Tarn::ErrorStatus writeCompactThickness(KoDbZsfFiler* filer, const KoDbImpEntity& entity)
{
    const bool none = !entity.slots().has(KoDbImpEntity::kSlotThickness);
    const Tarn::ErrorStatus status = filer->writeBool(none);
    if (none)
        return status;
    return filer->writeDouble(entity.thickness());
}

Tarn::ErrorStatus writeCompactNormal(KoDbZsfFiler* filer, const KoDbImpEntity& entity)
{
    // The state decides, not the vector, so a zero normal is written out after a false flag.
    const bool plusZ = entity.normalState() == KoDbImpEntity::kNormalPlusZ;
    const Tarn::ErrorStatus status = filer->writeBool(plusZ);
    if (plusZ)
        return status;
    return filer->writeVector3d(storedNormal(entity));
}

Tarn::ErrorStatus readRawDouble(KoDbZsfFiler* filer, double& value)
{
    FilerReads in(*filer);
    return readRawDouble(in, value);
}

Tarn::ErrorStatus readDoubleWithDefault(KoDbZsfFiler* filer, double& value, double defaultValue)
{
    FilerReads in(*filer);
    return readDoubleWithDefault(in, value, defaultValue);
}

Tarn::ErrorStatus readCompactThickness(KoDbZsfFiler* filer, double& thickness)
{
    FilerReads in(*filer);
    return readCompactThickness(in, thickness);
}

Tarn::ErrorStatus readCompactNormal(KoDbZsfFiler* filer, bool& plusZ, KoGeVector3d& normal)
{
    FilerReads in(*filer);
    return readCompactNormal(in, plusZ, normal);
}

void storeCompactNormal(KoDbImpEntity& entity, bool plusZ, const KoGeVector3d& normal)
{
    // With plusZ set, the normal passed in is ignored.
    if (plusZ)
        resetSimpleNormal(entity);
    else
        storeSimpleNormal(entity, normal);
}

} // namespace kodb
