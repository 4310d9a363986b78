// The text a single-line text shows, and the field that may give it.

#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/editor/mtext_contents.h>
#include <kodb/text/entities/text.h>

#include <cmath>

#include "database/filers/exchange/shared_group_codes.h"
#include "fonts/shape_store.h"
#include "text/entities/text_field_link.h"
#include "text/entities/text_fields.h"
#include "text/entities/text_imp.h"

namespace kodb {

namespace {

// Thread rule: the fields folder installs its link while the library starts, before other threads use it.
TextFieldLink* installedLink = nullptr;

// Opens an object that is only open for read for write, for the length of a field step.
class WriteForTheMoment
{
public:
    explicit WriteForTheMoment(KoDbObject& object) : object_(object)
    {
        if (!object.isWriteEnabled())
            upgraded_ = object.upgradeOpen() == Tarn::eOk;
    }
    ~WriteForTheMoment()
    {
        if (upgraded_)
            (void)object_.downgradeOpen();
    }
    WriteForTheMoment(const WriteForTheMoment&) = delete;
    WriteForTheMoment& operator=(const WriteForTheMoment&) = delete;
    bool writable() const { return object_.isWriteEnabled(); }

private:
    KoDbObject& object_;
    bool upgraded_ = false;
};

constexpr const char16_t* kChecksumKey = u"KOFD_FIELDTEXT_CHECKSUM";

// The code page of a double-byte character set of a font; 0 for any other.
std::int32_t codePageOfCharset(int charset)
{
    return KoCodePage::CharSetIsDoubleByte(charset) ? static_cast<std::int32_t>(KoCodePage::CharSetToCodePage(charset))
                                                    : 0;
}

// The code page of a text for files before wide characters: that of its style's font, else the one that its
// extended data recorded; 0 for none.
std::int32_t codePageOfText(const KoDbImpText& text)
{
    KoDbTextStyleTableRecord* style = nullptr;
    if (!text.textStyle.isNull() && kodbOpenKoDbObject(style, text.textStyle, KoDb::kForRead) == Tarn::eOk) {
        char16_t* typeface = nullptr;
        int bold = 0;
        int italic = 0;
        int charset = 0;
        int pitch = 0;
        const bool known = style->font(typeface, bold, italic, charset, pitch) == Tarn::eOk;
        void* owned = typeface;
        koutDelBuffer(owned);
        // Without a double-byte outline font, the big font's name tells its code page.
        const char16_t* bigFont = nullptr;
        std::int32_t bigFontPage = 0;
        if (style->bigFontFileName(bigFont) == Tarn::eOk && bigFont && *bigFont)
            bigFontPage = codePageOfIndex(bigFontCodePageOf(bigFont));
        (void)style->close();
        if (known)
            if (const std::int32_t page = codePageOfCharset(charset))
                return page;
        if (bigFontPage)
            return bigFontPage;
    }
    return recordedCodePage(*text.text());
}

} // namespace

std::int32_t recordedCodePage(const KoDbObject& object)
{
    resbuf* xdata = object.xData(u"TarnStringInfo");
    std::int32_t page = 0;
    for (const resbuf* item = xdata; item && item->rbnext; item = item->rbnext)
        if (item->restype == kodb::ztx::kXDataString && item->resval.rstring &&
            std::u16string_view(item->resval.rstring) == u"MIFCodePage" &&
            item->rbnext->restype == kodb::ztx::kXDataInteger16) {
            // The mark names the Windows code page that the texts came from.
            const auto named = static_cast<std::uint32_t>(item->rbnext->resval.rint);
            page = kodb::isSupportedCodePage(named) ? static_cast<std::int32_t>(named) : 0;
            break;
        }
    if (xdata)
        (void)koutRelRb(xdata);
    return page;
}

bool sameFieldChecksum(double a, double b)
{
    return std::fabs(a - b) <= 1e-10 * std::fmax(1.0, std::fabs(a));
}

void recordFieldChecksum(const KoDbImpText& text, std::int32_t version, bool binaryFile)
{
    TextFieldLink* link = textFieldLink();
    if (!link || !text.text()->hasFields())
        return;
    const bool unicode = !KoDb::kodbIsOlderZsfVersion(version);
    const std::u16string written = displayedText(text);
    const double sum = fieldTextChecksum(written, unicode, unicode || !binaryFile ? 0 : codePageOfText(text));
    if (KoDbField* field = link->open(*text.text(), true)) {
        (void)link->setRealData(field, kChecksumKey, sum);
        link->close(field);
    }
}

void checkFieldChecksum(KoDbImpText& text, std::int32_t version, bool binaryFile)
{
    TextFieldLink* link = textFieldLink();
    if (!link || !text.text()->hasFields())
        return;
    KoDbField* field = link->open(*text.text(), true);
    if (!field)
        return;
    double stored = 0.0;
    if (!link->takeRealData(field, kChecksumKey, stored)) {
        link->close(field);
        return;
    }
    const bool unicode = !KoDb::kodbIsOlderZsfVersion(version);
    const std::int32_t page = unicode || !binaryFile ? 0 : codePageOfText(text);
    const double read = fieldTextChecksum(text.string, unicode, page);
    std::u16string evaluated;
    // A text that another program changed without knowing the field gives the field its new text.
    const bool edited =
        !sameFieldChecksum(read, stored) && !(link->text(field, field_text::kEvaluated, evaluated) &&
                                              sameFieldChecksum(fieldTextChecksum(evaluated, unicode, page), read));
    bool dissolve = false;
    if (edited && !text.string.empty())
        dissolve = link->setCode(field, text.string, 0) == Tarn::eOk;
    link->close(field);
    if (dissolve)
        (void)dissolveTextField(text);
}

// Escapes resolve in place and never lengthen the text.
void resolveFieldEscapes(std::u16string& text)
{
    if (text.empty())
        return;
    (void)convertFromMIFCIF(text.data());
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
}

void setTextFieldLink(TextFieldLink* link)
{
    installedLink = link;
}

TextFieldLink* textFieldLink()
{
    return installedLink;
}

Tarn::ErrorStatus rewriteChangedFieldCode(KoDbField* field, std::int32_t mode, TextFieldLink*& link,
                                          const std::function<void(std::u16string&)>& edit)
{
    link = nullptr;
    if (!field)
        return Tarn::eInvalidInput;
    if (mode != 1)
        return Tarn::eNotImplementedYet;
    TextFieldLink* installed = textFieldLink();
    if (!installed)
        return Tarn::eNotImplementedYet;
    if (installed->intData(field, u"KOFD_FIELDTEXT_SKIPMODIFIED") > 0)
        return Tarn::eOk;
    link = installed;
    const std::int32_t readFlags = link->isTextField(field) ? field_text::kReference : field_text::kWithMarkers;
    return link->rewriteCode(field, readFlags, field_text::kTextField, edit);
}

bool holdsFieldCode(const std::u16string& text)
{
    const std::size_t open = text.find(u"%<");
    return open != std::u16string::npos && text.find(u">%", open + 2) != std::u16string::npos;
}

// The stored string doubles as the cache of the field's evaluated text, so reading the text may fill it.
const std::u16string& displayedText(const KoDbImpText& text, KoDbField** shownField)
{
    if (shownField)
        *shownField = nullptr;
    TextFieldLink* link = textFieldLink();
    if (!link || (!text.string.empty() && !holdsFieldCode(text.string)) || !text.text()->hasFields())
        return text.string;
    KoDbField* field = link->open(*text.text(), false);
    if (!field)
        return text.string;
    if (link->intData(field, u"KOFD_FIELDTEXT_ATTDEF") > 0) {
        link->close(field);
        return text.string;
    }
    std::u16string evaluated;
    // The field of a multi-line object gives its MText's contents; its own string is their plain text.
    if (link->text(field, field_text::kEvaluated, evaluated))
        const_cast<KoDbImpText&>(text).string =
            text.multilineValue() ? text::plainText(evaluated) : std::move(evaluated);
    if (shownField)
        *shownField = field;
    else
        link->close(field);
    return text.string;
}

Tarn::ErrorStatus storeTextString(KoDbImpText& text, std::u16string string)
{
    KoDbText& entity = *text.text();
    if (string.empty()) {
        text.string.clear();
        // The object's field store answers whether there was a field to remove; either way there is none now.
        (void)entity.removeField(u"TEXT");
        return Tarn::eOk;
    }
    TextFieldLink* link = textFieldLink();
    if (!link) {
        text.string = std::move(string);
        return Tarn::eOk;
    }
    if (entity.database() && entity.hasFields()) {
        if (KoDbField* field = link->open(entity, true)) {
            // Setting the text that the field shows already keeps the field. The strings themselves decide: their
            // position-weighted sums collide for different texts.
            std::u16string evaluated;
            if (link->text(field, field_text::kEvaluated, evaluated) && evaluated == string) {
                link->close(field);
                text.string = std::move(evaluated);
                return Tarn::eOk;
            }
            const Tarn::ErrorStatus status = link->setCode(field, string, 0);
            text.string.clear();
            const bool childless = status == Tarn::eOk && link->childCount(field) == 0;
            link->close(field);
            if (childless)
                (void)dissolveTextField(text);
            return status;
        }
    }
    if (link->holdsFieldCode(string)) {
        text.string = string;
        if (link->attachNew(entity, string) == Tarn::eOk)
            text.string.clear();
        return Tarn::eOk;
    }
    text.string = std::move(string);
    (void)entity.removeField(u"TEXT");
    return Tarn::eOk;
}

// A field without child fields only repeats its text: the text keeps the evaluated string and loses the field.
Tarn::ErrorStatus dissolveTextField(KoDbImpText& text)
{
    TextFieldLink* link = textFieldLink();
    KoDbText& entity = *text.text();
    if (!link || !entity.hasFields())
        return Tarn::eOk;
    KoDbField* field = link->open(entity, false);
    if (!field)
        return Tarn::eOk;
    std::u16string evaluated;
    const bool childless = link->childCount(field) == 0;
    const bool hasText = link->text(field, field_text::kEvaluated, evaluated);
    link->close(field);
    if (!childless)
        return Tarn::eOk;
    const Tarn::ErrorStatus removed = entity.removeField(u"TEXT");
    if (removed == Tarn::eOk && hasText)
        text.string = std::move(evaluated);
    return removed;
}

} // namespace kodb

