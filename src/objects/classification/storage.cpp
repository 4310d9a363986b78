// Where classification data live in a database: the schema and class dictionaries, the schema's file name, and
// one application's extended data kept on an object or on its extension dictionary.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/app_registration.h>
#include <kodb/database/objects/legacy_xdata.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/objects/classification/classification_storage.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include "objects/classification/chains.h"
#include "objects/classification/property_record.h"

#include <memory>

using namespace kodb::classification;

namespace {

// Finds or makes two levels of dictionaries, the schema under the database's named objects and the
// class dictionaries under the schema, and reads and writes extended data. The functions that
// start from a database reach the schema through getOCSchemaDictionaryId, whose create flag
// decides between a new dictionary and eKeyNotFound. setXData puts a chain on the object while it
// fits and on the extension dictionary otherwise, so getXData looks in both places in that order.
constexpr const char16_t* kSchemaFileApplication = u"TARN_OCS";

// A new dictionary that never treats its elements as hard, added under the name; the id of the entry.
Tarn::ErrorStatus addSoftDictionary(KoDbDictionary& owner, const char16_t* name, KoDbObjectId& id)
{
    auto* made = new KoDbDictionary;
    made->setTreatElementsAsHard(false);
    KoDbObjectPointer<KoDbDictionary> dictionary;
    (void)dictionary.acquire(made);
    // A dictionary that is not added is deleted by the pointer, never closed.
    return owner.setAt(name, dictionary, id);
}

// Opens an object for write where it was open for read, reporting whether it did.
Tarn::ErrorStatus ensureWrite(KoDbObject& object)
{
    return object.isWriteEnabled() ? Tarn::eOk : object.upgradeOpen();
}

} // namespace

