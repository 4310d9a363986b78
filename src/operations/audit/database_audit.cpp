// The audit of a whole database: the walk over its objects, the walk over their extended data, and the passes.

#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/operations/cloning/cloning.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>

#include <memory>

#include "database/audit/audit_info_imp.h"
#include "database/core/database_imp.h"
#include "database/core/dbmod_changes.h"
#include "database/ids/object_reader.h"
#include "database/objects/object_imp.h"
#include "database/objects/xdata.h"
#include "operations/audit/dictionary_audit.h"
#include "operations/audit/messages.h"
#include "runtime/host/fatal.h"

namespace {

// The audit step that the status lines name while extended data are checked.
constexpr std::int16_t kXDataAuditStep = 5;
// The modification bit of a change to the drawing's objects.
constexpr std::int32_t kObjectsChanged = 1;

// Tables, their records and dictionaries hold the drawing together: a failing one is reported, never erased.
bool mayBeErasedByAudit(const KoDbObject* object)
{
    return !object->isKindOf(KoDbSymbolTable::desc()) && !object->isKindOf(KoDbSymbolTableRecord::desc()) &&
           !object->isKindOf(KoDbDictionary::desc());
}

void sendCountLine(KoDbAuditInfo* info, kodb::MessageId message)
{
    const std::u16string line = kodb::formatMessage(message, info->numEntities());
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
        host->auditPrintReport(info, line.c_str(), 0);
}

Tarn::ErrorStatus runGuarded(KoDbObject* object, KoDbAuditInfo* info)
{
    try {
        return object->audit(info);
    } catch (...) {
        KoDbImpAuditInfo* imp = KoDbImpAuditInfo::getImp(info);
        imp->setUnrecoverable(true);
        return Tarn::eUnrecoverableErrors;
    }
}

// A failing object: one line, and when fixing the object goes unless it is structural.
void reportFailure(KoDbObject* object, KoDbStub* stub, KoDbAuditInfo* info, Tarn::ErrorStatus status,
                   std::int32_t errorsBefore, std::int32_t fixesBefore)
{
    const bool erase = info->fixErrors() && mayBeErasedByAudit(object);
    const std::u16string validation =
        kodb::formatMessage(info->fixErrors() ? kodb::msg::auditCouldNotRepair : kodb::msg::auditNotRepaired);
    const std::u16string defaultText =
        erase ? kodb::formatMessage(kodb::msg::auditObjectErased) : std::u16string(tarnErrorStatusText(status));
    // An audit that failed without counting anything still leaves one error behind.
    if (info->numErrors() == errorsBefore)
        info->errorsFound(1);
    info->printError(object, u"", validation.c_str(), defaultText.c_str());
    if (!erase)
        return;
    if (object->erase(true) != Tarn::eOk)
        stub->setErased(true);
    ++KoDbImpAuditInfo::coreInfo(info)->numErased;
    info->errorsFixed((info->numErrors() - errorsBefore) - (info->numFixes() - fixesBefore));
}

// The owner that the audit settles on replaces a wrong one.
void checkOwner(KoDbObject* object, KoDbAuditInfo* info, std::int32_t errorsBefore, std::int32_t fixesBefore)
{
    const KoDbObjectId owner = object->ownerId();
    KoDbObjectId settled;
    if (info->fetchObject(owner, settled, KoDbObject::desc(), true, info->fixErrors()) == Tarn::eOk &&
        settled != owner && object->isWriteEnabled())
        (void)object->setOwnerId(settled);
    const std::int32_t newErrors = info->numErrors() - errorsBefore;
    const std::int32_t newFixes = info->numFixes() - fixesBefore;
    if (info->fixErrors() && newErrors != newFixes)
        info->errorsFixed(newErrors);
}

// An object that the read left out, as its record was damaged: one line names its handle. Nothing can mend it
// here; a recovering read may bring it back.
void reportLost(const KoDbStub& stub, const kodb::ObjectReader* reader, KoDbAuditInfo* info)
{
    if (!reader || !reader->isLost(stub))
        return;
    char16_t handle[KoDbHandle::kTextCapacity] = {};
    stub.ownHandle().getIntoAsciiBuffer(handle);
    const std::u16string why = kodb::formatMessage(kodb::msg::auditObjectLost);
    const std::u16string validation =
        kodb::formatMessage(info->fixErrors() ? kodb::msg::auditCouldNotRepair : kodb::msg::auditNotRepaired);
    info->errorsFound(1);
    info->printError(handle, why.c_str(), validation.c_str(), u"");
}

} // namespace

