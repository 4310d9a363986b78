#pragma once

#include <kodb/database/ids/open_mode.h>
#include <kodb/symbols/linetypes/linetype_record.h>
#include <kodb/symbols/tables/symbol_table.h>

#include <cstdint>

class KoDbLinetypeTableIterator;

/// The linetype table of a database. "Continuous" stays at index 0 of the ordinary records; "ByBlock" and
/// "ByLayer" lie outside them, at the reserved indexes 32766 and 32767, and no other record may take their names.
class KODB_API KoDbLinetypeTable : public KoDbSymbolTable
{
    KORX_DECLARE_MEMBERS(KoDbLinetypeTable);

public:
    static constexpr std::int32_t kByBlockIndex = 32766;
    static constexpr std::int32_t kByLayerIndex = 32767;

    KoDbLinetypeTable();
    ~KoDbLinetypeTable() override;

    using KoDbSymbolTable::getAt;
    Tarn::ErrorStatus getAt(const char16_t* name, KoDbLinetypeTableRecord*& record, KoDb::OpenMode mode,
                            bool openErased = false) const;
    /// eDuplicateRecordName for a record named "ByBlock" or "ByLayer" (letter case ignored) or a name in use.
    Tarn::ErrorStatus add(KoDbObjectId& id, KoDbLinetypeTableRecord* record);
    Tarn::ErrorStatus add(KoDbLinetypeTableRecord* record);
    /// Puts a record at an ordinary index (0 also makes it the header's "Continuous") or at one of the reserved
    /// indexes, where it becomes the table's "ByBlock" or "ByLayer". A record without id joins the database.
    Tarn::ErrorStatus setAtIndex(std::int32_t index, KoDbObjectId& id, KoDbLinetypeTableRecord* record);
    /// The record ids of the reserved indexes; null until set.
    KoDbObjectId byBlockId() const;
    KoDbObjectId byLayerId() const;

    using KoDbSymbolTable::newIterator;
    Tarn::ErrorStatus newIterator(KoDbLinetypeTableIterator*& iterator, bool atBeginning = true,
                                  bool skipDeleted = true) const;

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// Checks "Continuous", "ByLayer" and "ByBlock" and makes the missing ones when fixing.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;

protected:
    /// The table is never erased: eCannotBeErasedByCaller.
    Tarn::ErrorStatus subErase(bool erasing) override;
};

/// Walks "ByBlock", "ByLayer" and then the ordinary records forward, the reverse backward. The two reserved
/// records are never skipped as erased.
class KODB_API KoDbLinetypeTableIterator : public KoDbSymbolTableIterator
{
public:
    Tarn::ErrorStatus getRecord(KoDbLinetypeTableRecord*& record, KoDb::OpenMode mode, bool openErased = false) const;
    using KoDbSymbolTableIterator::seek;
    Tarn::ErrorStatus seek(const KoDbLinetypeTableRecord* record);

private:
    friend class KoDbLinetypeTable;
    KoDbLinetypeTableIterator() = default;
};

namespace kodb {

/// The linetype table of a database, from its header; null when it has none.
KODB_API KoDbObjectId linetypeTableId(const KoDbDatabase* database);

} // namespace kodb
