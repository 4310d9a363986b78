#pragma once

#include <kodb/platform/export.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

class PeFile;
class PeFileWrapper;

/// The string tables of a module image of the portable executable format, read and overwritten without the
/// system's loader: a string's id n lies in table n / 16 + 1 at place n % 16. Statuses are the system error
/// numbers: 0 done, 5 no image to write into, 6 no image or no resource directory, 111 a text longer than the
/// string it replaces, 1168 no such string (or no string tables at all).
class KODB_API DirectStringResource
{
public:
    DirectStringResource();
    ~DirectStringResource();
    DirectStringResource(const DirectStringResource&) = delete;
    DirectStringResource& operator=(const DirectStringResource&) = delete;

    /// Reads a module file as its image. What UpdateString writes changes that copy only.
    std::uint32_t Load(const char16_t* path);
    /// Works on an image in the caller's memory, which it keeps alive as long as this object and into which
    /// UpdateString writes. loaded tells an image laid out as the system loads it from the bytes of a file.
    std::uint32_t Load(std::span<std::uint8_t> image, bool loaded);

    /// Copies at most max units of the string (without a terminating zero); the count, 0 when there is none.
    std::int32_t LoadStringW(std::uint32_t id, char16_t* buffer, std::int32_t max) const;
    /// The same from a module file read for this call alone.
    static std::int32_t LoadStringW(const char16_t* path, std::uint32_t id, char16_t* buffer, std::int32_t max);
    std::uint32_t GetStringLen(std::uint32_t id, std::int32_t& length) const;
    /// Overwrites the string in place with length units of text; the rest of its room is filled with zeros, so
    /// that the strings after it stay where they are. A longer text changes nothing.
    std::uint32_t UpdateString(std::uint32_t id, const char16_t* text, std::int32_t length);

private:
    struct Slot
    {
        const std::uint8_t* units = nullptr; // the first unit of the string's text
        std::uint16_t length = 0;
    };
    void reset();
    std::uint32_t locateTables();
    bool slotOf(std::uint32_t id, Slot& slot) const;

    std::unique_ptr<PeFileWrapper> mFile;
    std::unique_ptr<PeFile> mWrapped;
    const PeFile* mImage = nullptr;
    std::uint8_t* mWritable = nullptr; // the caller's image, when it gave one
    const std::uint8_t* mTables = nullptr;
    std::uint32_t mTableCount = 0;
};
