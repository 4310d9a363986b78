// The state that a read of an exchange file keeps besides its records: the linetypes that entities name are
// looked up once and remembered, the most recent first, as an entity tends to name the linetype of the one before.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/open.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/layers/layer_table.h>

#include "database/core/database_imp.h"
#include "database/entities/entity_references.h"
#include "formats/ztx/messages.h"
#include "formats/ztx/ztx_in_controller.h"
#include "foundation/basics/held_exception.h"
#include "runtime/host/fatal.h"
#include "runtime/host/owned_progress_meter.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace kodb::ztx {

// The list is searched from the front, so a run of entities with the same linetype is answered at
// the first entry. The returned pointer stays valid through later lookups, since a std::list does
// not move its nodes when others are added or relinked; setDatabase ends it by clearing the list.
const KoDbZtxInController::CachedLinetype* KoDbZtxInController::cachedLinetype(const char16_t* name)
{
    if (!name)
        return nullptr;
    const std::u16string_view wanted(name);
    for (auto at = mLinetypes.begin(); at != mLinetypes.end(); ++at)
        if (at->name == wanted) {
            // Relinks the node in place without copying the name: with A, B, C remembered and C
            // wanted, the order becomes C, A, B.
            mLinetypes.splice(mLinetypes.begin(), mLinetypes, at);
            return &mLinetypes.front();
        }
    KoDbObjectId id;
    // An answer of eOk with a null id counts as not found too, so no remembered entry holds a null
    // id.
    if (kodb::linetypeForName(mDatabase, std::u16string(wanted), id) != Tarn::eOk || id.isNull())
        return nullptr;
    mLinetypes.push_front({std::u16string(wanted), id});
    return &mLinetypes.front();
}

KoDbObjectId KoDbZtxInController::lookupLinetype(const char16_t* name)
{
    const CachedLinetype* found = cachedLinetype(name);
    return found ? found->id : KoDbObjectId::kNull;
}

void KoDbZtxInController::setDatabase(KoDbDatabase& database)
{
    // The remembered ids belong to the previous database, where the same name stands for another
    // object, so the list must be emptied along with the switch. The meter is kept.
    mDatabase = &database;
    mLinetypes.clear();
}

namespace {

constexpr std::uint32_t kQuietObjectCount = 10000;

// The meter of the plot-style pass: made, started and, at the end, stopped and deleted, whatever the pass ends
// with.
class PassMeter
{
public:
    // Having no meter is a normal state, for a small database or when there is no host or it makes
    // none; step() then does nothing.
    PassMeter(std::uint32_t objects)
    {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        mMeter.reset(objects > kQuietObjectCount && host ? host->newProgressMeter() : nullptr);
        if (!mMeter)
            return;
        // The limit is a signed 32-bit number: a count above INT32_MAX is capped, as the cast
        // could otherwise turn it negative.
        kodb::callHost(
            [&] { mMeter->setLimit(static_cast<std::int32_t>(std::min<std::uint32_t>(objects, INT32_MAX))); });
        kodb::callHost([&] { mMeter->start(kodb::formatMessage(kodb::msg::ztxPlotStylesFromColors).c_str()); });
    }
    PassMeter(const PassMeter&) = delete;
    PassMeter& operator=(const PassMeter&) = delete;
    void step()
    {
        if (mMeter)
            kodb::callHost([&] { mMeter->meterProgress(); });
    }

private:
    kodb::OwnedProgressMeter mMeter;
};

struct Closer
{
    // Opened objects belong to the database, so the smart pointer closes them where it would
    // normally delete.
    void operator()(KoDbObject* object) const { (void)object->close(); }
};

} // namespace

Tarn::ErrorStatus KoDbZtxInController::plotStylesFromColors()
{
    return entityPlotStylesFromColors(*mDatabase);
}

