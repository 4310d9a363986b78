// The classification records of older releases, kept as extended data on the classified objects: the tag record
// "TARN_OC" and the property record "TARN_OCP".

#include <kodb/database/core/database.h>
#include <kodb/database/objects/app_registration.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/objects/classification/classification_data.h>
#include <kodb/objects/classification/classification_storage.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include "objects/classification/chains.h"
#include "objects/classification/property_record.h"

using namespace kodb::classification;

namespace {

// The object or its extension dictionary, whichever holds the tag record.
struct TagRecordHolder
{
    KoDbObject& object;
    KoDbObjectPointer<KoDbDictionary> dictionary;
    // An open dictionary is what marks it as the holder, so one that turns out to have no record
    // must be closed before holder() is used.
    bool onDictionary() const { return dictionary.object() != nullptr; }
    KoDbObject& holder() { return onDictionary() ? static_cast<KoDbObject&>(*dictionary.object()) : object; }
};

bool writeTo(KoDbObject& holder, const resbuf* record)
{
    // An object open for read is upgraded here; addXDataTag opens the extension dictionary for
    // read only and relies on this to write to it.
    if (!holder.isWriteEnabled() && holder.upgradeOpen() != Tarn::eOk)
        return false;
    return holder.setXData(record) == Tarn::eOk;
}

// Puts the record on the extension dictionary (made when missing), when it has room for all of it.
bool writeToExtensionDictionary(KoDbObject& object, const resbuf* record)
{
    KoDbDictionary* opened = nullptr;
    if (!KoDbOcImpDefaultStorageUtil::openXDict(&object, KoDb::kForWrite, true, opened))
        return false;
    KoDbObjectPointer<KoDbDictionary> dictionary;
    (void)dictionary.acquire(opened);
    // The whole record is measured, not just an added pair, because all of it is about to be put
    // on the dictionary. It must be smaller than the room: 200 bytes do not go into a room of 200.
    std::int32_t size = 0;
    std::int32_t room = 0;
    if (!KoDbOcImpDefaultStorageUtil::getXDataSize(record, size, object.database()) ||
        !roomOfOpenObject(*dictionary, room) || size >= room)
        return false;
    return dictionary->setXData(record) == Tarn::eOk;
}

bool newTagRecord(KoDbObject& object, const char16_t* key, const char16_t* value)
{
    ChainBuilder built;
    // The layout that addXDataTag reads by position: the application name, a short 0, then key and
    // value texts in turn.
    built.text(kApplicationGroup, kTagApplication).int16(kShortGroup, 0).text(kTextGroup, key).text(kTextGroup, value);
    const resbufPointer record(built.take());
    std::int32_t size = 0;
    std::int32_t room = 0;
    if (!record.get() || !KoDbOcImpDefaultStorageUtil::getXDataSize(record.get(), size, object.database()) ||
        !roomOfOpenObject(object, room))
        return false;
    // A record that exactly fills the room counts as too large and goes to the extension
    // dictionary.
    if (size < room)
        return writeTo(object, record.get());
    return writeToExtensionDictionary(object, record.get());
}

} // namespace

