/*
 * Implements a filer whose operations answer eOk without moving data, which a class such as
 * AFileAdapter overrides in part, and a second filer over one block of memory. In the second,
 * reads, writes and seeks share a single position, and a refused call changes neither that
 * position nor any bytes.
 */
#include "database/filers/binary/memory_filer.h"

#include <algorithm>
#include <cstring>

// The dummy filer takes every value and hands nothing back: a read leaves its output as it was.

Tarn::ErrorStatus KoDbDummyZsfFiler::filerStatus() const
{
    // Constant, because setFilerStatus drops what it is given; a derived class reports its
    // failures through its return values unless it overrides this too.
    return Tarn::eOk;
}
KoDb::FilerType KoDbDummyZsfFiler::filerType() const
{
    // Code that chooses by type treats this as a file filer: onlySeeksReferences, for one, answers
    // false, so an entity files its data in full.
    return KoDb::kFileFiler;
}
void KoDbDummyZsfFiler::setFilerStatus(Tarn::ErrorStatus) {}

// Parameters have no names because none is used. A caller must set its variable before a read,
// since eOk here does not mean that a value arrived.
#define KODB_DUMMY_TRANSFER(name, type)             \
    Tarn::ErrorStatus KoDbDummyZsfFiler::name(type) \
    {                                               \
        return Tarn::eOk;                           \
    }

KODB_DUMMY_TRANSFER(readHardOwnershipId, KoDbHardOwnershipId*)
KODB_DUMMY_TRANSFER(writeHardOwnershipId, const KoDbHardOwnershipId&)
KODB_DUMMY_TRANSFER(readSoftOwnershipId, KoDbSoftOwnershipId*)
KODB_DUMMY_TRANSFER(writeSoftOwnershipId, const KoDbSoftOwnershipId&)
KODB_DUMMY_TRANSFER(readHardPointerId, KoDbHardPointerId*)
KODB_DUMMY_TRANSFER(writeHardPointerId, const KoDbHardPointerId&)
KODB_DUMMY_TRANSFER(readSoftPointerId, KoDbSoftPointerId*)
KODB_DUMMY_TRANSFER(writeSoftPointerId, const KoDbSoftPointerId&)
KODB_DUMMY_TRANSFER(readInt8, std::int8_t*)
KODB_DUMMY_TRANSFER(writeInt8, std::int8_t)
KODB_DUMMY_TRANSFER(readString, KoString&)
KODB_DUMMY_TRANSFER(readString, char16_t**)
KODB_DUMMY_TRANSFER(writeString, const KoString&)
KODB_DUMMY_TRANSFER(writeString, const char16_t*)
KODB_DUMMY_TRANSFER(readBChunk, kds_binary*)
KODB_DUMMY_TRANSFER(writeBChunk, const kds_binary&)
KODB_DUMMY_TRANSFER(readKoDbHandle, KoDbHandle*)
KODB_DUMMY_TRANSFER(writeKoDbHandle, const KoDbHandle&)
KODB_DUMMY_TRANSFER(readInt32, std::int32_t*)
KODB_DUMMY_TRANSFER(writeInt32, std::int32_t)
KODB_DUMMY_TRANSFER(readInt16, std::int16_t*)
KODB_DUMMY_TRANSFER(writeInt16, std::int16_t)
KODB_DUMMY_TRANSFER(readUInt32, std::uint32_t*)
KODB_DUMMY_TRANSFER(writeUInt32, std::uint32_t)
KODB_DUMMY_TRANSFER(readUInt16, std::uint16_t*)
KODB_DUMMY_TRANSFER(writeUInt16, std::uint16_t)
KODB_DUMMY_TRANSFER(readUInt8, std::uint8_t*)
KODB_DUMMY_TRANSFER(writeUInt8, std::uint8_t)
KODB_DUMMY_TRANSFER(readBoolean, std::int32_t*)
KODB_DUMMY_TRANSFER(writeBoolean, std::int32_t)
KODB_DUMMY_TRANSFER(readBool, bool*)
KODB_DUMMY_TRANSFER(writeBool, bool)
KODB_DUMMY_TRANSFER(readDouble, double*)
KODB_DUMMY_TRANSFER(writeDouble, double)
KODB_DUMMY_TRANSFER(readPoint2d, KoGePoint2d*)
KODB_DUMMY_TRANSFER(writePoint2d, const KoGePoint2d&)
KODB_DUMMY_TRANSFER(readPoint3d, KoGePoint3d*)
KODB_DUMMY_TRANSFER(writePoint3d, const KoGePoint3d&)
KODB_DUMMY_TRANSFER(readVector2d, KoGeVector2d*)
KODB_DUMMY_TRANSFER(writeVector2d, const KoGeVector2d&)
KODB_DUMMY_TRANSFER(readVector3d, KoGeVector3d*)
KODB_DUMMY_TRANSFER(writeVector3d, const KoGeVector3d&)
KODB_DUMMY_TRANSFER(readScale3d, KoGeScale3d*)
KODB_DUMMY_TRANSFER(writeScale3d, const KoGeScale3d&)

#undef KODB_DUMMY_TRANSFER

Tarn::ErrorStatus KoDbDummyZsfFiler::readBytes(void*, std::uint32_t)
{
    return Tarn::eOk;
}
Tarn::ErrorStatus KoDbDummyZsfFiler::writeBytes(const void*, std::uint32_t)
{
    return Tarn::eOk;
}
Tarn::ErrorStatus KoDbDummyZsfFiler::seek(std::int64_t, std::int32_t)
{
    return Tarn::eOk;
}
std::int64_t KoDbDummyZsfFiler::tell() const
{
    // No position is kept, so this stays 0 however much was written and wherever seek was sent.
    return 0;
}

// The raw memory filer copies bytes between the caller's buffer and its block; nothing passes the block's end.

Tarn::ErrorStatus KoDbRawMemoryFiler::readBytes(void* bytes, std::uint32_t count)
{
    // Comparing with the room left avoids a sum that could wrap for a large count; it relies on
    // mPosition never exceeding mSize, which the methods here preserve. In a block of 100 at
    // position 90, a count of 10 passes and 11 is refused.
    if (count > mSize - mPosition)
        return Tarn::eOutOfRange;
    // An empty transfer skips memcpy, which must not be given null pointers even for 0 bytes.
    if (count)
        std::memcpy(bytes, mBlock + mPosition, count);
    mPosition += count;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbRawMemoryFiler::writeBytes(const void* bytes, std::uint32_t count)
{
    // The block does not grow: a write that does not fit whole is refused, with no part of it
    // stored.
    if (count > mSize - mPosition)
        return Tarn::eOutOfRange;
    if (count)
        std::memcpy(mBlock + mPosition, bytes, count);
    mPosition += count;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbRawMemoryFiler::seek(std::int64_t offset, std::int32_t method)
{
    // The offset counts from the start for method 0, from the current position for 1 and from the
    // end for 2.
    std::int64_t base = 0;
    if (method == 1)
        base = mPosition;
    else if (method == 2)
        base = mSize;
    else if (method != 0)
        return Tarn::eInvalidInput;
    const std::int64_t target = base + offset;
    // The end itself is a valid position, where only empty transfers succeed. In a block of 100,
    // method 2 with offset -4 gives 96, and with offset 1 is refused.
    if (target < 0 || target > static_cast<std::int64_t>(mSize))
        return Tarn::eOutOfRange;
    // The range check above makes the narrowing lossless.
    mPosition = static_cast<std::uint32_t>(target);
    return Tarn::eOk;
}
