#pragma once

#include <kodb/platform/memory/virtual_memory.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

class KoDbZsfUndoFiler;

namespace kodb {

/// Reports that an undo file could not grow; fatal. Defined with the controller.
void undoFileWriteFailed();

/// One of an undo controller's two files. Its records hold addresses of objects in this process, so it never
/// outlives the process and is kept in memory: a growable byte store with one position. A write at a position
/// before the end cuts off what lay beyond, as the playback expects of records it has played back.
///
/// A playback reads a record's items where they lie (lendTo): before the file's bytes change, or the file goes, the
/// filer that reads them takes its own copy, so that a reactor that writes this file during the playback (an undo
/// started inside a redo) changes nothing under it.
class UndoFile
{
public:
    UndoFile() = default;
    UndoFile(const UndoFile&) = delete;
    UndoFile& operator=(const UndoFile&) = delete;
    ~UndoFile()
    {
        if (mBorrower)
            endLoan();
    }

    std::int64_t tell() const { return static_cast<std::int64_t>(mPosition); }
    std::int64_t size() const { return static_cast<std::int64_t>(mSize); }
    /// Moves to a position inside the file; false (and no move) outside it.
    bool seek(std::int64_t position)
    {
        if (position < 0 || position > size())
            return false;
        mPosition = static_cast<std::size_t>(position);
        return true;
    }

    void write(const void* bytes, std::size_t count)
    {
        if (mBorrower)
            endLoan();
        if (mPosition < mSize)
            mSize = mPosition;
        if (count > mCapacity - mSize)
            grow(mSize + count);
        if (count)
            std::memcpy(mBytes.get() + mSize, bytes, count);
        mSize += count;
        mPosition = mSize;
    }
    template <class T>
    void writeValue(T value)
    {
        write(&value, sizeof value);
    }
    /// Takes count bytes at the position as write does, and answers where the caller puts them: a record built of
    /// several pieces goes in with one check of the room.
    std::uint8_t* append(std::size_t count)
    {
        if (mBorrower)
            endLoan();
        if (mPosition < mSize)
            mSize = mPosition;
        if (count > mCapacity - mSize)
            grow(mSize + count);
        std::uint8_t* const room = mBytes.get() + mSize;
        mSize += count;
        mPosition = mSize;
        return room;
    }

    /// Puts count bytes over those at a position inside the file, and keeps its size and position: a record is
    /// changed in place. False, changing nothing, when the bytes would not lie inside the file.
    bool overwrite(std::int64_t position, const void* bytes, std::size_t count)
    {
        if (position < 0 || static_cast<std::size_t>(position) > mSize ||
            count > mSize - static_cast<std::size_t>(position))
            return false;
        if (count)
            std::memcpy(mBytes.get() + position, bytes, count);
        return true;
    }
    /// Reads count bytes; false, copying nothing, when fewer are left.
    bool read(void* bytes, std::size_t count)
    {
        if (count > mSize - mPosition)
            return false;
        if (count)
            std::memcpy(bytes, mBytes.get() + mPosition, count);
        mPosition += count;
        return true;
    }
    template <class T>
    bool readValue(T& value)
    {
        return read(&value, sizeof value);
    }

    /// The bytes from the position on, for a reader that takes a block at once.
    const std::uint8_t* at() const { return mBytes.get() + mPosition; }
    bool skip(std::size_t count)
    {
        if (count > mSize - mPosition)
            return false;
        mPosition += count;
        return true;
    }

    /// Empties the file; its storage is kept for the next records.
    void clear()
    {
        if (mBorrower)
            endLoan();
        mSize = 0;
        mPosition = 0;
    }

    /// The filer reads bytes of this file where they lie until it lets them go or the file changes; a filer that
    /// read here before takes its own copy first.
    void lendTo(KoDbZsfUndoFiler& filer)
    {
        if (mBorrower && mBorrower != &filer)
            endLoan();
        mBorrower = &filer;
    }
    /// The filer no longer reads here (it let the bytes go, copied them, or goes).
    void forgetBorrower(const KoDbZsfUndoFiler& filer)
    {
        if (mBorrower == &filer)
            mBorrower = nullptr;
    }

private:
    // Room for at least `needed` bytes, doubling, with the bytes so far kept; new room is not cleared. A small file
    // lives on the C heap; a large one in a block of its own, whose room is mapped in one step as it grows rather
    // than page by page as it fills, and which grows by moving its pages rather than copying them.
    void grow(std::size_t needed)
    {
        std::size_t capacity = std::max({needed, 2 * mCapacity, std::size_t{4096}});
        void* bytes = nullptr;
        if (capacity < kLargeFile)
            bytes = std::realloc(mBytes.get(), capacity);
        else if (mBytes.get_deleter().largeBytes)
            bytes = platform::growLargeBlock(mBytes.get(), mCapacity, capacity);
        else if ((bytes = platform::mapLargeBlock(capacity)) && mSize)
            std::memcpy(bytes, mBytes.get(), mSize);
        if (!bytes) {
            undoFileWriteFailed();
            throw std::bad_alloc(); // a host whose fatal error returns gets no record half written
        }
        if (capacity >= kLargeFile && !mBytes.get_deleter().largeBytes)
            mBytes.reset(); // the small store, copied into the large one
        (void)mBytes.release();
        mBytes.reset(static_cast<std::uint8_t*>(bytes));
        mBytes.get_deleter().largeBytes = capacity >= kLargeFile ? capacity : 0;
        mCapacity = capacity;
    }

    /// The filer that reads here takes its own copy; defined with the undo filer.
    void endLoan();

    static constexpr std::size_t kLargeFile = std::size_t{4} << 20;

    struct Free
    {
        std::size_t largeBytes; // the size of a large file's block; 0 (as value-initialised) for the C heap
        void operator()(std::uint8_t* bytes) const
        {
            if (largeBytes)
                platform::unmapLargeBlock(bytes, largeBytes);
            else
                std::free(bytes);
        }
    };

    std::unique_ptr<std::uint8_t[], Free> mBytes;
    std::size_t mSize = 0;
    std::size_t mCapacity = 0;
    std::size_t mPosition = 0;
    KoDbZsfUndoFiler* mBorrower = nullptr;
};

} // namespace kodb
