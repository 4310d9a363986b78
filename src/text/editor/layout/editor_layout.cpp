#include "text/editor/layout/editor_layout.h"

#include "text/editor/layout/columns.h"
#include "text/editor/layout/text_measure.h"
#include "text/editor/script_service.h"

#include <kodb/foundation/strings/code_page.h>
#include <kodb/runtime/host/host_services.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kodb::text {

namespace {

using Attr = TextEditorCharAttributes;
using Para = TextEditorParaAttributes;

bool isJustifiable(char16_t c)
{
    return c == u' ' || script::isIdeographic(c);
}

/// A character as the fonts draw and measure it: the editor's symbol marks become their characters.
char16_t fontCharacter(char16_t c)
{
    if (c == marks::kDegree)
        return u'\u00B0';
    if (c == marks::kPlusMinus)
        return u'\u00B1';
    if (c == marks::kDiameter)
        return u'\u2205';
    if (c == TextEditor::kNonBreakSpaceCode)
        return u' ';
    return c;
}

std::u16string fontText(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t& c : out)
        c = fontCharacter(c);
    return out;
}

/// One part of a line between tabs, placed at its tab stop.
struct TabRun
{
    double position = 0.0;
    std::int32_t type = TextEditorParaTab::kLeft;
    char16_t decimalChar = 0;
    double width = 0.0;
    double decimalOffset = -1.0; ///< for decimal runs: the width before the decimal character, once found
    double start() const
    {
        switch (type) {
        case TextEditorParaTab::kCenter: return position - width / 2.0;
        case TextEditorParaTab::kRight: return position - width;
        case TextEditorParaTab::kDecimal: return position - (decimalOffset >= 0.0 ? decimalOffset : width);
        default: return position;
        }
    }
    double end() const { return start() + width; }
};

} // namespace

/// The measuring of one line: its tab runs, its heights and, when recording, its segments.
class EditorLayout::Adjuster
{
public:
    struct Extra
    {
        double space = 0.0;
        std::int32_t from = -1;
        std::int32_t to = -1;
        bool everyCluster = false;
        /// The part after the last tab fills the room from the end of the text before it to the line's end.
        bool fillLastRun = false;
    };
    /// What the part after the last tab of a line has: whether there is a tab (a list's tab after its label too),
    /// where the last tab character stands (-1 for none), whether the part stands at a left stop, its width and the
    /// room it may fill.
    struct LastRun
    {
        bool tabs = false;
        std::int32_t tab = -1;
        bool left = true;
        double width = 0.0;
        double room = 0.0;
    };

    /// A break width of infinity measures a line that does not wrap.
    Adjuster(EditorLayout& layout, const TextEditorLine& source, const LaidLine& line, double startIndent,
             double breakWidth)
        : mLayout(layout), mSource(source), mPara(layout.para(line)), mParagraphStart(line.startOfParagraph()),
          mStartIndent(startIndent), mAvailable(breakWidth)
    {
        mCurrent.position = startIndent;
        mRemaining = mAvailable - startIndent;
    }

    void setRecording(const std::vector<std::uint8_t>* rightToLeft, const std::vector<std::uint8_t>* traits,
                      Extra extra)
    {
        mRecord = true;
        mRightToLeft = rightToLeft;
        mTraits = traits;
        mExtra = extra;
    }

    /// Measures the characters from to before to.
    void add(std::int32_t from, std::int32_t to)
    {
        std::int32_t i = from;
        while (i < to) {
            const char16_t c = mSource.chars[static_cast<std::size_t>(i)];
            std::int32_t sameUntil = 0;
            const Attr& a = mSource.char_attributes(i, sameUntil);
            if (c == u'\t') {
                tab(a, i);
                ++i;
                continue;
            }
            if (c == marks::kStack && a.stackIndex != 0) {
                stack(a, i);
                ++i;
                continue;
            }
            if (c == marks::kPlaceholder) {
                placeholder(a, i);
                ++i;
                continue;
            }
            // Characters of one command have the very same attributes: they are compared once per command.
            std::int32_t end = i + 1;
            bool alike = a.same_attributes(a) && a.same_special(a, Attr::kPlaceholderRun);
            while (end < to && !cutsBefore(end, i, a, sameUntil, alike))
                ++end;
            text(a, i, end);
            i = end;
        }
    }

    /// Whether the current run no longer fits; it may move the run to where it fits better.
    bool overflows()
    {
        TabRun& run = mCurrent;
        const double w = run.width, half = w / 2.0;
        if (fitsIn(mGap + mRemaining, w))
            return false;
        if (run.type == TextEditorParaTab::kCenter && half <= mGap && half > mRemaining) {
            run.position += mRemaining;
            mGap += mRemaining;
            mRemaining = 0.0;
            run.type = TextEditorParaTab::kRight;
        }
        if (run.type == TextEditorParaTab::kLeft)
            return true;
        if (((run.type == TextEditorParaTab::kRight || run.type == TextEditorParaTab::kDecimal) && w > mGap) ||
            (run.type == TextEditorParaTab::kCenter && half > mGap))
            leftAlign();
        return !fitsIn(mGap + mRemaining, w);
    }

    /// What overflows() would answer, leaving the run where it is.
    bool wouldOverflow() const
    {
        // The question moves only runs at other tab stops than left ones.
        if (mCurrent.type == TextEditorParaTab::kLeft)
            return !fitsIn(mGap + mRemaining, mCurrent.width);
        Adjuster probe = *this;
        return probe.overflows();
    }

    void finish(LaidLine& line)
    {
        if (mExtra.fillLastRun)
            leftAlign();
        mRuns.push_back(mCurrent);
        const double first = mRuns.front().start();
        const double last = mRuns.back().end();
        line.width = last - first;
        if (mAllSpaces) {
            line.width = mPending;
            line.trail = 0.0;
        } else {
            // The lean of slanted characters reaches past their pen: no white space follows them.
            line.trail = std::max(mPending, 0.0);
        }
        line.ascent = mAscent;
        line.descent = mDescent;
        line.height = mHeight;
        line.inkBottom = mInkBottom;
        line.inkTop = mInkTop;
        if (!mRecord)
            return;
        line.segments.clear();
        line.segments.reserve(mPieces.size());
        for (const Piece& p : mPieces) {
            LaidSegment s = p.segment;
            s.x = mRuns[static_cast<std::size_t>(p.run)].start() + p.offset - first;
            line.segments.push_back(s);
        }
        reorder(line, first);
    }

