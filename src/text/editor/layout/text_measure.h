#pragma once

#include <kodb/text/editor/char_attributes.h>

#include <kodb/geometry/linear/point2d.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

class KoDbDatabase;
class KoGiTextStyle;

namespace kodb::text {

struct CharacterTables;

/// The box of a measured run, at its height: where its ink (or its advance, with spaces kept) starts and ends.
struct RunBox
{
    KoGePoint2d min;
    KoGePoint2d max;
    double width() const { return max.x - min.x; }
};

/// What one character measures in one look: its box with its spaces, its ink, and how far it moves the next one
/// on, which an outline glyph's box may reach past.
struct CharacterBoxes
{
    RunBox full;
    RunBox ink;
    double advance = 0.0;
};

/// The engine's door to the fonts: a graphics text style for each look of characters, made once and kept, which
/// loads its fonts and measures through the fonts folder.
class TextMeasurer
{
public:
    TextMeasurer();
    ~TextMeasurer();
    TextMeasurer(const TextMeasurer&) = delete;
    TextMeasurer& operator=(const TextMeasurer&) = delete;

    /// The box of the text in the attributes. With keepSpaces the box runs over leading and trailing spaces (the
    /// advance); without, it holds the ink. An empty box when nothing could be measured.
    RunBox measure(const TextEditorCharAttributes& attributes, std::u16string_view text, bool keepSpaces);
    /// Where the pen stops after the text in the attributes: where the fonts draw what follows it in the same look.
    /// The end of its box with its spaces where the text is measured whole; for slanted text, that of its upright
    /// characters, since a slanted box leans past the pen.
    double penAdvance(const TextEditorCharAttributes& attributes, std::u16string_view text);
    /// The box of the text with its spaces and the ink box of its characters from inkFrom up to inkTo on their
    /// own: measure(text, true) and measure(that part, false), in one pass over the characters.
    std::pair<RunBox, RunBox> measureRun(const TextEditorCharAttributes& attributes, std::u16string_view text,
                                         std::size_t inkFrom, std::size_t inkTo);
    /// The style that draws the attributes (underline and overline are drawn by the engine, not by the style).
    const KoGiTextStyle& style(const TextEditorCharAttributes& attributes);
    /// Vertical text: characters are measured and drawn one under the other, with the fonts' vertical forms.
    void setVertical(bool on) { mVertical = on; }
    bool vertical() const { return mVertical; }

private:
    using Key = std::tuple<std::uint16_t, double, double, double, double, std::uint8_t>;
    RunBox measureWhole(const TextEditorCharAttributes& attributes, std::u16string_view text, bool keepSpaces);
    /// The box of the text in the shape engine, in the attributes' height, width factor and oblique angle, reaching
    /// as far as an underline or overline does. The style's fonts must be current. False when nothing measured.
    bool measureByShapes(const TextEditorCharAttributes& attributes, const std::u16string& text, bool keepSpaces,
                         RunBox& box);
    /// Whether the text measures as the sum of its characters' kept boxes.
    bool byCharacters(const TextEditorCharAttributes& attributes, std::u16string_view text) const;
    /// The key of the attributes' look in the kept character boxes.
    std::uint64_t characterStyle(CharacterTables& tables, const TextEditorCharAttributes& attributes);
    /// The advance and ink boxes of the i-th character of the text in that look, measured when first asked.
    const CharacterBoxes& characterBoxes(CharacterTables& tables, const TextEditorCharAttributes& attributes,
                                         std::uint64_t style, std::u16string_view text, std::size_t i);
    /// How far a character of the attributes moves the next one on, given its box with its spaces.
    double advanceOf(const TextEditorCharAttributes& attributes, char16_t c, const RunBox& full);

    std::map<Key, std::unique_ptr<KoGiTextStyle>> mStyles;
    bool mVertical = false;
    /// A host of the database alone (product code 4) measures through the text style; any other through the
    /// shape engine, in the attributes' height, width factor and oblique angle, with underline and overline.
    bool mDatabaseOnly = true;
};

} // namespace kodb::text
