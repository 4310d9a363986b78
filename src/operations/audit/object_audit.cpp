// The audit that every object runs first.

#include <kodb/database/ids/handle.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/operations/audit/audit_info.h>

#include <string>

#include "database/audit/audit_result.h"
#include "database/objects/object_imp.h"
#include "database/objects/xdata.h"

namespace {

// Builds the value column of the reports below. The handle is printed because it can still be read
// from the id when the dictionary itself cannot be opened.
std::u16string extensionDictionaryText(KoDbObjectId dictionary)
{
    char16_t handle[KoDbHandle::kTextCapacity];
    dictionary.handle().getIntoAsciiBuffer(handle);
    KoString text;
    text.format(u"Extension dictionary %s", handle);
    return text.kwszPtr();
}

// Handles three faults in order: a dictionary that does not open, one of the wrong class, and one
// owned by another object. The first two drop the reference, the last keeps the dictionary and
// corrects its owner. An object without an extension dictionary passes.
void auditExtensionDictionaryOf(KoDbImpObject& imp, KoDbAuditInfo* info)
{
    KoDbObject* object = imp.publicObject();
    const KoDbObjectId dictionaryId = imp.extensionDictionaryId();
    if (dictionaryId.isNull())
        return;
    const bool fix = info->fixErrors() && object->isWriteEnabled();
    const std::u16string value = extensionDictionaryText(dictionaryId);
    KoDbObject* opened = nullptr;
    // The dictionary is opened for write when fixing, since the owner repair below changes the
    // dictionary and not the object.
    if (kodbOpenKoDbObject(opened, dictionaryId, info->fixErrors() ? KoDb::kForWrite : KoDb::kForRead) != Tarn::eOk) {
        info->printError(object, value.c_str(), u"Cannot access", u"Removed");
        info->errorsFound(1);
        if (fix) {
            imp.clearExtensionDictionary();
            info->errorsFixed(1);
        }
        return;
    }
    if (!opened->isKindOf(KoDbDictionary::desc())) {
        info->printError(opened, value.c_str(), u"Wrong type", u"Removed");
        info->errorsFound(1);
        (void)opened->close();
        if (fix) {
            imp.clearExtensionDictionary();
            info->errorsFixed(1);
        }
        return;
    }
    if (opened->ownerId() != imp.objectId()) {
        info->printError(object, value.c_str(), u"Not this object", u"Set to this");
        info->errorsFound(1);
        // The error counts as fixed only once the new owner is accepted; a refused change leaves
        // it found but unfixed.
        if (fix && opened->isWriteEnabled() && opened->setOwnerId(imp.objectId()) == Tarn::eOk)
            info->errorsFixed(1);
    }
    (void)opened->close();
}

} // namespace

// Extended data is checked in any pass but the second, the extension dictionary only in the
// second, so a two-pass audit reports each once.
Tarn::ErrorStatus KoDbImpObject::auditExtensionDictionary(KoDbAuditInfo* info)
{
    if (!info)
        return Tarn::eOk;
    if (objectId().isNull())
        return Tarn::eNullObjectId;
    // The counts are taken before the checks, so that the result reflects what they add and not
    // errors found earlier.
    const kodb::AuditCounts before(info);
    // Both passes walk every object: the extended data is checked in the first, so that each of its errors is
    // counted once.
    KoZoVData* xdata = getKoZoVData();
    if (xdata && info->auditPass() != KoDbAuditInfo::PASS2)
        (void)xdata->audit(info, publicObject());
    if (info->auditPass() == KoDbAuditInfo::PASS2)
        auditExtensionDictionaryOf(*this, info);
    return before.result(info);
}