Tarn::ErrorStatus KoDbText::convertFieldToText()
{
    const std::u16string shown = kodb::displayedText(*textImp());
    const Tarn::ErrorStatus removed = removeField(u"TEXT");
    if (removed == Tarn::eOk)
        (void)setTextString(shown.c_str());
    return removed;
}

Tarn::ErrorStatus KoDbText::setField(const char16_t* propertyName, KoDbField* field, KoDbObjectId& fieldId)
{
    assertWriteEnabled();
    if (!field)
        return Tarn::eInvalidInput;
    (void)fieldModified(field, 1);
    const Tarn::ErrorStatus status = KoDbEntity::setField(propertyName, field, fieldId);
    kodb::TextFieldLink* link = kodb::textFieldLink();
    if (status == Tarn::eOk && !(link && link->intData(field, u"KOFD_FIELDTEXT_SKIPTEXTRESET") > 0))
        textImp()->string.clear();
    return status;
}

Tarn::ErrorStatus KoDbText::removeField(KoDbObjectId fieldId)
{
    const Tarn::ErrorStatus status = KoDbEntity::removeField(fieldId);
    if (status == Tarn::eOk)
        textImp()->string.clear();
    return status;
}

Tarn::ErrorStatus KoDbText::removeField(const char16_t* propertyName, KoDbObjectId& fieldId)
{
    return KoDbEntity::removeField(propertyName, fieldId);
}

