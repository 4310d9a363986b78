#include "database/filers/binary/memory_buffer.h"

#include <algorithm>
#include <cstring>

// Bits run most significant first within each byte. Most fields are merged into one 64-bit word in line; what comes
// here lies in the last bytes of a page, needs a page that is not there yet, or spans more than one word. Near the
// end of a page a field inside the page is moved as the few bytes it covers, and one that crosses into the next page
// a byte at a time: the part that completes the current byte, then whole bytes, then the rest.

// The first page comes with the first write: most filers of a record leave some of their streams empty.
KoDbMemoryBuffer::KoDbMemoryBuffer() = default;

KoDbMemoryBuffer::KoDbMemoryBuffer(const KoDbMemoryBuffer& other)
    : mPosition(other.mPosition), mEnd(other.mEnd), mStatus(other.mStatus)
{
    for (const auto& page : other.mPages) {
        addPage();
        std::memcpy(mPages.back().get(), page.get(), kPageBytes);
    }
    placeWindow();
}

// The window names one of the pages that move: it moves with them, and the stream left behind has none.
KoDbMemoryBuffer::KoDbMemoryBuffer(KoDbMemoryBuffer&& other) noexcept
    : mPages(std::move(other.mPages)), mPosition(other.mPosition), mEnd(other.mEnd), mStatus(other.mStatus),
      mWindow(other.mWindow), mWindowStart(other.mWindowStart), mWindowBits(other.mWindowBits)
{
    other.mPages.clear();
    other.placeWindow();
}

KoDbMemoryBuffer& KoDbMemoryBuffer::operator=(KoDbMemoryBuffer&& other) noexcept
{
    if (this != &other) {
        mPages = std::move(other.mPages);
        mPosition = other.mPosition;
        mEnd = other.mEnd;
        mStatus = other.mStatus;
        mWindow = other.mWindow;
        mWindowStart = other.mWindowStart;
        mWindowBits = other.mWindowBits;
        other.mPages.clear();
        other.placeWindow();
    }
    return *this;
}

KoDbMemoryBuffer& KoDbMemoryBuffer::operator=(const KoDbMemoryBuffer& other)
{
    if (this != &other)
        *this = KoDbMemoryBuffer(other);
    return *this;
}

// No bit past the written end decides a value: a read in line takes the whole word that holds its field and shifts
// away what lies beyond it. The word may still reach bytes that nothing wrote, so a new page starts cleared: every
// byte that a read touches then has a value, and tools that watch for reads of unset memory stay quiet.
void KoDbMemoryBuffer::addPage()
{
    mPages.push_back(std::make_unique<std::uint8_t[]>(kPageBytes));
}

void KoDbMemoryBuffer::setStatus(Tarn::ErrorStatus status)
{
    if (mStatus != Tarn::eOutOfMemory)
        mStatus = status;
    placeWindow();
}

