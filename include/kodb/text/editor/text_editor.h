#pragma once

#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/platform/export.h>
#include <kodb/text/editor/char_attributes.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class KoDbDatabase;
class KoDbTextStyleTableRecord;

namespace kodb::text {

class TextEditorColumns;
class TextEditorWipeout;

/// The private-use characters that stand for breaks and special runs inside line text.
namespace marks {
inline constexpr char16_t kDimensionBreak = 0xF8F4;
inline constexpr char16_t kColumnBreak = 0xF8F5;
inline constexpr char16_t kPlaceholder = 0xF8F6; ///< carries attributes, has no text
inline constexpr char16_t kStack = 0xF8F8;
inline constexpr char16_t kLineFeed = 0xF8FA;
inline constexpr char16_t kParagraphEnd = 0xF8FB;
inline constexpr char16_t kDiameter = 0xF8FC;
inline constexpr char16_t kPlusMinus = 0xF8FD;
inline constexpr char16_t kDegree = 0xF8FE;
inline bool isBreak(char16_t c)
{
    return c == kLineFeed || c == kParagraphEnd || c == kColumnBreak || c == kDimensionBreak;
}
} // namespace marks

/// How a line is entered or left. The values are those that the layout has always used.
enum class LineStatus : std::uint8_t {
    kSoftWrap = 0,
    kLineFeed = 1,
    kParagraph = 2,
    kColumn = 3,
    kDimension = 4,
};

/// One font of the process-wide font table: a shape font with its big font, or an outline typeface.
struct KODB_API TextEditorFont
{
    std::u16string fileName;
    std::u16string bigFontName;
    std::u16string typeface;
    bool trueType = false;
    bool bold = false;
    bool italic = false;
    std::int32_t charset = 0;
    std::int32_t pitchAndFamily = 0;

    bool operator==(const TextEditorFont& other) const;

    static constexpr const char16_t* m_ksSHXExtension = u".shx";
    static const char16_t* SHX_ext() { return m_ksSHXExtension; }
    /// The shape-font and big-font files without their extension. Entries keep their names as codes gave them, so
    /// only an extension that is there is cut.
    std::u16string fontFileNoExt() const;
    std::u16string bigFontFileNoExt() const;
    /// An outline face whose name starts with "@" sets its text vertically.
    bool vertical_TTF() const { return trueType && !typeface.empty() && typeface.front() == u'@'; }
    /// The character set of an outline face: the one it was named with, else the installed face's (1, the default,
    /// when it is not installed).
    std::int32_t charSetFromTTF() const;
    bool isSymbol() const { return trueType && charSetFromTTF() == 2; }
    /// The character set to ask the face for in a language: 1 for the sets above 255, 2 for a symbol face.
    std::int32_t charSetForLanguage(std::uint16_t language) const;
    /// The language in which the font can show text of a language (0 is the system's).
    std::uint16_t language(std::uint16_t language) const;
    /// A symbol face that nevertheless carries letters and digits.
    bool alphanum_symbol_TTF() const;
    /// Whether the font has a character of its own, in the look and language of the attributes. The diameter,
    /// degree and plus-minus marks count as the characters they show.
    bool supports_character(char16_t c, const TextEditorCharAttributes& attributes) const;
    /// Whether the font can show a language: an outline face by its signature, a shape font by its big font.
    bool supports_language(std::uint16_t language) const;
    /// The character set of an installed outline face; 1 when it is not installed.
    static std::int32_t TTF_charset(std::u16string_view typeface);
};

/// A colour of the editor's colour table.
struct KODB_API TextEditorColor
{
    KoCmColor color;
    std::int32_t tarnIndex = -1; ///< the colour index it was given, -1 when none
};

/// A stacked run: top and bottom text, a bar kind and the scale of the stacked texts.
struct KODB_API TextEditorStack
{
    enum Type : std::int32_t { kHorizontal = 0, kDiagonal = 1, kTolerance = 2, kDecimal = 3 };
    static constexpr char16_t kSeparators[] = u"/#^~";

    /// Which dimension value a stack shows in place of its placeholder: bit 0 the measurement ("<>"), bit 1 the
    /// alternate one ("[]").
    enum DimensionFlag : std::uint8_t { kPrimaryDimension = 0x1, kAlternateDimension = 0x2 };

    std::u16string top;
    std::u16string bottom;
    std::int32_t type = kHorizontal;
    double scale = 1.0;
    char16_t decimalChar = 0;
    std::u16string dimensionTop; ///< the texts with the dimension values put in
    std::u16string dimensionBottom;
    std::uint8_t dimensionFlags = 0;

    TextEditorStack() = default;
    /// Parses a stack's text as the code \S holds it.
    static TextEditorStack init_from_string(std::u16string_view text, double scale, bool diagonal);
    static std::int32_t type_from_separator(char16_t c);
    static char16_t separator_from_type(std::int32_t type);
    /// The stack's text: top, separator, bottom; escaped for contents when asked. typeOverride -1 keeps the type.
    std::u16string raw_stack(std::int32_t typeOverride, bool escape) const;
    /// Whether a text can become a stack: two characters or more, a separator among them, and no break, tab,
    /// stack or placeholder mark.
    static bool stackable_string(std::u16string_view text);
    bool operator==(const TextEditorStack& other) const;
    /// Kind 1 asks for the measurement, any other kind for the alternate one.
    bool has_dimension(std::int32_t kind) const
    {
        return (dimensionFlags & (kind == 1 ? kPrimaryDimension : kAlternateDimension)) != 0;
    }
    /// Puts the editor's dimension value of a kind in place of the stack's first placeholder of that kind (the
    /// top's, else the bottom's), or takes it out again.
    void set_has_dimension(std::int32_t kind, bool on, const TextEditor& editor);
    /// The texts as drawn: with the dimension values put in when asked and the stack holds one.
    const std::u16string& shownTop(bool withDimension) const
    {
        return withDimension && dimensionFlags != 0 ? dimensionTop : top;
    }
    const std::u16string& shownBottom(bool withDimension) const
    {
        return withDimension && dimensionFlags != 0 ? dimensionBottom : bottom;
    }
};

/// A field run: its code as the contents hold it, markers included. The engine evaluates no field: the run
/// shows the code.
struct KODB_API TextEditorField
{
    /// The option masks of field texts: the evaluated text, and the code with its markers.
    enum Mask : std::int32_t { kEvaluated = 2, kCode = 17, kCodeForCopy = 24 };
    static constexpr const char16_t* kBeginDelimiter = u"%<";
    static constexpr const char16_t* kEndDelimiter = u">%";

