#pragma once

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/foundation/basics/format_versions.h>

#include "database/filers/binary/memory_filer.h"
#include "database/undo/undo_filer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <typeinfo>

// The writes with which the common fields of objects and entities, and the compact fields of lines, go out, in two
// forms with one set of names: through any filer's operations, and without the virtual dispatch into the drawing
// writer's own memory filer, where a virtual call a value costs about as much as encoding the value. A writer is
// written once, as a template over the form (or a generic lambda given to withFilerWrites), and both forms write the
// same bits.

namespace kodb {

/// Writes through the operations of any filer.
class FilerWrites
{
public:
    explicit FilerWrites(KoDbZsfFiler& filer) : mFiler(filer) {}

    /// Whether a reference to an object that is gone is written as null by the filer itself.
    static constexpr bool kNullsInvalidIds = false;

    KoDbZsfFiler* filer() const { return &mFiler; }
    KoDb::FilerType filerType() const { return mFiler.filerType(); }
    Tarn::ErrorStatus status() const { return mFiler.filerStatus(); }
    /// The format version of the data; the current one when the filer cannot say.
    std::int32_t version() const
    {
        KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
        KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
        return mFiler.zsfVersion(version, maintenance) == Tarn::eOk ? version : KoDb::kZsfCurrent;
    }

    Tarn::ErrorStatus writeBool(bool value) { return mFiler.writeBool(value); }
    Tarn::ErrorStatus writeBoolean(std::int32_t value) { return mFiler.writeBoolean(value); }
    Tarn::ErrorStatus writeUInt8(std::uint8_t value) { return mFiler.writeUInt8(value); }
    Tarn::ErrorStatus writeInt16(std::int16_t value) { return mFiler.writeInt16(value); }
    Tarn::ErrorStatus writeUInt16(std::uint16_t value) { return mFiler.writeUInt16(value); }
    Tarn::ErrorStatus writeInt32(std::int32_t value) { return mFiler.writeInt32(value); }
    Tarn::ErrorStatus writeUInt32(std::uint32_t value) { return mFiler.writeUInt32(value); }
    Tarn::ErrorStatus writeDouble(double value) { return mFiler.writeDouble(value); }
    Tarn::ErrorStatus writePoint3d(const KoGePoint3d& value) { return mFiler.writePoint3d(value); }
    Tarn::ErrorStatus writeVector3d(const KoGeVector3d& value) { return mFiler.writeVector3d(value); }
    Tarn::ErrorStatus writeHardPointerId(const KoDbHardPointerId& id) { return mFiler.writeHardPointerId(id); }
    Tarn::ErrorStatus writeSoftPointerId(const KoDbSoftPointerId& id) { return mFiler.writeSoftPointerId(id); }
    Tarn::ErrorStatus writeHardOwnershipId(const KoDbHardOwnershipId& id) { return mFiler.writeHardOwnershipId(id); }
    /// The low `count` bytes of bits (at most 8), the least significant first, through writeBytes.
    Tarn::ErrorStatus writeLowBytes(std::uint64_t bits, int count)
    {
        std::uint8_t bytes[8];
        for (int i = 0; i < count; ++i)
            bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
        return mFiler.writeBytes(bytes, static_cast<std::uint32_t>(count));
    }

private:
    KoDbZsfFiler& mFiler;
};

/// The same writes into a filer that is a KoDbMemoryZsfFiler itself: the short codes go into its bit stream in line,
/// the rest are its own operations called without the virtual dispatch.
class MemoryFilerWrites
{
public:
    explicit MemoryFilerWrites(KoDbMemoryZsfFiler& filer) : mFiler(filer), mData(filer.mData) {}

    static constexpr bool kNullsInvalidIds = true;

    KoDbZsfFiler* filer() const { return &mFiler; }
    KoDb::FilerType filerType() const { return mFiler.KoDbMemoryZsfFiler::filerType(); }
    Tarn::ErrorStatus status() const { return mData.status(); }
    std::int32_t version() const
    {
        KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
        KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
        return mFiler.KoDbMemoryZsfFiler::zsfVersion(version, maintenance) == Tarn::eOk ? version : KoDb::kZsfCurrent;
    }

