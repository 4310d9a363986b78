#pragma once

#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>
#include <string>

class KoDbSystemInternals;
class KoRxClass;
class KoString;

/// A walk over a dictionary's entries in key order. It stays usable while entries are removed: when the entry
/// it stands on is removed by id or erased, it moves to the successor, and the next call of next() answers true
/// without moving again.
class KODB_API KoDbDictionaryIterator : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbDictionaryIterator);

public:
    ~KoDbDictionaryIterator() override;

    /// The current key, owned by the dictionary; null when done.
    virtual const char16_t* name() const = 0;
    /// Opens the current entry (erased objects not included): eIteratorDone when done or the id is null.
    virtual Tarn::ErrorStatus getObject(KoDbObject*& object, KoDb::OpenMode mode) = 0;
    virtual KoDbObjectId objectId() const = 0;
    virtual bool done() const = 0;
    /// Moves to the next entry; whether an entry is current.
    virtual bool next() = 0;
    /// Moves to the first entry holding the id: false (and done) when there is none.
    virtual bool setPosition(KoDbObjectId id) = 0;
    virtual Tarn::ErrorStatus lastOpenStatus() const = 0;

protected:
    KoDbDictionaryIterator() = default;
};

/// A persistent map from names to objects of the same database. Names compare with koStricmp, so that one entry
/// exists per name whatever its case; the spelling kept is that of the last operation that made the entry.
/// The dictionary owns its entries: each is owned by it and has it as a persistent reactor.
class KODB_API KoDbDictionary : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbDictionary);

public:
    KoDbDictionary();
    ~KoDbDictionary() override;

    Tarn::ErrorStatus getAt(const char16_t* name, KoDbObjectId& id) const;
    Tarn::ErrorStatus getAt(const char16_t* name, KoDbObject*& object, KoDb::OpenMode mode) const;
    /// A copy of the key of the first entry holding the id, allocated with new[]; the caller deletes it.
    Tarn::ErrorStatus nameAt(KoDbObjectId id, char16_t*& name) const;
    Tarn::ErrorStatus nameAt(KoDbObjectId id, KoString& name) const;
    bool has(const char16_t* name) const;
    bool has(KoDbObjectId id) const;
    std::uint32_t numEntries() const;

    /// Makes or replaces the entry of the name. A name that begins with "*" gets the next anonymous key. An object
    /// of another database gives eWrongDatabase and changes nothing. An object whose reactor list has no room for
    /// the dictionary gives eOutOfMemory, with the index, the object and an entry it would replace as they were; a
    /// shortage that throws leaves them so too, and an object that the set added to the drawing leaves it again.
    Tarn::ErrorStatus setAt(const char16_t* name, KoDbObject* object, KoDbObjectId& id);
    Tarn::ErrorStatus remove(const char16_t* name);
    Tarn::ErrorStatus remove(const char16_t* name, KoDbObjectId& id);
    Tarn::ErrorStatus remove(KoDbObjectId id);
    bool setName(const char16_t* oldName, const char16_t* newName);

    /// A new iterator on the first entry; the caller deletes it.
    KoDbDictionaryIterator* newIterator() const;

    virtual KoDb::DuplicateRecordCloning mergeStyle() const;
    virtual void setMergeStyle(KoDb::DuplicateRecordCloning style);
    bool isTreatElementsAsHard() const;
    void setTreatElementsAsHard(bool doIt);

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;
    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    /// Pass one reports ids listed under more than one key and, when fixing, removes one entry of each; pass two
    /// reports entries that do not open or are of a class the dictionary does not take (the entry goes when
    /// fixing), and entries whose owner is another object or that lack the dictionary among their reactors.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;
    /// Never replaces the dictionary. For a format before 2000 it keeps a merge style other than kDupIgnore, and
    /// for the oldest one the hard-elements flag, as "MERGESTYLE" and "TREAT_AS_HARD" pairs in its "TARN"
    /// extended data (a dictionary not open for write is left alone).
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;

    void erased(const KoDbObject* object, bool erasing = true) override;
    void goodbye(const KoDbObject* object) override;

protected:
    /// For derived classes that make their own implementation.
    explicit KoDbDictionary(KoDbImpObject* imp);
    Tarn::ErrorStatus subErase(bool erasing) override;
};

/// A new, empty dictionary.
KODB_API KoDbDictionary* newKoDbDictionary();

namespace kodb {

/// For a save to a format older than the 2000 one: every key that such a format cannot hold is renamed to a
/// short name (at most 31 characters, unique in the dictionary). With `store` the pairs are kept as the section
/// "EXTNAMES" of the dictionary's round-trip data. Saves run in a transaction that they abort, which gives the
/// keys back in memory. The dictionary must be open for write.
KODB_API Tarn::ErrorStatus shortenNames(KoDbDictionary& dictionary, bool store);
/// The short name that shortenNames would give the key among the dictionary's keys; empty when the key
/// needs none.
KODB_API std::u16string shortDictionaryName(const KoDbDictionary& dictionary, const std::u16string& key);
/// Takes the section "EXTNAMES" away; with `apply` the entries get their long names back (after reading such a
/// file). eOk.
KODB_API Tarn::ErrorStatus restoreExtendedNames(KoDbDictionary& dictionary, bool apply);

/// The class that the dictionary's audit requires of its entries (null for none): an entry of another class is
/// reported, and removed when the audit fixes. For the database's audit of its standard dictionaries.
KODB_API void setRequiredEntryClass(KoDbDictionary& dictionary, const KoRxClass* entryClass);

/// Whether the object of the id cannot be reached from the database's named-objects dictionary or its tables
/// through owners. An owner met twice counts as orphaned.
KODB_API bool isOrphaned(KoDbObjectId id, KoDbDatabase* database);

} // namespace kodb
