#include <kodb/platform/files/file.h>
#include <kodb/platform/text/characters.h>
#include <kodb/runtime/modules/pe_file.h>

#include "runtime/modules/resource_directory.h"

#include <cstring>

namespace {

constexpr std::uint16_t kMachineX64 = 0x8664;
constexpr std::uint16_t kObjectMachines[] = {0x014C, 0x0166, 0x0184, 0x01F0};
constexpr std::uint16_t kExecutableMagic = 0x5A4D; // "MZ"
constexpr std::uint32_t kSignature = 0x00004550;   // "PE\0\0"
constexpr std::uint16_t kDebugStripped = 0x200;
constexpr std::uint32_t kDebugFrameData = 3;
constexpr std::int32_t kExportDirectory = 0;
constexpr std::int32_t kImportDirectory = 1;
constexpr std::int32_t kResourceDirectory = 2;
constexpr std::int32_t kDebugDirectory = 6;
constexpr std::int32_t kDelayImportDirectory = 13;
constexpr std::size_t kDebugEntrySize = 28;
constexpr std::size_t kSymbolSize = 18;
constexpr std::size_t kMaxImports = 1 << 16;

bool equalIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (kodb::text::toLower(static_cast<unsigned char>(*a)) != kodb::text::toLower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

} // namespace

PeFile::PeFile(const void* base, std::size_t size, bool loaded)
    : mBase(static_cast<const std::uint8_t*>(base)), mSize(base ? size : 0), mLoaded(loaded)
{
    readHeaders();
}

bool PeFile::holds(const std::uint8_t* at, std::size_t count) const
{
    return at && at >= mBase && static_cast<std::size_t>(at - mBase) <= mSize &&
           count <= mSize - static_cast<std::size_t>(at - mBase);
}

template <class T>
bool PeFile::read(const std::uint8_t* at, T& value) const
{
    if (!holds(at, sizeof(T)))
        return false;
    std::memcpy(&value, at, sizeof(T));
    return true;
}

// A terminated text that lies wholly inside the image.
const char* PeFile::textAt(std::uint64_t address, bool absolute) const
{
    const std::uint8_t* at = virtToOffs(address, absolute);
    if (!at || !holds(at, 1))
        return nullptr;
    const std::size_t room = mSize - static_cast<std::size_t>(at - mBase);
    return std::memchr(at, 0, room) ? reinterpret_cast<const char*>(at) : nullptr;
}

void PeFile::readHeaders()
{
    mStatus = kImage;
    std::uint16_t first = 0;
    if (!read(mBase, first)) {
        mStatus = kNotRecognised;
        return;
    }
    for (std::uint16_t machine : kObjectMachines) {
        if (first == machine) {
            mStatus = kObjectFile;
            mFileHeader = mBase;
            return;
        }
    }
    std::uint32_t headersOffset = 0;
    if (first != kExecutableMagic || !read(mBase + 60, headersOffset) || !holds(mBase + headersOffset, 24)) {
        mStatus = kNotRecognised;
        return;
    }
    const std::uint8_t* headers = mBase + headersOffset;
    std::uint32_t signature = 0;
    (void)read(headers, signature);
    if (signature != kSignature) {
        mStatus = kNoSignature;
        return;
    }
    mFileHeader = headers + 4;
    std::uint16_t machine = 0, sections = 0, optionalSize = 0;
    (void)read(mFileHeader, machine);
    (void)read(mFileHeader + 2, sections);
    (void)read(mFileHeader + 16, optionalSize);
    mLayout32 = machine != kMachineX64;
    if (!readOptionalHeader(optionalSize) || !readSectionTable(sections)) {
        mStatus = kNotRecognised;
        return;
    }
    mExports = getImageDirEntry(kExportDirectory, mExportsSize);
    if (mExports && mDirectories)
        (void)read(mDirectories, mExportsAddress);
    findFrameData();
    readImportLists();
}

bool PeFile::readOptionalHeader(std::uint16_t optionalSize)
{
    const std::uint8_t* optional = mFileHeader + 20;
    if (!holds(optional, optionalSize))
        return false;
    mOptionalEnd = optional + optionalSize;
    // The two layouts differ in the width of the image base and in where the directories start.
    const std::size_t directoriesAt = mLayout32 ? 96 : 112;
    if (mLayout32) {
        std::uint32_t imageBase = 0;
        if (optionalSize >= 32)
            (void)read(optional + 28, imageBase);
        mImageBase = imageBase;
    } else if (optionalSize >= 32) {
        (void)read(optional + 24, mImageBase);
    }
    if (optionalSize >= 64)
        (void)read(optional + 60, mHeadersSize);
    if (optionalSize >= directoriesAt) {
        (void)read(optional + directoriesAt - 4, mDirectoryCount);
        mDirectories = optional + directoriesAt;
    }
    return true;
}

bool PeFile::readSectionTable(std::uint16_t sections)
{
    // The section table follows the optional header, 40 bytes an entry.
    const std::uint8_t* table = mOptionalEnd;
    if (!holds(table, std::size_t{sections} * 40))
        return false;
    mSectionCount = sections;
    for (std::uint16_t i = 0; i < sections; ++i) {
        const std::uint8_t* entry = table + std::size_t{i} * 40;
        Section section{};
        std::memcpy(section.name, entry, 8);
        (void)read(entry + 8, section.virtualSize);
        (void)read(entry + 12, section.virtualAddress);
        (void)read(entry + 16, section.rawSize);
        (void)read(entry + 20, section.rawOffset);
        (void)read(entry + 36, section.characteristics);
        mSections.push_back(section);
    }
    return true;
}

void PeFile::findFrameData()
{
    mDebug = getImageDirEntry(kDebugDirectory, mDebugSize);
    for (std::size_t offset = 0; mDebug && offset + kDebugEntrySize <= mDebugSize; offset += kDebugEntrySize) {
        std::uint32_t type = 0, dataSize = 0;
        if (!read(mDebug + offset + 12, type) || !read(mDebug + offset + 16, dataSize) || dataSize == 0)
            break;
        if (type == kDebugFrameData) {
            mFpoEntry = mDebug + offset;
            break;
        }
    }
}

void PeFile::readImportLists()
{
    // Import descriptors of 20 bytes, then delay-import descriptors of 32, each list ended by one without a name.
    std::uint32_t importsSize = 0, delaySize = 0;
    if (const std::uint8_t* imports = getImageDirEntry(kImportDirectory, importsSize)) {
        for (std::size_t i = 0; i < kMaxImports; ++i) {
            std::uint32_t names = 0, nameAddress = 0, addresses = 0;
            const std::uint8_t* descriptor = imports + i * 20;
            if (!read(descriptor, names) || !read(descriptor + 12, nameAddress) || !read(descriptor + 16, addresses) ||
                nameAddress == 0)
                break;
            const char* module = textAt(nameAddress);
            if (!module)
                break;
            mImports.push_back(ImportList{module, names ? names : (mLoaded ? 0u : addresses), addresses, false,
                                          names != 0 || !mLoaded});
        }
    }
    if (const std::uint8_t* delayed = getImageDirEntry(kDelayImportDirectory, delaySize)) {
        for (std::size_t i = 0; i < kMaxImports; ++i) {
            std::uint32_t attributes = 0, nameAddress = 0, addresses = 0, names = 0;
            const std::uint8_t* descriptor = delayed + i * 32;
            if (!read(descriptor, attributes) || !read(descriptor + 4, nameAddress) ||
                !read(descriptor + 12, addresses) || !read(descriptor + 16, names) || nameAddress == 0)
                break;
            const bool absolute = (attributes & 1) == 0;
            const char* module = textAt(nameAddress, absolute);
            if (!module)
                break;
            mImports.push_back(ImportList{module, names ? names : (mLoaded ? 0u : addresses), addresses, absolute,
                                          names != 0 || !mLoaded});
        }
    }
}

const std::uint8_t* PeFile::virtToOffs(std::uint64_t address, bool absolute) const
{
    if (mStatus != kImage)
        return nullptr;
    if (absolute) {
        if (address < mImageBase)
            return nullptr;
        address -= mImageBase;
    }
    if (address < mHeadersSize)
        return holds(mBase + address, 1) ? mBase + address : nullptr;
    for (const Section& section : mSections) {
        if (section.virtualAddress > address || std::uint64_t{section.virtualAddress} + section.rawSize <= address)
            continue;
        const std::uint64_t offset = mLoaded ? address : address - section.virtualAddress + section.rawOffset;
        return offset < mSize ? mBase + offset : nullptr;
    }
    return nullptr;
}

const std::uint8_t* PeFile::getImageDirEntry(std::int32_t index, std::uint32_t& size) const
{
    if (index < 0 || static_cast<std::uint32_t>(index) >= mDirectoryCount || !mDirectories)
        return nullptr;
    const std::uint8_t* entry = mDirectories + std::size_t(index) * 8;
    if (entry + 8 > mOptionalEnd)
        return nullptr;
    std::uint32_t address = 0, length = 0;
    if (!read(entry, address) || !read(entry + 4, length) || address == 0)
        return nullptr;
    const std::uint8_t* at = virtToOffs(address);
    if (!at || !holds(at, length))
        return nullptr;
    size = length;
    return at;
}

std::uint32_t PeFile::getSectionAtOffset(std::uint32_t address) const
{
    for (std::uint32_t i = 0; i < mSectionCount; ++i) {
        const Section& section = mSections[i];
        const std::uint32_t effective = std::min(section.rawSize, section.virtualSize);
        if (effective != 0 && section.virtualAddress <= address &&
            std::uint64_t{section.virtualAddress} + effective > address)
            return i;
    }
    return kNone;
}

std::string PeFile::sectionName(std::uint32_t index) const
{
    if (!isSection(index))
        return {};
    const char* name = mSections[index].name;
    return std::string(name, strnlen(name, 8));
}

const std::uint8_t* PeFile::sectionRawData(std::uint32_t index) const
{
    static const std::uint8_t kEmpty = 0;
    if (!isSection(index) || mSections[index].rawOffset >= mSize)
        return &kEmpty;
    return mBase + mSections[index].rawOffset;
}

std::uint32_t PeFile::sectionSize(std::uint32_t index) const
{
    return isSection(index) ? mSections[index].rawSize : 0;
}

std::uint32_t PeFile::sectionVirtualData(std::uint32_t index) const
{
    return isSection(index) ? mSections[index].virtualAddress : kNone;
}

std::uint32_t PeFile::sectionVirtualSize(std::uint32_t index) const
{
    return isSection(index) ? mSections[index].virtualSize : 0;
}

std::uint32_t PeFile::sectionCharacteristics(std::uint32_t index) const
{
    return isSection(index) ? mSections[index].characteristics : 0;
}

// The entries of an import list, up to the one that is 0 or the end of the image.
std::vector<std::uint64_t> PeFile::thunks(std::uint64_t address, bool absolute) const
{
    std::vector<std::uint64_t> entries;
    const std::uint8_t* at = address ? virtToOffs(address, absolute) : nullptr;
    const std::size_t width = mLayout32 ? 4 : 8;
    for (; at && entries.size() < kMaxImports; at += width) {
        std::uint64_t entry = 0;
        if (mLayout32) {
            std::uint32_t narrow = 0;
            if (!read(at, narrow))
                break;
            entry = narrow;
        } else if (!read(at, entry)) {
            break;
        }
        if (entry == 0)
            break;
        entries.push_back(entry);
    }
    return entries;
}

std::int32_t PeFile::numImportModules() const
{
    return static_cast<std::int32_t>(mImports.size());
}

const char* PeFile::getImportModuleName(std::int32_t index) const
{
    return index >= 0 && index < numImportModules() ? mImports[static_cast<std::size_t>(index)].module : nullptr;
}

bool PeFile::usesImportModule(const char* name) const
{
    if (!name || !*name)
        return false;
    for (const ImportList& list : mImports)
        if (equalIgnoringCase(list.module, name) && (!list.hasNames || !thunks(list.names, list.absolute).empty()))
            return true;
    return false;
}

std::int32_t PeFile::getImportHint(const char* module, const char* function) const
{
    if (!module || !*module || !function || !*function)
        return -1;
    const std::uint64_t byOrdinal = mLayout32 ? 0x80000000u : 0x8000000000000000u;
    for (const ImportList& list : mImports) {
        if (!equalIgnoringCase(list.module, module))
            continue;
        if (!list.hasNames)
            return -1;
        for (std::uint64_t entry : thunks(list.names, list.absolute)) {
            if (entry & byOrdinal)
                continue;
            std::uint16_t hint = 0;
            const std::uint8_t* hintAndName = virtToOffs(entry, list.absolute);
            const char* name = textAt(entry + 2, list.absolute);
            if (hintAndName && name && read(hintAndName, hint) && std::strcmp(name, function) == 0)
                return hint;
        }
        return -1;
    }
    return -1;
}

std::int32_t PeFile::numImports() const
{
    std::size_t count = 0;
    for (const ImportList& list : mImports)
        if (list.hasNames)
            count += thunks(list.names, list.absolute).size();
    return static_cast<std::int32_t>(count);
}

bool PeFile::getImportInfo(std::int32_t index, const char*& name, std::int32_t& hint, const char*& module) const
{
    name = nullptr;
    hint = 0;
    module = nullptr;
    if (index < 0)
        return false;
    const std::uint64_t byOrdinal = mLayout32 ? 0x80000000u : 0x8000000000000000u;
    std::int32_t remaining = index;
    for (const ImportList& list : mImports) {
        if (!list.hasNames)
            continue;
        const std::vector<std::uint64_t> entries = thunks(list.names, list.absolute);
        if (remaining >= static_cast<std::int32_t>(entries.size())) {
            remaining -= static_cast<std::int32_t>(entries.size());
            continue;
        }
        const std::uint64_t entry = entries[static_cast<std::size_t>(remaining)];
        module = list.module;
        if (entry & byOrdinal) {
            hint = static_cast<std::int32_t>(entry & 0xFFFF);
            return true;
        }
        std::uint16_t value = 0;
        const std::uint8_t* hintAndName = virtToOffs(entry, list.absolute);
        if (hintAndName && read(hintAndName, value))
            hint = value;
        name = textAt(entry + 2, list.absolute);
        return true;
    }
    return false;
}

std::uint32_t PeFile::getExportBaseOrdinal() const
{
    std::uint32_t base = 0;
    return mExports && read(mExports + 16, base) ? base : 0;
}

std::uint32_t PeFile::numExportOrdinals() const
{
    std::uint32_t count = 0;
    return mExports && read(mExports + 20, count) ? count : 0;
}

std::uint32_t PeFile::getOrdinalExportPointer(std::uint32_t ordinal, bool forward) const
{
    std::uint32_t functions = 0;
    const std::uint32_t base = getExportBaseOrdinal();
    const std::uint32_t count = numExportOrdinals();
    if (!mExports || ordinal < base || ordinal - base >= count || !read(mExports + 28, functions))
        return kNone;
    const std::uint8_t* table = virtToOffs(functions);
    std::uint32_t slot = 0;
    if (!table || !read(table + std::size_t(ordinal - base) * 4, slot) || slot == 0)
        return kNone;
    const bool forwarded = slot >= mExportsAddress && slot - mExportsAddress < mExportsSize;
    if (forward)
        return forwarded ? slot - mExportsAddress : kNone;
    return forwarded ? kNone : slot;
}

bool PeFile::isOrdinalExport(std::uint32_t ordinal) const
{
    return getOrdinalExportPointer(ordinal, false) != kNone || getOrdinalExportPointer(ordinal, true) != kNone;
}

const std::uint8_t* PeFile::getOrdinalExportAddress(std::uint32_t ordinal) const
{
    const std::uint32_t slot = getOrdinalExportPointer(ordinal, false);
    return slot == kNone ? nullptr : virtToOffs(slot);
}

const char* PeFile::getOrdinalExportForward(std::uint32_t ordinal) const
{
    const std::uint32_t offset = getOrdinalExportPointer(ordinal, true);
    return offset == kNone ? nullptr : textAt(std::uint64_t{mExportsAddress} + offset);
}

std::int32_t PeFile::getNamedExportHint(const char* name) const
{
    std::uint32_t count = 0;
    if (!name || !*name || !mExports || !read(mExports + 24, count) || count == 0)
        return -1;
    std::int64_t low = 0, high = std::int64_t{count} - 1;
    while (low <= high) {
        const std::int64_t middle = (low + high) / 2;
        const char* candidate = getNamedExportName(static_cast<std::int32_t>(middle));
        if (!candidate)
            return -1;
        const int order = std::strcmp(name, candidate);
        if (order == 0)
            return static_cast<std::int32_t>(middle);
        if (order < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return -1;
}

std::int32_t PeFile::getNamedExportOrdinal(std::int32_t index) const
{
    std::uint32_t count = 0, ordinals = 0;
    if (!mExports || index < 0 || !read(mExports + 24, count) || static_cast<std::uint32_t>(index) >= count ||
        !read(mExports + 36, ordinals))
        return -1;
    std::uint16_t ordinal = 0;
    const std::uint8_t* table = virtToOffs(ordinals);
    if (!table || !read(table + std::size_t(index) * 2, ordinal))
        return -1;
    return static_cast<std::int32_t>(ordinal + getExportBaseOrdinal());
}

const char* PeFile::getNamedExportName(std::int32_t index) const
{
    std::uint32_t count = 0, names = 0, nameAddress = 0;
    if (!mExports || index < 0 || !read(mExports + 24, count) || static_cast<std::uint32_t>(index) >= count ||
        !read(mExports + 32, names))
        return nullptr;
    const std::uint8_t* table = virtToOffs(names);
    if (!table || !read(table + std::size_t(index) * 4, nameAddress))
        return nullptr;
    return textAt(nameAddress);
}

const std::uint8_t* PeFile::getProcAddress(std::uint32_t ordinal) const
{
    if (!mExports || ordinal < getExportBaseOrdinal() || ordinal - getExportBaseOrdinal() >= numExportOrdinals())
        return nullptr;
    return getOrdinalExportAddress(ordinal);
}

const std::uint8_t* PeFile::getProcAddress(const char* name) const
{
    if (!mExports)
        return nullptr;
    const std::int32_t ordinal = getNamedExportOrdinal(getNamedExportHint(name));
    return ordinal < 0 ? nullptr : getOrdinalExportAddress(static_cast<std::uint32_t>(ordinal));
}

bool PeFile::containsDebugInfo() const
{
    std::uint16_t characteristics = 0;
    if (!mFileHeader || !read(mFileHeader + 18, characteristics) || (characteristics & kDebugStripped) || !mDebug)
        return false;
    for (std::size_t offset = 0; offset + kDebugEntrySize <= mDebugSize; offset += kDebugEntrySize) {
        std::uint32_t type = 0, rawOffset = 0;
        if (!read(mDebug + offset + 12, type) || !read(mDebug + offset + 24, rawOffset))
            return false;
        char tag[4] = {};
        const bool link = (type & 2) != 0 && holds(mBase + rawOffset, 4) &&
                          (std::memcpy(tag, mBase + rawOffset, 4),
                           std::memcmp(tag, "NB10", 4) == 0 || std::memcmp(tag, "RSDS", 4) == 0);
        if (!link)
            return true;
    }
    return false;
}

std::uint32_t PeFile::numFPOEntries() const
{
    std::uint32_t size = 0;
    return mFpoEntry && read(mFpoEntry + 16, size) ? size / 16 : 0;
}

const std::uint8_t* PeFile::fpo() const
{
    std::uint32_t rawOffset = 0;
    if (!mFpoEntry || !read(mFpoEntry + 24, rawOffset) || !holds(mBase + rawOffset, 1))
        return nullptr;
    return mBase + rawOffset;
}

const std::uint8_t* PeFile::getSymbols() const
{
    std::uint32_t offset = 0;
    if (!mFileHeader || !read(mFileHeader + 8, offset) || offset == 0 || !holds(mBase + offset, 1))
        return nullptr;
    return mBase + offset;
}

const std::uint8_t* PeFile::getSymNames() const
{
    std::uint32_t count = 0;
    const std::uint8_t* symbols = getSymbols();
    if (!symbols || !read(mFileHeader + 12, count) || !holds(symbols, std::size_t{count} * kSymbolSize))
        return nullptr;
    return symbols + std::size_t{count} * kSymbolSize;
}

// The bytes are read whole, so a view that writes back or copies on write does not arise.
PeFileWrapper::PeFileWrapper(const char16_t* path, std::int32_t mode, bool)
{
    using namespace kodb::platform;
    File file;
    const FileAccess access = mode == 0 ? FileAccess::read : FileAccess::readWrite;
    const FileShare share = mode == 0 ? FileShare::read : FileShare::none;
    SystemError error = file.open(path ? path : u"", access, share, FileDisposition::openExisting);
    std::uint64_t size = 0;
    FileTimes times{};
    if (error == SystemError::success && mode == 2)
        error = file.times(times);
    if (error == SystemError::success)
        error = file.size(size);
    if (error == SystemError::success && size > (std::uint64_t{1} << 30))
        error = SystemError::notEnoughMemory;
    std::size_t got = 0;
    if (error == SystemError::success) {
        mBytes.resize(static_cast<std::size_t>(size));
        error = file.readAt(0, mBytes.data(), mBytes.size(), got);
    }
    if (error == SystemError::success && mode == 2)
        error = file.setTimes(&times.lastAccess, &times.lastWrite);
    if (error != SystemError::success) {
        mLastError = errorNumber(error);
        mBytes.clear();
        return;
    }
    mBytes.resize(got);
    mFile = std::make_unique<PeFile>(mBytes.data(), mBytes.size(), false);
}

PeFileWrapper::~PeFileWrapper() = default;

// A resource entry's offset is relative to the start of the resource directory; its top bit marks an offset of a
// directory of further entries rather than of a data entry. A directory holds 16 bytes of its own before its
// entries of 8 bytes each.
namespace kodb {

std::uint32_t firstLanguageData(const PeFile& image, const std::uint8_t* entry, std::uint32_t* dataSize)
{
    constexpr std::uint32_t kDirectoryBit = 0x80000000u;
    std::uint32_t size = 0;
    const std::uint8_t* root = image.getImageDirEntry(kResourceDirectory, size);
    if (!root || !entry || entry < root || entry >= root + size)
        return 0;
    const auto at = [&](std::uint32_t offset, std::uint32_t count, std::uint32_t& value) {
        if (offset > size || count > size - offset)
            return false;
        std::memcpy(&value, root + offset, sizeof value);
        return true;
    };
    std::uint32_t target = 0;
    if (!at(static_cast<std::uint32_t>(entry - root) + 4, 4, target) || !(target & kDirectoryBit))
        return 0;
    const std::uint32_t directory = target & ~kDirectoryBit;
    std::uint32_t counts = 0; // named entries, then entries by number, 16 bits each
    if (!at(directory + 12, 4, counts) || counts == 0)
        return 0;
    std::uint32_t first = 0;
    if (!at(directory + 20, 4, first) || (first & kDirectoryBit))
        return 0;
    std::uint32_t data = 0, length = 0;
    if (!at(first, 16, data) || !at(first + 4, 4, length))
        return 0;
    if (dataSize)
        *dataSize = length;
    return data;
}

} // namespace kodb

std::uint32_t GetOffsetToDataFromResEntry(const PeFile& image, const std::uint8_t* entry)
{
    return kodb::firstLanguageData(image, entry, nullptr);
}
