#include "fonts/outline_fonts.h"
#include "fonts/font_table_access.h"

#include "fonts/shape_store.h"
#include "foundation/basics/thread_own.h"

#include <kodb/fonts/default_context.h>

#include <kodb/platform/interop/utf8.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <tuple>

namespace kodb {

/// An open face of FreeType. Every size it is asked for is in design units: glyphs load unscaled.
class OutlineFace
{
public:
    explicit OutlineFace(FT_Face face) : mFace(face) {}
    ~OutlineFace() { FT_Done_Face(mFace); }
    OutlineFace(const OutlineFace&) = delete;
    OutlineFace& operator=(const OutlineFace&) = delete;

    FT_Face face() const { return mFace; }
    bool has(char16_t c) const { return FT_Get_Char_Index(mFace, c) != 0; }

    /// The unscaled metrics of a glyph; false when it cannot be loaded.
    bool glyph(FT_UInt index, FT_Glyph_Metrics& out) const
    {
        if (FT_Load_Glyph(mFace, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
            return false;
        out = mFace->glyph->metrics;
        return true;
    }

private:
    FT_Face mFace;
};

OutlineFontRecord::OutlineFontRecord() = default;
OutlineFontRecord::~OutlineFontRecord() = default;

namespace {

/// A request for an outline font: face, bold, italic, character set and pitch and family.
using FontRequest = std::tuple<std::u16string, bool, bool, std::int32_t, std::int32_t>;

/// What a request found: the key of its record (0 when no font could be made) and the face's metrics.
struct FontAnswer
{
    std::uint64_t key = 0;
    OutlineFontMetrics metrics;
};

struct FontCache
{
    std::vector<std::unique_ptr<OutlineFontRecord>> records;
    /// The height ratio of each record, kept for the measuring.
    std::vector<double> heightRatios;
    /// The answer to each request asked so far.
    std::map<FontRequest, FontAnswer> requests;
    /// How many times the installed fonts were searched and a face opened for a request.
    std::uint64_t matches = 0;
};

/// The outline-font library of a thread and the faces opened through it, which end before it.
struct OutlineFonts
{
    OutlineFonts()
    {
        FT_Library made = nullptr;
        library = FT_Init_FreeType(&made) == 0 ? made : nullptr;
    }
    ~OutlineFonts()
    {
        cache.records.clear();
        if (library)
            (void)FT_Done_FreeType(library);
    }
    OutlineFonts(const OutlineFonts&) = delete;
    OutlineFonts& operator=(const OutlineFonts&) = delete;

    FT_Library library = nullptr;
    FontCache cache;
};

// Thread rule for this file: each thread's own, as the text engine's state is (fonts/shape_store.h). A library
// and its faces serve one thread at a time, so every thread opens the faces it measures for itself; the keys of
// its records name its own faces.
OutlineFonts& outlineFonts()
{
    return ThreadOwn<OutlineFonts>::get();
}

FT_Library library()
{
    return outlineFonts().library;
}

FontCache& cache()
{
    return outlineFonts().cache;
}

} // namespace

bool fontconfigReady()
{
    static const bool ready = [] {
        if (!FcInit())
            return false;
        std::atexit(FcFini);
        return true;
    }();
    return ready;
}

namespace {

/// Asks Fontconfig for the file of the installed outline font that best answers the request.
bool matchFontFile(const std::u16string& face, bool bold, bool italic, std::string& file, int& index)
{
    if (!fontconfigReady())
        return false;
    // The patterns go again also when a failed allocation ends the look-up.
    const std::unique_ptr<FcPattern, void (*)(FcPattern*)> pattern(FcPatternCreate(), FcPatternDestroy);
    if (!pattern)
        return false;
    const std::string family = platform::utf8FromUtf16(face);
    if (!family.empty())
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const std::unique_ptr<FcPattern, void (*)(FcPattern*)> match(FcFontMatch(nullptr, pattern.get(), &result),
                                                                 FcPatternDestroy);
    if (!match)
        return false;
    FcChar8* path = nullptr;
    int member = 0;
    const bool found = FcPatternGetString(match.get(), FC_FILE, 0, &path) == FcResultMatch && path;
    if (found) {
        file = reinterpret_cast<const char*>(path);
        if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &member) != FcResultMatch)
            member = 0;
        index = member;
    }
    return found;
}

OutlineTextMetrics readTextMetrics(FT_Face face)
{
    OutlineTextMetrics m;
    m.emSquare = face->units_per_EM;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    if (os2 && os2->version != 0xFFFF && (os2->usWinAscent != 0 || os2->usWinDescent != 0)) {
        m.ascent = os2->usWinAscent;
        m.descent = os2->usWinDescent;
    } else {
        m.ascent = face->ascender;
        m.descent = -face->descender;
    }
    m.height = m.ascent + m.descent;
    m.internalLeading = m.height - m.emSquare;
    if (hhea) {
        const int gap = hhea->Line_Gap - ((m.ascent + m.descent) - (hhea->Ascender - hhea->Descender));
        m.externalLeading = gap > 0 ? gap : 0;
    }
    m.averageWidth = os2 ? os2->xAvgCharWidth : face->max_advance_width / 2;
    m.firstCharacter = os2 ? os2->usFirstCharIndex : 32;
    m.lastCharacter = os2 ? os2->usLastCharIndex : 0xFFFF;
    m.defaultCharacter = (os2 && os2->version >= 2) ? os2->usDefaultChar : 0;
    m.breakCharacter = (os2 && os2->version >= 2) ? os2->usBreakChar : 32;
    return m;
}

/// The em square over the height of the capital A, which scales a text height (a capital's) to the em.
double heightRatioOf(const OutlineFace& face, const OutlineTextMetrics& m)
{
    FT_Glyph_Metrics glyph{};
    const FT_UInt index = FT_Get_Char_Index(face.face(), u'A');
    if (index != 0 && face.glyph(index, glyph) && glyph.horiBearingY > 0)
        return static_cast<double>(m.emSquare) / static_cast<double>(glyph.horiBearingY);
    const int capital = m.ascent - m.internalLeading;
    return capital > 0 ? static_cast<double>(m.emSquare) / capital : 1.0;
}

OutlineFontDescription actualDescription(FT_Face face, const OutlineFontDescription& request,
                                         const OutlineTextMetrics& m)
{
    OutlineFontDescription actual;
    const char* family = face->family_name ? face->family_name : "";
    actual.face = platform::utf16FromUtf8(family);
    actual.height = static_cast<float>(m.height);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    actual.bold = os2 ? os2->usWeightClass > 400 : (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    actual.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    actual.underline = false;
    actual.charSet = (request.fields & OutlineFontDescription::kCharSet) ? request.charSet : 0;
    actual.pitchAndFamily = FT_IS_FIXED_WIDTH(face) ? 1 : 2;
    actual.fields = request.fields | OutlineFontDescription::kPitchAndFamily;
    return actual;
}

} // namespace

bool OutlineFontDescription::matches(const OutlineFontDescription& other) const
{
    const std::uint32_t both = fields & other.fields;
    if ((both & kFace) && face != other.face)
        return false;
    if ((both & kBold) && bold != other.bold)
        return false;
    if ((both & kItalic) && italic != other.italic)
        return false;
    if ((both & kUnderline) && underline != other.underline)
        return false;
    if ((both & kCharSet) && charSet != other.charSet)
        return false;
    if ((both & kPitchAndFamily) && pitchAndFamily != other.pitchAndFamily)
        return false;
    if ((both & kHeight) && height != other.height)
        return false;
    return true;
}

GlyphMetrics& GlyphMetricsCache::entryFor(std::uint16_t code)
{
    std::unique_ptr<Page>& page = mPages[code >> 8];
    if (!page)
        page = std::make_unique<Page>();
    return (*page)[code & 0xFF];
}

void GlyphMetricsCache::copyPages(GlyphMetricsCache& target, const GlyphMetricsCache& source)
{
    for (std::size_t i = 0; i < 256; ++i)
        target.mPages[i] = source.mPages[i] ? std::make_unique<Page>(*source.mPages[i]) : nullptr;
}

void GlyphMetricsCache::clearPages(GlyphMetricsCache& cache)
{
    for (auto& page : cache.mPages)
        page.reset();
}

namespace {

/// Asks the font matcher and opens the face it names: the work behind every request not answered before.
std::uint64_t makeTrueTypeFont(const std::u16string& face, bool bold, bool italic, std::int32_t charSet,
                               std::int32_t pitchAndFamily, OutlineFontMetrics& metrics)
{
    ++cache().matches;
    OutlineFontDescription request;
    request.face = face;
    request.bold = bold;
    request.italic = italic;
    request.fields = OutlineFontDescription::kFace | OutlineFontDescription::kBold | OutlineFontDescription::kItalic;
    if (charSet != -1) {
        request.charSet = charSet;
        request.fields |= OutlineFontDescription::kCharSet;
    }
    if (pitchAndFamily != -1) {
        request.pitchAndFamily = pitchAndFamily;
        request.fields |= OutlineFontDescription::kPitchAndFamily;
    }

    std::string file;
    int member = 0;
    FT_Face opened = nullptr;
    if (!library() || !matchFontFile(face, bold, italic, file, member) ||
        FT_New_Face(library(), file.c_str(), member, &opened) != 0)
        return 0;
    auto made = std::make_unique<OutlineFace>(opened);
    if (!FT_IS_SCALABLE(opened))
        return 0;
    const OutlineTextMetrics m = readTextMetrics(opened);
    const double heightRatio = heightRatioOf(*made, m);
    metrics.designSize = m.emSquare;
    metrics.lineSpacing = m.height + m.externalLeading;
    metrics.ascent = m.ascent;
    metrics.descent = m.descent;
    metrics.heightRatio = heightRatio;
    metrics.firstCharacter = m.firstCharacter;
    metrics.lastCharacter = m.lastCharacter;
    metrics.defaultCharacter = m.defaultCharacter;
    metrics.breakCharacter = m.breakCharacter;
    metrics.diameterCharacter = 0x2205;
    for (char16_t candidate : {u'\u2205', u'\u00D8', u'\u03C6'})
        if (made->has(candidate)) {
            metrics.diameterCharacter = candidate;
            break;
        }
    const OutlineFontDescription actual = actualDescription(opened, request, m);
    FontCache& fonts = cache();
    for (std::size_t i = 0; i < fonts.records.size(); ++i)
        if (fonts.records[i]->description.matches(actual))
            return i + 1;
    auto record = std::make_unique<OutlineFontRecord>();
    record->description = actual;
    record->face = std::move(made);
    record->metrics = m;
    fonts.records.push_back(std::move(record));
    fonts.heightRatios.push_back(heightRatio);
    return fonts.records.size();
}

} // namespace

std::uint64_t findTrueTypeFont(const std::u16string& face, bool bold, bool italic, std::int32_t charSet,
                               std::int32_t pitchAndFamily, OutlineFontMetrics* metrics)
{
    // Text asks about its font for every character it reads: the matcher's answer to each request is kept, so
    // that the matching and the opening of the file happen once for each face, style and set asked for.
    FontCache& fonts = cache();
    const FontRequest asked{face, bold, italic, charSet, pitchAndFamily};
    auto found = fonts.requests.find(asked);
    if (found == fonts.requests.end()) {
        FontAnswer answer;
        answer.key = makeTrueTypeFont(face, bold, italic, charSet, pitchAndFamily, answer.metrics);
        found = fonts.requests.emplace(asked, answer).first;
    }
    if (metrics && found->second.key != 0)
        *metrics = found->second.metrics;
    return found->second.key;
}

std::uint64_t outlineFontMatches()
{
    return cache().matches;
}

OutlineFontRecord* outlineFontRecord(std::uint64_t key)
{
    FontCache& fonts = cache();
    return key >= 1 && key <= fonts.records.size() ? fonts.records[key - 1].get() : nullptr;
}

bool outlineFontHasCharacter(std::uint64_t key, char16_t character)
{
    const OutlineFontRecord* record = outlineFontRecord(key);
    return record && record->face && record->face->has(character);
}

bool outlineFontSignature(std::uint64_t key, std::array<std::uint32_t, 6>& signature)
{
    const OutlineFontRecord* record = outlineFontRecord(key);
    if (!record || !record->face)
        return false;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(record->face->face(), FT_SFNT_OS2));
    if (!os2 || os2->version == 0xFFFF)
        return false;
    signature = {static_cast<std::uint32_t>(os2->ulUnicodeRange1),  static_cast<std::uint32_t>(os2->ulUnicodeRange2),
                 static_cast<std::uint32_t>(os2->ulUnicodeRange3),  static_cast<std::uint32_t>(os2->ulUnicodeRange4),
                 static_cast<std::uint32_t>(os2->ulCodePageRange1), static_cast<std::uint32_t>(os2->ulCodePageRange2)};
    return true;
}

const GlyphMetrics& glyphMetrics(OutlineFontRecord& record, std::uint16_t code)
{
    GlyphMetrics& entry = record.glyphs.entryFor(code);
    if (entry.flags & GlyphMetrics::kMeasured)
        return entry;
    entry = GlyphMetrics{};
    if (record.face) {
        const FT_UInt index = FT_Get_Char_Index(record.face->face(), code);
        FT_Glyph_Metrics glyph{};
        if (index != 0 && record.face->glyph(index, glyph)) {
            entry.aWidth = static_cast<std::int32_t>(glyph.horiBearingX);
            entry.bWidth = static_cast<std::int32_t>(glyph.width);
            entry.cWidth = static_cast<std::int32_t>(glyph.horiAdvance - glyph.horiBearingX - glyph.width);
            entry.originY = static_cast<std::int32_t>(glyph.horiBearingY);
            entry.blackBoxHeight = static_cast<std::uint32_t>(glyph.height);
        } else if (record.face->glyph(0, glyph)) {
            // A character the font lacks is drawn as its missing-glyph box: only its advance counts.
            entry.bWidth = static_cast<std::int32_t>(glyph.horiAdvance);
            entry.originY = static_cast<std::int32_t>(glyph.horiBearingY);
            entry.blackBoxHeight = static_cast<std::uint32_t>(glyph.height);
        }
    }
    entry.flags |= GlyphMetrics::kMeasured;
    return entry;
}

namespace {

/// Scripts whose characters change shape and advance with their neighbours, so that a run is measured shaped.
bool needsShaping(const char16_t* text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t c = text[i];
        if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0x0900 && c <= 0x0DFF) || (c >= 0x0E00 && c <= 0x0FFF) ||
            (c >= 0x1000 && c <= 0x109F) || (c >= 0x1780 && c <= 0x17FF) || (c >= 0xFB1D && c <= 0xFEFC))
            return true;
    }
    return false;
}

