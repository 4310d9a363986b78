#pragma once

#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/platform/export.h>
#include <kodb/text/editor/find_options.h>
#include <kodb/text/editor/layout_request.h>
#include <kodb/text/editor/text_editor.h>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kodb::text {

struct LaidLine;
class TextLayoutImp;
struct InPlaceEditorImp;

/// A box in space: a corner and three edges from it, spanning a parallelepiped; a zero third edge makes it a flat
/// parallelogram, as the boxes of laid text are. Default: everything zero, the corner alone.
struct KODB_API TextEditorBounds
{
    KoGePoint3d origin;
    KoGeVector3d u;
    KoGeVector3d v;
    KoGeVector3d w;
    void set(const KoGePoint3d& corner, const KoGeVector3d& edgeU, const KoGeVector3d& edgeV, const KoGeVector3d& edgeW)
    {
        origin = corner;
        u = edgeU;
        v = edgeV;
        w = edgeW;
    }
    /// Whether the point lies in the box or on its boundary.
    bool contains(const KoGePoint3d& point) const;
    /// Whether the two boxes share no point; boxes that touch are not disjoint.
    bool isDisjoint(const TextEditorBounds& other) const;
    bool operator==(const TextEditorBounds& o) const { return origin == o.origin && u == o.u && v == o.v && w == o.w; }
    bool operator!=(const TextEditorBounds& o) const { return !(*this == o); }
};

/// A place in the text. Relative, it is a line of the editor (one that ends at a break, or the last) and a position
/// in it; absolute (line kAbsolute), the index counts the characters from the start of the text, breaks included.
/// The flag decides an absolute index that falls on the end of a line that has a line after it: set, it stays at
/// the end of the earlier line; clear, it goes to the start of the next. Equality ignores the flag.
struct KODB_API TextEditorLocation
{
    static constexpr std::int32_t kAbsolute = -1;
    std::int32_t line = 0;
    std::int32_t index = 0;
    bool keepLineEnd = true;
    bool operator==(const TextEditorLocation& o) const { return line == o.line && index == o.index; }
    bool operator!=(const TextEditorLocation& o) const { return !(*this == o); }
    bool isAbsolute() const { return line == kAbsolute; }
};

/// A stretch of text between two absolute positions; start may lie after end while a selection is extended.
struct KODB_API TextEditorSelection
{
    std::int32_t start = 0;
    std::int32_t end = 0;
    bool is_empty() const { return start == end; }
    std::int32_t low() const { return start < end ? start : end; }
    std::int32_t high() const { return start < end ? end : start; }
    /// Whether the other stretch lies within this one, its ends included.
    bool contains(const TextEditorSelection& other) const { return low() <= other.low() && high() >= other.high(); }
    /// The same ends, or both empty wherever they stand.
    bool operator==(const TextEditorSelection& o) const
    {
        return (start == o.start && end == o.end) || (is_empty() && o.is_empty());
    }
    bool operator!=(const TextEditorSelection& o) const { return !(*this == o); }
};

/// The caret, the anchor and the selection's two ends, saved as absolute locations so that they outlive a rewrap
/// or a replacement of the text. A location of index -1 is none.
struct KODB_API TextEditorHighlightInfo
{
    TextEditorLocation cursor{TextEditorLocation::kAbsolute, -1, true};
    TextEditorLocation anchor{TextEditorLocation::kAbsolute, -1, true};
    TextEditorLocation start{TextEditorLocation::kAbsolute, -1, true};
    TextEditorLocation end{TextEditorLocation::kAbsolute, -1, true};
};

/// The kinds of editing steps, as the undo history names them.
enum class UndoKind : std::int16_t {
    kNone = 0,
    kTyping = 1,
    kBoldOn = 2,
    kBoldOff = 3,
    kItalicOn = 4,
    kItalicOff = 5,
    kUnderlineOn = 6,
    kUnderlineOff = 7,
    kOverlineOn = 8,
    kOverlineOff = 9,
    kFont = 10,
    kHeight = 11,
    kColor = 12,
    kOblique = 13,
    kWidth = 14,
    kTracking = 15,
    kLanguage = 16,
    kBackspace = 17,
    kDelete = 18,
    kDropInsert = 19, ///< the text a drop inserts: passed on, never recorded
    kCut = 20,
    kPlainText = 53,
    kParagraph = 46,
    kDragMove = 54,
    kNumbering = 55,
    kChangeCase = 38,
    kSeveralAttributes = 49,
    kCursorAttributes = 56,
    kAutoSymbol = 30,    ///< a typed symbol code of multi-line text became its symbol
    kPercentEscape = 31, ///< a typed percent escape of single-line text became what it stands for
    kCharacterCode = 32, ///< a typed "\U+" or "\M+" code became its character
    kStack = 21,
    kUnstack = 22,
    kChangeStack = 23,
    kAutoStack = 29,
    kUpdateField = 26,
    kAutoField = 28,
    kSymbol = 27,
    kStyle = 36,
    kAttachment = 37,
    kColumns = 57,
    kDefinedWidth = 47,
    kDefinedHeight = 48,
    kBackgroundMask = 50,
    kCombineParagraphs = 40,
    kRemoveCharFormatting = 41,
    kRemoveParaFormatting = 42,
    kRemoveAllFormatting = 43,
    kAutoDimension = 33,
    kAutoDimensionBreak = 34,
    kInsertCustom = 51,
    kInsertDimensionBreak = 52,
    kRemoveCustom = 58,
};

/// One snapshot of the history. A host derives from it to keep what it needs to restore.
class KODB_API TextEditorUndoRedoInfo
{
public:
    explicit TextEditorUndoRedoInfo(UndoKind kind) : mKind(kind) {}
    virtual ~TextEditorUndoRedoInfo();
    UndoKind kind() const { return mKind; }
    void setKind(UndoKind kind) { mKind = kind; }

private:
    UndoKind mKind;
};

/// The history of an in-place editor: sixteen steps to undo and the steps undone since the last change. Each
/// snapshot belongs to exactly one place at a time, and is released once.
class KODB_API TextEditorUndoRedo
{
public:
    static constexpr std::size_t kDepth = 16;

    /// Pushes a step; with sixteen, the oldest goes.
    void add_undo(std::unique_ptr<TextEditorUndoRedoInfo> info);
    void add_redo(std::unique_ptr<TextEditorUndoRedoInfo> info);
    /// The top step, taken off; null when there is none.
    std::unique_ptr<TextEditorUndoRedoInfo> pop_undo();
    std::unique_ptr<TextEditorUndoRedoInfo> pop_redo();
    UndoKind undo_type() const { return mUndo.empty() ? UndoKind::kNone : mUndo.back()->kind(); }
    UndoKind redo_type() const { return mRedo.empty() ? UndoKind::kNone : mRedo.back()->kind(); }
    std::int32_t undoCount() const { return static_cast<std::int32_t>(mUndo.size()); }
    std::int32_t redo_count() const { return static_cast<std::int32_t>(mRedo.size()); }
    void clear_undo() { mUndo.clear(); }
    void clear_redo()
    {
        mRedo.clear();
        mRestored.reset();
    }
    /// The snapshot of the state that the last undo or redo restored, kept to go back on the other stack.
    std::unique_ptr<TextEditorUndoRedoInfo>& restored() { return mRestored; }
    const TextEditorUndoRedoInfo* undo_for_redo() const { return mRestored.get(); }
    /// Takes over every step of another history, which is left empty.
    void usurp(TextEditorUndoRedo& other)
    {
        mUndo = std::move(other.mUndo);
        mRedo = std::move(other.mRedo);
        mRestored = std::move(other.mRestored);
        other.mUndo.clear();
        other.mRedo.clear();
    }

private:
    std::vector<std::unique_ptr<TextEditorUndoRedoInfo>> mUndo;
    std::vector<std::unique_ptr<TextEditorUndoRedoInfo>> mRedo;
    std::unique_ptr<TextEditorUndoRedoInfo> mRestored;
};

/// The clipboard forms that copy writes and insert_text reads. The values are those hosts have always used.
enum class ClipboardForm : std::int32_t {
    kMText = 0,
    kMTextVersion2 = 1,
    kMTextMultibyte = 2,
    kRichText = 3,
    kSingleLine = 4,
    kSingleLineMultibyte = 5,
    kPlainText = 6,
    kPlainTextMultibyte = 7,
    kDimensionFirst = 8,
    kDimensionSecond = 10,
};

/// Editing an MText in place: a caret and a selection in the text, typing, deleting, formatting and case change,
/// cursor keys and hit tests, copy and paste, and undo and redo through a history that a host provides. The host
/// derives from it and overrides the hooks for what it shows and keeps; the base shows nothing and keeps no
/// history. After every change the text is laid out again from the contents it writes.
/// One numbering for each level of a label.
using TextEditorLevelNumberings = std::array<TextEditorNumbering, TextEditorParaNumbering::kMaxLevels>;

class KODB_API InPlaceEditor
{
public:
    /// The request gives the look and place of the text; its contents are read as the text to edit. For
    /// single-line text the contents are plain text with its percent escapes, and are written back so.
    explicit InPlaceEditor(const MTextLayoutRequest& request, bool singleLine = false);
    virtual ~InPlaceEditor();
    InPlaceEditor(const InPlaceEditor&) = delete;
    InPlaceEditor& operator=(const InPlaceEditor&) = delete;

