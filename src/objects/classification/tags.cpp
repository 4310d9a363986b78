// The classification tags of objects, read through the tag index.

#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/classification/tags.h>

#include "objects/classification/chains.h"
#include "objects/classification/tag_index.h"

#include <kodb/database/objects/object.h>

#include <string>
#include <vector>

using namespace kodb::classification;

// A null object leaves a null id, which findTag and findAllTags answer with false before they ask
// the index.
KoDbOcUtil2::KoDbOcUtil2(KoDbObject* object) : mId(object ? object->objectId() : KoDbObjectId()), mObject(object) {}

KoDbOcUtil2::KoDbOcUtil2(KoDbObjectId id) : mId(id) {}

// Walks the names from the index in list order, ignoring case, and stops at the first matching
// key: with Color=Red before Color=Blue, "color" gives "Red". On true, value is a new string that
// the caller releases with koutDelBuffer; when no key matches, value is left as it was.
bool KoDbOcUtil2::findTag(const char16_t* key, char16_t*& value) const
{
    if (mId.isNull() || !key)
        return false;
    std::vector<std::u16string> keys, values;
    if (tagsOfObject(mId, keys, values) != Tarn::eOk)
        return false;
    for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i)
        if (sameIgnoringCase(keys[i].c_str(), key))
            return koutNewString(values[i].c_str(), value) == Tarn::eOk;
    return false;
}

bool KoDbOcUtil2::findAllTags(KoArray<char16_t*>& keys, KoArray<char16_t*>& values) const
{
    // A null database from the id is refused by the overload.
    return findAllTags(keys, values, mId.database());
}

bool KoDbOcUtil2::findAllTags(KoArray<char16_t*>& keys, KoArray<char16_t*>& values, KoDbDatabase* database) const
{
    if (mId.isNull() || !database)
        return false;
    std::vector<std::u16string> found, foundValues;
    // An object the index has no tags for and a failed query both answer false, with the arrays
    // untouched.
    if (tagsOfObject(mId, found, foundValues, database) != Tarn::eOk || found.empty())
        return false;
    for (std::size_t i = 0; i < found.size() && i < foundValues.size(); ++i) {
        char16_t* key = nullptr;
        char16_t* value = nullptr;
        if (koutNewString(found[i].c_str(), key) != Tarn::eOk) {
            return false;
        }
        // Both copies are made before either is appended, so keys and values grow in step and
        // entry i of one belongs to entry i of the other. A key whose value cannot be copied is
        // released here, as no array holds it yet.
        if (koutNewString(foundValues[i].c_str(), value) != Tarn::eOk) {
            koutDelBuffer(reinterpret_cast<void*&>(key));
            return false;
        }
        keys.append(key);
        values.append(value);
    }
    return true;
}

bool KoDbOcUtil2::hasTag(const char16_t* key, const char16_t* value) const
{
    char16_t* found = nullptr;
    // The value is checked first, so that a null one returns before findTag allocates a string; a
    // null key is refused by findTag.
    if (!value || !findTag(key, found))
        return false;
    const bool same = sameIgnoringCase(found, value);
    // The copy is this method's own and goes only after the comparison has read it.
    koutDelBuffer(reinterpret_cast<void*&>(found));
    return same;
}

bool KoDbOcUtil::addTag(const char16_t* key, const char16_t* value, bool replace)
{
    return KoDbOcUtil2(mId).addTag(key, value, replace);
}

bool KoDbOcUtil::removeTag(const char16_t* key)
{
    return KoDbOcUtil2(mId).removeTag(key);
}

bool KoDbOcUtil::findTag(const char16_t* key, char16_t*& value) const
{
    return KoDbOcUtil2(mId).findTag(key, value);
}

bool KoDbOcUtil::findAllTags(KoArray<char16_t*>& keys, KoArray<char16_t*>& values) const
{
    return KoDbOcUtil2(mId).findAllTags(keys, values);
}

bool KoDbOcUtil::findAllTags(KoArray<char16_t*>& keys, KoArray<char16_t*>& values, KoDbDatabase* database) const
{
    return KoDbOcUtil2(mId).findAllTags(keys, values, database);
}

bool KoDbOcUtil::hasTag(const char16_t* key, const char16_t* value) const
{
    return KoDbOcUtil2(mId).hasTag(key, value);
}

namespace KoDbOcImpDefaultStorageUtil {

bool searchForObjects(KoDbDatabase* database, const char16_t* key, const char16_t* value, KoArray<KoDbObjectId>& ids)
{
    // The answer is gathered apart from ids, so a failed query, such as one for a tag that is not
    // indexed, adds nothing to the caller's array.
    std::vector<KoDbObjectId> found;
    if (!database || objectsOfTag(database, key, value, found) != Tarn::eOk)
        return false;
    for (const KoDbObjectId id : found)
        ids.append(id);
    return !ids.isEmpty();
}

} // namespace KoDbOcImpDefaultStorageUtil