/// The advance of a run shaped by HarfBuzz, in design units; the glyphs' own clusters decide the per-character
/// share. False when the face cannot be shaped.
bool shapedWidth(const OutlineFace& face, const char16_t* text, std::size_t length, double& width)
{
    hb_face_t* hbFace = hb_ft_face_create_referenced(face.face());
    hb_font_t* font = hbFace ? hb_font_create(hbFace) : nullptr;
    hb_buffer_t* buffer = hb_buffer_create();
    bool ok = font && hb_buffer_allocation_successful(buffer);
    if (ok) {
        const unsigned upem = hb_face_get_upem(hbFace);
        hb_font_set_scale(font, static_cast<int>(upem), static_cast<int>(upem));
        hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t*>(text), static_cast<int>(length), 0,
                            static_cast<int>(length));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        width = 0.0;
        for (unsigned i = 0; i < count; ++i)
            width += positions[i].x_advance;
        ok = positions != nullptr;
    }
    hb_buffer_destroy(buffer);
    if (font)
        hb_font_destroy(font);
    if (hbFace)
        hb_face_destroy(hbFace);
    return ok;
}

} // namespace

bool measureTrueTypeRun(std::uint64_t key, const char16_t* text, std::size_t length, double height, double tracking,
                        bool trimInk, OutlineRunMeasure& out)
{
    OutlineFontRecord* record = outlineFontRecord(key);
    if (!record || !text || length == 0)
        return false;
    const double d = record->metrics.emSquare;
    const double s = cache().heightRatios[key - 1];
    // Tracking other than 1 spaces the characters apart by a whole number of design units.
    std::int32_t extra = 0;
    if (tracking != 1.0) {
        if (!record->face)
            return false;
        const double e = record->metrics.averageWidth;
        extra = static_cast<std::int32_t>(std::trunc((e * s * tracking - e * s) * 1000.0 / d));
    }
    double width = 0.0;
    double top = 0.0;
    double depth = 0.0;
    out.widths.clear();
    for (std::size_t i = 0; i < length; ++i) {
        const GlyphMetrics& g = glyphMetrics(*record, text[i]);
        const double advance = g.advance() + extra;
        width += advance;
        out.widths.push_back(static_cast<float>(advance));
        const double ascent = g.blackBoxHeight > static_cast<std::uint32_t>(std::max(g.originY, 0))
                                  ? g.originY
                                  : static_cast<double>(g.blackBoxHeight);
        const double below = g.blackBoxHeight > static_cast<std::uint32_t>(std::max(g.originY, 0))
                                 ? static_cast<double>(g.blackBoxHeight) - g.originY
                                 : 0.0;
        top = std::max(top, ascent);
        depth = std::max(depth, below);
    }
    out.widths.push_back(static_cast<float>(d));
    // Joined scripts advance as their shaped glyphs do, not as their characters alone would.
    double shaped = 0.0;
    if (record->face && needsShaping(text, length) && shapedWidth(*record->face, text, length, shaped))
        width = shaped + static_cast<double>(extra) * static_cast<double>(length);
    const GlyphMetrics& first = glyphMetrics(*record, text[0]);
    const GlyphMetrics& last = glyphMetrics(*record, text[length - 1]);
    const double x0 = first.aWidth < 0 ? -std::fabs(first.aWidth) : 0.0;
    const double x1 = width + (last.cWidth < 0 ? std::fabs(last.cWidth) : 0.0);
    const double descent = record->metrics.descent;
    const double y1 = record->metrics.height;
    const double scale = height * s / d;
    auto corners = [&](KoGePoint3d(&box)[4], double left, double right, double bottom, double upper) {
        box[0] = KoGePoint3d(left * scale, bottom * scale, 0);
        box[1] = KoGePoint3d(right * scale, bottom * scale, 0);
        box[2] = KoGePoint3d(right * scale, upper * scale, 0);
        box[3] = KoGePoint3d(left * scale, upper * scale, 0);
    };
    corners(out.cellBox, x0, x1, -descent, y1 - descent);
    double inkLeft = x0, inkRight = x1;
    if (trimInk) {
        if (first.aWidth > 0)
            inkLeft += first.aWidth;
        if (last.cWidth > 0)
            inkRight -= last.cWidth;
    }
    corners(out.inkBox, inkLeft, inkRight, -depth, top);
    return true;
}

