#pragma once

#include <kodb/objects/dictionaries/dictionary.h>

#include <kodb/foundation/strings/wide_string.h>

#include "database/objects/object_imp.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class KoDbImpDictionaryIterator;

namespace kodb {

/// The short names that formats before 2000 take for the keys, in the keys' order: each at most 31 characters and
/// unique among the keys and the short names before it; empty for a key that needs none.
std::vector<std::u16string> shortNamesOf(const std::vector<std::u16string>& keys);

/// isOrphaned, answered from and recorded in `known` (by handle) for every object of the chain that it walks, so
/// that the owner chains of a whole drawing cost no more than their length together.
bool isOrphaned(KoDbObjectId id, KoDbDatabase* database, std::unordered_map<std::uint64_t, bool>& known);

} // namespace kodb

/// The state of a dictionary: the name index, the iterators that walk it, and the flags that filing keeps.
class KoDbImpDictionary : public KoDbImpObject
{
public:
    /// A dictionary does nothing as its entries are opened for modify, modified or closed: only their erasure and
    /// goodbye concern it.
    bool hearsNothingOfReactorListChange(KoDbObjectId) const override
    {
        return publicObject()->isA() == KoDbDictionary::desc();
    }
    /// The order of the keys, `koStricmp`'s; a key is also sought by a zero-terminated name of known length
    /// without a copy.
    struct KeyOrder
    {
        using is_transparent = void;
        /// A zero-terminated name and its length.
        struct Name
        {
            const char16_t* text;
            std::size_t length;
        };
        /// `koStricmp` of two zero-terminated texts of the lengths given. Units that agree compare alike whatever
        /// the fold, so runs of four equal units without a terminator among them are passed over a word at a
        /// time; `koStricmp` goes on from the first word that differs or holds a terminator.
        static int compare(const char16_t* left, std::size_t leftLength, const char16_t* right, std::size_t rightLength)
        {
            constexpr std::uint64_t kLowUnits = 0x0001000100010001u;
            constexpr std::uint64_t kHighBits = 0x8000800080008000u;
            const std::size_t shorter = std::min(leftLength, rightLength);
            std::size_t at = 0;
            for (; at + 4 <= shorter; at += 4) {
                std::uint64_t a = 0;
                std::uint64_t b = 0;
                std::memcpy(&a, left + at, sizeof a);
                std::memcpy(&b, right + at, sizeof b);
                if (a != b || ((a - kLowUnits) & ~a & kHighBits) != 0)
                    break;
            }
            return koStricmp(left + at, right + at);
        }
        bool operator()(const std::u16string& left, const std::u16string& right) const
        {
            return compare(left.c_str(), left.size(), right.c_str(), right.size()) < 0;
        }
        bool operator()(const std::u16string& left, const Name& right) const
        {
            return compare(left.c_str(), left.size(), right.text, right.length) < 0;
        }
        bool operator()(const Name& left, const std::u16string& right) const
        {
            return compare(left.text, left.length, right.c_str(), right.size()) < 0;
        }
        bool operator()(const std::u16string& left, const char16_t* right) const
        {
            return koStricmp(left.c_str(), right) < 0;
        }
        bool operator()(const char16_t* left, const std::u16string& right) const
        {
            return koStricmp(left, right.c_str()) < 0;
        }
    };
    using Index = std::map<std::u16string, KoDbObjectId, KeyOrder>;

    /// The codes of the dictionary's partial-undo records.
    enum UndoStep : std::int16_t {
        kUndoAddBack = 1,   // key, id: the entry comes back
        kUndoRemoveKey = 2, // key: the entry goes again
        kUndoRename = 3,    // old name, new key
        kUndoHardFlag = 4,  // previous flag
        kUndoReplaced = 5,  // key, former id: the entry of the key holds the former object again
    };

    explicit KoDbImpDictionary(KoDbDictionary* owner) : KoDbImpObject(owner) {}
    ~KoDbImpDictionary() override;

    KoDbDictionary* dictionary() const { return static_cast<KoDbDictionary*>(publicObject()); }

    Index& index() { return mIndex; }
    const Index& index() const { return mIndex; }
    /// The entry of a name, its escapes decoded; the end for a null name or one without an entry.
    Index::const_iterator findName(const char16_t* name) const;
    Index::iterator findName(const char16_t* name);
    /// The first entry in key order holding the id.
    Index::iterator findId(KoDbObjectId id);
    Index::const_iterator findId(KoDbObjectId id) const;

    Tarn::ErrorStatus setAt(const char16_t* name, KoDbObject* object);
    /// The second half of setAt, once the object has its id: the index takes it under the key, replacing the entry
    /// found, and the object becomes the entry. A throw leaves the index, the entry found and the object as they were.
    Tarn::ErrorStatus enterObject(std::u16string& key, KoDbObject* object, bool anonymous, Index::iterator existing);
    Tarn::ErrorStatus removeEntry(Index::iterator entry);
    bool setName(const char16_t* oldName, const char16_t* newName, bool generate);
    void setTreatElementsAsHard(bool flag);