    LastRun lastRun() const
    {
        return {mTabSeen, mLastTab, mCurrent.type == TextEditorParaTab::kLeft, mCurrent.width, mGap + mRemaining};
    }
    /// The label of a numbered line; the tab after it is left out on a line that holds the label alone.
    void addLabel(const TextEditorLine& source, bool withTab = true) { label(source, withTab); }
    /// The list's tab alone, which starts the text of a line that follows a line holding only the label.
    /// A line that starts at the list's tab stop (the hanging indent, or a stop of its own) is there already.
    void addListTab(const TextEditorLine& source)
    {
        const double x = mCurrent.position, eps = mLayout.mEd.default_tab_size() / 100000.0;
        bool atStop = std::abs(x - mPara.leftIndent) <= eps;
        for (std::int32_t i = 0; i < mPara.tabs.count() && !atStop; ++i)
            atStop = std::abs(mPara.tabs.tab(i).offset - x) <= eps;
        if (!atStop)
            tab(source.labelAttributes, -1);
    }

private:
    /// Whether a width fits in a room: text as long as the room fits, within the tolerance by which two tab
    /// positions are the same place.
    bool fitsIn(double room, double width) const { return width - room < mLayout.mEd.default_tab_size() / 100000.0; }

    struct Piece
    {
        LaidSegment segment;
        std::int32_t run = 0;
        double offset = 0.0; ///< from the start of its run
    };

    /// Whether a run that starts at first in the attributes a ends before at. Up to sameUntil the characters
    /// have the attributes whose likeness to a is alike; past it both are found again.
    bool cutsBefore(std::int32_t at, std::int32_t first, const Attr& a, std::int32_t& sameUntil, bool& alike) const
    {
        const char16_t c = mSource.chars[static_cast<std::size_t>(at)];
        if (c == u'\t' || c == marks::kPlaceholder || c == marks::kStack)
            return true;
        if (at >= sameUntil) {
            const Attr& b = mSource.char_attributes(at, sameUntil);
            alike = b.same_attributes(a) && b.same_special(a, Attr::kPlaceholderRun);
        }
        if (!alike)
            return true;
        if (!mRecord)
            return false;
        if (mRightToLeft &&
            (*mRightToLeft)[static_cast<std::size_t>(at)] != (*mRightToLeft)[static_cast<std::size_t>(first)])
            return true;
        return extraAt(at) || extraAt(at - 1);
    }

    bool extraAt(std::int32_t at) const
    {
        if (at < 0 || mExtra.space == 0.0 || at < mExtra.from || at >= mExtra.to)
            return false;
        // Distributed room goes after the last character of each cluster: a mark or the second code of a
        // big-font pair stays with what it belongs to.
        if (mExtra.everyCluster)
            return !mTraits || at + 1 >= static_cast<std::int32_t>(mTraits->size()) ||
                   ((*mTraits)[static_cast<std::size_t>(at + 1)] & kCharacterStop) != 0;
        return isJustifiable(mSource.chars[static_cast<std::size_t>(at)]);
    }

    void raise(double ascent, double descent, double height)
    {
        mAscent = std::max(mAscent, ascent);
        mDescent = std::max(mDescent, descent);
        mHeight = std::max(mHeight, height);
    }

    void record(LaidSegment::Kind kind, std::int32_t from, std::int32_t to, const Attr& a, double offset, double width)
    {
        if (!mRecord)
            return;
        Piece p;
        p.segment.kind = kind;
        p.segment.from = from;
        p.segment.to = to;
        p.segment.attributes = a;
        p.segment.width = width;
        p.segment.rightToLeft = mRightToLeft && from >= 0 && (*mRightToLeft)[static_cast<std::size_t>(from)] != 0;
        p.segment.label = mLabel;
        p.run = static_cast<std::int32_t>(mRuns.size());
        p.offset = offset;
        mPieces.push_back(p);
    }

    void accumulate(double w, std::u16string_view text, const Attr& a)
    {
        TabRun& run = mCurrent;
        const double before = run.width;
        run.width += w;
        switch (run.type) {
        case TextEditorParaTab::kCenter:
            if (run.width / 2.0 > mGap)
                leftAlign();
            else if (run.width / 2.0 > mRemaining) {
                run.position += mRemaining;
                mGap += mRemaining;
                mRemaining = 0.0;
                run.type = TextEditorParaTab::kRight;
            }
            break;
        case TextEditorParaTab::kRight:
            if (run.width > mGap)
                leftAlign();
            break;
        case TextEditorParaTab::kDecimal: {
            bool found = false;
            if (run.decimalOffset < 0.0) {
                const char16_t d = run.decimalChar != 0 ? run.decimalChar : TextEditor::DecimalChar();
                const std::size_t at = text.find(d);
                if (at != std::u16string_view::npos) {
                    const RunBox head = mLayout.mMeasure.measure(a, fontText(text.substr(0, at)), true);
                    run.decimalOffset = before + head.max.x;
                    found = true;
                }
            }
            if ((run.decimalOffset >= 0.0 ? run.decimalOffset : run.width) > mGap)
                leftAlign();
            else if (found)
                keepDecimalInLine();
            break;
        }
        default: break;
        }
    }

    /// A decimal run whose point stands at its stop but whose end would pass the line's end ends at the line's end;
    /// the room it then has reaches back to the end of the text before it.
    void keepDecimalInLine()
    {
        TabRun& run = mCurrent;
        const double start = run.position - run.decimalOffset;
        const double room = mAvailable - start;
        if (run.width <= room)
            return;
        mGap += room - run.decimalOffset;
        run.position = start + room;
        run.type = TextEditorParaTab::kRight;
        run.decimalOffset = -1.0;
        mRemaining = 0.0;
        if (run.width > mGap)
            leftAlign();
    }

    /// A run too wide for the room before its stop starts where the text before it ended: the gap is that room.
    void leftAlign()
    {
        mCurrent.position -= mGap;
        mGap = 0.0;
        mCurrent.type = TextEditorParaTab::kLeft;
        mCurrent.decimalOffset = -1.0;
        mRemaining = mAvailable - mCurrent.position;
    }

    /// A numbering label and the tab after it, before the paragraph's first character.
    void label(const TextEditorLine& source, bool withTab)
    {
        for (const auto& [text, a] : source.labelRuns) {
            mLabel = text;
            run(a, -1, -1, fontText(text), LaidSegment::kLabel);
        }
        mLabel.clear();
        if (withTab)
            tab(source.labelAttributes, -1);
    }

    void text(const Attr& a, std::int32_t from, std::int32_t to)
    {
        const std::u16string_view chars =
            std::u16string_view(mSource.chars)
                .substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
        // Most runs hold no symbol mark and are measured as they stand.
        if (std::all_of(chars.begin(), chars.end(), [](char16_t c) { return fontCharacter(c) == c; }))
            run(a, from, to, chars, LaidSegment::kText);
        else
            run(a, from, to, fontText(chars), LaidSegment::kText);
    }

