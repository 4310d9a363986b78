#include "fonts/font_resolution.h"
#include "fonts/font_catalogue.h"
#include "foundation/basics/held_exception.h"
#include "foundation/basics/thread_own.h"

#include "database/core/database_imp.h"
#include "fonts/font_map.h"
#include "fonts/font_table_access.h"
#include "fonts/messages.h"
#include "fonts/outline_fonts.h"
#include "fonts/shape_interpreter.h"
#include "fonts/shape_store.h"
#include "fonts/unicode_font.h"
#include "foundation/strings/ascii_case.h"
#include "runtime/host/fatal.h"
#include "runtime/host/library_thread.h"
#include "runtime/host/machine_fonts.h"

#include <kodb/database/core/globals.h>
#include <kodb/database/core/lock.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/runtime/host/host_services.h>

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace kodb {

namespace {

std::u16string folderOf(const std::u16string& name)
{
    const auto end = name.find_last_of(u"\\/:");
    return end == std::u16string::npos ? std::u16string() : name.substr(0, end + 1);
}

std::u16string baseOf(const std::u16string& name)
{
    const auto end = name.find_last_of(u"\\/:");
    return end == std::u16string::npos ? name : name.substr(end + 1);
}

/// Loads the host's alternate font: a file name when it has a '.', else an outline face.
bool loadAlternate(const std::u16string& alternate, std::uint32_t use, KoDbDatabase* database)
{
    if (alternate.find(u'.') != std::u16string::npos)
        return loadFontFile(alternate, use, database) == 1;
    return findOutlineFont(nullptr, alternate, false, false, 0, 0, 64, database) == 0;
}

// The forms under which a font may have been asked for: as given, without an extension of a font file, and the
// folder part.
std::vector<std::u16string> requestVariants(const std::u16string& name)
{
    std::vector<std::u16string> names{name};
    const auto dot = name.find_last_of(u'.');
    if (dot != std::u16string::npos && name.size() - dot == 4) {
        const std::u16string extension = kodb::asciiLowercase(name.substr(dot + 1));
        if (extension == u"shx" || extension == u"pfb" || extension == u"pfa" || extension == u"ttf")
            names.push_back(name.substr(0, dot));
    }
    if (const auto end = name.find_last_of(u"\\/:"); end != std::u16string::npos)
        names.push_back(name.substr(0, end + 1));
    return names;
}

// Tells the host, through the globals, that a font the map or its own answer named is current.
void markFontLoaded()
{
    if (KoDbGlobals* globals = kodbCurrentGlobals(kodbHostApplicationServices()))
        globals->setFontLoaded(true);
}

// The first time the machine's own font stands in for one that nothing supplies, the host hears which it is.
void tellOfMachineFont(const std::u16string& name, const std::u16string& alternate)
{
    if (alternate.empty() || alternate != machineSansSerifFamily())
        return;
    // Thread rule: told once in the process, by whichever thread loads the stand-in first.
    static std::once_flag told;
    std::call_once(told, [&] { printMessage(msg::fontMachineStandsIn, name.c_str(), alternate.c_str()); });
}

std::u16string hostText(const char16_t* text)
{
    return text ? std::u16string(text) : std::u16string();
}

/// The outline branch: the installed font closest to the typeface, or the host's alternate.
std::int32_t loadTypeface(const std::u16string& typeface, bool bold, bool italic, std::int32_t charSet,
                          std::int32_t pitchAndFamily, std::uint32_t use, bool substitute, KoDbDatabase* database)
{
    if (mapFont(typeface, nullptr, database) == 1)
        return 1;
    std::u16string fullName;
    auto isInstalled = [&](bool b, bool i) { return koFontInfo().imp().FontNameToFullName(typeface, b, i, fullName); };
    bool installed = isInstalled(bold, italic);
    const bool tries[4][2] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (int i = 0; !installed && i < 4; ++i)
        if (isInstalled(tries[i][0], tries[i][1])) {
            bold = tries[i][0];
            italic = tries[i][1];
            installed = true;
        }
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!installed && substitute && use != kUseShapeLibrary && use != kUseBigFont && host) {
        const std::u16string alternate = hostText(host->alternateFont());
        if (!alternate.empty() && loadAlternate(alternate, use, database)) {
            (void)fontMap().addMapping(typeface, alternate);
            tellOfMachineFont(typeface, alternate);
            return -1;
        }
    }
    const FontLoadLock lock(database);
    if (!lock.held())
        return 0;
    return findOutlineFont(nullptr, typeface, bold, italic, charSet, pitchAndFamily, 64, database) == 0 ? 1 : 0;
}

} // namespace

