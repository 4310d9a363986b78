#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace kodb {

/// One of an undo controller's two files. Its records hold addresses of objects in this process, so it never
/// outlives the process and is kept in memory: a growable byte store with one position. A write at a position
/// before the end cuts off what lay beyond, as the playback expects of records it has played back.
class UndoFile
{
public:
    std::int64_t tell() const { return static_cast<std::int64_t>(mPosition); }
    std::int64_t size() const { return static_cast<std::int64_t>(mBytes.size()); }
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
        if (mPosition < mBytes.size())
            mBytes.resize(mPosition);
        const auto* source = static_cast<const std::uint8_t*>(bytes);
        mBytes.insert(mBytes.end(), source, source + count);
        mPosition = mBytes.size();
    }
    template <class T>
    void writeValue(T value)
    {
        write(&value, sizeof value);
    }

    /// Reads count bytes; false, copying nothing, when fewer are left.
    bool read(void* bytes, std::size_t count)
    {
        if (count > mBytes.size() - mPosition)
            return false;
        if (count)
            std::memcpy(bytes, mBytes.data() + mPosition, count);
        mPosition += count;
        return true;
    }
    template <class T>
    bool readValue(T& value)
    {
        return read(&value, sizeof value);
    }

    /// The bytes from the position on, for a reader that takes a block at once.
    const std::uint8_t* at() const { return mBytes.data() + mPosition; }
    bool skip(std::size_t count)
    {
        if (count > mBytes.size() - mPosition)
            return false;
        mPosition += count;
        return true;
    }

    /// Empties the file; its storage is kept for the next records.
    void clear()
    {
        mBytes.clear();
        mPosition = 0;
    }

private:
    std::vector<std::uint8_t> mBytes;
    std::size_t mPosition = 0;
};

} // namespace kodb
