#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

/// A stream of bits in pages: what the memory filers encode values into. Bits are written and read most
/// significant first, a 64-bit word at a time: a field is merged into the word of the page that holds it, so no
/// field loops over single bits or bytes. A read past the written end fails with eOutOfRange and yields zero bits; the
/// first failure is kept.
///
/// The page that holds the position is kept at hand as a window: a field whose word lies in it is found by one
/// comparison, without the page's number, its place in the list or the stream's status. The window is only ever
/// open on a page that exists while the stream is sound; whatever moves the position back, frees pages or records a
/// failure sets it again or shuts it, and a field outside it takes the way out of line, which sets it again.
class KODB_API KoDbMemoryBuffer
{
public:
    static constexpr std::uint32_t kPageBytes = 4096;

    KoDbMemoryBuffer();
    /// A copy has pages of its own.
    KoDbMemoryBuffer(const KoDbMemoryBuffer& other);
    KoDbMemoryBuffer& operator=(const KoDbMemoryBuffer& other);
    /// The stream moved from keeps no pages.
    KoDbMemoryBuffer(KoDbMemoryBuffer&& other) noexcept;
    KoDbMemoryBuffer& operator=(KoDbMemoryBuffer&& other) noexcept;
    ~KoDbMemoryBuffer() = default;

