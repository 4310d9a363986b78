#pragma once

#include "text/editor/char_attributes.h"

#include <kodb/geometry/linear/point2d.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <tuple>

class KoDbDatabase;
class KoGiTextStyle;

namespace kodb::text {

/// The box of a measured run, at its height: where its ink (or its advance, with spaces kept) starts and ends.
struct RunBox
{
    KoGePoint2d min;
    KoGePoint2d max;
    double width() const { return max.x - min.x; }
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
    /// The style that draws the attributes (underline and overline are drawn by the engine, not by the style).
    const KoGiTextStyle& style(const TextEditorCharAttributes& attributes);
    /// Vertical text: characters are measured and drawn one under the other, with the fonts' vertical forms.
    void setVertical(bool on) { mVertical = on; }
    bool vertical() const { return mVertical; }

private:
    using Key = std::tuple<std::uint16_t, double, double, double, double, std::uint8_t>;
    RunBox measureWhole(const TextEditorCharAttributes& attributes, std::u16string_view text, bool keepSpaces);

    std::map<Key, std::unique_ptr<KoGiTextStyle>> mStyles;
    bool mVertical = false;
};

} // namespace kodb::text
