#include "runtime/modules/resource_directory.h"

#include <kodb/runtime/modules/pe_file.h>
#include <kodb/runtime/modules/string_resources.h>

#include "foundation/basics/little_endian.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint32_t kDone = 0;
constexpr std::uint32_t kAccessDenied = 5;
constexpr std::uint32_t kInvalidHandle = 6;
constexpr std::uint32_t kBufferOverflow = 111;
constexpr std::uint32_t kNotFound = 1168;
constexpr std::int32_t kResourceDirectory = 2;
constexpr std::uint32_t kStringTables = 6;
constexpr std::uint32_t kNamedEntry = 0x80000000u;
constexpr std::uint32_t kDirectoryBit = 0x80000000u;
constexpr std::uint32_t kStringsPerTable = 16;

std::uint16_t unitAt(const std::uint8_t* at)
{
    return kodb::loadLe16(at);
}

std::uint32_t wordAt(const std::uint8_t* at)
{
    return kodb::loadLe32(at);
}

} // namespace

DirectStringResource::DirectStringResource() = default;
DirectStringResource::~DirectStringResource() = default;

void DirectStringResource::reset()
{
    mFile.reset();
    mWrapped.reset();
    mImage = nullptr;
    mWritable = nullptr;
    mTables = nullptr;
    mTableCount = 0;
}

std::uint32_t DirectStringResource::Load(const char16_t* path)
{
    reset();
    mFile = std::make_unique<PeFileWrapper>(path, 0);
    mImage = mFile->file();
    if (!mImage || mImage->status() != PeFile::kImage)
        return kInvalidHandle;
    return locateTables();
}

std::uint32_t DirectStringResource::Load(std::span<std::uint8_t> image, bool loaded)
{
    reset();
    mWrapped = std::make_unique<PeFile>(image.data(), image.size(), loaded);
    mImage = mWrapped.get();
    mWritable = image.data();
    if (mImage->status() != PeFile::kImage)
        return kInvalidHandle;
    return locateTables();
}

// The root of the resource directory holds one entry per resource type; that of the string tables leads to a
// directory with one entry per table, numbered from 1.
std::uint32_t DirectStringResource::locateTables()
{
    std::uint32_t size = 0;
    const std::uint8_t* root = mImage->getImageDirEntry(kResourceDirectory, size);
    if (!root || size < 16)
        return kInvalidHandle;
    const auto entriesOf = [&](std::uint32_t offset, const std::uint8_t*& entries, std::uint32_t& count) {
        if (offset > size || size - offset < 16)
            return false;
        count = std::uint32_t{unitAt(root + offset + 12)} + unitAt(root + offset + 14);
        count = std::min(count, (size - offset - 16) / 8);
        entries = root + offset + 16;
        return true;
    };
    const std::uint8_t* types = nullptr;
    std::uint32_t typeCount = 0;
    if (!entriesOf(0, types, typeCount))
        return kInvalidHandle;
    for (std::uint32_t i = 0; i < typeCount; ++i) {
        const std::uint8_t* entry = types + i * 8;
        const std::uint32_t name = wordAt(entry);
        const std::uint32_t target = wordAt(entry + 4);
        if ((name & kNamedEntry) || name != kStringTables || !(target & kDirectoryBit))
            continue;
        if (entriesOf(target & ~kDirectoryBit, mTables, mTableCount) && mTableCount > 0)
            return kDone;
        break;
    }
    return kNotFound;
}

bool DirectStringResource::slotOf(std::uint32_t id, Slot& slot) const
{
    if (!mImage || !mTables)
        return false;
    const std::uint32_t table = id / kStringsPerTable + 1;
    for (std::uint32_t i = 0; i < mTableCount; ++i) {
        const std::uint8_t* entry = mTables + i * 8;
        if (wordAt(entry) != table)
            continue;
        std::uint32_t size = 0;
        const std::uint32_t address = kodb::firstLanguageData(*mImage, entry, &size);
        const std::uint8_t* data = address ? mImage->virtToOffs(address) : nullptr;
        if (!data)
            return false;
        // A table may claim more than the image holds behind it.
        const std::size_t held = mImage->size() - static_cast<std::size_t>(data - mImage->base());
        const std::uint8_t* end = data + std::min<std::size_t>(size, held);
        const std::uint8_t* at = data;
        for (std::uint32_t place = 0;; ++place) {
            if (end - at < 2)
                return false;
            const std::uint16_t length = unitAt(at);
            if (static_cast<std::size_t>(end - at - 2) < std::size_t{length} * 2)
                return false;
            if (place == id % kStringsPerTable) {
                slot = {at + 2, length};
                return length > 0;
            }
            at += 2 + std::size_t{length} * 2;
        }
    }
    return false;
}

std::int32_t DirectStringResource::LoadStringW(std::uint32_t id, char16_t* buffer, std::int32_t max) const
{
    Slot slot;
    if (!buffer || max <= 0 || !slotOf(id, slot))
        return 0;
    const std::int32_t count = std::min<std::int32_t>(max, slot.length);
    std::memcpy(buffer, slot.units, std::size_t(count) * 2);
    return count;
}

std::int32_t DirectStringResource::LoadStringW(const char16_t* path, std::uint32_t id, char16_t* buffer,
                                               std::int32_t max)
{
    DirectStringResource resource;
    if (resource.Load(path) != kDone)
        return 0;
    return resource.LoadStringW(id, buffer, max);
}

std::uint32_t DirectStringResource::GetStringLen(std::uint32_t id, std::int32_t& length) const
{
    Slot slot;
    if (!slotOf(id, slot))
        return kNotFound;
    length = slot.length;
    return kDone;
}

std::uint32_t DirectStringResource::UpdateString(std::uint32_t id, const char16_t* text, std::int32_t length)
{
    if (!mImage || (!mWritable && !mFile))
        return kAccessDenied;
    Slot slot;
    if (!slotOf(id, slot))
        return kNotFound;
    if (length < 0 || length > slot.length || (length > 0 && !text))
        return kBufferOverflow;
    // The slot lies in the image that this object reads: the caller's memory, or the copy of the file.
    auto* units = const_cast<std::uint8_t*>(slot.units);
    std::memcpy(units, text, std::size_t(length) * 2);
    std::memset(units + std::size_t(length) * 2, 0, (std::size_t(slot.length) - std::size_t(length)) * 2);
    return kDone;
}
