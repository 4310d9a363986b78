// The summary section: the drawing's properties as the file keeps them.

#include "formats/zsf/sections/summary_section.h"

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/foundation/strings/ko_string.h>

#include "database/core/database_imp.h"
#include "database/core/properties/summary_info_imp.h"
#include "formats/zsf/containers/byte_filer.h"
#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/sections/file_state.h"

#include <cstdlib>

namespace kodb::zsf {

namespace {

// Moves the drawing's summary between the database and one run of values: seven texts, the
// hyperlink base, three dates, a count of custom properties with their key and value texts, then
// the extension data kept in the file state. The values before the extension data carry no tags,
// so the reader finds each by its place alone. The order of this table is therefore part of the
// format, and the reader's texts[0] to texts[6] must follow it.
constexpr KoDbImpDatabaseSummaryInfo::Field kFields[] = {
    KoDbImpDatabaseSummaryInfo::kTitle,          KoDbImpDatabaseSummaryInfo::kSubject,
    KoDbImpDatabaseSummaryInfo::kAuthor,         KoDbImpDatabaseSummaryInfo::kKeywords,
    KoDbImpDatabaseSummaryInfo::kComments,       KoDbImpDatabaseSummaryInfo::kLastSavedBy,
    KoDbImpDatabaseSummaryInfo::kRevisionNumber,
};
constexpr kodb::HeaderKey kDates[] = {kodb::HeaderKey::kTdinzsf, kodb::HeaderKey::kTducreate,
                                      kodb::HeaderKey::kTduupdate};

// Null is filed as an empty string, because a field left out would shift all that follow it.
void writeText(KoDbFastZsfFiler& out, const char16_t* text)
{
    (void)out.writeString(text ? text : u"");
}

} // namespace

Tarn::ErrorStatus writeSummarySection(KoDbDatabase& database, ZsfFileInt& file, std::vector<std::uint8_t>& section)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    KoDbFastZsfFiler out;
    out.setVersion(file.version(), file.maintenance());
    out.setCodePage(winCodePageFromId(file.codePage()));
    const KoDbImpDatabaseSummaryInfo* info = imp->summaryInfo();
    // Without summary information the seven texts are still filed, all empty.
    for (const auto field : kFields) {
        const KoDbSummaryText* text = info ? &info->field(field) : nullptr;
        (void)writeText(out, text && text->text ? text->text->c_str() : nullptr);
    }
    const kodb::HeaderValue& hyperlink = imp->header().value(kodb::HeaderKey::kHyperlinkbase);
    (void)writeText(out, hyperlink.text.c_str());
    for (const kodb::HeaderKey key : kDates) {
        const kodb::HeaderValue& date = imp->header().value(key);
        (void)out.writeInt32(date.integer);
        (void)out.writeInt32(date.milliseconds);
    }
    const std::int32_t count = info ? info->customPropertyCount() : 0;
    // The count is filed as a signed 16-bit value: 32767 still fits, 32768 is refused before
    // section is changed.
    if (count > 0x7FFF)
        return Tarn::eOutOfRange;
    (void)out.writeInt16(static_cast<std::int16_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        char16_t* key = nullptr;
        char16_t* value = nullptr;
        if (info->getCustomProperty(i, key, value) == Tarn::eOk) {
            (void)writeText(out, key);
            (void)writeText(out, value);
        }
        // Both pointers start null, so freeing them is harmless when the call has set neither.
        std::free(key);
        std::free(value);
    }
    (void)fileStateOf(database).summaryExtension.zsfOut(out);
    // The writes above drop their results; this one check covers them, and section keeps its old
    // bytes on failure.
    if (out.filerStatus() != Tarn::eOk)
        return out.filerStatus();
    section = std::move(out.bytes());
    return Tarn::eOk;
}

Tarn::ErrorStatus readSummarySection(KoDbDatabase& database, ZsfFileInt& file, const std::vector<std::uint8_t>& section)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    KoDbFastZsfFiler in(section);
    in.setVersion(file.version(), file.maintenance());
    in.setCodePage(winCodePageFromId(file.codePage()));
    KoString texts[7];
    for (KoString& text : texts)
        (void)in.readString(text);
    KoString hyperlink;
    (void)in.readString(hyperlink);
    kodb::HeaderValue dates[3];
    for (kodb::HeaderValue& date : dates) {
        (void)in.readInt32(&date.integer);
        (void)in.readInt32(&date.milliseconds);
    }
    std::int16_t count = 0;
    (void)in.readInt16(&count);
    if (in.filerStatus() != Tarn::eOk)
        return in.filerStatus();
    // Every property takes at least two count words.
    if (count < 0 || static_cast<std::size_t>(count) * 4 > in.remaining())
        return Tarn::eFilerError;
    // The database is changed only from here on, after the fixed part was read and the count
    // fitted: 3 properties need at least 12 bytes left.
    KoDbImpDatabaseSummaryInfo* info = imp->summaryInfo();
    if (!info) {
        info = new KoDbImpDatabaseSummaryInfo(&database);
        imp->setSummaryInfo(info);
    }
    (void)info->setTitle(texts[0].kwszPtr());
    (void)info->setSubject(texts[1].kwszPtr());
    (void)info->setAuthor(texts[2].kwszPtr());
    (void)info->setKeywords(texts[3].kwszPtr());
    (void)info->setComments(texts[4].kwszPtr());
    (void)info->setLastSavedBy(texts[5].kwszPtr());
    (void)info->setRevisionNumber(texts[6].kwszPtr());
    // A failure in this loop keeps the seven texts and the properties already added; the pair
    // being read is left out.
    for (std::int16_t i = 0; i < count && in.filerStatus() == Tarn::eOk; ++i) {
        KoString key, value;
        (void)in.readString(key);
        (void)in.readString(value);
        if (in.filerStatus() == Tarn::eOk)
            (void)info->addCustomProperty(key.kwszPtr(), value.kwszPtr());
    }
    // The extension data open with two 32-bit values, so with fewer than 8 bytes left none are
    // read, and those in the file state stay as they are.
    if (in.filerStatus() == Tarn::eOk && in.remaining() >= 8)
        return fileStateOf(database).summaryExtension.zsfIn(in, in.remaining());
    return in.filerStatus();
}

} // namespace kodb::zsf
