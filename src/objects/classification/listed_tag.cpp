// The classification tag that the listing of an entity shows.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/classification/classification_storage.h>
#include <kodb/objects/classification/tags.h>

#include "database/entities/facts/classification_facts.h"

#include <string>

// Turns the drawing's schema file name into a key and asks for the object's tag under it. An empty
// string answers every miss alike: no database, no file name, no tag. The buffers that the two
// calls hand out are copied into strings and then freed here.
std::u16string kodb::listedClassificationTag(const KoDbObject& object)
{
    KoDbDatabase* database = object.database();
    char16_t* file = nullptr;
    if (!database || KoDbOcImpDefaultStorageUtil::getSchemaFilename(database, file) != Tarn::eOk || !file)
        return {};
    std::u16string key = file;
    koutDelBuffer(reinterpret_cast<void*&>(file));
    // The schema's name is its file's, without folders and extension.
    if (const std::size_t slash = key.find_last_of(u"/\\:"); slash != std::u16string::npos)
        key.erase(0, slash + 1);
    // Cuts at the last dot, so C:\lib\parts.v2.xml gives parts.v2, while .xml gives an empty key
    // and ends below.
    if (const std::size_t dot = key.rfind(u'.'); dot != std::u16string::npos)
        key.erase(dot);
    if (key.empty())
        return {};
    char16_t* value = nullptr;
    if (!KoDbOcUtil(object.objectId()).findTag(key.c_str(), value) || !value)
        return {};
    std::u16string tag = value;
    koutDelBuffer(reinterpret_cast<void*&>(value));
    return tag;
}