    void run(const Attr& a, std::int32_t from, std::int32_t to, std::u16string_view t, LaidSegment::Kind kind)
    {
        const std::size_t first = t.find_first_not_of(u' ');
        const bool spaces = first == std::u16string_view::npos;
        const double extra = extraAt(from) && mRecord ? mExtra.space : 0.0;
        if (spaces) {
            const double advance = penAdvance(a, t, mLayout.mMeasure.measure(a, t, true)) + extra;
            const double offset = mCurrent.width + mPending;
            mAtStart = false;
            mPending += advance;
            raise(a.height, 0.0, a.height / 3.0 + a.height);
            record(kind, from, to, a, offset, advance);
            return;
        }
        mAllSpaces = false;
        // The ink is measured without the spaces around it, which fonts may give ink boxes of their own.
        const std::size_t last = t.find_last_not_of(u' ');
        const auto [full, ink] = mLayout.mMeasure.measureRun(a, t, first, last + 1);
        const double lead = first == 0 ? 0.0 : static_cast<double>(first) * spaceWidth(a);
        const double advance = penAdvance(a, t, full) + extra;
        const double inkEnd = std::min(lead + std::max(ink.max.x, 0.0), full.max.x + extra);
        // The first text of a line, or of a part after a tab, starts with its ink at the part's place: the room
        // before the first character's ink is given up, unless the text reads from the right.
        const double bearing = mAtStart && first == 0 && !KoCodePage::LanguageIsRtoL(a.language)
                                   ? std::clamp(ink.min.x, 0.0, inkEnd)
                                   : 0.0;
        mAtStart = false;
        const double offset = mCurrent.width + mPending - bearing;
        const double add = mPending + inkEnd - bearing;
        mPending = advance - inkEnd;
        accumulate(add, t, a);
        mInkBottom = mInked ? std::min(mInkBottom, ink.min.y) : ink.min.y;
        mInkTop = mInked ? std::max(mInkTop, ink.max.y) : ink.max.y;
        mInked = true;
        const double ascent = std::max(a.height, ink.max.y);
        double descent = std::max(0.0, -ink.min.y);
        if (a.underlined())
            descent = std::max(descent, 0.2 * a.height);
        raise(ascent, descent, a.height / 3.0 + ascent);
        record(kind, from, to, a, offset, advance);
    }

    void placeholder(const Attr& a, std::int32_t at)
    {
        mAtStart = false;
        const double offset = mCurrent.width + mPending;
        accumulate(mPending, {}, a);
        mPending = 0.0;
        raise(a.height, 0.0, a.height / 3.0 + a.height);
        record(LaidSegment::kPlaceholder, at, at + 1, a, offset, 0.0);
    }

    void stack(const Attr& a, std::int32_t at)
    {
        mAtStart = false;
        const TextEditorStack& s = mLayout.mEd.stack_from_index(a.stackIndex);
        Attr stacked = a;
        stacked.stackIndex = 0;
        stacked.height = a.height * s.scale;
        const double g = stacked.height / kAscentPart;
        const std::u16string topText = fontText(s.shownTop(true)), bottomText = fontText(s.shownBottom(true));
        const RunBox top = mLayout.mMeasure.measure(stacked, topText, false);
        const RunBox bottom = mLayout.mMeasure.measure(stacked, bottomText, false);
        const double wt = top.max.x, wb = bottom.max.x;
        // Placed on their decimal character, the parts may reach further than the wider of them.
        const StackShifts shifts = decimal_stack_shifts(mLayout.mMeasure, stacked, s, topText, bottomText);
        const double width =
            s.type == TextEditorStack::kDiagonal ? wt + wb + g : std::max(wt + shifts.top, wb + shifts.bottom);
        const double height = (top.max.y - std::min(top.min.y, 0.0)) + (bottom.max.y - std::min(bottom.min.y, 0.0)) +
                              (s.type == TextEditorStack::kDiagonal ? 0.0 : g);
        mAllSpaces = false;
        raise(height, 0.0, height);
        const double offset = mCurrent.width + mPending;
        accumulate(mPending + width, {}, a);
        mPending = trail(stacked);
        record(LaidSegment::kStack, at, at + 1, a, offset, width);
    }

    double spaceWidth(const Attr& a) { return penAdvance(a, u" ", mLayout.mMeasure.measure(a, u" ", true)); }

    /// Where the pen stops after a run whose box with its spaces is full: at the box's end, but for slanted
    /// characters, whose box leans past the pen by their lean, where the upright run's box ends.
    double penAdvance(const Attr& a, std::u16string_view t, const RunBox& full)
    {
        return a.obliqueAngle == 0.0 ? full.max.x : mLayout.mMeasure.penAdvance(a, t);
    }

    /// The space after a digit: what follows a stack.
    double trail(const Attr& a)
    {
        const RunBox full = mLayout.mMeasure.measure(a, u"0", true);
        const RunBox ink = mLayout.mMeasure.measure(a, u"0", false);
        return std::max(0.0, full.max.x - ink.max.x);
    }

    void tab(const Attr& a, std::int32_t at)
    {
        mRuns.push_back(mCurrent);
        const TabRun& last = mRuns.back();
        const double x = (last.type == TextEditorParaTab::kLeft     ? last.position + last.width
                          : last.type == TextEditorParaTab::kCenter ? last.position + last.width / 2.0
                                                                    : last.position) +
                         mPending;
        TabRun next;
        findTabStop(x, next);
        if (next.type == TextEditorParaTab::kLeft) {
            mGap = 0.0;
        } else {
            mGap = next.position - x;
        }
        mRemaining = next.type == TextEditorParaTab::kRight || next.type == TextEditorParaTab::kDecimal
                         ? 0.0
                         : mAvailable - next.position;
        mPending = 0.0;
        mCurrent = next;
        mTabSeen = true;
        mAtStart = true;
        mLastTab = at;
        mAllSpaces = false;
        raise(a.height, 0.0, a.height / 3.0 + a.height);
        record(LaidSegment::kTab, at, at + 1, a, 0.0, 0.0);
    }

