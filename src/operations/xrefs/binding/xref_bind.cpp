// Binding references: their entities become the host's own, in the reference's block, and their dependent
// records ordinary ones, named "REF$n$NAME" or, in insert mode, "NAME" (merged into a record of that name).

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/foundation/basics/assertions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/operations/xrefs/xref_graph.h>
#include <kodb/operations/xrefs/xrefs.h>
#include <kodb/parametric/dynblocks/block_clone_reactor.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/lock_service.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/layer_states/layer_state_manager.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_record.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/tables/sym_util.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_utilities.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/entities/text.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/block_table/messages.h"
#include "database/core/database_imp.h"
#include "database/proxies/messages.h"
#include "database/undo/undo_controller_imp.h"
#include "operations/cloning/draw_order.h"
#include "operations/cloning/insert_merge.h"
#include "operations/xrefs/messages.h"
#include "operations/xrefs/xref_bind.h"
#include "operations/xrefs/xref_copies.h"
#include "operations/xrefs/xref_internal.h"
#include "symbols/layer_states/messages.h"
#include "symbols/tables/audit_tables.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kodb::xrefs {

namespace {

using BlockPointer = KoDbObjectPointer<KoDbBlockTableRecord>;

std::u16string decimal(std::uint32_t value)
{
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value);
    return digits;
}

// The tables whose records a reference contributes, as pairs of the drawing's and the host's.
std::vector<std::pair<KoDbObjectId, KoDbObjectId>> boundTables(KoDbDatabase& xref, KoDbDatabase& host)
{
    return {{xref.blockTableId(), host.blockTableId()},       {xref.layerTableId(), host.layerTableId()},
            {xref.linetypeTableId(), host.linetypeTableId()}, {xref.textStyleTableId(), host.textStyleTableId()},
            {xref.dimStyleTableId(), host.dimStyleTableId()}, {xref.regAppTableId(), host.regAppTableId()}};
}

KoDbImpUndoController* undoControllerOf(KoDbDatabase& host)
{
    return dynamic_cast<KoDbImpUndoController*>(KoDbImpDatabase::of(&host)->activeUndoController());
}

Tarn::ErrorStatus sendBindItem(KoDbDatabase* host, std::int32_t activity, KoDbObjectId id)
{
    KoDbEventImp* events = KoDbEventImp::koDbEventObj();
    return events ? events->sendXrefSubcommandBindItem(host, activity, id) : Tarn::eOk;
}

bool isSpaceOrLayout(const KoDbSymbolTableRecord& record)
{
    const auto* block = KoDbBlockTableRecord::cast(&record);
    return block && (block->blockImp()->isSpace() || block->isLayout() || block->blockImp()->isLayoutName());
}

} // namespace

XrefBindContext* currentBind()
{
    return dynamic_cast<XrefBindContext*>(kodbXbindState());
}

Tarn::ErrorStatus XrefBindContext::addDatabase(KoDbDatabase& xref, const std::u16string& name)
{
    for (const auto& [database, known] : mNames)
        if (database == &xref)
            return Tarn::eOk;
    mNames.emplace_back(&xref, name);
    for (const auto& [from, to] : boundTables(xref, mHost)) {
        KoDbIdPair known(from, KoDbObjectId(), false, false, false);
        if (!from.isNull() && !to.isNull() && !(mIdMap.compute(known) && !known.value().isNull()))
            if (const Tarn::ErrorStatus status = mIdMap.assign(KoDbIdPair(from, to, false, false, true));
                status != Tarn::eOk)
                return status;
    }
    return addDefaultMappings(xref, mHost, mIdMap, nullptr);
}

Tarn::ErrorStatus XrefBindContext::addSymbolRecord(const KoDbSymbolTableRecord& record)
{
    const KoDbImpSymbolTableRecord& state = *record.recordImp();
    if (state.resolutionStatus() != KoDbImpSymbolTableRecord::kResolved || state.xrefBlockId().isNull())
        return Tarn::eOk;
    const BlockPointer block(state.xrefBlockId(), KoDb::kForRead);
    KoDbDatabase* xref = block.status() == Tarn::eOk ? block->xrefDatabase() : nullptr;
    if (!xref || xref == &mHost)
        return Tarn::eOk;
    const char16_t* name = nullptr;
    (void)block->getName(name);
    return addDatabase(*xref, name ? name : u"");
}

Tarn::ErrorStatus addDefaultMappings(KoDbDatabase& xref, const KoDbDatabase& host, KoDbIdMapping& idMap,
                                     KoDbIdMapping* reverse)
{
    // Every record of the drawing that forwards to a host record stands for that record.
    KoDbHandleTableIterator walk(KoDbImpDatabase::of(&xref)->handleTable());
    for (walk.start(); !walk.done(); walk.step()) {
        KoDbStub* stub = walk.stub();
        if (!stub->isForwarding())
            continue;
        KoDbStub* target = stub->forwarded();
        if (!target || target->database() != &host)
            continue;
        KoDbIdPair known(KoDbObjectId(stub), KoDbObjectId(), false, false, false);
        if (idMap.compute(known) && !known.value().isNull())
            continue;
        if (const Tarn::ErrorStatus status =
                idMap.assign(KoDbIdPair(KoDbObjectId(stub), KoDbObjectId(target), false, false, true));
            status != Tarn::eOk)
            return status;
        if (reverse)
            (void)reverse->assign(KoDbIdPair(KoDbObjectId(target), KoDbObjectId(stub), false, false, true));
    }
    return Tarn::eOk;
}

const char16_t* XrefBindContext::xrefName(const KoDbDatabase* database) const
{
    for (const auto& [known, name] : mNames)
        if (known == database)
            return name.c_str();
    return nullptr;
}

} // namespace kodb::xrefs

const char16_t* kodbXrefBindPrefix(const KoDbDatabase* source)
{
    const kodb::xrefs::XrefBindContext* context = kodb::xrefs::currentBind();
    const char16_t* name = context ? context->xrefName(source) : nullptr;
    return name ? name : u"";
}

