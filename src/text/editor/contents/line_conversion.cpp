#include "text/editor/line_conversion.h"

#include "text/editor/layout/columns.h"
#include "text/editor/layout/editor_layout.h"
#include "text/editor/layout/text_measure.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace kodb::text {

namespace {

using Attr = TextEditorCharAttributes;
using Para = TextEditorParaAttributes;

constexpr double kMinSpaceWidth = TextEditor::kMinWidthScale;
constexpr double kMaxSpaceWidth = TextEditor::kMaxWidthScale;

// Where a character goes that is to stand at the end of a converted line: before its break mark.
std::int32_t end_of_text(const TextEditorLine& line)
{
    return line.endStatus != LineStatus::kSoftWrap && line.length() > 0 ? line.length() - 1 : line.length();
}

// The line with its characters from `at` on replaced: `count` of them dropped and `text` put in their place.
void splice(TextEditorLine& line, std::int32_t at, std::int32_t count, std::u16string_view text, const Attr& a)
{
    TextEditorLine rebuilt;
    for (std::int32_t c = 0; c < line.length(); ++c) {
        if (c == at)
            rebuilt.append(text, a);
        if (c < at || c >= at + count)
            rebuilt.append(std::u16string_view(line.chars).substr(static_cast<std::size_t>(c), 1),
                           line.char_attributes(c));
    }
    if (at >= line.length())
        rebuilt.append(text, a);
    line.chars = std::move(rebuilt.chars);
    line.commands = std::move(rebuilt.commands);
}

class LineConverter
{
public:
    LineConverter(TextEditor& editor, EditorLayout& layout, TextMeasurer& measurer, std::int32_t mode,
                  bool keepParagraph)
        : mEd(editor), mLayout(layout), mMeasure(measurer), mMode(mode), mKeep(keepParagraph)
    {}

    std::vector<TextEditorLine> run()
    {
        std::vector<std::int32_t> own;
        if (mMode < 4)
            own = unjustify();
        const std::vector<LaidLine>& laid = mLayout.lines();
        mOwn.resize(laid.size());
        for (std::size_t i = 0; i < laid.size(); ++i) {
            const TextEditorLine& source = mEd.lines()[static_cast<std::size_t>(laid[i].source)];
            mOwn[i] = own.empty() ? source.paraIndex : own[static_cast<std::size_t>(laid[i].source)];
        }
        for (std::size_t i = 0; i < laid.size(); ++i)
            convert_white_space(static_cast<std::int32_t>(i));
        if (!mKeep && !mEd.vertical() && hasParagraphSpacing())
            imitateSpacing();
        if (!own.empty()) {
            for (std::size_t i = 0; i < own.size(); ++i)
                mEd.lines()[i].paraIndex = own[i];
        }
        return std::move(mTargets);
    }

private:
    // Old versions know neither distributed nor justified paragraphs: the lines are laid out as the first would
    // be centred and the second unaligned. Returns the paragraphs the lines had.
    std::vector<std::int32_t> unjustify()
    {
        std::vector<std::int32_t> own;
        bool changed = false;
        for (TextEditorLine& line : mEd.lines()) {
            own.push_back(line.paraIndex);
            Para p = mEd.para_attributes_from_index(line.paraIndex);
            if (p.alignment == Para::kDistribute)
                p.alignment = Para::kCenterAlign;
            if (p.alignment == Para::kJustify)
                p.alignment = Para::kDefaultAlign;
            const std::int32_t index = mEd.para_attributes_index_from_para_attributes(p);
            changed = changed || index != line.paraIndex;
            line.paraIndex = index;
        }
        if (changed) {
            mLayout.rewrap_lines();
            mLayout.readjust_lines();
        }
        return own;
    }

    const TextEditorLine& sourceOf(const LaidLine& line) const
    {
        return mEd.lines()[static_cast<std::size_t>(line.source)];
    }

