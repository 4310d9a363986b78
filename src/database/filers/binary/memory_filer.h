#pragma once

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/format_versions.h>

#include "database/filers/binary/memory_buffer.h"
#include "database/filers/id_ref_queue.h"
#include "database/ids/valid_stub_memo.h"

#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

class KoDbDatabase;
class KoDbHandle;
class KoDbIdMapping;
namespace kodb {
class MemoryFilerReads;
class MemoryFilerWrites;
} // namespace kodb

/// The filer through which objects reach drawing files: every value is encoded into a bit stream (the compact
/// forms of the binary format: two-bit prefixes for common integers and reals, handles as a code and their
/// significant bytes, strings in the drawing's code page for versions up to 25 and UTF-16 after). References are
/// recorded besides being written, for the saver and the clone filers; in handle-stream mode they are read from or
/// written to a separate stream, and from version 26 strings may live in a block of their own.
///
/// Reads check every count and length against the bits really there before allocating or copying: a damaged
/// record gives eOutOfRange or eFilerError, never a read out of bounds.
class KODB_API KoDbMemoryZsfFiler : public KoDbZsfFiler
{
    KORX_DECLARE_MEMBERS(KoDbMemoryZsfFiler);

public:
    explicit KoDbMemoryZsfFiler(KoDbDatabase* database = nullptr);
    ~KoDbMemoryZsfFiler() override;

#include "database/filers/zsf_filer_operations.inc"
    Tarn::ErrorStatus zsfVersion(KoDb::KoDbZsfVersion& version,
                                 KoDb::MaintenanceReleaseVersion& maintenance) const override;
    Tarn::ErrorStatus addReferences(KoDbIdRefQueue& queue) override;
    bool usesReferences() const override;
    KoDbAuditInfo* getAuditInfo() const override;
    Tarn::ErrorStatus readMultibyteString(char** bytes, std::uint16_t* count) override;

    /// Empties the filer for the next object.
    virtual void reset();
    /// Writes the used bytes into another filer (the unused low bits of a last partial byte set to 1).
    virtual Tarn::ErrorStatus copyTo(KoDbZsfFiler* target);
    /// Reads count bytes from another filer into the stream. eFilerError on a short read.
    virtual Tarn::ErrorStatus fillFrom(KoDbZsfFiler* source, std::uint32_t count);

    KoDbMemoryBuffer& data()
    {
        return mData;
    }
    KoDbDatabase* database() const
    {
        return mDatabase;
    }
    void setDatabase(KoDbDatabase* database)
    {
        mDatabase = database;
    }
    void setVersion(KoDb::KoDbZsfVersion version, KoDb::MaintenanceReleaseVersion maintenance);
    void setParent(KoDbZsfFiler* parent)
    {
        mParent = parent;
    }
    /// The bit where an object's data ends and its references begin, set by the object loader.
    void setDataEndBits(std::uint32_t bits)
    {
        mDataEndBits = bits;
    }
    void setHandleStreamMode(bool on, std::uint32_t startBits = 0);
    /// Where the next reference of the handle stream lies (its end, once every reference was read).
    std::uint32_t handleStreamBits() const
    {
        return mHandleStreamBits;
    }
    void setStringStreamMode(bool on, std::uint32_t startBits = 0);
    void setSkipErased(bool skip)
    {
        mSkipErased = skip;
    }
    // The switches as they stand.
    bool handleStreamMode() const
    {
        return mHandleStreamMode;
    }
    /// References to objects of other databases that the cross-database mode wrote as null since the last reset.
    std::uint32_t droppedForeignReferences() const
    {
        return mDroppedForeignReferences;
    }
    bool stringStreamMode() const
    {
        return mStringStreamMode;
    }
    /// The buffer that strings are written into: the data, or the string block while one is being written.
    const KoDbMemoryBuffer* stringTarget() const
    {
        return mStringTarget;
    }
    /// Reading, after locateStringStream: the size of the string block in bits.
    std::uint32_t stringBlockBits() const
    {
        return mStringBlockBits;
    }
    void setAllowNoDatabase(bool allow)
    {
        mAllowNoDatabase = allow;
    }
    /// Reading: hard references (hard owners and hard pointers) are also put into `gathered` (not owned) while it
    /// is given.
    void setGatherHardReferences(KoDbIdRefQueue* gathered)
    {
        mGathered = gathered;
        mGatherHardReferences = gathered != nullptr;
    }
    /// Writing: with mode 2, references to objects of another database are written as null.
    void setCrossDatabaseMode(std::uint8_t mode)
    {
        mCrossDatabaseMode = mode;
    }
    /// Writing: every reference is written as the id that the map gives its target, or as null when the map does
    /// not hold it; none after construction and reset, and references are written as they are.
    void setIdMap(const KoDbIdMapping* map)
    {
        mIdMap = map;
    }
    /// Whether written references are also recorded in references(); off after construction and reset.
    void setRecordsReferences(bool on)
    {
        mRecordsReferences = on;
    }
    /// Writes the recorded references at the current position, in the order they were filed, and leaves
    /// handle-stream mode and recording.
    Tarn::ErrorStatus writeRecordedReferences();
    /// The references recorded while writing.
    const KoDbIdRefQueue& references() const
    {
        return mReferences;
    }
    KoDbIdRefQueue& references()
    {
        return mReferences;
    }
    /// The references handed in through addReferences.
    const KoDbIdRefQueue& addedReferences() const
    {
        return mAddedReferences;
    }