namespace kodb::xrefs {

Tarn::ErrorStatus bindCloneRecord(const KoDbSymbolTableRecord& record, KoRxObject* owner, KoDbObject*& clone,
                                  KoDbIdMapping& idMap, bool isPrimary)
{
    (void)owner;
    clone = nullptr;
    XrefBindContext* context = currentBind();
    if (!context)
        return Tarn::eNotApplicable;
    KoDbIdPair done(record.objectId(), KoDbObjectId(), false, false, false);
    if (idMap.compute(done) && !done.value().isNull())
        return Tarn::eOk;
    KoDbDatabase& host = context->host();
    if (record.database() == &host) {
        // A record of the host stands for itself; a dependent one is finished with the bind.
        const KoDbHostApplicationServices* services = kodbHostApplicationServices();
        const bool working = services && services->workingDatabase() == &host;
        if (!working)
            if (const Tarn::ErrorStatus status =
                    idMap.assign(KoDbIdPair(record.objectId(), record.objectId(), false, false, true));
                status != Tarn::eOk)
                return status;
        if (record.isDependent())
            context->addRecord(record.objectId());
        return record.recordImp()->wblockCloneReferences(idMap);
    }
    const char16_t* xrefName = context->xrefName(record.database());
    if (!xrefName || isSpaceOrLayout(record))
        return Tarn::eWrongDatabase;
    // A record of the bound drawing itself (a block its entities place, a record that depends on nothing) comes
    // into the host as a dependent record of the reference, to be named with the others.
    KoDbIdPair tablePair(record.ownerId(), KoDbObjectId(), false, false, false);
    if (!idMap.compute(tablePair) || tablePair.value().isNull())
        return Tarn::eWrongDatabase;
    KoDbObjectPointer<KoDbSymbolTable> table(tablePair.value(), KoDb::kForWrite);
    if (table.status() != Tarn::eOk)
        return table.status();
    Tarn::ErrorStatus status = record.KoDbObject::wblockClone(table.object(), clone, idMap, isPrimary);
    auto* copy = clone ? KoDbSymbolTableRecord::cast(clone) : nullptr;
    if (status != Tarn::eOk || !copy)
        return status;
    const char16_t* own = nullptr;
    (void)record.getName(own);
    const auto* block = KoDbBlockTableRecord::cast(&record);
    std::u16string name = std::u16string(xrefName) + u"|" + (own ? own : u"");
    if (block && block->isAnonymous()) {
        // An anonymous block keeps its kind, the first two characters, for the table to number it afresh.
        const std::u16string kind = std::u16string(own ? own : u"*U") + u"  ";
        KoString bound;
        bound.format(u"%c%c|REF", static_cast<int>(kind[0]), static_cast<int>(kind[1]));
        name = bound.kwszPtr();
    }
    KoDbImpSymbolTableRecord& state = *copy->recordImp();
    state.suspendNameChecks(true);
    status = state.KoDbImpSymbolTableRecord::setName(name.c_str());
    state.suspendNameChecks(false);
    state.setXrefDependentFlag(true);
    state.setResolutionStatus(KoDbImpSymbolTableRecord::kResolved);
    if (status == Tarn::eOk)
        status = table->add(copy);
    if (status == Tarn::eOk)
        context->addRecord(copy->objectId());
    return status;
}

namespace {

// The name a bound record takes: "REF$n$NAME" with the lowest free n.
Tarn::ErrorStatus composeBoundName(const KoDbSymbolTable& table, const std::u16string& prefix,
                                   const std::u16string& rest, std::u16string& name)
{
    std::int32_t maxChars = 0;
    std::int32_t maxBytes = 0;
    const auto* names = KoDbSymbolUtilities::servicesPtr106();
    const bool limited =
        names->getMaxSymbolNameLength(maxChars, maxBytes, true, names->isExtendedNamesEnabled(table.database()));
    for (std::uint32_t number = 0;; ++number) {
        name = prefix + u"$" + decimal(number) + u"$" + rest;
        if (limited && static_cast<std::int32_t>(name.size()) > maxChars)
            return Tarn::eStringTooLong;
        if (!table.has(name.c_str()))
            return Tarn::eOk;
    }
}

// The singular name of the kind of table that holds a record, as messages name it.
std::u16string tableKindText(const KoDbSymbolTableRecord& record)
{
    using Kind = kodb::AuditTableKind;
    SymUtil::symEnumType kind = SymUtil::kBlockTable;
    switch (kodb::auditRecordKindOf(record.isA())) {
    case Kind::kLayer: kind = SymUtil::kLayerTable; break;
    case Kind::kTextStyle: kind = SymUtil::kTextStyleTable; break;
    case Kind::kLinetype: kind = SymUtil::kLinetypeTable; break;
    case Kind::kView: kind = SymUtil::kViewTable; break;
    case Kind::kUcs: kind = SymUtil::kUcsTable; break;
    case Kind::kViewport: kind = SymUtil::kViewportTable; break;
    case Kind::kRegApp: kind = SymUtil::kRegAppTable; break;
    case Kind::kDimStyle: kind = SymUtil::kDimStyleTable; break;
    default: break;
    }
    return SymUtil::tableTypeName(kind, false, false, false);
}

} // namespace

// The record of a reference, bound, takes the name "REF$n$NAME" with the lowest free n, or an anonymous block its
// kind alone. A name that would be too long stays, with eStringTooLong, told while the host locks documents.
Tarn::ErrorStatus bindXrefDependentName(KoDbSymbolTableRecord& record, const KoDbSymbolTable& table,
                                        const std::u16string& kindText)
{
    KoDbImpSymbolTableRecord& state = *record.recordImp();
    const std::u16string full = state.name();
    const std::size_t bar = full.find(u'|');
    const auto* block = KoDbBlockTableRecord::cast(&record);
    std::u16string name;
    if (block && block->isAnonymous()) {
        name = full.substr(0, 2);
    } else {
        if (bar == std::u16string::npos)
            return Tarn::eOk;
        // Either part may be empty, as a shape-file style's name part is: it stays empty in the bound name.
        const std::u16string prefix = full.substr(0, bar);
        const std::u16string rest = full.substr(bar + 1);
        if (const Tarn::ErrorStatus status = composeBoundName(table, prefix, rest, name); status != Tarn::eOk) {
            if (status == Tarn::eStringTooLong && kodbHostLockService())
                (void)koutPrintf(kodb::messageText(kodb::msg::layerStateNameTooLong), kindText.c_str(), full.c_str());
            return status;
        }
    }
    if (name != full)
        state.assignName(name.c_str());
    return Tarn::eOk;
}

namespace {

std::vector<KoDbObjectId> entitiesOfSpace(KoDbObjectId spaceId)
{
    std::vector<KoDbObjectId> ids;
    const BlockPointer space(spaceId, KoDb::kForRead);
    KoDbBlockTableRecordIterator* walk = nullptr;
    if (space.status() != Tarn::eOk || space->newIterator(walk) != Tarn::eOk || !walk)
        return ids;
    for (; !walk->done(); walk->step()) {
        KoDbObjectId id;
        if (walk->getEntityId(id) == Tarn::eOk)
            ids.push_back(id);
    }
    delete walk;
    return ids;
}

} // namespace

const std::vector<KoDbObjectId>& BlockNesting::placedBy(KoDbObjectId blockId)
{
    for (const auto& [block, placed] : mPlaced)
        if (block == blockId)
            return placed;
    std::vector<KoDbObjectId> placed;
    for (const KoDbObjectId id : entitiesOfSpace(blockId)) {
        const KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForRead);
        if (reference.status() != Tarn::eOk)
            continue;
        KoDbObjectId block = reference->blockTableRecord();
        if (!block.isNull() && block.stub()->isForwarding())
            block = KoDbObjectId(block.stub()->forwarded());
        if (!block.isNull() && std::find(placed.begin(), placed.end(), block) == placed.end())
            placed.push_back(block);
    }
    mPlaced.emplace_back(blockId, std::move(placed));
    return mPlaced.back().second;
}

void BlockNesting::merge(KoDbObjectId blockId, KoDbObjectId into)
{
    for (auto& [block, placed] : mPlaced)
        if (block == blockId) {
            placed.assign(1, into);
            return;
        }
    mPlaced.emplace_back(blockId, std::vector<KoDbObjectId>(1, into));
}

