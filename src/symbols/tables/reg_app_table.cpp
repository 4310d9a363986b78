/*
 * Implements the table of registered applications with its records and iterator, and the free
 * functions that register, open and look up applications by name. A record adds one flag byte to
 * the common symbol record; the byte lives in the implementation object and passes through both
 * the zsf and the ztx filers. Most registration looks the name up with the table open for read and
 * goes on to write access only to add a record. The table's audit restores the reserved
 * application. The last functions serve extended data, among them one that supplies a substitute
 * application under a generated name.
 */
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/symbols/tables/reg_app_table.h>

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/assertions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/tables/legacy_record.h>
#include <kodb/symbols/tables/symbol_names.h>
#include <kodb/symbols/tables/symbol_table_pointer.h>

#include "database/audit/audit_result.h"
#include "database/core/database_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/id_ref_queue.h"
#include "database/objects/in_place_reader.h"
#include "database/objects/object_imp.h"
#include "database/objects/xdata.h"
#include "symbols/tables/messages.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"
#include "symbols/tables/typed_table_access.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

KORX_CONS_DEFINE_MEMBERS(KoDbRegAppTableRecord, KoDbSymbolTableRecord, .drawingVersion = KoDb::kZsfR12,
                         .ztxName = u"APPID", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbRegAppTable, KoDbSymbolTable, .drawingVersion = KoDb::kZsfR12, .ztxName = u"TABLE",
                         .appName = u"Plexibase Classes")

namespace {

// The application record's own group, after the name and flags that every symbol record files.
constexpr std::int16_t kGroupAppFlags = 71;

// The state behind an application record. It narrows the name rules for its kind and holds the
// flag byte, which appState reaches from the public record.
class KoDbImpRegAppTableRecord : public KoDbImpSymbolTableRecord
{
public:
    explicit KoDbImpRegAppTableRecord(KoDbRegAppTableRecord* owner) : KoDbImpSymbolTableRecord(owner) {}

    // Application names hold no '|': extended data could not tell them from a bound name.
    std::int32_t nameRules() const override { return 0; }

    // Returns the count of the base class, plus one when the new name still breaks the name rules.
    // A rename that the base counts as 1 thus gives 2 if the new name is invalid too.
    std::int32_t reportNameChange(KoDbAuditInfo* audit, const char16_t* oldName, const char16_t* newName) const override
    {
        std::int32_t reported = KoDbImpSymbolTableRecord::reportNameChange(audit, oldName, newName);
        if (kodb::validateSymbolName(newName, nameRules()) != Tarn::eOk) {
            KoString line;
            kodb::reportAuditLine(audit,
                                  line.format(kodb::messageText(kodb::msg::invalidNameAfterRename), oldName).kwszPtr());
            ++reported;
        }
        return reported;
    }

