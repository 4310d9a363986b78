#include "drawing_support.h"
#include "harness.h"

#include <kodb/database/core/database.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/text/editor/text_layout.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>
#include <unicode/ubrk.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// MText of one paragraph of 60 characters with one format change each, in the default outline font, wrapped to two
// lines. The yardstick, taken in the same run: the same strings shaped by HarfBuzz in the same font and broken into
// lines by ICU's line breaker alone, without layout. The count comes from KODB_BENCH_MTEXTS (100000).

namespace {

using namespace kodbbench;

int count()
{
    const char* text = std::getenv("KODB_BENCH_MTEXTS");
    return text != nullptr && *text != '\0' ? std::atoi(text) : 100000;
}

std::u16string widen(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

/// The i-th string: the number makes every one differ, the braces hold the format change.
std::u16string contents(int i)
{
    const std::string number = std::to_string(100000 + i);
    return widen("Pump " + number + " feeds the {\\Lnorth} tank through valve " + number + " now");
}

/// The text without its format codes, as the yardstick shapes it.
std::u16string plain(int i)
{
    const std::string number = std::to_string(100000 + i);
    return widen("Pump " + number + " feeds the north tank through valve " + number + " now");
}

/// The file of the font that the default face resolves to, through Fontconfig as the library finds it.
std::string fontFile()
{
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Arial"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    FcChar8* path = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
        file = reinterpret_cast<const char*>(path);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return file;
}

double yardstick(int n)
{
    FT_Library library = nullptr;
    check(FT_Init_FreeType(&library) == 0);
    FT_Face face = nullptr;
    check(FT_New_Face(library, fontFile().c_str(), 0, &face) == 0);
    hb_font_t* font = hb_ft_font_create_referenced(face);
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* lines = ubrk_open(UBRK_LINE, "", nullptr, 0, &status);
    check(U_SUCCESS(status));
    std::vector<std::u16string> texts;
    for (int i = 0; i < n; ++i)
        texts.push_back(plain(i));
    double sink = 0.0;
    const double seconds = bestSeconds(
        [&] {
            hb_buffer_t* buffer = hb_buffer_create();
            for (const std::u16string& text : texts) {
                hb_buffer_clear_contents(buffer);
                hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t*>(text.data()),
                                    static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
                hb_buffer_guess_segment_properties(buffer);
                hb_shape(font, buffer, nullptr, 0);
                unsigned glyphs = 0;
                const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &glyphs);
                for (unsigned g = 0; g < glyphs; ++g)
                    sink += positions[g].x_advance;
                UErrorCode s = U_ZERO_ERROR;
                ubrk_setText(lines, reinterpret_cast<const UChar*>(text.data()), static_cast<int>(text.size()), &s);
                for (int at = ubrk_first(lines); at != UBRK_DONE; at = ubrk_next(lines))
                    sink += at;
            }
            hb_buffer_destroy(buffer);
        },
        3);
    check(sink > 0.0);
    ubrk_close(lines);
    hb_font_destroy(font);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return seconds;
}

std::vector<Row> measureTextLayout()
{
    Host host;
    KoDbDatabase drawing(false, true);
    host.setWorkingDatabase(&drawing);
    const int n = count();
    kodb::text::MTextLayoutRequest request;
    request.textHeight = 2.5;
    request.contents = contents(0);
    auto unwrapped = kodb::text::TextLayout::create(request);
    check(unwrapped && unwrapped->lineCount() == 1);
    request.definedWidth = unwrapped->actualWidth() * 0.6;
    std::int64_t lines = 0;
    const double seconds = bestSeconds(
        [&] {
            lines = 0;
            for (int i = 0; i < n; ++i) {
                request.contents = contents(i);
                auto layout = kodb::text::TextLayout::create(request);
                lines += layout->lineCount();
            }
        },
        3);
    if (lines != 2 * static_cast<std::int64_t>(n))
        std::fprintf(stderr, "lines %lld of %d width %g\n", static_cast<long long>(lines), n, request.definedWidth);
    check(lines == 2 * static_cast<std::int64_t>(n));
    host.setWorkingDatabase(nullptr);
    const double reference = yardstick(n);
    return {{"text_layout", seconds, "s", 3 * reference, false}};
}

const bool registered = addMeasurement("text_layout", measureTextLayout);

} // namespace
