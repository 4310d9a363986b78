/*
 * Holds a text as lines of characters with runs of attributes, and turns colours, fonts, stacks,
 * fields, paragraph settings, numberings and styles into indexes that those attributes and lines
 * carry. Each editor owns its tables, but the font table is one for the process and is reached
 * under its mutex. Appending to a line extends its runs, limiting the text cuts characters and
 * runs together, and attribute lookups walk the runs by position. Numbering is a separate pass
 * over the finished lines that counts the items of each level and rebuilds their labels, so it has
 * to run again once lines or paragraph settings change.
 */
#include <kodb/text/editor/text_editor.h>

#include <kodb/foundation/basics/format_versions.h>

#include "foundation/strings/ascii_case.h"
#include "text/editor/layout/columns.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <numbers>
#include <unordered_map>

namespace kodb::text {

namespace {

/// A font file as codes name it: without folder and extension.
std::u16string_view bareName(std::u16string_view name)
{
    // The folder goes first, so that a dot in a folder name is not taken for the start of an
    // extension: "a.b/txt" gives "txt". The result is a view into the caller's characters and
    // lives no longer than they do.
    const std::size_t slash = name.find_last_of(u"/\\");
    if (slash != std::u16string_view::npos)
        name.remove_prefix(slash + 1);
    const std::size_t dot = name.rfind(u'.');
    // A name that starts with its one dot keeps it, so ".shx" does not become empty. Just the last
    // extension is cut: "a.b.shx" gives "a.b".
    if (dot != std::u16string_view::npos && dot > 0)
        name = name.substr(0, dot);
    return name;
}

/// Whether two font files are the same as codes name them, in either case. Fonts are compared for every run of
/// text that names one, so the names are not copied.
bool sameFontFile(std::u16string_view a, std::u16string_view b)
{
    return kodb::equalsAsciiNoCase(bareName(a), bareName(b));
}

/// The fonts of all editors. Entries are never removed, so an index stays valid while the library runs.
struct FontTable
{
    // Guards the two containers together: a font's position in the vector and the number stored
    // under its key have to be added in one step.
    std::mutex lock;
    std::vector<TextEditorFont> fonts;
    /// The first index of each font, by its lookup key: every character read asks for a font's index, and a
    /// drawing may name thousands of fonts.
    std::unordered_map<std::u16string, std::int32_t> indexOf;
};

// Thread rule for this file: shared by every thread under its lock, as an index names its font on any thread.
FontTable& fontTable()
{
    static FontTable table;
    return table;
}

/// A key that two fonts share exactly when they are equal: an outline face by all it is named with, a shape font
/// by its files' bare names in either case. Each name is led by its length, so no name can run into the next.
std::u16string lookupKey(const TextEditorFont& font)
{
    // The length takes two units, low half first. Without it the names "ab" and "c" would give the
    // same key as "a" and "bc".
    std::u16string key;
    const auto add = [&key](std::u16string_view text) {
        key += static_cast<char16_t>(text.size() & 0xFFFF);
        key += static_cast<char16_t>(text.size() >> 16);
        key += text;
    };
    if (font.trueType) {
        key += u'T';
        add(font.typeface);
        // Bold adds 1 and italic 2, so the four combinations give 0 to 3. What takes part here has
        // to match the equality operator of the font: a property compared there but missing here
        // would let two different fonts share an index.
        key += static_cast<char16_t>((font.bold ? 1 : 0) | (font.italic ? 2 : 0));
        for (const std::int32_t value : {font.charset, font.pitchAndFamily}) {
            key += static_cast<char16_t>(static_cast<std::uint32_t>(value) & 0xFFFF);
            key += static_cast<char16_t>(static_cast<std::uint32_t>(value) >> 16);
        }
    } else {
        key += u'S';
        // Lower case and bare names make "fonts/TXT.shx" and "txt" one key, as the equality
        // operator treats them as one font.
        add(kodb::asciiLowercase(bareName(font.fileName)));
        add(kodb::asciiLowercase(bareName(font.bigFontName)));
    }
    return key;
}

// Gives the index of a font, adding it when its key is new. The lock is held from the test for an
// empty table to the reading of the result, so two threads that ask for the same new font get the
// same index.
std::int32_t findOrAdd(const TextEditorFont& font)
{
    FontTable& table = fontTable();
    std::lock_guard guard(table.lock);
    // The default font takes index 0 before the requested one is looked at. If the first request
    // is for another font, that one gets 1; if it is for the default font itself, the lookup below
    // finds 0.
    if (table.fonts.empty()) {
        TextEditorFont standard;
        standard.typeface = TextEditor::m_kszDefaultFont;
        standard.trueType = true;
        table.fonts.push_back(standard);
        table.indexOf.emplace(lookupKey(standard), 0);
    }
    // The size before the insertion is the index the font will have. For a known key the emplace
    // changes nothing and yields the stored index, so one hash lookup serves both cases.
    const auto [at, added] = table.indexOf.emplace(lookupKey(font), static_cast<std::int32_t>(table.fonts.size()));
    if (added)
        table.fonts.push_back(font);
    return at->second;
}

} // namespace

// Compares just the properties that matter for the kind of font: file names are ignored for
// outline fonts, and typeface and style for shape fonts. Typefaces are compared exactly, in
// contrast to file names.
bool TextEditorFont::operator==(const TextEditorFont& o) const
{
    if (trueType != o.trueType)
        return false;
    if (!trueType)
        return sameFontFile(fileName, o.fileName) && sameFontFile(bigFontName, o.bigFontName);
    return typeface == o.typeface && bold == o.bold && italic == o.italic && charset == o.charset &&
           pitchAndFamily == o.pitchAndFamily;
}

const TextEditorCharAttributes& TextEditorLine::char_attributes(std::int32_t position) const
{
    std::int32_t runEnd = 0;
    return char_attributes(position, runEnd);
}

// Finds the run that covers a position by adding up the counts, and sets runEnd to the first
// position of the next run, or to the largest integer if the run reaches the end of the line. With
// counts 3 and 2, position 1 gives the first run and an end of 3; position 4 gives the second run
// and no end.
const TextEditorCharAttributes& TextEditorLine::char_attributes(std::int32_t position, std::int32_t& runEnd) const
{
    static const TextEditorCharAttributes none;
    constexpr std::int32_t kNoEnd = std::numeric_limits<std::int32_t>::max();
    runEnd = kNoEnd;
    if (commands.empty())
        return none;
    // Positions past the last character take its attributes.
    const std::int32_t last = length() - 1;
    position = std::max(0, std::min(position, last));
    std::int32_t reached = 0;
    for (const TextEditorCharCommand& command : commands) {
        reached += command.count;
        if (reached > position) {
            if (reached <= last)
                runEnd = reached;
            return command.attributes;
        }
    }
    // Reached when the counts do not pass the position, as on an emptied line whose one run has
    // count 0: that run still tells the look of the line.
    return commands.back().attributes;
}

// Adds characters and keeps the counts of the runs in step with them. Text in the same look
// lengthens the last run, so appending piece by piece does not split it.
void TextEditorLine::append(std::u16string_view text, const TextEditorCharAttributes& attributes)
{
    if (text.empty())
        return;
    chars.append(text);
    const auto count = static_cast<std::int32_t>(text.size());
    // The override mask is compared on its own, so that runs which look alike but differ in what
    // they override stay apart.
    if (!commands.empty() && commands.back().attributes.same_same(attributes) &&
        commands.back().attributes.overrideMask == attributes.overrideMask) {
        commands.back().count += count;
        return;
    }
    commands.push_back({count, attributes});
}

// Starts with one empty line and fills slot 0 of the colours, which set_text_color and
// color_from_index rely on being there.
TextEditor::TextEditor(const Support& support) : mSupport(support), mLines(1)
{
    // Colour 0 is the colour of the text as a whole.
    mColors.push_back({KoCmColor(), 256});
    // Font index 0 is the default outline font in every editor.
    static_cast<void>(findOrAdd(TextEditorFont{{}, {}, m_kszDefaultFont, true}));
}

TextEditor::~TextEditor() = default;

void TextEditor::set_text_color(const KoCmColor& color)
{
    mColors[0] = {color, static_cast<std::int32_t>(color.colorIndex())};
}

// Drops the content and what belongs to it, and returns to one empty line. Indexes of stacks and
// fields handed out before are void afterwards, while colours, paragraph settings, numberings and
// styles keep theirs.
void TextEditor::reset()
{
    mLines.assign(1, TextEditorLine{});
    mStacks.clear();
    mFields.clear();
    mCustomRuns.clear();
}

const TextEditorCustom* TextEditor::custom_from_index(std::int32_t n) const
{
    for (const TextEditorCustom& c : mCustoms)
        if (c.index == n)
            return &c;
    return nullptr;
}

// Text and attributes of a custom run share one record under its number, and either may be set
// first; the setter that comes second completes the record.
void TextEditor::set_custom_string(std::int32_t n, std::u16string text)
{
    for (CustomRun& run : mCustomRuns)
        if (run.index == n) {
            run.text = std::move(text);
            return;
        }
    mCustomRuns.push_back({n, std::move(text), false, {}});
}

const std::u16string& TextEditor::custom_string(std::int32_t n) const
{
    static const std::u16string none;
    for (const CustomRun& run : mCustomRuns)
        if (run.index == n)
            return run.text;
    return none;
}

void TextEditor::set_custom_attributes(std::int32_t n, const TextEditorCharAttributes& attributes)
{
    for (CustomRun& run : mCustomRuns)
        if (run.index == n) {
            run.hasAttributes = true;
            run.attributes = attributes;
            return;
        }
    mCustomRuns.push_back({n, {}, true, attributes});
}

// Gives null both for an unknown number and for a run that has had just its text set. The pointer
// leads into a vector, so setting a run with a new number may invalidate it.
const TextEditorCharAttributes* TextEditor::custom_attributes(std::int32_t n) const
{
    for (const CustomRun& run : mCustomRuns)
        if (run.index == n)
            return run.hasAttributes ? &run.attributes : nullptr;
    return nullptr;
}

std::int32_t TextEditor::text_length() const
{
    std::int32_t n = 0;
    for (const TextEditorLine& line : mLines)
        n += line.length();
    return n;
}

// Cuts the text from its end down to the limit and tells whether it cut. With lines of 10 and 4
// characters and a limit of 7, the excess is 7: the last line goes whole, which leaves 3, and the
// first is cut to 7 characters.
bool TextEditor::limit_text()
{
    if (mSupport.singleLine)
        return false;
    std::int32_t excess = text_length() - text_limit();
    if (excess <= 0)
        return false;
    while (excess > 0 && !mLines.empty()) {
        TextEditorLine& last = mLines.back();
        // The first line is never removed, even when the whole of it is excess; it is emptied
        // below instead, so that the text keeps at least one line.
        if (last.length() <= excess && mLines.size() > 1) {
            excess -= last.length();
            mLines.pop_back();
            continue;
        }
        std::int32_t keep = std::max(0, last.length() - excess);
        // A field goes whole: the part of it that the cut would leave would be written as the whole field.
        if (const std::uint16_t field = keep > 0 ? last.char_attributes(keep).fieldIndex : 0; field != 0)
            while (keep > 0 && last.char_attributes(keep - 1).fieldIndex == field)
                --keep;
        last.chars.resize(static_cast<std::size_t>(keep));
        std::int32_t left = keep;
        // Shares the remaining characters out over the runs in order. With counts 4 and 6 and 7 to
        // keep, the second becomes 3, and runs after it are erased.
        for (auto it = last.commands.begin(); it != last.commands.end();) {
            if (left <= 0 && keep > 0) {
                it = last.commands.erase(it);
                continue;
            }
            it->count = std::min(it->count, left);
            left -= it->count;
            ++it;
        }
        // An emptied line keeps its first run with count 0, so that a later lookup still finds the
        // look the text had.
        if (keep == 0 && last.commands.size() > 1)
            last.commands.resize(1);
        if (keep == 0 && !last.commands.empty())
            last.commands[0].count = 0;
        // The cut has removed the old end of the line, so its end status is set anew from the
        // character that is now last.
        last.endStatus = LineStatus::kSoftWrap;
        if (keep > 0 && marks::isBreak(last.chars.back()))
            last.endStatus = LineStatus::kParagraph;
        excess = 0;
    }
    return true;
}

// The column object may be there and still have the type for no columns, so both are tested.
bool TextEditor::zero_width() const
{
    return (!mColumns || mColumns->type() == TextEditorColumns::kNone) &&
           mDefinedWidth <= text_height() / kMaxWidthScale;
}

// Having no columns is stored as having no object, and the getters below then fall back to the
// defined width and height.
void TextEditor::set_columns(const TextEditorColumns& columns)
{
    if (columns.type() == TextEditorColumns::kNone) {
        mColumns.reset();
        return;
    }
    if (!mColumns)
        mColumns = std::make_unique<TextEditorColumns>();
    *mColumns = columns;
}

// A disabled wipeout creates no object, but it does overwrite one that exists.
void TextEditor::set_wipeout(const TextEditorWipeout& wipeout)
{
    if (wipeout.enabled && !mWipeout)
        mWipeout = std::make_unique<TextEditorWipeout>();
    if (mWipeout)
        *mWipeout = wipeout;
}

// Returns the slot of an equal colour or adds one. The search includes slot 0, so a colour equal
// to that of the whole text gives 0. An index of -1 stands for one not known.
std::int32_t TextEditor::color_index_from_color(const KoCmColor& color, std::int32_t index)
{
    for (std::size_t i = 0; i < mColors.size(); ++i)
        if (mColors[i].color == color) {
            // An entry that knew no index learns it; one that knew one keeps it.
            if (index != -1 && mColors[i].tarnIndex == -1)
                mColors[i].tarnIndex = index;
            return static_cast<std::int32_t>(i);
        }
    mColors.push_back({color, index});
    return static_cast<std::int32_t>(mColors.size() - 1);
}

// Packs red into the lowest byte, then green, then blue: 255, 128, 0 gives 255 + 128 * 256 =
// 33023. A colour that is not given by its components yields 0.
std::uint32_t TextEditor::color_to_rgb(const TextEditorColor& color)
{
    if (!color.color.isByColor())
        return 0;
    return color.color.red() + color.color.green() * 256u + color.color.blue() * 65536u;
}

void TextEditor::get_color_values(const TextEditorColor& color, std::uint32_t& rgb, std::int32_t& index,
                                  std::uint32_t& secondRgb)
{
    index = color.tarnIndex;
    rgb = secondRgb = color_to_rgb(color);
}

bool TextEditor::columns_valid() const
{
    return mColumns && mColumns->type() != TextEditorColumns::kNone;
}

std::int32_t TextEditor::column_type() const
{
    return mColumns ? mColumns->type() : TextEditorColumns::kNone;
}

std::int32_t TextEditor::column_count() const
{
    return mColumns ? mColumns->count() : 0;
}

bool TextEditor::column_auto_height() const
{
    return mColumns ? mColumns->auto_height() : true;
}

bool TextEditor::column_flow_reversed() const
{
    return mColumns && mColumns->flow_reversed();
}

double TextEditor::column_width() const
{
    return mColumns ? mColumns->width() : mDefinedWidth;
}

double TextEditor::column_gutter() const
{
    return mColumns ? mColumns->gutter() : 0.0;
}

// Three cases: without columns the defined height, with manual heights that of the column asked
// for, and otherwise 0.
double TextEditor::column_height(std::int32_t index) const
{
    if (!mColumns)
        return mDefinedHeight;
    return mColumns->manual_heights() ? mColumns->height(index) : 0.0;
}

// This setter and those after it change an existing column object and do nothing without one, so
// set_columns has to come first with a type other than none.
void TextEditor::set_column_type(std::int32_t type)
{
    if (mColumns)
        mColumns->set_type(type);
}

void TextEditor::set_column_count(std::int32_t count)
{
    if (mColumns)
        mColumns->set_count(count);
}

void TextEditor::set_column_width(double width)
{
    if (mColumns)
        mColumns->set_width(width);
}

void TextEditor::set_column_gutter(double gutter)
{
    if (mColumns)
        mColumns->set_gutter(gutter);
}

void TextEditor::set_column_flow_reversed(bool on)
{
    if (mColumns)
        mColumns->set_flow_reversed(on);
}

void TextEditor::set_column_height(std::int32_t index, double height)
{
    if (mColumns)
        mColumns->set_height(index, height);
}

// An index out of range falls back to the colour of the whole text in slot 0. The reference is
// good until a colour is added, as the vector may then move.
const TextEditorColor& TextEditor::color_from_index(std::int32_t index) const
{
    if (index < 0 || index >= static_cast<std::int32_t>(mColors.size()))
        index = 0;
    return mColors[static_cast<std::size_t>(index)];
}

std::int32_t TextEditor::stack_index_from_string(std::u16string_view text, double scale, bool diagonal)
{
    return stack_index_from_stack(TextEditorStack::init_from_string(text, scale, diagonal));
}

// Stacks are numbered from 1 and are not compared with those stored, so adding an equal one twice
// gives two indexes.
std::int32_t TextEditor::stack_index_from_stack(const TextEditorStack& stack)
{
    mStacks.push_back(stack);
    return static_cast<std::int32_t>(mStacks.size());
}

const TextEditorStack& TextEditor::stack_from_index(std::int32_t index) const
{
    static const TextEditorStack none;
    if (mStacks.empty())
        return none;
    // Clamps rather than refuses: with three stacks, index 0 gives the first and 7 the third.
    index = std::max(1, std::min(index, static_cast<std::int32_t>(mStacks.size())));
    return mStacks[static_cast<std::size_t>(index - 1)];
}

// Numbered from 1 as stacks are, which leaves 0 in a character's attributes to say that it is in
// no field; limit_text tests for that.
std::int32_t TextEditor::field_index_from_field(const TextEditorField& field)
{
    mFields.push_back(field);
    return static_cast<std::int32_t>(mFields.size());
}

const TextEditorField& TextEditor::field_from_index(std::int32_t index) const
{
    static const TextEditorField none;
    if (mFields.empty())
        return none;
    index = std::max(1, std::min(index, static_cast<std::int32_t>(mFields.size())));
    return mFields[static_cast<std::size_t>(index - 1)];
}

// Index 0 stands for the standard settings, which are never stored, so the first others get 1.
// Equal settings share an index.
std::int32_t TextEditor::para_attributes_index_from_para_attributes(const TextEditorParaAttributes& attributes)
{
    static const TextEditorParaAttributes standard;
    if (attributes == standard)
        return 0;
    for (std::size_t i = 0; i < mParas.size(); ++i)
        if (mParas[i] == attributes)
            return static_cast<std::int32_t>(i + 1);
    mParas.push_back(attributes);
    return static_cast<std::int32_t>(mParas.size());
}

const TextEditorParaAttributes& TextEditor::para_attributes_from_index(std::int32_t index) const
{
    static const TextEditorParaAttributes standard;
    if (index < 1 || index > static_cast<std::int32_t>(mParas.size()))
        return standard;
    return mParas[static_cast<std::size_t>(index - 1)];
}

// Numbered from 0, unlike paragraph settings, and equal numberings share an index. An index
// outside the table reads back as a default numbering.
std::int32_t TextEditor::numbering_index_from_numbering(const TextEditorNumbering& numbering)
{
    for (std::size_t i = 0; i < mNumberings.size(); ++i)
        if (mNumberings[i] == numbering)
            return static_cast<std::int32_t>(i);
    mNumberings.push_back(numbering);
    return static_cast<std::int32_t>(mNumberings.size() - 1);
}

const TextEditorNumbering& TextEditor::numbering_from_index(std::int32_t index) const
{
    static const TextEditorNumbering none;
    return index >= 0 && index < static_cast<std::int32_t>(mNumberings.size())
               ? mNumberings[static_cast<std::size_t>(index)]
               : none;
}

// A line without runs takes the look at the end of the nearest line before it that has some. If
// there is none, or the line number is out of range, the initial attributes apply.
const TextEditorCharAttributes& TextEditor::char_attributes(std::int32_t line, std::int32_t position) const
{
    for (; line >= 0 && line < static_cast<std::int32_t>(mLines.size()); --line) {
        const TextEditorLine& l = mLines[static_cast<std::size_t>(line)];
        if (!l.commands.empty())
            return l.char_attributes(position);
        // The largest position makes the earlier line answer with its last run.
        position = std::numeric_limits<std::int32_t>::max();
    }
    return mInitial;
}

// Gives each numbered paragraph its values and label, in one pass from the first line on. Items at
// levels 1, 2, 2, 1, 2 of one style get 1, then 1 and 1, 1 and 2, 2, and lastly 2 and 1.
void TextEditor::number_lines()
{
    // One counter for each level and style (type and separator); a shallower item starts its deeper levels again.
    std::vector<std::map<std::uint32_t, std::int32_t>> counters(TextEditorParaNumbering::kMaxLevels);
    for (TextEditorLine& line : mLines) {
        // A line without characters (the text's last, after a break) shows its label in the look the text has
        // there: that of the break before it.
        const TextEditorCharAttributes& first = char_attributes(static_cast<std::int32_t>(&line - mLines.data()), 0);
        line.label.clear();
        line.labelRuns.clear();
        line.labelLevels.clear();
        line.labelValue = 0;
        // Labels are cleared before this test, so a line that has lost its numbering also loses
        // its old label. Lines skipped here or for having no level leave the counters alone, so
        // numbering goes on after them.
        if (!line.start_of_paragraph() || !mSupport.paragraphs)
            continue;
        const TextEditorParaNumbering& pn = para_attributes_from_index(line.paraIndex).numbering;
        const std::int32_t levels = std::min<std::int32_t>(pn.level, TextEditorParaNumbering::kMaxLevels);
        if (levels < 1)
            continue;
        // Counts of deeper levels are zeroed for each of their styles, before the item itself is
        // counted.
        for (std::int32_t l = levels; l < TextEditorParaNumbering::kMaxLevels; ++l)
            for (auto& [key, count] : counters[static_cast<std::size_t>(l)])
                count = 0;
        auto keyOf = [&](std::int32_t l) {
            return (static_cast<std::uint32_t>(numbering_type(pn, l)) << 16) | numbering_separator(pn, l);
        };
        ++counters[static_cast<std::size_t>(levels - 1)][keyOf(levels - 1)];
        // A level that starts again takes its value from the line.
        for (std::int32_t l = 0; l < levels; ++l)
            if (line.restart[static_cast<std::size_t>(l)] > 0)
                counters[static_cast<std::size_t>(l)][keyOf(l)] = line.restart[static_cast<std::size_t>(l)];
        line.levelValues.fill(0);
        // A level that has had no item yet counts 0 but shows 1. The counter itself stays 0, so
        // its first real item still gets 1.
        for (std::int32_t l = 0; l < levels; ++l)
            line.levelValues[static_cast<std::size_t>(l)] =
                std::max(1, counters[static_cast<std::size_t>(l)][keyOf(l)]);
        line.labelValue = line.levelValues[static_cast<std::size_t>(levels - 1)];
        generate_numbering_string(line, pn, first);
    }
}

// Builds the label from the values in levelValues, which number_lines fills first. The pieces are
// kept twice: one for each level in labelLevels, and in labelRuns with neighbours of the same
// display joined.
void TextEditor::generate_numbering_string(TextEditorLine& line, const TextEditorParaNumbering& pn,
                                           const TextEditorCharAttributes& first) const
{
    // Each level of the label looks as the text, in what that level's numbering gives its own look.
    line.label.clear();
    line.labelRuns.clear();
    line.labelLevels.clear();
    const std::int32_t levels = std::clamp<std::int32_t>(pn.level, 0, TextEditorParaNumbering::kMaxLevels);
    TextEditorCharAttributes a;
    for (std::int32_t l = 0; l < levels; ++l) {
        // Starts again from the text's look for each level, so that what one level overrides does
        // not carry over to the next.
        a = first;
        a.override(*this, numbering_char_attributes(pn, l));
        a.clear_special(TextEditorCharAttributes::kSpecial);
        a.setFlag(TextEditorCharAttributes::kUnderlineFlag | TextEditorCharAttributes::kOverlineFlag, false);
        // A middle-dot bullet is drawn in the symbol face, whatever the text's font and at any level. The face is
        // found by its name alone, as reading the label's code finds it again: the contents written read back to
        // the same label.
        if (numbering_type(pn, l) == TextEditorNumbering::kBullet && numbering_bullet(pn, l) == u'\u00B7')
            a.fontIndex =
                static_cast<std::uint16_t>(font_index_from_truetype_name(m_kszSymbolFont, false, false, 0, 0));
        const std::u16string text = numbering_string(pn, l, line.levelValues[static_cast<std::size_t>(l)]);
        line.label += text;
        line.labelLevels.emplace_back(text, a);
        if (!line.labelRuns.empty() && line.labelRuns.back().second.same_display(a))
            line.labelRuns.back().first += text;
        else
            line.labelRuns.emplace_back(text, a);
    }
    // The label as a whole takes the look of its deepest level, or default attributes if it has no
    // levels.
    line.labelAttributes = a;
}

// Like the accessors after it, clamps the level to the index array, and an index without a
// numbering gives the values of a default one.
std::int32_t TextEditor::numbering_type(const TextEditorParaNumbering& pn, std::int32_t level) const
{
    return numbering_from_index(pn.index[std::clamp<std::int32_t>(level, 0, TextEditorParaNumbering::kMaxLevels - 1)])
        .type;
}

char16_t TextEditor::numbering_bullet(const TextEditorParaNumbering& pn, std::int32_t level) const
{
    return numbering_from_index(pn.index[std::clamp<std::int32_t>(level, 0, TextEditorParaNumbering::kMaxLevels - 1)])
        .bullet;
}

char16_t TextEditor::numbering_separator(const TextEditorParaNumbering& pn, std::int32_t level) const
{
    return numbering_from_index(pn.index[std::clamp<std::int32_t>(level, 0, TextEditorParaNumbering::kMaxLevels - 1)])
        .separator;
}

const TextEditorCharAttributes& TextEditor::numbering_char_attributes(const TextEditorParaNumbering& pn,
                                                                      std::int32_t level) const
{
    return numbering_from_index(pn.index[std::clamp<std::int32_t>(level, 0, TextEditorParaNumbering::kMaxLevels - 1)])
        .attributes;
}

std::u16string TextEditor::numbering_string(const TextEditorParaNumbering& pn, std::int32_t level,
                                            std::int32_t value) const
{
    const std::int32_t l = std::clamp<std::int32_t>(level, 0, TextEditorParaNumbering::kMaxLevels - 1);
    return numbering_from_index(pn.index[l]).label(value, l, pn.level);
}

// Names are compared exactly, and the first match wins. A name not found gives 0, which is also
// the index of the first style, so a caller cannot tell the two apart.
std::int32_t TextEditor::style_index_from_name(std::u16string_view name) const
{
    for (std::size_t i = 0; i < mStyles.size(); ++i)
        if (mStyles[i].name == name)
            return static_cast<std::int32_t>(i);
    return 0;
}

std::int32_t TextEditor::style_index_from_style_id(const KoDbObjectId& id) const
{
    if (mStyles.empty() || id.isNull())
        return 0;
    for (std::size_t i = 0; i < mStyles.size(); ++i)
        if (mStyles[i].objectId == id)
            return static_cast<std::int32_t>(i);
    return 0;
}

// Does not look for an equal style; a second one of the same name gets its own index, but lookup
// by name keeps finding the first.
std::int32_t TextEditor::addStyle(const TextEditorStyle& style)
{
    mStyles.push_back(style);
    return static_cast<std::int32_t>(mStyles.size() - 1);
}

const TextEditorStyle& TextEditor::style_from_index(std::int32_t index) const
{
    static const TextEditorStyle none;
    if (mStyles.empty())
        return none;
    if (index < 0 || index >= static_cast<std::int32_t>(mStyles.size()))
        index = 0;
    return mStyles[static_cast<std::size_t>(index)];
}

std::int32_t TextEditor::fontIndexFromFont(const TextEditorFont& font)
{
    return findOrAdd(font);
}

std::int32_t TextEditor::font_index_from_truetype_name(std::u16string_view typeface, bool bold, bool italic,
                                                       std::int32_t charset, std::int32_t pitchAndFamily)
{
    TextEditorFont font;
    font.typeface = typeface;
    font.trueType = true;
    font.bold = bold;
    font.italic = italic;
    font.charset = charset;
    font.pitchAndFamily = pitchAndFamily;
    return findOrAdd(font);
}

std::int32_t TextEditor::fontIndexFromShx(std::u16string_view fileName, std::u16string_view bigFontName)
{
    TextEditorFont font;
    font.fileName = fileName;
    font.bigFontName = bigFontName;
    return findOrAdd(font);
}

// Returns a copy, because a reference into the table could dangle as soon as another thread adds a
// font and the vector grows. An index out of range gives the default font in slot 0.
TextEditorFont TextEditor::font_from_index(std::int32_t index)
{
    FontTable& table = fontTable();
    std::lock_guard guard(table.lock);
    if (table.fonts.empty())
        return {};
    if (index < 0 || index >= static_cast<std::int32_t>(table.fonts.size()))
        index = 0;
    return table.fonts[static_cast<std::size_t>(index)];
}

std::int32_t TextEditor::font_count()
{
    FontTable& table = fontTable();
    std::lock_guard guard(table.lock);
    return static_cast<std::int32_t>(table.fonts.size());
}

// Reads one of three attributes by number, the last being a group of flag bits shifted down by
// four; other kinds give 0.
std::int32_t TextEditor::atts_type(const TextEditorCharAttributes& attributes, std::int32_t kind)
{
    switch (kind) {
    case 0: return attributes.fieldIndex;
    case 1: return attributes.customIndex;
    case 2: return (attributes.flags & TextEditorCharAttributes::kPlaceholderKind) >> 4;
    default: return 0;
    }
}

// One and a half pi becomes minus half pi. An infinite angle or one that is not a number has no
// usable remainder and becomes 0.
double TextEditor::normalize_oblique_angle(double a)
{
    // The remainder by a whole turn lies in -pi..pi whatever the size of the angle.
    return std::isfinite(a) ? std::remainder(a, 2.0 * std::numbers::pi) : 0.0;
}

// The tests run from the oldest version up and each relies on those before it having failed. R13
// itself already gives 1, while 2004 and 2007 still belong to the lower of the two results they
// separate.
std::int32_t TextEditor::MtextVerFromZsfVer(std::int32_t version)
{
    if (version < KoDb::kZsfR13)
        return 0;
    if (version <= KoDb::kZsf2004)
        return 1;
    if (version <= KoDb::kZsf2007)
        return 2;
    return 3;
}

} // namespace kodb::text