    // Zero unless set or read. The zsf form files the byte in any case, the ztx form only when it
    // is not zero.
    std::uint8_t mAppFlags = 0;
};

// The cast is unchecked. It holds because the record's constructor hands the base class a
// KoDbImpRegAppTableRecord; a constructor that passed another kind would break each use of the
// flags.
KoDbImpRegAppTableRecord& appState(const KoDbRegAppTableRecord& record)
{
    return *static_cast<KoDbImpRegAppTableRecord*>(record.recordImp());
}

// Falls back to the host's working database. The result can still be null, with no host or no
// working database, so callers pass it on to code that tests for that, such as openTable.
KoDbDatabase* databaseOrWorking(KoDbDatabase* database)
{
    if (database)
        return database;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// Opens the database's application table; null with the status when it cannot be.
KoDbRegAppTable* openTable(KoDbDatabase* database, KoDb::OpenMode mode, Tarn::ErrorStatus& status)
{
    // Set before the test, so that a null database has its own status and is not taken for a table
    // that failed to open.
    status = Tarn::eNullObjectPointer;
    if (!database)
        return nullptr;
    KoDbRegAppTable* object = nullptr;
    status = kodbOpenKoDbObject(object, database->regAppTableId(), mode);
    return status == Tarn::eOk ? object : nullptr;
}

// Closes the table on every path.
struct TableCloser
{
    // The unique_ptr calls this for a non-null table only, so a failed openTable needs no special
    // case. The status of the close is dropped.
    void operator()(KoDbObject* object) const { (void)object->close(); }
};
using OpenTable = std::unique_ptr<KoDbRegAppTable, TableCloser>;

// Adds a new application of that name to an open table; the record is closed or deleted again.
Tarn::ErrorStatus addApplication(KoDbRegAppTable& table, const char16_t* appName, bool checkDuplicate)
{
    // The new record is closed (or deleted, when it never got into the table) also when the add fails on an
    // allocation: a record left open for write would name the application while its data could not be set.
    KoDbObjectPointer<KoDbRegAppTableRecord> record;
    {
        auto* made = new KoDbRegAppTableRecord;
        (void)record.acquire(made);
    }
    // A name that setName refuses skips the add; the record is then still outside the table when
    // it is closed below.
    Tarn::ErrorStatus status = record->setName(appName);
    KoDbObjectId id;
    if (status == Tarn::eOk)
        status = table.tableImp()->addRecord(id, record.object(), checkDuplicate);
    // Closed by hand, not left to the destructor, because the close can fail and its status has to
    // reach the caller. An earlier failure takes precedence over it.
    const Tarn::ErrorStatus closed = record.close();
    return status != Tarn::eOk ? status : closed;
}

} // namespace

// The record

KoDbRegAppTableRecord::KoDbRegAppTableRecord() : KoDbSymbolTableRecord(new KoDbImpRegAppTableRecord(this)) {}

KoDbRegAppTableRecord::~KoDbRegAppTableRecord() = default;

std::uint8_t KoDbRegAppTableRecord::appFlags() const
{
    return appState(*this).mAppFlags;
}

void KoDbRegAppTableRecord::setAppFlags(std::uint8_t flags)
{
    // Has to come before the change: it demands that the record is open for write and lets the old
    // flags be kept for undo.
    assertWriteEnabled();
    appState(*this).mAppFlags = flags;
}

Tarn::ErrorStatus KoDbRegAppTableRecord::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0xCC23CA32, 0x9892, 0x4FBA, {0xA1, 0x08, 0xFE, 0x31, 0xCA, 0x0F, 0x35, 0xA6}};
    return Tarn::eOk;
}

// Files the base fields first and then one byte. zsfInFields reads in the same order, so a field
// added to one needs its match at the same place in the other.
Tarn::ErrorStatus KoDbRegAppTableRecord::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeUInt8(appFlags());
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbRegAppTableRecord::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    // Read into a local first, so that a failed read leaves the record's present flags alone.
    std::uint8_t flags = 0;
    if (filer->readUInt8(&flags) == Tarn::eOk)
        appState(*this).mAppFlags = flags;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbRegAppTableRecord::ztxOutFields(KoDbZtxFiler* filer) const
{
    // Records that come from an external reference are refused for a file only; other kinds of
    // filer still get their fields.
    if (isDependent() && filer->filerType() == KoDb::kFileFiler)
        return Tarn::eXRefDependent;
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpSymbolTableRecord& state = *recordImp();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbRegAppTableRecord");
    (void)filer->writeString(kodb::ztx::kSymbolName, state.name());
    (void)filer->writeInt16(kodb::ztx::kSymbolFlags, state.legacyFlags());
    // Zero is left out, which is why ztxInFields treats this group as optional while it insists on
    // the name and the symbol flags.
    if (appFlags() != 0)
        (void)filer->writeInt16(kGroupAppFlags, appFlags());
    return filer->filerStatus();
}

