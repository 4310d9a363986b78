#pragma once

#include <kodb/geometry/linear/point3d.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KoDbDatabase;
class KoGiDefaultContext;

namespace kodb {

/// What an outline font is asked for or turned out to be. Only the fields whose flag is set take part in a match.
struct OutlineFontDescription
{
    enum Field : std::uint32_t {
        kFace = 0x1,
        kBold = 0x2,
        kItalic = 0x4,
        kCharSet = 0x8,
        kPitchAndFamily = 0x10,
        kHeight = 0x80,
        kUnderline = 0x100,
    };
    std::u16string face;
    float height = 0.0f;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::int32_t charSet = 0;
    std::int32_t pitchAndFamily = 0;
    std::uint32_t fields = 0;

    bool matches(const OutlineFontDescription& other) const;
};

/// The measures of one character, in design units: the space before its ink (a), the ink's width (b), the space
/// after (c), the top of the ink above the base line and the ink's height.
struct GlyphMetrics
{
    std::int32_t aWidth = 0;
    std::int32_t bWidth = 0;
    std::int32_t cWidth = 0;
    std::int32_t originY = 0;
    std::uint32_t blackBoxHeight = 0;
    std::uint32_t flags = 0;

    static constexpr std::uint32_t kMeasured = 6;
    std::int32_t advance() const { return aWidth + bWidth + cWidth; }
};

/// The measured characters of one font, in pages of 256 made as their codes are first asked for.
class GlyphMetricsCache
{
public:
    GlyphMetricsCache() = default;
    GlyphMetricsCache(const GlyphMetricsCache& other) { copyPages(*this, other); }
    GlyphMetricsCache& operator=(const GlyphMetricsCache& other)
    {
        if (this != &other)
            copyPages(*this, other);
        return *this;
    }

    GlyphMetrics& entryFor(std::uint16_t code);
    bool hasPage(std::uint8_t high) const { return mPages[high] != nullptr; }
    static void copyPages(GlyphMetricsCache& target, const GlyphMetricsCache& source);
    static void clearPages(GlyphMetricsCache& cache);

private:
    using Page = std::array<GlyphMetrics, 256>;
    std::array<std::unique_ptr<Page>, 256> mPages;
};

/// The measures of a whole font, in design units.
struct OutlineTextMetrics
{
    std::int32_t emSquare = 0;
    std::int32_t height = 0; ///< ascent plus descent
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
    std::int32_t internalLeading = 0;
    std::int32_t externalLeading = 0;
    std::int32_t averageWidth = 0;
    char16_t firstCharacter = 0;
    char16_t lastCharacter = 0;
    char16_t defaultCharacter = 0;
    char16_t breakCharacter = 0;
};

/// What the font engine keeps of its current outline font, as findTrueTypeFont gives it.
struct OutlineFontMetrics
{
    double designSize = 0.0;
    double lineSpacing = 0.0;
    double ascent = 0.0;
    double descent = 0.0;
    double heightRatio = 0.0;
    char16_t firstCharacter = 0;
    char16_t lastCharacter = 0;
    char16_t defaultCharacter = 0;
    char16_t breakCharacter = 0;
    char16_t diameterCharacter = 0;
};

class OutlineFace;

/// One font of the process's cache: what it is, the open face and the characters measured so far.
struct OutlineFontRecord
{
    OutlineFontDescription description;
    std::unique_ptr<OutlineFace> face;
    OutlineTextMetrics metrics;
    GlyphMetricsCache glyphs;

    OutlineFontRecord();
    ~OutlineFontRecord();
};

/// Finds the installed font that best answers the request and gives the key of its cache record (1, 2, 3 ... in
/// the order the fonts were first made), 0 when no font could be made. Requests that resolve to the same face,
/// weight and style share a key. A character set or pitch and family of -1 counts as not given.
std::uint64_t findTrueTypeFont(const std::u16string& face, bool bold, bool italic, std::int32_t charSet,
                               std::int32_t pitchAndFamily, OutlineFontMetrics* metrics);

/// How many requests have been matched against the installed fonts since the library loaded. Matching searches
/// the system's fonts and opens a file: text that names its fonts many times must not match them as often.
std::uint64_t outlineFontMatches();

/// The record of a key, or null.
OutlineFontRecord* outlineFontRecord(std::uint64_t key);

/// Whether the font of a key has a glyph of its own for the character.
bool outlineFontHasCharacter(std::uint64_t key, char16_t character);
/// The signature of the font of a key, as its OS/2 table gives it: four words of Unicode ranges, then two of code
/// pages. False for a font without the table.
bool outlineFontSignature(std::uint64_t key, std::array<std::uint32_t, 6>& signature);

/// The measured metrics of a character, measured on first use.
const GlyphMetrics& glyphMetrics(OutlineFontRecord& record, std::uint16_t code);

/// What a run of text measures in the current outline font.
struct OutlineRunMeasure
{
    KoGePoint3d cellBox[4];
    KoGePoint3d inkBox[4];
    std::vector<float> widths; ///< one per character, then the design size
};

/// Measures a run in the font of the key at height h and tracking factor w; false when nothing was measured.
bool measureTrueTypeRun(std::uint64_t key, const char16_t* text, std::size_t length, double height, double tracking,
                        bool trimInk, OutlineRunMeasure& out);

/// Asks a context's outline-font service for a font: its key and metrics, 0 without a context or a font.
std::uint64_t callOutlineFontService(KoGiDefaultContext* context, const std::u16string& face, bool bold, bool italic,
                                     std::int32_t charSet, std::int32_t pitchAndFamily, OutlineFontMetrics* metrics);
/// The context through which the library loads and measures outline fonts by itself.
KoGiDefaultContext* defaultContext();

/// Looks an outline font up in the drawing's fonts, or loads and records it, and makes it the current text font
/// of the shape-font store: 0 on success, -1 when it cannot be loaded.
std::int32_t findOutlineFont(const std::u16string* fileName, const std::u16string& face, bool bold, bool italic,
                             std::int32_t charSet, std::int32_t pitchAndFamily, std::int32_t sizeHint,
                             KoDbDatabase* database = nullptr);

/// The key that names an outline font in the drawing's fonts: face, bold and italic digits, then the character
/// set and the pitch and family as three digits each.
std::u16string outlineFontKey(const std::u16string& face, bool bold, bool italic, std::int32_t charSet,
                              std::int32_t pitchAndFamily);

/// Starts Fontconfig once; its configuration is let go as the process ends. False when it cannot start.
bool fontconfigReady();

/// Empties the process's font cache (at shut-down).
void clearOutlineFonts();

} // namespace kodb
