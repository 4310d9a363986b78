// The template section of a drawing file.

#include <kodb/database/header/header.h>
#include <kodb/foundation/strings/code_page.h>

#include "database/core/database_imp.h"
#include "formats/zsf/containers/byte_filer.h"
#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/sections/template_section.h"

namespace kodb::zsf {

Tarn::ErrorStatus readTemplateSection(KoDbDatabase& database, ZsfFileInt& file, const std::vector<std::uint8_t>& bytes)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    KoDbFastZsfFiler in(bytes);
    in.setVersion(file.version(), file.maintenance());
    in.setCodePage(winCodePageFromId(file.codePage()));
    KoDb::MeasurementValue measurement = KoDb::kEnglish;
    if (const Tarn::ErrorStatus status = imp->documentProperties().zsfIn(&in, &measurement); status != Tarn::eOk)
        return status;
    imp->header().storeValue(kodb::HeaderKey::kMeasurement, kodb::HeaderValue::ofInt(measurement));
    return Tarn::eOk;
}

} // namespace kodb::zsf