// Reads the groups after the subclass marker in whatever order they come, noting whether the name
// and the flags were among them. The two are required only once the marker has been found; without
// it the record is left as the base class read it.
Tarn::ErrorStatus KoDbRegAppTableRecord::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    if (!filer->atSubclassData(u"KoDbRegAppTableRecord"))
        return filer->filerStatus();
    KoDbImpSymbolTableRecord& state = *recordImp();
    bool named = false;
    bool flagged = false;
    while (!filer->atEndOfObject() && filer->filerStatus() == Tarn::eOk) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        switch (item.restype) {
        case kodb::ztx::kSymbolName: {
            const char16_t* name = item.resval.rstring ? item.resval.rstring : u"";
            // Checked before it is assigned, so a name that breaks the rules ends the read with an
            // error and does not reach the record.
            if (kodb::validateSymbolName(name, state.nameRules()) != Tarn::eOk) {
                filer->setError(Tarn::eBadZtxSequence, kodb::messageText(kodb::msg::invalidAppName), name);
                return filer->filerStatus();
            }
            state.assignName(name);
            named = true;
            break;
        }
        // The mask clears one bit and keeps the rest of the low byte: a filed value of 0x30 is
        // stored as 0x10.
        case kodb::ztx::kSymbolFlags:
            // An application is never read as resolved.
            state.setLegacyFlags(static_cast<std::uint8_t>(item.resval.rint & ~0x20));
            flagged = true;
            break;
        case kGroupAppFlags: appState(*this).mAppFlags = static_cast<std::uint8_t>(item.resval.rint); break;
        // Groups not known here are passed over, so extra data does not fail the read.
        default: break;
        }
    }
    // An error met while reading is returned as it is, before the tests below could replace it
    // with one about a lacking field.
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    // The name is tested first because the message about lacking flags quotes it.
    if (!named)
        filer->setError(Tarn::eMissingZtxField, kodb::messageText(kodb::msg::recordWithoutName), u"APPID");
    else if (!flagged)
        filer->setError(Tarn::eMissingZtxField, kodb::messageText(kodb::msg::recordWithoutFlags), state.name());
    return filer->filerStatus();
}

// The table

/// The registered applications: the first, "TARN", travels with every copy of the table.
class KoDbImpRegAppTable : public KoDbImpSymbolTable
{
public:
    explicit KoDbImpRegAppTable(KoDbRegAppTable* owner) : KoDbImpSymbolTable(owner, KoDbTableKind::kRegApp, 0, u"APPID")
    {}
};

KoDbRegAppTable::KoDbRegAppTable() : KoDbSymbolTable(new KoDbImpRegAppTable(this)) {}

KoDbRegAppTable::~KoDbRegAppTable() = default;

KoDbObjectId KoDbRegAppTable::tableIdIn(const KoDbDatabase& database)
{
    return database.regAppTableId();
}

Tarn::ErrorStatus KoDbRegAppTable::getAt(const char16_t* name, KoDbRegAppTableRecord*& record, KoDb::OpenMode mode,
                                         bool openErased) const
{
    return kodb::openTableRecord(*this, name, record, mode, openErased);
}

Tarn::ErrorStatus KoDbRegAppTable::add(KoDbObjectId& id, KoDbRegAppTableRecord* record)
{
    return KoDbSymbolTable::add(id, record);
}

Tarn::ErrorStatus KoDbRegAppTable::add(KoDbRegAppTableRecord* record)
{
    return KoDbSymbolTable::add(record);
}

Tarn::ErrorStatus KoDbRegAppTable::newIterator(KoDbRegAppTableIterator*& iterator, bool atBeginning,
                                               bool skipDeleted) const
{
    // With the nothrow form a failed allocation reaches adoptTableIterator as a null pointer, not
    // as an exception.
    return kodb::adoptTableIterator(*this, new (std::nothrow) KoDbRegAppTableIterator, iterator, atBeginning,
                                    skipDeleted);
}

Tarn::ErrorStatus KoDbRegAppTable::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0x713C0E8A, 0x5AE8, 0x4695, {0xB4, 0x42, 0x5E, 0xD6, 0xC4, 0xFE, 0x5C, 0x42}};
    return Tarn::eOk;
}

