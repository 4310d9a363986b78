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

const KoDbSymbolUtilities::Services& names()
{
    return *KoDbSymbolUtilities::servicesPtr106();
}

// The host's table, open for write: opened here or borrowed from whoever holds it for write.
class WritableTable
{
public:
    explicit WritableTable(KoDbObjectId id)
    {
        mStatus = kodbOpenKoDbObject(mTable, id, KoDb::kForWrite);
        if (mStatus == Tarn::eOk) {
            mOpenedHere = true;
            return;
        }
        KoDbObject* held = nullptr;
        if (mStatus == Tarn::eWasOpenForWrite && id.stub()->getObject(held) == Tarn::eOk &&
            (mTable = KoDbSymbolTable::cast(held)) != nullptr)
            mStatus = Tarn::eOk;
    }
    ~WritableTable()
    {
        if (mOpenedHere)
            (void)mTable->close();
    }
    WritableTable(const WritableTable&) = delete;
    WritableTable& operator=(const WritableTable&) = delete;
    Tarn::ErrorStatus status() const { return mStatus; }
    KoDbSymbolTable* operator->() const { return mTable; }
    KoDbSymbolTable* table() const { return mTable; }

private:
    KoDbSymbolTable* mTable = nullptr;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
    bool mOpenedHere = false;
};

// The host's record that stands for a record of the drawing without being its copy: layer "0", "Defpoints", the
// three standard linetypes, an application of the same name, a shape file of the same file.
KoDbObjectId standardCounterpart(const KoDbSymbolTableRecord& record, const std::u16string& name,
                                 const KoDbSymbolTable& hostTable, KoDbDatabase& host)
{
    const KoDbSymbolUtilities::Services& rules = names();
    if (KoDbLayerTableRecord::cast(&record)) {
        // The host's table is open for write here: its records are found through it.
        KoDbObjectId id;
        if (rules.isLayerZeroName(name.c_str()) || rules.isLayerDefpointsName(name.c_str()))
            (void)hostTable.getAt(name.c_str(), id);
        return id;
    }
    if (KoDbLinetypeTableRecord::cast(&record)) {
        if (rules.isLinetypeByBlockName(name.c_str()))
            return rules.linetypeByBlockId(&host);
        if (rules.isLinetypeByLayerName(name.c_str()))
            return rules.linetypeByLayerId(&host);
        if (rules.isLinetypeContinuousName(name.c_str()))
            return rules.linetypeContinuousId(&host);
        return KoDbObjectId();
    }
    if (KoDbRegAppTableRecord::cast(&record)) {
        KoDbObjectId id;
        (void)hostTable.getAt(name.c_str(), id);
        return id;
    }
    if (const auto* style = KoDbTextStyleTableRecord::cast(&record); style && style->isShapeFile()) {
        const char16_t* file = nullptr;
        KoDbTextStyleTableRecord* match = nullptr;
        const auto* styles = KoDbTextStyleTable::cast(&hostTable);
        if (!styles || style->fileName(file) != Tarn::eOk || findShapeFileStyle(styles, match, file) != Tarn::eOk)
            return KoDbObjectId();
        const KoDbObjectId id = match->objectId();
        (void)match->close();
        return id;
    }
    return KoDbObjectId();
}

// The host's shape-file style that a reference's style maps to: one that depends on another reference depends on
// this one as well, resolved.
Tarn::ErrorStatus shareShapeFile(KoDbObjectId styleId, KoDbObjectId block)
{
    KoDbObjectPointer<KoDbTextStyleTableRecord> style(styleId, KoDb::kForRead);
    if (style.status() != Tarn::eOk || !style->isDependent())
        return style.status();
    if (const Tarn::ErrorStatus upgraded = style.object()->upgradeOpen(); upgraded != Tarn::eOk)
        return upgraded;
    KoDbImpSymbolTableRecord& state = *style->recordImp();
    if (!state.isResolved())
        state.setResolutionStatus(KoDbImpSymbolTableRecord::kResolved);
    return state.setXrefBlockId(block);
}

