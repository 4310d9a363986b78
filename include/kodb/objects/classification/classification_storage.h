#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/ids/open_mode.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;
class KoDbDictionary;
class KoDbIdMapping;
class KoDbObject;
struct resbuf;

/// Where the classification of a database's objects lives, and the low-level operations on it. A tag names a class
/// by two names: a class dictionary, an entry of the schema dictionary "TARN_OC" in the named-objects dictionary,
/// and a classification table inside that class dictionary, with one row for each classified object. The schema
/// dictionary and the class dictionaries never treat their elements as hard. Every object that these functions
/// open they close again; chains and strings that they hand out belong to the caller.
class KoDbDataCell;
class KoDbDataTable;

namespace KoDbOcImpDefaultStorageUtil {

/// The first format version code whose files keep classification tables; older ones keep extended data.
inline constexpr std::int32_t kFirstVersionWithTables = 24;

/// Finds the schema dictionary, or creates it when create is set. eKeyNotFound when there is none and create is
/// off, eInvalidInput for a null database. A found dictionary that treats its elements as hard (a file may say
/// so) is switched to soft ownership.
KODB_API Tarn::ErrorStatus getOCSchemaDictionaryId(KoDbDatabase* database, KoDbObjectId& id, bool create);
/// Finds a class dictionary of the schema dictionary, or creates it (and the schema dictionary) when create is
/// set; eKeyNotFound otherwise.
KODB_API Tarn::ErrorStatus getOCClassDictionaryId(KoDbDatabase* database, const char16_t* name, KoDbObjectId& id,
                                                  bool create);
/// The same on an open schema dictionary, which is upgraded for the addition and downgraded again.
KODB_API Tarn::ErrorStatus getOCClassDictionaryId(KoDbDictionary* schemaDictionary, const char16_t* name,
                                                  KoDbObjectId& id, bool create);
/// The classification table of the name in the class dictionary of the name, open for read; the caller closes
/// it. A missing table is made, with the columns "id" and "isTagged", only when create is set; without it, and
/// for a missing class dictionary, eKeyNotFound and nothing changes. An entry of another class gives
/// eNotThatKindOfClass. Defined with the data tables.
KODB_API Tarn::ErrorStatus getOCTable(KoDbDatabase* database, const char16_t* classDictionaryName,
                                      const char16_t* tableName, bool create, KoDbDataTable*& table);
/// The same in an open class dictionary, which is upgraded for an addition and downgraded again; a missing table
/// is always made.
KODB_API Tarn::ErrorStatus getOCTable(const char16_t* tableName, KoDbDictionary* classDictionary,
                                      KoDbDataTable*& table);
/// Appends the object's row (its id, not tagged, each property's default value and a clear flag) to a table open
/// for write, and marks the object modified for its close. eInvalidInput for a table that is not open for write.
KODB_API Tarn::ErrorStatus addDefaultRowToTable(KoDbDataTable* table, KoDbObjectId id);
KODB_API Tarn::ErrorStatus addDefaultRowToTable(KoDbDataTable* table, KoDbObjectId id, KoDbObject* object);
/// The object's row; eKeyNotFound when it has none. A large table builds the index of its id column for it.
KODB_API Tarn::ErrorStatus searchTableForId(const KoDbDataTable* table, KoDbObjectId id, std::uint32_t& row);
/// The value a new row holds in a property column of the cell type: 0, 0.0, "", the origin, a null id of the kind,
/// false or the vector (0, 0, 1); an empty cell for type 0 and unknown types.
KODB_API KoDbDataCell getDefaultCell(std::uint32_t cellType);
/// The cell of one extended-data group; a handle (1005) is looked up in the database, which must be given, without
/// making anything. eInvalidInput for a group that no cell type stands for.
KODB_API Tarn::ErrorStatus convertResbufToCell(KoDbDatabase* database, const resbuf* value, KoDbDataCell& cell);
/// The one extended-data group of a cell, which the caller releases; eInvalidInput, and nothing handed out, for an
/// empty cell.
KODB_API Tarn::ErrorStatus convertCellToResbuf(const KoDbDataCell& cell, resbuf*& value);
/// Writes a property value into its (even) value column of a table open for write and sets the "set" bit of its
/// flag column; eInvalidInput for a column below 2 or odd.
KODB_API Tarn::ErrorStatus setPropertyInTable(std::uint32_t row, std::uint32_t valueColumn, KoDbDataTable* table,
                                              const KoDbDataCell& cell);
/// The same, and the read-only bit set or cleared.
KODB_API Tarn::ErrorStatus setPropertyAndReadOnlyFlagInTable(std::uint32_t row, std::uint32_t valueColumn,
                                                             KoDbDataTable* table, const KoDbDataCell& cell,
                                                             bool readOnly);
/// Sets or clears the read-only bit in a flag column; eInvalidInput for a column below 2.
KODB_API Tarn::ErrorStatus setPropertyReadOnlyFlagInTable(std::uint32_t row, std::uint32_t flagColumn,
                                                          KoDbDataTable* table, bool readOnly);
/// Writes the flags into an (odd) flag column; eInvalidInput for a column below 3 or even.
KODB_API Tarn::ErrorStatus setPropertyFlagsInTable(std::uint32_t row, std::uint32_t flagColumn, KoDbDataTable* table,
                                                   const KoDbDataCell& flagCell);
/// Whether the class dictionary has an entry of the name.
KODB_API bool hasOCTable(KoDbObjectId classDictionaryId, const char16_t* tableName);

/// Sets the name of the schema's file: extended data "TARN_OCS" on the schema dictionary (1001 "TARN_OCS",
/// 1071 0, 1000 the name), which is created when missing.
KODB_API Tarn::ErrorStatus setSchemaFilename(KoDbDatabase* database, const char16_t* name);
/// The name of the schema's file as a copy that the caller frees (koutDelBuffer). eKeyNotFound without a schema
/// dictionary, eNotApplicable (name null) when it does not open; eOk with the name left as it was when the
/// dictionary has no such record.
KODB_API Tarn::ErrorStatus getSchemaFilename(KoDbDatabase* database, char16_t*& name);

/// Opens the object's extension dictionary in the mode, erased or not, creating it when create is set. False when
/// there is none (and none was made) or the open fails.
KODB_API bool openXDict(KoDbObject* object, KoDb::OpenMode mode, bool create, KoDbDictionary*& dictionary);
/// The application's extended data of the object, else of its extension dictionary; null when neither has any.
KODB_API resbuf* getXData(const char16_t* applicationName, const KoDbObject* object);
/// Keeps a record of one application wherever there is room: on the open object when the record fits in what
/// is left of its 16383 bytes, else on its extension dictionary (made when missing), in which case the object's
/// own record of the application goes. eInvalidInput for a null object, a chain that cannot be measured or when
/// neither has room.
KODB_API Tarn::ErrorStatus setXData(KoDbObject* object, const resbuf* chain);
/// Removes the application's extended data from the object, upgrading it to write when it is open for read.
KODB_API Tarn::ErrorStatus removeXData(const char16_t* applicationName, KoDbObject* object);

/// Adds a tag pair to the object's tag record "TARN_OC" (1001 "TARN_OC", 1070 0, then pairs of 1000 key and 1000
/// value), on the object or, when it has no room, on its extension dictionary. The pair is appended unless the
/// record holds it already (key and value compared without regard to case), so an object with two tags of one
/// key keeps both. False when the pair was there already or nothing could be stored.
KODB_API bool addXDataTag(KoDbObject* object, const char16_t* key, const char16_t* value);
/// Adds one property to the object's property record "TARN_OCP" of older releases, as a table's cell gives its
/// value: eInvalidInput for a null object, the conversion's status for a cell that no group stands for,
/// eDuplicateKey (nothing written) for a property that the record has at exactly these four names, else the
/// status of setXData. Defined with the data tables.
KODB_API Tarn::ErrorStatus addXDataProperty(KoDbObject* object, const char16_t* schemaName,
                                            const char16_t* classificationName, const char16_t* categoryName,
                                            const char16_t* propertyName, bool readOnly, const KoDbDataCell& value);
/// Appends copies (koutNewString) of the pairs of a tag record, read two groups at a time from its first group
/// wherever both are 1000 groups; true when at least one pair was found.
KODB_API bool getXDataTags(const resbuf* record, KoArray<char16_t*>& keys, KoArray<char16_t*>& values);
/// The size that extended data gives the chain, with a 1001 "TARN_OC" group in front when it has none. Its
/// applications are looked up in the database given, else in the host's working database.
KODB_API bool getXDataSize(const resbuf* chain, std::int32_t& size, KoDbDatabase* database = nullptr);
/// How many bytes of extended data the object of the id can still take.
KODB_API bool getXDataRoom(KoDbObjectId id, std::int32_t& room);

/// Switches the hard ownership of the schema dictionary and of every class dictionary, so that a wblock of a
/// whole database carries them along. eNoDatabase for a null database, eNullIterator without an iterator, or the
/// status of the first open that fails.
KODB_API Tarn::ErrorStatus setOCTreatElementsAsHard(KoDbDatabase* database, bool flag);
/// Removes from the schema dictionary the tables that no living object uses (without erasing them) and the class
/// dictionaries that are then empty. eNoDatabase for a null database, eKeyNotFound without a schema dictionary,
/// eWrongCellType for a table whose first column holds no ids; the last status met.
KODB_API Tarn::ErrorStatus purgeClassTables(KoDbDatabase* database);
KODB_API Tarn::ErrorStatus purgeClassTables(KoDbObjectId& schemaDictionaryId);
/// At the end of a deep clone, gives the clones copies of their originals' rows in the destination's tables of
/// their tags, made with the source tables' columns and categories when missing, all in one transaction. eOk when
/// the clone is of the context that carries no classification or the source has no schema dictionary;
/// eWrongCellType (no row written) when a destination table's columns conflict with the source's, eKeyNotFound
/// for a tagged original without row. Defined with the data tables.
KODB_API Tarn::ErrorStatus copyAndXlateTags(const KoDbIdMapping& idMap);
/// For objects that exchanged their ids: the rows of the map's values go, then each key's row is handed to the
/// key's value. The second map is kept with the swap and not read. A failure of the second step leaves the
/// removals of the first. Defined with the data tables.
KODB_API Tarn::ErrorStatus swapAndXlateTags(const KoDbIdMapping& idMap, const KoDbIdMapping& idMap2);
/// Makes the destination table's columns match the source's: missing columns are appended with the source's type,
/// name and category. eNullObjectPointer for a null table, eWrongCellType for a column whose name, category (both
/// compared with case when both are present) or type differs. Defined with the data tables.
KODB_API Tarn::ErrorStatus copyClassTableSchema(KoDbDataTable* source, KoDbDataTable* destination);

/// Before a save in a format below version 24, which has no classification tables: copies the tags and
/// properties onto the tagged objects as extended data ("TARN_OC", "TARN_OCP") and removes the tables and class
/// dictionaries, inside the writer's transaction. eOk and no change without a schema dictionary.
KODB_API Tarn::ErrorStatus preprocessSaveasR2000(KoDbDatabase* database);
/// After reading a file below version 24: turns the objects' extended data back into tables. eInvalidInput for a
/// null database.
KODB_API Tarn::ErrorStatus restoreFromSaveasR2000(KoDbDatabase* database);

} // namespace KoDbOcImpDefaultStorageUtil