    // The first character of the laid line continues a field that the line before ends with.
    bool breakingField(std::int32_t index) const
    {
        const std::vector<LaidLine>& laid = mLayout.lines();
        if (index < 1 || index >= static_cast<std::int32_t>(laid.size()))
            return false;
        const LaidLine& here = laid[static_cast<std::size_t>(index)];
        const LaidLine& before = laid[static_cast<std::size_t>(index - 1)];
        if (here.to <= here.from || before.to <= before.from)
            return false;
        const std::uint16_t field = sourceOf(here).char_attributes(here.from).fieldIndex;
        return field != 0 && sourceOf(before).char_attributes(before.to - 1).fieldIndex == field;
    }

    // The laid line starts with a tab that stays where the line starts: converted, it covers no room and goes, and
    // nothing would part the words on each side of the wrap.
    bool startsWithEmptyTab(std::int32_t index) const
    {
        const std::vector<LaidLine>& laid = mLayout.lines();
        if (index < 0 || index >= static_cast<std::int32_t>(laid.size()))
            return false;
        const LaidLine& next = laid[static_cast<std::size_t>(index)];
        if (next.to <= next.from || sourceOf(next).chars[static_cast<std::size_t>(next.from)] != u'\t')
            return false;
        for (const LaidSegment& s : next.segments)
            if (s.kind == LaidSegment::kTab && s.from == next.from)
                return s.x <= mEd.default_tab_size() / 100000.0;
        return false;
    }

    TextEditorLine* previousTarget() { return mTargets.size() > 1 ? &mTargets[mTargets.size() - 2] : nullptr; }

    void convert_white_space(std::int32_t index)
    {
        const LaidLine& line = mLayout.lines()[static_cast<std::size_t>(index)];
        const TextEditorLine& source = sourceOf(line);
        mTargets.emplace_back();
        mDefaultStops.clear();
        const bool continuesField = breakingField(index) && previousTarget();
        // A copy: the paragraphs that the line's tabs add to the editor's list may move the list in memory.
        const Para used = mEd.para_attributes_from_index(line.paraIndex);
        const Para original = mEd.para_attributes_from_index(mOwn[static_cast<std::size_t>(index)]);
        Para copy = used;
        copy.tabs.reset();
        copy.rightIndent = 0.0;
        copy.spaceBefore = 0.0;
        copy.spaceAfter = 0.0;
        copy.lineSpacingStyle = Para::kDefaultSpacing;
        copy.lineSpacingFactor = 1.0;
        copy.alignment = Para::kDefaultAlign;
        std::int32_t targetPara = mMode < 2 ? 0 : mEd.para_attributes_index_from_para_attributes(copy);
        if (continuesField)
            targetPara = previousTarget()->paraIndex;
        else if (mKeep)
            targetPara = line.paraIndex;
        target().paraIndex = targetPara;

        const Attr first = line.to > line.from ? source.char_attributes(line.from) : mEd.initial_char_attributes();
        if (!continuesField && !mKeep && mMode < 2 && line.startIndent != 0.0)
            static_cast<void>(convert_to_spaces(first, line.startIndent, false, mKeep));
        mtext_convert(line, source, used, copy);
        if (!continuesField && !mKeep && mMode < 4)
            alignOffset(line, original, copy, first);

        // The text's last line ends the text, not a paragraph: it is not wrapped.
        const bool lastLine = index + 1 == static_cast<std::int32_t>(mLayout.lines().size());
        TextEditorLine& t = target();
        t.startStatus = previousTarget() ? previousTarget()->endStatus : line.startStatus;
        t.endStatus = line.endStatus;
        if (line.endStatus != LineStatus::kSoftWrap && line.to > line.from) {
            Attr a = source.char_attributes(line.to - 1);
            a.overrideMask = Attr::kAll;
            t.append(std::u16string_view(source.chars).substr(static_cast<std::size_t>(line.to - 1), 1), a);
        } else if (line.endStatus == LineStatus::kSoftWrap && mMode < 4 && !lastLine && !breakingField(index + 1) &&
                   (line.brokenInWord || original.rightIndent != 0.0 || original.alignment == Para::kJustify ||
                    original.alignment == Para::kDistribute || startsWithEmptyTab(index + 1))) {
            t.terminate_paragraph(first);
        }
    }

