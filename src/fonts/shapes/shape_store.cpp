/*
 * Loads shape, big and unicode font files, keeps one text font and one big font current per
 * thread, and looks characters up in them. loadFontFile reactivates a font already recorded for
 * the drawing, or finds the file and hands it to the loader its header calls for. Shape files are
 * copied into an in-memory cache behind an offset table, big fonts stay open and are read through
 * a hash index, and unicode fonts live in a CShFont. Stream lookups set charScale and leave the
 * stream at the definition for the next read.
 */
#include "fonts/shape_store.h"
#include "fonts/font_catalogue.h"
#include "fonts/font_map.h"
#include "fonts/font_resolution.h"
#include "fonts/font_state.h"
#include "fonts/font_table_access.h"

#include "fonts/messages.h"
#include "fonts/outline_fonts.h"
#include "fonts/unicode_font.h"
#include "foundation/basics/little_endian.h"
#include "foundation/basics/thread_own.h"
#include "foundation/strings/ascii_case.h"
#include "runtime/host/fatal.h"
#include "runtime/host/find_file.h"

#include <kodb/foundation/strings/code_page.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/runtime/host/host_services.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace kodb {

using platform::File;
using platform::SeekOrigin;
using platform::SystemError;

// ---------------------------------------------------------------------------------------------------------------
// Streams

std::size_t ShapeCache::read(std::uint8_t* buffer, std::size_t size)
{
    // A read at the end gives 0, and one that reaches past it gives what is left: with 10 bytes
    // and the position at 8, asking for 4 returns 2. Callers compare the count with what they
    // asked for.
    if (mPosition >= mBytes.size())
        return 0;
    const std::size_t count = std::min<std::size_t>(size, mBytes.size() - mPosition);
    std::memcpy(buffer, mBytes.data() + mPosition, count);
    mPosition += count;
    return count;
}

// The end itself is a valid position, because cacheWriteAt seeks there to append. A position past
// the end is refused and the old one stays in force.
bool ShapeCache::seek(std::uint64_t position)
{
    if (position > mBytes.size())
        return false;
    mPosition = position;
    return true;
}

// Overwrites from the current position and grows the cache by what does not fit: with 10 bytes and
// the position at 8, writing 4 replaces two and adds two. Bytes behind the written range stay,
// which lets an offset table be rewritten in front of definitions already stored.
bool ShapeCache::write(const void* data, std::size_t size)
{
    if (mPosition > mBytes.size())
        return false;
    if (mPosition + size > mBytes.size())
        mBytes.resize(mPosition + size);
    // memcpy must not be given a null pointer even for zero bytes, and the data of an empty vector
    // may be null.
    if (size != 0)
        std::memcpy(mBytes.data() + mPosition, data, size);
    mPosition += size;
    return true;
}

// Reads through readAt at the stream's own position, so shape reads do not depend on the file
// position that readBigFontHeader moves. A failed read gives 0 and leaves the stream's position
// where it was.
std::size_t BigFontStream::read(std::uint8_t* buffer, std::size_t size)
{
    std::size_t count = 0;
    if (!file.isOpen() || file.readAt(mPosition, buffer, size, count) != SystemError::success)
        return 0;
    mPosition += count;
    return count;
}