// For the clone, copy and purge filers the first record is reported as a hard reference ahead of
// the base fields, which is how it comes along with a copied table. Other filers get the base
// fields alone.
Tarn::ErrorStatus KoDbRegAppTable::zsfOutFields(KoDbZsfFiler* filer) const
{
    const KoDb::FilerType type = filer->filerType();
    const bool carriesFirst = type == KoDb::kWblockCloneFiler || type == KoDb::kPurgeFiler ||
                              type == KoDb::kCopyFiler || type == KoDb::kDeepCloneFiler;
    // The count is tested because idAt(0) needs a first record to exist.
    if (carriesFirst && tableImp()->count() > 0) {
        KoDbIdRefQueue queue;
        queue.add(tableImp()->idAt(0), KoDbReferenceKind::kHardPointer);
        const Tarn::ErrorStatus added = filer->addReferences(queue);
        if (added != Tarn::eOk)
            return added;
    }
    return KoDbSymbolTable::zsfOutFields(filer);
}

// The audit

Tarn::ErrorStatus KoDbRegAppTableRecord::audit(KoDbAuditInfo* auditInfo)
{
    // Taken before the base audit runs, so that the result covers what the base finds as well as
    // what is found here.
    const kodb::AuditCounts before(auditInfo);
    const Tarn::ErrorStatus base = KoDbSymbolTableRecord::audit(auditInfo);
    if (!auditInfo || base == Tarn::eUnrecoverableErrors)
        return base;
    if (auditInfo->fixErrors())
        assertWriteEnabled();
    return before.result(auditInfo);
}

// After the base audit, and not in the first pass, makes sure that the reserved application exists
// and is not erased. Without fixErrors it only reports. The record, whether found or newly made,
// is then audited itself and closed.
Tarn::ErrorStatus KoDbRegAppTable::audit(KoDbAuditInfo* auditInfo)
{
    const kodb::AuditCounts before(auditInfo);
    const Tarn::ErrorStatus base = KoDbSymbolTable::audit(auditInfo);
    if (!auditInfo || base == Tarn::eUnrecoverableErrors || auditInfo->auditPass() == KoDbAuditInfo::PASS1)
        return base;
    const bool fix = auditInfo->fixErrors();
    KoDbObjectId id;
    KoDbObject* record = nullptr;
    // The last argument lets the search find erased records too. An erased reserved application
    // therefore goes to the branch that unerases it, and no second record of the same name is
    // made.
    if (tableImp()->getAt(kodbReservedAppName, id, true) != Tarn::eOk) {
        auditInfo->printError(u"RegApp", kodbReservedAppName, u"missing", u"");
        auditInfo->errorsFound(1);
        if (fix) {
            assertWriteEnabled();
            auto* made = new KoDbRegAppTableRecord;
            Tarn::ErrorStatus status = made->setName(kodbReservedAppName);
            if (status == Tarn::eOk)
                status = tableImp()->addRecord(id, made, true);
            // Ownership depends on how far the add came. On success the record stays open for the
            // audit below. On failure a null id means that no database has taken it, so it is
            // deleted; with an id it belongs to a database and may only be closed.
            if (status == Tarn::eOk) {
                auditInfo->errorsFixed(1);
                record = made;
            } else if (made->objectId().isNull())
                delete made;
            else
                (void)made->close();
        }
    } else if (kodbOpenKoDbObject(record, id, fix ? KoDb::kForWrite : KoDb::kForRead, true) == Tarn::eOk &&
               record->isErased()) {
        auditInfo->printError(record, u"IsErased", u"", u"Unerase");
        auditInfo->errorsFound(1);
        if (fix && record->erase(false) == Tarn::eOk)
            auditInfo->errorsFixed(1);
    }
    // The open in the condition above also sets this pointer for a sound record, so that one is
    // audited and closed here as well.
    if (record) {
        (void)record->audit(auditInfo);
        (void)record->close();
    }
    return before.result(auditInfo);
}

// The iterator

Tarn::ErrorStatus KoDbRegAppTableIterator::getRecord(KoDbRegAppTableRecord*& record, KoDb::OpenMode mode,
                                                     bool openErased) const
{
    return kodb::openIteratorRecord(*this, record, mode, openErased);
}

