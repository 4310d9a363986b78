// The spelling check of MText contents, run by run, the format codes kept.

#include "text/editor/mtext_speller.h"

#include "text/editor/mtext_reader.h"
#include "text/editor/mtext_writer.h"

#include <kodb/text/editor/text_editor.h>

namespace kodb::text {

namespace {

using Attr = TextEditorCharAttributes;

// Breaks, placeholders, stack marks and characters with special attributes end a run, so text on
// either side of one reaches the callback in separate calls.
bool checkable(const TextEditorLine& line, std::int32_t at)
{
    const char16_t c = line.chars[static_cast<std::size_t>(at)];
    return !line.char_attributes(at).is_special(Attr::kSpecial) && !marks::isBreak(c) && c != marks::kPlaceholder &&
           c != marks::kStack;
}

} // namespace

// Returns 1 with mCorrected set, 0 when no run changed, or -1 as soon as the callback answers -1;
// mCorrected is written only for 1.
std::int32_t MTextSpeller::check(CheckRun checkRun, void* context)
{
    if (!checkRun || mContents.empty())
        return 0;
    TextEditor editor{TextEditor::Support{}};
    read_mtext(editor, mContents);
    bool changed = false;
    for (TextEditorLine& line : editor.lines()) {
        // A replacement may differ in length, so the line is built anew while at and end keep
        // indexing the old characters.
        TextEditorLine rebuilt;
        rebuilt.paraIndex = line.paraIndex;
        rebuilt.startStatus = line.startStatus;
        rebuilt.endStatus = line.endStatus;
        for (std::int32_t at = 0; at < line.length();) {
            const Attr& look = line.char_attributes(at);
            if (!checkable(line, at)) {
                rebuilt.append(std::u16string_view(line.chars).substr(static_cast<std::size_t>(at), 1), look);
                ++at;
                continue;
            }
            std::int32_t end = at + 1;
            // Plain "ab" followed by bold "cd" gives two runs, at 0 to 2 and 2 to 4.
            while (end < line.length() && checkable(line, end) && line.char_attributes(end).same_attributes(look))
                ++end;
            std::u16string run = line.chars.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(end - at));
            const std::u16string before = run;
            const std::int32_t answer = checkRun(context, run);
            if (answer == -1)
                return -1;
            // An answer of 1 that leaves the text as it was counts as no change.
            if (answer == 1 && run != before) {
                changed = true;
                rebuilt.append(run, look);
            } else {
                // Copied singly because same_attributes may pass over differences, such as
                // customIndex, which the writer compares separately.
                for (std::int32_t i = at; i < end; ++i)
                    rebuilt.append(std::u16string_view(line.chars).substr(static_cast<std::size_t>(i), 1),
                                   line.char_attributes(i));
            }
            at = end;
        }
        line = std::move(rebuilt);
    }
    if (!changed)
        return 0;
    // Version 4 is the highest write_mtext writes; the flag leaves out the break ending the last
    // line.
    mCorrected = write_mtext(editor, 4, TextEditorOutputState::kStored | TextEditorOutputState::kNoTrailingBreak);
    return 1;
}

} // namespace kodb::text