    std::u16string code; ///< between and without the markers
    std::u16string text; ///< the code with its markers

    /// The text for a mask: without an evaluation the evaluated text is the code without its markers.
    std::u16string textFor(std::int32_t mask) const;
};

/// One value for each level of a list.
using TextEditorListRestart = std::array<std::int32_t, TextEditorParaNumbering::kMaxLevels>;

/// One line of editor text: its characters (a hard-ended line ends with its break mark), the runs of attributes
/// that cover them and the paragraph it belongs to.
struct KODB_API TextEditorLine
{
    std::u16string chars;
    std::vector<TextEditorCharCommand> commands; ///< their counts add up to the length
    std::int32_t paraIndex = 0;
    LineStatus startStatus = LineStatus::kParagraph;
    LineStatus endStatus = LineStatus::kSoftWrap;
    /// The label of a numbered paragraph's first line, as number_lines made it, and its look.
    std::u16string label;
    TextEditorCharAttributes labelAttributes; ///< the deepest level's look
    /// The label in runs of one look: each level looks as its own numbering says, and neighbouring levels that look
    /// alike share a run.
    std::vector<std::pair<std::u16string, TextEditorCharAttributes>> labelRuns;
    /// The label level by level, each level's text in its own look.
    std::vector<std::pair<std::u16string, TextEditorCharAttributes>> labelLevels;
    /// Level by level, the value that the list of a numbered paragraph's first line starts again at; 0 where it
    /// goes on counting.
    TextEditorListRestart restart{};
    /// The value that number_lines gave the deepest level of a numbered paragraph's first line, and each level's.
    std::int32_t labelValue = 0;
    TextEditorListRestart levelValues{};

    std::int32_t length() const { return static_cast<std::int32_t>(chars.size()); }
    /// The characters without the break mark.
    std::int32_t textLength() const { return endStatus == LineStatus::kSoftWrap ? length() : length() - 1; }
    const TextEditorCharAttributes& char_attributes(std::int32_t position) const;
    /// The same, and in runEnd the first position after it whose attributes are those of another command: every
    /// position from this one up to there has the very attributes returned.
    const TextEditorCharAttributes& char_attributes(std::int32_t position, std::int32_t& runEnd) const;
    void append(std::u16string_view text, const TextEditorCharAttributes& attributes);

    /// Bits of the flags of the word bounds.
    enum WordFlags : std::uint32_t {
        kStopAtWhiteSpace = 0x1, ///< a word ends at white space rather than taking the white space after it
        kTakePeriod = 0x2,       ///< a period right after a word ends the word after it
    };
    /// The first position after the word of the character at index, looking on from the next character: the first
    /// of other special marks (field, stack, custom run, placeholder), a word stop, or with kStopAtWhiteSpace white
    /// space. At the line's end, -1 when the word goes on in the next line (this line wraps, the word did not just
    /// end and the next line starts with the same marks), else the length.
    std::int32_t find_end_of_word(std::int32_t index, std::uint32_t flags, const TextEditorLine* next = nullptr) const;
    /// The first position of that word, walking back: a word stop, or the position after a change of marks. Past the
    /// line's start, -1 when the word comes from the previous line (this one starts no paragraph or column and the
    /// previous one ends in a character of the same marks that is no word stop), else 0.
    std::int32_t find_beginning_of_word(std::int32_t index, std::uint32_t flags,
                                        const TextEditorLine* previous = nullptr) const;
    /// The index that as many caret stops away as steps say (back for negative steps), no further than the line's
    /// start or end.
    std::int32_t move_index(std::int32_t index, std::int32_t steps) const;

    /// The line's own caret: where the editor's insert_character and insert_string without a position put text.
    std::int32_t index = 0;
    bool start_of_paragraph() const { return startStatus >= LineStatus::kParagraph; }
    /// From the index to the line's end, underline (or, without underline, overline) is switched in every run; the
    /// run that holds the index is split there.
    void toggle_control(std::int32_t index, bool underline);
    /// Removes the character before the line's caret, which moves back over it; nothing at the line's start.
    void remove_character();
    /// Deletes the characters from one position to another, both included, and puts the caret at the first. From
    /// at or past the end only puts the caret at the end, a negative to only at the start.
    void delete_characters(std::int32_t from, std::int32_t to);
    void delete_character(std::int32_t position) { delete_characters(position, position); }
    /// Deletes from the caret to the line's end.
    void chop();
    /// Appends the characters from one position to another, both included; nothing when to is before from.
    void get_characters(std::u16string& out, std::int32_t from, std::int32_t to) const;
    /// Appends copies of the runs that cover the characters from one position to another, both included, each
    /// cut to that range. A line without characters gives a copy of its first run, and a line without runs one
    /// run of the range in the given attributes (the caret's, as the editor holds them: a line knows no editor).
    void get_commands(std::vector<TextEditorCharCommand>& out, std::int32_t from, std::int32_t to,
                      const TextEditorCharAttributes& cursorAttributes) const;
    /// Moves the characters from the line's caret to its end into the empty line tail, with their runs; tail
    /// takes the line's end status and its caret goes to 0. A line left without characters keeps a run of the
    /// look its first character had. The line's own end status is the caller's to set.
    void split(TextEditorLine& tail);
    /// Appends copies of another line's runs and characters, the caret going to the end, and takes its end status.
    void append(const TextEditorLine& other);
    /// Joins another line's characters and runs to the end, the caret going to the end, and takes its end status;
    /// the other line keeps no runs. Where one side has no runs, its characters take the initial attributes. With
    /// takeParagraph, an empty line that starts a paragraph takes the other's paragraph and numbering control.
    void merge(TextEditorLine& other, bool takeParagraph, const TextEditorCharAttributes& initial);
    /// A new line of the characters and runs from one position to another, both included, with the paragraph, the
    /// numbering control and both statuses; the numbering label only when the range is the whole line. A line
    /// without runs gives its range the caret's attributes.
    TextEditorLine clone(std::int32_t from, std::int32_t to, const TextEditorCharAttributes& cursorAttributes) const;
    /// Ends the line with a paragraph end, unless it ends a paragraph already: a line feed that ends it becomes
    /// one, another line gets one of the look of its last character (without the marks of special runs), or of
    /// the given attributes when it has none.
    void terminate_paragraph(const TextEditorCharAttributes& fallback);
    /// The run that holds the character before a caret position (the first run at position 0); null when the line
    /// has none or the position lies past its characters.
    const TextEditorCharCommand* active_command(std::int32_t position) const;
    /// Neighbouring runs of the same attributes, custom run, placeholder and symbol become one.
    void cleanup_commands();
    /// The character at a position as automatic stacking and numbering see it: 0 for a tab, a field, a stack or a
    /// custom run, and for a position outside the line.
    char16_t auto_character(std::int32_t position) const;
    /// No characters, or only the break that ends the line.
    bool is_empty() const { return chars.empty() || (length() == 1 && endStatus != LineStatus::kSoftWrap); }
    /// Multiplies the height of every run by the factor.
    void scale_text_height(double factor);

