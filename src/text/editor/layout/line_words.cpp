// The bounds of words and the caret stops within one line of editor text. A word that a wrap cuts goes on in the
// next line: the bounds say so, and the editor follows them there.

#include <kodb/text/editor/text_editor.h>

#include "text/editor/script_service.h"

#include <algorithm>
#include <cstdlib>

namespace kodb::text {

namespace {

using Attr = TextEditorCharAttributes;

// The marks that set a word apart from its neighbours: field, stack, custom run and dimension placeholder.
constexpr std::uint32_t kWordMarks = Attr::kFieldRun | Attr::kStackRun | Attr::kCustomRun | Attr::kPlaceholderRun;

// Whether a word runs on from one line into the next: no word starts where the second line begins, as the two
// lines read together.
bool wordRunsOn(const TextEditorLine& line, const TextEditorLine& next)
{
    if (line.length() == 0 || next.length() == 0)
        return false;
    const std::vector<std::uint8_t> joined = script::traits(line.chars + next.chars);
    const auto at = static_cast<std::size_t>(line.length());
    return (joined[at] & kWordStop) == 0 && (joined[at - 1] & kWhiteSpace) == 0 && (joined[at] & kWhiteSpace) == 0;
}

} // namespace

std::int32_t TextEditorLine::find_end_of_word(std::int32_t index, std::uint32_t flags, const TextEditorLine* next) const
{
    const std::int32_t n = length();
    const std::vector<std::uint8_t> traits = script::traits(chars);
    const Attr& first = char_attributes(std::clamp(index, 0, std::max(n - 1, 0)));
    bool sawWhiteSpace = false;
    for (std::int32_t i = std::max(index + 1, 0); i < n; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (!char_attributes(i).same_special(first, kWordMarks) || marks::isBreak(chars[at]))
            return i;
        if (traits[at] & kWhiteSpace) {
            if (flags & kStopAtWhiteSpace)
                return i;
            sawWhiteSpace = true;
            continue;
        }
        if (traits[at] & kWordStop) {
            // An abbreviation keeps its period.
            if ((flags & kTakePeriod) && !sawWhiteSpace && !first.is_special(kWordMarks) && chars[at] == u'.')
                return i + 1;
            return i;
        }
    }
    if (endStatus == LineStatus::kSoftWrap && next && wordRunsOn(*this, *next) &&
        next->char_attributes(0).same_special(first, kWordMarks))
        return -1;
    return n;
}

std::int32_t TextEditorLine::find_beginning_of_word(std::int32_t index, std::uint32_t,
                                                    const TextEditorLine* previous) const
{
    const std::int32_t n = length();
    const Attr& first = char_attributes(std::clamp(index, 0, std::max(n - 1, 0)));
    // A line that a wrap began starts no word by itself: whether one starts there the previous line tells.
    const bool wrapped = startStatus == LineStatus::kSoftWrap && previous && previous->length() > 0;
    if (n > 0) {
        const std::vector<std::uint8_t> traits = script::traits(chars);
        for (std::int32_t i = std::clamp(index, 0, n - 1); i >= 0; --i) {
            if (!char_attributes(i).same_special(first, kWordMarks))
                return i + 1;
            if ((traits[static_cast<std::size_t>(i)] & kWordStop) && !(i == 0 && wrapped))
                return i;
        }
    }
    if (!wrapped)
        return 0;
    return wordRunsOn(*previous, *this) &&
                   previous->char_attributes(previous->length() - 1).same_special(first, kWordMarks)
               ? -1
               : 0;
}

std::int32_t TextEditorLine::move_index(std::int32_t index, std::int32_t steps) const
{
    const std::int32_t n = length();
    if (steps == 0)
        return std::clamp(index, 0, n);
    const std::vector<std::uint8_t> traits = script::traits(chars);
    const std::int32_t direction = steps < 0 ? -1 : 1;
    std::int32_t left = std::abs(steps);
    std::int32_t p = index;
    while (left > 0) {
        p += direction;
        if (p <= 0)
            return 0;
        if (p >= n)
            return n;
        if (traits[static_cast<std::size_t>(p)] & kCharacterStop)
            --left;
    }
    return p;
}

} // namespace kodb::text
