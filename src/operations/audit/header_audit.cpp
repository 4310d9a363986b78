// The audit of the header: the handle seed, the current layer and the standard dictionaries.

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/symbols/layers/layer_table.h>

#include "database/core/database_imp.h"
#include "operations/audit/bad_layer.h"
#include "operations/audit/messages.h"
#include "runtime/host/fatal.h"

#include <algorithm>
#include <string>

namespace {

// The largest handle that a stub of the drawing holds.
std::uint64_t largestHandle(KoDbImpDatabase& database)
{
    std::uint64_t largest = 0;
    KoDbHandleTableIterator iterator(database.handleTable());
    for (iterator.start(); !iterator.done(); iterator.step())
        largest = std::max(largest, iterator.stub()->ownHandle().value());
    return largest;
}

std::u16string hexOf(KoDbHandle handle)
{
    char16_t text[17] = {};
    handle.getIntoAsciiBuffer(text);
    return text;
}

// A new object must never take a handle in use: the seed lies above every one.
bool auditHandleSeed(KoDbDatabase& database, KoDbAuditInfo& info)
{
    const KoDbHandle seed = database.handseed();
    const KoDbHandle next(largestHandle(*KoDbImpDatabase::of(&database)) + 1);
    if (seed.value() >= next.value())
        return false;
    const std::u16string low = kodb::formatMessage(kodb::msg::auditHandleSeedTooLow, hexOf(seed).c_str());
    const std::u16string raised = kodb::formatMessage(kodb::msg::auditHandleSeedRaised, hexOf(next).c_str());
    info.printError(u"HandleSeed", u"Value", low.c_str(), raised.c_str());
    if (info.fixErrors())
        (void)database.setHandseed(next);
    return true;
}

// CLAYER must name a layer of the drawing; when fixing it takes the layer of lost layers. A drawing that lost its
// layer table has no layer to name and none to make: there is nothing to check against.
bool auditCurrentLayer(KoDbDatabase& database, KoDbAuditInfo& info, bool& fixed)
{
    KoDbLayerTable* table = nullptr;
    if (database.getSymbolTable(table, KoDb::kForRead) != Tarn::eOk)
        return false;
    (void)table->close();
    const KoDbObjectId current = database.clayer();
    KoDbLayerTableRecord* layer = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(layer, current, KoDb::kForRead);
    if (status == Tarn::eOk) {
        const bool own = layer->database() == &database;
        (void)layer->close();
        if (own)
            return false;
        status = Tarn::eWrongDatabase;
    }
    info.printError(u"CLAYER", u"Value", tarnErrorStatusText(status), kodb::audit::kBadLayerName);
    if (info.fixErrors()) {
        const KoDbObjectId badLayer = kodb::audit::badLayerOf(&database);
        fixed = !badLayer.isNull() && database.setClayer(badLayer) == Tarn::eOk;
    }
    return true;
}

} // namespace

Tarn::ErrorStatus KoDbHeader::audit(KoDbAuditInfo* auditInfo)
{
    KoDbDatabase* database = this->database();
    if (!auditInfo || !database)
        return Tarn::eInvalidInput;
    std::int32_t errors = 0;
    std::int32_t fixes = 0;
    if (auditHandleSeed(*database, *auditInfo)) {
        ++errors;
        fixes += auditInfo->fixErrors() ? 1 : 0;
    }
    bool layerFixed = false;
    if (auditCurrentLayer(*database, *auditInfo, layerFixed)) {
        ++errors;
        fixes += layerFixed ? 1 : 0;
    }
    // The standard dictionaries are repaired in any case; what the pass does is not counted.
    (void)KoDbImpDatabase::of(database)->ensureDefaultDictionaries();
    if (errors == 0)
        return Tarn::eOk;
    auditInfo->errorsFound(errors);
    if (fixes == 0)
        return Tarn::eLeftErrorsUnfixed;
    auditInfo->errorsFixed(fixes);
    return fixes == errors ? Tarn::eFixedAllErrors : Tarn::eLeftErrorsUnfixed;
}
