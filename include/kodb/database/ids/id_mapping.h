#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoDbDatabase;
class KoDbObject;
class KoDbImpIdMapping;
class KoDbImpIdMappingIter;

namespace KoDb {

/// What a clone operation is doing; it decides the duplicate-record rule and what becomes of references to
/// objects that were not cloned.
enum DeepCloneType : std::int32_t {
    kCloneCopy = 0,           // the copy of a layout, inside one database
    kCloneHostDefined1 = 1,   // for hosts; inside one database, unmapped ids stay
    kCloneHostDefined2 = 2,   // for hosts; inside one database
    kCloneXrefBind = 3,       // binding an external reference
    kCloneXrefResolve = 4,    // resolving an external reference; unmapped ids stay
    kCloneInsert = 6,         // inserting a database
    kCloneWblock = 7,         // writing a database out
    kCloneObjects = 8,        // deepCloneObjects; unmapped ids stay
    kCloneXrefInsert = 9,     // binding an external reference as an insert
    kCloneInsertCopy = 10,    // inserting a database that stays intact, and table merges
    kCloneWblockObjects = 11, // wblockCloneObjects and the named wblock
};

/// What a clone does with a named record whose name the destination holds already.
enum DuplicateRecordCloning : std::int32_t {
    kDupNotApplicable = 0, // no names can clash: the clone stays inside one database
    kDupIgnore = 1,        // the destination keeps its record; the clone gets no entry
    kDupReplace = 2,       // the clone takes the name over
    kDupXrefMangle = 3,    // the rule of binds and table merges
    kDupMangleName = 4,    // the clone is named "$n$name" with the first free n
    kDupUnmangleName = 5,  // a name "$n$rest" becomes "rest" when that is free
};

} // namespace KoDb

/// One entry of an id map: a source object and what it became.
class KODB_API KoDbIdPair
{
public:
    KoDbIdPair() = default;
    KoDbIdPair(KoDbObjectId key, KoDbObjectId value, bool isCloned, bool isPrimary, bool isOwnerXlated);
    KoDbIdPair(const KoDbIdPair& other);
    KoDbIdPair& operator=(const KoDbIdPair& other);

    KoDbObjectId key() const { return mKey; }
    KoDbObjectId value() const { return mValue; }
    /// The value was made for the key by this clone operation.
    bool isCloned() const { return (mFlags & kCloned) != 0; }
    /// The key was among the objects the caller asked to clone.
    bool isPrimary() const { return (mFlags & kPrimary) != 0; }
    /// The value has its final owner already: the translation leaves its owner alone.
    bool isOwnerXlated() const { return (mFlags & kOwnerXlated) != 0; }

    void setKey(KoDbObjectId key) { mKey = key; }
    void setValue(KoDbObjectId value) { mValue = value; }
    void setIsCloned(bool on) { setFlag(kCloned, on); }
    void setIsPrimary(bool on) { setFlag(kPrimary, on); }
    void setIsOwnerXlated(bool on) { setFlag(kOwnerXlated, on); }

    /// The three flags as bits 0 to 2, of these values.
    static constexpr std::uint8_t kCloned = 0x1;
    static constexpr std::uint8_t kPrimary = 0x2;
    static constexpr std::uint8_t kOwnerXlated = 0x4;
    std::uint8_t flagBits() const { return mFlags & kPairBits; }
    void setFlagBits(std::uint8_t bits)
    {
        mFlags = static_cast<std::uint8_t>((mFlags & ~kPairBits) | (bits & kPairBits));
    }

private:
    static constexpr std::uint8_t kPairBits = 0x7;

    void setFlag(std::uint8_t flag, bool on)
    {
        mFlags = static_cast<std::uint8_t>(on ? (mFlags | flag) : (mFlags & ~flag));
    }

    KoDbObjectId mKey;
    KoDbObjectId mValue;
    std::uint8_t mFlags = 0;
};

/// The record of one clone operation: which source became which object, and the state of the operation (its
/// context, duplicate-record rule, source and destination databases, and whether it runs). Objects that clone
/// themselves fill it; the end of the clone walks it to make every clone refer to clones.
///
/// Pairs are never removed: del marks one deleted, and every operation but assign treats it as absent. The walk
/// runs in a fixed order of the source ids (by their database's creation and their handle), the same on every
/// run.
class KODB_API KoDbIdMapping : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbIdMapping);