    /// The numbering control of a paragraph's first line, level by level: whether its list starts again there,
    /// and the value of the level (the value it starts again at, and the one number_lines gave it). Levels outside
    /// 0 to 9 read false and 0 and take nothing.
    bool numbering_restart(std::int32_t level) const;
    std::int32_t numbering_value(std::int32_t level) const;
    /// A level that starts again does so at its value, at 1 when it has none yet.
    void set_numbering_restart(std::int32_t level, bool restart);
    /// The value a level has, and starts again at when it does.
    void set_numbering_value(std::int32_t level, std::int32_t value);
    /// Forgets the label number_lines made.
    void delete_numbering_string();
};

/// A string of the host's own that stands in the text as a unit (custom 1 and 2 are the measured values of dimension
/// text, higher ones the host's): the text that may follow it, and the delimiters that mark it in contents. Text
/// from the begin delimiter to the end delimiter is the run; without its end, it runs to the end of the contents
/// unless the end is required. A single string stands in the text once.
struct KODB_API TextEditorCustom
{
    std::int32_t index = 0;
    std::u16string suffix;
    bool keepSuffix = false;
    std::u16string beginDelimiter;
    std::u16string endDelimiter;
    bool endRequired = false;
    bool single = false;
};

/// A place of the text, for the font searches that look at the text around it: a line and a position in it. A
/// line of -1 is the end of the text.
struct KODB_API FontSearchPlace
{
    std::int32_t line = -1;
    std::int32_t index = 0;
};

/// The engine behind every text-bearing entity: the text as lines of attributed characters, the tables that
/// characters refer to by index, and the settings of the text as a whole. It is made for one text, filled by a
/// reader, laid out and written back; it is not copied.
class KODB_API TextEditor
{
public:
    static constexpr double kMinObliqueAngle = -85.0;
    static constexpr double kMaxObliqueAngle = 85.0;
    static constexpr double kMinTrackingFactor = 0.75;
    static constexpr double kMaxTrackingFactor = 4.0;
    static constexpr double kMinWidthScale = 0.1;
    static constexpr double kMaxWidthScale = 10.0;
    static constexpr double kMinStackScale = 0.25;
    static constexpr double kMaxStackScale = 1.25;
    static constexpr double kMinSpacingFactor = 0.25;
    static constexpr double kMaxSpacingFactor = 4.0;
    static constexpr double kAscentFactor = 1.0;
    static constexpr double kDescentFactor = 1.0 / 3.0;
    static constexpr std::int32_t kDefaultStackScale = 70;
    static constexpr std::int32_t m_kMTextLimit = 32000;
    static constexpr std::int32_t text_limit() { return m_kMTextLimit; }
    static constexpr std::int32_t m_kDefaultTabMultiplier = 4;
    static constexpr char16_t kNonBreakSpaceCode = 0x00A0;
    static constexpr char16_t kAsianNonBreakSpaceCode = 0x3000;
    static constexpr const char16_t* m_kOverrideStart = u"{";
    static constexpr const char16_t* m_kOverrideEnd = u"}";
    static constexpr bool kPenUp = true;
    static constexpr bool kPenDown = false;
    static constexpr const char16_t* m_kszEmptyString = u"";
    static constexpr const char16_t* m_kszCRLFString = u"\r\n";
    // The drawing symbols that the symbol typeface holds.
    static constexpr char16_t kOhmCode = 0x2126;
    static constexpr char16_t kOmegaCode = 0x03A9;
    static constexpr char16_t kAngleCode = 0x2220;
    static constexpr char16_t kDeltaCode = 0x0394;
    static constexpr char16_t kPhaseCode = 0x0278;
    static constexpr char16_t kSuperscript2Code = 0x00B2;
    static constexpr char16_t kSuperscript3Code = 0x00B3;
    static constexpr char16_t kSubscript2Code = 0x2082;
    static constexpr char16_t kCenterLineCode = 0x2104;
    static constexpr char16_t kPropertyLineCode = 0x214A;
    static constexpr char16_t kAlmostEqualCode = 0x2248;
    static constexpr char16_t kNotEqualCode = 0x2260;
    static constexpr char16_t kIdentityCode = 0x2261;
    static constexpr char16_t kInitialLengthCode = 0xE200;
    static constexpr char16_t kBoundaryLineCode = 0xE100;
    static constexpr char16_t kFlowLineCode = 0xE101;
    static constexpr char16_t kMonumentLineCode = 0xE102;
    // The full-width digits and letters run without gaps from the first to the last.
    static constexpr char16_t kWideZero = 0xFF10;
    static constexpr char16_t kWideNine = 0xFF19;
    static constexpr char16_t kWideUpperA = 0xFF21;
    static constexpr char16_t kWideUpperZ = 0xFF3A;
    static constexpr char16_t kWideLowerA = 0xFF41;
    static constexpr char16_t kWideLowerZ = 0xFF5A;
    static constexpr char16_t kWideExclamation = 0xFF01;
    static constexpr const char16_t* m_kszDefaultFont = u"Arial";
    static constexpr const char16_t* m_kszTarnkitSymbolFont = u"ISOCPEUR";
    static constexpr const char16_t* m_kszSymbolFont = u"Symbol";
    static constexpr const char16_t* m_kszDegreeString = u"%%D";
    static constexpr const char16_t* m_kszPlusMinusString = u"%%P";
    static constexpr const char16_t* m_kszDiameterString = u"%%C";
    static constexpr const char16_t* m_kszDTextUnderlineString = u"%%U";
    static constexpr const char16_t* m_kszDTextOverlineString = u"%%O";