FontLoadLock::FontLoadLock(KoDbDatabase* database)
{
    KoDbImpLock* lock = database ? KoDbImpDatabase::of(database)->documentLock() : nullptr;
    if (!lock || KoDbImpLock::m_bLockingDisabled || !onLibraryMainThread() || lock->slowIsMyLock())
        return;
    // A font load writes the drawing's font table; the command name keeps the lock's reactors from vetoing it.
    mHeld = lock->setLocked(KoAp::kWrite, u"#FONTLOAD", false) == Tarn::eOk;
    if (mHeld)
        mTaken = lock;
}

FontLoadLock::~FontLoadLock()
{
    if (mTaken)
        (void)mTaken->setUnlocked();
}

bool activateRecordedFont(const std::u16string& fileName, KoDbDatabase* database, int shapeLibrary)
{
    fs_ent recorded;
    if (findFontRecord(fileName, recorded, database) < 0)
        return false;
    if (shapeLibrary >= 0 && recorded.isShapeLibrary() != (shapeLibrary != 0))
        return false;
    return activateFont(recorded);
}

bool currentFontsDrawText()
{
    return seekShape(0) != nullptr || (ufResident() && !shld().textFont.isShapeLibrary()) || tt_font_handle() != 0;
}

// Thread rule for this file: each thread's own, as the text engine's state is (fonts/shape_store.h).
ts_rec_struc& ts_rec()
{
    return ThreadOwn<ts_rec_struc>::get();
}

namespace {

/// A text style's font file that the font map replaces, loaded: true when it is current and draws text.
bool loadMappedStyleFont(const std::u16string& fontFile, KoDbDatabase* database)
{
    const std::optional<std::u16string> mapped = fontFile.empty() ? std::nullopt : fontMap().mapCommon(fontFile);
    if (!mapped)
        return false;
    const std::u16string file = withShapeExtension(*mapped);
    if (!(activateRecordedFont(file, database) ||
          loadFontFile(file, kUseTextFont | kUseBigFont | kUseNoAlternate, database) == 1) ||
        !currentFontsDrawText())
        return false;
    markFontLoaded();
    return true;
}

} // namespace

std::int32_t loadStyleFonts(KoDbDatabase* database)
{
    const ts_rec_struc& style = ts_rec();
    if (style.flags >= ts_rec_struc::kUnusable)
        return 0;
    shapeStyleState().vertical = (style.flags & ts_rec_struc::kVertical) != 0;
    const bool shapeLibrary = (style.flags & ts_rec_struc::kShapeLibrary) != 0;
    if (!loadMappedStyleFont(style.fontFile, database)) {
        if (!style.typeface.empty()) {
            const FontLoadLock lock(database);
            if (!lock.held())
                return -1;
            return shpload(u" ", 0, database, false, style.typeface, style.bold, style.italic, style.charSet,
                           style.pitchAndFamily) != 0
                       ? 1
                       : -1;
        }
        if (!style.fontFile.empty()) {
            const std::u16string file = withShapeExtension(style.fontFile);
            if (!activateRecordedFont(file, database)) {
                const FontLoadLock lock(database);
                if (!lock.held() || shpload(file, shapeLibrary ? kUseShapeLibrary : kUseTextFont, database, false) == 0)
                    return -1;
            }
            if (shld().textFont.isShapeLibrary() != shapeLibrary)
                return -1;
            if (!activateFont(fs_rec()))
                return 0;
            if (shapeLibrary) {
                (void)shpload(u"", kUseBigFont, database, false);
                return 1;
            }
        }
    }
    if (!style.bigFontFile.empty()) {
        const std::u16string file = withShapeExtension(style.bigFontFile);
        if (!activateRecordedFont(file, database)) {
            const FontLoadLock lock(database);
            if (!lock.held() || shpload(file, kUseBigFont, database, false) == 0)
                return -1;
        }
    } else {
        (void)shpload(u"", kUseBigFont, database, false);
    }
    return currentFontsDrawText() ? 1 : 0;
}

namespace {

/// The indices of the style and the font that were made current last.
struct CachedIndices
{
    std::int32_t style = -1;
    std::int32_t font = -1;
    // The drawing whose style the cached index numbers: compared, and opened only while no drawing has ended since.
    KoDbDatabase* styleDatabase = nullptr;
    std::uint64_t ended = 0;
};

// Thread rule: atomic; a drawing's end, on any thread, raises it, and every thread that finds it raised since its
// last look forgets its cached style, whose drawing may be the one gone and whose address another may take.
std::atomic<std::uint64_t> gEndedDrawings{0};

CachedIndices& cachedIndices()
{
    CachedIndices& cached = ThreadOwn<CachedIndices>::get();
    if (const std::uint64_t ended = gEndedDrawings.load(std::memory_order_acquire); cached.ended != ended) {
        cached.style = -1;
        cached.styleDatabase = nullptr;
        cached.ended = ended;
    }
    return cached;
}

} // namespace