namespace {

// Whether a block places the target, directly or through the blocks it places.
bool blockNestsBlock(KoDbObjectId blockId, KoDbObjectId target, BlockNesting& graph, std::vector<KoDbObjectId>& seen)
{
    if (blockId.isNull() || std::find(seen.begin(), seen.end(), blockId) != seen.end())
        return false;
    seen.push_back(blockId);
    const std::vector<KoDbObjectId> placed = graph.placedBy(blockId);
    for (const KoDbObjectId block : placed)
        if (block == target || blockNestsBlock(block, target, graph, seen))
            return true;
    return false;
}

// Every pair of the map that leads to the record leads to its namesake instead.
void redirectPairs(KoDbIdMapping& idMap, KoDbObjectId from, KoDbObjectId to)
{
    std::vector<KoDbIdPair> changed;
    KoDbIdMappingIter walk(idMap);
    for (walk.start(); !walk.done(); walk.next()) {
        KoDbIdPair pair;
        if (walk.getMap(pair) && pair.value() == from) {
            pair.setValue(to);
            pair.setIsCloned(false);
            changed.push_back(pair);
        }
    }
    for (const KoDbIdPair& pair : changed)
        (void)idMap.change(pair);
    KoDbIdPair own(from, to, false, false, true);
    if (!idMap.change(own))
        (void)idMap.assign(own);
}

} // namespace

// A bound record takes its own name alone: a block of a name the host has takes "NAME$n$" (the lowest n free or
// of a block that does not place the reference, into which it then merges), another record merges into the
// host's record of that name. The host hears of a merge and of a block that takes another name.
Tarn::ErrorStatus insertBindSymbol(KoDbSymbolTableRecord& record, KoDbObjectId xrefBlockId,
                                   const KoDbSymbolTable& table, const std::u16string& kindText, BlockNesting& graph,
                                   KoDbObjectId& existing, bool hostIsWorking)
{
    existing = KoDbObjectId();
    KoDbImpSymbolTableRecord& state = *record.recordImp();
    if (const auto* style = KoDbTextStyleTableRecord::cast(&record); style && style->isShapeFile()) {
        state.assignName(u"");
        return Tarn::eOk;
    }
    const std::u16string full = state.name();
    const std::size_t bar = full.find(u'|');
    const auto* block = KoDbBlockTableRecord::cast(&record);
    const bool anonymous = block && block->isAnonymous();
    if (anonymous) {
        // The table numbers it afresh.
        state.assignName(full.substr(0, 2).c_str());
        return Tarn::eOk;
    }
    if (bar == std::u16string::npos)
        return Tarn::eOk;
    const std::u16string rest = full.substr(bar + 1);
    if (bar == 0 || rest.empty()) {
        if (kodbHostLockService())
            (void)koutPrintf(kodb::messageText(kodb::msg::xrefBindNamePartEmpty), full.c_str());
        return Tarn::eInvalidSymbolTableName;
    }
    KoDbDatabase* host = table.database();
    std::u16string name = rest;
    if (block) {
        for (std::uint32_t number = 0;; ++number) {
            if (number > 0) {
                name = rest + u"$" + decimal(number - 1) + u"$";
                std::int32_t maxChars = 0;
                std::int32_t maxBytes = 0;
                const auto* names = KoDbSymbolUtilities::servicesPtr106();
                if (names->getMaxSymbolNameLength(maxChars, maxBytes, true, names->isExtendedNamesEnabled(host)) &&
                    static_cast<std::int32_t>(name.size()) > maxChars) {
                    if (kodbHostLockService())
                        (void)koutPrintf(kodb::messageText(kodb::msg::layerStateNameTooLong), kindText.c_str(),
                                         full.c_str());
                    return Tarn::eStringTooLong;
                }
            }
            KoDbObjectId taken;
            if (table.getAt(name.c_str(), taken) != Tarn::eOk || taken.isNull() || taken == record.objectId()) {
                if (number > 0 && hostIsWorking)
                    tell(host, formatMessage(kodb::messageText(kodb::msg::xrefBoundBlockRenamed), full, name));
                break;
            }
            std::vector<KoDbObjectId> seen;
            if (!blockNestsBlock(taken, xrefBlockId, graph, seen)) {
                // The bound block merges into the host's, which it places from now on.
                if (hostIsWorking)
                    tell(host, formatMessage(kodb::messageText(kodb::msg::layerStateKeptOwn), kindText, name));
                graph.merge(xrefBlockId, taken);
                existing = taken;
                return Tarn::eDuplicateRecordName;
            }
        }
    } else if (KoDbObjectId taken; table.getAt(name.c_str(), taken) == Tarn::eOk && !taken.isNull()) {
        if (hostIsWorking)
            tell(host, formatMessage(kodb::messageText(kodb::msg::layerStateKeptOwn), kindText, name));
        existing = taken;
        return Tarn::eDuplicateRecordName;
    }
    const Tarn::ErrorStatus renamed = record.setName(name.c_str());
    if (renamed == Tarn::eInvalidInput && kodbHostLockService())
        (void)koutPrintf(kodb::messageText(kodb::msg::xrefBindNameRefused), kindText.c_str(), name.c_str(),
                         full.c_str());
    return renamed;
}

namespace {

// One record of the list: a bound reference block becomes an ordinary block, a dependent record an ordinary
// record of its bound name, or in insert mode merged into the host's record of its own name.
Tarn::ErrorStatus finishRecord(XrefBindContext& context, KoDbObjectId listed, BlockNesting& graph)
{
    KoDbIdPair pair(listed, KoDbObjectId(), false, false, false);
    const KoDbObjectId id = context.idMap().compute(pair) && !pair.value().isNull() ? pair.value() : listed;
    KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForWrite);
    if (record.status() != Tarn::eOk)
        return record.status();
    // The changes below go past the setters: the record is kept for undo before the first of them.
    record->assertWriteEnabled();
    if (auto* block = KoDbBlockTableRecord::cast(record.object()); block && block->isFromExternalReference()) {
        KoDbImpBlockTableRecord& state = *block->blockImp();
        state.setXrefFlags(false, false);
        state.setResolutionStatus(KoDbImpSymbolTableRecord::kUnresolved);
        state.setXrefFlag(KoDbImpBlockTableRecord::kXrefSkipResolve, false);
        return Tarn::eOk;
    }
    KoDbImpSymbolTableRecord& state = *record->recordImp();
    if (!state.isDependent())
        return Tarn::eOk;
    const std::u16string full = state.name();
    const std::size_t bar = full.find(u'|');
    const auto* block = KoDbBlockTableRecord::cast(record.object());
    KoDbObjectPointer<KoDbSymbolTable> table(record->ownerId(), KoDb::kForRead);
    if (table.status() != Tarn::eOk)
        return table.status();
    if (!context.insertMode()) {
        // An anonymous block keeps only its kind; the table numbers it afresh.
        if (const Tarn::ErrorStatus status =
                bindXrefDependentName(*record.object(), *table.object(), tableKindText(*record.object()));
            status != Tarn::eOk)
            return status;
        state.setXrefDependentFlag(false);
        (void)state.setXrefBlockId(KoDbObjectId());
        state.setResolutionStatus(KoDbImpSymbolTableRecord::kUnresolved);
        return Tarn::eOk;
    }
    KoDbObjectId xrefBlock = state.xrefBlockId();
    if (xrefBlock.isNull() && bar != std::u16string::npos) {
        const KoDbObjectPointer<KoDbBlockTable> blocks(context.host().blockTableId(), KoDb::kForRead);
        if (blocks.status() == Tarn::eOk)
            (void)blocks->getAt(full.substr(0, bar).c_str(), xrefBlock);
    }
    const KoDbHostApplicationServices* services = kodbHostApplicationServices();
    const bool working = services && services->workingDatabase() == &context.host();
    KoDbObjectId existing;
    const Tarn::ErrorStatus status = insertBindSymbol(*record.object(), xrefBlock, *table.object(),
                                                      tableKindText(*record.object()), graph, existing, working);
    if (status == Tarn::eDuplicateRecordName) {
        // The host has a record of that name: the bound one merges into it.
        if (existing.isNull())
            return Tarn::eInvalidInput;
        redirectPairs(context.idMap(), id, existing);
        if (KoDbEventImp* events = KoDbEventImp::koDbEventObj())
            events->sendRedirected(existing, id);
        if (block)
            kodbiAddDuplicateBTRIds(listed, id, existing);
        state.setXrefDependentFlag(false);
        (void)state.setXrefBlockId(KoDbObjectId());
        return record->erase(true);
    }
    if (status != Tarn::eOk)
        return status;
    state.setXrefDependentFlag(false);
    (void)state.setXrefBlockId(KoDbObjectId());
    state.setResolutionStatus(KoDbImpSymbolTableRecord::kUnresolved);
    return Tarn::eOk;
}