Tarn::ErrorStatus KoDbRegAppTableIterator::seek(const KoDbRegAppTableRecord* record)
{
    return KoDbSymbolTableIterator::seek(record);
}

// Registration

bool registerAppID(KoDbDatabase* database, const char16_t* appName)
{
    KoDbSymbolTablePointer<KoDbRegAppTable> table(databaseOrWorking(database), KoDb::kForRead);
    if (table.openStatus() != Tarn::eOk)
        return false;
    // A name already in the table counts as success, so a caller may register the same application
    // repeatedly. This test needs read access only.
    if (table->has(appName))
        return true;
    // Write access is asked for only now; when it is refused, the name stays unregistered and the
    // answer is false.
    if (table->upgradeOpen() != Tarn::eOk)
        return false;
    return addApplication(*table, appName, true) == Tarn::eOk;
}

namespace kodb {

bool registerApplication(KoDbDatabase* database, const char16_t* name)
{
    return registerAppID(database, name);
}

} // namespace kodb

bool regAppName(const char16_t* appName, KoDbDatabase* database)
{
    KoDbRegAppTableRecord* record = nullptr;
    if (regAppNameAddSymbol(record, appName, databaseOrWorking(database)) != Tarn::eOk)
        return false;
    // The record comes back open for write, whether found or made, so it has to be closed here; a
    // failed close makes the whole call fail.
    return record->close() == Tarn::eOk;
}

// A table that cannot be opened gives false as well, so false does not prove that the name is
// free.
bool isAppIDRegistered(KoDbDatabase* database, const char16_t* name)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    OpenTable table(openTable(databaseOrWorking(database), KoDb::kForRead, status));
    return table && table->has(name);
}

// On eOk the record is open for write, be it an existing one or a new one, and the caller has to
// close it. Unlike registerAppID, this function does not replace a null database with the working
// one.
Tarn::ErrorStatus regAppNameAddSymbol(KoDbRegAppTableRecord*& record, const char16_t* name, KoDbDatabase* database)
{
    record = nullptr;
    if (!name)
        return Tarn::eInvalidInput;
    if (!database)
        return Tarn::eNullObjectPointer;
    Tarn::ErrorStatus status = Tarn::eOk;
    OpenTable table(openTable(database, KoDb::kForRead, status));
    if (!table)
        return Tarn::eInvalidObjectId;
    if (table->getAt(name, record, KoDb::kForWrite) == Tarn::eOk)
        return Tarn::eOk;
    auto* made = new KoDbRegAppTableRecord;
    // From here each step runs only if the one before it succeeded: name, entry into the database,
    // write access to the table, entry into the table.
    status = made->setName(name);
    if (status == Tarn::eOk)
        status = database->addKoDbObject(made);
    if (status == Tarn::eOk)
        status = table->upgradeOpen();
    KoDbObjectId id;
    if (status == Tarn::eOk)
        status = table->tableImp()->addRecord(id, made, true, true);
    // As in the table's audit, a null id shows that the record is still owned here and can be
    // deleted.
    if (status != Tarn::eOk) {
        if (made->objectId().isNull())
            delete made;
        else
            (void)made->close();
        return status;
    }
    record = made;
    return Tarn::eOk;
}

// Checks the name before it touches the table and opens the table for write at once. There is no
// search beforehand, so the answer for a name already present is that of addRecord's duplicate
// check.
Tarn::ErrorStatus registerAppDim(KoDbDatabase* database, const char16_t* appName)
{
    KoDbDatabase* db = databaseOrWorking(database);
    const Tarn::ErrorStatus valid = kodb::validateSymbolName(appName, 0);
    if (valid != Tarn::eOk)
        return valid;
    Tarn::ErrorStatus status = Tarn::eOk;
    OpenTable table(openTable(db, KoDb::kForWrite, status));
    if (!table)
        return status;
    return addApplication(*table, appName, true);
}

bool ensureMultileaderVersionApp(KoDbDatabase* database)
{
    return registerAppID(databaseOrWorking(database), u"TARN_MLEADERVER");
}

