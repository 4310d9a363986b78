#pragma once

#include <kodb/database/dependencies/file_dependency.h>

#include <cstdint>
#include <string>
#include <vector>

/// One file of the list, as the manager keeps it.
struct KoDbFileDependencyManager::Entry
{
    std::u16string fullFileName;
    std::u16string fileName;
    std::u16string foundPath;
    std::u16string fingerprint;
    std::u16string version; // recorded at the last save
    std::u16string feature;
    std::uint32_t timeStamp = 0; // recorded at the last save
    std::uint32_t fileSize = 0;  // recorded at the last save
    std::int32_t index = 0;
    std::int32_t referenceCount = 1;
    std::int32_t featurePosition = 0;
    std::int16_t affectsGraphics = 0;
    std::u16string foundFile;
    bool modified = false;
    std::u16string currentVersion;
    std::uint32_t currentSize = 0;
    std::uint32_t currentTimeStamp = 0;
    bool confirmed = false;
};

namespace kodb {

constexpr std::int32_t kFirstMergedIndex = 0x10001;
constexpr std::int32_t kOwnIndexLimit = 0x10000;

/// The fingerprint and version texts of a drawing file, read from its header without reading the drawing; false,
/// with both left alone, when the file is no readable drawing of 2000 or later. Defined by the drawing-file reader.
bool readDrawingGuids(const std::u16string& path, std::u16string& fingerprint, std::u16string& version);

/// The bytes of the dependency list section of a drawing file and the file's format version, without reading the
/// drawing; false when the file does not open as a drawing or its section cannot be read (no section: true, no
/// bytes). Defined by the drawing-file reader.
bool readDependencyListSection(const std::u16string& path, std::vector<std::uint8_t>& bytes,
                               std::int32_t& formatVersion);

/// Whether two names are equal without regard to case.
bool sameName(const std::u16string& a, const std::u16string& b);

} // namespace kodb
