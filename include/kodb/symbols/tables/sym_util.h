#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/ids/open_mode.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;
class KoDbFontTableRecord;
class KoDbSymbolTable;
class KoDbSymbolTableRecord;
class KoTransaction;

/// The symbol tables treated alike by a kind number: opening a table by kind, a new record of a kind, lookups by
/// name with filters, counts, and a walk over the records with name patterns, xref and style filters and sorting.
namespace SymUtil {

/// The table kinds of these utilities.
enum symEnumType : std::int32_t {
    kBlockTable = 1,
    kLayerTable = 2,
    kLinetypeTable = 3,
    kTextStyleTable = 4,
    kViewTable = 5,
    kViewportTable = 6,
    kRegAppTable = 7,
    kDimStyleTable = 8,
    kUcsTable = 9,
    kViewportEntityTable = 11,
    kDictionary = 12,
};

/// The options of lookups and of the iterator.
enum Flag : std::uint32_t {
    kSortByName = 0x1,
    kIncludeErased = 0x4,
    kExactName = 0x8,
    kXrefDependentOnly = 0x10,
    kWildcard = 0x20,
    kSortWithinLimit = 0x40,
    kWildcardVariant = 0x200,
    kIncludeHiddenLayers = 0x400,
    kCollectUnsorted = 0x800,
    kShapeFilesOnly = 0x1000,
    kFontStylesOnly = 0x2000,
    kExternalReferencesOnly = 0x4000,
};

/// The id the database keeps for the table of a kind (1 to 9); eInvalidInput for another kind.
KODB_API Tarn::ErrorStatus getTableId(symEnumType kind, KoDbObjectId& id, const KoDbDatabase* database);
/// Opens the table of a kind (1 to 9 and 11), its class required; the caller closes it.
KODB_API Tarn::ErrorStatus openTable(symEnumType kind, KoDbSymbolTable*& table, const KoDbDatabase* database,
                                     KoDb::OpenMode mode);
/// A new record of a kind (1 to 9) outside any database; null for another kind.
KODB_API KoDbSymbolTableRecord* getNewRecord(symEnumType kind);
/// The record of a name, erased ones too with kIncludeErased. kShapeFilesOnly and kFontStylesOnly (not both)
/// are for text styles only and then require that kind of style. eInvalidInput for a misuse of the flags; the
/// id is null on every failure.
KODB_API Tarn::ErrorStatus getSymbolId(symEnumType kind, const char16_t* name, KoDbObjectId& id,
                                       const KoDbDatabase* database, std::uint32_t flags = 0);
/// The number of entries of a table, its records outside the array included.
KODB_API Tarn::ErrorStatus getTableSize(const KoDbSymbolTable* table, std::int32_t& size, std::uint32_t flags = 0);
KODB_API Tarn::ErrorStatus getTableSize(symEnumType kind, std::int32_t& size, const KoDbDatabase* database,
                                        std::uint32_t flags = 0);
/// The localised name of a table kind, singular or plural, lower-case or capitalised. An unknown kind takes the
/// block table's name, or null with noDefault. The text stays valid until the next call.
KODB_API const char16_t* tableTypeName(std::int32_t kind, bool plural, bool noDefault, bool capitalised);
/// The font table record whose file name is `fileName` (case ignored), open for read; eKeyNotFound.
KODB_API Tarn::ErrorStatus openFontByFilename(const char16_t* fileName, KoDbFontTableRecord*& record,
                                              const KoDbDatabase* database);

class IteratorState;

/// A walk over the records of a table of a kind that pass its filters, in table order or, in collect mode, in
/// the order of their names. A failed construction leaves it done with its status.
class KODB_API Iterator
{
public:
    Iterator(symEnumType kind, const KoDbDatabase* database, std::uint32_t flags = 0, const char16_t* pattern = nullptr,
             bool keepOpen = false);
    /// Only records of an external reference: kXrefDependentOnly is required; a null ownerId takes any.
    Iterator(symEnumType kind, const KoDbDatabase* database, std::uint32_t flags, KoDbObjectId ownerId);
    /// The same through a transaction, which opens the table and the records.
    Iterator(symEnumType kind, const KoDbDatabase* database, KoTransaction* transaction, std::uint32_t flags,
             const char16_t* pattern);
    Iterator(symEnumType kind, const KoDbDatabase* database, KoTransaction* transaction, std::uint32_t flags,
             KoDbObjectId ownerId);
    ~Iterator();
    Iterator(const Iterator&) = delete;
    Iterator& operator=(const Iterator&) = delete;

    Tarn::ErrorStatus status() const;
    /// Moves to the next record that passes, from the current place on, and tells whether none is left.
    bool done();
    void step();
    /// eInvalidOpenState without a table, eIteratorDone at the end, eInvalidIndex at an empty place.
    Tarn::ErrorStatus getRecordId(KoDbObjectId& id) const;
    /// Opens the current record; the caller closes it, unless the iterator keeps it open (keepOpen).
    Tarn::ErrorStatus getRecord(KoDbSymbolTableRecord*& record, KoDb::OpenMode mode);
    Tarn::ErrorStatus getRecord(KoDbSymbolTableRecord*& record, KoTransaction* transaction, KoDb::OpenMode mode);
    /// In collect mode: the id and name of the current record.
    KoDbObjectId recordId() const;
    const char16_t* recordName() const;
    /// Releases everything early; the iterator is done afterwards.
    void close();

private:
    IteratorState* mState;
};

} // namespace SymUtil

/// Appends the xref-dependent records of a kind whose names match xrefName as a pattern, in name order. Whether
/// the array is not empty.
KODB_API bool buildXdepList(const char16_t* xrefName, SymUtil::symEnumType kind, KoArray<KoDbObjectId>& ids,
                            const KoDbDatabase* database);
/// Appends every xref-dependent block record that is not in `ids` yet and whose reference block is.
KODB_API void addDependentRecords(KoArray<KoDbObjectId>& ids, const KoDbDatabase* database);
