#pragma once

#include <kodb/geometry/linear/point2d.h>

#include <cstdint>

class KoGiWorldDraw;

namespace kodb {

/// Draws (draw set) or counts the characters of a text with the current shape fonts, resolving percent codes,
/// the \U+ and \M+ escapes and double-byte pairs. count -1 takes the whole text, 0 or more at most that many
/// characters, below -1 exactly ~count characters taken literally; raw turns the codes and \U+ off. Returns -1,
/// doing nothing, while an outline font is current; otherwise the number of characters drawn or counted.
std::int32_t shtext(const char16_t* text, bool draw, std::int32_t count, bool raw);

/// Draws one wide character with the font that can draw it.
void shdrawUC(char16_t character);

/// Toggles the overline ('O') or underline ('U'); 0 closes both, drawing what is open.
void toggleOverUnderline(char16_t letter);

/// The byte that a trail character stands for: itself up to 0xFF, else the first byte of its multibyte form in
/// the system code page.
std::uint16_t trailByte(char16_t character);

/// The box of a text with the current fonts at a height, as txtbox's shape-font branch measures it: 0, or -1 with
/// an empty box when nothing was measured. A pen-up mode makes pen-up moves widen the box.
std::int32_t shapeTextBox(const char16_t* text, double height, std::int32_t penUpMode, std::int32_t count, bool raw,
                          std::int32_t generationFlags, double widthFactor, double obliquingAngle,
                          KoGePoint2d& lowerLeft, KoGePoint2d& upperRight, KoGiWorldDraw* worldDraw);

/// The box of one shape of the current shape file at a height.
void shapeBox(std::uint16_t number, double height, KoGePoint2d& lowerLeft, KoGePoint2d& upperRight,
              KoGiWorldDraw* worldDraw);

/// Counts the characters of an 8-bit text: a \U+ escape (7 bytes), a \M+ escape (8 bytes) and a double-byte pair
/// of the system code page count one each.
std::int32_t mbCIFstrlen(const char* text, bool& hasUnicodeEscape, bool& hasMultibyteEscape);

} // namespace kodb
