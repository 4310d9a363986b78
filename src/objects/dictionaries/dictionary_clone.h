#pragma once

#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/objects/dictionaries/dictionary.h>

class KoDbDatabase;
class KoDbIdMapping;
class KoDbObject;
class KoDbObjectId;
class KoRxObject;

namespace kodb {

/// The dictionary that an object's clone into another drawing is filed in: `owner` itself when it is a dictionary,
/// or, when `owner` is a database, its dictionary that `dictionaryOf` names, opened for write and held by `opened`.
/// The pair of the object's owner and that dictionary joins the mapping when the mapping lacks it. The status of the
/// open or of the mapping; eNullObjectPointer when `owner` is neither.
Tarn::ErrorStatus openCloneDictionary(KoRxObject* owner, KoDbObjectId (KoDbDatabase::*dictionaryOf)() const,
                                      const KoDbObject& object, KoDbIdMapping& idMap,
                                      KoDbObjectPointer<KoDbDictionary>& opened, KoDbDictionary*& destination);

/// Clones `object` into `destination` by the object's own clone step and files the copy under `key`. A copy that
/// does not take its place there is closed again and not handed out; the status says why.
Tarn::ErrorStatus cloneIntoDictionary(const KoDbObject& object, KoDbDictionary& destination, const char16_t* key,
                                      KoDbObject*& clone, KoDbIdMapping& idMap, bool isPrimary);

} // namespace kodb
