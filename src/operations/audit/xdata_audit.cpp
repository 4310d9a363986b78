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

#include <cmath>
#include <string>

#include "database/objects/xdata.h"
#include "operations/audit/audit_result.h"
#include "operations/audit/messages.h"
#include "runtime/host/fatal.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"

namespace {

bool finite(double value)
{
    double checked = value;
    return KoUtil::checkRealValue(checked, 0.0, nullptr, nullptr) != 0;
}

std::u16string realText(double value)
{
    char16_t text[64];
    return asprintf_s(text, 64, u"%g", value) < 0 ? std::u16string(u"?") : std::u16string(text);
}

bool isOpeningBrace(const char16_t* text)
{
    const std::u16string_view brace = text ? std::u16string_view(text) : std::u16string_view();
    return brace == u"{" || brace == u"{POLY";
}

bool isClosingBrace(const char16_t* text)
{
    return text && std::u16string_view(text) == u"}";
}

// One value checked: reported under the item's name, counted, and given its default when fixing.
void checkValue(KoDbAuditInfo* info, bool valid, const char16_t* name, const std::u16string& value,
                const char16_t* validation, const std::u16string& fallback, bool& changed, auto&& reset)
{
    if (valid)
        return;
    info->errorsFound(1);
    info->printError(name, value.c_str(), validation, fallback.c_str());
    if (!info->fixErrors())
        return;
    reset();
    changed = true;
    info->errorsFixed(1);
}

std::u16string pointText(const double* point)
{
    return realText(point[0]) + u"," + realText(point[1]) + u"," + realText(point[2]);
}

// The check of one item by its group code; eInvalidResBuf for a control string that is no brace.
Tarn::ErrorStatus checkItem(resbuf& item, KoDbAuditInfo* info, const KoDbObject* object, KoDbDatabase* database,
                            bool& changed)
{
    const std::int16_t code = item.restype;
    switch (code) {
    case 1000: {
        const std::u16string_view text = item.resval.rstring ? item.resval.rstring : u"";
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
    case 1002:
        return isOpeningBrace(item.resval.rstring) || isClosingBrace(item.resval.rstring) ? Tarn::eOk
                                                                                          : Tarn::eInvalidResBuf;
    case 1005: {
        const KoDbHandle handle(item.resval.rstring);
        if (!database || handle.isNull())
            return Tarn::eOk;
        KoDbObjectId id;
        Tarn::ErrorStatus status = database->getKoDbObjectId(id, false, handle);
        if (status == Tarn::eOk) {
            KoDbObject* referenced = nullptr;
            status = kodbOpenKoDbObject(referenced, id, KoDb::kForRead, true);
            if (status == Tarn::eOk)
                (void)referenced->close();
        }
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
    double* point = item.resval.rpoint;
    if ((code >= 1010 && code <= 1012) || (code >= 1020 && code <= 1022) || (code >= 1030 && code <= 1032)) {
        const std::u16string invalid = kodb::formatMessage(kodb::msg::auditXDataPoint);
        checkValue(info, finite(point[0]) && finite(point[1]) && finite(point[2]), u"XData 1010", pointText(point),
                   invalid.c_str(), u"0", changed, [&] { point[0] = point[1] = point[2] = 0.0; });
    } else if (code == 1013 || code == 1023 || code == 1033) {
        const std::u16string invalid = kodb::formatMessage(kodb::msg::auditXDataDirection);
        const bool valid = finite(point[0]) && finite(point[1]) && finite(point[2]) &&
                           point[0] * point[0] + point[1] * point[1] + point[2] * point[2] > 0.0;
        checkValue(info, valid, u"XData 1013", pointText(point), invalid.c_str(), u"0", changed, [&] {
            point[0] = point[1] = 0.0;
            point[2] = 1.0;
        });
    } else if (code == 1040) {
        const std::u16string invalid = kodb::formatMessage(kodb::msg::auditXDataReal);
        checkValue(info, finite(item.resval.rreal), u"XData 1040", realText(item.resval.rreal), invalid.c_str(),
                   realText(0.0), changed, [&] { item.resval.rreal = 0.0; });
    } else if (code == 1041) {
        checkValue(info, finite(item.resval.rreal) && item.resval.rreal >= 0.0, u"XData 1041",
                   realText(item.resval.rreal), u">= 0.0", realText(0.0), changed, [&] { item.resval.rreal = 0.0; });
    } else if (code == 1042) {
        checkValue(info, finite(item.resval.rreal), u"XData 1042", realText(item.resval.rreal), u"0 - 1", realText(1.0),
                   changed, [&] { item.resval.rreal = 1.0; });
    }
    return Tarn::eOk;
}

// The registered application of each block must be a record of the table, and the one of its name.
Tarn::ErrorStatus auditApplications(KoZoVData& xdata, KoDbAuditInfo* info, KoDbObject* object)
{
    KoDbDatabase* database = xdata.database();
    if (!database || !object || object->database() != database)
        return Tarn::eOk;
    KoDbSymbolTable* table = nullptr;
    if (const Tarn::ErrorStatus status = database->getRegAppTable(table, KoDb::kForRead); status != Tarn::eOk)
        return status;
    for (XDataChain* block = xdata.first(); block; block = block->next) {
        if (block->application.isNull() || block->application.stub()->isForwarding())
            continue;
        KoDbObjectId application;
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
            name = static_cast<KoDbSymbolTableRecord*>(opened)->recordImp()->name();
            (void)opened->close();
            KoDbObjectId byName;
            if (table->getAt(name.c_str(), byName, true) != Tarn::eOk) {
                found = true;
                info->errorsFound(1);
                if (info->fixErrors() && (table->isWriteEnabled() || table->upgradeOpen() == Tarn::eOk) &&
                    kodbOpenKoDbObject(opened, application, KoDb::kForWrite, true) == Tarn::eOk) {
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
    if (!info)
        return Tarn::eOk;
    for (XDataChain* block = mFirst; block; block = block->next)
        (void)block->auditControlCodes(info, object);
    Tarn::ErrorStatus first = auditApplications(*this, info, object);
    resbuf* chain = nullptr;
    if (getRbChain(&chain) != Tarn::eOk || !chain)
        return first;
    bool changed = false;
    for (resbuf* item = chain; item; item = item->rbnext) {
        const Tarn::ErrorStatus status = checkItem(*item, info, object, mDatabase, changed);
        if (first == Tarn::eOk)
            first = status;
    }
    const Tarn::ErrorStatus structure = kodb::checkXDataStructure(chain, info, object, changed);
    if (first == Tarn::eOk)
        first = structure;
    if (changed && info->fixErrors() && (!object || object->isWriteEnabled())) {
        const Tarn::ErrorStatus stored = setFromRbChain(chain, mDatabase, object, false);
        if (first == Tarn::eOk)
            first = stored;
    }
    (void)koutRelRb(chain);
    return first;
}