    /// What the text is and which codes it takes.
    struct Support
    {
        bool tabs = true;
        bool paragraphs = true;
        bool multiline = true;
        bool advanced = true; ///< font, height, colour, slant, width, tracking, alignment, stacks
        bool simple = true;   ///< underline and overline
        bool fontSwitch = true;
        bool dimension = false;
        bool tableCell = false;
        bool singleLine = false;
    };

    explicit TextEditor(const Support& support);
    ~TextEditor();
    TextEditor(const TextEditor&) = delete;
    TextEditor& operator=(const TextEditor&) = delete;

    const Support& support() const { return mSupport; }
    bool support_tabs() const { return mSupport.tabs; }
    bool support_para_attributes() const { return mSupport.paragraphs; }
    bool support_multiline() const { return mSupport.multiline; }
    void set_support_multiline(bool on) { mSupport.multiline = on; }
    bool support_advanced_char_attributes() const { return mSupport.advanced; }
    bool support_simple_char_attributes() const { return mSupport.simple; }
    bool support_font_switch() const { return mSupport.fontSwitch; }
    void set_support_font_switch(bool on) { mSupport.fontSwitch = on; }

    // The text.
    std::vector<TextEditorLine>& lines() { return mLines; }
    const std::vector<TextEditorLine>& lines() const { return mLines; }
    /// The attributes that govern a position of a line: a line without runs of its own (the one after the text's
    /// last break) takes those of the previous line's last character, the first line the text's initial ones.
    const TextEditorCharAttributes& char_attributes(std::int32_t line, std::int32_t position) const;
    /// Back to one empty line; the tables but the paragraph attributes are emptied.
    void reset();
    /// Cuts the text to the limit of 32000 characters; true when something was cut. Single-line text is not cut.
    bool limit_text();

    // Typing into one line of the text. Lines are indexes of lines(); positions count within the line.
    /// What a character going in at a position of a line takes of attributes: no special marks. In dimension text,
    /// when the host lets typing inside a placeholder keep it (insideDimension), a character between two of one
    /// placeholder kind (the line before's last, the next line's first at the ends) takes that placeholder.
    void prep_atts_for_insert(std::size_t line, std::int32_t position, TextEditorCharAttributes& attributes,
                              bool insideDimension = false) const;
    /// Inserts a character at a position. It joins the run that holds the character before it (the first run at
    /// the start) when that run is no special run and shows as the attributes do; otherwise it is a run of its own
    /// in the attributes that prep_atts_for_insert gives. The line's caret does not move.
    void insert_character(std::size_t line, std::int32_t position, char16_t c,
                          const TextEditorCharAttributes& attributes, bool insideDimension = false);
    /// The same at the line's caret, which moves on over it; without attributes, in those of the character at the
    /// caret.
    void insert_character(std::size_t line, char16_t c, const TextEditorCharAttributes& attributes);
    void insert_character(std::size_t line, char16_t c);
    /// Inserts text at the line's caret into the run there, and moves the caret on over it.
    void insert_string(std::size_t line, std::u16string_view text);
    /// The character after a position of a line, at its end the first of the next line; and the character before
    /// it, at its start the last of the previous line. 0 where there is none.
    char16_t next_char(std::size_t line, std::int32_t position) const;
    char16_t prev_char(std::size_t line, std::int32_t position) const;

    // Formatting the text.
    /// Gives a character's attributes what the mask of attributes selects. A new font alone goes only onto a
    /// character that it shows (bringing its own language where it shows the character in no other), a new language
    /// alone only onto one whose font shows the language and that is written in it.
    void applyCharAttributes(TextEditorCharAttributes& target, char16_t c,
                             const TextEditorCharAttributes& attributes) const;
    /// The same over a line's characters from one position to another, both included.
    void set_char_attributes(std::size_t line, const TextEditorCharAttributes& attributes, std::int32_t from,
                             std::int32_t to);
    /// The case change of a text in a language; upper case in French of France drops the accents of a, e and u.
    /// Whether the text changed.
    static bool changeCaseText(bool upper, std::uint16_t language, std::u16string& text);
    /// The case change of a run of one look: the text of a field or a custom run stays, a stack changes through its
    /// text (taking the stack of the changed text) unless that names a dimension value, other text changes. Whether
    /// anything changed.
    bool changeRunCase(bool upper, std::u16string& text, TextEditorCharAttributes& attributes);
    /// The case change of a line's characters from one position to another, both included, run by run; whether
    /// anything changed.
    bool change_case(std::size_t line, bool upper, std::int32_t from, std::int32_t to);
    std::int32_t text_length() const;
    /// Multiplies the height of every run and the indents, spaces and tab stops of every paragraph by the factor, as
    /// a new height of the whole text does; a factor of 1 (or 0) changes nothing.
    void scale_text_height(double factor);
    /// The index of a paragraph's values with its indents, spaces and tab stops multiplied by the factor and its
    /// numbering kept; the index itself where nothing changes (index 0, the text's own values, among them).
    std::int32_t scaled_para_attributes_index(std::int32_t index, double factor);

