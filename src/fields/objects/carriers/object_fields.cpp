/*
 * Stores, finds and removes the named fields of an object, in one of two places. With a database,
 * they are entries of a field dictionary that is created on the first setField and removed with
 * its last field; without one, they sit in a map whose address is kept in the undo-filer slot. A
 * mark on the object tells whether that slot holds the map, so slot and mark must change together.
 * postPendingFields moves the map's fields into the dictionary once the object has a database, and
 * deletePendingFields discards them. lendField and takeBackField enter a field for a while and
 * restore its former owner.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_hook.h>
#include <kodb/fields/objects/text_fields.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include "database/objects/object_imp.h"
#include "fields/objects/field_imp.h"

#include <string>
#include <vector>

// The fields of an object in a database: its field dictionary, the entry "TARN_FIELD" of its extension dictionary,
// whose elements it owns hard. An object outside a database keeps its fields in a pending map of its own, in the
// slot that an undo filer takes in a database, until the object gets one.

namespace {

/// One field of an object outside a database: the field itself while it is held, else its id.
struct PendingField
{
    // Compared without regard to case; setField keeps a name from occurring twice.
    std::u16string name;
    // Null for a held field. setField fills either this or the pointer, depending on whether the
    // field already has an id.
    KoDbObjectId id;
    // While set, the map owns the field and must delete it or pass it on.
    KoDbField* field = nullptr;
};
using PendingFields = std::vector<PendingField>;

PendingFields* pendingOf(const KoDbImpObject& imp)
{
    // Without this test an undo filer in the slot would be taken for a map and read as one.
    if (!imp.hasFurtherMark(KoDbImpObject::kPendingFieldsInUndoSlot))
        return nullptr;
    const std::uint64_t* slot = imp.itemSlot(KoDbImpObject::kItemUndoFiler);
    return slot ? reinterpret_cast<PendingFields*>(*slot) : nullptr;
}

/// Whether the undo-filer slot is there but holds something else than the map.
bool slotTakenOtherwise(const KoDbImpObject& imp)
{
    return imp.hasItem(KoDbImpObject::kItemUndoFiler) && !imp.hasFurtherMark(KoDbImpObject::kPendingFieldsInUndoSlot);
}

// Frees the map but not the fields in it: held ones must have been released or moved out before,
// or they leak. With no map the delete does nothing.
void dropMap(KoDbImpObject& imp)
{
    delete pendingOf(imp);
    // Item and mark go together; a mark left behind would let pendingOf trust whatever enters the
    // slot next.
    imp.clearItem(KoDbImpObject::kItemUndoFiler);
    imp.setFurtherMark(KoDbImpObject::kPendingFieldsInUndoSlot, false);
}

/// Lets go of one entry's field: a held one is deleted, one known by id erased.
void releaseField(PendingField& entry)
{
    if (entry.field) {
        delete entry.field;
        entry.field = nullptr;
        return;
    }
    KoDbObject* field = nullptr;
    // A field that cannot be opened, for instance because it is erased already, is passed over
    // silently.
    if (!entry.id.isNull() && kodbOpenKoDbObject(field, entry.id, KoDb::kForWrite) == Tarn::eOk) {
        (void)field->erase();
        (void)field->close();
    }
}

// Searches from front to back and ignores case, so "Text" finds an entry named "TEXT". The
// iterator is valid only until the map changes.
PendingFields::iterator findPending(PendingFields& map, const char16_t* name)
{
    for (auto it = map.begin(); it != map.end(); ++it)
        if (KoString(it->name.c_str()).compareNoCase(name) == 0)
            return it;
    return map.end();
}

/// Removes a pending field by name; with `erase` its field goes too. eKeyNotFound when there is none.
Tarn::ErrorStatus removePending(KoDbImpObject& imp, const char16_t* name, bool erase, KoDbObjectId& id)
{
    id.setNull();
    if (!name)
        return Tarn::eInvalidInput;
    // An empty slot means there are no fields, while a slot in use for something else is refused
    // as invalid input just below.
    if (!imp.hasItem(KoDbImpObject::kItemUndoFiler))
        return Tarn::eKeyNotFound;
    PendingFields* map = pendingOf(imp);
    if (!map)
        return Tarn::eInvalidInput;
    auto it = findPending(*map, name);
    if (it == map->end()) {
        // An empty map is not kept, so the slot becomes free even when the name was not found.
        if (map->empty())
            dropMap(imp);
        return Tarn::eKeyNotFound;
    }
    // Read before the entry goes. For a held field it is null, so success with a null id is
    // possible.
    id = it->id;
    // Without `erase` a held field is only forgotten by the map, and the caller has to own it from
    // here on.
    if (erase)
        releaseField(*it);
    // `name` may point into this very entry, as it does when removeField is called with an id, so
    // it must not be read after this line.
    map->erase(it);
    if (map->empty())
        dropMap(imp);
    return Tarn::eOk;
}

constexpr const char16_t* kFieldDictionary = u"TARN_FIELD";

/// The field dictionary, made when the object has none; opened for write.
Tarn::ErrorStatus fieldDictionaryForWrite(KoDbObject& object, KoDbDictionary*& dictionary)
{
    dictionary = nullptr;
    if (!object.database())
        return Tarn::eNoDatabase;
    // eAlreadyInDb is no failure here; whether there really is an extension dictionary is tested
    // again afterwards.
    if (object.extensionDictionary().isNull()) {
        const Tarn::ErrorStatus made = object.createExtensionDictionary();
        if (made != Tarn::eOk && made != Tarn::eAlreadyInDb)
            return made;
    }
    if (object.extensionDictionary().isNull())
        return Tarn::eNullObjectId;
    KoDbDictionary* extension = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(extension, object.extensionDictionary(), KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    KoDbObjectId id;
    // The id is enough at this point: the extension dictionary is closed before the field
    // dictionary is opened for write.
    if (extension->getAt(kFieldDictionary, id) == Tarn::eOk) {
        (void)extension->close();
        return kodbOpenKoDbObject(dictionary, id, KoDb::kForWrite);
    }
    auto* fields = new KoDbDictionary;
    // Makes the dictionary the hard owner of its fields; it is set before the first entry can go
    // in.
    fields->setTreatElementsAsHard(true);
    status = extension->setAt(kFieldDictionary, fields, id);
    (void)extension->close();
    if (status != Tarn::eOk) {
        // The extension dictionary did not take it, so it still belongs to this function.
        delete fields;
        return status;
    }
    // The new dictionary is still open from setAt, so it is handed out without opening it again.
    // In both cases the caller closes it.
    dictionary = fields;
    return Tarn::eOk;
}

// A field dictionary left without fields goes: its entry leaves the extension dictionary and it is erased.
Tarn::ErrorStatus removeFieldDictionary(KoDbObject& object)
{
    const KoDbObjectId extensionId = object.extensionDictionary();
    if (extensionId.isNull())
        return Tarn::eKeyNotFound;
    KoDbDictionary* extension = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(extension, extensionId, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    KoDbObject* fields = nullptr;
    status = extension->getAt(kFieldDictionary, fields, KoDb::kForWrite);
    // No entry under that name means there is nothing to remove, which counts as success; other
    // errors are returned.
    if (status != Tarn::eOk || !fields) {
        (void)extension->close();
        return status == Tarn::eKeyNotFound ? Tarn::eOk : status;
    }
    (void)extension->remove(kFieldDictionary);
    (void)extension->close();
    // By now the extension dictionary no longer names it, so no entry is left pointing at an
    // erased object.
    status = fields->erase();
    (void)fields->close();
    return status;
}

} // namespace

KoDbObjectId KoDbObject::getFieldDictionary() const
{
    KoDbDictionary* dictionary = nullptr;
    if (getFieldDictionary(dictionary, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId();
    const KoDbObjectId id = dictionary->objectId();
    (void)dictionary->close();
    return id;
}

// Finds the field dictionary without ever creating it; eKeyNotFound when there is no extension
// dictionary. `mode` applies to the field dictionary alone, and on success the caller must close
// it.
Tarn::ErrorStatus KoDbObject::getFieldDictionary(KoDbDictionary*& dictionary, KoDb::OpenMode mode) const
{
    dictionary = nullptr;
    if (extensionDictionary().isNull())
        return Tarn::eKeyNotFound;
    KoDbDictionary* extension = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(extension, extensionDictionary(), KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    KoDbObjectId id;
    status = extension->getAt(kFieldDictionary, id);
    (void)extension->close();
    if (status != Tarn::eOk)
        return status;
    return kodbOpenKoDbObject(dictionary, id, mode);
}

bool KoDbObject::hasFields() const
{
    if (!database()) {
        const PendingFields* map = pendingOf(*imp());
        return map && !map->empty();
    }
    // The dictionary's existence decides, not its entries: one left empty would still make this
    // true, which is why the last removal also drops the dictionary.
    return !getFieldDictionary().isNull();
}

Tarn::ErrorStatus KoDbObject::getField(const char16_t* key, KoDbObjectId& id) const
{
    id.setNull();
    if (!key || !*key)
        return Tarn::eInvalidInput;
    if (!database()) {
        if (slotTakenOtherwise(*imp()))
            return Tarn::eInvalidInput;
        PendingFields* map = pendingOf(*imp());
        if (!map)
            return Tarn::eKeyNotFound;
        const auto it = findPending(*map, key);
        if (it == map->end())
            return Tarn::eKeyNotFound;
        // A field held in memory has no id yet, so eOk may come with a null id. Callers that ask
        // whether a field exists must go by the status.
        id = it->id;
        return Tarn::eOk;
    }
    KoDbDictionary* dictionary = nullptr;
    Tarn::ErrorStatus status = getFieldDictionary(dictionary, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    status = dictionary->getAt(key, id);
    (void)dictionary->close();
    return status;
}

Tarn::ErrorStatus KoDbObject::getField(const char16_t* key, KoDbField*& field, KoDb::OpenMode mode) const
{
    field = nullptr;
    if (!database() && key && *key) {
        if (slotTakenOtherwise(*imp()))
            return Tarn::eInvalidInput;
        PendingFields* map = pendingOf(*imp());
        if (!map)
            return Tarn::eKeyNotFound;
        const auto it = findPending(*map, key);
        if (it == map->end())
            return Tarn::eKeyNotFound;
        if (it->field) {
            // Handed out as it is: `mode` plays no part, the map goes on owning it, and the caller
            // must neither close nor delete it. A field with an object id, by contrast, is opened
            // and has to be closed.
            field = it->field;
            return Tarn::eOk;
        }
        return kodbOpenKoDbObject(field, it->id, mode);
    }
    KoDbObjectId id;
    // A null or empty key without a database also gets here, and the overload by id turns it down
    // with eInvalidInput.
    const Tarn::ErrorStatus status = getField(key, id);
    if (status != Tarn::eOk)
        return status;
    return kodbOpenKoDbObject(field, id, mode);
}

// Enters a field under a name and displaces another field of that name. On success without a
// database, a field that has no id passes into the map's ownership; on failure the field stays
// with the caller.
Tarn::ErrorStatus KoDbObject::setField(const char16_t* propertyName, KoDbField* field, KoDbObjectId& fieldId)
{
    fieldId.setNull();
    if (!propertyName || !*propertyName || !field)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    if (!database()) {
        // Kept until the object gets a database; a field of the same name gives way.
        if (slotTakenOtherwise(*imp()))
            return Tarn::eInvalidInput;
        PendingFields* map = pendingOf(*imp());
        if (!map) {
            map = new PendingFields;
            // The slot takes a plain 64-bit number, so the address is stored as one and the mark
            // records what it means.
            imp()->setItem(KoDbImpObject::kItemUndoFiler, reinterpret_cast<std::uint64_t>(map));
            imp()->setFurtherMark(KoDbImpObject::kPendingFieldsInUndoSlot, true);
        }
        auto it = findPending(*map, propertyName);
        if (it != map->end()) {
            // Setting the held field again must end here, since releasing the entry would delete
            // the very field being set.
            if (it->field == field)
                return Tarn::eOk;
            releaseField(*it);
            map->erase(it);
        }
        // The object id decides how the entry keeps the field: with a null id it is held by
        // pointer and owned, otherwise only the id is noted and the pointer stays null.
        map->push_back(PendingField{propertyName, field->objectId(), field->objectId().isNull() ? field : nullptr});
        fieldId = field->objectId();
        return Tarn::eOk;
    }
    // Refused before anything changes: the field could not join this drawing.
    if (const Tarn::ErrorStatus own = kodb::fields::checkFieldReferences(*field, database()); own != Tarn::eOk)
        return own;
    KoDbDictionary* dictionary = nullptr;
    Tarn::ErrorStatus status = fieldDictionaryForWrite(*this, dictionary);
    if (status != Tarn::eOk)
        return status;
    KoDbObjectId old;
    // A different field under this name is taken out and erased. If the entry already names this
    // field, it is left alone, as erasing it would destroy what is being set.
    if (dictionary->getAt(propertyName, old) == Tarn::eOk && old != field->objectId()) {
        (void)dictionary->remove(propertyName);
        KoDbObject* replaced = nullptr;
        if (kodbOpenKoDbObject(replaced, old, KoDb::kForWrite) == Tarn::eOk) {
            (void)replaced->erase();
            (void)replaced->close();
        }
    }
    status = dictionary->setAt(propertyName, field, fieldId);
    (void)dictionary->close();
    // Posting comes after the entry, so its error is returned with the entry already in place.
    if (status == Tarn::eOk)
        status = field->postInDatabase(database());
    return status;
}

Tarn::ErrorStatus KoDbObject::removeField(KoDbObjectId fieldId)
{
    assertWriteEnabled();
    if (!database()) {
        PendingFields* map = pendingOf(*imp());
        if (!map || fieldId.isNull())
            return Tarn::eKeyNotFound;
        for (const PendingField& entry : *map) {
            if (entry.id == fieldId) {
                KoDbObjectId removed;
                // Must return at once: the removal changes the map, and may delete it, under the
                // running loop.
                return removePending(*imp(), entry.name.c_str(), true, removed);
            }
        }
        return Tarn::eKeyNotFound;
    }
    KoDbDictionary* dictionary = nullptr;
    Tarn::ErrorStatus status = getFieldDictionary(dictionary, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    status = dictionary->remove(fieldId);
    // Counted while the dictionary is still open, but acted on only after the field itself has
    // been erased.
    const bool emptied = status == Tarn::eOk && dictionary->numEntries() < 1;
    (void)dictionary->close();
    if (status != Tarn::eOk)
        return status;
    KoDbObject* field = nullptr;
    if (kodbOpenKoDbObject(field, fieldId, KoDb::kForWrite) == Tarn::eOk) {
        (void)field->erase();
        (void)field->close();
    }
    // The field is already gone, so a failure to tidy up the dictionary does not change the
    // result.
    if (emptied)
        (void)removeFieldDictionary(*this);
    return Tarn::eOk;
}

Tarn::ErrorStatus kodb::fields::lendField(KoDbObject& object, const char16_t* key, KoDbField& field)
{
    // Noted before setField, which may make the field dictionary the owner.
    const KoDbObjectId owner = field.ownerId();
    KoDbObjectId id;
    const Tarn::ErrorStatus status = object.setField(key, &field, id);
    // The entry only refers to the field: the owner it had stays its owner.
    if (status == Tarn::eOk && object.database() && owner.isValid() && field.ownerId() != owner)
        (void)field.setOwnerId(owner);
    return status;
}

// Undoes lendField: the entry goes, but the field is not erased and `owner` becomes its owner
// again. With `keepDictionary` an emptied field dictionary stays for a later use.
Tarn::ErrorStatus kodb::fields::takeBackField(KoDbObject& object, const char16_t* key, const KoDbObjectId& owner,
                                              bool keepDictionary)
{
    KoDbObjectId id;
    // `false` keeps the field alive; one held by the map returns to the caller's care.
    if (!object.database())
        return removePending(*object.imp(), key, false, id);
    KoDbDictionary* dictionary = nullptr;
    Tarn::ErrorStatus status = object.getFieldDictionary(dictionary, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    status = dictionary->remove(key, id);
    const bool emptied = status == Tarn::eOk && dictionary->numEntries() < 1;
    (void)dictionary->close();
    if (status != Tarn::eOk)
        return status;
    if (KoDbObject* field = nullptr; kodbOpenKoDbObject(field, id, KoDb::kForWrite) == Tarn::eOk) {
        if (owner.isValid())
            (void)field->setOwnerId(owner);
        (void)field->close();
    }
    if (emptied && !keepDictionary)
        (void)removeFieldDictionary(object);
    return Tarn::eOk;
}

Tarn::ErrorStatus kodb::fields::dropEmptyFieldDictionary(KoDbObject& object)
{
    if (!object.database())
        return Tarn::eOk;
    KoDbDictionary* dictionary = nullptr;
    // Any failure to open it, including that there is none, counts as nothing to drop.
    if (object.getFieldDictionary(dictionary, KoDb::kForRead) != Tarn::eOk)
        return Tarn::eOk;
    const bool empty = dictionary->numEntries() < 1;
    (void)dictionary->close();
    return empty ? removeFieldDictionary(object) : Tarn::eOk;
}

Tarn::ErrorStatus KoDbObject::removeField(const char16_t* propertyName, KoDbObjectId& fieldId)
{
    fieldId.setNull();
    if (!propertyName)
        return Tarn::eInvalidInput;
    if (!database())
        return removePending(*imp(), propertyName, true, fieldId);
    // Sets `fieldId`, which goes on naming the field after the removal below has erased it.
    const Tarn::ErrorStatus status = getField(propertyName, fieldId);
    if (status != Tarn::eOk)
        return status;
    return removeField(fieldId);
}

Tarn::ErrorStatus KoDbObject::removeField(const char16_t* propertyName)
{
    KoDbObjectId id;
    return removeField(propertyName, id);
}

void kodb::deletePendingFields(KoDbImpObject& object)
{
    PendingFields* map = pendingOf(object);
    if (!map)
        return;
    // The fields go before the map, because dropMap does not touch them.
    for (PendingField& entry : *map)
        releaseField(entry);
    dropMap(object);
}

void kodb::postPendingFields(KoDbObject& object)
{
    KoDbImpObject& imp = *object.imp();
    PendingFields* map = pendingOf(imp);
    if (!map || !object.database())
        return;
    // The map leaves the slot first: the object's own setField puts each field into its field dictionary.
    PendingFields entries = std::move(*map);
    // Only the emptied map is freed here. From now on `entries` alone holds the fields, so each
    // has to be stored, closed or deleted in the loop.
    dropMap(imp);
    for (PendingField& entry : entries) {
        KoDbField* field = entry.field;
        bool opened = false;
        if (!field) {
            // An entry whose field cannot be opened is skipped; the others are still posted.
            if (entry.id.isNull() || kodbOpenKoDbObject(field, entry.id, KoDb::kForWrite) != Tarn::eOk)
                continue;
            opened = true;
        }
        KoDbObjectId id;
        // A field that was held in memory, was refused and has no id has no owner left, so it is
        // deleted. One opened by id, or one that got an id, is closed instead, even when setField
        // failed.
        if (object.setField(entry.name.c_str(), field, id) != Tarn::eOk && !opened && field->objectId().isNull()) {
            delete field;
            continue;
        }
        (void)field->close();
    }
}

Tarn::ErrorStatus kodbEvaluatePendingFields(KoDbObject* object, std::int32_t context, const char16_t* key,
                                            KoDbDatabase* database, std::int32_t* found, std::int32_t* evaluated)
{
    if (!object)
        return Tarn::eInvalidInput;
    // Fields of an object in a database lie in its dictionary, so there are no pending ones to
    // evaluate.
    if (object->database())
        return Tarn::eKeyNotFound;
    if (slotTakenOtherwise(*object->imp()))
        return Tarn::eInvalidInput;
    // Without a map the call succeeds and leaves `found` and `evaluated` unwritten.
    PendingFields* map = pendingOf(*object->imp());
    if (!map)
        return Tarn::eOk;
    std::int32_t allFound = 0;
    std::int32_t allEvaluated = 0;
    for (PendingField& entry : *map) {
        if (key && KoString(entry.name.c_str()).compareNoCase(key) != 0)
            continue;
        KoDbField* field = entry.field;
        if (!field && kodbOpenKoDbObject(field, entry.id, KoDb::kForWrite) != Tarn::eOk)
            continue;
        std::int32_t n = 0;
        std::int32_t m = 0;
        (void)field->evaluate(context, database, &n, &m);
        // Sums over the fields: two that report 3 found, 2 evaluated and 1 found, 1 evaluated give
        // 4 and 3.
        allFound += n;
        allEvaluated += m;
        // Only a field opened in this loop is closed; a held one was never opened.
        if (!entry.field)
            (void)field->close();
        // Names are unique in the map, so no second entry can match.
        if (key)
            break;
    }
    if (found)
        *found = allFound;
    if (evaluated)
        *evaluated = allEvaluated;
    // Runs once, after all the evaluations, so that the object takes over finished values. It also
    // runs when `key` matched no entry.
    if (auto* hook = KoDbFieldHook::cast(object->queryX(KoDbFieldHook::desc())))
        (void)hook->updateFields(object, context);
    return Tarn::eOk;
}
