// The caches of reference contexts: the registry of the contexts of references in a database, each dropped when its
// reference changes and built again when it is next asked for, and the context and history of edits kept for the
// one reference in no database that was asked for last.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/block_parameter.h>
#include <kodb/parametric/dynblocks/block_ref_context.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>

#include "blocks/references/block_reference_imp.h"
#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/references/history_chain.h"
#include "parametric/dynblocks/references/reference_caches.h"
#include "parametric/dynblocks/references/reference_imp.h"
#include "parametric/dynblocks/references/representations/result_reuse.h"

#include <map>
#include <memory>
#include <vector>

using namespace kodb::dynblocks;

// The cache of the contexts of references in a database

KORX_NO_CONS_DEFINE_MEMBERS(KoDbCachedBlockRefContext, KoRxObject)

namespace {

class KoDbImpCachedBlockRefContextReactor;

// One reference id's context, alive from its first registration to its last, or until the reference leaves
// memory.
struct CacheRecord
{
    std::int32_t registrations = 0;
    std::int32_t users = 0;
    bool stale = false;
    std::unique_ptr<KoDbImpCachedBlockRefContextReactor> reactor;
    std::unique_ptr<KoDbBlockRefContext> context;
    // Where the drawing stood when the context was made, before it copied its definition's graph.
    kodb::dynblocks::DrawingMoment made;
};

// The registry of the contexts of references in a database: a record for each reference id registered. It is
// keyed by object id, never by address, so that an object that reuses a freed address finds no stale context.
class KoDbImpCachedBlockRefContextManager
{
public:
    std::map<KoDbObjectId, CacheRecord> records;
};

// Thread rule: the registry is written and read on the thread that edits the drawings, one call at a time; no
// other thread touches it.
KoDbImpCachedBlockRefContextManager& registry()
{
    static KoDbImpCachedBlockRefContextManager manager;
    return manager;
}

std::map<KoDbObjectId, CacheRecord>& cache()
{
    return registry().records;
}

// The reference is closed again on every way out, a context that finds no memory too.
std::unique_ptr<KoDbBlockRefContext> contextOf(KoDbObjectId referenceId, Tarn::ErrorStatus& status)
{
    KoDbObjectPointer<KoDbBlockReference> reference(referenceId, KoDb::kForRead);
    status = reference.status();
    if (status != Tarn::eOk)
        return nullptr;
    return std::make_unique<KoDbBlockRefContext>(reference.object(), u"TARN_ENHANCEDBLOCK");
}

// The context of a changed reference is dropped; the next handle asked for builds it afresh from the reference as
// it is then, and one that no handle asks for again is never built.
void rebuild(CacheRecord& record)
{
    record.users = 1;
    record.context.reset();
    record.users = 0;
    record.stale = false;
}

// Drops the context of a changed reference, or marks it stale while handles are out, and forgets the record
// when the reference leaves memory.
class KoDbImpCachedBlockRefContextReactor : public KoDbObjectReactor
{
public:
    KoDbImpCachedBlockRefContextReactor(KoDbObjectId referenceId, KoDbImpCachedBlockRefContextManager& registry)
        : mReferenceId(referenceId), mRegistry(registry)
    {}

    void modified(const KoDbObject*) override
    {
        auto found = mRegistry.records.find(mReferenceId);
        if (found == mRegistry.records.end())
            return;
        if (found->second.users <= 0)
            mRebuildPending = true;
        else
            found->second.stale = true;
    }
    void objectClosed(KoDbObjectId) override
    {
        // A context is built on the reference open for read, which it cannot be while it is being changed.
        if (!mRebuildPending)
            return;
        mRebuildPending = false;
        auto found = mRegistry.records.find(mReferenceId);
        if (found != mRegistry.records.end() && found->second.users <= 0)
            rebuild(found->second);
    }
    void goodbye(const KoDbObject*) override
    {
        auto found = mRegistry.records.find(mReferenceId);
        if (found == mRegistry.records.end())
            return;
        // The record goes with its reactor, this object, which ends when the notification returns.
        std::unique_ptr<KoDbImpCachedBlockRefContextReactor> self = std::move(found->second.reactor);
        mRegistry.records.erase(found);
    }

private:
    KoDbObjectId mReferenceId;
    KoDbImpCachedBlockRefContextManager& mRegistry;
    bool mRebuildPending = false;
};

} // namespace

