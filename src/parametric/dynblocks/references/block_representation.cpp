// Block representations.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/objects/open.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/references/reference_imp.h"

// Keeps what a block reference needs to remember about its representation in dictionaries under
// the reference's extension dictionary, and finds, changes or removes it there. Reads and writes
// go through one helper that walks from the reference to its representation dictionary and makes
// the missing levels when asked for write. Operations that change a reference first pass a shared
// check of its class and block, then work on the stored data. Contexts live only in memory, in a
// map keyed by the reference's object id, and go when the representation is destroyed or severed.
KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockRepresentation, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockRepresentationContext, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockRepresentationEquivalence, KoRxProtocolReactor)

KoDbBlockRepresentation::KoDbBlockRepresentation() : mImp(new KoDbImpBlockRepresentation(this)) {}

KoDbBlockRepresentation::~KoDbBlockRepresentation()
{
    // The contexts map goes with the implementation object, so pointers handed out by getContext
    // end here too.
    delete mImp;
}

KoDbBlockRepresentationContext::KoDbBlockRepresentationContext() : mImp(new KoDbImpBlockRepresentationContext(this)) {}

KoDbBlockRepresentationContext::KoDbBlockRepresentationContext(KoDbBlockReference* reference)
    : KoDbBlockRepresentationContext()
{
    (void)reference;
}

KoDbBlockRepresentationContext::~KoDbBlockRepresentationContext()
{
    delete mImp;
}

KoDbBlockRepresentationEquivalence::~KoDbBlockRepresentationEquivalence() = default;

KoDbBlockRepresentationEquivalence::KoDbBlockRepresentationEquivalence() = default;

Tarn::ErrorStatus KoDbBlockRepresentationContext::getEntitiesForObject(KoDbObjectId originalId, KoDb::OpenMode mode,
                                                                       bool openErased, KoArray<KoDbEntity*>& entities)
{
    (void)originalId;
    (void)mode;
    (void)openErased;
    (void)entities;
    return Tarn::eNotImplementedYet;
}

// The representation data of a reference

namespace {

// The layout is nested: the reference's extension dictionary holds KoDbBlockRepresentation, and
// that dictionary holds KoDbRepData, which records the original block, and AppDataCache, a
// dictionary of its own. Changing a key leaves data stored under the old one unfound.
constexpr const char16_t* kRepresentationKey = u"KoDbBlockRepresentation";
constexpr const char16_t* kDataKey = u"KoDbRepData";
constexpr const char16_t* kCacheKey = u"AppDataCache";

// The representation dictionary of a reference in the mode; made when asked for write and missing.
Tarn::ErrorStatus openRepresentationDictionary(const KoDbBlockReference* reference, KoDb::OpenMode mode,
                                               KoDbDictionary*& dictionary)
{
    dictionary = nullptr;
    KoDbObjectId extensionId = reference->extensionDictionary();
    if (extensionId.isNull()) {
        // A read never creates anything, and a reference with a null object id cannot be given an
        // extension dictionary here. Both end as eNullObjectId, which openRepresentationDataCache
        // relies on below.
        if (mode != KoDb::kForWrite || reference->objectId().isNull())
            return Tarn::eNullObjectId;
        // The cast is reached only for write. The callers that hold a const reference ask for
        // read, so their reference is never changed through it.
        auto* writable = const_cast<KoDbBlockReference*>(reference);
        const Tarn::ErrorStatus made = writable->createExtensionDictionary();
        if (made != Tarn::eOk)
            return made;
        // The id is fetched again because the one read above was null before the extension
        // dictionary was made.
        extensionId = reference->extensionDictionary();
    }
    KoDbDictionary* extension = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(extension, extensionId, mode);
    if (status != Tarn::eOk)
        return status;
    KoDbObjectId id;
    status = extension->getAt(kRepresentationKey, id);
    if (status != Tarn::eOk && mode == KoDb::kForWrite) {
        auto* made = new KoDbDictionary;
        status = extension->setAt(kRepresentationKey, made, id);
        // Once setAt succeeds the new dictionary belongs to the database and may only be closed;
        // if it fails, it is still ours and must be deleted.
        if (status == Tarn::eOk)
            (void)made->close();
        else
            delete made;
    }
    (void)extension->close();
    if (status != Tarn::eOk)
        return status;
    return kodbOpenKoDbObject(dictionary, id, mode);
}

// The reference check of the operations that change a reference.
Tarn::ErrorStatus checkReference(const KoDbBlockReference* reference)
{
    // Callers use the reference without a null test of their own once this check has passed.
    if (!reference)
        return Tarn::eNullObjectPointer;
    // The class is compared exactly, so an object of a class derived from these two is refused as
    // well.
    if (reference->isA() != KoDbBlockReference::desc() && reference->isA() != KoDbMInsertBlock::desc())
        return Tarn::eWrongObjectType;
    KoDbBlockTableRecord* block = nullptr;
    if (kodbOpenKoDbObject(block, reference->blockTableRecord(), KoDb::kForRead) == Tarn::eOk) {
        // The answer is copied out before the close, since the block must not be used after it.
        const bool external = block->isFromExternalReference();
        (void)block->close();
        if (external)
            return Tarn::eWrongObjectType;
    }
    return Tarn::eOk;
}

} // namespace

