// The replacements that audit and recover make for missing or wrongly typed symbol table records.

#include <kodb/database/audit/audit_recreate.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>

#include <atomic>
#include <string>

#include "database/core/database_imp.h"
#include "database/objects/object_imp.h"
#include "runtime/classes/class_table.h"
#include "symbols/tables/audit_tables.h"

KORX_CONS_DEFINE_MEMBERS(KoDbAuditRecreatePE, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoDbSymbolTableRecordRecreator, KoDbAuditRecreatePE)

KoDbAuditRecreatePE::KoDbAuditRecreatePE() = default;
KoDbAuditRecreatePE::~KoDbAuditRecreatePE() = default;

// The base answer is a refusal: no object and false. The output is cleared so that a caller never
// reads a stale pointer.
bool KoDbAuditRecreatePE::recreateObject(KoDbObject*& replacement, KoDbObjectId, KoRxClass*, KoDbDatabase*,
                                         KoDbAuditInfo*)
{
    replacement = nullptr;
    return false;
}

bool KoDbAuditRecreatePE::substituteId(KoDbObjectId& substitute, KoDbObjectId, KoRxClass*, KoDbDatabase*,
                                       KoDbAuditInfo*)
{
    substitute.setNull();
    return false;
}

namespace {

// Numbers the "$AUDIT_BAD_" names; one sequence for the whole process. Thread rule: atomic, as two threads may
// audit two drawings.
std::atomic<std::int32_t> gBadRecordCounter{0};

// Joins prefix, class name and number: for a class named X the process's first name is
// $AUDIT_BAD_X1. The number is shared by all classes, so the next name for a class Y ends in 2.
std::u16string nextBadName(KoDbSymbolTable* table, const KoRxClass* required)
{
    for (;;) {
        std::u16string name = u"$AUDIT_BAD_";
        name += required->name();
        // fetch_add returns the value before the increment, hence the + 1. Relaxed order is
        // enough, as the number only has to be unique.
        for (char c : std::to_string(gBadRecordCounter.fetch_add(1, std::memory_order_relaxed) + 1))
            name += static_cast<char16_t>(c);
        KoDbObjectId existing;
        // A name found in the table costs its number and the loop tries the next; any status other
        // than eOk counts as free.
        if (table->getAt(name.c_str(), existing, true) != Tarn::eOk)
            return name;
    }
}

// Whether `id` may be replaced at all: only ids of the database, never the spaces or layer "0".
bool mayReplace(KoDbObjectId id, KoDbDatabase* db, kodb::AuditTableKind kind)
{
    // A null id names no existing object, so there is nothing to protect.
    if (id.isNull())
        return true;
    if (id.originalDatabase() != db || id.stub()->isForwarding())
        return false;
    KoDbImpDatabase* imp = KoDbImpDatabase::of(db);
    if (kind == kodb::AuditTableKind::kBlock && (id == imp->modelSpaceId() || id == imp->paperSpaceId()))
        return false;
    if (kind == kodb::AuditTableKind::kLayer && id == db->layerZero())
        return false;
    return true;
}

// The record takes over the stub of the bad id; whatever stood there lets go of it first.
Tarn::ErrorStatus takeOverHandle(KoDbSymbolTableRecord* record, KoDbObjectId id, KoDbDatabase* db)
{
    KoDbStub* stub = id.stub();
    if (KoDbObject* previous = stub->residentObject()) {
        // Whoever has the old object open still holds a pointer to it, so it must not be deleted.
        // The same status is returned for an object open for reading.
        if (previous->isReadEnabled() || previous->isWriteEnabled())
            return Tarn::eWasOpenForWrite;
        // Detached before the delete, so that the stub is free for the new record and does not
        // keep pointing at the deleted object.
        previous->imp()->detachFromStub();
        delete previous;
    }
    stub->setFlag(KoDbStub::kInFile, true);
    stub->setFlag(KoDbStub::kFileCopyCurrent, false);
    stub->setRawTarget(0);
    stub->setErased(false);
    KoDbObjectId placed;
    // Uses the handle of the bad id itself, so that references to it lead to the new record.
    return KoDbImpDatabase::of(db)->addKoDbObjectAtKoDbHandle(&placed, record, id.nonForwardedHandle(), true);
}

} // namespace