    /// The text as contents, written for the newest version. A custom run read from its delimiters, or inserted
    /// from a host's string that has them, is written as the text it came from.
    std::u16string contents() const;
    /// Replaces the text, the caret going to its start; the history is emptied. Where the host supports custom
    /// runs, the text between the delimiters of each of its entries becomes a run of the entry's index (the
    /// constructor reads before a host's overrides exist: a host with custom runs sets its text again).
    void setContents(std::u16string_view contents);
    const TextEditor& editor() const;
    TextLayoutImp& layout();

    // Caret and selection. Positions count 16-bit units from the start of the text, breaks included.
    std::int32_t cursor() const;
    const TextEditorSelection& cur_selection() const;
    void set_cur_selection(TextEditorSelection selection);
    void setCursor(std::int32_t position);
    void empty_cur_selection();
    void deselect_text() { empty_cur_selection(); }
    TextEditorSelection total_selection() const { return {0, text_length()}; }
    bool can_copy() const;
    void select_all();
    /// Selects the word at the position, its punctuation with it; false when there is none.
    bool select_word(std::int32_t position);
    /// Finds the pattern (options of find_options.h) from the range's start to its end, or, with an empty range, in
    /// the paragraphs from its start on. An occurrence that touches a field, stack, custom or placeholder run is
    /// passed over; none spans paragraphs. The range becomes the occurrence found.
    bool find_text(std::u16string_view pattern, std::uint32_t options, TextEditorSelection& range);
    /// Replaces the selection by plain text that takes the selection's looks in order, each over as many characters
    /// as it held; the last look covers the rest. As a command it is a typing step of its own.
    void replace_string(std::u16string_view text, bool as_command);
    std::u16string get_selection_text() const;
    /// Selects the paragraph at the position, its break with it.
    void select_paragraph(std::int32_t position);
    /// Whether the selection holds the whole text; with an empty selection, whether there is no text.
    bool everything_selected() const;

    // Words, paragraphs and special runs as positions of the text, and selections of them.
    /// The flags of the word bounds, as the lines take them.
    static constexpr std::uint32_t kStopAtWhiteSpace = TextEditorLine::kStopAtWhiteSpace;
    static constexpr std::uint32_t kTakePeriod = TextEditorLine::kTakePeriod;
    /// The first position after the word that holds the character at the position: the first character of other
    /// special marks, a word stop, or (with kStopAtWhiteSpace) white space; the text's length at its end.
    std::int32_t find_end_of_word(std::int32_t position, std::uint32_t flags) const;
    /// The first position of the word that holds the character at the position: a word stop, or the position after
    /// a change of special marks or a break; 0 at the text's start.
    std::int32_t find_beginning_of_word(std::int32_t position, std::uint32_t flags) const;
    /// The same bounds as locations on the editor's lines.
    void find_end_of_word(std::int32_t position, TextEditorLocation& location, std::uint32_t flags) const;
    void find_beginning_of_word(std::int32_t position, TextEditorLocation& location, std::uint32_t flags) const;
    /// The start of the paragraph that holds the position (index 0 of its first line), and its end (the length of
    /// its last line, after its break).
    void find_beginning_of_paragraph(std::int32_t position, TextEditorLocation& location) const;
    void find_end_of_paragraph(std::int32_t position, TextEditorLocation& location) const;
    /// The position that as many caret stops away as steps say (back for negative steps), within the line of the
    /// position.
    std::int32_t move_index(std::int32_t position, std::int32_t steps) const;
    /// Moves the caret by caret stops, emptying the selection.
    void move_index(std::int32_t steps);
    /// The word at the position into selection, from find_beginning_of_word to find_end_of_word; false for a
    /// position outside the text.
    bool select_word(std::int32_t position, TextEditorSelection& selection, std::uint32_t flags) const;
    /// A double click at the anchor: the field there, else the custom run, else the word becomes the selection,
    /// and a drag goes on by words. The answer is whether it is dragging: false when there was nothing to select.
    bool select_word();
    /// The paragraph at the position, its break with it; false for a position outside the text.
    bool select_paragraph(std::int32_t position, TextEditorSelection& selection) const;
    /// A triple click at the anchor: its paragraph becomes the selection, and a drag goes on by paragraphs.
    bool select_paragraph();
    /// The kinds of special runs that select_by_type selects.
    enum SpecialType : std::int32_t { kFieldType = 0, kCustomType = 1, kDimensionType = 2 };
    /// The run of a field, custom string or dimension placeholder that holds the character at the position, into
    /// selection. 0 when the character carries no such mark, or, without allowEmpty, when it is the run's first;
    /// else 1 when fewer of the run's characters lie before the position than from it on, 2 otherwise.
    std::int32_t select_by_type(std::int32_t position, TextEditorSelection& selection, std::int32_t type,
                                bool allowEmpty) const;
    std::int32_t select_field(std::int32_t position, TextEditorSelection& selection, bool allowEmpty) const
    {
        return select_by_type(position, selection, kFieldType, allowEmpty);
    }
    std::int32_t select_custom(std::int32_t position, TextEditorSelection& selection, bool allowEmpty) const
    {
        return select_by_type(position, selection, kCustomType, allowEmpty);
    }
    std::int32_t select_dimension(std::int32_t position, TextEditorSelection& selection, bool allowEmpty) const
    {
        return select_by_type(position, selection, kDimensionType, allowEmpty);
    }
    /// The stack character at the position into selection; false when it is none.
    bool select_stack(std::int32_t position, TextEditorSelection& selection) const;
    /// Puts the selection's start before its end.
    static void order_selection(TextEditorSelection& selection);
    /// The selection from the start of one line of the editor to the end of another, its break included; a last
    /// line that does not exist ends it at the start of the text.
    TextEditorSelection linesSelection(std::int32_t first, std::int32_t last) const;

    // What a selection holds.
    std::u16string get_selection_text(const TextEditorSelection& selection) const;
    /// The runs of one look that cover the selection, a run ending at every break as the lines hold them.
    void get_selection_commands(const TextEditorSelection& selection,
                                std::vector<TextEditorCharCommand>& commands) const;
    /// The pieces of the editor's lines that the selection covers, with their runs, paragraphs and ends; tables are
    /// the editor's own.
    void get_selection_lines(const TextEditorSelection& selection, std::vector<TextEditorLine>& lines) const;
    std::int32_t get_selection_length(const TextEditorSelection& selection) const;

    // Locations and their two forms.
    /// Each relative location becomes absolute; absolute ones stay.
    void get_absolute_indices(TextEditorLocation* locations, std::int32_t count) const;
    /// Each absolute location of an index not negative goes to its line: to the first whose end lies beyond it,
    /// or whose end it reaches when that is the last line or its flag is set; beyond the text, to the end.
    void get_relative_indices(TextEditorLocation* locations, std::int32_t count) const;
    /// A selection's ends as relative locations (the start's flag clear, the end's set), and back.
    void get_relative_indices(const TextEditorSelection& selection, TextEditorLocation& start,
                              TextEditorLocation& end) const;
    TextEditorSelection get_absolute_indices(const TextEditorLocation& start, const TextEditorLocation& end) const;
    std::int32_t get_absolute_index(const TextEditorLocation& location) const;

    // The highlight state.
    /// Saves the caret, the anchor and a selection that is not empty.
    void save_highlight_info(TextEditorHighlightInfo& info) const;
    /// Puts back what save_highlight_info saved: the caret, the anchor and the selection.
    void restore_highlight_info(const TextEditorHighlightInfo& info);
    /// Moves saved locations after delta characters took the place of the selection (absolute positions): those
    /// at or after its end move by delta, a caret or anchor inside it goes to its start.
    static void adjust_highlight_info(const TextEditorSelection& selection, TextEditorHighlightInfo& info,
                                      std::int32_t delta);
    std::int32_t text_length() const;
    /// The line of the editor that the caret stands on.
    std::int32_t cur_line() const { return location(cursor()).line; }
    TextEditorLocation location(std::int32_t position) const;
    std::int32_t position(const TextEditorLocation& location) const;
    /// The height of characters that no code changes; setting the height of all of the text changes it.
    double text_height() const;
    /// The attributes that typed characters take.
    const TextEditorCharAttributes& cursor_char_attributes() const;
    /// Gives typed characters a look of the host's choosing, until the caret moves.
    void set_cursor_char_attributes(const TextEditorCharAttributes& attributes);

