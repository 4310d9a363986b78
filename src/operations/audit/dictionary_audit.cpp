// The audit of the dictionaries that every drawing holds.

#include "operations/audit/dictionary_audit.h"

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>
#include <kodb/operations/audit/audit_info.h>

#include <memory>

#include "database/core/database_imp.h"
#include "objects/layouts/layout_manager_imp.h"

namespace kodb {
namespace {

KoDb::OpenMode auditMode(const KoDbAuditInfo* info)
{
    return info->fixErrors() ? KoDb::kForWrite : KoDb::kForRead;
}

void auditMultilineStyles(KoDbDatabase* database, KoDbAuditInfo* info)
{
    KoDbObjectPointer<KoDbDictionary> named(database->namedObjectsDictionaryId(), auditMode(info));
    if (named.status() != Tarn::eOk)
        return;
    (void)named->audit(info);
    KoDbObjectId stylesId;
    if (named->getAt(u"TARN_MLINESTYLE", stylesId) != Tarn::eOk)
        return;
    bool missing = false;
    {
        KoDbObjectPointer<KoDbDictionary> styles(stylesId, KoDb::kForRead);
        if (styles.status() != Tarn::eOk)
            return;
        missing = !styles->has(u"Standard");
    }
    if (!missing)
        return;
    info->errorsFound(1);
    info->printError(u"MLine Styles", u"Standard", u"Is Missing", u"");
    if (info->fixErrors() && createDefaultMlineStyles(*database) == Tarn::eOk)
        info->errorsFixed(1);
}

void auditLayouts(KoDbDatabase* database, KoDbAuditInfo* info)
{
    KoDbObjectPointer<KoDbDictionary> layouts(database->layoutDictionaryId(), auditMode(info));
    if (layouts.status() != Tarn::eOk)
        return;
    (void)layouts->audit(info);
    (void)layouts.close();
    auditLayoutDictionary(*database, *info);
    KoDbObjectPointer<KoDbDictionary> kept(database->layoutDictionaryId(), KoDb::kForRead);
    if (kept.status() != Tarn::eOk)
        return;
    std::unique_ptr<KoDbDictionaryIterator> entries(kept->newIterator());
    for (; entries && !entries->done(); entries->next()) {
        KoDbObject* layout = nullptr;
        if (entries->getObject(layout, auditMode(info)) != Tarn::eOk)
            continue;
        (void)layout->audit(info);
        (void)layout->close();
    }
}

bool defaultOpens(const KoDbDictionaryWithDefault& dictionary)
{
    const KoDbObjectId id = dictionary.defaultId();
    if (!id.isValid())
        return false;
    KoDbObject* entry = nullptr;
    if (kodbOpenKoDbObject(entry, id, KoDb::kForRead) != Tarn::eOk)
        return false;
    (void)entry->close();
    return true;
}

void auditPlotStyleNames(KoDbDatabase* database, KoDbAuditInfo* info)
{
    KoDbObjectPointer<KoDbDictionaryWithDefault> names(database->plotStyleNameDictionaryId(), auditMode(info));
    if (names.status() != Tarn::eOk)
        return;
    (void)names->audit(info);
    if (defaultOpens(*names))
        return;
    info->errorsFound(1);
    info->printError(names.object(), u"Default Name", u"Is Missing", u"Add it");
    if (!info->fixErrors())
        return;
    auto* normal = new KoDbPlaceHolder;
    KoDbObjectId normalId;
    if (names->setAt(u"Normal", normal, normalId) != Tarn::eOk) {
        delete normal;
        return;
    }
    (void)normal->close();
    if (names->setDefaultId(normalId) == Tarn::eOk)
        info->errorsFixed(1);
}

} // namespace

Tarn::ErrorStatus auditStandardDictionaries(KoDbDatabase* database, KoDbAuditInfo* info)
{
    if (!database || !info)
        return Tarn::eOk;
    auditMultilineStyles(database, info);
    auditLayouts(database, info);
    auditPlotStyleNames(database, info);
    return Tarn::eOk;
}

} // namespace kodb