    void findTabStop(double x, TabRun& run) const
    {
        const double s = mStartIndent, L = mPara.leftIndent, step = mLayout.mEd.default_tab_size();
        const double eps = step / 100000.0, W = mAvailable;
        const bool hanging = mParagraphStart && L - s > eps && L - x > eps;
        for (std::int32_t i = 0; i < mPara.tabs.count(); ++i) {
            const TextEditorParaTab& t = mPara.tabs.tab(i);
            if (t.offset - x <= eps)
                continue;
            if (hanging && t.offset - L > eps) {
                run.position = L;
                return;
            }
            if (t.offset < W) {
                run.position = t.offset;
                run.type = t.type;
                run.decimalChar = t.decimalChar;
                return;
            }
            break;
        }
        if (hanging) {
            run.position = L;
            return;
        }
        double p = (std::trunc(x / step) + 1.0) * step;
        if (p - x <= eps)
            p += step;
        // A tab at the line's start with no stop within the line stays where the line starts: the container's
        // edge, or the indent, before which no text goes.
        run.position = (x == s && p > W) ? std::max(s, 0.0) : p;
    }

    /// Right-to-left stretches are drawn in display order within their tab run.
    void reorder(LaidLine& line, double first)
    {
        if (!mRightToLeft)
            return;
        std::size_t i = 0;
        while (i < line.segments.size()) {
            std::size_t j = i;
            while (j < line.segments.size() && mPieces[j].run == mPieces[i].run)
                ++j;
            bool any = false;
            for (std::size_t k = i; k < j; ++k)
                any = (any || line.segments[k].rightToLeft) && line.segments[k].kind != LaidSegment::kLabel;
            if (any) {
                const std::int32_t a = line.segments[i].from, b = line.segments[j - 1].to;
                const std::u16string_view text =
                    std::u16string_view(mSource.chars)
                        .substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
                double x = mRuns[static_cast<std::size_t>(mPieces[i].run)].start() - first + mPieces[i].offset;
                std::vector<LaidSegment> ordered;
                for (const BidiRun& r : script::visualRuns(text, false)) {
                    std::vector<LaidSegment> inside;
                    for (std::size_t k = i; k < j; ++k)
                        if (line.segments[k].from >= a + r.first && line.segments[k].from <= a + r.last)
                            inside.push_back(line.segments[k]);
                    if (r.rightToLeft)
                        std::reverse(inside.begin(), inside.end());
                    for (LaidSegment& s : inside) {
                        s.x = x;
                        x += s.width;
                        ordered.push_back(s);
                    }
                }
                std::copy(ordered.begin(), ordered.end(), line.segments.begin() + static_cast<std::ptrdiff_t>(i));
            }
            i = j;
        }
    }

    EditorLayout& mLayout;
    const TextEditorLine& mSource;
    const Para& mPara;
    bool mParagraphStart;
    double mStartIndent;
    double mAvailable;
    TabRun mCurrent;
    std::vector<TabRun> mRuns;
    double mGap = 0.0;
    double mRemaining = 0.0;
    double mPending = 0.0;
    double mAscent = 0.0;
    double mDescent = 0.0;
    double mInkBottom = 0.0;
    double mInkTop = 0.0;
    bool mInked = false;
    double mHeight = 0.0;
    bool mAllSpaces = true;
    bool mTabSeen = false;
    bool mAtStart = true; ///< no text measured yet in the line or in the part after its last tab
    std::int32_t mLastTab = -1;
    bool mRecord = false;
    const std::vector<std::uint8_t>* mRightToLeft = nullptr;
    const std::vector<std::uint8_t>* mTraits = nullptr;
    Extra mExtra;
    std::vector<Piece> mPieces;
    std::u16string mLabel;
};

EditorLayout::EditorLayout(TextEditor& editor, TextMeasurer& measurer) : mEd(editor), mMeasure(measurer) {}

const Para& EditorLayout::para(const LaidLine& line) const
{
    return mEd.para_attributes_from_index(line.paraIndex);
}

double EditorLayout::horz_attach_factor(std::int32_t attachment)
{
    return TextEditor::horz_attach_factor(TextEditor::horz_attachment(attachment));
}

double EditorLayout::vert_attach_factor(std::int32_t attachment)
{
    return TextEditor::vert_attach_factor(TextEditor::vert_attachment(attachment));
}

StackShifts decimal_stack_shifts(TextMeasurer& measurer, const TextEditorCharAttributes& stacked,
                                 const TextEditorStack& stack, std::u16string_view top, std::u16string_view bottom)
{
    if (stack.type != TextEditorStack::kDecimal || stack.decimalChar == 0)
        return {};
    const std::size_t inTop = top.find(stack.decimalChar);
    const std::size_t inBottom = bottom.find(stack.decimalChar);
    if (inTop == std::u16string_view::npos || inBottom == std::u16string_view::npos)
        return {};
    // What stands before each decimal character, the character included, measured by its ink.
    const double beforeTop = measurer.measure(stacked, top.substr(0, inTop + 1), false).max.x;
    const double beforeBottom = measurer.measure(stacked, bottom.substr(0, inBottom + 1), false).max.x;
    if (beforeTop < beforeBottom)
        return {beforeBottom - beforeTop, 0.0};
    return {0.0, beforeTop - beforeBottom};
}

namespace {

struct Indents
{
    double start = 0.0;
    double end = 0.0;
    double breakWidth = 0.0;
    /// What lines are measured against: the break width, or infinity in a container without a width.
    double measureWidth = HUGE_VAL;
};

Indents indentsOf(const Para& p, bool paragraphStart, double containerWidth)
{
    Indents r;
    if (containerWidth == 0.0)
        return r;
    const double startRaw = paragraphStart ? p.firstIndent : p.leftIndent;
    double w = containerWidth - p.rightIndent;
    if (startRaw > w)
        w = startRaw;
    // Indents that take all of the width leave a line no room, and it wraps as a width narrower than every word
    // makes it wrap.
    r.breakWidth = std::max(std::min(w, containerWidth), 0.0);
    r.measureWidth = r.breakWidth;
    r.start = std::min(std::max(startRaw, 0.0), r.breakWidth);
    if (p.rightIndent >= 0.0)
        r.end = r.start > containerWidth - p.rightIndent ? containerWidth - r.start : p.rightIndent;
    return r;
}

// The caret stops and soft breaks the layout breaks and spaces a line by, over its first end characters: the
// script service's, with no caret stop or break inside a pair that a big font draws as one shape.
void calc_breaks(const TextEditor& editor, const TextEditorLine& line, std::int32_t end,
                 std::vector<std::uint8_t>& traits)
{
    end = std::clamp(end, 0, line.length());
    const std::u16string_view chars = std::u16string_view(line.chars).substr(0, static_cast<std::size_t>(end));
    traits = script::breakTraits(chars);
    if (std::none_of(line.commands.begin(), line.commands.end(),
                     [&](const TextEditorCharCommand& c) { return editor.font_bigfont(c.attributes); }))
        return;
    std::vector<TextEditorCharAttributes> attributes;
    attributes.reserve(chars.size());
    for (const TextEditorCharCommand& c : line.commands)
        for (std::int32_t i = 0; i < c.count && attributes.size() < chars.size(); ++i)
            attributes.push_back(c.attributes);
    const std::vector<std::uint8_t> plain = traits;
    editor.calc_bigfont_escapes(chars, attributes, traits);
    // The second code of a pair is part of one shape: the line neither breaks nor starts a word there.
    for (std::size_t i = 0; i < traits.size(); ++i)
        if ((plain[i] & kCharacterStop) && !(traits[i] & kCharacterStop))
            traits[i] &= static_cast<std::uint8_t>(~(kSoftBreak | kWordStop | kSelectionWordStop));
}

} // namespace