    Tarn::ErrorStatus writeBool(bool value)
    {
        mData.writeBit(value);
        return mData.status();
    }
    Tarn::ErrorStatus writeBoolean(std::int32_t value) { return writeBool(value != 0); }
    Tarn::ErrorStatus writeUInt8(std::uint8_t value)
    {
        mData.writeBits(value, 8);
        return mData.status();
    }
    Tarn::ErrorStatus writeInt16(std::int16_t value) { return writeUInt16(static_cast<std::uint16_t>(value)); }
    Tarn::ErrorStatus writeUInt16(std::uint16_t value)
    {
        // The code of the form, then the value: as one field.
        if (value == 0)
            mData.writeBits(KoDbMemoryZsfFiler::kZeroValue, 2);
        else if (value < 256)
            mData.writeBits((std::uint64_t{KoDbMemoryZsfFiler::kFollowsByte} << 8) | value, 10);
        else if (value == 256)
            mData.writeBits(KoDbMemoryZsfFiler::kSpecialValue, 2);
        else
            mData.writeBits((std::uint64_t{KoDbMemoryZsfFiler::kFollowsRaw} << 16) | lowBytes(value, 2), 18);
        return mData.status();
    }
    Tarn::ErrorStatus writeInt32(std::int32_t value) { return writeUInt32(static_cast<std::uint32_t>(value)); }
    Tarn::ErrorStatus writeUInt32(std::uint32_t value)
    {
        if (value == 0)
            mData.writeBits(KoDbMemoryZsfFiler::kZeroValue, 2);
        else if (value < 256)
            mData.writeBits((std::uint64_t{KoDbMemoryZsfFiler::kFollowsByte} << 8) | value, 10);
        else
            mData.writeBits((std::uint64_t{KoDbMemoryZsfFiler::kFollowsRaw} << 32) | lowBytes(value, 4), 34);
        return mData.status();
    }
    Tarn::ErrorStatus writeDouble(double value)
    {
        if (value == 0.0) {
            mData.writeBits(KoDbMemoryZsfFiler::kZeroValue, 2);
        } else if (value == 1.0) {
            mData.writeBits(KoDbMemoryZsfFiler::kRealOne, 2);
        } else {
            // The code and the first four bytes, then the last four: two fields that each fit one word.
            const std::uint64_t raw = lowBytes(std::bit_cast<std::uint64_t>(value), 8);
            mData.writeBits((std::uint64_t{KoDbMemoryZsfFiler::kFollowsRaw} << 32) | (raw >> 32), 34);
            mData.writeBits(raw & 0xFFFFFFFFu, 32);
        }
        return mData.status();
    }
    Tarn::ErrorStatus writePoint3d(const KoGePoint3d& value) { return mFiler.KoDbMemoryZsfFiler::writePoint3d(value); }
    Tarn::ErrorStatus writeVector3d(const KoGeVector3d& value)
    {
        (void)writeDouble(value.x);
        (void)writeDouble(value.y);
        return writeDouble(value.z);
    }
    Tarn::ErrorStatus writeHardPointerId(const KoDbHardPointerId& id)
    {
        return mFiler.KoDbMemoryZsfFiler::writeHardPointerId(id);
    }
    Tarn::ErrorStatus writeSoftPointerId(const KoDbSoftPointerId& id)
    {
        return mFiler.KoDbMemoryZsfFiler::writeSoftPointerId(id);
    }
    Tarn::ErrorStatus writeHardOwnershipId(const KoDbHardOwnershipId& id)
    {
        return mFiler.KoDbMemoryZsfFiler::writeHardOwnershipId(id);
    }
    /// What writeBytes of the low `count` bytes writes, as one field of the stream.
    Tarn::ErrorStatus writeLowBytes(std::uint64_t bits, int count)
    {
        const std::uint64_t raw = lowBytes(bits, count);
        if (count < 8) {
            mData.writeBits(raw, 8 * count);
        } else {
            // Off a byte boundary eight bytes would not fit one word: four and four.
            mData.writeBits(raw >> 32, 32);
            mData.writeBits(raw & 0xFFFFFFFFu, 32);
        }
        return mData.status();
    }

