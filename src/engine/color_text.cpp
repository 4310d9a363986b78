/*
 * Turns the text of a colour into a colour value and back. The reader tries its forms in a fixed
 * order: a reserved name behind an underscore, an RGB triple, the standard names, the local words
 * for by layer and by block, and last a plain number. A negative index means that no form has
 * matched yet, and the colour is written only once the text is accepted. The writer produces the
 * local words, an RGB triple or a number, which are forms that the reader takes.
 */
#include <kodb/engine/setup.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/formatting/fmtin.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/foundation/strings/wide_string.h>

// The text forms of colours, defined beside the reserved names that they read.

namespace {

constexpr std::int32_t kByLayerName = 0;
constexpr std::int32_t kByBlockName = 1;
constexpr int kStandardNames = 8; // the names of by block and of the indices 1 to 7

// A null on either side or an empty first text is no match, so a name that the lookups can't
// supply just fails to match.
bool sameNoCase(const char16_t* a, const char16_t* b)
{
    return a && b && a[0] && koStricmp(a, b) == 0;
}

} // namespace

bool kodbStringToKoCmColor(const char16_t* text, KoCmColor& color)
{
    if (!text || !text[0])
        return false;
    std::int32_t index = -1;
    // The underscore settles the form: a word after it that is neither reserved name is refused at
    // once, without trying the standard names.
    if (text[0] == u'_' && text[1]) {
        if (sameNoCase(text + 1, kodbGetReservedString(kByLayerName, false)))
            index = KoCmEntityColor::kACIbyLayer;
        else if (sameNoCase(text + 1, kodbGetReservedString(kByBlockName, false)))
            index = KoCmEntityColor::kACIbyBlock;
        else
            return false;
    }
    if (index < 0) {
        KoCmColor rgb = color;
        std::int32_t red = -1, green = -1, blue = -1;
        const bool lower = asscanf(text, u"rgb:%d,%d,%d", &red, &green, &blue) == 3;
        if (lower || asscanf(text, u"RGB:%d,%d,%d", &red, &green, &blue) == 3) {
            // The cast folds two tests into one: -1 becomes 4294967295, which is above 255, so
            // negative parts fail like 256 does.
            const auto inRange = [](std::int32_t v) { return static_cast<std::uint32_t>(v) <= 255; };
            if (!inRange(red) || !inRange(green) || !inRange(blue))
                return false;
            (void)color.setRGB(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                               static_cast<std::uint8_t>(blue));
            return true;
        }
    }
    // The position in the list is the colour index: a match at entry 3 gives index 3.
    for (int entry = 0; index < 0 && entry < kStandardNames; ++entry) {
        if (sameNoCase(text, kodb::standardColorName(0, entry)) || sameNoCase(text, kodb::standardColorName(1, entry)))
            index = entry;
    }
    if (index < 0 && sameNoCase(text, kodbGetReservedString(kByLayerName, true)))
        index = KoCmEntityColor::kACIbyLayer;
    if (index < 0 && sameNoCase(text, kodbGetReservedString(kByBlockName, true)))
        index = KoCmEntityColor::kACIbyBlock;
    if (index < 0) {
        std::int32_t number = 0;
        char16_t after = 0;
        // The extra %c catches trailing text: "7" scans one item and passes, "7x" scans two and is
        // refused.
        if (asscanf(text, u"%d%c", &number, &after) != 1 || number < 0)
            return false;
        index = number;
    }
    // The by-layer index is the highest one accepted, so larger numbers are refused before the
    // cast to 16 bits could wrap them.
    if (index > KoCmEntityColor::kACIbyLayer)
        return false;
    (void)color.setColorIndex(static_cast<std::uint16_t>(index));
    return true;
}

KoString kodbKoCmColorToString(const KoCmColor& color)
{
    KoString text;
    if (color.isByLayer())
        text = kodbGetReservedString(kByLayerName, true);
    else if (color.isByBlock())
        text = kodbGetReservedString(kByBlockName, true);
    else if (color.isByColor())
        text.format(u"RGB:%d,%d,%d", color.red(), color.green(), color.blue());
    else
        text.format(u"%d", static_cast<std::int32_t>(color.colorIndex()));
    return text;
}
