#pragma once

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/foundation/basics/format_versions.h>

#include "database/filers/binary/memory_filer.h"
#include "database/undo/undo_filer.h"

#include <cstdint>
#include <typeinfo>

// The reads with which the common fields of objects and entities come in, in three forms with one set of names:
// through any filer's operations, and without the virtual dispatch from the drawing reader's own memory filer and
// from the undo filer that an undo reads each object back from, where a virtual call a value costs about as much
// as decoding the value. A reader is written once, as a template over the form (or a generic
// lambda given to withFilerReads), and both forms give the same values and the same failures.

namespace kodb {

/// Reads through the operations of any filer.
class FilerReads
{
public:
    explicit FilerReads(KoDbZsfFiler& filer) : mFiler(filer) {}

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

    Tarn::ErrorStatus readBool(bool* value) { return mFiler.readBool(value); }
    Tarn::ErrorStatus readBoolean(std::int32_t* value) { return mFiler.readBoolean(value); }
    Tarn::ErrorStatus readUInt8(std::uint8_t* value) { return mFiler.readUInt8(value); }
    Tarn::ErrorStatus readInt16(std::int16_t* value) { return mFiler.readInt16(value); }
    Tarn::ErrorStatus readUInt16(std::uint16_t* value) { return mFiler.readUInt16(value); }
    Tarn::ErrorStatus readInt32(std::int32_t* value) { return mFiler.readInt32(value); }
    Tarn::ErrorStatus readUInt32(std::uint32_t* value) { return mFiler.readUInt32(value); }
    Tarn::ErrorStatus readDouble(double* value) { return mFiler.readDouble(value); }
    Tarn::ErrorStatus readPoint3d(KoGePoint3d* value) { return mFiler.readPoint3d(value); }
    Tarn::ErrorStatus readVector3d(KoGeVector3d* value) { return mFiler.readVector3d(value); }
    Tarn::ErrorStatus readHardPointerId(KoDbHardPointerId* id) { return mFiler.readHardPointerId(id); }
    Tarn::ErrorStatus readSoftPointerId(KoDbSoftPointerId* id) { return mFiler.readSoftPointerId(id); }
    Tarn::ErrorStatus readHardOwnershipId(KoDbHardOwnershipId* id) { return mFiler.readHardOwnershipId(id); }
    /// `count` raw bytes (at most 8), the first the least significant, through readBytes.
    Tarn::ErrorStatus readLowBytes(std::uint64_t& bits, int count)
    {
        std::uint8_t bytes[8] = {};
        const Tarn::ErrorStatus status = mFiler.readBytes(bytes, static_cast<std::uint32_t>(count));
        if (status != Tarn::eOk)
            return status;
        bits = 0;
        for (int i = 0; i < count; ++i)
            bits |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
        return Tarn::eOk;
    }

private:
    KoDbZsfFiler& mFiler;
};

/// The same reads of a filer that is a KoDbMemoryZsfFiler itself, not a class derived from it: each is the
/// filer's own operation, called without the virtual dispatch.
class MemoryFilerReads
{
public:
    explicit MemoryFilerReads(KoDbMemoryZsfFiler& filer) : mFiler(filer) {}

    KoDbZsfFiler* filer() const { return &mFiler; }
    KoDb::FilerType filerType() const { return mFiler.KoDbMemoryZsfFiler::filerType(); }
    Tarn::ErrorStatus status() const { return mFiler.KoDbMemoryZsfFiler::filerStatus(); }
    std::int32_t version() const
    {
        KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
        KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
        return mFiler.KoDbMemoryZsfFiler::zsfVersion(version, maintenance) == Tarn::eOk ? version : KoDb::kZsfCurrent;
    }