    // Editing.
    /// Types one character; a carriage return ends the paragraph. False when it was refused (the text is full), or
    /// when the code it completed stands for no character that may be typed (the code is then deleted).
    bool new_char(char16_t c);
    /// Turns the "\U+" code of four hexadecimal digits, or the "\M+" code of a code-page digit and four, that ends
    /// at the caret into its character. False when none ends there; true when one did, also when its character
    /// could not be typed (then the code is deleted and auto_error() is set).
    /// With a location the conversion records no step of the history and gives where the code started.
    bool auto_mif_or_vud(TextEditorLocation* location = nullptr);
    /// Every such code of the whole text becomes its character, the last first; the selection keeps its place.
    void create_pending_mif_and_vud();
    /// Single-line text only: turns the percent escape that ends at the caret into what it stands for (a percent
    /// sign, a symbol, the underline or overline switched, a character by its decimal code). While typing, a code
    /// of one or two digits ends at the character typed after it, which stays; lineChanged tells that this
    /// character was a break. With a location the conversion records no step of the history and gives where the
    /// escape started, and the digits must end at the caret.
    bool auto_dtext_escape(bool lineChanged, TextEditorLocation* location = nullptr);
    /// Single-line text only: every percent escape of the whole text is converted, the last first.
    void create_pending_dtext_escapes();
    /// The last automatic conversion found a code for a character that cannot be typed.
    bool auto_error() const;
    /// The host clears (or sets) that flag.
    void set_auto_error(bool error);
    /// Inserts plain text in place of the selection, in a language (0 keeps the caret's); typed strings in a row
    /// are one step of the history. Not interactive, it records nothing and draws nothing.
    void insert_string(std::u16string_view text, std::uint16_t language = 0, bool interactive = true);
    /// Replaces a range by plain text (the caret's look in the system's language; reading flags as the contents
    /// reader takes them, 0 keeping a field's code as text) and moves the saved places after it by what the range
    /// gained, as adjust_highlight_info does. The caret ends after the text. Records and draws nothing.
    void insert_and_adjust(const TextEditorSelection& selection, std::u16string_view text,
                           TextEditorHighlightInfo& info, std::uint32_t flags);
    /// The same keeping the caret, anchor and selection of now in step: they are saved, moved and put back.
    void insert_and_adjust(const TextEditorSelection& selection, std::u16string_view text);
    /// Multi-line text, after typing: a symbol code ("%%c", "%%d" or "%%p", in either case) that ends at the caret
    /// becomes its symbol, as reading the contents would make it. A code whose symbol no font shows stays as typed.
    /// False when nothing changed.
    bool auto_mtext_symbol();
    /// Inserts one symbol in place of the selection, in a language (0: the one its script is written in, else the
    /// caret's). U+F8F7 stands for a wide space: the ideographic one when the caret types in a double-byte language,
    /// the no-break one otherwise. A drawing symbol that a symbol font shows is marked as one. As a command it is
    /// one step of the history.
    void insert_symbol(char16_t symbol, bool asCommand = true, std::uint16_t language = 0);
    /// With automatic capitals on, typed letters become capitals, or small letters while shift is down, and
    /// pasted text becomes capitals. Single-line text never changes case by itself.
    void set_auto_caps(bool on);
    bool auto_caps() const;
    /// The state of the shift key, as the host's key handler knows it.
    void setShiftDown(bool down);
    bool shift_down() const;
    /// With overwrite on, a typed character replaces the one after the caret, but never a break.
    void set_typeover(bool on);
    bool typeover() const;
    /// Whether Backspace or Delete changes anything. At the start of the text Backspace still takes a paragraph's
    /// numbering or values, and at the end of an empty text Delete takes them.
    bool can_backspace() const;
    bool can_delete() const;
    /// The paragraphs that the selection touches become one: their breaks become spaces, and the paragraph takes
    /// the values of the first.
    void combine_paragraphs();
    /// Deletes one character cluster after the caret (or before it, for backspace), or the selection.
    void delete_char(bool backspace);
    /// Deletes the selection; false when it is empty. A paragraph whose end it deletes joins the paragraph that it
    /// ended in and takes that one's values, unless keepFirst keeps its own (as Delete does). A field is a unit: a
    /// selection that cuts one takes all of it, and an empty selection inside one moves to the field's end, where
    /// what is inserted next goes.
    bool delete_selection(bool keepFirst = false);
    /// Applies the attributes that the mask of attributes selects to the selection, or to the caret. Interactive,
    /// each of the formatting commands is a step of the history and redraws its highlights; otherwise it is part of
    /// a larger change.
    void set_char_attributes(const TextEditorCharAttributes& attributes, bool interactive = true);
    /// The look of the caret, or of the selection: with consistent, what all of it shares (the mask names only the
    /// attributes that are the same throughout), else the look of its first character.
    TextEditorCharAttributes char_attributes(bool consistent) const;
    /// The look that every character of a selection shares: the first character's, its mask keeping only what
    /// the others have alike. False for an empty selection.
    bool calc_consistency(const TextEditorSelection& selection, TextEditorCharAttributes& out) const;
    /// The codes that lead from the text's own look to char_attributes(consistent).
    std::u16string char_attributes_string(bool consistent) const;
    /// Reads codes such as char_attributes_string gives, starting from char_attributes(consistent), and gives the
    /// selection (or the caret) the look they end with.
    void set_char_attributes_string(std::u16string_view codes, bool consistent);
    /// The codes of the look that the whole text shares; the whole text is selected.
    std::u16string wholeTextAttributesString();
    /// One attribute for the selection, or for what is typed at the caret: a font, height, colour or language
    /// index of the editor's tables, a slant in radians, a width or tracking factor, a vertical alignment (0
    /// bottom, 1 centre, 2 top).
    void set_font(std::int32_t fontIndex);
    void set_height(double height);
    void set_color(std::int32_t colorIndex);
    void set_language(std::uint16_t language);
    void set_oblique_angle(double angle);
    void set_width_scale(double factor);
    void set_tracking_factor(double factor);
    /// Always a step of the history: interactive is taken for the form's sake only.
    void set_flow_alignment(std::int32_t alignment, bool interactive = true);
    /// A selection that is partly bold (italic, underlined, overlined) becomes so whole; one that is so whole
    /// becomes not so.
    void toggle_bold();
    void toggle_italic();
    void toggle_underline();
    void toggle_overline();
    /// The selection takes the look of the text style again: font, height, colour, slant, width, no tracking and
    /// no under- or overline; its language stays.
    void remove_char_formatting(bool interactive = true);
    /// The paragraphs of the selection take the text's default paragraph values.
    void remove_para_formatting(bool interactive = true);
    void remove_all_formatting(bool interactive = true);
    /// Changes the case of the selection; upper case in French of France drops the accents of a, e and u.
    /// Interactive, it is a step of the history and the highlights are drawn again.
    void change_case(bool upper, bool interactive = true);
    /// The case change of a text in a language; whether it changed.
    static bool ChangeCase(bool upper, std::uint16_t language, std::u16string& text);
    /// Adds a text style to the editor's table and answers its index.
    std::int32_t addStyle(const TextEditorStyle& style);
    /// The whole text takes a style of the table: its font, height, slant, width, bold and italic become the look
    /// of every character and of what is typed; the caret goes to the start.
    void set_style(std::int32_t styleIndex, bool interactive = true);
    /// Places the text by another of the nine attachment points (1 top left to 9 bottom right); a value outside
    /// them changes nothing.
    void set_attachment(std::int32_t attachment, bool interactive = true);
    /// The attachment changes and the start point moves with it, so that the text stays where it is (text too
    /// narrow to wrap, without columns, keeps its start point).
    void update_attachment(std::int32_t attachment);
    /// The point that the attachment names.
    KoGePoint3d start_point() const;
    /// Changes one part of the attachment: codes 0 to 2 the horizontal one (left, centre, right), 3 to 5 the
    /// vertical one (top, middle, bottom).
    void modify_attachment(std::int32_t code, bool interactive = true);
    std::int32_t attachment() const;
    /// Whether the selection is one field and nothing else.
    bool single_field_active() const;
    /// Whether a laid-out line starts inside a field that the line before it began: the field was wrapped.
    bool breaking_field(std::int32_t line) const;
    /// The field at the selection's start becomes ordinary text: its characters stay, the field goes.
    void convert_to_plain_text();
    /// Offers every word of the text, fields and other special runs passed over, to the host's checkWord; a word
    /// that it rewrote takes the place of the old one, in the old one's look. 1 when a word was replaced, 0 when
    /// none was, -1 when the check stopped the pass (what it replaced until then stays).
    std::int32_t wordPass();
    /// Typed field code: when the caret follows a ">%" that closes a "%<" of the same paragraph, the host may make
    /// the code between them a field (field_index_from_text, insert_field). True when such a code was found. With
    /// start given, the code's first position is put there and no undo step is recorded.
    bool auto_field(std::int32_t* start = nullptr);
    /// Pasted or loaded text: from the end back to the start, every code between the field markers that closes
    /// there is offered to the host as auto_field does. The caret ends at the start.
    void create_pending_fields();
    /// The host makes the field at the selection's start again from its code; the field's run is then selected.
    void update_field();