    // Settings of the text as a whole.
    const TextEditorCharAttributes& initial_char_attributes() const { return mInitial; }
    void setInitialCharAttributes(const TextEditorCharAttributes& attributes) { mInitial = attributes; }
    double text_height() const { return mInitial.height; }
    /// A height of 0 stores 1.
    void set_text_height(double height) { mInitial.height = height == 0.0 ? 1.0 : height; }
    double default_tab_size() const { return m_kDefaultTabMultiplier * text_height(); }
    double defined_width() const { return mDefinedWidth; }
    void set_defined_width(double width) { mDefinedWidth = width; }
    double defined_height() const { return mDefinedHeight; }
    void set_defined_height(double height) { mDefinedHeight = height; }
    std::int16_t line_spacing_style() const { return mLineSpacingStyle; }
    void set_line_spacing_style(std::int16_t style) { mLineSpacingStyle = style; }
    double line_spacing_factor() const { return mLineSpacingFactor; }
    void set_line_spacing_factor(double factor) { mLineSpacingFactor = factor; }
    std::int32_t attachment() const { return mAttachment; }
    /// The parts of an attachment: horizontally 0 left, 1 centre, 2 right; vertically 3 top, 4 middle, 5 bottom.
    /// An attachment outside 1 to 9 is read as the top left.
    static std::int32_t horz_attachment(std::int32_t attachment)
    {
        return attachment >= 1 && attachment <= 9 ? (attachment - 1) % 3 : 0;
    }
    static std::int32_t vert_attachment(std::int32_t attachment)
    {
        return attachment >= 1 && attachment <= 9 ? 3 + (attachment - 1) / 3 : 3;
    }
    std::int32_t horz_attachment() const { return horz_attachment(mAttachment); }
    std::int32_t vert_attachment() const { return vert_attachment(mAttachment); }
    void get_attachments(std::int32_t& horizontal, std::int32_t& vertical) const
    {
        horizontal = horz_attachment();
        vertical = vert_attachment();
    }
    /// How much of the block's size lies before the attachment point: 0, a half or all of it, by the part's code.
    static double horz_attach_factor(std::int32_t code) { return code == 1 ? 0.5 : code == 2 ? 1.0 : 0.0; }
    static double vert_attach_factor(std::int32_t code) { return code == 4 ? 0.5 : code == 5 ? 1.0 : 0.0; }
    double horz_attach_factor() const { return horz_attach_factor(horz_attachment()); }
    double vert_attach_factor() const { return vert_attach_factor(vert_attachment()); }
    void set_attachment(std::int32_t attachment) { mAttachment = attachment; }
    bool vertical() const { return mVertical; }
    void setVertical(bool vertical) { mVertical = vertical; }
    /// 1 left to right, 5 by style; any other value lays the text out vertically.
    std::int32_t flowDirection() const { return mFlowDirection; }
    void setFlowDirection(std::int32_t direction) { mFlowDirection = direction; }
    double global_scale() const { return mGlobalScale; }
    void set_global_scale(double scale) { mGlobalScale = scale; }
    /// Set, a word wider than its line is cut at the last character that fits; clear, it stands whole.
    bool support_wordbreak() const { return mWordBreak; }
    void setSupportWordbreak(bool on) { mWordBreak = on; }
    /// Set, the layout counts none of the empty, unnumbered lines at the text's end; clear, only a last line
    /// without characters.
    bool strip_trailing_empty_lines() const { return mStripTrailingEmptyLines; }
    void set_strip_trailing_empty_lines(bool on) { mStripTrailingEmptyLines = on; }
    /// Set, dynamic columns of manual heights keep a column for each stored height, empty or not, but for the
    /// trailing heights of 0 past the columns the text fills.
    bool preserve_columns() const { return mPreserveColumns; }
    void setPreserveColumns(bool on) { mPreserveColumns = on; }
    /// No columns and a width of at most a tenth of the text height: the text is not wrapped.
    bool zero_width() const;
    double default_interline() const { return text_height() / 3.0 * (mVertical ? 2.0 : 1.0); }
    // Single-line text: its justification, and its lines one pitch (the line spacing factor) apart.
    /// 0 left, 1 centre, 2 right, 3 aligned, 4 middle, 5 fit.
    std::int16_t dtext_horz_mode() const { return mDtextHorzMode; }
    void setDtextHorzMode(std::int16_t mode) { mDtextHorzMode = mode; }
    /// 0 base line, 1 bottom, 2 middle, 3 top.
    std::int16_t dtext_vert_mode() const { return mDtextVertMode; }
    void setDtextVertMode(std::int16_t mode) { mDtextVertMode = mode; }
    /// The length between the two points of aligned and fitted text.
    double dtext_align_or_fit_length() const { return mDtextAlignOrFitLength; }
    void setDtextAlignOrFitLength(double length) { mDtextAlignOrFitLength = length; }
    /// What the first line's scales add across the lines, as the layout found it.
    double dtext_align_or_fit_add() const { return mDtextAlignOrFitAdd; }
    void setDtextAlignOrFitAdd(double add) { mDtextAlignOrFitAdd = add; }
    /// The part of a line's length that stands before its reference point: 0.5 centred, 1 right, else 0.
    double dtext_horz_mode_factor() const
    {
        return mDtextHorzMode == 1 || mDtextHorzMode == 4 ? 0.5 : mDtextHorzMode == 2 ? 1.0 : 0.0;
    }
    static const char16_t* dtext_overline_string() { return m_kszDTextOverlineString; }
    static const char16_t* dtext_underline_string() { return m_kszDTextUnderlineString; }
    static const char16_t* empty_string() { return m_kszEmptyString; }
    static const char16_t* crlf_string() { return m_kszCRLFString; }
    static const char16_t* degree_string() { return m_kszDegreeString; }
    static const char16_t* plusminus_string() { return m_kszPlusMinusString; }
    static const char16_t* diameter_string() { return m_kszDiameterString; }
    TextEditorColumns* columns() const { return mColumns.get(); }
    // The column settings. Without columns the type and count are 0, the height is automatic, the flow is not
    // reversed, the gutter is 0 and a column is as wide and as high as the text's defined size; the setters then
    // change nothing.
    bool columns_valid() const;
    std::int32_t column_type() const;
    std::int32_t column_count() const;
    bool column_auto_height() const;
    bool column_flow_reversed() const;
    double column_width() const;
    double column_gutter() const;
    /// With columns, the height of a column of dynamic columns with heights of their own, else 0.
    double column_height(std::int32_t index) const;
    void set_column_type(std::int32_t type);
    void set_column_count(std::int32_t count);
    void set_column_width(double width);
    void set_column_gutter(double gutter);
    void set_column_flow_reversed(bool on);
    void set_column_height(std::int32_t index, double height);
    /// Whether the text can wrap or flow into columns: the opposite of zero_width.
    bool columns_possible() const { return !zero_width(); }
    /// A value of type 0 removes the columns.
    void set_columns(const TextEditorColumns& columns);
    TextEditorWipeout* wipeout() const { return mWipeout.get(); }
    void set_wipeout(const TextEditorWipeout& wipeout);
    double horz_margin() const { return mHorzMargin; }
    double vert_margin() const { return mVertMargin; }
    void set_horz_margin(double margin) { mHorzMargin = margin; }
    void set_vert_margin(double margin) { mVertMargin = margin; }

