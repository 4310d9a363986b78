/*
 * Translates between the drawing's text style records and the editor's own styles and font
 * indices. load_style() reads a record, resolves its TrueType or shape fonts to an index in the
 * font table, and adds the finished style to the editor; load_initial_style() empties the list
 * first and adds a plain style when the record cannot be used.
 * set_initial_char_attributes_from_style() then carries a loaded style over to the attributes that
 * new text starts with.
 */
#include <kodb/text/editor/text_editor.h>

#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "fonts/font_catalogue.h"
#include "symbols/text_styles/text_style_font.h"

#include "foundation/strings/ascii_case.h"

namespace kodb::text {

namespace {

/// A typeface that the record handed out, freed as the record's texts are.
struct OwnedText
{
    // Stays null until a record fills it. The struct must not be copied, since both copies would
    // free the same buffer.
    char16_t* text = nullptr;
    ~OwnedText()
    {
        void* buffer = text;
        if (buffer)
            koutDelBuffer(buffer);
    }
};

/// A shape-font file name as the font table keys it: lower case, with its extension.
std::u16string shapeKey(std::u16string_view name)
{
    // Lowered before the extension is compared, so a name in capitals does not get a second
    // extension. If the extension is .shx, both TXT and Txt.SHX become txt.shx.
    std::u16string key = kodb::asciiLowercase(std::u16string(name));
    const std::u16string extension = TextEditorFont::SHX_ext();
    if (key.size() < extension.size() || key.compare(key.size() - extension.size(), extension.size(), extension) != 0)
        key += extension;
    return key;
}

} // namespace

std::int32_t TextEditor::font_index_from_shx_names(std::u16string_view fontFile, std::u16string_view bigFontFile)
{
    // An empty big font name stays empty; shapeKey() would turn it into a bare extension, which
    // reads as a font.
    return fontIndexFromShx(shapeKey(fontFile), bigFontFile.empty() ? std::u16string() : shapeKey(bigFontFile));
}

std::int32_t TextEditor::font_index_from_shx_name(std::u16string_view name)
{
    // The first comma parts the font file from the big font: "txt,big" gives txt and big. With
    // "txt," the second name is empty, the same as no big font.
    const std::size_t comma = name.find(u',');
    if (comma == std::u16string_view::npos)
        return font_index_from_shx_names(name, {});
    return font_index_from_shx_names(name.substr(0, comma), name.substr(comma + 1));
}

std::int32_t TextEditor::font_index_from_truetype_attributes(std::u16string_view typeface, std::int32_t pitchAndFamily)
{
    CFontInfoImp& catalogue = koFontInfo().imp();
    const std::u16string native = catalogue.TypefaceEnglishToNative(std::u16string(typeface));
    CFontInfoItem* item = nullptr;
    // A pitch and family of zero counts as not given and is taken from the installed font of that
    // name; when the catalogue has none, zero is passed on.
    if (pitchAndFamily == 0 && catalogue.FontInfoFromTypeFaceName(native, &item) && item)
        pitchAndFamily = item->pitchAndFamily();
    return font_index_from_truetype_name(native, false, false, 0, pitchAndFamily);
}

bool TextEditor::load_style(const KoDbTextStyleTableRecord& record, bool force)
{
    const char16_t* name = nullptr;
    static_cast<void>(record.getName(name));
    const std::u16string styleName = name ? name : u"";
    // Unless forced, a style without a name, or with a bar in it such as "plan|notes", is not
    // loaded and nothing is added.
    if (!force && (styleName.empty() || styleName.find(u'|') != std::u16string::npos))
        return false;
    TextEditorStyle style;
    style.name = styleName;
    style.objectId = record.objectId();
    TextEditorCharAttributes& a = style.attributes;
    OwnedText owned;
    int bold = 0, italic = 0, charset = 0, pitch = 0;
    // A non-empty typeface makes the style a TrueType one; in the other cases the shape font files
    // decide.
    const bool outline =
        record.font(owned.text, bold, italic, charset, pitch) == Tarn::eOk && owned.text && *owned.text;
    // Points into the buffer that owned frees, so it is good until this method returns.
    const char16_t* typeface = owned.text;
    if (outline) {
        a.fontIndex =
            static_cast<std::uint16_t>(font_index_from_truetype_name(typeface, bold != 0, italic != 0, charset, pitch));
        a.setFlag(TextEditorCharAttributes::kBoldFlag, bold != 0);
        a.setFlag(TextEditorCharAttributes::kItalicFlag, italic != 0);
    } else {
        const char16_t* file = nullptr;
        const char16_t* bigFont = nullptr;
        static_cast<void>(record.fileName(file));
        static_cast<void>(record.bigFontFileName(bigFont));
        // A style that names no font draws in the font that single-line texts of it take.
        a.fontIndex = static_cast<std::uint16_t>(fontIndexFromShx(drawnFontFile(file), bigFont ? bigFont : u""));
    }
    // The condition groups as (size is zero or a dimension is edited): a record size of 0 takes
    // the editor's text height, and a size of 3.5 is used as it is outside dimensions.
    a.height = record.textSize() == 0.0 || mSupport.dimension ? text_height() : record.textSize();
    a.widthFactor = record.xScale();
    a.obliqueAngle = normalize_oblique_angle(record.obliquingAngle());
    a.language = font_bigfont_language(a);
    // The charset of the record is a fallback for fonts that name no language themselves.
    if (a.language == 0 && charset != 1)
        a.language = KoCodePage::CharSetToLanguage(charset);
    const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(&record);
    if (annotative && annotative->annotative(const_cast<KoDbTextStyleTableRecord*>(&record))) {
        // An annotative size is brought down by the scale factor: a height of 10 at a factor of 2
        // becomes 5.
        a.height /= anno_scale_factor();
        style.annotative = true;
    }
    style.verticalShx = record.isVertical();
    addStyle(style);
    return true;
}

void TextEditor::load_initial_style(const KoDbObjectId& styleId)
{
    // The list starts anew, and one of the two ways below adds the initial style.
    mStyles.clear();
    if (!styleId.isNull()) {
        KoDbObjectPointer<KoDbTextStyleTableRecord> record(styleId, KoDb::kForRead);
        // Forced, because the initial style is needed even when its name is empty or has a bar.
        if (record.status() == Tarn::eOk && load_style(*record, true))
            return;
    }
    TextEditorStyle style;
    // The fallback keeps the id it was asked for, although its attributes are the defaults.
    style.objectId = styleId;
    addStyle(style);
}

void TextEditor::set_initial_char_attributes_from_style(const TextEditorStyle& style, bool takeHeight)
{
    const TextEditorCharAttributes& from = style.attributes;
    // Bold and italic are set one by one, so the other flags of the initial attributes stay as
    // they were.
    mInitial.fontIndex = from.fontIndex;
    mInitial.setFlag(TextEditorCharAttributes::kBoldFlag, from.bold());
    mInitial.setFlag(TextEditorCharAttributes::kItalicFlag, from.italic());
    mInitial.widthFactor = from.widthFactor;
    mInitial.obliqueAngle = from.obliqueAngle;
    if (takeHeight)
        mInitial.height = from.height;
    mInitial.language = from.language != 0 ? from.language : font_from_index(from.fontIndex).language(0);
    // At 5 the style decides; otherwise 1 is horizontal and the other values are vertical.
    mVertical = mFlowDirection == 5 ? style.verticalShx : mFlowDirection != 1;
}

std::int32_t TextEditor::text_style_codepage_index(const KoDbObjectId& styleId)
{
    KoDbObjectPointer<KoDbTextStyleTableRecord> record(styleId, KoDb::kForRead);
    if (record.status() != Tarn::eOk)
        return 0;
    OwnedText typeface;
    int bold = 0, italic = 0, charset = 0, pitch = 0;
    if (record->font(typeface.text, bold, italic, charset, pitch) != Tarn::eOk)
        return 0;
    if (typeface.text && *typeface.text) {
        // The typeface's own charset is asked first. When that is zero, the big font below
        // decides, and without one the index is 0.
        const std::int32_t set = TextEditorFont::TTF_charset(typeface.text);
        if (set != 0)
            return KoCodePage::CharSetToCodePageIndex(set);
    }
    const char16_t* bigFont = nullptr;
    if (record->bigFontFileName(bigFont) == Tarn::eOk && bigFont && *bigFont)
        return bigfont_codepage_index(bigFont);
    return 0;
}

} // namespace kodb::text