    TextEditorLine& target() { return mTargets.back(); }

    bool hasParagraphSpacing() const
    {
        for (const LaidLine& line : mLayout.lines()) {
            const Para& p = mEd.para_attributes_from_index(line.paraIndex);
            if (p.lineSpacingStyle != Para::kDefaultSpacing || p.spaceBefore != 0.0 || p.spaceAfter != 0.0)
                return true;
        }
        return false;
    }

    // Older versions space lines by the editor's values only. Each converted line whose source line stands lower
    // (a space before or after, a larger line spacing) gets a space at its end as much taller than the line's
    // ascent as it must move down. A converted line that would stand below its source cannot be raised: then
    // nothing is imitated and the added spaces go again. Both lines are compared at their base lines: y and t are
    // their tops, and a base line stands the baseline adjustment (the ascent, or an exact spacing) below its top.
    void imitateSpacing()
    {
        struct Added
        {
            std::size_t line;
            std::int32_t at;
        };
        std::vector<Added> added;
        const std::vector<LaidLine>& laid = mLayout.lines();
        const bool atLeast = mEd.line_spacing_style() == 1;
        double y = 0.0;
        double t = 0.0;
        for (std::size_t i = 0; i < laid.size() && i < mTargets.size(); ++i) {
            const LaidLine& source = laid[i];
            TextEditorLine& converted = mTargets[i];
            double before = 0.0;
            double after = 0.0;
            const double pitch = mLayout.spacing(source, before, after);
            y -= before;
            const double b = y + mLayout.baseline_adjustment(source);
            const double q = t - (atLeast ? source.ascent : mEd.text_height());
            if (std::abs(b - q) >= 1e-6) {
                if (q < b) {
                    for (auto it = added.rbegin(); it != added.rend(); ++it)
                        splice(mTargets[it->line], it->at, 1, {}, Attr());
                    return;
                }
                const std::int32_t at = end_of_text(converted);
                Attr a = at > 0                    ? converted.char_attributes(at - 1)
                         : at < converted.length() ? converted.char_attributes(at)
                                                   : mEd.initial_char_attributes();
                a.clear_special(Attr::kSpecial);
                a.height = source.ascent + (q - b);
                a.overrideMask |= Attr::kHeight;
                splice(converted, at, 0, u" ", a);
                added.push_back({i, at});
            }
            y -= pitch - before;
            t -= pitchOf(converted);
        }
    }

    // The full pitch of a converted line as an older version lays it out: alone, unwrapped, without columns.
    double pitchOf(const TextEditorLine& converted)
    {
        struct Restore
        {
            TextEditor& ed;
            std::vector<TextEditorLine> lines;
            std::unique_ptr<TextEditorColumns> columns;
            double width;
            ~Restore()
            {
                ed.lines() = std::move(lines);
                ed.set_defined_width(width);
                if (columns)
                    ed.set_columns(*columns);
            }
        } restore{mEd, std::move(mEd.lines()),
                  mEd.columns() ? std::make_unique<TextEditorColumns>(*mEd.columns()) : nullptr, mEd.defined_width()};
        mEd.lines().assign(1, converted);
        mEd.set_columns(TextEditorColumns());
        mEd.set_defined_width(0.0);
        EditorLayout alone(mEd, mMeasure);
        alone.rewrap_lines();
        return alone.lines().empty() ? 0.0 : alone.spacing(alone.lines().front(), EditorLayout::kFullPitch);
    }