Tarn::ErrorStatus finishXrefBind(XrefBindContext& context)
{
    // The list grows while it is finished only by what finishing erases; a copy keeps the walk simple.
    const std::vector<KoDbObjectId> listed = context.handledRecords();
    BlockNesting graph;
    for (const KoDbObjectId id : listed)
        if (const Tarn::ErrorStatus status = finishRecord(context, id, graph); status != Tarn::eOk)
            return status;
    return Tarn::eOk;
}

// The records the reference contributed join the list, so that every one of them is bound, used or not.
void addDependentRecordsOf(XrefBindContext& context, KoDbObjectId blockId)
{
    KoDbDatabase& host = context.host();
    for (const KoDbObjectId table :
         {host.layerTableId(), host.linetypeTableId(), host.textStyleTableId(), host.dimStyleTableId()})
        for (const KoDbObjectId id : kodb::liveRecordIds(table)) {
            const KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForRead);
            if (record.status() == Tarn::eOk && record->isDependent() && record->recordImp()->xrefBlockId() == blockId)
                context.addRecord(id);
        }
}

// The entries of a dictionary of the drawing come along into the host's dictionary of the same role (its entry of
// the same name in the named objects): the groups, each once all its members did, under names of the host's own.
Tarn::ErrorStatus bindDictionary(KoDbObjectId sourceId, KoDbIdMapping& idMap)
{
    KoDbDatabase* host = nullptr;
    if (idMap.destDb(host) != Tarn::eOk || !host)
        return Tarn::eInvalidInput;
    std::vector<KoDbObjectId> entries;
    KoDbObjectId destinationId;
    {
        const KoDbObjectPointer<KoDbDictionary> source(sourceId, KoDb::kForRead);
        if (source.status() != Tarn::eOk)
            return Tarn::eOk;
        const KoDbObjectPointer<KoDbDictionary> named(source->ownerId(), KoDb::kForRead);
        KoString role;
        if (named.status() != Tarn::eOk || named->nameAt(sourceId, role) != Tarn::eOk || role.isEmpty())
            return Tarn::eOk;
        const KoDbObjectPointer<KoDbDictionary> hostNamed(host->namedObjectsDictionaryId(), KoDb::kForRead);
        if (hostNamed.status() != Tarn::eOk || hostNamed->getAt(role.kwszPtr(), destinationId) != Tarn::eOk)
            return Tarn::eOk;
        KoDbDictionaryIterator* walk = source->newIterator();
        for (; walk && !walk->done(); walk->next())
            entries.push_back(walk->objectId());
        delete walk;
    }
    KoDbObjectPointer<KoDbDictionary> destination(destinationId, KoDb::kForWrite);
    if (destination.status() != Tarn::eOk || entries.empty())
        return Tarn::eOk;
    KoDbIdPair known(sourceId, KoDbObjectId(), false, false, false);
    if (!(idMap.compute(known) && !known.value().isNull()))
        (void)idMap.assign(KoDbIdPair(sourceId, destinationId, false, false, true));
    for (const KoDbObjectId id : entries) {
        const KoDbObjectPointer<KoDbObject> entry(id, KoDb::kForRead);
        if (entry.status() != Tarn::eOk)
            continue;
        KoDbObject* clone = nullptr;
        const Tarn::ErrorStatus status = entry->wblockClone(destination.object(), clone, idMap, false);
        if (clone)
            (void)clone->close();
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

// The styles and named objects of the drawing's dictionaries become the host's: multiline styles, plot style
// names, materials, colours, table styles, the scales and, when it has them, the data links. An entry of a name
// the host has is the host's own from now on; the first failure stops the pass.
Tarn::ErrorStatus bindXrefDictionaries(KoDbDatabase& host, KoDbDatabase& xref, KoDbIdMapping& idMap)
{
    const std::pair<KoDbObjectId, KoDbObjectId> dictionaries[] = {
        {xref.mLStyleDictionaryId(), host.mLStyleDictionaryId()},
        {xref.plotStyleNameDictionaryId(), host.plotStyleNameDictionaryId()},
        {xref.materialDictionaryId(), host.materialDictionaryId()},
        {xref.colorDictionaryId(), host.colorDictionaryId()},
        {xref.tableStyleDictionaryId(), host.tableStyleDictionaryId()},
    };
    for (const auto& [from, to] : dictionaries) {
        if (from.isNull() || to.isNull())
            continue;
        if (const Tarn::ErrorStatus status = kodb::cloning::mergeDictionary(to, idMap, from, false, false);
            status != Tarn::eOk)
            return status;
    }
    if (!xref.scaleListDictionaryId().isNull() && !host.scaleListDictionaryId().isNull())
        if (const Tarn::ErrorStatus status = kodb::cloning::mergeScales(host, host.scaleListDictionaryId(), idMap, xref,
                                                                        xref.scaleListDictionaryId());
            status != Tarn::eOk)
            return status;
    if (const KoDbObjectId fromLinks = xref.dataLinkDictionaryId(); !fromLinks.isNull()) {
        KoDbDictionary* links = nullptr;
        Tarn::ErrorStatus status = host.getDataLinkDictionary(links, KoDb::kForWrite);
        if (status != Tarn::eOk)
            return status;
        const KoDbObjectId toLinks = links->objectId();
        (void)links->close();
        if ((status = kodb::cloning::mergeDictionary(toLinks, idMap, fromLinks, false, false)) != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

// Binds one resolved reference block: the entities of its drawing's model space are cloned into it.
Tarn::ErrorStatus bindOneXrefBlock(XrefBindContext& context, KoDbObjectId blockId, bool& skippedProxy)
{
    if (context.contains(blockId))
        return Tarn::eAlreadyInDb;
    context.addRecord(blockId);
    BlockPointer block(blockId, KoDb::kForWrite);
    if (block.status() != Tarn::eOk)
        return block.status();
    (void)block->blockImp()->queueBlkRefsForRegen();
    if (!block->isResolved())
        return Tarn::eOk;
    KoDbDatabase* xref = block->xrefDatabase();
    KoDbDatabase& host = context.host();
    if (!xref || xref == &host)
        return Tarn::eInvalidInput;
    const char16_t* name = nullptr;
    (void)block->getName(name);
    KoDbIdMapping& idMap = context.idMap();
    Tarn::ErrorStatus status = context.addDatabase(*xref, name ? name : u"");
    if (status != Tarn::eOk)
        return status;
    kodb::cloning::mergeAppDicts(host, *xref, idMap);
    const KoDbImpDatabase* xrefImp = KoDbImpDatabase::of(xref);
    KoDbIdPair dictionary(xref->namedObjectsDictionaryId(), KoDbObjectId(), false, false, false);
    if (!(idMap.compute(dictionary) && !dictionary.value().isNull()))
        (void)idMap.assign(
            KoDbIdPair(xref->namedObjectsDictionaryId(), host.namedObjectsDictionaryId(), false, false, true));
    (void)idMap.assign(KoDbIdPair(xrefImp->modelSpaceId(), blockId, false, false, true));
    kodbiAddBlockInfo(xrefImp->modelSpaceId(), blockId);
    addDependentRecordsOf(context, blockId);
    const std::vector<KoDbObjectId> entities = entitiesOfSpace(xrefImp->modelSpaceId());
    if ((status = block->blockImp()->setSubspace(nullptr, false)) != Tarn::eOk)
        return status;
    XrefProgressMeter meter(&host, xref->approxNumObjects() / 8,
                            formatMessage(kodb::messageText(kodb::msg::xrefBinding), name ? name : u""));
    for (const KoDbObjectId id : entities) {
        meter.step();
        const KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
        if (entity.status() != Tarn::eOk)
            continue;
        KoDbObject* clone = nullptr;
        status = entity->wblockClone(block.object(), clone, idMap, true);
        if (status == static_cast<Tarn::ErrorStatus>(304)) {
            skippedProxy = true;
            status = Tarn::eOk;
        }
        if (status != Tarn::eOk)
            return status;
        if (clone) {
            if (clone->ownerId().isNull())
                (void)block->blockImp()->appendExistingEntity(KoDbEntity::cast(clone));
            (void)clone->close();
        }
    }
    if ((status = bindDictionary(xref->groupDictionaryId(), idMap)) != Tarn::eOk)
        return status;
    // The drawing order of the drawing's model space, and of its blocks, comes along with their entities.
    if ((status = bindSortEntsDict(block.object(), xrefImp->modelSpaceId(), idMap, nullptr, false)) != Tarn::eOk)
        return status;
    // The reference's layer states become the host's own: named as bound records are, or plainly in insert mode.
    if ((status = bindLayerStates(name ? name : u"", &host, context.insertMode() ? 9 : 3)) != Tarn::eOk)
        return status;
    return bindXrefDictionaries(host, *xref, idMap);
}

// A reference that is not loaded becomes an ordinary block holding a text that names its file.
Tarn::ErrorStatus showUnresolvedXrefMessage(XrefBindContext& context, const KoDbXrefGraphNode& node)
{
    const KoDbObjectId blockId = node.blockId();
    BlockPointer block(blockId, KoDb::kForWrite);
    if (block.status() != Tarn::eOk)
        return block.status();
    (void)block->setOrigin(KoGePoint3d(0, 0, 0));
    if (const Tarn::ErrorStatus status = replaceXrefByNotice(context.host(), *block.object(), block->pathName());
        status != Tarn::eOk)
        return status;
    context.addRecord(blockId);
    return Tarn::eOk;
}

// An unloaded reference, or one whose file was not found or not read, has no drawing to bind: it is refused, or
// with the caller's leave bound as a text that names its file. One that nothing places becomes an empty block.
bool isUnbindable(KoDb::XrefStatus status)
{
    return status == KoDb::kXrefStatusUnloaded || status == KoDb::kXrefStatusNotFound ||
           status == KoDb::kXrefStatusUnresolved;
}

// A listed node passes when another listed node places it, or the host alone does.
bool nestedInBound(const KoDbXrefGraph& graph, const KoDbXrefGraphNode* node)
{
    for (int i = 0; i < node->numIn(); ++i)
        if (node->in(i) != graph.rootNode() && node->in(i)->isMarkedAs(KoDbGraphNode::kMarkInList))
            return true;
    return node->numIn() == 1 && node->in(0) == graph.rootNode();
}

Tarn::ErrorStatus xbindallGuts(KoDbXrefGraph& graph, std::vector<KoDbXrefGraphNode*>& nodes, bool insertMode,
                               KoDbDatabase* host, bool& skippedProxy, bool allowUnresolved, bool quiet)
{
    if (sendSubCommandStart(host, KoDb::kXrefBind, nodes) != Tarn::eOk)
        return Tarn::eVetoed;
    KoArray<KoDbGraphNode*> list;
    for (KoDbXrefGraphNode* node : nodes)
        list.append(node);
    graph.getOutgoing(list);
    bool refused = false;
    bool unloadedTold = false;
    for (KoDbGraphNode* each : list) {
        auto* node = static_cast<KoDbXrefGraphNode*>(each);
        if (allowUnresolved || !isUnbindable(node->xrefStatus()))
            continue;
        refused = true;
        if (quiet)
            continue;
        if (node->xrefStatus() == KoDb::kXrefStatusUnloaded) {
            if (!unloadedTold)
                tell(host, kodb::messageText(kodb::msg::xrefBindUnloadedHeader));
            unloadedTold = true;
            tell(host, formatMessage(kodb::messageText(kodb::msg::xrefBindUnloadedItem), node->name()));
        } else {
            tell(host, formatMessage(kodb::messageText(kodb::msg::xrefBindUnresolvedItem),
                                     kodb::messageText(kodb::msg::xrefBindUnresolved), node->name()));
        }
    }
    for (KoDbGraphNode* each : list) {
        auto* node = static_cast<KoDbXrefGraphNode*>(each);
        if (nestedInBound(graph, node))
            continue;
        if (!quiet)
            tell(host, formatMessage(kodb::messageText(kodb::msg::xrefBindNested), node->name()));
        refused = true;
    }
    // A bind that binds nothing says so: the references stay as they were.
    if (refused)
        return Tarn::eXRefDependent;
    if (sendBindItem(host, 0, KoDbObjectId()) != Tarn::eOk) {
        (void)sendBindItem(host, 6, KoDbObjectId());
        return Tarn::eVetoed;
    }
    KoDbImpUndoController* undo = undoControllerOf(*host);
    if (undo) {
        undo->writeControl(0x800);
        (void)undo->setUndoRequiresRegen();
    }
    KoDbImpDatabase& imp = *KoDbImpDatabase::of(host);
    KoDbIdMapping idMap;
    Tarn::ErrorStatus status =
        imp.beginDeepClone(idMap, insertMode ? KoDb::kCloneXrefInsert : KoDb::kCloneXrefBind, nullptr, host);
    if (status != Tarn::eOk)
        return status;
    auto* context = new XrefBindContext(idMap, *host, insertMode);
    kodbSetXbindState(context);
    // Only a failure of the finishing pass tells the host of the roll-back; a failing reference does not.
    auto fail = [&](KoDbObjectId id, Tarn::ErrorStatus failure, bool tellRollBack = false) {
        (void)sendBindItem(host, 5, id);
        imp.abortDeepClone(idMap);
        destroyXbindState();
        if (undo)
            (void)undo->undoSubCommandInternal(1, 1);
        if (tellRollBack)
            tellHostRolledBack();
        (void)sendBindItem(host, 6, KoDbObjectId());
        return failure;
    };
    for (int i = 1; i < graph.numNodes(); ++i) {
        KoDbXrefGraphNode* node = graph.xrefNode(i);
        if (!node->isMarkedAs(KoDbGraphNode::kMarkInList))
            continue;
        if (isUnbindable(node->xrefStatus())) {
            if ((status = showUnresolvedXrefMessage(*context, *node)) != Tarn::eOk)
                return fail(node->blockId(), status);
            continue;
        }
        if (const Tarn::ErrorStatus answer = sendBindItem(host, 2, node->blockId()); answer != Tarn::eOk) {
            (void)sendBindItem(host, 6, node->blockId());
            return fail(node->blockId(), answer);
        }
        if ((status = bindOneXrefBlock(*context, node->blockId(), skippedProxy)) != Tarn::eOk)
            return fail(node->blockId(), status);
        tellHostXrefDone(host, node->name());
        (void)sendBindItem(host, 3, node->blockId());
    }
    status = finishXrefBind(*context);
    if (status != Tarn::eOk)
        return fail(KoDbObjectId(), status, true);
    status = imp.endDeepClone(idMap, true);
    destroyXbindState();
    if (status != Tarn::eOk) {
        (void)sendBindItem(host, 5, KoDbObjectId());
        if (undo)
            (void)undo->undoSubCommandInternal(1, 1);
        tellHostRolledBack();
        (void)sendBindItem(host, 6, KoDbObjectId());
        return status;
    }
    dropStaleBlockReferences(*host);
    (void)sendBindItem(host, 4, KoDbObjectId());
    return Tarn::eOk;
}

} // namespace

} // namespace kodb::xrefs

namespace {

// Why a bind failed: an object of an application that forbids it, or any other cause.
void displayBindErrorMsg(KoDbDatabase* host, Tarn::ErrorStatus status)
{
    kodb::xrefs::tell(host, kodb::messageText(status == Tarn::eNotAllowedForThisProxy ? kodb::msg::xrefBindProxyRefused
                                                                                      : kodb::msg::xrefBindFailed));
}

} // namespace

Tarn::ErrorStatus kodbBindXrefs(KoDbDatabase* host, const KoArray<KoDbObjectId>& blocks, bool insertMode,
                                bool allowUnresolved, bool quiet)
{
    using namespace kodb::xrefs;
    if (!host)
        if (const KoDbHostApplicationServices* services = kodbHostApplicationServices())
            host = services->workingDatabase();
    if (!host || blocks.isEmpty())
        return Tarn::eInvalidInput;
    KoDbXrefGraph graph;
    Tarn::ErrorStatus status = getXrefGraphForDb(host, graph, false, false);
    if (status != Tarn::eOk)
        return status;
    std::vector<KoDbXrefGraphNode*> nodes;
    std::vector<bool> matched(static_cast<std::size_t>(blocks.length()), false);
    for (int i = 1; i < graph.numNodes(); ++i) {
        KoDbXrefGraphNode* node = graph.xrefNode(i);
        for (int j = 0; j < blocks.length(); ++j) {
            if (matched[static_cast<std::size_t>(j)] || blocks[j] != node->blockId())
                continue;
            matched[static_cast<std::size_t>(j)] = true;
            if (!(allowUnresolved && node->numIn() == 0))
                nodes.push_back(node);
            break;
        }
    }
    for (const bool each : matched)
        if (!each)
            return Tarn::eWrongObjectType;
    if (nodes.empty())
        return Tarn::eInvalidInput;
    KoDbUndoController* undo = KoDbImpDatabase::of(host)->activeUndoController();
    if (undo)
        (void)undo->setForcedOn();
    bool skippedProxy = false;
    const KoDbBlockCloneReactorScope blockReactors;
    // A quiet bind shows the user nothing, the host's meter included.
    const QuietMessages silence(quiet);
    status = xbindallGuts(graph, nodes, insertMode, host, skippedProxy, allowUnresolved, quiet);
    if (undo)
        (void)undo->clearForcedOn();
    if (quiet)
        return status == Tarn::eOk && skippedProxy ? static_cast<Tarn::ErrorStatus>(304) : status;
    if (status != Tarn::eOk && status != Tarn::eVetoed)
        displayBindErrorMsg(host, status);
    else if (skippedProxy)
        tell(host, kodb::messageText(kodb::msg::proxySkipped));
    return status;
}

namespace {

constexpr int kRegAppOrder = 5;

// The tables whose records are bound one by one, in the order they are bound, each with the message that names
// its kind.
constexpr int kBoundTables = 5;
void xbindTables(const KoDbDatabase& host, kodb::xrefs::TableIdSlot (&tables)[kBoundTables])
{
    const std::pair<KoDbObjectId, kodb::MessageId> kinds[kBoundTables] = {
        {host.blockTableId(), kodb::msg::xrefKindsBlocks},
        {host.layerTableId(), kodb::msg::xrefKindsLayers},
        {host.linetypeTableId(), kodb::msg::xrefKindsLinetypes},
        {host.textStyleTableId(), kodb::msg::xrefKindsTextStyles},
        {host.dimStyleTableId(), kodb::msg::xrefKindsDimStyles},
    };
    for (int i = 0; i < kBoundTables; ++i) {
        tables[i].tableId = kinds[i].first;
        tables[i].value = static_cast<std::uintptr_t>(kinds[i].second);
    }
}

// The listeners hear that an xbind starts over the references whose records are bound, each once, in the drawing
// of the first of them.
Tarn::ErrorStatus sendXBindSubCommandStartNotification(const std::vector<KoDbObjectId>& ids)
{
    std::vector<KoDbObjectId> references;
    for (const KoDbObjectId id : ids) {
        const KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForRead);
        const KoDbObjectId reference =
            record.status() == Tarn::eOk ? record->recordImp()->xrefBlockId() : KoDbObjectId();
        if (!reference.isNull() && std::find(references.begin(), references.end(), reference) == references.end())
            references.push_back(reference);
    }
    KoDbDatabase* host = references.empty() ? nullptr : references.front().database();
    return kodb::xrefs::sendSubCommandStart(host, KoDb::kXrefXBind, references);
}

// Where a record of the host is bound: the index of its table among the five, kRegAppOrder for a registered
// application, -1 for what cannot be bound (a record of another class or of another drawing's table).
int bindOrder(const KoDbSymbolTableRecord& record, const kodb::xrefs::TableIdSlot (&tables)[kBoundTables])
{
    const KoRxClass* const classes[kBoundTables] = {KoDbBlockTableRecord::desc(), KoDbLayerTableRecord::desc(),
                                                    KoDbLinetypeTableRecord::desc(), KoDbTextStyleTableRecord::desc(),
                                                    KoDbDimStyleTableRecord::desc()};
    const KoRxClass* cls = record.isA();
    if (cls == KoDbRegAppTableRecord::desc())
        return kRegAppOrder;
    for (int i = 0; i < kBoundTables; ++i)
        if (cls == classes[i] && record.ownerId() == tables[i].tableId)
            return i;
    return -1;
}

} // namespace

namespace {

// The names of one kind of records to bind, each taken as it stands, joined for the lookup of their records.
std::u16string buildDelimitedXrefString(const std::vector<std::u16string>& names)
{
    std::u16string joined;
    for (std::u16string name : names) {
        kodbIntMungeXrefName(name);
        if (!joined.empty())
            joined += u',';
        joined += name;
    }
    return joined;
}

// A chosen block of a reference's drawing may place references nested in that drawing: those, and all nested
// below them, are bound whole with it, and the records they and the chosen blocks depend on come along.
void addXrefsOfDependentBlocks(KoArray<KoDbObjectId>& ids, KoDbDatabase* host)
{
    KoDbXrefGraph graph;
    if (getXrefGraphForDb(host, graph, false, false) != Tarn::eOk)
        return;
    auto chosen = [&ids](KoDbObjectId id) {
        if (!id.isNull() && id.stub()->isForwarding())
            id = KoDbObjectId(id.stub()->forwarded());
        return ids.contains(id);
    };
    KoArray<KoDbGraphNode*> nested;
    const int count = ids.length();
    for (int i = 0; i < count; ++i) {
        const KoDbObjectPointer<KoDbSymbolTableRecord> record(ids[i], KoDb::kForRead);
        KoDbXrefGraphNode* node =
            record.status() == Tarn::eOk ? graph.xrefNode(record->recordImp()->xrefBlockId()) : nullptr;
        if (!node || node->isMarkedAs(KoDbGraphNode::kMarkVisited))
            continue;
        (void)node->markAs(KoDbGraphNode::kMarkVisited);
        for (int j = 0; j < node->numOut(); ++j) {
            auto* inner = static_cast<KoDbXrefGraphNode*>(node->out(j));
            const KoDbObjectPointer<KoDbBlockTableRecord> block(inner->blockId(), KoDb::kForRead);
            KoArray<KoDbObjectId> references;
            if (block.status() != Tarn::eOk || block->getBlockReferenceIds(references) != Tarn::eOk)
                continue;
            for (const KoDbObjectId reference : references) {
                if (reference.database() != node->database())
                    continue;
                const KoDbObjectPointer<KoDbBlockReference> placed(reference, KoDb::kForRead);
                if (placed.status() == Tarn::eOk && chosen(placed->ownerId()) && !nested.contains(inner)) {
                    nested.append(inner);
                    break;
                }
            }
        }
    }
    if (nested.isEmpty())
        return;
    graph.getOutgoing(nested);
    for (KoDbGraphNode* each : nested)
        if (const KoDbObjectId block = static_cast<KoDbXrefGraphNode*>(each)->blockId(); !ids.contains(block))
            ids.append(block);
    addDependentRecords(ids, host);
}

// Every record that the bind copied stands for its copy from now on: what referred to the one refers to the
// other.
void forwardToBoundCopies(KoDbIdMapping& idMap)
{
    std::vector<std::pair<KoDbObjectId, KoDbObjectId>> pairs;
    KoDbIdMappingIter walk(idMap);
    for (walk.start(); !walk.done(); walk.next()) {
        KoDbIdPair pair;
        if (walk.getMap(pair) && pair.isCloned() && pair.key() != pair.value() && !pair.value().isNull())
            pairs.emplace_back(pair.key(), pair.value());
    }
    for (const auto& [key, value] : pairs) {
        if (KoDbObjectPointer<KoDbEntity>(key, KoDb::kForRead).status() == Tarn::eOk)
            continue;
        (void)key.stub()->setForwardingStub(value.stub(), false, false);
    }
}

// Binds the chosen records of one kind, and what they depend on, through a bind's deep clone of the host into
// itself: the finishing pass names them as bound records, and each record copied forwards to its copy. A chosen
// block that is a reference is bound whole. The first failure rolls the kind back.
Tarn::ErrorStatus xbindGuts(SymUtil::symEnumType kind, const std::u16string& kindText, KoArray<KoDbObjectId>& ids,
                            KoDbDatabase* host, bool insertMode, bool& skippedProxy, bool quiet)
{
    using namespace kodb::xrefs;
    if (const Tarn::ErrorStatus answer = sendBindItem(host, 0, KoDbObjectId()); answer != Tarn::eOk) {
        (void)sendBindItem(host, 6, KoDbObjectId());
        return answer;
    }
    KoDbTransactionManager* transactions = host->transactionManager();
    if (!transactions || !transactions->startTransaction())
        return Tarn::eNoActiveTransactions;
    if (insertMode && !quiet)
        tell(host, kodb::messageText(kodb::msg::xrefXBindNoInsertMode));
    KoDbImpUndoController* undo = undoControllerOf(*host);
    if (undo)
        undo->writeControl(0x800);
    KoDbImpDatabase& imp = *KoDbImpDatabase::of(host);
    KoDbIdMapping idMap;
    Tarn::ErrorStatus status = imp.beginDeepClone(idMap, KoDb::kCloneXrefBind, nullptr, host);
    if (status != Tarn::eOk) {
        (void)transactions->abortTransaction();
        return status;
    }
    auto* context = new XrefBindContext(idMap, *host, false);
    kodbSetXbindState(context);
    bool cloneEnded = false;
    auto fail = [&](KoDbObjectId id, Tarn::ErrorStatus failure) {
        (void)sendBindItem(host, 5, id);
        if (!cloneEnded)
            imp.abortDeepClone(idMap);
        destroyXbindState();
        (void)transactions->abortTransaction();
        if (undo)
            (void)undo->undoSubCommandInternal(1, 1);
        tellHostRolledBack();
        (void)sendBindItem(host, 6, KoDbObjectId());
        return failure;
    };
    // The record's clone into the host: a dependent record of the host is finished with the bind.
    auto cloneRecord = [&](KoDbObjectId id) {
        const KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForRead);
        if (record.status() != Tarn::eOk)
            return record.status();
        Tarn::ErrorStatus cloned = context->addSymbolRecord(*record.object());
        KoDbObject* clone = nullptr;
        if (cloned == Tarn::eOk)
            cloned = record->wblockClone(host, clone, idMap, true);
        if (clone && clone != record.object())
            (void)clone->close();
        return cloned;
    };
    std::int32_t bound = 0;
    std::int32_t boundXrefs = 0;
    KoDbObjectId current;
    if (kind != SymUtil::kBlockTable) {
        for (const KoDbObjectId id : ids) {
            if (id.isNull())
                continue;
            current = id;
            (void)sendBindItem(host, 8, id);
            if ((status = cloneRecord(id)) != Tarn::eOk)
                return fail(id, status);
            ++bound;
            (void)sendBindItem(host, 3, id);
        }
    } else {
        if (undo)
            (void)undo->setUndoRequiresRegen();
        addXrefsOfDependentBlocks(ids, host);
        for (int i = 0; i < ids.length(); ++i) {
            const KoDbObjectId id = ids[i];
            if (id.isNull() || context->contains(id))
                continue;
            current = id;
            bool dependent = false;
            bool anonymous = false;
            bool reference = false;
            KoDbObjectId xrefBlock;
            {
                const BlockPointer block(id, KoDb::kForRead);
                if (block.status() != Tarn::eOk)
                    return fail(id, block.status());
                reference = block->isFromExternalReference();
                dependent = block->isDependent() && !reference;
                anonymous = block->isAnonymous();
                xrefBlock = block->recordImp()->xrefBlockId();
            }
            if (dependent) {
                (void)sendBindItem(host, 7, id);
                if (BlockPointer xref(xrefBlock, KoDb::kForWrite); xref.status() == Tarn::eOk)
                    (void)xref->blockImp()->queueBlkRefsForRegen();
                if ((status = cloneRecord(id)) != Tarn::eOk)
                    return fail(id, status);
                if (!anonymous)
                    ++bound;
            } else if (reference) {
                if (const Tarn::ErrorStatus answer = sendBindItem(host, 2, id); answer != Tarn::eOk) {
                    (void)sendBindItem(host, 6, id);
                    return fail(id, answer);
                }
                if ((status = bindOneXrefBlock(*context, id, skippedProxy)) != Tarn::eOk)
                    return fail(id, status);
                ++boundXrefs;
                tellHostXrefDone(host, kindText.c_str());
            }
            (void)sendBindItem(host, 3, id);
        }
    }
    if (!quiet) {
        KoString line;
        line.format(kodb::messageText(kodb::msg::xrefXBindCount), bound, kindText.c_str());
        tell(host, line.kwszPtr());
        // The records that the chosen ones depend on are bound with them and told by their own kind.
        std::int32_t alongCounts[kBoundTables] = {};
        TableIdSlot tables[kBoundTables];
        xbindTables(*host, tables);
        for (const KoDbObjectId id : context->handledRecords()) {
            const KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForRead);
            if (record.status() != Tarn::eOk || ids.contains(id))
                continue;
            for (int order = 0; order < kBoundTables; ++order)
                if (record->ownerId() == tables[order].tableId && record->isDependent() &&
                    !KoDbBlockTableRecord::cast(record.object()))
                    ++alongCounts[order];
        }
        for (int order = 0; order < kBoundTables; ++order) {
            if (alongCounts[order] == 0)
                continue;
            KoString along;
            along.format(kodb::messageText(kodb::msg::xrefXBindCount), alongCounts[order],
                         kodb::messageText(static_cast<kodb::MessageId>(tables[order].value)));
            tell(host, along.kwszPtr());
        }
        if (boundXrefs > 0) {
            KoString xrefs;
            xrefs.format(kodb::messageText(kodb::msg::xrefXBindReferencesCount), boundXrefs);
            tell(host, xrefs.kwszPtr());
        }
    }
    if ((status = finishXrefBind(*context)) != Tarn::eOk)
        return fail(current, status);
    cloneEnded = true;
    if ((status = imp.endDeepClone(idMap, true)) != Tarn::eOk)
        return fail(current, status);
    destroyXbindState();
    if (const Tarn::ErrorStatus ended = transactions->endTransaction(); ended != Tarn::eOk)
        return ended;
    kodb::closeCachedMLStyle();
    forwardToBoundCopies(idMap);
    dropStaleBlockReferences(*host);
    (void)sendBindItem(host, 4, KoDbObjectId());
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus kodbXBindXrefs(KoDbDatabase* host, const KoArray<KoDbObjectId>& symbols, bool insertMode, bool quiet)
{
    using namespace kodb::xrefs;
    if (!host)
        if (const KoDbHostApplicationServices* services = kodbHostApplicationServices())
            host = services->workingDatabase();
    if (!host || symbols.isEmpty())
        return Tarn::eInvalidInput;
    TableIdSlot tables[kBoundTables];
    xbindTables(*host, tables);
    // The names of each kind, in the order the kinds are bound; registered applications last.
    std::vector<std::u16string> names[kBoundTables + 1];
    KoArray<KoDbObjectId> references;
    for (const KoDbObjectId id : symbols) {
        const KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForRead);
        if (record.status() != Tarn::eOk)
            return record.status();
        const int order = bindOrder(*record.object(), tables);
        const auto* style = KoDbTextStyleTableRecord::cast(record.object());
        const auto* block = KoDbBlockTableRecord::cast(record.object());
        // A reference's own block is bound whole; it is chosen by its id, its name naming no dependent record.
        if (block && block->isFromExternalReference()) {
            if (!references.contains(id))
                references.append(id);
            continue;
        }
        if (order < 0 || !record->isDependent() || (style && style->isShapeFile()))
            return Tarn::eWrongObjectType;
        const char16_t* name = nullptr;
        if (const Tarn::ErrorStatus status = record->getName(name); status != Tarn::eOk)
            return status;
        names[order].emplace_back(name ? name : u"");
    }
    const QuietMessages silence(quiet);
    constexpr SymUtil::symEnumType kKinds[kBoundTables] = {SymUtil::kBlockTable, SymUtil::kLayerTable,
                                                           SymUtil::kLinetypeTable, SymUtil::kTextStyleTable,
                                                           SymUtil::kDimStyleTable};
    bool skippedProxy = false;
    Tarn::ErrorStatus status = Tarn::eOk;
    // Registered applications are accepted but have no kind text: they are never bound.
    for (int order = 0; order < kBoundTables && status == Tarn::eOk; ++order) {
        KoArray<KoDbObjectId> ids;
        if (!names[order].empty())
            (void)buildXdepList(buildDelimitedXrefString(names[order]).c_str(), kKinds[order], ids, host);
        if (order == 0)
            for (const KoDbObjectId id : references)
                if (!ids.contains(id))
                    ids.append(id);
        if (ids.isEmpty())
            continue;
        if ((status = sendXBindSubCommandStartNotification(std::vector<KoDbObjectId>(ids.begin(), ids.end()))) !=
            Tarn::eOk)
            break;
        const KoDbBlockCloneReactorScope blockReactors;
        status = xbindGuts(kKinds[order], kodb::messageText(static_cast<kodb::MessageId>(tables[order].value)), ids,
                           host, insertMode, skippedProxy, quiet);
    }
    if (!quiet && skippedProxy)
        tell(host, kodb::messageText(kodb::msg::proxySkipped));
    return status;
}
