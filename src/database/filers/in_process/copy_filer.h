#pragma once

#include <kodb/database/filers/zsf_filer.h>

#include "foundation/basics/little_endian.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <typeinfo>
#include <vector>

class KoDbHandle;

namespace kodb {
class UndoFilerReads;
class UndoFilerWrites;
} // namespace kodb

/// Copies objects within the process: the values go raw into a growable byte buffer, ids as addresses, strings
/// with a length form that holds any string, and chunks as copies of their bytes made at the write (so that a
/// caller may free its bytes at once). The copy, undo and shallow-clone filers use it; the undo filer adds its own
/// string and chunk forms.
///
/// 32-bit integers are compact: below 255 one byte, else the byte 255 and four bytes; an address is two of them,
/// low half first. Reads past the written data fail with eFilerError and copy nothing.
class KoDbZsfCopyFiler : public KoDbZsfFiler
{
    KORX_DECLARE_MEMBERS(KoDbZsfCopyFiler);
    friend class kodb::UndoFilerReads;
    friend class kodb::UndoFilerWrites;

public:
    /// The first byte of the long form of a compact integer.
    static constexpr std::uint8_t kCompactEscape = 255;
    /// The tags of a real: zero and one take the tag alone, every other value follows its tag.
    static constexpr std::uint8_t kDoubleZero = 0;
    static constexpr std::uint8_t kDoubleOne = 1;
    static constexpr std::uint8_t kDoubleOther = 2;

    KoDbZsfCopyFiler();
    ~KoDbZsfCopyFiler() override;

#include "database/filers/zsf_filer_operations.inc"
    Tarn::ErrorStatus readAddress(void** address) override;
    Tarn::ErrorStatus writeAddress(const void* address) override;

