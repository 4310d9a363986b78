#pragma once

#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_text_string.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class KoRxImpDictionaryIterator;

/// The run-time dictionary: entries in an array indexed by id, and, when key-ordered, an ordered index from key to
/// id that owns the key objects. Without the index the array owns the keys.
class KODB_API KoRxImpDictionary : public KoRxDictionary
{
    KORX_DECLARE_MEMBERS(KoRxImpDictionary);

    KoRxImpDictionary(std::uint32_t capacity, bool ownsObjects, bool keyOrdered, bool ignoreCase);
    ~KoRxImpDictionary() override;

    KoRxObject* clone() const override;
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    bool isEqualTo(const KoRxObject* other) const override;

    KoRxObject* getAt(std::uint32_t id) const override;
    KoRxObject* getAt(const char16_t* key) const override;
    KoRxObject* setAt(std::uint32_t id, KoRxObject* object) override;
    KoRxObject* setAt(const char16_t* key, KoRxObject* object, std::uint32_t* id = nullptr) override;
    bool setName(std::uint32_t id, const char16_t* newKey) override;
    bool setName(const char16_t* oldKey, const char16_t* newKey) override;
    bool setAtKeyAndId(const char16_t* key, std::uint32_t id, KoRxObject* object) override;
    KoRxObject* remove(std::uint32_t id) override;
    KoRxObject* remove(const char16_t* key) override;
    bool has(std::uint32_t id) const override;
    bool has(const char16_t* key) const override;
    std::uint32_t idOf(const char16_t* key) const override;
    const char16_t* nameAt(std::uint32_t id) const override;
    std::uint32_t numEntries() const override;
    KoRxDictionaryIterator* newIterator(KoRx::DictIterType type = KoRx::kDictSorted) override;
    bool ownsObjects() const override { return mOwnsValues; }
    bool matchesCase() const override { return !mIgnoreCase; }
    bool isKeyOrdered() const override { return mKeyIndex != nullptr; }

    // The key-object forms; the by-text forms build a key and call them.
    virtual KoRxObject* getAt(const KoRxTextString* key) const;
    /// Takes a copy of the key object when the key is new.
    virtual KoRxObject* setAt(const KoRxTextString* key, KoRxObject* object, std::uint32_t* id);
    /// Takes the key object.
    virtual bool setName(std::uint32_t id, KoRxTextString* newKey);
    virtual bool setName(const char16_t* oldKey, KoRxTextString* newKey);
    virtual bool setAtKeyAndId(const KoRxTextString* key, std::uint32_t id, KoRxObject* object);
    virtual KoRxObject* remove(const KoRxTextString* key);
    virtual bool has(const KoRxTextString* key) const;
    virtual std::uint32_t idOf(const KoRxTextString* key) const;
    /// An iterator built in the caller's storage (of sizeof(KoRxImpDictionaryIterator) bytes), not registered:
    /// removals do not move it.
    virtual KoRxImpDictionaryIterator* newIteratorIn(void* storage, KoRx::DictIterType type);

    /// The number of entries the array has room for.
    std::uint32_t capacity() const { return static_cast<std::uint32_t>(mEntries.size()); }
    std::uint32_t highestId() const { return mHighestId; }

private:
    friend class KoRxImpDictionaryIterator;

    struct Entry
    {
        KoRxTextString* key = nullptr;
        KoRxObject* value = nullptr;
    };
    // Keys are found by their text too, as a key made of that text would be, without making one.
    struct KeyOrder
    {
        using is_transparent = void;
        bool operator()(const KoRxTextString* a, const KoRxTextString* b) const { return a->cmp(b) < 0; }
        bool operator()(const KoRxTextString* a, const char16_t* b) const
        {
            return kodb::compareKeys(a->len() != 0 ? a->getAsciiPtr() : nullptr, b) < 0;
        }
        bool operator()(const char16_t* a, const KoRxTextString* b) const
        {
            return kodb::compareKeys(a, b->getAsciiPtr()) < 0;
        }
    };
    using KeyIndex = std::map<KoRxTextString*, std::uint32_t, KeyOrder>;

    bool ownsKeys() const { return !mKeyIndex; }
    /// The id of the key of the text, as idOf finds it for a key made of the text: 0 when there is none.
    std::uint32_t idOfText(const char16_t* key) const;
    bool checkId(std::uint32_t id) const;
    bool growTo(std::uint32_t id);
    void recomputeHighestId();
    KoRxObject* dropValue(KoRxObject* value);
    bool storeNewEntry(std::uint32_t id, KoRxTextString* key, KoRxObject* object);
    bool replaceKey(std::uint32_t id, KoRxTextString* newKey);
    void tellIteratorsOfRemoval(std::uint32_t id);
    void copyEntriesOf(const KoRxImpDictionary& source);
    void clearAll();

    std::unique_ptr<KeyIndex> mKeyIndex;
    std::vector<Entry> mEntries; // entry i holds id i + 1
    std::uint32_t mHighestId = 0;
    bool mOwnsValues = false;
    bool mIgnoreCase = false;
    /// The registered iterators, under their lock: threads that only read a shared dictionary, such as the class
    /// dictionary, each walk it with an iterator of their own.
    std::recursive_mutex mIteratorsLock;
    std::vector<KoRxImpDictionaryIterator*> mIterators;
};

/// A dictionary that also records the class its values are meant to be of. It refuses null values; the class is
/// recorded, not tested.
class KODB_API KoRxGenTypedDictionary : public KoRxImpDictionary
{
    KORX_DECLARE_MEMBERS(KoRxGenTypedDictionary);

    explicit KoRxGenTypedDictionary(const KoRxClass* valueClass);

    bool isEqualTo(const KoRxObject* other) const override;
    using KoRxImpDictionary::setAt;
    KoRxObject* setAt(std::uint32_t id, KoRxObject* object) override;
    KoRxObject* setAt(const char16_t* key, KoRxObject* object, std::uint32_t* id = nullptr) override;
    KoRxObject* setAt(const KoRxTextString* key, KoRxObject* object, std::uint32_t* id) override;
    /// Whether an object is of the recorded class.
    virtual bool isOfType(const KoRxObject* object) const;

private:
    const KoRxClass* mValueClass;
};

/// The iterator of KoRxImpDictionary. One the dictionary registered moves on when the entry it stands on is
/// removed, and detaches when the dictionary goes.
class KODB_API KoRxImpDictionaryIterator : public KoRxDictionaryIterator
{
    KORX_DECLARE_MEMBERS(KoRxImpDictionaryIterator);

    KoRxImpDictionaryIterator(KoRxImpDictionary* dictionary, KoRx::DictIterType type, bool registered);
    ~KoRxImpDictionaryIterator() override;

    bool done() const override;
    bool next() override;
    KoRxObject* object() const override;
    const char16_t* key() const override;
    std::uint32_t id() const override;

private:
    friend class KoRxImpDictionary;

    bool innerDone() const;
    void advanceInner();
    void skipToEntryInUse();
    void entryRemoved(std::uint32_t id);
    void detach();

    KoRxImpDictionary* mDictionary;
    bool mByKey;
    bool mRegistered;
    bool mAdvanced = false;
    std::uint32_t mId = 0;
    KoRxImpDictionary::KeyIndex::const_iterator mPosition;
};
