#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/platform/export.h>

class KoDbImpSymbolTable;
class KoRxClass;
class KoDbImpSymbolTableIterator;
class KoDbSymbolTableIterator;
class KoDbSymbolTableRecord;

/// A table of named records of one kind. Records keep their place (their index) in the order they were added;
/// erasing a record leaves its place, and iterators and lookups pass over it. Lookups by name use an index sorted
/// by the order of symbol names (case ignored), built on the first lookup and kept through additions and renames,
/// so that they cost logarithmic time.
class KODB_API KoDbSymbolTable : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbSymbolTable);

public:
    ~KoDbSymbolTable() override;

    /// The id of the live record of that name (erased ones too with openErased). eInvalidKey for a null name,
    /// eKeyNotFound.
    Tarn::ErrorStatus getAt(const char16_t* name, KoDbObjectId& id, bool openErased = false) const;
    /// The same record, opened in `mode`; the caller closes it.
    Tarn::ErrorStatus getAt(const char16_t* name, KoDbSymbolTableRecord*& record, KoDb::OpenMode mode,
                            bool openErased = false) const;
    bool has(const char16_t* name) const;
    bool has(KoDbObjectId id) const;

    /// Appends a record, adding it to the table's database when it has no id yet; the table must be open for
    /// write. eDuplicateRecordName when the table holds its name, eNoDatabase for a table outside a database.
    Tarn::ErrorStatus add(KoDbObjectId& id, KoDbSymbolTableRecord* record);
    Tarn::ErrorStatus add(KoDbSymbolTableRecord* record);

    /// A new iterator that the caller deletes; eOk or, leaving `iterator` null, the failure.
    Tarn::ErrorStatus newIterator(KoDbSymbolTableIterator*& iterator, bool atBeginning = true,
                                  bool skipDeleted = true) const;

    /// Replays a change of one place of the record list, writing the change back for redo.
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// The object's audit; after the first pass also each entry (listed once, opening, owned by the table), the
    /// empty places and the records whose names clash. eUnrecoverableErrors when the database keeps no table of
    /// this kind; a table that is not the database's own is left alone.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;

    KoDbImpSymbolTable* tableImp() const;

protected:
    explicit KoDbSymbolTable(KoDbImpSymbolTable* imp);
};

/// Walks a table by position, forward or backward, optionally passing over erased records. It holds positions,
/// not records: records added while it lives are seen at their places.
class KODB_API KoDbSymbolTableIterator
{
public:
    virtual ~KoDbSymbolTableIterator();
    KoDbSymbolTableIterator(const KoDbSymbolTableIterator&) = delete;
    KoDbSymbolTableIterator& operator=(const KoDbSymbolTableIterator&) = delete;

    void start(bool atBeginning = true, bool skipDeleted = true);
    bool done() const;
    void step(bool forward = true, bool skipDeleted = true);
    /// eIteratorDone when done, eInvalidIndex at a null id.
    Tarn::ErrorStatus getRecordId(KoDbObjectId& id) const;
    /// Opens the record at the position; the caller closes it. eIteratorDone, eNullObjectId, eNotThatKindOfClass,
    /// or the open's status.
    Tarn::ErrorStatus getRecord(KoDbSymbolTableRecord*& record, KoDb::OpenMode mode, bool openErased = false) const;
    /// Moves to a record of this table: eRecordNotInTable, leaving the position, for a record of another.
    Tarn::ErrorStatus seek(KoDbObjectId id);
    Tarn::ErrorStatus seek(const KoDbSymbolTableRecord* record);

    KoDbImpSymbolTableIterator* imp() const { return mImp; }
    /// Takes over an implementation made by the table.
    void setImp(KoDbImpSymbolTableIterator* imp);

protected:
    KoDbSymbolTableIterator();

private:
    friend class KoDbSymbolTable;
    KoDbImpSymbolTableIterator* mImp = nullptr;
};

/// Whether an id may be stored in an object: valid (eInvalidInput), of the class (eWrongObjectType) and of the
/// object's database (eWrongDatabase); eOk.
KODB_API Tarn::ErrorStatus kodbCheckSameDatabase(KoDbObjectId id, const KoRxClass* requiredClass,
                                                 const KoDbObject* object);
