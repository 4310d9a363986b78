#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/platform/export.h>

class KoDbImpSymbolTableRecord;
class KoString;

/// A named entry of a symbol table: a layer, linetype, style, view, registered application and so on. It holds
/// the name, its place in its table, and whether it came in with an external reference. Each kind of record
/// derives from it and adds its own fields.
///
/// A record that is in a table has the table as owner; its name is unique in the table under the order of symbol
/// names (case ignored).
class KODB_API KoDbSymbolTableRecord : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbSymbolTableRecord);

public:
    ~KoDbSymbolTableRecord() override;

    /// Points `name` at the record's own text ("" without a name); the record keeps it. eOk.
    Tarn::ErrorStatus getName(const char16_t*& name) const;
    /// A new copy that the caller frees with delete[]. eOk.
    Tarn::ErrorStatus getName(char16_t*& name) const;
    Tarn::ErrorStatus getName(KoString& name) const;
    /// Validates the name and sets it, keeping the owner's name index right. eDuplicateRecordName when another
    /// record of the table has the name, eInvalidInput for an invalid symbol name; the old name then stays.
    Tarn::ErrorStatus setName(const char16_t* name);

    /// Whether the record came in with an external reference, and whether that reference is resolved.
    bool isDependent() const;
    bool isResolved() const;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// Records of external references are not audited. The first pass checks the object and the description; the
    /// second puts a record outside its table back in and renames one whose name the table refuses.
    /// eUnrecoverableErrors when the database keeps no table for the record.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;
    /// A record wblocked into a database whose tables are not cloned with it is merged into the destination's
    /// table by the clone's duplicate-record rule: mapped onto the record of its name (ignore, unmangle), copied
    /// under a new name (mangle) or in place of it (replace), or copied and added when the name is free.
    Tarn::ErrorStatus wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                  bool isPrimary = true) const override;

    /// Called on the record open for write before it is written to a drawing file of an older version: the
    /// record parks in its round-trip data what that version cannot hold, and takes it back when such a file is
    /// read. The base parks nothing. eOk.
    virtual Tarn::ErrorStatus zsfOutRoundTrip(KoDb::KoDbZsfVersion version);

    KoDbImpSymbolTableRecord* recordImp() const;

protected:
    /// A record whose kind made its own implementation.
    explicit KoDbSymbolTableRecord(KoDbImpSymbolTableRecord* imp);

    /// An erased record is not brought back while another live record of its table has its name
    /// (eDuplicateKey); an undo and the records of the viewport entity table are let through.
    Tarn::ErrorStatus subErase(bool erasing) override;
};

/// Keeps a dynamic block definition's name as its true name (extended data of "KoDbDynamicBlockTrueName"); nothing
/// for any other record, or one in no database. Defined with the dynamic blocks.
KODB_API void kodbiKeepDynamicBlockTrueName(KoDbSymbolTableRecord* record);