    Tarn::ErrorStatus readBool(bool* value) { return mFiler.KoDbMemoryZsfFiler::readBool(value); }
    Tarn::ErrorStatus readBoolean(std::int32_t* value) { return mFiler.KoDbMemoryZsfFiler::readBoolean(value); }
    Tarn::ErrorStatus readUInt8(std::uint8_t* value) { return mFiler.KoDbMemoryZsfFiler::readUInt8(value); }
    Tarn::ErrorStatus readInt16(std::int16_t* value) { return mFiler.KoDbMemoryZsfFiler::readInt16(value); }
    Tarn::ErrorStatus readUInt16(std::uint16_t* value) { return mFiler.KoDbMemoryZsfFiler::readUInt16(value); }
    Tarn::ErrorStatus readInt32(std::int32_t* value) { return mFiler.KoDbMemoryZsfFiler::readInt32(value); }
    Tarn::ErrorStatus readUInt32(std::uint32_t* value) { return mFiler.KoDbMemoryZsfFiler::readUInt32(value); }
    Tarn::ErrorStatus readDouble(double* value) { return mFiler.KoDbMemoryZsfFiler::readDouble(value); }
    // The three reals of a point or a vector in line, as the filer's own operations read them: nothing is set
    // unless all three came.
    Tarn::ErrorStatus readPoint3d(KoGePoint3d* value) { return readReals(value); }
    Tarn::ErrorStatus readVector3d(KoGeVector3d* value) { return readReals(value); }
    Tarn::ErrorStatus readHardPointerId(KoDbHardPointerId* id)
    {
        return mFiler.KoDbMemoryZsfFiler::readHardPointerId(id);
    }
    Tarn::ErrorStatus readSoftPointerId(KoDbSoftPointerId* id)
    {
        return mFiler.KoDbMemoryZsfFiler::readSoftPointerId(id);
    }
    Tarn::ErrorStatus readHardOwnershipId(KoDbHardOwnershipId* id)
    {
        return mFiler.KoDbMemoryZsfFiler::readHardOwnershipId(id);
    }
    /// Two bits, the first the high one, as one field of the stream: what two readBool calls give.
    Tarn::ErrorStatus readTwoBits(std::uint32_t& code)
    {
        code = static_cast<std::uint32_t>(mFiler.mData.readBits(2));
        return mFiler.mData.status();
    }
    /// What readBytes and the assembly of FilerReads::readLowBytes give, as one field of the stream.
    Tarn::ErrorStatus readLowBytes(std::uint64_t& bits, int count)
    {
        const std::uint64_t value = mFiler.readRaw(count);
        if (mFiler.mData.status() != Tarn::eOk)
            return mFiler.mData.status();
        bits = value;
        return Tarn::eOk;
    }

private:
    // A failure holds: the status after the last real is that of all three, and the point or vector is set only
    // when it is good.
    template <class Triple>
    [[gnu::always_inline]] Tarn::ErrorStatus readReals(Triple* value)
    {
        double x = 0, y = 0, z = 0;
        (void)mFiler.KoDbMemoryZsfFiler::readDouble(&x);
        (void)mFiler.KoDbMemoryZsfFiler::readDouble(&y);
        if (const Tarn::ErrorStatus status = mFiler.KoDbMemoryZsfFiler::readDouble(&z); status != Tarn::eOk)
            return status;
        value->set(x, y, z);
        return Tarn::eOk;
    }

    KoDbMemoryZsfFiler& mFiler;
};

/// The same reads of a filer that is a KoDbZsfUndoFiler itself: each is the copy filer's own operation, decoded in
/// line where the value lies whole in its bytes and otherwise called without the virtual dispatch.
class UndoFilerReads
{
public:
    explicit UndoFilerReads(KoDbZsfUndoFiler& filer) : mFiler(filer), mBytes(filer) {}

    KoDbZsfFiler* filer() const { return &mFiler; }
    KoDb::FilerType filerType() const { return mFiler.KoDbZsfUndoFiler::filerType(); }
    Tarn::ErrorStatus status() const { return mBytes.mStatus; }
    std::int32_t version() const
    {
        KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
        KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
        return mFiler.KoDbZsfUndoFiler::zsfVersion(version, maintenance) == Tarn::eOk ? version : KoDb::kZsfCurrent;
    }

