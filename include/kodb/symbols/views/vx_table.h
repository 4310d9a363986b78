#pragma once

#include <kodb/database/ids/open_mode.h>
#include <kodb/symbols/tables/legacy_record.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>

/// The record of one paper-space viewport entity: whether it is on, and the record of the viewport that was
/// active before it, so that the records of the viewports that are on form a chain from the header's top
/// viewport on. Its place in the table is the viewport's number.
class KoDbAuditInfo;
class KODB_API KoDbVXTableRecord : public KoDbSymbolTableRecord
{
    KORX_DECLARE_MEMBERS(KoDbVXTableRecord);

public:
    KoDbVXTableRecord();
    ~KoDbVXTableRecord() override;

    bool isOn() const;
    void setIsOn(bool on);
    KoDbObjectId viewportId() const;
    void setViewportId(KoDbObjectId viewportId);
    KoDbObjectId prevVXId() const;
    void setPrevVXId(KoDbObjectId previous);

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// The record's audit; a record after the first whose viewport is no viewport entity is erased when fixing.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;
};

/// The form of a VX record in the old procedural table interface.
struct KoDbLegacyVXRecord : s_hdr
{
    /// The flag bit of a viewport that is on.
    static constexpr std::uint32_t kIsOn = 0x01;
    KoDbObjectId viewport;
    /// The previous record's place in the VX table; 0 for none.
    std::int16_t previousIndex = 0;
};

class KoDbVXTableIterator;

/// The records of the paper-space viewports of a database; names need not be unique.
class KODB_API KoDbVXTable : public KoDbSymbolTable
{
    KORX_DECLARE_MEMBERS(KoDbVXTable);

public:
    KoDbVXTable();
    ~KoDbVXTable() override;

    static KoDbObjectId tableIdIn(const KoDbDatabase& database);

    /// Appends without checking that the name is free.
    Tarn::ErrorStatus add(KoDbObjectId& id, KoDbSymbolTableRecord* record);
    Tarn::ErrorStatus add(KoDbSymbolTableRecord* record);
    using KoDbSymbolTable::newIterator;
    Tarn::ErrorStatus newIterator(KoDbVXTableIterator*& iterator, bool atBeginning = true,
                                  bool skipDeleted = true) const;
};

class KODB_API KoDbVXTableIterator : public KoDbSymbolTableIterator
{
public:
    Tarn::ErrorStatus getRecord(KoDbVXTableRecord*& record, KoDb::OpenMode mode, bool openErased = false) const;

private:
    friend class KoDbVXTable;
    KoDbVXTableIterator() = default;
};

/// Rebuilds the chain of the records that are on: the header's top viewport first, then every other record that
/// is on, in table order. eOk.
KODB_API Tarn::ErrorStatus kodbSetupVXTable(KoDbDatabase* database);
/// The current paper-space viewport entity: the one of the record at the number of the host's current viewport
/// of the working drawing, else of the header's top viewport record; null with TILEMODE on or when it cannot be
/// found.
KODB_API KoDbObjectId kodbGetCurVportId(KoDbDatabase* database);
/// The viewport entity the user works in, by the host's number of it (null database: the working one).
/// eInvalidInput without a database or the host's internal services, eNullObjectId when the host names none.
KODB_API Tarn::ErrorStatus kodbGetCurUserViewportId(KoDbDatabase* database, KoDbObjectId& id);
/// Adds a new record for a viewport entity, open for read and in a database, to that database's VX table and
/// hands the record out open for write; the caller closes it. eNotOpenForRead, eNullObjectId, or the failure of
/// opening the table or adding the record, in which case `record` is null. The table is closed on every path.
KODB_API Tarn::ErrorStatus kodbAddVXTableRecord(KoDbObject* viewport, KoDbVXTableRecord*& record);

namespace kodb {

/// After an exchange file was read: every record after the first gets an empty name, and one without a viewport
/// is erased.
KODB_API void tidyVXTableAfterExchangeRead(KoDbDatabase* database);

} // namespace kodb
