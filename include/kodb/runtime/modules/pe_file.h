#pragma once

#include <kodb/platform/export.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// Reads the image of a Windows module (the portable executable format, 32-bit and 64-bit layouts) as data:
/// headers, sections, data directories, imports and delay imports, exports, debug entries and symbols. It works
/// on a loaded image (sections at their virtual addresses) or on the bytes of the file (sections at their raw
/// offsets). Every offset, address and count taken from the image is checked against the image's size: an image
/// that does not hold what it claims answers "not recognised" or "nothing found", never reads outside itself.
class KODB_API PeFile
{
public:
    enum Status : std::uint32_t {
        kImage = 0,
        kObjectFile = 1,
        kNotRecognised = 2,
        kNoSignature = 4,
    };
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;

    /// Reads size bytes from base, which the caller keeps alive as long as this object.
    PeFile(const void* base, std::size_t size, bool loaded);

    Status status() const { return mStatus; }
    bool isLoaded() const { return mLoaded; }
    bool is32BitLayout() const { return mLayout32; }
    const std::uint8_t* base() const { return mBase; }
    std::size_t size() const { return mSize; }

    /// A pointer into the image for a relative virtual address (with absolute set, an address of the image base
    /// first); null when the image holds no byte there.
    const std::uint8_t* virtToOffs(std::uint64_t address, bool absolute = false) const;
    /// A data directory's contents and size; null for one that is absent or lies outside the image.
    const std::uint8_t* getImageDirEntry(std::int32_t index, std::uint32_t& size) const;
    std::uint32_t getSectionAtOffset(std::uint32_t address) const;

    std::uint32_t numSections() const { return mSectionCount; }
    bool isSection(std::uint32_t index) const { return index < mSectionCount; }
    /// The eight bytes of the section's name (not terminated when it fills all eight).
    std::string sectionName(std::uint32_t index) const;
    const std::uint8_t* sectionRawData(std::uint32_t index) const;
    std::uint32_t sectionSize(std::uint32_t index) const;
    std::uint32_t sectionVirtualData(std::uint32_t index) const;
    std::uint32_t sectionVirtualSize(std::uint32_t index) const;
    std::uint32_t sectionCharacteristics(std::uint32_t index) const;

    std::int32_t numImportModules() const;
    const char* getImportModuleName(std::int32_t index) const;
    bool usesImportModule(const char* name) const;
    std::int32_t getImportHint(const char* module, const char* function) const;
    std::int32_t numImports() const;
    /// For an import by ordinal the name is null and the hint holds the ordinal.
    bool getImportInfo(std::int32_t index, const char*& name, std::int32_t& hint, const char*& module) const;

    std::uint32_t getExportBaseOrdinal() const;
    std::uint32_t numExportOrdinals() const;
    bool isOrdinalExport(std::uint32_t ordinal) const;
    const std::uint8_t* getOrdinalExportAddress(std::uint32_t ordinal) const;
    /// "module.function" of a forwarded export, null for any other.
    const char* getOrdinalExportForward(std::uint32_t ordinal) const;
    std::int32_t getNamedExportHint(const char* name) const;
    std::int32_t getNamedExportOrdinal(std::int32_t index) const;
    const char* getNamedExportName(std::int32_t index) const;
    /// A real export by name, or by ordinal for a value up to 0xFFFF; null for a forwarded one.
    const std::uint8_t* getProcAddress(const char* name) const;
    const std::uint8_t* getProcAddress(std::uint32_t ordinal) const;

    bool containsDebugInfo() const;
    std::uint32_t numFPOEntries() const;
    const std::uint8_t* fpo() const;
    const std::uint8_t* getSymbols() const;
    const std::uint8_t* getSymNames() const;

private:
    struct Section
    {
        char name[8];
        std::uint32_t virtualSize;
        std::uint32_t virtualAddress;
        std::uint32_t rawSize;
        std::uint32_t rawOffset;
        std::uint32_t characteristics;
    };
    struct ImportList
    {
        const char* module;
        std::uint64_t names;     // relative address of the list of names (or of addresses)
        std::uint64_t addresses; // relative address of the list of addresses
        bool absolute;           // a delay import with absolute addresses
        bool hasNames;
    };

    void readHeaders();
    /// The optional header's image base, headers size and data directories; false when it runs past the image.
    bool readOptionalHeader(std::uint16_t optionalSize);
    bool readSectionTable(std::uint16_t sections);
    /// The debug directory's entry of frame data, when it has one.
    void findFrameData();
    /// The modules imported, then those whose import is delayed.
    void readImportLists();
    bool holds(const std::uint8_t* at, std::size_t count) const;
    template <class T>
    bool read(const std::uint8_t* at, T& value) const;
    const char* textAt(std::uint64_t address, bool absolute = false) const;
    std::uint32_t getOrdinalExportPointer(std::uint32_t ordinal, bool forward) const;
    std::vector<std::uint64_t> thunks(std::uint64_t address, bool absolute) const;

    const std::uint8_t* mBase;
    std::size_t mSize;
    bool mLoaded;
    bool mLayout32 = true;
    Status mStatus = kImage;
    std::uint64_t mImageBase = 0;
    std::uint32_t mHeadersSize = 0;
    std::uint32_t mDirectoryCount = 0;
    const std::uint8_t* mDirectories = nullptr;
    const std::uint8_t* mOptionalEnd = nullptr;
    const std::uint8_t* mFileHeader = nullptr;
    std::uint32_t mSectionCount = 0;
    std::vector<Section> mSections;
    const std::uint8_t* mExports = nullptr;
    std::uint32_t mExportsSize = 0;
    std::uint32_t mExportsAddress = 0;
    const std::uint8_t* mDebug = nullptr;
    std::uint32_t mDebugSize = 0;
    const std::uint8_t* mFpoEntry = nullptr;
    std::vector<ImportList> mImports;
};

/// For a resource entry of the image's resource directory that leads to a directory of further entries, the
/// relative address of the data of that directory's first entry (the first language of a resource). 0 for an
/// entry that leads straight to data, or one whose offsets lie outside the resource directory.
KODB_API std::uint32_t GetOffsetToDataFromResEntry(const PeFile& image, const std::uint8_t* entry);

/// Reads a module file whole and keeps a PeFile over its bytes.
class KODB_API PeFileWrapper
{
public:
    /// Mode 0 reads; mode 2 also keeps the file's times, which the library restores when it is done with the file.
    PeFileWrapper(const char16_t* path, std::int32_t mode, bool copyOnWrite = false);
    ~PeFileWrapper();
    PeFileWrapper(const PeFileWrapper&) = delete;
    PeFileWrapper& operator=(const PeFileWrapper&) = delete;

    /// The file's image, null when the file could not be read.
    const PeFile* file() const { return mFile.get(); }
    std::uint32_t lastError() const { return mLastError; }

private:
    std::uint32_t mLastError = 0;
    std::vector<std::uint8_t> mBytes;
    std::unique_ptr<PeFile> mFile;
};
