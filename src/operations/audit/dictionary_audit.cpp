// The audit of the dictionaries that every drawing holds.

#include "operations/audit/dictionary_audit.h"

#include <kodb/database/audit/audit_checks.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>
#include <kodb/operations/audit/audit_info.h>

#include <memory>
#include <string>

#include "database/core/database_imp.h"
#include "objects/dictionaries/dictionary_imp.h"
#include "objects/layouts/layout_manager_imp.h"
#include "operations/audit/messages.h"
#include "runtime/host/fatal.h"
#include "symbols/tables/symbol_table_record_imp.h"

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
    // The style that multilines read from is let go, so that the audit finds every style closed.
    closeCachedMLStyle();
    auditMultilineStyles(database, info);
    auditLayouts(database, info);
    auditPlotStyleNames(database, info);
    return Tarn::eOk;
}

} // namespace kodb

namespace {

bool isDictionary(KoDbObjectId id)
{
    if (!id.isValid())
        return false;
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, id, KoDb::kForRead, KoDbDictionary::desc(), true) != Tarn::eOk)
        return false;
    (void)object->close();
    return true;
}

void say(bool quiet, const std::u16string& line)
{
    if (!quiet)
        kodb::hostPrint(line);
}

/// The header's dictionary leaves another dictionary that owns it and holds it, before the named objects take it:
/// the move is whole, with no entry left behind whose object the named objects own. A dictionary owned by the
/// named objects, by none, or by something that does not hold it has nothing to leave.
Tarn::ErrorStatus leaveFormerOwner(KoDbObjectId dictionaryId, KoDbObjectId namedId)
{
    KoDbObjectId ownerId;
    {
        KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForRead);
        if (dictionary.status() != Tarn::eOk)
            return dictionary.status();
        ownerId = dictionary->ownerId();
    }
    if (!ownerId.isValid() || ownerId == namedId || ownerId == dictionaryId)
        return Tarn::eOk;
    KoDbObjectPointer<KoDbDictionary> owner(ownerId, KoDb::kForRead);
    if (owner.status() != Tarn::eOk || !owner->has(dictionaryId))
        return Tarn::eOk;
    Tarn::ErrorStatus status = owner->upgradeOpen();
    if (status == Tarn::eOk)
        status = owner->remove(dictionaryId);
    return status;
}

} // namespace

