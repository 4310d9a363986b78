/*
 * Keeps the data that one object holds per context, and stores copies of them in its extension
 * dictionary. A manager owns a sub-manager for each collection; a sub-manager owns a list of data,
 * a parallel list with the ids of their stored copies, and a default that may stand in the list or
 * outside it. A load fills the lists from the dictionary and clears the update flag; a save adds
 * missing copies and rewrites those of modified data, unless saves are suspended for the database.
 * The filer methods write the same state to a binary record and read it in the same order.
 */
#include <kodb/objects/scales/context_data_manager.h>

#include <kodb/database/core/database.h>
#include <kodb/database/core/doc_lock.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/object_context_data.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "database/core/database_imp.h"
#include "database/objects/object_memory.h"
#include "objects/scales/context_data_imp.h"
#include "objects/scales/context_data_state.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

// Its address counts as well as its text: a reference to this very object is recognised without
// comparing strings, while a copy of it takes the slower comparison.
const KoString KoDbObjectContextDataManager::mAnnotationScaleCollectionName(u"KODB_ANNOTATIONSCALES");

namespace {

// The copies lie three levels down: the extension dictionary has a dictionary under this key,
// which has one dictionary per collection name, and that one holds the copies.
constexpr const char16_t* kManagerKey = u"KoDbContextDataManager";
constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";
constexpr const char16_t* kAnnotationScaleViews = u"KODB_ANNOTATIONSCALE_VIEW_COLLECTION";

/// The dictionary entry `key` of the dictionary `parent`, made (as an empty dictionary) when missing and
/// `create` is set and the parent can be written. Null when there is none.
KoDbObjectId lookUpOrMake(KoDbObjectId parent, const KoString& key, bool create)
{
    KoDbObjectPointer<KoDbDictionary> dictionary(parent, KoDb::kForRead);
    if (dictionary.status() != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbObjectId id;
    if (dictionary->getAt(key.kwszPtr(), id) == Tarn::eOk)
        return id;
    // Opening for write is put off until the entry is really missing, so a lookup that finds it
    // needs read access only.
    if (!create || dictionary->upgradeOpen() != Tarn::eOk)
        return KoDbObjectId::kNull;
    auto* made = new KoDbDictionary;
    if (dictionary->setAt(key.kwszPtr(), made, id) != Tarn::eOk) {
        delete made;
        return KoDbObjectId::kNull;
    }
    (void)made->close();
    return id;
}

void copyExtendedData(const KoDbObject& from, KoDbObject& to)
{
    // Held until the end, so that a failed allocation while the data is set loses nothing.
    const resbufPointer chain(from.xData(nullptr));
    if (chain.get())
        (void)to.setXData(chain.get());
}

// Sets the flag alone. A caller also has to keep mDefault in step and, where the stored copy must
// follow, mark the data as modified.
void setDefaultFlag(KoDbObjectContextData* data, bool isDefault)
{
    KoDbImpObjectContextData::of(data)->setDefault(isDefault);
}

// Whether a kept dictionary id is still the one that a fresh lookup finds; a null id is taken as good. The lookup
// runs with the id cleared, as on a first look; `reset` leaves it cleared, else the kept id is put back.
template <typename LookUp>
bool stillFound(KoDbObjectId& kept, bool reset, LookUp lookUp)
{
    if (kept.isNull())
        return true;
    if (!kept.isValid()) {
        if (reset)
            kept.setNull();
        return false;
    }
    // The lookups answer a valid kept id straight away, so without clearing it first the id would
    // only be compared with itself.
    const KoDbObjectId old = kept;
    kept.setNull();
    const KoDbObjectId fresh = lookUp();
    if (!reset)
        kept = old;
    return fresh == old;
}

} // namespace

namespace kodb {

// Thread rule: each thread's own, set around the exchange read that runs on it.
bool& contextDataLoadingDeferred()
{
    thread_local bool deferred = false;
    return deferred;
}

// Thread rule: the databases whose saves of context data are suspended, by any thread for its own drawing; every
// look and change holds the lock. The count of live suspensions is changed under the lock too, but read without
// it: a thread that reads none has none of its own, since only the thread at work on a drawing suspends its saves.
std::mutex& suspendedSavesLock()
{
    static std::mutex lock;
    return lock;
}

namespace {

std::atomic<std::size_t>& suspendedSavesCount()
{
    static std::atomic<std::size_t> count{0};
    return count;
}

} // namespace

std::vector<const KoDbDatabase*>& suspendedContextDataSaves()
{
    static std::vector<const KoDbDatabase*> databases;
    return databases;
}

bool contextDataSavingSuspended(const KoDbDatabase* database)
{
    // Asked at every close of an object with context data: while nothing is suspended, it takes no lock.
    if (!database || suspendedSavesCount().load(std::memory_order_acquire) == 0)
        return false;
    const std::lock_guard<std::mutex> hold(suspendedSavesLock());
    const std::vector<const KoDbDatabase*>& list = suspendedContextDataSaves();
    return database && std::find(list.begin(), list.end(), database) != list.end();
}

} // namespace kodb

// The manager

KoDbObjectContextDataManager::KoDbObjectContextDataManager() = default;

// The forms of new and delete must stay paired: memory from the block allocator goes back to it,
// with its size where the language supplies one, while memory with a stated alignment comes from
// the global heap and returns there.
void* KoDbObjectContextDataManager::operator new(std::size_t size)
{
    return kodb::allocateObjectBlock(size);
}

void KoDbObjectContextDataManager::operator delete(void* memory, std::size_t size) noexcept
{
    kodb::freeObjectBlock(memory, size);
}

void* KoDbObjectContextDataManager::operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return kodb::tryAllocateObjectBlock(size);
}

void KoDbObjectContextDataManager::operator delete(void* memory, const std::nothrow_t&) noexcept
{
    kodb::freeObjectBlockOfUnknownSize(memory);
}

void* KoDbObjectContextDataManager::operator new(std::size_t size, std::align_val_t alignment)
{
    return ::operator new(size, alignment);
}

void KoDbObjectContextDataManager::operator delete(void* memory, std::size_t, std::align_val_t alignment) noexcept
{
    ::operator delete(memory, alignment);
}

void KoDbObjectContextDataManager::operator delete(void* memory, std::align_val_t alignment) noexcept
{
    ::operator delete(memory, alignment);
}

