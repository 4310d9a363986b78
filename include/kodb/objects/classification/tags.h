#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/platform/export.h>

class KoDbDatabase;
class KoDbObject;

/// The classification tags of one object. A tag is a pair of names: the key, a class dictionary, and the value, a
/// classification table in it; the object carries the tag when its row there says "isTagged". Keys and values
/// compare without regard to case. Tags are read through the database's tag index, never by walking the tables.
/// Texts handed out are copies (koutNewString) that the caller frees. A null id gives false everywhere.
class KODB_API KoDbOcUtil2
{
public:
    /// The object that the caller holds open, whose id is taken; null gives a null id. The object itself is marked
    /// modified by the tag operations that change its tags.
    explicit KoDbOcUtil2(KoDbObject* object);
    explicit KoDbOcUtil2(KoDbObjectId id);

    /// Tags the object. With replace, its tag of the same key gives way (the same tag already there gives true
    /// and changes nothing); without, an object may carry several tags of one key. An object that has a row in
    /// the tag's table keeps that one row: a row already tagged gives false.
    bool addTag(const char16_t* key, const char16_t* value, bool replace);
    /// Takes away the object's first tag of the key; its row stays, with its properties.
    bool removeTag(const char16_t* key);
    /// The value of the object's first tag of the key.
    bool findTag(const char16_t* key, char16_t*& value) const;
    /// Appends every tag of the object, from the index of the database given or of the id's own.
    bool findAllTags(KoArray<char16_t*>& keys, KoArray<char16_t*>& values) const;
    bool findAllTags(KoArray<char16_t*>& keys, KoArray<char16_t*>& values, KoDbDatabase* database) const;
    /// Whether the object's tag of the key has the value.
    bool hasTag(const char16_t* key, const char16_t* value) const;

private:
    KoDbObjectId mId;
    KoDbObject* mObject = nullptr;
};

/// The same operations for an object known by its id only.
class KODB_API KoDbOcUtil
{
public:
    explicit KoDbOcUtil(KoDbObjectId id) : mId(id) {}

    bool addTag(const char16_t* key, const char16_t* value, bool replace);
    bool removeTag(const char16_t* key);
    bool findTag(const char16_t* key, char16_t*& value) const;
    bool findAllTags(KoArray<char16_t*>& keys, KoArray<char16_t*>& values) const;
    bool findAllTags(KoArray<char16_t*>& keys, KoArray<char16_t*>& values, KoDbDatabase* database) const;
    bool hasTag(const char16_t* key, const char16_t* value) const;

private:
    KoDbObjectId mId;
};

namespace KoDbOcImpDefaultStorageUtil {

/// Appends the living objects that carry the tag; true when the array is not empty afterwards (ids it held
/// before count too).
KODB_API bool searchForObjects(KoDbDatabase* database, const char16_t* key, const char16_t* value,
                               KoArray<KoDbObjectId>& ids);

} // namespace KoDbOcImpDefaultStorageUtil
