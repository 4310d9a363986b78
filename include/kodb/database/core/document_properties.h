#pragma once

#include <kodb/foundation/basics/date.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <string>

class KoDbZsfFiler;

namespace KoDb {

/// The measurement system of a drawing: English (0) or metric (1).
enum MeasurementValue : std::int32_t { kEnglish = 0, kMetric = 1 };

} // namespace KoDb

/// What a drawing keeps of the template it was made from: the template's description. Each database owns one.
/// The other members are kept for the file's sake and are empty; nothing here sets them.
class KODB_API KoDbDocumentProperties
{
public:
    KoDbDocumentProperties();
    ~KoDbDocumentProperties();
    KoDbDocumentProperties(const KoDbDocumentProperties&) = delete;
    KoDbDocumentProperties& operator=(const KoDbDocumentProperties&) = delete;

    /// The template description itself (not a copy), null when there is none. eOk.
    Tarn::ErrorStatus comments(const char16_t*& out) const;
    void setComments(const char16_t* text);

    /// The template section of a drawing file: the description, then the measurement value, as 16 bits. Format
    /// versions up to 25 keep the description as a byte count and multibyte text of the filer's code page, later
    /// ones as a filer string. One of the standard descriptions is filed as its token "Corvanex Standard Template
    /// Description N" and read back as the description of the current language (a token of another number reads
    /// as no text). A measurement other than 0 or 1 reads as 0. The first failing filer operation ends either
    /// with its status.
    Tarn::ErrorStatus zsfIn(KoDbZsfFiler* filer, KoDb::MeasurementValue* measurement);
    Tarn::ErrorStatus zsfOut(KoDbZsfFiler* filer, KoDb::MeasurementValue measurement) const;

    /// The number of standard template descriptions, and one of them in the current language.
    static constexpr std::int32_t kStandardDescriptionCount = 26;
    static const char16_t* standardDescription(std::int32_t index);

private:
    std::u16string mTitle;
    std::u16string mComments;
    bool mHasComments = false;
    std::u16string mAuthor;
    std::u16string mKeywords;
    KoDbDate mCreated;
    KoDbDate mModified;
    KoDbDate mPrinted;
    std::u16string mLastSavedBy;
    std::u16string mRevision;
    std::u16string mApplication;
    std::u16string mCategory;
    std::u16string mManager;
};