    Tarn::ErrorStatus readBool(bool* value)
    {
        std::uint8_t byte = 0;
        const Tarn::ErrorStatus status = mBytes.readRaw(&byte, 1);
        if (status == Tarn::eOk)
            *value = byte != 0;
        return status;
    }
    Tarn::ErrorStatus readBoolean(std::int32_t* value)
    {
        std::uint8_t byte = 0;
        const Tarn::ErrorStatus status = mBytes.readRaw(&byte, 1);
        if (status == Tarn::eOk)
            *value = byte;
        return status;
    }
    Tarn::ErrorStatus readUInt8(std::uint8_t* value) { return mBytes.readRaw(value, 1); }
    Tarn::ErrorStatus readInt16(std::int16_t* value) { return mBytes.readRaw(value, sizeof(*value)); }
    Tarn::ErrorStatus readUInt16(std::uint16_t* value) { return mBytes.readRaw(value, sizeof(*value)); }
    Tarn::ErrorStatus readInt32(std::int32_t* value)
    {
        std::uint32_t raw = 0;
        const Tarn::ErrorStatus status = readUInt32(&raw);
        if (status == Tarn::eOk)
            *value = static_cast<std::int32_t>(raw);
        return status;
    }
    Tarn::ErrorStatus readUInt32(std::uint32_t* value)
    {
        if (mBytes.mStatus == Tarn::eOk && mBytes.takeCompact(mBytes.mPosition, *value))
            return Tarn::eOk;
        return mBytes.readCompact(*value);
    }
    Tarn::ErrorStatus readDouble(double* value)
    {
        return mBytes.takeDouble(*value) ? Tarn::eOk : mBytes.KoDbZsfCopyFiler::readDouble(value);
    }
    // The three reals of a point or a vector, where they lie whole; otherwise from their start through the
    // operation.
    Tarn::ErrorStatus readPoint3d(KoGePoint3d* value)
    {
        return takeReals(value->x, value->y, value->z) ? Tarn::eOk : mBytes.KoDbZsfCopyFiler::readPoint3d(value);
    }
    Tarn::ErrorStatus readVector3d(KoGeVector3d* value)
    {
        return takeReals(value->x, value->y, value->z) ? Tarn::eOk : mBytes.KoDbZsfCopyFiler::readVector3d(value);
    }
    [[gnu::always_inline]] Tarn::ErrorStatus readHardPointerId(KoDbHardPointerId* id)
    {
        return takeId(id) ? Tarn::eOk : readIdSlowly(id);
    }
    [[gnu::always_inline]] Tarn::ErrorStatus readSoftPointerId(KoDbSoftPointerId* id)
    {
        return takeId(id) ? Tarn::eOk : readIdSlowly(id);
    }
    [[gnu::always_inline]] Tarn::ErrorStatus readHardOwnershipId(KoDbHardOwnershipId* id)
    {
        return takeId(id) ? Tarn::eOk : readIdSlowly(id);
    }
    /// Raw bytes come only in drawing files' forms: through the filer's operations.
    Tarn::ErrorStatus readLowBytes(std::uint64_t& bits, int count)
    {
        return FilerReads(mFiler).readLowBytes(bits, count);
    }

private:
    bool takeReals(double& x, double& y, double& z)
    {
        const std::size_t start = mBytes.mPosition;
        if (mBytes.takeDouble(x) && mBytes.takeDouble(y) && mBytes.takeDouble(z))
            return true;
        mBytes.mPosition = start;
        return false;
    }
    template <class Id>
    bool takeId(Id* id)
    {
        void* address = nullptr;
        if (!mBytes.takeAddress(address))
            return false;
        *id = Id(static_cast<KoDbStub*>(address));
        return true;
    }
    // Kept out of line, so that the decoding in line stays small enough to be put where the ids are read.
    template <class Id>
    [[gnu::noinline]] Tarn::ErrorStatus readIdSlowly(Id* id)
    {
        void* address = nullptr;
        if (const Tarn::ErrorStatus status = mBytes.KoDbZsfCopyFiler::readAddress(&address); status != Tarn::eOk)
            return status;
        *id = Id(static_cast<KoDbStub*>(address));
        return Tarn::eOk;
    }

    KoDbZsfUndoFiler& mFiler;
    KoDbZsfCopyFiler& mBytes; // the same filer, as the copy filer whose bytes are read
};

/// Calls `read` with the reads that suit the filer, and answers what it answers.
template <class Read>
Tarn::ErrorStatus withFilerReads(KoDbZsfFiler* filer, Read read)
{
    const KoDb::FilerType type = filer->filerType();
    if (type == KoDb::kFileFiler && typeid(*filer) == typeid(KoDbMemoryZsfFiler)) {
        MemoryFilerReads in(*static_cast<KoDbMemoryZsfFiler*>(filer));
        return read(in);
    }
    if (type == KoDb::kUndoFiler && typeid(*filer) == typeid(KoDbZsfUndoFiler)) {
        UndoFilerReads in(*static_cast<KoDbZsfUndoFiler*>(filer));
        return read(in);
    }
    FilerReads in(*filer);
    return read(in);
}

} // namespace kodb
