#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbEntity;
class KoDbStub;

/// The integer extents of an entity in the coordinates of the spatial index: minimum corner, then maximum.
struct iestruc
{
    std::uint32_t values[6];
};

/// The index record of an entity, as the spatial and layer indexes keep it.
struct irec
{
    enum Flag : std::uint8_t {
        kKindMask = 0x07, // the entity's drawable kind
        kErased = 0x08,
        kIndexFlag16 = 0x10,
        kIndexFlag32 = 0x20,
        kIndexFlag64 = 0x40,
        kIndexFlag128 = 0x80,
    };
    std::uint8_t flags = 0;
    std::uint16_t layerIndex = 0;
    std::uint64_t words[4] = {};
};

/// The record that an indirect entity stub (flag kHasVecInfo) points to: its first word holds what the stub's
/// target would hold; then the index values and the extents in the precision of the process-wide mode. The
/// block indexes allocate it.
struct KoDbStubVecInfo
{
    enum Flag : std::uint32_t {
        kExtentsUnset = 1u << 28,
        kIndexFlag16 = 1u << 29,
        kIndexFlag32 = 1u << 30,
        kIndexValuesValid = 1u << 31,
    };
    std::uint64_t target = 0;
    std::uint64_t reserved = 0;
    std::uint32_t flags = 0;
    std::uint64_t indexValues[3] = {};
    union
    {
        std::uint16_t narrow[6];
        std::uint32_t wide[6];
    } extents = {};
    /// What the host's graphics keep for the entity; the library only hands it on.
    std::uint64_t graphicsNode = 0;
    /// The host's regeneration queue: the stubs queued after and before this one. A set low bit means that there
    /// is no link in that direction.
    std::uint64_t queueNext = kNoQueueLink;
    std::uint64_t queuePrevious = kNoQueueLink;

    static constexpr std::uint64_t kNoQueueLink = 1;
};

/// The record of a stub that has one (through one level of forwarding); null otherwise.
KODB_API KoDbStubVecInfo* kodbStubRecord(KoDbStub& stub);

/// How extents are stored: 0 not at all, 1 the upper 16 bits of each value, 2 whole. 1 unless changed.
KODB_API void kodbSetExtentsPrecisionMode(std::int32_t mode);
KODB_API std::int32_t kodbExtentsPrecisionMode();

/// The extents of an entity stub: without a record (or in mode 0) the empty default, minimum 0 and maximum all
/// ones; in mode 1 the stored halves widened outwards.
KODB_API void kodbGetStubExtents(const KoDbStub& stub, iestruc& extents);
/// Stores extents in the stub's record; nothing without one.
KODB_API void kodbSetStubExtents(KoDbStub& stub, const iestruc& extents);
/// Stores the index flags and values of records of kind 0 or 1 in the stub's record; others are ignored, as is a
/// stub without record.
KODB_API void kodbSetStubIrec(KoDbStub& stub, const irec& record);
/// Fills the index record of an entity stub from the given entity, or from the stub's own object (opened for read
/// for the duration when it is closed, erased or not): its drawable kind, erased flag and layer index, then the
/// index values and flags of the stub's record when it has one. A stub without any object gets the erased kind
/// and the index of layer "0". eInvalidInput for a null record; a failed open is returned.
KODB_API Tarn::ErrorStatus kodbGetStubIrec(KoDbStub& stub, irec* record, const KoDbEntity* entity = nullptr);