Tarn::ErrorStatus KoDbCachedBlockRefContext::registerBlockInCache(KoDbObjectId referenceId)
{
    auto found = cache().find(referenceId);
    if (found != cache().end()) {
        ++found->second.registrations;
        return Tarn::eOk;
    }
    KoDbBlockReference* reference = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(reference, referenceId, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    // The record takes its place first, so that nothing fails once the reactor is on the reference. When memory
    // runs out on the way, the reactor comes off before it is freed and the reference is closed again.
    auto placed = cache().end();
    try {
        placed = cache().try_emplace(referenceId).first;
        CacheRecord& record = placed->second;
        record.reactor = std::make_unique<KoDbImpCachedBlockRefContextReactor>(referenceId, registry());
        record.made = drawingMoment(reference->database());
        record.context = std::make_unique<KoDbBlockRefContext>(reference, u"TARN_ENHANCEDBLOCK");
        reference->addReactor(record.reactor.get());
        record.registrations = 1;
    } catch (...) {
        if (placed != cache().end()) {
            if (placed->second.reactor)
                reference->removeReactor(placed->second.reactor.get());
            cache().erase(placed);
        }
        (void)reference->close();
        throw;
    }
    (void)reference->close();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbCachedBlockRefContext::unregisterBlockInCache(KoDbObjectId referenceId)
{
    auto found = cache().find(referenceId);
    if (found == cache().end())
        return Tarn::eKeyNotFound;
    if (--found->second.registrations > 0)
        return Tarn::eOk;
    // The reactor comes off also while the reference is held open for write, so that no freed reactor stays on it.
    KoDbObject* reference = nullptr;
    bool wasOpened = false;
    if (accessKoDbObjectForRead(reference, referenceId, KoDbBlockReference::desc(), wasOpened, true) == Tarn::eOk) {
        reference->removeReactor(found->second.reactor.get());
        if (wasOpened)
            (void)reference->close();
    }
    cache().erase(found);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbCachedBlockRefContext::getCachedContext(KoDbObjectId referenceId,
                                                              KoDbCachedBlockRefContext*& handle)
{
    handle = nullptr;
    auto found = cache().find(referenceId);
    if (found == cache().end())
        return Tarn::eKeyNotFound;
    CacheRecord& record = found->second;
    // The reactor on the reference hears nothing of a change of its definition: a context that no handle uses and
    // that is in the middle of no edit is made afresh when the drawing may have changed since it was made, so that
    // it does not answer from an old copy of the definition's graph.
    if (record.context && record.users <= 0 && drawingChangedSince(referenceId.database(), record.made)) {
        const KoDbImpBlockRefContext* held = record.context->imp();
        if (held && held->activeNode == 0 && held->activatedNodes.isEmpty() &&
            held->pendingValue.type() == KoDbEvalVariant::kNone)
            rebuild(record);
    }
    if (!record.context) {
        Tarn::ErrorStatus status = Tarn::eOk;
        record.made = drawingMoment(referenceId.database());
        record.context = contextOf(referenceId, status);
        if (status != Tarn::eOk)
            return status;
    }
    const KoDbBlockReference* reference = record.context->blockReference();
    if (!reference || !(reference->isReadEnabled() || reference->isWriteEnabled() || reference->isNotifyEnabled()))
        return Tarn::eNotOpenForRead;
    ++record.users;
    handle = new KoDbCachedBlockRefContext;
    handle->mImp->referenceId = referenceId;
    handle->mImp->context = record.context.get();
    return Tarn::eOk;
}

KoDbCachedBlockRefContext::KoDbCachedBlockRefContext() : mImp(new KoDbImpCachedBlockRefContext(this)) {}

KoDbCachedBlockRefContext::~KoDbCachedBlockRefContext()
{
    auto found = mImp->context ? cache().find(mImp->referenceId) : cache().end();
    if (found != cache().end()) {
        CacheRecord& record = found->second;
        if (--record.users <= 0 && (record.stale || mImp->modified))
            rebuild(record);
    }
    delete mImp;
}

KoDbBlockRefContext* KoDbCachedBlockRefContext::context() const
{
    return mImp->context;
}

void KoDbCachedBlockRefContext::setContextModified(bool modified)
{
    mImp->modified = modified;
}

bool KoDbCachedBlockRefContext::contextModified() const
{
    return mImp->modified;
}

namespace kodb::dynblocks {

void clearReferenceContextCache()
{
    cache().clear();
}

} // namespace kodb::dynblocks

// Contexts of references in no database

KORX_CONS_DEFINE_MEMBERS(KoDbNonDbBlockRefContextCacheManager, KoRxObject)

namespace {

// The holder of the history of the edits of a reference in no database: it owns an xrecord of no database, and
// is null while there is none.
using KoDbImpCachedNonDbBlockRefContext = std::unique_ptr<KoDbXrecord>;

// Thread rule: the last reference outside a database that was asked for, its context and the history of its
// edits are written and read on the thread that edits the drawings, one call at a time.
struct KoDbImpNonDbBlockRefContextCacheManager
{
    const KoDbBlockReference* reference = nullptr;
    std::unique_ptr<KoDbBlockRefContext> context;
    KoDbImpCachedNonDbBlockRefContext history;
    bool propertiesEnabled = true;
};

KoDbImpNonDbBlockRefContextCacheManager& nonDbCache()
{
    static KoDbImpNonDbBlockRefContextCacheManager kept;
    return kept;
}

KoDbDatabase* workingDatabase()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

} // namespace

Tarn::ErrorStatus KoDbBlockRefContext::saveNonDbHistory(std::uint32_t nodeId, const KoString& propertyName,
                                                        const KoDbEvalVariant& value, const resbuf* oldHistory,
                                                        KoDbXrecord*& history)
{
    history = nullptr;
    const bool inDatabase = mImp->reference && !mImp->reference->objectId().isNull();
    if (!mImp->graph() || (nodeId != 0 && value.type() == KoDbEvalVariant::kNone) ||
        (!inDatabase && !mImp->representation))
        return Tarn::eInvalidInput;
    std::int32_t compression = KoDbBlockElement::kHistoryNone;
    bool accumulates = false;
    if (nodeId != 0) {
        OpenedNode node;
        (void)node.open(mImp->graph(), nodeId, KoDb::kForRead);
        if (!node.get())
            return Tarn::eNullObjectPointer;
        const auto* element = node.as<KoDbBlockElement>();
        if (!element)
            return Tarn::eWrongObjectType;
        compression = element->historyCompression();
        accumulates = (KoDbBlockGrip::cast(element) || KoDbBlock2PtParameter::cast(element)) &&
                      isDisplacement(propertyName) && value.type() == KoDbEvalVariant::kPoint3d;
    }
    std::vector<HistoryEntry> entries = historyEntries(oldHistory);
    addHistoryEntry(entries, {static_cast<std::int32_t>(nodeId), propertyName, value}, compression, accumulates);
    if (inDatabase)
        return mImp->storeHistory(entries);
    resbuf* chain = historyChain(entries);
    if (!chain)
        return Tarn::eOutOfMemory;
    auto record = std::make_unique<KoDbXrecord>();
    const Tarn::ErrorStatus status = record->setFromRbChain(*chain, workingDatabase());
    (void)koutRelRb(chain);
    if (status == Tarn::eOk)
        history = record.release();
    return status;
}

Tarn::ErrorStatus KoDbBlockRefContext::replayNonDbHistory()
{
    if (!mImp->reference || mImp->reference->objectId().isNull())
        return Tarn::eInvalidInput;
    KoDbImpNonDbBlockRefContextCacheManager& kept = nonDbCache();
    if (!kept.history)
        return Tarn::eOk;
    resbuf* replayed = nullptr;
    Tarn::ErrorStatus status = kept.history->rbChain(&replayed, workingDatabase());
    if (status == Tarn::eOk) {
        mImp->dropGraphCopy();
        status = mImp->makeGraphCopy();
    }
    if (status != Tarn::eOk) {
        (void)koutRelRb(replayed);
        return status;
    }
    resbuf* own = nullptr;
    const bool hadOwn = mImp->readCacheEntry(kHistorySuffix, own) == Tarn::eOk && own;
    status = mImp->replayHistory(replayed);
    (void)mImp->removeCacheEntry(kHistorySuffix);
    // The reference's own history goes on with the edits made while it was in no database.
    std::vector<HistoryEntry> combined = hadOwn ? historyEntries(own) : std::vector<HistoryEntry>();
    for (const HistoryEntry& entry : historyEntries(replayed))
        combined.push_back(entry);
    (void)koutRelRb(own);
    (void)koutRelRb(replayed);
    bool needed = false;
    for (const std::uint32_t nodeId : mImp->nodeList) {
        OpenedNode node;
        const KoDbBlockElement* element = nullptr;
        if (node.open(mImp->graph(), nodeId, KoDb::kForRead) == Tarn::eOk && (element = node.as<KoDbBlockElement>()) &&
            element->historyRequired())
            needed = true;
    }
    if (needed) {
        const Tarn::ErrorStatus stored = mImp->storeHistory(combined);
        if (status == Tarn::eOk)
            status = stored;
    }
    const Tarn::ErrorStatus saved = mImp->saveInstanceData(kDataSuffix);
    return status != Tarn::eOk ? status : saved;
}

KoDbNonDbBlockRefContextCacheManager::KoDbNonDbBlockRefContextCacheManager() = default;

KoDbNonDbBlockRefContextCacheManager::~KoDbNonDbBlockRefContextCacheManager() = default;

Tarn::ErrorStatus KoDbNonDbBlockRefContextCacheManager::getCachedNonDbContext(KoDbBlockReference* reference,
                                                                              KoDbBlockRefContext*& context)
{
    context = nullptr;
    if (!reference)
        return Tarn::eInvalidInput;
    KoDbImpNonDbBlockRefContextCacheManager& kept = nonDbCache();
    if (kept.reference != reference || !kept.context) {
        kept.context = std::make_unique<KoDbBlockRefContext>(reference, u"TARN_ENHANCEDBLOCK");
        kept.reference = reference;
    }
    context = kept.context.get();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbNonDbBlockRefContextCacheManager::saveNonDbHistory(KoDbBlockReference* reference,
                                                                         std::uint32_t nodeId,
                                                                         const KoString& propertyName,
                                                                         const KoDbEvalVariant& value)
{
    KoDbBlockRefContext* context = nullptr;
    if (getCachedNonDbContext(reference, context) != Tarn::eOk || !context)
        return Tarn::eInvalidInput;
    KoDbImpNonDbBlockRefContextCacheManager& kept = nonDbCache();
    resbuf* old = nullptr;
    if (kept.history && kept.history->rbChain(&old, workingDatabase()) != Tarn::eOk) {
        (void)koutRelRb(old);
        old = nullptr;
    }
    KoDbXrecord* made = nullptr;
    const Tarn::ErrorStatus status = context->saveNonDbHistory(nodeId, propertyName, value, old, made);
    (void)koutRelRb(old);
    if (status == Tarn::eOk && made)
        kept.history.reset(made);
    return status;
}

Tarn::ErrorStatus KoDbNonDbBlockRefContextCacheManager::getNonDbHistory(const KoDbBlockReference*,
                                                                        resbuf*& history) const
{
    history = nullptr;
    const KoDbImpNonDbBlockRefContextCacheManager& kept = nonDbCache();
    if (!kept.history)
        return Tarn::eOk;
    KoDbDatabase* database = workingDatabase();
    if (!database)
        return Tarn::eInvalidInput;
    return kept.history->rbChain(&history, database);
}

Tarn::ErrorStatus KoDbNonDbBlockRefContextCacheManager::deleteNonDbHistory(const KoDbBlockReference*)
{
    nonDbCache().history.reset();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbNonDbBlockRefContextCacheManager::replayNonDbHistory(KoDbBlockReference* reference)
{
    if (!reference)
        return Tarn::eInvalidInput;
    KoDbBlockRefContext context(reference, u"TARN_ENHANCEDBLOCK");
    return context.replayNonDbHistory();
}

Tarn::ErrorStatus KoDbNonDbBlockRefContextCacheManager::deleteCachedNonDbContext(const KoDbBlockReference*)
{
    KoDbImpNonDbBlockRefContextCacheManager& kept = nonDbCache();
    kept.context.reset();
    kept.reference = nullptr;
    return Tarn::eOk;
}

bool KoDbNonDbBlockRefContextCacheManager::OPMPropsEnabled() const
{
    return nonDbCache().propertiesEnabled;
}

void KoDbNonDbBlockRefContextCacheManager::setOPMPropsEnabled(bool enabled)
{
    nonDbCache().propertiesEnabled = enabled;
}

// The context kept for a reference in no database goes with the reference: another reference made at its address
// later starts from its own definition's values.
void kodbiUnplacedReferenceGoes(const KoDbObject* reference)
{
    KoDbImpNonDbBlockRefContextCacheManager& kept = nonDbCache();
    if (!reference || kept.reference != reference)
        return;
    kept.context.reset();
    kept.reference = nullptr;
}

namespace kodb::dynblocks {

void clearNonDbContextCache()
{
    KoDbImpNonDbBlockRefContextCacheManager& kept = nonDbCache();
    kept.context.reset();
    kept.reference = nullptr;
    kept.history.reset();
}

} // namespace kodb::dynblocks