// eStringTooLong for a dependent name past the longest name the host takes; the host's working database is told
// the kind, the record's name, the reference and the limit, then the name that would have been.
Tarn::ErrorStatus refuseLongBoundName(const XrefMerge& merge, kodb::MessageId kind, const std::u16string& name,
                                      const std::u16string& bound)
{
    std::int32_t maxChars = 0;
    std::int32_t maxBytes = 0;
    if (!names().getMaxSymbolNameLength(maxChars, maxBytes, true, names().isExtendedNamesEnabled(merge.host)) ||
        static_cast<std::int32_t>(bound.size()) <= maxChars)
        return Tarn::eOk;
    KoString line;
    line.format(kodb::messageText(kodb::msg::xrefNameTooLong), kodb::messageText(kind), name.c_str(),
                merge.name.c_str(), static_cast<int>(maxChars));
    tell(merge.host, line.kwszPtr());
    tell(merge.host, formatMessage(u"\n\"%s\"\n", bound));
    return Tarn::eStringTooLong;
}

// The kind a record is told as.
kodb::MessageId kindOf(const KoDbSymbolTableRecord& record)
{
    if (KoDbLayerTableRecord::cast(&record))
        return kodb::msg::xrefKindLayer;
    if (KoDbLinetypeTableRecord::cast(&record))
        return kodb::msg::xrefKindLinetype;
    if (KoDbTextStyleTableRecord::cast(&record))
        return kodb::msg::xrefKindTextStyle;
    if (KoDbRegAppTableRecord::cast(&record))
        return kodb::msg::xrefKindRegApp;
    return kodb::msg::xrefKindDimStyle;
}

// The dependent name, refused past the longest name the host takes.
Tarn::ErrorStatus boundName(const XrefMerge& merge, const KoDbSymbolTableRecord& record, const std::u16string& name,
                            std::u16string& bound)
{
    bound = merge.name + u"|" + name;
    return refuseLongBoundName(merge, kindOf(record), name, bound);
}

void makeDependent(KoDbSymbolTableRecord& record, KoDbObjectId block)
{
    KoDbImpSymbolTableRecord& state = *record.recordImp();
    state.setDependent(true);
    state.setResolutionStatus(KoDbImpSymbolTableRecord::kResolved);
    (void)state.setXrefBlockId(block);
}

// A dependent record of that name that the host kept (a drawing read with its references, or one loaded
// before) stands for the record again; a layer is made anew when the host keeps no layer settings of references.
Tarn::ErrorStatus takeOverExisting(XrefMerge& merge, const KoDbSymbolTableRecord& record, KoDbObjectId existing,
                                   KoDbIdMapping& idMap, bool& cloneAnew)
{
    cloneAnew = false;
    KoDbObjectPointer<KoDbSymbolTableRecord> found(existing, KoDb::kForWrite);
    if (found.status() != Tarn::eOk)
        return found.status();
    if (!found->isDependent())
        return Tarn::eDuplicateRecordName;
    if (KoDbLayerTableRecord::cast(&record) && !merge.host->visretain()) {
        if (const Tarn::ErrorStatus erased = found->erase(true); erased != Tarn::eOk)
            return erased;
        (void)found.close();
        removeLayerFromViewportFreezeLists(*merge.host, existing);
        cloneAnew = true;
        return Tarn::eOk;
    }
    makeDependent(*found.object(), merge.block);
    merge.forwards.push_back({record.objectId(), existing, true});
    return idMap.assign(KoDbIdPair(record.objectId(), existing, false, false, true));
}

