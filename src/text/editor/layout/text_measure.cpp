#include "text/editor/layout/text_measure.h"

#include "fonts/font_state.h"
#include "fonts/shape_interpreter.h"
#include "fonts/shape_store.h"
#include "fonts/text_boxes.h"

#include <kodb/runtime/host/host_services.h>

#include <kodb/fonts/text_style.h>
#include <kodb/text/editor/text_editor.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace kodb::text {

namespace {

/// Bits of a look's key beside bold and italic: measured down the page, and measured by the shape engine.
constexpr std::uint8_t kVerticalLook = 0x80;
constexpr std::uint8_t kShapeEngineLook = 0x40;
/// How far below the base line an underline, and above it an overline, reach: in parts of the text height.
constexpr double kUnderlineReach = -0.2;
constexpr double kOverlineReach = 1.2;

} // namespace

TextMeasurer::TextMeasurer()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    mDatabaseOnly = !host || host->prodcode() == KoDbHostApplicationServices::kDatabaseOnlyProductCode;
}

TextMeasurer::~TextMeasurer() = default;

const KoGiTextStyle& TextMeasurer::style(const TextEditorCharAttributes& a)
{
    const std::uint8_t looks = static_cast<std::uint8_t>(
        (a.flags & (TextEditorCharAttributes::kBoldFlag | TextEditorCharAttributes::kItalicFlag)) |
        (mVertical ? kVerticalLook : 0));
    const Key key{a.fontIndex, a.height, a.widthFactor, a.obliqueAngle, a.trackingFactor, looks};
    auto found = mStyles.find(key);
    if (found != mStyles.end())
        return *found->second;
    const TextEditorFont font = TextEditor::font_from_index(a.fontIndex);
    std::unique_ptr<KoGiTextStyle> made;
    if (font.trueType) {
        made = std::make_unique<KoGiTextStyle>(nullptr, nullptr, a.height, a.widthFactor, a.obliqueAngle,
                                               a.trackingFactor, false, false, false, false, false);
        static_cast<void>(
            made->setFont(font.typeface.c_str(), a.bold(), a.italic(), font.charset, font.pitchAndFamily));
    } else {
        made = std::make_unique<KoGiTextStyle>(
            font.fileName.c_str(), font.bigFontName.empty() ? nullptr : font.bigFontName.c_str(), a.height,
            a.widthFactor, a.obliqueAngle, a.trackingFactor, false, false, false, false, false);
    }
    made->setVertical(mVertical);
    const KoGiTextStyle& kept = *made;
    mStyles.emplace(key, std::move(made));
    return kept;
}

namespace {

/// Characters whose runs measure as the sum of their characters: no joining, no combining, no reordering.
bool composes(std::u16string_view text)
{
    for (char16_t c : text) {
        // Most text is of the first blocks, which all compose.
        if (c >= 0x20 && c < 0x300)
            continue;
        if (c < 0x20 || (c >= 0x0300 && c < 0x0370) || (c >= 0x0590 && c < 0x1100) || (c >= 0x1700 && c < 0x1E00) ||
            (c >= 0x200B && c < 0x2070) || (c >= 0xD800 && c < 0xE000) || (c >= 0xFB1D && c < 0xFE00) ||
            (c >= 0xFE20 && c < 0xFE30) || c >= 0xFE70)
            return false;
    }
    return true;
}

struct CharKey
{
    std::uint64_t style;
    char16_t c;
    bool operator==(const CharKey& o) const { return style == o.style && c == o.c; }
};

struct CharKeyHash
{
    std::size_t operator()(const CharKey& k) const { return std::hash<std::uint64_t>()(k.style * 65537u + k.c); }
};

/// The boxes of the first 128 characters of one look, kept apart from the table so that most text finds them
/// without hashing.
struct LeadingBoxes
{
    static constexpr char16_t kCount = 128;
    std::array<CharacterBoxes, kCount> boxes;
    std::bitset<kCount> known;
};

} // namespace

/// Characters measure the same in every layout, so their boxes are kept for the thread: fonts are loaded and
/// measured once per look and character. The tables are emptied when they grow large.
struct CharacterTables
{
    using Look = std::tuple<std::uint16_t, double, double, double, double, std::uint8_t>;
    std::map<Look, std::uint64_t> styles;
    std::unordered_map<CharKey, CharacterBoxes, CharKeyHash> boxes;
    std::vector<std::unique_ptr<LeadingBoxes>> leading;
    // The look asked for last, which a layout asks for run after run.
    std::optional<Look> lastLook;
    std::uint64_t lastStyle = 0;

    void clear()
    {
        kodb::fontStateChanged();
        boxes.clear();
        styles.clear();
        leading.clear();
        lastLook.reset();
    }

