// The binder of blocks. The drawing's own blocks stay in the drawing with its entities; what the host needs of its
// block table is the references it nests: each is pointed at the host's reference of its name, at a new host block
// queued for resolution, or, for overlays and a drawing that places itself, at the terminator block, which draws
// nothing.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/tables/symbol_utilities.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "operations/xrefs/messages.h"
#include "operations/xrefs/symbol_binders.h"
#include "operations/xrefs/xref_files.h"
#include "operations/xrefs/xref_internal.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <vector>

namespace kodb::xrefs {

SymBlock::SymBlock(XrefMerge& context, KoDbIdMapping& idMap)
    : Sym(context, idMap, SymUtil::kBlockTable, kodb::msg::xrefKindBlock, kodb::msg::xrefTableBlocks)
{}

SymBlock::~SymBlock()
{
    if (mStatus == Tarn::eOk)
        return;
    closeSource();
    for (const KoDbObjectId id : mMade) {
        KoDbObjectPointer<KoDbBlockTableRecord> block(id, KoDb::kForWrite);
        if (block.status() == Tarn::eOk)
            (void)block->erase(true);
    }
}

bool SymBlock::prepareRecord(KoDbObjectId sourceId)
{
    if (!Sym::prepareRecord(sourceId))
        return false;
    const auto* nested = KoDbBlockTableRecord::cast(mSourceRecord);
    if (!nested || nested->blockImp()->isSpace() || nested->isLayout() || nested->blockImp()->isLayoutName() ||
        !nested->isFromExternalReference() || !nested->hasBlockReferences())
        return false;
    mPath = nested->pathName();
    mOverlay = nested->isFromOverlayReference();
    bool placesItself = sameStoredPath(mPath, mContext.path);
    // A nested reference of the merged reference's own name would be taken for it: it gets a name of its own.
    if (!placesItself && !mOverlay &&
        KoDbSymbolUtilities::servicesPtr106()->compareSymbolName(mName.c_str(), mContext.name.c_str()) == 0) {
        closeSource();
        placesItself = !makeUniqueNestedXrefName(sourceId, mName, mContext.name, *mSource, *mReceiving);
        if (openSource() != Tarn::eOk)
            return false;
    }
    if (!mOverlay && !placesItself)
        return true;
    KoDbObjectId terminator;
    Tarn::ErrorStatus status = writableTable();
    if (status == Tarn::eOk)
        status = terminatorBlock(*mReceiving, terminator, KoDbBlockTable::cast(mReceivingTable));
    if (status != Tarn::eOk) {
        (void)fail(status);
        return false;
    }
    // A drawing that places itself: the terminator block takes over the placements of the nested reference.
    std::vector<KoDbObjectId> placements;
    if (const auto* source = KoDbBlockTableRecord::cast(mSourceRecord); placesItself && source)
        for (const auto& entry : source->blockImp()->referenceEntries())
            if (entry.kind == KoDbImpBlockTableRecord::kPlainReference)
                placements.push_back(entry.id);
    closeSource();
    if (!placements.empty()) {
        KoDbObjectPointer<KoDbBlockTableRecord> block(terminator, KoDb::kForWrite);
        if ((status = block.status()) != Tarn::eOk) {
            (void)fail(status);
            return false;
        }
        for (const KoDbObjectId id : placements)
            (void)block->blockImp()->addBlkRefId(id, true, false);
    }
    if (KoDbEventImp* events = KoDbEventImp::koDbEventObj())
        events->sendRedirected(terminator, sourceId);
    if ((status = sourceId.stub()->setForwardingStub(terminator.stub(), false, false)) != Tarn::eOk)
        (void)fail(status);
    return false;
}

Tarn::ErrorStatus SymBlock::boundName()
{
    // A nested reference keeps its name.
    return mStatus;
}

bool SymBlock::lookUp()
{
    if (mStatus != Tarn::eOk || mName.find(u'|') != std::u16string::npos || (!mName.empty() && mName.front() == u'*'))
        return false;
    return Sym::lookUp();
}

Tarn::ErrorStatus SymBlock::existingRecord()
{
    KoDbObjectPointer<KoDbBlockTableRecord> host;
    if (!openFound(host, KoDb::kForWrite))
        return mStatus;
    if (!host->isFromExternalReference()) {
        tell(mReceiving, formatMessage(kodb::messageText(kodb::msg::xrefNestedNameTaken), mName));
        return fail(Tarn::eDuplicateRecordName);
    }
    const auto* nested = KoDbBlockTableRecord::cast(mSourceRecord);
    // A reference that is not loaded takes the definition that the drawing read now has of it.
    if (!host->isResolved())
        host->blockImp()->adoptXrefDefinition(*nested->blockImp());
    host->blockImp()->setPathNameFromParent(mPath.c_str());
    for (const auto& entry : nested->blockImp()->referenceEntries())
        if (entry.kind == KoDbImpBlockTableRecord::kPlainReference)
            (void)host->blockImp()->addBlkRefId(entry.id, true, false);
    (void)host.close();
    return redirectNested(mReceivingId, false);
}

Tarn::ErrorStatus SymBlock::prepareClone()
{
    return mStatus;
}

Tarn::ErrorStatus SymBlock::clone()
{
    if (mStatus != Tarn::eOk)
        return mStatus;
    const auto* nested = KoDbBlockTableRecord::cast(mSourceRecord);
    auto* table = KoDbBlockTable::cast(mReceivingTable);
    if (!nested || !table)
        return fail(Tarn::eNullObjectPointer);
    auto* block = new KoDbBlockTableRecord;
    Tarn::ErrorStatus status = block->setName(mName.c_str());
    // A relative path of the drawing's is made to lead from the host's folder to the same file.
    std::u16string hostPath = mPath;
    KoDbHostApplicationServices* services = kodbHostApplicationServices();
    if (xrefIsRelativePath(mPath.c_str()) && !(services && services->isURL(mPath.c_str())))
        makeXrefPathRelative(mSource, mReceiving, hostPath);
    if (status == Tarn::eOk)
        status = block->setPathName(hostPath.c_str());
    if (status == Tarn::eOk)
        status = block->setOrigin(nested->origin());
    KoDbImpBlockTableRecord& state = *block->blockImp();
    state.setXrefFlags(true, false);
    state.setUnloadedFlag(nested->isUnloaded());
    state.setXrefResolvedFlag(true);
    state.setPathNameFromParent(mPath.c_str());
    if (status == Tarn::eOk)
        status = writableTable();
    if (status == Tarn::eOk)
        status = table->add(mReceivingId, block);
    if (status != Tarn::eOk) {
        delete block;
        return fail(status);
    }
    mMade.push_back(mReceivingId);
    (void)state.copyBlkRefIdsFrom(*nested->blockImp());
    (void)block->close();
    return redirectNested(mReceivingId, true);
}

Tarn::ErrorStatus SymBlock::writableTable()
{
    if (!mReceivingTable)
        return Tarn::eNullObjectPointer;
    if (!mOwnsReceivingTable || mReceivingTable->isWriteEnabled())
        return Tarn::eOk;
    return mReceivingTable->upgradeOpen();
}

Tarn::ErrorStatus SymBlock::redirectNested(KoDbObjectId target, bool madeHere)
{
    closeSource();
    if (mContext.pending)
        mContext.pending->push_back({target, mSource});
    // The host's reference of that name replaces the nested one; a block made for it takes the nested one over.
    if (KoDbEventImp* events = KoDbEventImp::koDbEventObj()) {
        if (madeHere)
            events->sendComandeered(mReceiving, target, mSource);
        else
            events->sendRedirected(target, mSourceId);
    }
    if (const Tarn::ErrorStatus status = mSourceId.stub()->setForwardingStub(target.stub(), false, false);
        status != Tarn::eOk)
        return fail(status);
    return Tarn::eOk;
}

} // namespace kodb::xrefs