    /// A field of the stream: the low `count` bits of value (at most 64), the most significant first, as the
    /// bits that writeBool and writeLowBytes of the same values one after the other write.
    Tarn::ErrorStatus writeField(std::uint64_t value, int count)
    {
        mData.writeBits(value, count);
        return mData.status();
    }
    /// The low `count` bytes of bits in the order of the stream: the least significant byte first.
    static std::uint64_t lowBytes(std::uint64_t bits, int count) { return __builtin_bswap64(bits) >> (64 - 8 * count); }

private:
    KoDbMemoryZsfFiler& mFiler;
    KoDbMemoryBuffer& mData;
};

/// The same writes into a filer that is a KoDbZsfUndoFiler itself, as an undo records an object's whole state: each
/// value goes into the copy filer's bytes in line, in the form of the copy filer's own operation.
class UndoFilerWrites
{
public:
    explicit UndoFilerWrites(KoDbZsfUndoFiler& filer) : mFiler(filer), mBytes(filer) {}

    static constexpr bool kNullsInvalidIds = false;

    KoDbZsfFiler* filer() const { return &mFiler; }
    KoDb::FilerType filerType() const { return mFiler.KoDbZsfUndoFiler::filerType(); }
    Tarn::ErrorStatus status() const { return mBytes.mStatus; }
    std::int32_t version() const
    {
        KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
        KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
        return mFiler.KoDbZsfUndoFiler::zsfVersion(version, maintenance) == Tarn::eOk ? version : KoDb::kZsfCurrent;
    }

    Tarn::ErrorStatus writeBool(bool value) { return writeByte(value ? 1 : 0); }
    Tarn::ErrorStatus writeBoolean(std::int32_t value) { return writeByte(static_cast<std::uint8_t>(value)); }
    Tarn::ErrorStatus writeUInt8(std::uint8_t value) { return writeByte(value); }
    Tarn::ErrorStatus writeInt16(std::int16_t value) { return mBytes.writeRaw(&value, sizeof(value)); }
    Tarn::ErrorStatus writeUInt16(std::uint16_t value) { return mBytes.writeRaw(&value, sizeof(value)); }
    Tarn::ErrorStatus writeInt32(std::int32_t value) { return writeUInt32(static_cast<std::uint32_t>(value)); }
    Tarn::ErrorStatus writeUInt32(std::uint32_t value)
    {
        return mBytes.writeEncoded<5>([value](std::uint8_t* out) { return KoDbZsfCopyFiler::putCompact(out, value); });
    }
    Tarn::ErrorStatus writeDouble(double value)
    {
        return mBytes.writeEncoded<9>([value](std::uint8_t* out) { return KoDbZsfCopyFiler::putDouble(out, value); });
    }
    Tarn::ErrorStatus writePoint3d(const KoGePoint3d& value) { return mBytes.writeReals({value.x, value.y, value.z}); }
    Tarn::ErrorStatus writeVector3d(const KoGeVector3d& value)
    {
        return mBytes.writeReals({value.x, value.y, value.z});
    }
    Tarn::ErrorStatus writeHardPointerId(const KoDbHardPointerId& id) { return writeAddress(id.stub()); }
    Tarn::ErrorStatus writeSoftPointerId(const KoDbSoftPointerId& id) { return writeAddress(id.stub()); }
    Tarn::ErrorStatus writeHardOwnershipId(const KoDbHardOwnershipId& id) { return writeAddress(id.stub()); }
    /// Raw bytes come only in drawing files' forms: through the filer's operations.
    Tarn::ErrorStatus writeLowBytes(std::uint64_t bits, int count)
    {
        return FilerWrites(mFiler).writeLowBytes(bits, count);
    }

private:
    friend class UndoFilerRun;

    Tarn::ErrorStatus writeByte(std::uint8_t byte) { return mBytes.writeRaw(&byte, 1); }
    Tarn::ErrorStatus writeAddress(const void* address)
    {
        return mBytes.writeEncoded<10>(
            [address](std::uint8_t* out) { return KoDbZsfCopyFiler::putAddress(out, address); });
    }

