#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kodb::text {

/// What the script service tells of each character of a text, one byte per character.
enum CharacterTrait : std::uint8_t {
    kSoftBreak = 0x1, ///< a line may break before it
    kWhiteSpace = 0x2,
    kCharacterStop = 0x4, ///< a caret may stop before it: it starts a grapheme cluster
    kWordStop = 0x8,      ///< a word begins here
    kInvalid = 0x10,
    kSelectionWordStop = 0x20, ///< a word for selection begins here (punctuation joins the word)
    kDoubleByte = 0x40,        ///< its language uses a double-byte code page
};

/// A stretch of one direction, in display order. A right-to-left run is drawn from its last character to its
/// first.
struct BidiRun
{
    std::int32_t first = 0;
    std::int32_t last = 0;
    bool rightToLeft = false;
};

/// The script service over ICU: bidirectional runs, cluster, word and line stops, and case mapping. The rules are
/// ICU's, with the root locale, so that every machine breaks and orders the same text the same way.
namespace script {

/// The traits of each character: break, white space, cluster and word stops.
std::vector<std::uint8_t> traits(std::u16string_view text);
/// Only the caret stops and soft breaks of traits, which are all that laying out a line needs.
std::vector<std::uint8_t> breakTraits(std::u16string_view text);
/// The runs of the text in display order; rightToLeftBase gives the paragraph's own direction.
std::vector<BidiRun> visualRuns(std::u16string_view text, bool rightToLeftBase);
/// True when some character of the text is written right to left.
bool hasRightToLeft(std::u16string_view text);
/// The characters of a right-to-left run as they are drawn: reversed, mirrored characters mirrored, clusters
/// kept together.
std::u16string reversed(std::u16string_view text);
std::u16string toUpper(std::u16string_view text);
std::u16string toLower(std::u16string_view text);
/// True for a character between which and an ideograph a line may break on either side.
bool isIdeographic(char32_t c);

} // namespace script
} // namespace kodb::text