std::int32_t& cachedStyleIndex()
{
    return cachedIndices().style;
}

std::int32_t& cachedFontIndex()
{
    return cachedIndices().font;
}

KoDbDatabase*& cachedStyleDatabase()
{
    return cachedIndices().styleDatabase;
}

void forgetCachedTextStyles(const KoDbDatabase*)
{
    gEndedDrawings.fetch_add(1, std::memory_order_acq_rel);
}

void initCachedTextFontIndices()
{
    cachedStyleIndex() = -1;
    cachedFontIndex() = -1;
}

namespace {

// Thread rule: each thread's own count of the measures in progress on it, as the fonts they keep current are its
// own.
thread_local std::int32_t tMeasuringText = 0;

/// The measures in progress in one document, and whether its host had marked the document's globals as measuring
/// before the first of them set the mark.
struct DocumentMeasures
{
    std::int32_t count = 0;
    bool hostMark = false;
};

// Thread rule: shared by the measuring threads under its lock. The globals show a document measuring while any of
// its threads measures, for the host to see; the text engine of each thread goes by its own count and the host's
// mark, which the lock keeps apart from the one the measures set.
struct DocumentMarks
{
    std::mutex lock;
    std::unordered_map<KoDbGlobals*, DocumentMeasures> measures;
};

DocumentMarks& documentMarks()
{
    // Never destroyed: a measure may still run while the process's statics end.
    static DocumentMarks& marks = *new DocumentMarks;
    return marks;
}

/// Whether the host marked the document's globals as measuring text: the mark the globals had before the
/// library's measures set it, while they run.
bool hostMarksMeasuring(KoDbGlobals* globals)
{
    if (!globals)
        return false;
    DocumentMarks& marks = documentMarks();
    const std::lock_guard lock(marks.lock);
    const auto found = marks.measures.find(globals);
    return found != marks.measures.end() ? found->second.hostMark : globals->measuringText();
}

} // namespace

std::int32_t getts(std::int32_t styleIndex, KoDbDatabase* database)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const bool caching = host && host->cacheFontIndices();
    // While a graphics text style measures, the record holds its fonts: no style of the drawing replaces them and
    // nothing is cached.
    const bool measuring = tMeasuringText > 0 || hostMarksMeasuring(kodbCurrentGlobals(host));
    if (!database)
        database = host ? host->workingDatabase() : nullptr;
    // The style whose fonts were loaded last needs only its loaded font made current again; the same number in
    // another drawing names another style.
    if (caching && !measuring && styleIndex >= 0 && cachedStyleIndex() == styleIndex &&
        cachedStyleDatabase() == database && activateFont(fs_rec()))
        return 1;
    cachedStyleIndex() = -1;
    if (!database)
        return -1;
    if (styleIndex == -1)
        styleIndex = 0;
    ts_rec_struc& style = ts_rec();
    if (!measuring && !readTextStyle(database, styleIndex, style))
        return 0;
    if (style.flags >= ts_rec_struc::kUnusable)
        return 0;
    const std::int32_t result = loadStyleFonts(database);
    if (caching && !measuring && result == 1 &&
        (!style.fontFile.empty() || !style.bigFontFile.empty() || !style.typeface.empty())) {
        cachedStyleIndex() = styleIndex;
        cachedStyleDatabase() = database;
    }
    return result;
}

MeasuringTextScope::MeasuringTextScope() : mGlobals(kodbCurrentGlobals(kodbHostApplicationServices()))
{
    ++tMeasuringText;
    if (!mGlobals)
        return;
    DocumentMarks& marks = documentMarks();
    const std::lock_guard lock(marks.lock);
    DocumentMeasures& measures = marks.measures[mGlobals];
    if (measures.count++ == 0) {
        measures.hostMark = mGlobals->measuringText();
        mGlobals->setMeasuringText(true);
    }
}

MeasuringTextScope::~MeasuringTextScope()
{
    --tMeasuringText;
    if (!mGlobals)
        return;
    DocumentMarks& marks = documentMarks();
    const std::lock_guard lock(marks.lock);
    const auto found = marks.measures.find(mGlobals);
    if (found == marks.measures.end() || --found->second.count > 0)
        return;
    mGlobals->setMeasuringText(found->second.hostMark);
    marks.measures.erase(found);
}

} // namespace kodb

std::int32_t KoGiContext::setTextStyle(std::int32_t index)
{
    return kodb::getts(index, database());
}

