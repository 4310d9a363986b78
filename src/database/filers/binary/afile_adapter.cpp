/*
 * Moves integers and counted strings between a stream and the caller's memory. Every value ends in
 * transferIn or transferOut, which turn a missing stream or a short transfer into eFilerError.
 * Strings are built on the integer methods, so reader and writer must agree on when the wide count
 * follows.
 */
#include "database/filers/binary/afile_adapter.h"

#include <kodb/foundation/strings/ko_string.h>
#include <kodb/storage/files/afile.h>

#include <cstdlib>

namespace {

// A 16-bit count of this value is followed by the real count in 32 bits.
constexpr std::uint16_t kWideCountMark = 0xFFFF;

} // namespace

Tarn::ErrorStatus AFileAdapter::transferIn(void* bytes, std::size_t count)
{
    return mFile && mFile->readBinaryBytes(bytes, count) == count ? Tarn::eOk : Tarn::eFilerError;
}

Tarn::ErrorStatus AFileAdapter::transferOut(const void* bytes, std::size_t count)
{
    return mFile && mFile->writeBinaryBytes(bytes, count) == count ? Tarn::eOk : Tarn::eFilerError;
}

Tarn::ErrorStatus AFileAdapter::readInt32(std::int32_t* value)
{
    return transferIn(value, sizeof(*value));
}
Tarn::ErrorStatus AFileAdapter::writeInt32(std::int32_t value)
{
    return transferOut(&value, sizeof(value));
}
Tarn::ErrorStatus AFileAdapter::readUInt32(std::uint32_t* value)
{
    return transferIn(value, sizeof(*value));
}
Tarn::ErrorStatus AFileAdapter::writeUInt32(std::uint32_t value)
{
    return transferOut(&value, sizeof(value));
}
Tarn::ErrorStatus AFileAdapter::readInt16(std::int16_t* value)
{
    return transferIn(value, sizeof(*value));
}
Tarn::ErrorStatus AFileAdapter::writeInt16(std::int16_t value)
{
    return transferOut(&value, sizeof(value));
}
Tarn::ErrorStatus AFileAdapter::readUInt16(std::uint16_t* value)
{
    return transferIn(value, sizeof(*value));
}
Tarn::ErrorStatus AFileAdapter::writeUInt16(std::uint16_t value)
{
    return transferOut(&value, sizeof(value));
}
Tarn::ErrorStatus AFileAdapter::readUInt8(std::uint8_t* value)
{
    return transferIn(value, sizeof(*value));
}
Tarn::ErrorStatus AFileAdapter::writeUInt8(std::uint8_t value)
{
    return transferOut(&value, sizeof(value));
}

Tarn::ErrorStatus AFileAdapter::writeString(const char16_t* value)
{
    std::size_t count = 0;
    // A null pointer counts as 0 units and is filed just like an empty string.
    while (value && value[count] != 0)
        ++count;
    // Keeps the size in bytes within 32 bits, which allows at most 2,147,483,647 units.
    if (count > 0xFFFFFFFFu / sizeof(char16_t))
        return Tarn::eFilerError;
    Tarn::ErrorStatus status = Tarn::eOk;
    // The mark itself cannot be a short count: 65,534 units take the 16-bit form, while 65,535
    // write the mark and then 65,535 in 32 bits.
    if (count < kWideCountMark) {
        status = writeUInt16(static_cast<std::uint16_t>(count));
    } else {
        status = writeUInt16(kWideCountMark);
        if (status == Tarn::eOk)
            status = writeUInt32(static_cast<std::uint32_t>(count));
    }
    if (status != Tarn::eOk || count == 0)
        return status;
    return transferOut(value, count * sizeof(char16_t));
}

Tarn::ErrorStatus AFileAdapter::writeString(const KoString& value)
{
    return writeString(value.kwszPtr());
}

Tarn::ErrorStatus AFileAdapter::readString(char16_t** value)
{
    if (!mFile)
        return Tarn::eFilerError;
    std::uint16_t shortCount = 0;
    if (const Tarn::ErrorStatus status = readUInt16(&shortCount); status != Tarn::eOk)
        return status;
    std::uint32_t count = shortCount;
    if (shortCount == kWideCountMark)
        if (const Tarn::ErrorStatus status = readUInt32(&count); status != Tarn::eOk)
            return status;
    if (count == 0)
        return Tarn::eOk;
    // The count must fit in what is left of the stream before anything is allocated.
    const std::int64_t left = static_cast<std::int64_t>(mFile->size()) - mFile->tell();
    // The product is taken in 64 bits, because in 32 bits a count of 0x80000000 would double to 0
    // and pass. With 12 bytes left, a count of 6 is accepted and 7 refused.
    if (static_cast<std::int64_t>(count) * 2 > left)
        return Tarn::eFilerError;
    // One unit more than the count leaves room for the terminator, which the stream does not
    // carry.
    auto* text = static_cast<char16_t*>(std::malloc((static_cast<std::size_t>(count) + 1) * sizeof(char16_t)));
    if (!text)
        return Tarn::eOutOfMemory;
    const Tarn::ErrorStatus status = transferIn(text, static_cast<std::size_t>(count) * sizeof(char16_t));
    // The block is handed over even when the transfer failed, so the caller has to free it
    // whatever the status.
    text[count] = 0;
    *value = text;
    return status;
}

Tarn::ErrorStatus AFileAdapter::readString(KoString& value)
{
    char16_t* text = nullptr;
    const Tarn::ErrorStatus status = readString(&text);
    // An empty string in the stream leaves the pointer null, hence the fallback to an empty
    // literal.
    if (status == Tarn::eOk)
        value = text ? text : u"";
    std::free(text);
    return status;
}