// The size is asked on each seek, so an offset from a damaged index that leads past the end fails
// here and not at a later read.
bool BigFontStream::seek(std::uint64_t position)
{
    std::uint64_t size = 0;
    if (!file.isOpen() || file.size(size) != SystemError::success || position > size)
        return false;
    mPosition = position;
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// The store

namespace {

/// The serials of the text engines that live: a drawing's record of a font that an engine loaded names caches that
/// end with the engine, so that a record of an engine not among them may be filled anew by another.
struct LiveEngines
{
    std::mutex lock;
    std::unordered_set<std::uint64_t> serials;

    // Thread rule: any thread adds its engine when it first draws text and takes it away as the thread ends; every
    // use holds the lock. Made once and never freed, so that an engine that ends as the process exits still finds it.
    static LiveEngines& all()
    {
        static LiveEngines* const engines = new LiveEngines;
        return *engines;
    }
};

/// The store and what is kept beside it: the thread's own.
struct StoreState
{
    // Registers the serial while the state is being made, so textEngineLives knows it before a
    // record can carry it. The counter is raised before it is used: the first engine gets 1 and
    // none gets 0.
    static std::uint64_t nextSerial()
    {
        // Thread rule: atomic, as any thread may make its engine; serials are never used twice.
        static std::atomic<std::uint64_t> last{0};
        const std::uint64_t serial = ++last;
        LiveEngines& engines = LiveEngines::all();
        const std::lock_guard<std::mutex> hold(engines.lock);
        engines.serials.insert(serial);
        return serial;
    }

    StoreState() = default;
    StoreState(const StoreState&) = delete;
    StoreState& operator=(const StoreState&) = delete;
    // From here on textEngineLives answers false for this serial, and records that carry it may be
    // filled anew.
    ~StoreState()
    {
        LiveEngines& engines = LiveEngines::all();
        const std::lock_guard<std::mutex> hold(engines.lock);
        engines.serials.erase(serial);
    }

    const std::uint64_t serial = nextSerial();
    shld_struc store;
    // The record that the loaders fill. It stays in place after the load as the current record,
    // the one tt_font_handle asks.
    fs_ent loading;
    std::int32_t bigFontCodePage = 0;
    // parseFontDescription sets this for big fonts and leaves it alone for text fonts.
    double extFontWidth = 0.0;
    // The above value of the font that answered the last stream lookup; seekShape, shape_find and
    // bigfont_find set it.
    double charScale = 1.0;
    std::u16string searchFolder = u"?";
    bool hostSuppliedFont = false;
    std::u16string substitutedFontName;
};

// Each thread has its own state, so a font made current in one thread is not current in another.
// References from shld() and fs_rec() belong to the calling thread.
StoreState& storeState()
{
    return ThreadOwn<StoreState>::get();
}

} // namespace

std::uint64_t textEngineSerial()
{
    return storeState().serial;
}

bool textEngineLives(std::uint64_t serial)
{
    LiveEngines& engines = LiveEngines::all();
    const std::lock_guard<std::mutex> hold(engines.lock);
    return engines.serials.count(serial) != 0;
}

shld_struc& shld()
{
    return storeState().store;
}

fs_ent& fs_rec()
{
    return storeState().loading;
}

std::int32_t& bigFontCodePage()
{
    return storeState().bigFontCodePage;
}

namespace {

/// The file kind that the host's search is told for every font file it looks for.
constexpr auto kFontSearchHint = static_cast<KoDb::FindFileHint>(2);

/// Reads little-endian values from a font file, remembering whether any read came up short.
class FileReader
{
public:
    explicit FileReader(File& file) : mFile(file) {}

    // Once a read was short, later ones answer false even if they get all their bytes. Callers can
    // therefore read a run of values and ask isShort once, before they use them.
    bool bytes(void* out, std::size_t size)
    {
        std::size_t count = 0;
        if (mFile.read(out, size, count) != SystemError::success || count != size)
            mShort = true;
        return !mShort;
    }
    // The buffer starts as zeros, so a failed read still gives a defined value, but one that means
    // nothing until isShort has been asked.
    std::uint16_t u16()
    {
        std::uint8_t b[2] = {0, 0};
        bytes(b, 2);
        return kodb::loadLe16(b);
    }
    bool skip(std::size_t size)
    {
        if (mFile.seek(static_cast<std::int64_t>(size), SeekOrigin::current) != SystemError::success)
            mShort = true;
        return !mShort;
    }
    bool isShort() const { return mShort; }

private:
    File& mFile;
    bool mShort = false;
};

/// Appends the loaded font to the drawing's font table, with the name that was asked for.
// Later loads of the same font find it there instead of reading its file again.
void recordLoadedFont(KoDbDatabase* database, const fs_ent& record, const std::u16string& requestedName)
{
    if (database)
        recordFontInTable(database, record, substitutedFontName().empty() ? requestedName : substitutedFontName());
}

void emptyTextFontSlot()
{
    shld().textFont = fs_ent{};
}

// Fails when there is no cache or the position lies past its end. Data must therefore be laid down
// without gaps: an offset table goes in before the definitions that follow it.
bool cacheWriteAt(std::uint32_t position, const void* data, std::size_t size)
{
    ShapeCache* cache = shld().cache.get();
    return cache && cache->seek(position) && cache->write(data, size);
}

// Lays the offsets out in little-endian order on any machine, the form activateFont reads back
// with loadLe32: 0x00000408 becomes 08 04 00 00.
std::vector<std::uint8_t> tableBytes(const std::vector<std::uint32_t>& table)
{
    std::vector<std::uint8_t> out(table.size() * 4);
    for (std::size_t i = 0; i < table.size(); ++i) {
        out[4 * i] = static_cast<std::uint8_t>(table[i]);
        out[4 * i + 1] = static_cast<std::uint8_t>(table[i] >> 8);
        out[4 * i + 2] = static_cast<std::uint8_t>(table[i] >> 16);
        out[4 * i + 3] = static_cast<std::uint8_t>(table[i] >> 24);
    }
    return out;
}

} // namespace

double extFontWidth()
{
    return storeState().extFontWidth;
}
void setExtFontWidth(double width)
{
    storeState().extFontWidth = width;
}

std::u16string& fontSearchFolder()
{
    return storeState().searchFolder;
}

double charScale()
{
    return storeState().charScale;
}
void setCharScale(double value)
{
    storeState().charScale = value;
}

// Looks for a dot exactly four places from the end, so a three-letter extension is what it
// recognises. "romans" becomes "romans.shx" and "txt.shx" stays as it is. An empty name stays
// empty.
std::u16string withShapeExtension(const std::u16string& name)
{
    if (name.empty())
        return name;
    if (name.size() < 5 || name[name.size() - 4] != u'.')
        return name + u".shx";
    return name;
}

// The positions restart at 0 and both font slots are emptied, since a record's tablePosition
// counts only within the cache it was written to.
void openShapeCache()
{
    shld_struc& store = shld();
    store.cache = std::make_unique<ShapeCache>();
    store.writePosition = 0;
    store.cacheEnd = 0;
    store.textFont = fs_ent{};
    store.bigFont = fs_ent{};
    fontSearchFolder() = u"?";
}

// hasOffsets is what marks the table as usable: while it is false, textFontOffset finds nothing
// and activateFont reads the table from the cache again.
void freeOffsetTable()
{
    shld().offsets.clear();
    shld().hasOffsets = false;
}

// ---------------------------------------------------------------------------------------------------------------
// Recognising and checking

std::int32_t shapeFileVersion(File& file)
{
    // The version text spans offsets 18 to 20; reading it there leaves the file's position alone.
    char text[3];
    std::size_t got = 0;
    if (file.readAt(18, text, 3, got) != SystemError::success || got != 3)
        return -1;
    // The result is the loader's own numbering, 1 for "1.0" and 2 for "1.1". Version 1 is the one
    // for which the loader adds shapes 256 to 258.
    if (std::memcmp(text, "1.0", 3) == 0)
        return 1;
    if (std::memcmp(text, "1.1", 3) == 0)
        return 2;
    return -1;
}

// Leaves the file just behind the 0x1A byte that ends the header text, which is where
// loadShapeFile goes on reading; the big-font and unicode loaders go back to the start themselves.
// The version stays -1 unless a shape file has a known version text.
FontFileKind readFontFileHeader(File& file, std::int32_t& version)
{
    version = -1;
    if (file.seek(0, SeekOrigin::begin) != SystemError::success)
        return FontFileKind::bad;
    char head[19];
    std::size_t count = 0;
    if (file.read(head, sizeof head, count) != SystemError::success || count != sizeof head)
        return FontFileKind::bad;
    FontFileKind kind = FontFileKind::bad;
    if (std::memcmp(head, "Tarnkit-86 shapes", 17) == 0) {
        kind = FontFileKind::shapeFile;
        version = shapeFileVersion(file);
    } else if (std::memcmp(head, "Tarnkit-86 bigfont", 18) == 0) {
        kind = FontFileKind::bigFont;
    } else if (std::memcmp(head, "Tarnkit-86 unifont", 18) == 0) {
        kind = FontFileKind::unicodeFont;
    } else {
        return FontFileKind::bad;
    }
    // After an 18-character signature the 19th byte may already be the 0x1A, and scanning on would
    // miss it. Otherwise the search goes on byte by byte, and a file that ends first is bad.
    if (head[18] == 0x1A)
        return kind;
    for (;;) {
        char byte = 0;
        if (file.read(&byte, 1, count) != SystemError::success || count != 1)
            return FontFileKind::bad;
        if (byte == 0x1A)
            return kind;
    }
}

// Tells whether a font of this kind may serve the wanted use, and prints the reason when it may
// not. Only the low three bits of useMask count, and none or all of them set accepts any font. The
// kind bits must match one case exactly, so a mix of library and big font ends as unsuitable.
std::int32_t checkFontUse(std::uint32_t useMask, std::uint32_t typeFlags, const std::u16string& fileName)
{
    useMask &= 7;
    if (useMask == 0 || useMask == 7)
        return 1;
    const std::uint32_t kind = typeFlags & (kFontShapeLibrary | kFontBig | 32 | kFontOutline);
    if (kind == kFontShapeLibrary) {
        if (useMask & kUseShapeLibrary)
            return 1;
        printMessage(msg::fontIsShapeLibrary, fileName.c_str());
        return 0;
    }
    if (kind == kFontBig) {
        if (useMask & kUseBigFont)
            return 1;
        printMessage(msg::fontIsBigFont, fileName.c_str(),
                     messageText((useMask & kUseTextFont) ? msg::fontIsBigFontAsText : msg::fontIsBigFontAsShapes));
        return 0;
    }
    if (kind == 0 || kind == 32 || kind == kFontOutline) {
        if (useMask & kUseTextFont)
            return 1;
        printMessage(msg::fontIsTextFont, fileName.c_str(),
                     messageText((useMask & kUseBigFont) ? msg::fontIsTextFontAsBig : msg::fontIsTextFontAsShapes));
        return 0;
    }
    printMessage(msg::fontUnsuitable, fileName.c_str());
    return 0;
}

// Reads a zero-ended name followed by the bytes above, below and modes. For "A", 0, 21, 7, 0 it
// stores above 21 and belowRatio 7 / 21, about 0.33. The record is written only after the length
// check, so a false return leaves it as it was.
bool parseFontDescription(fs_ent& record, const std::uint8_t* definition, std::size_t length, bool bigFont)
{
    std::size_t at = 0;
    while (at < length && definition[at] != 0)
        ++at;
    // The name must end, and above, below and modes must follow it.
    if (at == length || length - at - 1 < 3)
        return false;
    ++at;
    const std::uint8_t aboveByte = definition[at];
    // An above of 0 counts as 8, which also keeps the next line from dividing by zero.
    record.above = aboveByte == 0 ? 8.0 : aboveByte;
    record.belowRatio = definition[at + 1] / record.above;
    const std::uint8_t modes = definition[at + 2];
    std::uint32_t flags = bigFont ? kFontBig : 0;
    // Bit 0 wins over bit 1, and big fonts ignore bit 0: modes 3 gives kFontModesBit0 for a text
    // font and kFontVertical for a big font.
    if (!bigFont && (modes & 1))
        flags |= kFontModesBit0;
    else if (modes & 2)
        flags |= kFontVertical;
    record.kindFlags = static_cast<std::uint16_t>(flags);
    record.typeFlags = flags;
    if (bigFont) {
        // The width counts only when exactly two bytes follow the modes byte.
        const bool twoFollow = length - (at + 3) == 2;
        // The byte is signed, so 0xFF is a width of -1. A width of 0, whether read or by default,
        // is replaced by above.
        const auto width = static_cast<std::int8_t>(twoFollow ? definition[at + 3] : 0);
        setExtFontWidth(width != 0 ? static_cast<double>(width) : record.above);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Shape files

namespace {

struct IndexEntry
{
    std::uint16_t number = 0;
    std::uint16_t length = 0;
};

enum class LoadFault { none, badFile, cache };

/// The special symbols of version 1 files: which index entry provides each of shapes 256 to 258.
constexpr std::array<std::array<std::uint16_t, 2>, 3> kSymbolSources = {{{127, 248}, {128, 241}, {129, 237}}};

// Copies the definitions into the cache in index order and notes each position in store.offsets.
// They follow one another in the file with nothing between them, so each entry must be read or
// skipped by its exact length, or all later ones would shift. The closing EOF text helps to catch
// lengths that do not add up.
LoadFault readShapeDefinitions(FileReader& in, const std::vector<IndexEntry>& index, std::int32_t version,
                               const std::array<int, 3>& winners)
{
    shld_struc& store = shld();
    fs_ent& loading = fs_rec();
    std::array<std::vector<std::uint8_t>, 3> symbols;
    std::vector<std::uint8_t> definition;
    for (std::size_t i = 0; i < index.size(); ++i) {
        const IndexEntry& entry = index[i];
        // A number outside first to last would lead outside store.offsets.
        if (entry.number < loading.first || entry.number > loading.last)
            return LoadFault::badFile;
        std::uint32_t& slot = store.offsets[entry.number - loading.first];
        // A repeated number keeps its first definition and the later bytes are stepped over. 0 can
        // stand for "not seen yet" because the offset table lies in front of the definitions, so
        // none of them gets position 0.
        if (slot != 0) {
            if (!in.skip(entry.length))
                return LoadFault::badFile;
            continue;
        }
        definition.resize(entry.length);
        if (!in.bytes(definition.data(), definition.size()))
            return LoadFault::badFile;
        if (!cacheWriteAt(store.writePosition, definition.data(), definition.size()))
            return LoadFault::cache;
        slot = store.writePosition;
        store.writePosition += entry.length;
        // Shape 0 is the font's description. Reading it replaces the shape-library values that
        // loadShapeFileBody put into the record beforehand.
        if (entry.number == 0 && !parseFontDescription(loading, definition.data(), definition.size(), false))
            return LoadFault::badFile;
        if (version == 1) {
            for (int s = 0; s < 3; ++s)
                if (winners[s] == static_cast<int>(i))
                    symbols[s] = definition;
        }
    }
    if (version == 1) {
        for (int s = 0; s < 3; ++s) {
            if (winners[s] < 0)
                continue;
            if (!cacheWriteAt(store.writePosition, symbols[s].data(), symbols[s].size()))
                return LoadFault::cache;
            // The slot exists: a winner's number passed the range check and is at most 248, so
            // first is too, and last was raised to at least 256 + s. An offset the file itself
            // gave for that number is replaced.
            store.offsets[256 + s - loading.first] = store.writePosition;
            store.writePosition += static_cast<std::uint32_t>(symbols[s].size());
        }
    }
    char eof[3];
    if (!in.bytes(eof, 3) || std::memcmp(eof, "EOF", 3) != 0)
        return LoadFault::badFile;
    return LoadFault::none;
}

// Reads the number range, the count and the index, then lays the font into the cache from
// store.cacheEnd on. It does not move cacheEnd; loadShapeFile does so on success, so the next load
// overwrites what a failed one wrote. refused tells the caller that checkFontUse has already
// printed the message.
LoadFault loadShapeFileBody(FileReader& in, std::uint32_t useMask, std::int32_t version, bool& refused)
{
    shld_struc& store = shld();
    fs_ent& loading = fs_rec();
    loading.first = in.u16();
    loading.last = in.u16();
    if (in.isShort())
        return LoadFault::badFile;
    // A file that starts at shape 0 counts as a text font, any other as a shape library. The check
    // comes before anything is written to the cache.
    if (!checkFontUse(useMask, loading.first != 0 ? kFontShapeLibrary : 0, store.fileName)) {
        refused = true;
        return LoadFault::none;
    }
    const std::uint16_t count = in.u16();
    if (in.isShort() || count == 0)
        return LoadFault::badFile;
    std::vector<IndexEntry> index(count);
    for (IndexEntry& entry : index) {
        entry.number = in.u16();
        entry.length = in.u16();
    }
    if (in.isShort())
        return LoadFault::badFile;

    // For each special shape, the place in the index of the last entry that can provide it, or -1.
    // With number 127 at entry 5 and 248 at entry 90, winners[0] is 90.
    std::array<int, 3> winners = {-1, -1, -1};
    if (version == 1) {
        for (std::size_t i = 0; i < index.size(); ++i)
            for (int s = 0; s < 3; ++s)
                if (index[i].number == kSymbolSources[s][0] || index[i].number == kSymbolSources[s][1])
                    winners[s] = static_cast<int>(i);
        // The range grows to cover the added shapes: a file of 0 to 129 that has number 129
        // becomes 0 to 258.
        for (int s = 0; s < 3; ++s)
            if (winners[s] >= 0)
                loading.last = std::max<std::uint16_t>(loading.last, static_cast<std::uint16_t>(256 + s));
    }
    if (loading.last < loading.first)
        return LoadFault::badFile;

    // The table takes four bytes a slot from cacheEnd on and the definitions follow it. With
    // cacheEnd 0 and a range of 0 to 258, the 259 slots fill bytes 0 to 1035 and the first
    // definition goes to 1036.
    store.offsets.assign(static_cast<std::size_t>(loading.last - loading.first) + 1, 0);
    store.hasOffsets = true;
    loading.tablePosition = store.cacheEnd;
    store.writePosition = store.cacheEnd + static_cast<std::uint32_t>(store.offsets.size() * 4);
    // The zeros hold the table's place, as the cache refuses a seek past its end. The same call
    // after the definitions puts the real offsets in.
    if (!cacheWriteAt(store.cacheEnd, tableBytes(store.offsets).data(), store.offsets.size() * 4))
        return LoadFault::cache;

    // These values stand for a file without shape 0, which has no description to read them from.
    loading.kindFlags = kFontShapeLibrary;
    loading.typeFlags = kFontShapeLibrary;
    loading.above = 1.0;
    loading.belowRatio = 0.0;
    if (const LoadFault fault = readShapeDefinitions(in, index, version, winners); fault != LoadFault::none)
        return fault;
    if (!cacheWriteAt(store.cacheEnd, tableBytes(store.offsets).data(), store.offsets.size() * 4))
        return LoadFault::cache;
    return LoadFault::none;
}

} // namespace

// Expects the file just behind its header, where readFontFileHeader leaves it, and closes it
// whatever the outcome. Returns 1 once the font is the current text font, and 0 after a message
// has been printed.
std::int32_t loadShapeFile(const std::u16string& requestedName, File& file, std::uint32_t useMask, std::int32_t version,
                           KoDbDatabase* database)
{
    shld_struc& store = shld();
    fs_ent& loading = fs_rec();
    loading = fs_ent{};
    store.fileName = requestedName;
    FileReader in(file);
    bool refused = false;
    const LoadFault fault = loadShapeFileBody(in, useMask, version, refused);
    (void)file.close();
    // A refused use drops the offsets but leaves the text font's record in place. A bad file or an
    // unwritable cache, handled next, empties that record too.
    if (refused) {
        freeOffsetTable();
        return 0;
    }
    if (fault != LoadFault::none) {
        if (fault == LoadFault::badFile)
            printMessage(msg::shapeFileBad, store.fileName.c_str());
        else
            printMessage(msg::shapeCacheUnwritable);
        freeOffsetTable();
        emptyTextFontSlot();
        return 0;
    }
    loading.fileName = withShapeExtension(requestedName);
    loading.outlineHandle = 0;
    loading.tablePosition = store.cacheEnd;
    recordLoadedFont(database, loading, requestedName);
    // Only now does the written part of the cache belong to the font; the next font's table starts
    // behind it.
    store.cacheEnd = store.writePosition;
    store.textFont = loading;
    return 1;
}

// ---------------------------------------------------------------------------------------------------------------
// Big fonts

namespace {

/// The big fonts whose code page their name tells; other names go through the big-font map of the text engine.
struct BigFontCodePageName
{
    std::u16string_view name;
    std::int32_t codePage;
};
constexpr BigFontCodePageName kBigFontCodePages[] = {
    {u"kojpn.shx", 1}, {u"kojpn2.shx", 1}, {u"kojpnx.shx", 1}, {u"kojpnv.shx", 1}, {u"kokor.shx", 2},
    {u"kochs.shx", 3}, {u"kochs2.shx", 3}, {u"kochsx.shx", 3}, {u"kochsv.shx", 3}, {u"kocht.shx", 5},
};

/// Reads the header of the big font file: the escape ranges and where the hash index starts.
bool readBigFontHeader()
{
    shld_struc& store = shld();
    // Remembered lookups hold offsets into the former file and would give wrong answers for the
    // new one.
    store.bigFontLookups.clear();
    File& file = store.bigFontFile.file;
    if (file.seek(0, SeekOrigin::begin) != SystemError::success)
        return false;
    FileReader in(file);
    for (;;) {
        std::uint8_t byte = 0;
        if (!in.bytes(&byte, 1))
            return false;
        if (byte == 0x1A)
            break;
    }
    (void)in.u16();
    store.slotCount = in.u16();
    const std::uint16_t rangeCount = in.u16();
    // Counts past this do not fit the lookups' 16-bit arithmetic.
    if (in.isShort() || rangeCount >= 16384)
        return false;
    store.escapes.resize(rangeCount);
    for (EscapeRange& range : store.escapes) {
        range.first = in.u16();
        range.last = in.u16();
    }
    if (in.isShort())
        return false;
    // The index starts right behind the ranges: with two of them, 6 + 8 = 14 bytes after the 0x1A
    // byte. shseek adds its slot offsets to this position.
    std::uint64_t position = 0;
    if (file.position(position) != SystemError::success)
        return false;
    store.indexStart = static_cast<std::uint32_t>(position);
    return true;
}

/// Reads the big font's description and makes it the current big font. False after reporting why.
bool takeBigFontDescription(const std::u16string& fileName)
{
    // Needs slotCount and indexStart from readBigFontHeader, and fs_rec() with its fileName set,
    // because the code page is worked out from that name. The description is the entry with code
    // 0.
    shld_struc& store = shld();
    fs_ent& loading = fs_rec();
    hashent entry;
    if (shseek(0, entry, store.bigFontFile, store.indexStart, static_cast<std::int16_t>(store.slotCount)) <= 0) {
        printMessage(msg::bigFontNoDescription, fileName.c_str());
        return false;
    }
    std::vector<std::uint8_t> definition(entry.length);
    if (!store.bigFontFile.seek(entry.offset) ||
        store.bigFontFile.read(definition.data(), definition.size()) != definition.size()) {
        printMessage(msg::bigFontBad, fileName.c_str());
        return false;
    }
    if (!parseFontDescription(loading, definition.data(), definition.size(), true)) {
        printMessage(msg::bigFontBad, fileName.c_str());
        return false;
    }
    store.bigFont = loading;
    bigFontCodePage() = bigFontCodePageOf(loading.fileName);
    return true;
}

} // namespace

// Compares the bare file name without regard to ASCII case, so "C:\Fonts\KOJPN.SHX" gives 1. Names
// outside the table are asked of the big-font map. 0 is the value that bigFontHasCharacter takes
// as no code page.
std::int32_t bigFontCodePageOf(const std::u16string& fileName)
{
    if (fileName.empty())
        return 0;
    std::u16string base = fileName;
    if (const auto slash = base.find_last_of(u"\\/:"); slash != std::u16string::npos)
        base.erase(0, slash + 1);
    for (const BigFontCodePageName& known : kBigFontCodePages)
        if (kodb::equalsAsciiNoCase(base, std::u16string(known.name)))
            return known.codePage;
    return bigFontMapCodePageIndex(base);
}

// slotCount, indexStart and the code page keep their old values; the lookups do not reach them
// while the emptied record makes bfResident false.
void unloadBigFont()
{
    shld_struc& store = shld();
    store.escapes.clear();
    store.bigFontLookups.clear();
    (void)store.bigFontFile.file.close();
    store.bigFont = fs_ent{};
}

// The cache and its two positions are reset together, so that cacheEnd does not point into a cache
// that is gone. The maps and the outline fonts are let go even when the thread has no store of its
// own.
void releaseShapeFontState()
{
    fontStateChanged();
    unloadMaps();
    // The unloading thread's own fonts; where its state has ended with it, there is nothing left to let go.
    if (ThreadOwn<StoreState>::peek()) {
        shld_struc& store = shld();
        store.cache.reset();
        store.cacheEnd = 0;
        store.writePosition = 0;
        freeOffsetTable();
        unloadBigFont();
        store.textFont = fs_ent{};
        store.fileName.clear();
        fs_rec() = fs_ent{};
        fontSearchFolder() = u"?";
    }
    clearOutlineFonts();
}

// Takes the file over and keeps it open, since definitions are read from it on demand and not
// copied to the cache. The use check comes first, so a refusal leaves the current big font working
// and the file with the caller. A failure after that leaves no big font current.
std::int32_t loadBigFont(const std::u16string& requestedName, File&& file, std::uint32_t useMask,
                         KoDbDatabase* database)
{
    shld_struc& store = shld();
    fs_ent& loading = fs_rec();
    store.fileName = requestedName;
    if (!checkFontUse(useMask, kFontBig, store.fileName))
        return 0;
    unloadBigFont();
    loading = fs_ent{};
    loading.kindFlags = kFontBig;
    loading.typeFlags = kFontBig;
    loading.fileName = withShapeExtension(requestedName);
    store.bigFontFile.file = std::move(file);
    if (!readBigFontHeader()) {
        printMessage(msg::bigFontBad, store.fileName.c_str());
        unloadBigFont();
        return 0;
    }
    if (!takeBigFontDescription(store.fileName)) {
        unloadBigFont();
        return 0;
    }
    // takeBigFontDescription has already copied the record into store.bigFont, so the handle is
    // set in both copies.
    loading.outlineHandle = 0;
    store.bigFont.outlineHandle = 0;
    recordLoadedFont(database, loading, requestedName);
    return 1;
}

// Swaps the two bytes of the code before taking the remainder: 0x8140 becomes 0x4081, which is
// 16513, and with 100 slots that gives slot 13. The slots in the file are placed by this rule, so
// a change here would lose codes. size must be above 0, which shseek makes sure of.
std::int32_t shhash(std::uint32_t code, std::int32_t size)
{
    const std::uint32_t swapped = ((code >> 8) & 0xFF) | ((code << 8) & 0xFF00);
    return static_cast<std::int32_t>(swapped % static_cast<std::uint32_t>(size));
}

// Probes the index from the hashed slot on and wraps at its end. The result is the number of
// probes when the code is found, minus that number when an empty slot ends the search, and 0 when
// neither happens: a code in the second slot tried gives 2. entry holds whichever slot was read
// last, so it counts only after a positive result.
std::int32_t shseek(std::uint16_t code, hashent& entry, ShapeStream& stream, std::uint32_t indexStart,
                    std::int16_t slotCount)
{
    // A slot count above 32767 arrives here as a negative number and is treated like an empty
    // index.
    if (slotCount < 1)
        return 0;
    std::int32_t slot = shhash(code, slotCount);
    // The limit on probes ends the search in a full index that lacks the code; without it the
    // wrapping would go on for good.
    for (std::int32_t probes = 1; probes <= slotCount; ++probes) {
        std::uint8_t raw[8];
        // A damaged index cannot be probed further: report it and let the code count as missing.
        if (!stream.seek(indexStart + 8ull * static_cast<std::uint32_t>(slot)) || stream.read(raw, 8) != 8) {
            printMessage(msg::bigFontBad,
                         shld().bigFont.fileName.empty() ? shld().fileName.c_str() : shld().bigFont.fileName.c_str());
            return 0;
        }
        entry.code = kodb::loadLe16(raw);
        entry.length = kodb::loadLe16(raw + 2);
        entry.offset = kodb::loadLe32(raw + 4);
        // An offset of 0 marks an empty slot. It is tested before the code, or a search for code 0
        // would take an empty slot holding code 0 as the description.
        if (entry.offset == 0)
            return -probes;
        if (entry.code == code)
            return probes;
        slot = (slot + 1) % slotCount;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Unicode fonts

std::int32_t loadUnicodeFont(const std::u16string& requestedName, File& file, std::uint32_t useMask,
                             KoDbDatabase* database)
{
    shld_struc& store = shld();
    fs_ent& loading = fs_rec();
    store.fileName = requestedName;
    // The font is built aside and store.textFont is replaced only at the end, so a bad file or a
    // refused use leaves the current text font in place.
    auto font = std::make_shared<CShFont>();
    if (file.seek(0, SeekOrigin::begin) != SystemError::success || !font->loadFont(file)) {
        (void)file.close();
        printMessage(msg::fontFileBad, store.fileName.c_str());
        return 0;
    }
    loading = fs_ent{};
    std::uint32_t flags = kFontUnicode;
    if (font->getFontEncoding() == 2)
        flags |= kFontShapeLibrary;
    // The unicode mark goes into typeFlags alone; kindFlags keeps just the library bit here and
    // gains the mode bits further down.
    loading.kindFlags = static_cast<std::uint16_t>(flags & kFontShapeLibrary);
    loading.typeFlags = flags;
    if (!checkFontUse(useMask, flags, store.fileName)) {
        (void)file.close();
        return 0;
    }
    if (flags & kFontShapeLibrary) {
        loading.above = 1.0;
        loading.belowRatio = 0.0;
        font->codeRange(loading.first, loading.last);
    } else {
        // Follows the rules of parseFontDescription: an ascent of 0 counts as 8, and bit 0 of
        // modes wins over bit 1. An ascent of 8 with a descent of 2 gives a belowRatio of 0.25.
        const std::uint8_t ascent = font->getFontAscent();
        loading.above = ascent == 0 ? 8.0 : ascent;
        font->setCharHeight(loading.above);
        loading.belowRatio = font->getFontDescent() / loading.above;
        const std::uint8_t modes = font->getFontModes();
        const std::uint32_t extra = (modes & 1) ? kFontModesBit0 : ((modes & 2) ? kFontVertical : 0);
        loading.kindFlags = static_cast<std::uint16_t>(loading.kindFlags | extra);
        loading.typeFlags |= extra;
    }
    loading.fileName = withShapeExtension(requestedName);
    // The local pointer is empty from here on, so all questions to the font must come before. The
    // copy in store.textFont shares the same CShFont.
    loading.font = std::move(font);
    loading.outlineHandle = 0;
    recordLoadedFont(database, loading, requestedName);
    store.textFont = loading;
    (void)file.close();
    return 1;
}

// ---------------------------------------------------------------------------------------------------------------
// Making a recorded font current

namespace {

// Font file names compare ASCII letters without case; a name beyond ASCII falls back to the full comparison.
bool sameFontFileName(const std::u16string& a, const std::u16string& b)
{
    if (kodb::equalsAsciiNoCase(a, b))
        return true;
    const auto beyondAscii = [](const std::u16string& name) {
        return std::any_of(name.begin(), name.end(), [](char16_t c) { return c > 0x7F; });
    };
    return (beyondAscii(a) || beyondAscii(b)) && KoString(a.c_str()).compareNoCase(b.c_str()) == 0;
}

} // namespace

// Makes a font current from its record. Outline and unicode records carry what they need, a shape
// font gets its table back from the cache, and a big font has its file opened again. The record is
// copied before anything is cleared, so a caller may pass a reference to fs_rec() or to one of the
// font slots.
bool activateFont(const fs_ent& record)
{
    shld_struc& store = shld();
    // What measures and draws next asks the current record (tt_font_handle and the font's ratios): a font made
    // current becomes that record too, or an outline face made current before would go on answering.
    const fs_ent made = record;
    if (made.outlineHandle != 0) {
        freeOffsetTable();
        store.textFont = made;
        fs_rec() = made;
        return true;
    }
    // The text font's index, or the big font itself, is still in place: the record only becomes current again. The
    // big font needs no index of the text font, so it is taken back also while an outline or unicode font is current.
    const bool sameTextFont = store.hasOffsets && sameFontFileName(made.fileName, store.textFont.fileName);
    const bool sameBigFont = !store.bigFont.fileName.empty() && sameFontFileName(made.fileName, store.bigFont.fileName);
    if (sameTextFont || sameBigFont) {
        (made.isBigFont() ? store.bigFont : store.textFont) = made;
        // A big font stands beside the text font, so taking it back leaves the current record
        // alone.
        if (!made.isBigFont())
            fs_rec() = made;
        return true;
    }
    if (made.isBigFont()) {
        unloadBigFont();
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        char16_t path[260] = {};
        if (!host || kodb::findHostFile(*host, path, 259, made.fileName.c_str(), nullptr, kFontSearchHint) != Tarn::eOk)
            return false;
        File file;
        if (file.open(path, platform::FileAccess::read, platform::FileShare::read,
                      platform::FileDisposition::openExisting) != SystemError::success)
            return false;
        store.bigFontFile.file = std::move(file);
        store.fileName = made.fileName;
        // Must come before the description is read: takeBigFontDescription fills fs_rec() and
        // copies it, name included, into store.bigFont.
        fs_rec() = made;
        if (!readBigFontHeader()) {
            printMessage(msg::bigFontBad, made.fileName.c_str());
            unloadBigFont();
            return false;
        }
        if (!takeBigFontDescription(made.fileName)) {
            unloadBigFont();
            return false;
        }
        return true;
    }
    // The record holds the CShFont itself, so neither the file nor the cache is needed.
    if (made.isUnicode()) {
        store.textFont = made;
        fs_rec() = made;
        return true;
    }
    // Both are cleared before the table is read, so a failure below leaves no text font at all and
    // not a record paired with another font's offsets.
    freeOffsetTable();
    store.textFont = fs_ent{};
    if (!store.cache || !store.cache->seek(made.tablePosition) || made.last < made.first)
        return false;
    // A font of 0 to 258 has 259 offsets, read as 1036 bytes.
    const std::size_t count = static_cast<std::size_t>(made.last - made.first) + 1;
    std::vector<std::uint8_t> raw(count * 4);
    if (store.cache->read(raw.data(), raw.size()) != raw.size())
        return false;
    store.offsets.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        store.offsets[i] = kodb::loadLe32(raw.data() + 4 * i);
    store.hasOffsets = true;
    store.textFont = made;
    fs_rec() = made;
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Lookups

bool bfResident()
{
    return !shld().bigFont.fileName.empty() && shld().bigFont.isBigFont();
}

bool ufResident()
{
    return !shld().textFont.fileName.empty() && shld().textFont.isUnicode();
}

std::uint64_t tt_font_handle()
{
    return fs_rec().outlineHandle;
}

namespace {

// Gives the cache position of a shape in the text font. Slots count from first: in a font of 130
// to 140, code 132 is slot 2. An offset of 0 means that the file had no such shape. The table's
// size is checked as well as the range, since the record and the table are set in separate steps.
bool textFontOffset(std::uint16_t code, std::uint32_t& offset)
{
    const shld_struc& store = shld();
    const fs_ent& font = store.textFont;
    if (font.fileName.empty() || font.isUnicode() || !store.hasOffsets)
        return false;
    if (code < font.first || code > font.last || static_cast<std::size_t>(code - font.first) >= store.offsets.size())
        return false;
    offset = store.offsets[code - font.first];
    return offset != 0;
}

// Remembers the index's answers in bigFontLookups, so a repeated character costs no further file
// reads. A stored offset of 0 stands for a code the index is known to lack.
bool bigFontOffset(std::uint16_t code, hashent& entry)
{
    shld_struc& store = shld();
    if (!bfResident())
        return false;
    if (const auto known = store.bigFontLookups.find(code); known != store.bigFontLookups.end()) {
        entry.code = code;
        entry.length = known->second.first;
        entry.offset = known->second.second;
        return entry.offset != 0;
    }
    const std::int32_t probes =
        shseek(code, entry, store.bigFontFile, store.indexStart, static_cast<std::int16_t>(store.slotCount));
    // A found code and one that meets an empty slot are answers of the index; a failed read is asked again.
    if (probes > 0)
        store.bigFontLookups[code] = {entry.length, entry.offset};
    else if (probes < 0)
        store.bigFontLookups[code] = {0, 0};
    return probes > 0;
}

} // namespace

// Looks in the text font, then in the big font, and gives back the stream placed at the
// definition. When neither has the code, the search runs once more for '?', except with a shape
// library, where the result is null. A stream in return may thus stand at the '?' shape. The store
// keeps ownership, and the next lookup moves the stream.
ShapeStream* seekShape(std::uint16_t code)
{
    shld_struc& store = shld();
    for (;;) {
        // A unicode font has no definitions in the cache, so there is no stream to give; callers
        // ask its CShFont instead.
        if (ufResident() && !bfResident())
            return nullptr;
        std::uint32_t offset = 0;
        if (textFontOffset(code, offset)) {
            setCharScale(store.textFont.above);
            // An offset that leads outside the cache is a damaged table: the shape counts as missing.
            if (store.cache && store.cache->seek(offset))
                return store.cache.get();
            return nullptr;
        }
        hashent entry;
        if (bigFontOffset(code, entry)) {
            setCharScale(store.bigFont.above);
            if (store.bigFontFile.seek(entry.offset))
                return &store.bigFontFile;
            printMessage(msg::bigFontBad, store.bigFont.fileName.c_str());
            return nullptr;
        }
        // On the second pass the code is '?', which ends the loop here.
        if (code == u'?' || store.textFont.isShapeLibrary())
            return nullptr;
        code = u'?';
    }
}

// Asks the text font alone and without the '?' of seekShape, so true means that this very number
// is there. The cache is then placed at its definition.
bool shape_find(std::uint16_t number)
{
    shld_struc& store = shld();
    std::uint32_t offset = 0;
    if (!textFontOffset(number, offset))
        return false;
    setCharScale(store.textFont.above);
    if (!store.cache || !store.cache->seek(offset)) {
        hostPrint(u"ERROR: !SHLOAD SHFIND S\n");
        return false;
    }
    return true;
}

bool bigfont_find(std::uint16_t code)
{
    shld_struc& store = shld();
    hashent entry;
    if (!bigFontOffset(code, entry))
        return false;
    setCharScale(store.bigFont.above);
    if (!store.bigFontFile.seek(entry.offset)) {
        hostPrint(u"ERROR: !SHLOAD SHFIND B\n");
        return false;
    }
    return true;
}

// True also when seekShape settled for '?', so it tells that there is something to draw and not
// that the code itself exists. The unicode font is asked second, as it answers without a stream.
bool findShape(std::uint16_t code)
{
    if (seekShape(code))
        return true;
    return ufResident() && shld().textFont.font && shld().textFont.font->hasGlyph(code);
}

bool findGlyph(std::uint16_t code)
{
    // A current outline font counts as having every code and is not asked.
    return tt_font_handle() != 0 || findShape(code);
}

bool findUCGlyph(std::uint16_t code)
{
    if (tt_font_handle() != 0)
        return true;
    const fs_ent& font = shld().textFont;
    return ufResident() && font.font && font.font->hasGlyphCode(code);
}

// A unicode font of encoding 1 answers alone, from its pages, and the big font's ranges are then
// not asked. In other cases the ranges decide, with both ends included.
bool shescp(std::uint16_t code)
{
    const fs_ent& font = shld().textFont;
    if (ufResident() && font.font && font.font->getFontEncoding() == 1) {
        const std::uint8_t low = code & 0xFF;
        return low != 0 && font.font->hasPage(low);
    }
    if (bfResident()) {
        for (const EscapeRange& range : shld().escapes)
            if (code >= range.first && code <= range.last)
                return true;
    }
    return false;
}

// Only codes 0 to 127 can pass. shfindUC hands in a character's high byte: U+4E00 gives 0x4E,
// which goes on to shescp, while U+AC00 gives 0xAC, which is turned down here.
bool bigfont_escape(std::uint16_t code)
{
    if (code & 0xFF80)
        return false;
    return shescp(code);
}

namespace {

/// The code of a character in a code page, or 0 when it has none.
std::uint16_t encodeIn(std::uint32_t codePage, char16_t character)
{
    const CodePageTable* table = codePageTable(codePage);
    return table ? table->encode(character) : 0;
}

/// The big-font code of a wide character, tried against the big font.
bool bigFontHasCharacter(char16_t character, std::uint16_t language)
{
    // The character's code in the big font's own code page is tried first, then its user-defined
    // code. A language must belong to the same code page as the font; language 0 leaves that open.
    const std::int32_t codePageIndex = bigFontCodePage();
    if (codePageIndex == 0)
        return false;
    if (language != 0 && KoCodePage::LanguageToCodePageIndex(language) != codePageIndex)
        return false;
    const std::uint16_t code = encodeIn(KoCodePage::CodePageIndexToCodePage(codePageIndex), character);
    if (code != 0 && bigfont_find(code))
        return true;
    std::uint16_t userDefined = 0;
    return KoCodePage::DBCSForUserDefinedUnicode(userDefined, character) && userDefined != 0 &&
           bigfont_find(userDefined);
}

} // namespace

// Asks the outline font, the unicode font, the big font and last the text font's shapes, and stops
// at the first that has the character. The tries through bigfont_find and shape_find also move the
// stream and set charScale when they succeed.
bool shfindUC(char16_t character, std::uint16_t language)
{
    if (tt_font_handle() != 0)
        return true;
    const fs_ent& font = shld().textFont;
    if (ufResident() && font.font && font.font->hasGlyphCode(character))
        return true;
    if (bfResident() &&
        (bigfont_escape(static_cast<std::uint16_t>(character >> 8)) || bigFontHasCharacter(character, language)))
        return true;
    // The steps below go through shape_find, which finds nothing while a unicode font is the text
    // font.
    if (ufResident())
        return false;
    // The degree, plus-minus and empty-set signs have the fixed shape numbers 256 to 258, which
    // the loader fills for version 1 files.
    if (character == 0x00B0)
        return shape_find(256);
    if (character == 0x00B1)
        return shape_find(257);
    if (character == 0x2205)
        return shape_find(258);
    if (character < 128)
        return shape_find(character);
    // Tries the character's code in each listed code page. Codes of 0x100 and above are left out,
    // so a two-byte code is not taken for a shape number. In a page that encodes é as 0xE9, shape
    // 233 is tried.
    for (std::int32_t entry = 0; entry < KoCodePage::CodePageCount(); ++entry) {
        const std::uint16_t code = encodeIn(KoCodePage::CodePageEntry(entry), character);
        if (code != 0 && code < 0x100 && shape_find(code))
            return true;
    }
    return false;
}

// Returns 0 with the name, or -1. For a font read from a stream, success leaves the stream just
// behind the name's zero byte, at the rest of the definition; a stream that ends early gives -1
// with the letters read so far in name. Each byte becomes one character without any code page
// conversion.
std::int32_t getShapeName(std::uint16_t number, std::u16string& name)
{
    name.clear();
    const fs_ent& font = shld().textFont;
    if (ufResident()) {
        if (!font.font)
            return -1;
        std::string text;
        if (!font.font->getName(number, text))
            return -1;
        name.assign(text.begin(), text.end());
        return 0;
    }
    ShapeStream* stream = seekShape(number);
    if (!stream)
        return -1;
    for (;;) {
        std::uint8_t byte = 0;
        if (stream->read(&byte, 1) != 1)
            return -1;
        if (byte == 0)
            return 0;
        name.push_back(byte);
    }
}

// Tries the numbers one after another, so the lowest match wins and each try may seek and read.
// Shape 0 is the font's description and is left out. The counter has 32 bits, because a 16-bit one
// could not pass a last of 65535 and the loop would not end.
std::int32_t findShape(const std::u16string& name)
{
    const fs_ent& font = shld().textFont;
    for (std::uint32_t number = std::max<std::uint16_t>(font.first, 1); number <= font.last; ++number) {
        std::u16string candidate;
        if (getShapeName(static_cast<std::uint16_t>(number), candidate) == 0 &&
            kodb::equalsAsciiNoCase(candidate, name))
            return static_cast<std::int32_t>(number);
    }
    return -1;
}

} // namespace kodb

namespace kodb {

namespace {

/// An outline font named by its file: the installed font of that file, under its face, bold and italic.
std::int32_t loadOutlineFontFile(const std::u16string& fileName, KoDbDatabase* database)
{
    // Cuts off the folder and the extension, so "C:\Fonts\sample.ttf" is asked of the catalogue as
    // "sample.TTF". findOutlineFont reports success as 0, which is turned into the 1 that the
    // other loaders return.
    std::u16string base = fileName;
    if (const auto slash = base.find_last_of(u"\\/:"); slash != std::u16string::npos)
        base.erase(0, slash + 1);
    if (base.size() > 4 && base[base.size() - 4] == u'.')
        base.erase(base.size() - 4);
    CFontInfoImp& catalogue = koFontInfo().imp();
    std::u16string face;
    bool bold = false, italic = false;
    std::int32_t charSet = 0, pitchAndFamily = 0;
    if (catalogue.FileToFontName(base + u".TTF", face, bold, italic, charSet, pitchAndFamily))
        return findOutlineFont(&fileName, face, bold, italic, charSet, pitchAndFamily, 64, database) == 0 ? 1 : 0;
    // No installed file of that name: the name may be a font's full name or its typeface.
    CFontInfoItem* item = nullptr;
    // item is checked as well as the result, since it is dereferenced below.
    if ((!catalogue.FontInfoFromFullFontName(base, &item) || !item) &&
        (!catalogue.FontInfoFromTypeFaceName(base, &item) || !item))
        return 0;
    // Weights above 400, the regular weight, count as bold: 700 does and 400 does not.
    return findOutlineFont(&fileName, item->typeface_NA(), item->fontWeight() >= 401, item->italic() != 0,
                           item->charSet(), item->pitchAndFamily(), 64, database) == 0
               ? 1
               : 0;
}

} // namespace

bool& hostSuppliedFont()
{
    return storeState().hostSuppliedFont;
}

std::u16string& substitutedFontName()
{
    return storeState().substitutedFontName;
}

// Returns 1 when the font is current and suits useMask, and 0 otherwise. The load lock is held
// until the function returns, so it covers the search in the drawing's records as well as the load
// that follows.
std::int32_t loadFontFile(const std::u16string& name, std::uint32_t useMask, KoDbDatabase* database)
{
    if (name.size() > 1023) {
        printMessage(msg::fontNameTooLong, name.c_str());
        return 0;
    }
    const FontLoadLock lock(database);
    if (!lock.held())
        return 0;
    useMask &= ~static_cast<std::uint32_t>(kUseNoAlternate);
    const std::u16string fileName = withShapeExtension(name);
    // A name that came without a three-letter extension already ends in .shx here, so only an
    // empty name gives an empty extension.
    const std::u16string extension = fileName.size() > 4 ? fileName.substr(fileName.size() - 3) : std::u16string();
    auto extensionIs = [&](std::u16string_view wanted) {
        return extension.size() == 3 && kodb::equalsAsciiNoCase(extension, std::u16string(wanted));
    };
    if (extensionIs(u"pfb") || extensionIs(u"pfa"))
        return 0;
    if (extensionIs(u"ttf"))
        return loadOutlineFontFile(fileName, database);
    // A font the drawing has loaded before is made current from its record.
    fs_ent recorded;
    // hostSuppliedFont turns the search in the records off, so the file is looked for anew. A
    // record that is found but cannot be made current ends the load with 0, and the file is not
    // searched for.
    if (!hostSuppliedFont() && findFontRecord(fileName, recorded, database) >= 0) {
        if (!activateFont(recorded))
            return 0;
        return checkFontUse(useMask, recorded.typeFlags, fileName);
    }
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    char16_t path[1024] = {};
    // A .shx font that the host cannot find gives 0; a name with another extension may still be an
    // installed outline font.
    if (!host || kodb::findHostFile(*host, path, 1024, fileName.c_str(), database, kFontSearchHint) != Tarn::eOk)
        return extensionIs(u"shx") ? 0 : loadOutlineFontFile(fileName, database);
    File file;
    if (file.open(path, platform::FileAccess::read, platform::FileShare::read,
                  platform::FileDisposition::openExisting) != SystemError::success)
        return 0;
    // Must come before the loaders run, as cacheWriteAt fails without a cache.
    if (!shld().cache)
        openShapeCache();
    // A load for big-font use alone keeps the text font's offsets, because the two fonts are
    // current side by side.
    if (useMask != kUseBigFont)
        freeOffsetTable();
    std::int32_t version = -1;
    // The big-font loader takes the file over once the use check has passed; the other two close
    // it themselves on every path.
    switch (readFontFileHeader(file, version)) {
    case FontFileKind::shapeFile: return loadShapeFile(fileName, file, useMask, version, database);
    case FontFileKind::bigFont: return loadBigFont(fileName, std::move(file), useMask, database);
    case FontFileKind::unicodeFont: return loadUnicodeFont(fileName, file, useMask, database);
    case FontFileKind::bad: break;
    }
    printMessage(msg::fontFileBad, fileName.c_str());
    return 0;
}

} // namespace kodb