// The table is closed on return while the record stays open for the caller. A null database is an
// error here, not a request for the working one.
Tarn::ErrorStatus openRegAppRecord(KoDbRegAppTableRecord*& record, const char16_t* appName, KoDbDatabase* database,
                                   KoDb::OpenMode mode, bool openErased)
{
    record = nullptr;
    Tarn::ErrorStatus status = Tarn::eOk;
    OpenTable table(openTable(database, KoDb::kForRead, status));
    if (!table)
        return status;
    return table->getAt(appName, record, mode, openErased);
}

// The services that extended data asks of the tables

namespace kodb {

// Gives one status for all failures, be it a null argument, an unreadable table or an unknown
// name, so callers have a single case to handle. The id is cleared first.
Tarn::ErrorStatus findRegisteredApplication(KoDbDatabase* database, const char16_t* name, KoDbObjectId& id)
{
    id.setNull();
    if (!database || !name)
        return Tarn::eRegappIdNotFound;
    // Extended data asks for its applications all the time: a closed table in memory is read in place.
    InPlaceReader<KoDbRegAppTable> table;
    if (table.read(database->regAppTableId()) != Tarn::eOk)
        return Tarn::eRegappIdNotFound;
    return table->getAt(name, id) == Tarn::eOk ? Tarn::eOk : Tarn::eRegappIdNotFound;
}

Tarn::ErrorStatus symbolRecordName(KoDbObjectId id, char16_t*& name)
{
    name = nullptr;
    KoDbSymbolTableRecord* object = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, id, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    // This pointer belongs to the record, so the text is copied before the record is closed; the
    // caller owns the copy.
    const char16_t* own = nullptr;
    (void)object->getName(own);
    const Tarn::ErrorStatus copied = koutNewString(own, name);
    (void)object->close();
    return copied;
}

KoDbObjectId replacementApplication(KoDbDatabase* database)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    if (!imp || imp->regAppTableId().isNull())
        return KoDbObjectId::kNull;
    Tarn::ErrorStatus status = Tarn::eOk;
    OpenTable table(openTable(database, KoDb::kForWrite, status));
    if (!table)
        return KoDbObjectId::kNull;
    std::vector<KoDbObjectId>& made = imp->replacementApplications();
    std::int32_t& counter = imp->replacementApplicationCounter();
    KoDbObjectId taken;
    // Bounds the search: with three records in the table at most four names are tried.
    const std::int32_t tries = table->tableImp()->count() + 1;
    for (std::int32_t attempt = 0; attempt < tries; ++attempt) {
        const std::u16string name(KoString().format(u"_APP%d", counter).kwszPtr());
        KoDbObjectId existing;
        // Erased records are searched too, so a name that one of them holds is not given out
        // again.
        if (table->getAt(name.c_str(), existing, true) != Tarn::eOk) {
            // The duplicate check is turned off because the line above has just made that search.
            // The new id is not handed back by the add, hence the second getAt.
            if (addApplication(*table, name.c_str(), false) != Tarn::eOk)
                return KoDbObjectId::kNull;
            (void)table->getAt(name.c_str(), existing);
            made.push_back(existing);
            (void)koutPrintf(kodb::messageText(kodb::msg::replacementApplication), name.c_str());
            ++counter;
            return existing;
        }
        ++counter;
        const bool standsIn = std::find(made.begin(), made.end(), existing) != made.end();
        if (!existing.isErased()) {
            taken = existing;
            if (standsIn)
                return existing;
        }
    }
    return taken;
}

void uneraseApplication(KoDbObjectId id)
{
    KoDbObject* object = nullptr;
    // Opening with erased objects allowed is what makes the record reachable. An id of another
    // class, or one that does not open, is silently left alone.
    if (kodbOpenKoDbObject(object, id, KoDb::kForWrite, KoDbRegAppTableRecord::desc(), true) != Tarn::eOk)
        return;
    (void)object->erase(false);
    (void)object->close();
}

} // namespace kodb
