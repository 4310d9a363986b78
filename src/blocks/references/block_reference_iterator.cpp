// What a block reference shows, walked wherever the reference lives, and the private copies of its block's
// entities that a reference in no database keeps.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/blocks/references/block_reference_iterator.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/groups/group_records.h>
#include <kodb/objects/scales/object_context_pe.h>

#include "blocks/references/attribute_walk.h"
#include "blocks/references/block_reference_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/objects/reactors/reactor_copy.h"

#include <vector>

namespace {

// The extended data of the target becomes that of the source: every application the target has is emptied first,
// then the source's chain is set.
Tarn::ErrorStatus copyExtendedData(KoDbObject& target, const KoDbObject& source)
{
    if (resbuf* own = target.xData()) {
        resbuf* names = nullptr;
        resbuf** tail = &names;
        bool listed = true;
        for (const resbuf* item = own; item && listed; item = item->rbnext)
            if (item->restype == kodb::ztx::kXDataAppName && item->resval.rstring) {
                *tail = koutBuildList(kodb::ztx::kXDataAppName, item->resval.rstring, RTNONE);
                listed = *tail != nullptr;
                if (listed)
                    tail = &(*tail)->rbnext;
            }
        (void)koutRelRb(own);
        // Held until the end, so that a failed allocation while the data is set loses nothing.
        const resbufPointer held(names);
        if (!listed)
            return Tarn::eOutOfMemory;
        const Tarn::ErrorStatus cleared = names ? target.setXData(names) : Tarn::eOk;
        if (cleared != Tarn::eOk)
            return cleared;
    }
    const resbufPointer theirs(source.xData());
    return theirs.get() ? target.setXData(theirs.get()) : Tarn::eOk;
}

} // namespace

std::unique_ptr<KoDbEntity> kodb::references::privateCopyOf(const KoDbEntity& entity)
{
    std::unique_ptr<KoRxObject> copy(entity.clone());
    auto* copied = KoDbEntity::cast(copy.get());
    if (!copied)
        return nullptr;
    (void)copyExtendedData(*copied, entity);
    (void)copy.release();
    return std::unique_ptr<KoDbEntity>(copied);
}

