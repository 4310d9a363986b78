#pragma once

#include <kodb/symbols/tables/legacy_record.h>

#include <cstdint>

/// A text style in the form of the old procedural table interface: the common part, whose flags add 1 for a
/// shape-file style and 4 for a vertical one, then the style's values, its font files and its outline font.
struct s_tstyle : s_hdr
{
    enum Flag : std::uint32_t {
        kShapeFile = 1,
        kVertical = 4,
    };
    static constexpr int kFileLength = 504;
    static constexpr int kTypefaceLength = 63;

    double textSize = 0.0;
    double xScale = 1.0;
    double obliquingAngle = 0.0;
    /// 2 backward, 4 upside down.
    std::uint8_t flagBits = 0;
    double priorSize = 0.0;
    char16_t fontFile[kFileLength + 1] = {};
    char16_t bigFontFile[kFileLength + 1] = {};
    /// Longer typefaces are cut.
    char16_t typeface[kTypefaceLength + 1] = {};
    std::int32_t charSet = 0;
    std::int32_t pitchAndFamily = 0;
    std::int32_t bold = 0;
    std::int32_t italic = 0;
};
