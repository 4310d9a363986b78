#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/ids/open_mode.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;
class KoDbRegAppTableRecord;
class KoDbSymbolTable;

/// The common part of a record of the old procedural table interface. The name belongs to the record and comes
/// from malloc; a record that is thrown away frees it.
struct s_hdr
{
    /// 0x10 xref-dependent, 0x20 resolved, 0x80 erased.
    std::uint32_t flags = 0;
    char16_t* name = nullptr;
    /// The block-table index of the external reference, -1 for none, -2 for an unresolved one of an old file.
    std::int16_t xrefIndex = -1;
};

/// The flag bits of s_hdr.
enum KoDbLegacyRecordFlag : std::uint32_t {
    kLegacyDependent = 0x10,
    kLegacyResolved = 0x20,
    kLegacyErased = 0x80,
};

/// The table kinds of the old procedural interface; each names the table of its number, any other none.
enum SMIO_ENUM_TYPE : std::int32_t {
    kSmioBlock = 1,
    kSmioLayer = 2,
    kSmioTextStyle = 3,
    kSmioFont = 4,
    kSmioLinetype = 5,
    kSmioView = 6,
    kSmioUcs = 7,
    kSmioViewport = 8,
    kSmioRegApp = 9,
    kSmioDimStyle = 10,
    kSmioViewportEntity = 11,
};

/// Fills `record` from the record at `index` of the database's table of `kind`: eNoDatabase without database,
/// eInvalidInput for a negative index or a null record, eNotInDatabase for a kind whose table the database lacks,
/// eInvalidIndex past the table, eNotThatKindOfClass. An erased record sets kLegacyErased.
KODB_API Tarn::ErrorStatus getsm(KoDbDatabase* database, SMIO_ENUM_TYPE kind, std::int32_t index, s_hdr* record);

/// Sets the record at `index` of the database's table of `kind` from a legacy record: the record there, or a new
/// one appended past the end. The record is erased or unerased by kLegacyErased; `id` receives it. eNoDatabase,
/// eInvalidInput, eNotInDatabase, eNotImplementedYet for a kind whose records cannot be made yet, or the failure
/// of opening, adding or setting the record.
KODB_API Tarn::ErrorStatus putsm(KoDbDatabase* database, SMIO_ENUM_TYPE kind, std::int32_t index, const s_hdr* record,
                                 KoDbObjectId& id);
/// The number of records of the database's table of `kind`, or -1 when it has none.
KODB_API std::int32_t smct(KoDbDatabase* database, SMIO_ENUM_TYPE kind);
/// The index in the database's table of `kind` of the record named `name`, with `record` filled from it (the name
/// in it comes from malloc and is the caller's). -1 when the table holds no such name, and -1 with kLegacyErased
/// set in the flags when the record is erased; -1 also without database, name or record, or for a kind whose
/// table the database lacks. A table or record that is there but cannot be opened or closed is a fault of the
/// caller's and fatal.
KODB_API std::int32_t smsrc(KoDbDatabase* database, SMIO_ENUM_TYPE kind, const char16_t* name, s_hdr* record);

/// Whether the table holds a record of the name (erased ones too when asked).
KODB_API bool kodbSymbolTableHas(const KoDbSymbolTable* table, const char16_t* name, bool openErasedRecord);
/// Whether the application is registered in the database (null: the working database).
KODB_API bool isAppIDRegistered(KoDbDatabase* database, const char16_t* name);
/// The live application record of the name, open for write, made and added when missing. eInvalidInput for a
/// null name, eNullObjectPointer without database, eInvalidObjectId when the table cannot be opened, or the
/// failure of naming or adding, in which case `record` stays null.
KODB_API Tarn::ErrorStatus regAppNameAddSymbol(KoDbRegAppTableRecord*& record, const char16_t* name,
                                               KoDbDatabase* database);

/// Replaces the text in `target` (new[]) by a copy of `source`; a null source leaves it null.
KODB_API void kodbUpdString(const char16_t* source, char16_t*& target);
/// Keeps a copy of `source` in the reusable buffer *target and returns it.
KODB_API char16_t* kodbXStrSave(const char16_t* source, char16_t** target);
/// Rewrites a text in its fully normalised form (escapes decoded, upper case), which is never longer; 5100.
KODB_API std::int32_t kodbXStrCase(char16_t* text);
/// INDEXCTL of the working drawing (its two low bits); 0 without one.
KODB_API std::int32_t getIndexctl();
/// Tells the host, once no layer work is running, that layers were added to the working drawing through a
/// transaction. eInvalidOpenState when a layer of the table cannot be reached, or the open's failure.
KODB_API Tarn::ErrorStatus applyCurZsfLayerTableChanges();
