#pragma once

#include <kodb/text/editor/text_editor.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kodb {

/// Turns the multibyte contents of an MText of an older drawing file into wide contents. It is an editor that only
/// reads and never lays out, so it loads no font; its reading keeps every code as written and resolves the escapes
/// that the multibyte form gives characters of other code pages.
class MTextLoader : public text::TextEditor
{
public:
    MTextLoader();

    /// The wide contents of bytes written in the code page (0: the system's), read from the language of that code
    /// page.
    std::u16string load(std::string_view bytes, std::uint32_t codePage);
};

} // namespace kodb