    // The tables that characters and lines refer to by index.
    /// The colour of text that no code colours: entry 0 of the colour table.
    void set_text_color(const KoCmColor& color);
    std::int32_t color_index_from_color(const KoCmColor& color, std::int32_t hint);
    const TextEditorColor& color_from_index(std::int32_t index) const;
    /// Red plus 256 times green plus 65536 times blue for a true colour; 0 for any other colour.
    static std::uint32_t color_to_rgb(const TextEditorColor& color);
    /// What the writer of contents writes for a colour: the index it was given (-1 when none) and its RGB value
    /// (twice, as color_to_rgb gives it).
    static void get_color_values(const TextEditorColor& color, std::uint32_t& rgb, std::int32_t& index,
                                 std::uint32_t& secondRgb);
    std::int32_t stack_index_from_stack(const TextEditorStack& stack);
    /// The stack that a stack's text makes, in the table.
    std::int32_t stack_index_from_string(std::u16string_view text, double scale, bool diagonal);
    const TextEditorStack& stack_from_index(std::int32_t index) const;
    std::int32_t stack_count() const { return static_cast<std::int32_t>(mStacks.size()); }
    std::int32_t field_index_from_field(const TextEditorField& field);
    const TextEditorField& field_from_index(std::int32_t index) const;
    std::int32_t field_count() const { return static_cast<std::int32_t>(mFields.size()); }

    // Custom runs. The host's entries tell the reader which delimiters mark a custom run in contents; the reader
    // records each run's text with its delimiters and the look it gives its characters, and a writer asked for
    // custom strings writes that text for the run.
    void set_customs(std::vector<TextEditorCustom> customs) { mCustoms = std::move(customs); }
    const std::vector<TextEditorCustom>& customs() const { return mCustoms; }
    /// The entry of a custom index; null when the host gave none.
    const TextEditorCustom* custom_from_index(std::int32_t n) const;
    void set_custom_string(std::int32_t n, std::u16string text);
    /// The text of a custom run as contents hold it; empty when none is known.
    const std::u16string& custom_string(std::int32_t n) const;
    void set_custom_attributes(std::int32_t n, const TextEditorCharAttributes& attributes);
    /// The look that a custom run gives its characters, its mask the attributes it sets; null when none is known.
    const TextEditorCharAttributes* custom_attributes(std::int32_t n) const;
    /// The texts that fields show, by their code with its markers; a field not given shows its code.
    void setFieldTexts(std::vector<std::pair<std::u16string, std::u16string>> texts) { mFieldTexts = std::move(texts); }
    /// What the field of that code with its markers shows, or null when no text was given for it.
    const std::u16string* fieldShownText(std::u16string_view field) const
    {
        for (const auto& [code, shown] : mFieldTexts)
            if (code == field)
                return &shown;
        return nullptr;
    }
    /// Equal entries are shared; 0 is the default paragraph.
    std::int32_t para_attributes_index_from_para_attributes(const TextEditorParaAttributes& attributes);
    const TextEditorParaAttributes& para_attributes_from_index(std::int32_t index) const;
    std::int32_t para_attributes_count() const { return static_cast<std::int32_t>(mParas.size()) + 1; }
    /// Equal numberings share one entry.
    std::int32_t numbering_index_from_numbering(const TextEditorNumbering& numbering);
    const TextEditorNumbering& numbering_from_index(std::int32_t index) const;
    /// The type, bullet, separator and label look of the numbering that a paragraph's numbering names at a level.
    std::int32_t numbering_type(const TextEditorParaNumbering& numbering, std::int32_t level) const;
    char16_t numbering_bullet(const TextEditorParaNumbering& numbering, std::int32_t level) const;
    char16_t numbering_separator(const TextEditorParaNumbering& numbering, std::int32_t level) const;
    const TextEditorCharAttributes& numbering_char_attributes(const TextEditorParaNumbering& numbering,
                                                              std::int32_t level) const;
    /// The label of one level showing a value.
    std::u16string numbering_string(const TextEditorParaNumbering& numbering, std::int32_t level,
                                    std::int32_t value) const;
    /// Counts the numbered paragraphs level by level and style by style and gives each first line its label.
    void number_lines();
    /// A numbered first line's label from its level values, each level in the look of the line's first character
    /// with what its numbering gives it.
    void generate_numbering_string(TextEditorLine& line, const TextEditorParaNumbering& numbering,
                                   const TextEditorCharAttributes& first) const;
    std::int32_t style_index_from_name(std::u16string_view name) const;
    std::int32_t style_index_from_style_id(const KoDbObjectId& id) const;
    std::int32_t addStyle(const TextEditorStyle& style);
    const TextEditorStyle& style_from_index(std::int32_t index) const;