KoDbSymbolTableRecordRecreator::KoDbSymbolTableRecordRecreator() = default;
KoDbSymbolTableRecordRecreator::~KoDbSymbolTableRecordRecreator() = default;

// Makes a record of the required class under an unused name and adds it to its table. On success
// the record is handed over open and the caller closes it, as substituteId does; on failure
// replacement stays null.
bool KoDbSymbolTableRecordRecreator::recreateObject(KoDbObject*& replacement, KoDbObjectId id, KoRxClass* required,
                                                    KoDbDatabase* db, KoDbAuditInfo*)
{
    replacement = nullptr;
    if (!required || !db)
        return false;
    const kodb::AuditTableKind kind = kodb::auditRecordKindOf(required);
    if (kind == kodb::AuditTableKind::kNone)
        return false;
    // Decided before the table is opened for write: finding layer "0" reads that table.
    if (!mayReplace(id, db, kind))
        return false;
    KoDbSymbolTable* table = nullptr;
    if (kodb::openAuditTable(db, kind, table, KoDb::kForWrite) != Tarn::eOk)
        return false;
    const std::u16string name = nextBadName(table, required);
    KoDbSymbolTableRecord* record = KoDbSymbolTableRecord::cast(required->create());
    if (!record) {
        (void)table->close();
        return false;
    }
    (void)record->setName(name.c_str());
    Tarn::ErrorStatus status = Tarn::eOk;
    // With a null id there is no handle to take over, and the record goes straight to the table's
    // add.
    if (!id.isNull() && !id.stub()->hasFlag(KoDbStub::kSpaceStub))
        status = takeOverHandle(record, id, db);
    if (status == Tarn::eOk)
        status = table->add(record);
    (void)table->close();
    if (status != Tarn::eOk) {
        // A record without an id belongs to no database and is deleted here; one that already has
        // an id belongs to the database and may only be closed.
        if (record->objectId().isNull())
            delete record;
        else
            (void)record->close();
        return false;
    }
    replacement = record;
    return true;
}

// Finds a valid id to stand in for a bad one. Null ids share one substitute per table kind, while
// each call with a non-null id makes a new record.
bool KoDbSymbolTableRecordRecreator::substituteId(KoDbObjectId& substitute, KoDbObjectId id, KoRxClass* required,
                                                  KoDbDatabase* db, KoDbAuditInfo* info)
{
    substitute.setNull();
    if (!required || !db)
        return false;
    const kodb::AuditTableKind kind = kodb::auditRecordKindOf(required);
    if (kind == kodb::AuditTableKind::kNone)
        return false;
    // A database made where a deleted one stood has a number of its own: the substitutes of the old one go.
    const std::uint64_t generation = KoDbImpDatabase::of(db)->runtimeId();
    if (db != mDatabase || generation != mGeneration) {
        mSubstitutes.clear();
        mDatabase = db;
        mGeneration = generation;
    }
    const auto slot = static_cast<std::size_t>(kind);
    // The size is tested first because the list grows on demand and may not reach this kind yet.
    if (id.isNull() && slot < mSubstitutes.size() && mSubstitutes[slot].isValid()) {
        substitute = mSubstitutes[slot];
        return true;
    }
    KoDbObjectId target;
    // The bad id keeps its own stub; the new record goes to a freshly issued handle, which
    // recreateObject then takes over.
    if (!id.isNull()) {
        KoDbStub* stub = nullptr;
        KoDbImpDatabase* imp = KoDbImpDatabase::of(db);
        if (imp->handleTable().findOrAdd(stub, imp->issueKoDbHandle()) != Tarn::eOk)
            return false;
        target = KoDbObjectId(stub);
    }
    KoDbObject* replacement = nullptr;
    if (!recreateObject(replacement, target, required, db, info) || !replacement)
        return false;
    if (replacement->objectId().isNull()) {
        delete replacement;
        return false;
    }
    if (id.isNull()) {
        // For slot 3 an empty list grows to 4; the slots 0 to 2 hold default ids until their kinds
        // need one.
        if (mSubstitutes.size() <= slot)
            mSubstitutes.resize(slot + 1);
        mSubstitutes[slot] = replacement->objectId();
    }
    // Read before the close, after which the pointer must not be used.
    substitute = replacement->objectId();
    (void)replacement->close();
    return true;
}
