// The representation context: the entities of one reference's representation, reached by the definition entities
// they stand for, through the process-wide cache of their tags.

#include <kodb/annotation/dimensions/point_ref.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/database/proxies/zombie.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/parametric/dynblocks/dyn_block_reference.h>
#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/text/attributes/attribute.h>

#include "blocks/references/block_reference_imp.h"
#include "parametric/dynblocks/actions/array_tags.h"
#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/references/definition_walk.h"
#include "parametric/dynblocks/references/reference_imp.h"
#include "parametric/dynblocks/references/representations/reference_change.h"
#include "parametric/dynblocks/references/representations/representation_cache.h"
#include "parametric/dynblocks/references/representations/representation_tags.h"
#include "parametric/dynblocks/whole_lists.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

using namespace kodb::dynblocks;

KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockRepresentationContext, KoRxObject)

KoDbBlockRepresentationContext::KoDbBlockRepresentationContext() : mImp(new KoDbImpBlockRepresentationContext(this)) {}

KoDbBlockRepresentationContext::KoDbBlockRepresentationContext(KoDbBlockReference* reference)
    : KoDbBlockRepresentationContext()
{
    mImp->reference = reference;
}

KoDbBlockRepresentationContext::~KoDbBlockRepresentationContext()
{
    // A context whose end was not asked for ends here, and memory that runs out then must not end the process:
    // the reference keeps the block it shows, uncompacted, and what could not be recorded stays unrecorded.
    if (!mImp->finished) {
        try {
            mImp->finish();
        } catch (...) {
        }
    }
    delete mImp;
}

void KoDbImpBlockRepresentationContext::finish()
{
    finished = true;
    try {
        end();
    } catch (...) {
        // A cache that could not be watched for changes of its block is not trusted.
        if (cacheBuilt)
            resetRepresentationCache();
        throw;
    }
}

void KoDbImpBlockRepresentationContext::end()
{
    KoDbBlockRepresentation* representation = blockRepresentation();
    if (reference && !reference->objectId().isNull()) {
        // A reference whose representation changed is saved and undone as changed.
        if (modified && !reference->isModified())
            (void)changeReference(reference, [this] {
                reference->assertWriteEnabled();
                return Tarn::eOk;
            });
        if (compactAtEnd && representation)
            (void)representation->compactRepresentation(reference);
    }
    // The cache that this context built stays until the block it lists changes (a block that no memory is left to
    // watch takes it with it); the entities of a reference in no database are listed by address, which outlives
    // nothing of this context.
    if (cacheBuilt && reference && reference->objectId().isNull())
        resetRepresentationCache();
    else if (cacheBuilt && representationCache().blockId.isValid() &&
             watchRepresentationBlock(representationCache().blockId) == Tarn::eOutOfMemory)
        resetRepresentationCache();
}

KoDbBlockReference* KoDbBlockRepresentationContext::blockReference() const
{
    return mImp->reference;
}

KoDbImpBlockRepresentationContext* KoDbBlockRepresentationContext::imp() const
{
    return mImp;
}

bool KoDbBlockRepresentationContext::cacheBuilt() const
{
    return mImp->cacheBuilt;
}

bool KoDbBlockRepresentationContext::reverseMapBuilt() const
{
    return mImp->reverseMapBuilt;
}

// The record

KoDbObjectId KoDbImpBlockRepresentationContext::definitionId() const
{
    if (!reference)
        return KoDbObjectId::kNull;
    KoDbBlockRepresentation* representation = blockRepresentation();
    const KoDbObjectId original =
        representation ? representation->originalBlockTableRecord(reference) : KoDbObjectId::kNull;
    return original.isValid() ? original : reference->blockTableRecord();
}

