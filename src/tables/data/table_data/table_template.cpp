#include <kodb/database/filers/ztx_filer.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "tables/data/table_data/table_content_imp.h"

KORX_CONS_DEFINE_MEMBERS(KoDbTableTemplate, KoDbTableContent, .drawingVersion = KoDb::kZsf2010, .maintenanceVersion = 1,
                         .proxyFlags = 0x480, .ztxName = u"TABLETEMPLATE", .appName = u"Plexibase Classes")

KoDbImpTableTemplate::~KoDbImpTableTemplate() = default;

KoDbTableTemplate::KoDbTableTemplate() : KoDbTableContent(new KoDbImpTableTemplate(this)) {}

KoDbTableTemplate::KoDbTableTemplate(const KoDbTable* table, KoDb::TableCopyOption option) : KoDbTableTemplate()
{
    if (table)
        (void)capture(table, static_cast<KoDb::TableCopyOption>(option | KoDb::kTableCopyExpandOrShrinkTable));
}

KoDbTableTemplate::~KoDbTableTemplate() = default;

// TODO(tables/entity): take the table's content (eNullObjectPointer for a table without one), clear this template
// and copy the content into it with copyFrom(content, option | 1), answering that status.
Tarn::ErrorStatus KoDbTableTemplate::capture(const KoDbTable* table, KoDb::TableCopyOption)
{
    assertWriteEnabled();
    if (!table)
        return Tarn::eInvalidInput;
    return Tarn::eNotImplementedYet;
}

// TODO(tables/entity): make a new table from this template with KoDbTable(this, option | 1); eCreateFailed when
// it cannot be made.
Tarn::ErrorStatus KoDbTableTemplate::createTable(KoDbTable*& table, KoDb::TableCopyOption) const
{
    table = nullptr;
    return Tarn::eNotImplementedYet;
}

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