Tarn::ErrorStatus KoDbText::removeField(const char16_t* propertyName)
{
    return KoDbEntity::removeField(propertyName);
}

Tarn::ErrorStatus KoDbText::fieldModified(KoDbField* field, std::int32_t mode)
{
    kodb::TextFieldLink* link = nullptr;
    const Tarn::ErrorStatus status = kodb::rewriteChangedFieldCode(field, mode, link, kodb::resolveFieldEscapes);
    if (status != Tarn::eOk || !link)
        return status;
    if (link->evaluationStatus(field) == 1)
        return Tarn::eOk;
    kodb::WriteForTheMoment open(*this);
    if (!open.writable())
        return Tarn::eOk;
    std::u16string evaluated;
    if (link->text(field, kodb::field_text::kEvaluated, evaluated))
        textImp()->string = std::move(evaluated);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbText::updateTextFromField(KoDbField* field)
{
    kodb::TextFieldLink* link = kodb::textFieldLink();
    if (!link)
        return Tarn::eNotImplementedYet;
    kodb::WriteForTheMoment open(*this);
    if (!open.writable())
        return Tarn::eNotOpenForWrite;
    KoDbField* own = field ? nullptr : link->open(*this, false);
    KoDbField* source = field ? field : own;
    if (!source)
        return Tarn::eKeyNotFound;
    std::u16string evaluated;
    if (link->text(source, kodb::field_text::kEvaluated, evaluated))
        textImp()->string = std::move(evaluated);
    if (own)
        link->close(own);
    return Tarn::eOk;
}

// After the field was evaluated or turned into text: the string is derived from the field again, a field without
// child fields goes, and a text outside the working drawing is placed by its new string.
Tarn::ErrorStatus KoDbText::fieldEvaluated()
{
    kodb::WriteForTheMoment open(*this);
    if (!open.writable())
        return Tarn::eNotOpenForWrite;
    KoDbImpText& t = *textImp();
    t.string.clear();
    (void)kodb::displayedText(t);
    (void)kodb::dissolveTextField(t);
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (database() && (!host || host->workingDatabase() != database()))
        (void)t.adjustAlignment(t.string.c_str(), database(), true);
    return Tarn::eOk;
}

// Without fields on either side the characters decide; with a field on both, the sums of their codes.
bool KoDbText::hasSameText(const KoDbText& other) const
{
    kodb::TextFieldLink* link = kodb::textFieldLink();
    KoDbField* mine = link && hasFields() ? link->open(*this, false) : nullptr;
    KoDbField* theirs = link && other.hasFields() ? link->open(other, false) : nullptr;
    if (!mine && !theirs)
        return kodb::displayedText(*textImp()) == kodb::displayedText(*other.textImp());
    bool same = false;
    if (mine && theirs) {
        std::u16string a;
        std::u16string b;
        same = link->text(mine, kodb::field_text::kWithMarkers, a) &&
               link->text(theirs, kodb::field_text::kWithMarkers, b) &&
               kodb::fieldTextChecksum(a, true, 0) == kodb::fieldTextChecksum(b, true, 0);
    }
    if (mine)
        link->close(mine);
    if (theirs)
        link->close(theirs);
    return same;
}
