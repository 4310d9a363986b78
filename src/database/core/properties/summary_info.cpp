#include <kodb/database/core/database.h>
#include <kodb/database/core/property_sets.h>
#include <kodb/database/core/summary_info.h>
#include <kodb/database/resbuf/resbuf.h>

#include "database/core/database_imp.h"
#include "database/core/properties/summary_info_imp.h"
#include "database/undo/object_undo.h"
#include "database/undo/undo_controller_imp.h"
#include "database/undo/undo_file.h"
#include "foundation/strings/ascii_case.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

std::optional<std::u16string> textOf(const char16_t* text)
{
    return text ? std::optional<std::u16string>(text) : std::nullopt;
}

Tarn::ErrorStatus copyOut(const KoDbSummaryText& field, char16_t*& out)
{
    out = nullptr;
    return field.text ? koutNewString(field.text->c_str(), out) : Tarn::eOk;
}

void freeText(char16_t*& text)
{
    void* buffer = text;
    koutDelBuffer(buffer);
    text = nullptr;
}

bool isSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x00A0 || c == 0x3000;
}

bool equalWithoutCase(std::u16string_view a, std::u16string_view b)
{
    return kodb::equalsAsciiNoCase(a, b);
}

class SummaryInfoManager : public KoDbSummaryInfoManager
{
public:
    void addReactor(KoDbSummaryInfoReactor* reactor) override { mReactors.push_back(reactor); }
    void removeReactor(KoDbSummaryInfoReactor* reactor) override
    {
        auto found = std::find(mReactors.begin(), mReactors.end(), reactor);
        if (found != mReactors.end())
            mReactors.erase(found);
    }
    void tell(KoDbDatabase* database, const KoDbDatabaseSummaryInfo* info)
    {
        const std::vector<KoDbSummaryInfoReactor*> reactors = mReactors;
        for (KoDbSummaryInfoReactor* reactor : reactors)
            reactor->summaryInfoChanged(database, info);
    }

private:
    std::vector<KoDbSummaryInfoReactor*> mReactors;
};

// Thread rule: made once on first use; reactors come and go, and changes are told, on the thread that works in
// documents, one at a time.
SummaryInfoManager& manager()
{
    static auto* theManager = new SummaryInfoManager;
    return *theManager;
}

} // namespace

void KoDbSummaryInfoReactor::summaryInfoChanged(KoDbDatabase*, const KoDbDatabaseSummaryInfo*) {}

void kodb::tellSummaryInfoChanged(KoDbDatabase* database, const KoDbDatabaseSummaryInfo* info)
{
    manager().tell(database, info);
}

KoDbSummaryInfoManager* kodbSummaryInfoManager()
{
    return &manager();
}

Tarn::ErrorStatus KoDbImpDatabaseSummaryInfo::get(Field which, char16_t*& out) const
{
    return copyOut(mFields[which], out);
}

