#include <kodb/database/core/database.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/tables/styles/table_style.h>

#include "database/core/database_imp.h"
#include "tables/styles/table_style_imp.h"

namespace kodb {

Tarn::ErrorStatus createStandardTableStyle(KoDbDatabase& database, KoDbObjectId& id)
{
    auto* style = new KoDbTableStyle;
    Tarn::ErrorStatus status = style->setDescription(u"Standard");
    if (status == Tarn::eOk)
        status = style->setTextStyle(database.textstyle(), 7);
    if (status != Tarn::eOk)
        KODB_FATAL(status);
    (void)style->setBitFlags(style->bitFlags() & ~KoDbTableStyle::kChanged);
    status = style->postTableStyleToDb(&database, u"Standard", id);
    if (status != Tarn::eOk)
        KODB_FATAL(status);
    if (database.measurement() == 1)
        kodbInitializeToMetric(style);
    status = style->close();
    if (status != Tarn::eOk)
        KODB_FATAL(status);
    return Tarn::eOk;
}

} // namespace kodb
