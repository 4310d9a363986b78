/*
 * Keeps a table of font names and their replacements, filled from the host's font-map file and
 * from single additions, and uses it to find or load the replacement font. Lookups go through
 * mapCommon, which first compares the file name the host gives now with the one last loaded and
 * reloads the table if they differ. mapFont then makes the replacement current for drawing, while
 * mapFontName hands out only its name. The table is guarded by mLock, which must allow a thread
 * that holds it to take it again, because the loading methods call other locking methods. The host
 * is asked for its file name before that lock is taken.
 */
#include "fonts/font_map.h"

#include "fonts/font_resolution.h"
#include "fonts/font_state.h"
#include "fonts/font_table_access.h"
#include "fonts/shape_store.h"
#include "runtime/host/find_file.h"

#include <kodb/platform/text/characters.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/storage/files/afile.h>

namespace kodb {

namespace {

/// The file kind that the host's search is told for the font-map file.
constexpr auto kFontMapSearchHint = static_cast<KoDb::FindFileHint>(8);
// Names must be shorter than this, which leaves room for the terminator in the buffer that
// loadMaps passes to the host's search.
constexpr std::size_t kMaxName = 1024;

// Makes the keys of the table, so that lookups ignore case. The entries themselves keep the
// spelling they were given.
std::u16string upper(const std::u16string& text)
{
    std::u16string out = text;
    for (char16_t& c : out)
        c = text::toUpper(c);
    return out;
}

std::u16string hostFontMapFile()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const char16_t* name = host ? host->fontMapFile() : nullptr;
    return name ? std::u16string(name) : std::u16string();
}

} // namespace

// Thread rule: shared by every thread under the map's own lock (font_map.h).
FontMap& fontMap()
{
    // Never destroyed: the library's unload empties it after the process's own statics are gone.
    static FontMap& map = *new FontMap;
    return map;
}

// Entries are keyed without a folder: "fonts/txt.shx" and "txt.shx" both give "txt.shx".
std::u16string FontMap::unpath(const std::u16string& name)
{
    const auto slash = name.find_last_of(u"\\/");
    return slash == std::u16string::npos ? name : name.substr(slash + 1);
}

// Takes no lock itself, so the caller must hold mLock for as long as it uses the pointer. The
// entry stays owned by the table.
FontMapEntry* FontMap::findFontMapEntry(const std::u16string& name)
{
    const auto found = mEntries.find(upper(name));
    return found == mEntries.end() ? nullptr : found->second.get();
}

// Raises the count without checking for an existing key. The count stays right because addMapping
// comes here only after its lookup found nothing.
void FontMap::addEntry(const std::u16string& name, std::unique_ptr<FontMapEntry> entry)
{
    mEntries[upper(name)] = std::move(entry);
    ++mCount;
    fontStateChanged();
}

// Returns 1 when the pair is stored and 0 when a name is empty or too long. Only the source name
// loses its folder; the replacement keeps its path.
std::int32_t FontMap::addMapping(const std::u16string& from, const std::u16string& to)
{
    const std::lock_guard lock(mLock);
    if (from.empty() || to.empty() || from.size() >= kMaxName || to.size() >= kMaxName)
        return 0;
    const std::u16string name = unpath(from);
    if (FontMapEntry* existing = findFontMapEntry(name)) {
        // Setting the same replacement again is not reported as a change of the font state.
        if (existing->to() != to)
            fontStateChanged();
        existing->setTo(to);
        return 1;
    }
    auto entry = std::make_unique<FontMapEntry>();
    entry->setFrom(name);
    entry->setTo(to);
    addEntry(name, std::move(entry));
    return 1;
}

// Adds to the entries already present, and a later line for the same name replaces the earlier
// one. Returns 0 if the file can't be opened, leaving the table as it was.
std::int32_t FontMap::addMappingsFromFile(const std::u16string& path)
{
    const std::lock_guard lock(mLock);
    AFILE* file = AFILE::open(path.c_str(), "r");
    if (!file)
        return 0;
    mComplete = 0;
    char16_t line[781];
    while (afgets(line, 781, file)) {
        std::u16string text(line);
        // The comment is cut before the pair is split, so "a.shx;b.shx#old" is read as
        // "a.shx;b.shx".
        if (const auto comment = text.find(u'#'); comment != std::u16string::npos)
            text.erase(comment);
        if (const auto end = text.find_first_of(u"\r\n"); end != std::u16string::npos)
            text.erase(end);
        // The first semicolon divides the pair; blank lines and pure comment lines have none and
        // are skipped.
        const auto split = text.find(u';');
        if (split == std::u16string::npos)
            continue;
        if (!addMapping(text.substr(0, split), text.substr(split + 1))) {
            (void)AFILE::close(file);
            // One refused pair, such as ";b.shx" with its empty source name, discards the whole
            // table, including entries that were there before this file.
            unloadMaps();
            return 0;
        }
    }
    (void)AFILE::close(file);
    mComplete = 1;
    return 1;
}

// Returns 0 on success and -1 if the file can't be opened, unlike addMappingsFromFile, where 0
// means failure. The lines have the form that method reads.
std::int32_t FontMap::writeMappingsToFile(const std::u16string& path)
{
    const std::lock_guard lock(mLock);
    AFILE* file = AFILE::open(path.c_str(), "w");
    if (!file)
        return -1;
    for (const auto& [key, entry] : mEntries)
        (void)afprintf(file, u"%s;%s\n", entry->from().c_str(), entry->to().c_str());
    (void)AFILE::close(file);
    return 0;
}