void* KoDbObjectContextDataManager::operator new(std::size_t size, std::align_val_t alignment,
                                                 const std::nothrow_t&) noexcept
{
    return ::operator new(size, alignment, std::nothrow);
}

void KoDbObjectContextDataManager::operator delete(void* memory, std::align_val_t alignment,
                                                   const std::nothrow_t&) noexcept
{
    ::operator delete(memory, alignment, std::nothrow);
}

KoDbObjectContextDataManager::ListRoom::value_type* KoDbObjectContextDataManager::ListRoom::allocate(std::size_t count)
{
    // The product must not wrap. With 64-bit sizes and 8-byte elements, a count of 2^61 would
    // multiply to 0 bytes and the list would write past its block, so such counts are refused
    // first.
    if (count > std::size_t(-1) / sizeof(value_type))
        throw std::bad_array_new_length();
    return static_cast<value_type*>(kodb::allocateObjectBlock(count * sizeof(value_type)));
}

void KoDbObjectContextDataManager::ListRoom::deallocate(value_type* room, std::size_t count) noexcept
{
    kodb::freeObjectBlock(room, count * sizeof(value_type));
}

KoDbObjectContextDataManager::~KoDbObjectContextDataManager()
{
    for (KoDbContextDataSubManager* subManager : mSubManagers)
        delete subManager;
}

Tarn::ErrorStatus KoDbObjectContextDataManager::addSubManager(KoDbContextDataSubManager* subManager)
{
    if (!subManager)
        return Tarn::eNullObjectPointer;
    // One sub-manager per collection name. A refused one stays with the caller, since
    // appendSubManager, which takes ownership, is not reached.
    for (const KoDbContextDataSubManager* present : mSubManagers)
        if (present->matchesCollectionName(subManager->contextCollectionName()))
            return Tarn::eInvalidInput;
    appendSubManager(subManager);
    return Tarn::eOk;
}

void KoDbObjectContextDataManager::appendSubManager(KoDbContextDataSubManager* subManager)
{
    // The manager owns the sub-manager from here on: a list that finds no room for it deletes it.
    std::unique_ptr<KoDbContextDataSubManager> held(subManager);
    mSubManagers.push_back(subManager);
    (void)held.release();
    // Keeps the shortcut that getSubManager answers for the manager's own name. Code that changes
    // mSubManagers has to keep it in step, as replaceSubManagers does.
    if (subManager->matchesCollectionName(mAnnotationScaleCollectionName))
        mAnnotationScaleSubManager = subManager;
}

KoDbContextDataSubManager* KoDbObjectContextDataManager::getSubManager(const KoString& name) const
{
    if (&name == &mAnnotationScaleCollectionName)
        return mAnnotationScaleSubManager;
    for (KoDbContextDataSubManager* subManager : mSubManagers)
        if (subManager->matchesCollectionName(name))
            return subManager;
    return nullptr;
}

KoDbContextDataSubManager* KoDbObjectContextDataManager::getSubManager(int index) const
{
    return index >= 0 && index < numSubManagers() ? mSubManagers[static_cast<std::size_t>(index)] : nullptr;
}

int KoDbObjectContextDataManager::numSubManagers() const
{
    return static_cast<int>(mSubManagers.size());
}

// Answers null while a sub-manager still waits for a load or lacks a default, even if it is not
// the one for the annotation scales.
KoDbContextDataSubManager* KoDbObjectContextDataManager::settledAnnotationScaleSubManager() const
{
    for (const KoDbContextDataSubManager* subManager : mSubManagers)
        if (!subManager || subManager->getUpdate() || !subManager->getDefaultContextData())
            return nullptr;
    return mAnnotationScaleSubManager;
}

// Answers a data only when there is no choice to make: the default when no scales are held, the
// single data when there is one. With two or more the answer is null and the caller has to choose
// by context.
KoDbObjectContextData* KoDbObjectContextDataManager::settledAnnotationScaleData() const
{
    const KoDbContextDataSubManager* scales = settledAnnotationScaleSubManager();
    if (!scales)
        return nullptr;
    switch (scales->numContexts(false)) {
    case 0: return scales->getDefaultContextData();
    case 1: return scales->getContextData(0, false);
    default: return nullptr;
    }
}

bool KoDbObjectContextDataManager::hasDefaultContextOnly() const
{
    return std::all_of(mSubManagers.begin(), mSubManagers.end(),
                       [](const KoDbContextDataSubManager* sub) { return sub->hasDefaultContextOnly(); });
}

KoDbObjectId KoDbObjectContextDataManager::contextDataManagerDictId(const KoDbObject* object, bool create)
{
    if (!object)
        return KoDbObjectId::kNull;
    // An id that no longer leads to an object is dropped, so that the lookup below starts again
    // instead of answering it.
    if (!mDictionaryId.isNull() && !mDictionaryId.isValid())
        mDictionaryId.setNull();
    if (!mDictionaryId.isNull() || !object->database())
        return mDictionaryId;
    KoDbObjectId extension = object->extensionDictionary();
    // Making the extension dictionary changes the object, which must be open for write then.
    if (extension.isNull() && create && object->isWriteEnabled()) {
        if (const_cast<KoDbObject*>(object)->createExtensionDictionary() == Tarn::eOk)
            extension = object->extensionDictionary();
    }
    if (extension.isNull())
        return KoDbObjectId::kNull;
    mDictionaryId = lookUpOrMake(extension, KoString(kManagerKey), create);
    return mDictionaryId;
}

Tarn::ErrorStatus KoDbObjectContextDataManager::setContextDataManagerDictId(KoDbObjectId id)
{
    mDictionaryId = id;
    return Tarn::eOk;
}

bool KoDbObjectContextDataManager::dictIdIsValid(const KoDbObject* object, bool reset)
{
    if (!object)
        return false;
    return stillFound(mDictionaryId, reset, [&] { return contextDataManagerDictId(object, false); });
}

void KoDbObjectContextDataManager::validateCachedPointers(const KoDbObject* object)
{
    // The two pointers go together, as the context manager is the database's own. An object that
    // has left its database clears them too, and the next objectContextManager call resolves both
    // again.
    if (object && mDatabase && object->database() != mDatabase) {
        mDatabase = nullptr;
        mContextManager = nullptr;
    }
}