namespace {

// Copies of the entities of a block, erased ones skipped, each original's id paired with its copy when a map is
// given. A proxy that may not be copied stops the copying.
Tarn::ErrorStatus copiesOfBlock(KoDbObjectId block, std::vector<std::unique_ptr<KoDbEntity>>& copies,
                                std::map<KoDbObjectId, KoDbEntity*>* idMap)
{
    KoDbBlockTableRecord* object = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(object, block, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    copies.reserve(10);
    KoDbBlockTableRecordIterator* walk = nullptr;
    status = object->newIterator(walk, true, true);
    for (; status == Tarn::eOk && !walk->done(); walk->step(true, true)) {
        KoDbEntity* entity = nullptr;
        if (walk->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
            continue;
        const auto* proxy = KoDbProxyEntity::cast(entity);
        if (proxy && (proxy->proxyFlags() & KoDbProxyFlags::kCloningAllowed) == 0)
            status = Tarn::eNotAllowedForThisProxy;
        else {
            std::unique_ptr<KoDbEntity> copy = kodb::references::privateCopyOf(*entity);
            if (!copy)
                status = Tarn::eNullObjectPointer;
            else {
                if (idMap)
                    (*idMap)[entity->objectId()] = copy.get();
                copies.push_back(std::move(copy));
            }
        }
        (void)entity->close();
    }
    delete walk;
    (void)object->close();
    return status;
}

} // namespace

Tarn::ErrorStatus KoDbImpBlockReference::fillPrivateCopies()
{
    if (!objectId().isNull())
        return Tarn::eWrongDatabase;
    if (mPrivateCopies || mBlock.isNull())
        return Tarn::eOk;
    std::vector<std::unique_ptr<KoDbEntity>> copies;
    const Tarn::ErrorStatus status = copiesOfBlock(mBlock, copies, nullptr);
    if (status == Tarn::eOk)
        mPrivateCopies = std::move(copies);
    return status;
}

Tarn::ErrorStatus KoDbImpBlockReference::refillPrivateCopies(KoDbObjectId block,
                                                             std::map<KoDbObjectId, KoDbEntity*>& idMap)
{
    if (!objectId().isNull())
        return Tarn::eWrongDatabase;
    mPrivateCopies.reset();
    idMap.clear();
    const KoDbObjectId from = block.isNull() ? mBlock : block;
    if (from.isNull())
        return Tarn::eOk;
    std::vector<std::unique_ptr<KoDbEntity>> copies;
    const Tarn::ErrorStatus status = copiesOfBlock(from, copies, &idMap);
    if (status == Tarn::eOk)
        mPrivateCopies = std::move(copies);
    else
        idMap.clear();
    return status;
}

Tarn::ErrorStatus KoDbImpBlockReference::addToBlockContents(KoDbEntity* entity)
{
    if (mBlock.isNull())
        return Tarn::eNullObjectId;
    if (!entity || !entity->objectId().isNull())
        return Tarn::eWrongDatabase;
    if (!objectId().isNull()) {
        KoDbBlockTableRecord* object = nullptr;
        const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, mBlock, KoDb::kForWrite);
        if (opened != Tarn::eOk)
            return opened;
        KoDbObjectId id;
        const Tarn::ErrorStatus appended = object->appendKoDbEntity(id, entity);
        // The block owns the entity now.
        if (appended == Tarn::eOk)
            (void)entity->close();
        (void)object->close();
        return appended;
    }
    const Tarn::ErrorStatus filled = fillPrivateCopies();
    if (filled != Tarn::eOk)
        return filled;
    if (!mPrivateCopies)
        mPrivateCopies.emplace();
    mPrivateCopies->emplace_back(entity);
    return Tarn::eOk;
}

std::unique_ptr<KoDbEntity> KoDbImpBlockReference::takeFromBlockContents(const KoDbEntity* entity)
{
    if (!entity || !mPrivateCopies)
        return nullptr;
    for (auto at = mPrivateCopies->begin(); at != mPrivateCopies->end(); ++at)
        if (at->get() == entity) {
            std::unique_ptr<KoDbEntity> taken = std::move(*at);
            mPrivateCopies->erase(at);
            return taken;
        }
    return nullptr;
}

Tarn::ErrorStatus KoDbImpBlockReference::copyPrivateCopiesFrom(const KoDbImpBlockReference& other)
{
    if (!objectId().isNull())
        return Tarn::eWrongDatabase;
    if (mPrivateCopies || !other.mPrivateCopies)
        return Tarn::eOk;
    std::vector<std::unique_ptr<KoDbEntity>> copies;
    copies.reserve(10);
    for (const auto& entity : *other.mPrivateCopies) {
        std::unique_ptr<KoDbEntity> copy = kodb::references::privateCopyOf(*entity);
        if (!copy)
            return Tarn::eNullObjectPointer;
        copies.push_back(std::move(copy));
    }
    mPrivateCopies = std::move(copies);
    return Tarn::eOk;
}

namespace {

// The persistent reactors of the target become those of the source, all or none; groups do not follow a copy.
void copyPersistentReactors(KoDbObject& target, const KoDbObject& source)
{
    std::vector<KoDbObjectId> own;
    if (const KoArray<void*>* reactors = target.reactors())
        for (void* entry : *reactors)
            if (kodbIsPersistentReactor(entry))
                own.push_back(kodbPersistentReactorObjectId(entry));
    std::vector<KoDbObjectId> theirs;
    if (const KoArray<void*>* reactors = source.reactors())
        for (void* entry : *reactors) {
            if (!kodbIsPersistentReactor(entry))
                continue;
            const KoDbObjectId id = kodbPersistentReactorObjectId(entry);
            if (!id.isNull() && !isItAGroupId(id))
                theirs.push_back(id);
        }
    kodb::replacePersistentReactors(target, own, theirs);
}

} // namespace

Tarn::ErrorStatus KoDbBlockReference::copyFrom(const KoRxObject* other)
{
    assertWriteEnabled();
    const auto* source = KoDbBlockReference::cast(other);
    if (!source)
        return Tarn::eInvalidInput;
    if (source == this)
        return Tarn::eOk;
    if (const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(this))
        (void)pe->copyContextData(source, this);
    // A block of another database is remembered as the answer; everything else is still copied.
    const Tarn::ErrorStatus blockSet = setBlockTableRecord(source->blockTableRecord());
    if (blockSet != Tarn::eOk && blockSet != Tarn::eWrongDatabase)
        return blockSet;
    Tarn::ErrorStatus status = setPropertiesFrom(source, false);
    if (status != Tarn::eOk)
        return status;
    KoDbImpBlockReference* imp = referenceImp();
    const KoDbImpBlockReference* theirs = source->referenceImp();
    (void)setNormal(source->normal());
    (void)setPosition(source->position());
    imp->placement().scale = theirs->placement().scale;
    (void)setRotation(source->rotation());
    imp->releaseGrips();
    imp->mSubentGrips.clear();
    imp->mSourceReference = theirs->mSourceReference.isNull() ? source->objectId() : theirs->mSourceReference;
    status = copyExtendedData(*this, *source);
    if (status != Tarn::eOk)
        return status;
    copyPersistentReactors(*this, *source);
    status = kodb::references::copyAttributesFrom(*this, *source);
    if (status != Tarn::eOk)
        return status;
    if (source->objectId().isNull() && objectId().isNull()) {
        imp->mPrivateCopies.reset();
        status = imp->copyPrivateCopiesFrom(*theirs);
        if (status != Tarn::eOk)
            return status;
    }
    return blockSet;
}

// The walk

KoDbBlockReferenceEntityIterator::KoDbBlockReferenceEntityIterator(const KoDbBlockReference* reference)
    : mReference(reference)
{
    if (!reference) {
        mStatus = Tarn::eInvalidInput;
        return;
    }
    KoDbImpBlockReference* r = reference->referenceImp();
    if (reference->objectId().isNull()) {
        mStatus = r->fillPrivateCopies();
        return;
    }
    KoDbBlockTableRecord* object = nullptr;
    mStatus = kodbOpenKoDbObject(object, reference->blockTableRecord(), KoDb::kForRead);
    if (mStatus != Tarn::eOk)
        return;
    KoDbBlockTableRecordIterator* walk = nullptr;
    mStatus = object->newIterator(walk, true, true);
    mBlockIterator.reset(walk);
    (void)object->close();
}

KoDbBlockReferenceEntityIterator::~KoDbBlockReferenceEntityIterator() = default;

Tarn::ErrorStatus KoDbBlockReferenceEntityIterator::create(const KoDbBlockReference* reference,
                                                           KoDbBlockReferenceEntityIterator*& iterator)
{
    iterator = nullptr;
    auto made = std::unique_ptr<KoDbBlockReferenceEntityIterator>(new KoDbBlockReferenceEntityIterator(reference));
    if (made->mStatus != Tarn::eOk)
        return made->mStatus;
    iterator = made.release();
    return Tarn::eOk;
}

void KoDbBlockReferenceEntityIterator::start()
{
    if (mStatus != Tarn::eOk)
        return;
    if (mBlockIterator)
        mBlockIterator->start(true, true);
    else
        mPosition = 0;
}

bool KoDbBlockReferenceEntityIterator::done() const
{
    if (mStatus != Tarn::eOk)
        return true;
    if (mBlockIterator)
        return mBlockIterator->done();
    const auto& copies = mReference->referenceImp()->mPrivateCopies;
    return !copies || mPosition < 0 || static_cast<std::size_t>(mPosition) >= copies->size();
}

void KoDbBlockReferenceEntityIterator::step()
{
    if (mStatus != Tarn::eOk)
        return;
    if (mBlockIterator)
        mBlockIterator->step(true, true);
    else
        ++mPosition;
}

Tarn::ErrorStatus KoDbBlockReferenceEntityIterator::getEntity(KoDbEntity*& entity, KoDb::OpenMode mode,
                                                              bool openErased) const
{
    entity = nullptr;
    if (mStatus != Tarn::eOk)
        return Tarn::eInvalidInput;
    if (mBlockIterator) {
        KoDbObjectId id;
        const Tarn::ErrorStatus got = mBlockIterator->getEntityId(id);
        if (got != Tarn::eOk)
            return got;
        // Either open refuses an object of another class, which answers eNotAnEntity.
        if (mode != KoDb::kForWrite)
            return kodbOpenKoDbEntity(entity, id, mode, openErased);
        KoDbObject* object = nullptr;
        const Tarn::ErrorStatus opened =
            kodbOpenObjectOnLockedLayerForWrite(object, id, KoDbEntity::desc(), openErased);
        if (opened == Tarn::eOk)
            entity = static_cast<KoDbEntity*>(object);
        return opened == Tarn::eWrongObjectType ? Tarn::eNotAnEntity : opened;
    }
    if (done())
        return Tarn::eIteratorDone;
    entity = (*mReference->referenceImp()->mPrivateCopies)[static_cast<std::size_t>(mPosition)].get();
    return Tarn::eOk;
}
