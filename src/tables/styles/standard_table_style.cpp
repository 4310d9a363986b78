#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_var.h>
#include <kodb/tables/styles/table_style.h>

#include "database/core/database_imp.h"
#include "tables/styles/table_style_imp.h"

#include <string>

namespace kodb {

Tarn::ErrorStatus createStandardTableStyle(KoDbDatabase& database, KoDbObjectId& id)
{
    // The style is new and ours: its setters cannot refuse its description.
    auto* style = new KoDbTableStyle;
    Tarn::ErrorStatus status = style->setDescription(u"Standard");
    if (status != Tarn::eOk)
        KODB_FATAL(status);
    // A drawing being read may make its style before its text styles exist; the read links them later. A damaged
    // drawing may name as its text style an object that is none, or a shape file: the rows then keep none too.
    if (!database.textstyle().isNull())
        (void)style->setTextStyle(database.textstyle(), 7);
    (void)style->setBitFlags(style->bitFlags() & ~KoDbTableStyle::kChanged);
    // A drawing read from a file can hold a style dictionary that refuses the new entry (an erased one, say):
    // that is the file's fault and answered, not the caller's.
    status = style->postTableStyleToDb(&database, u"Standard", id);
    if (status != Tarn::eOk) {
        id.setNull();
        if (style->objectId().isNull())
            delete style;
        else
            (void)style->close();
        return status;
    }
    if (database.measurement() == 1)
        (void)kodbInitializeToMetric(style);
    status = style->close();
    if (status != Tarn::eOk)
        KODB_FATAL(status);
    return Tarn::eOk;
}

} // namespace kodb

void KoDbHeader::restoreCtablestyle()
{
    KoDbDatabase* database = mDatabase;
    KoDbDictionary* styles = nullptr;
    if (!database || database->getTableStyleDictionary(styles, KoDb::kForRead) != Tarn::eOk)
        return;
    const KoDbObjectId id = kodbStyleNamedByVariable(database, u"CTABLESTYLE", *styles);
    (void)styles->close();
    if (!id.isNull())
        (void)database->setTablestyle(id);
}