namespace KoDbOcImpDefaultStorageUtil {

// Even a lookup with create off can change the drawing: a schema found with hard ownership is
// opened for write and made soft.
Tarn::ErrorStatus getOCSchemaDictionaryId(KoDbDatabase* database, KoDbObjectId& id, bool create)
{
    id = KoDbObjectId::kNull;
    if (!database)
        return Tarn::eInvalidInput;
    KoDbObjectPointer<KoDbDictionary> named(database->namedObjectsDictionaryId(), KoDb::kForRead);
    if (named.status() != Tarn::eOk)
        return named.status();
    Tarn::ErrorStatus status = named->getAt(kSchemaDictionaryName, id);
    if (status == Tarn::eKeyNotFound && create) {
        // The named objects are opened for read, so that a plain lookup needs no write access;
        // only adding the schema raises the mode.
        if (const Tarn::ErrorStatus upgraded = named->upgradeOpen(); upgraded != Tarn::eOk)
            return upgraded;
        return addSoftDictionary(*named, kSchemaDictionaryName, id);
    }
    if (status != Tarn::eOk)
        return status;
    (void)named.close();
    // A file may hold the schema with hard ownership; the schema's elements are never held hard.
    KoDbObjectPointer<KoDbDictionary> schema(id, KoDb::kForRead);
    // An entry that does not open as a dictionary still gives eOk and its id. Callers open the id
    // themselves and see the real status there, as preprocessSaveasR2000 does with
    // eNotThatKindOfClass.
    if (schema.status() != Tarn::eOk)
        return Tarn::eOk;
    if (schema->isTreatElementsAsHard()) {
        if (const Tarn::ErrorStatus upgraded = schema->upgradeOpen(); upgraded != Tarn::eOk)
            return upgraded;
        schema->setTreatElementsAsHard(false);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus getOCClassDictionaryId(KoDbDictionary* schemaDictionary, const char16_t* name, KoDbObjectId& id,
                                         bool create)
{
    if (!schemaDictionary || !name)
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus found = schemaDictionary->getAt(name, id);
    // Any answer but a missing key ends here, so create never replaces an existing entry.
    if (found != Tarn::eKeyNotFound || !create)
        return found;
    // Remembers whether this call raised the open mode. The caller gets its dictionary back in the
    // mode it passed, also when the adding failed.
    const bool upgraded = !schemaDictionary->isWriteEnabled();
    if (upgraded)
        if (const Tarn::ErrorStatus status = schemaDictionary->upgradeOpen(); status != Tarn::eOk)
            return status;
    const Tarn::ErrorStatus added = addSoftDictionary(*schemaDictionary, name, id);
    if (upgraded)
        (void)schemaDictionary->downgradeOpen();
    return added;
}

// The create flag counts for both levels: with it off, a missing schema already gives
// eKeyNotFound. The schema is opened for read, since the overload raises the mode itself when it
// has to add.
Tarn::ErrorStatus getOCClassDictionaryId(KoDbDatabase* database, const char16_t* name, KoDbObjectId& id, bool create)
{
    KoDbObjectId schemaId;
    if (const Tarn::ErrorStatus status = getOCSchemaDictionaryId(database, schemaId, create); status != Tarn::eOk)
        return status;
    KoDbObjectPointer<KoDbDictionary> schema(schemaId, KoDb::kForRead);
    if (schema.status() != Tarn::eOk)
        return schema.status();
    return getOCClassDictionaryId(schema.object(), name, id, create);
}

// A dictionary that cannot be opened and a null name also give false, so false alone does not
// prove that the table is missing.
bool hasOCTable(KoDbObjectId classDictionaryId, const char16_t* tableName)
{
    KoDbObjectPointer<KoDbDictionary> classDictionary(classDictionaryId, KoDb::kForRead);
    return classDictionary.status() == Tarn::eOk && tableName && classDictionary->has(tableName);
}

Tarn::ErrorStatus setSchemaFilename(KoDbDatabase* database, const char16_t* name)
{
    if (!database)
        return Tarn::eNoDatabase;
    // Extended data is accepted only under a registered application name, so the registration
    // comes before the write.
    if (!registerAppID(database, kSchemaFileApplication))
        return Tarn::eInvalidInput;
    KoDbObjectId schemaId;
    if (const Tarn::ErrorStatus status = getOCSchemaDictionaryId(database, schemaId, true); status != Tarn::eOk)
        return status;
    KoDbObjectPointer<KoDbDictionary> schema(schemaId, KoDb::kForWrite);
    if (schema.status() != Tarn::eOk)
        return schema.status();
    // Three groups in a fixed order: application name, the number 0, file name. getSchemaFilename
    // accepts only this order, so both functions must change together. A null name is stored as an
    // empty text.
    ChainBuilder record;
    record.text(kApplicationGroup, kSchemaFileApplication).int32(kLongGroup, 0).text(kTextGroup, name ? name : u"");
    const resbufPointer chain(record.take());
    return chain.get() ? schema->setXData(chain.get()) : Tarn::eOutOfMemory;
}

Tarn::ErrorStatus getSchemaFilename(KoDbDatabase* database, char16_t*& name)
{
    KoDbObjectId schemaId;
    if (const Tarn::ErrorStatus status = getOCSchemaDictionaryId(database, schemaId, false); status != Tarn::eOk)
        return status;
    KoDbObjectPointer<KoDbDictionary> schema(schemaId, KoDb::kForRead);
    if (schema.status() != Tarn::eOk) {
        name = nullptr;
        return Tarn::eNotApplicable;
    }
    // The chain is freed when this function returns, so the text is copied into a new buffer,
    // which the caller frees with koutDelBuffer.
    const resbufPointer record(schema->xData(kSchemaFileApplication));
    const resbuf* head = record.get();
    const resbuf* version = head ? head->rbnext : nullptr;
    const resbuf* text = version ? version->rbnext : nullptr;
    if (head && head->restype == kApplicationGroup && version && version->restype == kLongGroup &&
        isText(text, kTextGroup))
        return koutNewString(text->resval.rstring, name);
    // A missing record or one of another form is no error and leaves name as it came in. Callers
    // therefore start with a null pointer and test it besides the status, as
    // listedClassificationTag does.
    return Tarn::eOk;
}

// On success the dictionary is open and the caller must close it; setXData hands it to an object
// pointer for that.
bool openXDict(KoDbObject* object, KoDb::OpenMode mode, bool create, KoDbDictionary*& dictionary)
{
    dictionary = nullptr;
    if (!object)
        return false;
    if (object->extensionDictionary().isNull()) {
        if (!create || object->createExtensionDictionary() != Tarn::eOk || object->extensionDictionary().isNull())
            return false;
    }
    return kodbOpenKoDbObject(dictionary, object->extensionDictionary(), mode, true) == Tarn::eOk;
}

resbuf* getXData(const char16_t* applicationName, const KoDbObject* object)
{
    if (!object)
        return nullptr;
    // The object's own record hides one of the same name on the extension dictionary. Either way
    // the caller has to free the chain.
    if (resbuf* own = object->xData(applicationName))
        return own;
    if (object->extensionDictionary().isNull())
        return nullptr;
    KoDbObjectPointer<KoDbDictionary> dictionary(object->extensionDictionary(), KoDb::kForRead, true);
    return dictionary.status() == Tarn::eOk ? dictionary->xData(applicationName) : nullptr;
}

Tarn::ErrorStatus setXData(KoDbObject* object, const resbuf* chain)
{
    if (!object)
        return Tarn::eInvalidInput;
    std::int32_t size = 0;
    if (!chain || kodbXdSize(chain, &size, object->database()) != RTNORM)
        return Tarn::eInvalidInput;
    std::int32_t room = 0;
    if (!kodb::classification::roomOfOpenObject(*object, room))
        return Tarn::eInvalidInput;
    // The comparison is strict: with a room of 500, a chain of 499 goes on the object and one of
    // 500 goes on to the extension dictionary.
    if (size < room)
        return object->setXData(chain);
    KoDbDictionary* opened = nullptr;
    // Opened for read because the room is measured before any write; upgradeOpen follows once the
    // chain is known to fit.
    if (!openXDict(object, KoDb::kForRead, true, opened))
        return Tarn::eInvalidInput;
    KoDbObjectPointer<KoDbDictionary> dictionary;
    (void)dictionary.acquire(opened);
    std::int32_t dictionaryRoom = 0;
    if (!getXDataRoom(dictionary->objectId(), dictionaryRoom) || size >= dictionaryRoom)
        return Tarn::eInvalidInput;
    if (const Tarn::ErrorStatus status = dictionary->upgradeOpen(); status != Tarn::eOk)
        return status;
    // An older record of the same application has to leave the object, or getXData would keep
    // finding it before the new one on the dictionary.
    if (isText(chain, kApplicationGroup))
        if (const Tarn::ErrorStatus status = removeXData(chain->resval.rstring, object); status != Tarn::eOk)
            return status;
    return dictionary->setXData(chain);
}

Tarn::ErrorStatus removeXData(const char16_t* applicationName, KoDbObject* object)
{
    if (!object)
        return Tarn::eInvalidInput;
    if (const Tarn::ErrorStatus status = ensureWrite(*object); status != Tarn::eOk)
        return status;
    // A chain with nothing but the application name is the usual way to delete that application's
    // extended data.
    ChainBuilder only;
    only.text(kApplicationGroup, applicationName ? applicationName : u"");
    const resbufPointer chain(only.take());
    return chain.get() ? object->setXData(chain.get()) : Tarn::eOutOfMemory;
}

bool getXDataSize(const resbuf* chain, std::int32_t& size, KoDbDatabase* database)
{
    if (!chain)
        return false;
    if (chain->restype == kApplicationGroup)
        return kodbXdSize(chain, &size, database) == RTNORM;
    // Measured behind the tag record's application group, which is taken off again.
    resbuf head{};
    // The extra node lives on the stack and only points at the caller's chain, which stays
    // unchanged and is not freed here. The name is a local array because rstring needs writable
    // text. The size includes this application group.
    head.restype = kApplicationGroup;
    char16_t application[] = u"TARN_OC";
    head.resval.rstring = application;
    head.rbnext = const_cast<resbuf*>(chain);
    return kodbXdSize(&head, &size, database) == RTNORM;
}

bool getXDataRoom(KoDbObjectId id, std::int32_t& room)
{
    // The room is asked for by entity name, a pair of 64-bit integers, so the id is converted
    // first.
    std::int64_t name[2] = {};
    if (kodbGetKdsName(name, id) != Tarn::eOk)
        return false;
    return kodbXdRoom(name, &room) == RTNORM;
}

Tarn::ErrorStatus setOCTreatElementsAsHard(KoDbDatabase* database, bool flag)
{
    if (!database)
        return Tarn::eNoDatabase;
    KoDbObjectId schemaId;
    if (const Tarn::ErrorStatus status = getOCSchemaDictionaryId(database, schemaId, false); status != Tarn::eOk)
        return status;
    KoDbObjectPointer<KoDbDictionary> schema(schemaId, KoDb::kForWrite);
    if (schema.status() != Tarn::eOk)
        return schema.status();
    // The flag goes on the schema first and then on each class dictionary; a failure ends the
    // loop, and those already passed keep the new flag. The next getOCSchemaDictionaryId makes the
    // schema itself soft again, but not the class dictionaries.
    schema->setTreatElementsAsHard(flag);
    const std::unique_ptr<KoDbDictionaryIterator> entries(schema->newIterator());
    if (!entries)
        return Tarn::eNullIterator;
    for (; !entries->done(); entries->next()) {
        KoDbObjectPointer<KoDbDictionary> classDictionary(entries->objectId(), KoDb::kForWrite);
        if (classDictionary.status() != Tarn::eOk)
            return classDictionary.status();
        classDictionary->setTreatElementsAsHard(flag);
    }
    return Tarn::eOk;
}

} // namespace KoDbOcImpDefaultStorageUtil

namespace kodb::classification {

bool roomOfOpenObject(KoDbObject& object, std::int32_t& room)
{
    const bool wasWrite = object.isWriteEnabled();
    if (wasWrite && object.downgradeOpen() != Tarn::eOk)
        return false;
    const bool measured = KoDbOcImpDefaultStorageUtil::getXDataRoom(object.objectId(), room);
    // The caller counts on the write access it came with. If that cannot be regained the result is
    // false, even when the room was measured.
    if (wasWrite && object.upgradeOpen() != Tarn::eOk)
        return false;
    return measured;
}

} // namespace kodb::classification