    /// Hands the references recorded here on to the filer this one writes for: all of them, or (all false) only
    /// the non-null ownership references; then those added through addReferences. eInvalidInput without a
    /// target, eNullObjectPointer when this filer records no references; a failure of the target is set as its
    /// status.
    Tarn::ErrorStatus passReferencesTo(KoDbZsfFiler* target, bool all);

    /// A reference to a neighbour of the object whose handle is `referring`: written relative to that handle
    /// when it is known (not null), else as a soft pointer.
    Tarn::ErrorStatus writeRelativeReference(KoDbObjectId id, const KoDbHandle& referring);
    Tarn::ErrorStatus readRelativeReference(KoDbObjectId& id, const KoDbHandle& referring);

    /// Writing: from here on strings go into a block of their own (format versions 26 and later).
    void startStringStream();
    /// Writing: appends the string block and its trailer to the data, or the single bit 0 when there were no
    /// strings, and sends strings to the data again.
    Tarn::ErrorStatus appendStringStream();
    /// Reading: finds the string block from the trailer that ends at dataEndBits and reads strings from it.
    /// eOutOfRange when the sizes in the trailer do not fit in the data.
    Tarn::ErrorStatus locateStringStream();
    /// Reading: the bit where the object's data end, as the loader set it.
    std::uint32_t dataEndBits() const
    {
        return mDataEndBits;
    }
    /// Reading, after locateStringStream: whether strings come from a block of their own, where the next one
    /// lies and where the block ends.
    bool readsStringBlock() const
    {
        return mStringStreamMode && mStringTarget == &mData;
    }
    std::uint32_t stringBits() const
    {
        return mStringBits;
    }
    std::uint32_t stringBlockEndBits() const
    {
        return mStringStart + mStringBlockBits;
    }
    /// Reading in handle-stream mode: whether another reference follows, and the next one with its code (the
    /// reference kind in the high four bits of a byte) and its object.
    bool handleStreamHasMore() const
    {
        return mHandleStreamMode && mData.bitEnd() >= std::uint64_t{mHandleStreamBits} + 8;
    }
    Tarn::ErrorStatus readNextReference(std::uint8_t& code, KoDbObjectId& id);
    /// Writing: appends bits to the strings, in the string block while there is one, else in the data.
    Tarn::ErrorStatus appendStringBits(const KoDbMemoryBuffer& bits);
    /// Reading, after locateStringStream: the bit where the data before the string block end (the block's
    /// start, or the flag bit that says there is none).
    std::uint32_t mainDataEndBits() const
    {
        return mStringBlockBits != 0 ? mStringStart : (mDataEndBits > 0 ? mDataEndBits - 1 : 0);
    }

protected:
    // The two-bit prefixes of the compact integers and reals.
    enum Prefix : std::uint8_t {
        kFollowsRaw = 0, // the raw value follows
        kFollowsByte = 1,
        kZeroValue = 2,
        kSpecialValue = 3, // 256 for 16-bit values, 1.0 is kFollowsByte's place for reals
    };
    static constexpr std::uint8_t kRealOne = 1;

