/*
 * Copies bit streams between memory buffers and filers, whole bytes first and then the 1 to 7 bits
 * left over. copyBufferInto and copyBitsFrom carry bits alone, so the receiver must know the
 * length; writeBufferTo puts a 32-bit count of bits in front, which readBufferFrom uses to find
 * the end.
 */
#include "database/filers/binary/memory_filer.h"

// Pieces of at most 512 bytes keep the copies on the stack.

namespace {

constexpr std::uint32_t kPiece = 512;

} // namespace

namespace kodb {

Tarn::ErrorStatus copyBufferInto(KoDbMemoryBuffer& buffer, KoDbMemoryZsfFiler& target)
{
    const std::uint64_t end = buffer.bitEnd();
    // The copy starts from the first bit wherever the buffer stood, and leaves it moved.
    if (buffer.seekBits(0) != Tarn::eOk)
        return buffer.status();
    std::uint8_t piece[kPiece];
    std::uint64_t bytes = end / 8;
    while (bytes > 0) {
        // A buffer of 1,300 bytes goes as pieces of 512, 512 and 276.
        const auto take = static_cast<std::uint32_t>(bytes < kPiece ? bytes : kPiece);
        if (const Tarn::ErrorStatus status = buffer.readBytes(piece, take); status != Tarn::eOk)
            return status;
        if (const Tarn::ErrorStatus status = target.writeBytes(piece, take); status != Tarn::eOk)
            return status;
        bytes -= take;
    }
    if (const int rest = static_cast<int>(end % 8); rest != 0)
        target.data().writeBits(buffer.readBits(rest), rest);
    return target.filerStatus();
}

Tarn::ErrorStatus copyBitsFrom(KoDbMemoryZsfFiler& source, std::uint64_t bits, KoDbMemoryBuffer& target)
{
    std::uint8_t piece[kPiece];
    std::uint64_t bytes = bits / 8;
    while (bytes > 0) {
        const auto take = static_cast<std::uint32_t>(bytes < kPiece ? bytes : kPiece);
        if (const Tarn::ErrorStatus status = source.readBytes(piece, take); status != Tarn::eOk)
            return status;
        target.writeBytes(piece, take);
        bytes -= take;
    }
    if (const int rest = static_cast<int>(bits % 8); rest != 0) {
        const std::uint64_t value = source.data().readBits(rest);
        // Checked before the write, so that bits from a failed read do not reach the target.
        if (source.filerStatus() != Tarn::eOk)
            return source.filerStatus();
        target.writeBits(value, rest);
    }
    return target.status();
}

Tarn::ErrorStatus writeBufferTo(KoDbMemoryBuffer& buffer, KoDbZsfFiler& target)
{
    const std::uint64_t end = buffer.bitEnd();
    // The count is filed in 32 bits, so a longer buffer is refused before anything is written.
    if (end > 0xFFFFFFFFu)
        return Tarn::eOutOfRange;
    if (const Tarn::ErrorStatus status = target.writeUInt32(static_cast<std::uint32_t>(end)); status != Tarn::eOk)
        return status;
    if (buffer.seekBits(0) != Tarn::eOk)
        return buffer.status();
    std::uint8_t piece[kPiece];
    // Rounded up, so a partial byte is filed as a full one: 20 bits make 3 bytes, read below as 8,
    // 8 and 4 bits.
    std::uint64_t bytes = (end + 7) / 8;
    std::uint64_t left = end;
    while (bytes > 0) {
        const auto take = static_cast<std::uint32_t>(bytes < kPiece ? bytes : kPiece);
        for (std::uint32_t i = 0; i < take; ++i) {
            // Bits are moved to the top of their byte: the three bits 101 become 10111111, or
            // 0xBF.
            const int count = left >= 8 ? 8 : static_cast<int>(left);
            // The unused low bits of a last partial byte are set.
            piece[i] = static_cast<std::uint8_t>((buffer.readBits(count) << (8 - count)) | ((1u << (8 - count)) - 1));
            left -= static_cast<std::uint64_t>(count);
        }
        if (const Tarn::ErrorStatus status = target.writeBytes(piece, take); status != Tarn::eOk)
            return status;
        bytes -= take;
    }
    return buffer.status();
}

Tarn::ErrorStatus readBufferFrom(KoDbZsfFiler& source, KoDbMemoryBuffer& buffer)
{
    std::uint32_t bits = 0;
    if (const Tarn::ErrorStatus status = source.readUInt32(&bits); status != Tarn::eOk)
        return status;
    std::uint8_t piece[kPiece];
    // Only the whole bytes are counted here; the partial one is read separately below, as its
    // padding must not enter the buffer.
    std::uint32_t bytes = bits / 8;
    while (bytes > 0) {
        const std::uint32_t take = bytes < kPiece ? bytes : kPiece;
        if (const Tarn::ErrorStatus status = source.readBytes(piece, take); status != Tarn::eOk)
            return status;
        buffer.writeBytes(piece, take);
        bytes -= take;
    }
    if (const int rest = static_cast<int>(bits % 8); rest != 0) {
        std::int8_t last = 0;
        if (const Tarn::ErrorStatus status = source.readInt8(&last); status != Tarn::eOk)
            return status;
        // The cast to unsigned keeps the sign bit from spreading in the shift: with 3 bits left,
        // 0xBF shifted right by 5 gives 101 again.
        buffer.writeBits(static_cast<std::uint8_t>(last) >> (8 - rest), rest);
    }
    return buffer.status();
}

} // namespace kodb
