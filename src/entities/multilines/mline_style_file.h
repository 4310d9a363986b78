#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <string>

class AFILE;
class KoCmColor;
class KoDbMlineStyle;

namespace kodb {

/// One pair of a multiline style file: its code, and its value as the code wants it.
struct StyleFileGroup
{
    std::int16_t code = 0;
    std::int32_t integer = 0;
    /// Offsets as given; angles turned from degrees into radians.
    double real = 0.0;
    std::u16string text;
};

/// The next pair: eEndOfFile at the end, eEndOfObject for the code 0 (or a line that is no number) with no value
/// read, eInvalidInput for a real with other characters than digits, point, minus, blanks and tabs.
Tarn::ErrorStatus readStyleFileGroup(AFILE* file, StyleFileGroup& group);
/// The colour that follows a colour index: its true value and its name when the next pairs give them.
Tarn::ErrorStatus readStyleFileColor(AFILE* file, std::int32_t index, KoCmColor& color);
/// Writes the style from "MLSTYLE" to "0".
Tarn::ErrorStatus writeStyleFile(const KoDbMlineStyle& style, AFILE* file);
/// Reads the next style of the file (reset first): eEndOfObject for a complete one, eEndOfFile when none
/// follows, eInvalidZtxCode for one without a name or without 1 to 16 elements, or a value's failure.
Tarn::ErrorStatus readStyleFile(KoDbMlineStyle& style, AFILE* file);

} // namespace kodb