namespace {

constexpr std::size_t kEntitiesExpected = 16;

// The ids of a block's entities, erased ones too when asked.
std::vector<KoDbObjectId> entitiesOf(KoDbObjectId blockId, bool withErased, Tarn::ErrorStatus& status)
{
    // Room for the handful of entities a dynamic block mostly has, taken once, before the block is opened.
    std::vector<KoDbObjectId> ids;
    ids.reserve(kEntitiesExpected);
    KoDbBlockTableRecord* block = nullptr;
    status = kodbOpenKoDbObject(block, blockId, KoDb::kForRead);
    if (status != Tarn::eOk)
        return ids;
    KoDbBlockTableRecordIterator* raw = nullptr;
    status = block->newIterator(raw, true, !withErased);
    const std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
    for (; status == Tarn::eOk && walk && !walk->done(); walk->step(true, !withErased)) {
        KoDbObjectId id;
        if (walk->getEntityId(id) == Tarn::eOk)
            ids.push_back(id);
    }
    (void)block->close();
    return ids;
}

// Whether the entity is a proxy or a zombie.
std::uint8_t kindsOf(const KoDbEntity& entity)
{
    return static_cast<std::uint8_t>((KoDbProxyEntity::cast(&entity) ? DefinitionWalk::kProxyEntity : 0) |
                                     (KoDbZombieEntity::cast(&entity) ? DefinitionWalk::kZombieEntity : 0));
}

// Whether every entity of the list carries a tag.
bool allTagged(const std::vector<KoDbObjectId>& ids)
{
    for (const KoDbObjectId id : ids) {
        KoDbEntity* entity = nullptr;
        if (kodbOpenKoDbObject(entity, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        const bool tagged = entityTag(*entity) >= 0;
        (void)entity->close();
        if (!tagged)
            return false;
    }
    return true;
}

// The private copies of a reference in no database stand for the definition's entities by the tags of their
// originals. A copy does not carry the extended data of what it was copied from: copies that have no tags yet were
// taken, in the definition's order, from the entities that nothing had changed, and are taken again and given
// their originals' tags in turn.
Tarn::ErrorStatus tagPrivateCopies(KoDbBlockReference& reference, const std::vector<std::int32_t>& tags)
{
    KoDbImpBlockReference* own = reference.referenceImp();
    Tarn::ErrorStatus status = own->fillPrivateCopies();
    if (status != Tarn::eOk)
        return status;
    if (own->mPrivateCopies && std::none_of(own->mPrivateCopies->begin(), own->mPrivateCopies->end(),
                                            [](const auto& copy) { return entityTag(*copy) >= 0; })) {
        own->mPrivateCopies.reset();
        status = own->fillPrivateCopies();
        if (status != Tarn::eOk)
            return status;
        if (own->mPrivateCopies && own->mPrivateCopies->size() == tags.size())
            for (std::size_t i = 0; i < tags.size(); ++i) {
                status = setEntityTag(*(*own->mPrivateCopies)[i], tags[i]);
                if (status != Tarn::eOk)
                    return status;
            }
    }
    return Tarn::eOk;
}

// Walks the entities of the block that a reference shows: those of its block table record, erased ones too, while
// the reference lies in a drawing, else its private copies. A walk that cannot be set up keeps the status of its
// set-up and is done at once.
class KoDbRepresentationEntityIterator
{
public:
    explicit KoDbRepresentationEntityIterator(const KoDbBlockReference& reference)
    {
        if (reference.objectId().isNull()) {
            const auto& copies = reference.referenceImp()->mPrivateCopies;
            mCopies = copies ? &*copies : nullptr;
            return;
        }
        mStatus = kodbOpenKoDbObject(mBlock, reference.blockTableRecord(), KoDb::kForRead);
        if (mStatus != Tarn::eOk) {
            mBlock = nullptr;
            return;
        }
        KoDbBlockTableRecordIterator* raw = nullptr;
        mStatus = mBlock->newIterator(raw, true, false);
        mWalk.reset(raw);
        if (mStatus == Tarn::eOk && !mWalk)
            mStatus = Tarn::eOutOfMemory;
    }
    ~KoDbRepresentationEntityIterator()
    {
        mWalk.reset();
        if (mBlock)
            (void)mBlock->close();
    }
    KoDbRepresentationEntityIterator(const KoDbRepresentationEntityIterator&) = delete;
    KoDbRepresentationEntityIterator& operator=(const KoDbRepresentationEntityIterator&) = delete;

    Tarn::ErrorStatus status() const { return mStatus; }
    void start()
    {
        if (mStatus != Tarn::eOk)
            return;
        if (mWalk)
            mWalk->start(true, false);
        else
            mIndex = 0;
    }
    bool done() const
    {
        if (mStatus != Tarn::eOk)
            return true;
        return mWalk ? mWalk->done() : !mCopies || mIndex >= mCopies->size();
    }
    void step()
    {
        if (mWalk)
            mWalk->step(true, false);
        else
            ++mIndex;
    }
    /// The entity at the position: in a drawing opened for read, erased ones too, and closed by the caller; a
    /// private copy as it is. eIteratorDone past the end.
    Tarn::ErrorStatus getEntity(KoDbEntity*& entity) const
    {
        entity = nullptr;
        if (done())
            return Tarn::eIteratorDone;
        if (mWalk)
            return mWalk->getEntity(entity, KoDb::kForRead, true);
        entity = (*mCopies)[mIndex].get();
        return Tarn::eOk;
    }
    /// Whether the entities handed out were opened, so that they are closed again.
    bool opens() const { return mWalk != nullptr; }

private:
    Tarn::ErrorStatus mStatus = Tarn::eOk;
    KoDbBlockTableRecord* mBlock = nullptr;
    std::unique_ptr<KoDbBlockTableRecordIterator> mWalk;
    const std::vector<std::unique_ptr<KoDbEntity>>* mCopies = nullptr;
    std::size_t mIndex = 0;
};

} // namespace

Tarn::ErrorStatus KoDbImpBlockRepresentationContext::makeUnique()
{
    if (uniqueChecked)
        return Tarn::eOk;
    if (!reference)
        return Tarn::eNullObjectPointer;
    KoDbBlockRepresentation* representation = blockRepresentation();
    // A reference in no database has no block to copy: its private copies stand for the definition's entities,
    // found by the tags that the definition's entities get here, as they would with a representation block.
    if (!representation || reference->objectId().isNull()) {
        const KoDbObjectId definition = definitionId();
        Tarn::ErrorStatus status = Tarn::eOk;
        if (representation && definition.isValid() && !allTagged(entitiesOf(definition, false, status)))
            status = tagBlockEntities(definition);
        if (status != Tarn::eOk)
            return status;
        uniqueChecked = true;
        return Tarn::eOk;
    }
    const Tarn::ErrorStatus status = representation->createUniqueRepresentation(reference);
    if (status != Tarn::eOk)
        return status;
    uniqueChecked = true;
    compactAtEnd = true;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpBlockRepresentationContext::prepareCache()
{
    if (!reference)
        return Tarn::eNullObjectPointer;
    RepresentationCache& cache = representationCache();
    const bool inDatabase = !reference->objectId().isNull();
    if (!cacheBuilt)
        unwatchRepresentationBlock();
    const bool ours = inDatabase ? cache.databaseMode && cache.referenceId == reference->objectId()
                                 : !cache.databaseMode && cache.referenceAddress == reference;
    if (cacheBuilt && ours && cache.blockId == reference->blockTableRecord())
        return Tarn::eOk;
    resetRepresentationCache();
    cacheBuilt = false;
    reverseMapBuilt = false;
    const KoDbObjectId definition = definitionId();
    if (definition.isNull())
        return Tarn::eNullObjectId;
    Tarn::ErrorStatus status = Tarn::eOk;
    TagReader tagReader;
    // The definition's side comes from the walk remembered while the definition has not changed, step for step
    // as a walk of its entities gives it.
    DefinitionWalk walked;
    const DefinitionWalk* known = rememberedWalk(definition);
    if (known) {
        for (std::size_t i = 0; i < known->ids.size(); ++i) {
            containsProxies = containsProxies || (known->kinds[i] & DefinitionWalk::kProxyEntity) != 0;
            containsZombies = containsZombies || (known->kinds[i] & DefinitionWalk::kZombieEntity) != 0;
            if (known->tags[i] < 0) {
                resetRepresentationCache();
                return Tarn::eInvalidKey;
            }
            cache.byId[known->ids[i]];
        }
    } else {
        walked.block = definition;
        walked.ids = entitiesOf(definition, false, status);
        if (status != Tarn::eOk)
            return status;
        walked.tags.reserve(walked.ids.size());
        walked.kinds.reserve(walked.ids.size());
        for (const KoDbObjectId id : walked.ids) {
            KoDbEntity* entity = nullptr;
            status = kodbOpenKoDbObject(entity, id, KoDb::kForRead);
            if (status == Tarn::eNotAllowedForThisProxy)
                containsProxies = true;
            if (status != Tarn::eOk) {
                resetRepresentationCache();
                return status;
            }
            const std::uint8_t kinds = kindsOf(*entity);
            containsProxies = containsProxies || (kinds & DefinitionWalk::kProxyEntity) != 0;
            containsZombies = containsZombies || (kinds & DefinitionWalk::kZombieEntity) != 0;
            const std::int32_t tag = tagReader.tagOf(*entity);
            (void)entity->close();
            if (tag < 0) {
                resetRepresentationCache();
                return Tarn::eInvalidKey;
            }
            walked.byTag[tag] = id;
            walked.tags.push_back(tag);
            walked.kinds.push_back(kinds);
            cache.byId[id];
        }
        known = rememberWalk(walked);
        if (!known)
            known = &walked;
    }
    // The copies in the representation block are found by the tags of their originals, and so are the private
    // copies of a reference in no database. A reference that shows its definition itself has no copies.
    const KoDbObjectId block = reference->blockTableRecord();
    if (!inDatabase)
        status = tagPrivateCopies(*reference, known->tags);
    cache.databaseMode = inDatabase;
    // A walk that could not list the copies would leave the actions nothing to change.
    if (status == Tarn::eOk && (!inDatabase || block != definition))
        status = collectTaggedEntities(known->byTag);
    if (status != Tarn::eOk) {
        resetRepresentationCache();
        return status;
    }
    cache.referenceId = inDatabase ? reference->objectId() : KoDbObjectId::kNull;
    cache.referenceAddress = inDatabase ? nullptr : reference;
    cache.blockId = inDatabase ? block : KoDbObjectId::kNull;
    cacheBuilt = true;
    scanned = true;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpBlockRepresentationContext::addToEntityMap(const KoDbObjectId& objectId, KoDbEntity* entity)
{
    if (objectId.isNull() || !entity)
        return Tarn::eInvalidInput;
    RepresentationCache& cache = representationCache();
    if (!cache.databaseMode) {
        cache.byAddress[objectId].push_back(entity);
        return Tarn::eOk;
    }
    if (entity->objectId().isNull())
        return Tarn::eNullObjectId;
    cache.byId[objectId].push_back(entity->objectId());
    if (!cache.reverse.empty())
        cache.reverse[entity->objectId()] = objectId;
    return Tarn::eOk;
}

Tarn::ErrorStatus
KoDbImpBlockRepresentationContext::collectTaggedEntities(const std::map<std::int32_t, KoDbObjectId>& definitionTags)
{
    KoDbRepresentationEntityIterator walk(*reference);
    if (walk.status() != Tarn::eOk)
        return walk.status();
    walk.start();
    RepresentationCache& cache = representationCache();
    Tarn::ErrorStatus status = Tarn::eOk;
    bool first = true;
    TagReader tagReader;
    for (; !walk.done(); walk.step()) {
        KoDbEntity* entity = nullptr;
        status = walk.getEntity(entity);
        if (status == Tarn::eNotAllowedForThisProxy)
            containsProxies = true;
        if (status != Tarn::eOk)
            continue;
        // Closed again also when filing it runs out of memory.
        struct Closer
        {
            KoDbEntity* entity;
            ~Closer()
            {
                if (entity)
                    (void)entity->close();
            }
        } closer{walk.opens() ? entity : nullptr};
        if (first)
            cache.databaseMode = !entity->objectId().isNull();
        first = false;
        if (const std::int32_t tag = tagReader.tagOf(*entity); tag >= 0)
            (void)addToEntityMapByTag(tag, entity, definitionTags);
    }
    return status;
}

Tarn::ErrorStatus
KoDbImpBlockRepresentationContext::addToEntityMapByTag(const std::int32_t& tag, KoDbEntity* entity,
                                                       const std::map<std::int32_t, KoDbObjectId>& definitionTags)
{
    if (!entity)
        return Tarn::eNullObjectPointer;
    const auto original = definitionTags.find(tag);
    if (original == definitionTags.end())
        return Tarn::eKeyNotFound;
    RepresentationCache& cache = representationCache();
    if (!cache.databaseMode) {
        cache.byAddress[original->second].push_back(entity);
        return Tarn::eOk;
    }
    if (entity->objectId().isNull())
        return Tarn::eNullObjectId;
    cache.byId[original->second].push_back(entity->objectId());
    return Tarn::eOk;
}

namespace {

// Opens an entity of the representation, or an attribute of the reference, in the mode: the reference's own
// copies follow its actions on a locked layer too.
Tarn::ErrorStatus openOwnEntity(KoDbEntity*& entity, KoDbObjectId id, KoDb::OpenMode mode, bool openErased)
{
    if (mode != KoDb::kForWrite)
        return kodbOpenKoDbObject(entity, id, mode, openErased);
    entity = nullptr;
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus status = kodbOpenObjectOnLockedLayerForWrite(object, id, KoDbEntity::desc(), openErased);
    if (status == Tarn::eOk)
        entity = static_cast<KoDbEntity*>(object);
    return status;
}

} // namespace

Tarn::ErrorStatus KoDbImpBlockRepresentationContext::findMappedEntities(const KoDbObjectId& objectId,
                                                                        KoDb::OpenMode mode, bool openErased,
                                                                        KoArray<KoDbEntity*>& entities)
{
    if (!cacheBuilt || objectId.isNull())
        return Tarn::eKeyNotFound;
    const RepresentationCache& cache = representationCache();
    const std::int32_t before = entities.length();
    if (!cache.databaseMode) {
        const auto listed = cache.byAddress.find(objectId);
        if (listed == cache.byAddress.end())
            return Tarn::eKeyNotFound;
        for (KoDbEntity* entity : listed->second)
            if (entities.append(entity) < 0) {
                entities.setLogicalLength(before);
                return Tarn::eOutOfMemory;
            }
        return Tarn::eOk;
    }
    const auto listed = cache.byId.find(objectId);
    if (listed == cache.byId.end())
        return Tarn::eKeyNotFound;
    for (const KoDbObjectId id : listed->second) {
        KoDbEntity* entity = nullptr;
        if (openOwnEntity(entity, id, mode, openErased) != Tarn::eOk)
            continue;
        // A list that cannot take an entity gives none of them: each that was opened for it is closed again, where
        // the caller, which never saw it, would leave it open.
        if (entities.append(entity) < 0) {
            (void)entity->close();
            for (std::int32_t i = before; i < entities.length(); ++i)
                (void)entities[i]->close();
            entities.setLogicalLength(before);
            return Tarn::eOutOfMemory;
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpBlockRepresentationContext::getMappedEntities(KoDbObject* object, KoDb::OpenMode mode,
                                                                       bool openErased, KoArray<KoDbEntity*>& entities)
{
    if (!cacheBuilt)
        return Tarn::eInvalidInput;
    return object ? findMappedEntities(object->objectId(), mode, openErased, entities) : Tarn::eKeyNotFound;
}

Tarn::ErrorStatus KoDbImpBlockRepresentationContext::getMappedEntityIds(KoDbObjectId objectId,
                                                                        KoArray<KoDbObjectId>& ids)
{
    if (const Tarn::ErrorStatus prepared = prepareCache(); prepared != Tarn::eOk)
        return prepared;
    const RepresentationCache& cache = representationCache();
    if (!cache.databaseMode)
        return Tarn::eNoDatabase;
    const auto listed = cache.byId.find(objectId);
    if (listed == cache.byId.end())
        return Tarn::eKeyNotFound;
    // The ids replace what the list held only once there is room for them all.
    if (!kodb::dynblocks::roomFor(ids, static_cast<int>(listed->second.size())))
        return Tarn::eOutOfMemory;
    ids.setLogicalLength(0);
    for (const KoDbObjectId id : listed->second)
        ids.append(id);
    return Tarn::eOk;
}

void KoDbImpBlockRepresentationContext::scan()
{
    if (scanned)
        return;
    scanned = true;
    const KoDbObjectId definition = definitionId();
    if (const DefinitionWalk* known = rememberedWalk(definition)) {
        for (const std::uint8_t kinds : known->kinds) {
            containsProxies = containsProxies || (kinds & DefinitionWalk::kProxyEntity) != 0;
            containsZombies = containsZombies || (kinds & DefinitionWalk::kZombieEntity) != 0;
        }
        return;
    }
    Tarn::ErrorStatus status = Tarn::eOk;
    DefinitionWalk walk;
    walk.block = definition;
    walk.ids = entitiesOf(definition, false, status);
    walk.tags.reserve(walk.ids.size());
    walk.kinds.reserve(walk.ids.size());
    // A walk in which an entity does not open is not remembered.
    bool whole = status == Tarn::eOk;
    TagReader tagReader;
    for (const KoDbObjectId id : walk.ids) {
        KoDbEntity* entity = nullptr;
        if (kodbOpenKoDbObject(entity, id, KoDb::kForRead) != Tarn::eOk) {
            whole = false;
            continue;
        }
        const std::uint8_t kinds = kindsOf(*entity);
        containsProxies = containsProxies || (kinds & DefinitionWalk::kProxyEntity) != 0;
        containsZombies = containsZombies || (kinds & DefinitionWalk::kZombieEntity) != 0;
        const std::int32_t tag = tagReader.tagOf(*entity);
        walk.tags.push_back(tag);
        walk.kinds.push_back(kinds);
        (void)entity->close();
        if (tag >= 0)
            walk.byTag[tag] = id;
    }
    if (whole)
        (void)rememberWalk(walk);
}

bool KoDbBlockRepresentationContext::containsProxies() const
{
    mImp->scan();
    return mImp->containsProxies;
}

bool KoDbBlockRepresentationContext::containsZombies() const
{
    mImp->scan();
    return mImp->containsZombies;
}

// The entities

namespace {

// Opens the reference's attributes whose tag is the one given, without regard to case.
Tarn::ErrorStatus attributesOfTag(KoDbImpBlockRepresentationContext& context, const KoString& tag, KoDb::OpenMode mode,
                                  bool openErased, KoArray<KoDbEntity*>& entities)
{
    if (mode == KoDb::kForWrite)
        context.modified = true;
    // A list that cannot take an attribute gives none of them: those opened for it are closed again.
    const int before = entities.length();
    const auto shortage = [&](KoDbEntity* opened) {
        if (opened)
            (void)opened->close();
        for (int i = before; i < entities.length(); ++i)
            if (!entities[i]->objectId().isNull())
                (void)entities[i]->close();
        entities.setLogicalLength(before);
        return Tarn::eOutOfMemory;
    };
    std::unique_ptr<KoDbObjectIterator> walk(context.reference->attributeIterator());
    for (; walk && !walk->done(); walk->step()) {
        // The attributes of a reference in no database are its own objects, handed out as they are.
        if (auto* own = KoDbAttribute::cast(walk->entity())) {
            if ((openErased || !own->isErased()) && tag.compareNoCase(own->tagConst() ? own->tagConst() : u"") == 0 &&
                entities.append(own) < 0)
                return shortage(nullptr);
            continue;
        }
        KoDbAttribute* attribute = nullptr;
        if (kodbOpenKoDbObject(attribute, walk->objectId(), KoDb::kForRead, openErased) != Tarn::eOk)
            continue;
        const bool matches = tag.compareNoCase(attribute->tagConst() ? attribute->tagConst() : u"") == 0;
        (void)attribute->close();
        KoDbEntity* opened = nullptr;
        if (matches && openOwnEntity(opened, walk->objectId(), mode, openErased) == Tarn::eOk &&
            entities.append(opened) < 0)
            return shortage(opened);
    }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbBlockRepresentationContext::getMappedEntityIds(KoDbObjectId originalId,
                                                                     KoArray<KoDbObjectId>& ids)
{
    return mImp->getMappedEntityIds(originalId, ids);
}

Tarn::ErrorStatus KoDbBlockRepresentationContext::getEntitiesForObject(KoDbObjectId originalId, KoDb::OpenMode mode,
                                                                       bool openErased, KoArray<KoDbEntity*>& entities)
{
    if (!mImp->reference)
        return Tarn::eNullObjectPointer;
    Tarn::ErrorStatus status = mImp->makeUnique();
    if (status != Tarn::eOk)
        return status;
    // The definition entity is closed on every way out, a failed allocation's too.
    KoDbObjectPointer<KoDbEntity> original(originalId, KoDb::kForRead, true);
    if (original.status() != Tarn::eOk)
        return original.status();
    // A definition that is not constant stands for the reference's attributes of its tag.
    if (const auto* definition = KoDbAttributeDefinition::cast(original.object());
        definition && !definition->isConstant()) {
        const KoString tag(definition->tagConst() ? definition->tagConst() : u"");
        (void)original.close();
        return attributesOfTag(*mImp, tag, mode, openErased, entities);
    }
    status = mImp->prepareCache();
    if (status != Tarn::eOk)
        return status;
    if (mode == KoDb::kForWrite)
        mImp->modified = true;
    status = mImp->getMappedEntities(original.object(), mode, openErased, entities);
    (void)original.close();
    // A definition entity without copies has none to give.
    return status == Tarn::eKeyNotFound ? Tarn::eOk : status;
}

Tarn::ErrorStatus KoDbBlockRepresentationContext::getAllEntities(KoDb::OpenMode mode, bool openErased,
                                                                 KoArray<KoDbEntity*>& entities)
{
    if (!mImp->reference)
        return Tarn::eNullObjectPointer;
    Tarn::ErrorStatus status = mImp->makeUnique();
    if (status != Tarn::eOk)
        return status;
    if (mode == KoDb::kForWrite)
        mImp->modified = true;
    // A reference in no database shows its private copies and its own attributes, which it keeps owning.
    if (mImp->reference->objectId().isNull()) {
        KoDbImpBlockReference* own = mImp->reference->referenceImp();
        status = own->fillPrivateCopies();
        if (status != Tarn::eOk)
            return status;
        kodb::dynblocks::WholeAppend add(entities);
        if (own->mPrivateCopies)
            for (const auto& copy : *own->mPrivateCopies)
                if ((openErased || !copy->isErased()) && !add.add(copy.get()))
                    return Tarn::eOutOfMemory;
        std::unique_ptr<KoDbObjectIterator> attributes(mImp->reference->attributeIterator());
        for (; attributes && !attributes->done(); attributes->step())
            if (KoDbEntity* attribute = attributes->entity(); attribute && !add.add(attribute))
                return Tarn::eOutOfMemory;
        return Tarn::eOk;
    }
    const int before = entities.length();
    const auto undo = [&](Tarn::ErrorStatus failed) {
        for (int i = entities.length() - 1; i >= before; --i)
            (void)entities[i]->close();
        entities.setLogicalLength(before);
        return failed;
    };
    for (const KoDbObjectId id : entitiesOf(mImp->reference->blockTableRecord(), openErased, status)) {
        KoDbEntity* entity = nullptr;
        const Tarn::ErrorStatus opened = openOwnEntity(entity, id, mode, openErased);
        if (opened == Tarn::ePermanentlyErased || (opened == Tarn::eWasErased && !openErased))
            continue;
        if (opened != Tarn::eOk)
            return undo(opened);
        // One the list cannot take is closed again with the others, where the caller never saw it.
        if (entities.append(entity) < 0) {
            (void)entity->close();
            return undo(Tarn::eOutOfMemory);
        }
    }
    if (status != Tarn::eOk)
        return undo(status);
    std::unique_ptr<KoDbObjectIterator> attributes(mImp->reference->attributeIterator());
    for (; attributes && !attributes->done(); attributes->step()) {
        KoDbEntity* attribute = nullptr;
        const Tarn::ErrorStatus opened = openOwnEntity(attribute, attributes->objectId(), mode, openErased);
        if (opened == Tarn::ePermanentlyErased || (opened == Tarn::eWasErased && !openErased))
            continue;
        if (opened != Tarn::eOk)
            return undo(opened);
        if (entities.append(attribute) < 0) {
            (void)attribute->close();
            return undo(Tarn::eOutOfMemory);
        }
    }
    return Tarn::eOk;
}

namespace {

// The tag of a definition entity: eInvalidKey for one without.
Tarn::ErrorStatus originalTag(KoDbObjectId originalId, std::int32_t& tag)
{
    KoDbEntity* original = nullptr;
    const Tarn::ErrorStatus status = kodbOpenKoDbObject(original, originalId, KoDb::kForRead, true);
    if (status != Tarn::eOk)
        return status;
    tag = entityTag(*original);
    (void)original->close();
    return tag < 0 ? Tarn::eInvalidKey : Tarn::eOk;
}

// Records a new representation entity for its original in the cache, when the cache lists this block.
void listInCache(KoDbImpBlockRepresentationContext& context, KoDbObjectId originalId, KoDbEntity* entity)
{
    const RepresentationCache& cache = representationCache();
    const KoDbBlockReference* reference = context.reference;
    const bool listed = cache.databaseMode ? cache.referenceId == reference->objectId() &&
                                                 cache.blockId == reference->blockTableRecord()
                                           : context.cacheBuilt && cache.referenceAddress == reference;
    if (!listed)
        return;
    (void)context.addToEntityMap(originalId, entity);
}

} // namespace

Tarn::ErrorStatus KoDbBlockRepresentationContext::addEntityForObject(KoDbEntity* entity, KoDbObjectId originalId)
{
    if (!mImp->reference || !entity)
        return Tarn::eNullObjectPointer;
    Tarn::ErrorStatus status = mImp->makeUnique();
    if (status != Tarn::eOk)
        return status;
    std::int32_t tag = -1;
    status = originalTag(originalId, tag);
    if (status != Tarn::eOk)
        return status;
    mImp->modified = true;
    // A reference in no database takes the entity among its private copies, which own it from then on.
    if (mImp->reference->objectId().isNull()) {
        if (!entity->objectId().isNull())
            return Tarn::eWrongDatabase;
        status = setEntityTag(*entity, tag);
        if (status == Tarn::eOk)
            status = mImp->reference->referenceImp()->addToBlockContents(entity);
        if (status == Tarn::eOk)
            listInCache(*mImp, originalId, entity);
        return status;
    }
    KoDbBlockTableRecord* block = nullptr;
    status = kodbOpenKoDbObject(block, mImp->reference->blockTableRecord(), KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    status = block->appendKoDbEntity(entity);
    (void)block->close();
    if (status == Tarn::eOk)
        status = setEntityTag(*entity, tag);
    if (status == Tarn::eOk)
        listInCache(*mImp, originalId, entity);
    return status;
}

Tarn::ErrorStatus KoDbBlockRepresentationContext::deepCloneEntityForObject(KoDbObjectId sourceId, KoDbEntity*& entity,
                                                                           KoDbIdMapping& idMap,
                                                                           KoDbObjectId originalId)
{
    entity = nullptr;
    if (!mImp->reference)
        return Tarn::eNullObjectPointer;
    KoDbDatabase* database = mImp->reference->database();
    if (!database || mImp->reference->objectId().isNull())
        return Tarn::eNoDatabase;
    if (!sourceId.isValid())
        return Tarn::eInvalidInput;
    if (sourceId.database() != database || (originalId.isValid() && originalId.database() != database))
        return Tarn::eWrongDatabase;
    Tarn::ErrorStatus status = mImp->makeUnique();
    std::int32_t tag = -1;
    if (status == Tarn::eOk)
        status = originalTag(originalId, tag);
    if (status != Tarn::eOk)
        return status;
    KoArray<KoDbObjectId> ids;
    ids.append(sourceId);
    status = database->deepCloneObjects(ids, mImp->reference->blockTableRecord(), idMap);
    KoDbIdPair pair(sourceId, KoDbObjectId::kNull, false, false, false);
    if (status == Tarn::eOk && (!idMap.compute(pair) || pair.value().isNull()))
        status = Tarn::eInvalidInput;
    if (status != Tarn::eOk)
        return status;
    mImp->modified = true;
    status = kodbOpenKoDbObject(entity, pair.value(), KoDb::kForWrite, false);
    if (status != Tarn::eOk)
        return status;
    status = setEntityTag(*entity, tag);
    if (status != Tarn::eOk) {
        (void)entity->close();
        entity = nullptr;
        return status;
    }
    listInCache(*mImp, originalId, entity);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockRepresentationContext::removeEntity(KoDbEntity* entity)
{
    if (!entity)
        return Tarn::eNullObjectPointer;
    Tarn::ErrorStatus status = mImp->makeUnique();
    if (status != Tarn::eOk)
        return status;
    const KoDbObjectId id = entity->objectId();
    // A reference in no database hands the private copy back to the caller, who owns it from then on.
    if (mImp->reference && mImp->reference->objectId().isNull()) {
        if (!id.isNull())
            return Tarn::eWrongDatabase;
        std::unique_ptr<KoDbEntity> taken = mImp->reference->referenceImp()->takeFromBlockContents(entity);
        if (!taken)
            return Tarn::eKeyNotFound;
        mImp->modified = true;
        for (auto& [original, copies] : representationCache().byAddress)
            std::erase(copies, entity);
        (void)taken.release();
        return Tarn::eOk;
    }
    if (id.isNull())
        return Tarn::eNullObjectId;
    // Only what the representation holds goes: an entity of the definition, or of any other block, stays.
    if (!mImp->reference || entity->ownerId() != mImp->reference->blockTableRecord())
        return Tarn::eKeyNotFound;
    if (!entity->isWriteEnabled()) {
        status = entity->upgradeOpen();
        if (status != Tarn::eOk)
            return status;
    }
    mImp->modified = true;
    status = entity->erase();
    if (status != Tarn::eOk)
        return status;
    RepresentationCache& cache = representationCache();
    for (auto& [original, copies] : cache.byId)
        std::erase(copies, id);
    cache.reverse.erase(id);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockRepresentationContext::getOriginalEntity(KoDbObjectId entityId,
                                                                    KoDbObjectId& originalId) const
{
    originalId.setNull();
    if (entityId.isNull())
        return Tarn::eInvalidInput;
    Tarn::ErrorStatus status = mImp->prepareCache();
    if (status != Tarn::eOk)
        return status;
    RepresentationCache& cache = representationCache();
    if (!cache.databaseMode || !mImp->cacheBuilt)
        return Tarn::eInvalidInput;
    if (!mImp->reverseMapBuilt || cache.reverse.empty()) {
        for (const auto& [original, copies] : cache.byId)
            for (const KoDbObjectId copy : copies)
                cache.reverse[copy] = original;
        mImp->reverseMapBuilt = true;
    }
    const auto found = cache.reverse.find(entityId);
    if (found == cache.reverse.end())
        return Tarn::eKeyNotFound;
    originalId = found->second;
    return Tarn::eOk;
}

// Paths through nested references

namespace {

// The counterpart of one id through a reference's representation; the id itself when the reference has none.
Tarn::ErrorStatus counterpart(KoDbObjectId holderId, KoDbObjectId id, bool toRepresentation, KoDbObjectId& mapped)
{
    mapped = id;
    KoDbBlockReference* holder = nullptr;
    if (kodbOpenKoDbObject(holder, holderId, KoDb::kForRead) != Tarn::eOk)
        return Tarn::eOk;
    KoDbBlockRepresentation* representation = blockRepresentation();
    Tarn::ErrorStatus status = Tarn::eOk;
    if (!representation) {
        status = Tarn::eInvalidInput;
    } else if (representation->hasRepresentation(holder)) {
        KoDbBlockRepresentationContext context(holder);
        KoDbObjectIdArray one;
        // A path the list could not take would come back empty, with no id to read.
        if (one.append(id) < 0) {
            (void)holder->close();
            return Tarn::eOutOfMemory;
        }
        status = toRepresentation ? context.originalPathToRepresentationPath(one)
                                  : context.representationPathToOriginalPath(one);
        if (status == Tarn::eOk)
            mapped = one[0];
    }
    (void)holder->close();
    return status;
}

} // namespace

Tarn::ErrorStatus KoDbBlockRepresentationContext::originalPathToRepresentationPath(KoDbObjectIdArray& path) const
{
    if (path.isEmpty())
        return Tarn::eOk;
    for (int i = 0; i < path.length(); ++i)
        if (path[i].isNull())
            return Tarn::eInvalidKey;
    Tarn::ErrorStatus status = mImp->prepareCache();
    if (status != Tarn::eOk)
        return status;
    const auto listed = representationCache().byId.find(path[0]);
    if (listed == representationCache().byId.end() || listed->second.empty())
        return Tarn::eKeyNotFound;
    KoDbObjectIdArray converted;
    if (converted.append(listed->second.front()) < 0)
        return Tarn::eOutOfMemory;
    for (int i = 1; i < path.length(); ++i) {
        KoDbObjectId mapped;
        status = counterpart(converted[i - 1], path[i], true, mapped);
        if (status != Tarn::eOk)
            return status;
        if (converted.append(mapped) < 0)
            return Tarn::eOutOfMemory;
    }
    path = std::move(converted);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockRepresentationContext::representationPathToOriginalPath(KoDbObjectIdArray& path) const
{
    if (path.isEmpty())
        return Tarn::eOk;
    for (int i = 0; i < path.length(); ++i)
        if (path[i].isNull())
            return Tarn::eInvalidKey;
    KoDbObjectId original;
    Tarn::ErrorStatus status = getOriginalEntity(path[0], original);
    if (status != Tarn::eOk)
        return status;
    KoDbObjectIdArray converted;
    if (converted.append(original) < 0)
        return Tarn::eOutOfMemory;
    for (int i = 1; i < path.length(); ++i) {
        KoDbObjectId mapped;
        status = counterpart(path[i - 1], path[i], false, mapped);
        if (status != Tarn::eOk)
            return status;
        if (converted.append(mapped) < 0)
            return Tarn::eOutOfMemory;
    }
    path = std::move(converted);
    return Tarn::eOk;
}

bool kodbiConvertDynamicBlockPath(KoArray<KoDbObjectId>& path, bool toOriginal)
{
    if (path.length() < 2)
        return false;
    KoDbObject* first = nullptr;
    int at = 0;
    if (kodbOpenKoDbObject(first, path[0], KoDb::kForRead) == Tarn::eOk) {
        if (KoDbViewport::cast(first))
            at = 1;
        (void)first->close();
    }
    if (at + 1 >= path.length())
        return false;
    KoDbBlockReference* reference = nullptr;
    if (kodbOpenKoDbObject(reference, path[at], KoDb::kForRead) != Tarn::eOk)
        return false;
    KoDbBlockRepresentation* representation = blockRepresentation();
    bool rewritten = false;
    if (representation && KoDbDynBlockReference::isDynamicBlock(representation->originalBlockTableRecord(reference))) {
        KoDbBlockRepresentationContext context(reference);
        // A part of the path that the list could not take is not converted: the path stays as it came.
        KoDbObjectIdArray inside;
        bool whole = true;
        for (int i = at + 1; whole && i < path.length(); ++i)
            whole = inside.append(path[i]) >= 0;
        const Tarn::ErrorStatus status = !whole       ? Tarn::eOutOfMemory
                                         : toOriginal ? context.representationPathToOriginalPath(inside)
                                                      : context.originalPathToRepresentationPath(inside);
        if (status == Tarn::eOk) {
            for (int i = 0; i < inside.length(); ++i)
                path[at + 1 + i] = inside[i];
            rewritten = true;
        }
    }
    (void)reference->close();
    return rewritten;
}

// What the actions ask of a representation

namespace kodb::dynblocks {

Tarn::ErrorStatus removeArrayEditCopies(KoDbBlockRepresentationContext& representation)
{
    KoArray<KoDbEntity*> entities;
    const Tarn::ErrorStatus status = representation.getAllEntities(KoDb::kForRead, false, entities);
    if (status != Tarn::eOk)
        return status;
    for (int i = 0; i < entities.length(); ++i) {
        KoDbEntity* entity = entities[i];
        bool removed = false;
        if (hasEntityTag(entity, kArrayEditTag)) {
            const bool wasWrite = entity->isWriteEnabled();
            if (wasWrite || entity->upgradeOpen() == Tarn::eOk) {
                removed = representation.removeEntity(entity) == Tarn::eOk;
                if (!wasWrite && !entity->objectId().isNull())
                    (void)entity->downgradeOpen();
            }
        }
        // What the representation handed back is the caller's; what it keeps, a reference in no database owns.
        if (removed)
            (void)closeOrDelete(entity);
        else
            closeResident(entity);
    }
    return Tarn::eOk;
}

namespace {

// The private copies of a reference in no database taken afresh from its own block.
Tarn::ErrorStatus refillFromOwnBlock(KoDbBlockReference& reference)
{
    // The entities listed by address are the copies about to go.
    resetRepresentationCache();
    std::map<KoDbObjectId, KoDbEntity*> idMap;
    return reference.referenceImp()->refillPrivateCopies(KoDbObjectId::kNull, idMap);
}

} // namespace

Tarn::ErrorStatus rebuildPrivateCopies(KoDbBlockReference* reference, const KoDbEvalContext& context)
{
    if (!reference)
        return Tarn::eNullObjectPointer;
    if (!reference->objectId().isNull())
        return Tarn::eInvalidInput;
    KoDbEvalContextPair pair(u"TARN_ENHANCEDBLOCK_REFERENCE", nullptr);
    if (context.getAt(pair) != Tarn::eOk || pair.value() != static_cast<void*>(reference))
        return Tarn::eInvalidInput;
    // The evaluation contexts made here assign a reference no block of their own: its block is the one.
    return refillFromOwnBlock(*reference);
}

Tarn::ErrorStatus resetPrivateCopies(KoDbBlockReference* reference)
{
    if (!reference)
        return Tarn::eNullObjectPointer;
    if (!reference->objectId().isNull())
        return Tarn::eInvalidInput;
    // The values kept for the reference go with the edits they describe.
    kodbiUnplacedReferenceGoes(reference);
    return refillFromOwnBlock(*reference);
}

Tarn::ErrorStatus selectionInDrawOrder(const KoDbEvalContext* context, KoDbObjectIdArray& ids)
{
    KoDbEvalContextPair pair(u"TARN_ENHANCEDBLOCK_REFERENCE", nullptr);
    if (!context || context->getAt(pair) != Tarn::eOk)
        return Tarn::eOk;
    auto* reference = KoDbBlockReference::cast(static_cast<KoRxObject*>(pair.value()));
    if (!reference)
        return Tarn::eOk;
    KoDbBlockRepresentation* representation = blockRepresentation();
    if (!representation)
        return Tarn::eInvalidInput;
    if (reference->objectId().isNull())
        return Tarn::eOk;
    const KoDbObjectId original = representation->originalBlockTableRecord(reference);
    return original.isNull() ? Tarn::eOk : inDrawOrder(ids, original);
}

} // namespace kodb::dynblocks