void EditorLayout::adjustEmpty(LaidLine& line)
{
    const Attr& a = mEd.char_attributes(line.source, line.from);
    if (mEd.vertical()) {
        // An empty vertical line is as wide as the text is high, and has no length.
        line.ascent = line.descent = line.height = line.trail = 0.0;
        line.width = a.height;
        line.segments.clear();
        return;
    }
    line.descent = a.underlined() ? 0.2 * a.height : 0.0;
    line.ascent = a.overlined() ? 1.2 * a.height : a.height;
    line.height = a.height / 3.0 + line.ascent;
    line.inkBottom = -line.descent;
    line.inkTop = line.ascent;
    line.width = line.trail = 0.0;
    line.segments.clear();
}

void EditorLayout::hangDimensionLead(LaidLine& line, const TextEditorLine& source, std::int32_t end) const
{
    if (!mEd.support().dimension || line.startStatus != LineStatus::kDimension)
        return;
    // The part of dimension text after its break is placed by its text: the spaces in the text's own look that
    // start it, and the room before the ink of its first character, hang before the line's start.
    const Attr& initial = mEd.initial_char_attributes();
    std::int32_t i = line.from;
    while (i < end && source.chars[static_cast<std::size_t>(i)] == u' ' &&
           source.char_attributes(i).same_display(initial))
        ++i;
    double shift = 0.0;
    if (i > line.from)
        shift = (i - line.from) * mMeasure.measure(initial, u" ", true).max.x;
    if (i < end && source.chars[static_cast<std::size_t>(i)] != u' ' &&
        !marks::isBreak(source.chars[static_cast<std::size_t>(i)])) {
        const Attr& a = source.char_attributes(i);
        const RunBox ink = mMeasure.measure(a, fontText(source.chars.substr(static_cast<std::size_t>(i), 1)), false);
        if (i > line.from && ink.max.x > ink.min.x)
            shift += std::max(ink.min.x, 0.0);
    }
    if (shift <= 0.0 || shift >= line.width)
        return;
    line.width -= shift;
    for (LaidSegment& s : line.segments)
        s.x -= shift;
}

void EditorLayout::adjust(LaidLine& line, double containerWidth, bool record)
{
    if (mMeter)
        mMeter->meterProgress();
    if (mEd.vertical()) {
        adjustVertical(line);
        return;
    }
    const TextEditorLine& source = mEd.lines()[static_cast<std::size_t>(line.source)];
    const Para& p = para(line);
    const Indents ind = indentsOf(p, line.startOfParagraph(), containerWidth);
    line.startIndent = ind.start;
    line.endIndent = ind.end;
    std::int32_t end = line.to;
    if (line.endStatus != LineStatus::kSoftWrap && end > line.from)
        --end;
    if (end <= line.from && !line.numberingOverflow) {
        adjustEmpty(line);
        return;
    }
    const std::u16string_view text =
        std::u16string_view(source.chars)
            .substr(static_cast<std::size_t>(line.from), static_cast<std::size_t>(end - line.from));
    std::vector<std::uint8_t> rtl;
    std::vector<std::uint8_t> traits;
    if (record && script::hasRightToLeft(text)) {
        rtl.assign(source.chars.size(), 0);
        for (const BidiRun& r : script::visualRuns(text, false))
            if (r.rightToLeft)
                for (std::int32_t k = r.first; k <= r.last; ++k)
                    rtl[static_cast<std::size_t>(line.from + k)] = 1;
    }
    auto run = [&](Adjuster::Extra extra) {
        Adjuster adjuster(*this, source, line, ind.start, ind.measureWidth);
        if (record)
            adjuster.setRecording(rtl.empty() ? nullptr : &rtl, traits.empty() ? nullptr : &traits, extra);
        if (line.startOfParagraph() && !source.label.empty())
            adjuster.addLabel(source, !line.numberingOverflow);
        else if (line.followsNumberingOverflow)
            adjuster.addListTab(source);
        adjuster.add(line.from, end);
        adjuster.finish(line);
        hangDimensionLead(line, source, end);
        return adjuster.lastRun();
    };
    const Adjuster::LastRun rest = run({});
    line.labelLevelWidths.clear();
    if (line.startOfParagraph())
        for (const auto& [level, a] : source.labelLevels)
            line.labelLevelWidths.push_back(mMeasure.measure(a, fontText(level), true).max.x);
    if (!record || containerWidth == 0.0 || line.brokenInWord || line.numberingOverflow)
        return;
    // Justified lines other than a paragraph's last, and distributed lines, share out the room that is left; after
    // a tab, the part after the last tab does, over the room from the text before it to the line's end.
    const bool tabs = rest.tabs;
    const bool distribute = p.alignment == Para::kDistribute && (!tabs || rest.left);
    // A justified line is stretched only when the paragraph goes on after it: not the last line of the text.
    const bool justify =
        p.alignment == Para::kJustify && line.endStatus == LineStatus::kSoftWrap && line.to < source.length();
    if (!distribute && !justify)
        return;
    const double target = tabs ? rest.room : ind.breakWidth - ind.start;
    const double current = tabs ? rest.width : line.width;
    if (target <= current)
        return;
    std::int32_t last = end - 1;
    while (last > line.from && source.chars[static_cast<std::size_t>(last)] == u' ')
        --last;
    std::int32_t count = 0;
    Adjuster::Extra extra;
    extra.from = std::max(line.from, rest.tab + 1);
    extra.fillLastRun = tabs;
    if (distribute) {
        std::vector<std::uint8_t> t;
        calc_breaks(mEd, source, source.length(), t);
        traits.assign(t.begin(), t.end());
        for (std::int32_t k = extra.from; k <= last; ++k)
            if (traits[static_cast<std::size_t>(k)] & kCharacterStop)
                ++count;
        extra.to = last;
        extra.everyCluster = true;
        if (count < 2)
            return;
        extra.space = (target - current) / (count - 1);
    } else {
        for (std::int32_t k = extra.from; k < last; ++k)
            if (isJustifiable(source.chars[static_cast<std::size_t>(k)]))
                ++count;
        extra.to = last;
        if (count < 1)
            return;
        extra.space = (target - current) / count;
    }
    static_cast<void>(run(extra));
    line.width = ind.breakWidth - ind.start;
}