    // The process-wide font table. Index 0 is always the default outline font.
    static std::int32_t fontIndexFromFont(const TextEditorFont& font);
    static std::int32_t font_index_from_truetype_name(std::u16string_view typeface, bool bold, bool italic,
                                                      std::int32_t charset, std::int32_t pitchAndFamily);
    static std::int32_t fontIndexFromShx(std::u16string_view fileName, std::u16string_view bigFontName);
    static TextEditorFont font_from_index(std::int32_t index);
    static std::int32_t font_count();
    bool isTruetype(std::int32_t fontIndex) const { return font_from_index(fontIndex).trueType; }

    /// A shape font by its file and big-font file names, in any case, with or without their extension.
    static std::int32_t font_index_from_shx_names(std::u16string_view fontFile, std::u16string_view bigFontFile);
    /// The same from one name: the font file, then after a comma the big-font file.
    static std::int32_t font_index_from_shx_name(std::u16string_view name);
    /// An outline face by its name; a pitch and family of 0 takes the installed face's.
    static std::int32_t font_index_from_truetype_attributes(std::u16string_view typeface, std::int32_t pitchAndFamily);

    // Text styles.
    /// Adds a text style record to the style table as the look it gives text. Without force a style of an external
    /// drawing (its name holds "|") or one without a name is not loaded: false. An annotative style's height is
    /// divided by the annotation scale factor.
    bool load_style(const KoDbTextStyleTableRecord& record, bool force);
    /// Empties the style table and loads the style of the id, or, when it cannot be opened, a style without a name
    /// and with the default look.
    void load_initial_style(const KoDbObjectId& styleId);
    /// The initial attributes take the style's font and look (and its height when asked); the style decides whether
    /// the text flows vertically when the flow direction is by style.
    void set_initial_char_attributes_from_style(const TextEditorStyle& style, bool takeHeight);
    std::int32_t style_count() const { return static_cast<std::int32_t>(mStyles.size()); }
    /// The factor that annotative styles' heights are divided by; 1 when the text is not annotative.
    double anno_scale_factor() const { return mAnnoScale; }
    void set_anno_scale_factor(double factor) { mAnnoScale = factor > 0.0 ? factor : 1.0; }
    /// The code-page index of the characters of a text style: its outline face's character set, else its big
    /// font's; 0 when neither gives one or the style cannot be read.
    static std::int32_t text_style_codepage_index(const KoDbObjectId& styleId);

    /// Whether an outline font is installed under its own name, not only answered by a face that stands in for
    /// it; a shape font counts as installed.
    static bool fontInstalled(std::int32_t fontIndex);
    // Questions about the font of a run. With the font switch off every font shows everything.
    bool font_supports_character(const TextEditorCharAttributes& attributes, char16_t c) const;
    bool font_supports_language(const TextEditorCharAttributes& attributes, std::uint16_t language) const;
    bool font_supports_language_and_character(const TextEditorCharAttributes& attributes, std::uint16_t language,
                                              char16_t c) const;
    /// Whether the run's font is a shape font with a big font, and the language of that big font (0 for none).
    bool font_bigfont(const TextEditorCharAttributes& attributes) const;
    std::uint16_t font_bigfont_language(const TextEditorCharAttributes& attributes) const;
    /// A big font reads some codes as the first of a pair that it draws as one shape: the character after such a
    /// code loses its caret stop. Works over stretches of one look; attributes holds one entry per character.
    void calc_bigfont_escapes(std::u16string_view chars, std::span<const TextEditorCharAttributes> attributes,
                              std::span<std::uint8_t> traits) const;
    /// With load_fonts on, the font questions load the fonts and ask them; off, they answer from the names.
    bool load_fonts() const { return mLoadFonts; }
    void set_load_fonts(bool on) { mLoadFonts = on; }
    /// The font of a run near the place (its own line outwards, then the lines before, then those after, then
    /// the text's own) that shows the character in the attributes' language; -1 when none does.
    std::int32_t active_font_index_supporting_character(const TextEditorCharAttributes& attributes, char16_t c,
                                                        FontSearchPlace place = FontSearchPlace{}) const;
    /// A font for a character that the run's font lacks: one nearby, else the fallback face of the language's
    /// character set, else of another double-byte character set that writes the character (whose language the
    /// attributes then take). 0 when the character set has no fallback face.
    std::int32_t font_index_from_character(TextEditorCharAttributes& attributes, char16_t c,
                                           FontSearchPlace place = FontSearchPlace{}) const;
    /// Whether the character can be shown, after giving the attributes a font (and language) that shows it.
    bool validate_font_for_character(TextEditorCharAttributes& attributes, char16_t c,
                                     FontSearchPlace place = FontSearchPlace{}) const;
    bool validate_font_and_language_for_character(TextEditorCharAttributes& attributes, char16_t c,
                                                  FontSearchPlace place = FontSearchPlace{}) const;
    /// A drawing symbol goes into the symbol face when the run's font lacks it.
    bool validate_font_and_language_for_tarnkit_symbol(TextEditorCharAttributes& attributes, char16_t c) const;
    /// The character of a one-byte (high byte 0) or two-byte code of the language's code page; 0 when the code
    /// page has none, unless the run's big font defines the code for itself (a user-defined character).
    char16_t process_double_byte(const TextEditorCharAttributes& attributes, std::uint16_t code,
                                 std::uint16_t language) const;
    /// Whether the run's shape font has a big font of the code page of the run's language that defines the code.
    bool font_supports_custom_double_byte(const TextEditorCharAttributes& attributes, std::uint16_t code) const;
    /// The code-page index of a big-font file (0 when none applies).
    static std::int32_t bigfont_codepage_index(std::u16string_view bigFontFile);
    /// The outline face that shows a character set when the text's own fonts do not; null for a set without one.
    static const char16_t* fallbackTypeface(std::int32_t charSet);

