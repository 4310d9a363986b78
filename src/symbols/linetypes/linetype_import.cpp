// The lookup of a working linetype by a name that may be the local spelling of a reserved one.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/linetypes/linetype_filing.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/tables/reserved_names.h>

#include <memory>

// The table of reserved names is built by the engine at set-up.
KODB_API const char16_t* kodbGetReservedString(std::int32_t index, bool localised);

namespace {

KoDbDatabase* workingDatabase()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

} // namespace

Tarn::ErrorStatus kodbFindWorkingLinetype(const char16_t* name, KoDbObjectId& id)
{
    id.setNull();
    KoDbLinetypeTable* object = nullptr;
    const Tarn::ErrorStatus opened =
        kodbOpenKoDbObject(object, kodb::linetypeTableId(workingDatabase()), KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    // The local spellings of the reserved linetypes stand for their global names.
    const char16_t* lookup = name;
    const struct
    {
        KoDb::reservedStringEnumType kind;
        const char16_t* global;
    } kReserved[] = {
        {KoDb::kByLayer, u"ByLayer"},
        {KoDb::kByBlock, u"ByBlock"},
        {KoDb::kContinuous, u"Continuous"},
    };
    for (const auto& reserved : kReserved) {
        const char16_t* local = kodbGetReservedString(reserved.kind, true);
        if (name && local && kodb::compareNames(name, local) == 0) {
            lookup = reserved.global;
            break;
        }
    }
    const Tarn::ErrorStatus found = object->getAt(lookup, id, true);
    if (found != Tarn::eOk)
        id.setNull();
    (void)object->close();
    return found;
}

// DimImportSidekitHelper reads an exchange file and is defined with the exchange format.
