#pragma once

#include <cstdint>
#include <string>

class KoDbTextStyleTableRecord;

namespace kodb {

/// The outline font a text style names, as `KoDbTextStyleTableRecord::font` gives it: the typeface in the
/// catalogue's native form, empty without an outline font.
struct TextStyleFont
{
    std::u16string typeface;
    std::int32_t bold = 0;
    std::int32_t italic = 0;
    std::int32_t charset = 0;
    std::int32_t pitchAndFamily = 0;
};

/// The style's font, for callers inside the library that only read it and need no buffer of their own.
TextStyleFont textStyleFont(const KoDbTextStyleTableRecord& record);

/// A count that moves on at every change of the style's own values (its name, font files, sizes, flags and outline
/// font): while a record gives the same count, its values are those it had when it first gave it. 0, which vouches
/// for nothing, while the record is open other than for read alone (for a change, an undo, a notice, in a
/// transaction), or its font is still to be read.
std::uint64_t textStyleChangeStamp(const KoDbTextStyleTableRecord& record);

/// The shape font file that a style of that font file name draws with: the name itself, or, for a style that
/// names none, the host's alternate font, and "simplex.shx" when the host has none either.
const char16_t* drawnFontFile(const char16_t* file);

} // namespace kodb