Tarn::ErrorStatus cloneAsDependent(XrefMerge& merge, const KoDbSymbolTableRecord& record, KoDbSymbolTable& table,
                                   const std::u16string& bound, KoDbObject*& clone, KoDbIdMapping& idMap)
{
    Tarn::ErrorStatus status = record.KoDbObject::wblockClone(&table, clone, idMap, false);
    if (status != Tarn::eOk || !clone)
        return status;
    auto* copy = KoDbSymbolTableRecord::cast(clone);
    if (!copy)
        return Tarn::eWrongObjectType;
    KoDbImpSymbolTableRecord& state = *copy->recordImp();
    if (!bound.empty()) {
        state.suspendNameChecks(true);
        status = state.KoDbImpSymbolTableRecord::setName(bound.c_str());
        state.suspendNameChecks(false);
        makeDependent(*copy, merge.block);
    }
    // A layer joins its table with the linetype it will keep: the host's counterpart of its own, which the clone
    // made or found before the layer.
    const auto* sourceLayer = KoDbLayerTableRecord::cast(&record);
    if (status == Tarn::eOk && sourceLayer) {
        KoDbIdPair linetype(sourceLayer->linetypeObjectId(), KoDbObjectId(), false, false, false);
        if (idMap.compute(linetype) && !linetype.value().isNull() && linetype.value().database() == merge.host)
            status = KoDbLayerTableRecord::cast(copy)->setLinetypeObjectId(linetype.value());
    }
    // A "Defpoints" the host lacks becomes the host's own, continuous, white and off.
    const char16_t* ownName = nullptr;
    if (status == Tarn::eOk && sourceLayer && bound.empty() && sourceLayer->getName(ownName) == Tarn::eOk && ownName &&
        names().isLayerDefpointsName(ownName)) {
        auto* defpoints = KoDbLayerTableRecord::cast(copy);
        status = defpoints->setLinetypeObjectId(names().linetypeContinuousId(merge.host));
        KoCmColor white;
        if (status == Tarn::eOk)
            status = white.setColorIndex(7);
        if (status == Tarn::eOk) {
            defpoints->setColor(white);
            defpoints->setIsOff(true);
        }
    }
    if (status == Tarn::eOk)
        status = table.add(copy);
    if (status == Tarn::eOk)
        merge.forwards.push_back({record.objectId(), copy->objectId(), false});
    return status;
}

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
    KoDbIdPair done(record.objectId(), KoDbObjectId(), false, false, false);
    if (idMap.compute(done) && !done.value().isNull())
        return Tarn::eOk;
    // Blocks stay in the drawing, and records that depend on its own references come with those references.
    if (KoDbBlockTableRecord::cast(&record) || record.isDependent())
        return Tarn::eOk;
    KoDbIdPair tablePair(record.ownerId(), KoDbObjectId(), false, false, false);
    if (!idMap.compute(tablePair) || tablePair.value().isNull())
        return Tarn::eOk;
    WritableTable table(tablePair.value());
    if (table.status() != Tarn::eOk)
        return table.status();
    const char16_t* own = nullptr;
    (void)record.getName(own);
    const std::u16string name = own ? own : u"";
    if (const KoDbObjectId standard = standardCounterpart(record, name, *table.table(), *merge->host);
        !standard.isNull()) {
        // A shape file that another reference brought is this reference's too: it stays while either needs it.
        if (const auto* style = KoDbTextStyleTableRecord::cast(&record); style && style->isShapeFile())
            if (const Tarn::ErrorStatus shared = shareShapeFile(standard, merge->block); shared != Tarn::eOk)
                return shared;
        merge->forwards.push_back({record.objectId(), standard, true});
        return idMap.assign(KoDbIdPair(record.objectId(), standard, false, false, true));
    }
    // An application keeps its name, and so does a "Defpoints" the host lacks.
    std::u16string bound;
    if (!KoDbRegAppTableRecord::cast(&record) &&
        !(KoDbLayerTableRecord::cast(&record) && names().isLayerDefpointsName(name.c_str())))
        if (const Tarn::ErrorStatus status = boundName(*merge, record, name, bound); status != Tarn::eOk)
            return status;
    KoDbObjectId existing;
    if (!bound.empty() && table->getAt(bound.c_str(), existing) == Tarn::eOk && !existing.isNull()) {
        bool cloneAnew = false;
        if (const Tarn::ErrorStatus status = takeOverExisting(*merge, record, existing, idMap, cloneAnew);
            status != Tarn::eOk || !cloneAnew)
            return status;
    }
    return cloneAsDependent(*merge, record, *table.table(), bound, clone, idMap);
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

