#pragma once

#include <kodb/text/editor/char_attributes.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kodb::text {

class TextEditor;
struct TextEditorLine;

/// The state of one writing of contents: what is in force at the end of the output so far.
struct TextEditorOutputState
{
    enum Flag : std::uint32_t {
        kEscapeBackslash = 0x1,
        kEscapeBraces = 0x2,
        kPlainSymbols = 0x4, ///< symbols as characters, stacks and placeholders as their text
        kNoTrailingBreak = 0x8,
        kCodes = 0x10,
        kFieldValues = 0x20,
        kFieldCodes = 0x80,
        kWholeText = 0x100, ///< single-line text: the lines in force at the start are written first
        kCopy = 0x200,
        kForceAll = 0x400,
        kEscapeAll = 0x800,
        kNoDecorations = 0x1000,
        kFieldBackslashes = 0x2000,
        kNoParagraphs = 0x4000,
        kNoLastParagraph = 0x8000,
        kEscapePercent = 0x10000, ///< percent signs as their Unicode escape, so that no "%%" code is read
        /// a custom run whose text the editor knows is written as that text, delimiters and codes included, in
        /// place of its characters
        kCustomStrings = 0x20000,
    };
    /// The flag sets that the system writes with.
    static constexpr std::uint32_t kStored = 0x93;
    static constexpr std::uint32_t kStoredOld = 0x893;
    static constexpr std::uint32_t kClipboard = 0x253;
    /// The flag set of single-line copies; none of its bits changes what the single-line writer writes.
    static constexpr std::uint32_t kClipboardSingleLine = 0x40;
    /// What becomes rich text: symbols as their characters, stacks as their text and fields as what they show.
    static constexpr std::uint32_t kClipboardRichText = 0x237;
    static constexpr std::uint32_t kPlain = 0;

    std::uint32_t flags = 0;
    TextEditorCharAttributes base;
    TextEditorCharAttributes written;
    std::int32_t lastParaIndex = 0;
    std::int32_t depth = 0;
    std::uint32_t forcedMask = 0;
    std::int32_t version = 4;
    bool extensionWritten = false;

    TextEditorOutputState(const TextEditorCharAttributes& initial, std::int32_t version, std::uint32_t flags);
};

/// For versions that know no language code: the character set that the state's font uses for its big font's
/// language, else for the system's language (or the font's own, when it lacks the system's), set as the language
/// of the base and the written attributes. The writer compares languages as character sets from then on.
void initialize_charset_for_language(const TextEditor& editor, TextEditorOutputState& state);

/// The contents of the whole editor in a version, with the flags. The labels of numbered paragraphs are written
/// as text followed by a tab, unless labels is false.
std::u16string write_mtext(const TextEditor& editor, std::int32_t version, std::uint32_t flags, bool labels = true);
/// The given lines, written from a fresh state.
std::u16string write_mtext(const TextEditor& editor, const std::vector<TextEditorLine>& lines, std::int32_t version,
                           std::uint32_t flags, bool labels = true);
/// The codes that lead from the editor's initial attributes to the given ones, in a version; a group they open is
/// left open, so that reading them gives those attributes at their end.
std::u16string write_char_attributes(const TextEditor& editor, const TextEditorCharAttributes& attributes,
                                     std::int32_t version);
/// The characters without codes: symbols as characters, stacks as top/bottom, breaks as CR LF (a line feed as CR).
std::u16string write_unicode_text(const TextEditor& editor);
/// Single-line text with percent codes for the given lines.
std::u16string write_unicode_dtext(const TextEditor& editor, const std::vector<TextEditorLine>& lines,
                                   std::uint32_t flags);
/// Single-line text for the given lines in the system code page: characters that it cannot hold are written as
/// multibyte escapes of their double-byte language or as Unicode escapes.
std::string write_multibyte_dtext(const TextEditor& editor, const std::vector<TextEditorLine>& lines,
                                  std::uint32_t flags);
/// The single-line form of an editor character: symbols and breaks as their percent codes and line ends, a percent
/// sign tripled, control characters by their code (three digits when a digit follows). False, with nothing
/// appended, for a character of 160 or above, which the caller writes in its own form.
bool dtext_character_text(const TextEditor& editor, std::u16string& out, char16_t c, char16_t next,
                          const TextEditorCharAttributes& attributes);
/// One character as single-line text writes it. A control character is written with three digits when a digit
/// follows it, so that the digit is not read as part of its code.
void output_dtext_character(std::u16string& out, char16_t c, char16_t next, const TextEditor& editor,
                            const TextEditorCharAttributes& attributes);

/// "%0.5g", with "x" appended for a factor.
std::u16string format_value(double value, bool factor);

} // namespace kodb::text