// Tries the object's own database, then that of the default data's scale, then the host's working
// database. An object not yet added to a drawing gets its contexts through the last two.
void KoDbObjectContextDataManager::resolveDatabase(const KoDbObject* object)
{
    KoDbDatabase* database = object ? object->database() : nullptr;
    if (!database && mAnnotationScaleSubManager) {
        const KoDbObjectContextData* data = mAnnotationScaleSubManager->getDefaultContextData();
        const auto* scaleData = KoDbAnnotScaleObjectContextData::cast(data);
        if (scaleData && scaleData->scaleId().isValid())
            database = scaleData->scaleId().database();
    }
    if (!database) {
        KoDbHostApplicationServices* services = kodbHostApplicationServices();
        database = services ? services->workingDatabase() : nullptr;
    }
    // A database attached as an external reference gives way to the drawing that holds the reference's block,
    // except while it is being recomposed itself.
    if (database && !KoDbImpDatabase::of(database)->recomposing() && !database->xrefBlockId().isNull() &&
        database->xrefBlockId().isValid())
        database = database->xrefBlockId().database();
    mDatabase = database;
    mContextManager = database ? database->objectContextManager() : nullptr;
}

KoDbObjectContextManager* KoDbObjectContextDataManager::objectContextManager(const KoDbObject* object)
{
    // An object outside a database asks again each time: it may have been added meanwhile.
    if (mDatabase && object && object->database() == mDatabase && mDatabase->xrefBlockId().isNull())
        return mContextManager;
    // An object of an external reference comes here on each call. With a reference R held by a
    // drawing D, mDatabase becomes D while object->database() is R, so the test above does not
    // hold.
    resolveDatabase(object);
    return mContextManager;
}

bool KoDbObjectContextDataManager::isRecomposeInProgress(const KoDbObject* object)
{
    (void)objectContextManager(object);
    return mDatabase && KoDbImpDatabase::of(mDatabase)->recomposing();
}

