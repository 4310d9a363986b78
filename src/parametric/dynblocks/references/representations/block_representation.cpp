// Block representations.

#include <kodb/blocks/records/block_content.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/text/attributes/attribute.h>

#include "blocks/references/block_reference_imp.h"
#include "database/objects/in_place_reader.h"
#include "database/objects/xdata.h"
#include "parametric/dynblocks/references/definition_walk.h"
#include "parametric/dynblocks/references/reference_imp.h"
#include "parametric/dynblocks/references/representations/reference_change.h"
#include "parametric/dynblocks/references/representations/representation_cache.h"
#include "parametric/dynblocks/references/representations/representation_tags.h"

#include <memory>

// Gives a block reference its own anonymous copy of a definition and remembers which definition
// the copy came from. That memory is a dictionary under the reference's extension dictionary,
// holding a data object with the definition's id and, beside it, a data cache.
// createRepresentation tags and clones the definition's entities, repoints the reference and then
// writes the data; readers follow the dictionaries back to the definition. A reference in no
// database reads through the one it was copied from and cannot write. Copies are recognised by the
// definition's handle in their tag, which the listing, erasing and repointing code relies on.
KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockRepresentation, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockRepresentationEquivalence, KoRxProtocolReactor)

KoDbBlockRepresentation::KoDbBlockRepresentation() : mImp(new KoDbImpBlockRepresentation(this)) {}

// The implementation object made in the constructor belongs to this object alone and goes with it.
KoDbBlockRepresentation::~KoDbBlockRepresentation()
{
    delete mImp;
}

KoDbBlockRepresentationEquivalence::~KoDbBlockRepresentationEquivalence() = default;

KoDbBlockRepresentationEquivalence::KoDbBlockRepresentationEquivalence() = default;

// The representation data of a reference

