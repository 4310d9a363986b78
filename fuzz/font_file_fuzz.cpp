// Loads any bytes as a compiled font file, as a text style's font or as its big font beside a sound text font, and
// measures and draws a text with it. The sound text font is the one of known metrics that the tests build.
//
// The input: one byte whose lowest bit picks the role (0 the font, 1 the big font), one byte n (taken modulo 16),
// n characters of two bytes each (low byte first) for the text, then the bytes of the font file.

#include <kodb/database/core/database.h>
#include <kodb/fonts/text_engine.h>
#include <kodb/fonts/text_style.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>

#include "fonts/shape_store.h"
#include "fuzz_files.h"
#include "support/shape_font_builder.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

void ignorePolylines(std::int32_t, const KoGePoint3d*, const std::int32_t*, void*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!kodbfuzz::setUp())
        std::abort();
    if (size < 2)
        return 0;
    const bool asBigFont = (data[0] & 1) != 0;
    const std::size_t characters = data[1] % 16u;
    if (size < 2 + 2 * characters)
        return 0;
    std::u16string text;
    for (std::size_t i = 0; i < characters; ++i)
        text += static_cast<char16_t>(data[2 + 2 * i] | data[3 + 2 * i] << 8);
    const std::size_t start = 2 + 2 * characters;

    // Each input starts from an empty store, as a fresh process would.
    kodb::unloadBigFont();
    kodb::openShapeCache();
    kodb::freeOffsetTable();
    kodb::fs_rec() = kodb::fs_ent{};

    (void)kodbfuzz::writeInput("input.shx", data + start, size - start);
    static const bool textFontWritten = [] {
        const std::vector<std::uint8_t> font =
            kodb::test::ShapeFontBuilder::shapeFile(kodb::test::ShapeFontBuilder::knownTextFont());
        (void)kodbfuzz::writeInput("sound.shx", font.data(), font.size());
        return true;
    }();
    (void)textFontWritten;

    // A drawing of its own, empty, whose font table has not met the file's name before.
    KoDbDatabase database(false, true);
    KoDbHostApplicationServices* const host = kodbHostApplicationServices();
    host->setWorkingDatabase(&database);

    KoGiTextStyle style(asBigFont ? u"sound.shx" : u"input.shx", asBigFont ? u"input.shx" : nullptr, 1.0, 1.0, 0.0, 1.0,
                        false, false, false, true, true);
    static KoGiTextEngine* const engine = KoGiTextEngine::create();
    if (!engine)
        std::abort();
    KoGePoint2d extents;
    engine->extents(style, text.c_str(), -1, false, false, extents);
    engine->extents(style, text.c_str(), -1, true, true, extents);
    engine->polylineText(style, text.c_str(), -1, false, 0.01, nullptr, ignorePolylines);
    engine->polylineText(style, text.c_str(), -1, true, 0.5, nullptr, ignorePolylines);
    host->setWorkingDatabase(nullptr);
    return 0;
}
