// The drawing's summary information in the header section of exchange files: its texts and custom properties as
// pseudo variables, each a name group and a text group.

#include <kodb/database/core/summary_info.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/platform/text/code_page_table.h>

#include "formats/ztx/ztx_out_filer.h"
#include "formats/ztx/ztx_parser.h"
#include "formats/ztx/ztx_summary.h"

#include <memory>
#include <string>
#include <string_view>

namespace kodb::ztx {

namespace {

constexpr std::int16_t kNameGroup = 9;
constexpr std::int16_t kTextGroup = 1;
constexpr char16_t kTagName[] = u"$CUSTOMPROPERTYTAG";
constexpr char16_t kPropertyName[] = u"$CUSTOMPROPERTY";

using Getter = Tarn::ErrorStatus (KoDbDatabaseSummaryInfo::*)(char16_t*&) const;
using Setter = Tarn::ErrorStatus (KoDbDatabaseSummaryInfo::*)(const char16_t*);

struct SummaryField
{
    const char16_t* name;
    Getter get;
    Setter set;
};

const SummaryField kFields[] = {
    {u"$TITLE", &KoDbDatabaseSummaryInfo::getTitle, &KoDbDatabaseSummaryInfo::setTitle},
    {u"$SUBJECT", &KoDbDatabaseSummaryInfo::getSubject, &KoDbDatabaseSummaryInfo::setSubject},
    {u"$AUTHOR", &KoDbDatabaseSummaryInfo::getAuthor, &KoDbDatabaseSummaryInfo::setAuthor},
    {u"$KEYWORDS", &KoDbDatabaseSummaryInfo::getKeywords, &KoDbDatabaseSummaryInfo::setKeywords},
    {u"$COMMENTS", &KoDbDatabaseSummaryInfo::getComments, &KoDbDatabaseSummaryInfo::setComments},
    {u"$LASTSAVEDBY", &KoDbDatabaseSummaryInfo::getLastSavedBy, &KoDbDatabaseSummaryInfo::setLastSavedBy},
    {u"$REVISIONNUMBER", &KoDbDatabaseSummaryInfo::getRevisionNumber, &KoDbDatabaseSummaryInfo::setRevisionNumber},
};

// The getters hand out copies that koutDelBuffer frees.
struct TextDeleter
{
    void operator()(char16_t* text) const
    {
        void* buffer = text;
        koutDelBuffer(buffer);
    }
};
using OwnedText = std::unique_ptr<char16_t[], TextDeleter>;

bool isEmpty(const char16_t* text)
{
    return !text || !*text;
}

const SummaryField* fieldNamed(std::u16string_view name)
{
    for (const SummaryField& field : kFields)
        if (name == field.name)
            return &field;
    return nullptr;
}

// Reads the next group; false, with the place kept, when it is not a text group of the code.
bool takeText(KoDbZtxinParser& parser, std::int16_t code, RawGroup& group)
{
    const KoDbZtxinParser::Mark before = parser.mark();
    if (parser.readGroup(group) && group.code == code && group.kind == RawGroup::Kind::kText)
        return true;
    parser.returnTo(before);
    return false;
}

} // namespace

void writeZtxHeaderText(ZtxOutFiler& filer, const char16_t* name, const HeaderText& value)
{
    (void)filer.writeString(kNameGroup, name);
    if (isEmpty(value.text)) {
        (void)filer.writeString(kTextGroup, u"");
        return;
    }
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    ZtxOutPort& port = filer.port();
    const CodePageTable* before = port.codePage();
    const bool ownPage = value.codePage != 0 && filer.zsfVersion(version, maintenance) == Tarn::eOk &&
                         static_cast<std::int32_t>(version) < KoDb::kZsf2010Beta && !port.utf8();
    if (ownPage)
        if (const CodePageTable* table = codePageTable(winCodePageFromId(value.codePage)))
            port.useCodePage(table);
    (void)filer.writeString(kTextGroup, value.text);
    port.useCodePage(before);
}

Tarn::ErrorStatus writeZtxSummaryInfo(ZtxOutFiler& filer, const KoDbDatabaseSummaryInfo& info)
{
    for (const SummaryField& field : kFields) {
        char16_t* text = nullptr;
        const Tarn::ErrorStatus got = (info.*field.get)(text);
        OwnedText owned(text);
        if (got == Tarn::eOk && !isEmpty(text))
            writeZtxHeaderText(filer, field.name, HeaderText{text});
    }
    const std::int32_t count = info.customPropertyCount();
    for (std::int32_t i = 0; i < count; ++i) {
        char16_t* tag = nullptr;
        char16_t* value = nullptr;
        const Tarn::ErrorStatus got = info.getCustomProperty(i, tag, value);
        OwnedText ownedTag(tag);
        OwnedText ownedValue(value);
        if (got != Tarn::eOk || (isEmpty(tag) && isEmpty(value)))
            continue;
        writeZtxHeaderText(filer, kTagName, HeaderText{tag});
        writeZtxHeaderText(filer, kPropertyName, HeaderText{value});
    }
    return filer.filerStatus();
}

Tarn::ErrorStatus readZtxSummaryInfo(KoDbDatabase& database, KoDbZtxinParser& parser)
{
    KoDbDatabaseSummaryInfo* info = nullptr;
    if (const Tarn::ErrorStatus status = kodbGetSummaryInfo(&database, info); status != Tarn::eOk)
        return status;
    std::unique_ptr<KoDbDatabaseSummaryInfo> owned(info);
    RawGroup group;
    Tarn::ErrorStatus status = Tarn::eOk;
    // The object is made only when the header names one of the summary variables: a drawing read from a file
    // that carries none keeps none, so that a later write adds no record for it.
    bool named = false;
    while (status == Tarn::eOk) {
        const KoDbZtxinParser::Mark before = parser.mark();
        if (!parser.readGroup(group)) {
            status = parser.failure().empty() ? Tarn::eEndOfFile : Tarn::eInvalidZtxCode;
            break;
        }
        // The first group that is no summary name is the header's next variable.
        if (group.code != kNameGroup || group.kind != RawGroup::Kind::kText) {
            parser.returnTo(before);
            break;
        }
        if (const SummaryField* field = fieldNamed(group.text)) {
            named = true;
            if (!takeText(parser, kTextGroup, group)) {
                status = Tarn::eInvalidResBuf;
                break;
            }
            status = (info->*field->set)(group.text.c_str());
            continue;
        }
        if (group.text != kTagName) {
            parser.returnTo(before);
            break;
        }
        named = true;
        if (!takeText(parser, kTextGroup, group)) {
            status = Tarn::eInvalidResBuf;
            break;
        }
        const std::u16string tag = group.text;
        if (!takeText(parser, kNameGroup, group) || group.text != kPropertyName ||
            !takeText(parser, kTextGroup, group)) {
            status = Tarn::eInvalidResBuf;
            break;
        }
        // A tag that the summary information refuses (a second one of the same name, say) is left out: the
        // rest of the header is read on.
        (void)info->addCustomProperty(tag.c_str(), group.text.c_str());
    }
    if (status != Tarn::eOk || !named)
        return status;
    return kodbPutSummaryInfo(info, &database);
}

bool ztxCarriesSummaryInfo(std::int32_t version)
{
    // The releases of the exchange files that knew code pages but not yet the document properties.
    return version != KoDb::kZsfR12 && version != KoDb::kZsfR14 && version != KoDb::kZsf2004;
}

} // namespace kodb::ztx
