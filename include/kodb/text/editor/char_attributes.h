#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kodb::text {

class TextEditor;

/// The look of a run of characters. The override mask says which attributes a value sets when it is applied to
/// another; the special fields mark runs that are units (stacks, fields, custom runs, placeholders, symbols).
struct KODB_API TextEditorCharAttributes
{
    enum Mask : std::uint32_t {
        kBold = 0x1,
        kItalic = 0x2,
        kUnderline = 0x4,
        kOverline = 0x8,
        kFont = 0x10,
        kHeight = 0x20,
        kColor = 0x40,
        kLanguage = 0x80,
        kOblique = 0x100,
        kWidth = 0x200,
        kTracking = 0x400,
        kFieldRun = 0x800,
        kStackRun = 0x1000,
        kSymbolRun = 0x2000,
        kCustomRun = 0x4000,
        kPlaceholderRun = 0x8000,
        kFlowAlignment = 0x10000,
        kDisplay = 0x107FF, ///< every display attribute and the alignment
        kSpecial = 0xF800,
        kAll = 0x1FFFF,
    };
    /// Bits of flags.
    enum Flag : std::uint8_t {
        kBoldFlag = 0x1,
        kItalicFlag = 0x2,
        kUnderlineFlag = 0x4,
        kOverlineFlag = 0x8,
        kPlaceholderKind = 0x30, ///< which dimension placeholder a run is
    };
    /// Where a run stands across its line.
    enum FlowAlignment : std::uint16_t { kFlowBottom = 0, kFlowCentre = 1, kFlowTop = 2 };

    std::uint32_t overrideMask = 0;
    std::uint8_t flags = 0;
    std::uint16_t customIndex = 0;
    std::uint16_t flowAlignment = 0; ///< 0 bottom, 1 centre, 2 top
    std::uint16_t fontIndex = 0;
    std::uint16_t colorIndex = 0;
    std::uint16_t stackIndex = 0;
    std::uint16_t fieldIndex = 0;
    std::uint16_t symbolCode = 0;
    std::uint16_t language = 0;
    double height = 0.2;
    double obliqueAngle = 0.0; ///< radians
    double widthFactor = 1.0;
    double trackingFactor = 1.0;

    TextEditorCharAttributes();

    bool underlined() const { return (flags & kUnderlineFlag) != 0; }
    bool overlined() const { return (flags & kOverlineFlag) != 0; }
    bool bold() const { return (flags & kBoldFlag) != 0; }
    bool italic() const { return (flags & kItalicFlag) != 0; }
    void setFlag(std::uint8_t flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }

    /// Every display attribute that the mask selects is equal; a mask of 0 gives true.
    bool same_display(const TextEditorCharAttributes& other, std::uint32_t mask) const;
    /// All display attributes, the flow alignment included, are equal.
    bool same_display(const TextEditorCharAttributes& other) const;
    bool same_display_partial(const TextEditorCharAttributes& other) const;
    bool same_special(const TextEditorCharAttributes& other, std::uint32_t mask) const;
    bool is_special(std::uint32_t mask) const;
    void clear_special(std::uint32_t mask);
    /// Same display and the same field and stack.
    bool same_attributes(const TextEditorCharAttributes& other) const;
    /// Same attributes and the same custom run, placeholder kind and symbol.
    bool same_same(const TextEditorCharAttributes& other) const;
    void copy_display(const TextEditorCharAttributes& other);
    /// Makes the mask the set of display attributes in which this value differs from other.
    void set_override(const TextEditorCharAttributes& other);
    /// Takes from other what the mask selects; bold and italic only onto an outline font.
    void override(const TextEditor& editor, const TextEditorCharAttributes& other, std::uint32_t mask);
    void override(const TextEditor& editor, const TextEditorCharAttributes& other)
    {
        override(editor, other, other.overrideMask);
    }
};

/// A run of characters of one set of attributes, as a line keeps them.
struct KODB_API TextEditorCharCommand
{
    std::int32_t count = 0;
    TextEditorCharAttributes attributes;

    /// Takes what the attributes' mask selects (all of it for kAll); bold and italic only onto an outline font.
    void set_char_attributes(const TextEditor& editor, const TextEditorCharAttributes& attributes);
};

/// One tab stop of a paragraph.
struct KODB_API TextEditorParaTab
{
    enum Type : std::uint16_t { kLeft = 0, kCenter = 1, kRight = 2, kDecimal = 3 };
    enum Leader : std::uint16_t { kNoLeader = 0, kDots = 1, kMiddleDots = 2, kHyphens = 3, kUnderscores = 4 };
    double offset = 0.0;
    std::uint16_t type = kLeft;
    std::uint16_t leader = kNoLeader;
    char16_t decimalChar = 0; ///< 0 is the editor's decimal character

    bool operator==(const TextEditorParaTab& other) const;
    bool operator!=(const TextEditorParaTab& other) const { return !(*this == other); }
};

/// The tab stops of a paragraph, sorted by offset, at most kMaxTabStops.
class KODB_API TextEditorParaTabs
{
public:
    static constexpr std::int32_t kMaxTabStops = 32;