    // The characters of the line in their order: text goes over as it is, tabs as tabs or as spaces.
    void mtext_convert(const LaidLine& line, const TextEditorLine& source, const Para& used, Para& copy)
    {
        std::vector<LaidSegment> segments = line.segments;
        std::sort(segments.begin(), segments.end(),
                  [](const LaidSegment& a, const LaidSegment& b) { return a.from < b.from; });
        const std::int32_t end = line.endStatus == LineStatus::kSoftWrap ? line.to : line.to - 1;
        double reached = 0.0;
        for (const LaidSegment& s : segments) {
            if (s.kind == LaidSegment::kLabel || s.kind == LaidSegment::kPlaceholder || s.from >= end)
                continue;
            if (s.kind == LaidSegment::kTab) {
                tab_convert(line, s, reached, used, copy);
            } else {
                for (std::int32_t c = s.from; c < s.to && c < end; ++c)
                    target().append(std::u16string_view(source.chars).substr(static_cast<std::size_t>(c), 1),
                                    source.char_attributes(c));
            }
            reached = s.x + s.width;
        }
        // Trailing spaces are not laid out as segments; they go over as they are.
        const std::int32_t last = segments.empty() ? line.from : std::max(line.from, segments.back().to);
        for (std::int32_t c = last; c < end; ++c)
            target().append(std::u16string_view(source.chars).substr(static_cast<std::size_t>(c), 1),
                            source.char_attributes(c));
    }

    void tab_convert(const LaidLine& line, const LaidSegment& tab, double reached, const Para& used, Para& copy)
    {
        const double stop = line.startIndent + tab.x;
        const double before = line.startIndent + reached;
        if (mMode >= 2) {
            // A part that starts where the text before it ends (one too wide for its stop, or a tab with no stop
            // in the line) can be held there by no stop: a tab would go on to the next one.
            if (stop - before <= mEd.default_tab_size() / 100000.0)
                return;
            if (used.tabs.count() > 0) {
                copy.tabs.add(TextEditorParaTab{.offset = stop}, false);
                target().paraIndex = mEd.para_attributes_index_from_para_attributes(copy);
            } else {
                mDefaultStops.push_back(stop);
            }
            target().append(u"\t", tab.attributes);
        } else {
            static_cast<void>(convert_to_spaces(tab.attributes, stop - before, false, mKeep));
        }
    }

    // How far the alignment moved the line from its indent, for the old versions that align nothing.
    void alignOffset(const LaidLine& line, const Para& original, Para& copy, const Attr& first)
    {
        // Horizontal text attached at the left (horizontal code 0) and vertical text attached at the top (vertical
        // code 3, the first row of attachments) are the texts whose aligned lines the old versions place otherwise.
        const std::int32_t a = mEd.attachment() >= 1 && mEd.attachment() <= 9 ? mEd.attachment() : 1;
        const bool fromEdge = mEd.vertical() ? (a - 1) / 3 == 0 : (a - 1) % 3 == 0;
        const double o = original.alignment != Para::kDefaultAlign && fromEdge ? line.edge - line.startIndent : 0.0;
        TextEditorLine* previous = previousTarget();
        if (mMode < 2 || mEd.vertical()) {
            if (o == 0.0 && (!previous || line.startStatus == previous->endStatus)) {
                target().paraIndex = 0;
                return;
            }
            if (previous)
                previous->terminate_paragraph(first);
            if (o != 0.0)
                static_cast<void>(convert_to_spaces(first, o, false, mKeep, true));
            target().paraIndex = 0;
            return;
        }
        const Para& used = mEd.para_attributes_from_index(line.paraIndex);
        const double lastStop = copy.tabs.count() > 0 ? copy.tabs.offset(copy.tabs.count() - 1) : -HUGE_VAL;
        for (std::int32_t i = 0; i < used.tabs.count(); ++i)
            if (used.tabs.offset(i) >= lastStop)
                copy.tabs.add(used.tabs.tab(i), false);
        const std::int32_t copyIndex = mEd.para_attributes_index_from_para_attributes(copy);
        if (o == 0.0 && (!previous || (line.startStatus == previous->endStatus && copyIndex == previous->paraIndex))) {
            target().paraIndex = copyIndex;
            return;
        }
        copy.firstIndent = line.startIndent + o;
        if (previous)
            previous->terminate_paragraph(first);
        if (o != 0.0) {
            // The default stops stand where they are from the container's edge; a line moved by its alignment
            // takes the ones it reached along as stops of its own.
            for (double stop : mDefaultStops)
                copy.tabs.add(TextEditorParaTab{.offset = stop}, false);
            TextEditorParaTabs shifted;
            for (std::int32_t i = 0; i < copy.tabs.count(); ++i) {
                TextEditorParaTab t = copy.tabs.tab(i);
                t.offset += o;
                shifted.add(t, false);
            }
            copy.tabs = shifted;
        }
        target().paraIndex = mEd.para_attributes_index_from_para_attributes(copy);
    }