namespace {

// The widest field that the word-at-a-time paths move: with up to seven bits of offset it fits a 64-bit word.
constexpr int kWordBits = 56;

std::uint64_t loadBytes(const std::uint8_t* bytes, std::uint32_t count)
{
    std::uint64_t word = 0;
    for (std::uint32_t i = 0; i < count; ++i)
        word |= static_cast<std::uint64_t>(bytes[i]) << (56 - 8 * i);
    return word;
}

void storeBytes(std::uint8_t* bytes, std::uint32_t count, std::uint64_t word)
{
    for (std::uint32_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(word >> (56 - 8 * i));
}

} // namespace

// Each way out of line leaves the window on the page that holds the position where it ends.
void KoDbMemoryBuffer::writeBitsOutOfLine(std::uint64_t value, int count)
{
    writeBitsSlowly(value, count);
    placeWindow();
}

std::uint64_t KoDbMemoryBuffer::readBitsOutOfLine(int count)
{
    const std::uint64_t value = readBitsSlowly(count);
    placeWindow();
    return value;
}

void KoDbMemoryBuffer::writeBytesOutOfLine(const void* bytes, std::uint32_t count)
{
    writeBytesSlowly(bytes, count);
    placeWindow();
}

Tarn::ErrorStatus KoDbMemoryBuffer::readBytesOutOfLine(void* bytes, std::uint32_t count)
{
    const Tarn::ErrorStatus status = readBytesSlowly(bytes, count);
    placeWindow();
    return status;
}

void KoDbMemoryBuffer::writeBitsSlowly(std::uint64_t value, int count)
{
    if (mStatus != Tarn::eOk || count <= 0)
        return;
    if (count > kWordBits) {
        writeBits(value >> 32, count - 32);
        writeBits(value & 0xFFFFFFFFu, 32);
        return;
    }
    if (const auto pageIndex = static_cast<std::size_t>((mPosition >> 3) / kPageBytes); pageIndex >= mPages.size()) {
        // The field starts a page: with the page there it goes in line.
        while (pageIndex >= mPages.size())
            addPage();
        if ((mPosition >> 3) % kPageBytes + 8 <= kPageBytes) {
            placeWindow();
            writeBits(value, count);
            return;
        }
    }
    {
        // A field inside one page that exists already goes in as one word.
        const std::uint64_t byteIndex = mPosition >> 3;
        const std::size_t pageIndex = static_cast<std::size_t>(byteIndex / kPageBytes);
        const auto offset = static_cast<std::uint32_t>(byteIndex % kPageBytes);
        const int shift = static_cast<int>(mPosition & 7);
        const auto bytes = static_cast<std::uint32_t>((shift + count + 7) >> 3);
        if (pageIndex < mPages.size() && offset + bytes <= kPageBytes) {
            std::uint8_t* at = mPages[pageIndex].get() + offset;
            const int low = 64 - shift - count;
            const std::uint64_t field = (~std::uint64_t{0} >> (64 - count));
            const std::uint64_t word = (loadBytes(at, bytes) & ~(field << low)) | ((value & field) << low);
            storeBytes(at, bytes, word);
            mPosition += static_cast<std::uint64_t>(count);
            mEnd = std::max(mEnd, mPosition);
            return;
        }
    }
    while (count > 0) {
        const std::uint64_t byteIndex = mPosition >> 3;
        const std::size_t pageIndex = static_cast<std::size_t>(byteIndex / kPageBytes);
        while (pageIndex >= mPages.size())
            addPage();
        std::uint8_t& target = mPages[pageIndex][byteIndex % kPageBytes];
        const int free = 8 - static_cast<int>(mPosition & 7);
        const int take = std::min(free, count);
        const auto bits = static_cast<std::uint32_t>((value >> (count - take)) & ((1u << take) - 1));
        const int shift = free - take;
        const auto mask = static_cast<std::uint8_t>(((1u << take) - 1) << shift);
        target = static_cast<std::uint8_t>((target & ~mask) | (bits << shift));
        mPosition += static_cast<std::uint64_t>(take);
        count -= take;
    }
    mEnd = std::max(mEnd, mPosition);
}

std::uint64_t KoDbMemoryBuffer::readBitsSlowly(int count)
{
    if (mStatus != Tarn::eOk || count <= 0)
        return 0;
    if (static_cast<std::uint64_t>(count) > mEnd - std::min(mEnd, mPosition)) {
        mStatus = Tarn::eOutOfRange;
        return 0;
    }
    if (count > kWordBits) {
        const std::uint64_t high = readBits(count - 32);
        return (high << 32) | readBits(32);
    }
    {
        // A field inside one page comes out as one word.
        const std::uint64_t byteIndex = mPosition >> 3;
        const auto offset = static_cast<std::uint32_t>(byteIndex % kPageBytes);
        const int shift = static_cast<int>(mPosition & 7);
        const auto bytes = static_cast<std::uint32_t>((shift + count + 7) >> 3);
        if (offset + bytes <= kPageBytes) {
            const std::uint8_t* at = mPages[static_cast<std::size_t>(byteIndex / kPageBytes)].get() + offset;
            mPosition += static_cast<std::uint64_t>(count);
            return (loadBytes(at, bytes) << shift) >> (64 - count);
        }
    }
    std::uint64_t value = 0;
    while (count > 0) {
        const std::uint64_t byteIndex = mPosition >> 3;
        const std::uint8_t source = mPages[static_cast<std::size_t>(byteIndex / kPageBytes)][byteIndex % kPageBytes];
        const int available = 8 - static_cast<int>(mPosition & 7);
        const int take = std::min(available, count);
        const std::uint32_t bits = (static_cast<std::uint32_t>(source) >> (available - take)) & ((1u << take) - 1);
        value = (value << take) | bits;
        mPosition += static_cast<std::uint64_t>(take);
        count -= take;
    }
    return value;
}

void KoDbMemoryBuffer::writeBytesSlowly(const void* bytes, std::uint32_t count)
{
    if (mStatus != Tarn::eOk)
        return;
    const auto* source = static_cast<const std::uint8_t*>(bytes);
    if ((mPosition & 7) != 0 && count > 0 && count < 8) {
        // The few bytes of a handle or of part of a real go in as one field.
        writeBits(loadBytes(source, count) >> (64 - 8 * count), static_cast<int>(8 * count));
        return;
    }
    if ((mPosition & 7) != 0) {
        // Off a byte boundary, the words of a run that lie in one page go in shifted, each taking the bits that the
        // word before it pushed out; eight bytes across a page end go in as a field of seven and one of one, the
        // rest four as one field.
        const int shift = static_cast<int>(mPosition & 7);
        std::uint32_t i = 0;
        while (i + 8 <= count) {
            const std::uint64_t byteIndex = mPosition >> 3;
            const auto pageIndex = static_cast<std::size_t>(byteIndex / kPageBytes);
            const auto offset = static_cast<std::uint32_t>(byteIndex % kPageBytes);
            if (offset + 9 <= kPageBytes && pageIndex < mPages.size()) {
                // The words fill the rest of the first byte onwards, and the last leaves the top of the byte after
                // them; the bits of the page around the run stay as they were.
                const std::uint32_t words = std::min((count - i) / 8, (kPageBytes - offset - 1) / 8);
                std::uint8_t* at = mPages[pageIndex].get() + offset;
                std::uint64_t carry = static_cast<std::uint64_t>(at[0] & ~(0xFFu >> shift)) << 56;
                for (std::uint32_t w = 0; w < words; ++w) {
                    const std::uint64_t word = loadWord(source + i + 8 * w);
                    storeWord(at + 8 * w, carry | (word >> shift));
                    carry = word << (64 - shift);
                }
                std::uint8_t& last = at[8 * words];
                last = static_cast<std::uint8_t>((last & (0xFFu >> shift)) | (carry >> 56));
                i += 8 * words;
                mPosition += std::uint64_t{64} * words;
                mEnd = std::max(mEnd, mPosition);
                continue;
            }
            const std::uint64_t word = loadWord(source + i);
            writeBits(word >> 8, kWordBits);
            writeBits(word & 0xFF, 8);
            i += 8;
        }
        for (; i + 4 <= count; i += 4)
            writeBits(loadBytes(source + i, 4) >> 32, 32);
        for (; i < count; ++i)
            writeBits(source[i], 8);
        return;
    }
    // On a byte boundary whole runs are copied page by page.
    while (count > 0) {
        const std::uint64_t byteIndex = mPosition >> 3;
        const std::size_t pageIndex = static_cast<std::size_t>(byteIndex / kPageBytes);
        while (pageIndex >= mPages.size())
            addPage();
        const std::uint32_t offset = static_cast<std::uint32_t>(byteIndex % kPageBytes);
        const std::uint32_t run = std::min(count, kPageBytes - offset);
        std::memcpy(mPages[pageIndex].get() + offset, source, run);
        source += run;
        count -= run;
        mPosition += static_cast<std::uint64_t>(run) * 8;
    }
    mEnd = std::max(mEnd, mPosition);
}

Tarn::ErrorStatus KoDbMemoryBuffer::readBytesSlowly(void* bytes, std::uint32_t count)
{
    if (mStatus != Tarn::eOk)
        return mStatus;
    if (static_cast<std::uint64_t>(count) * 8 > mEnd - std::min(mEnd, mPosition))
        return mStatus = Tarn::eOutOfRange;
    auto* target = static_cast<std::uint8_t*>(bytes);
    if ((mPosition & 7) != 0 && count > 0 && count < 8) {
        storeBytes(target, count, readBits(static_cast<int>(8 * count)) << (64 - 8 * count));
        return mStatus;
    }
    if ((mPosition & 7) != 0) {
        // The words that lie in one page come out shifted, each taking the top of the byte after it; eight bytes
        // across a page end come out as a field of seven and one of one.
        const int shift = static_cast<int>(mPosition & 7);
        std::uint32_t i = 0;
        while (i + 8 <= count) {
            const std::uint64_t byteIndex = mPosition >> 3;
            const auto offset = static_cast<std::uint32_t>(byteIndex % kPageBytes);
            if (offset + 9 <= kPageBytes) {
                const std::uint32_t words = std::min((count - i) / 8, (kPageBytes - offset - 1) / 8);
                const std::uint8_t* at = mPages[static_cast<std::size_t>(byteIndex / kPageBytes)].get() + offset;
                for (std::uint32_t w = 0; w < words; ++w)
                    storeWord(target + i + 8 * w, (loadWord(at + 8 * w) << shift) | (at[8 * w + 8] >> (8 - shift)));
                i += 8 * words;
                mPosition += std::uint64_t{64} * words;
                continue;
            }
            const std::uint64_t high = readBits(kWordBits);
            storeWord(target + i, (high << 8) | readBits(8));
            i += 8;
        }
        for (; i + 4 <= count; i += 4)
            storeBytes(target + i, 4, readBits(32) << 32);
        for (; i < count; ++i)
            target[i] = static_cast<std::uint8_t>(readBits(8));
        return mStatus;
    }
    while (count > 0) {
        const std::uint64_t byteIndex = mPosition >> 3;
        const auto& page = mPages[static_cast<std::size_t>(byteIndex / kPageBytes)];
        const std::uint32_t offset = static_cast<std::uint32_t>(byteIndex % kPageBytes);
        const std::uint32_t run = std::min(count, kPageBytes - offset);
        std::memcpy(target, page.get() + offset, run);
        target += run;
        count -= run;
        mPosition += static_cast<std::uint64_t>(run) * 8;
    }
    return Tarn::eOk;
}

void KoDbMemoryBuffer::rewindSlowly()
{
    if (mStatus == Tarn::eOutOfMemory)
        return;
    if (mPages.size() > 1)
        mPages.resize(1);
    mPosition = 0;
    mEnd = 0;
    mStatus = Tarn::eOk;
    placeWindow();
}

void KoDbMemoryBuffer::truncate()
{
    mEnd = mPosition;
}