    /// Empties the buffer and rewinds; the status returns to eOk unless it is eOutOfMemory.
    void reset();
    /// Moves to a position inside what was written and takes the status back to eOk, even from eOutOfMemory: for a
    /// read made once more after its reader found no memory, or a filer taken up for new bytes. False, changing
    /// nothing, past the end.
    bool startOverAt(std::size_t position)
    {
        if (position > mBytes.size())
            return false;
        mStatus = Tarn::eOk;
        mPosition = position;
        return true;
    }
    /// Moves to the start for reading what was written.
    void rewind()
    {
        mPosition = 0;
    }
    std::uint32_t size() const
    {
        return static_cast<std::uint32_t>(mBytes.size());
    }
    const std::uint8_t* data() const
    {
        return mBytes.data();
    }
    /// The bytes the buffer can hold before it grows again.
    std::size_t capacity() const
    {
        return mBytes.size() + mBytes.room();
    }

protected:
    // The fields of an object are a few bytes each: an append with room, or a read of what is there, is done in
    // line, and the rest goes to the out-of-line forms.
    Tarn::ErrorStatus writeRaw(const void* bytes, std::size_t count)
    {
        if (mStatus == Tarn::eOk && mPosition == mBytes.size() && count <= mBytes.room()) {
            mBytes.append(static_cast<const std::uint8_t*>(bytes), count);
            mPosition += count;
            return Tarn::eOk;
        }
        return writeRawSlow(bytes, count);
    }
    Tarn::ErrorStatus readRaw(void* bytes, std::size_t count)
    {
        if (mStatus == Tarn::eOk && count <= mBytes.size() - mPosition) {
            if (count)
                std::memcpy(bytes, mBytes.data() + mPosition, count);
            mPosition += count;
            return Tarn::eOk;
        }
        return readRawSlow(bytes, count);
    }
    /// Appends a short field of at most N bytes that `encode` puts at the address it is given, answering their
    /// count. Where the filer appends with room, the field is put straight into the room after the bytes: built
    /// apart and copied over, the copy would at once read back the narrow stores just made, which a processor
    /// cannot always hand on to a wider read.
    template <std::size_t N, class Encode>
    Tarn::ErrorStatus writeEncoded(Encode encode)
    {
        if (mStatus == Tarn::eOk && mPosition == mBytes.size() && N <= mBytes.room()) {
            const std::size_t count = encode(mBytes.end());
            mBytes.took(count);
            mPosition += count;
            return Tarn::eOk;
        }
        std::uint8_t bytes[N];
        const std::size_t count = encode(bytes);
        return writeRawSlow(bytes, count);
    }
    /// The compact form of a 32-bit integer into `out` (room for five bytes); gives its length.
    static std::size_t putCompact(std::uint8_t* out, std::uint32_t value)
    {
        if (value < kCompactEscape) {
            out[0] = static_cast<std::uint8_t>(value);
            return 1;
        }
        out[0] = kCompactEscape;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out + 1, &value, sizeof(value));
        } else {
            out[1] = static_cast<std::uint8_t>(value);
            out[2] = static_cast<std::uint8_t>(value >> 8);
            out[3] = static_cast<std::uint8_t>(value >> 16);
            out[4] = static_cast<std::uint8_t>(value >> 24);
        }
        return 5;
    }
    /// The form of writeAddress into `out` (room for ten bytes): both halves compact, the low one first.
    static std::size_t putAddress(std::uint8_t* out, const void* address)
    {
        const auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address));
        const std::size_t low = putCompact(out, static_cast<std::uint32_t>(value));
        return low + putCompact(out + low, static_cast<std::uint32_t>(value >> 32));
    }
    /// Moves to the end of what was written, as a seek there does; a failed filer stays where it is.
    void toEnd()
    {
        if (mStatus == Tarn::eOk)
            mPosition = mBytes.size();
    }
    /// The form of a real into `out` (room for nine bytes): zero and one by their tag alone, told apart by their
    /// bits (either zero with the sign shifted out, or exactly one), any other value after its tag; gives its
    /// length.
    static std::size_t putDouble(std::uint8_t* out, double value)
    {
        constexpr std::uint64_t kOneBits = 0x3FF0000000000000u;
        const auto bits = std::bit_cast<std::uint64_t>(value);
        if ((bits << 1) == 0 || bits == kOneBits) {
            out[0] = bits == kOneBits ? kDoubleOne : kDoubleZero;
            return 1;
        }
        out[0] = kDoubleOther;
        std::memcpy(out + 1, &value, sizeof(value));
        return 1 + sizeof(value);
    }
    /// Appends reals in the form of writeDouble (two or three, as a point, a vector or a scale has) in one append,
    /// without a call for each.
    template <std::size_t N>
    Tarn::ErrorStatus writeReals(const double (&values)[N])
    {
        static_assert(N >= 2 && N <= 3);
        return writeEncoded<9 * N>([&](std::uint8_t* out) {
            std::size_t length = putDouble(out, values[0]);
            length += putDouble(out + length, values[1]);
            if constexpr (N == 3)
                length += putDouble(out + length, values[2]);
            return length;
        });
    }
    /// Takes bytes that another store keeps as what was written, without copying them, and rewinds; the status
    /// returns to eOk. The store must keep them as they are until the filer lets them go (any write, a reset) or
    /// copies them (keepOwnCopy).
    void borrowBytes(const std::uint8_t* bytes, std::size_t count)
    {
        mBytes.borrow(bytes, count);
        mPosition = 0;
        mStatus = Tarn::eOk;
    }
    /// Copies borrowed bytes into the filer's own buffer, before their store changes them; where the heap has no
    /// room for them the filer lets them go, is left empty and fails with eOutOfMemory.
    void keepOwnCopy()
    {
        if (mBytes.own())
            return;
        mBytes.clear();
        mPosition = 0;
        mStatus = Tarn::eOutOfMemory;
    }
    /// Whether a point, vector or scale goes in one append: only for this very class, whose writeDouble no
    /// subclass has changed.
    bool ownReals() const
    {
        return typeid(*this) == typeid(KoDbZsfCopyFiler);
    }
    Tarn::ErrorStatus writeRawSlow(const void* bytes, std::size_t count);
    Tarn::ErrorStatus readRawSlow(void* bytes, std::size_t count);
    Tarn::ErrorStatus writeCompact(std::uint32_t value);
    Tarn::ErrorStatus readCompact(std::uint32_t& value);

    // The values as they lie in the written bytes, for the readers of every field: each answers false, moving
    // nothing, when the value does not lie whole before the end or the status is no longer eOk, and the caller
    // takes the general path, which sets the status.

    /// Decodes one compact integer at `at`, moving `at` past it.
    bool takeCompact(std::size_t& at, std::uint32_t& value) const
    {
        if (at >= mBytes.size())
            return false;
        const std::uint8_t* bytes = mBytes.data() + at;
        if (bytes[0] < kCompactEscape) {
            value = bytes[0];
            at += 1;
            return true;
        }
        if (mBytes.size() - at < 5)
            return false;
        value = kodb::loadLe32(&bytes[1]);
        at += 5;
        return true;
    }
    bool takeAddress(void*& address)
    {
        std::size_t at = mPosition;
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        if (mStatus != Tarn::eOk || !takeCompact(at, low) || !takeCompact(at, high))
            return false;
        mPosition = at;
        address = reinterpret_cast<void*>(static_cast<std::uintptr_t>((static_cast<std::uint64_t>(high) << 32) | low));
        return true;
    }
    bool takeDouble(double& value)
    {
        if (mStatus != Tarn::eOk || mPosition >= mBytes.size())
            return false;
        const std::uint8_t* bytes = mBytes.data() + mPosition;
        if (bytes[0] == kDoubleOther) {
            if (mBytes.size() - mPosition < 1 + sizeof(value))
                return false;
            std::memcpy(&value, bytes + 1, sizeof(value));
            mPosition += 1 + sizeof(value);
            return true;
        }
        if (bytes[0] != kDoubleZero && bytes[0] != kDoubleOne)
            return false;
        value = bytes[0] == kDoubleZero ? 0.0 : 1.0;
        mPosition += 1;
        return true;
    }
    /// Moves to a position inside what was written.
    bool takePosition(std::size_t position)
    {
        if (mStatus != Tarn::eOk || position > mBytes.size())
            return false;
        mPosition = position;
        return true;
    }

