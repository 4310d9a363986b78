#pragma once

// The two-level lookup by which the framework keeps its objects in a dictionary: under a key, a dictionary that
// does not treat its elements as hard, and in it the object under a fixed key.

#include <kodb/database/objects/object_pointer.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include <memory>
#include <type_traits>

namespace kodb::assoc {

/// The id of the entry `key` of a dictionary; when it is missing and `create` is set, a new T added under the key.
/// Null on any failure, leaving no half-made object behind.
template <class T>
KoDbObjectId findOrMakeEntry(KoDbObjectId dictionaryId, const char16_t* key, bool create)
{
    KoDbObjectId found;
    {
        KoDbSmartObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForRead);
        if (dictionary.status() != Tarn::eOk)
            return KoDbObjectId::kNull;
        const Tarn::ErrorStatus status = dictionary->getAt(key, found);
        if (status == Tarn::eOk)
            return found;
        if (status != Tarn::eKeyNotFound || !create)
            return KoDbObjectId::kNull;
    }
    KoDbSmartObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForWrite);
    if (dictionary.status() != Tarn::eOk)
        return KoDbObjectId::kNull;
    auto made = std::make_unique<T>();
    if constexpr (std::is_same_v<T, KoDbDictionary>)
        made->setTreatElementsAsHard(false);
    if (dictionary->setAt(key, made.get(), found) != Tarn::eOk)
        return KoDbObjectId::kNull;
    (void)made.release()->close();
    return found;
}

} // namespace kodb::assoc
