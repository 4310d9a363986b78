#pragma once

#include "text/markup/rich_text_primitives.h"

#include <kodb/text/markup/rich_text.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace dbmtexti {

/// What a control word without a number passes: the operations read it as absent.
inline constexpr std::int32_t kNoParameter = std::numeric_limits<std::int32_t>::min();

/// The character format of a stretch of text.
struct CharacterFormat
{
    std::u16string typeface;
    std::int32_t charSet = 0;
    std::int32_t pitchAndFamily = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool overline = false;
    std::int32_t colourIndex = 256;
    std::uint32_t colour = 0xFFFFFF;
    double height = 0.0;
    /// 0 below the base line (subscript), 1 on it, 2 above it (superscript).
    std::int32_t vertical = 1;

    /// Equal in all that MText codes carry: the typeface ignoring case, character set, pitch, bold, italic,
    /// underline, overline, colour index and height.
    bool sameAs(const CharacterFormat& other) const;
    bool sameFont(const CharacterFormat& other) const;
};

/// The format that the next text should have, the one the MText written so far gives and the document's base.
class CFontState
{
public:
    CharacterFormat current;
    CharacterFormat emitted;
    CharacterFormat base;
    std::int32_t groupsOpened = 0;
    bool changed = false;
    bool force = false;
    bool noGroups = false;
};

struct ParagraphTab
{
    enum Kind : std::int32_t { kLeft = 0, kCentre = 1, kRight = 2, kDecimal = 3 };
    enum Leader : std::int32_t { kNoLeader = 0, kDots = 1, kMiddleDots = 2, kHyphens = 3, kUnderline = 4 };

    std::int32_t position = 0;
    std::int32_t kind = kLeft;
    std::int32_t leader = kNoLeader;

    bool operator==(const ParagraphTab&) const = default;
};

/// Paragraph properties in twips, as rich text gives them.
struct RichTextParagraph
{
    static constexpr std::size_t kMostTabs = 32;

    std::int32_t firstIndent = 0;
    std::int32_t leftIndent = 0;
    std::int32_t rightIndent = 0;
    std::int32_t alignment = 0;
    std::int32_t spaceBefore = 0;
    std::int32_t spaceAfter = 0;
    /// 0 none, 1 exactly, 2 at least, 3 multiple (240 to a line).
    std::int32_t lineSpacingStyle = 0;
    std::int32_t lineSpacing = 0;
    std::vector<ParagraphTab> tabs;

    /// Adds a stop in position order; one at a position already held, or past the 32nd, is left out.
    void addTab(const ParagraphTab& tab);
};

/// One conversion of rich text into MText contents.
class CRichTextToMTextContext : public CStringStream,
                                public CRichTextColorTable,
                                public CRichTextFontTable,
                                public CFontState
{
public:
    CRichTextToMTextContext(const CRTFToMText& settings, std::u16string_view rtf);

    std::u16string Convert();

    /// Looks the word up in the control-word table and runs its operation. False for a word it does not know.
    bool Dispatch(std::u16string_view word, std::int32_t number);

    // The operations of the control words.
    void onParagraph(std::int32_t number);
    void onPlain(std::int32_t number);
    void onFont(std::int32_t number);
    void onColour(std::int32_t number);
    void onFontSize(std::int32_t number);
    void onBold(std::int32_t number);
    void onItalic(std::int32_t number);
    void onUnderline(std::int32_t number);
    void onUnderlineNone(std::int32_t number);
    void onTab(std::int32_t number);
    void onStrike(std::int32_t number);
    void onStrikeNone(std::int32_t number);
    void onFontTable(std::int32_t number);
    void onNothing(std::int32_t number);
    void onColourTable(std::int32_t number);
    void onParagraphDefaults(std::int32_t number);
    void onLine(std::int32_t number);
    void onEmSpace(std::int32_t number);
    void onEnSpace(std::int32_t number);
    void onEmDash(std::int32_t number);
    void onEnDash(std::int32_t number);
    void onLeftQuote(std::int32_t number);
    void onRightQuote(std::int32_t number);
    void onLeftDoubleQuote(std::int32_t number);
    void onRightDoubleQuote(std::int32_t number);
    void onSuperscript(std::int32_t number);
    void onSubscript(std::int32_t number);
    void onCodePage(std::int32_t number);
    void onNumberingText(std::int32_t number);
    void onUnicode(std::int32_t number);
    void onColumn(std::int32_t number);
    void onSkipGroup(std::int32_t number);
    void onBinary(std::int32_t number);

    /// The table's font control word: the format takes font `number` of the table (and its code page), or the
    /// base typeface, bold and italic when the table lacks it.
    void selectFont(std::int32_t number);

    std::uint32_t codePage() const { return mCodePage; }

private:
    struct Group
    {
        CharacterFormat saved;
        std::uint32_t codePage = 0;
        bool optional = false;
        bool skipNested = false;
        bool firstItem = true;
    };
    struct ControlWord
    {
        std::u16string_view word;
        std::int32_t number = kNoParameter;
    };

    void setUpBaseFormat();
    void readDocument();
    void readControl();
    void readField();
    ControlWord readControlWord();
    void readControlSymbol();
    bool readHexCharacter(char16_t& character, bool& converted);
    void openGroup();
    void closeGroup();
    void skipGroupFrom(std::size_t open);
    void skipRestOfGroup();
    bool atFieldMarker(std::u16string_view marker) const;

    void writeText(char16_t character);
    void writeText(std::u16string_view text);
    void writePendingFormat();
    void writeFontCode();
    void writeColourCode();
    void writeParagraphCode(const RichTextParagraph& paragraph);
    void readFontEntry(std::size_t stop);
    RichTextParagraph readParagraphWords();

    double toValue(double twips, bool characterSize) const;
    std::u16string lengthText(std::int32_t twips) const;
    char16_t peek(std::size_t ahead = 0) const;

    const CRTFToMText& mSettings;
    std::u16string_view mRtf;
    std::size_t mPos = 0;
    std::vector<Group> mGroups;
    std::uint32_t mCodePage = 0;
    RichTextParagraph mParagraph;
    bool mWroteFirstParagraph = false;
    bool mMarkerMode = false;
    bool mStackMode = false;
    bool mStackSeen = false;
    std::int32_t mLastVertical = 1;
    std::int32_t mFieldDepth = 0;
    CSizeConverter mSizes;
    CSizeConverter mLengths;
    std::u16string mFieldBegin;
    std::u16string mFieldEnd;
};

} // namespace dbmtexti
