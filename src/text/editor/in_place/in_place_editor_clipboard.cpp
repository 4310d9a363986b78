#include <kodb/text/editor/in_place_editor.h>

#include "text/editor/in_place/in_place_editor_imp.h"
#include "text/editor/mtext_reader.h"
#include "text/editor/mtext_writer.h"

#include <kodb/foundation/colors/entity_color.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/text/markup/rich_text.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

namespace kodb::text {

namespace {

using Attr = TextEditorCharAttributes;

/// The settings of both directions of the rich-text exchange: the text's style, height and colour, and the
/// editor's palette.
template <typename Converter>
Converter richTextConverter(const MTextLayoutRequest& request, const TextEditor& editor, InPlaceEditor& palette)
{
    Converter convert;
    convert.textStyle = request.textStyle;
    convert.textHeight = request.textHeight;
    convert.referenceSize = InPlaceEditor::calc_rtf_textsize(request.textHeight, 1.0);
    convert.defaultColour = TextEditor::color_to_rgb(editor.color_from_index(0));
    convert.hookContext = &palette;
    convert.indexToColour = &InPlaceEditor::IndexToRGB;
    convert.colourToIndex = &InPlaceEditor::RGBToIndex;
    return convert;
}

// The multibyte clipboard forms are text of the system code page. A character that it lacks is written as its
// Unicode escape, which every reader of these forms reads back; a byte that stands for no character reads as "?".
std::string systemBytes(std::u16string_view text)
{
    const CodePageTable* table = codePageTable(systemCodePage());
    std::string out;
    for (const char16_t c : text) {
        const std::uint16_t code = c < 0x80 ? c : table ? table->encode(c) : 0;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (code != 0) {
            if (code > 0xFF)
                out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
        } else {
            char escape[16];
            std::snprintf(escape, sizeof escape, "\\U+%04X", static_cast<unsigned>(c));
            out += escape;
        }
    }
    return out;
}

std::u16string fromSystemBytes(std::string_view bytes)
{
    const CodePageTable* table = codePageTable(systemCodePage());
    std::u16string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        char16_t c = byte;
        if (byte >= 0x80) {
            if (table && table->isLeadByte(byte) && i + 1 < bytes.size())
                c = table->decode(byte, static_cast<std::uint8_t>(bytes[++i]));
            else
                c = table ? table->decode(byte) : u'\0';
            if (c == 0)
                c = u'?';
        }
        out += c;
    }
    return out;
}

/// Fields carried from one text into another: each field is one entry there, however many characters show it.
struct FieldCopies
{
    const TextEditor& from;
    TextEditor& to;
    std::map<std::uint16_t, std::uint16_t> made{};
    std::uint16_t copy(std::uint16_t index)
    {
        std::uint16_t& copied = made[index];
        if (copied == 0)
            copied = static_cast<std::uint16_t>(to.field_index_from_field(from.field_from_index(index)));
        return copied;
    }
};

} // namespace

void InPlaceEditor::add_trailing_newline(std::vector<TextEditorLine>& lines) const
{
    const std::int32_t end = text_length();
    if (mImp->selection.is_empty() || !mImp->editor.support().paragraphs || mImp->selection.high() < end)
        return;
    const std::int32_t start = find_beginning_of_paragraph(end);
    if (start == end || mImp->selection.low() > start)
        return;
    if (lines.empty() || lines.back().length() == 0)
        return;
    TextEditorLine& last = lines.back();
    last.append(std::u16string_view(&marks::kParagraphEnd, 1), last.char_attributes(last.length() - 1));
    last.endStatus = LineStatus::kParagraph;
    lines.emplace_back();
}

void InPlaceEditor::selectionLines(TextEditor& part) const
{
    part.setInitialCharAttributes(mImp->editor.initial_char_attributes());
    std::vector<TextEditorLine>& lines = part.lines();
    FieldCopies fieldCopies{mImp->editor, part};
    for (std::int32_t i = mImp->selection.low(); i < mImp->selection.high(); ++i) {
        const char16_t c = mImp->chars[static_cast<std::size_t>(i)];
        TextEditorCharAttributes a = mImp->attributes[static_cast<std::size_t>(i)];
        if (a.stackIndex != 0)
            a.stackIndex =
                static_cast<std::uint16_t>(part.stack_index_from_stack(mImp->editor.stack_from_index(a.stackIndex)));
        if (a.fieldIndex != 0)
            a.fieldIndex = fieldCopies.copy(a.fieldIndex);
        if (a.colorIndex != 0)
            a.colorIndex = static_cast<std::uint16_t>(
                part.color_index_from_color(mImp->editor.color_from_index(a.colorIndex).color,
                                            mImp->editor.color_from_index(a.colorIndex).tarnIndex));
        TextEditorParaAttributes para =
            mImp->editor.para_attributes_from_index(mImp->paras[static_cast<std::size_t>(i)]);
        for (std::int32_t l = 0; l < para.numbering.level && l < TextEditorParaNumbering::kMaxLevels; ++l)
            para.numbering.index[l] = static_cast<std::uint16_t>(
                part.numbering_index_from_numbering(mImp->editor.numbering_from_index(para.numbering.index[l])));
        lines.back().paraIndex = part.para_attributes_index_from_para_attributes(para);
        lines.back().append(std::u16string_view(&c, 1), a);
        if (marks::isBreak(c)) {
            lines.back().endStatus = LineStatus::kParagraph;
            lines.emplace_back();
        }
    }
    verify_dimensions_in_selection(lines);
    add_trailing_newline(lines);
    for (const std::int32_t kind : {1, 2})
        part.setPlaceholderAttributes(kind, mImp->editor.placeholderAttributes(kind));
    // The copy shows the labels of its list items as text, as stored contents do.
    part.number_lines();
}

