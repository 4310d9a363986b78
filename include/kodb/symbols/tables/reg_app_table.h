#pragma once

#include <kodb/database/ids/open_mode.h>
#include <kodb/database/objects/app_registration.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>

#include <cstdint>

/// The name of the application that every drawing registers first; extended data of the library's own files
/// falls back to it.
inline constexpr const char16_t* kodbReservedAppName = u"TARN";

/// A registered application: a name under which objects keep extended data.
class KODB_API KoDbRegAppTableRecord : public KoDbSymbolTableRecord
{
    KORX_DECLARE_MEMBERS(KoDbRegAppTableRecord);

public:
    KoDbRegAppTableRecord();
    ~KoDbRegAppTableRecord() override;

    /// A value kept and filed with the application; the library does not interpret it.
    std::uint8_t appFlags() const;
    void setAppFlags(std::uint8_t flags);

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// Xref-dependent applications are not written to exchange files: eXRefDependent.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// The audit of every record; a record that is to be fixed is marked changed.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;
};

class KoDbRegAppTableIterator;

/// The registered-application table of a database.
class KODB_API KoDbRegAppTable : public KoDbSymbolTable
{
    KORX_DECLARE_MEMBERS(KoDbRegAppTable);

public:
    KoDbRegAppTable();
    ~KoDbRegAppTable() override;

    /// The database's registered-application table, for KoDbSymbolTablePointer.
    static KoDbObjectId tableIdIn(const KoDbDatabase& database);

    using KoDbSymbolTable::add;
    using KoDbSymbolTable::getAt;
    Tarn::ErrorStatus getAt(const char16_t* name, KoDbRegAppTableRecord*& record, KoDb::OpenMode mode,
                            bool openErased = false) const;
    Tarn::ErrorStatus add(KoDbObjectId& id, KoDbRegAppTableRecord* record);
    Tarn::ErrorStatus add(KoDbRegAppTableRecord* record);
    using KoDbSymbolTable::newIterator;
    Tarn::ErrorStatus newIterator(KoDbRegAppTableIterator*& iterator, bool atBeginning = true,
                                  bool skipDeleted = true) const;

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    /// Before the table's own fields, clone, copy and purge filers get the first application as a reference, so
    /// that it is always carried along and never purged.
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// The audit of every table, and then the reserved application: missing, it is made again; erased, it is
    /// brought back.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;
};

class KODB_API KoDbRegAppTableIterator : public KoDbSymbolTableIterator
{
public:
    Tarn::ErrorStatus getRecord(KoDbRegAppTableRecord*& record, KoDb::OpenMode mode, bool openErased = false) const;
    using KoDbSymbolTableIterator::seek;
    Tarn::ErrorStatus seek(const KoDbRegAppTableRecord* record);

private:
    friend class KoDbRegAppTable;
    KoDbRegAppTableIterator() = default;
};

/// The same, through the register-and-open service.
KODB_API bool regAppName(const char16_t* appName, KoDbDatabase* database);
/// Adds a new application: the name must be a symbol name without '|'. eDuplicateRecordName when it is there.
KODB_API Tarn::ErrorStatus registerAppDim(KoDbDatabase* database, const char16_t* appName);
/// Registers "TARN_MLEADERVER" when missing.
KODB_API bool ensureMultileaderVersionApp(KoDbDatabase* database);
/// Opens the application record of that name; the caller closes it. eNullObjectPointer without database.
KODB_API Tarn::ErrorStatus openRegAppRecord(KoDbRegAppTableRecord*& record, const char16_t* appName,
                                            KoDbDatabase* database, KoDb::OpenMode mode, bool openErased = false);
