#pragma once

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/foundation/basics/format_versions.h>

#include <bit>
#include <cstdint>

// The compact forms in which drawing files of format 22 and later carry the values of entities: the filer's
// questions that decide the form, and the bit-stream values shared by every entity that files them. Each value is
// written once, as a template over a filer form of filer_writes.h or filer_reads.h, with entry points over any
// filer beside it.

namespace kodb {

/// Whether a filer of this type wants the compact form: a file filer of format version 22 or later. A writer that
/// chose its form of writes once gives the type that the form knows.
inline bool filesCompactly(KoDb::FilerType type, const KoDbZsfFiler* filer)
{
    constexpr std::int32_t kVersionCompact = KoDb::kZsf2000;
    if (type != KoDb::kFileFiler)
        return false;
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    if (filer->zsfVersion(version, maintenance) != Tarn::eOk)
        return true;
    return version >= kVersionCompact;
}
/// The same, the filer asked for its type. Asked at every filing of a simple entity, so it stands in line.
inline bool filesCompactly(const KoDbZsfFiler* filer)
{
    return filesCompactly(filer->filerType(), filer);
}

/// Whether a filer of this type only looks for references (id translation, owned ids, purge): an entity that
/// refers to nothing of its own then files nothing after its base.
inline bool onlySeeksReferences(KoDb::FilerType type, bool reading)
{
    if (reading)
        return type == KoDb::kIdXlateFiler;
    return type == KoDb::kIdXlateFiler || type == KoDb::kIdFiler || type == KoDb::kPurgeFiler;
}
/// The same, the filer asked for its type.
inline bool onlySeeksReferences(const KoDbZsfFiler* filer, bool reading)
{
    return onlySeeksReferences(filer->filerType(), reading);
}

// Bit-stream values of the compact form over any filer. Each answers the filer's status after its last operation.

/// A code of two bits, the high one first.
Tarn::ErrorStatus writeTwoBitCode(KoDbZsfFiler* filer, std::uint32_t code);
Tarn::ErrorStatus readTwoBitCode(KoDbZsfFiler* filer, std::uint32_t& code);
/// A double as its eight bytes, the least significant first.
Tarn::ErrorStatus writeRawDouble(KoDbZsfFiler* filer, double value);
Tarn::ErrorStatus readRawDouble(KoDbZsfFiler* filer, double& value);
/// A double against a default that the reader knows: a two-bit code (equal, low 4 bytes differ, bytes 4 and 5
/// and the low 4 differ, all 8 follow), then the bytes that differ.
Tarn::ErrorStatus writeDoubleWithDefault(KoDbZsfFiler* filer, double value, double defaultValue);
Tarn::ErrorStatus readDoubleWithDefault(KoDbZsfFiler* filer, double& value, double defaultValue);

// The same values over either form of kodb::FilerWrites, for writers that pick the form once.

/// Whether a form of kodb::FilerWrites writes fields of the bit stream at once, so that a code and the bytes after
/// it can go as one field.
template <class Writes>
constexpr bool kWritesFields = requires(Writes& out)
{
    out.writeField(std::uint64_t{}, 0);
    Writes::lowBytes(std::uint64_t{}, 0);
};

template <class Writes>
Tarn::ErrorStatus writeTwoBitCode(Writes& out, std::uint32_t code)
{
    if constexpr (kWritesFields<Writes>) {
        return out.writeField(code & 3u, 2);
    } else {
        (void)out.writeBool((code & 2u) != 0);
        return out.writeBool((code & 1u) != 0);
    }
}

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
    if (bits == base)
        return writeTwoBitCode(out, 0);
    if constexpr (kWritesFields<Writes>) {
        // The code and the bytes that follow it as one field; all eight bytes as two.
        if ((bits >> 32) == (base >> 32))
            return out.writeField((std::uint64_t{1} << 32) | Writes::lowBytes(bits, 4), 34);
        if ((bits >> 48) == (base >> 48))
            return out.writeField(
                (std::uint64_t{2} << 48) | (Writes::lowBytes(bits >> 32, 2) << 32) | Writes::lowBytes(bits, 4), 50);
        const std::uint64_t raw = Writes::lowBytes(bits, 8);
        (void)out.writeField((std::uint64_t{3} << 32) | (raw >> 32), 34);
        return out.writeField(raw & 0xFFFFFFFFu, 32);
    }
    if ((bits >> 32) == (base >> 32)) {
        (void)writeTwoBitCode(out, 1);
        return out.writeLowBytes(bits, 4);
    }
    if ((bits >> 48) == (base >> 48)) {
        (void)writeTwoBitCode(out, 2);
        (void)out.writeLowBytes(bits >> 32, 2);
        return out.writeLowBytes(bits, 4);
    }
    (void)writeTwoBitCode(out, 3);
    return out.writeLowBytes(bits, 8);
}

// The same values over either form of kodb::FilerReads, for readers that pick the form once.

template <class Reads>
Tarn::ErrorStatus readTwoBitCode(Reads& in, std::uint32_t& code)
{
    // A form that reads the two bits as one field does so.
    if constexpr (requires { in.readTwoBits(code); })
        return in.readTwoBits(code);
    bool high = false;
    bool low = false;
    (void)in.readBool(&high);
    const Tarn::ErrorStatus status = in.readBool(&low);
    code = (high ? 2u : 0u) | (low ? 1u : 0u);
    return status;
}

template <class Reads>
Tarn::ErrorStatus readRawDouble(Reads& in, double& value)
{
    std::uint64_t bits = 0;
    const Tarn::ErrorStatus status = in.readLowBytes(bits, 8);
    if (status == Tarn::eOk)
        value = std::bit_cast<double>(bits);
    return status;
}

// In line where it is read: a current drawing's points are mostly filed this way.
template <class Reads>
[[gnu::always_inline]] inline Tarn::ErrorStatus readDoubleWithDefault(Reads& in, double& value, double defaultValue)
{
    std::uint32_t code = 0;
    if (const Tarn::ErrorStatus status = readTwoBitCode(in, code); status != Tarn::eOk)
        return status;
    const auto base = std::bit_cast<std::uint64_t>(defaultValue);
    std::uint64_t bits = base;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (code == 1) {
        std::uint64_t part = 0;
        status = in.readLowBytes(part, 4);
        bits = (base & 0xFFFFFFFF00000000ull) | part;
    } else if (code == 2) {
        std::uint64_t middle = 0;
        std::uint64_t part = 0;
        (void)in.readLowBytes(middle, 2);
        status = in.readLowBytes(part, 4);
        bits = (base & 0xFFFF000000000000ull) | (middle << 32) | part;
    } else if (code == 3) {
        status = in.readLowBytes(bits, 8);
    }
    if (status == Tarn::eOk)
        value = std::bit_cast<double>(bits);
    return status;
}

} // namespace kodb
