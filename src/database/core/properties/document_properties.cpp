#include <kodb/database/core/document_properties.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/foundation/strings/text_conversion.h>

#include "database/core/database_imp.h"
#include "database/core/messages.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A standard description is filed as this token with its number, so that each language reads its own text.
constexpr char16_t kTokenPrefix[] = u"Corvanex Standard Template Description ";
// The last format version that files the description as multibyte text.
constexpr std::int32_t kLastMultibyteVersion = KoDb::kZsf2007;

std::int32_t formatVersionOf(const KoDbZsfFiler& filer)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance{};
    if (filer.zsfVersion(version, maintenance) != Tarn::eOk)
        return 0;
    return static_cast<std::int32_t>(version);
}

std::uint32_t codePageOf(const KoDbZsfFiler& filer)
{
    const std::uint32_t page = filer.controller().codePage;
    return page ? page : winCodePageFromId(0);
}

// The description that a filed text stands for: a token gives the standard description of its number, or no
// text for a number outside the list.
std::u16string resolvedDescription(const std::u16string& text)
{
    const std::u16string_view prefix = kTokenPrefix;
    if (text.compare(0, prefix.size(), prefix) != 0)
        return text;
    std::u16string_view digits = std::u16string_view(text).substr(prefix.size());
    const bool negative = !digits.empty() && digits.front() == u'-';
    if (!digits.empty() && (digits.front() == u'-' || digits.front() == u'+'))
        digits.remove_prefix(1);
    if (digits.empty())
        return text;
    // Any number names a description; the count saturates, since every number past the list gives no text.
    std::int32_t number = 0;
    for (const char16_t c : digits) {
        if (c < u'0' || c > u'9')
            return text;
        number = std::min<std::int32_t>(number * 10 + (c - u'0'), KoDbDocumentProperties::kStandardDescriptionCount);
    }
    if ((negative && number != 0) || number >= KoDbDocumentProperties::kStandardDescriptionCount)
        return {};
    return KoDbDocumentProperties::standardDescription(number);
}

std::u16string filedDescription(const std::u16string& text)
{
    for (std::int32_t i = 0; i < KoDbDocumentProperties::kStandardDescriptionCount; ++i)
        if (text == KoDbDocumentProperties::standardDescription(i)) {
            const std::string number = std::to_string(i);
            return kTokenPrefix + std::u16string(number.begin(), number.end());
        }
    return text;
}

} // namespace

KoDbDocumentProperties::KoDbDocumentProperties() = default;

KoDbDocumentProperties::~KoDbDocumentProperties() = default;

Tarn::ErrorStatus KoDbDocumentProperties::comments(const char16_t*& out) const
{
    out = mHasComments ? mComments.c_str() : nullptr;
    return Tarn::eOk;
}

void KoDbDocumentProperties::setComments(const char16_t* text)
{
    mHasComments = text != nullptr;
    mComments = text ? text : u"";
}

const char16_t* KoDbDocumentProperties::standardDescription(std::int32_t index)
{
    static constexpr kodb::MessageId kDescriptions[kStandardDescriptionCount] = {
        kodb::msg::standardTemplate0,  kodb::msg::standardTemplate1,  kodb::msg::standardTemplate2,
        kodb::msg::standardTemplate3,  kodb::msg::standardTemplate4,  kodb::msg::standardTemplate5,
        kodb::msg::standardTemplate6,  kodb::msg::standardTemplate7,  kodb::msg::standardTemplate8,
        kodb::msg::standardTemplate9,  kodb::msg::standardTemplate10, kodb::msg::standardTemplate11,
        kodb::msg::standardTemplate12, kodb::msg::standardTemplate13, kodb::msg::standardTemplate14,
        kodb::msg::standardTemplate15, kodb::msg::standardTemplate16, kodb::msg::standardTemplate17,
        kodb::msg::standardTemplate18, kodb::msg::standardTemplate19, kodb::msg::standardTemplate20,
        kodb::msg::standardTemplate21, kodb::msg::standardTemplate22, kodb::msg::standardTemplate23,
        kodb::msg::standardTemplate24, kodb::msg::standardTemplate25};
    if (index < 0 || index >= kStandardDescriptionCount)
        return nullptr;
    return kodb::messageText(kDescriptions[index]);
}

Tarn::ErrorStatus KoDbDocumentProperties::zsfIn(KoDbZsfFiler* filer, KoDb::MeasurementValue* measurement)
{
    if (!filer)
        return Tarn::eNullObjectPointer;
    std::u16string text;
    if (formatVersionOf(*filer) <= kLastMultibyteVersion) {
        std::uint16_t count = 0;
        if (const Tarn::ErrorStatus status = filer->readUInt16(&count); status != Tarn::eOk)
            return status;
        if (count > 0) {
            std::vector<char> bytes(count);
            if (const Tarn::ErrorStatus status = filer->readBytes(bytes.data(), count); status != Tarn::eOk)
                return status;
            const std::uint32_t page = codePageOf(*filer);
            const std::int32_t units = MultiByteVUDToWideChar(page, 0, bytes.data(), count, nullptr, 0);
            if (units > 0) {
                text.resize(static_cast<std::size_t>(units));
                (void)MultiByteVUDToWideChar(page, 0, bytes.data(), count, text.data(), units);
            }
        }
        text = resolvedDescription(text);
    } else {
        KoString read;
        if (const Tarn::ErrorStatus status = filer->readString(read); status != Tarn::eOk)
            return status;
        // The writer puts the token in place of a standard description in every format.
        text = resolvedDescription(read.kwszPtr() ? read.kwszPtr() : u"");
    }
    setComments(text.c_str());
    std::int16_t value = 0;
    if (const Tarn::ErrorStatus status = filer->readInt16(&value); status != Tarn::eOk)
        return status;
    if (measurement)
        *measurement = value == 1 ? KoDb::kMetric : KoDb::kEnglish;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDocumentProperties::zsfOut(KoDbZsfFiler* filer, KoDb::MeasurementValue measurement) const
{
    if (!filer)
        return Tarn::eNullObjectPointer;
    const std::u16string text = filedDescription(mComments);
    if (formatVersionOf(*filer) <= kLastMultibyteVersion) {
        const std::uint32_t page = codePageOf(*filer);
        const auto units = static_cast<std::int32_t>(text.size());
        std::vector<char> bytes;
        if (units > 0) {
            const std::int32_t size = WideCharToMultiByteVUD(page, 0, text.c_str(), units, nullptr, 0);
            bytes.resize(static_cast<std::size_t>(size > 0 ? size : 0));
            if (size > 0)
                (void)WideCharToMultiByteVUD(page, 0, text.c_str(), units, bytes.data(), size);
        }
        // The count is 16 bits: a longer description is cut at a whole byte count that it can hold.
        const auto count = static_cast<std::uint16_t>(bytes.size() > 0xFFFF ? 0xFFFF : bytes.size());
        if (const Tarn::ErrorStatus status = filer->writeUInt16(count); status != Tarn::eOk)
            return status;
        if (count > 0)
            if (const Tarn::ErrorStatus status = filer->writeBytes(bytes.data(), count); status != Tarn::eOk)
                return status;
    } else if (const Tarn::ErrorStatus status = filer->writeString(text.c_str()); status != Tarn::eOk) {
        return status;
    }
    return filer->writeInt16(static_cast<std::int16_t>(measurement));
}

KoDbDocumentProperties& KoDbImpDatabase::documentProperties()
{
    if (!mDocumentProperties)
        mDocumentProperties = std::make_unique<KoDbDocumentProperties>();
    return *mDocumentProperties;
}
