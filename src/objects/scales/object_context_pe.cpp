/*
 * Keeps an object's data for its contexts, such as annotation scales, as contexts are added,
 * removed, replaced, copied and filed. Requests go from the object to its context-data manager,
 * then to the sub-manager of one named collection, then to the data for one context. The manager
 * is reached through contextDataManager() and handed over through saveContextDataManager(), after
 * which the object owns it. Many queries take a const object yet create the manager and
 * sub-manager on demand, so a question may change what the object holds.
 */
#include <kodb/objects/scales/object_context_pe.h>

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/object_context_data.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>

#include "objects/scales/context_data_state.h"

#include <memory>
#include <vector>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbObjectContextInterface, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbObjectContextPE, KoDbObjectContextInterface)
KORX_CONS_DEFINE_MEMBERS(KoDbObjectContextDefaultPE, KoDbObjectContextInterface)

KoDbObjectContextInterface::~KoDbObjectContextInterface() = default;

// The default extension

bool KoDbObjectContextDefaultPE::supportsCollection(const KoDbObject*, const KoString&) const
{
    return false;
}

bool KoDbObjectContextDefaultPE::hasContext(const KoDbObject*, const KoDbObjectContext&) const
{
    return false;
}

// The default extension answers for objects without contexts: it supports no collection, has no
// context and refuses to add or remove one, without touching the object.
Tarn::ErrorStatus KoDbObjectContextDefaultPE::addContext(KoDbObject*, const KoDbObjectContext&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbObjectContextDefaultPE::removeContext(KoDbObject*, const KoDbObjectContext&) const
{
    return Tarn::eNotImplementedYet;
}

// The full extension

KoDbObjectContextPE::~KoDbObjectContextPE() = default;

KoDbObjectContextPE* KoDbObjectContextPE::getObjectContextPE(const KoDbObject* object)
{
    if (!object)
        return nullptr;
    // The query may also answer with the default extension, which shares the interface but does
    // not derive from this class; the cast then gives null. Callers read null as "no full
    // extension" and fall back on their own.
    return KoDbObjectContextPE::cast(object->queryX(KoDbObjectContextInterface::desc()));
}

// Gives the manager the object holds or, with `create`, a new one that is stored with the object
// at once. The object is const because queries come this way too, hence the cast when storing.
KoDbObjectContextDataManager* KoDbObjectContextPE::managerFor(const KoDbObject* object, bool update, bool create) const
{
    KoDbObjectContextDataManager* manager = contextDataManager(object, update);
    if (manager || !create)
        return manager;
    manager = new KoDbObjectContextDataManager;
    // The object owns the manager only once it has accepted it. When it refuses, nobody else holds
    // the pointer, so it is deleted here and the caller gets null.
    if (saveContextDataManager(const_cast<KoDbObject*>(object), manager) != Tarn::eOk) {
        delete manager;
        return nullptr;
    }
    return manager;
}

KoDbContextDataSubManager* KoDbObjectContextPE::newSubManager(const KoDbObject* object, const KoString& collectionName,
                                                              KoDbObjectContextDataManager* manager) const
{
    // The sub-manager loads what the extension dictionary holds and makes sure of a default.
    auto* subManager =
        new KoDbContextDataSubManager(object, collectionName, manager, const_cast<KoDbObjectContextPE*>(this));
    // Appending is what lets the next look-up by collection name find this sub-manager instead of
    // building a second one for the same collection.
    manager->appendSubManager(subManager);
    return subManager;
}

// Finds the sub-manager of a collection. `create` covers both levels: without it a missing manager
// or a missing sub-manager gives null and neither is made. `update` is only passed on to
// contextDataManager().
KoDbContextDataSubManager* KoDbObjectContextPE::getContextDataSubManager(const KoDbObject* object,
                                                                         const KoString& collectionName, bool create,
                                                                         bool update) const
{
    if (!object)
        return nullptr;
    KoDbObjectContextDataManager* manager = managerFor(object, update, create);
    if (!manager)
        return nullptr;
    if (KoDbContextDataSubManager* found = manager->getSubManager(collectionName))
        return found;
    if (!create)
        return nullptr;
    return newSubManager(object, collectionName, manager);
}

KoDbContextDataSubManager* KoDbObjectContextPE::getContextDataSubManager(const KoDbObject* object,
                                                                         const KoDbObjectContext& context, bool create,
                                                                         bool update) const
{
    // `key` below may refer to this local, so the name has to be kept in a variable that lives
    // until the look-up returns.
    const KoString name = context.collectionName();
    // The annotation scales take the cached sub-manager.
    const KoString& key = name == KoDbObjectContextDataManager::mAnnotationScaleCollectionName
                              ? KoDbObjectContextDataManager::mAnnotationScaleCollectionName
                              : name;
    return getContextDataSubManager(object, key, create, update);
}

Tarn::ErrorStatus KoDbObjectContextPE::updateContextData(const KoDbObject* object,
                                                         KoDbObjectContextDataManager* manager) const
{
    if (!object)
        return Tarn::eNullObjectPointer;
    // An object without a manager has nothing to bring up to date, which counts as success. The
    // outcome of the update itself is not passed on.
    if (!manager)
        return Tarn::eOk;
    (void)manager->updateFromExtensionDictionary(object, const_cast<KoDbObjectContextPE*>(this));
    return Tarn::eOk;
}

bool KoDbObjectContextPE::supportsCollection(const KoDbObject* object, const KoString& collectionName) const
{
    if (!object)
        return false;
    // An object that is in no database yet is judged by the working database, so that the question
    // can be answered before the object is added. Without either database no collection is
    // supported.
    KoDbDatabase* database = object->database();
    if (!database) {
        KoDbHostApplicationServices* services = kodbHostApplicationServices();
        database = services ? services->workingDatabase() : nullptr;
    }
    if (!database)
        return false;
    KoDbObjectContextManager* manager = database->objectContextManager();
    return manager && manager->contextCollection(collectionName);
}

// Tells whether the object has data of its own for the context. The false given to
// getContextData() keeps the default data from standing in for a missing context. Asking creates
// the manager and sub-manager when the object has none.
bool KoDbObjectContextPE::hasContext(const KoDbObject* object, const KoDbObjectContext& context) const
{
    if (!object)
        return false;
    KoDbContextDataSubManager* subManager = getContextDataSubManager(object, context, true, true);
    return subManager && subManager->getContextData(context, false);
}

Tarn::ErrorStatus KoDbObjectContextPE::addContext(KoDbObject* object, const KoDbObjectContext& context) const
{
    return addContext(object, context, nullptr);
}

// Makes the data for the context first and adds them only if the context is new to the object. For
// an object that already has 1:50, adding 1:50 again returns eOk, drops the fresh data and leaves
// the number of contexts as it was.
Tarn::ErrorStatus KoDbObjectContextPE::addContext(KoDbObject* object, const KoDbObjectContext& context,
                                                  KoDbObjectContextData* templateData) const
{
    if (!object)
        return Tarn::eNullObjectPointer;
    KoDbContextDataSubManager* subManager = getContextDataSubManager(object, context, true, true);
    if (!subManager)
        return Tarn::eInvalidInput;
    std::unique_ptr<KoDbObjectContextData> made(
        createContextData(object, context.collectionName(), &context, templateData, subManager));
    if (!made)
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus set = made->setContext(context);
    if (set != Tarn::eOk || hasContext(object, context))
        return set;
    // Write access is demanded only here, past the early returns, so adding a context the object
    // already has does not need the object open for write.
    object->assertWriteEnabled();
    const Tarn::ErrorStatus added = subManager->addContextData(made.get());
    // The sub-manager owns the data once it has taken them, so the pointer is let go. After a
    // failure it is kept and the data are deleted on return.
    if (added == Tarn::eOk)
        (void)made.release();
    return added;
}

Tarn::ErrorStatus KoDbObjectContextPE::addCurrentContext(KoDbObject* object, const KoString& collectionName,
                                                         KoDbObjectContextData* templateData) const
{
    if (!object)
        return Tarn::eNullObjectPointer;
    KoDbContextDataSubManager* subManager = getContextDataSubManager(object, collectionName, true, true);
    if (!subManager)
        return Tarn::eNotImplementedYet;
    // currentContext() hands over a context that belongs to the caller; the holder frees it after
    // the add.
    std::unique_ptr<KoDbObjectContext> current(subManager->currentContext(object));
    if (!current)
        return Tarn::eInvalidInput;
    // The adding is left to the object's own extension where it has one, since this method may be
    // called on another extension than the one registered for the object's class.
    KoDbObjectContextPE* own = getObjectContextPE(object);
    return (own ? own : this)->addContext(object, *current, templateData);
}

Tarn::ErrorStatus KoDbObjectContextPE::removeContext(KoDbObject* object, const KoDbObjectContext& context) const
{
    if (!object)
        return Tarn::eNullObjectPointer;
    object->assertWriteEnabled();
    KoDbContextDataSubManager* subManager = getContextDataSubManager(object, context, true, true);
    if (!subManager)
        return Tarn::eNotImplementedYet;
    // The default data are not accepted as a match, so asking to remove a context the object lacks
    // gives eInvalidInput and leaves the default in place.
    KoDbObjectContextData* data = subManager->getContextData(context, false);
    if (!data)
        return Tarn::eInvalidInput;
    return subManager->removeContextData(data, true);
}

// Data that the object does not hold may belong to another object's sub-manager, which still points at them: they
// are refused and left alone rather than deleted.
Tarn::ErrorStatus KoDbObjectContextPE::removeContext(KoDbObject* object, KoDbObjectContextData* data) const
{
    if (!object || !data)
        return Tarn::eNullObjectPointer;
    object->assertWriteEnabled();
    // The data themselves name the context, and through it the collection whose sub-manager is
    // asked. Data without a context cannot be placed and are refused.
    std::unique_ptr<KoDbObjectContext> context(data->context());
    if (!context)
        return Tarn::eInvalidInput;
    KoDbContextDataSubManager* subManager = getContextDataSubManager(object, *context, true, true);
    if (!subManager)
        return Tarn::eNotImplementedYet;
    return subManager->removeContextData(data, true);
}

// Puts the given data in place of those the object has for the same context, which is read from
// the data. What happens when the object has none for it is decided by `addIfMissing` in the
// sub-manager.
Tarn::ErrorStatus KoDbObjectContextPE::replaceContext(KoDbObject* object, KoDbObjectContextData* data,
                                                      bool addIfMissing) const
{
    if (!object || !data)
        return Tarn::eNullObjectPointer;
    std::unique_ptr<KoDbObjectContext> context(data->context());
    object->assertWriteEnabled();
    if (!context)
        return Tarn::eInvalidInput;
    KoDbContextDataSubManager* subManager = getContextDataSubManager(object, *context, true, true);
    if (!subManager)
        return Tarn::eNotImplementedYet;
    return subManager->replaceContextData(data, addIfMissing);
}

Tarn::ErrorStatus KoDbObjectContextPE::removeAllContexts(KoDbObject* object, const KoString& collectionName) const
{
    if (!object)
        return Tarn::eNullObjectPointer;
    object->assertWriteEnabled();
    KoDbContextDataSubManager* subManager = getContextDataSubManager(object, collectionName, true, true);
    // The current data have to be found while the contexts are still there, because the removal
    // takes them as an argument. Defaults are allowed, so an object with no contexts gives its
    // default data here.
    KoDbObjectContextData* current = getCurrentContextData(object, collectionName, true);
    if (!subManager)
        return Tarn::eInvalidInput;
    return subManager->removeAllContextData(true, current);
}

Tarn::ErrorStatus KoDbObjectContextPE::removeInvalidContexts(KoDbObject* object, const KoString& collectionName) const
{
    if (!object)
        return Tarn::eNullObjectPointer;
    object->assertWriteEnabled();
    KoDbContextDataSubManager* subManager = getContextDataSubManager(object, collectionName, true, true);
    if (!subManager)
        return Tarn::eInvalidInput;
    // The invalid data are gathered first and removed afterwards. Removing inside the loop would
    // shift the positions it walks by: with 0 and 1 both invalid, removing 0 would move the second
    // into its place and the step to 1 would pass it over.
    std::vector<KoDbObjectContextData*> invalid;
    for (int i = 0; i < subManager->numContexts(false); ++i) {
        KoDbObjectContextData* data = subManager->getContextData(i, false);
        std::unique_ptr<KoDbObjectContext> context(data ? data->context() : nullptr);
        // A context whose scale is gone answers no name.
        KoString name;
        // The name is asked of annotation scales only; a context of another class counts as valid
        // as soon as it exists.
        if (!context || (KoDbAnnotationScale::cast(context.get()) && context->getName(name) != Tarn::eOk))
            invalid.push_back(data);
    }
    // The first failure ends the removal with its status; data removed before it stay removed.
    for (KoDbObjectContextData* data : invalid)
        if (const Tarn::ErrorStatus status = subManager->removeContextData(data, true); status != Tarn::eOk)
            return status;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbObjectContextPE::setDefaultContext(KoDbObject* object, const KoDbObjectContext& context) const
{
    if (!object)
        return Tarn::eNullObjectPointer;
    object->assertWriteEnabled();
    KoDbContextDataSubManager* subManager = getContextDataSubManager(object, context, true, true);
    if (!subManager)
        return Tarn::eInvalidInput;
    return subManager->setDefaultContext(context);
}

// Counts the contexts without the default data, so an object that has only defaults answers 0, as
// does a null object.
int KoDbObjectContextPE::numContexts(const KoDbObject* object, const KoString& collectionName) const
{
    KoDbContextDataSubManager* subManager = getContextDataSubManager(object, collectionName, true, true);
    return subManager ? subManager->numContexts(false) : 0;
}

Tarn::ErrorStatus KoDbObjectContextPE::getContexts(const KoDbObject* object, const KoString& collectionName,
                                                   KoArray<void*>& contexts) const
{
    if (!object)
        return Tarn::eNullObjectPointer;
    // The array is emptied before the look-up, so it holds no earlier entries even when the call
    // ends with eInvalidInput. Only a null object leaves it untouched.
    contexts.removeAll();
    KoDbContextDataSubManager* subManager = getContextDataSubManager(object, collectionName, true, true);
    return subManager ? subManager->getContexts(contexts) : Tarn::eInvalidInput;
}

// Gives the data that represent the object at the current context. `allowDefault` also permits
// creating the manager and sub-manager. With it, an object that has only 1:50 answers the 1:50
// data even when 1:100 is current, and one without contexts answers its defaults; with 1:50 and
// 1:20 the current context is looked up, the default standing in. Without it only an exact match
// is given, otherwise null.
KoDbObjectContextData* KoDbObjectContextPE::getCurrentContextData(const KoDbObject* object,
                                                                  const KoString& collectionName,
                                                                  bool allowDefault) const
{
    if (!object)
        return nullptr;
    KoDbObjectContextDataManager* manager = managerFor(object, true, allowDefault);
    if (!manager)
        return nullptr;
    KoDbContextDataSubManager* subManager = manager->getSubManager(collectionName);
    if (!subManager && allowDefault)
        subManager = newSubManager(object, collectionName, manager);
    if (!subManager)
        return nullptr;
    // The common case: one representation, whatever the current scale.
    if (allowDefault && subManager->numContexts(false) <= 1)
        return subManager->numContexts(false) == 0 ? subManager->getDefaultContextData()
                                                   : subManager->getContextData(0, false);
    // Reached with two or more contexts, or whenever defaults are not allowed, since only then
    // does the answer depend on which context is current.
    std::unique_ptr<KoDbObjectContext> current(subManager->currentContext(object));
    if (!current)
        return allowDefault ? subManager->getDefaultContextData() : nullptr;
    return subManager->getContextData(*current, allowDefault);
}

// Unlike hasContext(), this accepts the default data when the context is missing, so a non-null
// answer does not prove that the object has the context.
KoDbObjectContextData* KoDbObjectContextPE::getContextData(const KoDbObject* object,
                                                           const KoDbObjectContext& context) const
{
    KoDbContextDataSubManager* subManager = getContextDataSubManager(object, context, true, true);
    return subManager ? subManager->getContextData(context, true) : nullptr;
}

KoDbObjectContextData* KoDbObjectContextPE::getDefaultContextData(const KoDbObject* object,
                                                                  const KoString& collectionName, bool create) const
{
    // `create` serves as the update flag too: without it the object is asked only for what it
    // already holds.
    KoDbContextDataSubManager* subManager = getContextDataSubManager(object, collectionName, create, create);
    return subManager ? subManager->getDefaultContextData() : nullptr;
}

Tarn::ErrorStatus KoDbObjectContextPE::copyContextData(const KoDbObject* source, KoDbObject* target) const
{
    if (!source || !target)
        return Tarn::eNullObjectPointer;
    target->assertWriteEnabled();
    KoDbObjectContextPE* sourcePe = getObjectContextPE(source);
    // The source may be of another class than the target, so its manager is asked of its own
    // extension, while the target is served by this one.
    KoDbObjectContextDataManager* sourceManager = (sourcePe ? sourcePe : this)->contextDataManager(source, true);
    KoDbObjectContextDataManager* targetManager = contextDataManager(target, true);
    // A source without a manager leaves the target without one too, rather than with the contexts
    // it had before.
    if (!sourceManager)
        return deleteContextData(target);
    if (!targetManager) {
        targetManager = new KoDbObjectContextDataManager;
        // The new manager is stored before it is filled, so that the object already owns it if the
        // copy fails. If storing fails, it is still ours to delete.
        if (const Tarn::ErrorStatus stored = saveContextDataManager(target, targetManager); stored != Tarn::eOk) {
            delete targetManager;
            return stored;
        }
    }
    return targetManager->copyFrom(source, target, sourceManager);
}

Tarn::ErrorStatus KoDbObjectContextPE::synchronizeContextData(const KoDbObject*, const KoDbObjectContext&) const
{
    // The general extension knows no values that the contexts of an object share. An extension
    // whose data have such values overrides this, for which kodb::synchronizeEveryScale() does the
    // common part.
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbObjectContextPE::deleteContextData(KoDbObject* object) const
{
    if (!object)
        return Tarn::eNullObjectPointer;
    // The object is made to forget the manager before the manager is deleted, so that it never
    // holds a pointer to freed memory. No update is asked for, as the contents are about to go.
    if (KoDbObjectContextDataManager* manager = contextDataManager(object, false)) {
        (void)saveContextDataManager(object, nullptr);
        delete manager;
    }
    return Tarn::eOk;
}

// A failing sub-manager ends the save with its status, so that the caller learns that the extension dictionary
// does not hold what the object does.
Tarn::ErrorStatus KoDbObjectContextPE::saveContextData(const KoDbObject* object) const
{
    if (!object)
        return Tarn::eNullObjectPointer;
    KoDbObjectContextDataManager* manager = contextDataManager(object, false);
    if (!manager)
        return Tarn::eOk;
    return manager->saveToExtensionDictionary(object);
}

Tarn::ErrorStatus KoDbObjectContextPE::zsfOutContextData(const KoDbObject* object, KoDbZsfFiler* filer) const
{
    if (!object || !filer)
        return Tarn::eNullObjectPointer;
    // A file filer gets nothing, not even the presence flag; saveContextData() puts the data in
    // the extension dictionary instead. zsfInContextData() has the same test, and the two must
    // agree or the reader would take a foreign value for the flag.
    if (filer->isFileFiler())
        return Tarn::eOk;
    KoDbObjectContextDataManager* manager = contextDataManager(object, false);
    const KoDb::FilerType type = filer->filerType();
    // For these two filer kinds a manager with only default data is passed over entirely, without
    // a flag.
    if (manager && (type == KoDb::kIdFiler || type == KoDb::kPurgeFiler) && manager->hasDefaultContextOnly())
        return Tarn::eOk;
    (void)filer->writeBool(manager != nullptr);
    // The flag has been written by now, so a false one tells the reader to drop the manager its
    // object holds.
    if (!manager)
        return filer->filerStatus();
    return manager->zsfOutFields(filer);
}

Tarn::ErrorStatus KoDbObjectContextPE::zsfInContextData(const KoDbObject* object, KoDbZsfFiler* filer) const
{
    if (!object || !filer)
        return Tarn::eNullObjectPointer;
    if (filer->isFileFiler())
        return Tarn::eOk;
    KoDbObjectContextDataManager* manager = contextDataManager(object, false);
    bool present = false;
    // A failed read of the flag returns before the manager is touched, so the object keeps what it
    // had.
    if (const Tarn::ErrorStatus read = filer->readBool(&present); read != Tarn::eOk)
        return read;
    // A true flag refills the manager the object has, or a new one; a false flag removes it. The
    // result is stored even when reading the fields failed, which gives a new manager its owner;
    // the failure is still returned.
    Tarn::ErrorStatus status = Tarn::eOk;
    if (present) {
        if (!manager)
            manager = new KoDbObjectContextDataManager;
        status = manager->zsfInFields(object, const_cast<KoDbObjectContextPE*>(this), filer);
    } else {
        delete manager;
        manager = nullptr;
    }
    (void)saveContextDataManager(const_cast<KoDbObject*>(object), manager);
    return status;
}

KoDbObjectContextData* KoDbObjectContextPE::copyExtDictContextData(const KoDbObject*, KoDbObjectContextData* data) const
{
    // The copy is a new object for the caller; null data give null. The object plays no part here,
    // but an override may use it.
    return data ? static_cast<KoDbObjectContextData*>(data->clone()) : nullptr;
}

KoDbObjectContextCollection* KoDbObjectContextPE::contextCollection(const KoDbObject* object,
                                                                    const KoString& collectionName) const
{
    // Nothing is created for this question, so an object without a sub-manager for the collection
    // answers null even if the database has the collection.
    KoDbContextDataSubManager* subManager = getContextDataSubManager(object, collectionName, false, true);
    return subManager ? subManager->contextCollection(object) : nullptr;
}