    std::uint64_t styleOf(const Look& look)
    {
        if (lastLook && *lastLook == look)
            return lastStyle;
        lastStyle = styles.emplace(look, styles.size()).first->second;
        lastLook = look;
        if (leading.size() <= lastStyle)
            leading.resize(lastStyle + 1);
        if (!leading[lastStyle])
            leading[lastStyle] = std::make_unique<LeadingBoxes>();
        return lastStyle;
    }
};

namespace {

// Thread rule: each thread's own.
CharacterTables& characterTables()
{
    thread_local CharacterTables tables;
    return tables;
}

} // namespace

namespace {

/// A box that grows by the boxes of the characters laid into it.
struct Extent
{
    RunBox box;
    bool any = false;

    void add(const RunBox& part, double x)
    {
        const KoGePoint2d low(x + part.min.x, part.min.y), high(x + part.max.x, part.max.y);
        if (!any) {
            box.min = low;
            box.max = high;
            any = true;
        } else {
            box.min = KoGePoint2d(std::min(box.min.x, low.x), std::min(box.min.y, low.y));
            box.max = KoGePoint2d(std::max(box.max.x, high.x), std::max(box.max.y, high.y));
        }
    }
};

/// Whether an ink box holds anything.
bool inked(const RunBox& part)
{
    return part.max.x > part.min.x || part.max.y > part.min.y;
}

} // namespace

bool TextMeasurer::byCharacters(const TextEditorCharAttributes& a, std::u16string_view text) const
{
    // The kept character boxes are laid side by side, which vertical text is not. A slanted character's box
    // reaches past its advance, so slanted text is measured whole.
    return a.trackingFactor == 1.0 && a.obliqueAngle == 0.0 && !mVertical && composes(text);
}

const CharacterBoxes& TextMeasurer::characterBoxes(CharacterTables& tables, const TextEditorCharAttributes& a,
                                                   std::uint64_t style, std::u16string_view text, std::size_t i)
{
    LeadingBoxes& leading = *tables.leading[style];
    const char16_t c = text[i];
    if (c < LeadingBoxes::kCount && leading.known[c])
        return leading.boxes[c];
    auto found = tables.boxes.find(CharKey{style, c});
    if (found == tables.boxes.end()) {
        const std::u16string_view one = text.substr(i, 1);
        CharacterBoxes boxes{measureWhole(a, one, true), measureWhole(a, one, false), 0.0};
        boxes.advance = advanceOf(a, c, boxes.full);
        found = tables.boxes.emplace(CharKey{style, c}, boxes).first;
    }
    if (c < LeadingBoxes::kCount) {
        leading.boxes[c] = found->second;
        leading.known.set(c);
    }
    return found->second;
}

std::uint64_t TextMeasurer::characterStyle(CharacterTables& tables, const TextEditorCharAttributes& a)
{
    std::uint8_t looks = a.flags & (TextEditorCharAttributes::kBoldFlag | TextEditorCharAttributes::kItalicFlag);
    // The shape engine's boxes take in underline and overline, and differ from the text style's.
    if (!mDatabaseOnly)
        looks |= static_cast<std::uint8_t>(kShapeEngineLook | (a.flags & (TextEditorCharAttributes::kUnderlineFlag |
                                                                          TextEditorCharAttributes::kOverlineFlag)));
    const Key key{a.fontIndex, a.height, a.widthFactor, a.obliqueAngle, a.trackingFactor, looks};
    if (tables.boxes.size() > 200000)
        tables.clear();
    return tables.styleOf(key);
}

RunBox TextMeasurer::measure(const TextEditorCharAttributes& a, std::u16string_view text, bool keepSpaces)
{
    if (text.empty() || a.height <= 0.0)
        return RunBox{};
    if (!byCharacters(a, text))
        return measureWhole(a, text, keepSpaces);
    CharacterTables& tables = characterTables();
    const std::uint64_t style = characterStyle(tables, a);
    // Each character's box, moved along by the advances of those before it.
    Extent extent;
    double x = 0.0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const CharacterBoxes& boxes = characterBoxes(tables, a, style, text, i);
        const RunBox& part = keepSpaces ? boxes.full : boxes.ink;
        if (keepSpaces || inked(part))
            extent.add(part, x);
        x += boxes.advance;
    }
    if (keepSpaces && extent.any)
        extent.box.max.x = std::max(extent.box.max.x, x);
    return extent.box;
}

double TextMeasurer::penAdvance(const TextEditorCharAttributes& a, std::u16string_view text)
{
    if (text.empty() || a.height <= 0.0)
        return 0.0;
    // A slanted character's box leans past its pen by the lean; the pen moves on as the upright character's.
    if (a.obliqueAngle != 0.0) {
        TextEditorCharAttributes upright = a;
        upright.obliqueAngle = 0.0;
        return penAdvance(upright, text);
    }
    if (!byCharacters(a, text))
        return measureWhole(a, text, true).max.x;
    CharacterTables& tables = characterTables();
    const std::uint64_t style = characterStyle(tables, a);
    double x = 0.0;
    for (std::size_t i = 0; i < text.size(); ++i)
        x += characterBoxes(tables, a, style, text, i).advance;
    return x;
}