namespace {

// A standard dictionary that neither the header nor the named objects still hold, made anew: empty and entered
// here, or by its maker with its default contents. The named-objects dictionary is closed for the maker, which
// opens it itself.
Tarn::ErrorStatus makeStandardDictionary(KoDbDatabase& database, KoDbDictionary*& named, const char16_t* key,
                                         const KoRxClass* entryClass, KoDbDictionaryMaker maker, KoDbObjectId& made)
{
    if (!maker) {
        auto* dictionary = new KoDbDictionary;
        if (entryClass)
            kodb::setRequiredEntryClass(*dictionary, entryClass);
        const Tarn::ErrorStatus status = named->setAt(key, dictionary, made);
        if (status != Tarn::eOk) {
            delete dictionary;
            return status;
        }
        (void)dictionary->close();
        return Tarn::eOk;
    }
    (void)named->close();
    named = nullptr;
    Tarn::ErrorStatus status = maker(database);
    if (status == Tarn::eOk)
        status = kodbOpenKoDbObject(named, database.namedObjectsDictionaryId(), KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    if ((status = named->getAt(key, made)) != Tarn::eOk)
        return status;
    if (entryClass) {
        KoDbObjectPointer<KoDbDictionary> dictionary(made, KoDb::kForWrite);
        if ((status = dictionary.status()) != Tarn::eOk)
            return status;
        kodb::setRequiredEntryClass(*dictionary, entryClass);
    }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus kodbiReconcileDictionaryId(KoDbDatabase* database, const char16_t* key, KoDbObjectId& headerId,
                                             KoDbAuditInfo* info, bool quiet, bool& inPlace,
                                             const KoRxClass* entryClass, KoDbDictionaryMaker maker)
{
    inPlace = false;
    if (!database || !key || !info)
        return Tarn::eInvalidInput;
    KoDbDictionary* named = nullptr;
    if (kodbOpenKoDbObject(named, database->namedObjectsDictionaryId(), KoDb::kForWrite) != Tarn::eOk)
        return Tarn::eBadZsfHeader;
    KoDbObjectId entry;
    (void)named->getAt(key, entry);
    // A dictionary that the named objects hold under another key is that entry's, not this one's: taking it here
    // would drop this key's own dictionary and leave one dictionary under two keys.
    bool heldElsewhere = false;
    if (char16_t* holder = nullptr; headerId != entry && named->nameAt(headerId, holder) == Tarn::eOk && holder) {
        heldElsewhere = kodb::normalizedKey(holder) != kodb::normalizedKey(key);
        delete[] holder;
    }
    const bool headerGood = !heldElsewhere && isDictionary(headerId);
    const bool entryGood = isDictionary(entry);
    Tarn::ErrorStatus status = Tarn::eOk;
    if (headerGood && entry != headerId) {
        say(quiet, KoString().format(u"\nSetting NOD %s dict id.", key).kwszPtr());
        info->errorsFound(1);
        KoDbObject* dictionary = nullptr;
        status = leaveFormerOwner(headerId, named->objectId());
        if (status == Tarn::eOk)
            status = kodbOpenKoDbObject(dictionary, headerId, KoDb::kForWrite);
        if (status == Tarn::eOk) {
            if (!entry.isNull())
                (void)named->remove(key);
            // A dictionary that still names the named objects as its owner and is watched by them lost only its
            // entry: the id is entered again as it stands, without linking it anew or recording undo, so that a
            // reactor of the dictionary that no longer opens cannot refuse the repair. Any other is linked, so that
            // no dictionary is left under an owner that does not hold it.
            if (dictionary->ownerId() == named->objectId() && dictionary->hasPersistentReactor(named->objectId())) {
                status = static_cast<KoDbImpDictionary*>(named->imp())->setEntryId(key, headerId);
            } else {
                KoDbObjectId placed;
                status = named->setAt(key, dictionary, placed);
            }
            if (status == Tarn::eOk)
                info->errorsFixed(1);
            (void)dictionary->close();
        }
        // The entry is known to recovery as a dictionary from now on.
        (void)info->updateObject(headerId.handle(), true, true, true, true, true, true, true, KoDbDictionary::desc(),
                                 KoDbDictionary::desc(), headerId);
    } else if (!headerGood && entryGood) {
        say(quiet, KoString().format(u"\nSetting hdr %s dict id.", key).kwszPtr());
        info->errorsFound(1);
        headerId = entry;
        info->errorsFixed(1);
    } else if (!headerGood && !entryGood) {
        say(quiet, kodb::formatMessage(kodb::msg::auditMadeNewDictionary, key));
        info->errorsFound(1);
        if (!entry.isNull())
            (void)named->remove(key);
        KoDbObjectId placed;
        status = makeStandardDictionary(*database, named, key, entryClass, maker, placed);
        if (status == Tarn::eOk) {
            headerId = placed;
            info->errorsFixed(1);
        }
    }
    if (named)
        (void)named->close();
    inPlace = isDictionary(headerId);
    return status;
}

namespace {

std::u16string keyOf(const KoDbDictionary& dictionary, KoDbObjectId id)
{
    char16_t* name = nullptr;
    if (dictionary.nameAt(id, name) != Tarn::eOk || !name)
        return {};
    std::u16string key(name);
    delete[] name;
    return key;
}

std::u16string dictionaryName(const KoDbDictionary& dictionary)
{
    KoDbDictionary* owner = nullptr;
    if (kodbOpenKoDbObject(owner, dictionary.ownerId(), KoDb::kForRead) != Tarn::eOk)
        return {};
    const std::u16string name = keyOf(*owner, dictionary.objectId());
    (void)owner->close();
    return name;
}

} // namespace

Tarn::ErrorStatus kodbiPlaceInDictionary(KoDbAuditInfo* info, KoDbObjectId objectId, const char16_t* key,
                                         KoDbObjectId dictionaryId)
{
    if (!info || !objectId.isValid() || !dictionaryId.isValid())
        return Tarn::eInvalidInput;
    if (info->auditPass() == KoDbAuditInfo::PASS1)
        return Tarn::eOk;
    KoDbObjectId settled;
    if (info->fetchObject(dictionaryId, settled, KoDbDictionary::desc(), false, false) == Tarn::eOk &&
        settled.isValid())
        dictionaryId = settled;
    if (info->fetchObject(objectId, settled, KoDbObject::desc(), false, false) == Tarn::eOk && settled.isValid())
        objectId = settled;
    // The object may be open already (the audit walk holds it): it is reached as it is then.
    KoDbObject* object = nullptr;
    bool opened = false;
    if (objectId.stub()->getObject(object) != Tarn::eOk || !object)
        return Tarn::eSetFailed;
    if (!object->isReadEnabled()) {
        if (kodbOpenKoDbObject(object, objectId, KoDb::kForWrite) != Tarn::eOk)
            return Tarn::eSetFailed;
        opened = true;
    }
    struct Closer
    {
        KoDbObject* object;
        bool opened;
        ~Closer()
        {
            if (opened)
                (void)object->close();
        }
    } closer{object, opened};
    KoDbDictionary* dictionary = nullptr;
    if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(dictionary, dictionaryId, KoDb::kForWrite);
        status != Tarn::eOk)
        return status;
    struct DictionaryCloser
    {
        KoDbDictionary* dictionary;
        ~DictionaryCloser() { (void)dictionary->close(); }
    } dictionaryCloser{dictionary};
    if (object->ownerId() == dictionaryId || dictionary->has(objectId))
        return Tarn::eOk;
    info->errorsFound(1);
    if (!info->fixErrors() || !object->isWriteEnabled())
        return Tarn::eLeftErrorsUnfixed;
    if (const KoRxClass* required = static_cast<KoDbImpDictionary*>(dictionary->imp())->requiredEntryClass;
        required && !object->isKindOf(required))
        return Tarn::eNotThatKindOfClass;
    // Out of the dictionary that holds it now, keeping the key it stood under, and out of this dictionary's own
    // owner, where it may have been entered in this one's place.
    std::u16string oldKey;
    const KoDbObjectId ownerId = object->ownerId();
    for (const KoDbObjectId holderId : {ownerId, dictionary->ownerId()}) {
        KoDbDictionary* holder = nullptr;
        if (holderId == dictionaryId || kodbOpenKoDbObject(holder, holderId, KoDb::kForWrite) != Tarn::eOk)
            continue;
        if (holder->has(objectId)) {
            if (holderId == ownerId)
                oldKey = keyOf(*holder, objectId);
            (void)holder->remove(objectId);
        }
        (void)holder->close();
    }
    std::u16string placedKey = key && key[0] ? std::u16string(key) : oldKey;
    while (placedKey.empty() || dictionary->has(placedKey.c_str())) {
        std::unique_ptr<char16_t[]> unique(KoDbImpSymbolTableRecord::getUniqueName(u"AUDIT_E"));
        placedKey = unique ? unique.get() : u"AUDIT_E";
    }
    char16_t line[512];
    (void)asprintf_s(line, 512, u"\nPlacing %s in %s dictionary", placedKey.c_str(),
                     dictionaryName(*dictionary).c_str());
    info->printError(object, u"", line, u"");
    KoDbObjectId placed;
    const Tarn::ErrorStatus entered = dictionary->setAt(placedKey.c_str(), object, placed);
    if (entered == Tarn::eOk)
        (void)object->setOwnerId(dictionaryId);
    if (entered != Tarn::eOk)
        return Tarn::eLeftErrorsUnfixed;
    info->errorsFixed(1);
    return Tarn::eFixedAllErrors;
}

std::int32_t kodbAuditDictionaryMembership(KoDbAuditInfo* info, KoDbObjectId object, const char16_t* key,
                                           KoDbObjectId dictionary)
{
    const Tarn::ErrorStatus status = kodbiPlaceInDictionary(info, object, key, dictionary);
    return status == Tarn::eFixedAllErrors || status == Tarn::eLeftErrorsUnfixed ? 1 : 0;
}