Tarn::ErrorStatus KoDbObjectContextDataManager::updateFromExtensionDictionary(const KoDbObject* object,
                                                                              KoDbObjectContextPE* pe)
{
    if (!object)
        return Tarn::eNullObjectPointer;
    for (KoDbContextDataSubManager* subManager : mSubManagers)
        if (const Tarn::ErrorStatus status = subManager->updateFromExtensionDictionary(object, pe); status != Tarn::eOk)
            return status;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbObjectContextDataManager::saveToExtensionDictionary(const KoDbObject* object)
{
    if (!object)
        return Tarn::eNullObjectPointer;
    // An object that is really closing is saved in spite of a suspension. Otherwise the changes
    // wait for a later save, as their data stay flagged as modified.
    if (kodb::contextDataSavingSuspended(object->database()) && !object->isReallyClosing())
        return Tarn::eOk;
    // Making the dictionaries and adding the copies notifies the object, whose close may come back here; the
    // outer save is still writing and will finish.
    if (mSaving)
        return Tarn::eOk;
    mSaving = true;
    validateCachedPointers(object);
    Tarn::ErrorStatus status = Tarn::eOk;
    for (KoDbContextDataSubManager* subManager : mSubManagers) {
        status = subManager->saveToExtensionDictionary(object);
        if (status != Tarn::eOk)
            break;
    }
    // Reached after a failed sub-manager too, as the loop is left by break: a flag left set would
    // make later saves return early as if they were nested.
    mSaving = false;
    return status;
}

Tarn::ErrorStatus KoDbObjectContextDataManager::removeFromExtensionDictionary(KoDbObjectContextData* data)
{
    for (KoDbContextDataSubManager* subManager : mSubManagers)
        (void)subManager->removeFromExtensionDictionary(data);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbObjectContextDataManager::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (!filer)
        return Tarn::eNullObjectPointer;
    (void)filer->writeHardPointerId(mDictionaryId);
    (void)filer->writeInt32(numSubManagers());
    for (const KoDbContextDataSubManager* subManager : mSubManagers) {
        (void)filer->writeString(subManager->contextCollectionName());
        if (const Tarn::ErrorStatus status = subManager->zsfOutFields(filer); status != Tarn::eOk)
            return status;
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbObjectContextDataManager::zsfInFields(const KoDbObject* object, KoDbObjectContextPE* pe,
                                                            KoDbZsfFiler* filer)
{
    if (!object || !pe || !filer)
        return Tarn::eNullObjectPointer;
    KoDbHardPointerId dictionary;
    (void)filer->readHardPointerId(&dictionary);
    mDictionaryId = dictionary;
    std::int32_t count = 0;
    Tarn::ErrorStatus status = filer->readInt32(&count);
    // Collects the sub-managers that the record names, in its order; those it does not name are
    // deleted by replaceSubManagers at the end.
    SubManagerList kept;
    // Every record holds at least a name, so a count beyond the bytes left is damage, not a size to reserve for.
    for (std::int32_t i = 0; status == Tarn::eOk && i < count; ++i) {
        KoString name;
        status = filer->readString(name);
        if (status != Tarn::eOk)
            break;
        KoDbContextDataSubManager* subManager = nullptr;
        // A sub-manager already here is used again, so that its data can be matched too. One that
        // is in `kept` is not taken twice: a record that repeats a name gets a second sub-manager,
        // since a pointer listed twice would be deleted twice.
        for (KoDbContextDataSubManager* present : mSubManagers)
            if (!subManager && present->contextCollectionName() == name &&
                std::find(kept.begin(), kept.end(), present) == kept.end())
                subManager = present;
        if (!subManager)
            subManager = new KoDbContextDataSubManager(object, name, this, pe);
        // Listed before its fields are read, so that a read that fails partway still leaves it
        // with an owner.
        kept.push_back(subManager);
        status = subManager->zsfInFields(object, pe, filer);
    }
    // Runs after a failure as well: the manager then holds the sub-managers read so far and no
    // pointer to a deleted one.
    replaceSubManagers(std::move(kept));
    return status;
}

void KoDbObjectContextDataManager::replaceSubManagers(SubManagerList&& kept)
{
    for (KoDbContextDataSubManager* former : mSubManagers)
        if (std::find(kept.begin(), kept.end(), former) == kept.end())
            delete former;
    mSubManagers = std::move(kept);
    // Cleared before the search, as it may point to a sub-manager that was deleted above.
    mAnnotationScaleSubManager = nullptr;
    for (KoDbContextDataSubManager* subManager : mSubManagers)
        if (!mAnnotationScaleSubManager && subManager->contextCollectionName() == mAnnotationScaleCollectionName)
            mAnnotationScaleSubManager = subManager;
}

Tarn::ErrorStatus KoDbObjectContextDataManager::copyFrom(const KoDbObject* sourceObject, KoDbObject* targetObject,
                                                         const KoDbObjectContextDataManager* sourceManager)
{
    if (!sourceObject || !targetObject || !sourceManager)
        return Tarn::eNullObjectPointer;
    SubManagerList kept;
    Tarn::ErrorStatus status = Tarn::eOk;
    for (const KoDbContextDataSubManager* source : sourceManager->mSubManagers) {
        const KoString name = source->contextCollectionName();
        KoDbContextDataSubManager* own = nullptr;
        for (KoDbContextDataSubManager* present : mSubManagers)
            if (!own && present->matchesCollectionName(name))
                own = present;
        if (!own) {
            KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(sourceObject);
            if (!pe) {
                status = Tarn::eOutOfMemory;
                break;
            }
            // Made against the source object, so it may load from the source's dictionary first.
            // The copyFrom below then finds that this dictionary is not the target's and drops the
            // stored ids, so the source's stored copies are not taken for the target's.
            own = new KoDbContextDataSubManager(sourceObject, name, this, pe);
        }
        kept.push_back(own);
        status = own->copyFrom(targetObject, source);
        if (status != Tarn::eOk)
            break;
    }
    replaceSubManagers(std::move(kept));
    return status;
}

// The sub-manager

namespace {

// A sub-manager made by the manager's own name of the annotation scales keeps no copy of it: its name is then
// empty, which no collection's name is, and stands for the manager's.
const KoString& effectiveName(const KoString& own, std::int32_t kind)
{
    return kind == 1 && own.isEmpty() ? KoDbObjectContextDataManager::mAnnotationScaleCollectionName : own;
}

} // namespace

KoDbContextDataSubManager::KoDbContextDataSubManager(const KoDbObject* object, const KoString& collectionName,
                                                     KoDbObjectContextDataManager* manager, KoDbObjectContextPE* pe)
    : mManager(manager)
{
    // Most sub-managers are made for the annotation scales, by the manager's own name.
    if (&collectionName == &KoDbObjectContextDataManager::mAnnotationScaleCollectionName) {
        mCollectionKind = 1;
    } else {
        mCollectionName = collectionName;
        if (collectionName == kAnnotationScales)
            mCollectionKind = 1;
        else if (collectionName == kAnnotationScaleViews)
            mCollectionKind = 2;
    }
    (void)updateFromExtensionDictionary(object, pe);
}

// An object outside any database finds no dictionary to load from: a load that runs marks the data loaded, one that
// an exchange read defers leaves that to the first look after it.
KoDbContextDataSubManager::KoDbContextDataSubManager(const KoDbObject* object, KoDbObjectContextDataManager* manager,
                                                     KoDbObjectContextData* madeDefault)
    : mManager(manager), mCollectionKind(1)
{
    mUpdate = kodb::contextDataLoadingDeferred() && !mManager->isRecomposeInProgress(object);
    setDefaultFlag(madeDefault, true);
    (void)madeDefault->setModified(true);
    // Owned from here on, but held outside mData: numContexts(false) answers 0, and the destructor
    // has to delete it on its own.
    mDefault = madeDefault;
}

KoDbContextDataSubManager::~KoDbContextDataSubManager()
{
    // The default may also stand in mData, where the loop below deletes it. Only one held outside
    // the list is deleted here, so that nothing is freed twice.
    if (mDefault && indexOf(mDefault) < 0)
        delete mDefault;
    for (KoDbObjectContextData* data : mData)
        delete data;
}

void* KoDbContextDataSubManager::operator new(std::size_t size)
{
    return kodb::allocateObjectBlock(size);
}

void KoDbContextDataSubManager::operator delete(void* memory, std::size_t size) noexcept
{
    kodb::freeObjectBlock(memory, size);
}

void* KoDbContextDataSubManager::operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return kodb::tryAllocateObjectBlock(size);
}

void KoDbContextDataSubManager::operator delete(void* memory, const std::nothrow_t&) noexcept
{
    kodb::freeObjectBlockOfUnknownSize(memory);
}

void* KoDbContextDataSubManager::operator new(std::size_t size, std::align_val_t alignment)
{
    return ::operator new(size, alignment);
}

void KoDbContextDataSubManager::operator delete(void* memory, std::size_t, std::align_val_t alignment) noexcept
{
    ::operator delete(memory, alignment);
}

void KoDbContextDataSubManager::operator delete(void* memory, std::align_val_t alignment) noexcept
{
    ::operator delete(memory, alignment);
}

void* KoDbContextDataSubManager::operator new(std::size_t size, std::align_val_t alignment,
                                              const std::nothrow_t&) noexcept
{
    return ::operator new(size, alignment, std::nothrow);
}

void KoDbContextDataSubManager::operator delete(void* memory, std::align_val_t alignment,
                                                const std::nothrow_t&) noexcept
{
    ::operator delete(memory, alignment, std::nothrow);
}

int KoDbContextDataSubManager::indexOf(const KoDbObjectContextData* data) const
{
    // For mDefault, an answer of -1 means that it is held outside the list, so that whoever
    // replaces it has to delete it.
    const auto found = std::find(mData.begin(), mData.end(), data);
    return found == mData.end() ? -1 : static_cast<int>(found - mData.begin());
}

KoString KoDbContextDataSubManager::contextCollectionName() const
{
    return effectiveName(mCollectionName, mCollectionKind);
}

bool KoDbContextDataSubManager::matchesCollectionName(const KoString& name) const
{
    // The manager's own name of the annotation scales is that of the first kind.
    if (&name == &KoDbObjectContextDataManager::mAnnotationScaleCollectionName && mCollectionKind == 1)
        return true;
    return effectiveName(mCollectionName, mCollectionKind) == name;
}

KoDbObjectContextCollection* KoDbContextDataSubManager::contextCollection(const KoDbObject* object) const
{
    if (!object || !mManager)
        return nullptr;
    KoDbObjectContextManager* contexts = mManager->objectContextManager(object);
    if (!contexts)
        return nullptr;
    if (mCollectionKind == 1)
        return contexts->contextCollection(KoString(kAnnotationScales));
    if (mCollectionKind == 2)
        return contexts->contextCollection(KoString(kAnnotationScaleViews));
    return contexts->contextCollection(effectiveName(mCollectionName, mCollectionKind));
}

KoDbObjectContext* KoDbContextDataSubManager::currentContext(const KoDbObject* object) const
{
    KoDbObjectContextCollection* collection = contextCollection(object);
    return collection ? collection->currentContext(object) : nullptr;
}

int KoDbContextDataSubManager::numContexts(bool countDefault) const
{
    // The default counts only while the list is empty: the answer is then 1 with countDefault and
    // 0 without. With three data it is 3 either way.
    if (mData.empty())
        return countDefault ? 1 : 0;
    return static_cast<int>(mData.size());
}

bool KoDbContextDataSubManager::hasDefaultContextOnly() const
{
    return mData.empty();
}

KoDbObjectContextData* KoDbContextDataSubManager::getContextData(const KoDbObjectContext& context, bool fallback) const
{
    for (KoDbObjectContextData* data : mData)
        if (data->matchesContext(context))
            return data;
    // With `fallback`, a context the object has no data for gets the default instead of null.
    // Callers that need an exact match, such as addContextData, pass false.
    return fallback ? mDefault : nullptr;
}

KoDbObjectContextData* KoDbContextDataSubManager::getContextData(int index, bool fallback) const
{
    // Goes with numContexts(true): an empty list counts as one, and index 0 is then the default.
    // Once the list holds data, the index counts through the list alone.
    if (index == 0 && fallback && mData.empty())
        return mDefault;
    return index >= 0 && index < static_cast<int>(mData.size()) ? mData[static_cast<std::size_t>(index)] : nullptr;
}

KoDbObjectContextData* KoDbContextDataSubManager::getDefaultContextData() const
{
    return mDefault;
}

Tarn::ErrorStatus KoDbContextDataSubManager::getContexts(KoArray<void*>& contexts) const
{
    contexts.removeAll();
    // Each context appended is an object the caller has to delete. A data without a context is
    // left out, so the array can be shorter than the list.
    for (const KoDbObjectContextData* data : mData)
        if (KoDbObjectContext* context = data->context(); context && contexts.append(context) < 0) {
            // A short list would drop a scale the object has; the contexts made so far are freed here.
            delete context;
            for (void* made : contexts)
                delete static_cast<KoDbObjectContext*>(made);
            contexts.removeAll();
            return Tarn::eOutOfMemory;
        }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbContextDataSubManager::setDefaultContextData(KoDbObjectContextData* data)
{
    if (!data)
        return Tarn::eNullObjectPointer;
    // Without this return, the branch below would clear the flag just set, or delete the very data
    // that is to stay.
    if (data == mDefault)
        return Tarn::eOk;
    setDefaultFlag(data, true);
    (void)data->setModified(true);
    if (KoDbObjectContextData* old = mDefault) {
        // A listed former default goes on as an ordinary data, marked as modified so that the next
        // save writes it. One outside the list has no other owner and is deleted.
        if (indexOf(old) >= 0) {
            setDefaultFlag(old, false);
            (void)old->setModified(true);
        } else {
            delete old;
        }
    }
    mDefault = data;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbContextDataSubManager::setDefaultContext(const KoDbObjectContext& context)
{
    KoDbObjectContextData* data = getContextData(context, false);
    return data ? setDefaultContextData(data) : Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDbContextDataSubManager::addContextData(KoDbObjectContextData* data)
{
    if (!data)
        return Tarn::eNullObjectPointer;
    std::unique_ptr<KoDbObjectContext> context(data->context());
    // Refuses a data without a context, a second one for the same context, and one already listed.
    // On refusal the caller still owns it.
    if (!context || getContextData(*context, false) || indexOf(data) >= 0)
        return Tarn::eInvalidInput;
    // Room in both lists comes first: a throw between the two would leave the data listed while the caller, still
    // its owner, frees it.
    mData.reserve(mData.size() + 1);
    mStoredIds.reserve(mStoredIds.size() + 1);
    mData.push_back(data);
    mStoredIds.push_back(KoDbObjectId::kNull);
    // The first data also becomes the default, and setDefaultContextData deletes the one that was
    // held outside the list until then.
    if (mData.size() == 1) {
        (void)setDefaultContextData(data);
    } else {
        setDefaultFlag(data, false);
        (void)data->setModified(true);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbContextDataSubManager::replaceContextData(KoDbObjectContextData* data, bool addIfMissing)
{
    if (!data)
        return Tarn::eInvalidInput;
    std::unique_ptr<KoDbObjectContext> context(data->context());
    if (!context)
        return Tarn::eOk;
    KoDbObjectContextData* old = getContextData(*context, false);
    if (!old)
        return addIfMissing ? addContextData(data) : Tarn::eInvalidInput;
    if (old == data)
        return Tarn::eOk;
    const int index = indexOf(old);
    // Only the data is exchanged and mStoredIds keeps its entry, so a later save writes into the
    // old data's stored copy instead of adding a second one.
    mData[static_cast<std::size_t>(index)] = data;
    // mDefault is set directly and not through setDefaultContextData: the old data is out of the
    // list by now, so that method would delete it and the delete below would free it again.
    if (old == mDefault) {
        mDefault = data;
        setDefaultFlag(data, true);
        (void)data->setModified(true);
    } else {
        setDefaultFlag(data, false);
    }
    delete old;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbContextDataSubManager::removeContextData(KoDbObjectContextData* data, bool eraseStored)
{
    if (!data)
        return Tarn::eNullObjectPointer;
    const int index = indexOf(data);
    if (index < 0)
        return Tarn::eInvalidInput;
    const KoDbObjectId stored = mStoredIds[static_cast<std::size_t>(index)];
    if (!stored.isNull()) {
        // With `eraseStored` the stored copy goes too. Without it the dictionary keeps a copy that
        // the list no longer has, and mInStep records that.
        if (eraseStored) {
            KoDbObjectPointer<KoDbObjectContextData> copy(stored, KoDb::kForWrite);
            if (copy.status() == Tarn::eOk)
                (void)copy->erase();
        } else {
            mInStep = false;
        }
    }
    mData.erase(mData.begin() + index);
    mStoredIds.erase(mStoredIds.begin() + index);
    if (!mData.empty()) {
        if (data == mDefault) {
            // Cleared first, because the removed data is already out of the list:
            // setDefaultContextData would take it for a default held outside and delete it, and
            // the delete below would free it again.
            mDefault = nullptr;
            (void)setDefaultContextData(mData.front());
        }
        delete data;
    } else {
        // The last data stays, without context, as the default.
        (void)data->setContextToNull();
        // It is now held outside the list, so numContexts(false) answers 0 while the default still
        // gives the object its values.
        mDefault = data;
        setDefaultFlag(data, true);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbContextDataSubManager::removeAllContextData(bool eraseStored, KoDbObjectContextData* keep)
{
    if (!keep)
        keep = mDefault;
    Tarn::ErrorStatus status = Tarn::eOk;
    // A copy is walked because removeContextData takes entries out of mData, which would
    // invalidate the loop's iterators.
    const std::vector<KoDbObjectContextData*> held = mData;
    for (KoDbObjectContextData* data : held) {
        if (data == keep)
            continue;
        status = removeContextData(data, eraseStored);
        if (status != Tarn::eOk)
            return status;
    }
    // Removed last, so that this is the data that stays as the default without context. With A, B
    // and C held and B as the default, A and C are deleted, then B leaves the list but lives on.
    if (keep && indexOf(keep) >= 0)
        status = removeContextData(keep, eraseStored);
    return status;
}

// Setting the flag loads nothing by itself; the next updateFromExtensionDictionary does. While it
// is set, saveToExtensionDictionary writes nothing.
void KoDbContextDataSubManager::setUpdate(bool update)
{
    mUpdate = update;
}

bool KoDbContextDataSubManager::getUpdate() const
{
    return mUpdate;
}

bool KoDbContextDataSubManager::inStep() const
{
    return mInStep;
}

KoDbObjectId KoDbContextDataSubManager::contextDataSubManagerDictId(const KoDbObject* object, bool create)
{
    if (!object)
        return KoDbObjectId::kNull;
    if (!mDictionaryId.isNull() && !mDictionaryId.isValid())
        mDictionaryId.setNull();
    if (!mDictionaryId.isNull() || !object->database())
        return mDictionaryId;
    const KoDbObjectId managerDictionary = mManager->contextDataManagerDictId(object, create);
    if (managerDictionary.isNull())
        return KoDbObjectId::kNull;
    mDictionaryId = lookUpOrMake(managerDictionary, effectiveName(mCollectionName, mCollectionKind), create);
    return mDictionaryId;
}

bool KoDbContextDataSubManager::dictIdIsValid(const KoDbObject* object, bool reset)
{
    // A dictionary found below the wrong parent cannot be the right one, so the manager's id is
    // tested first, and with `reset` both are forgotten.
    if (!mManager->dictIdIsValid(object, reset)) {
        if (reset)
            mDictionaryId.setNull();
        return false;
    }
    return stillFound(mDictionaryId, reset, [&] { return contextDataSubManagerDictId(object, false); });
}

void KoDbContextDataSubManager::ensureDefault(const KoDbObject* object, KoDbObjectContextPE* pe)
{
    if (mDefault)
        return;
    // Data in the list come first; only an empty list asks the extension for new data. Without an
    // extension mDefault stays null, which callers have to expect.
    if (!mData.empty()) {
        (void)setDefaultContextData(mData.front());
        return;
    }
    if (!pe)
        pe = KoDbObjectContextPE::getObjectContextPE(object);
    if (!pe)
        return;
    if (KoDbObjectContextData* made =
            pe->createContextData(object, effectiveName(mCollectionName, mCollectionKind), nullptr, nullptr, this)) {
        setDefaultFlag(made, true);
        (void)made->setModified(true);
        mDefault = made;
    }
}

Tarn::ErrorStatus KoDbContextDataSubManager::updateFromExtensionDictionary(const KoDbObject* object,
                                                                           KoDbObjectContextPE* pe)
{
    if (!object)
        return Tarn::eNullObjectPointer;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (mUpdate) {
        // A deferred load leaves mUpdate set, so it runs at the first call after the exchange
        // read. During a recompose the load is not put off.
        const bool deferred = kodb::contextDataLoadingDeferred() && !mManager->isRecomposeInProgress(object);
        if (!deferred)
            status = updateFromExtensionDictionary1(object, pe);
    }
    // Runs whatever the load answered, so that a failed or deferred load still leaves the object
    // with a default if one can be made.
    ensureDefault(object, pe);
    return status;
}

Tarn::ErrorStatus KoDbContextDataSubManager::updateFromExtensionDictionary1(const KoDbObject* object,
                                                                            KoDbObjectContextPE* pe)
{
    if (!object)
        return Tarn::eNullObjectPointer;
    mInStep = true;
    // Cleared before the work and not set again on an error, so a load that fails is not repeated
    // until setUpdate(true).
    mUpdate = false;
    // Both kept ids are forgotten, so that the lookup starts from the object itself and not from
    // an id found earlier.
    mDictionaryId.setNull();
    (void)mManager->setContextDataManagerDictId(KoDbObjectId::kNull);
    const KoDbObjectId dictionaryId = contextDataSubManagerDictId(object, false);
    if (dictionaryId.isNull())
        return Tarn::eOk;
    KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForRead);
    if (dictionary.status() != Tarn::eOk)
        return Tarn::eInvalidInput;
    if (!pe)
        pe = KoDbObjectContextPE::getObjectContextPE(object);
    std::unique_ptr<KoDbDictionaryIterator> entries(dictionary->newIterator());
    if (!entries)
        return Tarn::eOutOfMemory;
    for (; !entries->done(); entries->next()) {
        const KoDbObjectId storedId = entries->objectId();
        // A reload after an undo or a refresh finds copies that are held already.
        if (std::find(mStoredIds.begin(), mStoredIds.end(), storedId) != mStoredIds.end())
            continue;
        KoDbObjectPointer<KoDbObjectContextData> stored(storedId, KoDb::kForRead);
        // An entry that cannot be opened as context data is skipped, as is one the extension makes
        // no copy of; the others are still loaded.
        if (stored.status() != Tarn::eOk)
            continue;
        std::unique_ptr<KoDbObjectContextData> made(pe ? pe->copyExtDictContextData(object, stored.object()) : nullptr);
        if (!made)
            continue;
        // With its extended data the copy matches what is stored, so it is marked as unmodified
        // and the next save does not write it back.
        copyExtendedData(*stored.object(), *made);
        (void)made->setModified(false);
        // The two lists grow together or not at all, and a copy they cannot take is freed.
        mData.reserve(mData.size() + 1);
        mStoredIds.reserve(mStoredIds.size() + 1);
        KoDbObjectContextData* copy = made.release();
        mData.push_back(copy);
        mStoredIds.push_back(storedId);
        if (copy->isDefaultContextData()) {
            // A stored default replaces the current one: a default outside the list is deleted, as
            // it has no other owner, while a listed one only loses its flag. If two stored copies
            // carry the flag, the later one stays.
            if (mDefault && indexOf(mDefault) < 0)
                delete mDefault;
            else if (mDefault)
                setDefaultFlag(mDefault, false);
            mDefault = copy;
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbContextDataSubManager::saveToExtensionDictionary(const KoDbObject* object)
{
    if (!object)
        return Tarn::eNullObjectPointer;
    // While a load is pending, the stored copies may hold what the data here do not, and writing
    // would overwrite it. With an empty list there is at most a default without context, which is
    // not stored.
    if (object->isUndoing() || mUpdate || mData.empty())
        return Tarn::eOk;
    for (std::size_t i = 0; i < mData.size(); ++i) {
        KoDbObjectContextData* data = mData[i];
        if (!data->fileToExtensionDictionary()) {
            if (!mStoredIds[i].isNull())
                (void)removeFromExtensionDictionary(data);
            continue;
        }
        if (mStoredIds[i].isNull()) {
            // Here the dictionaries are made, at the first data that needs a stored copy, so an
            // object without contexts gets none.
            const KoDbObjectId dictionaryId = contextDataSubManagerDictId(object, true);
            if (dictionaryId.isNull())
                return Tarn::eInvalidInput;
            KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForWrite);
            if (dictionary.status() != Tarn::eOk)
                return Tarn::eInvalidInput;
            // The copy stays ours until the dictionary takes it: a set that fails, or throws, leaves it to us.
            std::unique_ptr<KoDbObjectContextData> clone(static_cast<KoDbObjectContextData*>(data->clone()));
            if (!clone)
                return Tarn::eOutOfMemory;
            copyExtendedData(*data, *clone);
            KoDbObjectId storedId;
            // The key is the same for each copy. A copy is found again by the id that setAt fills
            // in, and a load walks the entries without looking at their keys.
            if (const Tarn::ErrorStatus added = dictionary->setAt(u"*", clone.get(), storedId); added != Tarn::eOk)
                return added;
            mStoredIds[i] = storedId;
            (void)clone.release()->close();
            (void)data->setModified(false);
            continue;
        }
        if (data->isModified() && mStoredIds[i].database()) {
            // The stored copy may lie in a drawing whose document is not the one the host works in.
            const KoAxDocLock lock(mStoredIds[i].database(), KoAxDocLock::kNormal);
            KoDbObjectPointer<KoDbObjectContextData> stored(mStoredIds[i], KoDb::kForWrite);
            // The data stays flagged as modified and the loop goes on, so a copy that cannot be
            // opened does not keep the others from being written.
            if (stored.status() == Tarn::eWasErased || stored.status() != Tarn::eOk)
                continue;
            (void)stored->copyFrom(data);
            copyExtendedData(*data, *stored.object());
            (void)stored.close();
            (void)data->setModified(false);
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbContextDataSubManager::removeFromExtensionDictionary(KoDbObjectContextData* data)
{
    if (!data)
        return Tarn::eNullObjectPointer;
    for (std::size_t i = 0; i < mData.size(); ++i) {
        if (mData[i] != data || mStoredIds[i].isNull())
            continue;
        KoDbObjectPointer<KoDbObjectContextData> stored(mStoredIds[i], KoDb::kForWrite);
        if (stored.status() == Tarn::eOk)
            (void)stored->erase();
        // Cleared even when the copy could not be opened; a later save that files this data then
        // makes a new copy.
        mStoredIds[i].setNull();
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbContextDataSubManager::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (!filer)
        return Tarn::eNullObjectPointer;
    (void)filer->writeHardPointerId(mDictionaryId);
    (void)filer->writeBool(mUpdate);
    (void)filer->writeBool(mInStep);
    (void)filer->writeInt32(static_cast<std::int32_t>(mData.size()));
    // An empty list is written as a count of 0 followed by the default's data alone, without a
    // context or a stored id; zsfInFields expects just that after a count of 0.
    if (mData.empty())
        return mDefault ? mDefault->zsfOutContextData(filer) : filer->filerStatus();
    // The order is context, stored id, data. The context has to come first, because zsfInFields
    // uses it to choose the object that reads the rest.
    for (std::size_t i = 0; i < mData.size(); ++i) {
        (void)mData[i]->zsfOutContext(filer);
        (void)filer->writeHardPointerId(mStoredIds[i]);
        if (const Tarn::ErrorStatus status = mData[i]->zsfOutContextData(filer); status != Tarn::eOk)
            return status;
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbContextDataSubManager::zsfInFields(const KoDbObject* object, KoDbObjectContextPE* pe,
                                                         KoDbZsfFiler* filer)
{
    if (!object || !pe || !filer)
        return Tarn::eNullObjectPointer;
    KoDbHardPointerId dictionary;
    (void)filer->readHardPointerId(&dictionary);
    mDictionaryId = dictionary;
    (void)filer->readBool(&mUpdate);
    (void)filer->readBool(&mInStep);
    std::int32_t count = 0;
    Tarn::ErrorStatus status = filer->readInt32(&count);
    if (status != Tarn::eOk)
        return status;
    if (count <= 0) {
        // The record has no contexts but this object does: its data and their ids go, and a new
        // default takes their place. If none can be made, ensureDefault tries once more, and after
        // that the read fails with eNullObjectPointer.
        if (!mData.empty()) {
            KoDbObjectContextData* fresh =
                pe->createContextData(object, effectiveName(mCollectionName, mCollectionKind), nullptr, nullptr, this);
            for (KoDbObjectContextData* data : mData)
                delete data;
            mData.clear();
            mStoredIds.clear();
            mDefault = fresh;
        }
        ensureDefault(object, pe);
        if (!mDefault)
            return Tarn::eNullObjectPointer;
        setDefaultFlag(mDefault, true);
        status = mDefault->zsfInContextData(filer);
        (void)mDefault->setModified(false);
        return status;
    }
    std::vector<KoDbObjectContextData*> data;
    std::vector<KoDbObjectId> storedIds;
    KoDbObjectContextData* remembered = nullptr;
    for (std::int32_t i = 0; status == Tarn::eOk && i < count; ++i) {
        KoDbObjectContext* raw = nullptr;
        // The context is read through the default data and is ours to free, hence the unique_ptr
        // below.
        if (mDefault)
            (void)mDefault->zsfInContext(filer, raw);
        std::unique_ptr<KoDbObjectContext> context(raw);
        KoDbObjectContextData* taken = context ? getContextData(*context, false) : nullptr;
        // A data may stand in the new list only once, or it would be freed twice later. A record
        // that repeats a context therefore gets new data for the second one.
        if (taken && std::find(data.begin(), data.end(), taken) != data.end())
            taken = nullptr;
        if (!taken)
            taken =
                pe->createContextData(object, effectiveName(mCollectionName, mCollectionKind), nullptr, nullptr, this);
        if (!taken) {
            status = Tarn::eOutOfMemory;
            break;
        }
        KoDbHardPointerId storedId;
        (void)filer->readHardPointerId(&storedId);
        data.push_back(taken);
        storedIds.push_back(storedId);
        status = taken->zsfInContextData(filer);
        if (taken->isDefaultContextData())
            remembered = taken;
        (void)taken->setModified(false);
    }
    // The old list is still in place here, and both tests rely on it: the loop deletes the listed
    // data that were not taken over, and indexOf then tells whether the default was among the
    // listed ones or has to be deleted separately.
    for (KoDbObjectContextData* former : mData)
        if (std::find(data.begin(), data.end(), former) == data.end() && former != remembered)
            delete former;
    if (mDefault && std::find(data.begin(), data.end(), mDefault) == data.end() && indexOf(mDefault) < 0 &&
        mDefault != remembered)
        delete mDefault;
    mData = std::move(data);
    mStoredIds = std::move(storedIds);
    // When no data read carries the flag, the first one becomes the default; the lines below then
    // leave the flag on that one alone.
    mDefault = remembered ? remembered : (mData.empty() ? nullptr : mData.front());
    if (mDefault)
        setDefaultFlag(mDefault, true);
    for (KoDbObjectContextData* held : mData)
        if (held != mDefault)
            setDefaultFlag(held, false);
    ensureDefault(object, pe);
    return status;
}

Tarn::ErrorStatus KoDbContextDataSubManager::copyFrom(const KoDbObject* object, const KoDbContextDataSubManager* source)
{
    if (!object || !source)
        return Tarn::eNullObjectPointer;
    // If the object's dictionary is not the one kept here, the stored ids may lead to copies of
    // another object, which a later save or removal would change. Null ids make the next save
    // store new copies.
    if (!dictIdIsValid(object, true))
        std::fill(mStoredIds.begin(), mStoredIds.end(), KoDbObjectId::kNull);
    mCollectionName = effectiveName(source->mCollectionName, source->mCollectionKind);
    std::vector<KoDbObjectContextData*> data;
    std::vector<KoDbObjectId> storedIds;
    KoDbObjectContextData* remembered = nullptr;
    Tarn::ErrorStatus status = Tarn::eOk;
    for (KoDbObjectContextData* from : source->mData) {
        std::unique_ptr<KoDbObjectContext> context(from->context());
        if (!context) {
            status = Tarn::eInvalidInput;
            break;
        }
        KoDbObjectContextData* own = getContextData(*context, false);
        KoDbObjectId storedId;
        // Own data for the same context take the source's values and keep their stored copy. A
        // context not held yet, or met a second time, gets a clone with a null id, for which the
        // next save makes a copy.
        if (own && std::find(data.begin(), data.end(), own) == data.end()) {
            (void)own->copyFrom(from);
            storedId = mStoredIds[static_cast<std::size_t>(indexOf(own))];
        } else {
            own = static_cast<KoDbObjectContextData*>(from->clone());
            if (!own) {
                status = Tarn::eOutOfMemory;
                break;
            }
        }
        data.push_back(own);
        storedIds.push_back(storedId);
        if (from == source->mDefault)
            remembered = own;
    }
    // The own data that were not taken over go, with their stored copies.
    const std::vector<KoDbObjectContextData*> held = mData;
    // Walks a copy, as removeContextData changes mData. If no own data were taken over, the last
    // one is not deleted but stays as a default without context.
    for (KoDbObjectContextData* former : held)
        if (std::find(data.begin(), data.end(), former) == data.end())
            (void)removeContextData(former, true);
    // What is left over (a default without context) is replaced by the new arrays.
    if (!data.empty()) {
        if (mDefault && std::find(data.begin(), data.end(), mDefault) == data.end() && indexOf(mDefault) < 0)
            delete mDefault;
        for (KoDbObjectContextData* former : mData)
            if (std::find(data.begin(), data.end(), former) == data.end())
                delete former;
        mData = std::move(data);
        mStoredIds = std::move(storedIds);
        mDefault = nullptr;
        for (KoDbObjectContextData* held2 : mData)
            setDefaultFlag(held2, false);
        // The source's default may stand outside its list and so match none of the data copied
        // here; the first one then becomes the default.
        mDefault = remembered ? remembered : mData.front();
        setDefaultFlag(mDefault, true);
        (void)mDefault->setModified(true);
    } else if (mDefault && source->mDefault) {
        (void)mDefault->copyFrom(source->mDefault);
        setDefaultFlag(mDefault, true);
    }
    return status;
}

KoDbSuspendSaveContextData::KoDbSuspendSaveContextData(const KoDbDatabase* database) : mDatabase(database)
{
    const std::lock_guard<std::mutex> hold(kodb::suspendedSavesLock());
    // Each suspension adds an entry, even for a database already listed. With two on one database
    // the list holds it twice; when one ends, the other entry is left and saves stay suspended.
    kodb::suspendedContextDataSaves().push_back(database);
    kodb::suspendedSavesCount().fetch_add(1, std::memory_order_release);
}

KoDbSuspendSaveContextData::~KoDbSuspendSaveContextData()
{
    const std::lock_guard<std::mutex> hold(kodb::suspendedSavesLock());
    std::vector<const KoDbDatabase*>& list = kodb::suspendedContextDataSaves();
    const auto found = std::find(list.begin(), list.end(), mDatabase);
    // Takes out a single entry, and the count goes down only with it, so that the two stay in
    // step.
    if (found != list.end()) {
        list.erase(found);
        kodb::suspendedSavesCount().fetch_sub(1, std::memory_order_release);
    }
}
