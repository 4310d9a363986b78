#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CShFont;

namespace kodb {

/// Bits of the kind and type flags of a font record.
inline constexpr std::uint32_t kFontShapeLibrary = 1; ///< a plain shape library, not a text font
inline constexpr std::uint32_t kFontModesBit0 = 2;    ///< modes bit 0 of the font description
inline constexpr std::uint32_t kFontVertical = 4;     ///< the font can be drawn vertically
inline constexpr std::uint32_t kFontBig = 8;          ///< a big font of double-byte codes
inline constexpr std::uint32_t kFontUnicode = 16;     ///< a unicode font, held whole by a font object
inline constexpr std::uint32_t kFontOutline = 64;     ///< an outline font of the operating system
inline constexpr std::uint32_t kFontMissing = 128;    ///< the font of a font-table record could not be found

/// One loaded font. Records are copied whole between the slots of the store and into the font table of a
/// drawing; a unicode font's object is shared by every copy, so that no copy can outlive or free it twice.
struct fs_ent
{
    std::uint16_t kindFlags = 0;
    std::u16string fileName;
    double above = 0.0;
    double belowRatio = 0.0;
    std::uint16_t first = 0;
    std::uint16_t last = 0;
    /// Shape files: where the offset table lies in the shape cache.
    std::uint64_t tablePosition = 0;
    /// Unicode fonts: the object that holds the glyphs.
    std::shared_ptr<CShFont> font;
    /// Non-zero when the record stands for an outline font.
    std::uint64_t outlineHandle = 0;
    double emHeight = 0.0;
    double capScale = 0.0;
    double lineSpacingRatio = 0.0;
    char16_t defaultCharacter = 0;
    char16_t breakCharacter = 0;
    char16_t diameterCharacter = 0;
    std::uint32_t typeFlags = 0;
    /// The text engine (textEngineSerial) whose caches the positions and the handle name: each thread loads the
    /// fonts it draws with into caches of its own.
    std::uint64_t engine = 0;

    bool isShapeLibrary() const { return (typeFlags & kFontShapeLibrary) != 0; }
    bool isBigFont() const { return (typeFlags & kFontBig) != 0; }
    bool isUnicode() const { return (typeFlags & kFontUnicode) != 0; }
    bool isOutline() const { return (typeFlags & kFontOutline) != 0; }
};

/// The serial of the calling thread's text engine; no two threads' engines share one.
std::uint64_t textEngineSerial();
/// Whether the text engine of the serial still lives: false once its thread has ended (and for 0, no engine).
bool textEngineLives(std::uint64_t serial);

} // namespace kodb