    /// Which paragraph values set_para_attributes applies. The values are those the flags have always had.
    enum ParaValue : std::int32_t {
        kFirstIndent = 0x1,
        kLeftIndent = 0x2,
        kRightIndent = 0x4,
        kSpaceBefore = 0x8,
        kSpaceAfter = 0x10,
        kLineSpacing = 0x20,
        kAlignment = 0x40,
        kTabStops = 0x80,
        kNumbering = 0x100, ///< reported by para_attributes only
    };
    /// Gives every paragraph that the selection (or the caret) touches the values that the attributes' flags name.
    /// Interactive, each of these paragraph commands is a step of the history and redraws its highlights; otherwise
    /// it is part of a larger change.
    void set_para_attributes(const TextEditorParaAttributes& attributes, bool interactive = true);
    void add_para_tab(const TextEditorParaTab& tab, bool interactive = true);
    void remove_para_tab(const TextEditorParaTab& tab, bool interactive = true);
    void remove_para_tab(double offset, bool interactive = true);
    /// Puts the tab stops of the selected paragraphs in order, without doubles.
    void clean_para_tabs(bool interactive = true);
    /// Scales the indents, spaces and tab stops of every paragraph, as when the height of the whole text changes;
    /// a factor of 0 or 1 changes nothing.
    void scale_paragraph_values(double factor);
    /// Moves the indents that which names by delta; a delta of 0 keeps them within the paragraph's column.
    void move_para_indents(std::int32_t which, double delta, bool interactive = true);
    /// The values of the paragraphs of the selection; consistent, the flags keep only those that all of them share,
    /// otherwise they are the values of the paragraph where the selection starts, with every flag.
    TextEditorParaAttributes para_attributes(bool consistent = true) const;
    /// Numbers the selected paragraphs with a numbering type (bullets, numbers, letters); type 0 ends their
    /// numbering. A paragraph that was no list item becomes one of the first level, its label at the first
    /// indent and its text at a hanging left indent.
    /// Interactive, the change is one step of the history; otherwise it is part of a larger change.
    void set_numbering_type(std::int32_t type, bool interactive = true);
    /// Numbers the selected paragraphs with a type, or, when all of them are numbered alike with that type
    /// already, ends their numbering.
    void toggle_numbering(std::int32_t type);
    /// Switches numbering for the whole text: off, list labels become text; on, typed labels become numbering.
    void toggle_numbering_on();
    bool numbering_enabled() const;
    /// Whether typed labels and pasted ones become numbering; unlike the switch, it changes no text.
    void set_numbering_enabled(bool on);
    /// A numbered paragraph at the caret goes one level deeper, or with outdent one level up: its first indent moves
    /// by one text height, its left indent by three, and a tab stop stands at the new left indent. One step of the
    /// history of its own. False when the caret's paragraph is no list item (a typed tab is then a tab).
    bool change_numbering_level(bool outdent);
    /// Tab (or with outdent Shift+Tab) on a selection of whole paragraphs: each list item goes one level deeper
    /// (or up), and a paragraph that is no list item becomes one, numbered. False when no whole paragraph is
    /// selected.
    bool change_selection_numbering_level(bool outdent);
    /// With restart the selection's first list item counts from 1 again; without, the items go on counting.
    /// Interactive, the change is a step of the history and the highlights are drawn again; otherwise it is part
    /// of a larger change that records and draws for itself.
    void set_numbering_restart(bool restart, bool interactive = true);
    /// The numbering control of the paragraph that a line of the editor starts, as the line keeps it
    /// (TextEditorLine::numbering_restart and numbering_value): a level starts again there at its value. Part of a
    /// larger change, it records nothing; the labels are counted again. A line that starts no paragraph, or holds
    /// no character, takes nothing.
    void set_numbering_restart(std::int32_t line, std::int32_t level, bool restart);
    void set_numbering_value(std::int32_t line, std::int32_t level, std::int32_t value);
    /// From the paragraph at start on (from the text's start when start is negative), every paragraph whose
    /// values index is a key of the map takes the mapped index, the whole paragraph with it. Gives the first and
    /// last positions changed, or the selection's ends when the map is empty or nothing changed.
    TextEditorSelection check_numbering_rewrap(const TextEditorSelection& selection,
                                               const std::vector<std::pair<std::int32_t, std::int32_t>>& map,
                                               std::int32_t start);
    /// Whether a typed label ("1.", "a)", a bullet) and a tab at a paragraph's start make it a list item when the
    /// paragraph ends.
    void set_autolist_enabled(bool on);
    bool autolist_enabled() const;
    /// Whether only a tab ends a typed label; otherwise a paragraph without a tab ends its label at the first space.
    void set_tab_only_delimiter(bool on);
    bool tab_only_delimiter() const;
    /// Reads a typed label at the start of a paragraph: optional white space, up to ten levels of a number and its
    /// separator or a bullet, then the delimiter. from and to count from the start of the paragraph's first line
    /// and may run on into its later lines. With includeExisting the paragraph's own levels come first, the
    /// deepest valued one less. Gives the number of levels, 0 when no new one was read, and in position where the
    /// last level's token ends.
    std::int32_t extract_para_numbering(std::int32_t line, std::int32_t from, std::int32_t to, bool includeExisting,
                                        std::int32_t& position, TextEditorListRestart& values,
                                        TextEditorLevelNumberings& numberings) const;
    /// How a line that is about to become a list item stands in: first, the laid-out width of its leading white
    /// space; second, when more than one white-space character follows its first word (the label), the width up to
    /// the character after them. Both are 0 where nothing is measured.
    void calc_numbering_indents(std::int32_t line, double& first, double& second);
    /// Whether a laid-out line holds only the label of its paragraph: the label and the first word did not fit
    /// together, and the text goes on in the next line at the list's tab. False for a line that does not exist.
    bool numbering_overflow(std::int32_t line) const;
    /// How long the label of a laid-out line is laid out, the tab after it left out, in the text's own units; 0 for
    /// a line that shows no label.
    double numbering_size(std::int32_t line) const;
    /// How long one level of the label of a laid-out line is; 0 for a level the label lacks.
    double numbering_size(std::int32_t line, std::int32_t level) const;
    /// The typed labels at the starts of the paragraphs of a range become their numbering: the range's last line
    /// is left as it is for MText with keepLastLine, and other text numbers only paragraphs that are no list
    /// items yet. The selection keeps its characters. True when a paragraph's values changed.
    bool assign_numbering(const TextEditorSelection& selection, bool keepLastLine, bool isMText);
    /// The labels of the numbered paragraphs from the range's first one to the end of the text become text, each
    /// followed by a tab in the label's look; the paragraphs keep their values without numbering. True when a
    /// paragraph was numbered.
    bool convert_numbering(const TextEditorSelection& selection);
    /// The paragraph values of the nearest paragraph before a position's paragraph that has the numbering, else of
    /// the first such paragraph after it; -1 when there is none.
    /// found, when given, is the position of the earlier paragraph found, else -1.
    std::int32_t find_similar_numbering(const TextEditorParaNumbering& numbering, std::int32_t position,
                                        std::int32_t* found = nullptr) const;
    /// The first and one past the last position of the paragraphs that the selection touches, or with an empty
    /// selection the caret's paragraph.
    TextEditorSelection get_paragraph_selection() const;
    TextEditorSelection get_paragraph_selection(const TextEditorSelection& selection) const;
    /// The paragraph that a line of the editor belongs to; an index past the last line is the last.
    TextEditorSelection get_paragraph_selection(std::int32_t line) const;

    // Stacks. A stack is one character of the text whose attributes name an entry of the editor's stack table.
    /// Whether the selection can become a stack: it holds a separator ("/", "#", "^" or "~"), no break or tab,
    /// and nothing of a field, another stack or a custom run.
    bool can_stack() const;
    /// The selection becomes a stack, parsed from its text (without its first character when dropFirst is set),
    /// a horizontal bar becoming a diagonal one with diagonal; as a command it is one step of the history.
    void stack(bool dropFirst, bool diagonal, bool asCommand = true);
    /// The text a stack of the selection is made of: in dimension text a value selected whole is its placeholder
    /// (then a run at the selection's start keeps its first character, clearing dropFirst). False when a value is
    /// selected in part.
    bool get_selection_text_for_stack(std::u16string& text, bool& dropFirst) const;
    /// Replaces the selection by the stack character of a table entry (1-based); every character of the text
    /// takes the stack's vertical alignment.
    void insert_stack(std::int32_t index, bool asCommand);
    /// Whether the selection is one stack character.
    bool single_stack_active() const;
    bool can_unstack() const { return single_stack_active(); }
    /// The stack of the character at the selection's start; null when it is none.
    const TextEditorStack* selected_stack() const;
    /// Replaces the selected stack by another one, the text taking the vertical alignment given.
    void set_selected_stack(const TextEditorStack& stack, std::int32_t alignment);
    /// The selected stack becomes its text again: top, separator, bottom.
    void unstack();
    /// The stack characters of the text, counting no further than limit (0: all).
    std::int32_t stack_count(std::int32_t limit) const;
    /// After typing: a fraction ("3/8") or a tolerance ("+0.1^-0.1") that ends at the caret, behind a terminator
    /// when afterTerminator is set, becomes a stack when the host agrees. False when nothing was stacked.
    bool auto_mtext_stack(bool atLineEnd, bool afterTerminator);
    /// Stacks a fraction that ends the text, with no terminator after it, when the caret stands at the end.
    bool create_pending_stack();

