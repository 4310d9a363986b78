// One linetype brought from an exchange file into the working database.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/linetypes/linetype_filing.h>
#include <kodb/symbols/linetypes/linetype_record.h>
#include <kodb/symbols/linetypes/linetype_table.h>

#include "formats/ztx/ztx_in_filer.h"
#include "formats/ztx/ztx_parser.h"

#include <memory>

// Reads the fields of one linetype from the file into a new record and adds it to the linetype
// table of the host's working database.
Tarn::ErrorStatus DimImportSidekitHelper(const char16_t* fileName, const char16_t* linetypeName,
                                         KoDbObjectId& linetypeId)
{
    // Cleared before the first check, so that each early return leaves the caller a null id.
    linetypeId.setNull();
    if (!fileName || !linetypeName)
        return Tarn::eInvalidInput;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* database = host ? host->workingDatabase() : nullptr;
    if (!database)
        return Tarn::eNoDatabase;
    kodb::ztx::KoDbZtxinParser parser;
    if (const Tarn::ErrorStatus status = parser.create(fileName); status != Tarn::eOk)
        return status;
    // The filer keeps a reference to the parser, which is therefore declared first and destroyed
    // last.
    kodb::ztx::KoDbZtxInFiler filer(parser, database);

    KoDbLinetypeTable* linetypes = nullptr;
    if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(linetypes, database->linetypeTableId(), KoDb::kForWrite);
        status != Tarn::eOk)
        return status == Tarn::eNotThatKindOfClass ? Tarn::eWrongObjectType : status;
    // Closes the table on each return from here on.
    std::unique_ptr<KoDbObject, void (*)(KoDbObject*)> table(linetypes, [](KoDbObject* t) { (void)t->close(); });
    auto record = std::make_unique<KoDbLinetypeTableRecord>();
    if (const Tarn::ErrorStatus status = record->setName(linetypeName); status != Tarn::eOk)
        return status;
    // A half-read linetype is no linetype: nothing is added when its fields do not read.
    filer.haltAtClassBoundries(true);
    Tarn::ErrorStatus status = record->ztxIn(&filer);
    // The fields may run to the end of the file with no further record after them, so reaching it
    // is no failure.
    if (status == Tarn::eEndOfFile)
        status = Tarn::eOk;
    if (status == Tarn::eOk)
        status = filer.filerStatus();
    if (status != Tarn::eOk)
        return status;
    // When the table refuses the record, the id comes from a lookup by name; the table, open for
    // write until then, is closed first.
    if (linetypes->add(linetypeId, record.get()) != Tarn::eOk) {
        table.reset();
        return kodbFindWorkingLinetype(linetypeName, linetypeId);
    }
    (void)record.release()->close();
    return Tarn::eOk;
}