namespace kodb {

bool fontIsLoaded()
{
    if (seekShape(0))
        return true;
    if (ufResident())
        return !(shld().textFont.font && shld().textFont.font->getFontEncoding() == 2);
    return !shld().textFont.fileName.empty();
}

namespace {

// Asks the host for a font to load in place of a name that nothing else found, and loads its answer: -1 when the
// answer loaded, 0 otherwise.
std::int32_t loadHostSubstitute(KoDbHostApplicationServices& host, const std::u16string& name, std::uint32_t use,
                                bool alternateTried, KoDbDatabase* database)
{
    char16_t* answer = new char16_t[name.size() + 1];
    std::copy(name.begin(), name.end(), answer);
    answer[name.size()] = 0;
    // The host may replace the text (released with delete[]) or throw; either way the last text given is released.
    struct Release
    {
        char16_t*& text;
        ~Release() { delete[] text; }
    } release{answer};
    bool answered = false;
    kodb::callHost([&] {
        answered =
            host.getSubstituteFont(&answer, name.c_str(), static_cast<std::int32_t>(use), alternateTried ? 1 : 0);
    });
    const std::u16string supplied = answered && answer ? std::u16string(answer) : std::u16string();
    if (!answered)
        return 0;
    fontSearchFolder() = folderOf(supplied).empty() ? u"?" : folderOf(supplied);
    markFontLoaded();
    substitutedFontName() = name;
    // The host's answer is loaded from its file even when the drawing recorded a font of that name before.
    hostSuppliedFont() = true;
    const std::int32_t loaded = loadFontFile(supplied, use, database);
    hostSuppliedFont() = false;
    if (loaded != 1)
        return 0;
    (void)fontMap().addMapping(name, supplied);
    return -1;
}

} // namespace

std::int32_t shpload(const std::u16string& name, std::uint32_t useMask, KoDbDatabase* database, bool askHost,
                     const std::u16string& typeface, bool bold, bool italic, std::int32_t charSet,
                     std::int32_t pitchAndFamily)
{
    // The name a substitute is loaded for is kept only while this request runs.
    struct SubstitutedName
    {
        SubstitutedName() { substitutedFontName().clear(); }
        ~SubstitutedName() { substitutedFontName().clear(); }
    } const substitutedName;
    const bool substitute = (useMask & kUseNoAlternate) == 0;
    const std::uint32_t use = useMask & ~kUseNoAlternate;
    if (name.empty()) {
        if (use == kUseBigFont)
            unloadBigFont();
        else if (use == kUseTextFont)
            shld().textFont = fs_ent{};
        return 0;
    }
    if (!shld().cache)
        openShapeCache();
    if (!database)
        return 0;

    if (const std::optional<std::u16string> mapped = fontMap().mapCommon(name)) {
        const std::u16string file = withShapeExtension(*mapped);
        const int shapeLibrary = (ts_rec().flags & ts_rec_struc::kShapeLibrary) != 0 ? 1 : 0;
        if ((activateRecordedFont(file, database, shapeLibrary) ||
             loadFontFile(file, kUseTextFont | kUseBigFont | kUseNoAlternate, database) == 1) &&
            currentFontsDrawText()) {
            markFontLoaded();
            return 1;
        }
    }
    if (!typeface.empty())
        return loadTypeface(typeface, bold, italic, charSet, pitchAndFamily, use, substitute, database);

    // A name that the drawing had to replace before is loaded as it was then, and reported as a substitute; the
    // folder the host last named is then not searched for it.
    std::u16string file = name;
    const std::u16string loadedBefore = fileLoadedForRequest(database, requestVariants(name));
    const bool replacedBefore = !loadedBefore.empty();
    if (replacedBefore)
        file = loadedBefore;
    const std::int32_t found = replacedBefore ? -1 : 1;
    if (loadFontFile(file, use, database) == 1)
        return found;

    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const std::u16string base = baseOf(file);
    if (!folderOf(file).empty() && loadFontFile(base, use, database) == 1)
        return found;
    const std::u16string& folder = fontSearchFolder();
    if (!replacedBefore && !folder.empty() && folder != u"?") {
        substitutedFontName() = name;
        if (loadFontFile(folder + base, use, database) == 1) {
            if (host && host->substituteMissingFonts())
                printMessage(msg::fontSubstituted, fs_rec().fileName.c_str(), name.c_str());
            (void)fontMap().addMapping(name, fs_rec().fileName);
            (void)mapFont(name, nullptr, database);
            return -1;
        }
        substitutedFontName().clear();
    }
    if (mapFont(file, nullptr, database) == 1)
        return 1;
    bool alternateTried = false;
    if (substitute && use != kUseShapeLibrary && use != kUseBigFont && host) {
        const std::u16string alternate = hostText(host->alternateFont());
        alternateTried = !alternate.empty();
        if (alternateTried && loadAlternate(alternate, use, database)) {
            (void)fontMap().addMapping(name, alternate);
            // The notice names the file that was sought, however the caller spelt it.
            tellOfMachineFont(withShapeExtension(name), alternate);
            return -1;
        }
    }
    if (!askHost || !host)
        return 0;
    return loadHostSubstitute(*host, name, use, alternateTried, database);
}

} // namespace kodb