public:
    KoDbIdMapping();
    ~KoDbIdMapping() override;
    KoDbIdMapping(const KoDbIdMapping&) = delete;
    KoDbIdMapping& operator=(const KoDbIdMapping&) = delete;

    /// Another id map's live pairs, in-use state, context and destination; eInvalidInput for another class.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;

    /// Adds a pair: eHandleExists (nothing changes) when the key has a live pair, eNullHandle for a null key. A
    /// deleted pair of the key is brought back with the new value and flags.
    virtual Tarn::ErrorStatus assign(const KoDbIdPair& pair);
    /// Fills the pair from the key's live pair and answers true; otherwise answers false and sets the value to
    /// what an unmapped id becomes in this clone (the key itself, or null), leaving the flags.
    virtual bool compute(KoDbIdPair& pair) const;
    /// Overwrites the value and flags of the key's live pair; false when it has none.
    virtual bool change(const KoDbIdPair& pair);
    /// Marks the key's pair deleted; false when it has none.
    virtual bool del(KoDbObjectId key);

    KoDb::DeepCloneType deepCloneContext() const;
    KoDb::DuplicateRecordCloning duplicateRecordCloning() const;
    /// eNullObjectId (and null) when no destination is set.
    Tarn::ErrorStatus destDb(KoDbDatabase*& database) const;
    /// Sets the destination once: eWrongDatabase for a second, different one.
    Tarn::ErrorStatus setDestDb(KoDbDatabase* database);
    /// The database the clones come from, by the context: the destination inside one database (eNotApplicable
    /// in context 8), else the source; eNoDatabase or eNotApplicable when it is not set, eInvalidIdMap for an
    /// unknown context.
    Tarn::ErrorStatus origDb(KoDbDatabase*& database) const;

    KoDbImpIdMapping* imp() const { return mImp; }

private:
    KoDbImpIdMapping* mImp;
};

/// A walk over the live pairs of an id map in its fixed order.
class KODB_API KoDbIdMappingIter : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbIdMappingIter);

public:
    explicit KoDbIdMappingIter(const KoDbIdMapping& map);
    ~KoDbIdMappingIter() override;
    KoDbIdMappingIter(const KoDbIdMappingIter&) = delete;
    KoDbIdMappingIter& operator=(const KoDbIdMappingIter&) = delete;

    virtual Tarn::ErrorStatus iterateOn(const KoDbIdMapping& map);
    /// To the first live pair.
    virtual void start();
    /// The current pair; false past the end.
    virtual bool getMap(KoDbIdPair& pair);
    /// To the next live pair; whether there is one.
    virtual bool next();
    virtual bool done();

private:
    KoDbImpIdMappingIter* mImp;
};

/// Makes a map whose clone has ended usable for another: clears its in-use state, the cloned flag of every pair,
/// the context and the destination. The pairs, the rule and the source stay.
KODB_API Tarn::ErrorStatus kodbMakeIdMappingReusable(KoDbIdMapping& map);

/// How a style kept in a dictionary (a material, a multileader style, a scale) joins the destination's dictionary
/// when a clone between databases merges named objects.
struct KoDbDictionaryEntryMerge
{
    /// Put before "$n$" in the name of a clone made by a bind (contexts 3 and 9).
    const char16_t* bindPrefix = u"";
    /// Whether an entry of the same name stands for the source only when this says so (null: always).
    bool (*sameEntry)(const KoDbObject& source, const KoDbObject& existing) = nullptr;
    /// The name of a clone whose name is taken when sameEntry refused: the name and "_n" (null: the rule's name).
    bool numberedName = false;
    /// Whether the replace rule keeps the destination's entry, as the ignore rule does.
    bool replaceKeepsEntry = false;
};

/// The name that a bind puts before "$n$" in the names of what it copies from a reference's drawing: the
/// reference's name; "" outside a bind, or for a drawing that no running bind takes from.
KODB_API const char16_t* kodbXrefBindPrefix(const KoDbDatabase* source);

/// Records that the destination's counterpart of source is counterpart (a pair that is not cloned, its owner
/// translated), unless the map pairs source already; the first counterpart recorded stays.
KODB_API void addIdPairIfAbsent(KoDbObjectId source, KoDbObjectId counterpart, KoDbIdMapping& idMap);

/// Whether the clone of this map merges named objects into the destination's dictionaries.
KODB_API bool kodbMergesDictionaryEntries(const KoDbIdMapping& idMap);
/// Wblock-clones a dictionary entry into the destination's counterpart of its dictionary by the map's rule: mapped
/// onto the entry of its name (ignore, unmangle, or one sameEntry accepts), copied under a new name (mangle,
/// bind, or a numbered name) or in place of it (replace), or copied under its own name when that is free.
KODB_API Tarn::ErrorStatus kodbWblockCloneDictionaryEntry(const KoDbObject& source, KoRxObject* owner,
                                                          KoDbObject*& clone, KoDbIdMapping& idMap, bool isPrimary,
                                                          const KoDbDictionaryEntryMerge& rules);