    // What a run needs of the copy filer's bytes.
    /// Where an append may go straight into the room, with its end; null for both when it may not (a failed
    /// status, a position before the end).
    std::uint8_t* openRoom(std::uint8_t*& end) const
    {
        if (mBytes.mStatus != Tarn::eOk || mBytes.mPosition != mBytes.mBytes.size()) {
            end = nullptr;
            return nullptr;
        }
        std::uint8_t* const at = mBytes.mBytes.end();
        end = at + mBytes.mBytes.room();
        return at;
    }
    /// Takes `count` bytes put into the room into use, as writeEncoded does.
    void took(std::size_t count)
    {
        mBytes.mBytes.took(count);
        mBytes.mPosition += count;
    }
    template <std::size_t N, class Encode>
    Tarn::ErrorStatus writeEncoded(Encode encode)
    {
        return mBytes.writeEncoded<N>(encode);
    }
    Tarn::ErrorStatus copyStatus() const { return mBytes.mStatus; }
    static std::size_t putCompact(std::uint8_t* out, std::uint32_t value)
    {
        return KoDbZsfCopyFiler::putCompact(out, value);
    }
    static std::size_t putAddress(std::uint8_t* out, const void* address)
    {
        return KoDbZsfCopyFiler::putAddress(out, address);
    }
    static std::size_t putDouble(std::uint8_t* out, double value) { return KoDbZsfCopyFiler::putDouble(out, value); }

    KoDbZsfUndoFiler& mFiler;
    KoDbZsfCopyFiler& mBytes; // the same filer, as the copy filer whose bytes are written
};

/// The writes of UndoFilerWrites for a run of an object's fields written in one go, as its whole state for undo:
/// the same bytes, but the values go in through a cursor of the run's own, so that the filer's status, position,
/// size and room are not read again for each value. The filer's bytes and position take what was written at
/// status() and when the run ends; nothing else may write into the filer while a run lives. A value that does not
/// fit the room left goes through the filer's own path, which grows the bytes or fails.
class UndoFilerRun
{
public:
    explicit UndoFilerRun(UndoFilerWrites& out) : mOut(out) { mStart = mAt = out.openRoom(mEnd); }
    UndoFilerRun(const UndoFilerRun&) = delete;
    UndoFilerRun& operator=(const UndoFilerRun&) = delete;
    ~UndoFilerRun() { settle(); }

    static constexpr bool kNullsInvalidIds = UndoFilerWrites::kNullsInvalidIds;

    KoDbZsfFiler* filer() const { return mOut.filer(); }
    KoDb::FilerType filerType() const { return mOut.filerType(); }
    Tarn::ErrorStatus status()
    {
        settle();
        return mOut.copyStatus();
    }
    std::int32_t version() const { return mOut.version(); }