std::int32_t InPlaceEditor::calc_rtf_textsize(double, double)
{
    // Rich text measures its sizes against one fixed reference, whatever the text's own height.
    return 240;
}

std::uint32_t InPlaceEditor::rgb_from_index(std::int32_t index) const
{
    if (index < 1 || index > 255)
        return 0;
    const std::uint8_t* rgb = KoCmEntityColor::mLUT[index];
    return rgb[0] | static_cast<std::uint32_t>(rgb[1]) << 8 | static_cast<std::uint32_t>(rgb[2]) << 16;
}

std::int32_t InPlaceEditor::index_from_rgb(std::uint32_t rgb) const
{
    return KoCmEntityColor::lookUpTCI(static_cast<std::uint8_t>(rgb & 0xFF), static_cast<std::uint8_t>(rgb >> 8 & 0xFF),
                                      static_cast<std::uint8_t>(rgb >> 16 & 0xFF));
}

std::uint32_t InPlaceEditor::IndexToRGB(void* editor, std::int32_t index)
{
    return editor ? static_cast<const InPlaceEditor*>(editor)->rgb_from_index(index) : 0;
}

std::int32_t InPlaceEditor::RGBToIndex(void* editor, std::uint32_t rgb)
{
    return editor ? static_cast<const InPlaceEditor*>(editor)->index_from_rgb(rgb) : 0;
}

void InPlaceEditor::copy()
{
    if (mImp->selection.is_empty())
        return;
    // The selection as lines of its own, each form written from them.
    TextEditor part{TextEditor::Support{}};
    selectionLines(part);
    // A form that comes out empty is not offered; the others still are.
    const auto offer = [&](ClipboardForm form, std::u16string data) {
        if (!data.empty())
            set_clipboard_data(form, std::move(data));
    };
    const auto offerBytes = [&](ClipboardForm form, std::string data) {
        if (!data.empty())
            setClipboardBytes(form, std::move(data));
    };
    // The forms with format codes come only from multi-line text.
    if (!mImp->editor.support().singleLine) {
        offer(ClipboardForm::kMText, write_mtext(part, 4, TextEditorOutputState::kClipboard));
        const std::u16string version2 = write_mtext(part, 2, TextEditorOutputState::kClipboard);
        offer(ClipboardForm::kMTextVersion2, version2);
        offerBytes(ClipboardForm::kMTextMultibyte,
                   systemBytes(prepare_for_multibyte_mtext(version2, part.initial_char_attributes())));
        offer(ClipboardForm::kRichText, richTextConverter<CMTextToRTF>(mImp->request, mImp->editor, *this)
                                            .Convert(write_mtext(part, 4, TextEditorOutputState::kClipboardRichText)));
    }
    // Dimension text also offers the two strings that its placeholders show.
    if (mImp->editor.support().dimension) {
        offer(ClipboardForm::kDimensionFirst, mImp->editor.dimension_string(1));
        offer(ClipboardForm::kDimensionSecond, mImp->editor.dimension_string(2));
    }
    offer(ClipboardForm::kSingleLine,
          write_unicode_dtext(part, part.lines(), TextEditorOutputState::kClipboardSingleLine));
    offerBytes(ClipboardForm::kSingleLineMultibyte,
               write_multibyte_dtext(part, part.lines(), TextEditorOutputState::kClipboardSingleLine));
    const std::u16string plain = write_unicode_text(part);
    offer(ClipboardForm::kPlainText, plain);
    offerBytes(ClipboardForm::kPlainTextMultibyte, systemBytes(plain));
}

bool InPlaceEditor::insertBytes(UndoKind kind, ClipboardForm form, std::string_view data, bool interactive)
{
    ClipboardForm wide = form;
    switch (form) {
    case ClipboardForm::kMTextMultibyte: wide = ClipboardForm::kMTextVersion2; break;
    case ClipboardForm::kRichText: break;
    case ClipboardForm::kSingleLineMultibyte: wide = ClipboardForm::kSingleLine; break;
    case ClipboardForm::kPlainTextMultibyte: wide = ClipboardForm::kPlainText; break;
    default: return false;
    }
    return insert_text(kind, wide, fromSystemBytes(data), interactive);
}

void InPlaceEditor::cut(bool interactive)
{
    copy();
    if (mImp->selection.is_empty())
        return;
    if (interactive) {
        remove_highlights();
        prepare_undo(UndoKind::kCut, false);
    }
    delete_selection();
    // A dimension value whose measurement went with the cut shows its placeholder again, as after any deletion.
    cleanup_components(3);
    if (interactive)
        draw_highlights();
}