    Tarn::ErrorStatus writeReference(KoDbObjectId id, KoDbReferenceKind kind);
    Tarn::ErrorStatus readReference(KoDbObjectId& id, KoDbReferenceKind kind);
    Tarn::ErrorStatus readReferenceBits(std::uint8_t& code, KoDbHandle& handle);
    /// In handle-stream mode, a reference that lies whole in the data, taken where it lies; false reads nothing.
    bool takeStreamReference(std::uint8_t& code, KoDbHandle& handle);
    Tarn::ErrorStatus resolveHandle(const KoDbHandle& handle, KoDbObjectId& id);
    Tarn::ErrorStatus writeRaw(std::uint64_t value, int bytes);
    std::uint64_t readRaw(int bytes);
    /// The string at the position. A text of a newer format that fits with its terminator in the `roomUnits` units
    /// at `room` and holds no multibyte escape is read there, and *value points at it; any other is a block of
    /// std::malloc's. Without room every text is such a block.
    Tarn::ErrorStatus readStringAt(char16_t** value, char16_t* room = nullptr, std::size_t roomUnits = 0);
    /// readString, with room for a short text as readStringAt has it.
    Tarn::ErrorStatus readStringInto(char16_t** value, char16_t* room, std::size_t roomUnits);
    void detectDoubleByteCodePage(const char* bytes, std::uint32_t count);
    Tarn::ErrorStatus writeStringTo(KoDbMemoryBuffer& target, const char16_t* value);

private:
    Tarn::ErrorStatus writeRecordedReferencesWithRelativeOnes();
    friend class kodb::MemoryFilerReads;
    friend class kodb::MemoryFilerWrites;

    KoDbMemoryBuffer mData;
    std::uint32_t mDataEndBits = 0;
    KoDbDatabase* mDatabase;
    std::uint32_t mHandleStreamBits = 0;
    KoDbIdRefQueue mReferences;
    /// The recorded references that the handle stream takes relative to the handle of the object that refers to
    /// them: their places among the recorded ones, in order, and that handle.
    std::vector<std::pair<std::size_t, KoDbHandle>> mRelativeReferences;
    KoDbIdRefQueue mAddedReferences;
    bool mHasAddedReferences = false;
    const KoDbIdMapping* mIdMap = nullptr;
    KoDbZsfFiler* mParent = nullptr;
    bool mSkipErased = true;
    bool mHandleStreamMode = false;
    bool mGatherHardReferences = false;
    bool mAllowNoDatabase = false;
    bool mRecordsReferences = false;
    KoDbIdRefQueue* mGathered = nullptr;
    std::uint8_t mCrossDatabaseMode = 0;
    std::uint32_t mDroppedForeignReferences = 0;
    KoDb::KoDbZsfVersion mVersion = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion mMaintenance = KoDb::kMReleaseCurrent;
    KoDbMemoryBuffer mStrings;
    KoDbMemoryBuffer* mStringTarget = &mData;
    std::uint32_t mStringBits = 0;
    std::uint32_t mStringStart = 0;
    bool mStringStreamMode = false;
    std::uint32_t mStringBlockBits = 0;
    /// The stubs that references written here were found valid for; kept over resets.
    kodb::ValidStubMemo mValidStubs;
};

// The reads of single values stand here, so that code that knows it holds this very class reads them in line
// (see kodb::MemoryFilerReads). Raw values are little-endian bytes, each most significant bit first.

inline Tarn::ErrorStatus KoDbMemoryZsfFiler::filerStatus() const
{
    return mData.status();
}

inline KoDb::FilerType KoDbMemoryZsfFiler::filerType() const
{
    return KoDb::kFileFiler;
}

inline Tarn::ErrorStatus KoDbMemoryZsfFiler::zsfVersion(KoDb::KoDbZsfVersion& version,
                                                        KoDb::MaintenanceReleaseVersion& maintenance) const
{
    if (mParent)
        return mParent->zsfVersion(version, maintenance);
    version = mVersion;
    maintenance = mMaintenance;
    return Tarn::eOk;
}

inline std::uint64_t KoDbMemoryZsfFiler::readRaw(int bytes)
{
    const int bits = bytes * 8;
    const std::uint64_t swapped = mData.readBits(bits);
    return __builtin_bswap64(swapped << (64 - bits));
}

inline Tarn::ErrorStatus KoDbMemoryZsfFiler::readUInt8(std::uint8_t* value)
{
    const auto byte = static_cast<std::uint8_t>(mData.readBits(8));
    if (mData.status() == Tarn::eOk)
        *value = byte;
    return mData.status();
}

[[gnu::always_inline]] inline Tarn::ErrorStatus KoDbMemoryZsfFiler::readUInt16(std::uint16_t* value)
{
    std::uint16_t result = 0;
    switch (mData.readBits(2)) {
    case kFollowsRaw: result = static_cast<std::uint16_t>(readRaw(2)); break;
    case kFollowsByte: result = static_cast<std::uint16_t>(mData.readBits(8)); break;
    case kZeroValue: result = 0; break;
    default: result = 256; break;
    }
    if (mData.status() == Tarn::eOk)
        *value = result;
    return mData.status();
}