void EditorLayout::wrapLine(std::int32_t sourceIndex, double containerWidth)
{
    const TextEditorLine& source = mEd.lines()[static_cast<std::size_t>(sourceIndex)];
    const std::int32_t length = source.length();
    const std::int32_t textEnd = source.textLength();
    // Vertical text has no break width: its lines end only where the contents end them.
    const bool wraps = !mEd.zero_width() && !mEd.support().singleLine && !mEd.vertical() && containerWidth > 0.0;
    std::vector<std::uint8_t> traits;
    if (wraps && textEnd > 1)
        calc_breaks(mEd, source, textEnd, traits);
    std::int32_t from = 0;
    bool first = true, afterOverflow = false;
    do {
        LaidLine line;
        line.followsNumberingOverflow = afterOverflow;
        line.source = sourceIndex;
        line.from = from;
        line.to = length;
        line.paraIndex = source.paraIndex;
        line.startStatus = first ? source.startStatus : LineStatus::kSoftWrap;
        line.endStatus = source.endStatus;
        std::int32_t breakAt = -1;
        if (wraps && textEnd - from >= 2) {
            const Indents ind = indentsOf(para(line), line.startOfParagraph(), containerWidth);
            // Pieces end where a line may break; the first that does not fit ends the line at the break before.
            const bool labelled = line.startOfParagraph() && !source.label.empty();
            auto fits = [&](std::int32_t to) {
                Adjuster a(*this, source, line, ind.start, ind.measureWidth);
                if (labelled)
                    a.addLabel(source);
                else if (afterOverflow)
                    a.addListTab(source);
                a.add(from, to);
                return !a.overflows();
            };
            Adjuster state(*this, source, line, ind.start, ind.measureWidth);
            if (labelled)
                state.addLabel(source);
            else if (afterOverflow)
                state.addListTab(source);
            std::int32_t pieceStart = from, previous = -1;
            for (std::int32_t end = from + 1; end <= textEnd; ++end) {
                const bool opportunity = end == textEnd || (traits[static_cast<std::size_t>(end)] & kSoftBreak) ||
                                         source.chars[static_cast<std::size_t>(end)] == u'\t';
                if (!opportunity)
                    continue;
                state.add(pieceStart, end);
                if (state.wouldOverflow()) {
                    if (previous >= 0) {
                        breakAt = previous;
                    } else if (labelled) {
                        // The label stays alone on this line; the text starts again on the next.
                        line.numberingOverflow = true;
                        breakAt = from;
                    } else if (!mEd.support_wordbreak()) {
                        breakAt = end < textEnd ? end : -1;
                    } else {
                        line.brokenInWord = true;
                        // The longest head of the word that fits, at least its first character.
                        std::vector<std::int32_t> stops;
                        for (std::int32_t k = from; k < end; ++k)
                            if (traits[static_cast<std::size_t>(k)] & kCharacterStop)
                                stops.push_back(k);
                        if (stops.size() < 2) {
                            breakAt = end < textEnd ? end : -1;
                        } else {
                            std::size_t low = 1, high = stops.size();
                            while (high - low > 1) {
                                const std::size_t mid = low + (high - low) / 2;
                                if (fits(stops[mid]))
                                    low = mid;
                                else
                                    high = mid;
                            }
                            breakAt = fits(stops[low]) && low + 1 < stops.size() && fits(stops[low + 1])
                                          ? stops[low + 1]
                                          : stops[low];
                        }
                    }
                    break;
                }
                if (end == textEnd)
                    break;
                previous = end;
                pieceStart = end;
            }
        }
        if (breakAt > from || line.numberingOverflow) {
            line.to = breakAt;
            line.endStatus = LineStatus::kSoftWrap;
        }
        mLines.push_back(line);
        first = false;
        afterOverflow = line.numberingOverflow;
        from = line.to;
    } while (from < length && mLines.back().endStatus == LineStatus::kSoftWrap && mLines.back().to < length);
}

void EditorLayout::startContainer(std::int32_t line, std::int32_t index)
{
    if (index == 0)
        mContainers.clear();
    TextEditorContainer k;
    k.firstLine = k.lastLine = line;
    const TextEditorColumns* columns = mEd.columns();
    if (!columns) {
        k.width = mEd.defined_width();
        k.height = mEd.defined_height();
    } else {
        k.width = columns->width() != 0.0 ? columns->width() : mEd.defined_width();
        // A manual height below 0 is the measured height of a column that was given none: no limit.
        k.height = columns->manual_heights() ? std::max(columns->height(index), 0.0) : 0.0;
        if (k.height == 0.0 && !columns->manual_heights())
            k.height = mEd.defined_height();
    }
    mContainers.push_back(k);
    if (line >= 0)
        mLines[static_cast<std::size_t>(line)].container = index;
}

std::int32_t EditorLayout::find_last_line() const
{
    if (mLines.empty())
        return -1;
    std::int32_t last = static_cast<std::int32_t>(mLines.size()) - 1;
    if (mContainers.size() > 1)
        return last;
    // A numbered line shows its label, so it counts however empty it is.
    const auto unnumbered = [&](const LaidLine& l) {
        return !l.startOfParagraph() || mEd.lines()[static_cast<std::size_t>(l.source)].label.empty();
    };
    if (mEd.strip_trailing_empty_lines()) {
        // Empty: no characters, or only the break of a hard-ended line.
        const auto empty = [](const LaidLine& l) {
            const std::int32_t n = l.to - l.from;
            return n == 0 || (n == 1 && l.endStatus != LineStatus::kSoftWrap);
        };
        while (last > 0 && empty(mLines[static_cast<std::size_t>(last)]) &&
               unnumbered(mLines[static_cast<std::size_t>(last)]))
            --last;
        return last;
    }
    const LaidLine& l = mLines[static_cast<std::size_t>(last)];
    if (l.to - l.from == 0 && unnumbered(l) && last > 0)
        --last;
    return last;
}

