#include <kodb/database/core/database.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/fields/objects/field.h>
#include <kodb/objects/dictionaries/dictionary.h>

// The fields of an object in a database: its field dictionary, the entry "TARN_FIELD" of its extension dictionary,
// whose elements it owns hard.

namespace {

constexpr const char16_t* kFieldDictionary = u"TARN_FIELD";

/// The field dictionary, made when the object has none; opened for write.
Tarn::ErrorStatus fieldDictionaryForWrite(KoDbObject& object, KoDbDictionary*& dictionary)
{
    dictionary = nullptr;
    if (!object.database())
        return Tarn::eNoDatabase;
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
    if (extension->getAt(kFieldDictionary, id) == Tarn::eOk) {
        (void)extension->close();
        return kodbOpenKoDbObject(dictionary, id, KoDb::kForWrite);
    }
    auto* fields = new KoDbDictionary;
    fields->setTreatElementsAsHard(true);
    status = extension->setAt(kFieldDictionary, fields, id);
    (void)extension->close();
    if (status != Tarn::eOk) {
        delete fields;
        return status;
    }
    dictionary = fields;
    return Tarn::eOk;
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
    return !getFieldDictionary().isNull();
}

Tarn::ErrorStatus KoDbObject::getField(const char16_t* key, KoDbObjectId& id) const
{
    id.setNull();
    if (!key || !*key)
        return Tarn::eInvalidInput;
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
    KoDbObjectId id;
    const Tarn::ErrorStatus status = getField(key, id);
    if (status != Tarn::eOk)
        return status;
    return kodbOpenKoDbObject(field, id, mode);
}

Tarn::ErrorStatus KoDbObject::setField(const char16_t* propertyName, KoDbField* field, KoDbObjectId& fieldId)
{
    fieldId.setNull();
    if (!propertyName || !*propertyName || !field)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    KoDbDictionary* dictionary = nullptr;
    Tarn::ErrorStatus status = fieldDictionaryForWrite(*this, dictionary);
    if (status != Tarn::eOk)
        return status;
    KoDbObjectId old;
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
    if (status == Tarn::eOk)
        status = field->postInDatabase(database());
    return status;
}

Tarn::ErrorStatus KoDbObject::removeField(KoDbObjectId fieldId)
{
    assertWriteEnabled();
    KoDbDictionary* dictionary = nullptr;
    Tarn::ErrorStatus status = getFieldDictionary(dictionary, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    status = dictionary->remove(fieldId);
    (void)dictionary->close();
    if (status != Tarn::eOk)
        return status;
    KoDbObject* field = nullptr;
    if (kodbOpenKoDbObject(field, fieldId, KoDb::kForWrite) == Tarn::eOk) {
        (void)field->erase();
        (void)field->close();
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbObject::removeField(const char16_t* propertyName, KoDbObjectId& fieldId)
{
    fieldId.setNull();
    if (!propertyName)
        return Tarn::eInvalidInput;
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