// A reference that the drawing nests: the host's reference of its name takes over the drawing's references to
// it, or the host gets a new reference block for it, queued for resolution. Overlays, and a reference back to the
// drawing being merged, are pointed at the terminator block instead and draw nothing.
Tarn::ErrorStatus carryNestedXref(XrefMerge& merge, KoDbObjectId nestedId, KoDbBlockTable& hostBlocks,
                                  std::vector<KoDbObjectId>& made)
{
    KoDbObjectPointer<KoDbBlockTableRecord> nested(nestedId, KoDb::kForRead);
    if (nested.status() != Tarn::eOk)
        return nested.status();
    const char16_t* ownName = nullptr;
    (void)nested->getName(ownName);
    std::u16string name = ownName ? ownName : u"";
    const std::u16string path = nested->pathName();
    if (!nested->hasBlockReferences())
        return Tarn::eOk;
    KoDbObjectId target;
    bool placesItself = sameStoredPath(path, merge.path);
    // A nested reference of the merged reference's own name would be taken for it: it gets a name of its own.
    if (!placesItself && !nested->isFromOverlayReference() &&
        KoDbSymbolUtilities::servicesPtr106()->compareSymbolName(name.c_str(), merge.name.c_str()) == 0) {
        (void)nested.close();
        placesItself = !makeUniqueNestedXrefName(nestedId, name, merge.name, *merge.xref, *merge.host);
        if (const Tarn::ErrorStatus reopened = nested.open(nestedId, KoDb::kForRead); reopened != Tarn::eOk)
            return reopened;
    }
    if (nested->isFromOverlayReference() || placesItself) {
        if (const Tarn::ErrorStatus status = terminatorBlock(*merge.host, target, &hostBlocks); status != Tarn::eOk)
            return status;
        (void)nested.close();
        if (KoDbEventImp* events = KoDbEventImp::koDbEventObj())
            events->sendRedirected(target, nestedId);
        return nestedId.stub()->setForwardingStub(target.stub(), false, false);
    }
    KoDbObjectId existing;
    if (hostBlocks.getAt(name.c_str(), existing) == Tarn::eOk && !existing.isNull()) {
        KoDbObjectPointer<KoDbBlockTableRecord> host(existing, KoDb::kForWrite);
        if (host.status() != Tarn::eOk)
            return host.status();
        if (!host->isFromExternalReference()) {
            tell(merge.host, formatMessage(kodb::messageText(kodb::msg::xrefNestedNameTaken), name));
            return Tarn::eDuplicateRecordName;
        }
        // A reference that is not loaded takes the definition that the drawing read now has of it.
        if (!host->isResolved())
            host->blockImp()->adoptXrefDefinition(*nested->blockImp());
        host->blockImp()->setPathNameFromParent(path.c_str());
        for (const auto& entry : nested->blockImp()->referenceEntries())
            if (entry.kind == KoDbImpBlockTableRecord::kPlainReference)
                (void)host->blockImp()->addBlkRefId(entry.id, true, false);
        target = existing;
    } else {
        auto* block = new KoDbBlockTableRecord;
        Tarn::ErrorStatus status = block->setName(name.c_str());
        // A relative path of the drawing's is made to lead from the host's folder to the same file.
        std::u16string hostPath = path;
        KoDbHostApplicationServices* services = kodbHostApplicationServices();
        if (xrefIsRelativePath(path.c_str()) && !(services && services->isURL(path.c_str())))
            makeXrefPathRelative(merge.xref, merge.host, hostPath);
        if (status == Tarn::eOk)
            status = block->setPathName(hostPath.c_str());
        if (status == Tarn::eOk)
            status = block->setOrigin(nested->origin());
        KoDbImpBlockTableRecord& state = *block->blockImp();
        state.setXrefFlags(true, false);
        state.setUnloadedFlag(nested->isUnloaded());
        state.setXrefFlag(KoDbImpBlockTableRecord::kXrefResolveCreated, true);
        state.setPathNameFromParent(path.c_str());
        if (status == Tarn::eOk)
            status = hostBlocks.add(target, block);
        if (status != Tarn::eOk) {
            delete block;
            return status;
        }
        made.push_back(target);
        (void)state.copyBlkRefIdsFrom(*nested->blockImp());
        (void)block->close();
    }
    (void)nested.close();
    if (merge.pending)
        merge.pending->push_back({target, merge.xref});
    // The host's reference of that name replaces the nested one; a block made for it takes the nested one over.
    if (KoDbEventImp* events = KoDbEventImp::koDbEventObj()) {
        if (target == existing)
            events->sendRedirected(target, nestedId);
        else
            events->sendComandeered(merge.host, target, merge.xref);
    }
    return nestedId.stub()->setForwardingStub(target.stub(), false, false);
}