std::u16string outlineFontKey(const std::u16string& face, bool bold, bool italic, std::int32_t charSet,
                              std::int32_t pitchAndFamily)
{
    auto threeDigits = [](std::int32_t value) {
        const auto v = static_cast<std::uint32_t>(value);
        return std::u16string{static_cast<char16_t>(u'0' + (v / 100) % 10), static_cast<char16_t>(u'0' + (v / 10) % 10),
                              static_cast<char16_t>(u'0' + v % 10)};
    };
    // The key fits the 1024 characters that the drawing's font names allow: a longer face is cut.
    std::u16string key = face.substr(0, 1023 - 8);
    key += bold ? u'1' : u'0';
    key += italic ? u'1' : u'0';
    key += threeDigits(charSet);
    key += threeDigits(pitchAndFamily);
    return key;
}

std::uint64_t callOutlineFontService(KoGiDefaultContext* context, const std::u16string& face, bool bold, bool italic,
                                     std::int32_t charSet, std::int32_t pitchAndFamily, OutlineFontMetrics* metrics)
{
    return context ? context->findTrueTypeFont(face.c_str(), bold, italic, charSet, pitchAndFamily, metrics) : 0;
}

KoGiDefaultContext* defaultContext()
{
    // Each thread measures through a context of its own.
    return &ThreadOwn<KoGiDefaultContext>::get();
}