double EditorLayout::spacing(const LaidLine& line, std::int32_t flags) const
{
    const Para& p = para(line);
    if (mEd.vertical()) {
        // Lines stand side by side: the pitch is the line's width and the interline, without paragraph spaces.
        const double width = mEd.line_spacing_style() == 2 ? kLineFactor * mEd.text_height() : line.width;
        return (flags & kInterlineAndAfter) ? (mEd.default_interline() + width) * mEd.line_spacing_factor() : width;
    }
    if (!(flags & kIgnoreParagraph) && p.lineSpacingStyle != Para::kDefaultSpacing) {
        double before = 0.0, after = 0.0;
        const double r = spacing(line, before, after);
        return (flags & kInterlineAndAfter) ? r : r - after;
    }
    double height = mEd.line_spacing_style() == 2 ? kLineFactor * mEd.text_height()
                    : (flags & kUseAscentDescent) ? line.ascent + line.descent
                                                  : line.height;
    double value =
        (flags & kInterlineAndAfter) ? (mEd.default_interline() + height) * mEd.line_spacing_factor() : height;
    if (flags & kIgnoreParagraph)
        return value;
    if ((flags & kSpaceBefore) && line.startOfParagraph())
        value += p.spaceBefore;
    if ((flags & kInterlineAndAfter) && line.endOfParagraph())
        value += p.spaceAfter;
    return value;
}

double EditorLayout::spacing(const LaidLine& line, double& before, double& after) const
{
    const Para& p = para(line);
    const double h = line.height, L = p.lineSpacingFactor;
    before = line.startOfParagraph() ? p.spaceBefore : 0.0;
    after = line.endOfParagraph() ? p.spaceAfter : 0.0;
    const double S = before + after;
    switch (p.lineSpacingStyle) {
    case Para::kDefaultSpacing: break;
    case Para::kExactly: {
        const double x = L * kLineFactor;
        if (x > h)
            after += x - h;
        return x * (kTotalFactor / kLineFactor) + S;
    }
    case Para::kAtLeast: {
        double x = L * kLineFactor;
        if (x > h)
            before += x - h;
        else
            x = h;
        after += x * 0.25;
        return x * (kTotalFactor / kLineFactor) + S;
    }
    case Para::kMultiple: {
        const double x = L * h * kTotalFactor / kLineFactor;
        if (x > h)
            after += x - h;
        return x + S;
    }
    default: return h + S;
    }
    after += mEd.default_interline() * mEd.line_spacing_factor();
    return spacing(line, kFullPitch);
}

double EditorLayout::baseline_adjustment(const LaidLine& line) const
{
    const Para& p = para(line);
    if (p.lineSpacingStyle == Para::kExactly)
        return -p.lineSpacingFactor;
    if (p.lineSpacingStyle == Para::kDefaultSpacing && mEd.line_spacing_style() == 2)
        return -mEd.text_height();
    return -line.ascent;
}

double EditorLayout::global_flow_adjustment(const LaidLine& line, const TextEditorCharAttributes& attributes) const
{
    if (attributes.flowAlignment != Attr::kFlowCentre && attributes.flowAlignment != Attr::kFlowTop)
        return 0.0;
    const Para& p = para(line);
    double reference = 0.0;
    if (p.lineSpacingStyle == Para::kExactly)
        reference = p.lineSpacingFactor;
    else if (p.lineSpacingStyle == Para::kDefaultSpacing && mEd.line_spacing_style() == 2)
        reference = mEd.text_height();
    else
        return 0.0;
    const double d = mEd.global_scale() * (line.ascent - reference);
    if (d <= 0.0)
        return 0.0;
    return attributes.flowAlignment == Attr::kFlowCentre ? -d / 2.0 : -d;
}

double EditorLayout::local_flow_adjustment(const LaidLine& line, std::int32_t flow, double height) const
{
    const double ascent = mEd.global_scale() * line.ascent;
    if (flow == Attr::kFlowCentre)
        return (ascent - height) / 2.0;
    if (flow == Attr::kFlowTop)
        return ascent - height;
    return 0.0;
}

bool EditorLayout::accumulate(std::int32_t index, std::int32_t k, bool& beforeLast)
{
    if (index < 0 || k < 0 || k >= static_cast<std::int32_t>(mContainers.size()))
        return false;
    LaidLine& line = mLines[static_cast<std::size_t>(index)];
    TextEditorContainer& c = mContainers[static_cast<std::size_t>(k)];
    line.container = k;
    const double pitch = spacing(line, kFullPitch);
    const TextEditorColumns* columns = mEd.columns();
    // Without columns only a dimension text that may split breaks, after its dimension break.
    const bool splits = index != c.firstLine && (!columns || k >= kMaxContainers) && mEd.support().dimension &&
                        mEd.dim_can_split() && line.startStatus == LineStatus::kDimension;
    const auto breakHorizontally = [&] {
        if (beforeLast && c.lastLine >= 0) {
            const LaidLine& l = mLines[static_cast<std::size_t>(c.lastLine)];
            const double d = spacing(l, kFullPitch) - spacing(l, kTextOnly);
            c.trailingSize = d;
            c.actualHeight -= d;
        }
        return true;
    };
    if (mEd.vertical()) {
        if (splits)
            return true;
        // The lines of a column stand side by side, each a pitch further, up to the column's height.
        if (index != c.firstLine && columns && k < kMaxContainers) {
            double limit = mEd.defined_height();
            bool takesAll = false;
            if (columns->type() == TextEditorColumns::kStatic)
                takesAll = k >= columns->count() - 1;
            else if (columns->manual_heights()) {
                limit = columns->height(k);
                takesAll = limit <= 0.0 && line.startStatus != LineStatus::kColumn;
            }
            const LaidLine& first = mLines[static_cast<std::size_t>(c.firstLine)];
            const double w = spacing(line, kSpaceBefore) +
                             (para(first).lineSpacingStyle == Para::kDefaultSpacing ? mEd.default_interline() : 0.0);
            if (line.startStatus == LineStatus::kColumn || (!takesAll && w + c.actualWidth > limit))
                return true;
        }
        if (index == c.firstLine && para(line).lineSpacingStyle == Para::kDefaultSpacing)
            c.actualWidth = -mEd.default_interline();
        c.lastLine = index;
        if (!beforeLast) {
            c.trailingSize += pitch;
        } else {
            if (index == find_last_line())
                beforeLast = false;
            c.actualWidth += pitch;
        }
        c.actualHeight = std::max(c.actualHeight, line.height);
        return false;
    }
    if (index != c.firstLine && columns && k < kMaxContainers) {
        double limit = mEd.defined_height();
        bool takesAll = false;
        if (columns->type() == TextEditorColumns::kStatic)
            takesAll = k >= columns->count() - 1;
        else if (columns->manual_heights()) {
            limit = columns->height(k);
            takesAll = limit <= 0.0 && line.startStatus != LineStatus::kColumn;
        }
        const bool breaks =
            line.startStatus == LineStatus::kColumn || (!takesAll && spacing(line, kTextOnly) + c.actualHeight > limit);
        if (breaks && !(takesAll && line.startStatus != LineStatus::kColumn))
            return breakHorizontally();
    }
    if (splits)
        return breakHorizontally();
    c.lastLine = index;
    if (!beforeLast) {
        c.trailingSize += pitch;
    } else if (index == find_last_line()) {
        beforeLast = false;
        c.actualHeight += spacing(line, kTextOnly);
        c.trailingSize = line.endOfParagraph() ? para(line).spaceAfter : 0.0;
    } else {
        c.actualHeight += pitch;
    }
    c.actualWidth = std::max(c.actualWidth, line.width);
    return false;
}