Tarn::ErrorStatus entityPlotStylesFromColors(KoDbDatabase& database)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host || !host->hostDocumentListener())
        return Tarn::eOk;
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    // Declared before the opened objects, so on every return they are closed first and the meter
    // goes last. The limit counts the handle table's stubs while steps count entities, so the
    // meter may end short of it.
    PassMeter meter(imp->handleTable().stubCount());
    KoDbSymbolTable* opened = nullptr;
    if (const Tarn::ErrorStatus status = database.getBlockTable(opened, KoDb::kForRead); status != Tarn::eOk)
        return status;
    // Owned before the cast, so a table of the wrong type is closed as well.
    std::unique_ptr<KoDbObject, Closer> table(opened);
    auto* blockTable = KoDbBlockTable::cast(opened);
    if (!blockTable)
        return Tarn::eWrongObjectType;
    KoDbBlockTableIterator* rawBlocks = nullptr;
    if (const Tarn::ErrorStatus status = blockTable->newIterator(rawBlocks); status != Tarn::eOk)
        return status;
    std::unique_ptr<KoDbBlockTableIterator> blocks(rawBlocks);
    for (; !blocks->done(); blocks->step()) {
        KoDbBlockTableRecord* record = nullptr;
        if (const Tarn::ErrorStatus status = blocks->getRecord(record, KoDb::kForRead); status != Tarn::eOk)
            return status;
        std::unique_ptr<KoDbObject, Closer> block(record);
        if (record->isFromExternalReference() || record->isDependent())
            continue;
        KoDbBlockTableRecordIterator* rawEntities = nullptr;
        if (const Tarn::ErrorStatus status = record->newIterator(rawEntities); status != Tarn::eOk)
            return status;
        std::unique_ptr<KoDbBlockTableRecordIterator> entities(rawEntities);
        // The block is closed before its entities are opened for write. From here on only the
        // iterator is used; record must not be touched.
        block.reset();
        for (; !entities->done(); entities->step()) {
            KoDbEntity* entity = nullptr;
            // An entity that cannot be opened is passed over without a meter step, whereas a block
            // that cannot be opened ends the pass.
            if (entities->getEntity(entity, KoDb::kForWrite) != Tarn::eOk)
                continue;
            KoDbObjectId style;
            const KoDb::PlotStyleNameType type = imp->plotStyleFromColor(entity->colorIndex(), style);
            (void)entity->setPlotStyleName(type, style, false);
            (void)entity->close();
            meter.step();
        }
    }
    return Tarn::eOk;
}

// Nothing is reported: a failure to open the table or make its iterator ends the work quietly, and
// a layer that cannot be opened is skipped.
void layerPlotStylesFromColors(KoDbDatabase& database)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host || !host->tarnInternalServices())
        return;
    KoDbSymbolTable* opened = nullptr;
    if (database.getLayerTable(opened, KoDb::kForRead) != Tarn::eOk)
        return;
    std::unique_ptr<KoDbObject, Closer> table(opened);
    auto* layers = KoDbLayerTable::cast(opened);
    KoDbLayerTableIterator* raw = nullptr;
    if (!layers || layers->newIterator(raw) != Tarn::eOk)
        return;
    std::unique_ptr<KoDbLayerTableIterator> walk(raw);
    walk->setSkipHidden(false);
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    for (walk->start(); !walk->done(); walk->step()) {
        KoDbLayerTableRecord* layer = nullptr;
        if (walk->getRecord(layer, KoDb::kForWrite) != Tarn::eOk)
            continue;
        std::unique_ptr<KoDbObject, Closer> closing(layer);
        if (layer->isDependent())
            continue;
        KoDbObjectId style;
        // A layer is given a style just by id, so any other kind of answer, or a null id, leaves
        // its plot style as it was. Entities take the kind and the id together.
        if (imp->plotStyleFromColor(layer->color().colorIndex(), style) == KoDb::kPlotStyleNameById && !style.isNull())
            (void)layer->setPlotStyleName(style);
    }
}

} // namespace kodb::ztx
