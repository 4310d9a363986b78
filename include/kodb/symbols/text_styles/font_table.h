#pragma once

#include <kodb/database/ids/open_mode.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>

/// A font that the shape-font store loaded for a drawing. Its name is the file as loaded; the name that was
/// asked for is kept with it. Font records live only in memory: drawing files never hold them.
class KODB_API KoDbFontTableRecord : public KoDbSymbolTableRecord
{
    KORX_DECLARE_MEMBERS(KoDbFontTableRecord);

public:
    KoDbFontTableRecord();
    ~KoDbFontTableRecord() override;

    /// The font name the caller asked for; null without one.
    const char16_t* requestedName() const;

    /// A file filer reads and writes nothing; every other filer carries all fields.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// Font records have no exchange form: eNotImplementedYet.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
};

class KoDbFontTableIterator;

/// The fonts loaded for a database. Names need not be unique.
class KODB_API KoDbFontTable : public KoDbSymbolTable
{
    KORX_DECLARE_MEMBERS(KoDbFontTable);

public:
    KoDbFontTable();
    ~KoDbFontTable() override;

    /// Appends without the check for unique names.
    Tarn::ErrorStatus add(KoDbObjectId& id, KoDbFontTableRecord* record);
    using KoDbSymbolTable::newIterator;
    Tarn::ErrorStatus newIterator(KoDbFontTableIterator*& iterator, bool atBeginning = true,
                                  bool skipDeleted = true) const;
};

class KODB_API KoDbFontTableIterator : public KoDbSymbolTableIterator
{
public:
    Tarn::ErrorStatus getRecord(KoDbFontTableRecord*& record, KoDb::OpenMode mode, bool openErased = false) const;

private:
    friend class KoDbFontTable;
    KoDbFontTableIterator() = default;
};

/// Replaces the requested name of the font record of an id (null clears it); an id that does not open is ignored.
KODB_API void setFontOriginalFilename(KoDbObjectId& id, const char16_t* name);