    /// Appends the low `count` bits of value (count at most 64).
    void writeBits(std::uint64_t value, int count)
    {
        // A field whose bits lie in one 64-bit word of the window goes in here as that word: read, merged and
        // written back whole. Fields that cross a page, or need a new one, go out of line.
        const std::uint64_t inWindow = mPosition - mWindowStart;
        const int shift = static_cast<int>(inWindow & 7);
        if (inWindow < mWindowBits && count > 0 && shift + count <= 64) {
            std::uint8_t* at = mWindow + (inWindow >> 3);
            const int low = 64 - shift - count;
            const std::uint64_t field = ~std::uint64_t{0} >> (64 - count);
            storeWord(at, (loadWord(at) & ~(field << low)) | ((value & field) << low));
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
        // A field whose word lies in the window and whose bits lie inside the written data comes out of that
        // word here; the window is open only on a page that exists while the stream is sound.
        const std::uint64_t inWindow = mPosition - mWindowStart;
        const int shift = static_cast<int>(inWindow & 7);
        if (inWindow < mWindowBits && count > 0 && mPosition + static_cast<std::uint64_t>(count) <= mEnd) {
            const std::uint8_t* at = mWindow + (inWindow >> 3);
            if (shift + count <= 64) {
                mPosition += static_cast<std::uint64_t>(count);
                return (loadWord(at) << shift) >> (64 - count);
            }
            // A field of more than 57 bits off a byte boundary takes the top of the byte after the word.
            if (inWindow < kWindowBits - 8) {
                mPosition += static_cast<std::uint64_t>(count);
                return ((loadWord(at) << shift) | (at[8] >> (8 - shift))) >> (64 - count);
            }
        }
        return readBitsOutOfLine(count);
    }
    /// Reads `count` bits (1 to 64) at a position without moving the read position, where they lie wholly inside
    /// the written data and the word that readBits takes in line; false leaves value alone, for a read the usual
    /// way, which fails as it must.
    bool peekBits(std::uint64_t position, int count, std::uint64_t& value) const
    {
        const std::uint64_t byteIndex = position >> 3;
        const int shift = static_cast<int>(position & 7);
        const auto offset = static_cast<std::uint32_t>(byteIndex % kPageBytes);
        if (mStatus != Tarn::eOk || count <= 0 || offset + 8 > kPageBytes || position >= mEnd ||
            static_cast<std::uint64_t>(count) > mEnd - position)
            return false;
        const std::uint8_t* at = mPages[static_cast<std::size_t>(byteIndex / kPageBytes)].get() + offset;
        if (shift + count <= 64) {
            value = (loadWord(at) << shift) >> (64 - count);
            return true;
        }
        if (offset + 9 > kPageBytes)
            return false;
        value = ((loadWord(at) << shift) | (at[8] >> (8 - shift))) >> (64 - count);
        return true;
    }
    /// Appends one bit, the commonest field of all: it is set in its byte alone.
    void writeBit(bool value)
    {
        const std::uint64_t inWindow = mPosition - mWindowStart;
        if (inWindow < mWindowBits) {
            std::uint8_t& byte = mWindow[inWindow >> 3];
            const auto mask = static_cast<std::uint8_t>(0x80u >> (mPosition & 7));
            byte = static_cast<std::uint8_t>(value ? byte | mask : byte & ~mask);
            if (++mPosition > mEnd)
                mEnd = mPosition;
            return;
        }
        writeBitsOutOfLine(value ? 1 : 0, 1);
    }
    /// Reads one bit.
    bool readBit()
    {
        const std::uint64_t inWindow = mPosition - mWindowStart;
        if (inWindow < mWindowBits && mPosition < mEnd) {
            const std::uint8_t byte = mWindow[inWindow >> 3];
            const bool bit = ((byte << (mPosition & 7)) & 0x80u) != 0;
            ++mPosition;
            return bit;
        }
        return readBitsOutOfLine(1) != 0;
    }
    void writeBytes(const void* bytes, std::uint32_t count)
    {
        // Bytes on a byte boundary that end inside the window's page, a record's as it is read among them, are
        // copied in straight.
        const std::uint64_t inWindow = mPosition - mWindowStart;
        if ((mPosition & 7) == 0 && inWindow < mWindowBits && (inWindow >> 3) + count <= kPageBytes) {
            std::memcpy(mWindow + (inWindow >> 3), bytes, count);
            mPosition += std::uint64_t{count} * 8;
            if (mPosition > mEnd)
                mEnd = mPosition;
            return;
        }
        writeBytesOutOfLine(bytes, count);
    }
    /// Reads count bytes; with fewer bits left than they need, eOutOfRange and nothing is read.
    Tarn::ErrorStatus readBytes(void* bytes, std::uint32_t count)
    {
        // The few bytes of a handle or of part of a real come out as one field.
        if (mStatus == Tarn::eOk && count - 1 < 7 && mEnd - std::min(mEnd, mPosition) >= 8 * std::uint64_t{count}) {
            const std::uint64_t word = readBits(static_cast<int>(8 * count));
            auto* target = static_cast<std::uint8_t*>(bytes);
            for (std::uint32_t i = 0; i < count; ++i)
                target[i] = static_cast<std::uint8_t>(word >> (8 * (count - 1 - i)));
            return mStatus;
        }
        return readBytesOutOfLine(bytes, count);
    }

    /// Positions in bits.
    std::uint64_t bitPosition() const { return mPosition; }
    std::uint64_t bitEnd() const { return mEnd; }
    /// Moves the read position; eOutOfRange outside the written data.
    Tarn::ErrorStatus seekBits(std::uint64_t position)
    {
        if (mStatus != Tarn::eOk)
            return mStatus;
        if (position > mEnd)
            return Tarn::eOutOfRange;
        mPosition = position;
        if (position - mWindowStart >= mWindowBits)
            placeWindow();
        return Tarn::eOk;
    }
    /// Empties the stream.
    void rewind()
    {
        // A sound stream of one page, as a filer lent to one record after another holds, keeps it open.
        if (mStatus == Tarn::eOk && mPages.size() == 1) {
            mPosition = 0;
            mEnd = 0;
            mWindow = mPages.front().get();
            mWindowStart = 0;
            mWindowBits = kWindowBits;
            return;
        }
        // A sound stream that never took a page, as a filer's string block mostly is, keeps its window shut.
        if (mStatus == Tarn::eOk && mPages.empty()) {
            mPosition = 0;
            mEnd = 0;
            mWindow = nullptr;
            mWindowStart = 0;
            mWindowBits = 0;
            return;
        }
        rewindSlowly();
    }
    /// Drops what lies past the position.
    void truncate();

    Tarn::ErrorStatus status() const { return mStatus; }
    void setStatus(Tarn::ErrorStatus status);

    /// The pages for copying out; the last is used up to bitEnd().
    const std::vector<std::unique_ptr<std::uint8_t[]>>& pages() const { return mPages; }

private:
    /// The eight bytes at `at` as one word, the first byte most significant, and back.
    static std::uint64_t loadWord(const std::uint8_t* at)
    {
        std::uint64_t word = 0;
        std::memcpy(&word, at, sizeof word);
        if constexpr (std::endian::native == std::endian::little)
            word = __builtin_bswap64(word);
        return word;
    }
    static void storeWord(std::uint8_t* at, std::uint64_t word)
    {
        if constexpr (std::endian::native == std::endian::little)
            word = __builtin_bswap64(word);
        std::memcpy(at, &word, sizeof word);
    }

    /// The positions of a page at which the word that a field starts in lies wholly inside the page.
    static constexpr std::uint64_t kWindowBits = std::uint64_t{kPageBytes - 7} * 8;

    /// Opens the window on the page that holds the position, or shuts it where there is none or the stream failed.
    void placeWindow()
    {
        const std::uint64_t page = (mPosition >> 3) / kPageBytes;
        if (mStatus == Tarn::eOk && page < mPages.size()) {
            mWindow = mPages[static_cast<std::size_t>(page)].get();
            mWindowStart = page * kPageBytes * 8;
            mWindowBits = kWindowBits;
        } else {
            mWindow = nullptr;
            mWindowStart = 0;
            mWindowBits = 0;
        }
    }
    void addPage();
    void writeBitsOutOfLine(std::uint64_t value, int count);
    void writeBitsSlowly(std::uint64_t value, int count);
    std::uint64_t readBitsOutOfLine(int count);
    std::uint64_t readBitsSlowly(int count);
    void writeBytesOutOfLine(const void* bytes, std::uint32_t count);
    void writeBytesSlowly(const void* bytes, std::uint32_t count);
    void rewindSlowly();
    Tarn::ErrorStatus readBytesOutOfLine(void* bytes, std::uint32_t count);
    Tarn::ErrorStatus readBytesSlowly(void* bytes, std::uint32_t count);

    std::vector<std::unique_ptr<std::uint8_t[]>> mPages;
    std::uint64_t mPosition = 0;
    std::uint64_t mEnd = 0;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
    // The window: the page at bit mWindowStart, whose first mWindowBits positions start a word inside it; none
    // while mWindowBits is 0.
    std::uint8_t* mWindow = nullptr;
    std::uint64_t mWindowStart = 0;
    std::uint64_t mWindowBits = 0;
};
