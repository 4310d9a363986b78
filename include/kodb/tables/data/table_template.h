#pragma once

#include <kodb/tables/data/table_content.h>

class KoDbImpTableTemplate;

/// A table content kept as an object of its own, so that new tables can be made from it.
class KODB_API KoDbTableTemplate : public KoDbTableContent
{
    KORX_DECLARE_MEMBERS(KoDbTableTemplate);

public:
    KoDbTableTemplate();
    /// A copy of the table's content (the option always adds 1); empty for a null table.
    KoDbTableTemplate(const KoDbTable* table, KoDb::TableCopyOption option);
    ~KoDbTableTemplate() override;

    /// Registers the class as rxInit() does, with the callback that names its application.
    static void rxInit(KoRxAppNameCallback callback);

    /// Replaces this template by a copy of the table's content. eInvalidInput for a null table, eNullObjectPointer
    /// for a table without content.
    Tarn::ErrorStatus capture(const KoDbTable* table, KoDb::TableCopyOption option);
    /// A new table, not in a database, owned by the caller, made from this template.
    Tarn::ErrorStatus createTable(KoDbTable*& table, KoDb::TableCopyOption option) const;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
};
