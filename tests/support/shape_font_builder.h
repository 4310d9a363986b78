#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kodb::test {

/// One definition of a compiled font: a number or code, a name and the shape bytes (ending with 0).
struct ShapeDefinition
{
    std::uint16_t number = 0;
    std::string name;
    std::vector<std::uint8_t> bytes;
};

/// Writes compiled shape files, big fonts and unicode fonts for the tests, byte by byte as the loaders read them.
/// The lists may hold anything, also what a sound compiler would never write, so that damaged fonts are easy to
/// make.
class ShapeFontBuilder
{
public:
    /// A shape file; version is the text after the header ("1.0" or "1.1"). first and last default to the lowest
    /// and highest numbers of the definitions.
    static std::vector<std::uint8_t> shapeFile(const std::vector<ShapeDefinition>& definitions,
                                               const std::string& version = "1.0", int first = -1, int last = -1);
    /// A big font with the given hash index size and escape ranges (first, last pairs).
    static std::vector<std::uint8_t> bigFont(const std::vector<ShapeDefinition>& definitions, std::uint16_t slots,
                                             const std::vector<std::pair<std::uint16_t, std::uint16_t>>& escapes);
    /// A unicode font.
    static std::vector<std::uint8_t> unicodeFont(const std::vector<ShapeDefinition>& definitions);

    /// The font description: above, below, modes and the optional further bytes.
    static ShapeDefinition description(std::uint8_t above, std::uint8_t below, std::uint8_t modes,
                                       std::vector<std::uint8_t> more = {}, const std::string& name = "test font");

    /// A text font of known metrics: above 8, below 2, and for each of 'A' to 'Z' but 'I', '0' to '9', '?' and
    /// '%' a box 6 units wide and 8 high drawn from the origin; 'I' is a single vertical stroke of 8 units. Each
    /// ends with a pen-up move to (6, 0) and the pen put down there, so that every character, also the space
    /// (a pen-up move alone), advances 6 units and measures 6 wide. Later layout tests rely on these figures.
    static std::vector<ShapeDefinition> knownTextFont();

    static void write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
};

} // namespace kodb::test
