// The template section of a drawing file.

#include <kodb/database/core/document_properties.h>
#include <kodb/database/header/header.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/code_page.h>

#include "database/core/database_imp.h"
#include "formats/zsf/containers/byte_filer.h"
#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/sections/template_section.h"

namespace kodb::zsf {

// The header takes the measurement only after the properties were read without error, so a failed
// read leaves its old value standing.
Tarn::ErrorStatus readTemplateSection(KoDbDatabase& database, ZsfFileInt& file, const std::vector<std::uint8_t>& bytes)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    KoDbFastZsfFiler in(bytes);
    // Version and code page are set before zsfIn, which reads through this filer.
    in.setVersion(file.version(), file.maintenance());
    in.setCodePage(winCodePageFromId(file.codePage()));
    KoDb::MeasurementValue measurement = KoDb::kEnglish;
    if (const Tarn::ErrorStatus status = imp->documentProperties().zsfIn(&in, &measurement); status != Tarn::eOk)
        return status;
    imp->header().storeValue(kodb::HeaderKey::kMeasurement, kodb::HeaderValue::ofInt(measurement));
    return Tarn::eOk;
}

// Reads the section on the first call only; later calls answer from mComments and mCommentsText.
// Null means that the file is older than R12, has no such section, could not be read or gave no
// text.
const char16_t* ZsfFileInt::comments()
{
    if (mComments == HeaderGuids::untried) {
        // Set before the attempt, so that a failure at any step below stays the answer and is not
        // tried again.
        mComments = HeaderGuids::absent;
        std::vector<std::uint8_t> bytes;
        if (static_cast<std::int32_t>(mVersion) >= KoDb::kZsfR12 && hasSection(Section::templateData) &&
            readSection(Section::templateData, bytes) == Tarn::eOk) {
            KoDbFastZsfFiler in(bytes);
            in.setVersion(mVersion, mMaintenance);
            in.setCodePage(winCodePageFromId(mCodePage));
            KoDbDocumentProperties properties;
            KoDb::MeasurementValue measurement = KoDb::kEnglish;
            const char16_t* text = nullptr;
            if (properties.zsfIn(&in, &measurement) == Tarn::eOk && properties.comments(text) == Tarn::eOk && text) {
                // Kept in the member because the properties end with this block, while the
                // returned pointer must outlive the call.
                mCommentsText = text;
                mComments = HeaderGuids::read;
            }
        }
    }
    return mComments == HeaderGuids::read ? mCommentsText.c_str() : nullptr;
}

} // namespace kodb::zsf
