#include <kodb/database/core/database.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>

#include "database/objects/object_imp.h"
#include "objects/dictionaries/dictionary_imp.h"

#include <memory>
#include <string>

Tarn::ErrorStatus KoDbObject::createExtensionDictionary()
{
    if (!mImp->extensionDictionaryId().isNull())
        return Tarn::eAlreadyInDb;
    assertWriteEnabled();
    KoDbDatabase* db = database();
    if (!db)
        return Tarn::eNoDatabase;
    // An erased object could not own the dictionary, which would be made in the drawing without an owner.
    if (isErased())
        return Tarn::eWasErased;
    auto* dictionary = new KoDbDictionary;
    KoDbObjectId dictionaryId;
    const Tarn::ErrorStatus status = db->addKoDbObject(dictionaryId, dictionary);
    if (status != Tarn::eOk) {
        delete dictionary;
        return status;
    }
    try {
        // A live object of the dictionary's own drawing: the owner cannot be refused.
        (void)dictionary->setOwnerId(objectId());
        dictionary->addPersistentReactor(objectId());
        // The object owns what its dictionary holds: a clone or an audit follows the entries as owned objects.
        dictionary->setTreatElementsAsHard(true);
        mImp->setItem(KoDbImpObject::kItemExtensionDictionary, dictionaryId.asValue());
    } catch (...) {
        // Out of memory before the object knew its dictionary: the dictionary goes again, erased and closed.
        try {
            (void)dictionary->erase();
            (void)dictionary->close();
        } catch (...) {
        }
        throw;
    }
    return dictionary->close();
}

Tarn::ErrorStatus KoDbObject::releaseExtensionDictionary()
{
    const KoDbObjectId dictionaryId = mImp->extensionDictionaryId();
    if (dictionaryId.isNull())
        return Tarn::eNullObjectId;
    KoDbDictionary* dictionary = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(dictionary, dictionaryId, KoDb::kForWrite, true);
    if (status != Tarn::eOk)
        return status;
    if (dictionary && dictionary->numEntries() != 0) {
        (void)dictionary->close();
        return Tarn::eContainerNotEmpty;
    }
    assertWriteEnabled();
    // A copy outside a drawing lets go of the dictionary it reads; the dictionary stays its source's.
    if (mImp->hasFurtherMark(KoDbImpObject::kBorrowedExtensionDictionary)) {
        mImp->setFurtherMark(KoDbImpObject::kBorrowedExtensionDictionary, false);
        mImp->clearItem(KoDbImpObject::kItemExtensionDictionary);
        return dictionary->close();
    }
    if (!dictionary->isErased())
        status = dictionary->erase(true);
    const Tarn::ErrorStatus closed = dictionary->close();
    if (status != Tarn::eOk)
        return status;
    mImp->clearItem(KoDbImpObject::kItemExtensionDictionary);
    return closed;
}