    std::int32_t count() const { return static_cast<std::int32_t>(mTabs.size()); }
    const TextEditorParaTab& tab(std::int32_t i) const { return mTabs[static_cast<std::size_t>(i)]; }
    double offset(std::int32_t i) const { return tab(i).offset; }
    /// The kind, leader and decimal character of a stop, and changing them in place; an index outside the stops
    /// reads 0 and changes nothing.
    std::uint16_t type(std::int32_t i) const { return inRange(i) ? tab(i).type : 0; }
    std::uint16_t leader(std::int32_t i) const { return inRange(i) ? tab(i).leader : 0; }
    char16_t dec_char(std::int32_t i) const { return inRange(i) ? tab(i).decimalChar : 0; }
    void set_type(std::int32_t i, std::uint16_t type)
    {
        if (inRange(i))
            mTabs[static_cast<std::size_t>(i)].type = type;
    }
    void set_leader(std::int32_t i, std::uint16_t leader)
    {
        if (inRange(i))
            mTabs[static_cast<std::size_t>(i)].leader = leader;
    }
    void set_dec_char(std::int32_t i, char16_t c)
    {
        if (inRange(i))
            mTabs[static_cast<std::size_t>(i)].decimalChar = c;
    }
    /// The index the tab stands at, or -1 when the set is full or already holds the same tab.
    std::int32_t add(const TextEditorParaTab& tab, bool allowDuplicate);
    void remove(std::int32_t index);
    void remove(const TextEditorParaTab& tab);
    void remove(double offset);
    void reset() { mTabs.clear(); }
    /// Merges entries of one offset: the first keeps its place, the last one's kind wins.
    void clean();
    bool scale(double factor);

    bool operator==(const TextEditorParaTabs& other) const { return mTabs == other.mTabs; }
    bool operator!=(const TextEditorParaTabs& other) const { return !(*this == other); }

private:
    bool inRange(std::int32_t i) const { return i >= 0 && i < count(); }

    std::vector<TextEditorParaTab> mTabs;
};

/// The numbering of a paragraph: how many levels it has and, for each, the entry of the editor's numbering table.
struct KODB_API TextEditorParaNumbering
{
    static constexpr std::int32_t kMaxLevels = 10;
    std::int16_t level = 0; ///< 0: not numbered
    std::uint16_t index[kMaxLevels] = {};

    bool operator==(const TextEditorParaNumbering& other) const;
    bool operator!=(const TextEditorParaNumbering& other) const { return !(*this == other); }
};

/// One numbering style: its kind, the character after the number and the bullet, and the look of the label.
struct KODB_API TextEditorNumbering
{
    enum Type : std::int32_t {
        kNone = 0,
        kBullet = 1,
        kDecimal = 2,
        kLowerLetters = 3,
        kUpperLetters = 4,
        kWideDecimal = 5,
        kWideLowerLetters = 6,
        kWideUpperLetters = 7,
    };
    std::int32_t type = kNone;
    char16_t separator = 0;
    char16_t bullet = 0;
    TextEditorCharAttributes attributes;

    bool operator==(const TextEditorNumbering& other) const;
    /// The label of a value at a level of a paragraph with levels in all: a period stands between levels
    /// when the numbering has no separator of its own.
    std::u16string label(std::int32_t value, std::int32_t level, std::int32_t levels) const;
};

/// The look of a paragraph. Lengths are in drawing units; the first indent is absolute.
struct KODB_API TextEditorParaAttributes
{
    enum Alignment : std::int16_t {
        kDefaultAlign = 0,
        kLeftAlign = 1,
        kCenterAlign = 2,
        kRightAlign = 3,
        kJustify = 4,
        kDistribute = 5,
    };
    enum SpacingStyle : std::int16_t { kDefaultSpacing = 0, kExactly = 1, kAtLeast = 2, kMultiple = 3 };
    /// Which values differ, as compare() reports them.
    enum Difference : std::int32_t {
        kFirstIndentDiffers = 0x1,
        kLeftIndentDiffers = 0x2,
        kRightIndentDiffers = 0x4,
        kSpaceBeforeDiffers = 0x8,
        kSpaceAfterDiffers = 0x10,
        kLineSpacingDiffers = 0x20,
        kAlignmentDiffers = 0x40,
        kTabsDiffer = 0x80,
    };
    static constexpr char16_t kFirstIndentChar = u'i';
    static constexpr char16_t kLeftIndentChar = u'l';
    static constexpr char16_t kRightIndentChar = u'r';
    static constexpr char16_t kTabsChar = u't';
    static constexpr char16_t kZeroTabsChar = u'z';
    static constexpr char16_t kAlignmentChar = u'q';
    static constexpr char16_t kLineSpacingChar = u's';
    static constexpr char16_t kSpaceBeforeChar = u'b';
    static constexpr char16_t kSpaceAfterChar = u'a';
    static constexpr char16_t kMultiplierChar = u'x';

    std::int32_t flags = 0;
    double firstIndent = 0.0;
    double leftIndent = 0.0;
    double rightIndent = 0.0;
    double spaceBefore = 0.0;
    double spaceAfter = 0.0;
    double lineSpacingFactor = 1.0;
    std::int16_t lineSpacingStyle = kDefaultSpacing;
    std::int16_t alignment = kDefaultAlign;
    TextEditorParaTabs tabs;
    TextEditorParaNumbering numbering;

    static std::int32_t alignment_from_char(char16_t c);
    static char16_t char_from_alignment(std::int32_t a);
    static std::int32_t line_spacing_style_from_char(char16_t c);
    static char16_t char_from_line_spacing_style(std::int32_t s);

    /// Equal indents, spaces, styles, alignment and tabs (and factor for a spacing style); flags do not count.
    bool operator==(const TextEditorParaAttributes& other) const;
    bool operator!=(const TextEditorParaAttributes& other) const { return !(*this == other); }
    std::int32_t compare(const TextEditorParaAttributes& other, bool relative) const;
    bool scale_values(double factor);
    /// Keeps the indents within the width after the ones that which names changed.
    void rationalize_indents(std::int32_t which, double width);
};

/// A text style as the editor holds it.
struct KODB_API TextEditorStyle
{
    std::u16string name;
    KoDbObjectId objectId;
    TextEditorCharAttributes attributes;
    bool verticalShx = false;
    bool annotative = false;
};

} // namespace kodb::text
