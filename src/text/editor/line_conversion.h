#pragma once

#include <kodb/text/editor/text_editor.h>

#include <cstdint>
#include <vector>

namespace kodb::text {

class EditorLayout;
class TextMeasurer;

/// Rewrites the laid-out lines of an editor into lines that an older MText version can hold. The mode is that
/// version: below 2, tabs and indents become spaces and the lines keep no paragraph values of their own; at 2 and
/// 3, tabs stay tabs with explicit stops and indents become paragraph indents; from 4 the lines keep their layout.
/// Below 4, distributed paragraphs are converted as centred ones and justified ones as unaligned. With
/// keepParagraph every line keeps its paragraph and a gap becomes the nearest whole number of spaces; without, a
/// gap becomes whole spaces whose width is stretched to cover it exactly. The layout is made again with the
/// converted alignments and left so; the editor's lines keep their paragraphs.
std::vector<TextEditorLine> convert_lines(TextEditor& editor, EditorLayout& layout, TextMeasurer& measurer,
                                          std::int32_t mode, bool keepParagraph);

} // namespace kodb::text
