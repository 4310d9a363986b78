#include <kodb/database/filers/ztx_filer.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "tables/data/table_data/table_content_imp.h"

KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbTableTemplate, KoDbTableContent, .drawingVersion = KoDb::kZsf2010,
                                           .maintenanceVersion = 1, .proxyFlags = 0x480, .ztxName = u"TABLETEMPLATE",
                                           .appName = u"Plexibase Classes")

KoDbImpTableTemplate::~KoDbImpTableTemplate() = default;

KoDbTableTemplate::KoDbTableTemplate() : KoDbTableContent(new KoDbImpTableTemplate(this)) {}

KoDbTableTemplate::KoDbTableTemplate(const KoDbTable* table, KoDb::TableCopyOption option) : KoDbTableTemplate()
{
    if (table)
        (void)capture(table, static_cast<KoDb::TableCopyOption>(option | KoDb::kTableCopyExpandOrShrinkTable));
}

KoDbTableTemplate::~KoDbTableTemplate() = default;

Tarn::ErrorStatus KoDbTableTemplate::zsfInFields(KoDbZsfFiler* filer)
{
    return KoDbTableContent::zsfInFields(filer);
}

Tarn::ErrorStatus KoDbTableTemplate::zsfOutFields(KoDbZsfFiler* filer) const
{
    return KoDbTableContent::zsfOutFields(filer);
}

Tarn::ErrorStatus KoDbTableTemplate::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbTableContent::ztxInFields(filer); status != Tarn::eOk)
        return status;
    if (!filer->atSubclassData(u"KoDbTableTemplate"))
        return filer->filerStatus();
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbTableTemplate::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbTableContent::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeString(100, u"KoDbTableTemplate");
    return filer->filerStatus();
}