std::int32_t FontMap::loadMaps()
{
    // The host is asked for the file before the map's lock is taken: a host that waits in its answer on a thread
    // that looks a font up must not wait for this one.
    const std::u16string name = hostFontMapFile();
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    char16_t found[kMaxName] = {};
    const bool located = !name.empty() && name.size() < kMaxName && host &&
                         kodb::findHostFile(*host, found, static_cast<std::int32_t>(kMaxName), name.c_str(), nullptr,
                                            kFontMapSearchHint) == Tarn::eOk;
    const std::lock_guard lock(mLock);
    // The old entries go even if the new file was not found, and with them the pairs that
    // addMapping added.
    unloadMaps();
    if (name.size() >= kMaxName)
        return 0;
    // Set after unloadMaps, which clears it, and before the test for a missing file. mapCommon
    // then sees the name as already handled and does not search again at each lookup.
    mMapFileName = name;
    if (!located)
        return 0;
    return addMappingsFromFile(found);
}

// Also forgets the file name, so the next mapCommon loads the table again if the host names a
// file.
void FontMap::unloadMaps()
{
    const std::lock_guard lock(mLock);
    mMapFileName.clear();
    mEntries.clear();
    mCount = 0;
    mComplete = 1;
    fontStateChanged();
}

// Tries up to three forms of the name, the most exact first. "fonts/txt_a.shx" is sought as
// "txt_a.shx", then "txt_a", then "txt".
std::optional<std::u16string> FontMap::mapCommon(const std::u16string& name)
{
    if (name.empty())
        return std::nullopt;
    // The host names its file outside the lock, as loadMaps asks it.
    const std::u16string wanted = hostFontMapFile();
    bool named = false;
    {
        const std::lock_guard lock(mLock);
        named = wanted == mMapFileName;
    }
    if (!named && !loadMaps())
        return std::nullopt;
    const std::lock_guard lock(mLock);
    if (mCount < 1)
        return std::nullopt;
    std::u16string key = unpath(name);
    if (key.size() >= 260)
        return std::nullopt;
    FontMapEntry* hit = findFontMapEntry(key);
    if (const auto dot = key.find(u'.'); !hit && dot != std::u16string::npos) {
        // Cuts at the first dot, so "a.b.shx" becomes "a". The shortened key is also what the
        // underscore step works on.
        key.erase(dot);
        hit = findFontMapEntry(key);
    }
    if (const auto underscore = key.find(u'_'); !hit && underscore != std::u16string::npos)
        hit = findFontMapEntry(key.substr(0, underscore));
    // Returns a copy, since another thread may change or drop the entry once the lock is released.
    return hit ? std::optional<std::u16string>(hit->to()) : std::nullopt;
}

std::int32_t FontMap::count() const
{
    const std::lock_guard lock(mLock);
    return mCount;
}

bool FontMap::complete() const
{
    const std::lock_guard lock(mLock);
    return mComplete != 0;
}

// Returns -1 when there is no mapping or its font can't be loaded, 0 when the font was obtained
// but can't draw text, and 1 when it is ready. The entry may be null; otherwise it is filled
// before activation, so it is set for 0 as well.
std::int32_t mapFont(const std::u16string& name, fs_ent* entry, KoDbDatabase* database)
{
    const std::optional<std::u16string> mapped = fontMap().mapCommon(name);
    if (!mapped)
        return -1;
    // A replacement that the drawing has loaded before, of the kind asked for, is taken from its font table.
    fs_ent recorded;
    const bool shapeLibrary = (ts_rec().flags & ts_rec_struc::kShapeLibrary) != 0;
    // The recorded font counts only if its kind matches the shape-library flag of this thread's
    // current style record.
    const bool fromTable = findFontRecord(withShapeExtension(*mapped), recorded, database) >= 0 &&
                           recorded.isShapeLibrary() == shapeLibrary;
    if (!fromTable && !loadFontFile(*mapped, kUseTextFont | kUseBigFont | kUseNoAlternate, database))
        return -1;
    const fs_ent& loaded = fromTable ? recorded : fs_rec();
    if (entry)
        *entry = loaded;
    if (!activateFont(loaded))
        return 0;
    // Ready to draw: a definition for text (or '?'), a unicode text font or an outline font.
    return (seekShape(0) || (ufResident() && !shld().textFont.isShapeLibrary()) || tt_font_handle() != 0) ? 1 : 0;
}

// The pointer stays valid until the same thread's next call that finds a mapping; callers that
// need the name longer must copy it.
const char16_t* mapFontName(const std::u16string& name)
{
    // Thread rule: each thread's own copy of its last answer.
    thread_local std::u16string answer;
    const std::optional<std::u16string> mapped = fontMap().mapCommon(name);
    if (!mapped)
        return nullptr;
    answer = *mapped;
    return answer.c_str();
}

// Does not record the path as the host's map file, so a later lookup that finds a different host
// file name reloads the table and drops these pairs.
std::int32_t addMappingsFromFile(const std::u16string& path)
{
    return fontMap().addMappingsFromFile(path);
}

std::int32_t writeMappingsToFile(const std::u16string& path)
{
    return fontMap().writeMappingsToFile(path);
}

void unloadMaps()
{
    fontMap().unloadMaps();
}

} // namespace kodb

// Null means either that no name was given or that it has no mapping. The text belongs to the
// library and must not be released by the caller.
const char16_t* kodbGetMappedFontName(const char16_t* name)
{
    return name ? kodb::mapFontName(name) : nullptr;
}