    // Custom runs: the host's strings, each a run of characters that carry its custom index. They are selected,
    // deleted and stepped over whole.
    /// Inserts the host's custom string n in place of the selection, read as contents; nothing when the caret
    /// stands inside a field, custom run or placeholder, or when a run of index n stands against the selection,
    /// which the new run would join. False when nothing was inserted.
    bool insert_custom(std::int32_t n, bool asCommand = true);
    /// Takes custom run n out of the text; false when there is none.
    bool remove_custom(std::int32_t n, bool asCommand = true);
    /// The first run of custom index n; empty when there is none.
    TextEditorSelection find_custom(std::int32_t n) const;
    /// Selects the custom run at a position; false when the position holds none.
    bool select_custom(std::int32_t position);
    /// Whether a custom run n stands between the text's start and the caret.
    bool found_previous_custom(std::int32_t n) const;
    /// In dimension text: whether the selection is one custom run.
    bool single_custom_active() const;
    /// The special marks a character may carry, as masks of the attributes.
    enum SpecialMark : std::uint32_t {
        kFieldMark = 0x800,
        kStackMark = 0x1000,
        kSymbolMark = 0x2000,
        kCustomMark = 0x4000,
        kPlaceholderMark = 0x8000,
        kAnyMark = 0xF800,
        kUnitMarks = 0xC800, ///< field, custom run and placeholder
    };
    /// Whether text put in at the selection's start (or at the caret) would go inside a run with one of the marks.
    bool inserting_in_special(std::uint32_t mask) const;
    /// Whether the selection holds a character with one of the marks.
    bool selection_contains_specials(std::uint32_t mask) const;
    /// Dimension text: puts the break between its two parts ("\X" in contents) in place of the selection and
    /// starts the next line after it.
    void insert_dimbreak(bool asCommand = true);
    /// Whether a dimension break stands between the text's start and the caret.
    bool found_previous_dimbreak() const;
    /// After typing in dimension text: a backslash and "X" before the caret become the dimension break, unless the
    /// text has one before the caret already. False when nothing changed.
    bool auto_mtext_dimbreak();
    /// Puts the special runs right after a change. In dimension text, what & 1 keeps one run of each dimension
    /// value (the first "<>" text wins over a later run; a run that lost part of itself goes; the alternate value
    /// only with a measurement, and beside it when the dimension shows alternate units); what & 2 keeps one
    /// dimension break (the first break or "\X" text; later breaks become that text); whose host supports custom
    /// runs, what & 8 rewrites every custom run with the host's current string for it.
    void cleanup_components(std::int32_t what);

    // Dimension values. In dimension text the first "<>" shows the measurement and the first "[]" the alternate
    // one, each as a run of kind 1 or 2 whose characters carry the kind and, as their custom index, the kind too:
    // they are selected, deleted and stepped over whole, and written back as their placeholder.
    /// The run of a kind; empty when there is none.
    TextEditorSelection find_dimension(std::int32_t kind) const;
    /// The first placeholder text of a kind that is plain text; empty when there is none or it stands in a run.
    TextEditorSelection find_dimension_placeholder(std::int32_t kind) const;
    /// The first stack character whose stack holds the value of a kind; empty when no stack holds it.
    TextEditorSelection find_dimension_in_stack(std::int32_t kind) const;
    /// Whether the value of a kind, as a run or in a stack, stands between the text's start and the caret.
    bool found_previous_dimension(std::int32_t kind) const;
    /// Puts the placeholder of a kind in place of the selection; it becomes the run unless the text has one of
    /// that kind before it.
    void insert_dimension(std::int32_t kind, bool asCommand = true);
    /// After typing in dimension text: a typed "<>" (or "[]", when the text shows a measurement) becomes the run
    /// of its kind, unless one stands before it. False when nothing changed.
    bool auto_mtext_dimension();
    /// Before a copy of part of dimension text: a value whose run is not wholly in the copy is plain text there,
    /// and so is the alternate one when the measurement is not.
    void verify_dimensions_in_selection(std::vector<TextEditorLine>& lines) const;
    /// A copy of the whole last paragraph of the text ends with a paragraph break of the attributes of its last
    /// character, as a copy of any other whole paragraph does, so that the paragraph's attributes go with it.
    void add_trailing_newline(std::vector<TextEditorLine>& lines) const;

    // Columns, as the text is laid out in them while it is edited.
    const ColumnSettings& columns() const;
    double defined_width() const;
    double defined_height() const;
    /// Changes the columns as one step. New static columns share the defined width (a defined height of 0 becomes
    /// the text's height); a changed count keeps the gutter; new dynamic columns are as wide as the text was and
    /// five text heights apart; columns that take heights of their own get the defined height, the last one none.
    void set_columns(const ColumnSettings& columns);
    /// The same, with the defined width (static columns) and height (static and automatic dynamic ones) given.
    void set_columns(const ColumnSettings& columns, double width, double height);
    /// Changes the width that the text wraps in; interactive, it is a step of the history. A single column takes
    /// the width; several columns keep theirs and share the change among their gutters, none below 0. A text of
    /// a defined height then asks the host to place its attachment again (reset_attachment). The same width
    /// changes nothing.
    void set_defined_width(double width, bool interactive = true);
    /// The same for the height, which columns do not follow; the attachment is placed again when the text has a
    /// defined width.
    void set_defined_height(double height, bool interactive = true);
    /// The background mask behind the text.
    const BackgroundMask& wipeout() const;
    /// Gives the text a background mask, or changes or switches off the one it has; a mask that is off does not
    /// give a text without one its colour and scale. Interactive, it is a step of the history.
    void set_wipeout(const BackgroundMask& mask, bool interactive = true);
    /// The room beside a column within which a pick still finds it: half the pick size at the outer sides, half
    /// the gutter between columns.
    void container_slop(std::int32_t index, double& left, double& right) const;
    /// The laid line of the caret, or with a selection the line it starts in, and that line's column or
    /// container; -1 when there is none.
    std::int32_t active_line() const;
    std::int32_t active_container() const;
    /// The laid lines, in all containers.
    std::int32_t line_count() const;

    // The containers of the laid-out text: its columns, the two parts of a split dimension text, or the one
    // block of any other text. Sizes are unscaled, in the text's own frame (x along the text, y up).
    std::int32_t container_count() const;
    bool container_valid(std::int32_t index) const { return index >= 0 && index < container_count(); }
    /// The first and last laid line of a container; -1 for an invalid index or a container without lines.
    std::int32_t container_first_line(std::int32_t index) const;
    std::int32_t container_last_line(std::int32_t index) const;
    /// The width and height that a container gives its lines (0 is unlimited); the defined width or height for
    /// an invalid index.
    double container_width(std::int32_t index) const;
    double container_height(std::int32_t index) const;
    /// Where the container stands; the origin for an invalid index.
    KoGePoint2d container_offset(std::int32_t index) const;
    /// The least and the greatest coordinate across the text that the container's lines reach: x in horizontal
    /// text, y in vertical text (left and top read the least, right and bottom the greatest); 0 for an invalid
    /// index.
    double container_left(std::int32_t index) const;
    double container_top(std::int32_t index) const;
    double container_right(std::int32_t index) const;
    double container_bottom(std::int32_t index) const;
    /// The spacing after the last line that counts in a container's height; 0 for an invalid index.
    double trailing_size(std::int32_t index) const;
    /// The measured size of one container; 0 for an invalid index.
    double actual_width(std::int32_t index) const;
    double actual_height(std::int32_t index) const;