Tarn::ErrorStatus carryNestedXrefs(XrefMerge& merge)
{
    std::vector<KoDbObjectId> nestedIds = xrefBlockIds(*merge.xref);
    if (nestedIds.empty())
        return Tarn::eOk;
    KoDbBlockTable* hostBlocks = nullptr;
    Tarn::ErrorStatus status = merge.host->getSymbolTable(hostBlocks, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    std::vector<KoDbObjectId> made;
    for (const KoDbObjectId id : nestedIds)
        if ((status = carryNestedXref(merge, id, *hostBlocks, made)) != Tarn::eOk)
            break;
    (void)hostBlocks->close();
    if (status != Tarn::eOk)
        for (const KoDbObjectId id : made) {
            KoDbObjectPointer<KoDbBlockTableRecord> block(id, KoDb::kForWrite);
            if (block.status() == Tarn::eOk)
                (void)block->erase(true);
        }
    return status;
}

// The layer states of the drawing come into the host as dependent states "REF__NAME" that name their layers and
// linetypes by name; hidden states and states of the drawing's own references stay behind.
Tarn::ErrorStatus carryLayerStates(XrefMerge& merge, KoDbIdMapping& idMap)
{
    KoDbLayerStateManager* source = kodbLayerStateManager(merge.xref);
    KoDbLayerStateManager* target = kodbLayerStateManager(merge.host);
    const KoDbObjectId sourceId = source ? source->layerStatesDictionaryId(false) : KoDbObjectId();
    if (sourceId.isNull() || !target)
        return Tarn::eOk;
    std::vector<std::pair<std::u16string, KoDbObjectId>> states;
    {
        const KoDbObjectPointer<KoDbDictionary> dictionary(sourceId, KoDb::kForRead);
        if (dictionary.status() != Tarn::eOk)
            return Tarn::eOk;
        KoDbDictionaryIterator* walk = dictionary->newIterator();
        for (; walk && !walk->done(); walk->next())
            states.emplace_back(walk->name(), walk->objectId());
        delete walk;
    }
    const KoDbObjectId targetId = target->layerStatesDictionaryId(true);
    KoDbObjectPointer<KoDbDictionary> receiving(targetId, KoDb::kForWrite);
    if (receiving.status() != Tarn::eOk)
        return receiving.status();
    (void)idMap.assign(KoDbIdPair(sourceId, targetId, false, false, true));
    for (const auto& [name, id] : states) {
        KoDbLayerStateManager::LayerStateMask mask = KoDbLayerStateManager::kNone;
        if (source->getLayerStateMask(name.c_str(), mask) != Tarn::eOk || (mask & KoDbLayerStateManager::kHidden) ||
            source->isDependentLayerState(name.c_str()))
            continue;
        const std::u16string bound = name.find(u"__") != std::u16string::npos ? name : merge.name + u"__" + name;
        if (const Tarn::ErrorStatus status = refuseLongBoundName(merge, kodb::msg::xrefKindLayerState, name, bound);
            status != Tarn::eOk)
            return status;
        if (receiving->has(bound.c_str()) || source->imp()->makeLayerStateNameBased(name.c_str()) != Tarn::eOk)
            continue;
        const KoDbObjectPointer<KoDbObject> state(id, KoDb::kForRead);
        if (state.status() != Tarn::eOk)
            continue;
        KoDbObject* clone = nullptr;
        Tarn::ErrorStatus status = state->wblockClone(receiving.object(), clone, idMap, false);
        if (status != Tarn::eOk || !clone)
            return status != Tarn::eOk ? status : Tarn::eCopyFailed;
        KoDbObjectId added;
        status = receiving->setAt(bound.c_str(), clone, added);
        (void)clone->close();
        if (status != Tarn::eOk)
            return status;
        (void)KoDbDatabase::markObjectNonPersistent(added, true);
    }
    return Tarn::eOk;
}

// A table the drawing's entities name, with the names of its kind that the walk over it reports.
struct CarriedTable
{
    KoDbObjectId from;
    KoDbObjectId to;
    kodb::MessageId singular;
    kodb::MessageId plural;
};

// The tables whose records the drawing's entities name, in the order the records are carried.
std::vector<CarriedTable> carriedTables(KoDbDatabase& xref, KoDbDatabase& host)
{
    using namespace kodb::msg;
    return {
        {xref.linetypeTableId(), host.linetypeTableId(), xrefKindLinetype, xrefTableLinetypes},
        {xref.layerTableId(), host.layerTableId(), xrefKindLayer, xrefTableLayers},
        {xref.textStyleTableId(), host.textStyleTableId(), xrefKindTextStyle, xrefTableTextStyles},
        {xref.regAppTableId(), host.regAppTableId(), xrefKindRegApp, xrefTableRegApps},
        {xref.dimStyleTableId(), host.dimStyleTableId(), xrefKindDimStyle, xrefTableDimStyles},
    };
}

// The name a record carried into the host has there.
std::u16string carriedName(const KoDbObject* clone)
{
    const auto* record = KoDbSymbolTableRecord::cast(clone);
    const char16_t* name = nullptr;
    if (!record || record->getName(name) != Tarn::eOk || !name)
        return u"";
    return name;
}

// Carries the records of one table, telling the host's working database the kind, each record added, and the
// kind's end when every record came.
Tarn::ErrorStatus carryTable(XrefMerge& merge, const CarriedTable& table, KoDbIdMapping& idMap)
{
    tell(merge.host, formatMessage(kodb::messageText(kodb::msg::xrefCarryingTable), kodb::messageText(table.plural)));
    Tarn::ErrorStatus status = Tarn::eOk;
    for (const KoDbObjectId id : kodb::liveRecordIds(table.from)) {
        const KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForRead);
        if ((status = record.status()) != Tarn::eOk)
            return status;
        KoDbObject* clone = nullptr;
        status = resolveCloneRecord(*record.object(), clone, idMap);
        if (clone) {
            if (status == Tarn::eOk)
                tell(merge.host, formatMessage(kodb::messageText(kodb::msg::xrefRecordAdded), carriedName(clone)));
            (void)clone->close();
        }
        if (status != Tarn::eOk)
            return status;
    }
    tell(merge.host, formatMessage(kodb::messageText(kodb::msg::xrefTableDone), kodb::messageText(table.singular)));
    return status;
}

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
    const auto tables = carriedTables(*merge.xref, *merge.host);
    for (const CarriedTable& table : tables)
        if (!table.from.isNull() && !table.to.isNull())
            (void)idMap.assign(KoDbIdPair(table.from, table.to, false, false, true));
    // A large drawing shows the host's meter, a step for each table.
    constexpr std::int32_t kObjectsForMeter = 2048000;
    constexpr std::int32_t kMeterRange = 10;
    std::unique_ptr<XrefProgressMeter> meter;
    if (merge.xref->approxNumObjects() > kObjectsForMeter)
        meter = std::make_unique<XrefProgressMeter>(
            merge.host, kMeterRange, formatMessage(kodb::messageText(kodb::msg::xrefLoadingLarge), merge.name));
    for (const CarriedTable& table : tables) {
        if (meter)
            meter->step();
        if (!table.from.isNull() && !table.to.isNull() && (status = carryTable(merge, table, idMap)) != Tarn::eOk)
            break;
    }
    meter.reset();
    if (status == Tarn::eOk)
        status = carryLayerStates(merge, idMap);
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
    return carryNestedXrefs(merge);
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