void EditorLayout::adjustVertical(LaidLine& line)
{
    const TextEditorLine& source = mEd.lines()[static_cast<std::size_t>(line.source)];
    std::int32_t end = line.to;
    if (line.endStatus != LineStatus::kSoftWrap && end > line.from)
        --end;
    if (end <= line.from && !line.numberingOverflow) {
        adjustEmpty(line);
        return;
    }
    line.segments.clear();
    line.width = line.trail = line.ascent = line.descent = 0.0;
    double y = 0.0;
    auto add = [&](LaidSegment::Kind kind, std::int32_t from, std::int32_t to, const Attr& a, double length) {
        LaidSegment seg;
        seg.kind = kind;
        seg.from = from;
        seg.to = to;
        seg.attributes = a;
        seg.x = y;
        seg.width = length;
        line.segments.push_back(seg);
        y += length;
    };
    // The width of a run is that of its ink without spaces; its length, spaces included, the height of the box it
    // measures: a font that draws downwards stacks its characters below the first, and a font that draws only
    // across still takes the height of its characters.
    auto measured = [&](const Attr& a, const std::u16string& t, bool keepSpaces) {
        const RunBox box = mMeasure.measure(a, t, keepSpaces);
        return std::make_pair(box.max.x - box.min.x, std::max(0.0, box.max.y - box.min.y));
    };
    std::int32_t i = line.from;
    while (i < end) {
        const char16_t c = source.chars[static_cast<std::size_t>(i)];
        const Attr& a = source.char_attributes(i);
        if (c == marks::kPlaceholder) {
            add(LaidSegment::kPlaceholder, i, i + 1, a, 0.0);
            ++i;
            continue;
        }
        if (c == marks::kStack && a.stackIndex != 0) {
            // The parts stand one under the other, a gap between them unless the stack is diagonal.
            const TextEditorStack& st = mEd.stack_from_index(a.stackIndex);
            Attr stacked = a;
            stacked.stackIndex = 0;
            stacked.height = a.height * st.scale;
            const auto top = measured(stacked, fontText(st.shownTop(true)), true);
            const auto bottom = measured(stacked, fontText(st.shownBottom(true)), true);
            line.width = std::max({line.width, top.first, bottom.first});
            const double gap = st.type == TextEditorStack::kDiagonal ? 0.0 : stacked.height / kAscentPart;
            add(LaidSegment::kStack, i, i + 1, a, top.second + gap + bottom.second);
            ++i;
            continue;
        }
        std::int32_t to = i + 1;
        while (to < end) {
            const char16_t d = source.chars[static_cast<std::size_t>(to)];
            if (d == marks::kPlaceholder || d == marks::kStack || !source.char_attributes(to).same_attributes(a))
                break;
            ++to;
        }
        std::u16string t = fontText(
            std::u16string_view(source.chars).substr(static_cast<std::size_t>(i), static_cast<std::size_t>(to - i)));
        // A tab advances as a space does: vertical lines have no tab stops.
        std::replace(t.begin(), t.end(), u'\t', u' ');
        std::u16string ink;
        std::copy_if(t.begin(), t.end(), std::back_inserter(ink), [](char16_t ch) { return ch != u' '; });
        const double length = measured(a, t, true).second;
        line.width = std::max(line.width, measured(a, ink.empty() ? t : ink, false).first);
        add(LaidSegment::kText, i, to, a, length);
        i = to;
    }
    line.height = y;
}

void EditorLayout::repositionVertical(std::int32_t index)
{
    TextEditorContainer& K = mContainers[static_cast<std::size_t>(index)];
    const double s = mEd.global_scale();
    const double hf = horz_attach_factor(mEd.attachment()), vf = vert_attach_factor(mEd.attachment());
    K.lowExtent = K.offset.y - (1.0 - vf) * K.width;
    K.highExtent = K.offset.y + vf * K.width;
    const KoGePoint2d P(K.offset.x, K.offset.y + vf * K.width);
    const double a = hf * (s * K.actualWidth);
    // Lines go across from left to right, each a pitch further; their characters go down from their top.
    double bx = s * P.x - a;
    const double by = s * P.y;
    for (std::int32_t i = K.firstLine; i <= K.lastLine; ++i) {
        LaidLine& line = mLines[static_cast<std::size_t>(i)];
        line.edge = edgeOffset(line, K.width);
        const double y = P.y - line.edge;
        K.highExtent = std::max(K.highExtent, y);
        K.lowExtent = std::min(K.lowExtent, y - (line.trail + line.height));
        line.drawPos = KoGePoint3d(bx, by - s * line.edge, 0.0);
        // Both coordinates are scaled, as in horizontal text, so that hit tests find what is drawn.
        line.offset = KoGePoint2d(bx, s * y);
        const double r = s * spacing(line, kFullPitch);
        line.size = std::max(r, s * line.width);
        bx += r;
    }
}

double EditorLayout::columnsExtent() const
{
    const TextEditorColumns* columns = mEd.columns();
    const double n = static_cast<double>(columns->type() == TextEditorColumns::kStatic
                                             ? columns->count()
                                             : static_cast<std::int32_t>(mContainers.size()));
    return (n - 1) * columns->gutter() + n * columns->width();
}

double EditorLayout::actual_height() const
{
    if (mContainers.empty())
        return 0.0;
    // Columns of vertical text follow each other down the page.
    if (mContainers.size() > 1 && mEd.columns() && mEd.vertical() && !mEd.support().dimension)
        return columnsExtent();
    double h = 0.0;
    for (const TextEditorContainer& c : mContainers)
        h = std::max(h, c.actualHeight);
    return h;
}

double EditorLayout::actual_width() const
{
    if (mContainers.empty())
        return 0.0;
    if (mContainers.size() > 1 && mEd.columns() && !mEd.vertical() && !mEd.support().dimension)
        return columnsExtent();
    double w = 0.0;
    for (const TextEditorContainer& c : mContainers)
        w = std::max(w, c.actualWidth);
    return w;
}

} // namespace kodb::text
