#pragma once

#include "fonts/font_record.h"

#include <kodb/fonts/font_map.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class KoDbDatabase;

namespace kodb {

/// One pair of the font map: a font name and its replacement.
class FontMapEntry
{
public:
    const std::u16string& from() const { return mFrom; }
    const std::u16string& to() const { return mTo; }
    void setFrom(std::u16string text) { mFrom = std::move(text); }
    void setTo(std::u16string text) { mTo = std::move(text); }

private:
    std::u16string mFrom;
    std::u16string mTo;
};

/// The process's font map: replacements for fonts a drawing names and the machine lacks, read from the font-map
/// file that the host names. Keys are font names without folder, in upper case.
/// Thread rule: shared by every thread; each call holds the map's lock, and what it answers is a copy. The host is
/// asked for the map's file before the lock is taken, never under it.
class FontMap
{
public:
    static std::u16string unpath(const std::u16string& name);
    /// 0 when a side is empty or 1024 characters or longer; 1 after adding or replacing.
    std::int32_t addMapping(const std::u16string& from, const std::u16string& to);
    /// 1 after reading every line, 0 when the file does not open or a line is refused (the map is then empty).
    std::int32_t addMappingsFromFile(const std::u16string& path);
    /// 0 after writing every pair as a line, -1 when the file cannot be made.
    std::int32_t writeMappingsToFile(const std::u16string& path);
    std::int32_t loadMaps();
    void unloadMaps();
    /// The replacement of a font name: the name, then without its extension, then up to its first '_'. The map is
    /// read again first when the host names another font-map file.
    std::optional<std::u16string> mapCommon(const std::u16string& name);

    std::int32_t count() const;
    bool complete() const;

private:
    FontMapEntry* findFontMapEntry(const std::u16string& name);
    void addEntry(const std::u16string& name, std::unique_ptr<FontMapEntry> entry);

    mutable std::recursive_mutex mLock;
    std::int32_t mCount = 0;
    std::u16string mMapFileName;
    std::int32_t mComplete = 1;
    std::map<std::u16string, std::unique_ptr<FontMapEntry>> mEntries;
};

FontMap& fontMap();

/// Maps a font the store cannot find and makes the replacement current: -1 when there is no replacement or it
/// does not load, 0 when it cannot be made current, 1 when it is ready to draw.
std::int32_t mapFont(const std::u16string& name, fs_ent* entry, KoDbDatabase* database);
/// The replacement of a font name, or null; it stays as it is until the thread's next call.
const char16_t* mapFontName(const std::u16string& name);
std::int32_t addMappingsFromFile(const std::u16string& path);
std::int32_t writeMappingsToFile(const std::u16string& path);
void unloadMaps();

} // namespace kodb
