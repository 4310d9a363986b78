// MText contents come from drawings: any text must read, lay out and write back without a fault. Writing is settled
// after one round: paragraph spaces read within 0.25 to 4 heights, so a first writing may still change once when it
// is read (a space of 0 comes back as 0.25), but what the second writing wrote reads back to itself.

#include "text/editor/mtext_reader.h"
#include "text/editor/mtext_writer.h"

#include <kodb/text/editor/text_editor.h>
#include <kodb/text/editor/text_layout.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first byte chooses the width and the columns; the rest are UTF-16 units, lone surrogates included.
    const std::uint8_t shape = data[0];
    std::u16string contents;
    for (std::size_t i = 1; i + 1 < size; i += 2)
        contents += static_cast<char16_t>(data[i] | (data[i + 1] << 8));

    kodb::text::TextEditor editor{kodb::text::TextEditor::Support{}};
    kodb::text::read_mtext(editor, contents);
    const std::u16string written = kodb::text::write_mtext(editor, 4, kodb::text::TextEditorOutputState::kStored);
    kodb::text::TextEditor again{kodb::text::TextEditor::Support{}};
    kodb::text::read_mtext(again, written);
    const std::u16string settled = kodb::text::write_mtext(again, 4, kodb::text::TextEditorOutputState::kStored);
    kodb::text::TextEditor last{kodb::text::TextEditor::Support{}};
    kodb::text::read_mtext(last, settled);
    if (kodb::text::write_mtext(last, 4, kodb::text::TextEditorOutputState::kStored) != settled)
        std::abort();
    static_cast<void>(kodb::text::write_unicode_text(editor));
    static_cast<void>(kodb::text::version_from_mtext(contents));
    // The same bytes as the multibyte contents of an older file, in a Western or a Japanese drawing.
    {
        kodb::text::TextEditor loader{kodb::text::TextEditor::Support{}};
        kodb::text::TextEditorInputState state;
        state.codePage = (shape & 0x20) ? 932 : 1252;
        const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
        kodb::text::multibyte_to_unicode_mtext(loader, bytes, state, kodb::text::TextEditorCharAttributes());
        static_cast<void>(
            kodb::text::prepare_for_multibyte_mtext(state.pending, kodb::text::TextEditorCharAttributes()));
    }

    kodb::text::MTextLayoutRequest request;
    request.contents = contents;
    request.definedWidth = (shape & 0x0F) * 0.5;
    request.definedHeight = ((shape >> 4) & 0x03) * 1.5;
    request.attachment = static_cast<kodb::text::Attachment>(1 + shape % 9);
    if (shape & 0x40) {
        request.columns.type = (shape & 0x80) ? kodb::text::ColumnType::kDynamic : kodb::text::ColumnType::kStatic;
        request.columns.count = 2 + (shape & 0x3);
        request.columns.width = 2.0;
        request.columns.gutter = 0.5;
    }
    // Every third input is the text of a dimension, whose placeholders show a measurement.
    request.dimension = size % 3 == 0;
    request.measurement = u"{\\H0.5x;12.5}";
    request.alternateMeasurement = u"0.49";
    auto layout = kodb::text::TextLayout::create(request);
    if (!layout)
        return 0;
    static_cast<void>(layout->fragments());
    static_cast<void>(layout->lineBoxes());
    for (std::int32_t i = 0; i < layout->columnCount(); ++i)
        static_cast<void>(layout->columnContents(i));
    return 0;
}