std::int32_t findOutlineFont(const std::u16string* fileName, const std::u16string& face, bool bold, bool italic,
                             std::int32_t charSet, std::int32_t pitchAndFamily, std::int32_t sizeHint,
                             KoDbDatabase* database)
{
    (void)sizeHint;
    const std::u16string key = outlineFontKey(face, bold, italic, charSet, pitchAndFamily);
    // A font the drawing has loaded before is taken from its font table: by the file name when its kind matches
    // the current style's, else by the key.
    fs_ent recorded;
    const bool shapeLibrary = (ts_rec().flags & ts_rec_struc::kShapeLibrary) != 0;
    if ((fileName && findFontRecord(*fileName, recorded, database) >= 0 && recorded.isShapeLibrary() == shapeLibrary) ||
        findFontRecord(key, recorded, database) >= 0) {
        // The found record is the current one too: the drawing routines ask it whether an outline font is current.
        fs_rec() = recorded;
        shld().textFont = recorded;
        freeOffsetTable();
        return 0;
    }
    OutlineFontMetrics m;
    const std::uint64_t handle =
        callOutlineFontService(defaultContext(), face, bold, italic, charSet, pitchAndFamily, &m);
    if (handle == 0)
        return -1;
    fs_ent& loading = fs_rec();
    loading = fs_ent{};
    loading.fileName = fileName ? *fileName : key;
    loading.kindFlags = 0;
    loading.above = m.designSize;
    loading.belowRatio = m.descent * m.heightRatio / m.designSize;
    loading.first = m.firstCharacter;
    loading.last = m.lastCharacter;
    loading.tablePosition = 0;
    loading.outlineHandle = handle;
    loading.emHeight = m.designSize;
    loading.capScale = m.heightRatio;
    loading.lineSpacingRatio = m.lineSpacing * m.heightRatio / m.designSize;
    loading.defaultCharacter = m.defaultCharacter;
    loading.breakCharacter = m.breakCharacter;
    loading.diameterCharacter = m.diameterCharacter;
    loading.typeFlags = kFontOutline;
    if (database)
        recordFontInTable(database, loading,
                          !substitutedFontName().empty() ? substitutedFontName()
                          : fileName                     ? *fileName
                                                         : std::u16string());
    shld().textFont = loading;
    freeOffsetTable();
    return 0;
}

void clearOutlineFonts()
{
    OutlineFonts* fonts = ThreadOwn<OutlineFonts>::peek();
    if (!fonts)
        return;
    for (const auto& record : fonts->cache.records)
        GlyphMetricsCache::clearPages(record->glyphs);
    fonts->cache.records.clear();
    fonts->cache.heightRatios.clear();
    fonts->cache.requests.clear();
}

} // namespace kodb