    // Caret keys and hit tests.
    enum class Key : std::int32_t { kLeft, kRight, kUp, kDown, kHome, kEnd, kWordLeft, kWordRight, kPageUp, kPageDown };
    /// What move_cursor reports: 0, or that the caret would leave the text. The values are those hosts have always
    /// been given.
    enum CursorExit : std::int32_t {
        kStayed = 0,
        kPastEnd = 2,
        kBeforeStart = 3,
        kBelowLast = 4,
        kAboveFirst = 5,
    };
    /// Moves the caret; with extend the selection grows from its start. With control, Home and End go to the
    /// text's start and end, Up and Down to the start of the paragraph and of the next one, and the page keys to
    /// the start or the end of the line they reach; a move with control leaves nothing to report.
    std::int32_t move_cursor(Key key, bool extend, bool control = false);
    /// The keys that are no characters, by the virtual-key codes that hosts pass.
    enum VirtualKey : std::uint32_t {
        kBackspaceKey = 8,
        kPageUpKey = 33,
        kPageDownKey = 34,
        kEndKey = 35,
        kHomeKey = 36,
        kLeftKey = 37,
        kUpKey = 38,
        kRightKey = 39,
        kDownKey = 40,
        kDeleteKey = 46,
    };
    /// A key that is no character. Backspace and Delete delete the selection or one character (a field whole), with
    /// control back to the start or on to the end of the word; a run of them without control is one step of the
    /// history. The page, home, end and arrow keys move the caret (remapped for vertical text), with shift
    /// extending the selection; a caret that lands inside a field goes to its edge. Other keys do nothing. The
    /// answer is move_cursor's for the keys that move, 0 for the others.
    std::int32_t special_char(std::uint32_t key, bool shift, bool control);
    /// In vertical text the arrows follow the characters: up becomes left and down right; left becomes up with a
    /// shape font and down with a vertical outline face, right the other way round. Other text keeps its keys.
    std::uint32_t remap_special_key(std::uint32_t key) const;
    /// Text whose characters stand one under the other: a vertical style, or a vertical outline face.
    bool verticalText() const;
    /// How a line is hit-tested. kCaret and kCharacter take only the line's own box (kCaret lets the host's
    /// editor_contains widen it around the text); kNear and kAcross reach out by the column's slop, kNear beside
    /// the column's first and last lines, kAcross beside every line, as a caret moving between lines needs.
    enum PickMode : std::int32_t { kPickCaret = 0, kPickCharacter = 1, kPickNear = 2, kPickAcross = 3 };
    /// What a line hit test found: nothing, the first or the second half of a character (the position before or
    /// after it), the room before the line's first character (its start) or past its last (its end). The index
    /// is a position in the whole text.
    struct TextEditorLinePick
    {
        enum Kind : std::int32_t { kNoHit = 0, kFirstHalf = 1, kSecondHalf = 2, kLeading = 3, kPastEnd = 4 };
        Kind kind = kNoHit;
        std::int32_t index = 0;
        bool hit() const { return kind != kNoHit; }
        /// The kind in bits 0-3, the index above.
        std::uint32_t value() const
        {
            return static_cast<std::uint32_t>(kind) | static_cast<std::uint32_t>(index) << 4;
        }
    };
    /// Hit-tests one laid line (a point in world coordinates).
    TextEditorLinePick pick_char(std::int32_t line, const KoGePoint3d& point, std::int32_t mode);
    /// Where the characters of a range stand on one laid line, for the host to draw them highlighted: the places
    /// of the first and the last character at the bottom of the line, how far the line reaches up from there
    /// (rise) and down (drop), and a box along the bottom for each stretch of one writing direction, from its
    /// first character to the far edge of its last. A selected break is a quarter of the line's size wide. With
    /// spacing the rise takes in the room before the line's paragraph and the drop the room after it. World
    /// coordinates.
    struct TextEditorLineExtents
    {
        KoGePoint3d start;
        KoGePoint3d end;
        KoGeVector3d rise;
        KoGeVector3d drop;
        std::vector<std::pair<KoGePoint3d, KoGePoint3d>> boxes;
    };
    /// False, with the extents left as they were, when the range holds no character of the line.
    bool calc_extents(std::int32_t line, const TextEditorSelection& range, bool spacing,
                      TextEditorLineExtents& extents);
    /// Whether any of the boxes that highlight a range on one laid line meets the bounds (world coordinates).
    bool in_bounds(std::int32_t line, const TextEditorBounds& bounds, const TextEditorSelection& range);
    /// Whether any line, tried in order, holds the point as a character pick.
    bool pick_char(const KoGePoint3d& point);
    /// Selects the word under a point; false, with the selection emptied, when no line gives one (a field or a
    /// custom run is no word).
    bool pick_word(const KoGePoint3d& point, TextEditorSelection& selection);
    /// Selects the special run under a point: its field, else its custom run, else the stack character alone,
    /// with the anchor at its start and no select mode. False, changing nothing, when the first line hit holds
    /// none there or no line is hit.
    bool pick_special(const KoGePoint3d& point);
    /// Whether a point lies on the selected text.
    bool pick_selection(const KoGePoint3d& point);
    /// Whether a position lies in the selection, both ends included (an empty selection holds its own place).
    bool pick_selection(std::int32_t position) const;
    /// The range from the earlier start of two ranges to the later end, ordered.
    static TextEditorSelection combine_selection(const TextEditorSelection& a, const TextEditorSelection& b);
    /// Where a point lies in the text as a drag finds it: the first line hit near the point, in a text of columns
    /// first within the lines; -1 when no line is near. A point past a hard-ended line stands before its break.
    std::int32_t hitTest(const KoGePoint3d& point);
    /// Where the caret stands: the base line point of its line at the caret.
    KoGePoint3d caretPoint();
    /// The two ends of the caret as it is drawn.
    struct TextEditorPointPair
    {
        KoGePoint3d top;
        KoGePoint3d bottom;
    };
    /// The caret's ends: as long as the text height before the caret (times the line's height scale), along the
    /// line's thickness and leaning by the characters' oblique angle (italic outline text a sixteenth of pi more);
    /// a third of it hangs below the base line. In vertical shape-font text it runs across the line.
    void get_cursor_points(TextEditorPointPair& caret);
    /// Draws the caret through render_line as an I-beam, with a flag on top for a right-to-left language. While a
    /// selection is dragged the caret stands at the drop position, and is not drawn until the mouse has moved.
    void render_cursor();

    // The mouse. A press outside the selection places the caret and starts selecting; one inside it starts
    // dragging the selection, which the release moves (or with copy, copies) to where the mouse was released.
    /// Button down at a point; with shift the selection grows to it. When no line is hit, the answer is the host's
    /// handle_mispick.
    bool start_pick(const KoGePoint3d& point, bool shift);
    /// The mouse moved with the button down: the selection grows, by words after a double click.
    void continue_drag(const KoGePoint3d& point);
    /// The same, also without the button down when forced, telling what it did: 0 not dragging, 1 dragging with
    /// the selection as it was, 2 the selection changed. A point that finds a place in the text moves onto the
    /// caret's place there.
    std::int32_t continue_drag(KoGePoint3d& point, bool force);
    /// Button up.
    void cancel_drag(bool drop, bool copy);
    /// Selects the word at a point and goes on selecting by words while the mouse moves.
    void doubleClick(const KoGePoint3d& point);
    /// Selects the paragraph at a point and goes on selecting by paragraphs while the mouse moves.
    void tripleClick(const KoGePoint3d& point);
    /// How a drag extends the selection: 0 by characters, 1 by words, 2 by paragraphs.
    std::int32_t select_mode() const;
    void set_select_mode(std::int32_t mode);
    /// Where the last selection by the mouse, by word or by paragraph started.
    std::int32_t anchor() const;
    bool dragging() const;
    bool dragdrop_active() const;

    // Clipboard.
    /// Offers the selection to the host's clipboard in every form that the text has (set_clipboard_data); a host
    /// may add forms of its own.
    virtual void copy();
    /// The host's paste: it takes a form from its clipboard and gives it to insert_text. The base has no clipboard:
    /// it can paste nothing.
    virtual bool can_paste() const { return false; }
    virtual void paste() {}
    /// Copies the selection, then deletes it; interactive, as a step of the history.
    void cut(bool interactive = true);
    /// The rich-text size that stands for the text height in both directions of the rich-text exchange: 240,
    /// whatever the height and the scale.
    static std::int32_t calc_rtf_textsize(double height, double scale);
    /// The palette of rich-text exchange, as red + green * 256 + blue * 65536: the RGB value of a colour index, and
    /// the index that stands for an RGB value. The base takes the standard colour table (indexes 1 to 255, the
    /// nearest of them for a value; 0 for the indexes outside it); a host with a palette of its own overrides them.
    virtual std::uint32_t rgb_from_index(std::int32_t index) const;
    virtual std::int32_t index_from_rgb(std::uint32_t rgb) const;
    /// The same for code that holds the editor only as an untyped pointer, such as the rich-text converters.
    static std::uint32_t IndexToRGB(void* editor, std::int32_t index);
    static std::int32_t RGBToIndex(void* editor, std::uint32_t rgb);
    /// Pastes data of a form at the caret. A form that cannot be read here changes nothing and gives false.
    /// Interactive, the paste is a step of the history of that kind, automatic capitals apply and the caret takes
    /// the look of the text before it; otherwise it is part of a larger change.
    bool insert_text(UndoKind kind, ClipboardForm form, std::u16string_view data, bool interactive = true);
    /// Pastes a multibyte form (MText, single-line or plain text in the system code page) or rich text.
    bool insertBytes(UndoKind kind, ClipboardForm form, std::string_view data, bool interactive = true);

