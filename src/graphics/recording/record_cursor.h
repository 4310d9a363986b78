#pragma once

#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kodb {

/// Reads the fields of one record's payload in order, never past its end. Every read answers false, taking
/// nothing, when the field does not fit; values are copied out, so that no field need be aligned.
class RecordCursor
{
public:
    RecordCursor(std::uint8_t* begin, std::size_t size) : mHere(begin), mEnd(begin + size) {}

    std::size_t left() const { return static_cast<std::size_t>(mEnd - mHere); }
    std::uint8_t* here() const { return mHere; }

    bool skip(std::size_t bytes)
    {
        if (bytes > left())
            return false;
        mHere += bytes;
        return true;
    }
    /// Skips count elements of width bytes, then the padding to a multiple of four.
    bool skipArray(std::uint64_t count, std::uint64_t width, bool padded = false)
    {
        std::uint64_t bytes = count * width; // both at most 2^32, so no overflow
        if (padded)
            bytes = (bytes + 3) & ~std::uint64_t{3};
        if (bytes > left())
            return false;
        mHere += bytes;
        return true;
    }

    template <typename T>
    bool take(T& value)
    {
        if (sizeof(T) > left())
            return false;
        std::memcpy(&value, mHere, sizeof(T));
        mHere += sizeof(T);
        return true;
    }
    bool point(KoGePoint3d& p) { return triple(p.x, p.y, p.z); }
    bool vector(KoGeVector3d& v) { return triple(v.x, v.y, v.z); }
    bool point2d(KoGePoint2d& p) { return take(p.x) && take(p.y); }

    /// A string of units of type C up to its terminator, then the padding of its bytes to a multiple of four.
    /// False when no terminator lies inside the payload.
    template <typename C>
    bool string(std::basic_string_view<C>& text)
    {
        const std::size_t units = left() / sizeof(C);
        for (std::size_t i = 0; i < units; ++i) {
            C unit;
            std::memcpy(&unit, mHere + i * sizeof(C), sizeof(C));
            if (unit == 0) {
                text = std::basic_string_view<C>(reinterpret_cast<const C*>(mHere), i);
                return skipArray(i + 1, sizeof(C), true);
            }
        }
        return false;
    }

    /// Overwrites the bytes just before the cursor with a value read from there; for replays that keep the moved
    /// geometry in the record.
    template <typename T>
    static void store(std::uint8_t* at, const T& value)
    {
        std::memcpy(at, &value, sizeof(T));
    }

private:
    bool triple(double& a, double& b, double& c) { return take(a) && take(b) && take(c); }

    std::uint8_t* mHere;
    std::uint8_t* mEnd;
};

/// Bytes padded to a multiple of four.
inline constexpr std::uint64_t paddedSize(std::uint64_t bytes)
{
    return (bytes + 3) & ~std::uint64_t{3};
}

} // namespace kodb