    // Spaces that cover a distance, inserted at the target's end or, with atStart, at its start. Returns how
    // many were inserted.
    std::int32_t convert_to_spaces(const Attr& attributes, double width, bool widenPrevious, bool nearest,
                                   bool atStart = false)
    {
        if (!(width > 0.0))
            return 0;
        const RunBox box = mMeasure.measure(attributes, u" ", true);
        double s = mEd.vertical() ? box.max.y - box.min.y : box.width();
        if (!(s > 0.0))
            s = attributes.height > 0.0 ? attributes.height : width;
        TextEditorLine& t = target();
        if (t.length() == 0 && previousTarget())
            previousTarget()->terminate_paragraph(attributes);
        const bool widen = widenPrevious && !mEd.vertical() && !atStart && t.length() > 0;
        if (widen)
            width += s;
        auto n = static_cast<std::int32_t>(std::floor(width / s));
        const double r = width - n * s;
        Attr a = attributes;
        a.clear_special(Attr::kSpecial);
        if (r > 0.0 && !mEd.vertical()) {
            if (nearest) {
                if (r >= s / 2.0)
                    ++n;
            } else {
                // A room narrower than the narrowest space leaves the rest uncovered: a whole space there would
                // carry the text on by nearly a space and could push it past the line's end.
                for (std::int32_t k = 1; k <= n + 1; ++k) {
                    const double f = width / (k * s) * attributes.widthFactor;
                    if (f >= kMinSpaceWidth && f <= kMaxSpaceWidth) {
                        a.widthFactor = f;
                        a.overrideMask |= Attr::kWidth;
                        n = k;
                        break;
                    }
                }
            }
        }
        if (widen) {
            TextEditorLine widened;
            widened.paraIndex = t.paraIndex;
            for (std::int32_t c = 0; c < t.length(); ++c)
                widened.append(std::u16string_view(t.chars).substr(static_cast<std::size_t>(c), 1),
                               c + 1 == t.length() ? a : t.char_attributes(c));
            t.chars = std::move(widened.chars);
            t.commands = std::move(widened.commands);
            --n;
        }
        if (n <= 0)
            return 0;
        const std::u16string spaces(static_cast<std::size_t>(n), u' ');
        if (atStart) {
            TextEditorLine rebuilt;
            rebuilt.append(spaces, a);
            for (std::int32_t c = 0; c < t.length(); ++c)
                rebuilt.append(std::u16string_view(t.chars).substr(static_cast<std::size_t>(c), 1),
                               t.char_attributes(c));
            t.chars = std::move(rebuilt.chars);
            t.commands = std::move(rebuilt.commands);
        } else {
            t.append(spaces, a);
        }
        return n;
    }

    TextEditor& mEd;
    EditorLayout& mLayout;
    TextMeasurer& mMeasure;
    std::int32_t mMode;
    bool mKeep;
    std::vector<std::int32_t> mOwn;
    std::vector<TextEditorLine> mTargets;
    /// The default stops that the tabs of the line being converted reached.
    std::vector<double> mDefaultStops;
};

} // namespace

std::vector<TextEditorLine> convert_lines(TextEditor& editor, EditorLayout& layout, TextMeasurer& measurer,
                                          std::int32_t mode, bool keepParagraph)
{
    return LineConverter(editor, layout, measurer, mode, keepParagraph).run();
}

} // namespace kodb::text
