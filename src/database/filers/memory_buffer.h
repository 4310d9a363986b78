#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <memory>
#include <vector>

/// A stream of bits in pages: what the memory filers encode values into. Bits are written and read most
/// significant first, a 64-bit word at a time where the value allows, so that whole fields never loop over single
/// bits. A read past the written end fails with eOutOfRange and yields zero bits; the first failure is kept.
class KODB_API KoDbMemoryBuffer
{
public:
    static constexpr std::uint32_t kPageBytes = 4096;

    KoDbMemoryBuffer();
    /// A copy has pages of its own.
    KoDbMemoryBuffer(const KoDbMemoryBuffer& other);
    KoDbMemoryBuffer& operator=(const KoDbMemoryBuffer& other);
    KoDbMemoryBuffer(KoDbMemoryBuffer&&) noexcept = default;
    KoDbMemoryBuffer& operator=(KoDbMemoryBuffer&&) noexcept = default;
    ~KoDbMemoryBuffer() = default;

    /// Appends the low `count` bits of value (count at most 64).
    void writeBits(std::uint64_t value, int count)
    {
        // Flags, codes and single bytes mostly stay inside one byte of a page that exists: they go in here, and
        // the rest out of line.
        const std::uint64_t byteIndex = mPosition >> 3;
        const int shift = static_cast<int>(mPosition & 7);
        if (mStatus == Tarn::eOk && count > 0 && shift + count <= 8 && byteIndex / kPageBytes < mPages.size()) {
            std::uint8_t& at = mPages[static_cast<std::size_t>(byteIndex / kPageBytes)][byteIndex % kPageBytes];
            const int low = 8 - shift - count;
            const unsigned field = (1u << count) - 1;
            at = static_cast<std::uint8_t>((at & ~(field << low)) | ((static_cast<unsigned>(value) & field) << low));
            mPosition += static_cast<std::uint64_t>(count);
            if (mPosition > mEnd)
                mEnd = mPosition;
            return;
        }
        writeBitsOutOfLine(value, count);
    }
    /// Reads `count` bits (at most 64) into the low bits of the result.
    std::uint64_t readBits(int count)
    {
        const int shift = static_cast<int>(mPosition & 7);
        if (mStatus == Tarn::eOk && count > 0 && shift + count <= 8 && mPosition < mEnd &&
            static_cast<std::uint64_t>(count) <= mEnd - mPosition) {
            const std::uint64_t byteIndex = mPosition >> 3;
            const unsigned at = mPages[static_cast<std::size_t>(byteIndex / kPageBytes)][byteIndex % kPageBytes];
            mPosition += static_cast<std::uint64_t>(count);
            return (at >> (8 - shift - count)) & ((1u << count) - 1);
        }
        return readBitsOutOfLine(count);
    }
    void writeBytes(const void* bytes, std::uint32_t count);
    Tarn::ErrorStatus readBytes(void* bytes, std::uint32_t count);

    /// Positions in bits.
    std::uint64_t bitPosition() const { return mPosition; }
    std::uint64_t bitEnd() const { return mEnd; }
    /// Moves the read position; eOutOfRange outside the written data.
    Tarn::ErrorStatus seekBits(std::uint64_t position);
    /// Empties the stream.
    void rewind();
    /// Drops what lies past the position.
    void truncate();

    Tarn::ErrorStatus status() const { return mStatus; }
    void setStatus(Tarn::ErrorStatus status);

    /// The pages for copying out; the last is used up to bitEnd().
    const std::vector<std::unique_ptr<std::uint8_t[]>>& pages() const { return mPages; }

private:
    void addPage();
    void writeBitsOutOfLine(std::uint64_t value, int count);
    std::uint64_t readBitsOutOfLine(int count);

    std::vector<std::unique_ptr<std::uint8_t[]>> mPages;
    std::uint64_t mPosition = 0;
    std::uint64_t mEnd = 0;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
};