namespace {

// Copies the entries of one dictionary into another of the same drawing or of another, both open, the target for
// write. An entry is copied through its class's own copy; a dictionary among them starts empty and is filled the
// same way, its default taken over by name. Each copy keeps the key of its original, and an extension dictionary of
// an original is copied for its copy as the copy joins the target's database.
Tarn::ErrorStatus copyEntries(const KoDbDictionary& from, KoDbDictionary& to)
{
    KoDbDatabase* database = to.database();
    if (!database)
        return Tarn::eNoDatabase;
    std::unique_ptr<KoDbDictionaryIterator> entries(from.newIterator());
    for (; entries && !entries->done(); entries->next()) {
        const std::u16string key = entries->name();
        KoDbObject* original = nullptr;
        Tarn::ErrorStatus status = kodbOpenKoDbObject(original, entries->objectId(), KoDb::kForRead);
        if (status == Tarn::eWasErased)
            continue;
        if (status != Tarn::eOk)
            return status;
        auto* copy = KoDbObject::cast(original->clone());
        if (!copy) {
            (void)original->close();
            return Tarn::eOutOfMemory;
        }
        const KoDbDictionary* innerFrom = nullptr;
        KoDbDictionary* innerTo = nullptr;
        if (const auto* dictionary = KoDbDictionary::cast(original)) {
            innerFrom = dictionary;
            innerTo = KoDbDictionary::cast(copy);
            static_cast<KoDbImpDictionary*>(innerTo->imp())->clearEntries();
        }
        status = database->addKoDbObject(copy);
        if (status != Tarn::eOk) {
            delete copy;
            (void)original->close();
            return status;
        }
        status = static_cast<KoDbImpDictionary*>(to.imp())->addEntryUnchecked(key.c_str(), copy);
        if (status == Tarn::eOk && innerFrom)
            status = copyEntries(*innerFrom, *innerTo);
        if (status == Tarn::eOk)
            if (auto* withDefault = KoDbDictionaryWithDefault::cast(original)) {
                KoString defaultKey;
                KoDbObjectId defaultCopy;
                if (!withDefault->defaultId().isNull() &&
                    withDefault->nameAt(withDefault->defaultId(), defaultKey) == Tarn::eOk &&
                    innerTo->getAt(defaultKey.kwszPtr(), defaultCopy) == Tarn::eOk)
                    status = KoDbDictionaryWithDefault::cast(copy)->setDefaultId(defaultCopy);
            }
        (void)copy->close();
        (void)original->close();
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

} // namespace

namespace kodb {

Tarn::ErrorStatus copyExtensionDictionary(KoDbObject& copy, KoDbObjectId source)
{
    const KoDbObjectId own = copy.extensionDictionary();
    // A dictionary that both already name stays with the one that owns it: a copy taken back from one made of it
    // outside the drawing keeps its own as it is.
    if (!own.isNull() && own == source) {
        KoDbObject* shared = nullptr;
        if (kodbOpenKoDbObject(shared, own, KoDb::kForRead, true) == Tarn::eOk) {
            const bool owned = shared->ownerId() == copy.objectId();
            (void)shared->close();
            if (owned)
                return Tarn::eOk;
        }
    } else if (!own.isNull()) {
        KoDbDictionary* former = nullptr;
        Tarn::ErrorStatus status = kodbOpenKoDbObject(former, own, KoDb::kForWrite, true);
        if (status == Tarn::eOk && !former->isErased())
            status = former->erase(true);
        if (former)
            (void)former->close();
        if (status != Tarn::eOk)
            return status;
    }
    copy.imp()->clearItem(KoDbImpObject::kItemExtensionDictionary);
    if (source.isNull())
        return Tarn::eOk;
    KoDbDictionary* from = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(from, source, KoDb::kForRead);
    if (status == Tarn::eWasErased)
        return Tarn::eOk;
    if (status != Tarn::eOk)
        return status;
    status = copy.createExtensionDictionary();
    KoDbDictionary* to = nullptr;
    if (status == Tarn::eOk)
        status = kodbOpenKoDbObject(to, copy.extensionDictionary(), KoDb::kForWrite);
    if (status == Tarn::eOk) {
        to->setMergeStyle(from->mergeStyle());
        status = copyEntries(*from, *to);
        (void)to->close();
    }
    (void)from->close();
    return status;
}

void adoptBorrowedExtensionDictionary(KoDbObject& object)
{
    KoDbImpObject& imp = *object.imp();
    imp.setFurtherMark(KoDbImpObject::kBorrowedExtensionDictionary, false);
    const KoDbObjectId borrowed = imp.extensionDictionaryId();
    imp.clearItem(KoDbImpObject::kItemExtensionDictionary);
    // A copy that cannot be made leaves the object without one rather than sharing the source's.
    if (copyExtensionDictionary(object, borrowed) != Tarn::eOk && !object.extensionDictionary().isNull()) {
        KoDbDictionary* partial = nullptr;
        if (kodbOpenKoDbObject(partial, object.extensionDictionary(), KoDb::kForWrite) == Tarn::eOk) {
            (void)partial->erase(true);
            (void)partial->close();
        }
        imp.clearItem(KoDbImpObject::kItemExtensionDictionary);
    }
}

} // namespace kodb