    // History.
    UndoKind can_undo() const;
    UndoKind can_redo() const;
    /// With nothing to undo or redo these do nothing.
    void undo();
    void redo();

protected:
    /// The history; the base keeps none.
    virtual TextEditorUndoRedo* undoredo() { return nullptr; }
    virtual std::unique_ptr<TextEditorUndoRedoInfo> new_undoredo_info(UndoKind kind);
    /// Saves the state into a snapshot, and restores it.
    virtual void setup_undoredo(TextEditorUndoRedoInfo& info) { static_cast<void>(info); }
    virtual void perform_undoredo(const TextEditorUndoRedoInfo& info) { static_cast<void>(info); }
    /// Receives one clipboard form that copy made.
    virtual void set_clipboard_data(ClipboardForm form, std::u16string data)
    {
        static_cast<void>(form);
        static_cast<void>(data);
    }
    /// Receives one multibyte clipboard form that copy made.
    virtual void setClipboardBytes(ClipboardForm form, std::string data)
    {
        static_cast<void>(form);
        static_cast<void>(data);
    }
    virtual void draw_highlights() {}
    /// The distance of one page step in drawing units.
    virtual double page_size() const { return 30.0; }
    /// How far beside the text a pick still finds it, in drawing units.
    virtual double pick_size() const { return 300.0; }
    /// Whether the host counts a point beside the lines of a column as on the text, for a caret pick.
    virtual bool editor_contains(const KoGePoint3d& point, std::int32_t container)
    {
        static_cast<void>(point);
        static_cast<void>(container);
        return false;
    }
    /// Draws one stroke of the caret.
    virtual void render_line(const KoGePoint3d& from, const KoGePoint3d& to)
    {
        static_cast<void>(from);
        static_cast<void>(to);
    }
    /// A caret key would take the caret out of the text (a CursorExit other than kStayed): true when the host
    /// takes it from there, and the key does nothing more.
    virtual bool exit_with_cursor(std::int32_t status)
    {
        static_cast<void>(status);
        return false;
    }
    /// A button press that hit no line: the host's answer is start_pick's.
    virtual bool handle_mispick(const KoGePoint3d& point)
    {
        static_cast<void>(point);
        return false;
    }
    virtual void remove_highlights() {}
    /// Called after every key that special_char takes, when the caret may have left the part of the text the host
    /// shows: the host brings it into view. The base does nothing.
    virtual void scroll_cursor() {}
    /// Called when a new defined width or height may move the text's attachment point; the base does nothing.
    virtual void reset_attachment() {}
    /// Called after the text changed and was laid out again.
    virtual void textChanged() {}
    /// Around each typed character that goes in: before it changes the text, and after it was shown (with false,
    /// then the refresh). The host may hold its display still meanwhile; the base does nothing.
    virtual void begin_typing_display() {}
    virtual void end_typing_display(bool aborted) { static_cast<void>(aborted); }
    virtual void refresh_typing_display() {}
    /// Called while a dragged selection moves: where it would be dropped now.
    virtual void dropPositionChanged(std::int32_t position) { static_cast<void>(position); }
    /// A press on the selection starts dragging it: the host shows its standard arrow pointer.
    virtual void showArrowPointer() {}
    /// Called after a shift-click changed the selection, with the point clicked.
    virtual void shiftClicked(const KoGePoint3d& point) { static_cast<void>(point); }
    /// The size of new stacks in percent of the text height, and their vertical alignment (0 bottom, 1 centre,
    /// 2 top).
    virtual std::int32_t default_stack_scale() const { return TextEditor::kDefaultStackScale; }
    virtual std::int32_t default_stack_alignment() const { return 1; }
    /// Whether typed fractions may be stacked, and whether this one is: the host may ask its user. With absorb a
    /// space between a whole number and the fraction goes; with diagonal the bar is diagonal.
    /// The host's word service: -1 stops the word pass, 1 says the word was rewritten in place, anything else
    /// leaves it. The base has no service.
    virtual std::int32_t checkWord(std::u16string& word)
    {
        static_cast<void>(word);
        return 0;
    }
    /// A typed space that no automatic conversion took: the host may check the word it ends. The base does not.
    virtual bool auto_spell() { return false; }
    /// The host's field for a code typed between "%<" and ">%" (markers included): 0 when it has none.
    virtual std::int32_t field_index_from_text(std::u16string_view code)
    {
        static_cast<void>(code);
        return 0;
    }
    /// The host puts the field it numbered in place of the selection (insertFieldRun helps); false when it did
    /// not. The base makes no fields.
    virtual bool insert_field(std::int32_t index, bool asCommand)
    {
        static_cast<void>(index);
        static_cast<void>(asCommand);
        return false;
    }
    /// Replaces the selection with a run of the field, which shows its code with its markers as every field run
    /// of the engine does; the caret goes after it.
    void insertFieldRun(const TextEditorField& field);
    /// Whether the dimension shows its alternate value: an alternate run that a "[]" before it replaces becomes that
    /// text again, else it goes. The base answers what the request says of alternate units.
    virtual bool dimalt_active() const { return editor().dimalt_enabled(); }
    /// Told after every clean-up of dimension text with a measurement whether an alternate run stands in it.
    virtual void set_dimalt_active(bool active) { static_cast<void>(active); }
    /// The host's custom strings: whether it has any, the string of an index, and its entries.
    virtual bool custom_support() const { return false; }
    virtual std::u16string custom_string(std::int32_t n) const
    {
        static_cast<void>(n);
        return {};
    }
    virtual std::int32_t custom_count() const { return 0; }
    virtual TextEditorCustom custom_entry(std::int32_t i) const
    {
        static_cast<void>(i);
        return {};
    }
    virtual bool can_auto_stack() const { return true; }
    virtual bool should_auto_stack(bool& absorbSpace, bool& diagonal)
    {
        absorbSpace = true;
        diagonal = false;
        return true;
    }

    /// All that the text is: its characters with their attributes and paragraphs, and the selection. The
    /// editor's tables only grow, so a state taken earlier restores whole, numbering included.
    struct TextState
    {
        std::u16string chars;
        std::vector<TextEditorCharAttributes> attributes;
        std::vector<std::int32_t> paras;
        std::vector<TextEditorListRestart> restarts;
        std::int32_t lastPara = 0;
        TextEditorSelection selection;
        std::int32_t attachment = 1;
        KoGePoint3d location; ///< the start point, which moves with the attachment
        bool numberingOn = true;
        ColumnSettings columns;
        double definedWidth = 0.0;
        double definedHeight = 0.0;
        BackgroundMask mask;
        bool hasMask = false;
        KoDbObjectId textStyle;
        TextEditorCharAttributes initial;
    };
    TextState state() const;
    void restore(const TextState& state);