inline Tarn::ErrorStatus KoDbMemoryZsfFiler::readInt16(std::int16_t* value)
{
    std::uint16_t raw = 0;
    const Tarn::ErrorStatus status = readUInt16(&raw);
    if (status == Tarn::eOk)
        *value = static_cast<std::int16_t>(raw);
    return status;
}

inline Tarn::ErrorStatus KoDbMemoryZsfFiler::readUInt32(std::uint32_t* value)
{
    std::uint32_t result = 0;
    switch (mData.readBits(2)) {
    case kFollowsRaw: result = static_cast<std::uint32_t>(readRaw(4)); break;
    case kZeroValue: result = 0; break;
    default: result = static_cast<std::uint32_t>(mData.readBits(8)); break;
    }
    if (mData.status() == Tarn::eOk)
        *value = result;
    return mData.status();
}

inline Tarn::ErrorStatus KoDbMemoryZsfFiler::readInt32(std::int32_t* value)
{
    std::uint32_t raw = 0;
    const Tarn::ErrorStatus status = readUInt32(&raw);
    if (status == Tarn::eOk)
        *value = static_cast<std::int32_t>(raw);
    return status;
}

inline Tarn::ErrorStatus KoDbMemoryZsfFiler::readBoolean(std::int32_t* value)
{
    const bool bit = mData.readBit();
    if (mData.status() == Tarn::eOk)
        *value = bit ? 1 : 0;
    return mData.status();
}

inline Tarn::ErrorStatus KoDbMemoryZsfFiler::readBool(bool* value)
{
    const bool bit = mData.readBit();
    if (mData.status() == Tarn::eOk)
        *value = bit;
    return mData.status();
}

[[gnu::always_inline]] inline Tarn::ErrorStatus KoDbMemoryZsfFiler::readDouble(double* value)
{
    double result = 0.0;
    switch (mData.readBits(2)) {
    case kFollowsRaw: result = std::bit_cast<double>(readRaw(8)); break;
    case kRealOne: result = 1.0; break;
    default: result = 0.0; break;
    }
    if (mData.status() == Tarn::eOk)
        *value = result;
    return mData.status();
}

inline Tarn::ErrorStatus KoDbMemoryZsfFiler::readBytes(void* bytes, std::uint32_t count)
{
    return mData.readBytes(bytes, count);
}

/// A memory filer that also records a type tag for every value written, for data of classes whose module is
/// missing, so that it can be read back value by value.
class KoDbMemoryZsfFilerWithTypeInfo : public KoDbMemoryZsfFiler
{
    KORX_DECLARE_MEMBERS(KoDbMemoryZsfFilerWithTypeInfo);

public:
    using KoDbMemoryZsfFiler::KoDbMemoryZsfFiler;

    const KoArray<std::uint32_t>& typeTags() const { return mTypeTags; }
    void setRecordTypes(bool on) { mRecordTypes = on; }
    void reset() override;
    Tarn::ErrorStatus copyTo(KoDbZsfFiler* target) override;
    Tarn::ErrorStatus fillFrom(KoDbZsfFiler* source, std::uint32_t count) override;
    Tarn::ErrorStatus addReferences(KoDbIdRefQueue& queue) override;
    bool usesReferences() const override;

    Tarn::ErrorStatus writeHardOwnershipId(const KoDbHardOwnershipId& id) override;
    Tarn::ErrorStatus writeSoftOwnershipId(const KoDbSoftOwnershipId& id) override;
    Tarn::ErrorStatus writeHardPointerId(const KoDbHardPointerId& id) override;
    Tarn::ErrorStatus writeSoftPointerId(const KoDbSoftPointerId& id) override;
    Tarn::ErrorStatus writeString(const KoString& value) override;
    Tarn::ErrorStatus writeString(const char16_t* value) override;
    Tarn::ErrorStatus writeBChunk(const kds_binary& chunk) override;
    Tarn::ErrorStatus writeKoDbHandle(const KoDbHandle& handle) override;
    Tarn::ErrorStatus writeInt32(std::int32_t value) override;
    Tarn::ErrorStatus writeInt16(std::int16_t value) override;
    Tarn::ErrorStatus writeUInt32(std::uint32_t value) override;
    Tarn::ErrorStatus writeUInt16(std::uint16_t value) override;
    Tarn::ErrorStatus writeUInt8(std::uint8_t value) override;
    Tarn::ErrorStatus writeBoolean(std::int32_t value) override;
    Tarn::ErrorStatus writeBool(bool value) override;
    Tarn::ErrorStatus writeDouble(double value) override;
    Tarn::ErrorStatus writePoint2d(const KoGePoint2d& value) override;
    Tarn::ErrorStatus writePoint3d(const KoGePoint3d& value) override;
    Tarn::ErrorStatus writeVector2d(const KoGeVector2d& value) override;
    Tarn::ErrorStatus writeVector3d(const KoGeVector3d& value) override;
    Tarn::ErrorStatus writeScale3d(const KoGeScale3d& value) override;
    Tarn::ErrorStatus writeBytes(const void* bytes, std::uint32_t count) override;
    Tarn::ErrorStatus writeAddress(const void* address) override;

private:
    template <class Write>
    Tarn::ErrorStatus tagged(std::uint32_t tag, Write write);