Tarn::ErrorStatus KoDbImpDatabaseSummaryInfo::set(Field which, const char16_t* text)
{
    // The code page the text was found in stays with the field.
    mFields[which].text = textOf(text);
    // The drawing's summary property set keeps each text that is set, under the field's property number.
    static constexpr std::uint32_t kPropertyNumbers[kFieldCount] = {2, 3, 4, 5, 6, 8, 9};
    if (text && mDatabase)
        (void)kodb::setDrawingProperty(*mDatabase, kodb::summaryPropertySetId(),
                                       KoDbPropSpec::number(kPropertyNumbers[which]), KoDbPropVariant::ofString(text));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpDatabaseSummaryInfo::getHyperlinkBase(char16_t*& out) const
{
    out = nullptr;
    if (!mDatabase)
        return Tarn::eOk;
    return mDatabase->getHyperlinkBase(out);
}

Tarn::ErrorStatus KoDbImpDatabaseSummaryInfo::setHyperlinkBase(const char16_t* text)
{
    if (!mDatabase)
        return Tarn::eNoDatabase;
    return mDatabase->setHyperlinkBase(text);
}

Tarn::ErrorStatus KoDbImpDatabaseSummaryInfo::find(const char16_t* key, std::int32_t& index) const
{
    index = -1;
    if (!key)
        return Tarn::eNullPtr;
    for (std::size_t i = 0; i < mKeys.size(); ++i) {
        if (mKeys[i].text && *mKeys[i].text == key) {
            index = static_cast<std::int32_t>(i);
            return Tarn::eOk;
        }
    }
    return Tarn::eKeyNotFound;
}

Tarn::ErrorStatus KoDbImpDatabaseSummaryInfo::addCustomProperty(const char16_t* key, const char16_t* value)
{
    const Tarn::ErrorStatus status = kodbValidateCustomSummaryInfoKey(key, this);
    if (status != Tarn::eOk)
        return status;
    mKeys.push_back({textOf(key), 0});
    mValues.push_back({textOf(value), 0});
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpDatabaseSummaryInfo::removeCustomProperty(const char16_t* key)
{
    std::int32_t index = -1;
    const Tarn::ErrorStatus status = find(key, index);
    return status == Tarn::eOk ? removeCustomProperty(index) : status;
}

Tarn::ErrorStatus KoDbImpDatabaseSummaryInfo::removeCustomProperty(std::int32_t index)
{
    if (index < 0 || index >= customPropertyCount())
        return Tarn::eOutOfRange;
    mKeys.erase(mKeys.begin() + index);
    mValues.erase(mValues.begin() + index);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpDatabaseSummaryInfo::getCustomProperty(const char16_t* key, char16_t*& value) const
{
    value = nullptr;
    std::int32_t index = -1;
    const Tarn::ErrorStatus status = find(key, index);
    return status == Tarn::eOk ? copyOut(mValues[static_cast<std::size_t>(index)], value) : status;
}

Tarn::ErrorStatus KoDbImpDatabaseSummaryInfo::getCustomProperty(std::int32_t index, char16_t*& key,
                                                                char16_t*& value) const
{
    key = nullptr;
    value = nullptr;
    if (index < 0 || index >= customPropertyCount())
        return Tarn::eOutOfRange;
    const Tarn::ErrorStatus status = copyOut(mKeys[static_cast<std::size_t>(index)], key);
    if (status != Tarn::eOk)
        return status;
    return copyOut(mValues[static_cast<std::size_t>(index)], value);
}

Tarn::ErrorStatus KoDbImpDatabaseSummaryInfo::setCustomProperty(const char16_t* key, const char16_t* value)
{
    std::int32_t index = -1;
    const Tarn::ErrorStatus status = find(key, index);
    if (status == Tarn::eOk)
        mValues[static_cast<std::size_t>(index)].text = textOf(value);
    return status;
}

Tarn::ErrorStatus KoDbImpDatabaseSummaryInfo::setCustomProperty(std::int32_t index, const char16_t* key,
                                                                const char16_t* value)
{
    if (index < 0 || index >= customPropertyCount())
        return Tarn::eOutOfRange;
    mKeys[static_cast<std::size_t>(index)].text = textOf(key);
    mValues[static_cast<std::size_t>(index)].text = textOf(value);
    manager().tell(mDatabase, this);
    return Tarn::eOk;
}

void KoDbImpDatabaseSummaryInfo::copyContents(const KoDbDatabaseSummaryInfo& other)
{
    if (const auto* imp = dynamic_cast<const KoDbImpDatabaseSummaryInfo*>(&other)) {
        mFields = imp->mFields;
        mKeys = imp->mKeys;
        mValues = imp->mValues;
        return;
    }
    // Another implementation is read through the interface.
    using Getter = Tarn::ErrorStatus (KoDbDatabaseSummaryInfo::*)(char16_t*&) const;
    const Getter getters[kFieldCount] = {
        &KoDbDatabaseSummaryInfo::getTitle,         &KoDbDatabaseSummaryInfo::getSubject,
        &KoDbDatabaseSummaryInfo::getAuthor,        &KoDbDatabaseSummaryInfo::getKeywords,
        &KoDbDatabaseSummaryInfo::getComments,      &KoDbDatabaseSummaryInfo::getLastSavedBy,
        &KoDbDatabaseSummaryInfo::getRevisionNumber};
    for (int i = 0; i < kFieldCount; ++i) {
        char16_t* text = nullptr;
        (void)(other.*getters[i])(text);
        mFields[static_cast<std::size_t>(i)] = {textOf(text), 0};
        freeText(text);
    }
    mKeys.clear();
    mValues.clear();
    for (std::int32_t i = 0; i < other.customPropertyCount(); ++i) {
        char16_t* key = nullptr;
        char16_t* value = nullptr;
        (void)other.getCustomProperty(i, key, value);
        mKeys.push_back({textOf(key), 0});
        mValues.push_back({textOf(value), 0});
        freeText(key);
        freeText(value);
    }
}

void kodb::SummaryInfoDeleter::operator()(KoDbImpDatabaseSummaryInfo* info) const
{
    delete info;
}

Tarn::ErrorStatus kodbValidateCustomSummaryInfoKey(const char16_t* key, const KoDbDatabaseSummaryInfo* info)
{
    if (!key || !*key)
        return Tarn::eNullPtr;
    const std::u16string_view text(key);
    if (text.find_first_of(u"<>/\\\":;?*|,=`") != std::u16string_view::npos)
        return Tarn::eInvalidKey;
    if (std::all_of(text.begin(), text.end(), isSpace))
        return Tarn::eNullPtr;
    if (isSpace(text.front()) || isSpace(text.back()))
        return Tarn::eInvalidKey;
    if (info) {
        for (std::int32_t i = 0; i < info->customPropertyCount(); ++i) {
            char16_t* existing = nullptr;
            char16_t* value = nullptr;
            (void)info->getCustomProperty(i, existing, value);
            const bool same = existing && equalWithoutCase(existing, text);
            freeText(existing);
            freeText(value);
            if (same)
                return Tarn::eDuplicateKey;
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus kodbGetSummaryInfo(KoDbDatabase* database, KoDbDatabaseSummaryInfo*& info)
{
    info = nullptr;
    if (!database)
        return Tarn::eInvalidInput;
    auto copy = std::make_unique<KoDbImpDatabaseSummaryInfo>(database);
    if (const KoDbImpDatabaseSummaryInfo* own = KoDbImpDatabase::of(database)->summaryInfo())
        copy->copyContents(*own);
    info = copy.release();
    return Tarn::eOk;
}

namespace {

constexpr std::uint8_t kSummaryHeld = 1;
constexpr std::uint8_t kSummaryAbsent = 2;

void writeText(kodb::UndoFile& file, const KoDbSummaryText& text)
{
    file.writeValue(static_cast<std::uint8_t>(text.text.has_value()));
    file.writeValue(text.dbcsIndex);
    const std::u16string empty;
    const std::u16string& units = text.text ? *text.text : empty;
    file.writeValue(static_cast<std::uint32_t>(units.size()));
    file.write(units.data(), units.size() * sizeof(char16_t));
}

bool readText(kodb::UndoFile& file, KoDbSummaryText& text)
{
    std::uint8_t present = 0;
    std::uint32_t count = 0;
    if (!file.readValue(present) || !file.readValue(text.dbcsIndex) || !file.readValue(count) ||
        count > static_cast<std::uint64_t>(file.size() - file.tell()) / sizeof(char16_t))
        return false;
    std::u16string units(count, u'\0');
    if (!file.read(units.data(), count * sizeof(char16_t)))
        return false;
    text.text = present ? std::optional<std::u16string>(std::move(units)) : std::nullopt;
    return true;
}

} // namespace

void KoDbImpDatabaseSummaryInfo::writeTo(kodb::UndoFile& file) const
{
    for (const KoDbSummaryText& text : mFields)
        writeText(file, text);
    file.writeValue(static_cast<std::uint32_t>(mKeys.size()));
    for (std::size_t i = 0; i < mKeys.size(); ++i) {
        writeText(file, mKeys[i]);
        writeText(file, mValues[i]);
    }
}

bool KoDbImpDatabaseSummaryInfo::readFrom(kodb::UndoFile& file)
{
    std::array<KoDbSummaryText, kFieldCount> fields;
    for (KoDbSummaryText& text : fields)
        if (!readText(file, text))
            return false;
    std::uint32_t count = 0;
    if (!file.readValue(count))
        return false;
    std::vector<KoDbSummaryText> keys;
    std::vector<KoDbSummaryText> values;
    for (std::uint32_t i = 0; i < count; ++i) {
        KoDbSummaryText key;
        KoDbSummaryText value;
        if (!readText(file, key) || !readText(file, value))
            return false;
        keys.push_back(std::move(key));
        values.push_back(std::move(value));
    }
    mFields = std::move(fields);
    mKeys = std::move(keys);
    mValues = std::move(values);
    return true;
}

void KoDbImpDatabase::recordSummaryInfoUndo()
{
    if (!undoRecording())
        return;
    KoDbImpUndoController* controller = kodb::undo::activeController(this);
    if (!controller || !controller->isRecording())
        return;
    controller->writeDbSpecial(mPublic, 0);
    kodb::UndoFile& file = *controller->currentFile();
    file.writeValue(kUndoSummaryInfo);
    if (const KoDbImpDatabaseSummaryInfo* info = summaryInfo()) {
        file.writeValue(kSummaryHeld);
        info->writeTo(file);
    } else {
        file.writeValue(kSummaryAbsent);
    }
    controller->writeTrailer();
}

Tarn::ErrorStatus KoDbImpDatabase::undoSummaryInfo(kodb::UndoFile& file)
{
    std::uint8_t held = 0;
    if (!file.readValue(held) || (held != kSummaryHeld && held != kSummaryAbsent))
        return Tarn::eInvalidInput;
    std::unique_ptr<KoDbImpDatabaseSummaryInfo> restored;
    if (held == kSummaryHeld) {
        restored = std::make_unique<KoDbImpDatabaseSummaryInfo>(mPublic);
        if (!restored->readFrom(file))
            return Tarn::eInvalidInput;
    }
    // What is there now goes to the other side first, so that the undo can be redone.
    const std::int64_t position = file.tell();
    recordSummaryInfoUndo();
    (void)file.seek(position);
    setSummaryInfo(restored.release());
    return Tarn::eOk;
}

bool hasSummaryInfo(const KoDbDatabase* database)
{
    const KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    return imp && imp->summaryInfo();
}

Tarn::ErrorStatus kodbPutSummaryInfo(const KoDbDatabaseSummaryInfo* info, KoDbDatabase* database)
{
    if (!database)
        return Tarn::eInvalidInput;
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    if (!info && !imp->summaryInfo())
        return Tarn::eOk;
    imp->recordSummaryInfoUndo();
    if (!info) {
        imp->setSummaryInfo(nullptr);
        return Tarn::eOk;
    }
    auto copy = std::make_unique<KoDbImpDatabaseSummaryInfo>(database);
    copy->copyContents(*info);
    imp->setSummaryInfo(copy.release());
    return Tarn::eOk;
}
