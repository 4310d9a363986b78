#pragma once

#include <kodb/geometry/linear/point3d.h>
#include <kodb/platform/files/file.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// A unicode font, held whole in memory: glyphs in a two-level table of 256 pages of 256 entries, pages made only
/// for the high bytes in use. Each glyph is its record's bytes: a zero-terminated name, then the shape bytes.
class CShFont
{
public:
    CShFont() = default;
    CShFont(const CShFont&) = delete;
    CShFont& operator=(const CShFont&) = delete;

    /// Reads a whole unicode font file from its start. False, with the object emptied, when the header differs in
    /// any byte or a record is short; a code defined twice keeps its first glyph.
    bool loadFont(kodb::platform::File& file);

    /// Bytes 1, 2, 3, 4 and 5 of the font description; 0 when the font has no code 0.
    std::uint8_t getFontAscent() const { return descriptionByte(0); }
    std::uint8_t getFontDescent() const { return descriptionByte(1); }
    std::uint8_t getFontModes() const { return descriptionByte(2); }
    std::uint8_t getFontEncoding() const { return static_cast<std::uint8_t>(mEncoding); }
    std::uint8_t getFontType() const { return descriptionByte(4); }

    /// The name of a glyph; false when the code has none.
    bool getName(std::uint16_t code, std::string& name) const;
    /// Whether a character of the process's multibyte code page can be drawn: a font of encoding 0 converts it to
    /// a wide character first.
    bool hasGlyph(std::uint16_t code) const;
    /// Whether the code has a glyph, taken as it is.
    bool hasGlyphCode(std::uint16_t code) const { return glyph(code) != nullptr; }
    bool hasPage(std::uint8_t high) const { return mPages[high] != nullptr; }
    /// The lowest and highest codes that have a glyph (0 and 0 when none has).
    void codeRange(std::uint16_t& first, std::uint16_t& last) const;
    std::uint16_t recordCount() const { return mRecordCount; }
    bool isLoaded() const { return mLoaded; }

    /// Draws a text glyph by glyph through the shape interpreter, with the percent codes of unicode fonts unless
    /// raw. count 0 draws nothing, -1 the whole text, below -1 exactly ~count characters. With percent unset
    /// (measuring by count) nothing is drawn and no line is toggled. Returns the characters handled.
    std::int32_t drawText(const char16_t* text, bool percent, std::int32_t count, bool raw);
    std::int32_t drawUCText(const char16_t* text, bool percent, bool raw) { return drawText(text, percent, -1, raw); }
    /// Draws one character of the process's multibyte code page; 0 when drawn, else -1.
    std::int32_t drawChar(std::uint16_t character);
    /// Draws one code as it is; 0 when drawn, else -1.
    std::int32_t drawUCChar(std::uint16_t code);
    /// Closes an open line: when the flag is set, draws from start to the pen, both moved by (dx, dy) character
    /// heights, and clears the flag.
    static void controlCode1(bool& flag, const KoGePoint3d& start, double dx, double dy);
    /// Stretches the advance of the character just drawn by the tracking factor.
    void doTracking();

    double charHeight() const { return mCharHeight; }
    void setCharHeight(double height) { mCharHeight = height; }
    double textScale() const { return mTextScale; }
    void setTextScale(double scale) { mTextScale = scale; }

    /// The bytes of a glyph's record (its name first), or null.
    const std::vector<std::uint8_t>* glyph(std::uint16_t code) const;
    /// Where the shape bytes of a glyph begin: the length of its name plus 1.
    static std::size_t definitionStart(const std::vector<std::uint8_t>& record);

private:
    using Page = std::array<std::unique_ptr<std::vector<std::uint8_t>>, 256>;

    std::uint8_t descriptionByte(std::size_t index) const;
    void clear();

    std::array<std::unique_ptr<Page>, 256> mPages;
    std::uint16_t mRecordCount = 0;
    bool mLoaded = false;
    std::int32_t mEncoding = 0;
    double mCharHeight = 1.0;
    double mTextScale = 1.0;
};
