#pragma once

#include <kodb/text/editor/char_attributes.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kodb::text {

class TextEditor;

/// The state of one reading of contents: the open groups, the text not yet inserted and what was learnt.
struct TextEditorInputState
{
    enum Flag : std::uint32_t {
        kFields = 0x1,                ///< fields are recognised
        kDimensionPlaceholders = 0x2, ///< dimension placeholders are expanded
        kPercentEscapes = 0x4,        ///< single-line percent escapes are read
        kBackslashEscapes = 0x8,      ///< "\\", "\{", "\}" stand for the characters
        kRaw = 0x10,                  ///< characters go into the pending text as they are (stack text)
        kKeepPendingParagraph = 0x80, ///< the pending paragraph index is not applied at the end
        kStackRead = 0x100,
        kNoDecorationsAtStart = 0x200,
        kNoFontFallback = 0x400,
        kGroupOpened = 0x1000,
        kGroupClosing = 0x2000,
        kCodeText = 0x4000, ///< codes are copied into the pending text, not applied
        kInCustomRun = 0x8000,
        kForMultibyte = 0x10000,  ///< with kCodeText: characters the system code page lacks become escapes
        kFromMultibyte = 0x20000, ///< with kCodeText: each unit is a byte of multibyte contents, to be decoded
    };
    static constexpr std::size_t kMaxLevels = 12;

    std::uint32_t flags = 0;
    double heightRatio = 1.0;
    std::int32_t paraIndex = 0;
    std::int32_t pendingParaIndex = 0;
    std::int32_t lastColorIndex = -1;
    TextEditorCharAttributes base;
    std::array<TextEditorCharAttributes, kMaxLevels> levels;
    std::size_t level = 0;
    std::u16string pending;
    std::int32_t version = 0;
    /// The code page of multibyte contents where the bottom level's font and language are in force; 0 is the
    /// system code page.
    std::uint32_t codePage = 0;
    bool paragraphMultiplier = false;
    std::size_t paragraphStartLine = 0;
    /// The language that a "\M+" code named for the character being read; 0 otherwise.
    std::uint16_t codePageLanguage = 0;
    /// The font and language that the pending text takes when it is inserted, where the characters read chose
    /// another font than their level's (-1 and 0: the level's own).
    std::int32_t fontOverride = -1;
    std::uint16_t languageOverride = 0;

    TextEditorCharAttributes& current() { return levels[level]; }
    void needs(std::int32_t v) { version = version < v ? v : version; }
};

/// Reads MText contents into the editor from its initial attributes. Reading never fails: unknown codes are text,
/// unsupported codes are consumed, bad values are clamped or ignored.
void read_mtext(TextEditor& editor, std::u16string_view contents);
/// Reads with a given state; start gives the attributes that reading starts from (null: go on as the state is).
void read_mtext(TextEditor& editor, std::u16string_view contents, TextEditorInputState& state,
                const TextEditorCharAttributes* start);
/// The contents with their codes as written and every character that the system code page cannot carry written as
/// an escape: "\M+" for a double-byte character of another language in a shape font, "\U+" otherwise.
std::u16string prepare_for_multibyte_mtext(std::u16string_view contents, const TextEditorCharAttributes& initial);
/// Multibyte contents of an older file, their bytes in the state's code page, as wide contents in the state's
/// pending text: codes, groups and line ends as written, fields copied whole, "\U+" escapes resolved to their
/// characters and "\M+" escapes to the character of their code page when it has one. start gives the attributes
/// that reading starts from.
void multibyte_to_unicode_mtext(TextEditor& editor, std::string_view contents, TextEditorInputState& state,
                                const TextEditorCharAttributes& start);
/// A byte of multibyte text on its own: ASCII as it is, else its character in the code page; a lead byte, or a
/// byte that the code page cannot convert, stands for itself.
char16_t read_raw_character(std::uint8_t byte, std::uint32_t codePage);
/// The character of a lead byte and the byte after it in the code page; false when the first is no lead byte or
/// the pair converts to nothing.
bool read_doublebyte(std::uint8_t lead, std::uint8_t trail, char16_t& out, std::uint32_t codePage);
/// The MText version that contents need: 0, 2 or 4.
std::int32_t version_from_mtext(std::u16string_view contents);

/// Reads single-line text with its percent codes: %%u and %%o toggle the lines, %%c, %%d, %%p are symbols, %%%
/// is a percent sign and %% with up to three digits a character by its code.
void read_dtext(TextEditor& editor, std::u16string_view text);
/// Reads plain text: line ends become breaks, fields and the "\U+" and "\M+" escapes are read; percent codes are
/// read only into a single-line editor, whose text has them.
void read_plain_text(TextEditor& editor, std::u16string_view text);
/// The same with the reading's flags given: without kFields a field's code stays text.
void read_plain_text(TextEditor& editor, std::u16string_view text, std::uint32_t flags);

} // namespace kodb::text