private:
    template <class Id>
    Tarn::ErrorStatus readId(Id* id);
    Tarn::ErrorStatus readDoubles(std::initializer_list<double*> values);
    Tarn::ErrorStatus readCoordinates(std::initializer_list<double*> values);

    /// The written bytes: the first 128 in the filer itself, which most objects' copies fit, more in one block of
    /// the process heap. Appends are the filer's every step, so they go straight in; growing clears the new room,
    /// which is what a seek past the end reads. Each operation that needs room answers false, changing nothing,
    /// when the heap has none.
    class Bytes
    {
    public:
        static constexpr std::size_t kInlineCapacity = 128;

        Bytes() = default;
        Bytes(const Bytes&) = delete;
        Bytes& operator=(const Bytes&) = delete;
        ~Bytes()
        {
            if (mOwn != mInline)
                freeHeapBuffer(mOwn);
        }

        std::size_t size() const { return mSize; }
        std::size_t room() const { return mCapacity - mSize; }
        std::uint8_t* data() const { return mData; }
        void clear()
        {
            mData = mOwn;
            mCapacity = mOwnCapacity;
            mSize = 0;
        }
        /// Takes bytes that another store keeps as the bytes in use, read where they lie: with no room after them,
        /// every write goes the way that first copies them into the buffer (own), as do resize and the growth of
        /// the buffer; clear lets them go. The buffer itself is kept for that.
        void borrow(const std::uint8_t* bytes, std::size_t count)
        {
            mData = const_cast<std::uint8_t*>(bytes);
            mSize = count;
            mCapacity = count;
        }
        bool isBorrowed() const { return mData != mOwn; }
        /// Copies borrowed bytes into the buffer, which grows for them; false, still borrowing, when the heap has
        /// no room. True at once for bytes of the buffer's own.
        bool own() { return !isBorrowed() || ownBorrowed(); }
        bool reserve(std::size_t count) { return count <= mCapacity || growHeapBuffer(count - mSize); }
        bool append(const std::uint8_t* bytes, std::size_t count)
        {
            if (count > mCapacity - mSize && !growHeapBuffer(count))
                return false;
            if (count)
                std::memcpy(mData + mSize, bytes, count);
            mSize += count;
            return true;
        }
        /// The end of the bytes in use, where a short field is put into the room.
        std::uint8_t* end() const { return mData + mSize; }
        /// Takes `count` bytes of the room, which were put there, into use.
        void took(std::size_t count) { mSize += count; }
        bool resize(std::size_t count)
        {
            if (!own())
                return false;
            if (count > mSize) {
                if (!reserve(count))
                    return false;
                std::memset(mData + mSize, 0, count - mSize);
            }
            mSize = count;
            return true;
        }
        /// Makes room for extra more bytes than are in use: while that is below 32 KiB the capacity doubles (at
        /// least once) until it suffices, above it grows to the next multiple of 64 KiB.
        bool growHeapBuffer(std::size_t extra);

    private:
        static void freeHeapBuffer(std::uint8_t* bytes);
        bool ownBorrowed();

        std::uint8_t* mData = mInline; ///< the bytes in use: the buffer's own, or borrowed
        std::size_t mSize = 0;
        std::size_t mCapacity = kInlineCapacity;
        std::uint8_t* mOwn = mInline; ///< the buffer, and what it can hold
        std::size_t mOwnCapacity = kInlineCapacity;
        alignas(std::uint64_t) std::uint8_t mInline[kInlineCapacity] = {};
    };

    Bytes mBytes;
    std::size_t mPosition = 0;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
};

namespace kodb {

/// The copy filer of one copy of an object's fields: the calling thread's kept filer when it is free, as a new
/// filer would start (empty, its controller fresh), else a filer of its own, as for a copy made from inside the
/// fields of another. At the end the kept filer is given back emptied; one that ran out of memory or grew past
/// kKeptCapacity is let go.
class CopyFilerLease
{
public:
    static constexpr std::size_t kKeptCapacity = 4096;

    CopyFilerLease();
    ~CopyFilerLease();
    CopyFilerLease(const CopyFilerLease&) = delete;
    CopyFilerLease& operator=(const CopyFilerLease&) = delete;

    KoDbZsfCopyFiler* get() const { return mFiler.get(); }
    KoDbZsfCopyFiler* operator->() const { return mFiler.get(); }

private:
    std::unique_ptr<KoDbZsfCopyFiler>* mKept; ///< the calling thread's kept filer
    std::unique_ptr<KoDbZsfCopyFiler> mFiler;
};

} // namespace kodb

/// A copy filer for shallow clones; it answers the copy filer's class.
class KoDbZsfShallowCloneFiler : public KoDbZsfCopyFiler
{
public:
    KoRxClass* isA() const override;
};