bool InPlaceEditor::insert_text(UndoKind kind, ClipboardForm form, std::u16string_view data, bool interactive)
{
    // The wide forms and rich text are read here; any other form leaves the text and the selection as they are.
    TextEditor scratch{TextEditor::Support{}};
    scratch.setInitialCharAttributes(mImp->editor.initial_char_attributes());
    switch (form) {
    case ClipboardForm::kMText:
    case ClipboardForm::kMTextVersion2: read_mtext(scratch, data); break;
    case ClipboardForm::kRichText: {
        CRTFToMText convert = richTextConverter<CRTFToMText>(mImp->request, mImp->editor, *this);
        read_mtext(scratch, convert.Convert(data));
        break;
    }
    case ClipboardForm::kSingleLine: read_dtext(scratch, data); break;
    case ClipboardForm::kPlainText: read_plain_text(scratch, data); break;
    default: return false;
    }
    if (interactive) {
        remove_highlights();
        prepare_undo(kind, false);
    }
    delete_selection();
    const std::int32_t at = mImp->selection.end;
    std::u16string chars;
    std::vector<Attr> attributes;
    std::vector<std::int32_t> paras;
    FieldCopies fieldCopies{scratch, mImp->editor};
    for (const TextEditorLine& line : scratch.lines())
        for (std::int32_t i = 0; i < line.length(); ++i) {
            chars += line.chars[static_cast<std::size_t>(i)];
            Attr a = line.char_attributes(i);
            // Indexes of the pasted text's own tables become this text's.
            if (a.stackIndex != 0)
                a.stackIndex = static_cast<std::uint16_t>(
                    mImp->editor.stack_index_from_stack(scratch.stack_from_index(a.stackIndex)));
            if (a.fieldIndex != 0)
                a.fieldIndex = fieldCopies.copy(a.fieldIndex);
            if (a.colorIndex != 0)
                a.colorIndex = static_cast<std::uint16_t>(mImp->editor.color_index_from_color(
                    scratch.color_from_index(a.colorIndex).color, scratch.color_from_index(a.colorIndex).tarnIndex));
            attributes.push_back(a);
            paras.push_back(mImp->editor.para_attributes_index_from_para_attributes(
                scratch.para_attributes_from_index(line.paraIndex)));
        }
    const std::int32_t own = at < text_length() ? mImp->paras[static_cast<std::size_t>(at)]
                             : at > 0           ? mImp->paras[static_cast<std::size_t>(at - 1)]
                                                : 0;
    replace(at, at, chars, attributes);
    // Each paragraph that the pasted text ends takes the values the text gives it, the paragraph the cursor was in
    // included; the paragraph that the paste ends in goes on with the text after the cursor and keeps its own.
    const auto endsParagraph = [](char16_t c) { return marks::isBreak(c) && c != marks::kLineFeed; };
    std::size_t lastEnd = chars.size();
    for (std::size_t i = 0; i < chars.size(); ++i)
        if (endsParagraph(chars[i]))
            lastEnd = i;
    if (lastEnd < chars.size()) {
        std::int32_t start = at;
        while (start > 0 && !endsParagraph(mImp->chars[static_cast<std::size_t>(start - 1)]))
            --start;
        for (std::int32_t i = start; i < at; ++i)
            mImp->paras[static_cast<std::size_t>(i)] = paras.front();
    }
    for (std::size_t i = 0; i < paras.size() && at + static_cast<std::int32_t>(i) < text_length(); ++i)
        mImp->paras[static_cast<std::size_t>(at) + i] = lastEnd < chars.size() && i <= lastEnd ? paras[i] : own;
    rebuild();
    flatten();
    relayout();
    // What lies past the text's limit was cut off.
    std::int32_t end = std::min(at + static_cast<std::int32_t>(chars.size()), text_length());
    // Pasted contents carry list labels as text: they become numbering again. Of contents, the line the paste
    // ends in stays as it is: it goes on with the text that was there.
    // The paste is one step of the history: the numbering and the capitals it brings record none of their own.
    const bool recording = std::exchange(mImp->recording, false);
    if (mImp->numberingOn) {
        mImp->selection = {at, end};
        static_cast<void>(assign_numbering(mImp->selection, true,
                                           form == ClipboardForm::kMText || form == ClipboardForm::kMTextVersion2 ||
                                               form == ClipboardForm::kRichText));
        end = mImp->selection.high();
    }
    if (interactive && auto_caps() && end > at) {
        // Pasted text in capitals, as typed text is.
        mImp->selection = {at, end};
        const std::int32_t length = text_length();
        change_case(true, false);
        end += text_length() - length;
    }
    // A pasted placeholder of dimension text becomes its value when it comes first.
    mImp->selection = {end, end};
    cleanup_components(3);
    mImp->recording = recording;
    if (interactive) {
        takeCursorAttributes();
        draw_highlights();
    }
    return true;
}

} // namespace kodb::text