    /// The strings that the placeholders of dimension text show: kind 1 the measurement, kind 2 the alternate one.
    void setDimensionStrings(std::u16string primary, std::u16string alternate)
    {
        mDimensionStrings[0] = std::move(primary);
        mDimensionStrings[1] = std::move(alternate);
    }
    const std::u16string& dimension_string(std::int32_t kind) const { return mDimensionStrings[kind == 1 ? 0 : 1]; }
    /// The texts that stand for the measurement, the alternate measurement and the break of dimension text.
    static const char16_t* dimprim_placeholder() { return u"<>"; }
    static const char16_t* dimalt_placeholder() { return u"[]"; }
    static const char16_t* dimbreak_placeholder() { return u"\\X"; }
    static const char16_t* dimension_placeholder(std::int32_t kind)
    {
        return kind == 1 ? dimprim_placeholder() : dimalt_placeholder();
    }
    /// Exactly one place holds a dimension value of a kind: its placeholder run, or a stack. Without a run, the
    /// first stack whose text holds the placeholder takes the value (with adopt); with one, a stack before it that
    /// holds the value or the placeholder wins and the run becomes the placeholder text again. Later stacks lose
    /// the value. True when the value of the kind now lives somewhere.
    bool cleanup_dimensions_in_stacks(std::int32_t kind, bool adopt);
    /// The placeholder run of a kind becomes its placeholder text again; false when there is none.
    bool dropPlaceholderRun(std::int32_t kind);
    /// The first stack that holds the measurement shows the alternate value too; false when no stack holds it.
    bool addAlternateToDimensionStack();
    /// Where the placeholder run of a kind lies: its line (-1 when there is none) and its first and past-last
    /// positions.
    void findPlaceholderRun(std::int32_t kind, std::int32_t& line, std::int32_t& from, std::int32_t& to) const;
    /// Whether dimension text breaks into two parts at its dimension break, and how far each part stands from the
    /// dimension line.
    bool dim_can_split() const { return mDimCanSplit; }
    void setDimCanSplit(bool on) { mDimCanSplit = on; }
    /// Whether the dimension shows alternate units: a stack that holds the measurement but no "[]" then shows the
    /// alternate value right after it.
    bool dimalt_enabled() const { return mDimaltEnabled; }
    void setDimaltEnabled(bool on) { mDimaltEnabled = on; }
    double dim_text_gap() const { return mDimTextGap; }
    void setDimTextGap(double gap) { mDimTextGap = gap; }
    /// The look in force where a placeholder stood, which its run is written with; its value may look otherwise.
    const TextEditorCharAttributes& placeholderAttributes(std::int32_t kind) const
    {
        return mPlaceholderAttributes[kind == 1 ? 0 : 1];
    }
    void setPlaceholderAttributes(std::int32_t kind, const TextEditorCharAttributes& attributes)
    {
        mPlaceholderAttributes[kind == 1 ? 0 : 1] = attributes;
    }

    static double normalize_oblique_angle(double angle);
    /// What kind of special run attributes belong to: kind 0 their field index, 1 their custom index, 2 their
    /// dimension placeholder kind; 0 for any other kind.
    static std::int32_t atts_type(const TextEditorCharAttributes& attributes, std::int32_t kind);
    static std::int32_t MtextVerFromZsfVer(std::int32_t version);
    static char16_t DecimalChar() { return u'.'; }

private:
    void unmakePlaceholderRun(std::size_t line, std::int32_t from, std::int32_t to, std::int32_t kind);

    Support mSupport;
    std::vector<TextEditorLine> mLines;
    TextEditorCharAttributes mInitial;
    double mDefinedWidth = 0.0;
    double mDefinedHeight = 0.0;
    double mLineSpacingFactor = 1.0;
    double mGlobalScale = 1.0;
    double mHorzMargin = 0.0;
    double mVertMargin = 0.0;
    std::int16_t mLineSpacingStyle = 1;
    std::int32_t mAttachment = 1;
    bool mVertical = false;
    std::int32_t mFlowDirection = 5;
    bool mWordBreak = false;
    bool mStripTrailingEmptyLines = false;
    bool mPreserveColumns = false;
    bool mLoadFonts = false;
    /// The last answer of font_supports_language while no fonts are loaded, by font index and language.
    struct LanguageAnswer
    {
        std::uint32_t key = 0;
        bool supported = false;
        bool known = false;
    };
    mutable LanguageAnswer mLanguageAnswer;
    bool mDimCanSplit = false;
    bool mDimaltEnabled = false;
    double mDimTextGap = 0.0;
    std::int16_t mDtextHorzMode = 0;
    std::int16_t mDtextVertMode = 0;
    double mDtextAlignOrFitLength = 0.0;
    double mDtextAlignOrFitAdd = 0.0;
    double mAnnoScale = 1.0;
    std::unique_ptr<TextEditorColumns> mColumns;
    std::unique_ptr<TextEditorWipeout> mWipeout;
    std::vector<TextEditorColor> mColors;
    std::vector<TextEditorStack> mStacks;
    std::vector<TextEditorField> mFields;
    std::vector<TextEditorCustom> mCustoms;
    struct CustomRun
    {
        std::int32_t index = 0;
        std::u16string text;
        bool hasAttributes = false;
        TextEditorCharAttributes attributes;
    };
    std::vector<CustomRun> mCustomRuns;
    std::vector<std::pair<std::u16string, std::u16string>> mFieldTexts;
    std::vector<TextEditorParaAttributes> mParas;
    std::vector<TextEditorNumbering> mNumberings;
    std::u16string mDimensionStrings[2];
    TextEditorCharAttributes mPlaceholderAttributes[2];
    std::vector<TextEditorStyle> mStyles;
};

} // namespace kodb::text
