/*
 * Runs the multibyte reader over the bytes with the loader itself as editor, then returns the text
 * left pending in the state.
 */
#include "text/entities/mtext/mtext_loader.h"

#include "text/editor/mtext_reader.h"

#include <kodb/foundation/strings/code_page.h>

namespace kodb {

MTextLoader::MTextLoader() : text::TextEditor(text::TextEditor::Support{}) {}

std::u16string MTextLoader::load(std::string_view bytes, std::uint32_t codePage)
{
    reset();
    text::TextEditorCharAttributes start = initial_char_attributes();
    if (codePage != 0)
        start.language = KoCodePage::CodePageToLanguage(codePage);
    text::TextEditorInputState state;
    state.codePage = codePage;
    text::multibyte_to_unicode_mtext(*this, bytes, state, start);
    // A member of a local is not moved implicitly; a plain return would copy the string.
    return std::move(state.pending);
}

} // namespace kodb