namespace KoDbOcImpDefaultStorageUtil {

// Looks for the record on the object first and on its extension dictionary only when the object
// has none, then adds the pair at its end. False means that nothing was added because the tag is
// there already, as well as that a step failed.
bool addXDataTag(KoDbObject* object, const char16_t* key, const char16_t* value)
{
    if (!object || !key || !value)
        return false;
    (void)registerAppID(object->database(), kTagApplication);
    TagRecordHolder found{*object, {}};
    resbufPointer record(object->xData(kTagApplication));
    if (!record.get() && !object->extensionDictionary().isNull()) {
        if (found.dictionary.open(object->extensionDictionary(), KoDb::kForRead, true) == Tarn::eOk)
            record.reset(found.dictionary->xData(kTagApplication));
        // Closing makes the object the holder again and ends the read access before newTagRecord
        // may open the same dictionary for write.
        if (!record.get())
            (void)found.dictionary.close();
    }
    if (!record.get())
        return newTagRecord(*object, key, value);

    // The pairs are read by position; a pair that is there already is not written twice. A second value of one
    // key is a second tag of that key and gets a pair of its own.
    resbuf* last = record.get();
    // Starts at the third item, past the application name and the short, and moves on by two. In
    // name, 0, Color, Red, Size, L it stops at Color and at Size; a last item without a partner
    // ends the walk.
    for (const resbuf* pair = record.get()->rbnext ? record.get()->rbnext->rbnext : nullptr; pair && pair->rbnext;
         pair = pair->rbnext->rbnext)
        if (isText(pair, kTextGroup) && isText(pair->rbnext, kTextGroup) &&
            sameIgnoringCase(pair->resval.rstring, key) && sameIgnoringCase(pair->rbnext->resval.rstring, value))
            return false;
    while (last->rbnext)
        last = last->rbnext;
    ChainBuilder addition;
    addition.text(kTextGroup, key).text(kTextGroup, value);
    resbuf* pair = addition.take();
    if (!pair)
        return false;
    std::int32_t pairSize = 0;
    std::int32_t room = 0;
    // The pair is measured while it is still a chain of its own, so that the size is that of the
    // addition alone: the rest of the record is already on the holder.
    const bool measured = getXDataSize(pair, pairSize, object->database()) && roomOfOpenObject(found.holder(), room);
    // Linked before the measurement is judged, so that the record owns the pair and frees it on
    // every return below.
    last->rbnext = pair;
    if (!measured)
        return false;
    if (pairSize < room)
        return writeTo(found.holder(), record.get());
    // The record outgrew the object: it moves whole to the extension dictionary, where it must fit.
    if (found.onDictionary())
        return false;
    // The copy on the dictionary is written before the object's own is removed, so a dictionary
    // without room leaves the object's record as it was.
    if (!writeToExtensionDictionary(*object, record.get()))
        return false;
    return removeXData(kTagApplication, object) == Tarn::eOk;
}

// Appends copies of the key and value texts, which the caller releases; the arrays are not cleared
// first. True means that at least one pair was appended.
bool getXDataTags(const resbuf* record, KoArray<char16_t*>& keys, KoArray<char16_t*>& values)
{
    bool found = false;
    // Steps by two from the head of the chain. The application name and the short after it form
    // the first couple, which is not two texts and is passed over, so the tags that follow stay
    // aligned: name, 0, Color, Red gives one tag.
    for (const resbuf* first = record; first && first->rbnext; first = first->rbnext->rbnext) {
        const resbuf* second = first->rbnext;
        if (!isText(first, kTextGroup) || !isText(second, kTextGroup))
            continue;
        char16_t* key = nullptr;
        char16_t* value = nullptr;
        if (koutNewString(first->resval.rstring, key) != Tarn::eOk ||
            koutNewString(second->resval.rstring, value) != Tarn::eOk) {
            koutDelBuffer(reinterpret_cast<void*&>(key));
            // Pairs appended before the failed copy stay in the arrays, and the answer still tells
            // whether there are any.
            return found;
        }
        keys.append(key);
        values.append(value);
        found = true;
    }
    return found;
}

} // namespace KoDbOcImpDefaultStorageUtil

namespace kodb::classification {

// Reads the property record into a tree, adds the property there and writes the whole tree back as
// one record. Until the final setXData only the tree has changed, so an earlier failure leaves the
// object's record as it was.
Tarn::ErrorStatus addPropertyToRecord(KoDbObject* object, const char16_t* schemaName,
                                      const char16_t* classificationName, const char16_t* categoryName,
                                      const char16_t* propertyName, bool readOnly, const resbuf* value)
{
    if (!object || !schemaName || !classificationName || !categoryName || !propertyName)
        return Tarn::eInvalidInput;
    if (!value)
        return Tarn::eInvalidInput;
    (void)registerAppID(object->database(), kPropertyApplication);
    const resbufPointer old(KoDbOcImpDefaultStorageUtil::getXData(kPropertyApplication, object));
    KoDbOcDefaultStorageData tree(old.get());
    // Only the full path of schema, classification, category and property is a duplicate: the same
    // property name in another category is accepted. An existing property is refused, not
    // overwritten, even when the new value differs.
    if (tree.hasProperty(schemaName, classificationName, categoryName, propertyName))
        return Tarn::eDuplicateKey;
    KoDbOcCategoryData& category = tree.schema(schemaName).child(classificationName).child(categoryName);
    category.append(std::make_unique<KoDbOcPropertyData>(propertyName, readOnly, value));
    const resbufPointer record(tree.record());
    if (!record.get())
        return Tarn::eOutOfMemory;
    return KoDbOcImpDefaultStorageUtil::setXData(object, record.get());
}

} // namespace kodb::classification
