#pragma once

#include <kodb/runtime/classes/rx_iterator.h>

#include <cstdint>

class KoRxTextString;

namespace KoRx {

/// The order in which a dictionary iterator walks. A dictionary without a key index always walks by id.
enum DictIterType : std::int32_t {
    kDictSorted = 0,
    kDictCollated = 1,
};

} // namespace KoRx

/// Walks a run-time dictionary, by key or by id. An iterator that a dictionary made for itself survives the
/// removal of the entry it stands on: it moves on to the entry that followed.
class KODB_API KoRxDictionaryIterator : public KoRxIterator
{
    KORX_DECLARE_MEMBERS(KoRxDictionaryIterator);

    /// The key of the current entry, null when done.
    virtual const char16_t* key() const = 0;
    /// The id of the current entry, 0 when done.
    virtual std::uint32_t id() const = 0;
};

/// Maps text keys to run-time objects and gives each entry a small id, stable for the life of the entry. Keys
/// match and order without case. A dictionary may own its values: it then deletes what it replaces or removes, and
/// the operations that would hand such a value back answer null.
class KODB_API KoRxDictionary : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoRxDictionary);

    /// The value at an id or under a key, or null.
    virtual KoRxObject* getAt(std::uint32_t id) const = 0;
    virtual KoRxObject* getAt(const char16_t* key) const = 0;
    /// Replaces the value at an existing id. An id of 0 or above the highest id is a fatal error.
    virtual KoRxObject* setAt(std::uint32_t id, KoRxObject* object) = 0;
    /// Stores a value under a key, adding the key when it is new; the id of the entry goes to the out id when it
    /// is given. Answers the replaced value (null for a new key or when the dictionary owns its values).
    virtual KoRxObject* setAt(const char16_t* key, KoRxObject* object, std::uint32_t* id = nullptr) = 0;
    /// Renames an entry; false when the id has no key or the old key is absent.
    virtual bool setName(std::uint32_t id, const char16_t* newKey) = 0;
    virtual bool setName(const char16_t* oldKey, const char16_t* newKey) = 0;
    /// Stores a new entry at a chosen id; false when the id holds a value already.
    virtual bool setAtKeyAndId(const char16_t* key, std::uint32_t id, KoRxObject* object) = 0;
    /// Removes an entry; answers its value (null when absent or when the dictionary owns its values).
    virtual KoRxObject* remove(std::uint32_t id) = 0;
    virtual KoRxObject* remove(const char16_t* key) = 0;
    virtual bool has(std::uint32_t id) const = 0;
    virtual bool has(const char16_t* key) const = 0;
    /// The id of a key, 0 when absent.
    virtual std::uint32_t idOf(const char16_t* key) const = 0;
    /// The key at an id, null when none.
    virtual const char16_t* nameAt(std::uint32_t id) const = 0;
    virtual std::uint32_t numEntries() const = 0;
    /// A new iterator on the first entry; the caller deletes it.
    virtual KoRxDictionaryIterator* newIterator(KoRx::DictIterType type = KoRx::kDictSorted) = 0;
    virtual bool ownsObjects() const = 0;
    /// False when the dictionary was made to ignore case. Keys compare without case either way.
    virtual bool matchesCase() const = 0;
    /// Whether the dictionary keeps a key index and so walks in key order.
    virtual bool isKeyOrdered() const = 0;
};
