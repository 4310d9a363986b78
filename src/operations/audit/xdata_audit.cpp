// The audit of an object's extended data: its control codes, its registered applications, the structure of the
// chain and the value of each item.

#include <kodb/database/core/database.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/real_checks.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/symbols/tables/reg_app_table.h>

#include <memory>
#include <string>

#include "database/audit/audit_result.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/objects/xdata.h"
#include "operations/audit/messages.h"
#include "operations/audit/value_checkers.h"
#include "runtime/host/fatal.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"

namespace {

// Audits the extended data of one object and repairs it when the audit fixes errors.
// KoZoVData::audit runs the passes in order: the control codes of each block, the application id
// of each block, then the items and the structure of a resbuf chain made from the data.
// Application ids are repaired directly in the blocks, while value repairs are made in the chain
// and reach the data only when it is stored back at the end. Findings are printed and counted
// through the KoDbAuditInfo; the returned status tells of a step that failed, so eOk can come with
// reported errors.
bool isOpeningBrace(const char16_t* text)
{
    const std::u16string_view brace = text ? std::u16string_view(text) : std::u16string_view();
    return brace == u"{" || brace == u"{POLY";
}

// A null text is no brace, so a control string without text is refused by the item check.
bool isClosingBrace(const char16_t* text)
{
    return text && std::u16string_view(text) == u"}";
}

// The check of one item by its group code; eInvalidResBuf for a control string that is no brace.
Tarn::ErrorStatus kodbiAuditXDataItem(resbuf& item, KoDbAuditInfo* info, const KoDbObject* object,
                                      KoDbDatabase* database, bool& changed)
{
    const std::int16_t code = item.restype;
    switch (code) {
    case kodb::ztx::kXDataString: {
        const std::u16string_view text = item.resval.rstring ? item.resval.rstring : u"";
        // The limit is 255 characters: 255 pass, 256 are reported. A text of 300 gives "Length 300
        // > 255", and the terminator written at index 255 leaves the first 255 in place without a
        // new allocation.
        if (text.size() < 256)
            return Tarn::eOk;
        char16_t validation[64];
        (void)asprintf_s(validation, 64, u"Length %d > 255", static_cast<std::int32_t>(text.size()));
        info->printError(object, u"XData String", validation, u"Truncate to 255");
        info->errorsFound(1);
        if (info->fixErrors()) {
            item.resval.rstring[255] = 0;
            changed = true;
            info->errorsFixed(1);
        }
        return Tarn::eOk;
    }
    case kodb::ztx::kXDataControlString:
        // Only "{", "{POLY" and "}" pass. Another text is neither printed nor counted here; the
        // caller gets it as a status, and whether the braces pair up is left to
        // checkXDataStructure.
        return isOpeningBrace(item.resval.rstring) || isClosingBrace(item.resval.rstring) ? Tarn::eOk
                                                                                          : Tarn::eInvalidResBuf;
    case kodb::ztx::kXDataHandle: {
        const KoDbHandle handle(item.resval.rstring);
        // A null handle refers to nothing and is valid; without a database no handle can be looked
        // up, so the item passes unchecked.
        if (!database || handle.isNull())
            return Tarn::eOk;
        KoDbObjectId id;
        Tarn::ErrorStatus status = database->getKoDbObjectId(id, false, handle);
        if (status == Tarn::eOk) {
            KoDbObject* referenced = nullptr;
            // Finding an id is not enough, because the object behind it may be permanently erased;
            // opening it brings that out. The object is closed at once, as only the status
            // matters.
            status = kodbOpenKoDbObject(referenced, id, KoDb::kForRead, true);
            if (status == Tarn::eOk)
                (void)referenced->close();
        }
        // Just these two results prove the reference dead. Another failure, such as an object that
        // cannot be opened at the moment, must not cost the item its handle.
        if (status != Tarn::ePermanentlyErased && status != Tarn::eUnknownHandle)
            return Tarn::eOk;
        info->printError(object, u"XData Handle",
                         status == Tarn::ePermanentlyErased ? u"Permanently Erased" : u"Unknown", u"Null");
        info->errorsFound(1);
        if (info->fixErrors()) {
            (void)koutUpdString(u"0", item.resval.rstring);
            changed = true;
            info->errorsFixed(1);
        }
        return Tarn::eOk;
    }
    default: break;
    }
    // The value checkers of the item, made for this call.
    const KoDbAuditValidMessage pointValidation(kodb::formatMessage(kodb::msg::auditXDataPoint).c_str());
    const KoDbAuditValidMessage vectorValidation(kodb::formatMessage(kodb::msg::auditXDataDirection).c_str());
    const KoDbAuditValidMessage realValidation(kodb::formatMessage(kodb::msg::auditXDataReal).c_str());
    const KoDbAuditValidMessage distanceValidation(u">= 0.0");
    const KoDbAuditValidRangeDouble scaleValidation(0.0, 1.0);
    const KoDbAuditDefaultDouble zero(0.0);
    const KoDbAuditDefaultDouble one(1.0);
    // The descriptors hold the addresses of the validators and defaults above, so the checker is
    // declared after them and destroyed before them.
    std::unique_ptr<KoDbAudit> checker;
    double* point = item.resval.rpoint;
    // The codes that do not start a point have checkers too: 1021 is checked as a point like 1011,
    // and 1023 as a direction like 1013.
    if ((code >= kodb::ztx::kXDataPoint && code <= kodb::ztx::kXDataWorldDisplacement) ||
        (code >= 1020 && code <= 1022) || (code >= 1030 && code <= 1032))
        checker = std::make_unique<KoDbAudit3DPoint>(
            point, KoDbAuditDescriptor{&pointValidation, nullptr, u"XData 1010", u"0"});
    else if (code == kodb::ztx::kXDataWorldDirection || code == 1023 || code == 1033)
        checker = std::make_unique<KoDbAudit3DVector>(
            point, KoDbAuditDescriptor{&vectorValidation, nullptr, u"XData 1013", u"0"});
    else if (code == kodb::ztx::kXDataReal)
        checker = std::make_unique<KoDbAuditDouble>(&item.resval.rreal,
                                                    KoDbAuditDescriptor{&realValidation, &zero, u"XData 1040"});
    else if (code == kodb::ztx::kXDataDistance)
        checker = std::make_unique<KoDbAuditDist>(&item.resval.rreal,
                                                  KoDbAuditDescriptor{&distanceValidation, &zero, u"XData 1041"});
    else if (code == kodb::ztx::kXDataScaleFactor)
        checker = std::make_unique<KoDbAuditScale>(&item.resval.rreal,
                                                   KoDbAuditDescriptor{&scaleValidation, &one, u"XData 1042"});
    // Codes that got no checker pass as they are, and a valid value is left alone without a
    // report.
    if (!checker || checker->isValid())
        return Tarn::eOk;
    const Tarn::ErrorStatus status = checker->run(info);
    // In fixing mode the chain counts as changed even if run fails, since the checker works
    // directly on the item's value.
    if (info->fixErrors())
        changed = true;
    return status;
}

// The registered application of each block must be a record of the table, and the one of its name.
Tarn::ErrorStatus kodbiAuditXDataAppIds(KoZoVData& xdata, KoDbAuditInfo* info, KoDbObject* object)
{
    KoDbDatabase* database = xdata.database();
    // Record ids mean something only within their own database, so data and object must share one
    // before the ids are compared with its table.
    if (!database || !object || object->database() != database)
        return Tarn::eOk;
    KoDbSymbolTable* table = nullptr;
    if (const Tarn::ErrorStatus status = database->getRegAppTable(table, KoDb::kForRead); status != Tarn::eOk)
        return status;
    for (XDataChain* block = xdata.first(); block; block = block->next) {
        if (block->application.isNull() || block->application.stub()->isForwarding())
            continue;
        KoDbObjectId application;
        // If the fetch fails, the block's own id stands in, so the comparison below sees no
        // replacement and the later checks still run.
        if (info->fetchObject(block->application, application, KoDbRegAppTableRecord::desc(), true, true) != Tarn::eOk)
            application = block->application;
        std::u16string done;
        bool found = false;
        if (application != block->application) {
            found = true;
            info->errorsFound(1);
            if (info->fixErrors()) {
                block->application = application;
                done += u"  Replaced Record.";
                info->errorsFixed(1);
            }
        }
        KoDbObject* opened = nullptr;
        std::u16string name;
        if (kodbOpenKoDbObject(opened, application, KoDb::kForRead, KoDbRegAppTableRecord::desc(), true) == Tarn::eOk) {
            // The name is copied out so that the record can be closed here; the repair below opens
            // the same record again for writing.
            name = static_cast<KoDbSymbolTableRecord*>(opened)->recordImp()->name();
            (void)opened->close();
            KoDbObjectId byName;
            // The record exists but the table does not find its name: it is added to the table
            // instead of being replaced.
            if (table->getAt(name.c_str(), byName, true) != Tarn::eOk) {
                found = true;
                info->errorsFound(1);
                // The tests run from left to right, so nothing is opened for writing unless errors
                // are fixed. Once upgraded, the table stays writable for the blocks that follow.
                if (info->fixErrors() && (table->isWriteEnabled() || table->upgradeOpen() == Tarn::eOk) &&
                    kodbOpenKoDbObject(opened, application, KoDb::kForWrite, KoDbRegAppTableRecord::desc(), true) ==
                        Tarn::eOk) {
                    // Counted as fixed only when the table took the record; otherwise the error
                    // stays found and unfixed.
                    if (table->tableImp()->addExisting(static_cast<KoDbSymbolTableRecord*>(opened)) == Tarn::eOk) {
                        done += u" Added misplaced record";
                        info->errorsFixed(1);
                    }
                    (void)opened->close();
                }
            } else if (byName != application) {
                found = true;
                info->errorsFound(1);
                if (info->fixErrors()) {
                    block->application = byName;
                    done += u"; Duplicate record by name; mapping to single record.";
                    info->errorsFixed(1);
                }
            }
        }
        // One message covers the block, however many errors it had. The name stays empty when the
        // record could not be opened, and the list of repairs stays empty when nothing was fixed.
        if (found) {
            const std::u16string validation = u"Missing or bad ID: " + name;
            info->printError(object, u"Regapp ID", validation.c_str(), done.c_str());
        }
    }
    (void)table->close();
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoZoVData::audit(KoDbAuditInfo* info, KoDbObject* object)
{
    // Without an audit info there is nowhere to report, so nothing is checked.
    if (!info)
        return Tarn::eOk;
    for (XDataChain* block = mFirst; block; block = block->next)
        (void)block->auditControlCodes(info, object);
    // This runs before the chain is made, so that the chain is built from blocks whose application
    // ids are already repaired.
    Tarn::ErrorStatus first = kodbiAuditXDataAppIds(*this, info, object);
    resbuf* chain = nullptr;
    if (getRbChain(&chain) != Tarn::eOk || !chain)
        return first;
    bool changed = false;
    for (resbuf* item = chain; item; item = item->rbnext) {
        const Tarn::ErrorStatus status = kodbiAuditXDataItem(*item, info, object, mDatabase, changed);
        // The first failure is kept and the walk goes on, so one bad item does not hide the
        // findings in those after it.
        if (first == Tarn::eOk)
            first = status;
    }
    const Tarn::ErrorStatus structure = kodb::checkXDataStructure(chain, info, object, changed);
    if (first == Tarn::eOk)
        first = structure;
    // An object open only for reading must not have its data replaced; data audited without an
    // object has no such bar.
    if (changed && info->fixErrors() && (!object || object->isWriteEnabled())) {
        const Tarn::ErrorStatus stored = setFromRbChain(chain, mDatabase, object, false);
        if (first == Tarn::eOk)
            first = stored;
    }
    (void)koutRelRb(chain);
    return first;
}
