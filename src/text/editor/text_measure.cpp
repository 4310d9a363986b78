/*
 * Turns the look of a run of characters into a graphics text style and asks that style for the box
 * of the run. measure() goes through style(), which finds the style for the look in mStyles or
 * builds and keeps it, so a second run of the same look costs a lookup and loads no new style
 * object.
 */
#include "text/editor/text_measure.h"

#include "text/editor/text_editor.h"

#include <kodb/fonts/text_style.h>

#include <string>

namespace kodb::text {

TextMeasurer::TextMeasurer() = default;
TextMeasurer::~TextMeasurer() = default;

const KoGiTextStyle& TextMeasurer::style(const TextEditorCharAttributes& a)
{
    // Underline and overline stay out of the key, so runs that differ in nothing else share one
    // style.
    const std::uint8_t looks = a.flags & (TextEditorCharAttributes::kBoldFlag | TextEditorCharAttributes::kItalicFlag);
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
    // Taken before the move below, which leaves made null. The map holds the style by pointer, so
    // the reference survives later insertions.
    const KoGiTextStyle& kept = *made;
    mStyles.emplace(key, std::move(made));
    return kept;
}

RunBox TextMeasurer::measure(const TextEditorCharAttributes& a, std::u16string_view text, bool keepSpaces)
{
    RunBox box;
    if (text.empty() || a.height <= 0.0)
        return box;
    const KoGiTextStyle& s = style(a);
    // The fonts' current font is shared by all who measure, so each measure makes its own current.
    static_cast<void>(s.loadStyleRec());
    // A view need not end in a zero, and c_str() of the copy does.
    const std::u16string copy(text);
    if (s.extentsBox(copy.c_str(), keepSpaces, static_cast<std::int32_t>(copy.size()), true, box.min, box.max) !=
        Tarn::eOk)
        return RunBox{};
    // Written as a negation so that a NaN extent is refused along with an inverted one.
    if (!(box.max.x >= box.min.x))
        return RunBox{};
    return box;
}

} // namespace kodb::text