    KoArray<std::uint32_t> mTypeTags{0, 8};
    bool mRecordTypes = false;
};

/// A memory filer of the copy type.
class KoDbMemoryCopyFiler : public KoDbMemoryZsfFiler
{
public:
    using KoDbMemoryZsfFiler::KoDbMemoryZsfFiler;
    KoDb::FilerType filerType() const override { return KoDb::kCopyFiler; }
    /// Addresses do not travel through a memory copy: a read gives null, a write is dropped, both eOk.
    Tarn::ErrorStatus readAddress(void** address) override;
    Tarn::ErrorStatus writeAddress(const void* address) override;
};

/// Takes every value and gives back nothing: reads leave their output as it was and answer eOk.
class KoDbDummyZsfFiler : public KoDbZsfFiler
{
public:
#include "database/filers/zsf_filer_operations.inc"
};

/// Reads and writes raw bytes of a caller's block, which it does not own; every access is bounded by the block's
/// size (eOutOfRange, nothing copied past it).
class KoDbRawMemoryFiler : public KoDbDummyZsfFiler
{
public:
    KoDbRawMemoryFiler(void* block, std::uint32_t size) : mBlock(static_cast<std::uint8_t*>(block)), mSize(size) {}

    Tarn::ErrorStatus readBytes(void* bytes, std::uint32_t count) override;
    Tarn::ErrorStatus writeBytes(const void* bytes, std::uint32_t count) override;
    Tarn::ErrorStatus seek(std::int64_t offset, std::int32_t method) override;
    std::int64_t tell() const override { return mPosition; }

private:
    std::uint8_t* mBlock;
    std::uint32_t mSize;
    std::uint32_t mPosition = 0;
};

namespace kodb {

/// Memory filers kept for reuse across objects, so that their first pages are not allocated for every object: a
/// slot of two, for a read and one that it makes while it reads. Each thread has a slot of its own; what these do
/// touches only the calling thread's.
///
/// Prepares the slot with one fresh filer for `database`, the filers it kept deleted.
void prepareCachedMemoryFiler(KoDbDatabase* database);
/// The filer kept last, reset and given the prepared database, out of the slot; a new filer when the slot is
/// empty. The caller gives it back with giveBackMemoryFiler.
KoDbMemoryZsfFiler* takeMemoryFiler();
/// Keeps the filer when the slot has room and the filer did not run out of memory, destroys it otherwise.
void giveBackMemoryFiler(KoDbMemoryZsfFiler* filer);
/// Destroys the kept filers.
void clearCachedMemoryFiler();

/// Whole bit streams handed from one filer to another, as the zombie data, the header and the saver need them.
///
/// Writes the used bits of `buffer` into `target`'s data: whole bytes through writeBytes, in pieces of at most 512,
/// then the remaining bits.
Tarn::ErrorStatus copyBufferInto(KoDbMemoryBuffer& buffer, KoDbMemoryZsfFiler& target);
/// Appends `bits` bits read from `source`, from where it stands, to `target`: whole bytes through readBytes, the
/// rest bit-wise.
Tarn::ErrorStatus copyBitsFrom(KoDbMemoryZsfFiler& source, std::uint64_t bits, KoDbMemoryBuffer& target);
/// Writes `buffer` to any filer as a raw 32-bit bit count (writeUInt32) and its used bytes (writeBytes), the unused
/// low bits of a last partial byte set.
Tarn::ErrorStatus writeBufferTo(KoDbMemoryBuffer& buffer, KoDbZsfFiler& target);
/// The reverse of writeBufferTo: appends to `buffer` what it reads. No more is taken than the source delivers.
Tarn::ErrorStatus readBufferFrom(KoDbZsfFiler& source, KoDbMemoryBuffer& buffer);

} // namespace kodb