KoDbImpBlockRepresentation* KoDbBlockRepresentation::imp() const
{
    return mImp;
}

bool KoDbBlockRepresentation::hasRepresentation(const KoDbBlockReference* reference) const
{
    // The recorded original decides, not the dictionary: opening the data cache for write can
    // create the representation dictionary alone, and such a reference still has no
    // representation.
    return originalBlockTableRecord(reference).isValid();
}

// Each failure on the way, from a null reference to data that does not open, gives the null id, so
// a caller cannot tell a missing representation from an unreadable one.
KoDbObjectId KoDbBlockRepresentation::originalBlockTableRecord(const KoDbBlockReference* reference) const
{
    if (!reference)
        return KoDbObjectId::kNull;
    KoDbDictionary* dictionary = nullptr;
    if (openRepresentationDictionary(reference, KoDb::kForRead, dictionary) != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbObjectId dataId;
    const Tarn::ErrorStatus found = dictionary->getAt(kDataKey, dataId);
    (void)dictionary->close();
    KoDbBlockRepresentationData* data = nullptr;
    if (found != Tarn::eOk || kodbOpenKoDbObject(data, dataId, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    const KoDbObjectId original = data->blockTableRecordId();
    (void)data->close();
    return original;
}

bool KoDbBlockRepresentation::hasRepresentationDataCache(const KoDbBlockReference* reference) const
{
    if (!reference)
        return false;
    KoDbDictionary* dictionary = nullptr;
    if (openRepresentationDictionary(reference, KoDb::kForRead, dictionary) != Tarn::eOk)
        return false;
    // Only the presence of the key is tested; the cache is neither opened nor created.
    const bool has = dictionary->has(kCacheKey);
    (void)dictionary->close();
    return has;
}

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
    // For a reference with a null object id, a write stops here with eNoDatabase. A read goes on,
    // gets eNullObjectId when there is no extension dictionary, and has it turned into eNoDatabase
    // below. A reference that has an id but no extension dictionary keeps eNullObjectId on a read.
    if (reference->objectId().isNull() && mode != KoDb::kForRead)
        return Tarn::eNoDatabase;
    KoDbDictionary* dictionary = nullptr;
    Tarn::ErrorStatus status = openRepresentationDictionary(reference, mode, dictionary);
    if (status != Tarn::eOk)
        return reference->objectId().isNull() && status == Tarn::eNullObjectId ? Tarn::eNoDatabase : status;
    KoDbObjectId id;
    status = dictionary->getAt(kCacheKey, id);
    if (status != Tarn::eOk && mode == KoDb::kForWrite) {
        auto* made = new KoDbDictionary;
        status = dictionary->setAt(kCacheKey, made, id);
        if (status == Tarn::eOk)
            (void)made->close();
        else
            delete made;
    }
    (void)dictionary->close();
    if (status != Tarn::eOk)
        return status;
    // The cache was closed after it was made, so it is opened again by id, and a new cache and an
    // existing one reach the caller in the same state. The caller closes it.
    return kodbOpenKoDbObject(cache, id, mode);
}

KoDbBlockRepresentationContext* KoDbBlockRepresentation::getContext(KoDbBlockReference* reference)
{
    if (!reference)
        return nullptr;
    auto found = mImp->contexts.find(reference->objectId());
    if (found != mImp->contexts.end() && found->second->blockReference() == reference)
        return found->second.get();
    auto context = std::make_unique<KoDbBlockRepresentationContext>(reference);
    // The plain pointer is taken before the move empties the unique pointer. The map keeps
    // ownership, so callers must not delete what they get.
    KoDbBlockRepresentationContext* made = context.get();
    // Storing under an id already in the map frees the context held there, and earlier pointers to
    // it end.
    mImp->contexts[reference->objectId()] = std::move(context);
    return made;
}

Tarn::ErrorStatus KoDbBlockRepresentation::createRepresentation(KoDbBlockReference* reference)
{
    const Tarn::ErrorStatus checked = checkReference(reference);
    if (checked != Tarn::eOk)
        return checked;
    return hasRepresentation(reference) ? Tarn::eAlreadyHasRepresentation : Tarn::eNotImplementedYet;
}

KoDbBlockReference* KoDbBlockRepresentationContext::blockReference() const
{
    return mImp->reference;
}

namespace {

// Takes the representation dictionary off a reference, erasing it with what it holds.
Tarn::ErrorStatus removeRepresentationDictionary(KoDbBlockReference* reference)
{
    KoDbDictionary* extension = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(extension, reference->extensionDictionary(), KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    // The id is kept from the removal because the key no longer leads to the dictionary
    // afterwards, and it is still needed to open and erase it.
    KoDbObjectId removed;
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

} // namespace

// Points the reference back at its original block and then drops the stored data. A reference
// without a representation is left as it is and counts as success, so a second call does no harm.
Tarn::ErrorStatus KoDbBlockRepresentation::destroyRepresentation(KoDbBlockReference* reference)
{
    const Tarn::ErrorStatus checked = checkReference(reference);
    if (checked != Tarn::eOk)
        return checked;
    // The original is read first, as it is recorded inside the dictionary that is removed at the
    // end.
    const KoDbObjectId original = originalBlockTableRecord(reference);
    if (!original.isValid())
        return Tarn::eOk;
    // If the reference refuses the block, the dictionary and the context are still in place and
    // the representation stays whole.
    const Tarn::ErrorStatus pointed = reference->setBlockTableRecord(original);
    if (pointed != Tarn::eOk)
        return pointed;
    mImp->contexts.erase(reference->objectId());
    return removeRepresentationDictionary(reference);
}

// Unlike destroyRepresentation, this leaves the reference on its present block and only forgets
// the link to the original. A name that is not empty is given to that present block; an empty one
// leaves its name alone.
Tarn::ErrorStatus KoDbBlockRepresentation::severRepresentation(KoDbBlockReference* reference, const KoString& name)
{
    const Tarn::ErrorStatus checked = checkReference(reference);
    if (checked != Tarn::eOk)
        return checked;
    if (!hasRepresentation(reference))
        return Tarn::eOk;
    if (!name.isEmpty()) {
        KoDbBlockTableRecord* block = nullptr;
        Tarn::ErrorStatus status = kodbOpenKoDbObject(block, reference->blockTableRecord(), KoDb::kForWrite);
        if (status != Tarn::eOk)
            return status;
        // The rename comes before the removal, so a name that is refused returns its error with
        // the representation untouched. The block is closed either way.
        status = block->setName(name.kwszPtr());
        (void)block->close();
        if (status != Tarn::eOk)
            return status;
    }
    mImp->contexts.erase(reference->objectId());
    return removeRepresentationDictionary(reference);
}

Tarn::ErrorStatus KoDbBlockRepresentationContext::getAllEntities(KoDb::OpenMode mode, bool openErased,
                                                                 KoArray<KoDbEntity*>& entities)
{
    (void)mode;
    (void)openErased;
    (void)entities;
    return Tarn::eNotImplementedYet;
}