    /// Records a step before a change; with merge, a step of the same kind as the last joins it.
    void prepare_undo(UndoKind kind, bool merge);
    /// Records a snapshot that the caller has filled, as a step of its kind: the redo stack is emptied, and a
    /// merging step of the same kind joins it.
    void add_undo(std::unique_ptr<TextEditorUndoRedoInfo> info);
    /// Puts a snapshot of the state now, of a kind, on the redo stack.
    void prepare_redo(UndoKind kind);
    /// Forgets the kind of the last step, so that the next change starts a new one.
    void clear_undo_type();
    /// Empties the history: new contents have nothing to go back to.
    void clear_undoredo();

private:
    /// From the text's end back to its start, the conversion is tried at every place; one that converts gives where
    /// its code started, and the walk goes on from there. The selection keeps to its characters.
    void convertFromEnd(const std::function<bool(TextEditorLocation&)>& convert);
    /// Whether the position is where the laid-out line starts its text after a line that holds only a label.
    bool textStartAfterLabel(std::int32_t line, std::int32_t position) const;
    void flatten();
    void rebuild();
    /// Every character takes a vertical alignment.
    void realign(std::uint16_t alignment);
    void relayout();
    void replace(std::int32_t from, std::int32_t to, std::u16string_view chars,
                 const std::vector<TextEditorCharAttributes>& attributes);
    std::int32_t stepCluster(std::int32_t position, std::int32_t direction) const;
    /// The script service's traits of the text, with no caret stop inside a pair that a big font draws as one.
    std::vector<std::uint8_t> caretTraits() const;
    std::int32_t stepWord(std::int32_t position, std::int32_t direction) const;
    /// The field or stack that the character at a position belongs to; empty when it is neither.
    TextEditorSelection specialRunAt(std::int32_t position) const;
    void takeCursorAttributes();
    /// The character at a position, 0 outside the text.
    char16_t charOrZero(std::int32_t position) const;
    /// The paragraph values index of the paragraph that a position lies in; the end of the text is its last.
    std::int32_t paraIndexAt(std::int32_t position) const;
    /// Before the range is deleted: when it holds a break, the part of the paragraph before it takes the values of
    /// the paragraph that the range ends in, as the joined paragraph will.
    void takeEndingParagraph(std::int32_t from, std::int32_t to);
    struct PercentEscape;
    /// Where the "%%" of an escape that ends at a position starts, -1 when none may end there; whole for the
    /// conversion of the whole text, in which no break ends a code.
    std::int32_t percentEscapeStart(std::int32_t end, bool whole) const;
    /// Reads the escape from its "%%" to a position; false when it stands for nothing the font can show.
    bool readPercentEscape(std::int32_t from, std::int32_t end, bool whole, PercentEscape& escape) const;
    /// The underline or overline flag switched from a position to the end of its line, and for what is typed next.
    void switchLineFlag(std::int32_t from, std::uint8_t flag);
    /// The typed character is shown: the host's display goes on.
    void endTypingDisplay();
    /// What a mouse move with the button down did.
    enum DragResult : std::int32_t { kNotDragging = 0, kSelectionKept = 1, kSelectionChanged = 2 };
    std::int32_t extendDrag(KoGePoint3d& point, bool force);
    TextEditorSelection dragRangeAt(std::int32_t position, bool byWords);
    /// The character under a point: of the first line hit, -1 when none is.
    std::int32_t characterUnder(const KoGePoint3d& point);
    /// The character that a pick of a laid line lies on; -1 before the line's first character or past its last.
    std::int32_t pickedCharacter(std::int32_t line, const TextEditorLinePick& pick) const;
    /// How a point is tried against the lines for the character under it, in turn.
    std::vector<std::int32_t> characterPickModes() const;
    /// The field or custom run that the character at a position belongs to; empty when it is neither.
    TextEditorSelection fieldOrCustomRunAt(std::int32_t position) const;
    /// A position inside a field or custom run moves to the nearer end of the run.
    std::int32_t adjust_location(std::int32_t position) const;
    /// The selection as the lines of a text of its own, with what its characters refer to, as a copy writes it.
    void selectionLines(TextEditor& part) const;
    /// Gives the selection the attributes that the mask selects, recording nothing.
    void applyToSelection(const TextEditorCharAttributes& attributes);
    void snapSelection();
    void toggle(std::uint32_t mask, std::uint8_t flag);
    void removeCharFormatting();
    void removeParaFormatting();
    void changeColumns(const ColumnSettings& columns);
    /// The host's custom entries, none unless it supports custom runs.
    std::vector<TextEditorCustom> customEntries() const;
    /// Each paragraph of the selection takes a changed copy of its values. With carryList, the later paragraphs
    /// of a list that shared a changed item's values take the changed ones too.
    template <typename Change>
    void changeParagraphs(Change change, bool interactive = true, bool carryList = false);
    void auto_number();
    /// Where each paragraph that became a list item starts, and how far its text stood in before its leading white
    /// space went.
    using ListLeadings = std::vector<std::pair<std::int32_t, double>>;
    /// Level by level, the numbering each changed list had and the one it has now.
    using NumberingRemaps =
        std::array<std::vector<std::pair<std::uint16_t, std::uint16_t>>, TextEditorParaNumbering::kMaxLevels>;
    /// The selected paragraphs that are no list items yet lose their leading white space, as a step of the history.
    ListLeadings removeListLeadings();
    /// One paragraph's values take the numbering type: a new item, or an item of a list whose type changes (noted
    /// in the remaps).
    void numberParagraph(TextEditorParaAttributes& p, std::int32_t from, std::int32_t type, bool several,
                         const ListLeadings& leadings, NumberingRemaps& changed);
    /// A new list item's label and text indents and the tab stop its text hangs at.
    void indentNewListItem(TextEditorParaAttributes& p, std::int32_t from, const ListLeadings& leadings);
    /// The rest of each list whose type changed follows it, and the text is laid out again.
    void carryListChanges(const TextEditorSelection& paragraphs, const NumberingRemaps& changed);
    /// Where a typed label from a paragraph's position ends: at the first tab, or where there is none and a space
    /// may end a label, at the first space; to when nothing ends it.
    std::int32_t labelDelimiter(std::int32_t base, std::int32_t from, std::int32_t to) const;
    /// Whether a field, stack, custom or placeholder run stands in a typed label, which makes it no label.
    bool labelHoldsSpecialRun(std::int32_t base, std::int32_t from, std::int32_t delimiter) const;
    /// A numbered paragraph's own levels, as the first levels of a label read at its start; gives their count.
    std::int32_t paragraphLevels(const TextEditorLine& first, TextEditorListRestart& values,
                                 TextEditorLevelNumberings& numberings) const;
    /// One level of a typed label: a bullet, or a number or letters and their separator. Gives where the next level
    /// starts, or -1 when the characters there make no label.
    std::int32_t readLabelLevel(std::int32_t base, std::int32_t i, std::int32_t delimiter, TextEditorNumbering& n,
                                std::int32_t& value) const;
    /// What the first item of a range of typed labels follows on from: the values of the paragraph before it.
    TextEditorListRestart listValuesBefore(std::int32_t start, const TextEditorParaNumbering& typed,
                                           std::size_t deepest) const;
    /// Where a typed item's levels start again, compared with the item it follows; bullets take their values
    /// from it.
    static TextEditorListRestart typedItemRestarts(const TextEditorLevelNumberings& numberings,
                                                   const TextEditorListRestart& compare, std::size_t deepest,
                                                   TextEditorListRestart& values);
    /// A paragraph takes the numbering of its typed label; true when its values changed.
    bool takeTypedNumbering(std::int32_t start, std::int32_t old, const TextEditorParaNumbering& typed);
    /// Backspace at the start of a paragraph first takes its numbering, then its values; false when it has none,
    /// and the paragraph joins the one before.
    bool backspace_paragraph_attributes();
    /// The numbering of the level below a paragraph's deepest: that of a list of the text that goes deeper from the
    /// same levels, else the deepest level's own.
    std::uint16_t deeperNumbering(const TextEditorParaNumbering& numbering) const;
    /// The numbering of the levels of a label read at a paragraph's start, each level's look made relative to the
    /// first character that stays (underline and overline aside, a middle dot in that character's font).
    TextEditorParaNumbering labelNumbering(std::int32_t levels, TextEditorLevelNumberings& numberings,
                                           const TextEditorCharAttributes& remaining);
    /// A paragraph's list restarts again, level by level; the text is laid out again when they changed.
    void setRestarts(std::int32_t start, const TextEditorListRestart& restart);
    /// A change of the numbering control of the paragraph that a line starts.
    template <typename Change>
    void changeNumberingControl(std::int32_t line, Change change);
    /// The characters and look of the run of a kind, made in the look given.
    void dimensionRun(std::int32_t kind, const TextEditorCharAttributes& look, std::u16string& chars,
                      std::vector<TextEditorCharAttributes>& attributes);
    /// The placeholder text from a position becomes the run of its kind.
    void makeDimensionRun(std::int32_t from, std::int32_t kind);
    /// A run of a kind (the first, when none is given) becomes its placeholder text again, or nothing.
    void dropDimensionRun(std::int32_t kind, bool asText, TextEditorSelection run = {});
    /// The marks of the dimension runs as the layout's reading gives them: each run's characters carry its kind as
    /// their custom index.
    void markDimensionRuns();
    void cleanupDimensions();
    void cleanupDimensionBreaks();
    /// Where the paragraph of a position starts, and the position of the break that ends it (the text's end when
    /// none does); a line feed ends no paragraph.
    std::int32_t find_beginning_of_paragraph(std::int32_t position) const;
    std::int32_t find_end_of_paragraph(std::int32_t position) const;
    /// The paragraph at the position takes the attributes of the nearest numbered paragraph before it.
    void joinEarlierList(std::int32_t at);
    /// Backspace or Delete, by characters or with control by words.
    void deleteKey(bool backspace, bool control);
    FontSearchPlace fontSearchPlace(std::int32_t position) const;
    double caretX(const LaidLine& line, std::int32_t position);
    /// Where the characters from one position of a laid line's source to another stand along the line, unscaled:
    /// one span for each stretch of one writing direction, in display order.
    std::vector<std::pair<double, double>> highlightSpans(const LaidLine& line, std::int32_t from, std::int32_t to);
    struct LineRoom;
    LineRoom lineRoom(const LaidLine& line, std::int32_t mode) const;
    struct LinePoint;
    /// The next position after one at which the caret may stop, at most the line's end.
    std::int32_t nextCaretStop(const LinePoint& at, std::int32_t position) const;
    /// A point outside a line's room that still picks it, beside the room by at most the pick size; holdsShifted
    /// tells whether the room moved by a distance across the line holds the point.
    bool pickBesideLine(const LaidLine& line, const LinePoint& at, const KoGePoint3d& point, std::int32_t mode,
                        const std::function<bool(double)>& holdsShifted);
    TextEditorLinePick pickInVerticalLine(const LaidLine& line, const LinePoint& at, const KoGePoint3d& point,
                                          std::int32_t mode);
    TextEditorLinePick pickInHorizontalLine(const LaidLine& line, const LinePoint& at, const KoGePoint3d& point,
                                            std::int32_t mode);
    /// Where the caret stands before the character at a position.
    KoGePoint3d cursor_position(std::int32_t position);
    void cursorPointsAt(std::int32_t position, TextEditorPointPair& caret);
    double caretDown(const LaidLine& line, std::int32_t position);
    std::int32_t laidLineOf(std::int32_t position) const;
    /// The laid line the caret stands on: the end of a wrapped line is also the next line's start, and the keys
    /// tell which of the two the caret was taken to.
    std::int32_t caretLineOf(std::int32_t position) const;
    /// The first line hit with each mode in turn, as a position (-1 for none); line gives the line hit.
    std::int32_t pickPosition(const KoGePoint3d& point, std::initializer_list<std::int32_t> modes,
                              std::int32_t* line = nullptr, TextEditorLinePick* found = nullptr);
    /// The end of a line's characters: before the break of a hard-ended line.
    std::int32_t laidLineEnd(const LaidLine& line) const;
    bool multipleColumns() const;
    /// Where a caret moved onto a line lands: a position past the line's characters stands before its break.
    std::int32_t endRule(const LaidLine& line, std::int32_t position, bool extend) const;
    /// A point beside one laid line moved to the same place in the column of another.
    KoGePoint3d columnShifted(const KoGePoint3d& point, std::int32_t from, std::int32_t to) const;
    /// Where control with Up or Down takes the caret from a position on a laid line.
    std::int32_t paragraphStep(std::int32_t position, std::int32_t line, bool down, bool extend) const;
    std::int32_t lineStart(std::int32_t source) const;
    struct CaretMove;
    /// Whether a position is the end of a laid line that a wrap ended, with a line after it.
    bool wrappedLineEnd(std::int32_t line, std::int32_t position) const;
    void stepLeft(CaretMove& move, std::int32_t line, bool extend);
    void stepRight(CaretMove& move, std::int32_t line, bool extend);
    void stepPage(CaretMove& move, std::int32_t line, bool up, bool extend, bool control);
    void stepToLineEnd(CaretMove& move, std::int32_t line, bool end, bool extend, bool control);
    /// Up or Down without control: onto the neighbouring laid line, or past the text's first or last line.
    void stepLine(CaretMove& move, std::int32_t line, bool up, bool extend);

    std::unique_ptr<InPlaceEditorImp> mImp;
};

} // namespace kodb::text