    /// Makes an entry even for a name that is not valid, for the undo of a removal: linkEntry's failure, else
    /// eInvalidKey for a name that is not valid, else eOk.
    Tarn::ErrorStatus addEntryUnchecked(const char16_t* name, KoDbObject* object);
    /// Takes the dictionary out of the entry object's reactors and records the removal; the open's status.
    Tarn::ErrorStatus detachEntry(KoDbObjectId id, const std::u16string& key);
    /// Enters the id under the name without linking or undo: eInvalidKey for a name that is not valid.
    Tarn::ErrorStatus setEntryId(const char16_t* name, KoDbObjectId id);
    /// Drops every entry and iterator; the anonymous counter starts again.
    void clearEntries();
    /// Makes the object an entry of the dictionary: its owner, and its one dictionary reactor. eOutOfMemory, with the
    /// object as it was, when its reactor list has no room for the dictionary.
    static Tarn::ErrorStatus linkEntry(KoDbObject* object, KoDbObjectId dictionaryId);
    /// The first half of linkEntry, which changes nothing: the other dictionaries among the object's reactors, and
    /// eOtherObjectsBusy when a reactor does not open.
    static Tarn::ErrorStatus findOtherDictionaries(const KoDbObject* object, KoDbObjectId dictionaryId,
                                                   std::vector<KoDbObjectId>& dictionaries);
    /// The second half: the owner, the other dictionaries taken off, the dictionary's reactor; the scan's status.
    static Tarn::ErrorStatus attachEntry(KoDbObject* object, KoDbObjectId dictionaryId,
                                         const std::vector<KoDbObjectId>& dictionaries, Tarn::ErrorStatus scanned);
    static Tarn::ErrorStatus eraseReplacedEntry(KoDbDictionary* dictionary, KoDbObject* object);

    /// The next generated key: "*A" and the counter.
    std::u16string nextAnonymousKey();
    /// Undo takes back the last anonymous key made, and redo makes it again: the count follows, so that the keys
    /// made afterwards are those that the dictionary would have made without the undone step.
    void anonymousKeyUndone(const std::u16string& key);
    void anonymousKeyRedone(const std::u16string& key);
    /// Moves the live iterators that stand on an entry of the id to its successor.
    void entryRemoved(KoDbObjectId id);
    /// The same for the iterators that stand on the given entry only.
    void entryLeaving(Index::iterator entry);
    void registerIterator(KoDbImpDictionaryIterator* iterator) { mIterators.insert(iterator); }
    void unregisterIterator(KoDbImpDictionaryIterator* iterator) { mIterators.erase(iterator); }

    /// Starts a partial-undo record of the dictionary's class; null when undo is not being recorded.
    KoDbZsfFiler* startUndoRecord(UndoStep step) const;

    bool treatElementsAsHard = false;
    KoDb::DuplicateRecordCloning mergeStyle = KoDb::kDupIgnore;
    std::uint32_t anonymousCounter = 0;
    const KoRxClass* requiredEntryClass = nullptr;

private:
    Index mIndex;
    std::set<KoDbImpDictionaryIterator*> mIterators;
};

/// The walk of a KoDbImpDictionary's index.
class KoDbImpDictionaryIterator : public KoDbDictionaryIterator
{
public:
    explicit KoDbImpDictionaryIterator(KoDbImpDictionary* dictionary);
    ~KoDbImpDictionaryIterator() override;

    const char16_t* name() const override;
    Tarn::ErrorStatus getObject(KoDbObject*& object, KoDb::OpenMode mode) override;
    KoDbObjectId objectId() const override;
    bool done() const override;
    bool next() override;
    bool setPosition(KoDbObjectId id) override;
    Tarn::ErrorStatus lastOpenStatus() const override { return mLastOpenStatus; }
    bool isEqualTo(const KoRxObject* other) const override;

    /// The dictionary lets go of the iterator (it is cleared or destroyed).
    void detach() { mDictionary = nullptr; }
    /// Steps off the current entry, which is about to go, and remembers that it did.
    void stepOff();
    KoDbImpDictionary::Index::iterator position() const { return mPosition; }

private:
    KoDbImpDictionary* mDictionary;
    const KoDbImpDictionary* mOwnerForCompare;
    KoDbImpDictionary::Index::iterator mPosition;
    Tarn::ErrorStatus mLastOpenStatus = Tarn::eOk;
    bool mAdvanced = false;
};

namespace kodb {

/// The key of a name: its escapes decoded, its case kept.
std::u16string normalizedKey(const char16_t* name);
/// Whether a name may be the key of an entry: one that begins with "*" always may; any other must be a symbol
/// name in the lenient form with "|" refused.
bool isValidEntryName(std::u16string_view name);

} // namespace kodb

/// The reserved names (ByLayer, ByBlock, ...; 0 to 19), localised or in their fixed form. Defined by the engine.
KODB_API const char16_t* kodbGetReservedString(std::int32_t index, bool localised);

namespace kodb {

/// Whether an object is a symbol table, and then whether it is its database's table of its kind. Defined by the
/// symbol tables.
bool isSymbolTable(const KoDbObject& object, bool& databaseTable);

} // namespace kodb