namespace kodb::dynblocks {

namespace {

// These names form a path: the extension dictionary holds kRepresentationKey, and the dictionary
// found there holds kDataKey and kCacheKey side by side. Drawings keep the entries under these
// names, so a changed spelling would no longer find what was stored before.
constexpr const char16_t* kRepresentationKey = u"KoDbBlockRepresentation";
constexpr const char16_t* kDataKey = u"KoDbRepData";
constexpr const char16_t* kCacheKey = u"AppDataCache";

} // namespace

namespace {

// The extension dictionary of the reference in a database that a reference in none was copied from; null when
// there is none.
KoDbObjectId sourceExtensionDictionary(const KoDbBlockReference& reference)
{
    // The id was left by the copy. The source may have gone since, so a failed open counts the
    // same as having no source.
    const KoDbObjectId sourceId = reference.referenceImp()->mSourceReference;
    KoDbBlockReference* source = nullptr;
    if (sourceId.isNull() || kodbOpenKoDbObject(source, sourceId, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    const KoDbObjectId extension = source->extensionDictionary();
    (void)source->close();
    return extension;
}

// The id of the representation dictionary of a reference, as an open for read finds it: eNullObjectId without an
// extension dictionary, the open's status, eKeyNotFound without an entry.
Tarn::ErrorStatus representationDictionaryId(const KoDbBlockReference* reference, KoDbObjectId& id)
{
    // The detour through the source is taken only when the reference has neither an extension
    // dictionary nor an object id. A reference that is in a database and lacks the dictionary ends
    // with eNullObjectId instead.
    KoDbObjectId extensionId = reference->extensionDictionary();
    if (extensionId.isNull() && reference->objectId().isNull())
        extensionId = sourceExtensionDictionary(*reference);
    if (extensionId.isNull())
        return Tarn::eNullObjectId;
    kodb::InPlaceReader<KoDbDictionary> extension;
    const Tarn::ErrorStatus status = extension.read(extensionId);
    return status == Tarn::eOk ? extension->getAt(kRepresentationKey, id) : status;
}

} // namespace

// The representation dictionary of a reference in the mode; made when asked for write and missing. A reference in
// no database reads that of the reference in a database it stands for, and makes nothing.
Tarn::ErrorStatus openRepresentationDictionary(const KoDbBlockReference* reference, KoDb::OpenMode mode,
                                               KoDbDictionary*& dictionary)
{
    // Cleared first, so that a caller sees null on the early failures and not a stale pointer.
    dictionary = nullptr;
    // Reading goes through the id lookup and never creates anything. Only the code after this
    // branch may add dictionaries.
    if (mode == KoDb::kForRead) {
        KoDbObjectId id;
        const Tarn::ErrorStatus found = representationDictionaryId(reference, id);
        return found == Tarn::eOk ? kodbOpenKoDbObject(dictionary, id, mode) : found;
    }
    KoDbObjectId extensionId = reference->extensionDictionary();
    if (extensionId.isNull() && reference->objectId().isNull()) {
        extensionId = mode == KoDb::kForRead ? sourceExtensionDictionary(*reference) : KoDbObjectId::kNull;
        if (extensionId.isNull())
            return Tarn::eNullObjectId;
    }
    // Only a write on a reference with an object id gets past this point without an extension
    // dictionary; other modes report eNullObjectId.
    if (extensionId.isNull()) {
        if (mode != KoDb::kForWrite || reference->objectId().isNull())
            return Tarn::eNullObjectId;
        // Making the extension dictionary alters the reference, although the parameter is const.
        // changeReference upgrades a reference held for read and puts it back afterwards, so the
        // caller finds it open as before.
        auto* writable = const_cast<KoDbBlockReference*>(reference);
        const Tarn::ErrorStatus made =
            changeReference(writable, [writable] { return writable->createExtensionDictionary(); });
        if (made != Tarn::eOk)
            return made;
        // createExtensionDictionary reports only a status, so the new id has to be fetched from
        // the reference again.
        extensionId = reference->extensionDictionary();
    }
    // The dictionaries are closed, and one made but not added deleted, on every way out.
    KoDbObjectPointer<KoDbDictionary> extension(extensionId, mode);
    Tarn::ErrorStatus status = extension.status();
    if (status != Tarn::eOk)
        return status;
    KoDbObjectId id;
    status = extension->getAt(kRepresentationKey, id);
    if (status != Tarn::eOk && mode == KoDb::kForWrite) {
        KoDbObjectPointer<KoDbDictionary> made;
        auto* fresh = new KoDbDictionary;
        (void)made.acquire(fresh);
        // Owned hard, so that a wblock carries the data with the reference.
        made->setTreatElementsAsHard(true);
        // setAt fills the id that the final open uses, so a dictionary just made and one found
        // earlier take the same way out.
        status = extension->setAt(kRepresentationKey, made, id);
    }
    (void)extension.close();
    if (status != Tarn::eOk)
        return status;
    return kodbOpenKoDbObject(dictionary, id, mode);
}

// The reference check of the operations that change a reference.
Tarn::ErrorStatus checkReference(const KoDbBlockReference* reference)
{
    // Null has to be ruled out before the type test, which calls through the pointer.
    if (!reference)
        return Tarn::eNullObjectPointer;
    // The class descriptors are compared for identity, so a class derived from either of the two
    // is turned away as well.
    if (reference->isA() != KoDbBlockReference::desc() && reference->isA() != KoDbMInsertBlock::desc())
        return Tarn::eWrongObjectType;
    // Blocks that come from an external reference are refused. When the block cannot be opened
    // this test is passed over and the reference is accepted.
    KoDbBlockTableRecord* block = nullptr;
    if (kodbOpenKoDbObject(block, reference->blockTableRecord(), KoDb::kForRead) == Tarn::eOk) {
        const bool external = block->isFromExternalReference();
        (void)block->close();
        if (external)
            return Tarn::eWrongObjectType;
    }
    return Tarn::eOk;
}

// Records in the reference's representation dictionary the definition that its block represents.
Tarn::ErrorStatus writeRepresentationData(KoDbBlockReference* reference, KoDbObjectId original)
{
    // The dictionary and the data are closed, and data made but not added deleted, on every way out.
    KoDbDictionary* opened = nullptr;
    // Opening for write creates the extension dictionary and the representation dictionary where
    // they are missing, so a reference that never had a representation needs no preparation.
    Tarn::ErrorStatus status = openRepresentationDictionary(reference, KoDb::kForWrite, opened);
    if (status != Tarn::eOk)
        return status;
    KoDbObjectPointer<KoDbDictionary> dictionary;
    (void)dictionary.acquire(opened);
    KoDbObjectId dataId;
    KoDbObjectPointer<KoDbBlockRepresentationData> data;
    // Existing data is reused and overwritten, which keeps one data object per reference. A new
    // object is put into the dictionary first and receives the definition's id only afterwards.
    if (dictionary->getAt(kDataKey, dataId) == Tarn::eOk) {
        status = data.open(dataId, KoDb::kForWrite);
    } else {
        auto* made = new KoDbBlockRepresentationData;
        (void)data.acquire(made);
        status = dictionary->setAt(kDataKey, data, dataId);
    }
    (void)dictionary.close();
    if (status != Tarn::eOk)
        return status;
    return data->setBlockTableRecordId(original);
}

// The representation service is a protocol extension attached to the block reference class, not a
// global object. The result is null when none is registered, and both callers in this document
// test for that.
KoDbBlockRepresentation* blockRepresentation()
{
    return KoDbBlockRepresentation::cast(KoDbBlockReference::desc()->queryX(KoDbBlockRepresentation::desc()));
}

} // namespace kodb::dynblocks

using namespace kodb::dynblocks;

// Yields the definition behind a reference. If a reference shows an anonymous copy made from block
// D, the result is D; for a plain reference to D nothing is recorded, and its own block, again D,
// is returned.
KoDbObjectId kodbiDynamicBlockOf(const KoDbBlockReference* reference)
{
    if (!reference)
        return KoDbObjectId::kNull;
    KoDbBlockRepresentation* representation = blockRepresentation();
    const KoDbObjectId original =
        representation ? representation->originalBlockTableRecord(reference) : KoDbObjectId::kNull;
    return original.isValid() ? original : reference->blockTableRecord();
}

bool kodbiIsDynamicBlockDefinition(const KoDbBlockTableRecord* block)
{
    // A graph alone does not make a block dynamic: one without nodes gives false. The graph is
    // opened for read here and has to be closed after the node list is taken.
    KoDbEvalGraph* graph = nullptr;
    if (!block || KoDbEvalGraph::getGraph(block, kodbEnhancedBlockKey, graph, KoDb::kForRead) != Tarn::eOk)
        return false;
    // A list that could not grow had a node to add.
    KoArray<std::uint32_t> nodes;
    const bool hasNodes = graph->getAllNodes(nodes) != Tarn::eOk || !nodes.isEmpty();
    (void)graph->close();
    return hasNodes;
}

KoDbImpBlockRepresentation* KoDbBlockRepresentation::imp() const
{
    return mImp;
}

// The test is for a recorded, valid definition id. A reference whose representation dictionary
// holds only a data cache therefore has no representation by this measure.
bool KoDbBlockRepresentation::hasRepresentation(const KoDbBlockReference* reference) const
{
    return originalBlockTableRecord(reference).isValid();
}

// Follows reference, representation dictionary, data object and definition id in turn. A break
// anywhere along that way gives a null id, so the caller cannot tell a missing representation from
// one that could not be read.
KoDbObjectId KoDbBlockRepresentation::originalBlockTableRecord(const KoDbBlockReference* reference) const
{
    if (!reference)
        return KoDbObjectId::kNull;
    KoDbObjectId dictionaryId;
    if (representationDictionaryId(reference, dictionaryId) != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbObjectId dataId;
    {
        // The inner scope ends the reader of the dictionary before the data object is read; only
        // the id is carried out of it.
        kodb::InPlaceReader<KoDbDictionary> dictionary;
        if (dictionary.read(dictionaryId) != Tarn::eOk || dictionary->getAt(kDataKey, dataId) != Tarn::eOk)
            return KoDbObjectId::kNull;
    }
    kodb::InPlaceReader<KoDbBlockRepresentationData> data;
    return data.read(dataId) == Tarn::eOk ? data->blockTableRecordId() : KoDbObjectId::kNull;
}

bool KoDbBlockRepresentation::hasRepresentationDataCache(const KoDbBlockReference* reference) const
{
    if (!reference)
        return false;
    KoDbObjectId dictionaryId;
    kodb::InPlaceReader<KoDbDictionary> dictionary;
    // The order of the operands matters: the first fills the id that the second reads, and the
    // third uses the dictionary that the second made available.
    return representationDictionaryId(reference, dictionaryId) == Tarn::eOk &&
           dictionary.read(dictionaryId) == Tarn::eOk && dictionary->has(kCacheKey);
}

// Opens the data cache and, for write, creates whatever is missing on the way to it.
// openKeptDataCache is the counterpart for callers that must not add anything to the drawing.
Tarn::ErrorStatus KoDbBlockRepresentation::openRepresentationDataCache(KoDbBlockReference* reference,
                                                                       KoDb::OpenMode mode,
                                                                       KoDbDictionary*& cache) const
{
    cache = nullptr;
    if (!reference)
        return Tarn::eNullObjectPointer;
    const Tarn::ErrorStatus checked = checkReference(reference);
    if (checked != Tarn::eOk)
        return checked;
    // A reference without an object id can only read, through its source. Refusing other modes
    // here keeps such a caller from writing into the dictionaries of the reference it was copied
    // from.
    if (reference->objectId().isNull() && mode != KoDb::kForRead)
        return Tarn::eNoDatabase;
    KoDbDictionary* opened = nullptr;
    Tarn::ErrorStatus status = openRepresentationDictionary(reference, mode, opened);
    // For a reference in no database, a missing extension dictionary is reported as eNoDatabase,
    // the same answer a write gets. Other failures pass through unchanged.
    if (status != Tarn::eOk)
        return reference->objectId().isNull() && status == Tarn::eNullObjectId ? Tarn::eNoDatabase : status;
    // The dictionary is closed, and a cache made but not added deleted, on every way out, a failed allocation's too.
    KoDbObjectPointer<KoDbDictionary> dictionary;
    (void)dictionary.acquire(opened);
    KoDbObjectId id;
    status = dictionary->getAt(kCacheKey, id);
    if (status != Tarn::eOk && mode == KoDb::kForWrite) {
        KoDbObjectPointer<KoDbDictionary> made;
        {
            auto* fresh = new KoDbDictionary;
            (void)made.acquire(fresh);
        }
        // Hard ownership, as on the representation dictionary above it, so the cache's entries
        // travel with the reference too.
        made->setTreatElementsAsHard(true);
        status = dictionary->setAt(kCacheKey, made, id);
    }
    (void)dictionary.close();
    if (status != Tarn::eOk)
        return status;
    return kodbOpenKoDbObject(cache, id, mode);
}

namespace kodb::dynblocks {

namespace {

// The id of the reference's data cache, as openKeptDataCache finds it before it opens the cache.
Tarn::ErrorStatus keptDataCacheId(KoDbBlockReference* reference, KoDb::OpenMode mode, KoDbObjectId& id)
{
    // Looks the cache up without creating it. The search comes before the reference check, so the
    // status depends on what is found: a reference to an external block gives eKeyNotFound when it
    // has no cache and eWrongObjectType when it has one.
    if (!reference)
        return Tarn::eNullObjectPointer;
    KoDbObjectId dictionaryId;
    if (representationDictionaryId(reference, dictionaryId) != Tarn::eOk)
        return Tarn::eKeyNotFound;
    {
        kodb::InPlaceReader<KoDbDictionary> dictionary;
        if (dictionary.read(dictionaryId) != Tarn::eOk || dictionary->getAt(kCacheKey, id) != Tarn::eOk)
            return Tarn::eKeyNotFound;
    }
    // The id is already filled at this point, yet the checks below may still fail. Callers may use
    // it only together with eOk.
    const Tarn::ErrorStatus checked = checkReference(reference);
    if (checked != Tarn::eOk)
        return checked;
    if (reference->objectId().isNull() && mode != KoDb::kForRead)
        return Tarn::eNoDatabase;
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus openKeptDataCache(KoDbBlockReference* reference, KoDb::OpenMode mode, KoDbDictionary*& cache)
{
    cache = nullptr;
    KoDbObjectId id;
    const Tarn::ErrorStatus found = keptDataCacheId(reference, mode, id);
    return found == Tarn::eOk ? kodbOpenKoDbObject(cache, id, mode) : found;
}

// Gives the id without opening the cache. Because it asks in read mode, a reference in no database
// is answered from its source and not refused with eNoDatabase.
Tarn::ErrorStatus findKeptDataCache(KoDbBlockReference* reference, KoDbObjectId& cache)
{
    return keptDataCacheId(reference, KoDb::kForRead, cache);
}

// Takes a cache id found earlier, so that several keys can be looked up after one search. A cache
// that cannot be read gives its own status, while a failed lookup is reduced to eKeyNotFound.
Tarn::ErrorStatus findInDataCache(KoDbObjectId cache, const char16_t* key, KoDbObjectId& id)
{
    kodb::InPlaceReader<KoDbDictionary> dictionary;
    const Tarn::ErrorStatus status = dictionary.read(cache);
    if (status != Tarn::eOk)
        return status;
    return dictionary->getAt(key, id) == Tarn::eOk ? Tarn::eOk : Tarn::eKeyNotFound;
}

// Joins the two steps above for a single key. Here eKeyNotFound can mean either that the cache is
// missing or that the key is.
Tarn::ErrorStatus findInKeptDataCache(KoDbBlockReference* reference, const char16_t* key, KoDbObjectId& id)
{
    KoDbObjectId cache;
    const Tarn::ErrorStatus status = findKeptDataCache(reference, cache);
    return status == Tarn::eOk ? findInDataCache(cache, key, id) : status;
}

} // namespace kodb::dynblocks

// Each call allocates a fresh context, and no pointer to it is kept here. A null reference gives
// null.
KoDbBlockRepresentationContext* KoDbBlockRepresentation::getContext(KoDbBlockReference* reference)
{
    return reference ? new KoDbBlockRepresentationContext(reference) : nullptr;
}

namespace kodb::dynblocks {

// Copies the entities of one block into another in two stages: the ids are collected while the
// source is open, and cloning starts after it is closed. An empty source succeeds without a clone
// call.
Tarn::ErrorStatus cloneBlockEntities(KoDbObjectId from, KoDbObjectId to)
{
    KoDbBlockTableRecord* source = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(source, from, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    // A copy that memory cut short would show the reference a block without some of its entities.
    KoArray<KoDbObjectId> ids;
    KoDbBlockTableRecordIterator* walk = nullptr;
    status = source->newIterator(walk);
    // Takes ownership at once, so the iterator is freed on every way out. If newIterator failed,
    // the loop condition sees the status first and does not touch the pointer.
    const std::unique_ptr<KoDbBlockTableRecordIterator> owned(walk);
    for (; status == Tarn::eOk && !walk->done(); walk->step()) {
        KoDbObjectId id;
        // An entity whose id cannot be had is skipped. A negative result from append means the
        // array could not grow, and the status set here ends the loop.
        if (walk->getEntityId(id) == Tarn::eOk && ids.append(id) < 0)
            status = Tarn::eOutOfMemory;
    }
    (void)source->close();
    if (status != Tarn::eOk)
        return status;
    KoDbIdMapping mapping;
    return ids.isEmpty() ? Tarn::eOk : from.database()->deepCloneObjects(ids, to, mapping);
}

// Repoints the reference even if the caller holds it for read; eNotOpenForWrite comes back when it
// cannot be upgraded.
Tarn::ErrorStatus pointReferenceAt(KoDbBlockReference* reference, KoDbObjectId block)
{
    return changeReference(reference, [&] { return reference->setBlockTableRecord(block); });
}

} // namespace kodb::dynblocks

Tarn::ErrorStatus KoDbBlockRepresentation::createRepresentation(KoDbBlockReference* reference)
{
    const Tarn::ErrorStatus checked = checkReference(reference);
    if (checked != Tarn::eOk)
        return checked;
    // A second representation would record the anonymous copy as the original and lose the way
    // back to the true definition.
    if (hasRepresentation(reference))
        return Tarn::eAlreadyHasRepresentation;
    KoDbDatabase* database = reference->database();
    if (!database)
        return Tarn::eNoDatabase;
    // Has to be taken before the reference is repointed, since afterwards blockTableRecord returns
    // the copy. It serves as the source of the clone, as the recorded definition and as the block
    // to fall back to.
    const KoDbObjectId original = reference->blockTableRecord();
    KoDbObjectId copyId;
    Tarn::ErrorStatus status = createRepresentationBlock(original, copyId);
    if (status == Tarn::eOk)
        status = kodb::dynblocks::tagBlockEntities(original);
    if (status != Tarn::eOk)
        return status;
    // The copies carry the tags of the entities they were made from.
    status = cloneBlockEntities(original, copyId);
    if (status != Tarn::eOk)
        return status;
    // A reference whose representation data could not be written shows its definition again.
    return kodb::dynblocks::changeReference(reference, [&] {
        // Both steps run inside one changeReference, so the reference is upgraded once. If this
        // first step fails there is nothing to undo, because no data has been written yet.
        Tarn::ErrorStatus changed = reference->setBlockTableRecord(copyId);
        if (changed != Tarn::eOk)
            return changed;
        // A thrown failure is undone like a returned one. The exception is passed on so that
        // changeReference can restore the open mode before the caller sees it.
        try {
            changed = writeRepresentationData(reference, original);
        } catch (...) {
            (void)reference->setBlockTableRecord(original);
            throw;
        }
        if (changed != Tarn::eOk)
            (void)reference->setBlockTableRecord(original);
        return changed;
    });
}

namespace kodb::dynblocks {

// Takes the representation dictionary off a reference, erasing it with what it holds.
Tarn::ErrorStatus removeRepresentationDictionary(KoDbBlockReference* reference)
{
    // Works in two steps: the entry is taken out of the extension dictionary, then the dictionary
    // it named is erased. A data cache stored there goes too, not only the recorded definition.
    KoDbDictionary* extension = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(extension, reference->extensionDictionary(), KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    KoDbObjectId removed;
    // remove hands back the id of the detached dictionary. After this call the key no longer leads
    // to it, so the erase below depends on that id.
    status = extension->remove(kRepresentationKey, removed);
    (void)extension->close();
    if (status != Tarn::eOk)
        return status;
    KoDbDictionary* dictionary = nullptr;
    status = kodbOpenKoDbObject(dictionary, removed, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    status = dictionary->erase();
    (void)dictionary->close();
    return status;
}

} // namespace kodb::dynblocks

namespace {

// Whether the block is a representation of the original: anonymous, with the original's handle in its tag.
bool represents(KoDbObjectId blockId, KoDbObjectId originalId)
{
    KoDbBlockTableRecord* record = nullptr;
    if (blockId.isNull() || kodbOpenKoDbObject(record, blockId, KoDb::kForRead) != Tarn::eOk)
        return false;
    // The tag is read where the extended data keep it: every repointing of a reference asks.
    const XDataChain* tag =
        record->isAnonymous()
            ? kodb::xDataBlockOf(*record, kodb::dynblocks::tagApplication(kodb::xDataNamingDatabase(*record),
                                                                          kodb::dynblocks::TagApplication::kBlock))
            : nullptr;
    // A tag may hold several handles. With 1A and 2F packed in it and an original whose handle is
    // 2F, the first pass does not match, the second does, and the loop stops. The record is closed
    // only after the loop, because the tag points into its extended data.
    bool found = false;
    std::uint64_t handle = 0;
    for (std::int32_t offset = 0; !found && kodb::nextPackedHandle(tag, offset, handle);)
        found = KoDbHandle(handle) == originalId.handle();
    (void)record->close();
    return found;
}

} // namespace

namespace kodb::dynblocks {

// Removes an anonymous copy once no reference needs it. A null id, the definition itself and a
// block that does not carry the definition's handle are left alone and count as success, so a
// caller may pass whatever block a reference showed before.
Tarn::ErrorStatus eraseUnshownRepresentation(KoDbObjectId blockId, KoDbObjectId originalId)
{
    if (blockId.isNull() || blockId == originalId || !represents(blockId, originalId))
        return Tarn::eOk;
    KoDbBlockTableRecord* block = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(block, blockId, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    // An erased reference may be put back and show the block again: the block stays for it.
    KoArray<KoDbObjectId> shown;
    status = block->getBlockReferenceIds(shown);
    KoArray<KoDbObjectId> erased;
    // Erased references are asked for only when no live one is left. With no live and one erased
    // reference the block stays; only when both lists are empty, and both queries succeeded, does
    // it go.
    if (status == Tarn::eOk && shown.isEmpty())
        status = block->getErasedBlockReferenceIds(erased);
    const bool unshown = status == Tarn::eOk && shown.isEmpty() && erased.isEmpty();
    // Its entities go with it, so that no file holds them without their block.
    std::vector<KoDbObjectId> entities;
    // The ids are gathered first and the iterator is freed at the end of this scope, so nothing is
    // walking the block while its entities are erased.
    if (unshown) {
        KoDbBlockTableRecordIterator* raw = nullptr;
        status = block->newIterator(raw);
        const std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
        for (; status == Tarn::eOk && walk && !walk->done(); walk->step()) {
            KoDbObjectId id;
            if (walk->getEntityId(id) == Tarn::eOk)
                entities.push_back(id);
        }
    }
    for (const KoDbObjectId id : entities) {
        if (status != Tarn::eOk)
            break;
        KoDbObject* entity = nullptr;
        // An ordinary open for write can be refused for an entity on a locked layer. The forced
        // open keeps a layer's state from stopping the removal.
        status = kodbForceOpenObjectOnLockedLayer(entity, id, KoDb::kForWrite);
        if (status == Tarn::eOk) {
            status = entity->erase();
            (void)entity->close();
        }
    }
    // The block has been open for read until now. It is upgraded only once its entities have been
    // erased, and the erase needs write access.
    if (unshown && status == Tarn::eOk)
        status = block->upgradeOpen();
    if (unshown && status == Tarn::eOk) {
        status = block->erase();
        // The entity lists cached for the block go with it.
        if (status == Tarn::eOk && representationCache().blockId == blockId)
            resetRepresentationCache();
    }
    (void)block->close();
    return status;
}

} // namespace kodb::dynblocks

// Decides whether the recorded definition still holds for the block a reference is pointed at.
// With D recorded, an anonymous block tagged with D keeps the data; an unrelated block E makes it
// wrong, and the representation dictionary is removed.
void kodbiReferencePointedAt(KoDbBlockReference* reference, KoDbObjectId block)
{
    KoDbBlockRepresentation* representation = kodb::dynblocks::blockRepresentation();
    // A reference without an object id has to be left out here: the lookup below would answer from
    // the reference it was copied from.
    if (!representation || !reference || reference->objectId().isNull() || reference->extensionDictionary().isNull())
        return;
    // Pointed back at its definition the reference gives up its representation itself.
    const KoDbObjectId original = representation->originalBlockTableRecord(reference);
    // An invalid original means nothing was recorded, so there is nothing to remove. The tag test
    // comes last because it has to open the block.
    if (!original.isValid() || block == original || represents(block, original))
        return;
    (void)kodb::dynblocks::removeRepresentationDictionary(reference);
}

// Finds the copies by walking the whole block table and testing the tag of each record, so the
// cost grows with the number of blocks. Matches are appended and earlier contents of the array
// stay; a caller who wants only these passes an empty one.
Tarn::ErrorStatus KoDbBlockRepresentation::getRepresentations(KoDbObjectId originalId,
                                                              KoDbObjectIdArray& representations) const
{
    // Tested first because the database is taken from this id on the way to the block table.
    if (originalId.isNull())
        return Tarn::eNullObjectId;
    KoDbBlockTable* table = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(table, originalId.database()->blockTableId(), KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    KoDbBlockTableIterator* walk = nullptr;
    status = table->newIterator(walk);
    for (; status == Tarn::eOk && walk && !walk->done(); walk->step()) {
        KoDbObjectId id;
        if (walk->getRecordId(id) == Tarn::eOk && represents(id, originalId))
            representations.append(id);
    }
    // The iterator is released before the table it walks is closed. After a failed newIterator the
    // pointer is still null, and deleting null does nothing.
    delete walk;
    (void)table->close();
    return status;
}
