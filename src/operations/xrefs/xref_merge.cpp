// Carrying the records of a reference's drawing into the host. Nothing of the drawing is copied but the symbol
// records its entities need: each becomes a record "REF|NAME" of the host, and the drawing's own record forwards
// to it, so that the drawing's entities, which stay where they are, find the host's records through their ids.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/layer_states/layer_state_manager.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_record.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_utilities.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/symbols/views/vx_table.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "database/core/database_imp.h"
#include "entities/viewports/viewport_imp.h"
#include "operations/xrefs/messages.h"
#include "operations/xrefs/symbol_binders.h"
#include "operations/xrefs/xref_files.h"
#include "operations/xrefs/xref_internal.h"
#include "operations/xrefs/xref_merge.h"
#include "symbols/layer_states/layer_state_store.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <algorithm>
#include <memory>
#include <string>

namespace kodb::xrefs {

namespace {

// Thread rule: see currentMerge.
XrefMerge* gMerge = nullptr;

} // namespace

void removeLayerFromViewportFreezeLists(KoDbDatabase& database, KoDbObjectId layerId)
{
    KoDbSymbolTable* vx = nullptr;
    if (KoDbImpDatabase::of(&database)->getVXTable(vx, KoDb::kForRead) != Tarn::eOk || !vx)
        return;
    const KoDbObjectId tableId = vx->objectId();
    (void)vx->close();
    for (const KoDbObjectId id : kodb::liveRecordIds(tableId)) {
        const KoDbObjectPointer<KoDbVXTableRecord> record(id, KoDb::kForRead);
        if (record.status() != Tarn::eOk || record->viewportId().isNull())
            continue;
        KoDbObjectPointer<KoDbViewport> viewport(record->viewportId(), KoDb::kForWrite);
        if (viewport.status() == Tarn::eOk)
            (void)viewport->viewportImp()->removeLayerFromFreezeList(layerId);
    }
}

XrefMerge* currentMerge()
{
    return gMerge;
}

Tarn::ErrorStatus resolveCloneRecord(const KoDbSymbolTableRecord& record, KoDbObject*& clone, KoDbIdMapping& idMap)
{
    clone = nullptr;
    XrefMerge* merge = gMerge;
    if (!merge || record.database() != merge->xref)
        return Tarn::eOk; // what is no record of the drawing being merged stays where it is
    return bindOneSymbol(*merge, idMap, record, clone);
}

namespace {

// Follows the terminator block that a drawing keeps: an erased one is let go, so that the next need makes a new
// one, and one that an undo brings back is taken again while the drawing keeps none. The kept id lives with the
// drawing; the reactor itself holds nothing. Thread rule: one instance for the process, made on first use and
// never freed, so that a block that outlives everything still reaches it; it touches only the drawing of the
// block it hears of, on the thread that changes that block.
class TerminatorBlockManager : public KoDbObjectReactor
{
public:
    void erased(const KoDbObject* object, bool isErased) override
    {
        KoDbObjectId* kept = keptOf(object);
        if (!kept)
            return;
        if (isErased && *kept == object->objectId())
            *kept = KoDbObjectId();
        else if (!isErased && kept->isNull())
            *kept = object->objectId();
    }
    void goodbye(const KoDbObject* object) override
    {
        if (KoDbObjectId* kept = keptOf(object); kept && *kept == object->objectId())
            *kept = KoDbObjectId();
    }

private:
    static KoDbObjectId* keptOf(const KoDbObject* object)
    {
        KoDbDatabase* database = object ? object->objectId().database() : nullptr;
        return database ? &KoDbImpDatabase::of(database)->xrefTerminatorBlock() : nullptr;
    }
};

TerminatorBlockManager& terminatorBlockManager()
{
    static auto* manager = new TerminatorBlockManager;
    return *manager;
}

} // namespace

Tarn::ErrorStatus terminatorBlock(KoDbDatabase& host, KoDbObjectId& id, KoDbBlockTable* openTable)
{
    KoDbObjectId& kept = KoDbImpDatabase::of(&host)->xrefTerminatorBlock();
    if (!kept.isNull() && !kept.isErased()) {
        id = kept;
        return Tarn::eOk;
    }
    Tarn::ErrorStatus status = makeEmptyBlock(host, id, openTable);
    if (status != Tarn::eOk)
        return status;
    kept = id;
    const KoDbObjectPointer<KoDbBlockTableRecord> block(id, KoDb::kForRead);
    if (block.status() == Tarn::eOk)
        block->addReactor(&terminatorBlockManager());
    return Tarn::eOk;
}

Tarn::ErrorStatus makeEmptyBlock(KoDbDatabase& host, KoDbObjectId& id, KoDbBlockTable* openTable)
{
    KoDbBlockTable* table = openTable;
    Tarn::ErrorStatus status = table ? Tarn::eOk : host.getSymbolTable(table, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    auto* block = new KoDbBlockTableRecord;
    status = block->setName(u"*U");
    if (status == Tarn::eOk)
        status = table->add(id, block);
    if (status == Tarn::eOk)
        status = block->close();
    else
        delete block;
    if (!openTable)
        (void)table->close();
    return status;
}

namespace {

// A layer of the drawing is kept as the drawing has it before its id forwards to the host's record, so that a
// rebind to the same drawing can give the host's record the drawing's settings again.
void keepLayerAsDrawn(KoDbDatabase& xref, KoDbObjectId layerId)
{
    const KoDbObjectPointer<KoDbLayerTableRecord> layer(layerId, KoDb::kForRead);
    if (layer.status() != Tarn::eOk || layer->database() != &xref)
        return;
    std::shared_ptr<const KoDbObject> copy(KoDbObject::cast(layer->clone()));
    if (!copy)
        return;
    KoDbImpDatabase::XrefLayerCopies& copies = KoDbImpDatabase::of(&xref)->xrefLayerCopies();
    const auto same =
        std::find_if(copies.begin(), copies.end(), [&](const auto& kept) { return kept.first == layerId; });
    if (same != copies.end())
        same->second = std::move(copy);
    else
        copies.emplace_back(layerId, std::move(copy));
}

} // namespace

Tarn::ErrorStatus mergeXrefTables(XrefMerge& merge)
{
    KoDbImpDatabase& host = *KoDbImpDatabase::of(merge.host);
    KoDbIdMapping idMap;
    Tarn::ErrorStatus status = host.beginDeepClone(idMap, KoDb::kCloneXrefResolve, merge.xref, merge.host);
    if (status != Tarn::eOk)
        return status;
    struct Running
    {
        explicit Running(XrefMerge* merge) : previous(gMerge) { gMerge = merge; }
        ~Running() { gMerge = previous; }
        XrefMerge* previous;
    } running(&merge);
    merge.forwards.clear();
    merge.cloneAlong.clear();
    const std::pair<KoDbObjectId, KoDbObjectId> tables[] = {
        {merge.xref->linetypeTableId(), merge.host->linetypeTableId()},
        {merge.xref->layerTableId(), merge.host->layerTableId()},
        {merge.xref->textStyleTableId(), merge.host->textStyleTableId()},
        {merge.xref->regAppTableId(), merge.host->regAppTableId()},
        {merge.xref->dimStyleTableId(), merge.host->dimStyleTableId()},
    };
    for (const auto& [from, to] : tables)
        if (!from.isNull() && !to.isNull())
            (void)idMap.assign(KoDbIdPair(from, to, false, false, true));
    // A large drawing shows the host's meter, a step for each kind.
    constexpr std::int32_t kObjectsForMeter = 2048000;
    constexpr std::int32_t kMeterRange = 10;
    std::unique_ptr<XrefProgressMeter> meter;
    if (merge.xref->approxNumObjects() > kObjectsForMeter)
        meter = std::make_unique<XrefProgressMeter>(
            merge.host, kMeterRange, formatMessage(kodb::messageText(kodb::msg::xrefLoadingLarge), merge.name));
    // The kinds whose records the drawing's entities name, in the order they are carried: a layer finds the
    // host's linetype it keeps made before it.
    constexpr SymBinderNumber kinds[] = {
        SymBinderNumber::kLinetypes,  SymBinderNumber::kLayers,    SymBinderNumber::kTextStyles,
        SymBinderNumber::kRegApps,    SymBinderNumber::kDimStyles, SymBinderNumber::kLayerStates,
        SymBinderNumber::kPlotStyles, SymBinderNumber::kMaterials, SymBinderNumber::kScaleLists};
    for (const SymBinderNumber kind : kinds) {
        if (meter)
            meter->step();
        const std::unique_ptr<Sym> binder = makeSymBinder(kind, merge, idMap, merge.xref);
        if ((status = bindSymbols(*binder)) != Tarn::eOk)
            break;
    }
    meter.reset();
    // What the carried records name and no walk reached comes with them.
    for (std::size_t i = 0; status == Tarn::eOk && i < merge.cloneAlong.size(); ++i) {
        const KoDbObjectPointer<KoDbSymbolTableRecord> record(merge.cloneAlong[i], KoDb::kForRead);
        if (record.status() != Tarn::eOk || record->database() != merge.xref)
            continue;
        KoDbObject* clone = nullptr;
        status = bindOneSymbol(merge, idMap, *record.object(), clone);
        if (clone)
            (void)clone->close();
    }
    if (status != Tarn::eOk) {
        host.abortDeepClone(idMap);
        return status;
    }
    if ((status = host.endDeepClone(idMap, true)) != Tarn::eOk)
        return status;

    // The drawing's records forward to the host's from now on; the drawing's own objects of them go. Listeners
    // hear of each: a record that a host record replaces is redirected to it, one copied in was taken over.
    KoDbEventImp* events = KoDbEventImp::koDbEventObj();
    for (const XrefMerge::Forward& each : merge.forwards) {
        if (each.from.stub()->isForwarding())
            continue;
        keepLayerAsDrawn(*merge.xref, each.from);
        if (events) {
            if (each.replaced)
                events->sendRedirected(each.to, each.from);
            else
                events->sendComandeered(merge.host, each.to, merge.xref);
        }
        (void)each.from.stub()->setForwardingStub(each.to.stub(), false, false);
    }
    // The references the drawing nests, once its records forward to the host's.
    const std::unique_ptr<Sym> blocks = makeSymBinder(SymBinderNumber::kBlocks, merge, idMap, merge.xref);
    return bindSymbols(*blocks);
}

namespace {

// The settings of a layer that its drawing gives and a rebind gives back; its linetype, plot style and material
// are the host's record's own and stay.
void takeDrawnSettings(KoDbLayerTableRecord& layer, const KoDbLayerTableRecord& drawn)
{
    layer.setColor(drawn.color());
    (void)layer.setLineWeight(drawn.lineWeight());
    (void)layer.setTransparency(drawn.transparency());
    layer.setIsOff(drawn.isOff());
    (void)layer.setIsFrozen(drawn.isFrozen());
    layer.setIsLocked(drawn.isLocked());
    (void)layer.setIsPlottable(drawn.isPlottable());
    layer.setVPDFLT(drawn.VPDFLT());
    const std::unique_ptr<char16_t[]> description(drawn.description());
    const std::unique_ptr<char16_t[]> own(layer.description());
    if (description || own)
        (void)layer.setDescription(description.get());
}

} // namespace

Tarn::ErrorStatus remergeXrefLayers(KoDbDatabase& host, KoDbDatabase& xref, KoDbObjectId block)
{
    using namespace kodb::msg;
    tell(&host, formatMessage(kodb::messageText(xrefCarryingTable), kodb::messageText(xrefTableLayers)));
    // A host that keeps the layer settings of its references keeps what it changed of them.
    if (!host.visretain()) {
        for (const auto& [layerId, copy] : KoDbImpDatabase::of(&xref)->xrefLayerCopies()) {
            const auto* drawn = KoDbLayerTableRecord::cast(copy.get());
            if (!drawn || !layerId.stub()->isForwarding())
                continue;
            KoDbObjectPointer<KoDbLayerTableRecord> layer(layerId, KoDb::kForRead);
            if (layer.status() == Tarn::eWasErased)
                continue; // the host let the record go
            if (layer.status() != Tarn::eOk)
                return layer.status();
            if (layer->database() != &host || !layer->isDependent() || layer->recordImp()->xrefBlockId() != block)
                continue; // the host's own records, as layer 0, take nothing of the drawing
            if (const Tarn::ErrorStatus upgraded = layer.object()->upgradeOpen(); upgraded != Tarn::eOk)
                return upgraded;
            takeDrawnSettings(*layer.object(), *drawn);
            // What the host froze of the layer in its viewports goes with the rest of its settings.
            removeLayerFromViewportFreezeLists(host, layer->objectId());
        }
    }
    tell(&host, formatMessage(kodb::messageText(xrefTableDone), kodb::messageText(xrefKindLayer)));
    return Tarn::eOk;
}

} // namespace kodb::xrefs