Tarn::ErrorStatus KoDbImpDatabase::auditObjects(KoDbAuditInfo* info)
{
    if (!info)
        return Tarn::eOk;
    KoDbImpAuditInfo* imp = KoDbImpAuditInfo::getImp(info);
    info->resetNumEntities();
    const std::int32_t errorsAtStart = info->numErrors();
    const bool passOne = info->auditPass() == KoDbAuditInfo::PASS1;
    const char16_t* progress =
        kodb::messageText(passOne ? kodb::msg::auditPassOneProgress : kodb::msg::auditPassTwoProgress);

    // The audits may add objects (replacements, missing defaults): those are not walked in this pass.
    std::vector<KoDbStub*> stubs;
    {
        KoDbHandleTableIterator iterator(mHandleTable);
        for (iterator.start(); !iterator.done(); iterator.step())
            stubs.push_back(iterator.stub());
    }
    for (KoDbStub* stub : stubs) {
        if (stub->isForwarding() || stub->hasFlag(KoDbStub::kUnappended))
            continue;
        KoDbObject* object = nullptr;
        if (stub->getObject(object) != Tarn::eOk || !object || stub->isErased()) {
            if (passOne && !stub->isErased())
                reportLost(*stub, objectReader(), info);
            continue;
        }
        imp->setAlreadyReported(false);
        if (kodbOpenKoDbObject(object, KoDbObjectId(stub), KoDb::kForRead) != Tarn::eOk)
            continue;
        if (info->fixErrors() && object->upgradeOpen() != Tarn::eOk) {
            (void)object->close();
            continue;
        }
        const std::int32_t errorsBefore = info->numErrors();
        const std::int32_t fixesBefore = info->numFixes();
        const Tarn::ErrorStatus status = runGuarded(object, info);
        if (status == Tarn::eOk || status == Tarn::eFixedAllErrors) {
            if (status == Tarn::eFixedAllErrors && !imp->alreadyReported()) {
                const std::u16string allFixed = kodb::formatMessage(kodb::msg::auditAllFixed);
                info->printError(object, u"", allFixed.c_str(), u"");
            }
            checkOwner(object, info, errorsBefore, fixesBefore);
        } else {
            reportFailure(object, stub, info, status, errorsBefore, fixesBefore);
        }
        info->incNumEntities();
        info->printNumEntities(progress);
        (void)object->close();
    }
    const bool newErrors = info->numErrors() != errorsAtStart;
    sendCountLine(info, passOne ? (newErrors ? kodb::msg::auditPassOneDoneWithErrors : kodb::msg::auditPassOneDone)
                                : (newErrors ? kodb::msg::auditPassTwoDoneWithErrors : kodb::msg::auditPassTwoDone));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpDatabase::auditXData(KoDbAuditInfo* info)
{
    if (!info)
        return Tarn::eOk;
    info->resetNumEntities();
    // The host's status lines show the extended-data step; a fixing walk counts as a change of the drawing.
    ausethd(kXDataAuditStep, nullptr);
    if (info->fixErrors())
        (void)kodb::changeDbmod(publicDatabase(), kObjectsChanged);
    const char16_t* progress = kodb::messageText(kodb::msg::auditXDataProgress);
    std::vector<KoDbStub*> stubs;
    {
        KoDbHandleTableIterator iterator(mHandleTable);
        for (iterator.start(); !iterator.done(); iterator.step())
            stubs.push_back(iterator.stub());
    }
    for (KoDbStub* stub : stubs) {
        KoDbObject* object = stub->isForwarding() ? nullptr : stub->residentObject();
        if (!object || stub->isErased() || stub->hasFlag(KoDbStub::kBeingFreed))
            continue;
        KoDbImpObject* objectImp = object->imp();
        const bool wasOpen = objectImp->isReadEnabled() || objectImp->isWriteEnabled();
        bool opened = false;
        bool upgraded = false;
        if (!wasOpen) {
            KoDbObject* reopened = nullptr;
            if (kodbOpenKoDbObject(reopened, KoDbObjectId(stub),
                                   info->fixErrors() ? KoDb::kForWrite : KoDb::kForRead) != Tarn::eOk)
                continue;
            opened = true;
        } else if (info->fixErrors() && !object->isWriteEnabled()) {
            if (object->upgradeOpen() != Tarn::eOk)
                continue;
            upgraded = true;
        }
        if (KoZoVData* xdata = objectImp->getKoZoVData())
            (void)xdata->audit(info, object);
        if (opened)
            (void)object->close();
        else if (upgraded)
            (void)object->downgradeOpen();
        info->incNumEntities();
        info->printNumEntities(progress);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDatabase::auditXData(KoDbAuditInfo* info)
{
    return imp()->auditXData(info);
}

Tarn::ErrorStatus kodbAuditDatabase(KoDbDatabase* database, KoDbAuditInfo* info, bool fixErrors)
{
    if (!database || !info)
        return Tarn::eInvalidInput;
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    info->setFixErrors(fixErrors);
    const std::int32_t errorsBefore = info->numErrors();
    const std::int32_t fixesBefore = info->numFixes();
    // The header first: the objects' audits may make objects, which take handles from its seed.
    (void)imp->header().audit(info);
    info->setAuditPass(KoDbAuditInfo::PASS1);
    (void)imp->auditObjects(info);
    info->setAuditPass(KoDbAuditInfo::PASS2);
    (void)imp->auditObjects(info);
    // The objects' own audits checked their extended data; the separate walk of auditXData would count each of
    // its errors again.
    (void)kodb::auditStandardDictionaries(database, info);
    const std::int32_t newErrors = info->numErrors() - errorsBefore;
    const std::int32_t newFixes = info->numFixes() - fixesBefore;
    if (newErrors == 0)
        return Tarn::eOk;
    return newFixes == newErrors ? Tarn::eFixedAllErrors : Tarn::eLeftErrorsUnfixed;
}