std::pair<RunBox, RunBox> TextMeasurer::measureRun(const TextEditorCharAttributes& a, std::u16string_view text,
                                                   std::size_t inkFrom, std::size_t inkTo)
{
    const std::u16string_view inkText = text.substr(inkFrom, inkTo - inkFrom);
    if (text.empty() || inkText.empty() || a.height <= 0.0 || !byCharacters(a, text))
        return {measure(a, text, true), measure(a, inkText, false)};
    CharacterTables& tables = characterTables();
    const std::uint64_t style = characterStyle(tables, a);
    const LeadingBoxes& leading = *tables.leading[style];
    auto boxesOf = [&](std::size_t i) -> const CharacterBoxes& {
        const char16_t c = text[i];
        if (c < LeadingBoxes::kCount && leading.known[c])
            return leading.boxes[c];
        return characterBoxes(tables, a, style, text, i);
    };
    // One walk over the characters lays out both boxes, each from its own first character.
    Extent full, ink;
    double x = 0.0, inkX = 0.0;
    std::size_t i = 0;
    for (; i < inkFrom; ++i) {
        const CharacterBoxes& boxes = boxesOf(i);
        full.add(boxes.full, x);
        x += boxes.advance;
    }
    for (; i < inkTo; ++i) {
        const CharacterBoxes& boxes = boxesOf(i);
        full.add(boxes.full, x);
        x += boxes.advance;
        if (inked(boxes.ink))
            ink.add(boxes.ink, inkX);
        inkX += boxes.advance;
    }
    for (; i < text.size(); ++i) {
        const CharacterBoxes& boxes = boxesOf(i);
        full.add(boxes.full, x);
        x += boxes.advance;
    }
    if (full.any)
        full.box.max.x = std::max(full.box.max.x, x);
    return {full.box, ink.box};
}

double TextMeasurer::advanceOf(const TextEditorCharAttributes& a, char16_t c, const RunBox& full)
{
    // A glyph may reach past the point where its pen stops: an outline f leans over the next character, a shape may
    // draw on beyond its end and lift the pen back. The second of two such glyphs shows how far the first moves
    // the next on.
    const char16_t two[] = {c, c};
    const RunBox pair = measureWhole(a, std::u16string_view(two, 2), true);
    return pair.max.x > full.max.x ? pair.max.x - full.max.x : full.max.x;
}

RunBox TextMeasurer::measureWhole(const TextEditorCharAttributes& a, std::u16string_view text, bool keepSpaces)
{
    RunBox box;
    if (text.empty() || a.height <= 0.0)
        return box;
    const KoGiTextStyle& s = style(a);
    // The fonts' current font is shared by all who measure, so each measure makes its own current.
    static_cast<void>(s.loadStyleRec());
    const std::u16string copy(text);
    const std::int32_t length = static_cast<std::int32_t>(copy.size());
    if (mDatabaseOnly) {
        if (s.extentsBox(copy.c_str(), keepSpaces, length, true, box.min, box.max) != Tarn::eOk)
            return RunBox{};
    } else if (!measureByShapes(a, copy, keepSpaces, box)) {
        return RunBox{};
    }
    if (!(box.max.x >= box.min.x))
        return RunBox{};
    return box;
}

bool TextMeasurer::measureByShapes(const TextEditorCharAttributes& a, const std::u16string& text, bool keepSpaces,
                                   RunBox& box)
{
    // The style's fonts are current now. A shape font measures with no tracking between its characters.
    std::int32_t noTracking = 0;
    const bool untracked = tt_font_handle() == 0 && a.trackingFactor != 1.0;
    if (untracked)
        setTrackingData(&noTracking);
    // The characters are taken as they stand: a negative count makes the engine read no escape among them.
    const std::int32_t literally = ~static_cast<std::int32_t>(text.size());
    const std::int32_t measured = uctxtbox(text.c_str(), a.height, keepSpaces ? 1 : 0, literally, true, 0,
                                           a.widthFactor, a.obliqueAngle, box.min, box.max, nullptr);
    if (untracked)
        setTrackingData(nullptr);
    if (measured != 0)
        return false;
    if (a.underlined() && box.min.y > kUnderlineReach * a.height)
        box.min.y = kUnderlineReach * a.height;
    if (a.overlined() && box.max.y < kOverlineReach * a.height)
        box.max.y = kOverlineReach * a.height;
    return true;
}

} // namespace kodb::text