    Tarn::ErrorStatus writeBool(bool value) { return writeByte(value ? 1 : 0); }
    Tarn::ErrorStatus writeBoolean(std::int32_t value) { return writeByte(static_cast<std::uint8_t>(value)); }
    Tarn::ErrorStatus writeUInt8(std::uint8_t value) { return writeByte(value); }
    Tarn::ErrorStatus writeInt16(std::int16_t value) { return writeUInt16(static_cast<std::uint16_t>(value)); }
    Tarn::ErrorStatus writeUInt16(std::uint16_t value)
    {
        return put<sizeof(value)>([value](std::uint8_t* out) {
            std::memcpy(out, &value, sizeof(value));
            return sizeof(value);
        });
    }
    Tarn::ErrorStatus writeInt32(std::int32_t value) { return writeUInt32(static_cast<std::uint32_t>(value)); }
    Tarn::ErrorStatus writeUInt32(std::uint32_t value)
    {
        return put<5>([value](std::uint8_t* out) { return UndoFilerWrites::putCompact(out, value); });
    }
    Tarn::ErrorStatus writeDouble(double value)
    {
        return put<9>([value](std::uint8_t* out) { return UndoFilerWrites::putDouble(out, value); });
    }
    Tarn::ErrorStatus writePoint3d(const KoGePoint3d& value) { return writeReals(value.x, value.y, value.z); }
    Tarn::ErrorStatus writeVector3d(const KoGeVector3d& value) { return writeReals(value.x, value.y, value.z); }
    Tarn::ErrorStatus writeHardPointerId(const KoDbHardPointerId& id) { return writeAddress(id.stub()); }
    Tarn::ErrorStatus writeSoftPointerId(const KoDbSoftPointerId& id) { return writeAddress(id.stub()); }
    Tarn::ErrorStatus writeHardOwnershipId(const KoDbHardOwnershipId& id) { return writeAddress(id.stub()); }
    Tarn::ErrorStatus writeLowBytes(std::uint64_t bits, int count)
    {
        settle();
        const Tarn::ErrorStatus status = mOut.writeLowBytes(bits, count);
        mStart = mAt = mOut.openRoom(mEnd);
        return status;
    }

private:
    /// Puts a value of at most N bytes at the cursor when the room holds N, else through the filer's own path. In
    /// line wherever it is used: a call a value would cost what the run saves.
    template <std::size_t N, class Encode>
    [[gnu::always_inline]] Tarn::ErrorStatus put(Encode encode)
    {
        if (static_cast<std::size_t>(mEnd - mAt) >= N) [[likely]] {
            mAt += encode(mAt);
            return Tarn::eOk;
        }
        return putThroughFiler<N>(encode);
    }
    template <std::size_t N, class Encode>
    [[gnu::noinline]] Tarn::ErrorStatus putThroughFiler(Encode encode)
    {
        settle();
        const Tarn::ErrorStatus status = mOut.writeEncoded<N>(encode);
        mStart = mAt = mOut.openRoom(mEnd);
        return status;
    }
    Tarn::ErrorStatus writeByte(std::uint8_t byte)
    {
        return put<1>([byte](std::uint8_t* out) {
            *out = byte;
            return std::size_t{1};
        });
    }
    Tarn::ErrorStatus writeAddress(const void* address)
    {
        return put<10>([address](std::uint8_t* out) { return UndoFilerWrites::putAddress(out, address); });
    }
    Tarn::ErrorStatus writeReals(double x, double y, double z)
    {
        return put<27>([x, y, z](std::uint8_t* out) {
            std::size_t length = UndoFilerWrites::putDouble(out, x);
            length += UndoFilerWrites::putDouble(out + length, y);
            return length + UndoFilerWrites::putDouble(out + length, z);
        });
    }
    /// Hands what the cursor wrote to the filer.
    void settle()
    {
        if (mAt != mStart) {
            mOut.took(static_cast<std::size_t>(mAt - mStart));
            mStart = mAt;
        }
    }

    UndoFilerWrites& mOut;
    std::uint8_t* mStart;
    std::uint8_t* mAt;
    std::uint8_t* mEnd = nullptr;
};

/// Calls `write` with a run over the undo filer's writes, or with the writes themselves for every other form: for
/// a writer whose fields go in one go and that writes nothing into the filer but through what it is given.
template <class Writes, class Write>
Tarn::ErrorStatus inOneRun(Writes& out, Write write)
{
    if constexpr (std::is_same_v<Writes, UndoFilerWrites>) {
        UndoFilerRun run(out);
        return write(run);
    } else {
        return write(out);
    }
}

/// Calls `write` with the writes that suit the filer, and answers what it answers.
template <class Write>
Tarn::ErrorStatus withFilerWrites(KoDbZsfFiler* filer, Write write)
{
    const KoDb::FilerType type = filer->filerType();
    if (type == KoDb::kFileFiler && typeid(*filer) == typeid(KoDbMemoryZsfFiler)) {
        MemoryFilerWrites out(*static_cast<KoDbMemoryZsfFiler*>(filer));
        return write(out);
    }
    if (type == KoDb::kUndoFiler && typeid(*filer) == typeid(KoDbZsfUndoFiler)) {
        UndoFilerWrites out(*static_cast<KoDbZsfUndoFiler*>(filer));
        return write(out);
    }
    FilerWrites out(*filer);
    return write(out);
}

} // namespace kodb
